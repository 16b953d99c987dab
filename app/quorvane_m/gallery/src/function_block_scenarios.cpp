// The function block selection over the gallery's connection to the
// simulated Quenby: the types QV-1001 offers, pushed at 480 px with its
// title bar, and embedded as the configuration page's pane shows it.

#include "gallery_connection.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/function_blocks/select_function_block_page.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvanem/common/run_to_end.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace gallery {

namespace {

// The same address as GalleryBench::kQuenby, the device with the serial number QV-1001.
const QString kSelectionDevice = QStringLiteral("daq.nd://127.0.0.1:7420");

// Keeps the store and the holder of the types for as long as the page shows.
class SelectionHolder : public QWidget
{
public:
    explicit SelectionHolder(connection::OpenDAQRepository& repository)
        : m_repository(repository), m_cubit(m_repository)
    {}
    // The page inside refers to the cubit, yet QWidget's own destructor would delete child widgets
    // only after this class's members are gone. Deleting them here first keeps the cubit alive
    // until its last user has ended; only then is it closed.
    ~SelectionHolder() override
    {
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        m_cubit.close();
    }

    function_blocks::FunctionBlockCubit& cubit() { return m_cubit; }

private:
    // Must stay declared before the cubit, which is built from it and has to be destroyed first.
    function_blocks::FunctionBlockRepository m_repository;
    function_blocks::FunctionBlockCubit m_cubit;
};

std::unique_ptr<QWidget> selection(int width, bool embedded, const QString& search)
{
    GalleryConnection c = galleryConnection();
    // A connection that already exists is reused, whichever device it leads to.
    if (!c.connectBloc.isConnected())
        c.connectTo(kSelectionDevice);
    const auto device = c.devices.device();
    // Stays empty when there is no device or the device has no id.
    const QString parentId = device && device->id ? *device->id : QString();
    auto holder = std::make_unique<SelectionHolder>(c.repository);
    // Loads the types before the page is made, so the page finds them in the cubit from the start.
    common::runToEnd(holder->cubit().get(parentId), std::chrono::seconds(15));
    holder->setObjectName("GalleryRoot");
    holder->setAttribute(Qt::WA_StyledBackground);
    holder->setStyleSheet("#GalleryRoot { background: #121212; }");
    auto* column = new QVBoxLayout(holder.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* stack = new ui_kit::NavigationStack(new QWidget(), holder.get());
    column->addWidget(stack);
    // The embedded form gets a selection callback that does nothing, the pushed form gets none.
    auto* page = new function_blocks::SelectFunctionBlockPage(
        {holder->cubit(), nullptr, {}}, parentId,
        embedded ? std::function<void(const QString&)>([](const QString&) {}) : nullptr, embedded);
    stack->replaceAll(page);
    if (!search.isEmpty())
        page->searchField()->setText(search);
    holder->resize(width, 760);
    holder->show();
    // Delivers the pending layout and show events, so the holder is returned already laid out.
    QCoreApplication::processEvents();
    return holder;
}

} // namespace

void registerFunctionBlockScenarios(ScenarioRegistry& registry)
{
    registry.add("function_block_select_480", [] { return selection(480, false, {}); });
    registry.add("function_block_select_search_480",
                 [] { return selection(480, false, QStringLiteral("stat")); });
    registry.add("function_block_select_embedded", [] { return selection(853, true, {}); });
}

} // namespace gallery
