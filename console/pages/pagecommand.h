/* SPDX-License-Identifier: MIT */
// A command whose inputs and outputs are the controls of its page: it
// reads its arguments there, shows its outputs there, and keeps the page's
// saved controls in the INI file.
#pragma once

#include "framework/basecommand.h"

struct CommandEntry;
class CommandPage;

class PageCommand : public BaseCommand {
public:
    PageCommand(const CommandEntry &entry, CommandPage *page);

    CommandPage *page() const { return m_page; }

    // The page's saved controls to the INI file, all in one write, and back
    // at start-up.
    void saveParams() override;
    void loadParams() override;

private:
    CommandPage *m_page;
};
