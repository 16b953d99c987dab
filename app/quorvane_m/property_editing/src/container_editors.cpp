#include "quorvane_m/property_editing/container_editors.h"

#include "editor_widgets.h"
#include "property_rows.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <quorvane_m/shell/app_localizations.h>
#include <quorvane_m/shell/error_log.h>
#include <quorvanem/common/async.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing {

namespace {

using Texts = shell::AppLocalizations;
using bridge::DaqKind;

constexpr DaqKind kAllKinds[] = {DaqKind::integer, DaqKind::floating, DaqKind::string,
                                 DaqKind::boolean};

std::string bytesOf(const QString& text)
{
    return common::encodeUtf8(text);
}

bridge::DaqTypePtr defaultOf(DaqKind kind)
{
    switch (kind) {
    case DaqKind::integer:
        return std::make_shared<const bridge::DaqInteger>(0);
    case DaqKind::floating:
        return std::make_shared<const bridge::DaqFloat>(0.0);
    case DaqKind::boolean:
        return bridge::DaqBoolean::make(false);
    default:
        return std::make_shared<const bridge::DaqString>(QString());
    }
}

std::optional<DaqKind> kindOfKey(const common::Json& key)
{
    if (key.is_boolean())
        return DaqKind::boolean;
    if (key.is_number_integer())
        return DaqKind::integer;
    if (key.is_number_float())
        return DaqKind::floating;
    if (key.is_string())
        return DaqKind::string;
    return std::nullopt;
}

QString keyText(const common::Json& key)
{
    if (key.is_string())
        return common::decodeUtf8(key.get<std::string>());
    return detail::plainJsonText(key);
}

// The message of a value text by the kind of its row, empty when it passes.
QString rowValueMessage(const QString& text, DaqKind kind)
{
    if (kind != DaqKind::integer && kind != DaqKind::floating)
        return {};
    if (text.isEmpty())
        return Texts::valueRequired;
    if (kind == DaqKind::integer)
        return common::isIntegerText(bytesOf(text)) ? QString() : Texts::notAValidInteger;
    return common::isNumberText(bytesOf(text)) ? QString() : Texts::notAValidFloat;
}

QLabel* hintLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    return label;
}

QWidget* thinDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    return line;
}

QComboBox* kindChooser(const QString& name, bool keysOnly, DaqKind chosen, QWidget* parent)
{
    auto* chooser = new QComboBox(parent);
    chooser->setObjectName(name);
    chooser->setMinimumHeight(40);
    for (const DaqKind kind : kAllKinds) {
        if (keysOnly && kind != DaqKind::integer && kind != DaqKind::string)
            continue;
        chooser->addItem(kindLabel(kind), int(kind));
    }
    chooser->setCurrentIndex(chooser->findData(int(chosen)));
    return chooser;
}

QPushButton* deleteButton(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("delete"), parent);
    button->setObjectName(name);
    button->setFont(ui_kit::iconFont(22));
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                         "border: none; }")
                              .arg(ui_kit::colors::red.name()));
    return button;
}

