/*
 * Builds the search page and redraws its lower part for each state of the search holder. Typed
 * text waits for a timer, Return skips the wait, and both end in send(), which hands the query to
 * the holder; the answer comes back through onState(). There the old content is replaced by a
 * message, a busy bar or a tree of tiles built recursively from the hits. Each row carries a
 * ready-made answer, and tapping it goes through pick(), which pops the page from the navigation
 * stack and so resumes open().
 */
#include "quorvane_m/property_picker/property_picker_page.h"

#include "quorvane_m/connection/opendaq_repository.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/collapsible_section.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace property_picker {

using Texts = shell::AppLocalizations;

namespace detail {

// A value cut with an ellipsis to the width it is given.
class ValueLabel : public QLabel
{
public:
    ValueLabel(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text))
    {
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The tooltip keeps the whole text, so a value that is cut can still be read.
        setToolTip(m_full);
        refresh();
    }

    const QString& fullText() const { return m_full; }
    void setColumnWidth(int width)
    {
        setFixedWidth(width);
        // A hidden label gets its resize event only once it is shown, so the text is cut again
        // here without waiting for it.
        refresh();
    }
    // Narrow windows cut the text instead of widening the row.
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        refresh();
    }

private:
    // Cuts from the full text each time, never from the text on display, so a label that grows
    // again gets its lost letters back.
    void refresh() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width())); }

    // The uncut text; text() holds only what fitted at the last refresh.
    QString m_full;
};

} // namespace detail

namespace {

// The icon is ordinary label text set in the icon font, so its size follows the font and its
// colour the style sheet.
QLabel* glyph(const QString& name, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(name, parent);
    label->setFont(ui_kit::iconFont(size));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(color.name()));
    return label;
}

