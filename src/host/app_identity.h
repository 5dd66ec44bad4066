#pragma once
// The application's identity, fixed at build time. The Windows version resource repeats the version
// as 0.1.10.0 (src/main/norvik-client.rc) because resource scripts cannot include C++.
#include <string_view>

namespace norvik::host::identity {

inline constexpr std::string_view product_name = "Norvik";
inline constexpr std::string_view version = "0.1.10";
inline constexpr std::string_view identifier = "com.norvik.client";
inline constexpr std::string_view package_description = "Norvik Windows client";
inline constexpr std::string_view package_name = "norvik-client";

// One client per logon session: the session-local namespace of Windows.
inline constexpr std::string_view instance_mutex_name = "Local\\NorvikClientMainInstance";

}  // namespace norvik::host::identity
