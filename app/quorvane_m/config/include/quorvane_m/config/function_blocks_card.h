#pragma once

// The "FUNCTION BLOCKS" card of the configuration page: the blocks directly
// under the shown device, each opening its component page, removable after a
// question or from its options dialog, and the add button that leads to the
// function block selection. In the two-pane layout opening and adding go to
// the page's pane; otherwise the card pushes the pages itself.

#include "quorvane_m/config/config_page.h"
#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/shell/ads_bloc.h"
#include "quorvanem/bridge/device_events.h"
#include "quorvanem/common/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QPushButton;
class QVBoxLayout;

namespace connection {
class DeviceLockCubit;
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection
namespace shell {
class RowPresses;
}
namespace ui_kit {
class ModalOverlay;
}

namespace config {

struct FunctionBlocksCardDeps
{
    FunctionBlocksCardDeps(connection::OpenDAQRepository& repository,
                           connection::OpenDAQDeviceRepository& devices,
                           connection::DeviceLockCubit& locks,
                           common::Clock& clock = common::SystemClock::instance())
        : repository(repository), devices(devices), locks(locks), clock(clock)
    {}

    connection::OpenDAQRepository& repository;
    connection::OpenDAQDeviceRepository& devices;
    connection::DeviceLockCubit& locks;
    common::Clock& clock;
    // Tells the promotional overlay a block is about to be added.
    std::function<void(const shell::AdsLoadEvent&)> loadAd;
    // The full-screen component page of a block, titled below `parentName`.
    std::function<QWidget*(const QString& blockId, const QString& parentName)> makeComponentPage;
    // The full-screen function block selection for the parent; none pushes nothing.
    std::function<QWidget*(const QString& parentId)> makeSelectFunctionBlockPage;
};

struct FunctionBlocksCardInputs
{
    // Block global id to name, in the structure's order.
    bridge::ComponentNames functionBlocks;
    std::optional<connection::OpenDAQDevice> device;
    QString deviceId;
    bool disconnected = false;
    bool canAddFunctionBlocks = false;
    QString deviceName;
    // The two-pane layout's hooks; absent in the narrow one.
    std::function<void(const QString& id, const QString& name)> onOpenComponent;
    std::optional<QString> selectedComponentId;
    std::function<void()> onOpenFunctionBlockPicker;
    // Runs at a tap on "+", in both layouts, before the picker opens.
    std::function<void()> onAdd;
};

class FunctionBlocksCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLongPress{500};
    static constexpr const char* kRootDeviceId = "/quorvanem";

    // Nothing is shown for a device offering no types and for the local root.
    static bool isShown(const FunctionBlocksCardInputs& inputs);

    FunctionBlocksCard(FunctionBlocksCardDeps deps, FunctionBlocksCardInputs inputs,
                       QWidget* parent = nullptr);
    ~FunctionBlocksCard() override;

    bool isLocked() const;
    bool isViewOnly() const;
    // Null while hidden (disconnected, locked or view-only).
    QPushButton* addButton() const { return m_add; }
    // The row of a block, null when there is none.
    QWidget* row(const QString& blockId) const;
    QPushButton* moreButton(const QString& blockId) const;

    // The operator's gestures, also for tests.
    void tapAdd();
    void tapRow(const QString& blockId);
    void longPressRow(const QString& blockId);
    ui_kit::ModalOverlay* openOptions(const QString& blockId);
    ui_kit::ModalOverlay* openDeleteQuestion(const QString& blockId);
    // The parent id the removal is asked with.
    QString removalParentId() const;

Q_SIGNALS:
    // A removal has been answered (or has failed).
    void removalEnded(const QString& blockId, bool removed);

private:
    void rebuild();
    QWidget* titleRow(QWidget* parent);
    QWidget* blockRow(const QString& id, const QString& name, QWidget* parent);
    void openBlock(const QString& id);
    void remove(const QString& blockId);
    QCoro::Task<> removeAndReport(QString parentId, QString blockId);
    QString nameOf(const QString& blockId) const;

    FunctionBlocksCardDeps m_deps;
    FunctionBlocksCardInputs m_inputs;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    QPushButton* m_add = nullptr;
    std::map<QString, QPointer<QWidget>> m_rows;
    std::map<QString, QPointer<QPushButton>> m_more;
    // The rows' taps and long presses.
    std::unique_ptr<shell::RowPresses> m_presses;
};

// The topology list's builder of the card: the inputs from the drawing's
// context, the pane's hooks in the wide layout.
CardBuilder functionBlocksCardBuilder(std::function<FunctionBlocksCardDeps()> deps);

} // namespace config
