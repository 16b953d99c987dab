#pragma once

// The red message an instrument shows instead of its content, and the text
// that sizes itself to fit its box.

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;

namespace instruments {

// Centred text at the largest pixel size from `maxSize` down to `minSize`
// (1 px steps) at which it fits its box on at most `maxLines` lines.
class AutoFitText : public QWidget
{
    Q_OBJECT

public:
    AutoFitText(QString text, QFont font, QColor color, int maxLines, int minSize, int maxSize,
                QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    int fittedSize() const { return m_fitted; }
    // The largest size at which `text` fits `box` on `maxLines` lines.
    static int fitSize(const QString& text, QFont font, QSize box, int maxLines, int minSize,
                       int maxSize);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    int m_maxLines;
    int m_minSize;
    int m_maxSize;
    int m_fitted;
    QLabel* m_label;
};

// `message` in the accent red, "PTMono" between 5 and 18, on up to two lines,
// in a box of `box` centred in the space given.
class ErrorWidget : public QWidget
{
    Q_OBJECT

public:
    static inline const QColor kAccentRed = QColor::fromRgba(0xFFFF5252);

    ErrorWidget(QString message, QSize box, QWidget* parent = nullptr);

    AutoFitText* text() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize m_box;
    AutoFitText* m_text;
};

} // namespace instruments
