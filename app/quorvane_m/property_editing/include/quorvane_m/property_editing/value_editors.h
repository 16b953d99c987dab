#pragma once

// The editors of one scalar property value, each the body of an edit dialog.
// An editor works on its own copy of the value, checks the operator's input
// and hands the result to its confirm callback; it never writes to the device
// and never closes its dialog. "Cancel" hands over nothing; "OK", or Enter in
// the last field, checks every field and shows each message under its field.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <quorvane_m/shell/text_helpers.h>
#include <quorvanem/bridge/daq_types.h>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace property_editing {

// Object names of the editors' controls, for pages and tests.
namespace editor_names {
inline constexpr char field[] = "editor_field";
inline constexpr char ok[] = "editor_ok";
inline constexpr char cancel[] = "editor_cancel";
inline constexpr char autoIncrement[] = "editor_auto_increment";
inline constexpr char autoIncrementLabel[] = "editor_auto_increment_label";
// Followed by the row index.
inline constexpr char choice[] = "editor_choice_";
inline constexpr char suggestion[] = "editor_suggestion_";
inline constexpr char numerator[] = "ratio_numerator";
inline constexpr char denominator[] = "ratio_denominator";
inline constexpr char real[] = "complex_real";
inline constexpr char imaginary[] = "complex_imaginary";
// A field's message label is named after the field with this suffix.
inline constexpr char messageSuffix[] = "_message";
} // namespace editor_names

// The field area of the text editors is at most min(window height - 280, 180).
int editorFieldAreaLimit(const QWidget* context);

// A field with the message label under it, as the editors build them.
struct EditorField
{
    QLineEdit* edit = nullptr;
    QLabel* message = nullptr;

    // Shows the message, or hides the label for an empty one.
    void setMessage(const QString& text) const;
};

// The frame shared by the editors of this header and the container editors:
// the "Cancel"/"OK" row and the field messages. Subclasses build their body
// first and call finishFrame().
class ValueEditor : public QWidget
{
    Q_OBJECT

public:
    // What the buttons do: "OK" and Enter in the last field run confirm().
    virtual void confirm() = 0;
    virtual void cancel() = 0;

    QAbstractButton* okButton() const { return m_ok; }
    QAbstractButton* cancelButton() const { return m_cancel; }

protected:
    explicit ValueEditor(QWidget* parent);
    // The 20-pixel gap and the button row: "Cancel" on the left, "OK" raised
    // on the right; or both flat, side by side at the start.
    void finishFrame(bool flatButtonsAtStart = false);
    QVBoxLayout* column() const { return m_column; }

private:
    QVBoxLayout* m_column;
    QAbstractButton* m_ok = nullptr;
    QAbstractButton* m_cancel = nullptr;
};

// The text, integer and float editors' shared part: a text field or, with
// selection values, a choice list; suggested values under the field.
class ScalarValueEditor : public ValueEditor
{
    Q_OBJECT

public:
    // Set in field mode; null in choice-list mode.
    QLineEdit* field() const { return m_field.edit; }
    QLabel* message() const { return m_field.message; }
    const std::vector<QRadioButton*>& choices() const { return m_choices; }
    bool isChoiceList() const { return !m_choices.empty(); }

protected:
    using ValueEditor::ValueEditor;
    struct Choice
    {
        QString label;
        bool marked = false;
    };
    // Builds the field (selected, focused) or the choice list, the suggested
    // values under the field, and leaves room for the editor's own extras.
    void buildBody(const QString& text, const std::vector<Choice>& choices,
                   const QStringList& suggestedValues);
    virtual void choose(int index) = 0;
    virtual void applySuggestion(const QString& trimmed) = 0;
    EditorField m_field;

private:
    std::vector<QRadioButton*> m_choices;
};

// Receives the value or nothing, and the auto-increment flag.
using StringConfirm = std::function<void(std::optional<bridge::DaqString>, bool)>;
template <typename Value>
using ValueConfirm = std::function<void(std::optional<Value>)>;

class EditStringProperty final : public ScalarValueEditor
{
    Q_OBJECT

public:
    EditStringProperty(const bridge::DaqString& value, StringConfirm onConfirm,
                       bool showAutoIncrement, QStringList suggestedValues,
                       QWidget* parent = nullptr);

    void confirm() override;
    void cancel() override;
    const bridge::DaqString& value() const { return m_value; }
    bool autoIncrement() const;
    QCheckBox* autoIncrementBox() const { return m_autoIncrement; }

private:
    void choose(int index) override;
    void applySuggestion(const QString& trimmed) override;

    bridge::DaqString m_value;
    StringConfirm m_onConfirm;
    std::vector<QString> m_choiceValues;
    QCheckBox* m_autoIncrement = nullptr;
};

