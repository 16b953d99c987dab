#include "quorvane_m/config/topology_list.h"

#include "config_texts.h"
#include "quorvane_m/config/config_page.h"
#include "quorvane_m/connection/device_status_card.h"
#include "quorvane_m/connection/grouped_device_config_card.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/shell/walkthrough_bubbles.h"
#include "quorvanem/tooltip_overlay/overlay_tooltip_item.h"
#include "quorvanem/tooltip_overlay/tooltip_controller.h"
#include "quorvanem/ui_kit/pill_toggle.h"
#include "quorvanem/ui_kit/scroll_keeper.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/title_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace config {

namespace {

const QColor kSelection = QColor::fromRgba(0xFF676767);

QLabel* iconLabel(const QString& glyph, int size, QWidget* parent)
{
    auto* label = new QLabel(glyph, parent);
    label->setFont(ui_kit::iconFont(size));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    return label;
}

// A centred white box with the given rows.
QWidget* whiteBox(QWidget* parent, const std::function<void(QVBoxLayout&, QWidget&)>& rows)
{
    auto* holder = new QWidget(parent);
    auto* centre = new QVBoxLayout(holder);
    centre->addStretch(1);
    auto* box = new QWidget(holder);
    box->setObjectName("ConfigWhiteBox");
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("#ConfigWhiteBox { background: white; border-radius: 12px; }"
                       " QLabel { color: #212121; font-size: 16px; background: transparent; }"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    rows(*column, *box);
    auto* line = new QHBoxLayout();
    line->addStretch(1);
    line->addWidget(box);
    line->addStretch(1);
    centre->addLayout(line);
    centre->addStretch(1);
    return holder;
}

} // namespace

TopologyList::TopologyList(ConfigPage& page, QWidget* parent)
    : QWidget(parent), m_page(page), m_stack(new QStackedWidget(this)),
      m_scroll(new QScrollArea(m_stack)), m_empty(new QWidget(m_stack))
{
    setObjectName("TopologyList");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stack);

    m_scroll->setObjectName("TopologyScroll");
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The cards take the column's width (long values elide, toggles go under their
    // labels): nothing is reached by scrolling sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    content->setObjectName("TopologyContent");
    auto* places = new QVBoxLayout(content);
    places->setContentsMargins(10, 10, 10, 10);
    places->setSpacing(10);
    for (const char* key :
         {kDeviceSlot, kStoringSlot, kXcpSlot, kToggleSlot, kChannelsSlot, kFunctionBlocksSlot}) {
        auto* place = new QWidget(content);
        place->setObjectName(QStringLiteral("TopologySlot_") + key);
        auto* placeColumn = new QVBoxLayout(place);
        placeColumn->setContentsMargins(0, 0, 0, 0);
        placeColumn->setSpacing(0);
        place->hide();
        places->addWidget(place);
        m_slots[key] = place;
    }
    places->addStretch(1);
    m_scroll->setWidget(content);

    m_loading = whiteBox(m_stack, [](QVBoxLayout& column, QWidget& box) {
        auto* progress = new QProgressBar(&box);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(6);
        column.addWidget(progress);
        auto* text = new QLabel(Texts::loadingDeviceConfiguration, &box);
        text->setAlignment(Qt::AlignCenter);
        column.addWidget(text);
    });
    m_loading->setObjectName("ConfigLoadingBox");
    m_retry = nullptr;
    m_failure = whiteBox(m_stack, [this](QVBoxLayout& column, QWidget& box) {
        auto* text = new QLabel(Texts::failedToLoadDeviceConfiguration, &box);
        text->setAlignment(Qt::AlignCenter);
        column.addWidget(text);
        m_retry = new QPushButton(Texts::retry, &box);
        m_retry->setObjectName("ConfigRetryButton");
        m_retry->setStyleSheet(QStringLiteral("QPushButton { background: #2196F3; color: white; "
                                              "border-radius: 8px; padding: 8px 20px; }"));
        column.addWidget(m_retry, 0, Qt::AlignHCenter);
    });
    m_failure->setObjectName("ConfigFailureBox");
    connect(m_retry, &QPushButton::clicked, this, [this] {
        m_page.deps().components.add(component::DeviceComponentsGetEvent{m_page.inputs().deviceId});
    });

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_scroll);
    m_stack->setCurrentWidget(m_empty);
}

