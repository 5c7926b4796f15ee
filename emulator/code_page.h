/* SPDX-License-Identifier: MIT */
// The register prints and stores text in code page 866. Source files are
// UTF-8, so images and tests write Russian text readably and convert it,
// and the paper tape is kept in UTF-8 for people to read.
#pragma once

#include <string>
#include <string_view>

namespace emu {

// `utf8` in code page 866: ASCII as it is, every other character the code
// page has (Cyrillic letters, Ё and ё, №, the box-drawing set) to its byte.
// Throws std::invalid_argument for a character the code page lacks, or for
// bytes that are not UTF-8.
std::string cp866(std::string_view utf8);

// Code page 866 bytes in UTF-8. Every byte stands for a character, so this
// never fails; bytes below 0x80 are taken as ASCII.
std::string fromCp866(std::string_view bytes);

} // namespace emu
