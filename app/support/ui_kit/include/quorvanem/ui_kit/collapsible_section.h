#pragma once

// A section with a header row that folds its body away. Its state is kept by
// key on the page that holds it (the nearest page of a navigation stack, else
// the window), so a section rebuilt under the same key comes back as the
// operator left it.

#include <QColor>
#include <QWidget>

class QLabel;

namespace ui_kit {

struct CollapsibleSectionStyle
{
    QColor headerBackground = QColor::fromRgba(0xFF2A2A2A);
    QColor bodyBackground = QColor::fromRgba(0x00000000);
};

class CollapsibleSection : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of `title`, `body` and `trailing` (which may be null);
    // `trailing` sits at the header's right end, before the fold mark.
    CollapsibleSection(const QString& key, QWidget* title, QWidget* body, bool initiallyExpanded,
                       QWidget* trailing = nullptr, CollapsibleSectionStyle style = {},
                       QWidget* parent = nullptr);

    // A header text in the given colour and size, bold.
    static QLabel* titleLabel(const QString& text, const QColor& color, int pixelSize);

    const QString& key() const { return m_key; }
    bool isExpanded() const { return m_expanded; }
    // An operator's choice: kept under the key.
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }

    QWidget* header() const { return m_header; }
    QWidget* body() const { return m_body; }

signals:
    void expandedChanged(bool expanded);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void restore();
    QWidget* anchor() const;

    QString m_key;
    QWidget* m_header;
    QWidget* m_body;
    QLabel* m_mark;
    bool m_expanded;
};

} // namespace ui_kit
