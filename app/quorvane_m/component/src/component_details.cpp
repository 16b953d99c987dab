// The details section of a component page: the attribute rows, the Status
// block, the Device Info block and the two descriptor sections.

#include "quorvane_m/component/attribute_list.h"
#include "quorvane_m/component/component_page.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/text_helpers.h"
#include "quorvanem/ui_kit/collapsible_section.h"
#include "quorvanem/ui_kit/property_list_tile.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/value_text.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>
#include <array>

namespace component {

namespace {

constexpr std::array<const char*, 18> kSampleTypes = {
    "Undefined",      "Float32",        "Float64", "UInt8",  "Int8",   "UInt16",
    "Int16",          "UInt32",         "Int32",   "UInt64", "Int64",  "RangeInt64",
    "ComplexFloat32", "ComplexFloat64", "Binary",  "String", "Struct", "Null"};
constexpr std::array<const char*, 4> kRuleTypes = {"Other", "Linear", "Constant", "Explicit"};

QString joinLabel(const QString& prefix, const QString& key)
{
    return prefix.isEmpty() ? key : prefix + QLatin1Char(' ') + key;
}

void flattenInto(const QString& label, const common::Json& value,
                 std::vector<std::pair<QString, QString>>& rows)
{
    if (value.is_null())
        return;
    if (value.is_object()) {
        const auto type = value.find("__type");
        const auto values = value.find("values");
        if (type != value.end() && *type == "Dict" && values != value.end() && values->is_array()) {
            for (const common::Json& element : *values) {
                if (!element.is_object())
                    continue;
                const auto key = element.find("key");
                const QString keyText = key == element.end()
                                            ? QString()
                                            : QString::fromStdString(common::jsonTextForm(*key));
                const auto inner = element.find("value");
                if (inner != element.end())
                    flattenInto(joinLabel(label, keyText), *inner, rows);
            }
            return;
        }
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "__type")
                continue;
            flattenInto(joinLabel(label, QString::fromStdString(it.key())), it.value(), rows);
        }
        return;
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            flattenInto(joinLabel(label, QStringLiteral("[%1]").arg(i)), value[i], rows);
        return;
    }
    const QString text = detail::decodeEnumLeaf(label, value);
    if (!text.isEmpty())
        rows.emplace_back(label.isEmpty() ? QStringLiteral("value") : label, text);
}

QLabel* styledLabel(const QString& text, const QString& style, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style + QStringLiteral("; background: transparent"));
    return label;
}

QWidget* divider(const QColor& color)
{
    auto* line = new QWidget();
    line->setObjectName("ComponentDivider");
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1").arg(color.name(QColor::HexArgb)));
    return line;
}

QWidget* statusTiles(const QString& key, const bridge::DaqDictionary& statuses,
                     const bridge::DaqDictionary& messages)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bool first = true;
    for (const auto& [name, value] : statuses.entries()) {
        if (!first)
            column->addWidget(divider(ui_kit::colors::divider));
        first = false;
        const QString statusName = QString::fromStdString(common::jsonTextForm(name));
        QString text = detail::statusValueText(value);
        if (const auto message = messages.find(statusName))
            text += QLatin1Char('\n') + QString::fromStdString(message->toString());
        text = text.trimmed();
        auto* label =
            styledLabel(shell::convertPascalCase(statusName),
                        QStringLiteral("color: #9E9E9E; font-weight: bold; font-size: 20px"));
        // The value, and under it the message: each cut to the cell.
        auto* valueLabel = new ui_kit::ValueText(text, 2, true);
        valueLabel->setStyleSheet(
            QStringLiteral("color: #9E9E9E; font-size: 20px; background: transparent"));
        valueLabel->setObjectName("ComponentStatusValue");
        column->addWidget(new ui_kit::PropertyListTile(label, valueLabel));
    }
    auto* section = new ui_kit::CollapsibleSection(
        key,
        ui_kit::CollapsibleSection::titleLabel(shell::AppLocalizations::status,
                                               ui_kit::colors::grey, 20),
        body, true);
    section->setObjectName("ComponentStatusSection");
    return section;
}

// Read-only name/value rows, for when no property list is provided.
QWidget* plainPropertyRows(const bridge::NodePropertyList& properties)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const bridge::NodeProperty& property : properties) {
        auto* label =
            styledLabel(property.name, QStringLiteral("color: #9E9E9E; font-weight: bold; "
                                                      "font-size: 20px"));
        auto* value = new ui_kit::ValueText(property.value, 1, true);
        value->setStyleSheet(
            QStringLiteral("color: #9E9E9E; font-size: 20px; background: transparent"));
        column->addWidget(new ui_kit::PropertyListTile(label, value));
        column->addWidget(divider(ui_kit::colors::divider));
    }
    return body;
}

} // namespace

