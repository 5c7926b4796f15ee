// SPDX-License-Identifier: MIT
// The driver fed arbitrary answers: the first byte picks an exported
// function, the rest is what the "register" answers to each of its reads.
// Every output buffer is allocated at exactly its documented size, so that
// AddressSanitizer sees any write past it.
#include "scripted_line.h"

#include <ZELMEGH.H>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Heap-allocated and zero-filled, with no slack after the N bytes, so even a one-byte overrun or a
// missing terminator past N is caught.
template <std::size_t N>
std::unique_ptr<char[]> text() {
    return std::make_unique<char[]>(N);
}

// The returned temporary lives until the end of the full expression, so the raw pointer passed to
// a driver call stays valid for the whole call.
template <class T>
std::unique_ptr<T> out() {
    return std::make_unique<T>();
}

// Built once, on first use. An entry's position is what the first input byte selects, so inserting
// an entry remaps every saved input that follows it.
const std::vector<std::function<void()>> &calls() {
    static const std::vector<std::function<void()>> all = {
        [] {
            unsigned char request[] = {0x3F, 0x50, 0xFF};
            // The answer buffer gets 255 bytes, and the length starts at zero so the call's own
            // write is what the length reports.
            auto answer = std::make_unique<unsigned char[]>(255);
            unsigned int length = 0;
            ZELM_doCommand(request, 3, answer.get(), &length);
        },
        [] { ZELM_isAlive(out<unsigned char>().get(), out<unsigned char>().get(), out<unsigned int>().get()); },
        [] { ZELM_getPrnStatus(out<unsigned char>().get(), out<unsigned char>().get(), out<unsigned int>().get()); },
        [] {
            // Exactly 253 bytes, so any write beyond them is flagged.
            auto data = std::make_unique<unsigned char[]>(253);
            ZELM_requestLastAnswer(out<unsigned char>().get(), data.get());
        },
        [] { ZELM_getROMVersion(out<unsigned char>().get(), text<11>().get()); },
        [] { ZELM_getSerialNo(text<13>().get()); },
        [] { ZELM_testFR(out<DiagnosticRecord>().get()); },
        [] { ZELM_getDateTime(out<DateTimeRecord>().get()); },
        [] { ZELM_getCash(out<double>().get()); },
        [] { ZELM_isSmenaOpen(out<unsigned int>().get()); },
        [] { ZELM_getStartSmenaDate(out<DateTimeRecord>().get()); },
        [] { ZELM_getNumSmen(out<unsigned int>().get()); },
        [] { ZELM_getOperation(40, out<unsigned char>().get(), text<20>().get()); },
        [] { ZELM_getTax(8, out<unsigned char>().get(), text<19>().get()); },
        [] { ZELM_getFactoryName(out<FactoryName>().get()); },
        [] {
            ZELM_getRegData(out<unsigned int>().get(), out<DateTimeRecord>().get(), text<13>().get(), text<13>().get(),
                            out<unsigned char>().get(), text<11>().get(), out<unsigned int>().get(),
                            out<DateTimeRecord>().get());
        },
        [] { ZELM_getLastINN(text<13>().get()); },
        [] { ZELM_isFisk(out<unsigned char>().get()); },
        [] { ZELM_getResult(out<double>().get()); },
        [] { ZELM_getDocStatus(out<unsigned int>().get()); },
        [] { ZELM_login("0000", "1", "Cashier", 1, 1, "0101240000", modeLogin); },
        [] { ZELM_changeKass("0000", "2", "Other", 2); },
        [] { ZELM_printChequeHeader(0, "1", "Section", 1, 1); },
        [] { ZELM_inputChequeBody(0, 1, -5, "Goods", "1", "A", 12.5, 1.5); },
        [] { ZELM_closeCheque(5, 3, "N1", 1, 2, 0, 0); },
        [] { ZELM_repeatWare(); },
        [] { ZELM_cancellation(); },
        [] { ZELM_blanking("0000", modeBlank); },
        [] { ZELM_actirovanie(5); },
        [] {
            // sizeof counts the trailing zero byte, so the length passed includes it.
            char buffer[] = "\xC0\xE1 text";
            ZELM_printTextBuffer(buffer, sizeof buffer);
        },
        [] { ZELM_printText("line"); },
        [] {
            // The literal takes 14 bytes with its terminator, while 13 is passed as the length.
            const unsigned char code[] = "4600000000001";
            ZELM_printBarCode(2, 3, 50, 0, 0, 2, 13, code);
        },
        [] {
            // Value-initialised, so every field after the copied name is zero.
            FactoryName name{};
            std::strcpy(name.fName1, "Shop");
            ZELM_setFactoryName("0000", "0000", name);
        },
        [] { ZELM_setOperation("0000", 3, operSale, "Sale"); },
        [] { ZELM_setTax("0000", 1, 20, "VAT"); },
        [] {
            // One record serves as both ends of the date range.
            const DateTimeRecord d{1, 2, 24, 0, 0};
            ZELM_setDateTime(&d);
            ZELM_eRepDateSmen(0, d, d);
        },
        [] {
            // Several calls in one entry draw successive chunks from the same script.
            ZELM_eRepNumSmen(1, 1, 2);
            ZELM_eRepDocKPK(7);
            ZELM_eRepTape(1);
            ZELM_eRepResultSmen(1);
            ZELM_eRepResultAct();
        },
    };
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The first byte is needed to pick the call, so an empty input does nothing.
    if (size < 1) return 0;
    zelm::attachLine(std::make_unique<zelmfuzz::ScriptedLine>(data + 1, size - 1));
    // With 37 entries, a first byte of 40 gives 40 % 37 = 3, the ZELM_requestLastAnswer entry.
    calls()[data[0] % calls().size()]();
    // The script points into data, which is only valid during this call, so the port is closed
    // before returning.
    zelm::closePort();
    return 0;
}
