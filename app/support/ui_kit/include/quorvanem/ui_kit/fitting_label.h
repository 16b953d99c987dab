#pragma once

// A one-line title that keeps its whole text where it can: at its full size
// while there is room, else smaller down to a floor, and cut with "…" only
// below that (the whole text stays as its hover hint). Its minimum width is
// that of the "…", so a narrow card never grows past its column for it.

#include <QLabel>

namespace ui_kit {

class FittingLabel : public QLabel
{
public:
    // `pixels` is the full font size; `floorPixels` the smallest it shrinks to.
    FittingLabel(QString text, int pixels, bool bold, int floorPixels, QWidget* parent = nullptr);

    const QString& fullText() const { return m_full; }
    // The font size the label now draws at.
    int shownPixels() const { return m_shown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont sized(int pixels) const;
    void fit();

    QString m_full;
    int m_pixels;
    bool m_bold;
    int m_floor;
    int m_shown;
};

} // namespace ui_kit
