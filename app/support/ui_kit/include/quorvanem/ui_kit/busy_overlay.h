#pragma once

// A translucent layer with a progress mark over a row, a dialog or a view
// while its write or call runs. Nothing under it gets input meanwhile: taps
// land on the layer, and keys and wheel turns meant for the covered widgets
// are dropped. The focus it took comes back where it was when the layer goes:
// a hidden focus widget would hand it to the next one, and a scroll area
// around the target would scroll to that.

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace ui_kit {

class BusyOverlay : public QWidget
{
    Q_OBJECT

public:
    // Covers the whole of `target`, following its size; hidden until busy.
    explicit BusyOverlay(QWidget* target);

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    static constexpr int kMarkSize = 28;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isCovered(QObject* object) const;

    void giveFocusBack();

    QWidget* m_target;
    QPointer<QWidget> m_focusBefore;
    QVariantAnimation* m_spin;
    bool m_busy = false;
    int m_angle = 0;
};

} // namespace ui_kit
