#include "quorvane_m/live_views/view_row.h"

#include "live_texts.h"
#include "progress_mark.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/live_views/live_page_controller.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/settings_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace live_views {

namespace {

constexpr int kEdge = 10;
constexpr int kNarrowTitleClearance = 100;

QToolButton* iconButton(const QString& glyph, int size, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setFont(ui_kit::iconFont(size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    const int side = std::max(size + 8, ui_kit::kTouchTarget);
    button->setFixedSize(side, side);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; padding: 0px; background: "
                       "transparent; } QToolButton:disabled { color: %2; }")
            .arg(color.name(QColor::HexArgb), ui_kit::colors::grey.name(QColor::HexArgb)));
    return button;
}

// No glyph of the title is narrower than a pixel: a name longer than the
// title's width in characters is cut to that before it is measured, so a
// name of any length costs what a short one does.
QString shownPart(const QString& text, int width)
{
    const qsizetype most = std::max(width, 0) + 1;
    if (text.size() <= most)
        return text;
    QString head = text.left(most);
    if (head.back().isHighSurrogate())
        head.chop(1);
    return head;
}

} // namespace

ViewRow::ViewRow(LiveDeps deps, LivePageController& controller, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_controller(controller)
{
    setObjectName(QStringLiteral("ViewRow"));
    m_deps.views.listen(this, [this](const ViewsState&) { rebuild(); });
    m_deps.settings.listen(this, [this](const shell::SettingsState&) { rebuild(); });
    connect(&m_controller, &LivePageController::pageChanged, this, [this] { rebuild(); });
    rebuild();
}

bool ViewRow::wide() const
{
    return window()->width() > kWideAbove;
}

QSize ViewRow::sizeHint() const
{
    return {0, wide() ? 60 : 40};
}

QString ViewRow::titleText() const
{
    const auto& views = m_deps.views.getViewsFromRepo();
    const int current = m_deps.views.getCurrentPage();
    if (current == static_cast<int>(views.size()))
        return Texts::addNewScreen;
    if (current < 0 || current > static_cast<int>(views.size()))
        return {};
    return views[static_cast<std::size_t>(current)].name();
}

void ViewRow::rebuild()
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("ViewRowContent"));
    m_lock = nullptr;
    m_lockProgress = nullptr;
    m_save = nullptr;
    m_previous = nullptr;
    m_next = nullptr;
    m_builtForWidth = window()->width();
    const bool isWide = wide();
    const auto& views = m_deps.views.getViewsFromRepo();
    const int count = static_cast<int>(views.size());
    const int current = m_deps.views.getCurrentPage();

    m_title = new QLabel(m_content);
    m_title->setObjectName(QStringLiteral("ViewRowTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = m_title->font();
    font.setPixelSize(20);
    font.setBold(true);
    m_title->setFont(font);
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    m_title->setToolTip(titleText());

    m_leading = new QWidget(m_content);
    m_leading->setObjectName(QStringLiteral("ViewRowLeading"));
    // The save-setup button shows itself once it knows the setup: room follows.
    m_leading->installEventFilter(this);
    auto* row = new QHBoxLayout(m_leading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kEdge);
    const int lockSize = isWide ? 32 : 24;
    if (m_deps.users.hasPermission(shell::AppPermission::canToggleLockOnLiveView)) {
        const auto locked = m_deps.views.areViewsLocked();
        if (m_deps.settings.holds<shell::SettingsWriteLoadingState>() || !locked) {
            m_lockProgress = new ProgressMark(30, ui_kit::colors::white, m_leading);
            m_lockProgress->setObjectName(QStringLiteral("ViewRowLockProgress"));
            row->addWidget(m_lockProgress);
        } else {
            m_lock =
                iconButton(*locked ? QStringLiteral("lock") : QStringLiteral("lock_open"), lockSize,
                           *locked ? ui_kit::colors::white : ui_kit::colors::primary, m_leading);
            m_lock->setObjectName(QStringLiteral("ViewRowLock"));
            connect(m_lock, &QToolButton::clicked, this, [this] { toggleLock(); });
            row->addWidget(m_lock);
        }
    }
    if (m_deps.hooks.makeSaveSetupButton) {
        m_save = m_deps.hooks.makeSaveSetupButton(m_leading);
        if (m_save)
            row->addWidget(m_save);
    }
    if (window()->width() > kNarrowUpTo &&
        m_deps.users.hasPermission(shell::AppPermission::canSwitchLiveView)) {
        const int arrowSize = isWide ? 40 : 24;
        m_previous =
            iconButton(QStringLiteral("chevron_left"), arrowSize, ui_kit::colors::white, m_leading);
        m_previous->setObjectName(QStringLiteral("ViewRowPrevious"));
        m_previous->setEnabled(current != 0);
        connect(m_previous, &QToolButton::clicked, this,
                [this] { m_controller.jumpTo(m_deps.views.getCurrentPage() - 1); });
        m_next = iconButton(QStringLiteral("chevron_right"), arrowSize, ui_kit::colors::white,
                            m_leading);
        m_next->setObjectName(QStringLiteral("ViewRowNext"));
        const bool lastAndEmpty = count > 0 && current == count - 1 && views.back().isEmpty();
        m_next->setEnabled(!lastAndEmpty);
        connect(m_next, &QToolButton::clicked, this,
                [this] { m_controller.jumpTo(m_deps.views.getCurrentPage() + 1); });
        auto* arrows = new QHBoxLayout;
        arrows->setSpacing(10);
        arrows->addWidget(m_previous);
        arrows->addWidget(m_next);
        row->addLayout(arrows);
    }
    m_content->show();
    place();
}

void ViewRow::toggleLock()
{
    const auto locked = m_deps.views.areViewsLocked();
    if (!locked)
        return;
    const bool next = !*locked;
    shell::fireAndForget(m_deps.views.lockWidgets(next));
    const auto device = m_deps.devices.device();
    const QString key = m_deps.devices.deviceGroupId().value_or(
        device ? device->deviceSerialNumber.value_or(QString()) : QString());
    shell::fireAndForget(
        m_deps.settings.writeAppSettings(key, m_deps.appSettings.appSettings.copyWith(next)));
}

void ViewRow::place()
{
    if (!m_content)
        return;
    m_content->setGeometry(rect());
    const QSize leading = m_leading->sizeHint();
    m_leading->setGeometry(kEdge, (height() - leading.height()) / 2, leading.width(),
                           leading.height());
    // Centred in the row; narrow windows keep room for the buttons on each side. A name too
    // long for the middle takes the room right of the buttons before it is cut.
    const QString text = shownPart(titleText(), width());
    QRect area;
    if (window()->width() <= kNarrowUpTo) {
        area = QRect(kNarrowTitleClearance, 0, std::max(0, width() - 2 * kNarrowTitleClearance),
                     height());
    } else {
        const int clearance = leading.width() + 2 * kEdge;
        area = QRect(clearance, 0, std::max(0, width() - 2 * clearance), height());
        if (m_title->fontMetrics().horizontalAdvance(text) > area.width())
            area = QRect(clearance, 0, std::max(0, width() - clearance - kEdge), height());
    }
    m_title->setGeometry(area);
    m_title->setText(m_title->fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
}

void ViewRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (window()->width() != m_builtForWidth)
        rebuild();
    else
        place();
}

bool ViewRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_leading && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] { place(); });
    return QWidget::eventFilter(watched, event);
}

bool ViewRow::event(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        // The buttons follow the window's width classes. A strip that changed while the row
        // was hidden (the save-setup button coming in) was not placed again: it is now.
        if (window()->width() != m_builtForWidth)
            rebuild();
        else
            place();
    }
    return QWidget::event(event);
}

} // namespace live_views
