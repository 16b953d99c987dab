#include "quorvane_m/setups/qms_views_loader.h"

#include "quorvane_m/setups/qms_device_retarget.h"
#include "quorvane_m/setups/view_thumbnail_utils.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace setups {

namespace {

QPushButton* textButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(text);
    button->setFlat(true);
    button->setMinimumHeight(ui_kit::kTouchTarget);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                         "border: none; font-size: 15px; font-weight: 600; "
                                         "padding: 0 16px; }")
                              .arg(ui_kit::colors::primary.name()));
    return button;
}

QWidget* replaceViewsCard()
{
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("loadViewsCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#loadViewsCard { background: %1; border-radius: 8px; }")
                            .arg(ui_kit::colors::card.name()));
    card->setMinimumWidth(420);
    card->setMaximumWidth(560);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 16, 12);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Load Views"), card);
    title->setStyleSheet(QStringLiteral(
        "color: white; background: transparent; font-size: 20px; font-weight: 600;"));
    auto* text = new QLabel(
        QStringLiteral("Do you want to replace your current views with the ones from this setup?"),
        card);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 15px;")
                            .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    column->addWidget(title);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* keep = textButton(QStringLiteral("KEEP CURRENT"), card);
    auto* replace = textButton(QStringLiteral("REPLACE"), card);
    buttons->addWidget(keep);
    buttons->addWidget(replace);
    column->addLayout(buttons);
    return card;
}

} // namespace

QmsRetargetStep retargetWithoutPrompt(ConfigDeviceIdentity destination)
{
    return [destination = std::move(destination)](
               QByteArray bytes,
               QmsRetargetOptions options) -> QCoro::Task<std::optional<QmsRepointed>> {
        const auto result = retargetQmsToDevice(bytes, destination, options.modelConfirmed);
        QmsRepointed repointed{retargetResultBytes(result), false, std::nullopt,
                               retargetResultViews(result)};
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
    if (!screen)
        co_return false;
    auto* card = replaceViewsCard();
    auto* overlay = ui_kit::OverlayDialog::open(screen->window(), card);
    for (const auto& [name, answer] : {std::pair{QStringLiteral("KEEP CURRENT"), false},
                                       std::pair{QStringLiteral("REPLACE"), true}}) {
        QObject::connect(card->findChild<QPushButton*>(name), &QPushButton::clicked, overlay,
                         [overlay, answer = answer] { overlay->finish(answer); });
    }
    const auto answer = co_await overlay->result();
    if (!screen || !answer.isValid() || !answer.toBool())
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
    if (!repointed)
        outcome = QStringLiteral("cancelled at the other-device prompt");
    else if (repointed->changed)
        outcome = QStringLiteral("repointed from ") + repointed->fromSerial.value_or(QString());
    qDebug().noquote() << QStringLiteral("offerViewsFromQms: \"%1\" %2").arg(setupName, outcome);
    if (!repointed || !screen)
        co_return false;
    if (repointed->changed && options.storeRepointed) {
        auto storing = options.storeRepointed(repointed->bytes);
        co_await std::move(storing);
        if (!screen)
            co_return false;
    }
    auto parsed = parseQmsBytes(repointed->bytes, setupName, rebuild);
    if (!screen)
        co_return false;
    auto prompt = promptReplaceViews(screen, std::move(parsed.setup.views),
                                     std::move(parsed.pictures), viewsHolder);
    co_return co_await std::move(prompt);
}

} // namespace setups
