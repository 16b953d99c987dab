#include "quorvane_m/setups/setup_saver.h"

#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/question_card.h"
#include "quorvanem/ui_kit/theme.h"

#include <QCheckBox>
#include <QDebug>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace setups {

namespace {

using shell::AppLocalizations;

// The answers no and yes; none back when the card was dismissed.
QCoro::Task<std::optional<bool>> askOnCard(QPointer<QWidget> screen, ui_kit::QuestionCard question,
                                           const QString& no, const QString& yes)
{
    auto asking = ui_kit::askOnCard(screen, question,
                                    {ui_kit::QuestionAnswer{no}, ui_kit::QuestionAnswer{yes}});
    const auto answer = co_await std::move(asking);
    if (!answer)
        co_return std::nullopt;
    co_return *answer == 1;
}

void showNotice(const QPointer<QWidget>& screen, const QString& text, ui_kit::NoticeColor color)
{
    if (screen)
        ui_kit::NoticeHost::of(screen)->show(text, color);
}

bool isEmptyView(const common::Json& view)
{
    const auto areas = view.is_object() ? view.find("areas") : view.end();
    return !view.is_object() || areas == view.end() || !areas->is_array() || areas->empty();
}

QString exceptionKind(const SftpException& exception)
{
    static const char* const kinds[] = {"SftpAuthException",       "SftpNoSuchFileException",
                                        "SftpPermissionException", "SftpSocketException",
                                        "SftpGeneralException",    "SftpHostKeyChangedException"};
    return QString::fromLatin1(kinds[exception.index()]);
}

QString describeFailure(const SftpFailure& failure)
{
    if (const auto* general = std::get_if<SftpGeneralException>(&failure.exception))
        return exceptionKind(failure.exception) + QStringLiteral(" -> ") + general->message();
    if (const auto* denied = std::get_if<SftpPermissionException>(&failure.exception))
        return exceptionKind(failure.exception) + QStringLiteral("(") + denied->path +
               QStringLiteral(")");
    return exceptionKind(failure.exception);
}

} // namespace

QString componentPath(const QString& globalId)
{
    return globalId.split(QLatin1Char('/')).mid(2).join(QLatin1Char('/'));
}

QString configurationName(const QString& reply)
{
    QString name = reply.trimmed();
    name.remove(QLatin1Char('"'));
    if (name.endsWith(QLatin1Char('*')))
        name.chop(1);
    return name.trimmed();
}

