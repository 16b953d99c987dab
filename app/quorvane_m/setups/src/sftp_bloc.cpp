#include "quorvane_m/setups/sftp_bloc.h"

#include "quorvanem/common/async.h"

#include <QDebug>
#include <QPointer>
#include <array>
#include <type_traits>

namespace setups {

namespace {

// In the order of SftpState's kinds.
constexpr std::array<const char*, std::variant_size_v<SftpState>> kStateNames = {
    "SftpInitialState",
    "SftpSetCredentialsState",
    "SftpResetState",
    "SftpCheckCredentialsLoadingState",
    "SftpCheckCredentialsSuccessState",
    "SftpCheckCredentialsFailureState",
    "SftpBrowseLoadingState",
    "SftpBrowseSuccessState",
    "SftpBrowseFailureState",
    "SftpCreateFolderLoadingState",
    "SftpCreateFolderSuccessState",
    "SftpCreateFolderFailureState",
    "SftpUploadFileLoadingState",
    "SftpUploadFileSuccessState",
    "SftpUploadFileFailureState",
    "SftpDownloadFileLoadingState",
    "SftpDownloadFileSuccessState",
    "SftpDownloadFileFailureState",
    "SftpDeleteFileLoadingState",
    "SftpDeleteFileSuccessState",
    "SftpDeleteFileFailureState",
};

void logSftpBlocError(const std::exception_ptr& error)
{
    qWarning().noquote() << "SftpBloc:" << QString::fromStdString(common::describeException(error));
}

} // namespace

QString sftpStateName(const SftpState& state)
{
    return QString::fromLatin1(kStateNames[state.index()]);
}

QString sftpBrowseTarget(const QString& currentPath, const QString& path, bool refresh)
{
    QString target = currentPath;
    if (!refresh) {
        if (path == QLatin1String("/")) {
            target = QStringLiteral("/");
        } else {
            if (!target.endsWith(QLatin1Char('/')))
                target += QLatin1Char('/');
            target += path + QLatin1Char('/');
        }
    }
    return SftpRepository::removeDotSegments(target);
}

SftpBloc::SftpBloc(SftpRepository& repository, ErrorSink onError, QObject* parent)
    : common::StateHolder<SftpState>(SftpInitialState{}, parent), m_repository(repository),
      m_onError(onError ? std::move(onError) : ErrorSink(&logSftpBlocError))
{}

void SftpBloc::add(SftpEvent event)
{
    std::visit(
        [this](auto&& concrete) {
            using Result = decltype(handle(std::move(concrete)));
            if constexpr (std::is_void_v<Result>) {
                try {
                    handle(std::move(concrete));
                } catch (...) {
                    m_onError(std::current_exception());
                }
            } else {
                common::runDetached(handle(std::move(concrete)), m_onError);
            }
        },
        std::move(event));
}

void SftpBloc::handle(SftpConnectEvent event)
{
    if (event.identity) {
        if (event.identity->useDefault)
            m_repository.clearCredentials();
        else
            m_repository.signIn(event.host, event.identity->password, event.identity->username);
    }
    m_repository.connectTo(event.host, event.force || event.identity.has_value());
    emitState(SftpSetCredentialsState{});
}

QCoro::Task<> SftpBloc::handle(SftpBrowseEvent event)
{
    QPointer<SftpBloc> self(this);
    emitState(SftpBrowseLoadingState{
        sftpBrowseTarget(m_repository.currentPath(), event.path, event.refresh)});
    const auto result = co_await m_repository.browse(event.path, event.refresh);
    if (!self)
        co_return;
    if (isSuccess(result)) {
        emitState(SftpBrowseSuccessState{});
        co_return;
    }
    SftpBrowseFailureState failure;
    if (const auto* changed =
            std::get_if<SftpHostKeyChangedException>(&std::get<SftpFailure>(result).exception))
        failure.hostKeyChanged = *changed;
    emitState(std::move(failure));
}

QCoro::Task<> SftpBloc::handle(SftpCreateFolderEvent event)
{
    QPointer<SftpBloc> self(this);
    emitState(SftpCreateFolderLoadingState{});
    auto result = co_await m_repository.createFolder(event.name);
    if (!self)
        co_return;
    if (isSuccess(result))
        emitState(SftpCreateFolderSuccessState{});
    else
        emitState(SftpCreateFolderFailureState{std::get<SftpFailure>(std::move(result))});
}

QCoro::Task<> SftpBloc::handle(SftpUploadEvent event)
{
    QPointer<SftpBloc> self(this);
    emitState(SftpUploadFileLoadingState{});
    const auto result = co_await m_repository.upload(event.name, event.bytes);
    if (!self)
        co_return;
    if (isSuccess(result))
        emitState(SftpUploadFileSuccessState{});
    else
        emitState(SftpUploadFileFailureState{});
}

QCoro::Task<> SftpBloc::handle(SftpDownloadEvent event)
{
    QPointer<SftpBloc> self(this);
    emitState(SftpDownloadFileLoadingState{});
    auto result = co_await m_repository.download(event.name);
    if (!self)
        co_return;
    if (auto* success = std::get_if<SftpSuccess<QByteArray>>(&result))
        emitState(SftpDownloadFileSuccessState{event.zip ? event.name + QStringLiteral(".zip")
                                                         : event.name,
                                               std::move(success->value)});
    else
        emitState(SftpDownloadFileFailureState{event.name});
}

QCoro::Task<> SftpBloc::handle(SftpDeleteEvent event)
{
    emitState(SftpDeleteFileLoadingState{});
    auto deleting = m_repository.deleteFile(event.name);
    co_await finishDelete(std::move(deleting));
}

QCoro::Task<> SftpBloc::handle(SftpDeleteFolderEvent event)
{
    emitState(SftpDeleteFileLoadingState{});
    auto deleting = m_repository.deleteFolder(event.name);
    co_await finishDelete(std::move(deleting));
}

QCoro::Task<> SftpBloc::finishDelete(QCoro::Task<SftpResult<bool>> deleting)
{
    QPointer<SftpBloc> self(this);
    const auto result = co_await deleting;
    if (!self)
        co_return;
    if (isSuccess(result))
        emitState(SftpDeleteFileSuccessState{});
    else
        emitState(SftpDeleteFileFailureState{});
}

void SftpBloc::handle(SftpSignOutEvent)
{
    m_repository.signOut();
    emitState(SftpResetState{});
}

void SftpBloc::handle(SftpResetEvent)
{
    m_repository.reset();
    emitState(SftpResetState{});
}

void SftpBloc::handle(SftpCheckCredentialsEvent event)
{
    emitState(SftpCheckCredentialsLoadingState{});
    if (event.host && m_repository.isConnectedTo(*event.host))
        emitState(SftpCheckCredentialsSuccessState{});
    else
        emitState(SftpCheckCredentialsFailureState{});
}

} // namespace setups
