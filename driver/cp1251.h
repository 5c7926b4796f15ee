/* SPDX-License-Identifier: MIT */
// Windows-1251, the code page in which the driver hands out its own texts
// (status messages, the API version); they are written in UTF-8 in the
// source and converted once.
#pragma once

#include <string>
#include <string_view>

namespace zelm {

// UTF-8 to Windows-1251. A character that Windows-1251 cannot hold, or a
// malformed sequence, becomes '?'.
std::string utf8ToCp1251(std::string_view utf8);

} // namespace zelm