// A read-only field without cursor that opens the nested dialog on a tap.
class NestedField final : public QLineEdit
{
public:
    NestedField(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLineEdit(text, parent), m_onTap(std::move(onTap))
    {
        setReadOnly(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setMinimumHeight(ui_kit::kTouchTarget);
        addAction(detail::glyphIcon(QStringLiteral("edit"), 18, QColor(0x75, 0x75, 0x75)),
                  QLineEdit::TrailingPosition);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

bool isScalarKind(DaqKind kind)
{
    return kind == DaqKind::integer || kind == DaqKind::floating || kind == DaqKind::string ||
           kind == DaqKind::boolean;
}

QString kindLabel(DaqKind kind)
{
    switch (kind) {
    case DaqKind::integer:
        return Texts::kindInteger;
    case DaqKind::floating:
        return Texts::kindFloat;
    case DaqKind::string:
        return Texts::kindString;
    case DaqKind::boolean:
        return Texts::kindBoolean;
    default:
        return {};
    }
}

std::optional<DaqKind> kindForCoreType(std::optional<bridge::CoreType> type)
{
    if (!type)
        return std::nullopt;
    switch (*type) {
    case bridge::CoreType::ctBool:
        return DaqKind::boolean;
    case bridge::CoreType::ctInt:
        return DaqKind::integer;
    case bridge::CoreType::ctFloat:
        return DaqKind::floating;
    case bridge::CoreType::ctString:
        return DaqKind::string;
    default:
        return std::nullopt;
    }
}

bool isNestedValue(const bridge::DaqTypePtr& value)
{
    if (!value)
        return false;
    switch (value->kind()) {
    case DaqKind::ratio:
    case DaqKind::range:
    case DaqKind::list:
    case DaqKind::dictionary:
    case DaqKind::complexNumber:
        return true;
    case DaqKind::structure: {
        const auto structure = bridge::daqCast<bridge::DaqStruct>(value);
        return !structure->typeName() ||
               bridge::daqCast<bridge::DaqDictionary>(structure->fields()) != nullptr;
    }
    default:
        return false;
    }
}

namespace detail {

// One row of a container editor: its value and texts, and the widgets of the
// current layout (replaced at every rebuild).
struct ContainerRow
{
    bridge::DaqTypePtr value;
    // The plain value of an untyped struct's field.
    std::optional<common::Json> plain;
    QString text;
    // Dictionaries: the stored key, whose kind types the key field.
    common::Json key;
    QString keyText;
    // Structs: the field name.
    QString name;

    QPointer<QLineEdit> valueEdit;
    QPointer<QLabel> valueMessage;
    QPointer<QLineEdit> keyEdit;
    QPointer<QLabel> keyMessage;

    // The kind that types the value field: a scalar kind, else none.
    std::optional<DaqKind> fieldKind() const
    {
        if (plain) {
            if (plain->is_number_integer())
                return DaqKind::integer;
            if (plain->is_number_float())
                return DaqKind::floating;
            if (plain->is_string())
                return DaqKind::string;
            if (plain->is_boolean())
                return DaqKind::boolean;
            return std::nullopt;
        }
        if (!value)
            return std::nullopt;
        const DaqKind kind = value->kind();
        return isScalarKind(kind) ? std::optional(kind) : std::nullopt;
    }
};

} // namespace detail

// ---- Shared parts

ContainerEditor::ContainerEditor(QWidget* parent) : ValueEditor(parent) {}

ContainerEditor::~ContainerEditor() = default;

int ContainerEditor::rowCount() const
{
    return int(m_rows.size());
}

QLineEdit* ContainerEditor::valueField(int row) const
{
    return m_rows.at(std::size_t(row))->valueEdit;
}

QLabel* ContainerEditor::valueMessage(int row) const
{
    return m_rows.at(std::size_t(row))->valueMessage;
}

QWidget* ContainerEditor::valueCell(int row, const QString& nestedName,
                                    std::function<QString()> title, const QString& valueName)
{
    auto& state = *m_rows.at(std::size_t(row));
    auto* cell = new QWidget;
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QPointer<ContainerEditor> self(this);
    if (!state.plain && isNestedValue(state.value)) {
        auto* field = new NestedField(
            state.text,
            [self, row, title] {
                if (!self)
                    return;
                common::runDetached(
                    self->editNested(row, title()),
                    [](const std::exception_ptr& error) { shell::logError(error); });
            },
            cell);
        field->setObjectName(nestedName);
        column->addWidget(field);
        return cell;
    }
    const auto kind = state.fieldKind();
    if (kind == DaqKind::boolean) {
        auto* line = new QHBoxLayout;
        auto* toggle = new detail::SwitchButton(cell);
        // "list_value_3" gives "container_switch_3", "struct_value_On" "container_switch_On".
        toggle->setObjectName(
            container_names::rowSwitch +
            valueName.mid(valueName.indexOf('_', valueName.indexOf('_') + 1) + 1));
        toggle->setChecked(state.plain ? state.plain->get<bool>()
                                       : bridge::daqCast<bridge::DaqBoolean>(state.value)->value());
        connect(toggle, &QAbstractButton::toggled, this, [this, row](bool on) {
            auto& target = *m_rows.at(std::size_t(row));
            if (target.plain)
                target.plain = common::Json(on);
            else
                target.value = bridge::DaqBoolean::make(on);
            target.text = on ? QStringLiteral("true") : QStringLiteral("false");
        });
        line->addWidget(toggle);
        line->addStretch(1);
        column->addLayout(line);
        return cell;
    }
    const auto field = detail::makeEditorField(cell, column, valueName, state.text);
    field.edit->setReadOnly(!kind);
    if (kind == DaqKind::integer)
        field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    else if (kind == DaqKind::floating)
        field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(field.edit, &QLineEdit::textChanged, this,
            [this, row](const QString& text) { m_rows.at(std::size_t(row))->text = text; });
    connect(field.edit, &QLineEdit::returnPressed, this, [this] { confirm(); });
    state.valueEdit = field.edit;
    state.valueMessage = field.message;
    return cell;
}

QCoro::Task<> ContainerEditor::editNested(int row, QString title)
{
    const QPointer<ContainerEditor> self(this);
    const bridge::DaqTypePtr current = m_rows.at(std::size_t(row))->value;
    const auto edited = co_await showNestedValueEditor(this, title, current);
    // Applied only while this editor, and that row, are still there.
    if (!self || !edited || row >= int(m_rows.size()) ||
        m_rows.at(std::size_t(row))->value != current)
        co_return;
    auto& target = *m_rows.at(std::size_t(row));
    target.value = edited;
    target.text = detail::plainText(edited);
    rebuild();
}

bool ContainerEditor::validateRows()
{
    bool valid = true;
    for (auto& row : m_rows) {
        const auto kind = row->fieldKind();
        const QString message =
            row->valueEdit && kind ? rowValueMessage(row->text, *kind) : QString();
        if (row->valueMessage) {
            row->valueMessage->setText(message);
            row->valueMessage->setVisible(!message.isEmpty());
        }
        valid = valid && message.isEmpty();
    }
    return valid;
}

bridge::DaqTypePtr ContainerEditor::rowResult(int row) const
{
    const auto& state = *m_rows.at(std::size_t(row));
    if (!state.value)
        return state.value;
    switch (state.value->kind()) {
    case DaqKind::integer:
        return std::make_shared<const bridge::DaqInteger>(
            *common::parseIntegerText(bytesOf(state.text)));
    case DaqKind::floating:
        return std::make_shared<const bridge::DaqFloat>(
            *common::parseNumberText(bytesOf(state.text)));
    case DaqKind::string:
        return std::make_shared<const bridge::DaqString>(state.text);
    default:
        return state.value;
    }
}

void ContainerEditor::replaceContent(QWidget* content)
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    column()->insertWidget(0, content);
}

QScrollArea* ContainerEditor::rowArea(QWidget* rows)
{
    const int limit = std::min(detail::screenSizeFor(this).height() - 280, 300);
    return detail::boundedArea(rows, 60, limit, true, nullptr);
}

void ContainerEditor::revealRow(const QString& fieldName)
{
    QWidget* target = m_content ? m_content->findChild<QWidget*>(fieldName) : nullptr;
    auto* area = m_content ? m_content->findChild<QScrollArea*>() : nullptr;
    if (!target || !area)
        return;
    target->setFocus(Qt::OtherFocusReason);
    const QPointer<QWidget> shown(target);
    const QPointer<QScrollArea> scroller(area);
    const auto reveal = [shown, scroller] {
        if (!shown || !scroller)
            return;
        if (QLayout* layout = scroller->widget()->layout())
            layout->activate();
        scroller->ensureWidgetVisible(shown, 0, 8);
        // "Add" appends: the list's end is where the new row is.
        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
    };
    reveal();
    // The area takes its final height and range once the dialog has been laid out again.
    QTimer::singleShot(0, this, reveal);
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, reveal,
            Qt::SingleShotConnection);
}

// ---- Lists

EditListProperty::EditListProperty(const bridge::DaqList& value,
                                   ValueConfirm<bridge::DaqList> onConfirm,
                                   std::optional<DaqKind> elementKind, QWidget* parent)
    : ContainerEditor(parent), m_onConfirm(std::move(onConfirm)), m_callerKind(elementKind),
      m_itemIntfId(value.itemIntfId())
{
    setObjectName(QStringLiteral("EditListProperty"));
    setFixedWidth(std::min(detail::screenSizeFor(parent ? parent : this).width() - 96, 360));
    for (const auto& item : value.items()) {
        auto row = std::make_unique<detail::ContainerRow>();
        row->value = item;
        row->text = detail::plainText(item);
        m_rows.push_back(std::move(row));
    }
    finishFrame();
    rebuild();
}

std::optional<DaqKind> EditListProperty::knownType() const
{
    if (m_callerKind)
        return m_callerKind;
    if (const auto kind = bridge::daqTypeForIntfId(m_itemIntfId))
        return kind;
    if (!m_rows.empty() && m_rows.front()->value)
        return m_rows.front()->value->kind();
    return std::nullopt;
}

bool EditListProperty::canAdd() const
{
    const auto known = knownType();
    return !known || isScalarKind(*known);
}

QString EditListProperty::headerValueText() const
{
    const auto known = knownType();
    return known ? kindLabel(*known) : QString();
}

void EditListProperty::add()
{
    const DaqKind kind = knownType().value_or(m_chosen);
    auto row = std::make_unique<detail::ContainerRow>();
    row->value = defaultOf(kind);
    row->text = detail::plainText(row->value);
    m_rows.push_back(std::move(row));
    rebuild();
    const QString index = QString::number(rowCount() - 1);
    if (m_content && m_content->findChild<QWidget*>(container_names::listValue + index))
        revealRow(container_names::listValue + index);
    else
        revealRow(container_names::rowSwitch + index);
}

void EditListProperty::remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    m_rows.erase(m_rows.begin() + row);
    rebuild();
}

void EditListProperty::rebuild()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    auto* index = hintLabel(QStringLiteral("#"), content);
    index->setFixedWidth(32);
    header->addWidget(index);
    m_header = hintLabel(headerValueText(), content);
    m_header->setObjectName(container_names::header);
    header->addWidget(m_header, 1);
    column->addLayout(header);

    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (int i = 0; i < rowCount(); ++i) {
        if (i > 0)
            list->addWidget(thinDivider(rows));
        auto* line = new QHBoxLayout;
        auto* number = hintLabel(QString::number(i), rows);
        number->setFixedWidth(32);
        line->addWidget(number);
        line->addWidget(valueCell(
                            i, container_names::listNested + QString::number(i),
                            [i] { return QStringLiteral("[%1]").arg(i); },
                            container_names::listValue + QString::number(i)),
                        1);
        auto* remove = deleteButton(container_names::listDelete + QString::number(i), rows);
        connect(remove, &QPushButton::clicked, this, [this, i] { this->remove(i); });
        line->addWidget(remove);
        list->addLayout(line);
    }
    list->addStretch(1);
    column->addWidget(rowArea(rows));

