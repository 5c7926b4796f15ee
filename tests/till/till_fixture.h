/* SPDX-License-Identifier: MIT */
// A till opened through the library's public interface on its own emulated
// register, fiscalised, with a cashier at work; strict or lenient about a
// receipt's runs of commands as the test asks. What the register holds is
// read directly from the emulator, apart from the line.
#pragma once

#include "code_page.h"
#include "memory_map.h"
#include "money.h"
#include "register_images.h"
#include "support/register_fixture.h"

#include <zelm_till.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tilltest {

enum class Model { Lenient, Strict };

inline std::string modelName(const ::testing::TestParamInfo<Model> &info) {
    return info.param == Model::Strict ? "StrictRuns" : "Lenient";
}

// What the register holds, read off the line.
struct Register {
    std::uint32_t completed = 0, annulled = 0, documents = 0, receipts = 0;
    std::uint16_t documentStatus = 0;
    emu::Kopecks cash = 0;
    bool operator==(const Register &) const = default;
};

inline const zelm::Cashier kCashier{"1234", "Иванова", 1};

class TillTest {
public:
    zelmtest::EmulatedRegister reg;
    zelm::Till till;

    void start(Model model, const std::string &stateFile = {}) {
        reg.emulator.configure([&](emu::RegisterCore &core) {
            emu::makeFiscalised(core);
            core.setStrictRuns(model == Model::Strict);
            core.setCashier(emu::Cashier{"1234", emu::cp866("Иванова   "), 1});
        });
        openTill(stateFile);
    }

    void openTill(const std::string &stateFile = {}) {
        const zelm::Outcome o = till.open({"", zelmtest::kTestPort, stateFile, false});
        ASSERT_TRUE(o.done()) << o.text();
    }

    Register snapshot() {
        Register r;
        reg.emulator.configure([&](emu::RegisterCore &core) {
            const auto word = [&](std::uint16_t address, std::size_t n) {
                const emu::Bytes b = core.readWorking(address, n);
                std::uint32_t v = 0;
                for (std::size_t i = 0; i < n; ++i) v |= std::uint32_t{b[i]} << (8 * i);
                return v;
            };
            r.completed = word(emu::wm::CompletedDocuments, 2);
            r.annulled = word(emu::wm::AnnulledDocuments, 2);
            r.documents = word(emu::wm::TotalDocuments, 4);
            r.receipts = word(emu::wm::ReceiptNumber, 2);
            r.documentStatus = static_cast<std::uint16_t>(word(emu::wm::DocumentStatus, 2));
            r.cash = emu::toKopecks(core.cashInDrawer()).value_or(-1);
        });
        return r;
    }

    std::vector<std::string> tape() {
        std::vector<std::string> lines;
        reg.emulator.configure([&](emu::RegisterCore &core) { lines = core.tape(); });
        return lines;
    }

    // How many printed lines hold `text`.
    std::size_t printed(const std::string &text) {
        const std::vector<std::string> lines = tape();
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; }));
    }

    std::size_t requests() { return reg.emulator.traffic().requests; }
};

inline zelm::Line line(const std::string &name, long long price, long long quantity = 1000, int percent = 0) {
    zelm::Line l;
    l.name = name;
    l.price = price;
    l.quantity = quantity;
    l.percent = percent;
    return l;
}

inline zelm::Payment cash(long long amount) {
    zelm::Payment p;
    p.cash = amount;
    return p;
}

} // namespace tilltest
