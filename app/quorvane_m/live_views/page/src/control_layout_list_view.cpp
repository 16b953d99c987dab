#include "quorvane_m/live_views/control_layout_list_view.h"

#include "live_texts.h"
#include "progress_mark.h"
#include "quorvane_m/connection/device_connection_status_change_cubit.h"
#include "quorvane_m/live_views/drag_session.h"
#include "quorvane_m/live_views/live_page_controller.h"
#include "quorvane_m/live_views/live_view_visibility_scope.h"
#include "quorvane_m/live_views/multi_split_view_layout.h"
#include "quorvane_m/live_views/page_dots.h"
#include "quorvane_m/live_views/view_pager.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/settings_cubit.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvane_m/shell/walkthrough_bubbles.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDateTime>
#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace live_views {

namespace {

constexpr int kAddButtonSize = 56;
constexpr int kAddButtonMargin = 10;

// The walkthrough's layer: blue at 0.2 over the pager and the dots, taking
// every press, wheel turn and key meant for what lies under it.
class HintLayer : public QWidget
{
public:
    explicit HintLayer(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("LiveHintLayer"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor blue = ui_kit::colors::blue;
        blue.setAlphaF(0.2);
        painter.fillRect(rect(), blue);
    }
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

} // namespace

ControlLayoutListView::ControlLayoutListView(LiveDeps deps, LivePageController& controller,
                                             OpenSheet openSheet, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_controller(controller),
      m_openSheet(std::move(openSheet)), m_area(new QWidget(this)), m_blank(new QWidget(m_area)),
      m_dots(new PageDots(controller, this)), m_addButton(new QPushButton(this)),
      m_hintLayer(new HintLayer(this))
{
    setObjectName(QStringLiteral("ControlLayoutListView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_area, 1);
    column->addWidget(m_dots);
    m_area->setObjectName(QStringLiteral("LivePagerArea"));
    auto* areaLayout = new QVBoxLayout(m_area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_blank->setObjectName(QStringLiteral("LiveNoViews"));
    areaLayout->addWidget(m_blank);

    m_addButton->setObjectName(QStringLiteral("LiveAddWidgetButton"));
    m_addButton->setText(QStringLiteral("add"));
    m_addButton->setFont(ui_kit::iconFont(28));
    m_addButton->setFixedSize(kAddButtonSize, kAddButtonSize);
    m_addButton->setCursor(Qt::PointingHandCursor);
    QColor fill = ui_kit::colors::primary;
    fill.setAlpha(200);
    m_addButton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                       " border-radius: 16px; }")
            .arg(fill.name(QColor::HexArgb)));
    auto* shadow = new QGraphicsDropShadowEffect(m_addButton);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 110));
    m_addButton->setGraphicsEffect(shadow);
    connect(m_addButton, &QPushButton::clicked, this, [this] { pressAddButton(); });
    m_hintLayer->hide();

    connect(&m_controller, &LivePageController::positionChanged, this,
            [this](double position) { onPosition(position); });
    connect(&m_controller, &LivePageController::pageChanged, this, [this](int page) {
        if (m_pager && !m_refitting)
            shell::fireAndForget(m_deps.views.setCurrentPage(page));
    });
    m_deps.views.listen(this, [this](const ViewsState& state) { onViewsState(state); });
    m_deps.settings.listen(this, [this](const shell::SettingsState&) { rebuild(); });
    m_deps.status.listen(this, [this](const auto&) { refreshAddButton(); });
    // Attached anew: nothing of the views is known yet.
    m_knownViewCount = 0;
    m_hint = m_deps.appSettings.walkthrough.enabled && !m_deps.appSettings.walkthrough.livePage;
    rebuild();
}

ControlLayoutListView::~ControlLayoutListView() = default;

int ControlLayoutListView::viewCount() const
{
    return static_cast<int>(m_deps.views.getViewsFromRepo().size());
}

void ControlLayoutListView::onViewsState(const ViewsState& state)
{
    const bool deleted = std::holds_alternative<ViewsDeleteSuccessState>(state);
    if (deleted || std::holds_alternative<ViewsReorderSuccessState>(state) ||
        std::holds_alternative<ViewsGetSuccessState>(state)) {
        m_pagerKey = QStringLiteral("pageController") +
                     QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        m_deps.views.clearBoundaryKeys();
    }
    rebuild();
}

QString ControlLayoutListView::pageIdentity(int index) const
{
    return index < viewCount() ? QStringLiteral("view") : QStringLiteral("extra");
}

QWidget* ControlLayoutListView::buildPage(int index, QWidget* parent)
{
    if (index >= viewCount()) {
        auto* extra = new QWidget(parent);
        extra->setObjectName(QStringLiteral("LiveExtraPage"));
        auto* layout = new QVBoxLayout(extra);
        layout->addWidget(makeProgressMark(36, extra), 0, Qt::AlignCenter);
        return extra;
    }
    auto* layout = MultiSplitViewLayout::forView(index, m_deps.views, m_deps.users,
                                                 m_deps.hooks.instrumentView);
    return new LiveViewVisibilityScope(index, layout, m_deps.views.boundaryKeyFor(index), parent);
}

void ControlLayoutListView::rebuild()
{
    const auto& views = m_deps.views.getViewsFromRepo();
    const int n = static_cast<int>(views.size());
    // Known before the pager moves to fit its new pages.
    m_knownViewCount = n;
    m_extraPage = n > 0 && !m_deps.appSettings.appSettings.locked &&
                  m_deps.users.hasPermission(shell::AppPermission::canAddNewLiveView) &&
                  !views.back().isEmpty();
    if (n == 0) {
        if (m_pager) {
            m_pager->hide();
            m_pager->deleteLater();
            m_pager.clear();
        }
        m_blank->show();
    } else {
        if (!m_pager) {
            m_pager = new ViewPager(m_controller, m_area);
            m_area->layout()->addWidget(m_pager);
            m_builtKey = m_pagerKey;
        }
        m_blank->hide();
        m_pager->show();
        m_pager->setSwipeEnabled(
            m_deps.users.hasPermission(shell::AppPermission::canSwitchLiveView));
        // A position the new page count cuts back is no swipe.
        const QScopedValueRollback refitting(m_refitting, true);
        m_pager->setPages(
            n + (m_extraPage ? 1 : 0),
            [this](int index, QWidget* parent) { return buildPage(index, parent); },
            [this](int index) { return pageIdentity(index); });
        if (m_builtKey != m_pagerKey)
            resetPager();
    }
    m_dots->setCount(n);
    m_dots->setTappable(m_deps.users.hasPermission(shell::AppPermission::canSwitchLiveView));
    m_hint = m_deps.appSettings.walkthrough.enabled && !m_deps.appSettings.walkthrough.livePage;
    refreshAddButton();
    refreshHint();
    QPointer<ControlLayoutListView> self(this);
    QTimer::singleShot(0, this, [self] {
        // A swipe under way keeps its pointer: it reports its own page.
        if (self && self->m_pager && self->m_controller.hasClients() &&
            !self->m_pager->isDragging() && !self->m_pager->isSettling())
            self->m_controller.jumpTo(self->m_deps.views.getCurrentPage());
    });
}

void ControlLayoutListView::resetPager()
{
    // A drag in progress keeps its boxes until it ends.
    QPointer<ControlLayoutListView> self(this);
    afterDrag(this, [self] {
        if (!self || !self->m_pager)
            return;
        self->m_builtKey = self->m_pagerKey;
        self->m_pager->reset();
    });
}

void ControlLayoutListView::onPosition(double position)
{
    if (!m_pager || !m_controller.hasClients() || m_refitting)
        return;
    const double last = std::max(0, m_pager->pageCount() - 1);
    const double p = std::clamp(position, 0.0, last);
    const int a = static_cast<int>(p > 0 ? std::floor(p) : std::ceil(p));
    if (a < m_knownViewCount ||
        !m_deps.users.hasPermission(shell::AppPermission::canAddNewLiveView))
        return;
    qDebug().noquote()
        << QStringLiteral("_numberOfViews: %1\tindex: %2").arg(m_knownViewCount).arg(a);
    shell::fireAndForget(m_deps.views.addView());
    // One swipe, one view.
    ++m_knownViewCount;
}

int ControlLayoutListView::addTargetPage() const
{
    const int n = viewCount();
    const double position = m_pager ? m_pager->position() : m_controller.position();
    const int page = static_cast<int>(std::ceil(position));
    // Mid-swipe towards the page for a new view the position is past the last view.
    return std::clamp(page, 0, std::max(0, n - 1));
}

void ControlLayoutListView::pressAddButton()
{
    if (viewCount() == 0 || !m_openSheet)
        return;
    m_openSheet(this, addTargetPage());
}

void ControlLayoutListView::refreshAddButton()
{
    bool shown = !m_deps.appSettings.appSettings.locked &&
                 m_deps.users.hasPermission(shell::AppPermission::canAddWidget) &&
                 m_deps.views.areViewsLocked() == std::optional<bool>(false);
    if (const auto* status =
            m_deps.status.stateAs<connection::DeviceConnectionStatusChangeSuccessState>())
        shown = shown && status->connected;
    m_addButton->setVisible(shown);
    // The button gets a band of its own beside the page dots, so that it covers
    // no part of the lowest tile (its time axis ends there).
    const int band =
        shown ? std::max(0, kAddButtonSize + kAddButtonMargin - m_dots->sizeHint().height()) : 0;
    m_area->layout()->setContentsMargins(0, 0, 0, band);
    placeOverlays();
}

void ControlLayoutListView::refreshHint()
{
    m_hintLayer->setVisible(m_hint);
    if (m_hint && !m_hintBubble) {
        QPointer<ControlLayoutListView> self(this);
        m_hintBubble = new shell::LivePageTooltip(
            Texts::addingNewWidgets, Texts::addingNewWidgetsText,
            [self] {
                if (self)
                    self->dismissHint(true);
            },
            [self] {
                if (self)
                    self->dismissHint(false);
            },
            m_deps.appSettings, m_deps.storage, this);
        m_hintBubble->setObjectName(QStringLiteral("LiveAddWidgetHint"));
        m_hintBubble->show();
    } else if (!m_hint && m_hintBubble) {
        m_hintBubble->hide();
        m_hintBubble->deleteLater();
        m_hintBubble.clear();
    }
    placeOverlays();
}

void ControlLayoutListView::dismissHint(bool done)
{
    if (done) {
        m_deps.appSettings.walkthrough.livePage = true;
        m_deps.storage.writeWalkthrough(m_deps.appSettings.walkthrough);
    }
    m_hint = false;
    refreshHint();
}

void ControlLayoutListView::placeOverlays()
{
    const QRect area = m_area->geometry();
    m_addButton->move(area.right() + 1 - kAddButtonMargin - kAddButtonSize,
                      height() - kAddButtonMargin - kAddButtonSize);
    m_addButton->raise();
    m_hintLayer->setGeometry(rect());
    if (m_hint)
        m_hintLayer->raise();
    if (m_hintBubble) {
        const QSize size = m_hintBubble->sizeHint().boundedTo(this->size());
        const int height = m_hintBubble->heightForWidth(size.width()) > 0
                               ? m_hintBubble->heightForWidth(size.width())
                               : size.height();
        const int x = std::max(0, area.right() + 1 - kAddButtonMargin - size.width());
        const int y = std::max(0, this->height() - kAddButtonMargin - kAddButtonSize - 8 - height);
        m_hintBubble->setGeometry(x, y, size.width(), height);
        m_hintBubble->raise();
    }
}

void ControlLayoutListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The area's geometry is set by the layout after this event.
    QTimer::singleShot(0, this, [this] { placeOverlays(); });
    placeOverlays();
}

} // namespace live_views
