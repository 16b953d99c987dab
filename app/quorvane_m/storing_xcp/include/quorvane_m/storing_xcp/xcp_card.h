#pragma once

// The "XCP" card of the configuration page: the XCP slave blocks of the
// device with their connected channels, IP address and port, drawn from the
// status holder's polled answers. Any other state of the holder (a resolution,
// even a cache hit) hides it until the next answer.

#include "quorvane_m/storing_xcp/storing_card.h"
#include "quorvanem/bridge/storing_status.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace storing_xcp {

class XcpStatusBloc;

namespace detail {
// The measurements whose connected flag is set.
int connectedChannels(const bridge::XcpStoringStatus& block);
} // namespace detail

class XcpStatusListTile : public QWidget
{
    Q_OBJECT

public:
    XcpStatusListTile(bridge::XcpStatus status, std::function<void(const QString& blockId)> onTap,
                      QWidget* parent = nullptr);

    QWidget* blockRows(const QString& blockId) const;
};

class XcpCard : public QWidget
{
    Q_OBJECT

public:
    XcpCard(XcpStatusBloc& bloc, OpenBlockPage openBlockPage, QWidget* parent = nullptr);

    // Draws the holder's newest state now (the card otherwise does it once
    // the loop comes round).
    void onState();

    // The status shown, none while hidden.
    const std::optional<bridge::XcpStatus>& shownStatus() const { return m_shown; }
    XcpStatusListTile* list() const { return m_list; }
    bool hasContent() const { return m_content != nullptr; }

private:
    void rebuild();

    XcpStatusBloc& m_bloc;
    OpenBlockPage m_openBlockPage;
    std::optional<bridge::XcpStatus> m_shown;
    QPointer<QWidget> m_content;
    XcpStatusListTile* m_list = nullptr;
    bool m_scheduled = false;
};

} // namespace storing_xcp
