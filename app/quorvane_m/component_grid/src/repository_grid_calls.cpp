/*
 * Passes the grid's device calls on to the bridge facade of the connection repository, and its
 * sample requests to the poll merger. Commands answer through the awaited coroutine, while samples
 * come back separately through the fetchDataStream signal, which is relayed from the facade.
 * Attribute writes, functions and procedures run under the connection layer's write limit and turn
 * exceptions into a failed answer. The plain reads, batch updates and port calls let an exception
 * reach the awaiting caller.
 */
#include "quorvane_m/component_grid/grid_services.h"

#include <quorvane_m/connection/opendaq_repository.h>
#include <quorvane_m/shell/error_handlers.h>
#include <quorvane_m/signals/poll_merger.h>

namespace component_grid {

namespace {

class RepositoryGridCalls final : public GridDeviceCalls
{
public:
    RepositoryGridCalls(connection::OpenDAQRepository& repository,
                        signals_feature::PollMerger& merger)
        : m_repository(repository), m_merger(merger)
    {
        // Signal to signal, so a listener needs to know just this object. With this as the
        // receiver, Qt drops the link when either end is destroyed.
        connect(&repository.facade(), &bridge::OpenDAQFlutter::fetchDataStream, this,
                &GridDeviceCalls::fetchDataStream);
    }

    // The grid's ids stop counting as soon as it goes away.
    ~RepositoryGridCalls() override { m_merger.forget(kComponentGridPoller); }

    QCoro::Task<QStringList> getInstanceChannelsTags() override
    {
        co_return co_await facade().getInstanceChannelsTags();
    }

    // The tag comes by value because the coroutine frame must own it across the suspension; a
    // reference could dangle once the caller has moved on.
    QCoro::Task<std::vector<bridge::TreeNode>> getInstanceTagChannels(QString tag) override
    {
        // The awaited list gets a name so that begin and end belong to the same container while it
        // is copied into the vector the interface asks for.
        const bridge::TreeNodeList channels = co_await facade().getInstanceTagChannels(tag);
        co_return std::vector<bridge::TreeNode>(channels.begin(), channels.end());
    }

    QCoro::Task<QStringList> getChannelSignals(QString channelGlobalId) override
    {
        co_return co_await facade().getChannelSignals(channelGlobalId);
    }

    QCoro::Task<connection::PropertyWriteResult> setProperty(QString relativeId, QString property,
                                                             QString value) override
    {
        auto write = facade().setProperty(relativeId, property, value);
        co_return co_await connection::propertyWriteOutcome(std::move(write));
    }

    QCoro::Task<bool> setAttribute(QString relativeId, QString attribute, QString value) override
    {
        // The try block also spans the co_await, so an exception from the call or from the timeout
        // wrapper ends as false. The caller can't tell such a failure from a write the device
        // refused.
        try {
            std::string what = "Operation timed out";
            auto write = facade().setAttribute(relativeId, attribute, value);
            co_return co_await common::withTimeout(
                std::move(write), connection::kPropertyWriteLimit, std::move(what));
        } catch (...) {
            co_return false;
        }
    }

    QCoro::Task<connection::PropertyWriteResult> runFunction(QString relativeId, QString property,
                                                             QString arguments) override
    {
        // An answer that arrives counts as success and its text is handed on unread; failure comes
        // solely from an exception.
        try {
            std::string what = "Operation timed out";
            auto call = facade().runFunction(relativeId, property, arguments);
            QString result = co_await common::withTimeout(
                std::move(call), connection::kPropertyWriteLimit, std::move(what));
            co_return connection::PropertyWriteOk{result};
        } catch (...) {
            co_return connection::propertyWriteFailure(std::current_exception());
        }
    }

    QCoro::Task<connection::PropertyWriteResult> runProcedure(QString relativeId, QString property,
                                                              QString arguments) override
    {
        try {
            std::string what = "Operation timed out";
            auto call = facade().runProcedure(relativeId, property, arguments);
            const bridge::OpenDAQResult result = co_await common::withTimeout(
                std::move(call), connection::kPropertyWriteLimit, std::move(what));
            // Two things must hold: the call succeeded and its value is true. A successful call
            // that carries false is reported as failed, and value() isn't read unless isSuccess()
            // held.
            if (result.isSuccess() && result.value().toBool())
                co_return connection::PropertyWriteOk{true};
            co_return connection::PropertyWriteFailed{
                QStringLiteral("Device failed to run procedure"), false, false};
        } catch (...) {
            co_return connection::propertyWriteFailure(std::current_exception());
        }
    }

    // No record of open updates is kept here, so pairing this with componentEndUpdate for the same
    // component is up to the caller.
    QCoro::Task<bool> componentBeginUpdate(QString componentId) override
    {
        co_return co_await facade().componentBeginUpdate(componentId);
    }

    QCoro::Task<bool> componentEndUpdate(QString componentId) override
    {
        co_return co_await facade().componentEndUpdate(componentId);
    }

    QCoro::Task<bool> assignInputPort(qint64 portIndex, QString componentId,
                                      QString signalGlobalId) override
    {
        co_return co_await facade().assignInputPort(portIndex, componentId, signalGlobalId);
    }

    QCoro::Task<bool> removeInputPort(qint64 portIndex, QString componentId) override
    {
        co_return co_await facade().removeInputPort(portIndex, componentId);
    }

    // Nothing is returned: the samples arrive later through fetchDataStream. The request is filed
    // under the same poller key that the destructor forgets.
    void getData(const std::vector<common::SignalInfo>& catalogue,
                 const QStringList& fetchIds) override
    {
        std::vector<std::string> ids;
        ids.reserve(std::size_t(fetchIds.size()));
        for (const auto& id : fetchIds)
            ids.push_back(id.toStdString());
        m_merger.request(kComponentGridPoller, catalogue, std::move(ids));
    }

private:
    bridge::OpenDAQFlutter& facade() { return m_repository.facade(); }

    connection::OpenDAQRepository& m_repository;
    // Held by reference and used in the destructor, so the merger has to outlive this object.
    signals_feature::PollMerger& m_merger;
};

} // namespace

// The class has internal linkage, so other source files get it through this factory and see just
// the interface. The caller owns the result and must keep both arguments alive longer.
std::unique_ptr<GridDeviceCalls> repositoryGridCalls(connection::OpenDAQRepository& repository,
                                                     signals_feature::PollMerger& merger)
{
    return std::make_unique<RepositoryGridCalls>(repository, merger);
}

} // namespace component_grid
