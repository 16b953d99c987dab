#pragma once

// The credit of the map data, a compact row in a corner of the map view that
// opens the data's licence and attribution page when tapped.

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>

namespace map {

// "© " and the credit.
inline constexpr char kAttributionText[] = "OpenStreetMap contributors";

// Opens MapSettings::attributionUrl in the platform browser.
void openAttributionLink();

class CustomAttributionWidget : public QWidget
{
public:
    // Placed over `parent` (the map view) in the `alignment` corner, and kept
    // there when the parent resizes.
    CustomAttributionWidget(QString text, std::function<void()> onTap, QColor color = Qt::white,
                            Qt::Alignment alignment = Qt::AlignBottom | Qt::AlignRight,
                            QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // The text as drawn in the current width (elided when too narrow).
    QString shownText() const;
    QSize sizeHint() const override;
    // Moves the row into `area` at its alignment, no wider than the area.
    void alignIn(const QRect& area);
    // Room kept free along the parent's edges (another layer's corner), kept
    // when the parent resizes.
    void setInsets(const QMargins& insets);
    QMargins insets() const { return m_insets; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_text;
    std::function<void()> m_onTap;
    QColor m_color;
    Qt::Alignment m_alignment;
    QMargins m_insets;
    bool m_pressed = false;
};

} // namespace map
