#include "quorvane_m/property_editing/value_editors.h"

#include "editor_widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <quorvane_m/shell/app_localizations.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/text_trim.h>
#include <quorvanem/common/utf8.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing {

namespace {

using Texts = shell::AppLocalizations;

std::string utf8Of(const QString& text)
{
    return common::encodeUtf8(text);
}

QString unitSymbolOf(const bridge::DaqType& value)
{
    return value.unit() ? value.unit()->symbol : QString();
}

QString textFormOf(const bridge::DaqTypePtr& value)
{
    return value ? common::decodeUtf8(value->toString()) : QStringLiteral("null");
}

// The entries of a selection in order: the list's items, or the dictionary's
// keys and values.
struct SelectionEntry
{
    common::Json key;
    bridge::DaqTypePtr value;
};

std::vector<SelectionEntry> selectionEntries(const bridge::DaqTypePtr& selection)
{
    std::vector<SelectionEntry> entries;
    if (const auto list = bridge::daqCast<bridge::DaqList>(selection)) {
        std::int64_t index = 0;
        for (const auto& item : list->items())
            entries.push_back({common::Json(index++), item});
    } else if (const auto dictionary = bridge::daqCast<bridge::DaqDictionary>(selection)) {
        for (const auto& [key, value] : dictionary->entries())
            entries.push_back({key, value});
    }
    return entries;
}

bool isList(const bridge::DaqTypePtr& selection)
{
    return bridge::daqCast<bridge::DaqList>(selection) != nullptr;
}

QLabel* sectionHeading(const QString& text, QWidget* parent)
{
    auto* heading = new QLabel(text, parent);
    heading->setObjectName(QStringLiteral("editor_suggested_heading"));
    heading->setStyleSheet(QStringLiteral("color: #666666; font-size: 14px; font-weight: 600;"));
    return heading;
}

// Lets the overlay place itself first, then takes the keyboard focus.
void focusSoon(QLineEdit* field)
{
    field->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, field, [field] {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    });
}

QString trimmedText(const QString& text)
{
    const std::string bytes = utf8Of(text);
    return common::decodeUtf8(common::trimmed(bytes));
}

} // namespace

int editorFieldAreaLimit(const QWidget* context)
{
    return std::min(detail::screenSizeFor(context).height() - 280, 180);
}

namespace detail {

std::optional<double> parseFloatFieldText(const QString& text)
{
    QString replaced = text;
    replaced.replace(QLatin1Char(','), QLatin1Char('.'));
    return common::parseNumberText(utf8Of(replaced));
}

QString integerFieldText(std::int64_t value)
{
    return QString::fromStdString(common::integerText(value));
}

QString floatFieldText(double value)
{
    return QString::fromStdString(common::numberText(value));
}

QString integerFieldMessage(const QString& text)
{
    if (text.isEmpty())
        return Texts::valueRequired;
    return common::isIntegerText(utf8Of(text)) ? QString() : Texts::notAValidInteger;
}

QString floatFieldMessage(const QString& text)
{
    if (text.isEmpty())
        return Texts::valueRequired;
    return parseFloatFieldText(text) ? QString() : Texts::notAValidDouble;
}

} // namespace detail

// ---- The frame

ValueEditor::ValueEditor(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
}

void ValueEditor::finishFrame(bool flatButtonsAtStart)
{
    m_column->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* cancelButton = detail::textButton(Texts::cancel, editor_names::cancel, this);
    auto* okButton = flatButtonsAtStart ? detail::textButton(Texts::ok, editor_names::ok, this)
                                        : detail::raisedButton(Texts::ok, editor_names::ok, this);
    row->addWidget(cancelButton);
    if (flatButtonsAtStart) {
        row->addWidget(okButton);
        row->addStretch(1);
    } else {
        row->addStretch(1);
        row->addWidget(okButton);
    }
    m_column->addLayout(row);
    m_cancel = cancelButton;
    m_ok = okButton;
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(okButton, &QPushButton::clicked, this, [this] { confirm(); });
}

