#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/widget_settings/image_gallery.h"
#include "quorvane_m/widget_settings/image_settings.h"
#include "quorvane_m/widget_settings/panels/option_row.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/text_controller.h"
#include "view_panel_layout.h"

#include <QPointer>
#include <array>

namespace widget_settings {

using instruments::ImageFit;
using instruments::ImageSource;
using shell::AppLocalizations;
using namespace panels;

namespace {

constexpr std::array kImageFits = {ImageFit::fill,      ImageFit::contain, ImageFit::cover,
                                   ImageFit::fitWidth,  ImageFit::fitHeight, ImageFit::none,
                                   ImageFit::scaleDown};
constexpr std::array kOfferedSources = {ImageSource::file, ImageSource::network};

QString upperName(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUpper();
}

} // namespace

ImageSettings::ImageSettings(const ImageSettingsValues& initial, const PanelContext& context,
                             QWidget* parent)
    : TypedSettingsPanel(context, parent), m_values(initial),
      m_path(QString::fromStdString(initial.imagePath)), m_source(initial.imageSource),
      m_fit(initial.imageFit), m_pathField(new ui_kit::TextController(m_path, this))
{
    setObjectName("ImageSettings");
    m_pathRow = new SettingsRow("image_path", {});
    view_panels::limitValueWidth(m_pathRow, view_panels::kPathValueWidth);
    // The picture's name ends its path or address: a long one is cut at its start.
    m_pathRow->setValueElideMode(Qt::ElideLeft);
    m_sourceRow = new OptionRow("image_source", AppLocalizations::imagePanelImageSource,
                                AppLocalizations::imagePanelImageSource, sourceOptions());
    m_fitRow = new OptionRow("image_fit", AppLocalizations::imagePanelImageFit,
                             AppLocalizations::imagePanelImageFit, fitOptions());
    addPanelRows(*this, {m_pathRow, m_sourceRow, m_fitRow});

    m_pathRow->setOnTap([this] {
        if (m_source == ImageSource::file)
            shell::fireAndForget(pickFile());
        else
            editAddress();
    });
    m_sourceRow->setOnChosen([this](const QString& label) {
        ImageSource chosen = ImageSource::unknown;
        for (const ImageSource source : kOfferedSources)
            if (sourceLabel(source) == label)
                chosen = source;
        // The path stays; the operator sets a new one afterwards.
        m_source = chosen;
        render();
        report(m_values.onImageSourceChanged, m_source);
    });
    m_fitRow->setOnChosen([this](const QString& label) {
        for (const ImageFit fit : kImageFits)
            if (fitLabel(fit) == label) {
                m_fit = fit;
                render();
                report(m_values.onImageFitChanged, m_fit);
                return;
            }
    });
    render();
}

QString ImageSettings::sourceLabel(ImageSource source)
{
    return upperName(instruments::imageSourceName(source));
}

QString ImageSettings::fitLabel(ImageFit fit)
{
    return upperName(instruments::imageFitName(fit));
}

QStringList ImageSettings::sourceOptions()
{
    QStringList labels;
    for (const ImageSource source : kOfferedSources)
        labels << sourceLabel(source);
    return labels;
}

QStringList ImageSettings::fitOptions()
{
    QStringList labels;
    for (const ImageFit fit : kImageFits)
        labels << fitLabel(fit);
    return labels;
}

void ImageSettings::setPanelValues(const ImageSettingsValues& values)
{
    m_values = values;
}

void ImageSettings::render()
{
    m_pathRow->setTitle(m_source == ImageSource::file ? AppLocalizations::imagePanelImageFile
                                                      : AppLocalizations::imagePanelImagePath);
    m_pathRow->setValueText(m_path);
    m_sourceRow->setValueText(sourceLabel(m_source));
    m_sourceRow->setCurrentLabel(sourceLabel(m_source));
    m_fitRow->setValueText(fitLabel(m_fit));
    m_fitRow->setCurrentLabel(fitLabel(m_fit));
}

void ImageSettings::setImagePath(const QString& path)
{
    m_path = path;
    m_pathField->setText(path);
    render();
    report(m_values.onImagePathChanged, path.toStdString());
}

QCoro::Task<> ImageSettings::pickFile()
{
    platform::FileDialogs* dialogs = context().fileDialogs;
    if (!dialogs || !context().imagesDirectory)
        co_return;
    QPointer<ImageSettings> self(this);
    const std::optional<QString> chosen =
        co_await showImageGalleryBottomSheet(this, context().imagesDirectory(), *dialogs);
    if (self && chosen)
        self->setImagePath(*chosen);
}

void ImageSettings::editAddress()
{
    QPointer<ImageSettings> self(this);
    shell::fireAndForget(ui_kit::showTextInputNotification(
        this, AppLocalizations::imagePanelImagePath, m_pathField,
        [self] {
            if (self)
                self->setImagePath(self->m_pathField->text());
        },
        {}, {ui_kit::KeyboardType::text(), std::nullopt}));
}

} // namespace widget_settings
