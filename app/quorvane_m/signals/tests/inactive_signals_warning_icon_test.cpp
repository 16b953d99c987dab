/*
 * Checks the inactive-signals icon and the search for an error status in a component tree. The
 * icon tests compare the tooltip text and size, then grab the icon in a dark row and its shown
 * tooltip as images. The tree tests build small nodes with withStatus and ask
 * componentSubtreeHasError which branches it follows.
 */
#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/signals/inactive_signals_warning_icon.h"
#include "quorvanem/bridge/daq_types.h"
#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

using signals_feature::InactiveSignalsWarningIcon;

TEST(InactiveSignalsWarningIcon, TheTooltipNamesFiveAndCountsTheRest)
{
    struct Case
    {
        QStringList names;
        QString message;
    };
    // Five names are written out and the remainder becomes a count: seven names give 7 - 5 = 2,
    // hence "+2", while exactly five get no suffix.
    const std::vector<Case> cases{
        {{"A", "B", "C", "D", "E", "F", "G"}, "Inactive signals: A, B, C, D, E, +2"},
        {{"A", "B", "C", "D", "E"}, "Inactive signals: A, B, C, D, E"},
        {{"AI0"}, "Inactive signals: AI0"},
    };
    for (const auto& c : cases) {
        InactiveSignalsWarningIcon icon(c.names, 18);
        EXPECT_EQ(icon.toolTip(), c.message);
        EXPECT_EQ(icon.size(), QSize(18, 18));
    }
}

TEST(InactiveSignalsWarningIcon, GrabOfTheSignBesideAChannelAndItsTooltip)
{
    ui_kit::applyDarkTheme(*qApp);
    QWidget row;
    row.setStyleSheet("background: #1E1E1E;");
    auto* layout = new QHBoxLayout(&row);
    auto* icon = new InactiveSignalsWarningIcon({"A", "B", "C", "D", "E", "F", "G"}, 18, &row);
    layout->addWidget(icon);
    layout->addWidget(new QLabel("AI 1", &row));
    layout->addStretch();
    row.resize(200, 40);
    row.show();
    EXPECT_FALSE(testing_support::grabWidgetToPng(row, "inactive_signals_warning_icon").isEmpty());

    QToolTip::showText(icon->mapToGlobal(QPoint(9, 9)), icon->toolTip(), icon);
    QWidget* tip = nullptr;
    // QTipLabel is a class private to Qt, so the tooltip can't be reached by type and is picked
    // from the top-level widgets by class name.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = widget;
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(
        testing_support::grabWidgetToPng(*tip, "inactive_signals_warning_tooltip").isEmpty());
    QToolTip::hideText();
}

} // namespace

namespace {

// The status is stored either as an enumeration value or as a plain string, so that a test can
// show both forms are read.
bridge::TreeNode withStatus(const QString& value, bool asEnumeration = true)
{
    bridge::TreeNode node;
    bridge::DaqDictionary::Entries entries;
    bridge::DaqTypePtr status;
    if (asEnumeration)
        status = std::make_shared<bridge::DaqEnumeration>(bridge::DaqEnumeration::Enumerators{},
                                                          value, "ComponentStatusType");
    else
        status = std::make_shared<bridge::DaqString>(value);
    entries.insert_or_assign(common::Json("ComponentStatus"), status);
    node.statuses = std::make_shared<bridge::DaqDictionary>(std::move(entries));
    return node;
}

TEST(ComponentSubtreeHasError, LooksThroughFunctionBlocksOnly)
{
    // The error lies two levels down, below a root that says "Ok" and a middle node with no
    // statuses, so neither may end the search.
    bridge::TreeNode deep = withStatus("Ok");
    bridge::TreeNode middle;
    middle.functionBlocks.push_back(withStatus("Error"));
    deep.functionBlocks.push_back(middle);
    EXPECT_TRUE(signals_feature::componentSubtreeHasError(deep));

    EXPECT_TRUE(signals_feature::componentSubtreeHasError(withStatus("Error", false)));
    // The status text is compared with its case: "error" doesn't count as "Error".
    EXPECT_FALSE(signals_feature::componentSubtreeHasError(withStatus("error")));
    // Errors below children or input ports must not mark the node, since the search descends
    // through functionBlocks.
    bridge::TreeNode viaChildren;
    viaChildren.children.push_back(withStatus("Error"));
    viaChildren.inputPorts.push_back(withStatus("Error"));
    EXPECT_FALSE(signals_feature::componentSubtreeHasError(viaChildren));
    EXPECT_FALSE(signals_feature::componentSubtreeHasError(bridge::TreeNode{}));
}

} // namespace
