/*
 * Builds gallery pages that show the button, general property and image instruments in fixed
 * states. Each scenario is registered as a callable that makes a fresh page when it runs and hands
 * ownership to its caller. Every view gets a widget description with empty control callbacks, then
 * a fixed size, then start(); buttons and properties receive their constant state through the
 * view's channel after that. Captioned cells go into the page's layout, so the page owns all the
 * views in it.
 */
#include "quorvane/button/button_view.h"
#include "quorvane/general_property/general_property_view.h"
#include "quorvane/image/image_view.h"
#include "quorvane_m/gallery/scenario_registry.h"

#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace gallery {

namespace {

using namespace instruments;

// The style rule selects by object name, so the dark background applies to the page itself and is
// not repeated on the widgets placed in it.
std::unique_ptr<QWidget> controlPage(QSize size)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName("ControlInstrumentPage");
    page->setStyleSheet("#ControlInstrumentPage { background: #121212; }");
    page->resize(size);
    return page;
}

// The cell starts without a parent. Its column layout makes the label and the tile children of the
// cell, and the caller's layout then makes the cell a child of the page, so deleting the page
// deletes the whole chain.
QWidget* captioned(const QString& text, QWidget* tile)
{
    auto* cell = new QWidget;
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(4, 4, 4, 4);
    auto* label = new QLabel(text);
    label->setStyleSheet("color: #9E9E9E; font-size: 13px;");
    column->addWidget(label);
    column->addWidget(tile);
    return cell;
}

// Without a message the button stays as start() leaves it, which is how the "idle" and "press
// type" tiles are made.
QWidget* buttonTile(ButtonWidget::Fields fields, std::optional<ButtonStateMessage> message)
{
    auto* view = new ButtonView(
        std::make_shared<ButtonWidget>(fields, ControlWidgetCallbacks{}, ButtonCallbacks{}, false));
    view->setFixedSize(240, 160);
    view->start();
    if (message)
        view->stateChannel()->add(*message);
    return view;
}

// The tiles share one id, name and device path, so they differ only in value type, property path
// and whatever propertyTiles() sets afterwards.
GeneralPropertyWidget::Fields propertyFields(std::string valueType, std::string path)
{
    GeneralPropertyWidget::Fields fields;
    fields.id = "generalProperty_gallery";
    fields.name = "General property";
    fields.binding = {PropertyBindingKind::property, "/quorvanem/Dev/QV-1001", std::move(path)};
    fields.valueType = std::move(valueType);
    return fields;
}

struct PropertyTile
{
    GeneralPropertyWidget::Fields fields;
    std::vector<GeneralPropertyEvent> events;
};

// Pairs each caption with the fields of a widget and the events to feed it, in order: the name
// first, then the value. Only the "unavailable" tile has a third event, which follows its value.
std::vector<std::pair<QString, PropertyTile>> propertyTiles()
{
    auto text = propertyFields("float", "Gain");
    text.decimalPlaces = 2;
    auto slider = propertyFields("int", "Range");
    slider.numericDisplay = NumericDisplayStyle::slider;
    auto table = propertyFields("dict", "Calibration");
    auto boolean = propertyFields("bool", "Enabled");
    auto callable = propertyFields("func", "Calibration.Run");
    auto missing = propertyFields("enum", "Mode");
    missing.valueDecoration = ValueDecoration::border;
    const GeneralPropertyComponentName path{"QV-1001 / AI0"};
    // Only the slider fills the two optional places that the other values leave empty: 0.0 and
    // 100.0 around its value of 40.
    return {
        {"text", {text, {path, GeneralPropertyValue{2.5, false, "V", {}, {}, false}}}},
        {"slider",
         {slider, {path, GeneralPropertyValue{std::int64_t{40}, false, "%", 0.0, 100.0, false}}}},
        {"table",
         {table,
          {path,
           GeneralPropertyValue{GeneralPropertyEntries{
                                    {"Offset", "0.01"}, {"Scale", "1.25"}, {"Date", "2026-12-01"}},
                                false,
                                "",
                                {},
                                {},
                                false}}}},
        {"switch", {boolean, {path, GeneralPropertyValue{true, false, "", {}, {}, false}}}},
        {"callable",
         {callable, {path, GeneralPropertyValue{std::string(), false, "", {}, {}, false}}}},
        {"unavailable",
         {missing,
          {path, GeneralPropertyValue{std::string("Fast"), false, "", {}, {}, true},
           GeneralPropertyUnavailable{}}}},
    };
}

