#include "quorvane_m/config/channels_card.h"

#include "config_texts.h"
#include "quorvane_m/config/config_page.h"
#include "quorvane_m/config/topology_list.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/signals/inactive_ai_signals_cubit.h"
#include "quorvane_m/signals/inactive_signals_warning_icon.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/theme.h"
#include "quorvanem/ui_kit/title_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>
#include <memory>

namespace config {

namespace detail {

namespace {
const QLatin1String kChannelType("IChannel");
const QLatin1String kDeviceType("IDevice");

void collectDirectChannels(const bridge::TreeNode& node,
                           std::vector<const bridge::TreeNode*>& found)
{
    for (const bridge::TreeNode& child : node.children) {
        if (child.interfaceType == kChannelType)
            found.push_back(&child);
        else if (child.interfaceType != kDeviceType)
            collectDirectChannels(child, found);
    }
}

void collectChildDevices(const bridge::TreeNode& node, std::vector<const bridge::TreeNode*>& found)
{
    for (const bridge::TreeNode& child : node.children) {
        if (child.interfaceType == kDeviceType)
            found.push_back(&child);
        else
            collectChildDevices(child, found);
    }
}
} // namespace

std::vector<const bridge::TreeNode*> directChannels(const bridge::TreeNode& node)
{
    std::vector<const bridge::TreeNode*> found;
    collectDirectChannels(node, found);
    return found;
}

std::vector<const bridge::TreeNode*> childDevices(const bridge::TreeNode& node)
{
    std::vector<const bridge::TreeNode*> found;
    collectChildDevices(node, found);
    return found;
}

std::vector<ChannelGroup> collectChannelGroups(const bridge::TreeNode& node,
                                               const std::optional<QString>& parentPrefix,
                                               bool skipSelf)
{
    std::vector<ChannelGroup> groups;
    const auto appendChildren = [&groups](const bridge::TreeNode& of,
                                          const std::optional<QString>& prefix) {
        for (const bridge::TreeNode* device : childDevices(of)) {
            auto below = collectChannelGroups(*device, prefix);
            std::move(below.begin(), below.end(), std::back_inserter(groups));
        }
    };
    if (skipSelf) {
        appendChildren(node, std::nullopt);
        return groups;
    }
    const QString name =
        parentPrefix ? *parentPrefix + QStringLiteral(" | ") + node.name : node.name;
    if (auto channels = directChannels(node); !channels.empty())
        groups.push_back({name, std::move(channels)});
    appendChildren(node, name);
    return groups;
}

} // namespace detail

namespace {

const QString kRootId = QString::fromLatin1(ConfigPage::kRootDeviceId);

// Follows the page's tree requests: a request's tree becomes the page's last
// tree once, and a pending one is awaited once, then the list is drawn again.
class ChannelsTreeWatch : public QObject
{
public:
    static ChannelsTreeWatch& of(ConfigPage& page)
    {
        auto* watch = page.findChild<ChannelsTreeWatch*>(QStringLiteral("ChannelsTreeWatch"),
                                                         Qt::FindDirectChildrenOnly);
        if (!watch) {
            watch = new ChannelsTreeWatch(&page);
            watch->setObjectName(QStringLiteral("ChannelsTreeWatch"));
        }
        return *watch;
    }

    void follow(ConfigPage& page, const std::shared_ptr<TreeRequest>& request)
    {
        if (const bridge::TreeNode* tree = request->tree()) {
            if (m_adopted.lock() != request) {
                m_adopted = request;
                page.setLastTree(*tree);
            }
            return;
        }
        if (!request->isPending() || m_awaited.lock() == request)
            return;
        m_awaited = request;
        common::runDetached(
            [](std::shared_ptr<TreeRequest> request, QPointer<ConfigPage> page) -> QCoro::Task<> {
                try {
                    co_await request->wait();
                } catch (...) {
                    // The last tree stays on screen; the card needs no redraw.
                    co_return;
                }
                if (page)
                    page->redrawList();
            }(request, QPointer<ConfigPage>(&page)),
            [](const std::exception_ptr& error) { shell::logError(error); });
    }

private:
    explicit ChannelsTreeWatch(QObject* parent) : QObject(parent) {}

