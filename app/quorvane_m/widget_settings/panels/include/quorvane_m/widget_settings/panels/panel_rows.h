#pragma once

// The rows that the settings panels are made of: a titled row that shows its
// value on the right and reacts to a tap, a filled colour circle, and the
// column that separates its rows with thin dividers.

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace widget_settings::panels {

// Calls a copy of `callback`: what it reports may rebuild the panel and
// replace the callback it ran from.
template <typename Callback, typename... Args>
void report(const Callback& callback, Args&&... args)
{
    const Callback copy = callback;
    if (copy)
        copy(std::forward<Args>(args)...);
}

// Values on the right of a row are white at this size.
inline constexpr int kRowValueSize = 20;
inline constexpr int kRowTitleSize = 16;
// The small grey notes under a row or a group.
inline constexpr int kNoteSize = 12;

// The small grey centred note of a row or group, hidden while empty.
QLabel* noteLabel(QWidget* parent);

class SettingsRow : public QWidget
{
    Q_OBJECT

public:
    // `key` becomes the row's object name, by which tests and callers find it.
    SettingsRow(const QString& key, const QString& title, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    // Text on the right, white at 20.
    QString valueText() const;
    void setValueText(const QString& text);
    // Where a value too wide for its room is cut; at its end unless told.
    void setValueElideMode(Qt::TextElideMode mode);
    // A widget on the right in place of the value text (a colour circle).
    void setTrailing(QWidget* trailing);
    // A second line in small grey centred text; none while empty.
    QString note() const;
    void setNote(const QString& note);
    void setOnTap(std::function<void()> onTap);
    // What a tap does: nothing while inert.
    void activate();
    // Ignores taps; its value loses the white colour.
    bool isInert() const { return m_inert; }
    void setInert(bool inert);

    QLabel* titleLabel() const { return m_title; }
    QLabel* valueLabel() const { return m_value; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyValueStyle();

    QLabel* m_title;
    QLabel* m_value;
    QLabel* m_note;
    QWidget* m_trailing = nullptr;
    std::function<void()> m_onTap;
    bool m_inert = false;
    bool m_pressed = false;
};

// A filled circle `diameter` wide.
class ColorCircle : public QWidget
{
    Q_OBJECT

public:
    ColorCircle(int diameter, const QColor& color, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    QColor m_color;
};

// A column of rows, each under a thin divider from the second on; a hidden
// row takes its divider with it.
class PanelColumn : public QWidget
{
    Q_OBJECT

public:
    explicit PanelColumn(QWidget* parent = nullptr);

    // Takes ownership of `row`.
    void addRow(QWidget* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshDividers();

    QVBoxLayout* m_column;
    std::vector<std::pair<QWidget*, QWidget*>> m_rows;
};

// A thin divider line as the panels draw them.
QWidget* dividerLine(QWidget* parent = nullptr);

// Puts `rows` into `panel` as its one column, top to bottom, under dividers.
void addPanelRows(QWidget& panel, std::initializer_list<QWidget*> rows);
// The same with a divider above the first row too, which stays when that row
// is hidden.
PanelColumn* addRowsUnderDividers(QWidget& panel, std::initializer_list<QWidget*> rows);

} // namespace widget_settings::panels