// A row that picks on a click anywhere.
class PickRow : public QWidget
{
public:
    PickRow(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        // Without this attribute a plain QWidget subclass does not paint a background set by a
        // style sheet.
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release, and only inside the row, so a press can be called off by dragging away.
        // The labels in the row ignore the mouse, which lets their clicks travel up to here.
        if (isEnabled() && m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// The search holder and the page share one clock, so a single test clock drives both the refresh
// delay and the typing delay.
PropertyPickerPage::PropertyPickerPage(connection::OpenDAQRepository& repository,
                                       common::Clock& clock, QWidget* parent)
    : PropertyPickerPage(std::make_unique<ComponentSearchBloc>(repository, clock), clock, parent)
{}

PropertyPickerPage::PropertyPickerPage(std::unique_ptr<ComponentSearchBloc> bloc,
                                       common::Clock& clock, QWidget* parent)
    : QWidget(parent), m_bloc(std::move(bloc)), m_clock(clock)
{
    setObjectName("PropertyPickerPage");
    build();
    m_bloc->listen(this, [this](const ComponentSearchState& state) { onState(state); });
    // The current state is also drawn by hand, so the page has content from the start, even over a
    // holder that has already searched.
    onState(m_bloc->state());
}

PropertyPickerPage::~PropertyPickerPage()
{
    // The timer goes before the holder is closed, so no late query can be sent to a closed holder.
    m_typingTimer.reset();
    m_bloc->close();
}

QCoro::Task<std::optional<PropertyPickerResult>>
PropertyPickerPage::open(ui_kit::NavigationStack& stack, connection::OpenDAQRepository& repository,
                         common::Clock& clock)
{
    auto* page = new PropertyPickerPage(repository, clock);
    // Waits until the page is popped. pick() pops with a stored result; the back button pops
    // without one, which fails the conversion below and gives nothing.
    const QVariant answer = co_await stack.push(page);
    if (!answer.canConvert<PropertyPickerResult>())
        co_return std::nullopt;
    co_return answer.value<PropertyPickerResult>();
}

void PropertyPickerPage::build()
{
    setAttribute(Qt::WA_StyledBackground);
    // The selector names this one object; a bare background rule would spread to every child
    // widget. The bar and the field box below do the same.
    setStyleSheet(QStringLiteral("#PropertyPickerPage { background: %1; }")
                      .arg(ui_kit::colors::background.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName("PropertyPickerBar");
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#PropertyPickerBar { background: %1; }").arg(ui_kit::colors::bar.name()));
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 8, 0);
    auto* back = new QPushButton(QStringLiteral("arrow_back"), bar);
    back->setObjectName("PropertyPickerBack");
    back->setFont(ui_kit::iconFont(24));
    back->setFlat(true);
    back->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    // The stack is looked up at the click rather than kept, since the page is built before it is
    // pushed.
    connect(back, &QPushButton::clicked, this, [this] {
        if (auto* stack = ui_kit::NavigationStack::of(this))
            stack->pop();
    });
    barRow->addWidget(back);
    auto* title = new QLabel(Texts::selectProperty, bar);
    title->setObjectName("PropertyPickerTitle");
    title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; background: transparent"));
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    auto* fieldHolder = new QWidget(this);
    auto* fieldRow = new QHBoxLayout(fieldHolder);
    fieldRow->setContentsMargins(12, 10, 12, 10);
    auto* box = new QWidget(fieldHolder);
    box->setObjectName("PropertyPickerField");
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("#PropertyPickerField { background: %1; border-radius: 8px; }")
            .arg(ui_kit::colors::surface.name()));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 2, 4, 2);
    boxRow->addWidget(glyph(QStringLiteral("search"), 22, ui_kit::colors::hint, box));
    m_field = new QLineEdit(box);
    m_field->setObjectName("PropertyPickerSearch");
    m_field->setPlaceholderText(Texts::propertyPickerPrompt);
    m_field->setFrame(false);
    m_field->setMinimumHeight(ui_kit::kTouchTarget);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; "
                                          "font-size: 16px; }"));
    boxRow->addWidget(m_field, 1);
    m_clear = new QPushButton(QStringLiteral("close"), box);
    m_clear->setObjectName("PropertyPickerClear");
    m_clear->setFont(ui_kit::iconFont(22));
    m_clear->setFlat(true);
    m_clear->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    // Hidden while the field is empty; onTextChanged() shows it with the first character.
    m_clear->hide();
    boxRow->addWidget(m_clear);
    fieldRow->addWidget(box);
    column->addWidget(fieldHolder);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the colour's alpha, which the plain name() would drop.
    divider->setStyleSheet(
        QStringLiteral("background: %1").arg(ui_kit::colors::divider.name(QColor::HexArgb)));
    column->addWidget(divider);

    auto* results = new QWidget(this);
    // Holds one content widget at a time, swapped by setContent(). The stretch of 1 below gives it
    // all the height left under the divider.
    m_resultsColumn = new QVBoxLayout(results);
    m_resultsColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(results, 1);

    // textChanged also fires when code changes the text, not only on typing, which is why clear()
    // has to block the field's signals.
    connect(m_field, &QLineEdit::textChanged, this, &PropertyPickerPage::onTextChanged);
    connect(m_field, &QLineEdit::returnPressed, this, &PropertyPickerPage::submit);
    connect(m_clear, &QPushButton::clicked, this, &PropertyPickerPage::clear);
}

void PropertyPickerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Typing can start at once, without a tap on the field first.
    m_field->setFocus();
}

void PropertyPickerPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = valueColumnWidth();
    for (const auto& label : m_valueLabels)
        if (label)
            label->setColumnWidth(width);
}

int PropertyPickerPage::valueColumnWidth() const
{
    // A third of the page in whole pixels: 900 gives 300 and 800 gives 266. The lower bound keeps
    // a page of 0 to 2 pixels from giving a column of width 0.
    return std::max(1, width() / 3);
}

void PropertyPickerPage::onTextChanged(const QString& text)
{
    m_clear->setVisible(!text.isEmpty());
    // Each change replaces the running timer: letters at 0, 100 and 200 ms lead to one query at
    // 500 ms. The text is read when the timer fires, so the query is what the field holds then.
    m_typingTimer = m_clock.startTimer(kTypingDelay, [this] {
        m_typingTimer.reset();
        send(m_field->text());
    });
}

