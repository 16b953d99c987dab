/*
 * Builds pages of analog, bar, digital and LED meters and registers them as gallery scenarios.
 * Each scenario fills a MeterCommon, wraps it in a meter record and passes that to started(),
 * which creates the view, starts it and, if there are values, sends them later from a timer. The
 * records resolve their signal ids through the callback from meterCallbacks(), which looks them up
 * in a fixed catalogue, so no device is involved. The grid layout of each page takes over the
 * captions and views, which are created without a parent.
 */
#include "quorvane/gauges/bar_widget.h"
#include "quorvane/meters/meter_views.h"
#include "quorvane_m/gallery/scenario_registry.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimer>

namespace gallery {

namespace {

using namespace instruments;

// Signals the meters resolve: five in use, one unused.
std::vector<common::SignalInfo> meterCatalogue()
{
    // The ids are "dev/" plus the name. The error scenarios rely on dev/AI8 and dev/AI9 being
    // absent from this table and on AI7 being marked unused.
    std::vector<common::SignalInfo> infos;
    const std::vector<std::tuple<const char*, const char*, std::uint32_t, bool>> named{
        {"AI0", "V", 0xFF2196F3, true},    {"AI1", "V", 0xFF4CAF50, true},
        {"AI2", "mA", 0xFFFF9800, true},   {"AI3", "V", 0xFFE91E63, true},
        {"TEMP0", "°C", 0xFF9C27B0, true}, {"AI7", "V", 0xFF607D8B, false}};
    for (const auto& [name, unit, color, used] : named) {
        common::SignalInfo info;
        info.id = std::string("dev/") + name;
        info.name = name;
        info.unit = unit;
        info.color = color;
        info.used = used;
        infos.push_back(info);
    }
    return infos;
}

ControlWidgetCallbacks meterCallbacks()
{
    ControlWidgetCallbacks callbacks;
    // Resolves the ids of a record to catalogue entries, used signals first and each group in the
    // record's order: {AI7, AI0} comes back as AI0, AI7. An id that is not in the catalogue is
    // dropped silently, so the result can be shorter than the request or empty.
    callbacks.initializeWidgetFunction = [](common::InstrumentDataController&,
                                            const ControlWidget& record) {
        std::vector<common::SignalInfo> used;
        std::vector<common::SignalInfo> unused;
        const auto known = meterCatalogue();
        for (const auto& id : record.signalIds())
            for (const auto& info : known)
                if (info.id == id)
                    (info.used ? used : unused).push_back(info);
        used.insert(used.end(), unused.begin(), unused.end());
        return used;
    };
    return callbacks;
}

// Sets what the meters have in common and leaves the limits at their defaults; scenarios that want
// limits change the returned copy before they build the record.
MeterCommon meterCommon(const QString& name, std::vector<std::string> ids, DataType type)
{
    MeterCommon common;
    common.id = "gallery_" + name.toStdString();
    common.name = name.toStdString();
    common.signalIds = std::move(ids);
    common.state = ControlWidgetState::editing;
    common.dataType = type;
    common.showLegend = true;
    common.showTitle = true;
    return common;
}

std::unique_ptr<QWidget> meterPage(QSize size)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName("MeterGalleryPage");
    // The selector names this one object, so the dark background is not inherited by the meters
    // and captions placed on the page.
    page->setStyleSheet("#MeterGalleryPage { background: #121212; }");
    page->resize(size);
    return page;
}

QLabel* meterCaption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet("color: #9E9E9E; font-size: 13px;");
    return label;
}

// Starts the live display and feeds it one message once it is laid out.
ControlWidgetLiveState* started(ControlWidgetRecord record, QSize size,
                                const common::LiveData& values = {})
{
    // The view has no parent yet; the caller must put it into a layout, which makes the page its
    // owner. It gets its size before it is started.
    auto* state = createMeterView(std::move(record));
    state->setFixedSize(size);
    state->start();
    // After the layout: a value keeps the text size its cell had when it came.
    if (!values.empty())
        QTimer::singleShot(200, state, [state, values] { state->dataChannel().add(values); });
    return state;
}

common::LiveData meterValues(std::initializer_list<std::pair<std::string, double>> list)
{
    common::LiveData data;
    // Wraps each number as a live value under its signal id. A repeated id would keep the first
    // number, since insert does not overwrite.
    for (const auto& [id, value] : list)
        data.insert({id, common::LiveValue(std::optional<double>(value))});
    return data;
}

MeterLimits bothLimits(double lower, double upper)
{
    MeterLimits limits;
    limits.enableLowerLimit = true;
    limits.enableUpperLimit = true;
    limits.lowerLimit = lower;
    limits.upperLimit = upper;
    return limits;
}

} // namespace

