#pragma once

#include <string_view>

namespace torva {

// The program's name and version, as the bulletins and the console panel show it.
inline constexpr std::string_view kProgramTitle = "KVB Development -- TORVA V1.00";

}  // namespace torva
