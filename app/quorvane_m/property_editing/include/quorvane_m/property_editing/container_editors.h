#pragma once

// The editors of structured property values, row by row: a list, a
// dictionary and a struct. A row whose value is itself structured opens a
// second dialog (showNestedValueEditor) that picks the editor for it, to any
// depth. The frame is the scalar editors': "Cancel" hands over nothing, "OK"
// checks every row and hands over a new value built from the rows.

#include "quorvane_m/property_editing/value_editors.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <quorvanem/bridge/daq_types.h>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace property_editing {

// The four kinds a container's rows are typed by: integer, floating, string
// and boolean. Any other kind is none of them.
bool isScalarKind(bridge::DaqKind kind);
// "Integer", "Float", "String", "Boolean"; empty for any other kind.
QString kindLabel(bridge::DaqKind kind);
// The kind for an item or key core type: ctBool, ctInt, ctFloat, ctString.
std::optional<bridge::DaqKind> kindForCoreType(std::optional<bridge::CoreType> type);

// Object names of the controls (with the row index or field name appended).
namespace container_names {
inline constexpr char listElementType[] = "list_element_type_dropdown";
inline constexpr char dictKeyType[] = "dict_key_type_dropdown";
inline constexpr char dictValueType[] = "dict_value_type_dropdown";
inline constexpr char listDelete[] = "list_item_delete_";
inline constexpr char dictDelete[] = "dict_item_delete_";
inline constexpr char listNested[] = "list_nested_";
inline constexpr char dictNested[] = "dict_nested_";
inline constexpr char structNested[] = "struct_nested_";
inline constexpr char add[] = "container_add";
inline constexpr char header[] = "container_header";
// Followed by the row index (dictionary keys) or field name (struct values).
inline constexpr char listValue[] = "list_value_";
inline constexpr char dictKey[] = "dict_key_";
inline constexpr char dictValue[] = "dict_value_";
inline constexpr char structValue[] = "struct_value_";
inline constexpr char rowSwitch[] = "container_switch_";
} // namespace container_names

namespace detail {
struct ContainerRow;
class ContainerRows;
} // namespace detail

// A list, dictionary or struct editor: rows in a scrolling area.
class ContainerEditor : public ValueEditor
{
    Q_OBJECT

public:
    ~ContainerEditor() override;

    int rowCount() const;
    // The text field of a row's value; null when the value is a switch.
    QLineEdit* valueField(int row) const;
    QLabel* valueMessage(int row) const;

protected:
    explicit ContainerEditor(QWidget* parent);
    // Lays out the header, the row area, the choosers and "Add" afresh.
    virtual void rebuild() = 0;
    // Checks every row; shows the messages; true when all pass.
    bool validateRows();
    // The value a row hands over at "OK".
    bridge::DaqTypePtr rowResult(int row) const;
    // The row's value cell: a nested field (titled at the tap), a switch or
    // a text field.
    QWidget* valueCell(int row, const QString& nestedName, std::function<QString()> title,
                       const QString& valueName);
    QCoro::Task<> editNested(int row, QString title);
    // Puts the rebuilt header, rows and tools in place of the old ones.
    void replaceContent(QWidget* content);
    // The rows' scrolling area: 60 to min(window height - 280, 300) high.
    QScrollArea* rowArea(QWidget* rows);
    // The kind of the values: the caller's, else the interface id's, else the first row's.
    std::optional<bridge::DaqKind> knownValueKind(std::optional<bridge::DaqKind> callerKind,
                                                  const std::optional<QString>& intfId) const;
    // Lists and dictionaries: drops a row and lays the rows out again.
    void remove(int row);
    // A row's delete button, bound to remove().
    QPushButton* rowDeleteButton(int row, const QString& name, QWidget* parent);
    // A labelled kind chooser in the tools row whose choice lands in `chosen`.
    QComboBox* addKindChooser(QHBoxLayout* tools, const QString& label, const QString& name,
                              bool keysOnly, bridge::DaqKind& chosen, QWidget* content);
    // "Add" in the tools row.
    QPushButton* addAddButton(QHBoxLayout* tools, QWidget* content, std::function<void()> onAdd);
    // After "Add": the named field of the new (last) row takes the focus and the list is
    // scrolled to its end.
    void revealRow(const QString& fieldName);

