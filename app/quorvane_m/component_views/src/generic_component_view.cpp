#include "quorvane_m/component_views/generic_component_view.h"

#include "component_view_sections.h"
#include "quorvane_m/component_views/configuration_section.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/property_editing/property_list.h"
#include "quorvane_m/shell/ads_bloc.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/signals/signals_bloc.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvanem/bridge/fetch_data.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/collapsible_section.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <quorvanem/ui_kit/scroll_keeper.h>

namespace component_views {

namespace {

QToolButton* rowIcon(const QString& glyph, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setFont(ui_kit::iconFont(26));
    button->setAutoRaise(true);
    button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; "
                                         "border: none; }")
                              .arg(color.name()));
    return button;
}

QString valueName(const bridge::DaqType& value)
{
    if (value.kind() == bridge::DaqKind::enumeration)
        return static_cast<const bridge::DaqEnumeration&>(value).value();
    if (value.kind() == bridge::DaqKind::string)
        return static_cast<const bridge::DaqString&>(value).value();
    return QString::fromStdString(value.toString());
}

} // namespace

namespace detail {

bool isLocalRoot(const bridge::TreeNode& node)
{
    return node.globalId == QLatin1String("/quorvanem");
}

bool configurationTest(const bridge::TreeNode& node,
                       const std::optional<connection::OpenDAQDevice>& device)
{
    if (isLocalRoot(node) || !device)
        return false;
    if (device->deviceManufacturer.value_or(QString()) != QLatin1String("Quorvane") &&
        !device->isGroupedDevice)
        return false;
    return std::any_of(node.properties.begin(), node.properties.end(),
                       [](const bridge::NodeProperty& property) {
                           return property.valueType == QLatin1String("object") &&
                                  property.name == QLatin1String("Configuration");
                       });
}

SectionPlan planSections(const bridge::TreeNode& node, bool configuration, bool offeredTypes,
                         bool hasDetails)
{
    const bool root = isLocalRoot(node);
    SectionPlan plan;
    plan.inputPorts = !node.inputPorts.empty();
    plan.configuration = configuration;
    plan.properties = !node.properties.empty() && !root;
    plan.functionBlocks = (!directFunctionBlocks(node).empty() || offeredTypes) &&
                          node.interfaceType != QLatin1String("IDevice");
    plan.outputSignals = !node.outputSignals.empty();
    plan.details = hasDetails && !root;
    return plan;
}

std::vector<bridge::TreeNode> directFunctionBlocks(const bridge::TreeNode& node)
{
    std::vector<bridge::TreeNode> blocks;
    for (const auto& child : node.children) {
        if (child.interfaceType == QLatin1String("IFunctionBlock")) {
            blocks.push_back(child);
        } else if (child.interfaceType == QLatin1String("IFolder")) {
            auto nested = directFunctionBlocks(child);
            blocks.insert(blocks.end(), nested.begin(), nested.end());
        }
    }
    return blocks;
}

std::optional<QString> componentStatus(const bridge::TreeNode& node)
{
    if (!node.statuses)
        return std::nullopt;
    const auto status = node.statuses->find(QStringLiteral("ComponentStatus"));
    if (!status)
        return std::nullopt;
    return valueName(*status);
}

QString componentStatusMessage(const bridge::TreeNode& node)
{
    if (!node.statusMessages)
        return {};
    const auto message = node.statusMessages->find(QStringLiteral("ComponentStatus"));
    return message ? valueName(*message) : QString();
}

bool isScopeable(const common::SignalInfo* info)
{
    return info && info->delta >= 1 && info->dimensionCount == 0;
}

} // namespace detail

