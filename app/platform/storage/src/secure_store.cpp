/*
 * Runs one QtKeychain job per call and turns its outcome into a SecureStoreResult. Each method
 * builds a job with makeJob(), awaits it through run() and then reads the error from the finished
 * job. The job therefore has to outlive the await, which the unique_ptr in the coroutine frame and
 * the disabled auto-delete ensure.
 */
#include "quorvane/platform/secure_store.h"

#include <memory>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace platform {

namespace {

struct JobDeleter
{
    // The coroutine can resume from inside the job's own finished signal, where a direct delete
    // would destroy the sender in mid-emission.
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, JobDeleter> makeJob(const QString& service, const QString& key)
{
    std::unique_ptr<JobType, JobDeleter> job(new JobType(service));
    job->setAutoDelete(false);
    // A plain-file fallback would keep the secret in the clear.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

template <typename JobType>
QCoro::Task<void> run(JobType& job)
{
    // A job may finish inside start() (no keyring at all), before anything
    // could await its signal.
    bool done = false;
    const auto connection =
        QObject::connect(&job, &QKeychain::Job::finished, [&done] { done = true; });
    job.start();
    // Awaiting a signal that has already fired would never resume, so the await is skipped when
    // start() finished the job.
    if (!done)
        co_await qCoro(&job, &QKeychain::Job::finished);
    QObject::disconnect(connection);
}

SecureStoreResult failure(const QKeychain::Job& job, const char* what)
{
    return {false, std::nullopt, QString("%1: %2").arg(what, job.errorString())};
}

} // namespace

SecureStore::SecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<SecureStoreResult> SecureStore::read(QString key) const
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(*job);
    // A key with nothing stored gives ok without a value, which lets callers tell it from a
    // keyring failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return SecureStoreResult{true, std::nullopt, {}};
    if (job->error() != QKeychain::NoError)
        co_return failure(*job, "The secret could not be read");
    co_return SecureStoreResult{true, job->textData(), {}};
}

QCoro::Task<SecureStoreResult> SecureStore::write(QString key, QString secret) const
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(secret);
    co_await run(*job);
    if (job->error() != QKeychain::NoError)
        co_return failure(*job, "The secret could not be stored");
    co_return SecureStoreResult{true, std::nullopt, {}};
}

QCoro::Task<SecureStoreResult> SecureStore::remove(QString key) const
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(*job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return failure(*job, "The secret could not be deleted");
    co_return SecureStoreResult{true, std::nullopt, {}};
}

} // namespace platform
