#pragma once

// One component of the device tree, read by global id, kept in step with the
// tree: every tree change marks it stale, and a loop that wakes once a second
// re-reads it once the last change is more than 500 ms old.

#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/common/clock.h"
#include "quorvanem/common/state_holder.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace bridge {
class OpenDAQFlutter;
}
namespace connection {
class OpenDAQRepository;
}

namespace component {

// Without ==: two emissions of one kind in a row both reach the listeners.
struct ComponentInitialState
{};
struct ComponentGetLoadingState
{};
struct ComponentGetSuccessState
{};
struct ComponentGetFailureState
{};
struct ComponentUpdateLoadingState
{};
struct ComponentUpdateSuccessState
{};
struct ComponentUpdateFailureState
{};

using ComponentState =
    std::variant<ComponentInitialState, ComponentGetLoadingState, ComponentGetSuccessState,
                 ComponentGetFailureState, ComponentUpdateLoadingState, ComponentUpdateSuccessState,
                 ComponentUpdateFailureState>;

class ComponentCubit final : public common::StateHolder<ComponentState>
{
    Q_OBJECT

public:
    using Read = std::function<QCoro::Task<bridge::TreeNode>(QString globalId)>;

    static constexpr std::chrono::milliseconds kWakeInterval{1000};
    // A change must be older than this (in whole milliseconds) to be re-read.
    static constexpr std::chrono::milliseconds kQuietPeriod{500};

    ComponentCubit(connection::OpenDAQRepository& repository, QString componentId,
                   common::Clock& clock = common::SystemClock::instance(),
                   QObject* parent = nullptr);
    // `treeEvents` announces the tree changes; `read` answers the component.
    ComponentCubit(Read read, bridge::OpenDAQFlutter& treeEvents, QString componentId,
                   common::Clock& clock = common::SystemClock::instance(),
                   QObject* parent = nullptr);
    ~ComponentCubit() override;

    const QString& componentId() const { return m_componentId; }
    // None until the first successful read.
    const std::optional<bridge::TreeNode>& component() const { return m_component; }
    bool isPending() const { return m_pending; }

    // The first read.
    QCoro::Task<> get();
    // A re-read; also the refresh of the property lists after a write.
    QCoro::Task<> getComponent();
    // Marks the component as changed; repeated calls move the change time on.
    void update();
    // Puts an accepted value into the component read last, found by its
    // dotted name, without emitting: the next drawing shows it.
    void replaceProperty(const QString& dottedName, const bridge::NodeProperty& replacement);
    // Drops an input port that the device removed from the component read
    // last, without emitting, so later port indexes match the device's until
    // the next read.
    void dropInputPort(std::size_t index);

protected:
    void onClose() override;

private:
    QCoro::Task<> read(bool first);
    void wake();

    Read m_read;
    QString m_componentId;
    common::Clock& m_clock;
    std::optional<bridge::TreeNode> m_component;
    bool m_pending = false;
    std::optional<common::WallTime> m_changeTime;
    bool m_starting = false;
    // Reads are numbered; only the newest one started may store and emit.
    quint64 m_lastRead = 0;
    std::unique_ptr<common::ClockTimer> m_timer;
    QMetaObject::Connection m_subscription;
};

} // namespace component
