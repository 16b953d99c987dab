// The property picker over the gallery's connection to the simulated Quenby:
// at its start, with the hits of a real search and with none.

#include "gallery_connection.h"
#include "quorvane_m/connection/connect_bloc.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/property_picker/property_picker_page.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

namespace gallery {

namespace {

const QString kPickerDevice = QStringLiteral("daq.nd://127.0.0.1:7420");

// Builds the picker inside a navigation stack and, for a non-empty query, waits until the search
// has ended. An empty query leaves the page at its start.
std::unique_ptr<QWidget> picker(int width, const QString& query)
{
    GalleryConnection c = galleryConnection();
    // Connects only when there is no connection yet, so further pickers reuse a live one.
    if (!c.connectBloc.isConnected())
        c.connectTo(kPickerDevice);
    auto root = std::make_unique<ui_kit::NavigationStack>(new QWidget());
    root->setObjectName("GalleryRoot");
    root->setAttribute(Qt::WA_StyledBackground);
    root->setStyleSheet("#GalleryRoot { background: #121212; }");
    auto* page = new property_picker::PropertyPickerPage(c.repository);
    root->replaceAll(page);
    root->resize(width, 760);
    root->show();
    if (!query.isEmpty()) {
        page->searchField()->setText(query);
        page->submit();
        QElapsedTimer watch;
        watch.start();
        // Ends on success, on failure or after 15 seconds, whichever is first; after a timeout the
        // page is returned as it stands.
        while (!page->bloc().holds<property_picker::ComponentSearchSuccessState>() &&
               !page->bloc().holds<property_picker::ComponentSearchFailureState>() &&
               watch.elapsed() < 15000) {
            // Each pass runs a local event loop for about 20 ms. Without it the search could not
            // deliver its result, because this function blocks the thread.
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    // Handles events still queued after the last pass, before the page is handed over.
    QCoreApplication::processEvents();
    return root;
}

} // namespace

void registerPropertyPickerScenarios(ScenarioRegistry& registry)
{
    // Two widths times three cases give six scenarios.
    for (const int width : {480, 1280}) {
        const QString suffix = QStringLiteral("_%1").arg(width);
        registry.add("property_picker_start" + suffix, [width] { return picker(width, {}); });
        registry.add("property_picker_results" + suffix,
                     [width] { return picker(width, QStringLiteral("gain")); });
        registry.add("property_picker_no_matches" + suffix,
                     [width] { return picker(width, QStringLiteral("zzqx")); });
    }
}

} // namespace gallery
