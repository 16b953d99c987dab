#include "quorvane_m/component/component_cubit.h"

#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/async.h"

#include <QPointer>
#include <algorithm>

namespace component {

namespace {
// Whole milliseconds, the remainder dropped.
qint64 wholeMsSince(common::WallTime then, common::WallTime now)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(now - then).count() / 1000;
}
} // namespace

ComponentCubit::ComponentCubit(connection::OpenDAQRepository& repository, QString componentId,
                               common::Clock& clock, QObject* parent)
    : ComponentCubit(
          [&repository](QString globalId) { return repository.getComponent(std::move(globalId)); },
          repository.facade(), std::move(componentId), clock, parent)
{}

ComponentCubit::ComponentCubit(Read read, bridge::OpenDAQFlutter& treeEvents, QString componentId,
                               common::Clock& clock, QObject* parent)
    : common::StateHolder<ComponentState>(ComponentInitialState{}, parent), m_read(std::move(read)),
      m_componentId(std::move(componentId)), m_clock(clock)
{
    m_subscription = connect(&treeEvents, &bridge::OpenDAQFlutter::onTreeChanged, this,
                             [this](const bridge::DeviceStructure&) { update(); });
    wake();
}

ComponentCubit::~ComponentCubit()
{
    close();
}

QCoro::Task<> ComponentCubit::get()
{
    return read(true);
}

QCoro::Task<> ComponentCubit::getComponent()
{
    return read(false);
}

void ComponentCubit::replaceProperty(const QString& dottedName,
                                     const bridge::NodeProperty& replacement)
{
    if (!m_component)
        return;
    std::vector<bridge::NodeProperty>* level = &m_component->properties;
    const QStringList path = dottedName.split('.');
    for (qsizetype i = 0; i < path.size(); ++i) {
        const auto found = std::find_if(level->begin(), level->end(), [&](const auto& property) {
            return property.name == path[i];
        });
        if (found == level->end())
            return;
        if (i + 1 == path.size()) {
            *found = replacement;
            return;
        }
        level = &found->children;
    }
}

void ComponentCubit::dropInputPort(std::size_t index)
{
    if (m_component && index < m_component->inputPorts.size())
        m_component->inputPorts.erase(m_component->inputPorts.begin() +
                                      static_cast<std::ptrdiff_t>(index));
}

void ComponentCubit::update()
{
    m_pending = true;
    m_changeTime = m_clock.now();
}

QCoro::Task<> ComponentCubit::read(bool first)
{
    if (isClosed())
        co_return;
    const quint64 number = ++m_lastRead;
    if (first) {
        emitState(ComponentGetLoadingState{});
    } else {
        emitState(ComponentUpdateLoadingState{});
        m_pending = false;
        m_changeTime.reset();
    }
    QPointer<ComponentCubit> self(this);
    std::optional<bridge::TreeNode> node;
    try {
        node = co_await m_read(m_componentId);
    } catch (...) {
        // Becomes the failure state below.
    }
    // A read overtaken by a later one leaves the newer answer in place.
    if (!self || isClosed() || number != m_lastRead)
        co_return;
    if (node) {
        m_component = std::move(node);
        if (first)
            emitState(ComponentGetSuccessState{});
        else
            emitState(ComponentUpdateSuccessState{});
    } else if (first) {
        emitState(ComponentGetFailureState{});
    } else {
        emitState(ComponentUpdateFailureState{});
    }
}

void ComponentCubit::wake()
{
    if (isClosed())
        return;
    const common::WallTime now = m_clock.now();
    if (m_pending && m_changeTime && wholeMsSince(*m_changeTime, now) > kQuietPeriod.count() &&
        !m_starting) {
        m_starting = true;
        common::runDetached(getComponent(),
                            [](const std::exception_ptr& error) { shell::logError(error); });
        m_starting = false;
    }
    if (!isClosed())
        m_timer = m_clock.startTimer(kWakeInterval, [this] { wake(); });
}

void ComponentCubit::onClose()
{
    m_timer.reset();
    disconnect(m_subscription);
}

} // namespace component
