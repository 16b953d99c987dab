#pragma once

// The spinning progress mark of the live screens: an arc turning once a
// second, `size` square.

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace live_views {

class ProgressMark : public QWidget
{
    Q_OBJECT

public:
    ProgressMark(int size, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QVariantAnimation* m_spin;
    int m_angle = 0;
};

QWidget* makeProgressMark(int size, QWidget* parent);

} // namespace live_views
