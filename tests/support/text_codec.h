/* SPDX-License-Identifier: MIT */
// Code-page conversions done by the C library, so that tests check the
// driver's own conversions against a second opinion.
#pragma once

#include <iconv.h>
#include <string>

namespace zelmtest {

inline std::string convert(const std::string &in, const char *from, const char *to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(in.size() * 4 + 1, '\0');
    char *src = const_cast<char *>(in.data());
    char *dst = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    iconv(cd, &src, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Windows-1251 bytes, as the driver hands texts out, to UTF-8.
inline std::string fromCp1251(const std::string &cp1251) { return convert(cp1251, "WINDOWS-1251", "UTF-8"); }

} // namespace zelmtest
