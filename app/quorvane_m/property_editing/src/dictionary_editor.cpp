#include "container_parts.h"
#include "editor_widgets.h"
#include "quorvane_m/property_editing/container_editors.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <quorvanem/common/number_text.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing {

using namespace container_parts;

EditDictionaryProperty::EditDictionaryProperty(const bridge::DaqDictionary& value,
                                               ValueConfirm<bridge::DaqDictionary> onConfirm,
                                               std::optional<DaqKind> keyKind,
                                               std::optional<DaqKind> valueKind, QWidget* parent)
    : ContainerEditor(parent), m_onConfirm(std::move(onConfirm)), m_callerKeyKind(keyKind),
      m_callerValueKind(valueKind), m_keyIntfId(value.keyIntfId()),
      m_valueIntfId(value.valueIntfId())
{
    setObjectName(QStringLiteral("EditDictionaryProperty"));
    setFixedWidth(std::min(detail::screenSizeFor(parent ? parent : this).width() - 32, 420));
    for (const auto& [key, item] : value.entries()) {
        auto row = std::make_unique<detail::ContainerRow>();
        row->key = key;
        row->keyText = keyText(key);
        row->value = item;
        row->text = detail::plainText(item);
        m_rows.push_back(std::move(row));
    }
    finishFrame();
    rebuild();
}

std::optional<DaqKind> EditDictionaryProperty::knownKeyType() const
{
    if (m_callerKeyKind)
        return m_callerKeyKind;
    if (const auto kind = bridge::daqTypeForIntfId(m_keyIntfId))
        return kind;
    if (!m_rows.empty())
        return kindOfKey(m_rows.front()->key);
    return std::nullopt;
}

std::optional<DaqKind> EditDictionaryProperty::knownValueType() const
{
    return knownValueKind(m_callerValueKind, m_valueIntfId);
}

bool EditDictionaryProperty::canAdd() const
{
    const auto key = knownKeyType();
    const auto value = knownValueType();
    return !(key && !isScalarKind(*key)) && !(value && !isScalarKind(*value));
}

DaqKind EditDictionaryProperty::rowKeyKind(int row) const
{
    if (const auto kind = kindOfKey(m_rows.at(std::size_t(row))->key))
        return *kind;
    return knownKeyType().value_or(m_chosenKey);
}

std::optional<QString> EditDictionaryProperty::normalizedKey(int row) const
{
    const QString& text = m_rows.at(std::size_t(row))->keyText;
    switch (rowKeyKind(row)) {
    case DaqKind::integer:
        if (const auto number = common::parseIntegerText(bytesOf(text)))
            return QString::fromStdString(common::integerText(*number));
        return std::nullopt;
    case DaqKind::floating:
        if (const auto number = common::parseNumberText(bytesOf(text)))
            return QString::fromStdString(common::numberText(*number));
        return std::nullopt;
    case DaqKind::boolean:
        return text.toLower();
    default:
        return text;
    }
}

QLineEdit* EditDictionaryProperty::keyField(int row) const
{
    return m_rows.at(std::size_t(row))->keyEdit;
}

QLabel* EditDictionaryProperty::keyMessage(int row) const
{
    return m_rows.at(std::size_t(row))->keyMessage;
}

void EditDictionaryProperty::add()
{
    const DaqKind keyKind = knownKeyType().value_or(m_chosenKey);
    const DaqKind valueKind = knownValueType().value_or(m_chosenValue);
    auto row = std::make_unique<detail::ContainerRow>();
    switch (keyKind) {
    case DaqKind::integer: {
        std::vector<QString> taken;
        for (int i = 0; i < rowCount(); ++i)
            if (const auto normalized = normalizedKey(i))
                taken.push_back(*normalized);
        std::int64_t next = 0;
        while (std::find(taken.begin(), taken.end(), QString::number(next)) != taken.end())
            ++next;
        row->key = common::Json(next);
        break;
    }
    case DaqKind::floating:
        row->key = common::Json(0.0);
        break;
    case DaqKind::boolean:
        row->key = common::Json(false);
        break;
    default:
        row->key = common::Json(std::string());
        break;
    }
    row->keyText = keyText(row->key);
    row->value = defaultOf(valueKind);
    row->text = detail::plainText(row->value);
    m_rows.push_back(std::move(row));
    rebuild();
    revealRow(container_names::dictKey + QString::number(rowCount() - 1));
}

