#pragma once

// Small pieces of the configuration section: a list panel that opens inside
// the window under its control, and a row that wraps its widgets onto more
// lines when they do not fit.

#include <QFrame>
#include <QIcon>
#include <QLayout>
#include <QPointer>
#include <functional>
#include <vector>

namespace component_views::detail {

class AnchoredPanel : public QFrame
{
public:
    // Lives in `anchor`'s window, right under `anchor`, at most `maxHeight`
    // high; as wide as `anchor` when `matchWidth`, else as its content wants.
    AnchoredPanel(QWidget* anchor, QWidget* content, int maxHeight, bool matchWidth);
    ~AnchoredPanel() override;

    void popUp();
    void place();

    // Runs at a press outside the panel and outside `opener`; empty: none.
    std::function<void()> onOutsidePress;
    QPointer<QWidget> opener;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow(bool on);
    // What the content asks for with the panel's border and margins around it.
    QSize wantedSize() const;

    QPointer<QWidget> m_anchor;
    QWidget* m_content;
    int m_maxHeight;
    bool m_matchWidth;
    std::vector<QPointer<QWidget>> m_watched;
};

// Left to right, wrapping at the width, with the same gap both ways.
class WrapRow : public QLayout
{
public:
    explicit WrapRow(QWidget* parent, int gap);
    ~WrapRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> m_items;
    int m_gap;
};

// A glyph of the icon font as an icon of `size` pixels.
QIcon configurationGlyph(const QString& glyph, const QColor& color, int size);

} // namespace component_views::detail
