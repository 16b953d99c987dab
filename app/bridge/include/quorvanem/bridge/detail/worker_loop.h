#pragma once

// The worker side: one object living in the worker thread, which takes the
// requests in arrival order, hands each to the request handler and posts the
// replies and events back. Everything it runs is guarded: a request's error
// becomes its error reply, an event's or a tick's error an "Error ..." line;
// only what escapes the guards ends the worker.

#include "quorvanem/bridge/component_models.h"
#include "quorvanem/bridge/detail/messages.h"
#include "quorvanem/bridge/detail/request.h"
#include "quorvanem/bridge/device_events.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <string_view>

namespace bridge::detail {

class RequestHandler
{
public:
    virtual ~RequestHandler() = default;
    // May suspend; later requests are handled meanwhile.
    virtual QCoro::Task<> handle(Request& request) = 0;
};

class WorkerLoop : public QObject, public ReplySink
{
    Q_OBJECT

public:
    // Called on the worker thread once it runs.
    using HandlerFactory = std::function<std::unique_ptr<RequestHandler>(WorkerLoop& loop)>;

    explicit WorkerLoop(HandlerFactory makeHandler);
    ~WorkerLoop() override;

    void postReply(ReplyMessage reply) override;
    void postAttributeChanged(const QString& componentId, const QString& attribute,
                              const QString& value);
    void postPropertyWriteRemoved(const QString& globalId, const QString& propertyPath);
    void postCoreComponentRemoved(const QString& globalId);
    void postCoreAttributeChanged(const AttributeChangeEvent& event);
    void postCorePropertyValueChanged(const PropertyWriteEvent& event);
    void postCoreComponentStructureChanged(const ComponentStructureChangeEvent& event);
    void postTreeChanged(const DeviceStructure& structure);
    void postDeviceStatusChanged(const DeviceStatusEvent& event);
    void postPropertyWrite(const PropertyWriteEvent& event);

    // Runs `work` on the worker's loop, from any thread: what native callbacks
    // use. Its error is written as an "Error <what>: ..." line.
    void deliver(std::string_view what, std::function<void()> work);
    // Runs `work` now, on the worker thread, under the same guard (timer ticks).
    void runGuarded(std::string_view what, const std::function<void()>& work);

    // Nothing more is handled; the worker thread's loop ends.
    void closeInbox();
    bool isInboxClosed() const { return m_closed; }

    // The worker ends with an uncaught error, reported to the UI side.
    void die(const QString& description, const QString& stackText);

public Q_SLOTS:
    void start();
    void receive(const bridge::detail::RequestMessage& message);

Q_SIGNALS:
    void handshake(bool started, const QString& error);
    void replied(const bridge::detail::ReplyMessage& reply);
    void attributeChanged(const QStringList& event);
    void propertyWriteRemoved(const QStringList& event);
    void coreComponentRemoved(const QString& globalId);
    void coreAttributeChanged(const bridge::AttributeChangeEvent& event);
    void corePropertyValueChanged(const bridge::PropertyWriteEvent& event);
    void coreComponentStructureChanged(const bridge::ComponentStructureChangeEvent& event);
    void treeChanged(const bridge::DeviceStructure& structure);
    void deviceStatusChanged(const bridge::DeviceStatusEvent& event);
    void propertyWritten(const bridge::PropertyWriteEvent& event);
    void died(const QString& description, const QString& stackText);

private:
    QCoro::Task<> run(Request request);

    HandlerFactory m_makeHandler;
    std::unique_ptr<RequestHandler> m_handler;
    bool m_closed = false;
};

} // namespace bridge::detail
