// SPDX-License-Identifier: MIT
// Free text, the printer buffer, the cut and barcodes: their frames, the
// code-page conversion of the buffer alone, and which of them wait.
#include "support/register_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using zelmtest::Bytes;
using zelmtest::frame;
using zelmtest::kStatusPoll;
using zelmtest::sealed;

namespace {

using Printing = zelmtest::OnAcceptingRegister;

// An empty text still goes out as command 0x21 carrying a single 0x0A, followed by a status poll.
// A null pointer is handled as the same empty text.
TEST_F(Printing, AnEmptyTextPrintsAnEmptyLineAndWaits) {
    ASSERT_EQ(ZELM_printText(""), 0);
    EXPECT_EQ(sent(), (std::vector<Bytes>{sealed({0x21, 0x0A}), kStatusPoll}));
    // The 2-byte payload becomes a 4-byte frame, so sealed() adds two bytes to every payload; the
    // later size checks rely on this.
    EXPECT_EQ(sent()[0].size(), 4u);
    // Clearing the recorded requests means the check below sees only what the null-text call sent.
    reg.emulator.clearRequests();
    ASSERT_EQ(ZELM_printText(nullptr), 0) << "a null text is an empty one";
    // frames() leaves out the status polls that sent() keeps, so this one frame is the whole
    // record even though printText waits.
    EXPECT_EQ(frames(), std::vector<Bytes>{sealed({0x21, 0x0A})});
}

// printText sends its bytes as given, so 0xC0 and 0xE1 reach the 0x20 frame unchanged. The limit
// is 250 bytes: 1 command byte plus 250 plus 2 sealing bytes gives 253. A 251-byte text returns
// 244 and sends nothing.
TEST_F(Printing, TextGoesUnconvertedUpTo250Bytes) {
    ASSERT_EQ(ZELM_printText("\xC0\xE1\xE2 1"), 0);
    EXPECT_EQ(frames().front(), sealed({0x20, 0xC0, 0xE1, 0xE2, ' ', '1'}));
    const std::string longest(250, 'W');
    ASSERT_EQ(ZELM_printText(longest.c_str()), 0);
    EXPECT_EQ(frames().back().size(), 253u);
    const std::string tooLong(251, 'W');
    reg.emulator.clearRequests();
    EXPECT_EQ(ZELM_printText(tooLong.c_str()), 244);
    EXPECT_TRUE(sent().empty());
}

// The 5-byte text is converted in the caller's own array, with 0xC0 becoming 0x80 and 0xB8
// becoming 0xF1. It goes in a 0x21 frame with no status poll after it.
TEST_F(Printing, TheBufferIsConvertedInPlaceAndSentWithoutAWait) {
    char buffer[16] = "\xC0\xB8 ok";
    ASSERT_EQ(ZELM_printTextBuffer(buffer, 5), 0);
    EXPECT_EQ(sent(), std::vector<Bytes>{sealed({0x21, 0x80, 0xF1, ' ', 'o', 'k'})});
    EXPECT_EQ(std::string(buffer), "\x80\xF1 ok") << "the caller keeps the converted text";
}

// Only the text before the first terminator is converted. With a count of 4 the frame also carries
// the terminator and the raw 0xC0 and 'x' that follow it.
TEST_F(Printing, ABufferCountPastTheTextSendsTheTerminatorAndWhatFollowsUnconverted) {
    char buffer[8] = {'\xC0', 0, '\xC0', 'x', 0, 0, 0, 0};
    ASSERT_EQ(ZELM_printTextBuffer(buffer, 4), 0);
    EXPECT_EQ(sent().front(), sealed({0x21, 0x80, 0x00, 0xC0, 'x'}));
}

// A count of 0 sends a bare 0x21 frame of 3 bytes. A count of 251 returns 243. A 299-byte text
// returns 244 even with a count of 10, so the text's own length is checked apart from the count. A
// null buffer returns 243. None of these refusals sends anything.
TEST_F(Printing, BufferCountsAndLengths) {
    char empty[1] = {0};
    ASSERT_EQ(ZELM_printTextBuffer(empty, 0), 0);
    EXPECT_EQ(sent().front(), sealed({0x21}));
    EXPECT_EQ(sent().front().size(), 3u);
    reg.emulator.clearRequests();
    char buffer[300];
    std::memset(buffer, 'a', sizeof buffer);
    buffer[250] = 0;
    EXPECT_EQ(ZELM_printTextBuffer(buffer, 251), 243);
    buffer[250] = 'a';
    buffer[299] = 0;
    EXPECT_EQ(ZELM_printTextBuffer(buffer, 10), 244) << "a text of 299 bytes";
    EXPECT_EQ(buffer[0], 'a') << "nothing converted when refused";
    EXPECT_EQ(ZELM_printTextBuffer(nullptr, 3), 243);
    EXPECT_TRUE(sent().empty());
}

// Mode 1 is sent as 1, while both 0 and 2 are sent as 0. No cut waits for a status poll.
TEST_F(Printing, CutModesAndNoWait) {
    ASSERT_EQ(ZELM_cutCheque(1), 0);
    ASSERT_EQ(ZELM_cutCheque(0), 0);
    ASSERT_EQ(ZELM_cutCheque(2), 0);
    EXPECT_EQ(sent(), (std::vector<Bytes>{sealed({0x58, 1}), sealed({0x58, 0}), sealed({0x58, 0})}));
}

// The second byte packs type, scale, font and alignment: 7, 4, 1, 3 give 0xF7, while type 4 with
// scale 2 and the rest 0 gives 0x04. Height, count and position follow, then exactly cnt bytes of
// data, so "XYZ" never goes. A status poll follows the frame.
TEST_F(Printing, BarcodeFlagsAndLayout) {
    const unsigned char data[] = "4600000000001XYZ";
    ASSERT_EQ(ZELM_printBarCode(7, 4, 80, 5, 1, 3, 13, data), 0);
    Bytes expected = {0x7C, 0xF7, 80, 13, 5};
    expected.insert(expected.end(), data, data + 13);
    EXPECT_EQ(sent(), (std::vector<Bytes>{sealed(expected), kStatusPoll}));
    reg.emulator.clearRequests();
    ASSERT_EQ(ZELM_printBarCode(4, 2, 1, 0, 0, 0, 1, data), 0);
    EXPECT_EQ(frames().front(), sealed({0x7C, 0x04, 1, 1, 0, '4'}));
}

// Each listed value returns 243. Scale 1 and 5 are refused while 2 and 4 pass, and a count of 34
// passes while 35 is refused.
TEST_F(Printing, BarcodeRanges) {
    // The array holds 40 bytes, so a count of up to 35 stays inside it. Every byte after the '1'
    // is zero.
    const unsigned char data[40] = {'1'};
    struct Case {
        const char *name;
        unsigned type, scale, height, pos, font, align, cnt;
    };
    for (const Case &c :
         {Case{"type 8", 8, 2, 1, 0, 0, 0, 1}, Case{"scale 1", 0, 1, 1, 0, 0, 0, 1},
          Case{"scale 5", 0, 5, 1, 0, 0, 0, 1}, Case{"height 0", 0, 2, 0, 0, 0, 0, 1},
          Case{"pos 6", 0, 2, 1, 6, 0, 0, 1}, Case{"font 2", 0, 2, 1, 0, 2, 0, 1}, Case{"align 4", 0, 2, 1, 0, 0, 4, 1},
          Case{"cnt 0", 0, 2, 1, 0, 0, 0, 0}, Case{"cnt 35", 0, 2, 1, 0, 0, 0, 35}})
        EXPECT_EQ(ZELM_printBarCode(c.type, c.scale, c.height, c.pos, c.font, c.align, c.cnt, data), 243) << c.name;
    EXPECT_EQ(ZELM_printBarCode(0, 2, 1, 0, 0, 0, 34, data), 0) << "34 bytes are fine";
    EXPECT_EQ(ZELM_printBarCode(0, 2, 1, 0, 0, 0, 1, nullptr), 243);
}

// printBarCode and cutCheque return 201 before looking at their arguments, even all-99 ones. The
// two text functions check the text length or count first and the connection second. A refused
// buffer is left unconverted.
TEST(PrintingClosed, ConnectionTestedFirstOrAfterTheTextAsEachFunctionDoes) {
    ZELM_disconnect();
    EXPECT_EQ(ZELM_printBarCode(99, 99, 0, 99, 99, 99, 99, nullptr), 201);
    EXPECT_EQ(ZELM_cutCheque(1), 201);
    const std::string tooLong(251, 'W');
    EXPECT_EQ(ZELM_printText(tooLong.c_str()), 244);
    EXPECT_EQ(ZELM_printText("x"), 201);
    char buffer[4] = "\xC0";
    EXPECT_EQ(ZELM_printTextBuffer(buffer, 251), 243);
    EXPECT_EQ(ZELM_printTextBuffer(buffer, 1), 201);
    EXPECT_EQ(buffer[0], '\xC0') << "not converted without a connection";
}

} // namespace
