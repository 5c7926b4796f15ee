// SPDX-License-Identifier: MIT
#include "flowlayout.h"

#include <QWidget>

// Zero margins start the tabs at the bar's edge, and the one spacing separates items within a row
// and also the rows themselves.
FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items. takeAt returns null once none are left, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

int FlowLayout::count() const { return int(m_items.size()); }

// QList::value gives null for an index out of range, as itemAt must.
QLayoutItem *FlowLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem *FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// The minimum is also the hint: the bar can narrow down to one item per row.
QSize FlowLayout::sizeHint() const { return minimumSize(); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    // This is the widest and tallest item, not a sum, because at the least width each item takes a
    // row of its own.
    for (const QLayoutItem *item : m_items) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Lays items left to right and wraps when the next one would pass the right edge, returning the
// height used; with place false it only measures, for heightForWidth.
int FlowLayout::arrange(const QRect &rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        // Hidden pages leave no gap among the tabs.
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // The x > area.x() test keeps an item wider than the area alone on its row. Example: width
        // 100, items 60 wide, spacing 2. The second item would start at 62, and 62 + 60 > 100, so
        // it wraps.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + m_spacing;
            rowHeight = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_spacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    const QMargins margins = contentsMargins();
    // Measured from rect's top, the top margin is already in y, so only the bottom margin is
    // added.
    return y + rowHeight - rect.y() + margins.bottom();
}
