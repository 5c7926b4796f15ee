// SPDX-License-Identifier: MIT
// The commands that write the register's tables into working memory, each
// entry laid out and sealed as the images lay out theirs, so that a host
// reading working memory finds what it wrote. All need the administrator's
// check before them.
#include "memory_map.h"
#include "register_core.h"
#include "register_images.h"
#include "request_fields.h"

#include <array>

namespace emu {
namespace {

constexpr std::size_t kOperationLength = 1 + wm::OperationNameLength + 1;
constexpr std::size_t kTaxLength = 1 + 1 + wm::TaxNameLength;
constexpr std::size_t kNameBlockLength = wm::EnterpriseLines * wm::EnterpriseLineLength;
constexpr std::size_t kEnterpriseLength = kNameBlockLength + kPasswordLength;

constexpr std::uint8_t kHighestOperationType = 4;
// No tax has this rate; the register will not store it.
constexpr std::uint8_t kRefusedRate = 255;

} // namespace

// 0x6F: number, name, type. Operation 0 is of type 0 and no other; the
// operations after it are of types 1 to 4.
Bytes RegisterCore::writeOperation(const Bytes &data) {
    if (data.size() != kOperationLength) return answerFrame(reply::ForbiddenCommand);
    const int number = data[0];
    const std::uint8_t type = data[kOperationLength - 1];
    if (number >= wm::OperationCount || type > kHighestOperationType || (number == 0) != (type == 0))
        return answerFrame(reply::AddressError);
    putOperation(*this, number, textField(data, 1, wm::OperationNameLength), type);
    return answerFrame(reply::Ok);
}

// 0x67: number (1 to 8), rate, name.
Bytes RegisterCore::writeTax(const Bytes &data) {
    if (data.size() != kTaxLength) return answerFrame(reply::ForbiddenCommand);
    const int number = data[0];
    const std::uint8_t rate = data[1];
    if (number < 1 || number > wm::TaxCount || rate == kRefusedRate) return answerFrame(reply::AddressError);
    putTax(*this, number, rate, textField(data, 2, wm::TaxNameLength));
    return answerFrame(reply::Ok);
}

// 0x63: the four lines of the enterprise's name, then the authorization
// password, without which the name stays as it was.
Bytes RegisterCore::writeEnterpriseName(const Bytes &data) {
    if (data.size() != kEnterpriseLength) return answerFrame(reply::ForbiddenCommand);
    if (textField(data, kNameBlockLength, kPasswordLength) != staff_.authorizationPassword())
        return answerFrame(reply::WrongPassword);
    std::array<std::string, wm::EnterpriseLines> lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = textField(data, i * wm::EnterpriseLineLength, wm::EnterpriseLineLength);
    putEnterpriseName(*this, lines);
    return answerFrame(reply::Ok);
}

} // namespace emu
