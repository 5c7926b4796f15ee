/* SPDX-License-Identifier: MIT */
// The driver as a Windows program meets it: ZELM.DLL loaded from the
// program's own folder at run time and its functions looked up by their
// plain names, then called through pointers of the header's types (stdcall
// on 32-bit Windows).
#pragma once

#include <ZELMEGH.H>

#include <set>
#include <stdexcept>
#include <string>

namespace zelmwine {

// The address of the export `name`; throws when the DLL does not export it,
// which fails the test that asked.
void *exportedAddress(const char *name);

// The exports' names as the DLL's export directory lists them.
std::set<std::string> exportedNames();

// The functions ZELMEGH.H declares, read from the copy beside the program.
std::set<std::string> headerFunctionNames();

// The full path of the loaded ZELM.DLL.
std::string libraryPath();

// The decorated name under which the raw exchange is exported.
inline constexpr const char kDoCommandSymbol[] = "_Z14ZELM_doCommandPhjS_Pj";

} // namespace zelmwine

// ZELM(connect) is ZELM_connect looked up in the loaded DLL.
#define ZELM(function) (reinterpret_cast<decltype(&ZELM_##function)>(zelmwine::exportedAddress("ZELM_" #function)))
#define ZELM_RAW_EXCHANGE                                                                                              \
  (reinterpret_cast<decltype(&ZELM_doCommand)>(zelmwine::exportedAddress(zelmwine::kDoCommandSymbol)))
