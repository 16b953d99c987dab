#pragma once

// The two name questions of the setups page: a new setup's name (with the
// choice to start from a clean configuration) and a new name of an existing
// setup. Both check the name at each keystroke, by the device rule when the
// name will be stored on devices and by the file rule otherwise, and give
// back the trimmed name; nothing when cancelled.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace setups {

struct CreateSetupAnswer
{
    bool cleanConfig = true;
    QString name;
};

// "New Setup". `local` hides "Start with a clean config" (the answer then
// keeps true).
QCoro::Task<std::optional<CreateSetupAnswer>>
openCreateSetupDialog(QPointer<QWidget> screen, bool local, bool storedOnDevices);

// "Rename Setup", starting from the present name.
QCoro::Task<std::optional<QString>>
openRenameSetupDialog(QPointer<QWidget> screen, QString currentName, bool storedOnDevices);

// The message under the field for a text, or none.
std::optional<QString> setupDialogNameError(const QString& text, bool storedOnDevices);

// Object names of the dialogs' parts.
inline constexpr const char* kCreateSetupDialogName = "createSetupDialog";
inline constexpr const char* kRenameSetupDialogName = "renameSetupDialog";
inline constexpr const char* kSetupNameFieldName = "setupNameField";
inline constexpr const char* kSetupNameErrorName = "setupNameError";
inline constexpr const char* kCleanConfigBoxName = "setupCleanConfig";

} // namespace setups
