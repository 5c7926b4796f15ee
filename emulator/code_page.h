// The register prints and stores text in code page 866. Source files are
// UTF-8, so images and tests write Russian text readably and convert it.
#pragma once

#include <string>
#include <string_view>

namespace emu {

// `utf8` in code page 866: ASCII as it is, Cyrillic letters (Ё and ё
// included) and № to their 866 bytes. Throws std::invalid_argument for
// anything else, or for bytes that are not UTF-8.
std::string cp866(std::string_view utf8);

} // namespace emu
