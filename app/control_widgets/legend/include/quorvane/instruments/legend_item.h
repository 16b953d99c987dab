#pragma once

// Legend entries: a colour mark followed by a text. Instruments use them in
// their legends; the signal pickers and the map's group list reuse them.

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

class QLabel;

namespace instruments {

// Any value after the first draws a square.
enum class LegendColorShape
{
    circle,
    square,
};

// A bar 18 px wide and 5 px high with a border in the colour at alpha 150.
class LegendSquare : public QWidget
{
    Q_OBJECT

public:
    explicit LegendSquare(QColor color, QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {18, 5}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// A circle 20 px across with the same border.
class LegendCircle : public QWidget
{
    Q_OBJECT

public:
    explicit LegendCircle(QColor color, QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// Shows nothing up to 23 px wide, only the mark up to 50 px, and the text in
// one line beside the mark beyond that.
class LegendItem : public QWidget
{
    Q_OBJECT

public:
    LegendItem(QColor color, QString text, QColor textColor, LegendColorShape shape,
               QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    QWidget* mark() const { return m_mark; }
    QLabel* label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();

    QString m_text;
    QWidget* m_mark;
    QLabel* m_label;
};

// A colour from its 32-bit ARGB form.
QColor argbColor(std::uint32_t argb);

} // namespace instruments
