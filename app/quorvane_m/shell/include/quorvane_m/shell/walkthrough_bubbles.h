#pragma once

// The walkthrough's bubbles: `MTooltip` steps through a page's walkthrough,
// `LivePageTooltip` is the live page's single bubble. Both are white cards
// with a title, a close mark and a text; the close mark turns the
// walkthrough off for good and stores that.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace tooltip_overlay {
class TooltipController;
}

namespace shell {

class AppSettingsRepository;
class LocalStorageRepository;

// Clears `Walkthrough.enabled` of the run and stores the record.
void turnWalkthroughOff(AppSettingsRepository& settings, LocalStorageRepository& storage);

// The card both bubbles share: the title and close mark in one row, a divider,
// the text, then the bubble's own row of actions.
class WalkthroughBubble : public QWidget
{
    Q_OBJECT

public:
    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }
    QPushButton* closeButton() const { return m_close; }

protected:
    WalkthroughBubble(const QString& title, const QString& text, QWidget* parent);
    // Where the bubble's actions go.
    QWidget* actionRow() const { return m_actions; }
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_text;
    QPushButton* m_close;
    QWidget* m_actions;
};

class MTooltip : public WalkthroughBubble
{
    Q_OBJECT

public:
    // `onNext` runs before the controller's next, `onPrevious` (may be empty)
    // after its previous.
    MTooltip(tooltip_overlay::TooltipController& controller, const QString& title,
             const QString& text, std::function<void()> onNext, std::function<void()> onPrevious,
             AppSettingsRepository& settings, LocalStorageRepository& storage,
             QWidget* parent = nullptr);

    static QString stepText(int index, int count);

    QLabel* stepLabel() const { return m_step; }
    QPushButton* prevButton() const { return m_prev; }
    QPushButton* nextButton() const { return m_next; }

private:
    void refresh();

    tooltip_overlay::TooltipController& m_controller;
    QLabel* m_step;
    QPushButton* m_prev;
    QPushButton* m_next;
};

class LivePageTooltip : public WalkthroughBubble
{
    Q_OBJECT

public:
    // "Got It" runs `done`; the close mark stores the walkthrough turned off,
    // then runs `close`.
    LivePageTooltip(const QString& title, const QString& text, std::function<void()> done,
                    std::function<void()> close, AppSettingsRepository& settings,
                    LocalStorageRepository& storage, QWidget* parent = nullptr);

    QPushButton* gotItButton() const { return m_gotIt; }

    // 70 % of the window's width.
    QSize sizeHint() const override;

private:
    QPushButton* m_gotIt;
};

} // namespace shell
