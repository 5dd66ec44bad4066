#pragma once
// "A value or one line of error text": the only way failures cross module boundaries.
#include <expected>
#include <string>

namespace norvik {

template <class T>
using result = std::expected<T, std::string>;

using status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace norvik
