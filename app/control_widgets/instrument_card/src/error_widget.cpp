#include "quorvane/instruments/error_widget.h"

#include "quorvane/gauges/gauge_fonts.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>

namespace instruments {

namespace {
constexpr int kErrorMinSize = 5;
constexpr int kErrorMaxSize = 18;
constexpr int kErrorLines = 2;
} // namespace

AutoFitText::AutoFitText(QString text, QFont font, QColor color, int maxLines, int minSize,
                         int maxSize, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_font(std::move(font)),
      m_maxLines(std::max(1, maxLines)), m_minSize(minSize), m_maxSize(std::max(minSize, maxSize)),
      m_fitted(m_maxSize), m_label(new QLabel(m_text, this))
{
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, color);
    m_label->setPalette(palette);
    m_label->setStyleSheet(QString("color: %1;").arg(color.name(QColor::HexArgb)));
}

int AutoFitText::fitSize(const QString& text, QFont font, QSize box, int maxLines, int minSize,
                         int maxSize)
{
    for (int size = maxSize; size > minSize; --size) {
        font.setPixelSize(size);
        // Wrapped as the label wraps: at word boundaries only.
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        double widest = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            widest = std::max(widest, line.naturalTextWidth());
            ++lines;
        }
        layout.endLayout();
        const double height = lines * QFontMetricsF(font).lineSpacing();
        if (lines <= maxLines && widest <= box.width() && height <= box.height())
            return size;
    }
    return minSize;
}

void AutoFitText::resizeEvent(QResizeEvent*)
{
    m_fitted = fitSize(m_text, m_font, size(), m_maxLines, m_minSize, m_maxSize);
    QFont font = m_font;
    font.setPixelSize(m_fitted);
    m_label->setFont(font);
    m_label->setGeometry(rect());
}

ErrorWidget::ErrorWidget(QString message, QSize box, QWidget* parent)
    : QWidget(parent), m_box(box),
      m_text(new AutoFitText(std::move(message), gauges::monoFont(kErrorMaxSize), kAccentRed,
                             kErrorLines, kErrorMinSize, kErrorMaxSize, this))
{
    setObjectName("errorDisplay");
    m_text->label()->setObjectName("errorWidget");
}

void ErrorWidget::resizeEvent(QResizeEvent*)
{
    const QSize box = m_box.isValid() ? m_box.boundedTo(size()) : size();
    m_text->setGeometry((width() - box.width()) / 2, (height() - box.height()) / 2, box.width(),
                        box.height());
}

} // namespace instruments
