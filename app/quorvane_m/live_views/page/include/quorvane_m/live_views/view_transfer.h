#pragma once

// Moving views between devices and machines: the current view exported as a
// JSON file, a view imported from such a file, and all views replaced by the
// views of a setup archive. Imported views are re-targeted to the connected
// device first, and every instrument and nested split gets a new id.
//
// Each step after a wait goes on only while `section` (the menu section that
// started it) is still there; otherwise it stops without a message.

#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/live_views/views_cubit.h"
#include "quorvane_m/setups/config_retarget_dialog.h"
#include "quorvanem/common/json.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace connection {
class OpenDAQDeviceRepository;
}
namespace platform {
class FileDialogs;
}

namespace live_views {

// The largest view export file that is read, far past a view that fills its
// areas (1,024 of them take about 0.5 MB); a larger file is refused unread.
inline constexpr qint64 kMaxViewFileBytes = qint64{16} << 20;

// Copies of the maps with a new bare v4 id in every area's "data", to any
// depth of nested splits; nothing else changes.
common::Json reassignWidgetIds(const common::Json& view);
common::Json reassignAreaIds(const common::Json& area);

// The views of a setup archive with their pictures restored into the local
// instrument image folder; throws setups::QmsParseException.
std::vector<common::Json> parseQmsViewsJson(const QByteArray& bytes);

// "export_" + the view's name + ".json", with "_" for every "/", "\" and
// control character of the name.
QString viewExportFileName(const QString& viewName);

// The connected device to re-target to; none without one and for a group.
std::optional<connection::OpenDAQDevice>
retargetDestination(const connection::OpenDAQDeviceRepository& devices);

// The red notice bar for 3 s, its text white, bold and centred.
void showViewTransferMessage(QWidget* screen, const QString& text);

struct ViewTransferDeps
{
    ViewsCubit& views;
    connection::OpenDAQDeviceRepository& devices;
    platform::FileDialogs& fileDialogs;
    // The connected device's modules for the archive's re-targeting.
    setups::SubdeviceLister subdevices;
};

QCoro::Task<> exportCurrentView(QPointer<QWidget> section, ViewTransferDeps deps);
QCoro::Task<> importViewFromFile(QPointer<QWidget> section, ViewTransferDeps deps);
QCoro::Task<> importViewsFromQms(QPointer<QWidget> section, ViewTransferDeps deps);

} // namespace live_views
