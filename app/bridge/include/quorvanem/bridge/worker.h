#pragma once

// The UI-side handle of the worker thread: starts it, sends requests and
// matches their replies by key, republishes the worker's events as signals,
// and fails everything pending when the worker dies.

#include "quorvanem/bridge/detail/completion.h"
#include "quorvanem/bridge/detail/messages.h"
#include "quorvanem/bridge/detail/worker_loop.h"
#include "quorvanem/bridge/isolate_command.h"
#include "quorvanem/bridge/opendaq_result.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantList>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace bridge {

class Worker : public QObject
{
    Q_OBJECT

public:
    using HandlerFactory = detail::WorkerLoop::HandlerFactory;

    // Starts the worker thread; completes once its handler is made, or fails
    // with the error that stopped it.
    static QCoro::Task<std::unique_ptr<Worker>> spawn(HandlerFactory makeHandler);

    // Posts the stop request and joins the thread; requests still pending
    // fail with StateError "Closed".
    ~Worker() override;

    // Posts one request and gives its reply: a result, or nothing when the
    // worker has no engine yet. A second request of a polling command while
    // one is in flight gives nothing at once and posts nothing. Fails with
    // StateError "Closed" after the worker died, and with its RemoteError
    // when it dies meanwhile. Sets no time limit.
    QCoro::Task<std::optional<OpenDAQResult>> sendData(IsolateCommand command,
                                                       QVariantList arguments);
    QCoro::Task<std::optional<OpenDAQResult>> sendData(IsolateCommand command)
    {
        return sendData(command, QVariantList());
    }

    bool isClosed() const { return m_closed; }
    // Whether a request or poll still waits for its reply.
    bool hasPendingRequests() const
    {
        return !m_pendingRequests.empty() || !m_pendingPolls.empty();
    }

    // Ends the worker on purpose: waits (at most `limit`) until every request
    // sent so far has its reply, then posts the stop request and joins the
    // thread. From the first moment on, new requests fail with StateError
    // "Closed", and so do the ones still pending when the limit passes.
    QCoro::Task<> close(std::chrono::milliseconds limit);

Q_SIGNALS:
    // The whole list: "onAttributeChanged", component id, attribute, value.
    void onAttributeChanged(const QStringList& event);
    // The whole list: "onPropertyWriteRemoved", global id, property path.
    void onPropertyWriteRemoved(const QStringList& event);
    void onCoreComponentRemoved(const QString& globalId);
    void onCoreAttributeChanged(const bridge::AttributeChangeEvent& event);
    void onCorePropertyValueChanged(const bridge::PropertyWriteEvent& event);
    // A written value of a subscribed property.
    void onPropertyWrite(const bridge::PropertyWriteEvent& event);
    void onCoreComponentStructureChanged(const bridge::ComponentStructureChangeEvent& event);
    void onTreeChanged(const bridge::DeviceStructure& structure);
    void onDeviceStatusChanged(const bridge::DeviceStatusEvent& event);

    void requestPosted(const bridge::detail::RequestMessage& message, QPrivateSignal);

private:
    using Pending = detail::Completion<std::optional<OpenDAQResult>>;

    Worker();

    void handleResponsesFromIsolate(const detail::ReplyMessage& reply);
    void handleIsolateError(const QString& description, const QString& stackText);
    void failPending(const std::exception_ptr& error);

    std::unique_ptr<QThread> m_thread;
    std::shared_ptr<detail::Completion<QString>> m_handshake;
    // Ids only grow, so the map's order is the order of sending.
    std::map<qint64, std::shared_ptr<Pending>> m_pendingRequests;
    qint64 m_idCounter = 0;
    bool m_closed = false;
    std::map<IsolateCommand, std::shared_ptr<Pending>> m_pendingPolls;
};

} // namespace bridge
