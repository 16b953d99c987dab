#include "quorvane_m/component_views/fb_signal_list.h"

#include "quorvane/instruments/legend_item.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace component_views {

namespace detail {

QString placeholderName(const QString& id)
{
    const QStringList segments = id.split(QLatin1Char('/'));
    return segments.size() < 3 ? id : segments.at(segments.size() - 3);
}

common::SignalInfo placeholderSignal(const QString& id)
{
    common::SignalInfo info;
    info.id = id.toStdString();
    info.name = placeholderName(id).toStdString();
    info.color = 0xFFFFFFFF;
    info.delta = 1;
    return info;
}

std::pair<SignalInfos, SignalInfos> signalDiff(const SignalInfos& rows, const SignalInfos& returned)
{
    const auto holds = [](const SignalInfos& list, const common::SignalInfo& info) {
        return std::any_of(list.begin(), list.end(),
                           [&](const common::SignalInfo& other) { return other.id == info.id; });
    };
    std::pair<SignalInfos, SignalInfos> diff;
    for (const auto& info : returned)
        if (!holds(rows, info))
            diff.first.push_back(info);
    for (const auto& info : rows)
        if (!holds(returned, info))
            diff.second.push_back(info);
    return diff;
}

int signalListHeight(int rows)
{
    return std::min(rows * FBSignalList::kRowHeight, FBSignalList::kMaxListHeight);
}

} // namespace detail

FBSignalList::FBSignalList(FBSignalListDeps deps, FBSignalListInputs inputs, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_inputs(std::move(inputs))
{
    setObjectName("FBSignalList");
    const auto catalogue = m_deps.catalogue.signalList();
    for (const auto& id : m_inputs.assignedIds) {
        const auto found =
            std::find_if(catalogue.begin(), catalogue.end(), [&](const common::SignalInfo& info) {
                return info.id == id.toStdString();
            });
        m_rows.push_back(found != catalogue.end() ? *found : detail::placeholderSignal(id));
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_list = new QScrollArea(this);
    m_list->setObjectName("FBSignalListRows");
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFixedHeight(detail::signalListHeight(int(m_rows.size())));
    m_list->setStyleSheet(
        QStringLiteral("QScrollArea, #FBSignalListContent { background: black; }"));
    auto* content = new QWidget();
    content->setObjectName("FBSignalListContent");
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const auto& info : m_rows) {
        const QString id = QString::fromStdString(info.id);
        const QStringList faults = m_inputs.faults.value(QStringLiteral("/quorvanem/") + id);
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("signal_row_") + id);
        row->setFixedHeight(kRowHeight);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 2, 4, 2);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto* title = new instruments::LegendItem(
            instruments::argbColor(info.color), QString::fromStdString(info.nameWithDevice()),
            faults.isEmpty() ? ui_kit::colors::white : ui_kit::colors::red,
            instruments::LegendColorShape::circle, row);
        title->setObjectName("SignalRowTitle");
        texts->addWidget(title);
        if (!faults.isEmpty()) {
            auto* subtitle = new QLabel(faults.join(QStringLiteral(", ")), row);
            subtitle->setObjectName("SignalRowFaults");
            subtitle->setStyleSheet(
                QStringLiteral("color: %1; font-size: 14px; background: transparent")
                    .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
            texts->addWidget(subtitle);
        }
        line->addLayout(texts, 1);
        if (!m_inputs.readOnly) {
            auto* remove = new QToolButton(row);
            remove->setObjectName(QStringLiteral("remove_") + id);
            remove->setText(QStringLiteral("remove_circle_outline"));
            remove->setFont(ui_kit::iconFont(24));
            remove->setAutoRaise(true);
            remove->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
            remove->setStyleSheet(QStringLiteral("color: white; background: transparent"));
            connect(remove, &QToolButton::clicked, this, [this, info] {
                if (m_inputs.onRemove)
                    m_inputs.onRemove(info);
            });
            line->addWidget(remove);
        }
        rows->addWidget(row);
    }
    rows->addStretch(1);
    m_list->setWidget(content);
    column->addWidget(m_list);

    if (!m_inputs.readOnly) {
        m_add = new QPushButton(QStringLiteral("+  ") + shell::AppLocalizations::addSignals, this);
        m_add->setObjectName("add_signals_button");
        m_add->setMinimumHeight(ui_kit::kTouchTarget);
        m_add->setStyleSheet(
            QStringLiteral("QPushButton { color: white; font-size: 16px; background: transparent; "
                           "border: 1px solid #607D8B; border-radius: 10px; padding: 0 16px; }"));
        connect(m_add, &QPushButton::clicked, this, [this] {
            common::runDetached(addSignals(),
                                [](const std::exception_ptr& error) { shell::logError(error); });
        });
        column->addWidget(m_add, 0, Qt::AlignLeft);
    }
}

QCoro::Task<> FBSignalList::addSignals()
{
    QPointer<FBSignalList> self(this);
    m_deps.signalsBloc.add(signals_feature::FilterSignalsByUsedEvent{});
    signals_page::SignalsPageOptions options;
    options.maximum = 10000;
    options.initialSelection = m_rows;
    options.noSelectedSignal = true;
    options.canSelectAll = m_inputs.storingMode;
    std::optional<SignalInfos> chosen;
    if (m_deps.pickSignals) {
        chosen = co_await m_deps.pickSignals(this, options);
    } else if (auto* stack = ui_kit::NavigationStack::rootOf(this)) {
        const auto answer =
            co_await signals_page::SignalsPage::open(*stack, m_deps.signalsBloc, options);
        if (answer)
            chosen = SignalInfos(answer->begin(), answer->end());
    }
    if (!self || !chosen)
        co_return;
    const auto [added, removed] = detail::signalDiff(self->m_rows, *chosen);
    if (self->m_inputs.onChange)
        self->m_inputs.onChange(added, removed);
}

} // namespace component_views
