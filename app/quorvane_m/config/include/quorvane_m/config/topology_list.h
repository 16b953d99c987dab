#pragma once

// The "Topology" body of the configuration page: one scrolling list of the
// device card (or the grouped card of a device group's main page), the
// storing and XCP cards, the section toggle, the channels and the function
// blocks. Each card has a keyed place that survives redrawing, so the scroll
// position and the cards' own states stay. The list keeps no state: what it
// changes lives in the page.

#include "quorvane_m/component/device_components_bloc.h"

#include <QString>
#include <QWidget>
#include <map>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace config {

class ConfigPage;
struct TopologyContext;

class TopologyList : public QWidget
{
    Q_OBJECT

public:
    // The places, top to bottom.
    static constexpr const char* kDeviceSlot = "device";
    static constexpr const char* kStoringSlot = "storing";
    static constexpr const char* kXcpSlot = "xcp";
    static constexpr const char* kToggleSlot = "toggle";
    static constexpr const char* kChannelsSlot = "channels";
    static constexpr const char* kFunctionBlocksSlot = "functionBlocks";
    // The dynamic property of a card that has nothing to show: while it is
    // true the card's place is hidden.
    static constexpr const char* kEmptyCard = "topologyEmpty";

    explicit TopologyList(ConfigPage& page, QWidget* parent = nullptr);

    void showLoading();
    void showFailure();
    void showNothing();
    void showStructure(const TopologyContext& context);

    bool isLoadingShown() const;
    bool isFailureShown() const;
    bool isListShown() const;
    QWidget* slot(const QString& key) const;
    // What a place holds now, null when empty.
    QWidget* slotContent(const QString& key) const;
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* retryButton() const { return m_retry; }
    QWidget* loadingBox() const { return m_loading; }
    QWidget* failureBox() const { return m_failure; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(const QString& key, QWidget* content);
    QString keyOf(const QWidget* place) const;
    QWidget* deviceCard(const TopologyContext& context);
    QWidget* syncRow(const TopologyContext& context);
    QWidget* toggle(const TopologyContext& context);
    QWidget* withStep(QWidget* target, int step, bool due, QColor highlight);

    ConfigPage& m_page;
    QStackedWidget* m_stack;
    QScrollArea* m_scroll;
    QWidget* m_loading;
    QWidget* m_failure;
    QWidget* m_empty;
    QPushButton* m_retry;
    std::map<QString, QWidget*> m_slots;
};

} // namespace config
