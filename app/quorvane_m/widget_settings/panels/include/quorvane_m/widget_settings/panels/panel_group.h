#pragma once

// A header row with a title and an icon for its flag; a tap reports the
// negated flag and the body shows only while the flag is set. The flag is the
// caller's: the group shows what it is given.

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace widget_settings::panels {

enum class GroupIcons
{
    // A ticked box while set, an empty one while not.
    checkBox,
    // A chevron pointing up while set, down while not.
    chevron,
};

class PanelGroup : public QWidget
{
    Q_OBJECT

public:
    PanelGroup(const QString& key, const QString& title, GroupIcons icons,
               QWidget* parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    QString title() const;
    void setTitle(const QString& title);
    void setOnToggle(std::function<void(bool)> onToggle) { m_onToggle = std::move(onToggle); }
    // Rows go in here; shown below the header while the flag is set.
    QWidget* body() const { return m_body; }
    QVBoxLayout* bodyColumn() const { return m_bodyColumn; }
    QWidget* header() const { return m_header; }
    // The icon's glyph name ("check_box", "keyboard_arrow_up", …).
    QString iconName() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    GroupIcons m_icons;
    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_icon;
    QWidget* m_body;
    QVBoxLayout* m_bodyColumn;
    std::function<void(bool)> m_onToggle;
    bool m_value = false;
    bool m_pressed = false;
};

} // namespace widget_settings::panels
