/* SPDX-License-Identifier: MIT */
// A page described as data: its controls, each with its caption, kind,
// limits, items and their values, design-time value and INI key.
// PageBuilder makes the widgets from it and CommandPage converts their
// values.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

enum class ControlKind {
    Edit,         // free text; max is its maximum length, 0 for none
    Output,       // read-only edit showing a result
    Spin,         // integer from min to max
    List,         // drop-down list of items; design is the selected index
    EditableList, // the same, also taking typed text, which selects nothing
    ListOutput,   // disabled drop-down list showing a result as its selection
    Tick,         // tick box; design "1" ticks it
    Banner,       // large bold label showing a result
    Caption,      // a caption alone: a row's label, or a heading
};

enum class Placement {
    Row,    // a row of its own, the caption to the left (a tick box's own text)
    Beside, // into the row above, the caption as a small heading over it
            // (a caption alone: a label between the controls)
    Under,  // a caption alone under the controls above: its words one under
            // each field of the row above, its caption in a row of its own
};

// A list's item: what the operator sees, and what the driver is given.
struct ListItem {
    QString text;
    int value = 0;
};

struct ControlEntry {
    QString name = {};
    QString caption = {};
    ControlKind kind = ControlKind::Edit;
    int min = 0;
    int max = 0;
    QList<ListItem> items = {};
    int noItem = -1;        // a list's value when no item is chosen, or a typed text is no item's
    QStringList words = {}; // a caption placed Under: one word under each field of the row above
    QString design = {};
    QString iniKey = {};     // empty: the control is not kept in the INI file
    QString iniReadKey = {}; // a spelling the key is read back under, when it differs
    Placement place = Placement::Row;
    int width = 0;      // an edit's width in pixels, 0 for one that suits its length
    QString frame = {}; // controls in a row with the same frame share a box captioned so

    const QString &readKey() const { return iniReadKey.isEmpty() ? iniKey : iniReadKey; }
};
