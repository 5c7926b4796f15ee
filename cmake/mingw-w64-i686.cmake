# SPDX-License-Identifier: MIT
# 32-bit Windows (the stdcall exports most point-of-sale programs load).
set(ZELM_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
