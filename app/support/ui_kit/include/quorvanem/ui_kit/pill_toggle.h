#pragma once

// A segmented selector of one value out of a short list, with a busy state:
// equal-width segments on a dark track; the selected one is filled. Tapping
// the selected segment, or any segment while busy, does nothing. A disabled
// toggle is drawn in the theme's disabled colours.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;

namespace ui_kit {

// The part that does not depend on the value type: segments by index.
class PillToggleBase : public QWidget
{
    Q_OBJECT

public:
    // `hints` holds one hover hint per segment, empty for none.
    PillToggleBase(const QStringList& labels, const QStringList& hints, int selected, bool busy,
                   QWidget* parent);

    int selectedIndex() const { return m_selected; }
    bool isBusy() const { return m_busy; }
    int segmentCount() const { return static_cast<int>(m_segments.size()); }
    QPushButton* segment(int index) const { return m_segments.at(static_cast<size_t>(index)); }
    QWidget* busyLayer() const { return m_busyLayer; }

    void setSelectedIndex(int index);
    void setBusy(bool busy);
    // For a narrow place: segments may be narrower than their labels, which are then cut
    // with an ellipsis (the whole label stays as the hover hint).
    void setLabelsMayElide(bool mayElide);
    QString label(int index) const { return m_labels.value(index); }
    // Room for every label whole, also while they are cut.
    QSize sizeHint() const override;

protected:
    // Called with the index of a tapped segment that may change the value.
    virtual void segmentChosen(int index) = 0;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void elideLabels();

    std::vector<QPushButton*> m_segments;
    QStringList m_labels;
    bool m_mayElide = false;
    QWidget* m_busyLayer = nullptr;
    int m_selected = -1;
    bool m_busy = false;
};

template <typename T>
class PillToggle : public PillToggleBase
{
public:
    struct Options
    {
        std::vector<T> values;
        std::function<QString(const T&)> label;
        std::function<std::optional<QString>(const T&)> hint; // may be empty
        T selected;
        std::function<void(const T&)> onChanged;
        bool busy = false;
    };

    explicit PillToggle(Options options, QWidget* parent = nullptr)
        : PillToggleBase(labels(options), hints(options), indexOf(options), options.busy, parent),
          m_values(std::move(options.values)), m_onChanged(std::move(options.onChanged))
    {}

    const T& value(int index) const { return m_values.at(static_cast<size_t>(index)); }

protected:
    void segmentChosen(int index) override
    {
        if (m_onChanged)
            m_onChanged(value(index));
    }

private:
    static QStringList labels(const Options& options)
    {
        QStringList texts;
        for (const T& value : options.values)
            texts << (options.label ? options.label(value) : QString());
        return texts;
    }
    static QStringList hints(const Options& options)
    {
        QStringList texts;
        for (const T& value : options.values)
            texts << (options.hint ? options.hint(value).value_or(QString()) : QString());
        return texts;
    }
    static int indexOf(const Options& options)
    {
        for (size_t i = 0; i < options.values.size(); ++i)
            if (options.values[i] == options.selected)
                return static_cast<int>(i);
        return -1;
    }

    std::vector<T> m_values;
    std::function<void(const T&)> m_onChanged;
};

} // namespace ui_kit
