/*
 * Holds the choice of setups folder as published state, backed by the preferences. The constructor
 * queues load, which fills the state and releases callers waiting in ready; the select methods
 * store a choice and then emit a changed copy of the state.
 */
#include "quorvane_m/shell/setups_folder_cubit.h"

#include <QDebug>
#include <QMetaObject>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

namespace shell {

QString SetupsFolderState::effectiveRoot() const
{
    if (choice == SetupsFolderChoice::custom && customPath)
        return *customPath;
    return appDocumentsPath;
}

QString SetupsFolderCubit::defaultAppDocumentsProvider()
{
    const auto documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw std::runtime_error("the documents folder cannot be found");
    return documents + QStringLiteral("/QuorvaneM");
}

SetupsFolderCubit::SetupsFolderCubit(LocalStorageRepository& preferences,
                                     DocumentsProvider provider, QObject* parent)
    : StateHolder(SetupsFolderState{}, parent), m_preferences(preferences),
      m_provider(std::move(provider))
{
    // Queued, so loading starts from the event loop after construction, when the creator has had
    // time to connect.
    QMetaObject::invokeMethod(this, &SetupsFolderCubit::load, Qt::QueuedConnection);
}

void SetupsFolderCubit::load()
{
    QString documents;
    auto choice = SetupsFolderChoice::appDocuments;
    std::optional<QString> custom;
    try {
        documents = m_provider();
        choice = m_preferences.getSetupsFolderChoice();
        custom = m_preferences.getSetupsFolderCustomPath();
    } catch (const std::exception& error) {
        qDebug().noquote() << "SetupsFolderCubit: failed to load setups folder:" << error.what();
        // If the provider threw, documents is still empty; if a preference failed to read, the
        // folder already found is kept.
        choice = SetupsFolderChoice::appDocuments;
        custom.reset();
    }
    if (!custom)
        choice = SetupsFolderChoice::appDocuments;
    emitState(SetupsFolderState{true, choice, documents, custom});
    // Set before the signal so that later calls to ready do not wait for an emission that has
    // passed. A caught load error also reaches this point, so waiters are released.
    m_ready = true;
    Q_EMIT loadEnded();
}

QCoro::Task<void> SetupsFolderCubit::ready()
{
    if (!m_ready)
        co_await qCoro(this, &SetupsFolderCubit::loadEnded);
}

void SetupsFolderCubit::selectCustomFolder(const QString& path)
{
    m_preferences.setSetupsFolderCustomPath(path);
    m_preferences.setSetupsFolderChoice(SetupsFolderChoice::custom);
    auto next = state();
    next.choice = SetupsFolderChoice::custom;
    // An empty path is kept as no path, and effectiveRoot then returns the app's folder although
    // the choice says custom.
    next.customPath = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    emitState(std::move(next));
}

void SetupsFolderCubit::selectAppDocuments()
{
    m_preferences.setSetupsFolderChoice(SetupsFolderChoice::appDocuments);
    auto next = state();
    // The custom path stays in the state and the preferences.
    next.choice = SetupsFolderChoice::appDocuments;
    emitState(std::move(next));
}

} // namespace shell
