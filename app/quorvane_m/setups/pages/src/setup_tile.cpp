#include "quorvane_m/setups/setup_tile.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/ui_kit/spin_animation.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace setups {

namespace {

constexpr int kListPicture = 48;
constexpr int kListPictureRadius = 6;
constexpr int kCardRadius = 8;

QColor faint()
{
    return QColor::fromRgba(0x14FFFFFF);
}

QColor dimmed()
{
    return QColor::fromRgba(0x61FFFFFF);
}

QPushButton* tileMenuButton(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("more_vert"), parent);
    button->setObjectName(SetupTile::kMenuButtonName);
    button->setFont(ui_kit::iconFont(22));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"));
    return button;
}

// One line, shortened with an ellipsis when the tile is narrow.
class TileNameLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(ui_kit::colors::white);
        painter.setFont(font());
        const QString shown =
            fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        painter.drawText(contentsRect(), int(alignment()) | Qt::AlignVCenter, shown);
    }
};

} // namespace

SetupStatusChip::SetupStatusChip(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    QFont small = font();
    small.setPixelSize(11);
    small.setBold(true);
    setFont(small);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SetupStatusChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 12, metrics.height() + 4};
}

void SetupStatusChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    fill.setAlpha(40);
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(m_color, 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

SetupPictureArea::SetupPictureArea(bool grid, bool current, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_current(current)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!grid)
        setFixedSize(kListPicture, kListPicture);
}

void SetupPictureArea::setPicture(const QImage& image, bool loading)
{
    m_image = image;
    m_loading = image.isNull() && loading;
    if (m_loading && !m_spin) {
        m_spin = ui_kit::makeSpin(this, m_angle);
        m_spin->start();
    } else if (!m_loading && m_spin) {
        delete m_spin;
        m_spin = nullptr;
    }
    update();
}

void SetupPictureArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    const qreal radius = m_grid ? kCardRadius - 2 : kListPictureRadius;
    QPainterPath clip;
    clip.addRoundedRect(area, radius, radius);
    painter.setClipPath(clip);
    if (!m_image.isNull()) {
        QSizeF fitted = m_image.size();
        fitted.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2),
                            fitted);
        painter.drawImage(target, m_image);
        return;
    }
    painter.fillRect(area, faint());
    if (m_loading) {
        const qreal side = m_grid ? 24 : 18;
        const QRectF ring(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.setPen(QPen(ui_kit::colors::primary, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), -m_angle * 16, 270 * 16);
        return;
    }
    QFont glyph = ui_kit::iconFont(m_grid ? 40 : 24);
    painter.setFont(glyph);
    painter.setPen(m_current ? ui_kit::colors::primary : dimmed());
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("settings"));
}

SetupTile::SetupTile(SetupEntry entry, bool grid, Actions actions, QWidget* parent)
    : QWidget(parent), m_entry(std::move(entry)), m_grid(grid), m_actions(std::move(actions))
{
    setObjectName(kTileName);
    setCursor(Qt::PointingHandCursor);
    m_picture = new SetupPictureArea(grid, m_entry.current, this);
    auto* name = new TileNameLabel(this);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    name->setObjectName(QStringLiteral("setupTileName"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(grid ? 14 : 16);
    name->setFont(nameFont);
    name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    name->setMinimumWidth(0);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setText(m_entry.name);
    name->setToolTip(m_entry.name);

    if (m_entry.current)
        m_chips << new SetupStatusChip(shell::AppLocalizations::activeCaps, ui_kit::colors::primary,
                                       this);
    if (m_entry.readOnly)
        m_chips << new SetupStatusChip(shell::AppLocalizations::readOnly, ui_kit::colors::orange,
                                       this);
    if (m_actions.menu) {
        m_menu = tileMenuButton(this);
        connect(m_menu, &QPushButton::clicked, this, [this] { m_actions.menu(); });
    }

    if (grid) {
        // The picture fills the card above the name; labels and menu lie over it.
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(2, 2, 2, 6);
        column->setSpacing(4);
        column->addWidget(m_picture, 1);
        name->setAlignment(Qt::AlignHCenter);
        column->addWidget(name);
        auto* overlay = new QWidget(this);
        m_overlay = overlay;
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents, m_menu == nullptr);
        auto* top = new QHBoxLayout(overlay);
        top->setContentsMargins(4, 4, 0, 0);
        top->setSpacing(4);
        for (auto* chip : m_chips)
            top->addWidget(chip, 0, Qt::AlignTop);
        top->addStretch(1);
        if (m_menu)
            top->addWidget(m_menu, 0, Qt::AlignTop);
        overlay->setObjectName(QStringLiteral("setupTileOverlay"));
        overlay->setStyleSheet(QStringLiteral("background: transparent;"));
        overlay->setFixedHeight(ui_kit::kTouchTarget + 4);
        overlay->raise();
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(16);
        row->addWidget(m_picture, 0, Qt::AlignVCenter);
        auto* text = new QVBoxLayout;
        text->setSpacing(4);
        text->addWidget(name);
        if (!m_chips.isEmpty()) {
            auto* labels = new QHBoxLayout;
            labels->setSpacing(6);
            for (auto* chip : m_chips)
                labels->addWidget(chip);
            labels->addStretch(1);
            text->addLayout(labels);
        }
        row->addLayout(text, 1);
        if (m_menu)
            row->addWidget(m_menu, 0, Qt::AlignVCenter);
        setMinimumHeight(ui_kit::kTouchTarget + 16);
    }
}

void SetupTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The labels and the menu lie over the picture's top edge.
    if (m_overlay)
        m_overlay->setGeometry(0, 0, width(), m_overlay->height());
}

void SetupTile::setPicture(const QImage& image, bool loading)
{
    m_picture->setPicture(image, loading);
}

bool SetupTile::showsPicture() const
{
    return m_picture->hasImage();
}

bool SetupTile::showsSpinner() const
{
    return m_picture->isLoading();
}

QStringList SetupTile::statusTexts() const
{
    QStringList texts;
    for (const auto* chip : m_chips)
        texts << chip->text();
    return texts;
}

void SetupTile::paintEvent(QPaintEvent*)
{
    if (!m_grid)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setBrush(ui_kit::colors::card);
    if (m_entry.current)
        painter.setPen(QPen(ui_kit::colors::primary, 2));
    else
        painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(card, kCardRadius, kCardRadius);
}

void SetupTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_actions.open) {
        event->accept();
        m_actions.open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace setups
