#pragma once

// The local setups folder: the documents folder's "QuorvaneM", or a folder the
// operator chose. Loaded from the preferences once, right after creation.

#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvanem/common/state_holder.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace shell {

struct SetupsFolderState
{
    bool loaded = false;
    SetupsFolderChoice choice = SetupsFolderChoice::appDocuments;
    QString appDocumentsPath;
    std::optional<QString> customPath;

    // The folder of the local setups; group setups live in its "groups".
    QString effectiveRoot() const;
    bool operator==(const SetupsFolderState&) const = default;
};

class SetupsFolderCubit : public common::StateHolder<SetupsFolderState>
{
    Q_OBJECT

public:
    // The default setups folder; throws when the documents folder cannot be found.
    using DocumentsProvider = std::function<QString()>;
    static QString defaultAppDocumentsProvider();

    explicit SetupsFolderCubit(LocalStorageRepository& preferences,
                               DocumentsProvider provider = &defaultAppDocumentsProvider,
                               QObject* parent = nullptr);

    // Completes once the first load has ended, also after a failed one.
    QCoro::Task<void> ready();
    bool isReady() const { return m_ready; }

    void selectCustomFolder(const QString& path);
    void selectAppDocuments();

Q_SIGNALS:
    void loadEnded();

private:
    void load();

    LocalStorageRepository& m_preferences;
    DocumentsProvider m_provider;
    bool m_ready = false;
};

} // namespace shell