void ScalarValueEditor::buildBody(const QString& text, const std::vector<Choice>& choices,
                                  const QStringList& suggestedValues)
{
    auto* body = new QWidget;
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(4);
    const bool choiceList = !choices.empty();
    if (choiceList) {
        auto* group = new QButtonGroup(body);
        group->setExclusive(true);
        for (std::size_t i = 0; i < choices.size(); ++i) {
            auto* radio = new QRadioButton(choices[i].label, body);
            radio->setObjectName(editor_names::choice + QString::number(i));
            radio->setMinimumHeight(ui_kit::kTouchTarget);
            radio->setChecked(choices[i].marked);
            group->addButton(radio, int(i));
            inner->addWidget(radio);
            m_choices.push_back(radio);
        }
        connect(group, &QButtonGroup::idClicked, this, [this](int id) { choose(id); });
    } else {
        m_field = detail::makeEditorField(body, inner, editor_names::field, text);
        m_field.edit->selectAll();
        connect(m_field.edit, &QLineEdit::returnPressed, this, [this] { confirm(); });
        if (!suggestedValues.isEmpty()) {
            inner->addWidget(detail::dialogDivider(body));
            inner->addWidget(sectionHeading(Texts::suggestedValues, body));
            for (int i = 0; i < suggestedValues.size(); ++i) {
                const QString trimmed = trimmedText(suggestedValues[i]);
                auto* row = new QPushButton(trimmed, body);
                row->setObjectName(editor_names::suggestion + QString::number(i));
                row->setFlat(true);
                row->setAutoDefault(false);
                row->setMinimumHeight(40);
                row->setStyleSheet(QStringLiteral("QPushButton { color: black; background: "
                                                  "transparent; border: none; text-align: left; "
                                                  "font-size: 16px; padding: 0 4px; }"));
                connect(row, &QPushButton::clicked, this,
                        [this, trimmed] { applySuggestion(trimmed); });
                inner->addWidget(row);
            }
        }
    }
    inner->addStretch(1);
    const int limit = editorFieldAreaLimit(parentWidget() ? parentWidget() : this);
    column()->addWidget(detail::boundedArea(body, 0, limit, choiceList, this));
    if (m_field.edit)
        focusSoon(m_field.edit);
}

// ---- Text

EditStringProperty::EditStringProperty(const bridge::DaqString& value, StringConfirm onConfirm,
                                       bool showAutoIncrement, QStringList suggestedValues,
                                       QWidget* parent)
    : ScalarValueEditor(parent), m_value(value), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("EditStringProperty"));
    std::vector<Choice> choices;
    const QString unit = unitSymbolOf(m_value);
    const bool list = isList(m_value.selectionValues());
    for (const auto& entry : selectionEntries(m_value.selectionValues())) {
        const QString text = list ? trimmedText(textFormOf(entry.value)) : textFormOf(entry.value);
        m_choiceValues.push_back(text);
        choices.push_back({text + unit, text == m_value.value()});
    }
    buildBody(m_value.value(), choices, suggestedValues);
    if (m_field.edit)
        m_field.edit->setInputMethodHints(Qt::ImhNone);
    if (showAutoIncrement && !isChoiceList()) {
        auto* row = new QHBoxLayout;
        m_autoIncrement = new QCheckBox(this);
        m_autoIncrement->setObjectName(editor_names::autoIncrement);
        m_autoIncrement->setChecked(true);
        m_autoIncrement->setMinimumHeight(ui_kit::kTouchTarget);
        row->addWidget(m_autoIncrement);
        auto* label = new QPushButton(Texts::autoIncrement, this);
        label->setObjectName(editor_names::autoIncrementLabel);
        label->setFlat(true);
        label->setAutoDefault(false);
        label->setStyleSheet(QStringLiteral("QPushButton { color: black; background: "
                                            "transparent; border: none; font-size: 16px; "
                                            "text-align: left; }"));
        connect(label, &QPushButton::clicked, m_autoIncrement, &QCheckBox::toggle);
        row->addWidget(label);
        row->addStretch(1);
        column()->addLayout(row);
    }
    finishFrame();
}

