// The component grid over the simulated QV-1001 (its analog inputs with live
// values, its counters), and the grid's two choosers.

#include "gallery_bench.h"
#include "quorvane_m/component_grid/component_grid.h"
#include "quorvane_m/component_grid/component_grid_bloc.h"
#include "quorvane_m/component_grid/grid_dialogs.h"
#include "quorvane_m/component_grid/grid_services.h"
#include "quorvane_m/gallery/scenario_registry.h"

#include <QVBoxLayout>

namespace gallery {

namespace {

using namespace component_grid;

// The configuration pages' editors stand behind the grid's cells; the gallery
// only shows the grid, so every editor answers nothing.
class NoGridEditors final : public GridEditors
{
public:
    // Finishes at once with an empty optional and opens no dialog, so an edit started from a cell
    // brings back no value.
    QCoro::Task<std::optional<std::int64_t>> intDialog(EditorTarget) override { co_return {}; }
    QCoro::Task<std::optional<double>> floatDialog(EditorTarget) override { co_return {}; }
    QCoro::Task<std::optional<std::pair<QString, bool>>> stringDialog(EditorTarget, bool) override
    {
        co_return {};
    }
    QCoro::Task<std::optional<common::Json>> structDialog(EditorTarget) override { co_return {}; }
    QCoro::Task<std::optional<common::Json>> listDialog(EditorTarget) override { co_return {}; }
    QCoro::Task<std::optional<common::Json>> dictDialog(EditorTarget) override { co_return {}; }
    QCoro::Task<> funcDialog(EditorTarget) override { co_return; }
    QCoro::Task<> procDialog(EditorTarget) override { co_return; }
    QCoro::Task<std::optional<std::pair<QString, bool>>>
    attributeStringDialog(QWidget*, QString, QString, bridge::TreeNode, bool) override
    {
        co_return {};
    }
    // The std::function is dropped uncalled, so no colour reaches the caller through it, and the
    // empty optional brings none back.
    QCoro::Task<std::optional<bool>> colorPicker(QWidget*, QColor, std::function<void(QColor)>,
                                                 bool) override
    {
        co_return {};
    }
    QCoro::Task<std::optional<std::vector<common::SignalInfo>>> chooseSignal(QWidget*) override
    {
        co_return {};
    }
    void openComponentPage(QWidget*, QString) override {}
    void showCallableResult(QWidget*, QString, QString) override {}
    void showCallableResultDialog(QWidget*, QString, QString) override {}
    // The property is not looked at: whatever callable the grid asks about, the answer is false.
    bool isConstCallable(const bridge::NodeProperty&) const override { return false; }
    std::unique_ptr<ComponentWatch> makeComponentWatch(QString) override
    {
        // A plain base object rather than null, so the caller receives a watch it can hold and
        // call.
        return std::make_unique<ComponentWatch>();
    }
};

// A grid page and what it runs on; the grid goes before its calls and editors.
class GridScenarioPage : public QWidget
{
public:
    // Builds the grid from the members declared before it. Initialisation follows declaration
    // order, so m_editors and m_calls exist when the grid's dependencies are put together; the
    // grid is a child of this page and fills it through a layout without margins.
    GridScenarioPage()
        : m_calls(repositoryGridCalls(bench().repository, bench().merger)),
          m_grid(
              new ComponentGrid(ComponentGridDeps{*m_calls, bench().storage, bench().devices,
                                                  []() -> const std::vector<common::SignalInfo>& {
                                                      // The lambda spells out its reference return type; a
                                                      // deduced one would be a value and would copy the
                                                      // whole list on each call.
                                                      return bench().signalStore.signalList();
                                                  },
                                                  m_editors},
                                QString(), false, false, this))
    {
        setObjectName("GalleryPage");
        // The id selector keeps the dark background on this page; a bare background rule would
        // pass down to the child widgets as well.
        setStyleSheet("#GalleryPage { background: #121212; }");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_grid);
        resize(1280, 720);
    }
    // Left to the QWidget destructor, the child grid would be deleted after m_calls and m_editors,
    // since members go before the base class. Deleting it here takes it out of the child list
    // first.
    ~GridScenarioPage() override { delete m_grid; }

    ComponentGrid& grid() { return *m_grid; }

    // Waits until the grid's bloc holds the success state. A failed load does not count as loaded.
    bool waitForLoad()
    {
        return GalleryBench::waitFor(
            [this] { return m_grid->gridBloc().holds<ComponentGridLoadSuccessState>(); });
    }

private:
    NoGridEditors m_editors;
    std::unique_ptr<GridDeviceCalls> m_calls;
    ComponentGrid* m_grid;
};

std::unique_ptr<GridScenarioPage> loadedGrid()
{
    // The device is connected before the page is made, so the grid's first load already has a
    // device to read.
    bench().connectQuenby();
    auto page = std::make_unique<GridScenarioPage>();
    page->show();
    page->waitForLoad();
    return page;
}

} // namespace

void registerComponentGridScenarios(ScenarioRegistry& registry)
{
    registry.add("component_grid_ai", [] {
        auto page = loadedGrid();
        page->grid().updateValueVisibility();
        return page;
    });
    registry.add("component_grid_counters", [] {
        auto page = loadedGrid();
        page->grid().chooseTag(ComponentTag::cnt);
        page->waitForLoad();
        return page;
    });
    registry.add("component_grid_column_dialog", [] {
        const auto page = loadedGrid();
        auto dialog = std::make_unique<ColumnDialog>(page->grid().repository().dataGrid);
        dialog->resize(480, 640);
        return dialog;
    });
    registry.add("component_grid_device_dialog", [] {
        // The gateway's two members, the second one chosen.
        const QMap<QString, QString> members{{"/QV-GW01/Dev/QV-2001", "Granvelt G1"},
                                             {"/QV-GW01/Dev/QV-2002", "Granvelt G2"}};
        // The chosen entry is given by its key in the map, the device path, not by its label: here
        // the path ending in QV-2002, whose label is Granvelt G2.
        auto dialog = std::make_unique<DeviceDialog>(members, QStringList{"/QV-GW01/Dev/QV-2002"});
        dialog->resize(420, 360);
        return dialog;
    });
}

} // namespace gallery
