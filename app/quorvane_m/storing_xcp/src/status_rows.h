#pragma once

// The pieces the storing and XCP cards draw their rows with.

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace storing_xcp::detail {

// One line of text that ends in an ellipsis when it has no room.
class ElidingLabel : public QLabel
{
public:
    ElidingLabel(QString text, QWidget* parent = nullptr);

    const QString& fullText() const { return m_full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_full;
};

// The rows of one block: a tap anywhere on them calls `onTap`.
class BlockRows : public QWidget
{
public:
    BlockRows(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// The rows of one block, "<kind>Block:<id>", a tap on them calling `onTap`
// with the id: a first line with the block's name ("<kind>BlockName") and at
// its right the badge `makeBadge` makes on that line; the caller adds the
// lines below to the rows' layout.
BlockRows* blockRows(const QString& kind, const QString& id, const QString& name,
                     const std::function<void(const QString&)>& onTap,
                     const std::function<QWidget*(QWidget* line)>& makeBadge, QWidget* parent);
// Puts `list` under `title` in a title card as the card's content, in place
// of `content`; without a list the card draws nothing and says so in its
// kEmptyCardProperty.
void replaceCardContent(QWidget& card, QPointer<QWidget>& content, QWidget* list,
                        const std::function<QWidget*()>& title);

// The card's title: a white icon and the bold title of size 23.
QWidget* cardTitle(const QString& icon, const QString& title);
// A grey label at the left and `value` at the right of one line.
QWidget* labelledLine(const QString& label, QWidget* value, QWidget* parent);
// A white value text, one line, cut with an ellipsis.
ElidingLabel* valueText(const QString& text, QWidget* parent = nullptr);
// A dark badge named `name` with a white text, cut with an ellipsis.
ElidingLabel* darkBadge(const QString& text, const QString& name, QWidget* parent = nullptr);
QWidget* thinDivider(QWidget* parent);

} // namespace storing_xcp::detail