    m_chooser = nullptr;
    m_add = nullptr;
    auto* tools = new QHBoxLayout;
    tools->addStretch(1);
    if (!knownType()) {
        tools->addWidget(hintLabel(Texts::elementType, content));
        m_chooser = kindChooser(container_names::listElementType, false, m_chosen, content);
        connect(m_chooser, &QComboBox::currentIndexChanged, this,
                [this](int) { m_chosen = DaqKind(m_chooser->currentData().toInt()); });
        tools->addWidget(m_chooser);
    }
    if (canAdd()) {
        m_add = detail::textButton(Texts::add, container_names::add, content);
        connect(m_add, &QPushButton::clicked, this, [this] { add(); });
        tools->addWidget(m_add);
    }
    tools->addStretch(1);
    column->addLayout(tools);
    replaceContent(content);
}

void EditListProperty::confirm()
{
    if (!validateRows())
        return;
    std::vector<bridge::DaqTypePtr> items;
    for (int i = 0; i < rowCount(); ++i)
        items.push_back(rowResult(i));
    m_onConfirm(bridge::DaqList(std::move(items), m_itemIntfId));
}

void EditListProperty::cancel()
{
    m_onConfirm(std::nullopt);
}

// ---- Dictionaries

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
    if (m_callerValueKind)
        return m_callerValueKind;
    if (const auto kind = bridge::daqTypeForIntfId(m_valueIntfId))
        return kind;
    if (!m_rows.empty() && m_rows.front()->value)
        return m_rows.front()->value->kind();
    return std::nullopt;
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

