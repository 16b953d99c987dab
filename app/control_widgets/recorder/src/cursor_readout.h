#pragma once

// The box in the plot's top right corner while the cursor is held: one
// coloured row per signal under the cursor.

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

namespace instruments::detail {

class CursorReadout final : public QWidget
{
public:
    struct Row
    {
        QColor color;
        QString text;
    };

    explicit CursorReadout(QWidget* parent = nullptr);

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<Row> m_rows;
};

} // namespace instruments::detail
