#include "quorvane/general_property/general_property_view.h"

#include "quorvane/gauges/gauge_fonts.h"
#include "quorvane/general_property/general_property_texts.h"
#include "quorvane/instruments/error_widget.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvanem/common/async.h"
#include "quorvanem/common/number_text.h"
#include "quorvanem/ui_kit/busy_overlay.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace instruments::detail {

namespace {

namespace texts = general_property_texts;

constexpr int kContinuousSteps = 10000;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QString colorCss(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// The colour at half its opacity: what an inert control shows.
QColor dimmedColor(QColor color)
{
    color.setAlpha(color.alpha() / 2);
    return color;
}

std::int64_t clampedDecimals(std::int64_t decimals)
{
    return std::clamp<std::int64_t>(decimals, 0, 20);
}

// A downward chevron in the text colour.
class Chevron final : public QWidget
{
public:
    Chevron(QColor color, QWidget* parent) : QWidget(parent), m_color(color)
    {
        setObjectName("general_property_value_indicator");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double s = std::min(width(), height());
        QPen pen(m_color, std::max(2.0, s * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF c = rect().center();
        QPainterPath path;
        path.moveTo(c.x() - s * 0.3, c.y() - s * 0.15);
        path.lineTo(c.x(), c.y() + s * 0.15);
        path.lineTo(c.x() + s * 0.3, c.y() - s * 0.15);
        painter.drawPath(path);
    }

private:
    QColor m_color;
};

// The underline or frame around a text value.
class Decoration final : public QWidget
{
public:
    Decoration(ValueDecoration kind, QColor color, QWidget* parent)
        : QWidget(parent), m_kind(kind), m_color(color)
    {
        setObjectName("general_property_value_decoration");
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    ValueDecoration kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_kind == ValueDecoration::underline) {
            painter.fillRect(QRect(0, height() - 3, width(), 3), m_color);
            return;
        }
        painter.setPen(QPen(m_color, 3));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
    }

private:
    ValueDecoration m_kind;
    QColor m_color;
};

// The value text fitted to its area, with its chevron and decoration.
class FittedValue final : public QWidget
{
public:
    FittedValue(QString text, QColor color, bool chevron, std::optional<ValueDecoration> decoration,
                QColor decorationColor, QWidget* parent = nullptr)
        : QWidget(parent), m_text(std::move(text)), m_label(new QLabel(m_text, this))
    {
        m_label->setObjectName("general_property_value_text");
        m_label->setStyleSheet("color: " + colorCss(color) + ";");
        if (chevron)
            m_chevron = new Chevron(color, this);
        if (decoration) {
            m_decoration = new Decoration(*decoration, decorationColor, this);
            m_decoration->lower();
        }
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    int fittedSize() const { return m_fitted; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const double d =
            m_decoration ? GeneralPropertyWidget::decorationInset(width(), height()) : 0.0;
        // Inner spacing of the decoration around the value.
        QMargins inner;
        if (m_decoration)
            inner = m_decoration->kind() == ValueDecoration::underline ? QMargins(4, 0, 4, 6)
                                                                       : QMargins(12, 8, 12, 8);
        const QRect area = rect().adjusted(int(10 + d), int(d), -int(10 + d), -int(d));
        const int chevronSize =
            m_chevron ? std::clamp(int(std::min(width(), height()) * 0.18), 16, 64) : 0;
        const int chevronRoom = m_chevron ? chevronSize + 8 : 0;
        const QSize box(std::max(1, area.width() - chevronRoom - inner.left() - inner.right()),
                        std::max(1, area.height() - inner.top() - inner.bottom()));
        m_fitted =
            AutoFitText::fitSize(m_text, gauges::monoFont(100, QFont::Bold), box, 1, 12, 100);
        m_label->setFont(gauges::monoFont(m_fitted, QFont::Bold));
        const QSize text = m_label->sizeHint().boundedTo(box);
        const int rowWidth = text.width() + chevronRoom;
        const int rowHeight = std::max(text.height(), chevronSize);
        const QRect row(area.center().x() - rowWidth / 2 + 1, area.center().y() - rowHeight / 2 + 1,
                        rowWidth, rowHeight);
        m_label->setGeometry(row.left(), row.center().y() - text.height() / 2 + 1, text.width(),
                             text.height());
        if (m_chevron)
            m_chevron->setGeometry(row.left() + text.width() + 8,
                                   row.center().y() - chevronSize / 2 + 1, chevronSize,
                                   chevronSize);
        if (m_decoration)
            m_decoration->setGeometry(row.marginsAdded(inner));
    }

private:
    QString m_text;
    QLabel* m_label;
    Chevron* m_chevron = nullptr;
    Decoration* m_decoration = nullptr;
    int m_fitted = 100;
};

// A switch: a rounded track with a thumb, on to the right.
class SwitchControl final : public QAbstractButton
{
public:
    explicit SwitchControl(QWidget* parent = nullptr) : QAbstractButton(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double h = std::min<double>(height(), width() / 2.0);
        const QRectF track(width() / 2.0 - h, height() / 2.0 - h / 2, 2 * h, h);
        const bool on = isChecked();
        const QColor accent = isEnabled() ? QColor(0xFF2196F3) : QColor(0xFF5A5A5A);
        painter.setPen(Qt::NoPen);
        painter.setBrush(on ? accent.darker(130) : QColor(0xFF616161));
        painter.drawRoundedRect(track.adjusted(h * 0.1, h * 0.2, -h * 0.1, -h * 0.2), h * 0.3,
                                h * 0.3);
        painter.setBrush(on ? accent : QColor(0xFFBDBDBD));
        const double r = h * 0.42;
        const double x = on ? track.right() - h / 2 : track.left() + h / 2;
        painter.drawEllipse(QPointF(x, track.center().y()), r, r);
    }
};

// Passes a tap on the value area to the state.
class TapArea final : public QWidget
{
public:
    TapArea(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName("general_property_value_area");
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QLabel* dimmedLabel(const QString& text, int pixelSize)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet("color: " + colorCss(QColor::fromRgba(0x61FFFFFF)) + ";");
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void logError(const std::exception_ptr& error)
{
    qWarning().noquote() << qs(common::describeException(error));
}

} // namespace

GeneralPropertyWidgetState::GeneralPropertyWidgetState(
    std::shared_ptr<const GeneralPropertyWidget> record, common::Clock& clock, QWidget* parent)
    : ControlWidgetLiveState(record, parent), m_clock(clock),
      m_channel(std::make_shared<GeneralPropertyEventChannel>()),
      m_valueText(qs(record->fields().lastValue)),
      m_componentPath(qs(record->fields().componentName))
{
    setObjectName("generalPropertyInstrument");
    // Queued: the service may report from inside the registration.
    connect(m_channel.get(), &GeneralPropertyEventChannel::delivered, this,
            &GeneralPropertyWidgetState::apply, Qt::QueuedConnection);
}

GeneralPropertyWidgetState::~GeneralPropertyWidgetState()
{
    m_holdTimer.reset();
    m_fadeTimer.reset();
    m_channel->close();
}

const GeneralPropertyWidget& GeneralPropertyWidgetState::property() const
{
    return static_cast<const GeneralPropertyWidget&>(*record());
}

QString GeneralPropertyWidgetState::formatNumber(const QString& text, std::string_view valueType,
                                                 std::int64_t decimalPlaces)
{
    if (valueType != "float")
        return text;
    const auto value = common::parseNumberText(text.toStdString());
    if (!value || !std::isfinite(*value))
        return text;
    return QString::number(*value, 'f', int(clampedDecimals(decimalPlaces)));
}

QString GeneralPropertyWidgetState::formatSliderValue(double value, std::string_view valueType,
                                                      std::int64_t decimalPlaces)
{
    if (valueType == "int")
        return QString::number(static_cast<qlonglong>(std::round(value)));
    return QString::number(value, 'f', int(clampedDecimals(decimalPlaces)));
}

std::optional<int> GeneralPropertyWidgetState::sliderSteps(double min, double max,
                                                           std::string_view valueType)
{
    if (valueType != "int")
        return std::nullopt;
    const double steps = std::round(max - min);
    if (steps < 1 || steps > 1000)
        return std::nullopt;
    return int(steps);
}

void GeneralPropertyWidgetState::apply(const GeneralPropertyEvent& event)
{
    if (const auto* value = std::get_if<GeneralPropertyValue>(&event)) {
        m_valueText = qs(displayValueText(value->value));
        m_rows.reset();
        if (const auto* items = std::get_if<std::vector<std::string>>(&value->value)) {
            m_rows.emplace();
            for (std::size_t i = 0; i < items->size(); ++i)
                m_rows->emplace_back(QString::number(i), qs((*items)[i]));
        } else if (const auto* entries = std::get_if<GeneralPropertyEntries>(&value->value)) {
            m_rows.emplace();
            for (const auto& [key, text] : *entries)
                m_rows->emplace_back(qs(key), qs(text));
        }
        m_unit = qs(value->unit);
        m_readOnly = value->readOnly;
        m_min = value->min;
        m_max = value->max;
        m_hasSelection = value->hasSelection;
        m_unavailable = false;
    } else if (std::holds_alternative<GeneralPropertyUnavailable>(event)) {
        m_unavailable = true;
    } else {
        m_componentPath = qs(std::get<GeneralPropertyComponentName>(event).name);
    }
    rebuild();
}

GeneralPropertyDisplay GeneralPropertyWidgetState::display() const
{
    const auto& type = property().fields().valueType;
    if (type == "proc" || type == "func")
        return GeneralPropertyDisplay::callable;
    if (type == "bool")
        return GeneralPropertyDisplay::boolean;
    if ((type == "int" || type == "float") &&
        property().fields().numericDisplay == NumericDisplayStyle::slider && m_min && m_max &&
        common::parseNumberText(m_valueText.toStdString()))
        return GeneralPropertyDisplay::slider;
    if ((type == "list" || type == "dict" || type == "struct") && m_rows)
        return GeneralPropertyDisplay::table;
    return GeneralPropertyDisplay::text;
}

bool GeneralPropertyWidgetState::isInteractive() const
{
    const auto& record = property();
    return !m_unavailable && !m_readOnly && !record.viewOnly() &&
           GeneralPropertyWidget::isKnownValueType(record.fields().valueType) &&
           record.state() == ControlWidgetState::editing;
}

QString GeneralPropertyWidgetState::title() const
{
    if (m_componentPath.isEmpty())
        return qs(property().name());
    return m_componentPath + texts::titleSeparator + qs(property().binding().bindingPath);
}

std::optional<double> GeneralPropertyWidgetState::sliderValue() const
{
    if (!m_min || !m_max)
        return std::nullopt;
    double value = 0;
    if (m_dragValue) {
        value = *m_dragValue;
    } else if (const auto parsed = common::parseNumberText(m_valueText.toStdString())) {
        value = *parsed;
    } else {
        return std::nullopt;
    }
    return std::clamp(value, *m_min, std::max(*m_min, *m_max));
}

QString GeneralPropertyWidgetState::shownText() const
{
    const auto& f = property().fields();
    QString text = display() == GeneralPropertyDisplay::slider && m_dragValue
                       ? formatSliderValue(*m_dragValue, f.valueType, f.decimalPlaces)
                       : formatNumber(m_valueText, f.valueType, f.decimalPlaces);
    if (!m_unit.isEmpty())
        text += ' ' + m_unit;
    return text;
}

void GeneralPropertyWidgetState::dragSlider(double value)
{
    if (!isInteractive())
        return;
    m_dragValue = value;
    if (m_sliderLabel)
        m_sliderLabel->setText(shownText());
}

void GeneralPropertyWidgetState::releaseSlider()
{
    if (!m_dragValue)
        return;
    const double value = *m_dragValue;
    m_dragValue.reset();
    rebuild();
    const auto& write = property().propertyCallbacks().onWriteValue;
    if (!write)
        return;
    const GeneralPropertyNumber number =
        property().fields().valueType == "int"
            ? GeneralPropertyNumber(static_cast<std::int64_t>(std::round(value)))
            : GeneralPropertyNumber(value);
    common::runDetached(write(this, number), logError);
}

void GeneralPropertyWidgetState::tapValue()
{
    if (!isInteractive())
        return;
    const auto& edit = property().propertyCallbacks().onEditValue;
    if (edit)
        common::runDetached(edit(this, m_valueText.toStdString()), logError);
}

QCoro::Task<> GeneralPropertyWidgetState::runCallable()
{
    const auto run = property().propertyCallbacks().onRunCallable;
    if (m_running || !run)
        co_return;
    clearResult();
    m_running = true;
    rebuild();
    const bool inlineResult = property().fields().callableResult == CallableResultDisplay::inline_;
    QPointer<GeneralPropertyWidgetState> self(this);
    std::optional<std::string> result;
    try {
        result =
            co_await run(this, property().fields().callableResult == CallableResultDisplay::dialog);
    } catch (...) {
        if (self) {
            m_running = false;
            rebuild();
        }
        throw;
    }
    if (!self)
        co_return;
    m_running = false;
    if (result && inlineResult)
        showResult(*result);
    rebuild();
}

void GeneralPropertyWidgetState::showResult(const std::string& text)
{
    m_holdTimer.reset();
    m_fadeTimer.reset();
    m_resultText = qs(text);
    m_resultVisible = true;
    const auto hold = property().fields().resultHoldSeconds;
    if (hold != 0)
        m_holdTimer = m_clock.startTimer(std::chrono::seconds(hold), [this] { hideResult(); });
}

void GeneralPropertyWidgetState::hideResult()
{
    m_holdTimer.reset();
    m_resultVisible = false;
    m_fadeTimer = m_clock.startTimer(kFade, [this] {
        m_fadeTimer.reset();
        if (!m_resultVisible) {
            m_resultText.reset();
            rebuild();
        }
    });
    rebuild();
}

void GeneralPropertyWidgetState::clearResult()
{
    m_holdTimer.reset();
    m_fadeTimer.reset();
    if (m_resultText || m_resultVisible) {
        m_resultText.reset();
        m_resultVisible = false;
        rebuild();
    }
}

void GeneralPropertyWidgetState::redraw()
{
    // A new record registers the same channel again; the service tells a
    // fresh request from a changed binding.
    if (isStarted() && m_initialised != record().get()) {
        m_initialised = record().get();
        const auto& initialize = property().propertyCallbacks().initializeWidgetFunction;
        if (initialize)
            initialize(m_channel, property());
    }
    rebuild();
}

void GeneralPropertyWidgetState::rebuild()
{
    delete m_card;
    m_card = nullptr;
    m_sliderLabel = nullptr;
    m_badge = nullptr;
    m_badgeOpacity = nullptr;
    m_badgeFade = nullptr;
    m_busy = nullptr;

    WidgetCardParts parts;
    parts.title = WidgetCard::titleLabel(title());
    parts.showTitle = property().showTitle();
    if (property().state() == ControlWidgetState::editing)
        parts.onSettings = [this] {
            common::runDetached(openSettings(), logError);
        };
    parts.content = buildContent();
    m_card = new WidgetCard(std::move(parts), this);
    m_card->setGeometry(rect());

    if (m_resultText) {
        m_badge = new QLabel(*m_resultText, m_card);
        m_badge->setObjectName("general_property_callable_result");
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_badge->setFont(gauges::monoFont(14, QFont::Bold));
        m_badge->setStyleSheet(
            "color: " + colorCss(QColor::fromRgba(property().fields().textColor)) +
            "; background: #8A000000; border-radius: 6px; padding: 4px 8px;");
        m_badgeOpacity = new QGraphicsOpacityEffect(m_badge);
        m_badgeOpacity->setOpacity(m_resultVisible ? 1.0 : 0.0);
        m_badge->setGraphicsEffect(m_badgeOpacity);
        m_badgeFade = new QPropertyAnimation(m_badgeOpacity, "opacity", m_badge);
        m_badgeFade->setDuration(int(kFade.count()));
        if (!m_resultVisible && m_fadeTimer) {
            m_badgeFade->setStartValue(1.0);
            m_badgeFade->setEndValue(0.0);
            m_badgeFade->start();
        }
    }
    if (m_running) {
        m_busy = new ui_kit::BusyOverlay(m_card);
        m_busy->setBusy(true);
    }
    placeOverlays();
    m_card->show();
}

void GeneralPropertyWidgetState::resizeEvent(QResizeEvent* event)
{
    ControlWidgetLiveState::resizeEvent(event);
    if (m_card)
        m_card->setGeometry(rect());
    placeOverlays();
}

void GeneralPropertyWidgetState::placeOverlays()
{
    if (!m_badge || !m_card)
        return;
    const int maxWidth = int(m_card->width() * 0.7);
    const QFontMetrics metrics(m_badge->font());
    const QString elided =
        metrics.elidedText(*m_resultText, Qt::ElideRight, std::max(0, maxWidth - 16));
    m_badge->setText(elided);
    const QSize hint = m_badge->sizeHint().boundedTo(QSize(maxWidth, m_card->height()));
    m_badge->setGeometry(m_card->width() - 12 - hint.width(), 12, hint.width(), hint.height());
    m_badge->raise();
}

QWidget* GeneralPropertyWidgetState::buildContent()
{
    const auto kind = display();
    if (kind == GeneralPropertyDisplay::callable)
        return buildCallable();
    const QColor color =
        m_unavailable ? QColor::fromRgba(kDimmed) : QColor::fromRgba(property().fields().textColor);
    const bool interactive = isInteractive();
    auto* area = new TapArea(interactive ? std::function<void()>([this] { tapValue(); })
                                         : std::function<void()>());
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    switch (kind) {
    case GeneralPropertyDisplay::boolean:
        column->addStretch();
        column->addWidget(buildBool(), 0, Qt::AlignHCenter);
        column->addStretch();
        break;
    case GeneralPropertyDisplay::slider:
        column->addWidget(buildSlider(color), 1);
        break;
    case GeneralPropertyDisplay::table:
        if (m_rows->empty()) {
            column->addStretch();
            column->addWidget(buildTable(color), 0, Qt::AlignHCenter);
            column->addStretch();
        } else {
            column->addWidget(buildTable(color), 1);
        }
        break;
    default:
        column->addWidget(buildValueText(color), 1);
        break;
    }
    if (m_unavailable) {
        auto* caption = dimmedLabel(texts::unavailable, 12);
        caption->setObjectName("general_property_unavailable");
        column->addWidget(caption);
    }
    return area;
}

QWidget* GeneralPropertyWidgetState::buildValueText(const QColor& color)
{
    const auto& f = property().fields();
    const bool chevron = f.valueIndicator == ValueIndicator::chevron &&
                         GeneralPropertyWidget::isPickerBinding(m_hasSelection, f.valueType);
    const bool decorated = f.valueDecoration != ValueDecoration::none &&
                           (f.valueType == "string" || f.valueType == "int" ||
                            f.valueType == "float" || f.valueType == "enum");
    return new FittedValue(shownText(), color, chevron,
                           decorated ? std::optional(f.valueDecoration) : std::nullopt,
                           QColor::fromRgba(f.decorationColor));
}

QWidget* GeneralPropertyWidgetState::buildTable(const QColor& color)
{
    if (m_rows->empty()) {
        auto* empty = dimmedLabel(texts::emptyTable, 24);
        empty->setObjectName("general_property_empty_table");
        return empty;
    }
    const int labelWidth = property().fields().valueType == "list" ? 28 : 96;
    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (std::size_t i = 0; i < m_rows->size(); ++i) {
        auto* row = new QWidget;
        row->setObjectName("general_property_row");
        row->setAttribute(Qt::WA_StyledBackground);
        if (i % 2 == 1)
            row->setStyleSheet("#general_property_row { background: #1AFFFFFF; }");
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 8, 4);
        auto* label = dimmedLabel((*m_rows)[i].first, 12);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setFixedWidth(labelWidth);
        auto* value = new QLabel((*m_rows)[i].second);
        value->setFont(gauges::monoFont(18));
        value->setStyleSheet("color: " + colorCss(color) + ";");
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label);
        line->addWidget(value, 1);
        list->addWidget(row);
    }
    list->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setObjectName("general_property_table");
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    rows->setStyleSheet("background: transparent;");
    return scroll;
}

QWidget* GeneralPropertyWidgetState::buildSlider(const QColor& color)
{
    const auto& f = property().fields();
    const double min = *m_min;
    const double max = std::max(*m_min, *m_max);
    const auto steps = sliderSteps(min, max, f.valueType);
    const int positions = steps.value_or(kContinuousSteps);
    const bool vertical = f.sliderAxis == SliderAxis::vertical;
    const double s = std::min(width(), height()) * 0.06;
    const double thumb = std::clamp(s, 8.0, 28.0);
    const int labelSize = int(std::clamp(s, 10.0, 24.0));

    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 4, 10, 4);
    m_sliderLabel = new QLabel(shownText());
    m_sliderLabel->setObjectName("general_property_slider_label");
    m_sliderLabel->setAlignment(Qt::AlignCenter);
    m_sliderLabel->setFont(gauges::monoFont(
        AutoFitText::fitSize(shownText(), gauges::monoFont(100, QFont::Bold),
                             QSize(std::max(1, width() - 20), std::max(1, height() / 4)), 1, 5,
                             100),
        QFont::Bold));
    m_sliderLabel->setStyleSheet("color: " + colorCss(color) + ";");
    column->addWidget(m_sliderLabel);

    auto* slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal);
    slider->setObjectName("general_property_slider");
    slider->setRange(0, positions);
    const double span = max - min;
    const double value = sliderValue().value_or(min);
    slider->setValue(span > 0 ? int(std::lround((value - min) / span * positions)) : 0);
    slider->setEnabled(isInteractive());
    const int track = std::max(2, int(thumb * 0.4));
    const int radius = int(thumb);
    const QString axis = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    const QString thickness = vertical ? QStringLiteral("width") : QStringLiteral("height");
    const QString overhang = vertical ? QString("0 -%1px").arg(radius - track / 2)
                                      : QString("-%1px 0").arg(radius - track / 2);
    slider->setStyleSheet(
        QString("QSlider::groove:%1 { background: #61FFFFFF; border-radius: %2px; %3: %4px; }"
                "QSlider::handle:%1 { background: #2196F3; border-radius: %5px; width: %6px; "
                "height: %6px; margin: %7; }"
                "QSlider::handle:%1:disabled { background: #5A5A5A; }")
            .arg(axis)
            .arg(track / 2)
            .arg(thickness)
            .arg(track)
            .arg(radius)
            .arg(2 * radius)
            .arg(overhang));
    slider->setMinimumSize(vertical ? QSize(2 * radius, 0) : QSize(0, 2 * radius));
    connect(slider, &QSlider::sliderMoved, this, [this, min, span, positions](int position) {
        dragSlider(min + span * position / positions);
    });
    connect(slider, &QSlider::sliderReleased, this, [this] { releaseSlider(); });

    const auto rangeLabel = [&](double limit) {
        auto* label = dimmedLabel(
            formatNumber(QString::number(limit, 'g', 15), f.valueType, f.decimalPlaces), labelSize);
        label->setObjectName(limit == min ? "general_property_slider_min"
                                          : "general_property_slider_max");
        return label;
    };
    if (vertical) {
        column->addWidget(rangeLabel(max));
        column->addWidget(slider, 3, Qt::AlignHCenter);
        column->addWidget(rangeLabel(min));
    } else {
        auto* row = new QHBoxLayout;
        row->addWidget(rangeLabel(min));
        row->addWidget(slider, 1);
        row->addWidget(rangeLabel(max));
        column->addStretch();
        column->addLayout(row);
        column->addStretch();
    }
    return box;
}

QWidget* GeneralPropertyWidgetState::buildBool()
{
    const bool on = m_valueText.toLower() == QLatin1String("true");
    const double h = std::clamp(std::min(width(), height()) * 0.6, 36.0, 160.0);
    const double w = std::min<double>(width(), 2 * h);
    QAbstractButton* control = nullptr;
    if (property().fields().boolDisplay == BoolDisplayStyle::checkbox) {
        auto* box = new QCheckBox;
        const int side = int(std::min(w, h));
        box->setStyleSheet(QString("QCheckBox::indicator { width: %1px; height: %1px; border: 2px "
                                   "solid #B3FFFFFF; border-radius: 4px; }"
                                   "QCheckBox::indicator:checked { background: #2196F3; }")
                               .arg(side - 4));
        control = box;
    } else {
        control = new SwitchControl;
    }
    control->setObjectName("general_property_bool_control");
    control->setCheckable(true);
    control->setChecked(on);
    control->setFixedSize(int(w), int(h));
    control->setEnabled(isInteractive());
    // The device reports the new state; nothing changes here until then.
    connect(control, &QAbstractButton::clicked, this, [this, control, on] {
        control->setChecked(on);
        tapValue();
    });
    return control;
}

QWidget* GeneralPropertyWidgetState::buildCallable()
{
    const auto& f = property().fields();
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    QString label = qs(f.buttonText);
    if (label.isEmpty())
        label = qs(f.binding.bindingPath).section('.', -1);
    auto* button = new QPushButton(label);
    button->setObjectName("general_property_callable_button");
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setEnabled(isInteractive() && !m_running);
    // The button keeps its own colours: the preview shows them as the instrument will,
    // anywhere else a button that takes no tap shows them dimmed.
    const QColor background = QColor::fromRgba(f.buttonColor);
    const QColor text = QColor::fromRgba(f.textColor);
    const bool preview = property().state() == ControlWidgetState::previewing;
    button->setStyleSheet(
        QString("QPushButton { background: %1; color: %2; border: none; border-radius: 4px; "
                "font-size: 20px; font-weight: bold; }"
                "QPushButton:disabled { background: %3; color: %4; }")
            .arg(colorCss(background), colorCss(text),
                 colorCss(preview ? background : dimmedColor(background)),
                 colorCss(preview ? text : dimmedColor(text))));
    connect(button, &QPushButton::clicked, this,
            [this] { common::runDetached(runCallable(), logError); });
    layout->addWidget(button);
    return box;
}

} // namespace instruments::detail