void EditDictionaryProperty::remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    m_rows.erase(m_rows.begin() + row);
    rebuild();
}

void EditDictionaryProperty::rebuild()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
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
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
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
        auto* remove = deleteButton(container_names::dictDelete + QString::number(i), rows);
        connect(remove, &QPushButton::clicked, this, [this, i] { this->remove(i); });
        line->addWidget(remove, 0, 2, Qt::AlignTop);
        list->addLayout(line);
    }
    list->addStretch(1);
    column->addWidget(rowArea(rows));

    m_keyChooser = nullptr;
    m_valueChooser = nullptr;
    m_add = nullptr;
    auto* tools = new QHBoxLayout;
    tools->addStretch(1);
    if (!knownKey) {
        tools->addWidget(hintLabel(Texts::keyType, content));
        m_keyChooser = kindChooser(container_names::dictKeyType, true, m_chosenKey, content);
        connect(m_keyChooser, &QComboBox::currentIndexChanged, this,
                [this](int) { m_chosenKey = DaqKind(m_keyChooser->currentData().toInt()); });
        tools->addWidget(m_keyChooser);
    }
    if (!knownValue) {
        tools->addWidget(hintLabel(Texts::valueType, content));
        m_valueChooser = kindChooser(container_names::dictValueType, false, m_chosenValue, content);
        connect(m_valueChooser, &QComboBox::currentIndexChanged, this,
                [this](int) { m_chosenValue = DaqKind(m_valueChooser->currentData().toInt()); });
        tools->addWidget(m_valueChooser);
    }
    if (canAdd()) {
        m_add = detail::textButton(Texts::add, container_names::add, content);
        connect(m_add, &QPushButton::clicked, this, [this] { add(); });
        tools->addWidget(m_add);
    }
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
        if (state.keyMessage) {
            state.keyMessage->setText(message);
            state.keyMessage->setVisible(!message.isEmpty());
        }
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

