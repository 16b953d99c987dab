#pragma once

// The live tab's part of the top bar: the current view's name in the middle;
// at the left the lock toggle for all views, the save-setup button and the
// previous and next buttons.

#include "quorvane_m/live_views/live_deps.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QToolButton;

namespace live_views {

class LivePageController;

class ViewRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideAbove = 900;
    static constexpr int kNarrowUpTo = 500;

    ViewRow(LiveDeps deps, LivePageController& controller, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    // Null without the lock right, or while the toggle shows its progress.
    QToolButton* lockButton() const { return m_lock; }
    QWidget* lockProgress() const { return m_lockProgress; }
    QWidget* saveSetupButton() const { return m_save; }
    // Null when the window is 500 wide or less, or without the switch right.
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }

    // Keeps the shared page controller as long as the row.
    void keepAlive(std::shared_ptr<QObject> owner) { m_keep = std::move(owner); }

    // What a tap on the lock does.
    void toggleLock();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void place();
    bool wide() const;
    QString titleText() const;

    std::shared_ptr<QObject> m_keep;
    LiveDeps m_deps;
    LivePageController& m_controller;
    QPointer<QWidget> m_content;
    QWidget* m_leading = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_lock = nullptr;
    QWidget* m_lockProgress = nullptr;
    QWidget* m_save = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    int m_builtForWidth = -1;
};

} // namespace live_views