void TopologyList::showLoading()
{
    m_stack->setCurrentWidget(m_loading);
}

void TopologyList::showFailure()
{
    m_stack->setCurrentWidget(m_failure);
}

void TopologyList::showNothing()
{
    for (const auto& [key, place] : m_slots)
        fill(key, nullptr);
    m_stack->setCurrentWidget(m_empty);
}

bool TopologyList::isLoadingShown() const
{
    return m_stack->currentWidget() == m_loading;
}

bool TopologyList::isFailureShown() const
{
    return m_stack->currentWidget() == m_failure;
}

bool TopologyList::isListShown() const
{
    return m_stack->currentWidget() == m_scroll;
}

QWidget* TopologyList::slot(const QString& key) const
{
    const auto found = m_slots.find(key);
    return found == m_slots.end() ? nullptr : found->second;
}

QWidget* TopologyList::slotContent(const QString& key) const
{
    QWidget* place = slot(key);
    if (!place || !place->layout() || place->layout()->count() == 0)
        return nullptr;
    return place->layout()->itemAt(0)->widget();
}

void TopologyList::fill(const QString& key, QWidget* content)
{
    QWidget* place = m_slots.at(key);
    // A card that its builder keeps across drawings stays in its place.
    if (content && content == slotContent(key)) {
        place->setVisible(!content->property(kEmptyCard).toBool());
        return;
    }
    while (QLayoutItem* item = place->layout()->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->removeEventFilter(this);
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // A card with nothing to show says so, and its place (with the gap
    // around it) goes until it has something again.
    if (content) {
        content->setParent(place);
        place->layout()->addWidget(content);
        content->show();
        content->installEventFilter(this);
    }
    place->setVisible(content != nullptr && !content->property(kEmptyCard).toBool());
}

bool TopologyList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kEmptyCard)
        if (auto* content = qobject_cast<QWidget*>(watched))
            if (QWidget* place = content->parentWidget();
                place && slotContent(keyOf(place)) == content)
                place->setVisible(!content->property(kEmptyCard).toBool());
    return QWidget::eventFilter(watched, event);
}

QString TopologyList::keyOf(const QWidget* place) const
{
    for (const auto& [name, slot] : m_slots)
        if (slot == place)
            return name;
    return {};
}

void TopologyList::showStructure(const TopologyContext& given)
{
    // Every drawing replaces cards; the list stays where the operator left it.
    const ui_kit::ScrollKeeper keeper(m_scroll);
    TopologyContext context = given;
    const bridge::DeviceStructure& structure = context.structure;
    const TopologyCards& cards = m_page.deps().cards;

    const bool channelsAvailable = !structure.channels.empty() || context.groupConnected;
    const bool functionBlocksAvailable =
        context.resolvedId != QLatin1String(ConfigPage::kRootDeviceId) &&
        structure.canAddFunctionBlocks &&
        (!m_page.offeredTypes().isEmpty() || !structure.functionBlocks.empty());
    const bool toggleShown =
        channelsAvailable && functionBlocksAvailable && !context.walkthroughDue;
    const TopologySection section = m_page.section();
    context.channelsSectionShown =
        channelsAvailable && (!toggleShown || section == TopologySection::channels);
    const bool functionBlocksShown =
        functionBlocksAvailable && (!toggleShown || section == TopologySection::functionBlocks);

    fill(kDeviceSlot, deviceCard(context));
    fill(kStoringSlot, cards.storing ? cards.storing(context, nullptr) : nullptr);
    fill(kXcpSlot, cards.xcp ? cards.xcp(context, nullptr) : nullptr);
    fill(kToggleSlot, toggleShown ? toggle(context) : nullptr);
    fill(kChannelsSlot,
         channelsAvailable && cards.channels ? cards.channels(context, nullptr) : nullptr);
    QWidget* functionBlocks = nullptr;
    if (functionBlocksShown && cards.functionBlocks &&
        !(m_page.offeredTypes().isEmpty() && structure.functionBlocks.empty())) {
        if (QWidget* card = cards.functionBlocks(context, nullptr)) {
            functionBlocks = new QWidget();
            auto* column = new QVBoxLayout(functionBlocks);
            column->setContentsMargins(0, 0, 0, 20);
            column->addWidget(withStep(card, 1, context.walkthroughDue, Qt::transparent));
        }
    }
    fill(kFunctionBlocksSlot, functionBlocks);
    m_stack->setCurrentWidget(m_scroll);
}