// ---- Structs

EditStructProperty::EditStructProperty(const bridge::DaqStruct& value,
                                       ValueConfirm<bridge::DaqStruct> onConfirm, QWidget* parent)
    : ContainerEditor(parent), m_value(value), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("EditStructProperty"));
    setFixedWidth(std::min(detail::screenSizeFor(parent ? parent : this).width() - 32, 420));
    if (m_value.typeName()) {
        if (const auto fields = bridge::daqCast<bridge::DaqDictionary>(m_value.fields())) {
            for (const auto& [name, item] : fields->entries()) {
                auto row = std::make_unique<detail::ContainerRow>();
                row->name = keyText(name);
                row->key = name;
                row->value = item;
                row->text = detail::plainText(item);
                m_rows.push_back(std::move(row));
            }
        } else if (const auto items = bridge::daqCast<bridge::DaqList>(m_value.fields())) {
            // No editor form for fields held as a list: shown, returned unchanged.
            for (std::size_t i = 0; i < items->items().size(); ++i) {
                auto row = std::make_unique<detail::ContainerRow>();
                row->name = QString::number(i);
                row->plain = common::Json(nullptr);
                row->text = detail::plainText(items->items()[i]);
                m_rows.push_back(std::move(row));
            }
        }
    } else {
        for (const auto& [name, plain] : m_value.values()) {
            auto row = std::make_unique<detail::ContainerRow>();
            row->name = common::decodeUtf8(name);
            row->plain = plain;
            row->text = detail::plainJsonText(plain);
            m_rows.push_back(std::move(row));
        }
    }
    finishFrame();
    rebuild();
}

int EditStructProperty::fieldRow(const QString& name) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (m_rows.at(std::size_t(i))->name == name)
            return i;
    return -1;
}

void EditStructProperty::rebuild()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QGridLayout;
    header->addWidget(hintLabel(Texts::key, content), 0, 0);
    header->addWidget(hintLabel(Texts::value, content), 0, 1);
    header->setColumnStretch(0, 2);
    header->setColumnStretch(1, 3);
    column->addLayout(header);

    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (int i = 0; i < rowCount(); ++i) {
        if (i > 0)
            list->addWidget(thinDivider(rows));
        const QString name = m_rows.at(std::size_t(i))->name;
        auto* line = new QGridLayout;
        line->setColumnStretch(0, 2);
        line->setColumnStretch(1, 3);
        auto* label = new QLabel(rows);
        label->setMinimumHeight(ui_kit::kTouchTarget);
        label->setMinimumWidth(40);
        label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 140));
        label->setToolTip(name);
        line->addWidget(label, 0, 0, Qt::AlignTop);
        line->addWidget(valueCell(
                            i, container_names::structNested + name, [name] { return name; },
                            container_names::structValue + name),
                        0, 1, Qt::AlignTop);
        list->addLayout(line);
    }
    list->addStretch(1);
    column->addWidget(rowArea(rows));
    replaceContent(content);
}

