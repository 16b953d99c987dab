/*
 * Builds settings panels for properties, the 2D recorder, the vector scope, maps and images, and
 * an image gallery opened over a window, with made-up values and no device. The panel scenarios
 * fill a values struct and pass it to a common page helper; the property panels also get services
 * whose coroutines answer at once with fixed components and arguments. The image gallery scene
 * writes its own pictures to a temporary folder and opens the sheet from the event loop.
 * Registration only stores the functions; the widgets are made when a scenario runs.
 */
#include "gallery_panel_page.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/widget_settings/image_gallery.h"
#include "quorvane_m/widget_settings/panels/panel_rows.h"
#include "quorvane_m/widget_settings/view_settings_panels.h"
#include "quorvanem/common/async.h"

#include <QDateTime>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace gallery {

namespace {

using namespace widget_settings;

// Takes the id by value, since a coroutine keeps its parameters in its own frame and a reference
// could outlive its target. With selection on, the property carries a JSON array of three choices.
QCoro::Task<bridge::TreeNode> galleryComponent(QString id, bool selection)
{
    bridge::TreeNode node(id);
    node.properties.emplace_back("Value", "1", "int", false,
                                 selection ? QStringLiteral(R"(["Low","Medium","High"])")
                                           : QString(),
                                 std::nullopt);
    co_return node;
}

QCoro::Task<bridge::CallableArgumentList> galleryArguments()
{
    co_return bridge::CallableArgumentList{{"count", "integer"}, {"mode", "string"},
                                           {"gain", "float"}};
}

// The panel needs services besides its values, so it is made by a factory function instead of by
// the page helper's default way. Captures are by value because the panel may call the services
// after this function has returned.
std::unique_ptr<QWidget> propertyPanel(GeneralPropertySettingsValues values, bool selection)
{
    return galleryPanelPage<GeneralPropertySettings>(
        values, {640, 900}, [values, selection](const PanelContext& context, QWidget* parent) {
            GeneralPropertyServices services;
            services.getComponent = [selection](QString id) {
                return galleryComponent(std::move(id), selection);
            };
            services.getCallableArguments = [](QString, QString) { return galleryArguments(); };
            return new GeneralPropertySettings(values, context, services, parent);
        });
}

GeneralPropertySettingsValues galleryProperty(const std::string& type, const std::string& path)
{
    GeneralPropertySettingsValues values;
    values.binding = {instruments::PropertyBindingKind::property, "/quorvanem/Dev/QV-1001/IO/AI0",
                      path};
    values.valueType = type;
    values.textColor = 0xFFFFFFFF;
    values.buttonColor = 0xFFF96731;
    values.decorationColor = 0xFFF96731;
    values.decimalPlaces = 2;
    values.resultHoldSeconds = 5;
    return values;
}

common::SignalInfo scopePanelSignal(const std::string& id, const std::string& unit,
                                 const std::string& displayName, int phase)
{
    common::SignalInfo info;
    info.id = id;
    info.name = id.substr(id.rfind('/') + 1);
    info.unit = unit;
    // The display name and the phase travel as text tags, for example "DisplayName:U_H1_L2" and
    // "Phase:2".
    info.tags = {"VectorScope", "DisplayName:" + displayName, "Phase:" + std::to_string(phase)};
    return info;
}

// The catalogue is the same twelve signals in every case: three for each phase, two voltage angles
// and the frequency last. Only the chosen ids differ, and they are picked by position, so the
// order of the pushes matters.
VectorScopeSettingsValues galleryScope(int phases, bool frequency)
{
    VectorScopeSettingsValues values;
    const std::string base = "/QV-1001/FB/PowerAnalyzer/Sig/";
    for (int phase = 1; phase <= 3; ++phase) {
        const std::string n = std::to_string(phase);
        values.signalCatalogue.push_back(scopePanelSignal(base + "U_L" + n, "V", "U_H1_L" + n, phase));
        values.signalCatalogue.push_back(scopePanelSignal(base + "I_L" + n, "A", "I_H1_L" + n, phase));
        values.signalCatalogue.push_back(scopePanelSignal(base + "phi_L" + n, "°", "phi_L" + n, phase));
    }
    values.signalCatalogue.push_back(scopePanelSignal(base + "phiU_2", "°", "phiU_L2", 2));
    values.signalCatalogue.push_back(scopePanelSignal(base + "phiU_3", "°", "phiU_L3", 3));
    values.signalCatalogue.push_back(scopePanelSignal(base + "Frequency", "Hz", "f", 0));
    // One phase takes 3 signals, or 4 with frequency; three phases take 11, or 12 with frequency.
    const std::size_t count = phases == 1 ? (frequency ? 4 : 3) : (frequency ? 12 : 11);
    std::vector<std::string> ids;
    for (const auto& info : values.signalCatalogue)
        ids.push_back(info.id);
    // Cutting the list to four would take the second phase's voltage as the fourth signal, so the
    // frequency is fetched from the end instead. For three phases a plain cut is enough: 11 drops
    // just the frequency.
    if (phases == 1 && frequency)
        ids = {ids[0], ids[1], ids[2], ids.back()};
    // The smaller of the two sizes is used so that resizing can only shorten the list and never
    // adds empty ids.
    ids.resize(std::min(ids.size(), count));
    values.signalIds = ids;
    values.voltageScale = 230.0;
    values.currentScale = 8.0;
    values.gridDivisions = 4;
    values.phaseCount = phases;
    values.showFrequencyInfo = frequency;
    return values;
}

// A window with an images folder of a few pictures, newest first as named,
// and the gallery sheet opened over it once it has its size.
class ImageGalleryScene final : public QWidget
{
public:
    explicit ImageGalleryScene(QSize size)
    {
        setObjectName("ImageGalleryScene");
        setStyleSheet("#ImageGalleryScene { background: #121212; }");
        resize(size);
        const QStringList names{"pump_station.jpg",     "line_3_overview.png",
                                "tank_farm.jpg",        "control_room_night_shift_panorama.png",
                                "compressor.jpg",       "cooling_loop.png"};
        for (int i = 0; i < names.size(); ++i) {
            QImage picture(640, 480, QImage::Format_RGB32);
            QPainter painter(&picture);
            QLinearGradient gradient(0, 0, 640, 480);
            // Each picture's hue moves on by 57 degrees and wraps at 360, so neighbours differ;
            // the second colour lies 120 degrees further. Picture 3 (i = 2) runs from 114 to 234.
            gradient.setColorAt(0, QColor::fromHsv((i * 57) % 360, 160, 210));
            gradient.setColorAt(1, QColor::fromHsv((i * 57 + 120) % 360, 200, 90));
            painter.fillRect(picture.rect(), gradient);
            painter.setPen(Qt::white);
            QFont font = painter.font();
            font.setPixelSize(90);
            painter.setFont(font);
            painter.drawText(picture.rect(), Qt::AlignCenter, QString::number(i + 1));
            // Painting has to be finished before the image is saved.
            painter.end();
            const QString path = m_folder.filePath(names[i]);
            picture.save(path);
            // The time is set after saving, as writing the picture would replace it, and the file
            // must be open for setFileTime. Each picture is a minute older than the one before,
            // which keeps the order of the names under newest first.
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(QDateTime::fromSecsSinceEpoch(1797412080 - i * 60),
                                 QFileDevice::FileModificationTime);
        }
        // A file with a picture's extension but no picture in it, to show how the gallery treats
        // one it cannot decode. Its time is over three hours before the oldest picture, so it
        // sorts last.
        QFile broken(m_folder.filePath("damaged.png"));
        if (broken.open(QIODevice::WriteOnly))
            broken.write("not a picture");
        // Closing writes out the text before the time is set. The file is then reopened for
        // reading and writing, which keeps its content, where opening for writing only would empty
        // it.
        broken.close();
        if (broken.open(QIODevice::ReadWrite))
            broken.setFileTime(QDateTime::fromSecsSinceEpoch(1797400000),
                               QFileDevice::FileModificationTime);
        // Waits for the event loop, so the sheet opens after the constructor has finished. With
        // this as the context object, the call is dropped if the scene is destroyed first.
        QTimer::singleShot(0, this, [this] {
            // The sheet's task is a parameter of the lambda and not a capture: parameters move
            // into the coroutine's frame, while captures would go with the temporary lambda. The
            // chosen path is ignored.
            common::runDetached(
                [](QCoro::Task<std::optional<QString>> sheet) -> QCoro::Task<> {
                    co_await std::move(sheet);
                }(showImageGalleryBottomSheet(this, m_folder.path(), m_dialogs)),
                nullptr);
        });
    }

private:
    // Removed from disk together with the scene, so each scene writes a fresh set of pictures.
    QTemporaryDir m_folder;
    platform::ScriptedFileDialogs m_dialogs;
};

} // namespace

