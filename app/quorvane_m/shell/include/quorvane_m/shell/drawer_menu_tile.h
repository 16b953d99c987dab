#pragma once

// A dense row of the navigation drawer: an icon (size 22) and a label (size
// 16) in one colour; a tap runs the action and leaves the drawer open.

#include "quorvanem/ui_kit/theme.h"

#include <QColor>
#include <QWidget>
#include <functional>

namespace shell {

class DrawerMenuTile : public QWidget
{
    Q_OBJECT

public:
    // `icon` is a glyph name of the icon font.
    DrawerMenuTile(const QString& icon, const QString& label, std::function<void()> action,
                   const QColor& color = ui_kit::colors::white, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    // What a tap does.
    void trigger();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_label;
    std::function<void()> m_action;
};

// The drawer caption over a section ("Config", "Live"): small and grey.
QWidget* makeDrawerCaption(const QString& text, QWidget* parent);
// The thin line that ends a section.
QWidget* makeDrawerDivider(QWidget* parent);

} // namespace shell
