#pragma once

// The configuration section's two controls: the name field with its option
// list, and the SAVE split button with its menu. Both lists open inside the
// window, under their control, and never take the keyboard focus, so the
// field keeps it while the operator types and picks.

#include "quorvane_m/component_views/configuration_section.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace component_views {

namespace detail {
class AnchoredPanel;
}

class ConfigurationNameField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 260;
    static constexpr int kHeight = 40;
    static constexpr int kListMaxHeight = 300;
    static constexpr int kRowHeight = 44;

    explicit ConfigurationNameField(QWidget* parent = nullptr);
    ~ConfigurationNameField() override;

    // New names and running name; the text goes back to the running name
    // unless `keepText` (the operator is typing).
    void setConfigurations(QStringList names, std::optional<QString> running, bool keepText);
    // The running name back in the field, its options worked out again.
    void reset();
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    QLineEdit* lineEdit() const { return m_edit; }
    QWidget* arrow() const { return m_arrow; }
    const std::vector<detail::ConfigOption>& options() const { return m_options; }
    int highlighted() const { return m_highlighted; }
    void setHighlighted(int index);
    bool isListOpen() const;
    QWidget* list() const;

    // What the arrow does: the focus, and with it the list.
    void open();
    // A tap on the option, or Enter on the highlighted one.
    void pick(int index);

signals:
    void optionPicked(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recompute();
    void rebuildRows();
    void showList(bool shown);
    void paintHighlight();

    QStringList m_names;
    std::optional<QString> m_running;
    bool m_readOnly = false;
    std::vector<detail::ConfigOption> m_options;
    int m_highlighted = 0;
    QLineEdit* m_edit = nullptr;
    QWidget* m_arrow = nullptr;
    QPointer<detail::AnchoredPanel> m_panel;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    std::vector<QLabel*> m_rowLabels;
    bool m_rowsStale = true;
};

class SaveSplitButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 40;
    static constexpr int kItemHeight = 48;

    struct Item
    {
        QString value;
        QString glyph;
        QString text;
    };
    // "save", "saveAs" and "export", in this order.
    static const std::vector<Item>& items();

    explicit SaveSplitButton(QWidget* parent = nullptr);
    ~SaveSplitButton() override;

    // "Save" takes a running name.
    void setSaveEnabled(bool enabled);
    bool isSaveEnabled() const { return m_saveEnabled; }

    QPushButton* mainPart() const { return m_main; }
    QPushButton* menuArrow() const { return m_arrow; }
    void openMenu();
    void closeMenu();
    bool isMenuOpen() const;
    QWidget* menu() const;
    // The menu's row of a value, for tests.
    QWidget* menuItem(const QString& value) const;
    // A tap on a row: disabled rows do nothing.
    void choose(const QString& value);

signals:
    void mainClicked();
    void itemChosen(const QString& value);

private:
    void buildMenu();

    bool m_saveEnabled = false;
    QPushButton* m_main = nullptr;
    QPushButton* m_arrow = nullptr;
    QPointer<detail::AnchoredPanel> m_menu;
};

} // namespace component_views
