#pragma once

// Replacing the live views with the views a setup archive carries: retarget
// the archive, let the caller store it, decode it and ask the operator.

#include "quorvane_m/setups/config_device_retarget.h"
#include "quorvane_m/setups/qms_repository.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace setups {

// What the views loader needs of the live views' state holder.
class QmsViewsHolder
{
public:
    virtual ~QmsViewsHolder() = default;
    // The key the current views and their pictures are stored under.
    virtual QString viewsKey() const = 0;
    // Replaces every live view; not awaited.
    virtual void loadConfig(std::vector<common::Json> views) = 0;
};

// The retarget prompts' record of one archive.
struct QmsRepointed
{
    QByteArray bytes;
    bool changed = false;
    std::optional<QString> fromSerial;
    std::optional<QString> viewsJson;
    bool operator==(const QmsRepointed&) const = default;
};

struct QmsRetargetOptions
{
    bool modelConfirmed = false;
    bool silentOnApplied = false;
};

// Retargets the archive to the device it is loaded on; none when the operator
// cancelled at the other-device prompt.
using QmsRetargetStep =
    std::function<QCoro::Task<std::optional<QmsRepointed>>(QByteArray bytes, QmsRetargetOptions)>;

// The step without prompts: an archive made on another model stays as it was.
QmsRetargetStep retargetWithoutPrompt(ConfigDeviceIdentity destination);

using StoreRepointed = std::function<QCoro::Task<void>(QByteArray bytes)>;

struct OfferViewsOptions
{
    QmsRetargetOptions retarget;
    // Given: called with a changed archive before the views are decoded.
    StoreRepointed storeRepointed;
};

// Stores the archive's view pictures under the views key; the later view
// loaders use it too. Pictures that cannot be written are a debug line.
void storeViewPictures(const QString& viewsKey, const QmsViewPictures& pictures);

// "Load Views": true when the operator chose "REPLACE" and the views were
// handed over, with their pictures stored right after.
QCoro::Task<bool> promptReplaceViews(QPointer<QWidget> screen, std::vector<common::Json> views,
                                     QmsViewPictures pictures, QmsViewsHolder& viewsHolder);

// True when the live views were replaced. Throws the QmsParseException of
// the decoding.
QCoro::Task<bool> offerViewsFromQms(QPointer<QWidget> screen, QByteArray bytes, QString setupName,
                                    QmsViewsHolder& viewsHolder, QmsViewRebuild rebuild,
                                    QmsRetargetStep retarget, OfferViewsOptions options);
inline QCoro::Task<bool> offerViewsFromQms(QPointer<QWidget> screen, QByteArray bytes,
                                           QString setupName, QmsViewsHolder& viewsHolder,
                                           QmsViewRebuild rebuild, QmsRetargetStep retarget)
{
    return offerViewsFromQms(std::move(screen), std::move(bytes), std::move(setupName), viewsHolder,
                             std::move(rebuild), std::move(retarget), OfferViewsOptions{});
}

} // namespace setups
