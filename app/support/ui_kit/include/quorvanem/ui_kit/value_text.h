#pragma once

// The value side of a name/value row. At the row's end while the window is
// wider than the row tile's threshold (or always, when asked), at its start
// otherwise. At most `maxLines` lines: wrapped at word boundaries, inside a
// word that is wider than the line, the last line cut with "…" when text
// remains; the whole text is then its hover hint. It takes the width its cell
// gives and never asks for more, so a long device text cannot push the row's
// other controls out of sight.

#include <QLabel>
#include <QPointer>
#include <QStringList>

namespace ui_kit {

class ValueText : public QLabel
{
    Q_OBJECT

public:
    ValueText(const QString& text, int maxLines, bool alwaysAtEnd = false,
              QWidget* parent = nullptr);

    const QString& fullText() const { return m_full; }
    // Whether some of the text is left out at the present width.
    bool isCut() const { return m_cut; }
    // The lines shown at `width` pixels, and whether text was left out.
    QStringList linesFor(int width, bool* cut = nullptr) const;

    // As wide as the longest line, so that a stacked row does not wrap a text
    // that fits; as high as that width needs.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void realign();
    void relayout();

    QString m_full;
    int m_maxLines;
    bool m_alwaysAtEnd;
    bool m_cut = false;
    QPointer<QWidget> m_window;
};

} // namespace ui_kit
