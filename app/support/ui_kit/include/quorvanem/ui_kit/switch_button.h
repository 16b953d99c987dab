#pragma once

// An on/off switch: a rounded track with a thumb, left for off and right for on,
// so both states read on the dark theme.

#include <QAbstractButton>

namespace ui_kit {

class SwitchButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ui_kit
