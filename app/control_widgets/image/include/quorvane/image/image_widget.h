#pragma once

// The image instrument's settings record: one picture from a local file or a
// network address, and how it fills the tile.

#include "quorvane/instruments/control_widget.h"

#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace instruments {

enum class ImageSource
{
    file,
    network,
    unknown,
};

enum class ImageFit
{
    fill,
    contain,
    cover,
    fitWidth,
    fitHeight,
    none,
    scaleDown,
};

std::string_view imageSourceName(ImageSource source);
// Anything but the three names reads as unknown.
ImageSource getImageSourceFromString(std::string_view text);
std::string_view imageFitName(ImageFit fit);
// Exact names only ("Contain" is none of them).
std::optional<ImageFit> getImageFitFromString(std::string_view text);
// Where a picture of `picture` size lies when fitted into `tile`, centred; it
// may reach past the tile, which cuts it off.
QRectF fittedImageRect(ImageFit fit, QSizeF picture, QRectF tile);

// The image's own named values of copyWith.
struct ImageCopy
{
    std::optional<std::string> imagePath;
    std::optional<ImageFit> imageFit;
    std::optional<ImageSource> imageSource;
};

class ImageWidget final : public ControlWidgetOf<ImageWidget>
{
public:
    // The name in version errors.
    static constexpr const char* kClassName = "Image";

    struct Fields
    {
        std::vector<std::string> signalIds;
        ControlWidgetState state = ControlWidgetState::editing;
        std::string id;
        std::string name = "Image";
        bool showLegend = false;
        bool showTitle = false;
        DataType dataType = DataType::act;
        std::int64_t displayWindowInMicroseconds = -1;
        std::string imagePath;
        ImageFit imageFit = ImageFit::contain;
        ImageSource imageSource = ImageSource::file;
    };

    ImageWidget(Fields fields, ControlWidgetCallbacks callbacks);

    // A new image of the add-instrument sheet for the picked file.
    static Fields newImageFields(std::string imagePath);
    // Fails with common::JsonTypeError for a missing or mistyped key,
    // InstrumentReadError for an unknown state or fit or a newer version.
    static std::shared_ptr<ImageWidget> fromJson(const common::Json& object,
                                                 ControlWidgetCallbacks callbacks);

    ControlWidgetType type() const override { return ControlWidgetType::image; }
    const Fields& fields() const { return m_fields; }

    common::Json toJson() const override;
    std::shared_ptr<ControlWidget> copyWith(const ControlWidgetCopy& changes) const override;
    std::shared_ptr<ImageWidget> copyWith(const ControlWidgetCopy& changes,
                                          const ImageCopy& own) const;

private:
    Fields m_fields;
};

} // namespace instruments
