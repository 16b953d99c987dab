#include "quorvanem/bridge/opendaq_flutter.h"

#include "quorvanem/bridge/dispatcher.h"
#include "quorvanem/bridge/errors.h"
#include "quorvanem/bridge/message_types.h"
#include "quorvanem/bridge/mossbrine_flutter.h"
#include "quorvanem/common/async.h"

#include <QDebug>
#include <QPointer>
#include <exception>
#include <qcoro/qcorotimer.h>
#include <utility>

namespace bridge {

namespace {

using detail::FailureOutcome;
using detail::NoReplyOutcome;
using detail::RequestRow;

const RequestRow discoveryRow{
    IsolateCommand::discovery, QMetaType::fromType<ConnectionInfoList>(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to perform discovery.", FailureOutcome::unsupported};
const RequestRow subscribePropertyWriteRow{
    IsolateCommand::subscribePropertyWrite, QMetaType(), NoReplyOutcome::raise,
    "Worker is not initialized or failed to subscribe to property writes.", FailureOutcome::raise};
const RequestRow unsubscribePropertyWriteRow{IsolateCommand::unsubscribePropertyWrite, QMetaType(),
                                             NoReplyOutcome::nothing, "", FailureOutcome::nothing};

const QString noIdentifierText = QStringLiteral("000000");

void logIdentifierError(const std::exception_ptr& error)
{
    qDebug().noquote() << "Error getting unique device identifier";
    qDebug().noquote() << QString::fromStdString(common::describeException(error));
}

void readStartReply(const std::optional<OpenDAQResult>& reply)
{
    if (!reply)
        throw StateError("Worker was not created, so the native openDAQ instance does not exist.");
    if (reply->isFailure())
        throw StateError("Failed to create the native openDAQ instance: " +
                         reply->exception()->toString());
    if (!holds<bool>(reply->value()))
        throw GenericException("Unexpected result type: " + readableTypeName(reply->value()));
}

void checkNotStarted(bool started)
{
    if (started)
        throw StateError("The worker was started already.");
}

} // namespace

OpenDAQFlutter::OpenDAQFlutter(WorkerSpawner spawnWorker, QObject* parent)
    : QObject(parent), m_spawnWorker(std::move(spawnWorker)),
      m_identifierSource(&MossbrineFlutter::getUniqueIdentifier)
{
    qRegisterMetaType<ConnectionInfoList>();
}

OpenDAQFlutter::~OpenDAQFlutter() = default;

OpenDAQFlutter::WorkerSpawner OpenDAQFlutter::dispatcherSpawner(EngineFactory makeEngine)
{
    return [makeEngine = std::move(makeEngine)] {
        return Worker::spawn(Dispatcher::factory(makeEngine));
    };
}

QCoro::Task<> OpenDAQFlutter::addNativeLibPath(QString libraryPath, QString documentsPath)
{
    checkNotStarted(m_workerReady != nullptr);
    QPointer<OpenDAQFlutter> guard(this);
    auto ready = std::make_shared<detail::Completion<Worker*>>();
    m_workerReady = ready;

    std::unique_ptr<Worker> worker;
    try {
        worker = co_await m_spawnWorker();
    } catch (...) {
        ready->fail(std::current_exception());
        throw;
    }
    if (!guard)
        co_return;
    m_worker = std::move(worker);
    ready->complete(m_worker.get());

    std::optional<QString> identifier;
    try {
        identifier =
            co_await common::withTimeout(m_identifierSource(), m_identifierTimeout,
                                         std::string("Getting the unique identifier timed out"));
    } catch (...) {
        logIdentifierError(std::current_exception());
    }
    if (!guard)
        co_return;

    connectEvents(*m_worker);
    // An initializer list inside co_await trips g++ 12.
    const QVariantList items{libraryPath, documentsPath, identifier.value_or(noIdentifierText)};
    const auto reply = co_await m_worker->sendData(IsolateCommand::nativeLibPath, items);
    readStartReply(reply);
}

void OpenDAQFlutter::connectEvents(Worker& worker)
{
    connect(&worker, &Worker::onAttributeChanged, this, &OpenDAQFlutter::onAttributeChanged);
    connect(&worker, &Worker::onPropertyWriteRemoved, this, [this](const QStringList& event) {
        Q_EMIT onPropertyWriteRemoved(event.value(1), event.value(2));
    });
    connect(&worker, &Worker::onCoreComponentRemoved, this,
            &OpenDAQFlutter::onCoreComponentRemoved);
}

QCoro::Task<std::optional<OpenDAQResult>> OpenDAQFlutter::send(IsolateCommand command,
                                                               QVariantList items, bool timed)
{
    if (!m_workerReady)
        co_return std::nullopt;
    QPointer<OpenDAQFlutter> guard(this);
    const auto ready = m_workerReady;
    Worker* worker = co_await ready->wait();
    if (!guard)
        co_return std::nullopt;
    auto reply = worker->sendData(command, std::move(items));
    if (!timed)
        co_return co_await std::move(reply);
    co_return co_await common::withTimeout(std::move(reply), m_callTimeout,
                                           commandText(command) + " timed out");
}

QCoro::Task<detail::Answer> OpenDAQFlutter::request(detail::RequestRow row, QVariantList items,
                                                    std::string argumentText)
{
    const auto reply = co_await send(row.command, std::move(items), row.timed);
    co_return detail::readReply(row, reply, argumentText);
}

QCoro::Task<bool> OpenDAQFlutter::waitBeforeDiscovery()
{
    QPointer<OpenDAQFlutter> guard(this);
    co_await QCoro::sleepFor(m_discoveryWait);
    co_return guard&& m_workerReady;
}

QCoro::Task<ConnectionInfoList> OpenDAQFlutter::discovery(bool includeReferenceDevices)
{
    if (!co_await waitBeforeDiscovery())
        co_return ConnectionInfoList{};
    const QVariantList items{includeReferenceDevices};
    const auto answer = co_await request(discoveryRow, items);
    co_return answer.value.value<ConnectionInfoList>();
}

QCoro::Task<> OpenDAQFlutter::subscribePropertyWrite(QString globalId, QString propertyPath)
{
    const QVariantList items{globalId, propertyPath};
    co_await request(subscribePropertyWriteRow, items);
}

QCoro::Task<> OpenDAQFlutter::unsubscribePropertyWrite(QString globalId, QString propertyPath)
{
    const QVariantList items{globalId, propertyPath};
    co_await request(unsubscribePropertyWriteRow, items);
}

} // namespace bridge
