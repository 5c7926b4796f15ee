/* SPDX-License-Identifier: MIT */
/*
 * A file version kept in an ELF note, for files that have no other place
 * for one: four 16-bit numbers, stored as two 32-bit words (the high word
 * holds the first two numbers). The console reads it back from the file to
 * show which build of a program or library it is looking at.
 *
 * A translation unit places a note with ZELM_VERSION_NOTE(5, 10, 0, 0);
 * it adds no symbol to the file's exports.
 */
#ifndef ZELM_VERSION_NOTE_H
#define ZELM_VERSION_NOTE_H

#include <stdint.h>

#define ZELM_VERSION_NOTE_OWNER "ZELM"
#define ZELM_VERSION_NOTE_TYPE 1u

/* The note as the ELF format lays it out: sizes and type, the owner's name
 * padded to 4 bytes, then the descriptor. */
struct ZelmVersionNote {
    uint32_t nameSize;
    uint32_t descSize;
    uint32_t type;
    char name[8];
    uint32_t versionMS;
    uint32_t versionLS;
};

#define ZELM_VERSION_NOTE(major, minor, release, build)                                                                \
  __attribute__((section(".note.zelm.version"), aligned(4),                                                            \
                 used)) static const struct ZelmVersionNote zelmVersionNote = {                                        \
      sizeof(ZELM_VERSION_NOTE_OWNER),                                                                                 \
      2 * sizeof(uint32_t),                                                                                            \
      ZELM_VERSION_NOTE_TYPE,                                                                                          \
      ZELM_VERSION_NOTE_OWNER,                                                                                         \
      ((uint32_t)(major) << 16) | (uint32_t)(minor),                                                                   \
      ((uint32_t)(release) << 16) | (uint32_t)(build)}

#endif /* ZELM_VERSION_NOTE_H */