bool EditStringProperty::autoIncrement() const
{
    return m_autoIncrement && m_autoIncrement->isChecked();
}

void EditStringProperty::confirm()
{
    if (isChoiceList()) {
        m_onConfirm(m_value, false);
        return;
    }
    m_onConfirm(*m_value.copyWith(m_field.edit->text()), autoIncrement());
}

void EditStringProperty::cancel()
{
    m_onConfirm(std::nullopt, false);
}

void EditStringProperty::choose(int index)
{
    m_value = *m_value.copyWith(m_choiceValues.at(std::size_t(index)));
}

void EditStringProperty::applySuggestion(const QString& trimmed)
{
    m_field.edit->setText(trimmed);
    m_onConfirm(*m_value.copyWith(trimmed), autoIncrement());
}

// ---- Integers and ranges

EditIntProperty::EditIntProperty(const bridge::DaqInteger& value,
                                 ValueConfirm<bridge::DaqInteger> onConfirm,
                                 QStringList suggestedValues, QWidget* parent)
    : ScalarValueEditor(parent), m_value(value), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("EditIntProperty"));
    build(suggestedValues, nullptr);
}

EditIntProperty::EditIntProperty(const bridge::DaqInteger& value,
                                 ValueConfirm<bridge::DaqInteger> onConfirm, QWidget* parent,
                                 const shell::RangeModifiers* range)
    : ScalarValueEditor(parent), m_value(value), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("EditRangeProperty"));
    build({}, range);
}

void EditIntProperty::build(const QStringList& suggestedValues, const shell::RangeModifiers* range)
{
    std::vector<Choice> choices;
    const QString unit = unitSymbolOf(m_value);
    for (const auto& entry : selectionEntries(m_value.selectionValues())) {
        const std::int64_t key = entry.key.is_number_integer() ? entry.key.get<std::int64_t>() : 0;
        m_choiceValues.push_back(key);
        const QString text = textFormOf(entry.value);
        choices.push_back({range ? EditRangeProperty::choiceLabel(text, *range) : text + unit,
                           key == m_value.value()});
    }
    buildBody(detail::integerFieldText(m_value.value()), choices, suggestedValues);
    if (m_field.edit)
        m_field.edit->setInputMethodHints(Qt::ImhDigitsOnly);
    finishFrame();
}

void EditIntProperty::confirm()
{
    if (isChoiceList()) {
        m_onConfirm(m_value);
        return;
    }
    const QString text = m_field.edit->text();
    const QString message = detail::integerFieldMessage(text);
    m_field.setMessage(message);
    if (!message.isEmpty())
        return;
    m_onConfirm(*m_value.copyWith(*common::parseIntegerText(utf8Of(text))));
}

void EditIntProperty::cancel()
{
    m_onConfirm(std::nullopt);
}

void EditIntProperty::choose(int index)
{
    m_value = *m_value.copyWith(m_choiceValues.at(std::size_t(index)));
}

void EditIntProperty::applySuggestion(const QString& trimmed)
{
    m_field.edit->setText(trimmed);
    if (const auto number = common::parseIntegerText(utf8Of(trimmed)))
        m_onConfirm(*m_value.copyWith(*number));
}

EditRangeProperty::EditRangeProperty(const bridge::DaqInteger& value,
                                     ValueConfirm<bridge::DaqInteger> onConfirm,
                                     shell::RangeModifiers rangeModifiers, QWidget* parent)
    : EditIntProperty(value, std::move(onConfirm), parent, &rangeModifiers)
{}

QString EditRangeProperty::choiceLabel(const QString& entryText,
                                       const shell::RangeModifiers& modifiers)
{
    if (entryText.contains(QStringLiteral("..")))
        return entryText + QLatin1Char(' ') + modifiers.rangeUnit;
    if (const auto number = common::parseNumberText(utf8Of(entryText)))
        return shell::transformRange(modifiers, *number);
    return entryText;
}

// ---- Floats

