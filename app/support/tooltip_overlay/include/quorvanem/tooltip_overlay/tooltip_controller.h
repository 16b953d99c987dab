#pragma once

// Steps through a page's walkthrough: which step is shown, if any. The
// scaffold tells it how many steps the page registered; that count decides
// when "Next" ends the walkthrough.

#include <QObject>

namespace tooltip_overlay {

class TooltipController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The shown step in play order, -1 when none is.
    int currentIndex() const { return m_index; }
    bool isPlaying() const { return m_index >= 0; }
    int playCount() const { return m_count; }
    bool isLast() const { return isPlaying() && m_index == m_count - 1; }

    void setPlayCount(int count);

    // Shows step `index`; out of range does nothing.
    void start(int index = 0);
    // The next step; after the last one the walkthrough ends.
    void next();
    void previous();
    void dismiss();

signals:
    void stepChanged(int index);
    void dismissed();

private:
    int m_index = -1;
    int m_count = 0;
};

} // namespace tooltip_overlay
