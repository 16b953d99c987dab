#include "quorvane_m/config/config_header.h"

#include "config_texts.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/shell/bottom_navigation_page.h"
#include "quorvane_m/shell/drawer_menu_tile.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/pill_toggle.h"
#include "quorvanem/ui_kit/theme.h"
#include "style_toggle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace config {

namespace {

// The connected device while its connection is up; nothing otherwise.
std::optional<connection::OpenDAQDevice> headerDevice(const ConfigHeaderDeps& deps)
{
    if (!deps.connect.isConnected() || !deps.status.connected())
        return std::nullopt;
    return deps.devices.device();
}

// Draws again on every connection, status and device change.
template <typename Refresh>
void followConnection(QObject* context, const ConfigHeaderDeps& deps, Refresh refresh)
{
    deps.connect.listen(context, [refresh](const auto&) { refresh(); });
    deps.status.listen(context, [refresh](const auto&) { refresh(); });
    QObject::connect(&deps.devices, &connection::OpenDAQDeviceRepository::deviceChanged, context,
                     refresh);
}

// A new, empty content widget in place of the old one.
QWidget* replaceContent(QWidget* owner, QPointer<QWidget>& content)
{
    if (content) {
        content->hide();
        content->deleteLater();
    }
    content = new QWidget(owner);
    content->setObjectName(QStringLiteral("ConfigBarContent"));
    return content;
}

} // namespace

// --- ConfigHeader ---

ConfigHeader::ConfigHeader(ConfigHeaderDeps deps, std::shared_ptr<ConfigStyleNotifier> style,
                           QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_style(std::move(style))
{
    setObjectName("ConfigHeader");
    if (!m_style)
        m_style = std::make_shared<ConfigStyleNotifier>();
    followConnection(this, m_deps, [this] { refresh(); });
    connect(m_style.get(), &ConfigStyleNotifier::changed, this, [this] { refresh(); });
    refresh();
}

bool ConfigHeader::isWideArrangement() const
{
    return window()->width() > kWideAbove;
}

void ConfigHeader::refresh()
{
    QWidget* content = replaceContent(this, m_content);
    m_title = nullptr;
    m_toggle = nullptr;
    m_save = nullptr;
    m_leading = nullptr;
    const auto device = headerDevice(m_deps);
    if (!device) {
        content->setGeometry(rect());
        content->show();
        return;
    }
    const bool overviewOffered = device->canShowGrid();
    if (!overviewOffered && m_style->value() != ConfigStyle::component) {
        // Never while this frame is drawn: the page follows the same notifier.
        QTimer::singleShot(0, this, [style = m_style] { style->setValue(ConfigStyle::component); });
    }

    m_leading = new QWidget(content);
    m_leading->setObjectName(QStringLiteral("ConfigHeaderLeading"));
    // The save button finds its look after the first drawing and may grow then.
    m_leading->installEventFilter(this);
    auto* row = new QHBoxLayout(m_leading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    if (overviewOffered) {
        auto* toggle = detail::makeStyleToggle({ConfigStyle::component, ConfigStyle::grid}, m_style,
                                               m_leading);
        toggle->setObjectName(QStringLiteral("ConfigHeaderToggle"));
        toggle->setFixedWidth(210);
        row->addWidget(toggle);
        m_toggle = toggle;
    }
    const ConfigSetupsHooks hooks = m_deps.hooks ? m_deps.hooks() : ConfigSetupsHooks{};
    if (hooks.makeSaveSetupButton) {
        m_save = hooks.makeSaveSetupButton(m_leading);
        if (m_save)
            row->addWidget(m_save);
    }

    m_titleText = m_style->value() == ConfigStyle::grid
                      ? Texts::overviewTitle
                      : (device->deviceName.value_or(QString()).isEmpty() ? Texts::device
                                                                          : *device->deviceName);
    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("ConfigHeaderTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setToolTip(m_titleText);
    QFont font = m_title->font();
    font.setPixelSize(18);
    font.setBold(true);
    m_title->setFont(font);
    m_leading->raise();
    content->show();
    place();
}

void ConfigHeader::place()
{
    if (m_content)
        m_content->setGeometry(rect());
    if (!m_title || !m_leading)
        return;
    const QSize leadingSize = m_leading->sizeHint();
    const int top = std::max(0, (height() - leadingSize.height()) / 2);
    m_leading->setGeometry(0, top, leadingSize.width(), leadingSize.height());
    QRect titleRect;
    if (isWideArrangement()) {
        // Centred over the whole bar; the toggle and the button lie over its left part.
        titleRect = QRect(kTitleClearance, 0, std::max(0, width() - 2 * kTitleClearance), height());
    } else {
        const int left = leadingSize.width() > 0 ? leadingSize.width() + kGap : 0;
        titleRect = QRect(left, 0, std::max(0, width() - left), height());
    }
    m_title->setGeometry(titleRect);
    m_title->setText(
        m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, titleRect.width()));
    m_leading->raise();
}

bool ConfigHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_leading && event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::eventFilter(watched, event);
}

void ConfigHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ConfigHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    place();
}

// --- ConfigMenuItems ---

ConfigMenuItems::ConfigMenuItems(ConfigHeaderDeps deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName("ConfigMenuItems");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    followConnection(this, m_deps, [this] { refresh(); });
    refresh();
}

void ConfigMenuItems::refresh()
{
    QWidget* content = replaceContent(this, m_content);
    m_deviceFiles = nullptr;
    layout()->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (headerDevice(m_deps)) {
        column->addWidget(shell::makeDrawerCaption(Texts::configCaption, content));
        m_deviceFiles = new shell::DrawerMenuTile(
            QStringLiteral("insert_drive_file"), Texts::deviceFiles, [this] { openDeviceFiles(); },
            ui_kit::colors::white, content);
        m_deviceFiles->setObjectName(QStringLiteral("DeviceFilesTile"));
        column->addWidget(m_deviceFiles);
        column->addWidget(shell::makeDrawerDivider(content));
    }
    content->show();
}

void ConfigMenuItems::openDeviceFiles()
{
    const auto device = headerDevice(m_deps);
    if (!device)
        return;
    for (QWidget* above = parentWidget(); above; above = above->parentWidget())
        if (auto* navigation = qobject_cast<shell::BottomNavigationPage*>(above)) {
            navigation->closeDrawer();
            break;
        }
    const ConfigSetupsHooks hooks = m_deps.hooks ? m_deps.hooks() : ConfigSetupsHooks{};
    if (hooks.checkSftpCredentials)
        hooks.checkSftpCredentials(device->sftpHost(), kSftpPort);
    auto* root = ui_kit::NavigationStack::rootOf(this);
    if (!root || !hooks.makeSftpPage)
        return;
    if (QWidget* page = hooks.makeSftpPage(*device))
        shell::fireAndForget([](QCoro::Task<QVariant> closing) -> QCoro::Task<> {
            co_await std::move(closing);
        }(root->push(page)));
}

} // namespace config
