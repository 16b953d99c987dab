// The channel grid's editors end to end: a cell of the grid over the real
// bridge, plug-in and bench opens the property list's own edit dialog, which
// writes the device, and the reloaded row shows the new value.

#include "config_bench.h"

#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <quorvane/testing/widget_grab.h>
#include <quorvane_m/component_grid/component_grid_bloc.h>
#include <quorvane_m/component_grid/grid_table_model.h>
#include <quorvane_m/property_editing/value_editors.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/theme.h>

namespace config {
namespace {

using testing::bench;
using testing::ConfigBench;

const auto* const g_gridEditorsEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::ConfigBenchEnvironment);

class GridEditorsRoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ui_kit::applyDarkTheme(*qApp); }

    void SetUp() override { ASSERT_TRUE(bench().started); }

    int columnOf(component_grid::ComponentGrid& grid, const QString& column)
    {
        for (int c = 1; c < grid.model().columnCount(); ++c)
            if (grid.model().columnName(c) == column)
                return c;
        return -1;
    }
    QString text(component_grid::ComponentGrid& grid, int row, const QString& column)
    {
        return grid.model()
            .data(grid.model().index(row, columnOf(grid, column)), Qt::DisplayRole)
            .toString();
    }
    ui_kit::ModalOverlay* overlay()
    {
        for (auto* open : m_window.findChildren<ui_kit::ModalOverlay*>())
            if (!open->isFinished())
                return open;
        return nullptr;
    }

    QWidget m_window;
};

TEST_F(GridEditorsRoadTest, AnIntegerCellGoesThroughTheIntegerDialogAndItsRowShowsTheNewValue)
{
    ConfigBench& b = bench();
    b.connectTo(testing::kQuenby);
    ASSERT_TRUE(b.connectBloc.isConnected());
    m_window.resize(1280, 760);
    auto* grid = qobject_cast<component_grid::ComponentGrid*>(
        b.deps().makeGrid(&m_window, QString(), false, false));
    ASSERT_NE(grid, nullptr);
    grid->resize(1280, 760);
    m_window.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return grid->gridBloc().holds<component_grid::ComponentGridLoadSuccessState>(); },
        20000));
    const QString range = QStringLiteral("/Amplifier/Range");
    const int column = columnOf(*grid, range);
    ASSERT_GT(column, 0);
    ASSERT_EQ(text(*grid, 0, range), "10 V ");

    auto task = grid->tapCell(0, column);
    ASSERT_NE(overlay(), nullptr) << "the integer dialog is open";
    auto* choice =
        overlay()->findChild<QRadioButton*>(QString(property_editing::editor_names::choice) + "1");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->text(), "1 V");
    testing_support::grabWidgetToPng(m_window, "grid_integer_dialog");
    choice->click();
    overlay()->findChild<QPushButton*>(property_editing::editor_names::ok)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(*grid, 0, range) == "1 V "; }, 20000))
        << text(*grid, 0, range).toStdString();

    const QString amplifier =
        b.devices.device()->id.value_or(QString()) + QStringLiteral("/IO/AI0/Frontend/Amplifier");
    b.run([](ConfigBench& b, QString path) -> QCoro::Task<> {
        co_await b.repository.setProperty(path, QStringLiteral("Range"), QStringLiteral("0"));
    }(b, amplifier.split('/').mid(2).join('/')));
}

} // namespace
} // namespace config
