#pragma once

// The properties of one component as a column of rows, one row or section per
// property by its type: values, switches, colours, functions and procedures,
// nested objects, structs and dictionaries. Every change goes to the device;
// an accepted one replaces the shown record and, where the type asks for it,
// runs the owner's refresh.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <quorvane_m/connection/opendaq_device.h>
#include <quorvane_m/connection/property_write_result.h>
#include <quorvanem/bridge/tree_node.h>
#include <vector>

class QVBoxLayout;

namespace connection {
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection

namespace property_editing {

// The device calls and the current device a list works with.
struct PropertyListServices
{
    using Call = std::function<QCoro::Task<connection::PropertyWriteResult>(
        QString path, QString name, QString value)>;

    Call setProperty;
    Call runFunction;
    Call runProcedure;
    // Read at every drawing; nothing while no device is connected.
    std::function<std::optional<connection::OpenDAQDevice>()> currentDevice;

    static PropertyListServices of(connection::OpenDAQRepository& repository,
                                   const connection::OpenDAQDeviceRepository& devices);
};

// Told the dotted name and the new record of an accepted change.
using ReplaceProperty =
    std::function<void(const QString& dottedName, const bridge::NodeProperty& replacement)>;
using RefreshProperties = std::function<QCoro::Task<>()>;

// Accepted: an ok with true, or a failure because the value equals the default.
bool writeAccepted(const connection::PropertyWriteResult& result);
// The component's global id without its first two "/" pieces.
QString devicePath(const QString& globalId);

class PropertyList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kNestedIndent = 20;
    static constexpr int kIndentStep = 10;

    PropertyList(std::vector<bridge::NodeProperty> properties, bridge::TreeNode component,
                 PropertyListServices services, bool readOnly, ReplaceProperty onReplace = {},
                 RefreshProperties onRefresh = {}, QWidget* parent = nullptr);

    const std::vector<bridge::NodeProperty>& properties() const { return m_properties; }
    bool isReadOnly() const { return m_readOnly; }
    const QString& namePrefix() const { return m_namePrefix; }
    int indent() const { return m_indent; }

private:
    struct Nesting
    {
        QString namePrefix;
        int indent = 0;
    };
    PropertyList(std::vector<bridge::NodeProperty> properties, bridge::TreeNode component,
                 PropertyListServices services, bool readOnly, ReplaceProperty onReplace,
                 RefreshProperties onRefresh, Nesting nesting, QWidget* parent);

    void build();
    QWidget* rowFor(const bridge::NodeProperty& property, const QString& manufacturer);
    QWidget* valueRow(const bridge::NodeProperty& property, const QString& manufacturer);
    QWidget* switchRow(const bridge::NodeProperty& property);
    QWidget* colorRow(const bridge::NodeProperty& property);
    QWidget* callableRow(const bridge::NodeProperty& property);
    QWidget* objectSection(const bridge::NodeProperty& property);
    QWidget* structSection(const bridge::NodeProperty& property);
    QWidget* dictionarySection(const bridge::NodeProperty& property);

    QString fullName(const bridge::NodeProperty& property) const;
    bool rowDisabled(const bridge::NodeProperty& property) const;
    void replace(const QString& name, const bridge::NodeProperty& replacement);

    std::vector<bridge::NodeProperty> m_properties;
    bridge::TreeNode m_component;
    PropertyListServices m_services;
    bool m_readOnly;
    ReplaceProperty m_onReplace;
    RefreshProperties m_onRefresh;
    QString m_namePrefix;
    int m_indent = 0;
    QVBoxLayout* m_column;
};

} // namespace property_editing
