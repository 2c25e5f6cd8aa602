#pragma once
#include <string>

namespace velmora::ui::markdown {

// Opens an address that openable_link accepts: through the opener set by
// set_link_opener, else xdg-open started directly (no shell).
void open_link(const std::string& address);

}  // namespace velmora::ui::markdown