void EditStructProperty::confirm()
{
    if (!validateRows())
        return;
    if (!m_value.typeName()) {
        bridge::DaqStruct::Values values;
        for (const auto& row : m_rows) {
            common::Json plain = *row->plain;
            if (plain.is_number_integer())
                plain = *common::parseIntegerText(bytesOf(row->text));
            else if (plain.is_number_float())
                plain = *common::parseNumberText(bytesOf(row->text));
            else if (plain.is_string())
                plain = bytesOf(row->text);
            values.insert_or_assign(bytesOf(row->name), std::move(plain));
        }
        m_onConfirm(*m_value.copyWith(std::nullopt, std::move(values)));
        return;
    }
    const auto fields = bridge::daqCast<bridge::DaqDictionary>(m_value.fields());
    if (!fields) {
        m_onConfirm(m_value);
        return;
    }
    bridge::DaqDictionary::Entries entries;
    for (int i = 0; i < rowCount(); ++i)
        entries.insert_or_assign(m_rows.at(std::size_t(i))->key, rowResult(i));
    m_onConfirm(
        *m_value.copyWith(std::make_shared<const bridge::DaqDictionary>(
                              std::move(entries), fields->keyIntfId(), fields->valueIntfId()),
                          std::nullopt));
}

void EditStructProperty::cancel()
{
    m_onConfirm(std::nullopt);
}

// ---- The nested dialog

namespace {

// The untyped struct "Range" a range is edited as.
bridge::DaqStruct rangeStruct(const bridge::DaqRange& range)
{
    bridge::DaqStruct::Values values;
    values.insert_or_assign("low", range.low());
    values.insert_or_assign("high", range.high());
    return bridge::DaqStruct(QStringLiteral("Range"), std::nullopt, {}, std::move(values));
}

} // namespace

QCoro::Task<bridge::DaqTypePtr> showNestedValueEditor(QPointer<QWidget> editor, QString title,
                                                      bridge::DaqTypePtr value)
{
    if (!editor || !isNestedValue(value))
        co_return bridge::DaqTypePtr();
    QWidget* host = editor->window();
    auto* card = new QWidget(host);
    detail::styleDialogCard(card, kNestedValueDialogName);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 12);
    column->addWidget(detail::dialogTitle(title, card));
    column->addWidget(detail::dialogDivider(card));

    auto answer = std::make_shared<bridge::DaqTypePtr>();
    auto overlay = std::make_shared<QPointer<ui_kit::ModalOverlay>>();
    const auto close = [answer, overlay](bridge::DaqTypePtr result) {
        *answer = std::move(result);
        if (*overlay)
            (*overlay)->finish(true);
    };
    QWidget* body = nullptr;
    switch (value->kind()) {
    case DaqKind::structure:
        body = new EditStructProperty(
            *bridge::daqCast<bridge::DaqStruct>(value),
            [close](std::optional<bridge::DaqStruct> result) {
                close(result ? std::make_shared<const bridge::DaqStruct>(*result) : nullptr);
            },
            card);
        break;
    case DaqKind::ratio:
        body = new EditRatioProperty(
            *bridge::daqCast<bridge::DaqRatio>(value),
            [close](std::optional<bridge::DaqRatio> result) {
                close(result ? std::make_shared<const bridge::DaqRatio>(*result) : nullptr);
            },
            card);
        break;
    case DaqKind::range:
        body = new EditStructProperty(
            rangeStruct(*bridge::daqCast<bridge::DaqRange>(value)),
            [close](std::optional<bridge::DaqStruct> result) {
                close(result ? bridge::DaqRange::fromMap(result->toMap()) : nullptr);
            },
            card);
        break;
    case DaqKind::list:
        body = new EditListProperty(
            *bridge::daqCast<bridge::DaqList>(value),
            [close](std::optional<bridge::DaqList> result) {
                close(result ? std::make_shared<const bridge::DaqList>(*result) : nullptr);
            },
            std::nullopt, card);
        break;
    case DaqKind::dictionary:
        body = new EditDictionaryProperty(
            *bridge::daqCast<bridge::DaqDictionary>(value),
            [close](std::optional<bridge::DaqDictionary> result) {
                close(result ? std::make_shared<const bridge::DaqDictionary>(*result) : nullptr);
            },
            std::nullopt, std::nullopt, card);
        break;
    default: {
        body = new EditComplexNumberProperty(
            *bridge::daqCast<bridge::DaqComplexNumber>(value),
            [close](std::optional<bridge::DaqComplexNumber> result) {
                close(result ? std::make_shared<const bridge::DaqComplexNumber>(*result) : nullptr);
            },
            card);
        body->setFixedWidth(260);
        const int height = std::min(detail::screenSizeFor(host).height() - 280, 300);
        card->setMaximumHeight(std::max(height, 120) + 80);
        break;
    }
    }
    column->addWidget(body);
    *overlay = ui_kit::OverlayDialog::open(host, card, false);
    co_await (*overlay)->result();
    co_return *answer;
}

} // namespace property_editing
