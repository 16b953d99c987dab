/*
 * Shows one device's stored configurations and its running one as a name field with save and new
 * buttons, and turns operator input into flows. fetch() reads the names from the device; it runs
 * at construction, after a debounced change signal and at the end of a device action. Clicks and
 * picks start coroutines through startFlow(), which keeps them running detached and reports their
 * end. Hidden, loading and busy state reach the widgets through updateLook(), so a change of state
 * has to be followed by that call. The free functions at the top convert between device replies,
 * names and list entries.
 */
#include "quorvane_m/component_views/configuration_section.h"

#include "configuration_widgets.h"
#include "quorvane_m/component_views/configuration_controls.h"
#include "quorvane_m/connection/debounced_refresher.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/setups/group_setup_saver.h"
#include "quorvane_m/setups/setup_saver.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvanem/bridge/daq_types.h"
#include "quorvanem/bridge/opendaq_flutter.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/json.h"
#include "quorvanem/ui_kit/busy_overlay.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <stdexcept>

namespace component_views {

namespace detail {

// The leading null character keeps this value apart from real names: a configuration called "new"
// still loads as a configuration. pickOption() compares against the same string.
const QString& newConfigurationOption()
{
    static const QString value = QString(QChar(0)) + QStringLiteral("new");
    return value;
}

const QString& uploadConfigurationOption()
{
    static const QString value = QString(QChar(0)) + QStringLiteral("upload");
    return value;
}

// Builds the drop-down list: the matching names in device order, then the new and upload entries,
// which no filter removes. With the names "Alpha" and "Beta", the running name "Gamma" and the
// text "be", the result is "Beta" followed by those two entries.
std::vector<ConfigOption> configOptions(const QStringList& names,
                                        const std::optional<QString>& running, const QString& text)
{
    QStringList all = names;
    // The running name can be missing from the stored list and would otherwise not be offered at
    // all.
    if (running && !names.contains(*running))
        all << *running;
    const QString query = text.trimmed().toLower();
    // Text equal to the running name does not count as a search. Otherwise opening the list with
    // that name in the field would narrow it to names containing it. The comparison is exact, so
    // the same name in another case does filter.
    const bool filter = !query.isEmpty() && !(running && text == *running);
    std::vector<ConfigOption> options;
    for (const QString& name : all)
        if (!filter || name.toLower().contains(query))
            options.push_back({name, name, false});
    options.push_back(
        {newConfigurationOption(), shell::AppLocalizations::newConfigurationEntry, true});
    options.push_back(
        {uploadConfigurationOption(), shell::AppLocalizations::uploadConfigurationEntry, true});
    return options;
}

// A value that is not a string, or is empty, counts as an empty list. Text that parses to
// something other than a JSON object throws, and fetch() answers that by hiding the section.
QStringList configurationNamesOf(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return {};
    const common::Json object = common::parseJson(value.toString().toStdString());
    if (!object.is_object())
        throw common::JsonError("the list reply is not a JSON object");
    const auto list = bridge::DaqList::fromMap(object);
    QStringList names;
    for (const auto& item : list->items())
        names << QString::fromStdString(item ? item->toString() : std::string());
    return names;
}

std::optional<QString> runningNameOf(const QString& reply)
{
    QString name = reply.trimmed();
    if (name.endsWith(QLatin1Char('*')))
        name = name.chopped(1).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// The name travels as a JSON string, quotes included, with special characters escaped: A"1 is sent
// as "A\"1".
QString configurationNameArgument(const QString& name)
{
    return QString::fromStdString(common::writeJson(common::Json(name.toStdString())));
}

// No value means the name passes. The text is judged after trimming, so a caller must also use the
// trimmed form.
std::optional<QString> configurationNameError(const QString& text)
{
    if (text.trimmed().isEmpty())
        return shell::AppLocalizations::pleaseEnterAConfigurationName;
    return setups::setupNameError(text.trimmed());
}

// Falls back to the last segment of the device path: "/daq/dev0" gives "dev0".
QString exportStem(const std::optional<QString>& running, const QString& devicePath)
{
    return running ? *running : devicePath.section(QLatin1Char('/'), -1);
}

// Removes the five characters of ".json" in either case, so "Plant.JSON" gives "Plant", while
// "Plant.txt" keeps its ending. A file called just ".json" gives an empty name, which the upload
// refuses.
QString configurationNameOfFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) ? name.chopped(5) : name;
}

} // namespace detail

namespace {

common::Clock& sectionClock(const ConfigurationSectionDeps& deps)
{
    return deps.clock ? *deps.clock : common::SystemClock::instance();
}

QPushButton* outlinedNewButton(QWidget* parent)
{
    auto* button = new QPushButton(shell::AppLocalizations::newCaps, parent);
    button->setObjectName("ConfigurationNewButton");
    button->setIcon(detail::configurationGlyph(QStringLiteral("add_circle_outline"),
                                               ui_kit::colors::primary, 20));
    button->setIconSize(QSize(20, 20));
    button->setFixedHeight(SaveSplitButton::kHeight);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1; "
                       "border-radius: 6px; font-size: 15px; font-weight: 600; padding: 0 14px; }")
            .arg(ui_kit::colors::primary.name()));
    return button;
}

} // namespace

