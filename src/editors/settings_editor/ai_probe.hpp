#pragma once
// Whether the writing assistant may be offered: AI switched on in the global
// settings, or the global server answering its model list.
#include <chrono>

#include "editors/settings_editor/settings.hpp"

namespace velmora {

inline constexpr std::chrono::milliseconds AI_PROBE_TIMEOUT{std::chrono::seconds(30)};

// Any answer switches the global `ai_enabled` on. Blocks for at most `timeout`.
bool check_ai_available(ProjectSettings& settings);
bool check_ai_available(ProjectSettings& settings, std::chrono::milliseconds timeout);

}  // namespace velmora