EditFloatProperty::EditFloatProperty(const bridge::DaqFloat& value, QStringList suggestedValues,
                                     ValueConfirm<bridge::DaqFloat> onConfirm, QWidget* parent)
    : ScalarValueEditor(parent), m_value(value), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("EditFloatProperty"));
    std::vector<Choice> choices;
    const QString unit = unitSymbolOf(m_value);
    const bool list = isList(m_value.selectionValues());
    for (const auto& entry : selectionEntries(m_value.selectionValues())) {
        std::optional<double> number;
        QString label = textFormOf(entry.value);
        if (list) {
            label = trimmedText(label);
            number = common::parseNumberText(utf8Of(label));
        } else if (const auto held = bridge::daqCast<bridge::DaqFloat>(entry.value)) {
            number = held->value();
        }
        m_choiceValues.push_back(number);
        choices.push_back({label + unit, number && *number == m_value.value()});
    }
    buildBody(detail::floatFieldText(m_value.value()), choices, suggestedValues);
    if (m_field.edit)
        m_field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // An entry without a number cannot be chosen.
    for (std::size_t i = 0; i < m_choiceValues.size(); ++i)
        this->choices().at(i)->setEnabled(m_choiceValues[i].has_value());
    finishFrame();
}

void EditFloatProperty::confirm()
{
    if (isChoiceList()) {
        m_onConfirm(m_value);
        return;
    }
    const QString text = m_field.edit->text();
    const QString message = detail::floatFieldMessage(text);
    m_field.setMessage(message);
    if (!message.isEmpty())
        return;
    m_onConfirm(*m_value.copyWith(*detail::parseFloatFieldText(text)));
}

void EditFloatProperty::cancel()
{
    m_onConfirm(std::nullopt);
}

void EditFloatProperty::choose(int index)
{
    if (const auto number = m_choiceValues.at(std::size_t(index)))
        m_value = *m_value.copyWith(*number);
}

void EditFloatProperty::applySuggestion(const QString& trimmed)
{
    m_field.edit->setText(trimmed);
    if (const auto number = common::parseNumberText(utf8Of(trimmed)))
        m_onConfirm(*m_value.copyWith(*number));
}

// ---- Ratios

namespace {

QString numberFieldText(const common::Json& number)
{
    if (number.is_number_integer())
        return detail::integerFieldText(number.get<std::int64_t>());
    if (number.is_number_float())
        return detail::floatFieldText(number.get<double>());
    return common::decodeUtf8(common::jsonTextForm(number));
}

QString ratioFieldMessage(const QString& text, bool isInt)
{
    if (text.isEmpty())
        return Texts::valueRequired;
    if (isInt)
        return common::isIntegerText(utf8Of(text)) ? QString() : Texts::notAValidInteger;
    return common::isNumberText(utf8Of(text)) ? QString() : Texts::notAValidDouble;
}

common::Json ratioPart(const QString& text, bool isInt)
{
    if (isInt)
        return common::Json(*common::parseIntegerText(utf8Of(text)));
    return common::Json(*common::parseNumberText(utf8Of(text)));
}

} // namespace

EditRatioProperty::EditRatioProperty(const bridge::DaqRatio& value,
                                     ValueConfirm<bridge::DaqRatio> onConfirm, QWidget* parent)
    : ValueEditor(parent), m_value(value), m_onConfirm(std::move(onConfirm)),
      m_isInt(value.num().is_number_integer() && value.den().is_number_integer())
{
    setObjectName(QStringLiteral("EditRatioProperty"));
    m_numerator = detail::makeEditorField(this, column(), editor_names::numerator,
                                          numberFieldText(m_value.num()), Texts::numerator);
    m_denominator = detail::makeEditorField(this, column(), editor_names::denominator,
                                            numberFieldText(m_value.den()), Texts::denominator);
    connect(m_numerator.edit, &QLineEdit::returnPressed, this,
            [this] { m_denominator.edit->setFocus(Qt::TabFocusReason); });
    connect(m_denominator.edit, &QLineEdit::returnPressed, this, [this] { confirm(); });
    finishFrame();
}

