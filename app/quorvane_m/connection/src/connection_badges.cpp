/*
 * Two pill-shaped badges that show or hide themselves from the device repository's state, one for
 * a sync error on the current device and one for a view-only session. Each subscribes to
 * deviceChanged and then calls its own refresh() once, so it starts out right. The second also
 * reacts to the window's width and drops its text in a narrow window, leaving the icon.
 */
#include "quorvane_m/connection/connection_badges.h"

#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/window_width_watcher.h"

#include <QHBoxLayout>
#include <QLabel>

namespace connection {

namespace {
// The #Badge selector limits the background and the round corners to the badge itself, and matches
// only because both constructors set that object name. The labels inside get just the text look.
QString badgeStyle(const QColor& colour)
{
    return "#Badge { background: " + colour.name() +
           "; border-radius: 12px; } QLabel { color: white; font-weight: bold; font-size: 13px; "
           "background: transparent; }";
}

QLabel* icon(const QString& glyph, QWidget* parent)
{
    auto* label = new QLabel(glyph, parent);
    label->setFont(ui_kit::iconFont(18));
    return label;
}
} // namespace

SyncErrorBadge::SyncErrorBadge(OpenDAQDeviceRepository& devices, QWidget* parent)
    : QWidget(parent), m_devices(devices)
{
    setObjectName("Badge");
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(badgeStyle(ui_kit::colors::red));
    // As big as its text, wherever a row puts it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    row->addWidget(icon("sync_problem", this));
    row->addWidget(new QLabel("SYNC ERROR", this));
    connect(&m_devices, &OpenDAQDeviceRepository::deviceChanged, this, [this] { refresh(); });
    refresh();
}

void SyncErrorBadge::refresh()
{
    const auto device = m_devices.device();
    // The badge is hidden without a device just as with one that has no sync error.
    setVisible(device && device->syncError == bridge::SyncError::ERROR);
}

ViewClientBadge::ViewClientBadge(OpenDAQDeviceRepository& devices, QWidget* parent)
    : QWidget(parent), m_devices(devices), m_text(nullptr)
{
    setObjectName("Badge");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(badgeStyle(ui_kit::colors::orange));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    row->addWidget(icon("visibility", this));
    m_text = new QLabel("VIEW ONLY", this);
    row->addWidget(m_text);
    connect(&m_devices, &OpenDAQDeviceRepository::deviceChanged, this, [this] { refresh(); });
    new ui_kit::WindowWidthWatcher(this, [this](int) { refresh(); });
    refresh();
}

void ViewClientBadge::refresh()
{
    // window() is the top-level widget, so the whole window's width decides, not the badge's own.
    // A width equal to kCompactUpTo already counts as compact.
    m_compact = window()->width() <= kCompactUpTo;
    m_text->setVisible(!m_compact);
    setVisible(m_devices.isViewOnlySession());
}

} // namespace connection
