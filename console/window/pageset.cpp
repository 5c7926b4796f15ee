#include "pageset.h"

#include "flowlayout.h"

#include <QButtonGroup>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kTabHeight = 18;
}

PageSet::PageSet(QWidget *parent)
    : QWidget(parent), m_tabBar(new QWidget(this)), m_stack(new QStackedWidget(this)),
      m_nothingShown(new QWidget(m_stack)), m_tabGroup(new QButtonGroup(this)) {
    new FlowLayout(m_tabBar);
    m_stack->addWidget(m_nothingShown);
    m_stack->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_stack, 1);
    m_tabGroup->setExclusive(true);
    // The tab in front has to stand out among 48.
    m_tabBar->setStyleSheet(QStringLiteral(
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }"));
    connect(m_tabGroup, &QButtonGroup::idClicked, this, &PageSet::setCurrentIndex);
}

int PageSet::addPage(QWidget *page) {
    const int index = count();
    auto *tab = new QToolButton(m_tabBar);
    tab->setText(page->objectName());
    tab->setCheckable(true);
    tab->setFixedHeight(kTabHeight);
    tab->setAutoRaise(false);
    tab->setObjectName(QStringLiteral("tab_") + page->objectName());
    m_tabBar->layout()->addWidget(tab);
    m_tabGroup->addButton(tab, index);
    m_stack->addWidget(page);
    m_pages << page;
    m_tabs << tab;
    m_visible << true;
    return index;
}

int PageSet::indexOf(const QWidget *page) const { return int(m_pages.indexOf(const_cast<QWidget *>(page))); }

void PageSet::setCurrentIndex(int index) {
    if (index == m_current || !isPageVisible(index)) return;
    m_current = index;
    m_tabs[index]->setChecked(true);
    m_stack->setCurrentWidget(m_pages[index]);
    emit currentChanged(index);
}

void PageSet::setTabCaption(int index, const QString &caption) {
    if (QToolButton *tab = m_tabs.value(index)) tab->setText(caption);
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
    if (visible || index != m_current) return;
    m_current = -1;
    m_stack->setCurrentWidget(m_nothingShown);
    if (const int other = firstVisiblePage(); other >= 0)
        setCurrentIndex(other);
    else
        emit currentChanged(-1);
}

int PageSet::firstVisiblePage() const { return int(m_visible.indexOf(true)); }

bool PageSet::isPageVisible(int index) const {
    return m_visible.value(index, false);
}
