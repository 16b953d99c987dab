#include "container_parts.h"
#include "editor_widgets.h"
#include "property_rows.h"
#include "quorvane_m/property_editing/container_editors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <quorvane_m/shell/error_log.h>
#include <quorvanem/common/async.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing {

using namespace container_parts;

namespace {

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
        detail::showFieldMessage(row->valueMessage, message);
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

std::optional<DaqKind> ContainerEditor::knownValueKind(std::optional<DaqKind> callerKind,
                                                       const std::optional<QString>& intfId) const
{
    if (callerKind)
        return callerKind;
    if (const auto kind = bridge::daqTypeForIntfId(intfId))
        return kind;
    if (!m_rows.empty() && m_rows.front()->value)
        return m_rows.front()->value->kind();
    return std::nullopt;
}

void ContainerEditor::remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    m_rows.erase(m_rows.begin() + row);
    rebuild();
}

QPushButton* ContainerEditor::rowDeleteButton(int row, const QString& name, QWidget* parent)
{
    auto* button = deleteButton(name, parent);
    connect(button, &QPushButton::clicked, this, [this, row] { remove(row); });
    return button;
}

QComboBox* ContainerEditor::addKindChooser(QHBoxLayout* tools, const QString& label,
                                           const QString& name, bool keysOnly, DaqKind& chosen,
                                           QWidget* content)
{
    tools->addWidget(hintLabel(label, content));
    auto* chooser = kindChooser(name, keysOnly, chosen, content);
    connect(chooser, &QComboBox::currentIndexChanged, this,
            [chooser, &chosen](int) { chosen = DaqKind(chooser->currentData().toInt()); });
    tools->addWidget(chooser);
    return chooser;
}

QPushButton* ContainerEditor::addAddButton(QHBoxLayout* tools, QWidget* content,
                                           std::function<void()> onAdd)
{
    auto* button = detail::textButton(Texts::add, container_names::add, content);
    connect(button, &QPushButton::clicked, this, std::move(onAdd));
    tools->addWidget(button);
    return button;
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

} // namespace property_editing
