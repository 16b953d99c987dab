/*
 * Feeds and draws the warning about inactive signals. aiChannelsQuery() returns a query that reads
 * the channels tagged "AI" through the bridge and flattens each tree node into a plain record with
 * its own active flag and those of its output signals. It filters nothing out, so picking the
 * inactive ones is left to whoever runs the query. The icon gets a finished list of names and puts
 * a shortened form of it into its tooltip.
 */
#include "quorvane_m/signals/inactive_signals_warning_icon.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/bridge/daq_types.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/bridge/value_name.h"
#include "quorvanem/ui_kit/theme.h"

#include <cmath>

namespace signals_feature {

namespace {
constexpr int kShownNames = 5;
const QColor kAmber = QColor::fromRgba(0xFFFFC107);
} // namespace

bool componentSubtreeHasError(const bridge::TreeNode& node)
{
    if (node.statuses) {
        if (const auto status = node.statuses->find(QStringLiteral("ComponentStatus"));
            status && bridge::valueName(*status) == QLatin1String("Error"))
            return true;
    }
    // Depth first through the nested function blocks; a node without statuses still has its blocks
    // checked.
    for (const auto& block : node.functionBlocks) {
        if (componentSubtreeHasError(block))
            return true;
    }
    return false;
}

InactiveSignalsChannel inactiveSignalsChannel(const bridge::TreeNode& node)
{
    InactiveSignalsChannel channel;
    channel.name = node.name.toStdString();
    channel.globalId = node.globalId.toStdString();
    channel.active = node.active;
    // Engaged even when the node has no output signals, so such a channel carries an empty list
    // rather than none.
    auto& signalNodes = channel.signalNodes.emplace();
    for (const auto& signal : node.outputSignals)
        signalNodes.push_back({signal.name.toStdString(), signal.active});
    return channel;
}

InstanceTagChannelsQuery aiChannelsQuery(bridge::OpenDAQFlutter& facade)
{
    // The facade is captured by reference and must outlive the returned query.
    return [&facade]() -> QCoro::Task<std::vector<InactiveSignalsChannel>> {
        auto query = facade.getInstanceTagChannels(QStringLiteral("AI"));
        const bridge::TreeNodeList nodes = co_await std::move(query);
        std::vector<InactiveSignalsChannel> channels;
        channels.reserve(static_cast<std::size_t>(nodes.size()));
        for (const auto& node : nodes)
            channels.push_back(inactiveSignalsChannel(node));
        co_return channels;
    };
}

QString InactiveSignalsWarningIcon::namesText(const QStringList& names)
{
    if (names.size() <= kShownNames)
        return names.join(", ");
    // Seven names a to g give "a, b, c, d, e, +2".
    return names.mid(0, kShownNames).join(", ") + ", +" +
           QString::number(names.size() - kShownNames);
}

QString InactiveSignalsWarningIcon::message(const QStringList& names)
{
    return shell::AppLocalizations::inactive_signals_warning(namesText(names));
}

InactiveSignalsWarningIcon::InactiveSignalsWarningIcon(QStringList names, double size,
                                                       QWidget* parent)
    : QLabel(QStringLiteral("warning"), parent), m_names(std::move(names))
{
    // A size of 0.4 rounds to 0 and is raised to 1, so the font and the fixed size stay positive.
    const int pixels = std::max(1, int(std::lround(size)));
    setFont(ui_kit::iconFont(pixels));
    setFixedSize(pixels, pixels);
    setAlignment(Qt::AlignCenter);
    // By name, so that the tooltip keeps the theme's colours.
    setObjectName(QStringLiteral("InactiveSignalsWarningIcon"));
    setStyleSheet("#InactiveSignalsWarningIcon { color: " + kAmber.name() +
                  "; background: transparent; }");
    setToolTip(message(m_names));
}

} // namespace signals_feature