GenericComponentView::GenericComponentView(GenericComponentViewDeps deps,
                                           const component::ComponentBodyInputs& inputs,
                                           QWidget* parent)
    : ComponentViewBase(QStringLiteral("visibility_gcv"), inputs, parent), m_deps(std::move(deps))
{
    setObjectName("GenericComponentView");
    makeLiveValues(LiveSignalValuesDeps{m_deps.repository.facade(), m_deps.merger, m_deps.catalogue,
                                        [devices = &m_deps.devices] {
                                            return devices->device().has_value();
                                        }});

    auto* column = detail::viewColumn(this);
    m_banner = new QFrame(this);
    m_banner->setObjectName("ComponentStatusBanner");
    m_banner->setAttribute(Qt::WA_StyledBackground);
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(16, 10, 16, 10);
    m_bannerIcon = new QLabel(m_banner);
    m_bannerIcon->setFont(ui_kit::iconFont(24));
    bannerRow->addWidget(m_bannerIcon);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setObjectName("ComponentStatusBannerText");
    m_bannerText->setAlignment(Qt::AlignCenter);
    m_bannerText->setWordWrap(true);
    bannerRow->addWidget(m_bannerText, 1);
    // As wide as the icon, so that the text is centred on the page.
    bannerRow->addSpacing(24);
    m_banner->setMaximumHeight(0);
    m_banner->hide();
    m_bannerAnimation = new QPropertyAnimation(m_banner, "maximumHeight", this);
    m_bannerAnimation->setDuration(kBannerAnimationMs);
    connect(m_bannerAnimation, &QPropertyAnimation::finished, this, [this] {
        if (!m_bannerShown)
            m_banner->hide();
    });
    column->addWidget(m_banner);

    const auto body = detail::makeScrollBody(this, QStringLiteral("GenericComponentView"), {});
    m_scroll = body.scroll;
    m_content = body.content;
    m_sections = body.sections;
    m_sections->addStretch(1);
    detail::finishScrollBody(body, column);

    m_detailsHolder =
        detail::makeDetailsHolder(m_content, QStringLiteral("GenericComponentViewDetails"));

    watchVisibility();
    detail::redrawOnNewSignals(this, m_deps.signalsBloc, [this] { redraw(); });
    setInputs(inputs);
}

GenericComponentView::~GenericComponentView()
{
    detail::closeScopes(m_scopes, m_live);
}

QWidget* GenericComponentView::sectionTile(const QString& title,
                                           const std::vector<QWidget*>& children,
                                           QWidget* titleTrailing)
{
    auto* body = new QWidget();
    body->setObjectName("SectionBody");
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(
        QStringLiteral("#SectionBody { background: %1; }").arg(ui_kit::colors::background.name()));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* child : children)
        layout->addWidget(child);
    ui_kit::CollapsibleSectionStyle style;
    style.headerBackground = ui_kit::colors::card;
    style.bodyBackground = ui_kit::colors::background;
    auto* section = new ui_kit::CollapsibleSection(
        QStringLiteral("gcv_section_") + title,
        ui_kit::CollapsibleSection::titleLabel(title.toUpper(), Qt::white, 22), body, true,
        titleTrailing, style);
    section->setObjectName(QStringLiteral("Section:") + title);
    return section;
}

QStringList GenericComponentView::sectionTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_sections->count(); ++i) {
        QWidget* widget = m_sections->itemAt(i)->widget();
        if (!widget || widget->isHidden())
            continue;
        if (widget == m_detailsHolder)
            titles << QStringLiteral("<details>");
        else if (widget->objectName().startsWith(QLatin1String("Section:")))
            titles << widget->objectName().mid(8);
    }
    return titles;
}

OutputSignalScope* GenericComponentView::scope(const QString& signalId) const
{
    const auto found = m_scopes.find(signalId);
    return found == m_scopes.end() ? nullptr : found->second.data();
}

void GenericComponentView::redraw()
{
    const bridge::TreeNode* node =
        m_cubit && m_cubit->component() ? &*m_cubit->component() : nullptr;
    if (!node) {
        m_bannerShown = false;
        m_banner->hide();
        for (QWidget* section :
             {m_portsSection.data(), m_propertiesSection.data(), m_blocksSection.data(),
              m_configurationSection.data(), m_outputSection.data()})
            delete section;
        m_scopes.clear();
        m_detailsHolder->hide();
        return;
    }
    refreshBanner(*node);
    // The sections are made anew: the list stays at the row the operator just changed.
    const ui_kit::ScrollKeeper keeper(m_scroll);
    const bool configuration = detail::configurationTest(*node, m_deps.devices.device());
    const auto plan =
        detail::planSections(*node, configuration, !m_types.isEmpty(), bool(m_details));

    std::vector<QWidget*> order;
    delete m_portsSection.data();
    if (plan.inputPorts) {
        m_portsSection = inputPortsSection(*node);
        order.push_back(m_portsSection);
    }
    if (plan.configuration && m_deps.makeConfigurationSection) {
        if (!m_configurationSection) {
            ConfigurationSectionInputs inputs{
                node->globalId, shell::AppLocalizations::configurationCaps,
                m_disconnected || m_readOnly,
                [this](const QString& title, const std::vector<QWidget*>& children,
                       QWidget* trailing) {
                    return sectionTile(title, children, trailing);
                }};
            m_configurationSection = m_deps.makeConfigurationSection(inputs, m_content);
        } else if (auto* section =
                       qobject_cast<ConfigurationSection*>(m_configurationSection.data())) {
            // The section lives across drawings; a lock or a lost connection reaches it here.
            section->setReadOnly(m_disconnected || m_readOnly);
        }
        if (m_configurationSection)
            order.push_back(m_configurationSection);
    } else {
        delete m_configurationSection.data();
    }
    delete m_propertiesSection.data();
    if (plan.properties) {
        m_propertiesSection = propertiesSection(*node);
        order.push_back(m_propertiesSection);
    }
    delete m_blocksSection.data();
    if (plan.functionBlocks) {
        m_blocksSection = functionBlocksSection(*node);
        order.push_back(m_blocksSection);
    }
    outputSignalsSection(*node, order);
    if (plan.details) {
        m_detailsHolder->show();
        order.push_back(m_detailsHolder);
    } else {
        m_detailsHolder->hide();
    }
    reorder(order);

    // One reload per spell of missing or faulty signals: the current ids are
    // the output signals'.
    if (detail::reloadDue(m_latch, m_live->currentIds(), m_deps.catalogue, *node))
        refreshSignals();
    if (m_visible && !m_live->currentIds().isEmpty())
        m_live->startPolling();
}

