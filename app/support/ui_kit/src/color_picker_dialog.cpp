#include "quorvanem/ui_kit/color_picker_dialog.h"

#include "quorvanem/ui_kit/dialog_button.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace ui_kit {

// Saturation runs left to right, value bottom to top, at the panel's hue.
class ColorPickerPanel::Square : public QWidget
{
public:
    explicit Square(ColorPickerPanel* panel) : QWidget(panel), m_panel(panel)
    {
        setObjectName("colorPickerSquare");
        setFixedSize(kWidth, 200);
        setCursor(Qt::CrossCursor);
    }

    void setHsv(int hue, int saturation, int value)
    {
        m_hue = hue;
        m_saturation = saturation;
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        QLinearGradient across(area.topLeft(), area.topRight());
        across.setColorAt(0, Qt::white);
        across.setColorAt(1, QColor::fromHsv(m_hue, 255, 255));
        painter.fillRect(area, across);
        QLinearGradient down(area.topLeft(), area.bottomLeft());
        down.setColorAt(0, QColor(0, 0, 0, 0));
        down.setColorAt(1, Qt::black);
        painter.fillRect(area, down);
        const QPointF mark(m_saturation / 255.0 * (width() - 1),
                           (255 - m_value) / 255.0 * (height() - 1));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(mark, 7, 7);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawEllipse(mark, 9, 9);
    }
    void mousePressEvent(QMouseEvent* event) override { pick(event->position()); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            pick(event->position());
    }

private:
    void pick(const QPointF& at)
    {
        const double x = std::clamp(at.x() / std::max(1, width() - 1), 0.0, 1.0);
        const double y = std::clamp(at.y() / std::max(1, height() - 1), 0.0, 1.0);
        const QColor current = m_panel->color();
        m_panel->setColor(QColor::fromHsv(m_hue, static_cast<int>(std::lround(x * 255)),
                                          static_cast<int>(std::lround((1 - y) * 255)),
                                          current.alpha()));
    }

    ColorPickerPanel* m_panel;
    int m_hue = 0;
    int m_saturation = 0;
    int m_value = 0;
};

namespace {

QSlider* pickerSlider(const QString& name, int maximum, const QString& groove, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(0, maximum);
    slider->setFixedWidth(ColorPickerPanel::kWidth);
    slider->setMinimumHeight(32);
    slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 14px; "
                                         "border-radius: 7px; background: %1; }"
                                         "QSlider::handle:horizontal { width: 22px; margin: -5px "
                                         "0; border-radius: 11px; background: white; "
                                         "border: 1px solid #555; }")
                              .arg(groove));
    return slider;
}

QString hueGroove()
{
    QStringList stops;
    for (int step = 0; step <= 6; ++step)
        stops << QStringLiteral("stop:%1 %2")
                     .arg(step / 6.0)
                     .arg(QColor::fromHsv((step * 60) % 360, 255, 255).name());
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, %1)").arg(stops.join(", "));
}

int percent(double fraction)
{
    return static_cast<int>(std::lround(fraction * 100));
}

} // namespace

ColorPickerPanel::ColorPickerPanel(const QColor& initial, bool withOpacity, QWidget* parent)
    : QWidget(parent), m_square(new Square(this)),
      m_hue(pickerSlider("colorPickerHue", 359, hueGroove(), this)), m_swatch(new QLabel(this)),
      m_readout(new QLabel(this))
{
    setObjectName("colorPickerPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_square);
    column->addWidget(m_hue);
    if (withOpacity) {
        m_opacity =
            pickerSlider("colorPickerOpacity", 255,
                         QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #00FFFFFF, "
                                        "stop:1 #FFFFFFFF)"),
                         this);
        column->addWidget(m_opacity);
    }
    auto* line = new QHBoxLayout;
    m_swatch->setFixedSize(40, 40);
    m_readout->setObjectName("colorPickerReadout");
    m_readout->setStyleSheet(
        QStringLiteral("color: white; background: transparent; font-size: 13px;"));
    line->addWidget(m_swatch);
    line->addWidget(m_readout, 1);
    column->addLayout(line);

    connect(m_hue, &QSlider::valueChanged, this, [this](int hue) {
        if (m_applying)
            return;
        m_hueDegrees = hue;
        setColor(QColor::fromHsv(hue, m_color.hsvSaturation(), m_color.value(), m_color.alpha()));
    });
    if (m_opacity)
        connect(m_opacity, &QSlider::valueChanged, this, [this](int alpha) {
            if (m_applying)
                return;
            QColor next = m_color;
            next.setAlpha(alpha);
            setColor(next);
        });
    apply(initial.isValid() ? initial : QColor(Qt::white), false);
}

