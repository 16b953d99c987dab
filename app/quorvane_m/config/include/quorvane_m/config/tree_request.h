#pragma once

// One component-tree read that every drawing shares: a task can be awaited
// only once, so the read's outcome (pending, the tree or the error) is kept
// here for any number of readers.

#include "quorvanem/bridge/detail/completion.h"
#include "quorvanem/bridge/tree_node.h"

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace config {

class TreeRequest
{
public:
    // Starts awaiting `read` at once.
    static std::shared_ptr<TreeRequest> start(QCoro::Task<bridge::TreeNode> read);

    bool isPending() const { return !m_result->isCompleted(); }
    // The tree once the read has succeeded; null while pending or after a failure.
    const bridge::TreeNode* tree() const { return m_tree->has_value() ? &**m_tree : nullptr; }
    // The tree, or the read's error, once it has ended.
    QCoro::Task<bridge::TreeNode> wait() const;

private:
    TreeRequest() = default;

    std::shared_ptr<bridge::detail::Completion<bridge::TreeNode>> m_result =
        std::make_shared<bridge::detail::Completion<bridge::TreeNode>>();
    std::shared_ptr<std::optional<bridge::TreeNode>> m_tree =
        std::make_shared<std::optional<bridge::TreeNode>>();
};

// The id, "|", then "<channel id>=<channel name>" per channel in the map's
// order, joined by ",".
template <typename ChannelMap>
QString treeCacheKey(const QString& id, const ChannelMap& channels)
{
    QString key = id + QLatin1Char('|');
    bool first = true;
    for (const auto& [channelId, name] : channels) {
        if (!first)
            key += QLatin1Char(',');
        first = false;
        key += channelId + QLatin1Char('=') + name;
    }
    return key;
}

} // namespace config
