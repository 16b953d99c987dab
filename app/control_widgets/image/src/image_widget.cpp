#include "quorvane/image/image_widget.h"

#include "quorvane/instruments/instrument_json.h"
#include "quorvanem/common/json_access.h"

#include <algorithm>
#include <array>

namespace instruments {

namespace {

constexpr std::array<std::pair<ImageFit, std::string_view>, 7> kFitNames{{
    {ImageFit::fill, "fill"},
    {ImageFit::contain, "contain"},
    {ImageFit::cover, "cover"},
    {ImageFit::fitWidth, "fitWidth"},
    {ImageFit::fitHeight, "fitHeight"},
    {ImageFit::none, "none"},
    {ImageFit::scaleDown, "scaleDown"},
}};

} // namespace

std::string_view imageSourceName(ImageSource source)
{
    switch (source) {
    case ImageSource::file:
        return "file";
    case ImageSource::network:
        return "network";
    case ImageSource::unknown:
        break;
    }
    return "unknown";
}

ImageSource getImageSourceFromString(std::string_view text)
{
    if (text == "file")
        return ImageSource::file;
    if (text == "network")
        return ImageSource::network;
    return ImageSource::unknown;
}

std::string_view imageFitName(ImageFit fit)
{
    for (const auto& [entry, name] : kFitNames)
        if (entry == fit)
            return name;
    return {};
}

std::optional<ImageFit> getImageFitFromString(std::string_view text)
{
    for (const auto& [entry, name] : kFitNames)
        if (name == text)
            return entry;
    return std::nullopt;
}

QRectF fittedImageRect(ImageFit fit, QSizeF picture, QRectF tile)
{
    if (picture.isEmpty() || tile.isEmpty())
        return {tile.center(), QSizeF(0, 0)};
    const double widthScale = tile.width() / picture.width();
    const double heightScale = tile.height() / picture.height();
    QSizeF size = picture;
    switch (fit) {
    case ImageFit::fill:
        size = tile.size();
        break;
    case ImageFit::contain:
        size = picture * std::min(widthScale, heightScale);
        break;
    case ImageFit::cover:
        size = picture * std::max(widthScale, heightScale);
        break;
    case ImageFit::fitWidth:
        size = picture * widthScale;
        break;
    case ImageFit::fitHeight:
        size = picture * heightScale;
        break;
    case ImageFit::none:
        break;
    case ImageFit::scaleDown:
        size = picture * std::min(1.0, std::min(widthScale, heightScale));
        break;
    }
    const QPointF centre = tile.center();
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
            size.height()};
}

ImageWidget::ImageWidget(Fields fields, ControlWidgetCallbacks callbacks)
    : ControlWidgetOf(std::move(callbacks)), m_fields(std::move(fields))
{}

ImageWidget::Fields ImageWidget::newImageFields(std::string imagePath)
{
    Fields fields;
    fields.id = newInstrumentId(ControlWidgetType::image);
    fields.imagePath = std::move(imagePath);
    return fields;
}

std::shared_ptr<ImageWidget> ImageWidget::fromJson(const common::Json& object,
                                                   ControlWidgetCallbacks callbacks)
{
    Fields fields;
    fields.signalIds = readSignalIds(object);
    fields.state = readState(object);
    fields.dataType = dataTypeFromName(common::requireString(object, "dataType"));
    parseVersion(object, kClassName);
    fields.id = common::requireString(object, "id");
    fields.name = common::requireString(object, "name");
    fields.showLegend = common::requireBool(object, "showLegend");
    fields.showTitle = common::requireBool(object, "showTitle");
    fields.displayWindowInMicroseconds =
        common::optionalInt(object, "displayWindowInMicroseconds").value_or(500000);
    fields.imagePath = common::requireString(object, "imagePath");
    const std::string fitText = common::requireString(object, "imageFit");
    const auto fit = getImageFitFromString(fitText);
    if (!fit)
        throw InstrumentReadError("\"imageFit\": no fit is called \"" + fitText + "\"");
    fields.imageFit = *fit;
    const auto* source = common::findMember(object, "imageSource");
    fields.imageSource = source && source->is_string()
                             ? getImageSourceFromString(source->get_ref<const std::string&>())
                             : ImageSource::unknown;
    return std::make_shared<ImageWidget>(std::move(fields), std::move(callbacks));
}

common::Json ImageWidget::toJson() const
{
    common::Json object = writeCommonKeys(*this);
    object["imagePath"] = m_fields.imagePath;
    object["imageFit"] = imageFitName(m_fields.imageFit);
    object["imageSource"] = imageSourceName(m_fields.imageSource);
    return object;
}

std::shared_ptr<ControlWidget> ImageWidget::copyWith(const ControlWidgetCopy& changes) const
{
    return copyWith(changes, ImageCopy{});
}

std::shared_ptr<ImageWidget> ImageWidget::copyWith(const ControlWidgetCopy& changes,
                                                   const ImageCopy& own) const
{
    Fields fields = m_fields;
    applyTitleCopy(fields, changes);
    if (own.imagePath)
        fields.imagePath = *own.imagePath;
    if (own.imageFit)
        fields.imageFit = *own.imageFit;
    if (own.imageSource)
        fields.imageSource = *own.imageSource;
    return std::make_shared<ImageWidget>(std::move(fields), m_callbacks);
}

} // namespace instruments
