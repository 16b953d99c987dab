#include "quorvane_m/property_editing/property_list.h"

#include "property_rows.h"
#include "quorvane_m/property_editing/callable_result.h"
#include "quorvane_m/property_editing/display_routines.h"
#include "quorvane_m/property_editing/property_display.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <quorvane_m/connection/opendaq_device_repository.h>
#include <quorvane_m/connection/opendaq_repository.h>
#include <quorvane_m/shell/app_localizations.h>
#include <quorvane_m/shell/error_log.h>
#include <quorvane_m/shell/text_helpers.h>
#include <quorvanem/common/async.h>
#include <quorvanem/ui_kit/busy_overlay.h>
#include <quorvanem/ui_kit/collapsible_section.h>
#include <quorvanem/ui_kit/color_picker_dialog.h>
#include <quorvanem/ui_kit/notice_host.h>
#include <quorvanem/ui_kit/property_list_tile.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing {

namespace {

using Texts = shell::AppLocalizations;

QLabel* nameLabel(const QString& text, bool dimmed, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName("propertyName");
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; font-size: 15px; "
                       "font-weight: bold;")
            .arg(dimmed ? ui_kit::colors::disabledText.name() : ui_kit::colors::white.name()));
    return label;
}

detail::ValueText* valueLabel(const QString& text, bool oneLine, bool dimmed)
{
    auto* label = new detail::ValueText(text, oneLine ? 1 : detail::kMostValueLines);
    label->setObjectName("propertyValueText");
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 15px;")
                             .arg(dimmed ? ui_kit::colors::disabledText.name()
                                         : ui_kit::colors::hint.name(QColor::HexArgb)));
    return label;
}

QWidget* endAligned(QWidget* piece)
{
    auto* holder = new QWidget;
    holder->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    line->addWidget(piece);
    return holder;
}

QLabel* iconLabel(const QString& glyph, bool dimmed)
{
    auto* icon = new QLabel(glyph);
    icon->setFont(ui_kit::iconFont(26));
    icon->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;")
            .arg(dimmed ? ui_kit::colors::disabledText.name() : ui_kit::colors::primary.name()));
    return icon;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setObjectName("propertyDivider");
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(ui_kit::colors::divider.name(QColor::HexArgb)));
    return line;
}

connection::PropertyWriteFailed raisedFailure(const std::exception_ptr& error)
{
    return connection::PropertyWriteFailed{QString::fromStdString(common::describeException(error)),
                                           false, false};
}

// Runs a call and turns an error it raises into a failure with its text.
QCoro::Task<connection::PropertyWriteResult> guardedCall(PropertyListServices::Call call,
                                                         QString path, QString name, QString value)
{
    std::exception_ptr error;
    try {
        co_return co_await call(path, name, value);
    } catch (...) {
        error = std::current_exception();
    }
    co_return raisedFailure(error);
}

void showError(QWidget* widget, const QString& text)
{
    ui_kit::NoticeHost::of(widget)->show(text, ui_kit::NoticeColor::red);
}