void PropertyPickerPage::submit()
{
    // Drops the pending timer, or the same text would be searched a second time up to 300 ms
    // later.
    m_typingTimer.reset();
    send(m_field->text());
}

void PropertyPickerPage::clear()
{
    // A timer left running would send the emptied field as a query after the clear.
    m_typingTimer.reset();
    {
        // Keeps onTextChanged() from running, which would start a new typing timer. The button
        // must therefore be hidden by hand below.
        const QSignalBlocker quiet(m_field);
        m_field->clear();
    }
    m_clear->hide();
    // A clear rather than a blank query: both return to the initial state, but the clear also
    // stops a scheduled refresh at once.
    m_bloc->add(ComponentSearchClearEvent{});
}

void PropertyPickerPage::send(const QString& query)
{
    // Nothing waits for the query here, since its outcome arrives as a state. A failed search
    // becomes a failure state inside the holder, so the handler only logs what escapes that.
    common::runDetached(m_bloc->add(ComponentSearchQueryEvent{query}),
                        [](const std::exception_ptr& error) { shell::logError(error); });
}

void PropertyPickerPage::pick(const PropertyPickerResult& result)
{
    // A page gives one answer. A second tap before the page is gone would otherwise pop the stack
    // again and close the page below.
    if (m_picked)
        return;
    auto* stack = ui_kit::NavigationStack::of(this);
    if (!stack)
        return;
    // Set only once a stack is found, so a tap on a page outside a stack does not use up the one
    // pick.
    m_picked = true;
    stack->pop(QVariant::fromValue(result));
}

void PropertyPickerPage::setContent(QWidget* content)
{
    if (m_content) {
        // Hidden at once, so old and new content never show together, but deleted only from the
        // event loop, because a handler of the old content may still be running.
        m_content->hide();
        m_content->deleteLater();
    }
    m_valueLabels.clear();
    m_content = content;
    m_resultsColumn->addWidget(content);
    content->show();
}

QWidget* PropertyPickerPage::centredText(const QString& text, bool bold, int pixelSize)
{
    // Made without a parent; adding it to the results column in setContent() gives it one.
    auto* label = new QLabel(text);
    label->setObjectName("PropertyPickerMessage");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(24, 24, 24, 24);
    label->setStyleSheet(QStringLiteral("color: white; font-size: %1px; %2 background: transparent")
                             .arg(pixelSize)
                             .arg(bold ? QStringLiteral("font-weight: bold;") : QString()));
    return label;
}

void PropertyPickerPage::onState(const ComponentSearchState& state)
{
    if (std::holds_alternative<ComponentSearchLoadingState>(state)) {
        auto* holder = new QWidget();
        holder->setObjectName("PropertyPickerLoading");
        auto* column = new QVBoxLayout(holder);
        auto* spinner = new QProgressBar(holder);
        // An empty range turns the bar into a moving busy indicator, as the search reports no
        // progress.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 6);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        setContent(holder);
    } else if (const auto* failure = std::get_if<ComponentSearchFailureState>(&state)) {
        setContent(centredText(failure->message, true, 16));
    } else if (const auto* success = std::get_if<ComponentSearchSuccessState>(&state)) {
        // A refresh arrives here as well and rebuilds the whole tree. As it sends no loading state
        // first, the old hits stay visible until the new ones are ready.
        if (success->results.isEmpty())
            setContent(centredText(Texts::noMatches(success->query), false, 20));
        else
            setContent(resultTree(*SearchTreeNode::build(success->results)));
    } else {
        setContent(centredText(Texts::propertyPickerPrompt, false, 20));
    }
}