void GenericComponentView::reorder(const std::vector<QWidget*>& order)
{
    for (QWidget* widget : order)
        m_sections->removeWidget(widget);
    int at = 0;
    for (QWidget* widget : order) {
        m_sections->insertWidget(at++, widget);
        widget->show();
    }
}

void GenericComponentView::refreshBanner(const bridge::TreeNode& node)
{
    const auto status = detail::componentStatus(node);
    const bool shown = status && *status != QLatin1String("Ok");
    if (shown) {
        const bool warning = *status == QLatin1String("Warning");
        const QString fg = warning ? QStringLiteral("black") : QStringLiteral("white");
        const QString bg = warning ? ui_kit::colors::orange.name() : ui_kit::colors::red.name();
        m_banner->setStyleSheet(
            QStringLiteral("#ComponentStatusBanner { background: %1; }").arg(bg));
        m_bannerIcon->setText(warning ? QStringLiteral("warning") : QStringLiteral("error"));
        m_bannerIcon->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(fg));
        m_bannerText->setText(detail::componentStatusMessage(node));
        m_bannerText->setStyleSheet(
            QStringLiteral("color: %1; font-size: 20px; background: transparent").arg(fg));
    }
    if (shown == m_bannerShown)
        return;
    m_bannerShown = shown;
    m_bannerAnimation->stop();
    const int full = m_banner->layout()->sizeHint().height();
    m_bannerAnimation->setStartValue(shown ? 0 : m_banner->height());
    m_bannerAnimation->setEndValue(shown ? std::max(full, 48) : 0);
    if (shown)
        m_banner->show();
    m_bannerAnimation->start();
}

void GenericComponentView::refreshSignals()
{
    ++m_refreshes;
    detail::reloadSignals(this, m_deps.signalsBloc, kRefreshSecondDelayMs);
}

QWidget* GenericComponentView::inputPortsSection(const bridge::TreeNode& node)
{
    std::vector<QWidget*> rows;
    const bool inert = m_disconnected || m_readOnly;
    for (std::size_t i = 0; i < node.inputPorts.size(); ++i) {
        const auto& port = node.inputPorts[i];
        const bool connected = !port.children.empty();
        const int index = int(i);
        auto tap = [this, index] {
            common::runDetached(tapInputPort(index), detail::logViewError);
        };
        auto* row = detail::inputPortRow(port, m_disconnected,
                                         inert ? std::function<void()>() : tap, nullptr);
        if (!inert) {
            auto* line = static_cast<QHBoxLayout*>(row->layout());
            auto* icon =
                rowIcon(connected ? QStringLiteral("remove_circle") : QStringLiteral("add_circle"),
                        Qt::white, row);
            icon->setObjectName("InputPortIcon");
            connect(icon, &QToolButton::clicked, this, tap);
            line->addWidget(icon);
        }
        rows.push_back(row);
    }
    auto* section = sectionTile(shell::AppLocalizations::inputPorts, rows);
    section->setParent(m_content);
    return section;
}

QWidget* componentPropertyList(const bridge::TreeNode& node, const GenericComponentViewDeps& deps,
                               QPointer<component::ComponentCubit> cubit, bool readOnly,
                               QWidget* parent)
{
    return new property_editing::PropertyList(
        node.properties, node,
        property_editing::PropertyListServices::of(deps.repository, deps.devices), readOnly,
        [cubit](const QString& name, const bridge::NodeProperty& replacement) {
            if (cubit)
                cubit->replaceProperty(name, replacement);
        },
        [cubit]() -> QCoro::Task<> {
            if (cubit)
                co_await cubit->getComponent();
        },
        parent);
}