void EditDictionaryProperty::rebuild()
{
    auto* content = new QWidget;
    auto* column = contentColumn(content);
    const auto knownKey = knownKeyType();
    const auto knownValue = knownValueType();
    auto* header = new QGridLayout;
    header->addWidget(
        hintLabel(knownKey && isScalarKind(*knownKey) ? kindLabel(*knownKey) : Texts::key, content),
        0, 0);
    header->addWidget(
        hintLabel(knownValue && isScalarKind(*knownValue) ? kindLabel(*knownValue) : Texts::value,
                  content),
        0, 1);
    header->setColumnStretch(0, 2);
    header->setColumnStretch(1, 3);
    header->setColumnMinimumWidth(2, ui_kit::kTouchTarget);
    column->addLayout(header);

    auto* rows = new QWidget;
    auto* list = rowColumn(rows);
    for (int i = 0; i < rowCount(); ++i) {
        if (i > 0)
            list->addWidget(thinDivider(rows));
        auto& state = *m_rows.at(std::size_t(i));
        auto* line = new QGridLayout;
        line->setColumnStretch(0, 2);
        line->setColumnStretch(1, 3);
        auto* keyCell = new QWidget(rows);
        auto* keyColumn = new QVBoxLayout(keyCell);
        keyColumn->setContentsMargins(0, 0, 8, 0);
        keyColumn->setSpacing(0);
        const auto key = detail::makeEditorField(
            keyCell, keyColumn, container_names::dictKey + QString::number(i), state.keyText);
        const DaqKind keyKind = rowKeyKind(i);
        if (keyKind == DaqKind::integer || keyKind == DaqKind::floating)
            key.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(key.edit, &QLineEdit::textChanged, this,
                [this, i](const QString& text) { m_rows.at(std::size_t(i))->keyText = text; });
        connect(key.edit, &QLineEdit::returnPressed, this, [this] { confirm(); });
        state.keyEdit = key.edit;
        state.keyMessage = key.message;
        line->addWidget(keyCell, 0, 0, Qt::AlignTop);
        line->addWidget(valueCell(
                            i, container_names::dictNested + QString::number(i),
                            [this, i] { return m_rows.at(std::size_t(i))->keyText; },
                            container_names::dictValue + QString::number(i)),
                        0, 1, Qt::AlignTop);
        line->addWidget(rowDeleteButton(i, container_names::dictDelete + QString::number(i), rows),
                        0, 2, Qt::AlignTop);
        list->addLayout(line);
    }
    list->addStretch(1);
    column->addWidget(rowArea(rows));

    m_keyChooser = nullptr;
    m_valueChooser = nullptr;
    m_add = nullptr;
    auto* tools = new QHBoxLayout;
    tools->addStretch(1);
    if (!knownKey)
        m_keyChooser = addKindChooser(tools, Texts::keyType, container_names::dictKeyType, true,
                                      m_chosenKey, content);
    if (!knownValue)
        m_valueChooser = addKindChooser(tools, Texts::valueType, container_names::dictValueType,
                                        false, m_chosenValue, content);
    if (canAdd())
        m_add = addAddButton(tools, content, [this] { add(); });
    tools->addStretch(1);
    column->addLayout(tools);
    replaceContent(content);
}

void EditDictionaryProperty::confirm()
{
    bool valid = validateRows();
    std::vector<std::optional<QString>> normalized;
    for (int i = 0; i < rowCount(); ++i)
        normalized.push_back(normalizedKey(i));
    for (int i = 0; i < rowCount(); ++i) {
        const auto& state = *m_rows.at(std::size_t(i));
        const QString& text = state.keyText;
        QString message;
        const DaqKind kind = rowKeyKind(i);
        if (text.isEmpty())
            message = Texts::valueRequired;
        else if (kind == DaqKind::integer && !common::isIntegerText(bytesOf(text)))
            message = Texts::notAValidInteger;
        else if (kind == DaqKind::floating && !common::isNumberText(bytesOf(text)))
            message = Texts::notAValidFloat;
        else if (kind == DaqKind::boolean && text.toLower() != QLatin1String("true") &&
                 text.toLower() != QLatin1String("false"))
            message = Texts::notAValidBoolean;
        else
            for (int j = 0; j < rowCount(); ++j)
                if (j != i && normalized[std::size_t(j)] &&
                    normalized[std::size_t(j)] == normalized[std::size_t(i)])
                    message = Texts::duplicateKey;
        detail::showFieldMessage(state.keyMessage, message);
        valid = valid && message.isEmpty();
    }
    if (!valid)
        return;
    bridge::DaqDictionary::Entries entries;
    for (int i = 0; i < rowCount(); ++i) {
        const QString& text = m_rows.at(std::size_t(i))->keyText;
        common::Json key;
        switch (rowKeyKind(i)) {
        case DaqKind::integer:
            key = *common::parseIntegerText(bytesOf(text));
            break;
        case DaqKind::floating:
            key = *common::parseNumberText(bytesOf(text));
            break;
        case DaqKind::boolean:
            key = text.toLower() == QLatin1String("true");
            break;
        default:
            key = bytesOf(text);
            break;
        }
        entries.insert_or_assign(key, rowResult(i));
    }
    m_onConfirm(bridge::DaqDictionary(std::move(entries), m_keyIntfId, m_valueIntfId));
}

void EditDictionaryProperty::cancel()
{
    m_onConfirm(std::nullopt);
}

} // namespace property_editing
