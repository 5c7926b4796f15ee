// SPDX-License-Identifier: MIT
// A shop's program in C++, built against an installed driver: it prints the
// same as consumer.c, so that both are checked against one text.
#include <ZELMEGH.H>

#include <array>
#include <cstdio>
#include <string>

namespace {

std::string hex(const char *text) {
    std::string out;
    for (; *text; ++text) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(*text));
        out += pair;
    }
    return out;
}

} // namespace

int main() {
    std::array<char, 12> version{};
    const StatusCode versionStatus = ZELM_getAPIVersion(version.data());
    std::printf("ZELM_getAPIVersion %u %s\n", unsigned{versionStatus}, hex(version.data()).c_str());

    std::array<char, 64> message{};
    unsigned int length = message.size();
    const StatusCode messageStatus = ZELM_getErrorString(message.data(), &length, 0);
    std::printf("ZELM_getErrorString %u %u %s\n", unsigned{messageStatus}, length, hex(message.data()).c_str());
    return 0;
}
