/*
 * Offers the views inside a setup archive as a replacement for the current ones. offerViewsFromQms
 * runs the retarget step, lets the caller store a changed archive, parses the result and hands
 * views and pictures to promptReplaceViews, which asks the user and loads them. The screen may be
 * destroyed during an await, so it is checked again before the flow goes on.
 */
#include "quorvane_m/setups/qms_views_loader.h"

#include "quorvane_m/setups/qms_device_retarget.h"
#include "quorvane_m/setups/setup_question.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"

#include <QDebug>

namespace setups {

QmsRetargetStep retargetWithoutPrompt(ConfigDeviceIdentity destination)
{
    // destination lives in the closure and not in the coroutine frame, so the step object must
    // outlive the task it returns.
    return [destination = std::move(destination)](
               QByteArray bytes,
               QmsRetargetOptions options) -> QCoro::Task<std::optional<QmsRepointed>> {
        const auto result = retargetQmsToDevice(bytes, destination, options.modelConfirmed);
        QmsRepointed repointed{retargetResultBytes(result), false, std::nullopt,
                               retargetResultViews(result)};
        // For other results changed stays false and fromSerial stays empty, which the caller
        // reports as "left as it was".
        if (const auto* applied = std::get_if<QmsRetargetApplied>(&result)) {
            repointed.changed = true;
            repointed.fromSerial = applied->fromSerial;
        }
        co_return repointed;
    };
}

void storeViewPictures(const QString& viewsKey, const QmsViewPictures& pictures)
{
    for (const auto& [index, bytes] : pictures) {
        // The try sits inside the loop so that one picture that cannot be saved is logged and the
        // rest are still stored.
        try {
            ViewThumbnailUtils::saveThumbnailBytes(viewsKey, index, bytes);
        } catch (const std::exception& error) {
            qDebug().noquote() << "storeViewPictures:" << error.what();
        }
    }
}

QCoro::Task<bool> promptReplaceViews(QPointer<QWidget> screen, std::vector<common::Json> views,
                                     QmsViewPictures pictures, QmsViewsHolder& viewsHolder)
{
    auto asking = askSetupQuestion(
        screen, QStringLiteral("Load Views"),
        QStringLiteral("Do you want to replace your current views with the ones from this setup?"),
        QStringLiteral("KEEP CURRENT"), QStringLiteral("REPLACE"));
    // The screen is tested after the answer arrives, because it can close while the question is
    // open; that counts as keeping the current views.
    if (!co_await std::move(asking) || !screen)
        co_return false;
    const auto key = viewsHolder.viewsKey();
    viewsHolder.loadConfig(std::move(views));
    storeViewPictures(key, pictures);
    co_return true;
}

QCoro::Task<bool> offerViewsFromQms(QPointer<QWidget> screen, QByteArray bytes, QString setupName,
                                    QmsViewsHolder& viewsHolder, QmsViewRebuild rebuild,
                                    QmsRetargetStep retarget, OfferViewsOptions options)
{
    auto retargeting = retarget(std::move(bytes), options.retarget);
    const auto repointed = co_await std::move(retargeting);
    QString outcome = QStringLiteral("left as it was");
    // An empty optional means the user cancelled, which ends the flow before anything is stored or
    // parsed.
    if (!repointed)
        outcome = QStringLiteral("cancelled at the other-device prompt");
    else if (repointed->changed)
        outcome = QStringLiteral("repointed from ") + repointed->fromSerial.value_or(QString());
    qDebug().noquote() << QStringLiteral("offerViewsFromQms: \"%1\" %2").arg(setupName, outcome);
    if (!repointed || !screen)
        co_return false;
    // Storing comes before the replace question, so a repointed archive is kept even when the user
    // then keeps the current views.
    if (repointed->changed && options.storeRepointed) {
        auto storing = options.storeRepointed(repointed->bytes);
        co_await std::move(storing);
        if (!screen)
            co_return false;
    }
    // A QmsParseException from here is not caught and reaches whoever awaits this task.
    auto parsed = parseQmsBytes(repointed->bytes, setupName, rebuild);
    if (!screen)
        co_return false;
    auto prompt = promptReplaceViews(screen, std::move(parsed.setup.views),
                                     std::move(parsed.pictures), viewsHolder);
    co_return co_await std::move(prompt);
}

} // namespace setups
