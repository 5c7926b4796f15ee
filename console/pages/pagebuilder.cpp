// SPDX-License-Identifier: MIT
#include "pagebuilder.h"

#include "commandentry.h"
#include "commandpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Short fields (passwords, codes) stay short, so that the limit shows.
int editWidth(int maxLength) {
    if (maxLength > 0 && maxLength <= 10) return 40 + 9 * maxLength;
    return 320;
}

// Numbers side by side under one caption (a date) need little room each.
int outputWidth(const ControlEntry &field) { return field.place == Placement::Beside ? 70 : 220; }

QLabel *heading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(false);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    return label;
}

// Whether the fields joining the row that starts at `first` carry headings;
// a row without any has none, so that its fields stay level with the
// row's caption.
bool rowHasHeadings(const QList<ControlEntry> &controls, qsizetype first) {
    for (qsizetype i = first + 1; i < controls.size() && controls[i].place == Placement::Beside; ++i)
        if (controls[i].kind != ControlKind::Caption && !controls[i].caption.isEmpty()) return true;
    return false;
}

} // namespace

QWidget *PageBuilder::makeControl(const ControlEntry &field) {
    QWidget *widget = nullptr;
    switch (field.kind) {
    case ControlKind::Edit:
    case ControlKind::Output: {
        auto *edit = new QLineEdit(field.design);
        if (field.max > 0) edit->setMaxLength(field.max);
        if (field.kind == ControlKind::Output) {
            edit->setReadOnly(true);
            // A result can be selected and copied with the mouse, but Tab
            // goes from input to input.
            edit->setFocusPolicy(Qt::ClickFocus);
        }
        if (field.width > 0)
            edit->setFixedWidth(field.width);
        else
            edit->setFixedWidth(field.kind == ControlKind::Edit ? editWidth(field.max) : outputWidth(field));
        widget = edit;
        break;
    }
    case ControlKind::Spin: {
        auto *spin = new QSpinBox;
        spin->setRange(field.min, field.max);
        spin->setValue(field.design.toInt());
        spin->setFixedWidth(90);
        widget = spin;
        break;
    }
    case ControlKind::List:
    case ControlKind::EditableList:
    case ControlKind::ListOutput: {
        auto *list = new QComboBox;
        for (const ListItem &item : field.items) list->addItem(item.text, item.value);
        if (field.kind == ControlKind::EditableList) {
            list->setEditable(true);
            list->setInsertPolicy(QComboBox::NoInsert);
            // A typed text stands for itself: completing "full" to
            // "fullCut" would send an item the operator did not choose.
            list->setCompleter(nullptr);
        }
        list->setEnabled(field.kind != ControlKind::ListOutput);
        list->setCurrentIndex(field.design.isEmpty() ? -1 : field.design.toInt());
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        widget = list;
        break;
    }
    case ControlKind::Tick: {
        // A tick box in a row of its own carries its caption; one beside
        // others is headed by it.
        auto *box = new QCheckBox(field.place == Placement::Row ? field.caption : QString());
        box->setChecked(field.design == QLatin1String("1"));
        widget = box;
        break;
    }
    case ControlKind::Banner: {
        auto *label = new QLabel(field.design);
        QFont font = label->font();
        font.setPointSize(16);
        font.setBold(true);
        label->setFont(font);
        widget = label;
        break;
    }
    case ControlKind::Caption: return nullptr;
    }
    widget->setObjectName(field.name);
    return widget;
}

CommandPage *PageBuilder::build(const CommandEntry &entry) {
    auto *page = new CommandPage(entry);
    auto *pageGrid = new QGridLayout(page);
    pageGrid->setColumnStretch(2, 1);
    int pageRow = -1;
    // Rows go into the page's grid, or into the grid of the frame that
    // holds them.
    QGridLayout *grid = pageGrid;
    int frameRow = -1;
    int *row = &pageRow;
    QString frame;
    QHBoxLayout *rowLayout = nullptr;
    bool headings = false;
    // The columns of the current row's fields placed Beside.
    QList<QVBoxLayout *> fieldColumns;

    for (qsizetype i = 0; i < entry.controls.size(); ++i) {
        const ControlEntry &field = entry.controls[i];
        if (field.frame != frame) {
            frame = field.frame;
            rowLayout = nullptr;
            if (frame.isEmpty()) {
                grid = pageGrid;
                row = &pageRow;
            } else {
                auto *box = new QGroupBox(frame, page);
                grid = new QGridLayout(box);
                grid->setColumnStretch(2, 1);
                frameRow = -1;
                row = &frameRow;
                pageGrid->addWidget(box, ++pageRow, 0, 1, 3, Qt::AlignLeft);
            }
        }
        if (field.place == Placement::Under) {
            // Words under the fields of the row above, one per field, each
            // in its field's own column so that it stays centred under it.
            for (qsizetype word = 0; word < field.words.size() && word < fieldColumns.size(); ++word)
                fieldColumns[word]->addWidget(heading(field.words[word], page), 0, Qt::AlignHCenter | Qt::AlignTop);
            if (!field.caption.isEmpty()) grid->addWidget(heading(field.caption, page), ++*row, 1, Qt::AlignLeft);
            rowLayout = nullptr;
            continue;
        }
        if (field.place == Placement::Row || !rowLayout) {
            ++*row;
            rowLayout = new QHBoxLayout;
            grid->addLayout(rowLayout, *row, 1, Qt::AlignLeft);
            headings = rowHasHeadings(entry.controls, field.place == Placement::Beside ? i - 1 : i);
            fieldColumns.clear();
            const bool captionInBox = field.kind == ControlKind::Tick;
            if (!captionInBox && !field.caption.isEmpty() && field.place == Placement::Row)
                grid->addWidget(new QLabel(field.caption, page), *row, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        QWidget *control = makeControl(field);
        if (!control && field.place == Placement::Beside) {
            // A separator between fields, level with them (the ":" of a time).
            auto *column = new QVBoxLayout;
            column->setSpacing(0);
            if (headings) column->addWidget(heading(QStringLiteral(" "), page));
            column->addWidget(new QLabel(field.caption, page), 0, Qt::AlignHCenter);
            rowLayout->addLayout(column);
            continue;
        }
        if (!control) continue;
        if (field.place == Placement::Beside) {
            auto *column = new QVBoxLayout;
            column->setSpacing(0);
            if (headings) column->addWidget(heading(field.caption, page));
            column->addWidget(control, 0, Qt::AlignHCenter);
            rowLayout->addLayout(column);
            fieldColumns << column;
        } else {
            rowLayout->addWidget(control);
        }
        page->addControl(field, control);
    }
    pageGrid->setRowStretch(pageRow + 1, 1);
    return page;
}
