#pragma once

// The pieces the property list draws its rows with. Internal to the list.

#include "quorvanem/ui_kit/switch_button.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>

namespace property_editing::detail {

// A value text: right-aligned only while the window is wider than the tile's
// threshold; one line cut with an ellipsis, or up to five wrapped lines.
class ValueText : public QLabel
{
    Q_OBJECT

public:
    ValueText(const QString& text, bool oneLine, QWidget* parent = nullptr);

    const QString& fullText() const { return m_full; }
    // As wide as the longest line, so that a stacked row does not wrap a
    // text that fits; as high as that width needs.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void realign();
    void elide();

    QString m_full;
    bool m_oneLine;
    QPointer<QWidget> m_window;
};

using SwitchButton = ui_kit::SwitchButton;

// The colour dot, repainted when the colour moves.
class ColorDot : public QWidget
{
    Q_OBJECT

public:
    explicit ColorDot(QColor color, QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace property_editing::detail
