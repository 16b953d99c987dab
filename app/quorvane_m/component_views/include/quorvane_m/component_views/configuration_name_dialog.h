#pragma once

// "Save Configuration As": one name field, checked as the operator types;
// SAVE only while the name passes.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace component_views {

// Names of the dialog's parts, for tests and the gallery.
inline constexpr const char* kConfigurationNameDialogName = "configurationNameDialog";
inline constexpr const char* kConfigurationNameFieldName = "configurationNameField";
inline constexpr const char* kConfigurationNameErrorName = "configurationNameError";

// The trimmed name; none for "CANCEL", a tap beside the card or the screen
// going away.
QCoro::Task<std::optional<QString>> askConfigurationName(QPointer<QWidget> screen);

} // namespace component_views