    std::vector<std::unique_ptr<detail::ContainerRow>> m_rows;
    QWidget* m_content = nullptr;
};

class EditListProperty final : public ContainerEditor
{
    Q_OBJECT

public:
    EditListProperty(const bridge::DaqList& value, ValueConfirm<bridge::DaqList> onConfirm,
                     std::optional<bridge::DaqKind> elementKind = std::nullopt,
                     QWidget* parent = nullptr);

    void confirm() override;
    void cancel() override;
    // The caller's kind, else the item interface id's, else the first row's.
    std::optional<bridge::DaqKind> knownType() const;
    bool canAdd() const;
    void add();
    using ContainerEditor::remove;
    // Null while a kind is known.
    QComboBox* elementTypeChooser() const { return m_chooser; }
    QPushButton* addButton() const { return m_add; }
    QString headerValueText() const;

private:
    void rebuild() override;

    ValueConfirm<bridge::DaqList> m_onConfirm;
    std::optional<bridge::DaqKind> m_callerKind;
    std::optional<QString> m_itemIntfId;
    bridge::DaqKind m_chosen = bridge::DaqKind::string;
    QComboBox* m_chooser = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_header = nullptr;
};

class EditDictionaryProperty final : public ContainerEditor
{
    Q_OBJECT

public:
    EditDictionaryProperty(const bridge::DaqDictionary& value,
                           ValueConfirm<bridge::DaqDictionary> onConfirm,
                           std::optional<bridge::DaqKind> keyKind = std::nullopt,
                           std::optional<bridge::DaqKind> valueKind = std::nullopt,
                           QWidget* parent = nullptr);

    void confirm() override;
    void cancel() override;
    std::optional<bridge::DaqKind> knownKeyType() const;
    std::optional<bridge::DaqKind> knownValueType() const;
    bool canAdd() const;
    void add();
    using ContainerEditor::remove;
    QLineEdit* keyField(int row) const;
    QLabel* keyMessage(int row) const;
    // The row's key in its compared form; nothing when it does not read.
    std::optional<QString> normalizedKey(int row) const;
    QComboBox* keyTypeChooser() const { return m_keyChooser; }
    QComboBox* valueTypeChooser() const { return m_valueChooser; }
    QPushButton* addButton() const { return m_add; }

private:
    void rebuild() override;
    bridge::DaqKind rowKeyKind(int row) const;

    ValueConfirm<bridge::DaqDictionary> m_onConfirm;
    std::optional<bridge::DaqKind> m_callerKeyKind;
    std::optional<bridge::DaqKind> m_callerValueKind;
    std::optional<QString> m_keyIntfId;
    std::optional<QString> m_valueIntfId;
    bridge::DaqKind m_chosenKey = bridge::DaqKind::string;
    bridge::DaqKind m_chosenValue = bridge::DaqKind::string;
    QComboBox* m_keyChooser = nullptr;
    QComboBox* m_valueChooser = nullptr;
    QPushButton* m_add = nullptr;
};

class EditStructProperty final : public ContainerEditor
{
    Q_OBJECT

public:
    EditStructProperty(const bridge::DaqStruct& value, ValueConfirm<bridge::DaqStruct> onConfirm,
                       QWidget* parent = nullptr);

    void confirm() override;
    void cancel() override;
    // The row of a field; -1 when there is none.
    int fieldRow(const QString& name) const;

private:
    void rebuild() override;

    bridge::DaqStruct m_value;
    ValueConfirm<bridge::DaqStruct> m_onConfirm;
};

// A row value that is edited in a nested dialog: a ratio, a range, a list, a
// dictionary, a complex number, or a struct without type name or whose
// fields are a dictionary.
bool isNestedValue(const bridge::DaqTypePtr& value);

// A modal dialog over the editor's window, titled in 20-point black text; a
// tap outside does not close it. The edited value, or null when cancelled.
// A range is edited as the untyped struct "Range" of "low" and "high".
QCoro::Task<bridge::DaqTypePtr> showNestedValueEditor(QPointer<QWidget> editor, QString title,
                                                      bridge::DaqTypePtr value);

inline constexpr char kNestedValueDialogName[] = "nestedValueDialog";

} // namespace property_editing
