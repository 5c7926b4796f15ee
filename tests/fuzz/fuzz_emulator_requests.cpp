// SPDX-License-Identifier: MIT
// The emulated register fed arbitrary requests. The input is a run of
// chunks: a flags byte, a length byte and that many bytes; with bit 0 of the
// flags set the chunk is sealed with its CRC first, so that requests get
// past the frame check and into the commands. Every answer must be a sound
// frame of 3 to 255 bytes, whatever came in.
#include "emulator.h"
#include "register_images.h"

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    emu::Emulator emulator;
    emulator.configure([](emu::RegisterCore &core) {
        emu::makeFiscalised(core);
        core.setBusyAfterPrinting(1);
    });
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t flags = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        emu::Bytes request(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        if (flags & 1) emu::sealFrame(request);
        const emu::Reply reply = emulator.respond(request);
        for (const emu::Chunk &chunk : reply) {
            require(chunk.bytes.size() >= 3 && chunk.bytes.size() <= 255);
            require(emu::frameIsSound(chunk.bytes));
        }
    }
    return 0;
}
