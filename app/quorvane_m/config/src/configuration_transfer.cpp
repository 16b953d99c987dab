#include "quorvane_m/config/configuration_transfer.h"

#include "action_dialog.h"
#include "config_texts.h"
#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/setups/config_retarget_dialog.h"
#include "quorvane_m/setups/device_subdevices.h"
#include "quorvane_m/setups/qms_archive.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/bounded_file.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace config {

namespace {

const QColor kTileSelected = QColor::fromRgba(0xFF4A4A4A);
const QColor kTileIdle = QColor::fromRgba(0xFF333333);

void tell(const QPointer<ui_kit::NoticeHost>& notices, const QString& text,
          ui_kit::NoticeColor color)
{
    if (notices)
        notices->show(text, color);
}

QPointer<ui_kit::NoticeHost> noticesOf(const QPointer<QWidget>& screen)
{
    return screen ? QPointer<ui_kit::NoticeHost>(ui_kit::NoticeHost::of(screen))
                  : QPointer<ui_kit::NoticeHost>();
}

} // namespace

QString suggestedConfigurationFileName(const QString& deviceId)
{
    return deviceId.section(QLatin1Char('/'), -1) + QStringLiteral(".json");
}

bool mayTransferConfiguration(const ConfigurationActionsInputs& inputs)
{
    return !inputs.disconnected && !inputs.locked &&
           inputs.device.clientType != connection::ClientType::viewOnly;
}

ui_kit::ModalOverlay* openConfigurationActionsDialog(QWidget* screen,
                                                     const ConfigurationTransferDeps& deps,
                                                     const ConfigurationActionsInputs& inputs)
{
    const QString name = inputs.device.deviceName.value_or(QString());
    const QString title = name.isEmpty() ? inputs.device.deviceModel.value_or(QString()) : name;
    const bool enabled = mayTransferConfiguration(inputs);
    const auto dialog =
        detail::openActionDialog(screen, QStringLiteral("ConfigurationActionsDialog"), title,
                                 {Texts::uploadConfigCaps, QStringLiteral("upload"),
                                  QStringLiteral("UploadConfigButton"), enabled},
                                 {Texts::downloadConfigCaps, QStringLiteral("download"),
                                  QStringLiteral("DownloadConfigButton"), enabled},
                                 QSize(220, 40), 12, 15);
    // The flows outlive the button that opened the dialog: they speak over its window.
    const QPointer<QWidget> guard(screen->window());
    const QPointer<ui_kit::ModalOverlay> overlay(dialog.overlay);
    const auto logErrors = [](const std::exception_ptr& error) {
        shell::logError(error);
    };
    QObject::connect(dialog.filled, &QPushButton::clicked, dialog.overlay,
                     [guard, overlay, deps, inputs, logErrors] {
                         if (overlay)
                             overlay->cancel();
                         common::runDetached(
                             uploadConfiguration(guard, deps, inputs.device, inputs.deviceId),
                             logErrors);
                     });
    QObject::connect(dialog.outlined, &QPushButton::clicked, dialog.overlay,
                     [guard, overlay, deps, inputs, logErrors] {
                         if (overlay)
                             overlay->cancel();
                         common::runDetached(downloadConfiguration(guard, deps, inputs.deviceId),
                                             logErrors);
                     });
    return dialog.overlay;
}

QCoro::Task<> downloadConfiguration(QPointer<QWidget> screen, ConfigurationTransferDeps deps,
                                    QString deviceId)
{
    const auto notices = noticesOf(screen);
    const DeviceConfigurationState answer = co_await saveConfigurationOf(deps.bloc, deviceId);
    const auto* saved = std::get_if<DeviceConfigurationSaveSuccessState>(&answer);
    if (!saved || saved->configuration.isEmpty()) {
        tell(notices, Texts::failedToDownloadConfigurationFromDevice, ui_kit::NoticeColor::red);
        co_return;
    }
    if (!screen)
        co_return;
    const QString untitled;
    const platform::SaveFileResult written = co_await deps.files.saveFile(
        screen, untitled, suggestedConfigurationFileName(deviceId), saved->configuration.toUtf8());
    if (written.failed())
        tell(notices, Texts::errorExportingConfigurationToFile, ui_kit::NoticeColor::red);
}

