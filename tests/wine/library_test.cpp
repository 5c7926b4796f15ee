// SPDX-License-Identifier: MIT
// What a Windows program sees of ZELM.DLL before any register is involved:
// the names it exports, its file version, and the functions that need no
// connection.
#include "zelm_dll.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The header is scanned for every ZELM_CALL declaration and that set is compared whole with the
// export directory's names, so one EXPECT_EQ catches an export that is extra, missing or still
// decorated.
TEST(Library, ExportsExactlyTheHeadersFunctionsUnderPlainNames) {
    std::set<std::string> expected = zelmwine::headerFunctionNames();
    ASSERT_EQ(expected.size(), 50u) << "48 functions, the extension and the raw exchange";
    ASSERT_EQ(expected.count("ZELM_connectDevice"), 1u) << "the extension, under its plain name too";
    // The raw exchange is the one export whose name encodes its arguments.
    expected.erase("ZELM_doCommand");
    // Swapping rather than adding keeps the expected count at 50, so each header function still
    // matches exactly one export.
    expected.insert(zelmwine::kDoCommandSymbol);
    EXPECT_EQ(zelmwine::exportedNames(), expected);
}

// exportedAddress throws when GetProcAddress finds nothing; all three spellings must be refused,
// the raw exchange included, since only its mangled symbol is exported.
TEST(Library, StdcallDecoratedNamesAreNotExported) {
    for (const char *name : {"ZELM_connect@4", "_ZELM_connect@4", "ZELM_doCommand"})
        EXPECT_THROW(zelmwine::exportedAddress(name), std::runtime_error) << name;
}

TEST(Library, FileVersionIs5_10_0_0) {
    const std::string path = zelmwine::libraryPath();
    DWORD ignored = 0;
    // A size of zero means the DLL carries no version resource at all.
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << path;
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The root query yields the fixed version block; its signature is checked before the version
    // words are trusted. 5.10 packs as 5 in the high word and 10 in the low, 0x0005000A.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, (5u << 16) | 10u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);

    char *text = nullptr;
    // The text FileVersion is read from this one string table, so the numeric and text forms must
    // agree.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\041904E3\\FileVersion", reinterpret_cast<void **>(&text),
                               &length));
    EXPECT_STREQ(text, "5.10.0.0");
}

TEST(Library, VersionAndMessagesWorkWithoutAPort) {
    char version[12] = {};
    ASSERT_EQ(ZELM(getAPIVersion)(version), 0);
    // "ВЕРСИЯ 5.10" in Windows-1251.
    EXPECT_STREQ(version, "\xC2\xC5\xD0\xD1\xC8\xDF 5.10");

    char message[128] = {};
    unsigned int length = sizeof message;
    // length goes in as the buffer's size and comes back as what was written; 0 asks for status
    // 0's message.
    ASSERT_EQ(ZELM(getErrorString)(message, &length, 0), 0);
    EXPECT_STREQ(message, "\xCD\xE5\xF2 \xEE\xF8\xE8\xE1\xEE\xEA"); // "Нет ошибок"
    EXPECT_EQ(length, std::strlen(message) + 1) << "the message and its NUL";

    unsigned char cmd = 0, prn = 0;
    unsigned int flags = 0;
    EXPECT_EQ(ZELM(isAlive)(&cmd, &prn, &flags), 201) << "no port is open";
}

} // namespace
