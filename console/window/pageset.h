/* SPDX-License-Identifier: MIT */
// The window's pages with their tabs drawn as buttons that wrap into as
// many rows as the width needs: with 48 pages, an operator finds a page by
// its tab, so every tab stays in sight rather than behind scroll arrows.
// The rows of tabs count in the set's minimum height, and each page sits in
// a scroll area of its own, so that a small window scrolls a page rather
// than squeezing its fields.
//
// The tabs take no keyboard focus: Tab runs through the page's inputs and
// on to the window's Start button, and Ctrl+Tab, Ctrl+Shift+Tab,
// Ctrl+PgDown and Ctrl+PgUp turn the pages.
#pragma once

#include <QList>
#include <QWidget>

class QButtonGroup;
class QScrollArea;
class QStackedWidget;
class QToolButton;

class PageSet : public QWidget {
    Q_OBJECT
public:
    explicit PageSet(QWidget *parent = nullptr);

    // Takes the page over; its tab caption is its object name until set.
    int addPage(QWidget *page);
    int count() const { return int(m_pages.size()); }
    QWidget *page(int index) const { return m_pages.value(index); }
    int indexOf(const QWidget *page) const;

    // -1 when no page is shown (all of them hidden).
    int currentIndex() const { return m_current; }
    QWidget *currentPage() const { return page(m_current); }
    // Brings the page to the front, unless it is hidden or in front
    // already, and gives the focus to its first input.
    void setCurrentIndex(int index);
    // The next or the previous visible page, round the ends.
    void turnPage(int step);

    QToolButton *tab(int index) const { return m_tabs.value(index); }
    void setTabCaption(int index, const QString &caption);
    void setPageToolTip(int index, const QString &toolTip);
    // A hidden page loses its tab; when it was in front, the first visible
    // page takes its place.
    void setPageVisible(int index, bool visible);
    bool isPageVisible(int index) const;
    // -1 when every page is hidden.
    int firstVisiblePage() const;

    // The first control of the page that Tab stops at; none for a page
    // without inputs.
    static QWidget *firstInput(QWidget *page);
    // The scroll area the page is shown in.
    QScrollArea *pageArea(int index) const { return m_areas.value(index); }

    // The least height the page area keeps, whatever the window's size:
    // a few rows of a page, the rest scrolled.
    static constexpr int kMinimumPageHeight = 120;

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Holds the tab bar at the height of the rows its tabs take at the
    // set's width.
    void fitTabRows();

    QWidget *m_tabBar;
    QStackedWidget *m_stack;
    QWidget *m_nothingShown;
    QButtonGroup *m_tabGroup;
    QList<QWidget *> m_pages;
    QList<QToolButton *> m_tabs;
    QList<QScrollArea *> m_areas;
    QList<bool> m_visible;
    int m_current = -1;
    bool m_laidOut = false;
};