QWidget* TopologyList::deviceCard(const TopologyContext& context)
{
    const ConfigPageDeps& deps = m_page.deps();
    if (context.mainPage && context.groupConnected && context.device) {
        connection::GroupedDeviceConfigCard::Actions actions;
        ConfigPage* page = &m_page;
        actions.openConfig = [page](const connection::GroupedDeviceConfigCard::MemberPage& member) {
            page->openMemberPage({member.deviceId, member.parentId, member.title,
                                  member.serialNumber, nullptr, member.parentName});
        };
        if (deps.cards.groupActions)
            deps.cards.groupActions(context, actions);
        QWidget* statusTile = deps.cards.componentStatusTile
                                  ? deps.cards.componentStatusTile(context, nullptr)
                                  : nullptr;
        auto* card = new connection::GroupedDeviceConfigCard(
            deps.devices, *context.device, context.resolvedId, statusTile, actions);
        card->setObjectName("GroupedDeviceConfigCard");
        return card;
    }

    auto* header = new QWidget();
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 8, 10);
    headerRow->addWidget(iconLabel(QStringLiteral("devices"), 26, header));
    auto* title = new QLabel(Texts::deviceCaps, header);
    title->setObjectName("DeviceCardTitle");
    title->setStyleSheet(
        QStringLiteral("color: white; font-size: 22pt; font-weight: bold; background: "
                       "transparent"));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto* more = new QPushButton(QStringLiteral("more_vert"), header);
    more->setObjectName("DeviceCardMoreButton");
    more->setFont(ui_kit::iconFont(24));
    more->setFlat(true);
    more->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    more->setToolTip(Texts::uploadOrDownloadDeviceConfiguration);
    const auto actions = deps.cards.configurationActions;
    connect(more, &QPushButton::clicked, more, [actions, context, more] {
        if (actions)
            actions(context, more);
    });
    headerRow->addWidget(more);

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    if (context.mainPage || context.groupConnected) {
        auto* status = new connection::DeviceStatusCard(
            {deps.repository, deps.devices, deps.locks, deps.status}, context.resolvedId, body);
        status->setObjectName("DeviceStatusCard");
        column->addWidget(status);
    }
    const bool subDevicesBuilt =
        !(context.mainPage && context.groupConnected) &&
        !(context.structure.subDevices.empty() && !context.mayAddSubDevices);
    if (subDevicesBuilt && deps.cards.subDevices)
        if (QWidget* part = deps.cards.subDevices(context, body))
            column->addWidget(part);
    if (!context.structure.syncComponents.empty())
        column->addWidget(syncRow(context));
    if (deps.cards.componentStatusTile)
        if (QWidget* tile = deps.cards.componentStatusTile(context, body))
            column->addWidget(tile);
    if (deps.cards.deviceConfiguration)
        if (QWidget* tile = deps.cards.deviceConfiguration(context, nullptr))
            column->addWidget(
                withStep(tile, 0, context.walkthroughDue, QColor::fromRgba(0xFF444444)));
    auto* card = new ui_kit::TitleCard(header, body);
    card->setObjectName("DeviceCard");
    return card;
}

