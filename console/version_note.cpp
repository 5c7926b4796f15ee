// SPDX-License-Identifier: MIT
// The program's file version, shown in the window's caption; it comes from
// ZELMTEST_FILE_VERSION in console/CMakeLists.txt.
#include <version_note.h>

#define ZELMTEST_VERSION_NOTE(version) ZELM_VERSION_NOTE(version)

ZELMTEST_VERSION_NOTE(ZELMTEST_FILE_VERSION);
