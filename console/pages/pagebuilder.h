/* SPDX-License-Identifier: MIT */
// Makes a command's page from its description: one row per control, the
// caption to the left, controls placed Beside joining the row above under a
// small heading.
#pragma once

struct CommandEntry;
struct ControlEntry;
class CommandPage;
class QWidget;

class PageBuilder {
public:
    static CommandPage *build(const CommandEntry &entry);

private:
    // Null for a caption, which has no control of its own.
    static QWidget *makeControl(const ControlEntry &field);
};
