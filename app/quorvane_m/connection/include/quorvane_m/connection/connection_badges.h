#pragma once

// Small badges at the right end of a title bar: the current device's
// synchronisation error, and "VIEW ONLY" while the app is a view-only client
// (the icon alone on windows 500 pixels wide or narrower).

#include <QWidget>

class QLabel;

namespace connection {

class OpenDAQDeviceRepository;

class SyncErrorBadge : public QWidget
{
    Q_OBJECT

public:
    explicit SyncErrorBadge(OpenDAQDeviceRepository& devices, QWidget* parent = nullptr);
    bool isShowingError() const { return !isHidden(); }

private:
    void refresh();
    OpenDAQDeviceRepository& m_devices;
};

class ViewClientBadge : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCompactUpTo = 500;

    explicit ViewClientBadge(OpenDAQDeviceRepository& devices, QWidget* parent = nullptr);
    bool isCompact() const { return m_compact; }
    bool isShowingBadge() const { return !isHidden(); }

private:
    void refresh();

    OpenDAQDeviceRepository& m_devices;
    QLabel* m_text;
    bool m_compact = false;
};

} // namespace connection
