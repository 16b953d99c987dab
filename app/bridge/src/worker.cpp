#include "quorvanem/bridge/worker.h"

#include "quorvanem/bridge/errors.h"
#include "quorvanem/common/async.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <exception>
#include <qcoro/qcorotimer.h>
#include <utility>
#include <vector>

namespace bridge {

namespace {

void registerMessageTypes()
{
    qRegisterMetaType<detail::RequestMessage>();
    qRegisterMetaType<detail::ReplyMessage>();
    qRegisterMetaType<OpenDAQResult>();
    qRegisterMetaType<IsolateCommand>();
    qRegisterMetaType<DeviceStructure>();
    qRegisterMetaType<DeviceStatusEvent>();
}

} // namespace

Worker::Worker() = default;

QCoro::Task<std::unique_ptr<Worker>> Worker::spawn(HandlerFactory makeHandler)
{
    registerMessageTypes();
    std::unique_ptr<Worker> worker(new Worker());
    auto* self = worker.get();
    self->m_thread = std::make_unique<QThread>();
    self->m_thread->setObjectName(QStringLiteral("openDAQ worker"));
    self->m_handshake = std::make_shared<detail::Completion<QString>>();

    // The loop deletes itself on its own thread when that thread ends.
    auto* loop = new detail::WorkerLoop(std::move(makeHandler));
    loop->moveToThread(self->m_thread.get());
    connect(self->m_thread.get(), &QThread::finished, loop, &QObject::deleteLater);

    connect(self, &Worker::requestPosted, loop, &detail::WorkerLoop::receive);
    connect(loop, &detail::WorkerLoop::replied, self, &Worker::handleResponsesFromIsolate);
    connect(loop, &detail::WorkerLoop::died, self, &Worker::handleIsolateError);
    connect(loop, &detail::WorkerLoop::attributeChanged, self, &Worker::onAttributeChanged);
    connect(loop, &detail::WorkerLoop::propertyWriteRemoved, self, &Worker::onPropertyWriteRemoved);
    connect(loop, &detail::WorkerLoop::coreComponentRemoved, self, &Worker::onCoreComponentRemoved);
    connect(loop, &detail::WorkerLoop::coreAttributeChanged, self, &Worker::onCoreAttributeChanged);
    connect(loop, &detail::WorkerLoop::corePropertyValueChanged, self,
            &Worker::onCorePropertyValueChanged);
    connect(loop, &detail::WorkerLoop::propertyWritten, self, &Worker::onPropertyWrite);
    connect(loop, &detail::WorkerLoop::coreComponentStructureChanged, self,
            &Worker::onCoreComponentStructureChanged);
    connect(loop, &detail::WorkerLoop::treeChanged, self, &Worker::onTreeChanged);
    connect(loop, &detail::WorkerLoop::deviceStatusChanged, self, &Worker::onDeviceStatusChanged);
    auto handshake = self->m_handshake;
    connect(loop, &detail::WorkerLoop::handshake, self,
            [handshake](bool started, const QString& error) {
                if (handshake->isCompleted())
                    return;
                if (started)
                    handshake->complete({});
                else
                    handshake->fail(std::make_exception_ptr(StateError(error.toStdString())));
            });

    self->m_thread->start();
    QMetaObject::invokeMethod(loop, &detail::WorkerLoop::start, Qt::QueuedConnection);

    // On failure the loop closed its inbox and the thread ends; the worker's
    // destructor joins it.
    co_await handshake->wait();
    co_return worker;
}

Worker::~Worker()
{
    if (!m_thread)
        return;
    if (m_thread->isRunning())
        Q_EMIT requestPosted(detail::RequestMessage{0, IsolateCommand::shutdown, {}},
                             QPrivateSignal());
    m_thread->wait();
    // No reply can come any more; callers still waiting would wait forever.
    failPending(std::make_exception_ptr(StateError("Closed")));
}

QCoro::Task<> Worker::close(std::chrono::milliseconds limit)
{
    if (m_closed || !m_thread)
        co_return;
    m_closed = true;
    QPointer<Worker> self(this);
    const QDeadlineTimer deadline(limit);
    while (hasPendingRequests() && !deadline.hasExpired()) {
        const std::chrono::milliseconds pause(5);
        co_await QCoro::sleepFor(pause);
        if (!self)
            co_return;
    }
    if (m_thread->isRunning())
        Q_EMIT requestPosted(detail::RequestMessage{0, IsolateCommand::shutdown, {}},
                             QPrivateSignal());
    // A worker stuck in a native call is left to the destructor.
    if (!m_thread->wait(deadline.hasExpired() ? QDeadlineTimer(std::chrono::seconds(1)) : deadline))
        qDebug().noquote() << "Worker: the openDAQ worker did not end in time";
    failPending(std::make_exception_ptr(StateError("Closed")));
}

QCoro::Task<std::optional<OpenDAQResult>> Worker::sendData(IsolateCommand command,
                                                           QVariantList arguments)
{
    if (m_closed)
        throw StateError("Closed");
    auto pending = std::make_shared<Pending>();
    qint64 id = 0;
    if (isPollingCommand(command)) {
        if (m_pendingPolls.contains(command))
            co_return std::nullopt;
        m_pendingPolls.emplace(command, pending);
    } else {
        id = m_idCounter++;
        m_pendingRequests.emplace(id, pending);
    }
    Q_EMIT requestPosted(detail::RequestMessage{id, command, std::move(arguments)},
                         QPrivateSignal());
    co_return co_await pending->wait();
}

void Worker::handleResponsesFromIsolate(const detail::ReplyMessage& reply)
{
    std::shared_ptr<Pending> pending;
    if (const auto* command = std::get_if<IsolateCommand>(&reply.key)) {
        if (auto found = m_pendingPolls.find(*command); found != m_pendingPolls.end()) {
            pending = found->second;
            m_pendingPolls.erase(found);
        }
    } else if (auto found = m_pendingRequests.find(std::get<qint64>(reply.key));
               found != m_pendingRequests.end()) {
        pending = found->second;
        m_pendingRequests.erase(found);
    }
    if (!pending) {
        qDebug().noquote() << QStringLiteral(
                                  "Worker: dropping a reply for %1, nothing is waiting for it")
                                  .arg(QString::fromStdString(detail::replyKeyText(reply.key)));
        return;
    }
    pending->complete(reply.result);
}

void Worker::handleIsolateError(const QString& description, const QString& stackText)
{
    const auto shown =
        description.isEmpty() ? QStringLiteral("the openDAQ worker isolate died") : description;
    const auto error =
        std::make_exception_ptr(RemoteError(shown.toStdString(), stackText.toStdString()));
    qDebug().noquote() << QStringLiteral("Worker: the openDAQ worker isolate died: %1").arg(shown);
    failPending(error);
}

void Worker::failPending(const std::exception_ptr& error)
{
    m_closed = true;
    std::vector<std::shared_ptr<Pending>> pending;
    for (auto& [id, entry] : m_pendingRequests)
        pending.push_back(entry);
    for (auto& [command, entry] : m_pendingPolls)
        pending.push_back(entry);
    m_pendingRequests.clear();
    m_pendingPolls.clear();
    // Callers resume here and may send again: the worker is closed by now.
    for (const auto& entry : pending) {
        try {
            entry->fail(error);
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Worker: a caller threw while being failed: %1")
                                      .arg(QString::fromStdString(
                                          common::describeException(std::current_exception())));
        }
    }
}

} // namespace bridge
