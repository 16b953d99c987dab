#include "quorvane_m/property_editing/container_editors.h"

#include "container_parts.h"
#include "editor_widgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing {

using namespace container_parts;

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
    auto* column = contentColumn(content);
    auto* header = new QGridLayout;
    header->addWidget(hintLabel(Texts::key, content), 0, 0);
    header->addWidget(hintLabel(Texts::value, content), 0, 1);
    header->setColumnStretch(0, 2);
    header->setColumnStretch(1, 3);
    column->addLayout(header);

    auto* rows = new QWidget;
    auto* list = rowColumn(rows);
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

} // namespace property_editing
