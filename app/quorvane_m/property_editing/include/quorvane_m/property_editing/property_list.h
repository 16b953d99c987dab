#pragma once

// The properties of one component as a column of rows, one row or section per
// property by its type: values, switches, colours, functions and procedures,
// nested objects, structs and dictionaries. Every change goes to the device;
// an accepted one replaces the shown record and, where the type asks for it,
// runs the owner's refresh.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <quorvane_m/connection/opendaq_device.h>
#include <quorvane_m/connection/property_write_result.h>
#include <quorvane_m/shell/text_helpers.h>
#include <quorvanem/bridge/daq_types.h>
#include <quorvanem/bridge/tree_node.h>
#include <quorvanem/ui_kit/notice_host.h>
#include <utility>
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
    // The three calls alone, without a current device.
    static PropertyListServices callsOf(connection::OpenDAQRepository& repository);
};

// Told the dotted name and the new record of an accepted change.
using ReplaceProperty =
    std::function<void(const QString& dottedName, const bridge::NodeProperty& replacement)>;
using RefreshProperties = std::function<QCoro::Task<>()>;

// Accepted: an ok with true, or a failure because the value equals the default.
bool writeAccepted(const connection::PropertyWriteResult& result);
// The component's global id without its first two "/" pieces.
QString devicePath(const QString& globalId);

// The notice a rejected write shows.
struct ErrorBar
{
    QString text;
    ui_kit::NoticeColor color = ui_kit::NoticeColor::red;
};

class PropertyList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kNestedIndent = 20;
    static constexpr int kIndentStep = 10;

    PropertyList(std::vector<bridge::NodeProperty> properties, bridge::TreeNode component,
                 PropertyListServices services, bool readOnly, ReplaceProperty onReplace = {},
                 RefreshProperties onRefresh = {}, QWidget* parent = nullptr);

    // The red "Error setting the property" of every rejected write.
    static ErrorBar errorSnackBar();

    // The edit dialogs: each opens a modal dialog over `screen` with the
    // editor of its kind, writes the confirmed value to `property` of
    // `component` (named with `namePrefix` and a point when given) and
    // completes when the dialog has closed, with the accepted value or
    // nothing (cancelled, dismissed or rejected, the notice shown).
    static QCoro::Task<std::optional<std::pair<bridge::DaqString, bool>>>
    stringDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
                 std::optional<QString> namePrefix, PropertyListServices repository,
                 ErrorBar errorBar, QStringList suggestedValues, bool showAutoIncrement = false);
    static QCoro::Task<std::optional<bridge::DaqInteger>>
    intDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
              std::optional<QString> namePrefix, PropertyListServices repository, ErrorBar errorBar,
              QStringList suggestedValues);
    static QCoro::Task<std::optional<bridge::DaqInteger>>
    rangeDialog(QWidget* screen, bridge::NodeProperty property, shell::RangeModifiers modifiers,
                bridge::TreeNode component, std::optional<QString> namePrefix,
                PropertyListServices repository);
    static QCoro::Task<std::optional<bridge::DaqFloat>>
    floatDialog(QWidget* screen, bridge::NodeProperty property, QStringList suggestedValues,
                bridge::TreeNode component, PropertyListServices repository,
                std::optional<QString> namePrefix, ErrorBar errorBar);
    static QCoro::Task<std::optional<bridge::DaqRatio>>
    ratioDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
                std::optional<QString> namePrefix, PropertyListServices repository);
    static QCoro::Task<std::optional<bridge::DaqEnumeration>>
    enumSelectionValuesDialog(QWidget* screen, bridge::NodeProperty property,
                              bridge::TreeNode component, std::optional<QString> namePrefix,
                              PropertyListServices repository);
    static QCoro::Task<std::optional<bridge::DaqComplexNumber>>
    complexNumberDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
                        std::optional<QString> namePrefix, PropertyListServices repository);
    static QCoro::Task<std::optional<bridge::DaqList>>
    listDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
               std::optional<QString> namePrefix, PropertyListServices repository);
    static QCoro::Task<std::optional<bridge::DaqDictionary>>
    dictDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
               std::optional<QString> namePrefix, PropertyListServices repository);
    static QCoro::Task<std::optional<bridge::DaqStruct>>
    structDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
                 std::optional<QString> namePrefix, PropertyListServices repository);
    // The function's returned value once it ran; its result is then shown
    // under the converted name while `screen` is still there.
    static QCoro::Task<std::optional<QVariant>>
    funcDialog(QWidget* screen, bridge::NodeProperty property, bridge::TreeNode component,
               std::optional<QString> namePrefix, PropertyListServices repository);
    // Shows the outcome as a notice.
    static QCoro::Task<> procDialog(QWidget* screen, bridge::NodeProperty property,
                                    bridge::TreeNode component, std::optional<QString> namePrefix,
                                    PropertyListServices repository);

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
    std::optional<QString> dialogPrefix() const;
    // The row actions: the dialog of the property's kind, then the entry's
    // replacement and the refresh the kind asks for.
    QCoro::Task<> editValue(bridge::NodeProperty property,
                            std::optional<shell::RangeModifiers> range);
    QCoro::Task<> editStruct(bridge::NodeProperty property);
    QCoro::Task<> editDictionary(bridge::NodeProperty property);
    QCoro::Task<> runWithArguments(bridge::NodeProperty property);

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
