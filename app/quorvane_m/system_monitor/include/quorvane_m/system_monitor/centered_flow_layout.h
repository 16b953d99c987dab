#pragma once

// Items side by side, each line centred, wrapping onto further lines when the
// width does not suffice. Qt has no flow layout of its own.

#include <QLayout>
#include <QList>

namespace system_monitor {

class CenteredFlowLayout : public QLayout
{
public:
    explicit CenteredFlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~CenteredFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // The number of lines the items take at that width.
    int lineCount(int width) const;

private:
    // Lays the items out in `rect` (or only measures); answers the height used.
    int arrange(const QRect& rect, bool apply, int* lines = nullptr) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
};

} // namespace system_monitor
