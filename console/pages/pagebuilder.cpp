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
int outputWidth(const ControlSpec &spec) { return spec.place == Placement::Beside ? 70 : 220; }

QLabel *heading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(false);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    return label;
}

} // namespace

QWidget *PageBuilder::makeControl(const ControlSpec &spec) {
    QWidget *widget = nullptr;
    switch (spec.kind) {
    case ControlKind::Edit:
    case ControlKind::Output: {
        auto *edit = new QLineEdit(spec.design);
        if (spec.max > 0) edit->setMaxLength(spec.max);
        edit->setReadOnly(spec.kind == ControlKind::Output);
        edit->setFixedWidth(spec.kind == ControlKind::Output ? outputWidth(spec) : editWidth(spec.max));
        widget = edit;
        break;
    }
    case ControlKind::Spin: {
        auto *spin = new QSpinBox;
        spin->setRange(spec.min, spec.max);
        spin->setValue(spec.design.toInt());
        spin->setFixedWidth(90);
        widget = spin;
        break;
    }
    case ControlKind::List:
    case ControlKind::EditableList: {
        auto *list = new QComboBox;
        list->addItems(spec.items);
        if (spec.kind == ControlKind::EditableList) {
            list->setEditable(true);
            list->setInsertPolicy(QComboBox::NoInsert);
        }
        list->setCurrentIndex(spec.design.isEmpty() ? -1 : spec.design.toInt());
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        widget = list;
        break;
    }
    case ControlKind::Tick: {
        // A tick box in a row of its own carries its caption; one beside
        // others is headed by it.
        auto *box = new QCheckBox(spec.place == Placement::Row ? spec.caption : QString());
        box->setChecked(spec.design == QLatin1String("1"));
        widget = box;
        break;
    }
    case ControlKind::Banner: {
        auto *label = new QLabel(spec.design);
        QFont font = label->font();
        font.setPointSize(16);
        font.setBold(true);
        label->setFont(font);
        widget = label;
        break;
    }
    case ControlKind::Caption: return nullptr;
    }
    widget->setObjectName(spec.name);
    return widget;
}

CommandPage *PageBuilder::build(const CommandEntry &entry) {
    auto *page = new CommandPage(entry);
    auto *grid = new QGridLayout(page);
    grid->setColumnStretch(2, 1);
    int row = -1;
    QHBoxLayout *rowLayout = nullptr;

    for (const ControlSpec &spec : entry.controls) {
        if (spec.place == Placement::Row || !rowLayout) {
            ++row;
            rowLayout = new QHBoxLayout;
            grid->addLayout(rowLayout, row, 1, Qt::AlignLeft);
            const bool captionInBox = spec.kind == ControlKind::Tick;
            if (!captionInBox && !spec.caption.isEmpty())
                grid->addWidget(new QLabel(spec.caption, page), row, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        QWidget *control = makeControl(spec);
        if (!control) continue;
        if (spec.place == Placement::Beside) {
            auto *column = new QVBoxLayout;
            column->setSpacing(0);
            column->addWidget(heading(spec.caption, page));
            column->addWidget(control, 0, Qt::AlignHCenter);
            rowLayout->addLayout(column);
        } else {
            rowLayout->addWidget(control);
        }
        page->addControl(spec, control);
    }
    grid->setRowStretch(row + 1, 1);
    return page;
}
