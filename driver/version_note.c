/* SPDX-License-Identifier: MIT */
/* The library's file version: ZELM_FILE_VERSION comes from the project's
 * version (driver/CMakeLists.txt). */
#include "version_note.h"

/* Expands the list before ZELM_VERSION_NOTE counts its arguments. */
#define ZELM_VERSION_NOTE_OF(version) ZELM_VERSION_NOTE(version)

ZELM_VERSION_NOTE_OF(ZELM_FILE_VERSION);
