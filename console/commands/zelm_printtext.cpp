// SPDX-License-Identifier: MIT
#include "zelm_printtext.h"

#include "pages/commandpage.h"
#include "pages/conversions.h"
#include "pages/pagecommand.h"

#include <cstring>

namespace {

using K = ControlKind;

namespace printText {
// The control's name is the one key shared by the command, which reads the field, and by
// printTextEntry, which declares it, so the two always refer to the same widget.
constexpr auto text = "edtText";
} // namespace printText

class CmdPrintText final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // The QByteArray lives until the method returns, so the pointer from constData stays valid
        // for the whole driver call.
        const QByteArray text = page()->text(printText::text);
        return call<decltype(ZELM_printText)>(text.constData());
    }
};

namespace printTextBuffer {
constexpr auto text = "edtTextBuf";
constexpr auto count = "edtTextBufCount";
} // namespace printTextBuffer

class CmdPrintTextBuf final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        const QByteArray text = page()->text(printTextBuffer::text);
        // A count that is not a number stops the command here with a ConsoleError, before the
        // driver is called.
        const int count = page()->strictInteger(printTextBuffer::count);
        // The driver sends `count` bytes from the buffer's start, past the
        // text's end when asked to, and converts the text in place: it gets a
        // zeroed buffer of its own that holds the most it may read.
        char buffer[256] = {};
        // At most 255 bytes are copied, so the buffer's last byte stays zero whatever the text's
        // length. For example, a 10-byte text with a count of 20 sends the 10 bytes followed by 10
        // zero bytes.
        std::memcpy(buffer, text.constData(), std::size_t(qMin<qsizetype>(text.size(), sizeof buffer - 1)));
        // The count is cut to one byte, as the cut mode is, so a typed 256 reaches the driver as
        // 0.
        return call<decltype(ZELM_printTextBuffer)>(buffer, conversions::asByte(count));
    }
};

namespace cutCheque {
constexpr auto mode = "cboCutModes";
} // namespace cutCheque

class CmdCutCheque final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        // A typed text is no mode: -1 reaches the driver as the byte 255.
        const int cutMode = page()->listValue(cutCheque::mode);
        return call<decltype(ZELM_cutCheque)>(conversions::asByte(cutMode));
    }
};

// The register's status poll and its printer's state answer alike: the
// last command's code, the printer's byte and the flags word, shown
// whatever the status.
struct PollOutputs {
    // The three control names are held in one place, so pollControls declares the same widgets
    // that showPoll later writes to.
    const char *cmd;
    const char *prn;
    const char *flags;
};

// The answer is zero-initialised, so any field the driver leaves unwritten shows 0 rather than an
// indeterminate value.
struct PollAnswer {
    unsigned char cmd = 0;
    unsigned char prn = 0;
    unsigned int flags = 0;
};

// The flags are widened as unsigned, so they show in decimal and never with a minus sign.
void showPoll(CommandPage &page, const PollOutputs &outputs, const PollAnswer &answer) {
    page.showText(outputs.cmd, QString::number(answer.cmd));
    page.showText(outputs.prn, QString::number(answer.prn));
    page.showText(outputs.flags, QString::number(answer.flags));
}

QList<ControlEntry> pollControls(const PollOutputs &outputs) {
    return {
        {.name = outputs.cmd, .caption = "cmd", .kind = K::Output},
        {.name = outputs.prn, .caption = "prn", .kind = K::Output},
        {.name = outputs.flags, .caption = "flags", .kind = K::Output},
    };
}

namespace isAlive {
constexpr PollOutputs poll = {"edtIAcmd", "edtIAprn", "edtIAflags"};
} // namespace isAlive

namespace getPrnStatus {
constexpr PollOutputs poll = {"gpsCMD", "gpsPRN", "gpsFLAGS"};
} // namespace getPrnStatus

// The driver function's type and a reference to a constexpr PollOutputs are both template
// parameters; the two polls' output tables have static storage, which lets them serve as template
// arguments.
template <typename Poll, const PollOutputs &outputs>
class PollCommand final : public PageCommand {
    using PageCommand::PageCommand;

    quint8 internalCommand() override {
        PollAnswer answer;
        // The driver fills cmd, prn and flags through their addresses, in that order, and the
        // status is returned only after the page has been updated.
        const StatusCode status = call<Poll>(&answer.cmd, &answer.prn, &answer.flags);
        showPoll(*page(), outputs, answer);
        return status;
    }
};

using CmdIsAlive = PollCommand<decltype(ZELM_isAlive), isAlive::poll>;
using CmdGetPrnStatus = PollCommand<decltype(ZELM_getPrnStatus), getPrnStatus::poll>;

} // namespace

CommandEntry printTextEntry() {
    return {"tsPrintText",
            "ZELM_printText",
            "Печать строки произвольного текста.",
            create<CmdPrintText>,
            {
                {.name = printText::text, .caption = "text", .max = 250, .design = "Text", .iniKey = "text"},
            }};
}

CommandEntry printTextBufferEntry() {
    return {"tsPrintTextBuf",
            "ZELM_printTextBuffer",
            "Вывод на печать буфера.",
            create<CmdPrintTextBuf>,
            {
                {.name = printTextBuffer::text, .caption = "text", .max = 250, .iniKey = "textbuf"},
                {.name = printTextBuffer::count, .caption = "count", .max = 250, .iniKey = "textbufcount"},
            }};
}

CommandEntry cutChequeEntry() {
    return {"tsCutCheque",
            "ZELM_cutCheque",
            "Принудительное отрезание чековой ленты.",
            create<CmdCutCheque>,
            {
                {.name = cutCheque::mode,
                 .caption = "cutMode",
                 .kind = K::EditableList,
                 .items = {{"partCut", 0}, {"fullCut", 1}},
                 .design = "0"},
            }};
}

// Both polls build their controls with pollControls, so their pages differ only in their control
// names and the function they call.
CommandEntry isAliveEntry() {
    return {"tsIsAlive", "ZELM_isAlive", "Получить состояние ФР", create<CmdIsAlive>, pollControls(isAlive::poll)};
}

CommandEntry getPrnStatusEntry() {
    return {"tsGetPrnStatus", "ZELM_getPrnStatus", "Получить состояние принтера", create<CmdGetPrnStatus>,
            pollControls(getPrnStatus::poll)};
}