// The caller's tree is a temporary that is gone once the tiles are built. No tile may keep a
// reference to a node, so texts and answers are copied into the widgets.
QWidget* PropertyPickerPage::resultTree(const SearchTreeNode& root)
{
    auto* scroll = new QScrollArea();
    scroll->setObjectName("PropertyPickerResults");
    // The list takes the width of the viewport and cannot scroll sideways, so long texts have to
    // wrap or be cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setObjectName("PropertyPickerList");
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    // The root devices get no tile of their own.
    for (const auto& top : root.children)
        for (const auto& child : top->children)
            column->addWidget(nodeTile(*child, list));
    // Takes up the spare height, so a few tiles sit at the top instead of spreading over the page.
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

// The turning point of the recursion: both kinds of tile call back here for their children, and a
// node without children ends it. Hits and ancestors can therefore nest in any order.
QWidget* PropertyPickerPage::nodeTile(const SearchTreeNode& node, QWidget* parent)
{
    return node.result ? hitTile(node, parent) : ancestorTile(node, parent);
}

QWidget* PropertyPickerPage::ancestorTile(const SearchTreeNode& node, QWidget* parent)
{
    // Ancestors with nothing but one further ancestor below them share a tile: IO holding only AI,
    // which holds two hits, becomes one tile "IO / AI" with both hits inside.
    const CollapsedChain chain = collapseChain(node);
    auto* title = new QWidget();
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(glyph(QStringLiteral("account_tree"), 22, Qt::white, title));
    auto* text = new QLabel(chain.title(), title);
    text->setObjectName("PropertyPickerAncestorTitle");
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: white; font-size: 18px; background: transparent"));
    titleRow->addWidget(text, 1);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 4, 0, 4);
    column->setSpacing(4);
    // Starts at the chain's last node, because the nodes before it are already named in the title
    // and would otherwise appear twice.
    for (const auto& child : chain.last->children)
        column->addWidget(nodeTile(*child, body));
    // The key uses the id of the last node, the one whose children the section holds, not that of
    // the first node in the title.
    auto* tile = new ui_kit::CollapsibleSection(QStringLiteral("picker:") + chain.last->id, title,
                                                body, true, nullptr, {}, parent);
    tile->setObjectName("PropertyPickerAncestorTile");
    return tile;
}

QWidget* PropertyPickerPage::hitTile(const SearchTreeNode& node, QWidget* parent)
{
    const bridge::ComponentSearchResult& result = *node.result;
    auto* title = new QWidget();
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(glyph(kindIcon(kindName(result.component.kind)), 22, Qt::white, title));
    auto* texts = new QWidget(title);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    auto* name = new detail::ValueLabel(componentDisplayName(result.component), texts);
    // Overrides the right alignment that ValueLabel sets for values; names and ids read from the
    // left.
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name->setObjectName("PropertyPickerHitTitle");
    name->setStyleSheet(QStringLiteral("color: white; font-size: 16px; background: transparent"));
    textColumn->addWidget(name);
    auto* id = new detail::ValueLabel(result.component.globalId, texts);
    id->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    id->setObjectName("PropertyPickerHitId");
    id->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent")
                          .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
    textColumn->addWidget(id);
    titleRow->addWidget(texts, 1);

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 4, 0, 4);
    column->setSpacing(2);
    // Properties come first, then attributes, then nested components. A hit can also be the
    // ancestor of other hits, so its own rows and their tiles share one body.
    for (const auto& match : displayPropertyMatches(result))
        column->addWidget(propertyRow(result, match, body));
    for (const auto& attribute : displayAttributeNames(result))
        column->addWidget(attributeRow(result, attribute, body));
    for (const auto& child : node.children)
        column->addWidget(nodeTile(*child, body));
    auto* tile = new ui_kit::CollapsibleSection(QStringLiteral("picker:") + node.id, title, body,
                                                true, nullptr, {}, parent);
    tile->setObjectName("PropertyPickerHitTile");
    // All hit tiles have the same object name; this property tells them apart by component.
    tile->setProperty("componentId", node.id);
    return tile;
}

