/* SPDX-License-Identifier: MIT */
// One command's page: the controls PageBuilder made from its description,
// found by name, with the conversions between their contents and the
// driver's arguments, the page's outputs and the INI file's texts.
#pragma once

#include "controlentry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QWidget>

struct CommandEntry;
struct DateTimeRecord;
class QLineEdit;

// Puts the text into a field scrolled to its beginning: a message longer
// than the field is read from its start.
void showFromItsStart(QLineEdit *edit, const QString &text);

// The fields of a date: day, month and year and, where the time goes with
// it, hour and minute.
struct DateFields {
    const char *day;
    const char *month;
    const char *year;
    const char *hour = nullptr;
    const char *minute = nullptr;
};

class CommandPage : public QWidget {
    Q_OBJECT
public:
    explicit CommandPage(const CommandEntry &entry, QWidget *parent = nullptr);

    // The window's label of the open port, in its top strip, which the
    // connection's pages show and hide.
    static constexpr const char *portLabel = "lblPort";

    const CommandEntry &entry() const { return m_entry; }

    void addControl(const ControlEntry &field, QWidget *widget);
    // A control of this page, else of the window (the port label of the
    // top strip); ConsoleError when there is none.
    QWidget *control(const QString &name) const;

    // The controls kept in the INI file, in the order their keys are written.
    QList<const ControlEntry *> savedControls() const;
    // A control's value as the INI file keeps it: an edit's text, a spin
    // field's integer, a list's item index (-1 for none), a tick "1" or "0".
    QString textForm(const QString &name) const;
    // The reverse; a text that is not an integer counts as 0.
    void setTextForm(const QString &name, const QString &value);

    // Arguments. An edit's text goes to the driver in Windows-1251, cut to
    // the edit's maximum length.
    QByteArray text(const QString &name) const;
    int strictInteger(const QString &name) const;
    int lenientInteger(const QString &name) const;
    double decimalNumber(const QString &name) const;
    // The minimum when the field's text is not a number.
    int spinValue(const QString &name) const;
    // -1 when nothing is selected, or a typed text stands in the list.
    int listIndex(const QString &name) const;
    // The value of the selected item; the list's noItem value when the
    // index is -1.
    int listValue(const QString &name) const;
    unsigned char tick(const QString &name) const;

    // Outputs.
    void showText(const QString &name, const QString &text);
    void setSpinValue(const QString &name, int value);
    // An index outside the list, -1 among them, selects nothing.
    void setListIndex(const QString &name, int index);
    // Selects the item of that value; a value no item has selects nothing.
    void showListValue(const QString &name, int value);
    // Each number the fields name, in unsigned decimal.
    void showDate(const DateFields &fields, const DateTimeRecord &date);

private:
    template <typename Widget>
    Widget *controlAs(const QString &name) const;
    const ControlEntry &fieldOf(const QString &name) const;

    const CommandEntry &m_entry;
    QHash<QString, QWidget *> m_controls;
    QHash<QString, const ControlEntry *> m_fields;
};
