/* SPDX-License-Identifier: MIT */
// The page served at "/": the registers, their state and their last
// sales, refreshed every two seconds from the service's own routes.
#pragma once

#include <string>

namespace zelmd {

const std::string &statusPage();

} // namespace zelmd
