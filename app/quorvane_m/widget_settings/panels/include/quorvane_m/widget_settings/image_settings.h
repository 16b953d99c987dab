#pragma once

// The image instrument's settings panel: the picture's file (chosen in the
// image gallery) or network address, the source and the fit. The path,
// source and fit are the panel's own from its first bundle on; a source
// change keeps the path. A panel writes nothing: every change goes out
// through the bundle's callback.

#include "quorvane_m/widget_settings/panel_values.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace ui_kit {
class TextController;
}

namespace widget_settings {

namespace panels {
class OptionRow;
class SettingsRow;
} // namespace panels

class ImageSettings final : public TypedSettingsPanel<ImageSettingsValues>
{
    Q_OBJECT

public:
    ImageSettings(const ImageSettingsValues& initial, const PanelContext& context,
                  QWidget* parent = nullptr);

    // Value names in capitals: "FILE", "NETWORK"; "FILL" … "SCALEDOWN".
    static QString sourceLabel(instruments::ImageSource source);
    static QString fitLabel(instruments::ImageFit fit);
    // The two sources offered and the seven fits, in order.
    static QStringList sourceOptions();
    static QStringList fitOptions();

    const QString& path() const { return m_path; }
    instruments::ImageSource source() const { return m_source; }
    instruments::ImageFit fit() const { return m_fit; }
    ui_kit::TextController* pathField() const { return m_pathField; }

    // The file row's tap: the gallery, then the chosen path.
    QCoro::Task<> pickFile();

protected:
    void setPanelValues(const ImageSettingsValues& values) override;

private:
    void render();
    void setImagePath(const QString& path);
    void editAddress();

    ImageSettingsValues m_values;
    QString m_path;
    instruments::ImageSource m_source;
    instruments::ImageFit m_fit;
    ui_kit::TextController* m_pathField;
    panels::SettingsRow* m_pathRow;
    panels::OptionRow* m_sourceRow;
    panels::OptionRow* m_fitRow;
};

} // namespace widget_settings
