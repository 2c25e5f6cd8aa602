#pragma once
// The writing assistant's state inside a document editor; filled in with the assistant.

namespace velmora {

struct AssistantState {};

}  // namespace velmora