    std::weak_ptr<TreeRequest> m_adopted;
    std::weak_ptr<TreeRequest> m_awaited;
};

// One row of the card: a group's header or a channel. It paints its own
// background, so a selection change costs no style sheet.
class ChannelsCardRow : public QWidget
{
public:
    ChannelsCardRow(bool header, QWidget* parent) : QWidget(parent), m_header(header)
    {
        setMinimumHeight(header ? 36 : ui_kit::kTouchTarget);
        m_line = new QHBoxLayout(this);
        m_line->setContentsMargins(12, 2, 8, 2);
        m_line->setSpacing(10);
        m_title = new QLabel(this);
        m_title->setTextFormat(Qt::PlainText);
        if (header) {
            QFont bold = m_title->font();
            bold.setBold(true);
            m_title->setFont(bold);
        }
        m_line->addWidget(m_title, 1);
        setProperty("tappable", false);
        setProperty("selected", false);
        setProperty("leading", m_leadingKind);
        if (!header) {
            m_chevron = new QLabel(QStringLiteral("chevron_right"), this);
            m_chevron->setFont(ui_kit::iconFont(22));
            m_chevron->hide();
            m_line->addWidget(m_chevron);
        }
    }

    QString title() const { return m_title->text(); }
    bool isHeader() const { return m_header; }
    bool isTappable() const { return m_tappable; }
    bool isSelected() const { return m_selected; }
    // "none", "blank" or "warning".
    QString leadingKind() const { return m_leadingKind; }

    void setTitle(const QString& title)
    {
        if (m_title->text() != title)
            m_title->setText(title);
    }

    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

    void setTappable(bool tappable)
    {
        if (m_tappable == tappable)
            return;
        m_tappable = tappable;
        setProperty("tappable", tappable);
        if (m_chevron)
            m_chevron->setVisible(tappable);
        setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    void setSelected(bool selected)
    {
        if (m_selected == selected)
            return;
        m_selected = selected;
        setProperty("selected", selected);
        update();
    }

    // Nothing, an 18 px blank, or the warning with the signal names.
    void setLeading(const QString& kind, const QStringList& names)
    {
        if (kind == m_leadingKind && names == m_names)
            return;
        delete m_leading;
        m_leading = nullptr;
        m_leadingKind = kind;
        m_names = names;
        setProperty("leading", kind);
        if (kind == QLatin1String("warning"))
            m_leading = new signals_feature::InactiveSignalsWarningIcon(
                names, ChannelsCard::kLeadingSize, this);
        else if (kind == QLatin1String("blank")) {
            m_leading = new QWidget(this);
            m_leading->setObjectName(QStringLiteral("ChannelRowLeading"));
        }
        if (m_leading) {
            m_leading->setFixedSize(ChannelsCard::kLeadingSize, ChannelsCard::kLeadingSize);
            m_line->insertWidget(0, m_leading);
        }
    }

    QWidget* leading() const { return m_leading; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_header && !m_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(m_header ? ChannelsCard::kHeaderBackground
                                                   : ChannelsCard::kSelection));
        painter.drawRoundedRect(rect(), m_header ? 4 : 8, m_header ? 4 : 8);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_tappable && rect().contains(event->pos()) &&
            m_onTap) {
            const auto onTap = m_onTap;
            onTap();
        }
    }

private:
    bool m_header;
    QHBoxLayout* m_line;
    QLabel* m_title;
    QLabel* m_chevron = nullptr;
    QWidget* m_leading = nullptr;
    QString m_leadingKind = QStringLiteral("none");
    QStringList m_names;
    bool m_tappable = false;
    bool m_selected = false;
    std::function<void()> m_onTap;
};

QString rowKey(bool header, const QString& text)
{
    return (header ? QStringLiteral("h:") : QStringLiteral("c:")) + text;
}

} // namespace

QWidget* ChannelsCard::build(const TopologyContext& context)
{
    ConfigPage& page = context.page;
    ChannelsTreeWatch::of(page).follow(
        page, page.deviceTreeFuture(context.resolvedId, context.structure.channels));
    const std::optional<bridge::TreeNode>& tree = page.lastTree();
    if (!tree)
        return nullptr;
    std::vector<ChannelGroup> groups =
        detail::collectChannelGroups(*tree, std::nullopt, tree->globalId == kRootId);
    // The selection check of the list reads these, also while the card is hidden.
    QSet<QString> ids;
    for (const ChannelGroup& group : groups)
        for (const bridge::TreeNode* channel : group.channels)
            ids.insert(channel->globalId);
    page.setChannelIds(std::move(ids));
    if (!context.channelsSectionShown || groups.empty())
        return nullptr;

    auto* card =
        qobject_cast<ChannelsCard*>(page.topologyList()->slotContent(TopologyList::kChannelsSlot));
    if (!card)
        card = new ChannelsCard(page);
    card->update(std::move(groups), context.wide, context.disconnected);
    return card;
}

