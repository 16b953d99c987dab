#include "quorvane_m/live_views/views_page.h"

#include "live_texts.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/ui_kit/bar_title.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/text_controller.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace live_views {

namespace {

QToolButton* smallIconButton(const QString& glyph, const QString& name, const QColor& color,
                             QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setFont(ui_kit::iconFont(20));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }")
                              .arg(color.name(QColor::HexArgb)));
    return button;
}

} // namespace

// --- ViewsPageList

ViewsPageList::ViewsPageList(int rowHeight, QWidget* parent)
    : QWidget(parent), m_rowHeight(rowHeight)
{
    setObjectName(QStringLiteral("ViewsPageList"));
}

void ViewsPageList::setRows(std::vector<QWidget*> rows, std::vector<QWidget*> handles)
{
    for (auto& row : m_rows) {
        if (row) {
            row->hide();
            row->deleteLater();
        }
    }
    m_rows.clear();
    m_handles.clear();
    m_dragged.reset();
    for (QWidget* row : rows) {
        row->setParent(this);
        row->show();
        m_rows.emplace_back(row);
    }
    for (QWidget* handle : handles) {
        handle->installEventFilter(this);
        m_handles.emplace_back(handle);
    }
    updateGeometry();
    resize(width(), sizeHint().height());
    place();
}

QSize ViewsPageList::sizeHint() const
{
    return {0, static_cast<int>(m_rows.size()) * m_rowHeight};
}

int ViewsPageList::gapAt(int y) const
{
    const int count = static_cast<int>(m_rows.size());
    return std::clamp((y + m_rowHeight / 2) / m_rowHeight, 0, count);
}

void ViewsPageList::place()
{
    const int count = static_cast<int>(m_rows.size());
    // Where the lifted row would land makes room; the others keep their order.
    std::optional<int> gap;
    if (m_dragged)
        gap = gapAt(m_dragY - m_grabOffset);
    int slot = 0;
    for (int index = 0; index < count; ++index) {
        QWidget* row = m_rows[static_cast<std::size_t>(index)];
        if (!row)
            continue;
        if (m_dragged && index == *m_dragged) {
            row->setGeometry(0, m_dragY - m_grabOffset, width(), m_rowHeight);
            row->raise();
            continue;
        }
        if (gap && slot == *gap - (*gap > *m_dragged ? 1 : 0))
            ++slot;
        row->setGeometry(0, slot * m_rowHeight, width(), m_rowHeight);
        ++slot;
    }
}

bool ViewsPageList::eventFilter(QObject* watched, QEvent* event)
{
    const auto found = std::find(m_handles.begin(), m_handles.end(), watched);
    if (found == m_handles.end())
        return false;
    const int index = static_cast<int>(found - m_handles.begin());
    auto* handle = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint at = handle->mapTo(this, mouse->position().toPoint());
        m_dragged = index;
        m_grabOffset = at.y() - index * m_rowHeight;
        m_dragY = at.y();
        place();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragged)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_dragY = handle->mapTo(this, mouse->position().toPoint()).y();
        place();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragged)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_dragY = handle->mapTo(this, mouse->position().toPoint()).y();
        const int from = *m_dragged;
        const int gap = gapAt(m_dragY - m_grabOffset);
        m_dragged.reset();
        place();
        // Dropped where it was: no move.
        if (gap != from && gap != from + 1)
            Q_EMIT moved(from, gap);
        return true;
    }
    default:
        return false;
    }
}

void ViewsPageList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// --- ViewsPage

ViewsPage::ViewsPage(LiveDeps deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_title(nullptr), m_scroll(new QScrollArea),
      m_list(new ViewsPageList(kRowHeight))
{
    setObjectName(QStringLiteral("ViewsPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#ViewsPage { background: %1; }").arg(ui_kit::colors::background.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("viewsPageBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#viewsPageBar { background: %1; }").arg(ui_kit::colors::bar.name()));
    bar->setFixedHeight(60);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    auto* back = smallIconButton(QStringLiteral("arrow_back"), QStringLiteral("backButton"),
                                 ui_kit::colors::white, bar);
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* stack = ui_kit::NavigationStack::of(this))
            stack->pop();
    });
    row->addWidget(back);
    m_title = ui_kit::addBarTitle(row, Texts::views, bar);
    column->addWidget(bar);

    m_scroll->setParent(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 8, 0, 8);
    holderColumn->addWidget(m_list);
    holderColumn->addStretch(1);
    m_scroll->setWidget(holder);
    column->addWidget(m_scroll, 1);

    connect(m_list, &ViewsPageList::moved, this, [this](int from, int gap) { moveRow(from, gap); });
    m_deps.views.listen(this, [this](const ViewsState&) { rebuild(); });
    rebuild();
}