void registerMeterScenarios(ScenarioRegistry& registry)
{
    registry.add("meters_analog_limits", [] {
        auto page = meterPage({960, 360});
        auto* grid = new QGridLayout(page.get());
        int column = 0;
        // One value above the upper limit of 80, one below the lower limit of 20 and one between
        // them, so each state of the dial appears once.
        for (const double value : {90.0, 10.0, 50.0}) {
            auto common = meterCommon("Meter", {"dev/AI3"}, DataType::act);
            common.limits = bothLimits(20.0, 80.0);
            AnalogMeter::Fields fields;
            fields.resolution = 1;
            // Uses the column without advancing it; the increment is in the call that adds the
            // meter, which keeps caption and meter in one column.
            grid->addWidget(meterCaption(QString("%1 on 0–100, limits 20 and 80").arg(value)), 0,
                            column);
            grid->addWidget(started(std::make_shared<AnalogMeter>(common, fields, meterCallbacks()),
                                    {300, 300}, meterValues({{"dev/AI3", value}})),
                            1, column++);
        }
        return page;
    });

    registry.add("meters_bars", [] {
        auto page = meterPage({1480, 760});
        auto* grid = new QGridLayout(page.get());
        int column = 0;
        // 449 and 450 sit one pixel apart so that a change in the number of scale divisions
        // between them shows up side by side. Each extent fills one column, with the vertical bar
        // above the horizontal one.
        for (const int extent : {250, 449, 450}) {
            for (const auto axis : {Qt::Vertical, Qt::Horizontal}) {
                auto common = meterCommon(axis == Qt::Vertical ? "Vertical" : "Horizontal",
                                          {"dev/AI2"}, DataType::max);
                common.limits = bothLimits(20.0, 80.0);
                common.showLegend = false;
                Bar::Fields fields;
                fields.axis = axis;
                fields.barColor = 0xFF4CAF50;
                const auto record = std::make_shared<Bar>(common, fields, meterCallbacks());
                // The header takes its height; the content gets the extent.
                auto* state = started(record, {10, 10}, meterValues({{"dev/AI2", 63.0}}));
                // The header's height can be asked for only once the view exists, which is why it
                // was started at a placeholder size of 10 by 10. Without a card the header counts
                // as 0.
                auto* card = state->findChild<WidgetCard*>();
                const int header = card ? card->header()->sizeHint().height() : 0;
                // Adds the header on top of the content height. With a header of 30 and an extent
                // of 250, the vertical meter becomes 150 by 280 and the horizontal one 250 by 140.
                state->setFixedSize(axis == Qt::Vertical ? QSize(150, extent + header)
                                                         : QSize(extent, 110 + header));
                auto* label = meterCaption(QString("%1 px").arg(extent));
                // Waits longer than the 200 ms after which started() sends the value, so the gauge
                // has its final size and its data when the divisions are read. If no gauge is
                // found, the caption keeps just the pixel size.
                QTimer::singleShot(300, label, [label, state, extent] {
                    if (auto* gauge = state->findChild<gauges::BarWidget*>())
                        label->setText(QString("%1 px: %2 divisions")
                                           .arg(extent)
                                           .arg(gauge->scale().properties().divisions));
                });
                // Vertical bars use rows 0 and 1, horizontal ones rows 2 and 3, each with the
                // caption in the first row of the pair.
                const int row = axis == Qt::Vertical ? 0 : 2;
                grid->addWidget(label, row, column, Qt::AlignTop);
                grid->addWidget(state, row + 1, column, Qt::AlignTop | Qt::AlignLeft);
            }
            ++column;
        }
        return page;
    });

    registry.add("meters_digital", [] {
        auto page = meterPage({900, 640});
        auto* grid = new QGridLayout(page.get());
        const std::vector<std::string> ids{"dev/AI0", "dev/AI1", "dev/AI2", "dev/TEMP0", "dev/AI7"};
        int row = 0;
        // Each count takes that many ids from the front of the list, so it must not exceed the
        // five listed. The unused AI7 comes last and appears only in the row with five signals.
        for (const std::size_t count : {std::size_t(1), std::size_t(2), std::size_t(5)}) {
            int column = 0;
            // 199 and 200 are neighbours, which shows any layout change at that width; 401 adds a
            // wide case.
            for (const int width : {199, 200, 401}) {
                auto common = meterCommon(QString("%1 signals").arg(count),
                                          {ids.begin(), ids.begin() + count}, DataType::avg);
                // Against these limits AI0 at 3.14159 is inside, AI1 at -2.5 is below, and AI2 and
                // TEMP0 are above. All four values are sent even to meters that list fewer
                // signals, and AI7 gets none.
                common.limits = bothLimits(-1.0, 5.0);
                DigitalMeter::Fields fields;
                fields.resolution = 2;
                grid->addWidget(meterCaption(QString("%1 px").arg(width)), row * 2, column);
                grid->addWidget(
                    started(std::make_shared<DigitalMeter>(common, fields, meterCallbacks()),
                            {width, 150},
                            meterValues({{"dev/AI0", 3.14159},
                                         {"dev/AI1", -2.5},
                                         {"dev/AI2", 12.75},
                                         {"dev/TEMP0", 23.4}})),
                    row * 2 + 1, column++, Qt::AlignLeft);
            }
            ++row;
        }
        return page;
    });

    registry.add("meters_leds", [] {
        auto page = meterPage({760, 300});
        auto* grid = new QGridLayout(page.get());
        auto one = meterCommon("Alarm", {"dev/AI1"}, DataType::act);
        // Only the upper limit is enabled here, and the value 0.9 sent below exceeds it.
        one.limits.enableUpperLimit = true;
        one.limits.upperLimit = 0.5;
        grid->addWidget(meterCaption("one signal, latched"), 0, 0);
        grid->addWidget(started(std::make_shared<Led>(one, Led::Fields{}, meterCallbacks()),
                                {220, 220}, meterValues({{"dev/AI1", 0.9}})),
                        1, 0);
        auto three = meterCommon("Alarms", {"dev/AI0", "dev/AI1", "dev/AI2"}, DataType::rms);
        // With limits of -0.5 and 0.5, the values 0.9, 0.1 and -0.9 give one signal above, one
        // inside and one below, in the order the caption names them.
        three.limits = bothLimits(-0.5, 0.5);
        grid->addWidget(meterCaption("three signals: upper latched, normal, lower latched"), 0, 1);
        grid->addWidget(
            started(std::make_shared<Led>(three, Led::Fields{}, meterCallbacks()), {480, 220},
                    meterValues({{"dev/AI0", 0.9}, {"dev/AI1", 0.1}, {"dev/AI2", -0.9}})),
            1, 1);
        return page;
    });

    registry.add("meters_errors", [] {
        auto page = meterPage({1000, 560});
        auto* grid = new QGridLayout(page.get());
        const QSize size{230, 200};
        // Passes no values to started(), so no message is ever sent and the views show what they
        // make of the resolved signals alone. Each logical row takes two grid rows, caption first.
        const auto add = [&](int row, int column, const QString& text, ControlWidgetRecord r) {
            grid->addWidget(meterCaption(text), row * 2, column);
            grid->addWidget(started(std::move(r), size), row * 2 + 1, column);
        };
        const auto callbacks = meterCallbacks();
        // An empty id list resolves to an empty signal list.
        add(0, 0, "analog meter, no signal",
            std::make_shared<AnalogMeter>(meterCommon("Meter", {}, DataType::act),
                                          AnalogMeter::Fields{}, callbacks));
        // The id is set but not in the catalogue, so the resolved list is empty here too; the two
        // cases differ only in what the record asks for.
        add(0, 1, "analog meter, unknown signal",
            std::make_shared<AnalogMeter>(meterCommon("Meter", {"dev/AI9"}, DataType::act),
                                          AnalogMeter::Fields{}, callbacks));
        // AI7 does resolve, to a single entry whose used flag is false.
        add(0, 2, "analog meter, unused signal",
            std::make_shared<AnalogMeter>(meterCommon("Meter", {"dev/AI7"}, DataType::act),
                                          AnalogMeter::Fields{}, callbacks));
        // AI8 is dropped and AI7 remains, so the bar is left with one unused signal.
        add(0, 3, "bar, unused signals",
            std::make_shared<Bar>(meterCommon("Bar", {"dev/AI7", "dev/AI8"}, DataType::act),
                                  Bar::Fields{}, callbacks));
        add(1, 0, "digital meter, none known",
            std::make_shared<DigitalMeter>(
                meterCommon("Digits", {"dev/AI8", "dev/AI9"}, DataType::act),
                DigitalMeter::Fields{}, callbacks));
        // Only AI0 resolves, so the meter gets one signal for the two it lists. The LED case at
        // the end of this row is built the same way.
        add(1, 1, "digital meter, one unknown",
            std::make_shared<DigitalMeter>(
                meterCommon("Digits", {"dev/AI0", "dev/AI9"}, DataType::act),
                DigitalMeter::Fields{}, callbacks));
        add(1, 2, "LED, none known",
            std::make_shared<Led>(meterCommon("Alarm", {"dev/AI8", "dev/AI9"}, DataType::act),
                                  Led::Fields{}, callbacks));
        add(1, 3, "LED, one unknown",
            std::make_shared<Led>(meterCommon("Alarm", {"dev/AI0", "dev/AI9"}, DataType::act),
                                  Led::Fields{}, callbacks));
        return page;
    });
}

} // namespace gallery