namespace detail {

std::vector<std::pair<QString, QString>> descriptorRows(const common::Json& object)
{
    std::vector<std::pair<QString, QString>> rows;
    flattenInto({}, object, rows);
    return rows;
}

QString decodeEnumLeaf(const QString& label, const common::Json& value)
{
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        const bool unsignedLarge =
            value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX);
        if (!unsignedLarge && label.endsWith(QLatin1String("sampleType")) && number >= 0 &&
            number < static_cast<std::int64_t>(kSampleTypes.size()))
            return QString::fromLatin1(kSampleTypes[static_cast<std::size_t>(number)]);
        if (!unsignedLarge && label.endsWith(QLatin1String("ruleType")) && number >= 0 &&
            number < static_cast<std::int64_t>(kRuleTypes.size()))
            return QString::fromLatin1(kRuleTypes[static_cast<std::size_t>(number)]);
    }
    return QString::fromStdString(common::jsonTextForm(value));
}

QString statusValueText(const bridge::DaqTypePtr& value)
{
    return value ? QString::fromStdString(value->toString()) : QString();
}

} // namespace detail

QWidget* ComponentPage::detailsSection(const bridge::TreeNode& component, bool readOnly)
{
    using Texts = shell::AppLocalizations;
    const QString keyBase = QStringLiteral("ComponentPage:") + m_inputs.componentId + ':';
    auto* rows = new QWidget();
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(attributeRows(*this, m_deps.repository, m_deps.clock, component, readOnly));
    if (component.statuses && component.statusMessages)
        column->addWidget(
            statusTiles(keyBase + "Status", *component.statuses, *component.statusMessages));
    if (m_deviceInfo) {
        QWidget* list = m_deps.services.makePropertyList
                            ? m_deps.services.makePropertyList(*m_deviceInfo, component,
                                                               m_deps.repository, nullptr)
                            : nullptr;
        auto* info = new ui_kit::CollapsibleSection(
            keyBase + "DeviceInfo",
            ui_kit::CollapsibleSection::titleLabel(Texts::deviceInfo, ui_kit::colors::white, 20),
            list ? list : new QWidget(), false);
        info->setObjectName("ComponentDeviceInfoSection");
        column->addWidget(info);
    }
    ui_kit::CollapsibleSectionStyle style;
    style.headerBackground = ui_kit::colors::card;
    style.bodyBackground = ui_kit::colors::background;
    auto* details = new ui_kit::CollapsibleSection(
        keyBase + "Details",
        ui_kit::CollapsibleSection::titleLabel(Texts::details.toUpper(), ui_kit::colors::white, 22),
        rows, false, nullptr, style);
    details->setObjectName("ComponentDetailsSection");

    std::vector<QWidget*> descriptors;
    const auto descriptorSection = [&](const QString& title,
                                       const std::optional<QString>& json) -> QWidget* {
        if (!json || json->isEmpty())
            return nullptr;
        common::Json decoded;
        try {
            decoded = common::parseJson(json->toStdString());
        } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("Failed to decode %1: %2")
                                      .arg(title, QString::fromUtf8(error.what()));
            return nullptr;
        }
        if (!decoded.is_object())
            return nullptr;
        const auto found = detail::descriptorRows(decoded);
        if (found.empty())
            return nullptr;
        bridge::NodePropertyList properties;
        for (const auto& [label, text] : found)
            properties.append(bridge::NodeProperty(label, text, QStringLiteral("string"), true,
                                                   QString(), std::nullopt, {}, QString(), 0, 0));
        QWidget* list = m_deps.services.makePropertyList
                            ? m_deps.services.makePropertyList(properties, component,
                                                               m_deps.repository, nullptr)
                            : nullptr;
        auto* section = new ui_kit::CollapsibleSection(
            keyBase + title,
            ui_kit::CollapsibleSection::titleLabel(title.toUpper(), ui_kit::colors::white, 22),
            list ? list : plainPropertyRows(properties), true, nullptr, style);
        section->setObjectName(QStringLiteral("ComponentDescriptor:") + title);
        return section;
    };
    if (QWidget* section = descriptorSection(Texts::signalDescriptor, component.dataDescriptor))
        descriptors.push_back(section);
    if (QWidget* section =
            descriptorSection(Texts::domainSignalDescriptor, component.domainDataDescriptor))
        descriptors.push_back(section);
    if (descriptors.empty())
        return details;
    auto* all = new QWidget();
    all->setObjectName("ComponentDetailsColumn");
    auto* allColumn = new QVBoxLayout(all);
    allColumn->setContentsMargins(0, 0, 0, 0);
    allColumn->setSpacing(0);
    allColumn->addWidget(details);
    for (QWidget* section : descriptors)
        allColumn->addWidget(section);
    return all;
}

} // namespace component
