// The window's pages with their tabs drawn as buttons that wrap into as
// many rows as the width needs: with 48 pages, an operator finds a page by
// its tab, so every tab stays in sight rather than behind scroll arrows.
#pragma once

#include <QList>
#include <QWidget>

class QButtonGroup;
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
    // Brings the page to the front, unless it is hidden or in front already.
    void setCurrentIndex(int index);

    QToolButton *tab(int index) const { return m_tabs.value(index); }
    void setTabCaption(int index, const QString &caption);
    void setPageToolTip(int index, const QString &toolTip);
    // A hidden page loses its tab; when it was in front, the first visible
    // page takes its place.
    void setPageVisible(int index, bool visible);
    bool isPageVisible(int index) const;
    // -1 when every page is hidden.
    int firstVisiblePage() const;

signals:
    void currentChanged(int index);

private:
    QWidget *m_tabBar;
    QStackedWidget *m_stack;
    QWidget *m_nothingShown;
    QButtonGroup *m_tabGroup;
    QList<QWidget *> m_pages;
    QList<QToolButton *> m_tabs;
    QList<bool> m_visible;
    int m_current = -1;
};