void EditRatioProperty::confirm()
{
    const QString num = m_numerator.edit->text();
    const QString den = m_denominator.edit->text();
    const QString numMessage = ratioFieldMessage(num, m_isInt);
    const QString denMessage = ratioFieldMessage(den, m_isInt);
    m_numerator.setMessage(numMessage);
    m_denominator.setMessage(denMessage);
    if (!numMessage.isEmpty() || !denMessage.isEmpty())
        return;
    m_onConfirm(*m_value.copyWith(ratioPart(num, m_isInt), ratioPart(den, m_isInt)));
}

void EditRatioProperty::cancel()
{
    m_onConfirm(std::nullopt);
}

// ---- Enumerations

EditEnumProperty::EditEnumProperty(const bridge::DaqEnumeration& value,
                                   std::function<void(bridge::DaqEnumeration)> onChanged,
                                   QWidget* parent)
    : QWidget(parent), m_enumeration(value), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("EditEnumProperty"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(body);
    int index = 0;
    for (const auto& [name, number] : m_enumeration.enumerators()) {
        (void)number;
        const QString text = name.is_string() ? common::decodeUtf8(name.get<std::string>())
                                              : common::decodeUtf8(common::jsonTextForm(name));
        auto* radio = new QRadioButton(text, body);
        radio->setObjectName(editor_names::choice + QString::number(index));
        radio->setMinimumHeight(ui_kit::kTouchTarget);
        radio->setChecked(text == m_enumeration.value());
        group->addButton(radio, index++);
        inner->addWidget(radio);
        m_names.push_back(text);
        m_choices.push_back(radio);
    }
    inner->addStretch(1);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { choose(id); });
    const int limit = std::max(120, detail::screenSizeFor(parent ? parent : this).height() - 240);
    column->addWidget(detail::boundedArea(body, 0, limit, true, this));
}

void EditEnumProperty::choose(int index)
{
    const QString name = m_names.at(std::size_t(index));
    m_enumeration = *m_enumeration.copyWith(name);
    m_onChanged(m_enumeration);
    m_choices.at(std::size_t(index))->setChecked(true);
}

// ---- Complex numbers

namespace {

QString complexFieldMessage(const QString& text)
{
    if (text.isEmpty())
        return Texts::valueRequired;
    return common::isNumberText(utf8Of(text)) ? QString() : Texts::notAValidNumber;
}

} // namespace

EditComplexNumberProperty::EditComplexNumberProperty(
    const bridge::DaqComplexNumber& value, ValueConfirm<bridge::DaqComplexNumber> onConfirm,
    QWidget* parent)
    : ValueEditor(parent), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("EditComplexNumberProperty"));
    m_real = detail::makeEditorField(this, column(), editor_names::real,
                                     detail::floatFieldText(value.real()), Texts::real);
    column()->addSpacing(20);
    m_imaginary =
        detail::makeEditorField(this, column(), editor_names::imaginary,
                                detail::floatFieldText(value.imaginary()), Texts::imaginary);
    connect(m_real.edit, &QLineEdit::returnPressed, this,
            [this] { m_imaginary.edit->setFocus(Qt::TabFocusReason); });
    connect(m_imaginary.edit, &QLineEdit::returnPressed, this, [this] { confirm(); });
    finishFrame(true);
}

void EditComplexNumberProperty::confirm()
{
    const QString real = m_real.edit->text();
    const QString imaginary = m_imaginary.edit->text();
    const QString realMessage = complexFieldMessage(real);
    const QString imaginaryMessage = complexFieldMessage(imaginary);
    m_real.setMessage(realMessage);
    m_imaginary.setMessage(imaginaryMessage);
    if (!realMessage.isEmpty() || !imaginaryMessage.isEmpty())
        return;
    m_onConfirm(bridge::DaqComplexNumber(*common::parseNumberText(utf8Of(real)),
                                         *common::parseNumberText(utf8Of(imaginary))));
}

void EditComplexNumberProperty::cancel()
{
    m_onConfirm(std::nullopt);
}

} // namespace property_editing
