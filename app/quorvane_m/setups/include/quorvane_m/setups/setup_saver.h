#pragma once

// Saving the current setup of one device: the device stores its
// configuration under the name, and where it has an SFTP host a setup archive
// goes beside it. Also the small routines around it and the choice whether to
// clear the live views after a new configuration. Every routine stops
// silently once its screen is gone.

#include "quorvane_m/setups/qms_origin.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/qms_views_loader.h"
#include "quorvane_m/setups/sftp_repository.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace connection {
class OpenDAQRepository;
}
namespace shell {
class LocalStorageRepository;
}

namespace setups {

// What saving a setup needs of the live views, beside the loader's seam (the
// views state holder offers both).
class SetupViewsSource : public QmsViewsHolder
{
public:
    // The live views as views.json holds them.
    virtual std::vector<common::Json> currentViews() const = 0;
    // Photographs the view page on screen now and stores the picture under
    // the views key; nothing with an empty key.
    virtual QCoro::Task<> captureCurrentThumbnail() = 0;
};

struct SetupSaveDependencies
{
    connection::OpenDAQRepository& daq;
    SftpRepository& sftp;
    QmsRepository& qms;
    SetupViewsSource& views;
};

// The setup icon as PNG bytes, or none.
using SetupIconLoader = std::function<QCoro::Task<std::optional<QByteArray>>()>;

// A device component's path below the root device: its global id without the
// first two "/"-separated parts ("" for the root device itself).
QString componentPath(const QString& globalId);

// The bare name of a "Configuration.GetCurrentConfiguration" reply: trimmed,
// without double quotes, without one final "*", trimmed again.
QString configurationName(const QString& reply);

// The name as the Configuration functions take it: in double quotes.
QString quotedConfigurationArgument(const QString& name);

// True when the device stored the configuration, also when only the archive
// beside it failed (that failure gets its own notice).
QCoro::Task<bool> saveDeviceSetup(QPointer<QWidget> screen, SetupSaveDependencies deps,
                                  QString globalId, SetupIconLoader iconLoader, QString name,
                                  QmsOrigin origin, std::optional<QString> host);

// "Save Views": true for YES, false for NO, none when dismissed.
QCoro::Task<std::optional<bool>> askIncludeViews(QPointer<QWidget> screen);

QString configFailureMessage(const SftpException& exception, const QString& fallback);
QString qmsFailureMessage(const SftpFailure& failure, const QString& fallback);

// Whether the live views are to be cleared after a new, empty configuration:
// never for views without content; else as the stored preference says, or as
// the operator answers "Clear Live Views" (dismissing it is false and stores
// nothing).
QCoro::Task<bool> resolveClearViewsOnNewConfig(QPointer<QWidget> screen,
                                               const SetupViewsSource& views,
                                               shell::LocalStorageRepository& storage);

// Object names of the two questions' cards, for tests and the gallery.
inline constexpr const char* kSaveViewsQuestionName = "saveViewsQuestion";
inline constexpr const char* kClearLiveViewsQuestionName = "clearLiveViewsQuestion";

} // namespace setups
