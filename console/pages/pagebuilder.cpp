#include "pagebuilder.h"

#include "commandcatalogue.h"
#include "commandpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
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

} // namespace

QWidget *PageBuilder::makeControl(const ControlEntry &field) {
    QWidget *widget = nullptr;
    switch (field.kind) {
    case ControlKind::Edit:
    case ControlKind::Output: {
        auto *edit = new QLineEdit(field.design);
        if (field.max > 0) edit->setMaxLength(field.max);
        edit->setReadOnly(field.kind == ControlKind::Output);
        edit->setFixedWidth(field.kind == ControlKind::Output ? outputWidth(field) : editWidth(field.max));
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
    case ControlKind::EditableList: {
        auto *list = new QComboBox;
        list->addItems(field.items);
        if (field.kind == ControlKind::EditableList) {
            list->setEditable(true);
            list->setInsertPolicy(QComboBox::NoInsert);
        }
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
    auto *grid = new QGridLayout(page);
    grid->setColumnStretch(2, 1);
    int row = -1;
    QHBoxLayout *rowLayout = nullptr;

    for (const ControlEntry &field : entry.controls) {
        if (field.place == Placement::Row || !rowLayout) {
            ++row;
            rowLayout = new QHBoxLayout;
            grid->addLayout(rowLayout, row, 1, Qt::AlignLeft);
            const bool captionInBox = field.kind == ControlKind::Tick;
            if (!captionInBox && !field.caption.isEmpty())
                grid->addWidget(new QLabel(field.caption, page), row, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        QWidget *control = makeControl(field);
        if (!control) continue;
        if (field.place == Placement::Beside) {
            auto *column = new QVBoxLayout;
            column->setSpacing(0);
            column->addWidget(heading(field.caption, page));
            column->addWidget(control, 0, Qt::AlignHCenter);
            rowLayout->addLayout(column);
        } else {
            rowLayout->addWidget(control);
        }
        page->addControl(field, control);
    }
    grid->setRowStretch(row + 1, 1);
    return page;
}
