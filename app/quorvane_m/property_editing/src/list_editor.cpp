#include "quorvane_m/property_editing/container_editors.h"

#include "container_parts.h"
#include "editor_widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace property_editing {

using namespace container_parts;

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
    return knownValueKind(m_callerKind, m_itemIntfId);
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

void EditListProperty::rebuild()
{
    auto* content = new QWidget;
    auto* column = contentColumn(content);
    auto* header = new QHBoxLayout;
    auto* index = hintLabel(QStringLiteral("#"), content);
    index->setFixedWidth(32);
    header->addWidget(index);
    m_header = hintLabel(headerValueText(), content);
    m_header->setObjectName(container_names::header);
    header->addWidget(m_header, 1);
    column->addLayout(header);

    auto* rows = new QWidget;
    auto* list = rowColumn(rows);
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
        line->addWidget(
            rowDeleteButton(i, container_names::listDelete + QString::number(i), rows));
        list->addLayout(line);
    }
    list->addStretch(1);
    column->addWidget(rowArea(rows));

    m_chooser = nullptr;
    m_add = nullptr;
    auto* tools = new QHBoxLayout;
    tools->addStretch(1);
    if (!knownType())
        m_chooser = addKindChooser(tools, Texts::elementType, container_names::listElementType,
                                   false, m_chosen, content);
    if (canAdd())
        m_add = addAddButton(tools, content, [this] { add(); });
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

} // namespace property_editing
