#include "quorvanem/bridge/detail/worker_loop.h"

#include "quorvanem/common/async.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <utility>

namespace bridge::detail {

WorkerLoop::WorkerLoop(HandlerFactory makeHandler) : m_makeHandler(std::move(makeHandler)) {}

WorkerLoop::~WorkerLoop()
{
    // The handler (and the engine it owns) goes while this object is still whole,
    // so that nothing it posts on its way out meets a half-destroyed loop.
    m_handler.reset();
}

void WorkerLoop::start()
{
    try {
        m_handler = m_makeHandler(*this);
        if (!m_handler)
            throw std::runtime_error("no request handler");
    } catch (...) {
        const auto error =
            QString::fromStdString(common::describeException(std::current_exception()));
        Q_EMIT handshake(false, error);
        closeInbox();
        return;
    }
    Q_EMIT handshake(true, {});
}

void WorkerLoop::receive(const RequestMessage& message)
{
    if (m_closed || !m_handler)
        return;
    try {
        run(Request(message, *this));
        // The stop request ends the loop even when the handler forgot to.
        if (message.command == IsolateCommand::shutdown)
            closeInbox();
    } catch (...) {
        die(QString::fromStdString(common::describeException(std::current_exception())), {});
    }
}

QCoro::Task<> WorkerLoop::run(Request request)
{
    std::exception_ptr error;
    try {
        co_await m_handler->handle(request);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return;
    try {
        const auto text = common::describeException(error);
        // No stack text is kept for C++ exceptions; the line break stays.
        qDebug().noquote() << QStringLiteral("openDAQ worker isolate: %1 failed: %2\n")
                                  .arg(QString::fromStdString(commandText(request.command())),
                                       QString::fromStdString(text));
        request.replyWithError(text);
    } catch (...) {
        die(QString::fromStdString(common::describeException(std::current_exception())), {});
    }
}

void WorkerLoop::postReply(ReplyMessage reply)
{
    Q_EMIT replied(reply);
}

void WorkerLoop::postAttributeChanged(const QString& componentId, const QString& attribute,
                                      const QString& value)
{
    Q_EMIT attributeChanged({QStringLiteral("onAttributeChanged"), componentId, attribute, value});
}

void WorkerLoop::postPropertyWriteRemoved(const QString& globalId, const QString& propertyPath)
{
    Q_EMIT propertyWriteRemoved({QStringLiteral("onPropertyWriteRemoved"), globalId, propertyPath});
}

void WorkerLoop::postCoreComponentRemoved(const QString& globalId)
{
    Q_EMIT coreComponentRemoved(globalId);
}

void WorkerLoop::postCoreAttributeChanged(const AttributeChangeEvent& event)
{
    Q_EMIT coreAttributeChanged(event);
}

void WorkerLoop::postCorePropertyValueChanged(const PropertyWriteEvent& event)
{
    Q_EMIT corePropertyValueChanged(event);
}

void WorkerLoop::postCoreComponentStructureChanged(const ComponentStructureChangeEvent& event)
{
    Q_EMIT coreComponentStructureChanged(event);
}

void WorkerLoop::postTreeChanged(const DeviceStructure& structure)
{
    Q_EMIT treeChanged(structure);
}

void WorkerLoop::postDeviceStatusChanged(const DeviceStatusEvent& event)
{
    Q_EMIT deviceStatusChanged(event);
}

void WorkerLoop::postPropertyWrite(const PropertyWriteEvent& event)
{
    Q_EMIT propertyWritten(event);
}

void WorkerLoop::deliver(std::string_view what, std::function<void()> work)
{
    QMetaObject::invokeMethod(
        this,
        [this, what = std::string(what), work = std::move(work)] {
            if (!m_closed)
                runGuarded(what, work);
        },
        Qt::QueuedConnection);
}

void WorkerLoop::runGuarded(std::string_view what, const std::function<void()>& work)
{
    try {
        work();
    } catch (...) {
        try {
            qDebug().noquote() << QStringLiteral("Error %1: %2")
                                      .arg(QString::fromUtf8(what.data(), qsizetype(what.size())),
                                           QString::fromStdString(common::describeException(
                                               std::current_exception())));
        } catch (...) {
            die(QStringLiteral("the error of an event could not be written"), {});
        }
    }
}

void WorkerLoop::closeInbox()
{
    m_closed = true;
    thread()->quit();
}

void WorkerLoop::die(const QString& description, const QString& stackText)
{
    if (m_closed)
        return;
    Q_EMIT died(description, stackText);
    closeInbox();
}

} // namespace bridge::detail