QWidget* GenericComponentView::propertiesSection(const bridge::TreeNode& node)
{
    auto* list = componentPropertyList(node, m_deps, m_cubit, m_disconnected || m_readOnly);
    auto* section = sectionTile(shell::AppLocalizations::propertiesCaps, {list});
    section->setParent(m_content);
    return section;
}

QWidget* GenericComponentView::functionBlocksSection(const bridge::TreeNode& node)
{
    std::vector<QWidget*> rows;
    for (const auto& block : detail::directFunctionBlocks(node)) {
        const QString parentName = node.name;
        std::function<void()> open;
        if (!m_disconnected)
            open = [this, id = block.globalId, parentName] {
                if (m_deps.openComponentPage)
                    m_deps.openComponentPage(this, id, parentName);
            };
        auto* row = new detail::ViewTapRow(open, nullptr);
        row->setObjectName(QStringLiteral("FunctionBlock:") + block.globalId);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 4, 8, 4);
        line->addWidget(detail::rowTitle(block.name, m_disconnected, row), 1);
        if (!m_disconnected) {
            auto* more = rowIcon(QStringLiteral("more_vert"), Qt::white, row);
            more->setObjectName("FunctionBlockMore");
            connect(more, &QToolButton::clicked, this, [this, block] { openBlockDialog(block); });
            line->addWidget(more);
        }
        rows.push_back(row);
    }
    QToolButton* add = nullptr;
    if (!m_types.isEmpty() && !m_readOnly) {
        add = rowIcon(QStringLiteral("add_circle_outline"), ui_kit::colors::primary, nullptr);
        add->setObjectName("AddFunctionBlock");
        connect(add, &QToolButton::clicked, this,
                [this] { common::runDetached(addFunctionBlock(), detail::logViewError); });
    }
    m_addButton = add;
    auto* section = sectionTile(shell::AppLocalizations::functionBlocks, rows, add);
    section->setParent(m_content);
    return section;
}

void GenericComponentView::outputSignalsSection(const bridge::TreeNode& node,
                                                std::vector<QWidget*>& order)
{
    QStringList ids;
    std::vector<bridge::TreeNode> signalNodes;
    for (const auto& signal : node.outputSignals) {
        const QString id = bridge::stripFirstPathSegment(signal.globalId);
        if (!ids.contains(id)) {
            ids << id;
            signalNodes.push_back(signal);
        }
    }
    m_live->setCurrentIds(ids);
    if (ids.isEmpty()) {
        m_scopes.clear();
        delete m_outputSection.data();
        return;
    }
    if (!m_outputSection) {
        m_scopeBox = new QWidget();
        m_scopeBox->setObjectName("OutputSignalScopes");
        auto* layout = new QVBoxLayout(m_scopeBox);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_outputSection = sectionTile(shell::AppLocalizations::outputSignals, {m_scopeBox});
        m_outputSection->setParent(m_content);
        m_scopes.clear();
    }
    const detail::ScopeOwner owner{node.globalId, node.name, m_readOnly, m_disconnected};
    detail::placeScopes(m_scopes, signalNodes, owner, *m_live, m_deps,
                        static_cast<QVBoxLayout*>(m_scopeBox->layout()));
    order.push_back(m_outputSection);
}

QCoro::Task<> GenericComponentView::tapInputPort(int index)
{
    if (!m_cubit || !m_cubit->component() || index < 0 ||
        std::size_t(index) >= m_cubit->component()->inputPorts.size())
        co_return;
    co_await detail::tapInputPort(
        this, m_deps, ProcessingCalls{}.over(m_deps.repository), m_cubit->component()->globalId,
        m_cubit->component()->inputPorts[std::size_t(index)], index, [this] { refreshSignals(); });
}

