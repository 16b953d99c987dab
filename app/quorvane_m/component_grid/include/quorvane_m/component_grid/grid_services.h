#pragma once

// What the component grid asks of its neighbours, as small interfaces: the
// device calls of the connection layer, and the editors, pages and component
// watches of the configuration pages and the widget settings. The app plugs
// the real ones in; tests use scriptable stand-ins.

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <quorvane_m/connection/property_write_result.h>
#include <quorvanem/bridge/fetch_data.h>
#include <quorvanem/bridge/tree_node.h>
#include <quorvanem/common/json.h>
#include <quorvanem/common/signal_info.h>
#include <utility>
#include <vector>

class QWidget;

namespace connection {
class OpenDAQRepository;
}
namespace signals_feature {
class PollMerger;
}

namespace component_grid {

// Components are addressed by relative id (the global id without its empty
// first part and root segment) in writes and calls.
class GridDeviceCalls : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QCoro::Task<QStringList> getInstanceChannelsTags() = 0;
    virtual QCoro::Task<std::vector<bridge::TreeNode>> getInstanceTagChannels(QString tag) = 0;
    virtual QCoro::Task<QStringList> getChannelSignals(QString channelGlobalId) = 0;
    // Never raise: the outcome is the answer.
    virtual QCoro::Task<connection::PropertyWriteResult>
    setProperty(QString relativeId, QString property, QString value) = 0;
    virtual QCoro::Task<bool> setAttribute(QString relativeId, QString attribute,
                                           QString value) = 0;
    virtual QCoro::Task<connection::PropertyWriteResult>
    runFunction(QString relativeId, QString property, QString arguments) = 0;
    virtual QCoro::Task<connection::PropertyWriteResult>
    runProcedure(QString relativeId, QString property, QString arguments) = 0;
    // These raise when the worker is missing or the device refuses.
    virtual QCoro::Task<bool> componentBeginUpdate(QString componentId) = 0;
    virtual QCoro::Task<bool> componentEndUpdate(QString componentId) = 0;
    virtual QCoro::Task<bool> assignInputPort(qint64 portIndex, QString componentId,
                                              QString signalGlobalId) = 0;
    virtual QCoro::Task<bool> removeInputPort(qint64 portIndex, QString componentId) = 0;
    // Asks for one fetch of the ids whose catalogue entry is ok, without
    // waiting; the samples come on fetchDataStream.
    virtual void getData(const std::vector<common::SignalInfo>& catalogue,
                         const QStringList& fetchIds) = 0;

Q_SIGNALS:
    // Every fetch result of the app, whoever asked for it.
    void fetchDataStream(const bridge::FetchData& data);
};

// The grid's key in the signals layer's poll merger.
inline constexpr const char* kComponentGridPoller = "ComponentGridValueBloc";

// The calls of the app's repository over the bridge facade. Sample requests go
// through the signals layer's poll merger, so the grid and the live data hub
// ask the device for one id set; the samples come on the facade's one stream.
std::unique_ptr<GridDeviceCalls> repositoryGridCalls(connection::OpenDAQRepository& repository,
                                                     signals_feature::PollMerger& merger);

// A component's state holder: announces each successful refetch of the component.
class ComponentWatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void updateSuccess();
};

// The editors write the edited row themselves and answer the accepted value,
// or nothing when cancelled or rejected.
struct EditorTarget
{
    QWidget* context = nullptr;
    bridge::NodeProperty property;
    // A stand-alone node of the cell's component id.
    bridge::TreeNode node;
    QStringList suggestions;
};

class GridEditors
{
public:
    virtual ~GridEditors() = default;

    virtual QCoro::Task<std::optional<std::int64_t>> intDialog(EditorTarget target) = 0;
    virtual QCoro::Task<std::optional<double>> floatDialog(EditorTarget target) = 0;
    // The accepted text and the auto-increment flag.
    virtual QCoro::Task<std::optional<std::pair<QString, bool>>>
    stringDialog(EditorTarget target, bool showAutoIncrement) = 0;
    // The JSON object the editor wrote (the structure's map, the list's or the
    // dictionary's serialized map).
    virtual QCoro::Task<std::optional<common::Json>> structDialog(EditorTarget target) = 0;
    virtual QCoro::Task<std::optional<common::Json>> listDialog(EditorTarget target) = 0;
    virtual QCoro::Task<std::optional<common::Json>> dictDialog(EditorTarget target) = 0;
    // Ask for the arguments, run and report by themselves.
    virtual QCoro::Task<> funcDialog(EditorTarget target) = 0;
    virtual QCoro::Task<> procDialog(EditorTarget target) = 0;
    // Writes the attribute itself; the text and the auto-increment flag.
    virtual QCoro::Task<std::optional<std::pair<QString, bool>>>
    attributeStringDialog(QWidget* context, QString attribute, QString current,
                          bridge::TreeNode node, bool showAutoIncrement) = 0;
    // Reports every colour moved to; "Cancel" reports the initial one and
    // answers nothing; "Change" answers the auto-increment box (true unshown).
    virtual QCoro::Task<std::optional<bool>> colorPicker(QWidget* context, QColor initial,
                                                         std::function<void(QColor)> changed,
                                                         bool showAutoIncrement) = 0;
    // The signals page with at most one signal to choose; nothing when left.
    virtual QCoro::Task<std::optional<std::vector<common::SignalInfo>>>
    chooseSignal(QWidget* context) = 0;
    virtual void openComponentPage(QWidget* context, QString componentId) = 0;
    virtual void showCallableResult(QWidget* context, QString title, QString value) = 0;
    virtual void showCallableResultDialog(QWidget* context, QString title, QString value) = 0;
    // A "proc" or "func" whose description is marked const.
    virtual bool isConstCallable(const bridge::NodeProperty& property) const = 0;
    virtual std::unique_ptr<ComponentWatch> makeComponentWatch(QString componentId) = 0;
};

} // namespace component_grid