void ColorPickerPanel::setColor(const QColor& color)
{
    if (!color.isValid() || color.rgba() == m_color.rgba())
        return;
    apply(color, true);
}

void ColorPickerPanel::apply(const QColor& color, bool announce)
{
    m_color = color;
    if (color.hsvHue() >= 0)
        m_hueDegrees = color.hsvHue();
    m_applying = true;
    m_hue->setValue(m_hueDegrees);
    if (m_opacity)
        m_opacity->setValue(color.alpha());
    m_applying = false;
    m_square->setHsv(m_hueDegrees, color.hsvSaturation(), color.value());
    m_swatch->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #777; "
                                           "border-radius: 20px;")
                                .arg(color.name(QColor::HexArgb)));
    m_readout->setText(rgbText() + "\n" + hsvText() + "\n" + hslText());
    if (announce)
        emit colorChanged(m_color);
}

QString ColorPickerPanel::rgbText() const
{
    return QStringLiteral("RGB %1, %2, %3")
        .arg(m_color.red())
        .arg(m_color.green())
        .arg(m_color.blue());
}

QString ColorPickerPanel::hsvText() const
{
    return QStringLiteral("HSV %1°, %2%, %3%")
        .arg(m_hueDegrees)
        .arg(percent(m_color.hsvSaturationF()))
        .arg(percent(m_color.valueF()));
}

QString ColorPickerPanel::hslText() const
{
    return QStringLiteral("HSL %1°, %2%, %3%")
        .arg(m_hueDegrees)
        .arg(percent(m_color.hslSaturationF()))
        .arg(percent(m_color.lightnessF()));
}

QCoro::Task<std::optional<bool>> showColorPickerNotification(
    QPointer<QWidget> screen, QColor current, std::function<void(QColor)> onColorChanged,
    std::function<void()> onConfirm, bool showAutoIncrement, ColorPickerTexts texts)
{
    if (!screen)
        co_return std::nullopt;
    auto* card = new QWidget;
    card->setObjectName(kColorPickerCardName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                            .arg(kColorPickerCardName, colors::card.name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    auto* title = new QLabel(texts.title, card);
    title->setStyleSheet(QStringLiteral(
        "color: white; background: transparent; font-size: 20px; font-weight: 600;"));
    column->addWidget(title);
    auto* panel = new ColorPickerPanel(current, !showAutoIncrement, card);
    column->addWidget(panel, 0, Qt::AlignHCenter);
    QCheckBox* autoIncrement = nullptr;
    if (showAutoIncrement) {
        autoIncrement = new QCheckBox(texts.autoIncrement, card);
        autoIncrement->setObjectName(kColorPickerAutoIncrementName);
        autoIncrement->setChecked(true);
        autoIncrement->setMinimumHeight(kTouchTarget);
        autoIncrement->setStyleSheet(QStringLiteral(
            "QCheckBox { color: white; background: transparent; font-size: 16px; }"));
        column->addWidget(autoIncrement);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = dialogButton(texts.cancel, kColorPickerCancelName, card);
    auto* change = dialogButton(texts.change, kColorPickerConfirmName, card);
    buttons->addWidget(cancel);
    buttons->addWidget(change);
    column->addLayout(buttons);

    // The callbacks outlive the card's connections only inside this frame.
    auto changed = std::make_shared<std::function<void(QColor)>>(std::move(onColorChanged));
    QObject::connect(panel, &ColorPickerPanel::colorChanged, card, [changed](const QColor& color) {
        if (*changed)
            (*changed)(color);
    });
    auto* overlay = OverlayDialog::open(screen->window(), card, false);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->cancel(); });
    QObject::connect(change, &QPushButton::clicked, overlay, [overlay, autoIncrement] {
        overlay->finish(autoIncrement ? autoIncrement->isChecked() : true);
    });
    const QVariant answer = co_await overlay->result();
    if (!answer.isValid()) {
        if (*changed)
            (*changed)(current);
        co_return std::nullopt;
    }
    if (onConfirm)
        onConfirm();
    co_return answer.toBool();
}

} // namespace ui_kit