QString quotedConfigurationArgument(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QCoro::Task<std::optional<bool>> askIncludeViews(QPointer<QWidget> screen)
{
    if (!screen)
        co_return std::nullopt;
    auto question =
        ui_kit::makeQuestionCard(kSaveViewsQuestionName, AppLocalizations::saveViews,
                                 AppLocalizations::saveViewsMessage, screen->window()->width());
    co_return co_await askOnCard(screen, question, AppLocalizations::noCaps,
                                 AppLocalizations::yesCaps);
}

QString configFailureMessage(const SftpException& exception, const QString& fallback)
{
    if (const auto* denied = std::get_if<SftpPermissionException>(&exception))
        return AppLocalizations::configurationUploadNoPermission(denied->path);
    if (std::holds_alternative<SftpAuthException>(exception))
        return AppLocalizations::sftpLoginFailed;
    return fallback;
}

QString qmsFailureMessage(const SftpFailure& failure, const QString& fallback)
{
    if (const auto* denied = std::get_if<SftpPermissionException>(&failure.exception))
        return AppLocalizations::qmsFolderNoPermission(denied->path);
    return fallback;
}

QCoro::Task<bool> saveDeviceSetup(QPointer<QWidget> screen, SetupSaveDependencies deps,
                                  QString globalId, SetupIconLoader iconLoader, QString name,
                                  QmsOrigin origin, std::optional<QString> host)
{
    bool archiveStored = false;
    try {
        co_await deps.views.captureCurrentThumbnail();
        if (!screen)
            co_return false;
        const auto saved = co_await deps.daq.runProcedure(componentPath(globalId),
                                                          QStringLiteral("Configuration.Save"),
                                                          quotedConfigurationArgument(name));
        if (!screen)
            co_return false;
        if (!std::holds_alternative<connection::PropertyWriteOk>(saved)) {
            showNotice(screen, AppLocalizations::saveSetupFailed(name), ui_kit::NoticeColor::red);
            co_return false;
        }
        if (!host || host->isEmpty()) {
            showNotice(screen, AppLocalizations::localSetupSaved(name), ui_kit::NoticeColor::green);
            co_return true;
        }
        deps.sftp.connectTo(*host);
        const auto config = co_await deps.qms.downloadConfigJson(name);
        if (!screen)
            co_return false;
        const auto* text = std::get_if<SftpSuccess<QString>>(&config);
        // Without the configuration the archive would carry an empty one, which
        // would replace the device's archive and later load as no configuration.
        if (!text || text->value.trimmed().isEmpty()) {
            qDebug().noquote() << "saveDeviceSetup: the configuration file of" << name
                               << "could not be read; the setup archive is left as it was";
            showNotice(screen, AppLocalizations::saveSetupFileFailed(name),
                       ui_kit::NoticeColor::orange);
            co_return true;
        }
        const auto includeViews = co_await askIncludeViews(screen);
        if (!screen)
            co_return false;
        std::optional<QByteArray> icon;
        if (iconLoader)
            icon = co_await iconLoader();
        if (!screen)
            co_return false;
        QuorvaneMSetup setup;
        setup.name = name;
        setup.configJson = text->value;
        if (includeViews.value_or(false))
            setup.views = deps.views.currentViews();
        setup.icon = std::move(icon);
        setup.origin = std::move(origin);
        const auto stored = co_await deps.qms.saveToDevice(std::move(setup), deps.views.viewsKey());
        if (const auto* failure = std::get_if<SftpFailure>(&stored)) {
            if (!screen)
                co_return false;
            qDebug().noquote() << "saveDeviceSetup: saveToDevice failed for " +
                                      quotedConfigurationArgument(name) + ": " +
                                      describeFailure(*failure);
            showNotice(screen,
                       qmsFailureMessage(*failure, AppLocalizations::saveSetupFileFailed(name)),
                       ui_kit::NoticeColor::red);
            co_return true;
        }
        archiveStored = true;
        deps.qms.notifySetupSaved(name);
        showNotice(screen, AppLocalizations::localSetupSaved(name), ui_kit::NoticeColor::green);
        co_return true;
    } catch (...) {
        const QString error =
            QString::fromStdString(common::describeException(std::current_exception()));
        qDebug().noquote() << "saveDeviceSetup: Save setup failed: " + error;
        if (archiveStored)
            co_return true;
        showNotice(screen, AppLocalizations::saveSetupFailedWith(error), ui_kit::NoticeColor::red);
        co_return false;
    }
}

QCoro::Task<bool> resolveClearViewsOnNewConfig(QPointer<QWidget> screen,
                                               const SetupViewsSource& views,
                                               shell::LocalStorageRepository& storage)
{
    const auto live = views.currentViews();
    if (std::all_of(live.begin(), live.end(), isEmptyView))
        co_return false;
    switch (storage.getClearViewsOnNewConfig()) {
    case shell::ClearViewsOnNewConfig::always:
        co_return true;
    case shell::ClearViewsOnNewConfig::never:
        co_return false;
    case shell::ClearViewsOnNewConfig::ask:
        break;
    }
    if (!screen)
        co_return false;
    auto question = ui_kit::makeQuestionCard(
        kClearLiveViewsQuestionName, AppLocalizations::clearLiveViews,
        AppLocalizations::clearLiveViewsMessage, screen->window()->width());
    auto* remember = new QCheckBox(AppLocalizations::dontAskMeAgain, question.card);
    remember->setObjectName("clearLiveViewsDontAsk");
    remember->setMinimumHeight(ui_kit::kTouchTarget);
    remember->setStyleSheet(
        QStringLiteral("QCheckBox { color: white; background: transparent; spacing: 12px; }"
                       "QCheckBox::indicator { width: 20px; height: 20px; border: 2px solid white; "
                       "border-radius: 3px; background: transparent; }"
                       "QCheckBox::indicator:checked { background: %1; border-color: %1; }")
            .arg(ui_kit::colors::primary.name()));
    question.column->addWidget(remember);
    // The card goes with the layer, so its tick is kept here.
    auto ticked = std::make_shared<bool>(false);
    QObject::connect(remember, &QCheckBox::toggled, remember,
                     [ticked](bool checked) { *ticked = checked; });
    const auto answer = co_await askOnCard(screen, question, AppLocalizations::keepCaps,
                                           AppLocalizations::clearCaps);
    if (!answer)
        co_return false;
    if (*ticked)
        storage.setClearViewsOnNewConfig(*answer ? shell::ClearViewsOnNewConfig::always
                                                 : shell::ClearViewsOnNewConfig::never);
    co_return *answer;
}

} // namespace setups
