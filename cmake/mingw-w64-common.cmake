# SPDX-License-Identifier: MIT
# Cross-compiling for Windows with Debian's MinGW-w64. The including file
# sets ZELM_MINGW_TRIPLET (i686-w64-mingw32 or x86_64-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${ZELM_MINGW_TRIPLET}")

# The POSIX-threads flavour of the compilers: the driver serialises its
# calls with the standard library's mutex, which the Win32-threads flavour
# of GCC 12 lacks.
set(CMAKE_C_COMPILER ${ZELM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELM_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