ChannelsCard::ChannelsCard(ConfigPage& page, QWidget* parent) : QWidget(parent), m_page(page)
{
    setObjectName("ChannelsCard");
    auto* header = new QWidget();
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 8, 10);
    auto* icon = new QLabel(QStringLiteral("radio_button_checked"), header);
    icon->setFont(ui_kit::iconFont(26));
    headerRow->addWidget(icon);
    auto* title = new QLabel(Texts::channels, header);
    title->setObjectName("ChannelsCardTitle");
    QFont titleFont = title->font();
    titleFont.setPointSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    headerRow->addWidget(title);
    headerRow->addStretch(1);

    auto* body = new QWidget();
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(8, 8, 8, 8);
    m_rows->setSpacing(2);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, kGapBelow);
    column->addWidget(new ui_kit::TitleCard(header, body, this));

    m_page.inactiveAiSignals().listen(this, [this](const auto&) { apply(); });
}

void ChannelsCard::update(std::vector<ChannelGroup> groups, bool wide, bool disconnected)
{
    m_wide = wide;
    m_disconnected = disconnected;
    m_specs.clear();
    const bool headers = groups.size() > 1;
    for (const ChannelGroup& group : groups) {
        if (headers)
            m_specs.push_back({true, group.name, {}, group.name});
        for (const bridge::TreeNode* channel : group.channels)
            m_specs.push_back({false, channel->name, channel->globalId, group.name});
    }
    apply();
}

void ChannelsCard::apply()
{
    const auto* inactive =
        m_page.inactiveAiSignals().stateAs<signals_feature::InactiveAiSignalsSuccessState>();
    const auto namesOf = [inactive](const QString& channelId) -> std::optional<QStringList> {
        if (!inactive)
            return std::nullopt;
        const auto found = inactive->inactiveSignals.find(channelId.toStdString());
        if (found == inactive->inactiveSignals.end())
            return std::nullopt;
        QStringList names;
        for (const std::string& name : found->second)
            names << QString::fromStdString(name);
        return names;
    };
    bool anyWarning = false;
    if (inactive && !inactive->inactiveSignals.empty())
        for (const Spec& spec : m_specs)
            if (!spec.header && namesOf(spec.channelId)) {
                anyWarning = true;
                break;
            }

    const std::optional<QString>& selection = m_page.selection();
    QStringList order;
    order.reserve(static_cast<qsizetype>(m_specs.size()));
    QHash<QString, QWidget*> kept;
    kept.reserve(static_cast<qsizetype>(m_specs.size()));
    for (const Spec& spec : m_specs) {
        const QString key = rowKey(spec.header, spec.header ? spec.groupName : spec.channelId);
        auto* row = static_cast<ChannelsCardRow*>(m_byKey.take(key));
        if (!row) {
            row = new ChannelsCardRow(spec.header, m_rows->parentWidget());
            row->setObjectName(spec.header ? QStringLiteral("ChannelGroupHeader")
                                           : QStringLiteral("ChannelRow"));
            row->setProperty("key", key);
            ++m_rowsMade;
        }
        row->setTitle(spec.title);
        if (!spec.header) {
            const auto names = namesOf(spec.channelId);
            row->setLeading(names ? QStringLiteral("warning")
                                  : (anyWarning ? QStringLiteral("blank") : QStringLiteral("none")),
                            names.value_or(QStringList()));
            row->setTappable(!m_disconnected);
            row->setSelected(m_wide && selection == spec.channelId);
            ConfigPage* page = &m_page;
            row->setOnTap([page, id = spec.channelId, name = spec.title, group = spec.groupName] {
                page->openComponent(id, name, group);
            });
        }
        kept.insert(key, row);
        order << key;
    }
    for (QWidget* gone : std::as_const(m_byKey)) {
        m_rows->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_byKey = std::move(kept);
    if (order != m_order) {
        for (const QString& key : std::as_const(m_order))
            if (QWidget* row = m_byKey.value(key))
                m_rows->removeWidget(row);
        for (const QString& key : std::as_const(order)) {
            QWidget* row = m_byKey.value(key);
            m_rows->addWidget(row);
            row->show();
        }
        m_order = std::move(order);
    }
}

QStringList ChannelsCard::rowTexts() const
{
    QStringList texts;
    for (const QString& key : m_order) {
        const auto* row = static_cast<const ChannelsCardRow*>(m_byKey.value(key));
        texts << (row->isHeader() ? QStringLiteral("# ") + row->title() : row->title());
    }
    return texts;
}

QWidget* ChannelsCard::channelRow(const QString& channelId) const
{
    return m_byKey.value(rowKey(false, channelId));
}

QWidget* ChannelsCard::headerRow(const QString& groupName) const
{
    return m_byKey.value(rowKey(true, groupName));
}

} // namespace config
