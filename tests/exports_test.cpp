// SPDX-License-Identifier: MIT
// The library's face: what it exports matches what its header declares, and
// the header's comment blocks are found under the names they document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::string run(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::vector<std::string> headerLines() {
    std::ifstream header(ZELM_HEADER_PATH);
    std::vector<std::string> lines;
    for (std::string line; std::getline(header, line);) lines.push_back(line);
    return lines;
}

// The functions the header declares, by name.
std::set<std::string> declaredFunctions() {
    std::set<std::string> names;
    const std::regex declaration(R"(ZELM_CALL\s+(ZELM_\w+)\s*\()");
    std::smatch m;
    for (const std::string &line : headerLines())
        if (std::regex_search(line, m, declaration)) names.insert(m[1]);
    return names;
}

// Every symbol the library defines for others to bind to, with its kind
// as nm gives it: a function (T), but also a weak object (V, W), data
// (D, B, R) or a unique symbol (u) that leaked from an inline function of
// the standard library.
std::map<std::string, std::string> exportedSymbols() {
    std::map<std::string, std::string> kinds;
    const std::string listing = run("nm -D --defined-only -C '" ZELM_LIBRARY_PATH "'");
    const std::regex symbol(R"(^[0-9a-f]+ ([A-Za-z]) (.+)$)");
    std::smatch m;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\n', start);
        const std::string line = listing.substr(start, end - start);
        start = end == std::string::npos ? listing.size() : end + 1;
        if (std::regex_match(line, m, symbol)) kinds[m[2]] = m[1];
    }
    return kinds;
}

std::string joined(const std::set<std::string> &names) {
    std::string out;
    for (const std::string &name : names) out += "\n  " + name;
    return out;
}

TEST(Exports, ExactlyTheDeclaredFunctions) {
    std::set<std::string> expected;
    for (const std::string &name : declaredFunctions())
        expected.insert(name == "ZELM_doCommand"
                            ? "ZELM_doCommand(unsigned char*, unsigned int, unsigned char*, unsigned int*)"
                            : name);
    ASSERT_GE(expected.size(), 49u);
    std::set<std::string> exported;
    for (const auto &[name, kind] : exportedSymbols()) exported.insert(name);
    std::set<std::string> stray, missing;
    std::set_difference(exported.begin(), exported.end(), expected.begin(), expected.end(),
                        std::inserter(stray, stray.end()));
    std::set_difference(expected.begin(), expected.end(), exported.begin(), exported.end(),
                        std::inserter(missing, missing.end()));
    EXPECT_TRUE(stray.empty()) << "exported but not declared in the header:" << joined(stray);
    EXPECT_TRUE(missing.empty()) << "declared in the header but not exported:" << joined(missing);
}

TEST(Exports, OnlyTheRawExchangeCarriesItsArgumentTypes) {
    const std::string raw = run("nm -D --defined-only '" ZELM_LIBRARY_PATH "'");
    EXPECT_NE(raw.find(" T _Z14ZELM_doCommandPhjS_Pj"), std::string::npos);
    EXPECT_NE(raw.find(" T ZELM_connect\n"), std::string::npos);
}

TEST(Exports, TheLibraryHasASoname) {
    const std::string dynamic = run("readelf -d '" ZELM_LIBRARY_PATH "'");
    EXPECT_NE(dynamic.find("Library soname: [libzelm.so.5]"), std::string::npos) << dynamic;
}

TEST(Exports, TheLibraryUnloads) {
    void *library = dlopen(ZELM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(dlopen(ZELM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded after dlclose";
    const std::string symbols = run("readelf --dyn-syms -W '" ZELM_LIBRARY_PATH "'");
    EXPECT_EQ(symbols.find("UNIQUE"), std::string::npos) << "a unique symbol pins the library in memory";
}

// The console shows, for each function, the comment block that begins at
// the first // line naming it; that line must be the block's own first line.
TEST(HeaderComments, EachFunctionsFirstMentionOpensItsOwnBlock) {
    const std::vector<std::string> lines = headerLines();
    for (const std::string &name : declaredFunctions()) {
        std::string first;
        for (const std::string &line : lines) {
            const auto begin = line.find_first_not_of(" \t");
            if (begin == std::string::npos) continue;
            const std::string trimmed = line.substr(begin);
            if (trimmed.rfind("//", 0) == 0 && trimmed.find(name) != std::string::npos) {
                first = trimmed;
                break;
            }
        }
        EXPECT_EQ(first.rfind("// " + name + ":", 0), 0u) << name << " first named in: " << first;
    }
}

// What the console shows for a function, found as it finds it: from the
// first // line that contains the name, up to the first line of hyphens.
// The result is the index of the first line and of the hyphen line.
struct FoundBlock {
    std::size_t first = 0, hyphens = 0;
};

std::string trimmedLine(const std::string &line) {
    std::size_t first = 0, last = line.size();
    while (first < last && static_cast<unsigned char>(line[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(line[last - 1]) <= ' ') --last;
    return line.substr(first, last - first);
}

FoundBlock consoleBlock(const std::vector<std::string> &lines, const std::string &name) {
    FoundBlock block{lines.size(), lines.size()};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmedLine(lines[i]);
        if (line.size() > 2 && line.rfind("//", 0) == 0 && line.find(name) != std::string::npos) {
            block.first = i;
            break;
        }
    }
    for (std::size_t i = block.first; i < lines.size(); ++i)
        if (lines[i].find("------------") != std::string::npos) {
            block.hyphens = i;
            break;
        }
    return block;
}

// The block the console finds is the one that sits right above the
// function's declaration: every line of it a // line, the hyphens directly
// before the declaration. A name that is part of another's (ZELM_connect of
// ZELM_connectDevice, ZELM_printText of ZELM_printTextBuffer) must not get
// that one's block.
TEST(HeaderComments, TheConsoleFindsTheBlockRightAboveEachDeclaration) {
    const std::vector<std::string> lines = headerLines();
    const std::set<std::string> functions = declaredFunctions();
    ASSERT_GE(functions.size(), 49u);
    for (const std::string &name : functions) {
        SCOPED_TRACE(name);
        const std::regex declaration("ZELM_CALL\\s+" + name + "\\s*\\(");
        std::size_t declared = lines.size();
        for (std::size_t i = 0; i < lines.size() && declared == lines.size(); ++i)
            if (std::regex_search(lines[i], declaration)) declared = i;
        ASSERT_LT(declared, lines.size());

        const FoundBlock block = consoleBlock(lines, name);
        ASSERT_LT(block.first, lines.size()) << "no // line names it";
        EXPECT_EQ(block.hyphens + 1, declared)
            << "the block found ends at line " << block.hyphens + 1 << ", the declaration is on line " << declared + 1;
        EXPECT_GT(block.hyphens, block.first + 1) << "a block of its first line only";
        for (std::size_t i = block.first; i < block.hyphens; ++i)
            EXPECT_EQ(trimmedLine(lines[i]).rfind("//", 0), 0u) << "line " << i + 1 << ": " << lines[i];
    }
}

} // namespace
