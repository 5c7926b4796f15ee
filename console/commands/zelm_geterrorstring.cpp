// SPDX-License-Identifier: MIT
#include "zelm_geterrorstring.h"

#include "framework/cp1251.h"
#include "pages/commandpage.h"
#include "pages/conversions.h"
#include "pages/pagecommand.h"

#include <climits>

namespace {

constexpr auto errorCode = "errorCode";
constexpr auto bufferLen = "bufferLen";
constexpr auto errorString = "errorString";

class CmdGetErrorString final : public PageCommand {
    using PageCommand::PageCommand;

    // Sends the chosen code together with a length read from the page. The length goes by pointer,
    // and the driver reports a length back through it, which is then written into the same spin
    // box.
    quint8 internalCommand() override {
        const int code = page()->spinValue(errorCode);
        unsigned int length = unsigned(page()->spinValue(bufferLen));
        char buffer[1024] = {};
        const StatusCode status = call<decltype(ZELM_getErrorString)>(buffer, &length, conversions::asByte(code));
        // The reported length is unsigned, and clamping it to INT_MAX keeps a large value from
        // turning negative when cast to the spin's int. For example, 4294967295 is shown as
        // 2147483647, and the spin's own range then applies.
        page()->setSpinValue(bufferLen, int(qMin<unsigned>(length, INT_MAX)));
        // The message is decoded from Cp1251 and shown even when the status is nonzero.
        page()->showText(errorString, Cp1251::decode(buffer));
        return status;
    }
};

} // namespace

CommandEntry getErrorStringEntry() {
    using K = ControlKind;
    return {
        "tsGetErrorString",
        "ZELM_getErrorString",
        "Возвратить строку с описанием ошибки по коду",
        create<CmdGetErrorString>,
        {
            {.name = errorCode, .caption = "errorCode", .kind = K::Spin, .min = 0, .max = 255, .iniKey = "errorCode"},
            {.name = bufferLen, .caption = "bufferLen", .kind = K::Spin, .min = 2, .max = 2048, .design = "256"},
            {.name = errorString, .caption = "errorString", .kind = K::Output},
        }};
}