QCoro::Task<> uploadConfiguration(QPointer<QWidget> screen, ConfigurationTransferDeps deps,
                                  connection::OpenDAQDevice device, QString deviceId)
{
    const auto notices = noticesOf(screen);
    if (!screen)
        co_return;
    const std::optional<QString> path = co_await deps.files.pickFile(screen);
    if (!path)
        co_return;
    // A configuration as large as a setup archive may carry, from a regular file only.
    const auto read = common::readBoundedFile(*path, setups::QmsLimits{}.maxEntryBytes);
    if (!read) {
        qDebug().noquote() << "uploadConfiguration: cannot read" << *path << read.error;
        tell(notices, Texts::errorReadingConfigurationFromFile, ui_kit::NoticeColor::red);
        co_return;
    }
    // Malformed sequences become replacement characters.
    const QString text = setups::unwrapConfigJsonText(QString::fromUtf8(*read.bytes));
    if (text.trimmed().isEmpty()) {
        tell(notices, Texts::configurationFileIsEmpty, ui_kit::NoticeColor::red);
        co_return;
    }
    const auto resolved = co_await setups::resolveConfigForDevice(
        screen, text, device, setups::subdeviceListing(deps.repository));
    if (!resolved)
        co_return;
    const DeviceConfigurationState answer =
        co_await loadConfigurationTo(deps.bloc, deviceId, resolved->json);
    if (const auto* failure = std::get_if<DeviceConfigurationLoadFailureState>(&answer))
        tell(notices, failure->message, ui_kit::NoticeColor::red);
    else
        tell(notices, Texts::configurationUploadedNotice, ui_kit::NoticeColor::green);
}

DeviceConfigurationCard::DeviceConfigurationCard(QString id, std::function<void()> onTap,
                                                 bool selected, QWidget* parent)
    : QWidget(parent), m_id(std::move(id)), m_onTap(std::move(onTap)), m_selected(selected)
{
    setObjectName("DeviceConfigurationCard");
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(ui_kit::kTouchTarget + 8);
    setStyleSheet(
        QStringLiteral("#DeviceConfigurationCard { background: %1; border-radius: 10px; }")
            .arg((selected ? kTileSelected : kTileIdle).name()));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(14, 4, 10, 4);
    const auto glyph = [this](const QString& name) {
        auto* label = new QLabel(name, this);
        label->setFont(ui_kit::iconFont(24));
        label->setStyleSheet(QStringLiteral("color: white; background: transparent"));
        return label;
    };
    line->addWidget(glyph(QStringLiteral("settings")));
    auto* title = new QLabel(Texts::configCaps, this);
    title->setObjectName("DeviceConfigurationCardTitle");
    title->setStyleSheet(
        QStringLiteral("color: white; font-size: 16px; font-weight: 600; background: transparent"));
    line->addWidget(title, 1);
    line->addWidget(glyph(QStringLiteral("arrow_forward_ios")));
}

void DeviceConfigurationCard::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap)
        m_onTap();
}

CardBuilder deviceConfigurationCardBuilder()
{
    return [](const TopologyContext& context, QWidget* parent) -> QWidget* {
        const QPointer<ConfigPage> page(&context.page);
        const QString id = context.resolvedId;
        const QString name =
            context.device ? context.device->deviceName.value_or(QString()) : QString();
        return new DeviceConfigurationCard(
            id,
            [page, id, name] {
                if (page)
                    page->openComponent(id, name.isEmpty() ? Texts::device : name);
            },
            context.wide && context.page.selection() == id, parent);
    };
}

std::function<void(const TopologyContext& context, QWidget* from)>
configurationActionsOpener(ConfigurationTransferDeps deps)
{
    return [deps](const TopologyContext& context, QWidget* from) {
        ConfigurationActionsInputs inputs;
        inputs.device = context.shownDevice.value_or(connection::OpenDAQDevice{});
        inputs.deviceId = context.resolvedId;
        inputs.disconnected = context.disconnected;
        inputs.locked = context.locked;
        openConfigurationActionsDialog(from, deps, inputs);
    };
}

} // namespace config
