// SPDX-License-Identifier: MIT
#include "commandpage.h"

#include "commandentry.h"
#include "conversions.h"
#include "framework/consoleerror.h"
#include "framework/cp1251.h"

#include <ZELMEGH.H>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

// Used by showText for every line edit a command fills with a result.
void showFromItsStart(QLineEdit *edit, const QString &text) {
    edit->setText(text);
    // setText leaves the cursor at the end, and a text longer than the
    // field would show only its end.
    edit->setCursorPosition(0);
}

// The object name becomes the entry's page name, for example tsConnect; this is the name that
// control() and fieldOf() put in their error messages.
CommandPage::CommandPage(const CommandEntry &entry, QWidget *parent) : QWidget(parent), m_entry(entry) {
    setObjectName(entry.pageName);
}

// Keeps the address of field, so the ControlEntry must outlive the page. A catalogue entry does,
// since the catalogue is a static.
void CommandPage::addControl(const ControlEntry &field, QWidget *widget) {
    m_controls.insert(field.name, widget);
    m_fields.insert(field.name, &field);
}

// A name not registered on this page is looked up among all descendants of the top-level window,
// so a page can reach controls it did not add. A name found nowhere throws ConsoleError.
QWidget *CommandPage::control(const QString &name) const {
    if (QWidget *own = m_controls.value(name)) return own;
    if (auto *shared = window()->findChild<QWidget *>(name)) return shared;
    throw ConsoleError(QStringLiteral("The page %1 has no control %2").arg(objectName(), name));
}

// Throws ConsoleError when the control exists but has another type, for example when a Spin's name
// is passed where a QLineEdit is expected.
template <typename Widget>
Widget *CommandPage::controlAs(const QString &name) const {
    if (auto *widget = qobject_cast<Widget *>(control(name))) return widget;
    throw ConsoleError(QStringLiteral("The control %1 is not a %2").arg(name, Widget::staticMetaObject.className()));
}

// Only names registered through addControl have an entry. Controls found elsewhere in the window
// make textForm and setTextForm throw.
const ControlEntry &CommandPage::fieldOf(const QString &name) const {
    if (const ControlEntry *field = m_fields.value(name)) return *field;
    throw ConsoleError(QStringLiteral("The page %1 has no control %2").arg(objectName(), name));
}

// Collects the keyed controls in control order and then, when iniOrder is given, rebuilds the list
// key by key. A key missing from iniOrder drops its control, a listed key that matches no control
// adds nothing, and two controls sharing a key both follow in control order.
QList<const ControlEntry *> CommandPage::savedControls() const {
    QList<const ControlEntry *> saved;
    for (const ControlEntry &field : m_entry.controls)
        if (!field.iniKey.isEmpty()) saved << &field;
    if (m_entry.iniOrder.isEmpty()) return saved;
    QList<const ControlEntry *> ordered;
    for (const QString &key : m_entry.iniOrder)
        for (const ControlEntry *field : saved)
            if (field->iniKey == key) ordered << field;
    return ordered;
}

// The form kept in the INI file: a spin's clamped number, a list's index (-1 for an editable list
// whose text matches no item), a tick as 0 or 1, and otherwise the edit's text.
QString CommandPage::textForm(const QString &name) const {
    switch (fieldOf(name).kind) {
    case ControlKind::Spin: return QString::number(spinValue(name));
    case ControlKind::List:
    case ControlKind::EditableList:
    case ControlKind::ListOutput: return QString::number(listIndex(name));
    case ControlKind::Tick: return QString::number(tick(name));
    default: return controlAs<QLineEdit>(name)->text();
    }
}

// The inverse of textForm. An index outside a list selects nothing, and any non-zero number checks
// a tick.
void CommandPage::setTextForm(const QString &name, const QString &value) {
    switch (fieldOf(name).kind) {
    case ControlKind::Spin: controlAs<QSpinBox>(name)->setValue(conversions::lenientInteger(value)); break;
    case ControlKind::List:
    case ControlKind::EditableList:
    case ControlKind::ListOutput: setListIndex(name, conversions::lenientInteger(value)); break;
    case ControlKind::Tick: controlAs<QCheckBox>(name)->setChecked(conversions::lenientInteger(value) != 0); break;
    default: controlAs<QLineEdit>(name)->setText(value); break;
    }
}

// Sends the driver at most maxLength characters, encoded as Windows-1251 bytes by Cp1251::encode.
QByteArray CommandPage::text(const QString &name) const {
    const auto *edit = controlAs<QLineEdit>(name);
    return Cp1251::encode(edit->text().left(edit->maxLength()));
}

int CommandPage::strictInteger(const QString &name) const {
    return conversions::strictInteger(controlAs<QLineEdit>(name)->text());
}

int CommandPage::lenientInteger(const QString &name) const {
    return conversions::lenientInteger(controlAs<QLineEdit>(name)->text());
}

double CommandPage::decimalNumber(const QString &name) const {
    return conversions::decimalNumber(controlAs<QLineEdit>(name)->text());
}

// Reads the typed text rather than value(), so digits not yet committed still count. Text that is
// not a number gives the minimum, and a number out of range is clamped: with range 1..255, "300"
// gives 255 and "abc" gives 1.
int CommandPage::spinValue(const QString &name) const {
    const auto *spin = controlAs<QSpinBox>(name);
    bool ok = false;
    const int value = spin->cleanText().toInt(&ok);
    return ok ? qBound(spin->minimum(), value, spin->maximum()) : spin->minimum();
}

int CommandPage::listIndex(const QString &name) const {
    const auto *list = controlAs<QComboBox>(name);
    // Typing leaves the list's index where it was: what counts is the
    // text, which is an item only when it is that item's text exactly,
    // as Enter in the list takes it too.
    if (list->isEditable()) return list->findText(list->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    return list->currentIndex();
}

// The selected item's data as an integer. When nothing is selected, or the typed text matches no
// item, the entry's noItem is returned instead.
int CommandPage::listValue(const QString &name) const {
    const int index = listIndex(name);
    if (index < 0) return fieldOf(name).noItem;
    return controlAs<QComboBox>(name)->itemData(index).toInt();
}

unsigned char CommandPage::tick(const QString &name) const { return controlAs<QCheckBox>(name)->isChecked() ? 1 : 0; }

void CommandPage::showText(const QString &name, const QString &text) {
    QWidget *widget = control(name);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        showFromItsStart(edit, text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else
        throw ConsoleError(QStringLiteral("The control %1 cannot show a text").arg(name));
}

void CommandPage::setSpinValue(const QString &name, int value) { controlAs<QSpinBox>(name)->setValue(value); }

void CommandPage::setListIndex(const QString &name, int index) {
    auto *list = controlAs<QComboBox>(name);
    // An index outside the list selects nothing.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// findData gives -1 when no item carries value, and that leaves the list with nothing selected.
void CommandPage::showListValue(const QString &name, int value) {
    auto *list = controlAs<QComboBox>(name);
    list->setCurrentIndex(list->findData(value));
}

// A null name skips that part of the date. Each number is printed as an unsigned 32-bit value.
void CommandPage::showDate(const DateFields &fields, const DateTimeRecord &date) {
    const auto show = [this](const char *name, int number) {
        if (name) showText(name, QString::number(static_cast<quint32>(number)));
    };
    show(fields.day, date.day);
    show(fields.month, date.month);
    show(fields.year, date.year);
    show(fields.hour, date.hour);
    show(fields.minute, date.minute);
}
