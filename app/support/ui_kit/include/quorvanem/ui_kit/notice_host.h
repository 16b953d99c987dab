#pragma once

// The short notice bar along a window's bottom edge: red for errors, green for
// success, orange for partial success, plain (dark grey) for a remark that is
// neither, such as an entry a settings panel refused. One host per window; callers take it
// before an action, so the notice still appears after the dialog that asked
// has closed. A new notice replaces the one shown.

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace ui_kit {

enum class NoticeColor
{
    red,
    green,
    orange,
    plain
};

class NoticeHost : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    // The host of `widget`'s window, made on first use.
    static NoticeHost* of(QWidget* widget);

    void show(const QString& text, NoticeColor color,
              std::chrono::milliseconds duration = kDefaultDuration);
    // The same notice with a close icon at its end, which hides it at once.
    void showClosable(const QString& text, NoticeColor color,
                      std::chrono::milliseconds duration = kDefaultDuration);
    void hide();

    bool isShowing() const;
    QString text() const;
    NoticeColor color() const { return m_color; }
    QWidget* bar() const { return m_bar; }
    // Shown only with a closable notice (object name "NoticeClose").
    QPushButton* closeButton() const { return m_close; }

Q_SIGNALS:
    // Each notice as it is shown.
    void shown(const QString& text, ui_kit::NoticeColor color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit NoticeHost(QWidget* window);
    void place();
    void present(const QString& text, NoticeColor color, std::chrono::milliseconds duration,
                 bool closable);

    QWidget* m_window;
    QWidget* m_bar;
    QLabel* m_label;
    QPushButton* m_close;
    QTimer* m_timer;
    NoticeColor m_color = NoticeColor::green;
};

} // namespace ui_kit
