#include "quorvane_m/shell/walkthrough_bubbles.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/error_log.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvanem/tooltip_overlay/tooltip_controller.h"
#include "quorvanem/ui_kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {

constexpr const char* kTextButton =
    "QPushButton { color: #2196F3; background: transparent; border: none; font-size: 15px;"
    " font-weight: 600; padding: 6px 10px; min-height: 36px; }";
constexpr const char* kFilledButton =
    "QPushButton { color: white; background: #2196F3; border: none; border-radius: 6px;"
    " font-size: 15px; font-weight: 600; padding: 6px 16px; min-height: 36px; }";

QPushButton* button(const QString& text, const char* style, QWidget* parent)
{
    auto* result = new QPushButton(text, parent);
    result->setStyleSheet(style);
    result->setCursor(Qt::PointingHandCursor);
    return result;
}

} // namespace

void turnWalkthroughOff(AppSettingsRepository& settings, LocalStorageRepository& storage)
{
    settings.walkthrough.enabled = false;
    if (!storage.writeWalkthrough(settings.walkthrough))
        logError(QStringLiteral("The walkthrough could not be stored"), QString());
}

WalkthroughBubble::WalkthroughBubble(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_text(new QLabel(text, this)),
      m_close(new QPushButton("close", this)), m_actions(new QWidget(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 10, 12);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    m_title->setStyleSheet("color: black; font-size: 16px; font-weight: bold");
    m_title->setWordWrap(true);
    head->addWidget(m_title, 1);
    m_close->setObjectName("WalkthroughClose");
    m_close->setFont(ui_kit::iconFont(22));
    m_close->setStyleSheet("color: #616161; background: transparent; border: none");
    m_close->setFixedSize(36, 36);
    m_close->setCursor(Qt::PointingHandCursor);
    head->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(head);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet("background: #E0E0E0");
    column->addWidget(divider);

    m_text->setWordWrap(true);
    m_text->setStyleSheet("color: #212121; font-size: 14px");
    column->addWidget(m_text);
    column->addWidget(m_actions);
    setMinimumWidth(260);
}

void WalkthroughBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

QString MTooltip::stepText(int index, int count)
{
    return QString::number(index + 1) + " OF " + QString::number(count);
}

MTooltip::MTooltip(tooltip_overlay::TooltipController& controller, const QString& title,
                   const QString& text, std::function<void()> onNext,
                   std::function<void()> onPrevious, AppSettingsRepository& settings,
                   LocalStorageRepository& storage, QWidget* parent)
    : WalkthroughBubble(title, text, parent), m_controller(controller),
      m_step(new QLabel(actionRow())),
      m_prev(button(AppLocalizations::tooltipPrev, kTextButton, actionRow())),
      m_next(button(AppLocalizations::tooltipNext, kFilledButton, actionRow()))
{
    setObjectName("MTooltip");
    auto* row = new QHBoxLayout(actionRow());
    row->setContentsMargins(0, 0, 0, 0);
    m_step->setStyleSheet("color: #757575; font-size: 13px; font-weight: 600");
    row->addWidget(m_step);
    row->addStretch(1);
    row->addWidget(m_prev);
    row->addWidget(m_next);

    connect(m_next, &QPushButton::clicked, this, [this, onNext = std::move(onNext)] {
        if (onNext)
            onNext();
        m_controller.next();
    });
    connect(m_prev, &QPushButton::clicked, this, [this, onPrevious = std::move(onPrevious)] {
        m_controller.previous();
        if (onPrevious)
            onPrevious();
    });
    connect(closeButton(), &QPushButton::clicked, this, [this, &settings, &storage] {
        m_controller.dismiss();
        turnWalkthroughOff(settings, storage);
    });
    connect(&controller, &tooltip_overlay::TooltipController::stepChanged, this,
            &MTooltip::refresh);
    refresh();
}

void MTooltip::refresh()
{
    const int index = std::max(m_controller.currentIndex(), 0);
    const int count = m_controller.playCount();
    m_step->setText(stepText(index, count));
    m_step->setVisible(count > 1);
    m_prev->setVisible(index > 0);
    m_next->setText(index >= count - 1 ? AppLocalizations::tooltipGotIt
                                       : AppLocalizations::tooltipNext);
}

LivePageTooltip::LivePageTooltip(const QString& title, const QString& text,
                                 std::function<void()> done, std::function<void()> close,
                                 AppSettingsRepository& settings, LocalStorageRepository& storage,
                                 QWidget* parent)
    : WalkthroughBubble(title, text, parent),
      m_gotIt(button(AppLocalizations::tooltipGotIt, kFilledButton, actionRow()))
{
    setObjectName("LivePageTooltip");
    auto* row = new QHBoxLayout(actionRow());
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(m_gotIt);
    connect(m_gotIt, &QPushButton::clicked, this, [done = std::move(done)] {
        if (done)
            done();
    });
    connect(closeButton(), &QPushButton::clicked, this,
            [&settings, &storage, close = std::move(close)] {
                turnWalkthroughOff(settings, storage);
                if (close)
                    close();
            });
}

QSize LivePageTooltip::sizeHint() const
{
    const QSize base = WalkthroughBubble::sizeHint();
    const int windowWidth = window() != this ? window()->width() : 0;
    return {windowWidth > 0 ? windowWidth * 7 / 10 : base.width(), base.height()};
}

} // namespace shell