void ViewsPage::rebuild()
{
    const auto& views = m_deps.views.getViewsFromRepo();
    const bool canRename = m_deps.users.hasPermission(shell::AppPermission::canRenameLiveView);
    const bool canRemove =
        m_deps.users.hasPermission(shell::AppPermission::canRemoveLiveView) && views.size() > 1;
    std::vector<QWidget*> rows;
    std::vector<QWidget*> handles;
    for (std::size_t i = 0; i < views.size(); ++i) {
        const int index = static_cast<int>(i);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("viewsPageRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(
            QStringLiteral("#viewsPageRow { background: %1; border-bottom: 1px solid %2; }")
                .arg(ui_kit::colors::surface.name(),
                     ui_kit::colors::divider.name(QColor::HexArgb)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 0, 8, 0);
        auto* handle = new QLabel(QStringLiteral("drag_handle"), row);
        handle->setObjectName(QStringLiteral("viewsPageHandle"));
        handle->setFont(ui_kit::iconFont(24));
        handle->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
        handle->setAlignment(Qt::AlignCenter);
        handle->setCursor(Qt::SizeVerCursor);
        line->addWidget(handle);
        handles.push_back(handle);
        auto* name = new QLabel(views[i].name(), row);
        name->setObjectName(QStringLiteral("viewsPageName"));
        QFont font = name->font();
        font.setPixelSize(18);
        name->setFont(font);
        line->addWidget(name);
        if (canRename) {
            auto* rename =
                smallIconButton(QStringLiteral("edit"), QStringLiteral("viewsPageRename"),
                                ui_kit::colors::white, row);
            connect(rename, &QToolButton::clicked, this, [this, index] { renameRow(index); });
            line->addWidget(rename);
        }
        line->addStretch(1);
        if (canRemove) {
            auto* remove =
                smallIconButton(QStringLiteral("delete"), QStringLiteral("viewsPageDelete"),
                                ui_kit::colors::red, row);
            connect(remove, &QToolButton::clicked, this, [this, index] { deleteRow(index); });
            line->addWidget(remove);
        }
        rows.push_back(row);
    }
    m_list->setRows(std::move(rows), std::move(handles));
}

int ViewsPage::rowCount() const
{
    return static_cast<int>(m_list->rows().size());
}

QWidget* ViewsPage::row(int index) const
{
    const auto& rows = m_list->rows();
    return index >= 0 && index < static_cast<int>(rows.size())
               ? rows[static_cast<std::size_t>(index)].data()
               : nullptr;
}

QWidget* ViewsPage::handle(int index) const
{
    const auto& handles = m_list->handles();
    return index >= 0 && index < static_cast<int>(handles.size())
               ? handles[static_cast<std::size_t>(index)].data()
               : nullptr;
}

QToolButton* ViewsPage::renameButton(int index) const
{
    auto* shown = row(index);
    return shown ? shown->findChild<QToolButton*>(QStringLiteral("viewsPageRename")) : nullptr;
}

QToolButton* ViewsPage::deleteButton(int index) const
{
    auto* shown = row(index);
    return shown ? shown->findChild<QToolButton*>(QStringLiteral("viewsPageDelete")) : nullptr;
}

QString ViewsPage::rowName(int index) const
{
    auto* shown = row(index);
    auto* name = shown ? shown->findChild<QLabel*>(QStringLiteral("viewsPageName")) : nullptr;
    return name ? name->text() : QString();
}

void ViewsPage::moveRow(int from, int gap)
{
    shell::fireAndForget(m_deps.views.changeViewPosition(from, gap));
}

void ViewsPage::renameRow(int index)
{
    const auto& views = m_deps.views.getViewsFromRepo();
    if (index < 0 || static_cast<std::size_t>(index) >= views.size())
        return;
    auto* text = new ui_kit::TextController(views[static_cast<std::size_t>(index)].name(), this);
    QPointer<ViewsCubit> cubit(&m_deps.views);
    QPointer<ui_kit::TextController> guard(text);
    shell::fireAndForget([](QPointer<QWidget> screen, QPointer<ViewsCubit> cubit,
                            QPointer<ui_kit::TextController> text, int index) -> QCoro::Task<> {
        std::function<void()> onConfirm = [cubit, text, index] {
            if (cubit && text)
                shell::fireAndForget(cubit->renameView(index, text->text()));
        };
        const ui_kit::TextValidator validator;
        const ui_kit::TextInputOptions options;
        co_await ui_kit::showTextInputNotification(screen, Texts::renameView, text,
                                                   std::move(onConfirm), validator, options);
        if (text)
            text->deleteLater();
    }(this, cubit, guard, index));
}

void ViewsPage::deleteRow(int index)
{
    const auto& views = m_deps.views.getViewsFromRepo();
    if (index < 0 || static_cast<std::size_t>(index) >= views.size())
        return;
    QPointer<ViewsCubit> cubit(&m_deps.views);
    shell::fireAndForget(ui_kit::showConfirmationNotification(
        this, Texts::delete_view_title(views[static_cast<std::size_t>(index)].name()),
        [cubit, index] {
            if (cubit)
                shell::fireAndForget(cubit->deleteView(index));
        },
        Texts::thisOperationIsIrreversible));
}

} // namespace live_views