void GenericComponentView::openBlockDialog(const bridge::TreeNode& block)
{
    auto* card = new QWidget();
    card->setObjectName("FunctionBlockDialog");
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#FunctionBlockDialog { background: %1; border-radius: 12px; }")
            .arg(ui_kit::colors::surface.name()));
    card->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 20, 24, 20);
    auto* title = new QLabel(block.name, card);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; background: transparent"));
    layout->addWidget(title);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(
        QStringLiteral("color: %1").arg(ui_kit::colors::divider.name(QColor::HexArgb)));
    layout->addWidget(divider);
    auto* configure = new QPushButton(shell::AppLocalizations::configureCaps, card);
    configure->setObjectName("CONFIGURE");
    configure->setMinimumHeight(ui_kit::kTouchTarget);
    configure->setEnabled(!m_disconnected);
    configure->setStyleSheet(
        QStringLiteral(
            "QPushButton { color: white; background: %1; border-radius: 6px; font-size: 16px; } "
            "QPushButton:disabled { background: %2; color: %3; }")
            .arg(ui_kit::colors::primary.name(), ui_kit::colors::disabledFill.name(),
                 ui_kit::colors::disabledText.name()));
    layout->addWidget(configure);
    auto* remove = new QPushButton(shell::AppLocalizations::removeCaps, card);
    remove->setObjectName("REMOVE");
    remove->setMinimumHeight(ui_kit::kTouchTarget);
    remove->setEnabled(!m_disconnected && !m_readOnly);
    remove->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1; "
                       "border-radius: 6px; font-size: 16px; } "
                       "QPushButton:disabled { color: %2; border-color: %2; }")
            .arg(ui_kit::colors::primary.name(), ui_kit::colors::disabledText.name()));
    layout->addWidget(remove);
    QWidget* host = window();
    auto* dialog = ui_kit::OverlayDialog::open(host, card);
    QPointer<ui_kit::OverlayDialog> guard(dialog);
    const QString parentName =
        m_cubit && m_cubit->component() ? m_cubit->component()->name : QString();
    connect(configure, &QPushButton::clicked, this, [this, guard, block, parentName] {
        if (guard)
            guard->finish();
        if (m_deps.openComponentPage)
            m_deps.openComponentPage(this, block.globalId, parentName);
    });
    connect(remove, &QPushButton::clicked, this, [this, guard, block] {
        common::runDetached(
            [](QPointer<GenericComponentView> self, QPointer<ui_kit::OverlayDialog> guard,
               bridge::TreeNode block) -> QCoro::Task<> {
                if (self)
                    co_await self->removeFunctionBlock(std::move(block));
                if (guard)
                    guard->finish();
            }(this, guard, block),
            detail::logViewError);
    });
}

QCoro::Task<> GenericComponentView::removeFunctionBlock(bridge::TreeNode block)
{
    if (!m_cubit || !m_cubit->component())
        co_return;
    const auto& node = *m_cubit->component();
    const bool underDevice = node.interfaceType == QLatin1String("IDevice");
    const QString blockId = underDevice ? block.globalId : block.localId;
    const bool removed = co_await m_deps.repository.removeFunctionBlock(m_componentId, blockId);
    qDebug().noquote() << "removeFunctionBlock" << blockId << removed;
}

QCoro::Task<> GenericComponentView::addFunctionBlock()
{
    QPointer<GenericComponentView> self(this);
    if (const auto device = m_deps.devices.device(); device && m_deps.ads) {
        const bool maker =
            device->deviceManufacturer.value_or(QString()) == QLatin1String("Quorvane");
        if ((!maker && !m_deps.devices.deviceGroupId()) ||
            device->deviceModel.value_or(QString()) == QLatin1String("Simulator"))
            m_deps.ads->add(shell::AdsLoadEvent{shell::AdAction::onAddFunctionBlock});
    }
    if (m_types.isEmpty() || !m_cubit || !m_cubit->component())
        co_return;
    const QString parentId = m_cubit->component()->globalId;
    if (m_types.size() == 1) {
        if (m_deps.openLoadingFunctionBlockPage)
            co_await m_deps.openLoadingFunctionBlockPage(this, parentId, m_types.front()->id());
        co_return;
    }
    m_live->cancelFetchTimer();
    if (m_deps.openSelectFunctionBlockPage)
        co_await m_deps.openSelectFunctionBlockPage(this, parentId);
}

void GenericComponentView::fitToPage()
{
    // Inside the page's own scroll area the view takes its viewport's height,
    // so that the banner stays and the sections scroll below it.
    QScrollArea* outer = nullptr;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            outer = area;
            break;
        }
    QWidget* viewport = outer ? outer->viewport() : nullptr;
    if (viewport != m_fitTarget) {
        if (m_fitTarget)
            m_fitTarget->removeEventFilter(this);
        m_fitTarget = viewport;
        if (viewport)
            viewport->installEventFilter(this);
    }
    if (viewport)
        setFixedHeight(viewport->height());
}

bool GenericComponentView::event(QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        fitToPage();
    return QWidget::event(event);
}

bool GenericComponentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_fitTarget && event->type() == QEvent::Resize)
        setFixedHeight(m_fitTarget->height());
    return QWidget::eventFilter(watched, event);
}

} // namespace component_views
