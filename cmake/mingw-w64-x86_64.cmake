# SPDX-License-Identifier: MIT
# 64-bit Windows.
set(ZELM_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