QWidget* PropertyPickerPage::propertyRow(const bridge::ComponentSearchResult& result,
                                         const bridge::PropertyMatch& match, QWidget* parent)
{
    // Empty for a type that cannot be picked. The row is then still listed with its value, but
    // greyed out, with a subtitle giving the reason and no reaction to taps.
    const auto picked = pickProperty(result, match);
    // A nested property shows its whole path: "Filter" and "Order" become "Filter.Order".
    const QString dotted = match.path.join(QLatin1Char('.'));
    const QString value = rowValueText(propertyRowValue(match.property));
    const QPointer<PropertyPickerPage> self(this);
    // The answer is copied into the handler when the row is built, so a tap needs no new search
    // and does not depend on the result list still existing.
    QWidget* made = row(
        dotted, picked ? QString() : Texts::unsupportedPropertyType, value, picked.has_value(),
        [self, picked] {
            if (self && picked)
                self->pick(*picked);
        },
        parent);
    made->setObjectName("PropertyPickerPropertyRow");
    return made;
}

QWidget* PropertyPickerPage::attributeRow(const bridge::ComponentSearchResult& result,
                                          const QString& attribute, QWidget* parent)
{
    // Unlike a property, an attribute always gives an answer, so its row is always enabled. The
    // displayed value is taken from that answer, which keeps the two the same.
    const PropertyPickerResult picked = pickAttribute(result, attribute);
    const QPointer<PropertyPickerPage> self(this);
    QWidget* made = row(
        attribute, {}, rowValueText(picked.value), true,
        [self, picked] {
            if (self)
                self->pick(picked);
        },
        parent);
    made->setObjectName("PropertyPickerAttributeRow");
    return made;
}

QWidget* PropertyPickerPage::row(const QString& title, const QString& subtitle,
                                 const QString& value, bool enabled, std::function<void()> onTap,
                                 QWidget* parent)
{
    auto* made = new PickRow(std::move(onTap), parent);
    // Disabling the row also disables its child widgets and stops mouse events from reaching it.
    made->setEnabled(enabled);
    // Keeps the uncut title on the row, as the label's own text may be shortened.
    made->setProperty("title", title);
    made->setMinimumHeight(ui_kit::kTouchTarget);
    const QColor text = enabled ? ui_kit::colors::white : ui_kit::colors::disabledText;
    auto* line = new QHBoxLayout(made);
    line->setContentsMargins(8, 4, 8, 4);
    line->addWidget(glyph(QStringLiteral("tune"), 20,
                          enabled ? ui_kit::colors::primary : ui_kit::colors::disabledText, made));
    auto* texts = new QWidget(made);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleLabel = new detail::ValueLabel(title, texts);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setObjectName("PropertyPickerRowTitle");
    titleLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; %2 background: "
                                             "transparent")
                                  .arg(text.name())
                                  .arg(enabled ? QStringLiteral("font-weight: bold;") : QString()));
    column->addWidget(titleLabel);
    // Without a subtitle no label is made, so ordinary rows stay one line high. The subtitle wraps
    // instead of being cut, so the reason can be read in full.
    if (!subtitle.isEmpty()) {
        auto* subtitleLabel = new QLabel(subtitle, texts);
        subtitleLabel->setObjectName("PropertyPickerRowSubtitle");
        subtitleLabel->setWordWrap(true);
        subtitleLabel->setStyleSheet(
            QStringLiteral("color: %1; font-size: 12px; background: transparent")
                .arg(ui_kit::colors::disabledText.name()));
        column->addWidget(subtitleLabel);
    }
    line->addWidget(texts, 1);
    auto* valueLabel = new detail::ValueLabel(value, made);
    valueLabel->setObjectName("PropertyPickerRowValue");
    valueLabel->setStyleSheet(
        QStringLiteral("color: %1; font-size: 15px; background: transparent").arg(text.name()));
    // Fixes the value to a third of the page's width at this moment; the title, with its stretch
    // of 1, takes what is left.
    valueLabel->setColumnWidth(valueColumnWidth());
    m_valueLabels.append(valueLabel);
    line->addWidget(valueLabel);
    return made;
}

} // namespace property_picker

// Goes with the declaration in the header: the item travels inside a QVariant from pick() through
// the stack to open().
QUORVANEM_DEFINE_METATYPE(property_picker::PropertyPickerResult)
