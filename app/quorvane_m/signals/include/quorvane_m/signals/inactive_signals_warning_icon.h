#pragma once

// The small amber warning sign beside a channel with unexpectedly inactive
// signals; its tooltip names them.

#include <QLabel>
#include <QStringList>

namespace bridge {
struct TreeNode;
}

namespace signals_feature {

// The node's "ComponentStatus" reads "Error" (exactly), or that of a function
// block in its subtree does; other child lists are not searched.
bool componentSubtreeHasError(const bridge::TreeNode& node);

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
