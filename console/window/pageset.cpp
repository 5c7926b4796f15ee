// SPDX-License-Identifier: MIT
#include "pageset.h"

#include "flowlayout.h"

#include <QButtonGroup>
#include <QKeySequence>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The tabs' height in the design; taller where the style's font needs it.
constexpr int kTabHeight = 18;
} // namespace

// m_nothingShown is a stack page with no tab, shown while no page is current. Pages are found
// through m_areas, so stack positions never serve as page indices.
PageSet::PageSet(QWidget *parent)
    : QWidget(parent), m_tabBar(new QWidget(this)), m_stack(new QStackedWidget(this)),
      m_nothingShown(new QWidget(m_stack)), m_tabGroup(new QButtonGroup(this)) {
    // The FlowLayout installs itself on the tab bar; later code reaches it through
    // m_tabBar->layout().
    new FlowLayout(m_tabBar);
    m_stack->addWidget(m_nothingShown);
    m_stack->setFrameShape(QFrame::StyledPanel);
    // The frame width is counted twice, top and bottom, so a page keeps kMinimumPageHeight inside
    // the frame.
    m_stack->setMinimumHeight(kMinimumPageHeight + 2 * m_stack->frameWidth());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_stack, 1);
    m_tabGroup->setExclusive(true);
    // The tab in front has to stand out among 48.
    m_tabBar->setStyleSheet(
        QStringLiteral("QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }"));
    // The clicked button's id is its page's index, as addPage gives it.
    connect(m_tabGroup, &QButtonGroup::idClicked, this, &PageSet::setCurrentIndex);
    const QList<QPair<QKeySequence, int>> turns = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto &turn : turns) {
        const int step = turn.second;
        connect(new QShortcut(turn.first, this), &QShortcut::activated, this, [this, step] { turnPage(step); });
    }
}

// The tab, the scroll area and the page go in at the same index in every list and in the button
// group, so one index reaches all of them. The page's object name becomes the tab's first caption.
int PageSet::addPage(QWidget *page) {
    const int index = count();
    auto *tab = new QToolButton(m_tabBar);
    tab->setText(page->objectName());
    tab->setCheckable(true);
    tab->setFixedHeight(qMax(kTabHeight, tab->minimumSizeHint().height()));
    tab->setAutoRaise(false);
    // Tabs take no focus, so Tab stays among the page's inputs.
    tab->setFocusPolicy(Qt::NoFocus);
    tab->setObjectName(QStringLiteral("tab_") + page->objectName());
    m_tabBar->layout()->addWidget(tab);
    m_tabGroup->addButton(tab, index);
    auto *area = new QScrollArea(m_stack);
    area->setObjectName(QStringLiteral("area_") + page->objectName());
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    // The page stretches to the area, and scroll bars appear only when the area is smaller than
    // the page's minimum.
    area->setWidgetResizable(true);
    area->setWidget(page);
    m_stack->addWidget(area);
    m_pages << page;
    m_tabs << tab;
    m_areas << area;
    m_visible << true;
    // A new tab may need another row.
    fitTabRows();
    return index;
}

int PageSet::indexOf(const QWidget *page) const { return int(m_pages.indexOf(const_cast<QWidget *>(page))); }

void PageSet::setCurrentIndex(int index) {
    // Indices that are current, hidden or out of range are ignored, because isPageVisible is false
    // past the end. This keeps the signal from repeating.
    if (index == m_current || !isPageVisible(index)) return;
    m_current = index;
    // The tab is checked here too, for turns that come from the shortcuts or setPageVisible.
    m_tabs[index]->setChecked(true);
    m_stack->setCurrentWidget(m_areas[index]);
    if (QWidget *first = firstInput(m_pages[index])) first->setFocus(Qt::TabFocusReason);
    emit currentChanged(index);
}

void PageSet::turnPage(int step) {
    // Without a visible page, the loop below would never end.
    if (firstVisiblePage() < 0) return;
    int index = qMax(m_current, 0);
    // Wraps both ways: with 48 pages, step -1 from 0 gives (0 - 1 + 48) % 48 = 47. With no current
    // page, counting starts from 0.
    do index = (index + step + count()) % count();
    while (!isPageVisible(index));
    setCurrentIndex(index);
}

QWidget *PageSet::firstInput(QWidget *page) {
    // Walks the focus chain until it leaves the page or returns to it. Output edits have only
    // ClickFocus, which lacks the TabFocus bit, so they are passed over.
    for (QWidget *widget = page->nextInFocusChain(); widget && widget != page; widget = widget->nextInFocusChain()) {
        if (!page->isAncestorOf(widget)) break;
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(page)) return widget;
    }
    return nullptr;
}

void PageSet::setTabCaption(int index, const QString &caption) {
    if (QToolButton *tab = m_tabs.value(index)) tab->setText(caption);
    // A longer or shorter caption can change the number of rows.
    fitTabRows();
}

void PageSet::setPageToolTip(int index, const QString &toolTip) {
    if (index < 0 || index >= count()) return;
    m_pages[index]->setToolTip(toolTip);
    m_tabs[index]->setToolTip(toolTip);
}

void PageSet::setPageVisible(int index, bool visible) {
    if (index < 0 || index >= count()) return;
    m_visible[index] = visible;
    m_tabs[index]->setVisible(visible);
    fitTabRows();
    // Hiding the current page shows the blank widget and moves to the first visible page; if none
    // is left, currentChanged(-1) reports that nothing is shown.
    if (visible || index != m_current) return;
    m_current = -1;
    m_stack->setCurrentWidget(m_nothingShown);
    if (const int other = firstVisiblePage(); other >= 0)
        setCurrentIndex(other);
    else
        emit currentChanged(-1);
}

int PageSet::firstVisiblePage() const { return int(m_visible.indexOf(true)); }

// Any index out of range counts as hidden.
bool PageSet::isPageVisible(int index) const { return m_visible.value(index, false); }

void PageSet::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_laidOut = true;
    fitTabRows();
}

void PageSet::fitTabRows() {
    // The window's minimum size comes from its layouts, which know nothing
    // of rows that depend on the width: the rows go in as a minimum height.
    // Until the set is first laid out its width means nothing (and would
    // put every tab in a row of its own).
    if (!m_laidOut) return;
    // The value is the rows' height at the current width, and it is set only when it changes.
    const int rows = m_tabBar->layout()->heightForWidth(width());
    if (rows != m_tabBar->minimumHeight()) m_tabBar->setMinimumHeight(rows);
}
