#pragma once

// The arguments of a device function or procedure: the rule that reads one
// argument's text, the one text the calls take for all of them, the modal
// arguments dialog driven by the reported argument list, and the argument
// form that the function and procedure dialogs embed.

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <quorvanem/bridge/component_search.h>
#include <quorvanem/bridge/daq_types.h>
#include <variant>
#include <vector>

class QLabel;
class QLineEdit;

class QScrollArea;

namespace property_editing {

// A whole number, a floating value, a boolean, a text or a typed value model.
using CallableArgumentValue = std::variant<std::int64_t, double, bool, QString, bridge::DaqTypePtr>;
using CallableArgumentValues = std::vector<CallableArgumentValue>;

// "integer": a sign and decimal digits, trimmed; "float": trimmed, every ","
// read as "."; "boolean": "true" or "false" in any case, trimmed; any other
// type: the text itself, untrimmed. Nothing when the text does not read.
std::optional<CallableArgumentValue> parseCallableArgument(const QString& text,
                                                           const QString& type);

// "" for no values, the JSON of the one value, else a JSON array in order;
// typed models in their map form.
QString encodeCallableArguments(const CallableArgumentValues& values);

// The values in argument order, or nothing when cancelled. A name without an
// initial text starts empty.
QCoro::Task<std::optional<CallableArgumentValues>>
showCallableArgumentsDialog(QPointer<QWidget> screen, QString callableName,
                            bridge::CallableArgumentList arguments,
                            QMap<QString, QString> initialValues);
inline QCoro::Task<std::optional<CallableArgumentValues>>
showCallableArgumentsDialog(QPointer<QWidget> screen, QString callableName,
                            bridge::CallableArgumentList arguments)
{
    return showCallableArgumentsDialog(std::move(screen), std::move(callableName),
                                       std::move(arguments), QMap<QString, QString>());
}

inline constexpr char kCallableArgumentsDialogName[] = "callableArgumentsDialog";

// The dialog's body without the overlay: one control per argument, "Cancel"
// and "OK". `onDone` receives the values, or nothing for "Cancel".
class CallableArgumentsForm final : public QWidget
{
    Q_OBJECT

public:
    CallableArgumentsForm(QString callableName, bridge::CallableArgumentList arguments,
                          const QMap<QString, QString>& initialValues,
                          std::function<void(std::optional<CallableArgumentValues>)> onDone,
                          QWidget* parent = nullptr);

    // Checks every field; hands over the values when all pass.
    void confirm();
    void cancel();

    // Null for a boolean argument.
    QLineEdit* field(int index) const { return m_fields.at(std::size_t(index)); }
    QLabel* message(int index) const { return m_messages.at(std::size_t(index)); }
    QScrollArea* area() const { return m_area; }
    static constexpr int kWidth = 250;

private:
    bridge::CallableArgumentList m_arguments;
    QScrollArea* m_area = nullptr;
    std::function<void(std::optional<CallableArgumentValues>)> m_onDone;
    std::vector<QLineEdit*> m_fields;
    std::vector<QLabel*> m_messages;
    std::vector<bool> m_boolValues;
};

// The argument form of the function and procedure dialogs: one field per
// argument of the description, "Close" and "RUN". The callback receives the
// encoded argument text, or nothing for "Close".
class EditCallableInfoValue final : public QWidget
{
    Q_OBJECT

public:
    EditCallableInfoValue(std::shared_ptr<const bridge::DaqCallableInfo> callableInfo,
                          std::function<void(std::optional<QString>)> onResult,
                          bridge::CoreType coreType, QWidget* parent = nullptr);

    // "RUN": checks every field; encodes and hands over when all pass.
    void run();
    void closeForm();

    QLineEdit* field(int index) const { return m_fields.at(std::size_t(index)); }
    QLabel* message(int index) const { return m_messages.at(std::size_t(index)); }
    // "(Int)count": the core type without "ct", then the name.
    static QString fieldLabel(const bridge::DaqArgumentInfo& argument);

    static constexpr int kListMinHeight = 60;
    static constexpr int kListMaxHeight = 140;
    QScrollArea* area() const { return m_area; }

private:
    QScrollArea* m_area = nullptr;
    std::shared_ptr<const bridge::DaqCallableInfo> m_callableInfo;
    std::function<void(std::optional<QString>)> m_onResult;
    bridge::CoreType m_coreType;
    std::vector<QLineEdit*> m_fields;
    std::vector<QLabel*> m_messages;
};

} // namespace property_editing
