/*
 * Draws the start/stop button and keeps it in step with the messages on its state channel. The
 * constructor makes and connects the channel; once the view is started, redraw hands it to the
 * record's initializeWidgetFunction whenever the record object changes, then builds a new card. A
 * message is kept in m_shown and replaces only the card's content, so a redraw for a new record
 * still shows the last state. A tap passes the state shown on the toggle to the record's onTap.
 */
#include "quorvane/button/button_view.h"

#include "quorvane/button/button_texts.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace instruments {

namespace {

QColor colorOr(std::optional<std::uint32_t> color, QColor fallback)
{
    // fromRgba keeps the alpha byte, so 0x804CAF50 gives a half-transparent green; the QColor
    // constructor taking the same number would make it opaque.
    return color ? QColor::fromRgba(*color) : fallback;
}

} // namespace

ToggleButton::ToggleButton(const QString& title, QColor onColor, QColor offColor,
                           std::function<void()> onTap, bool ignoreInput, bool isOn, bool viewOnly,
                           QWidget* parent)
    : QWidget(parent), m_button(new QPushButton(title, this)), m_ignoreInput(ignoreInput),
      m_background(isOn ? onColor : offColor)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->addWidget(m_button);
    m_button->setObjectName("toggleButton");
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_button->setEnabled(!viewOnly);
    QFont font = m_button->font();
    font.setPixelSize(24);
    font.setBold(true);
    m_button->setFont(font);
    m_button->setStyleSheet(
        QString("QPushButton { background: %1; color: white; border: none; border-radius: 4px; }"
                "QPushButton:disabled { background: %2; color: #8A8A8A; }")
            .arg(m_background.name(QColor::HexArgb), ui_kit::colors::disabledFill.name()));
    // An ignored button stays enabled and so keeps its full colours; mouse events pass it by and,
    // without focus, no key presses it either.
    if (ignoreInput) {
        m_button->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_button->setFocusPolicy(Qt::NoFocus);
    } else {
        connect(m_button, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
            if (onTap)
                onTap();
        });
    }
}

ButtonView::ButtonView(std::shared_ptr<const ButtonWidget> record, QWidget* parent)
    : ControlWidgetLiveState(std::move(record), parent),
      m_channel(std::make_shared<ButtonStateChannel>())
{
    setObjectName("buttonInstrument");
    connect(m_channel.get(), &ButtonStateChannel::delivered, this, &ButtonView::onMessage);
}

ButtonView::~ButtonView()
{
    // The channel is shared and can outlive the view; once closed, add refuses further messages.
    m_channel->close();
}

const ButtonWidget& ButtonView::button() const
{
    return static_cast<const ButtonWidget&>(*record());
}

void ButtonView::redraw()
{
    // A new record registers the same channel again.
    if (isStarted() && m_initialised != record().get()) {
        // Set before the call, so that a redraw triggered from inside it does not register a
        // second time.
        m_initialised = record().get();
        const auto& initialize = button().buttonCallbacks().initializeWidgetFunction;
        if (initialize)
            initialize(m_channel, button());
    }
    delete m_card;
    m_toggle = nullptr;
    m_content = new QWidget;
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    WidgetCardParts parts;
    parts.title = WidgetCard::titleLabel(QString::fromStdString(button().name()));
    parts.showTitle = button().showTitle();
    if (button().state() == ControlWidgetState::editing)
        parts.onSettings = [this] {
            common::runDetached(openSettings(), [](const std::exception_ptr& error) {
                qWarning().noquote() << QString::fromStdString(common::describeException(error));
            });
        };
    parts.content = m_content;
    m_card = new WidgetCard(std::move(parts), this);
    // The view has no layout for the card, so it is sized here and again in resizeEvent.
    m_card->setGeometry(rect());
    m_card->show();
    rebuildContent();
}

void ButtonView::resizeEvent(QResizeEvent* event)
{
    ControlWidgetLiveState::resizeEvent(event);
    if (m_card)
        m_card->setGeometry(rect());
}

void ButtonView::onMessage(const ButtonStateMessage& message)
{
    m_shown = message;
    rebuildContent();
}

void ButtonView::rebuildContent()
{
    // A message that comes before the first redraw is only kept in m_shown.
    if (!m_content)
        return;
    auto* layout = m_content->layout();
    // takeAt hands over the item but not its widget, so both are deleted, the widget first because
    // it is reached through the item.
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_toggle = nullptr;
    const auto& record = button();
    if (record.fields().buttonAction != ButtonAction::startStop)
        return;
    if (record.fields().buttonType == ButtonType::press) {
        // The content is rebuilt on every message; the flag keeps the log to one line per view.
        if (!m_pressLogged) {
            m_pressLogged = true;
            qDebug().noquote() << button_texts::pressNotImplemented;
        }
        auto* text = new QLabel(button_texts::pressNotImplemented);
        text->setObjectName("pressNotImplemented");
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setStyleSheet("color: white;");
        layout->addWidget(text);
        return;
    }
    const ButtonState state = m_shown.state;
    // A map without the state's entry shows an empty title in the theme's colour.
    const QColor color = colorOr(record.colorOf(state), ui_kit::colors::primary);
    // Taps count only while unlocked and in the editing state; viewOnly disables the button
    // separately.
    const bool ignore = m_shown.locked || record.state() != ControlWidgetState::editing;
    // Handler and state are copied into the tap, which thus reports the state this toggle was
    // built for.
    const auto onTap = record.buttonCallbacks().onTap;
    m_toggle = new ToggleButton(
        QString::fromStdString(record.titleOf(state).value_or("")), color, color,
        [onTap, state] {
            if (onTap)
                onTap(state);
        },
        ignore, state == ButtonState::on, record.viewOnly());
    layout->addWidget(m_toggle);
}

} // namespace instruments