void startRowTask(QCoro::Task<> task)
{
    common::runDetached(std::move(task),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

QString sectionTitleStyle(bool dimmed)
{
    return dimmed ? ui_kit::colors::disabledText.name() : ui_kit::colors::white.name();
}

// What a row writes and calls with: the list's services and target.
struct RowTarget
{
    PropertyListServices services;
    QString path;
    QString name;
    RefreshProperties onRefresh;
    std::function<void(const bridge::NodeProperty&)> replace;
};

class SwitchRow final : public QWidget
{
public:
    SwitchRow(bridge::NodeProperty property, RowTarget target, bool disabled)
        : m_property(std::move(property)), m_target(std::move(target)),
          m_switch(new detail::SwitchButton), m_busy(nullptr)
    {
        setObjectName("propertySwitchRow");
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(20, 5, 20, 5);
        line->addWidget(nameLabel(shell::convertPascalCase(m_property.name), disabled), 1);
        line->addWidget(m_switch);
        setMinimumHeight(ui_kit::kTouchTarget);
        m_switch->setEnabled(!disabled);
        show(m_property);
        m_busy = new ui_kit::BusyOverlay(this);
        connect(m_switch, &QAbstractButton::clicked, this,
                [this](bool on) { startRowTask(turn(on)); });
    }

    const bridge::NodeProperty& shown() const { return m_property; }
    detail::SwitchButton* button() const { return m_switch; }

private:
    void show(const bridge::NodeProperty& property)
    {
        m_property = property;
        m_switch->setChecked(property.value == QLatin1String("true"));
    }

    QCoro::Task<> turn(bool on)
    {
        QPointer<SwitchRow> self(this);
        const bridge::NodeProperty before = m_property;
        const QString text = on ? QStringLiteral("true") : QStringLiteral("false");
        m_busy->setBusy(true);
        show(before.copyWith(text));
        const RowTarget target = m_target;
        const auto result =
            co_await guardedCall(target.services.setProperty, target.path, target.name, text);
        if (!self)
            co_return;
        m_busy->setBusy(false);
        if (!writeAccepted(result)) {
            showError(this, Texts::errorSettingTheProperty);
            show(before);
            co_return;
        }
        if (target.onRefresh)
            co_await target.onRefresh();
    }

    bridge::NodeProperty m_property;
    RowTarget m_target;
    detail::SwitchButton* m_switch;
    ui_kit::BusyOverlay* m_busy;
};

class ColorRow final : public QWidget
{
public:
    ColorRow(bridge::NodeProperty property, QColor color, RowTarget target, bool disabled)
        : m_property(std::move(property)), m_target(std::move(target)),
          m_dot(new detail::ColorDot(color))
    {
        setObjectName("propertyColorRow");
        auto* line = new QVBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        std::function<void()> tap;
        if (!disabled)
            tap = [this] {
                startRowTask(pick());
            };
        line->addWidget(new ui_kit::PropertyListTile(
            nameLabel(shell::convertPascalCase(m_property.name), disabled), endAligned(m_dot),
            tap));
        m_busy = new ui_kit::BusyOverlay(this);
    }

    detail::ColorDot* dot() const { return m_dot; }

private:
    QCoro::Task<> pick()
    {
        QPointer<ColorRow> self(this);
        const QColor before = m_dot->color();
        const bool withAlpha = m_property.value.size() == 9;
        QPointer<detail::ColorDot> dot(m_dot);
        std::function<void(QColor)> onColorChanged = [dot](QColor color) {
            if (dot)
                dot->setColor(color);
        };
        std::function<void()> onConfirm;
        ui_kit::ColorPickerTexts texts{Texts::pickAColor, Texts::change, Texts::cancel,
                                       Texts::autoIncrement};
        const auto confirmed = co_await ui_kit::showColorPickerNotification(
            this, before, std::move(onColorChanged), std::move(onConfirm), false, std::move(texts));
        // "Cancel" has put the dot back already; nothing is written.
        if (!self || !confirmed)
            co_return;
        const QString text = propertyColorText(m_dot->color(), withAlpha);
        m_busy->setBusy(true);
        const RowTarget target = m_target;
        const common::Json written(text.toStdString());
        const auto result =
            co_await guardedCall(target.services.setProperty, target.path, target.name,
                                 QString::fromStdString(common::writeJson(written)));
        if (!self)
            co_return;
        m_busy->setBusy(false);
        if (!writeAccepted(result)) {
            m_dot->setColor(before);
            showError(this, Texts::errorSettingTheProperty);
            co_return;
        }
        m_property = m_property.copyWith(text);
        target.replace(m_property);
    }

    bridge::NodeProperty m_property;
    RowTarget m_target;
    detail::ColorDot* m_dot;
    ui_kit::BusyOverlay* m_busy = nullptr;
};

class CallableRow final : public QWidget
{
public:
    CallableRow(const bridge::NodeProperty& property, RowTarget target, bool disabled,
                std::function<QCoro::Task<>()> withArguments)
        : m_function(property.valueType == QLatin1String("func")), m_target(std::move(target)),
          m_title(shell::convertPascalCase(property.name)),
          m_withArguments(std::move(withArguments))
    {
        setObjectName("propertyCallableRow");
        m_arguments = argumentCount(property.value);
        auto* line = new QVBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        auto* icon = iconLabel(QStringLiteral("play_arrow"), disabled);
        icon->setObjectName("propertyCallableIcon");
        icon->setToolTip(m_arguments > 0 ? Texts::openDialog : Texts::execute);
        std::function<void()> tap;
        if (!disabled)
            tap = [this] {
                startRowTask(run());
            };
        line->addWidget(
            new ui_kit::PropertyListTile(nameLabel(m_title, disabled), endAligned(icon), tap));
        m_busy = new ui_kit::BusyOverlay(this);
        setEnabled(!disabled);
    }

private:
    // A description that does not read counts as one without arguments.
    static int argumentCount(const QString& value)
    {
        try {
            const auto decoded = common::tryParseJson(value.toStdString());
            if (decoded && decoded->is_object())
                return static_cast<int>(
                    bridge::DaqCallableInfo::fromMap(*decoded)->arguments().size());
        } catch (...) {
        }
        return 0;
    }

    QCoro::Task<> run()
    {
        if (m_arguments > 0) {
            if (m_withArguments)
                co_await m_withArguments();
            co_return;
        }
        QPointer<CallableRow> self(this);
        const RowTarget target = m_target;
        m_busy->setBusy(true);
        std::optional<connection::PropertyWriteResult> result;
        QString raised;
        try {
            const QString noArguments;
            result =
                co_await (m_function ? target.services.runFunction : target.services.runProcedure)(
                    target.path, target.name, noArguments);
        } catch (...) {
            raised = QString::fromStdString(common::describeException(std::current_exception()));
        }
        if (!self)
            co_return;
        m_busy->setBusy(false);
        const auto* ok = result ? std::get_if<connection::PropertyWriteOk>(&*result) : nullptr;
        if (m_function) {
            if (ok)
                co_await showCallableResult(this, m_title, ok->value);
            else
                showError(this, Texts::errorExecutingFunction);
            co_return;
        }
        if (!result) {
            qWarning().noquote() << raised;
            showError(this, Texts::errorExecutingProcedureWith(raised));
        } else if (ok) {
            ui_kit::NoticeHost::of(this)->show(Texts::procedureExecutedSuccessfully,
                                               ui_kit::NoticeColor::green);
        } else {
            showError(this, Texts::errorExecutingProcedure);
        }
    }

    bool m_function;
    RowTarget m_target;
    QString m_title;
    std::function<QCoro::Task<>()> m_withArguments;
    int m_arguments = 0;
    ui_kit::BusyOverlay* m_busy = nullptr;
};

QWidget* plainRow(const QString& name, const QString& text, bool dimmed, bool oneLine,
                  std::function<void()> tap = {})
{
    return new ui_kit::PropertyListTile(nameLabel(name, dimmed), valueLabel(text, oneLine, dimmed),
                                        std::move(tap));
}

// The texts of a property's suggested values; none when they do not read.
QStringList suggestedValueTexts(const bridge::NodeProperty& property)
{
    if (property.suggestedValues.isEmpty())
        return {};
    try {
        const auto list =
            bridge::DaqList::fromMap(common::parseJson(property.suggestedValues.toStdString()));
        QStringList texts;
        for (const auto& item : list->items())
            texts.append(item ? QString::fromStdString(item->toString()) : QString());
        return texts;
    } catch (...) {
        return {};
    }
}

QString listEntryJson(const common::Json& map)
{
    return QString::fromStdString(common::writeJson(map));
}

// Runs a row action while the list is there to show it.
template <typename Action>
std::function<void()> rowAction(PropertyList* list, Action action)
{
    return [list = QPointer<PropertyList>(list), action = std::move(action)] {
        if (list)
            startRowTask(action(*list));
    };
}

QWidget* insetColumn(int left)
{
    auto* body = new QWidget;
    body->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(left, 0, 0, 0);
    column->setSpacing(0);
    return body;
}

} // namespace

PropertyListServices PropertyListServices::of(connection::OpenDAQRepository& repository,
                                              const connection::OpenDAQDeviceRepository& devices)
{
    PropertyListServices services = callsOf(repository);
    services.currentDevice = [&devices] {
        return devices.device();
    };
    return services;
}

bool writeAccepted(const connection::PropertyWriteResult& result)
{
    if (const auto* ok = std::get_if<connection::PropertyWriteOk>(&result))
        return ok->value.typeId() == QMetaType::Bool && ok->value.toBool();
    return std::get<connection::PropertyWriteFailed>(result).sameAsDefault;
}

QString devicePath(const QString& globalId)
{
    return globalId.split('/').mid(2).join('/');
}

PropertyList::PropertyList(std::vector<bridge::NodeProperty> properties, bridge::TreeNode component,
                           PropertyListServices services, bool readOnly, ReplaceProperty onReplace,
                           RefreshProperties onRefresh, QWidget* parent)
    : PropertyList(std::move(properties), std::move(component), std::move(services), readOnly,
                   std::move(onReplace), std::move(onRefresh), Nesting{}, parent)
{}

PropertyList::PropertyList(std::vector<bridge::NodeProperty> properties, bridge::TreeNode component,
                           PropertyListServices services, bool readOnly, ReplaceProperty onReplace,
                           RefreshProperties onRefresh, Nesting nesting, QWidget* parent)
    : QWidget(parent), m_properties(std::move(properties)), m_component(std::move(component)),
      m_services(std::move(services)), m_readOnly(readOnly), m_onReplace(std::move(onReplace)),
      m_onRefresh(std::move(onRefresh)), m_namePrefix(std::move(nesting.namePrefix)),
      m_indent(nesting.indent), m_column(new QVBoxLayout(this))
{
    setObjectName("PropertyList");
    m_column->setContentsMargins(m_indent, 0, 0, 0);
    m_column->setSpacing(0);
    build();
}

void PropertyList::build()
{
    const auto device = m_services.currentDevice ? m_services.currentDevice() : std::nullopt;
    const QString manufacturer =
        device ? device->deviceManufacturer.value_or(QString()) : QString();
    const bool grouped = device && device->isGroupedDevice;
    bool trailingDivider = false;
    for (std::size_t i = 0; i < m_properties.size(); ++i) {
        const auto& property = m_properties[i];
        const bool last = i + 1 == m_properties.size();
        // The configuration section of the component view handles these.
        const bool skipped = property.valueType == QLatin1String("object") &&
                             property.name == QLatin1String("Configuration") &&
                             (manufacturer == QLatin1String("Quorvane") || grouped);
        if (!skipped) {
            m_column->addWidget(rowFor(property, manufacturer));
            trailingDivider = false;
            if (!last) {
                m_column->addWidget(divider());
                trailingDivider = true;
            }
        } else if (last && trailingDivider) {
            auto* item = m_column->takeAt(m_column->count() - 1);
            delete item->widget();
            delete item;
        }
    }
    // Rows keep their own height when the owner gives the list more room.
    m_column->addStretch(1);
}

QString PropertyList::fullName(const bridge::NodeProperty& property) const
{
    return m_namePrefix.isEmpty() ? property.name : m_namePrefix + "." + property.name;
}

bool PropertyList::rowDisabled(const bridge::NodeProperty& property) const
{
    return m_readOnly || property.readOnly;
}

void PropertyList::replace(const QString& name, const bridge::NodeProperty& replacement)
{
    for (auto& property : m_properties)
        if (property.name == replacement.name)
            property = replacement;
    if (m_onReplace)
        m_onReplace(name, replacement);
}

QWidget* PropertyList::rowFor(const bridge::NodeProperty& property, const QString& manufacturer)
{
    const QString& type = property.valueType;
    if (type == QLatin1String("bool"))
        return switchRow(property);
    if (type == QLatin1String("object"))
        return objectSection(property);
    if (type == QLatin1String("struct"))
        return structSection(property);
    if (type == QLatin1String("func") || type == QLatin1String("proc"))
        return callableRow(property);
    if (type == QLatin1String("string") && property.name == QLatin1String("Color"))
        return colorRow(property);
    if (type == QLatin1String("dict"))
        return dictionarySection(property);
    return valueRow(property, manufacturer);
}

QWidget* PropertyList::valueRow(const bridge::NodeProperty& property, const QString& manufacturer)
{
    const bool range = amplifierRangeApplies(property, manufacturer, m_component.localId);
    const auto display = propertyDisplayText(property, m_properties, range);
    const bool dimmed = rowDisabled(property) || !display.readable;
    const bool inert = property.valueType == QLatin1String("binary") ||
                       property.valueType == QLatin1String("undefined");
    std::function<void()> tap;
    if (!dimmed && !inert)
        tap = rowAction(this, [property, modifiers = display.range](PropertyList& list) {
            return list.editValue(property, modifiers);
        });
    return plainRow(shell::convertPascalCase(property.name), display.text, dimmed, false,
                    std::move(tap));
}

QWidget* PropertyList::switchRow(const bridge::NodeProperty& property)
{
    const QString name = fullName(property);
    return new SwitchRow(property,
                         {m_services, devicePath(m_component.globalId), name, m_onRefresh, {}},
                         rowDisabled(property));
}

QWidget* PropertyList::colorRow(const bridge::NodeProperty& property)
{
    const auto color = propertyColor(property.value);
    if (!color)
        return plainRow(shell::convertPascalCase(property.name), property.value, true, false);
    const QString name = fullName(property);
    QPointer<PropertyList> self(this);
    auto replaceEntry = [self, name](const bridge::NodeProperty& replacement) {
        if (self)
            self->replace(name, replacement);
    };
    return new ColorRow(property, *color,
                        {m_services, devicePath(m_component.globalId), name, {}, replaceEntry},
                        rowDisabled(property));
}

QWidget* PropertyList::callableRow(const bridge::NodeProperty& property)
{
    const bool disabled = m_readOnly && !isConstCallable(property);
    return new CallableRow(
        property, {m_services, devicePath(m_component.globalId), fullName(property), {}, {}},
        disabled, [self = QPointer<PropertyList>(this), property]() -> QCoro::Task<> {
            if (self)
                co_await self->runWithArguments(property);
        });
}

QWidget* PropertyList::objectSection(const bridge::NodeProperty& property)
{
    Nesting nesting{fullName(property), m_indent == 0 ? kNestedIndent : m_indent + kIndentStep};
    auto* nested = new PropertyList(property.children, m_component, m_services, m_readOnly,
                                    m_onReplace, m_onRefresh, nesting, nullptr);
    const QString key = m_component.globalId + "#" + nesting.namePrefix;
    return new ui_kit::CollapsibleSection(
        key,
        ui_kit::CollapsibleSection::titleLabel(shell::convertPascalCase(property.name),
                                               ui_kit::colors::white, 15),
        nested, true);
}

QWidget* PropertyList::structSection(const bridge::NodeProperty& property)
{
    const QString title = shell::convertPascalCase(property.name);
    DisplayEntries fields;
    try {
        const auto decoded = common::parseJson(property.value.toStdString());
        fields = daqStructDisplayEntries(*bridge::DaqStruct::fromMap(decoded));
    } catch (...) {
        return plainRow(title, property.value, true, true);
    }
    const bool disabled = rowDisabled(property);
    auto* body = insetColumn(m_indent == 0 ? kNestedIndent : m_indent);
    for (const auto& [field, value] : fields)
        body->layout()->addWidget(plainRow(
            field, value, disabled, true,
            disabled ? std::function<void()>{} : rowAction(this, [property](PropertyList& list) {
                return list.editStruct(property);
            })));
    return new ui_kit::CollapsibleSection(
        m_component.globalId + "#" + fullName(property),
        ui_kit::CollapsibleSection::titleLabel(title, QColor(sectionTitleStyle(m_readOnly)), 15),
        body, true);
}

QWidget* PropertyList::dictionarySection(const bridge::NodeProperty& property)
{
    const QString title = shell::convertPascalCase(property.name);
    DisplayEntries entries;
    try {
        const auto decoded = common::parseJson(property.value.toStdString());
        entries = daqDictDisplayEntries(*bridge::DaqDictionary::fromMap(decoded));
    } catch (...) {
        return plainRow(title, property.value, true, true);
    }
    const bool disabled = rowDisabled(property);
    auto* body = insetColumn(m_indent == 0 ? kNestedIndent : m_indent);
    const auto tap =
        disabled ? std::function<void()>{} : rowAction(this, [property](PropertyList& list) {
            return list.editDictionary(property);
        });
    if (entries.empty()) {
        body->layout()->addWidget(new ui_kit::PropertyListTile(
            nameLabel(Texts::add, disabled), endAligned(iconLabel(QStringLiteral("add"), disabled)),
            tap));
    }
    for (const auto& [key, value] : entries)
        body->layout()->addWidget(plainRow(key, value, disabled, true, tap));
    return new ui_kit::CollapsibleSection(
        m_component.globalId + "#" + fullName(property),
        ui_kit::CollapsibleSection::titleLabel(title, QColor(sectionTitleStyle(m_readOnly)), 15),
        body, true);
}

std::optional<QString> PropertyList::dialogPrefix() const
{
    if (m_namePrefix.isEmpty())
        return std::nullopt;
    return m_namePrefix;
}

QCoro::Task<> PropertyList::editValue(bridge::NodeProperty property,
                                      std::optional<shell::RangeModifiers> range)
{
    QPointer<PropertyList> self(this);
    const QString type = property.valueType;
    const auto prefix = dialogPrefix();
    bool accepted = false;
    std::optional<QString> replacement;
    if (type == QLatin1String("string")) {
        const auto result =
            co_await stringDialog(this, property, m_component, prefix, m_services, errorSnackBar(),
                                  suggestedValueTexts(property), false);
        if (result) {
            accepted = true;
            replacement = result->first.value();
        }
    } else if (type == QLatin1String("int") && range) {
        accepted = (co_await rangeDialog(this, property, *range, m_component, prefix, m_services))
                       .has_value();
    } else if (type == QLatin1String("int")) {
        accepted = (co_await intDialog(this, property, m_component, prefix, m_services,
                                       errorSnackBar(), suggestedValueTexts(property)))
                       .has_value();
    } else if (type == QLatin1String("float")) {
        accepted = (co_await floatDialog(this, property, suggestedValueTexts(property), m_component,
                                         m_services, prefix, errorSnackBar()))
                       .has_value();
    } else if (type == QLatin1String("ratio")) {
        if (const auto result =
                co_await ratioDialog(this, property, m_component, prefix, m_services)) {
            accepted = true;
            replacement = listEntryJson(result->toMap());
        }
    } else if (type == QLatin1String("enum")) {
        if (const auto result = co_await enumSelectionValuesDialog(this, property, m_component,
                                                                   prefix, m_services)) {
            accepted = true;
            replacement = listEntryJson(result->toMap());
        }
    } else if (type == QLatin1String("complex")) {
        if (const auto result =
                co_await complexNumberDialog(this, property, m_component, prefix, m_services)) {
            accepted = true;
            replacement = listEntryJson(result->toMap());
        }
    } else if (type == QLatin1String("list")) {
        if (const auto result =
                co_await listDialog(this, property, m_component, prefix, m_services)) {
            accepted = true;
            replacement = listEntryJson(result->toSerializedMap());
        }
    }
    if (!accepted || !self)
        co_return;
    if (replacement)
        replace(fullName(property), property.copyWith(*replacement));
    if (m_onRefresh)
        co_await m_onRefresh();
}

QCoro::Task<> PropertyList::editStruct(bridge::NodeProperty property)
{
    QPointer<PropertyList> self(this);
    const auto result =
        co_await structDialog(this, property, m_component, dialogPrefix(), m_services);
    if (result && self)
        replace(fullName(property), property.copyWith(listEntryJson(result->toMap())));
}

QCoro::Task<> PropertyList::editDictionary(bridge::NodeProperty property)
{
    QPointer<PropertyList> self(this);
    const auto result =
        co_await dictDialog(this, property, m_component, dialogPrefix(), m_services);
    if (result && self)
        replace(fullName(property), property.copyWith(listEntryJson(result->toSerializedMap())));
}

QCoro::Task<> PropertyList::runWithArguments(bridge::NodeProperty property)
{
    if (property.valueType == QLatin1String("func"))
        co_await funcDialog(this, property, m_component, dialogPrefix(), m_services);
    else
        co_await procDialog(this, property, m_component, dialogPrefix(), m_services);
}

} // namespace property_editing