class EditIntProperty : public ScalarValueEditor
{
    Q_OBJECT

public:
    EditIntProperty(const bridge::DaqInteger& value, ValueConfirm<bridge::DaqInteger> onConfirm,
                    QStringList suggestedValues, QWidget* parent = nullptr);

    void confirm() override;
    void cancel() override;
    const bridge::DaqInteger& value() const { return m_value; }

protected:
    // The range editor labels the choices its own way.
    EditIntProperty(const bridge::DaqInteger& value, ValueConfirm<bridge::DaqInteger> onConfirm,
                    QWidget* parent, const shell::RangeModifiers* range);

private:
    // Choices labelled with `range` when given, else by text and unit.
    void build(const QStringList& suggestedValues, const shell::RangeModifiers* range);
    void choose(int index) override;
    void applySuggestion(const QString& trimmed) override;

    bridge::DaqInteger m_value;
    ValueConfirm<bridge::DaqInteger> m_onConfirm;
    std::vector<std::int64_t> m_choiceValues;
};

// An amplifier's range selector: the integer editor without suggested values,
// its choices labelled in the unit the channel's measurement reads in.
class EditRangeProperty final : public EditIntProperty
{
    Q_OBJECT

public:
    EditRangeProperty(const bridge::DaqInteger& value, ValueConfirm<bridge::DaqInteger> onConfirm,
                      shell::RangeModifiers rangeModifiers, QWidget* parent = nullptr);

    // "<text> <range unit>" for a ".." entry, else transformRange of the number;
    // the text itself when it is neither.
    static QString choiceLabel(const QString& entryText, const shell::RangeModifiers& modifiers);
};

class EditFloatProperty final : public ScalarValueEditor
{
    Q_OBJECT

public:
    EditFloatProperty(const bridge::DaqFloat& value, QStringList suggestedValues,
                      ValueConfirm<bridge::DaqFloat> onConfirm, QWidget* parent = nullptr);

    void confirm() override;
    void cancel() override;
    const bridge::DaqFloat& value() const { return m_value; }

private:
    void choose(int index) override;
    void applySuggestion(const QString& trimmed) override;

    bridge::DaqFloat m_value;
    ValueConfirm<bridge::DaqFloat> m_onConfirm;
    std::vector<std::optional<double>> m_choiceValues;
};

class EditRatioProperty final : public ValueEditor
{
    Q_OBJECT

public:
    EditRatioProperty(const bridge::DaqRatio& value, ValueConfirm<bridge::DaqRatio> onConfirm,
                      QWidget* parent = nullptr);

    void confirm() override;
    void cancel() override;
    // Both parts of the input were integers (decided once, at start).
    bool isInt() const { return m_isInt; }
    QLineEdit* numerator() const { return m_numerator.edit; }
    QLineEdit* denominator() const { return m_denominator.edit; }

private:
    bridge::DaqRatio m_value;
    ValueConfirm<bridge::DaqRatio> m_onConfirm;
    const bool m_isInt;
    EditorField m_numerator;
    EditorField m_denominator;
};

// No buttons: every choice goes to the callback at once.
class EditEnumProperty final : public QWidget
{
    Q_OBJECT

public:
    EditEnumProperty(const bridge::DaqEnumeration& value,
                     std::function<void(bridge::DaqEnumeration)> onChanged,
                     QWidget* parent = nullptr);

    const bridge::DaqEnumeration& enumeration() const { return m_enumeration; }
    const std::vector<QRadioButton*>& choices() const { return m_choices; }
    void choose(int index);

private:
    bridge::DaqEnumeration m_enumeration;
    std::function<void(bridge::DaqEnumeration)> m_onChanged;
    std::vector<QString> m_names;
    std::vector<QRadioButton*> m_choices;
};

class EditComplexNumberProperty final : public ValueEditor
{
    Q_OBJECT

public:
    EditComplexNumberProperty(const bridge::DaqComplexNumber& value,
                              ValueConfirm<bridge::DaqComplexNumber> onConfirm,
                              QWidget* parent = nullptr);

    void confirm() override;
    void cancel() override;
    QLineEdit* realField() const { return m_real.edit; }
    QLineEdit* imaginaryField() const { return m_imaginary.edit; }

private:
    ValueConfirm<bridge::DaqComplexNumber> m_onConfirm;
    EditorField m_real;
    EditorField m_imaginary;
};

namespace detail {
// The float editor's reading: every "," taken as the decimal point.
std::optional<double> parseFloatFieldText(const QString& text);
// The texts that a value's field starts with.
QString integerFieldText(std::int64_t value);
QString floatFieldText(double value);
// The message for a field's text, empty when it is valid.
QString integerFieldMessage(const QString& text);
QString floatFieldMessage(const QString& text);
} // namespace detail

} // namespace property_editing