// The path is computed from m_inputs because inputs has been moved from by then. Members are
// initialised in declaration order, so m_inputs has to stay declared before m_devicePath.
ConfigurationSection::ConfigurationSection(ConfigurationSectionDeps deps,
                                           ConfigurationSectionInputs inputs, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_inputs(std::move(inputs)),
      m_devicePath(setups::componentPath(m_inputs.componentId))
{
    setObjectName(kObjectName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* content = new QWidget;
    content->setObjectName("ConfigurationSectionContent");
    m_pages = new QStackedLayout(content);
    m_progress = new QWidget;
    m_progress->setObjectName("ConfigurationSectionProgress");
    m_progress->setFixedHeight(ui_kit::kTouchTarget + 24);
    auto* mark = new QWidget(m_progress);
    mark->setObjectName("ConfigurationSectionProgressMark");
    mark->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    auto* centre = new QVBoxLayout(m_progress);
    centre->addWidget(mark, 0, Qt::AlignCenter);
    (new ui_kit::BusyOverlay(mark))->setBusy(true);
    buildBody();
    m_pages->addWidget(m_progress);
    m_pages->addWidget(m_body);
    // The caller may wrap the content in a frame of its own; without a builder the content is the
    // frame. Hiding the section acts on this frame, so any heading the builder adds disappears
    // too.
    m_frame = m_inputs.sectionBuilder ? m_inputs.sectionBuilder(m_inputs.title, {content}, nullptr)
                                      : content;
    outer->addWidget(m_frame);

    // Change signals can come in bursts, and the refresher gathers them into fewer reads. Its
    // callback holds a QPointer because a delayed call may come due after the section is gone.
    m_refresher = std::make_unique<connection::DebouncedRefresher>(
        [self = QPointer<ConfigurationSection>(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->fetch();
        },
        connection::DebouncedRefresher::kDefaultDelay, sectionClock(m_deps));
    // Whichever device it names: another section's change may be ours too.
    connect(&m_deps.daq, &connection::OpenDAQRepository::configurationsChanged, this,
            [this] { m_refresher->trigger(); });
    connect(&m_deps.daq.facade(), &bridge::OpenDAQFlutter::onTreeChanged, this,
            [this] { m_refresher->trigger(); });
    updateLook();
    shell::fireAndForget(fetch());
}

ConfigurationSection::~ConfigurationSection()
{
    m_refresher->dispose();
}

// The constructor must run this before updateLook(), which uses the save button. Within it the
// field and both buttons have to exist before applyLayout() places them.
void ConfigurationSection::buildBody()
{
    m_body = new QWidget;
    m_body->setObjectName("ConfigurationSectionBody");
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(kGap);
    m_top = new QWidget(m_body);
    m_top->setObjectName("ConfigurationSectionRow");
    new detail::WrapRow(m_top, kGap);
    m_buttons = new QWidget(m_body);
    m_buttons->setObjectName("ConfigurationSectionButtons");
    new detail::WrapRow(m_buttons, kGap);
    column->addWidget(m_top);
    column->addWidget(m_buttons);
    m_field = new ConfigurationNameField(m_top);
    m_save = new SaveSplitButton(m_top);
    m_new = outlinedNewButton(m_top);

    connect(m_field, &ConfigurationNameField::optionPicked, this,
            [this](const QString& value) { startFlow(pickOption(value)); });
    connect(m_save, &SaveSplitButton::mainClicked, this, [this] { startFlow(saveOrSaveAs()); });
    connect(m_save, &SaveSplitButton::itemChosen, this,
            [this](const QString& value) { startFlow(runMenuItem(value)); });
    connect(m_new, &QPushButton::clicked, this, [this] { startFlow(createNew()); });
    m_field->setReadOnly(m_inputs.readOnly);
    applyLayout();
}

void ConfigurationSection::applyLayout()
{
    // One wrapping row from the single-row width on; below it the field over the buttons.
    m_singleRow = width() >= kSingleRowWidth;
    QLayout* row = m_top->layout();
    QLayout* buttons = m_buttons->layout();
    // Both buttons leave both rows first, whichever one holds them, so this can run repeatedly
    // without adding a widget twice. Removing a widget from a layout that does not hold it has no
    // effect. Adding save before new then keeps their order.
    row->removeWidget(m_save);
    row->removeWidget(m_new);
    buttons->removeWidget(m_save);
    buttons->removeWidget(m_new);
    // The field stays in the top row at either width, so it is added on the first call only.
    if (row->indexOf(m_field) < 0)
        row->addWidget(m_field);
    QLayout* target = m_singleRow ? row : buttons;
    target->addWidget(m_save);
    target->addWidget(m_new);
    const bool withButtons = !m_inputs.readOnly;
    m_save->setVisible(withButtons);
    m_new->setVisible(withButtons);
    // In the single-row layout the lower row is empty; hiding it also spares the column's spacing.
    m_buttons->setVisible(withButtons && !m_singleRow);
    row->invalidate();
    buttons->invalidate();
    m_body->updateGeometry();
}

void ConfigurationSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rebuilds the rows only when the width crosses the limit, not for every step of a resize.
    if ((width() >= kSingleRowWidth) != m_singleRow)
        applyLayout();
}

void ConfigurationSection::setReadOnly(bool readOnly)
{
    if (readOnly == m_inputs.readOnly)
        return;
    m_inputs.readOnly = readOnly;
    m_field->setReadOnly(readOnly);
    // Read-only mode hides the save button, so its open menu has to go with it.
    if (readOnly)
        m_save->closeMenu();
    applyLayout();
}

// Applies the state flags to the widgets and changes none of them, so it can be called at any
// time. While busy the progress page replaces the controls, and an open save menu is closed
// because its button is no longer on the visible page.
void ConfigurationSection::updateLook()
{
    m_frame->setVisible(!m_hidden);
    m_pages->setCurrentWidget(isBusy() ? m_progress : m_body);
    // Follows the running name, because save() does nothing without one.
    m_save->setSaveEnabled(m_running.has_value());
    if (isBusy())
        m_save->closeMenu();
    updateGeometry();
}

void ConfigurationSection::setBusy(bool busy)
{
    m_busy = busy;
    updateLook();
}

void ConfigurationSection::notice(const QString& text, ui_kit::NoticeColor color)
{
    ui_kit::NoticeHost::of(this)->show(text, color);
}

// Runs a flow detached from the click that started it. flowEnded also follows a flow that stopped
// early, such as one the operator declined, but not one that threw: its exception goes to the
// error log instead.
void ConfigurationSection::startFlow(QCoro::Task<> flow)
{
    // The section and the flow are passed as parameters, not captured. Parameters are kept in the
    // coroutine frame, whereas captures would die with this temporary lambda at the first
    // suspension.
    common::runDetached(
        [](QPointer<ConfigurationSection> self, QCoro::Task<> flow) -> QCoro::Task<> {
            co_await std::move(flow);
            if (self)
                emit self->flowEnded();
        }(this, std::move(flow)),
        [](const std::exception_ptr& error) { shell::logError(error); });
}

// Reads the names and the running name into locals and stores both only after the last wait, so
// the field does not show a new list beside an outdated running name. Nothing is stored if the
// section went away in between.
QCoro::Task<> ConfigurationSection::fetch()
{
    QPointer<ConfigurationSection> self(this);
    const QString path = m_devicePath;
    try {
        const QString noArguments;
        const auto listed = co_await m_deps.daq.runFunction(
            path, QStringLiteral("Configuration.GetConfigurations"), noArguments);
        if (!self)
            co_return;
        // A failed call keeps what the section held.
        QStringList names = m_names;
        if (const auto* ok = std::get_if<connection::PropertyWriteOk>(&listed))
            names = detail::configurationNamesOf(ok->value);
        std::optional<QString> running = m_running;
        // Has its own try so that a failure here costs only the running name. If three names were
        // listed and this call throws, the three are shown with the earlier running name; a throw
        // from the list call or its parsing hides the section.
        try {
            running = detail::runningNameOf(co_await m_deps.daq.getCurrentConfiguration(path));
        } catch (...) {
            // The running name held so far stays.
        }
        if (!self)
            co_return;
        m_names = std::move(names);
        m_running = std::move(running);
        m_loading = false;
        // A good read brings back a section that an earlier failed one had hidden.
        m_hidden = false;
        m_field->setConfigurations(m_names, m_running, m_field->lineEdit()->hasFocus());
        updateLook();
    } catch (...) {
        qDebug().noquote() << QStringLiteral(
                                  "ConfigurationSection: reading configurations failed: ") +
                                  QString::fromStdString(
                                      common::describeException(std::current_exception()));
        if (!self)
            co_return;
        // A device whose configuration functions answer in another form shows no section.
        m_hidden = true;
        m_loading = false;
        updateLook();
    }
    // Sent after a failed read as well, so a listener learns that the read has ended, not that it
    // succeeded.
    emit fetched();
}

// The two marked entries are tested first; anything else is taken as the name of a stored
// configuration to load.
QCoro::Task<> ConfigurationSection::pickOption(QString value)
{
    if (value == detail::newConfigurationOption())
        co_await createNew();
    else if (value == detail::uploadConfigurationOption())
        co_await uploadConfiguration();
    else
        co_await loadConfiguration(value);
}

QCoro::Task<> ConfigurationSection::saveOrSaveAs()
{
    if (m_running)
        co_await save();
    else
        co_await saveAs();
}

// A value outside these three does nothing, so a new menu entry needs its own branch here.
QCoro::Task<> ConfigurationSection::runMenuItem(QString value)
{
    if (value == QLatin1String("save"))
        co_await save();
    else if (value == QLatin1String("saveAs"))
        co_await saveAs();
    else if (value == QLatin1String("export"))
        co_await saveToFile();
}

} // namespace component_views
