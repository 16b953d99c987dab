#include "quorvanem/ui_kit/value_text.h"

#include "quorvanem/ui_kit/property_list_tile.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace ui_kit {

namespace {

QString withoutTrailingBreak(QString line)
{
    while (!line.isEmpty() && (line.back() == QChar::LineSeparator || line.back().isSpace()))
        line.chop(1);
    return line;
}

} // namespace

ValueText::ValueText(const QString& text, int maxLines, bool alwaysAtEnd, QWidget* parent)
    : QLabel(parent), m_full(text), m_maxLines(std::max(1, maxLines)), m_alwaysAtEnd(alwaysAtEnd)
{
    // Device texts are shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setText(m_full);
    // The cell decides the width; the text fits itself to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    realign();
}

QStringList ValueText::linesFor(int width, bool* cut) const
{
    const QMargins margins = contentsMargins();
    const int room = std::max(1, width - margins.left() - margins.right() - 2 * margin());
    QString text = m_full;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font());
    QStringList lines;
    bool left = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        const int start = line.textStart();
        const bool more = start + line.textLength() < text.size();
        if (int(lines.size()) == m_maxLines - 1 && more) {
            // The last line that may show takes the rest, cut with "…".
            QString rest = text.mid(start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, room);
            left = shown != rest;
            lines << shown;
            break;
        }
        const QString piece = text.mid(start, line.textLength());
        lines << (more ? withoutTrailingBreak(piece) : piece);
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    if (cut)
        *cut = left;
    return lines;
}

QSize ValueText::sizeHint() const
{
    ensurePolished();
    int widest = 0;
    for (const QString& line : m_full.split(QLatin1Char('\n')))
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    const int width = widest + margins.left() + margins.right() + 2 * margin() + 2;
    return {width, heightForWidth(width)};
}

QSize ValueText::minimumSizeHint() const
{
    ensurePolished();
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left() +
                margins.right() + 2 * margin() + 2,
            fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin()};
}

int ValueText::heightForWidth(int width) const
{
    ensurePolished();
    const QMargins margins = contentsMargins();
    const QString shown = linesFor(width).join(QLatin1Char('\n'));
    return fontMetrics().size(0, shown).height() + margins.top() + margins.bottom() + 2 * margin();
}

bool ValueText::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        if (QWidget* top = window(); top != m_window) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = top;
            m_window->installEventFilter(this);
        }
        realign();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // A style sheet's font arrives after construction.
        relayout();
        updateGeometry();
        break;
    default:
        break;
    }
    return handled;
}

bool ValueText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        realign();
    return QLabel::eventFilter(watched, event);
}

void ValueText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void ValueText::realign()
{
    const bool atEnd = m_alwaysAtEnd || PropertyListTile::isWideWindow(window()->width());
    setAlignment((atEnd ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void ValueText::relayout()
{
    bool cut = false;
    const QString shown = linesFor(width(), &cut).join(QLatin1Char('\n'));
    if (shown != text())
        setText(shown);
    if (cut != m_cut) {
        m_cut = cut;
        setToolTip(cut ? Qt::convertFromPlainText(m_full, Qt::WhiteSpaceNormal) : QString());
    }
    // Not every layout asks a wrapped text for its height: the lines it shows
    // are its floor, once a layout has given it its width.
    if (m_maxLines > 1 && testAttribute(Qt::WA_Resized)) {
        const int wanted = heightForWidth(width());
        if (wanted != minimumHeight())
            setMinimumHeight(wanted);
    }
}

} // namespace ui_kit
