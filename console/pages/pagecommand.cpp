// SPDX-License-Identifier: MIT
#include "pagecommand.h"

#include "commandentry.h"
#include "commandpage.h"

PageCommand::PageCommand(const CommandEntry &entry, CommandPage *page)
    : BaseCommand(entry.description, entry.functionName), m_page(page) {}

// Gathers every saved control's key and text form first, in savedControls' order, so that
// writeParams gets them all at once.
void PageCommand::saveParams() {
    IniFile::Values values;
    for (const ControlEntry *control : m_page->savedControls())
        values.append({control->iniKey, m_page->textForm(control->name)});
    writeParams(values);
}

// Each value is read under readKey, which may differ from the key it is written under.
void PageCommand::loadParams() {
    for (const ControlEntry *control : m_page->savedControls())
        m_page->setTextForm(control->name, readParam(control->readKey()));
}
