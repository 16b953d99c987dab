#pragma once

// The live tab's page controller, shared by the pager, its page dots and the
// view row: the page at rest or nearest during a swipe, the position as a
// fraction, and jumps. It keeps its page while pagers come and go.

#include <QObject>
#include <QPointer>

namespace live_views {

class ViewPager;

class LivePageController : public QObject
{
    Q_OBJECT

public:
    explicit LivePageController(QObject* parent = nullptr);

    // The nearest page to the position.
    int page() const { return m_page; }
    double position() const { return m_position; }
    // Whether a pager shows this controller's pages.
    bool hasClients() const;
    ViewPager* pager() const;

    // Goes to `page` at once, limited to the pager's pages; without a pager
    // the page is kept for the next one.
    void jumpTo(int page);

    // The pager's side.
    void attach(ViewPager* pager);
    void detach(ViewPager* pager);
    // A new position; reports the page when the nearest one changed.
    void setPosition(double position);

Q_SIGNALS:
    // Every change of the position, a swipe's steps included.
    void positionChanged(double position);
    // The nearest page changed.
    void pageChanged(int page);
    void clientsChanged();

private:
    QPointer<ViewPager> m_pager;
    double m_position = 0.0;
    int m_page = 0;
};

} // namespace live_views