QWidget* TopologyList::syncRow(const TopologyContext& context)
{
    const auto& [id, name] = *context.structure.syncComponents.begin();
    auto* row = new QPushButton();
    row->setObjectName("SynchronizationRow");
    row->setFlat(true);
    row->setMinimumHeight(ui_kit::kTouchTarget);
    const bool selected = context.wide && m_page.selection() == id;
    row->setStyleSheet(QStringLiteral("#SynchronizationRow { background: %1; border-radius: 8px; "
                                      "text-align: left; }")
                           .arg(selected ? kSelection.name() : QStringLiteral("transparent")));
    row->setProperty("selected", selected);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 4, 8, 4);
    line->addWidget(iconLabel(QStringLiteral("sync"), 22, row));
    auto* text = new QLabel(Texts::synchronization, row);
    text->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    line->addWidget(text);
    line->addStretch(1);
    line->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, row));
    ConfigPage* page = &m_page;
    connect(row, &QPushButton::clicked, row,
            [page, id = id, name = name, parent = context.deviceName] {
                page->openComponent(id, name, parent);
            });
    return row;
}

namespace {
// Below this list width the section toggle's 14 px labels do not fit their halves.
constexpr int kNarrowToggleWidth = 360;
} // namespace

QWidget* TopologyList::toggle(const TopologyContext& context)
{
    ConfigPage* page = &m_page;
    auto* toggle = new ui_kit::PillToggle<TopologySection>(
        {{TopologySection::channels, TopologySection::functionBlocks},
         [](const TopologySection& section) {
             return section == TopologySection::channels ? Texts::channels : Texts::functionBlocks;
         },
         {},
         m_page.section(),
         [page](const TopologySection& section) {
             page->setSection(section);
         }});
    toggle->setObjectName("TopologySectionToggle");
    // Both labels whole, the selected one bold, also in the narrowest master column
    // (300 px); were a column narrower still, the labels are cut rather than overflow.
    QFont font = toggle->font();
    const int listWidth =
        context.wide ? ConfigMasterDetail::masterWidthFor(m_page.width()) : m_page.width();
    font.setPixelSize(listWidth < kNarrowToggleWidth ? 11 : 14);
    toggle->setFont(font);
    // The segments' own style would keep the theme's size otherwise.
    for (int i = 0; i < toggle->segmentCount(); ++i)
        toggle->segment(i)->setFont(font);
    toggle->setLabelsMayElide(true);
    return toggle;
}

QWidget* TopologyList::withStep(QWidget* target, int step, bool due, QColor highlight)
{
    tooltip_overlay::TooltipController* controller = m_page.walkthroughController();
    if (!due || !controller)
        return target;
    ConfigPage* page = &m_page;
    new tooltip_overlay::OverlayTooltipItem(
        target, step,
        [page, step](tooltip_overlay::TooltipController& shown) {
            return page->makeStepBubble(shown, step);
        },
        tooltip_overlay::TooltipVerticalPosition::bottom,
        tooltip_overlay::TooltipHorizontalPosition::withWidget, highlight);
    return target;
}

QWidget* ConfigPage::makeStepBubble(tooltip_overlay::TooltipController& controller, int step)
{
    const QPointer<ConfigPage> self(this);
    if (step == 0)
        return new shell::MTooltip(
            controller, Texts::deviceConfigurationTooltipTitle,
            Texts::deviceConfigurationTooltipText,
            [self, controller = QPointer<tooltip_overlay::TooltipController>(&controller)] {
                if (!self)
                    return;
                // Without a function blocks card this step is the last one shown: it ends
                // the walkthrough as "Got It" does on the last step.
                if (controller && controller->isLast())
                    self->finishWalkthrough();
                else
                    self->m_startIndex += 1;
            },
            {}, m_deps.appSettings, m_deps.storage);
    return new shell::MTooltip(
        controller, Texts::functionBlocks, Texts::functionBlocksTooltipText,
        [self] {
            if (self)
                self->finishWalkthrough();
        },
        [self] {
            // The list stays as drawn: drawing it again would take the shown
            // step's widget from under the walkthrough.
            if (self)
                self->m_startIndex -= 1;
        },
        m_deps.appSettings, m_deps.storage);
}

} // namespace config
