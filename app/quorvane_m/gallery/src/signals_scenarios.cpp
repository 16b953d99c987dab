// The signals page over the simulated QV-1001's catalogue, and the warning
// sign of a channel with inactive signals.

#include "gallery_bench.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/signals/inactive_signals_warning_icon.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace gallery {

namespace {

// Connects the bench's device before the page is built over the bench's signals bloc, so that
// there are signals to list. The page is a child of the holder, so the returned pointer owns the
// page too. Search mode is set on the finished page, apart from the options.
std::unique_ptr<QWidget> signalsPageScenario(signals_page::SignalsPageOptions options,
                                             bool searching)
{
    GalleryBench& b = bench();
    b.connectQuenby();
    auto holder = galleryFrame(700, 760);
    auto* column = new QVBoxLayout(holder.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* page = new signals_page::SignalsPage(b.signalsBloc, std::move(options), holder.get());
    column->addWidget(page);
    page->setSearching(searching);
    return holder;
}

// The catalogue's first analog input signals of the device, for a selection.
std::vector<common::SignalInfo> firstAnalogSignals(std::size_t count)
{
    std::vector<common::SignalInfo> found;
    // Walks the store in its own order and tests the count first, so the result keeps that order
    // and stops growing at the limit. With a count of 2 the third match is passed over; with fewer
    // matches the result is just shorter.
    for (const auto& signal : bench().signalStore.signalList()) {
        if (found.size() < count && signal.id.starts_with("Dev/") &&
            signal.id.find("/AI") != std::string::npos)
            found.push_back(signal);
    }
    return found;
}

} // namespace

void registerSignalsScenarios(ScenarioRegistry& registry)
{
    registry.add("signals_page_single", [] {
        signals_page::SignalsPageOptions options;
        return signalsPageScenario(options, false);
    });
    registry.add("signals_page_multiple_search", [] {
        // The selection below is read from the signal store before signalsPageScenario makes its
        // own connect call, so the device has to be connected here already.
        bench().connectQuenby();
        signals_page::SignalsPageOptions options;
        options.maximum = 4;
        options.canSelectAll = true;
        options.initialSelection = firstAnalogSignals(2);
        return signalsPageScenario(options, true);
    });
    registry.add("signals_inactive_warning", [] {
        auto holder = galleryFrame(360, 120);
        auto* column = new QVBoxLayout(holder.get());
        const std::pair<QStringList, QString> channels[] = {
            {{}, "AI 0"}, {{"AI 1", "AI 1 Raw"}, "AI 1"}, {{}, "AI 2"}};
        for (const auto& [inactive, name] : channels) {
            auto* row = new QHBoxLayout;
            // A channel with an empty list gets a fixed gap where the icon would stand, so its
            // name stays indented like the one with a warning.
            if (!inactive.isEmpty())
                row->addWidget(new signals_feature::InactiveSignalsWarningIcon(inactive, 18));
            else
                row->addSpacing(24);
            auto* label = new QLabel(name);
            label->setStyleSheet("color: white; font-size: 15px");
            row->addWidget(label);
            row->addStretch(1);
            column->addLayout(row);
        }
        column->addStretch(1);
        return holder;
    });
}

} // namespace gallery
