#pragma once
// Results of operations that can fail: one error value carrying a display text.
#include <expected>
#include <string>
#include <utility>

namespace velmora {

struct Error {
    std::string text;
    const std::string& message() const { return text; }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace velmora
