// SPDX-License-Identifier: MIT
#include "zelm_dll.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fstream>
#include <regex>

namespace zelmwine {
namespace {

// With a null module GetModuleFileNameA gives the running program's path; the folder is kept
// through the last slash or backslash so a file name can be appended. With no separator, npos plus
// one wraps to zero and the folder is empty.
std::string programFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

HMODULE library() {
    // The static loads the DLL once, on first use; if loading fails the null handle is kept, so
    // every later call throws again instead of retrying.
    static const HMODULE module = LoadLibraryA((programFolder() + "ZELM.DLL").c_str());
    if (!module) throw std::runtime_error("ZELM.DLL could not be loaded beside the program");
    return module;
}

} // namespace

void *exportedAddress(const char *name) {
    FARPROC address = GetProcAddress(library(), name);
    if (!address) throw std::runtime_error(std::string("ZELM.DLL does not export ") + name);
    return reinterpret_cast<void *>(address);
}

std::set<std::string> exportedNames() {
    // The module handle is the image's base in memory, so the headers are walked directly: DOS
    // header, e_lfanew to the NT headers, the export directory, then its array of name offsets,
    // each added to the base.
    const auto *base = reinterpret_cast<const unsigned char *>(library());
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto *directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + entry.VirtualAddress);
    const auto *names = reinterpret_cast<const DWORD *>(base + directory->AddressOfNames);
    std::set<std::string> result;
    // Only named exports are counted here; an export reachable by ordinal alone would not appear.
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) result.insert(reinterpret_cast<const char *>(base + names[i]));
    return result;
}

std::set<std::string> headerFunctionNames() {
    std::ifstream header(programFolder() + "ZELMEGH.H");
    if (!header) throw std::runtime_error("ZELMEGH.H is missing beside the program");
    // The regex is matched line by line, so a declaration whose name and parenthesis sit on
    // different lines would not be found.
    const std::regex declaration(R"(ZELM_CALL\s+(ZELM_\w+)\s*\()");
    std::set<std::string> result;
    for (std::string line; std::getline(header, line);) {
        std::smatch match;
        if (std::regex_search(line, match, declaration)) result.insert(match[1]);
    }
    return result;
}

std::string libraryPath() {
    char path[MAX_PATH] = {};
    // Passing the DLL's own handle gives its path rather than the program's, which the trace
    // file's name is built from.
    const DWORD length = GetModuleFileNameA(library(), path, MAX_PATH);
    return std::string(path, length);
}

} // namespace zelmwine
