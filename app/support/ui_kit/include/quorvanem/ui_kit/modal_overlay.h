#pragma once

// Modal layers inside a window: a scrim over the whole host and a content
// card, centred (`OverlayDialog`) or sliding up from the bottom
// (`BottomSheet`). The answer comes through an awaitable, never a nested
// event loop, so timers and worker replies keep flowing while one is open.
// A null answer means cancelled (Esc, a scrim tap on a dismissible layer, or
// the host going away).

#include "quorvanem/ui_kit/detail/pending_answer.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QPropertyAnimation;

namespace ui_kit {

class ModalOverlay : public QWidget
{
    Q_OBJECT

public:
    enum class Placement
    {
        centre,
        bottom
    };

    ~ModalOverlay() override;

    QWidget* content() const { return m_content; }
    bool isDismissible() const { return m_dismissible; }
    bool isFinished() const { return m_finished; }

    // Closes the layer with `answer`; later calls do nothing.
    void finish(const QVariant& answer = {});
    void cancel() { finish(QVariant()); }

    // The answer; resumes once the layer is closed.
    QCoro::Task<QVariant> result();

    static constexpr int kSlideMs = 200;

signals:
    void finished(const QVariant& answer);

protected:
    // Takes ownership of `content`; shows itself over `host` at once. A bottom
    // panel is at most 720 wide unless it spans the host's whole width.
    ModalOverlay(QWidget* host, QWidget* content, Placement placement, bool dismissible,
                 bool fullWidth = false);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QWidget* m_content;
    Placement m_placement;
    bool m_dismissible;
    bool m_fullWidth;
    bool m_finished = false;
    QPointer<QPropertyAnimation> m_slide;
    detail::PendingAnswer m_answer;
};

// A centred card over a scrim; a scrim tap closes it only when dismissible.
class OverlayDialog : public ModalOverlay
{
    Q_OBJECT

public:
    static OverlayDialog* open(QWidget* host, QWidget* content, bool dismissible = true)
    {
        return new OverlayDialog(host, content, dismissible);
    }

private:
    OverlayDialog(QWidget* host, QWidget* content, bool dismissible)
        : ModalOverlay(host, content, Placement::centre, dismissible)
    {}
};

// A panel sliding up from the bottom edge; a scrim tap closes it. It is at
// most 720 wide, centred, unless it spans the host's whole width.
class BottomSheet : public ModalOverlay
{
    Q_OBJECT

public:
    static BottomSheet* open(QWidget* host, QWidget* content, bool dismissible = true,
                             bool fullWidth = false)
    {
        return new BottomSheet(host, content, dismissible, fullWidth);
    }

private:
    BottomSheet(QWidget* host, QWidget* content, bool dismissible, bool fullWidth)
        : ModalOverlay(host, content, Placement::bottom, dismissible, fullWidth)
    {}
};

} // namespace ui_kit