std::unique_ptr<QWidget> propertyDisplays(QSize tile, int columns)
{
    const auto tiles = propertyTiles();
    // Rounds up so that a partly filled last row still counts: six tiles in three columns give (6
    // + 3 - 1) / 3 = 2, and a seventh would give 3. `columns` must be above zero.
    const int rows = int((tiles.size() + columns - 1) / columns);
    // The extra 16 and 40 pixels per cell leave room for margins and the caption. Tiles of 200 by
    // 120 in three columns and two rows make a page of 648 by 320.
    auto page = controlPage({columns * (tile.width() + 16), rows * (tile.height() + 40)});
    auto* grid = new QGridLayout(page.get());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const auto& [name, described] = tiles[i];
        auto* view = new instruments::detail::GeneralPropertyWidgetState(
            std::make_shared<GeneralPropertyWidget>(described.fields, ControlWidgetCallbacks{},
                                                    GeneralPropertyCallbacks{}, false));
        view->setFixedSize(tile);
        view->start();
        for (const auto& event : described.events)
            view->eventChannel()->add(event);
        // The index runs row by row: with three columns, tile 4 ("callable") lands in row 1,
        // column 1.
        grid->addWidget(captioned(name, view), int(i) / columns, int(i) % columns);
    }
    return page;
}

// A picture with a clear centre and corners, so that each fit shows what it cuts.
QString galleryPicture()
{
    // A file already at this path is returned as it is, so a change to the drawing below shows
    // only once the old file is gone from the temporary folder.
    const QString path = QDir::temp().filePath("quorvanem_gallery_picture.png");
    if (QFile::exists(path))
        return path;
    QImage picture(320, 160, QImage::Format_ARGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 320, 160);
    gradient.setColorAt(0, QColor(0x1565C0));
    gradient.setColorAt(1, QColor(0x00897B));
    // A new QImage of a given size holds uninitialised pixels; this fill covers the whole picture
    // before anything else is drawn.
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QPen(Qt::white, 4));
    painter.drawEllipse(QPoint(160, 80), 60, 60);
    // The yellow square marks the top left corner and the red one the bottom right: 296 + 24 = 320
    // and 136 + 24 = 160 reach the edges exactly.
    painter.fillRect(0, 0, 24, 24, Qt::yellow);
    painter.fillRect(296, 136, 24, 24, Qt::red);
    // Painting has to be finished before the picture is written to disk.
    painter.end();
    picture.save(path, "PNG");
    return path;
}

// Shows the same picture once per fit, with `state` applied to every view, so the editing and
// viewing scenarios differ in nothing else.
std::unique_ptr<QWidget> imageFits(ControlWidgetState state)
{
    const QString path = galleryPicture();
    // Four columns and two rows of 180 by 120 views, each with 16 and 50 pixels to spare, give 784
    // by 340.
    auto page = controlPage({4 * 196, 2 * 170});
    auto* grid = new QGridLayout(page.get());
    const std::vector<ImageFit> fits{ImageFit::fill,     ImageFit::contain,   ImageFit::cover,
                                     ImageFit::fitWidth, ImageFit::fitHeight, ImageFit::none,
                                     ImageFit::scaleDown};
    for (std::size_t i = 0; i < fits.size(); ++i) {
        auto fields = ImageWidget::newImageFields(path.toStdString());
        fields.imageFit = fits[i];
        fields.state = state;
        fields.showTitle = true;
        auto* view = new ImageView(std::make_shared<ImageWidget>(fields, ControlWidgetCallbacks{}));
        view->setFixedSize(180, 120);
        view->start();
        grid->addWidget(captioned(QString::fromUtf8(imageFitName(fits[i]).data()), view),
                        int(i) / 4, int(i) % 4);
    }
    // Sets the source kind by hand to reach the view's handling of an unknown source.
    auto unknown = ImageWidget::newImageFields("ftp://host/picture.png");
    unknown.imageSource = ImageSource::unknown;
    unknown.state = state;
    auto* error = new ImageView(std::make_shared<ImageWidget>(unknown, ControlWidgetCallbacks{}));
    error->setFixedSize(180, 120);
    error->start();
    // The seven fits take cells 0 to 6, the last at row 1, column 2, so this cell is the one left
    // free. An eighth fit would land on it.
    grid->addWidget(captioned("unknown source", error), 1, 3);
    return page;
}

} // namespace

void registerControlInstrumentScenarios(ScenarioRegistry& registry)
{
    registry.add("button_states", [] {
        auto page = controlPage({4 * 256, 200});
        auto* row = new QHBoxLayout(page.get());
        const auto fields = ButtonWidget::newButtonFields();
        row->addWidget(
            captioned("on", buttonTile(fields, ButtonStateMessage{false, ButtonState::on})));
        row->addWidget(
            captioned("off", buttonTile(fields, ButtonStateMessage{false, ButtonState::off})));
        row->addWidget(captioned("idle", buttonTile(fields, std::nullopt)));
        // Changes a copy, because `fields` is const and shared by the three tiles before.
        auto press = fields;
        press.buttonType = ButtonType::press;
        row->addWidget(captioned("press type", buttonTile(press, std::nullopt)));
        return page;
    });
    registry.add("general_property_displays_small", [] { return propertyDisplays({200, 120}, 3); });
    registry.add("general_property_displays_large", [] { return propertyDisplays({600, 400}, 3); });
    registry.add("image_fits_editing", [] { return imageFits(ControlWidgetState::editing); });
    registry.add("image_fits_viewing", [] { return imageFits(ControlWidgetState::viewing); });
}

} // namespace gallery
