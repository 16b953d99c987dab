#pragma once

// The small amber warning sign beside a channel with unexpectedly inactive
// signals; its tooltip names them.

#include "quorvane_m/signals/inactive_ai_signals_cubit.h"

#include <QLabel>
#include <QStringList>

namespace bridge {
class OpenDAQFlutter;
struct TreeNode;
} // namespace bridge

namespace signals_feature {

// The node's "ComponentStatus" reads "Error" (exactly), or that of a function
// block in its subtree does; other child lists are not searched.
bool componentSubtreeHasError(const bridge::TreeNode& node);

// What the warnings read of a channel node: its name, id, active flag and its
// output signals (a node read from the device always carries that list).
InactiveSignalsChannel inactiveSignalsChannel(const bridge::TreeNode& node);
// The warnings' query over the bridge: the instance's channels tagged "AI".
InstanceTagChannelsQuery aiChannelsQuery(bridge::OpenDAQFlutter& facade);

class InactiveSignalsWarningIcon : public QLabel
{
    Q_OBJECT

public:
    InactiveSignalsWarningIcon(QStringList names, double size, QWidget* parent = nullptr);

    // At most five names joined with ", ", then ", +" and the number of the rest.
    static QString namesText(const QStringList& names);
    // "Inactive signals: " and the names text.
    static QString message(const QStringList& names);

    const QStringList& names() const { return m_names; }

private:
    QStringList m_names;
};

} // namespace signals_feature
