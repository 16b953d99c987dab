#pragma once

// The frame every instrument draws in: a header with the title or the legend,
// the data-type tag, an optional action button and, while editing, the
// settings icon; the instrument's content below. The header drops what does
// not fit its width (title above 100 px, tag above 75 px, action button above
// 115 px; the settings icon always).

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace instruments {

struct WidgetCardParts
{
    // Each widget is taken over by the card; any may be null.
    QWidget* title = nullptr;
    QWidget* legend = nullptr;
    bool showTitle = false;
    bool showLegend = false;
    QString subtitle;
    // Only while the instrument is editing.
    std::function<void()> onSettings;
    QWidget* actionButton = nullptr;
    QWidget* content = nullptr;
    bool isImage = false;
};

class WidgetCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTitleWidth = 100;
    static constexpr int kSubtitleWidth = 75;
    static constexpr int kActionWidth = 115;

    explicit WidgetCard(WidgetCardParts parts, QWidget* parent = nullptr);

    // The instrument's name as cards show it: white, size 18, 10 px on the left, one line.
    static QWidget* titleLabel(const QString& name, QWidget* parent = nullptr);

    QWidget* header() const { return m_header; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QPushButton* settingsButton() const { return m_settings; }
    // What stands in the header's left part, or null.
    QWidget* headerLead() const { return m_lead; }
    // The legend when it stands below the header, or null.
    QWidget* legendBelow() const { return m_legendBelow; }
    QWidget* content() const { return m_parts.content; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange();

    WidgetCardParts m_parts;
    QWidget* m_header = nullptr;
    QWidget* m_leadSlot = nullptr;
    QWidget* m_lead = nullptr;
    QWidget* m_legendBelow = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_gap = nullptr;
    QPushButton* m_settings = nullptr;
};

} // namespace instruments
