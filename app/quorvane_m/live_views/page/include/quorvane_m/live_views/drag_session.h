#pragma once

// Whether an instrument box is being dragged. The drag runs its own event
// loop, so whatever would delete boxes meanwhile (a layout's rebuild, a
// pager's reset) waits for its end.

#include <QObject>
#include <functional>

namespace live_views {

class DragSession : public QObject
{
    Q_OBJECT

public:
    static DragSession& instance();

    bool isActive() const { return m_depth > 0; }
    void begin();
    void end();

Q_SIGNALS:
    void started();
    void ended();

private:
    DragSession() = default;
    int m_depth = 0;
};

// Runs `action` now, or once the running drag has ended; nothing when
// `context` is gone by then.
void afterDrag(QObject* context, std::function<void()> action);

} // namespace live_views