void registerViewPanelScenarios(ScenarioRegistry& registry)
{
    registry.add("panel_general_property_bool", [] {
        return propertyPanel(galleryProperty("bool", "Active"), false);
    });
    registry.add("panel_general_property_int_selection", [] {
        auto values = galleryProperty("int", "Range");
        values.numericDisplay = instruments::NumericDisplayStyle::slider;
        return propertyPanel(values, true);
    });
    registry.add("panel_general_property_function", [] {
        auto values = galleryProperty("func", "Calibration.Measure");
        values.callableResult = instruments::CallableResultDisplay::inline_;
        values.resultHoldSeconds = 10;
        // Of the three arguments that galleryArguments declares, "gain" is left without a stored
        // value.
        values.procedureArguments = {{"count", "3"}, {"mode", "fast"}};
        return propertyPanel(values, false);
    });
    registry.add("panel_recorder2d_fixed_limits", [] {
        Recorder2DSettingsValues values;
        values.xAxisTitle = "Frequency";
        values.lineColor = 0xFFFFFFFF;
        values.xAutoscale = false;
        values.yAutoscale = false;
        return galleryPanelPage<Recorder2DSettings>(values, {640, 760});
    });
    registry.add("panel_vector_scope_one_phase", [] {
        return galleryPanelPage<VectorScopeSettings>(galleryScope(1, false), {640, 900});
    });
    registry.add("panel_vector_scope_three_phases", [] {
        return galleryPanelPage<VectorScopeSettings>(galleryScope(3, true), {640, 1500});
    });
    registry.add("panel_vector_scope_assignment", [] {
        auto page = galleryPanelPage<VectorScopeSettings>(galleryScope(3, true), {640, 1000});
        // Activates the row after the page is built, as a tap would. If there is no row of that
        // name, the plain settings page is shown.
        if (auto* row = page->findChild<panels::SettingsRow*>("vector_scope_role_3"))
            row->activate();
        return page;
    });
    registry.add("panel_map_two_groups", [] {
        MapSettingsValues values;
        // The three maps are joined by group name, so a group needs the same key in each. The
        // groups differ in colour, thickness and whether their path is shown.
        values.colors.insert({"Navigation0", 0xFFBB7DE8});
        values.colors.insert({"Navigation1", 0xFF74FB9B});
        values.lineThickness.insert({"Navigation0", 2});
        values.lineThickness.insert({"Navigation1", 1});
        values.showPaths.insert({"Navigation0", true});
        values.showPaths.insert({"Navigation1", false});
        return galleryPanelPage<MapSettings>(values, {640, 720});
    });
    registry.add("panel_image", [] {
        ImageSettingsValues values;
        values.imagePath = "/home/operator/Documents/widget_images/control_room_night_shift.png";
        values.imageFit = instruments::ImageFit::cover;
        return galleryPanelPage<ImageSettings>(values, {640, 400});
    });
    // The width goes into both the name and the scene's size, and is captured by value because the
    // loop has ended when the scene is made.
    for (const int width : {599, 600, 900})
        registry.add(QStringLiteral("image_gallery_%1").arg(width), [width] {
            return std::make_unique<ImageGalleryScene>(QSize(width, 900));
        });
}

} // namespace gallery
