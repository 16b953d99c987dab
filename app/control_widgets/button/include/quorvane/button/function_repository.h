#pragma once

// The button's start/stop service, one for the whole run: it starts and
// stops acquisition on a component, talks to every shown button through its
// state channel and re-publishes every button's state whenever the connected
// devices' lock map arrives.

#include "quorvane/button/button_widget.h"
#include "quorvanem/common/async.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

namespace instruments {

// What the service needs of the connection layer, which this library cannot
// link: the app wires it over the device repositories.
class AcquisitionControl : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // True when started (stopped); raises when the worker fails or is not there.
    virtual QCoro::Task<bool> startAcquisition(QString componentId) = 0;
    virtual QCoro::Task<bool> stopAcquisition(QString componentId) = 0;

Q_SIGNALS:
    // Every answer of the lock poll: device global id to its lock flag.
    void devicesLockedChanged(const QMap<QString, bool>& locked);
};

// [component global id, start, instrument id].
struct ButtonRequest
{
    QString componentId;
    bool start = false;
    std::string instrumentId;
};

class FunctionRepository : public QObject
{
    Q_OBJECT

public:
    // A raising request goes to `onError` (the error log).
    FunctionRepository(AcquisitionControl& control, common::ErrorSink onError,
                       QObject* parent = nullptr);

    // Runs the request without waiting: a start that yields true sends
    // [true, on], then stores and sends [false, off]; a stop the reverse.
    // False or raising sends nothing.
    void execute(ButtonRequest request);
    // The same, awaited; a raising request raises.
    QCoro::Task<> executeAwaited(ButtonRequest request);
    // Registers the shown button's channel under its id, closing an earlier
    // other one, and renews the lock subscription.
    void sendController(const std::string& instrumentId,
                        std::shared_ptr<ButtonStateChannel> channel);

    std::optional<ButtonStateMessage> lastState(const std::string& instrumentId) const;
    bool isRegistered(const std::string& instrumentId) const;

private:
    void subscribeLocks();
    void onDevicesLocked(const QMap<QString, bool>& locked);
    void send(const std::string& instrumentId, const ButtonStateMessage& message);
    void store(const std::string& instrumentId, const ButtonStateMessage& message);

    AcquisitionControl& m_control;
    common::ErrorSink m_onError;
    std::map<std::string, std::shared_ptr<ButtonStateChannel>> m_channels;
    std::map<std::string, ButtonStateMessage> m_lastStates;
    QMetaObject::Connection m_lockSubscription;
};

// The tap handler a view gives a button: [current device, shown state is on,
// instrument id] to `execute`, unawaited. Without a connected device it does
// nothing but log one diagnostic line.
std::function<void(ButtonState)>
makeButtonTap(FunctionRepository& repository,
              std::function<std::optional<QString>()> currentDeviceId, std::string instrumentId);

} // namespace instruments
