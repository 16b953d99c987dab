#pragma once

// A section whose header row works as a switch: the header shows the title
// and, at its end, the icon of the current flag; a tap on it reports the
// negated flag. The content shows below the header only while the flag is
// set. The caller keeps the flag and hands a new one with setValue, so the
// section can stay while its page rebuilds.

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace widget_settings {

class GroupingWidget : public QWidget
{
    Q_OBJECT

public:
    // Icon glyph names of the theme's icon font.
    struct Icons
    {
        QString whenSet;
        QString whenClear;
    };
    // A ticked and an empty box: the settings page's switches.
    static Icons checkBoxIcons();
    // A chevron turned up (set) or down.
    static Icons chevronIcons();

    // Takes ownership of `content`, which may be null.
    GroupingWidget(bool value, QString title, std::function<void(bool)> onToggle,
                   QWidget* content = nullptr, Icons icons = checkBoxIcons(),
                   QWidget* parent = nullptr);

    bool value() const { return m_value; }
    // The caller's new flag; reports nothing.
    void setValue(bool value);
    void setTitle(const QString& title);
    void setOnToggle(std::function<void(bool)> onToggle) { m_onToggle = std::move(onToggle); }
    // Replaces the content (deleting the old one); null for none.
    void setContent(QWidget* content);

    QWidget* header() const { return m_header; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* iconLabel() const { return m_icon; }
    QWidget* content() const { return m_content; }

    // What a tap on the header does.
    void toggle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    bool m_value;
    std::function<void(bool)> m_onToggle;
    Icons m_icons;
    QWidget* m_header;
    QLabel* m_title;
    QLabel* m_icon;
    QWidget* m_content = nullptr;
};

} // namespace widget_settings
