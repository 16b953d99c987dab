#include "quorvane_m/live_views/add_widget_sheet.h"

#include "live_texts.h"
#include "quorvane_m/connection/opendaq_device_repository.h"
#include "quorvane_m/live_views/new_instruments.h"
#include "quorvane_m/property_picker/property_picker_page.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/signals/signals_repository.h"
#include "quorvane_m/signals_page/signals_page.h"
#include "quorvane_m/widget_settings/vector_scope_roles.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace live_views {

namespace {

constexpr int kTitleHeight = 50;
constexpr int kTitleRadius = 20;
constexpr int kIconSize = 32;

struct RowLook
{
    QString label;
    // A drawn picture's asset name, or a glyph of the icon font.
    QString asset;
    QString glyph;
};

RowLook lookOf(AddWidgetRow row)
{
    switch (row) {
    case AddWidgetRow::digitalMeter:
        return {Texts::digitalMeterRow, QStringLiteral("images/display.png"), {}};
    case AddWidgetRow::analogMeter:
        return {Texts::analogMeterRow, QStringLiteral("images/speed.png"), {}};
    case AddWidgetRow::recorder:
        return {Texts::recorderRow, QStringLiteral("images/combo-chart.png"), {}};
    case AddWidgetRow::fft:
        return {Texts::fftRow, QStringLiteral("images/fft.png"), {}};
    case AddWidgetRow::map:
        return {Texts::mapRow, {}, QStringLiteral("map")};
    case AddWidgetRow::bar:
        return {Texts::barRow, QStringLiteral("images/bar.png"), {}};
    case AddWidgetRow::vectorScope:
        return {Texts::vectorScopeRow, {}, QStringLiteral("radar")};
    case AddWidgetRow::recorder2d:
        return {Texts::recorder2dRow, {}, QStringLiteral("show_chart")};
    case AddWidgetRow::button:
        return {Texts::buttonRow, {}, QStringLiteral("smart_button")};
    case AddWidgetRow::led:
        return {Texts::ledRow, {}, QStringLiteral("lightbulb")};
    case AddWidgetRow::image:
        return {Texts::imageRow, {}, QStringLiteral("image")};
    case AddWidgetRow::generalProperty:
        return {Texts::generalPropertyRow, {}, QStringLiteral("tune")};
    }
    return {};
}

// One row: the icon, a gap and the label; a tap runs the action.
class AddWidgetRowTile : public QWidget
{
public:
    AddWidgetRowTile(const RowLook& look, std::function<void()> action, QWidget* parent)
        : QWidget(parent), m_action(std::move(action))
    {
        setObjectName(QStringLiteral("addWidgetRow_") + look.label);
        setMinimumHeight(ui_kit::kTouchTarget + 8);
        setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(16, 4, 16, 4);
        line->setSpacing(16);
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("addWidgetRowIcon"));
        icon->setFixedSize(kIconSize, kIconSize);
        icon->setAlignment(Qt::AlignCenter);
        if (!look.asset.isEmpty()) {
            icon->setPixmap(rowPicture(look.asset, kIconSize));
        } else {
            icon->setText(look.glyph);
            icon->setFont(ui_kit::iconFont(kIconSize - 4));
            icon->setStyleSheet(QStringLiteral("color: white;"));
        }
        auto* label = new QLabel(look.label, this);
        label->setObjectName(QStringLiteral("addWidgetRowLabel"));
        QFont font = label->font();
        font.setPixelSize(16);
        font.setBold(true);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: white;"));
        line->addWidget(icon);
        line->addWidget(label, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
};

void drawDisplay(QPainter& painter, double s)
{
    painter.setPen(QPen(ui_kit::colors::white, s * 0.06));
    painter.setBrush(QColor(0xFF263238));
    painter.drawRoundedRect(QRectF(s * 0.06, s * 0.2, s * 0.88, s * 0.6), s * 0.08, s * 0.08);
    QFont font(ui_kit::textFontFamily());
    font.setPixelSize(static_cast<int>(s * 0.38));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0xFF69F0AE));
    painter.drawText(QRectF(0, s * 0.2, s, s * 0.6), Qt::AlignCenter, QStringLiteral("8.8"));
}

void drawSpeed(QPainter& painter, double s)
{
    const QRectF dial(s * 0.08, s * 0.16, s * 0.84, s * 0.84);
    painter.setPen(QPen(ui_kit::colors::white, s * 0.08, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(dial, 200 * 16, -220 * 16);
    painter.setPen(QPen(QColor(0xFFFF7043), s * 0.08, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(dial, 20 * 16, -40 * 16);
    painter.setPen(QPen(ui_kit::colors::white, s * 0.07, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre = dial.center();
    painter.drawLine(centre, QPointF(centre.x() + s * 0.26, centre.y() - s * 0.2));
    painter.setBrush(ui_kit::colors::white);
    painter.drawEllipse(centre, s * 0.06, s * 0.06);
}

void drawComboChart(QPainter& painter, double s)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_kit::colors::blue);
    const double heights[] = {0.35, 0.55, 0.3, 0.7};
    for (int i = 0; i < 4; ++i)
        painter.drawRect(
            QRectF(s * (0.1 + i * 0.21), s * (0.9 - heights[i]), s * 0.14, s * heights[i]));
    painter.setPen(QPen(QColor(0xFFFFCA28), s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath line;
    line.moveTo(s * 0.12, s * 0.45);
    line.lineTo(s * 0.38, s * 0.25);
    line.lineTo(s * 0.6, s * 0.42);
    line.lineTo(s * 0.9, s * 0.12);
    painter.drawPath(line);
}

void drawFft(QPainter& painter, double s)
{
    painter.setPen(QPen(ui_kit::colors::white, s * 0.05));
    painter.drawLine(QPointF(s * 0.08, s * 0.92), QPointF(s * 0.94, s * 0.92));
    painter.drawLine(QPointF(s * 0.08, s * 0.92), QPointF(s * 0.08, s * 0.08));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF26C6DA));
    const double heights[] = {0.75, 0.4, 0.55, 0.22, 0.3, 0.12};
    for (int i = 0; i < 6; ++i)
        painter.drawRect(
            QRectF(s * (0.16 + i * 0.13), s * (0.88 - heights[i]), s * 0.08, s * heights[i]));
}

void drawBar(QPainter& painter, double s)
{
    painter.setPen(QPen(ui_kit::colors::white, s * 0.05));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(s * 0.06, s * 0.34, s * 0.88, s * 0.32), s * 0.06, s * 0.06);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_kit::colors::green);
    painter.drawRoundedRect(QRectF(s * 0.1, s * 0.38, s * 0.55, s * 0.24), s * 0.04, s * 0.04);
    painter.setPen(QPen(ui_kit::colors::white, s * 0.04));
    for (int i = 0; i <= 4; ++i) {
        const double x = s * (0.1 + i * 0.2);
        painter.drawLine(QPointF(x, s * 0.74), QPointF(x, s * 0.84));
    }
}

QPointer<QWidget> stackScreen(QPointer<QWidget> screen)
{
    return screen;
}

std::vector<common::SignalInfo> toVector(const QList<common::SignalInfo>& list)
{
    return {list.begin(), list.end()};
}

// The signal picker as the row asks for it; none when the page went without an answer.
QCoro::Task<std::optional<std::vector<common::SignalInfo>>>
pickSignals(QPointer<QWidget> screen, signals_feature::SignalsBloc& bloc,
            signals_page::SignalsPageOptions options)
{
    auto* stack = screen ? ui_kit::NavigationStack::rootOf(screen) : nullptr;
    if (!stack)
        co_return std::nullopt;
    const auto chosen = co_await signals_page::SignalsPage::open(*stack, bloc, std::move(options));
    if (!chosen)
        co_return std::nullopt;
    co_return toVector(*chosen);
}

// Why the 2D recorder's picker lists nothing on a device without array signals.
const QString kNoArraySignals = QStringLiteral(
    "This device has no array signals: the 2D recorder draws signals whose samples are arrays.");

signals_page::SignalsPageOptions scalarPicker(int maximum)
{
    signals_page::SignalsPageOptions options;
    options.maximum = maximum;
    options.filterDimension = 0;
    return options;
}

} // namespace

const std::vector<AddWidgetRow>& addWidgetRows()
{
    static const std::vector<AddWidgetRow> rows{
        AddWidgetRow::digitalMeter, AddWidgetRow::analogMeter, AddWidgetRow::recorder,
        AddWidgetRow::fft,          AddWidgetRow::map,         AddWidgetRow::bar,
        AddWidgetRow::vectorScope,  AddWidgetRow::recorder2d,  AddWidgetRow::button,
        AddWidgetRow::led,          AddWidgetRow::image,       AddWidgetRow::generalProperty};
    return rows;
}

QString addWidgetRowLabel(AddWidgetRow row)
{
    return lookOf(row).label;
}

QPixmap rowPicture(const QString& asset, int size)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    if (asset == QLatin1String("images/display.png"))
        drawDisplay(painter, s);
    else if (asset == QLatin1String("images/speed.png"))
        drawSpeed(painter, s);
    else if (asset == QLatin1String("images/combo-chart.png"))
        drawComboChart(painter, s);
    else if (asset == QLatin1String("images/fft.png"))
        drawFft(painter, s);
    else if (asset == QLatin1String("images/bar.png"))
        drawBar(painter, s);
    return pixmap;
}

AddWidgetSheet::AddWidgetSheet(std::function<void(AddWidgetRow)> onRow, int listHeight,
                               QWidget* parent)
    : QWidget(parent), m_titleBar(new QWidget(this))
{
    setObjectName(QStringLiteral("AddWidgetSheet"));
    // The sheet paints itself: the overlay's default style would round every corner.
    setStyleSheet(QStringLiteral("#AddWidgetSheet { background: transparent; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar->setObjectName(QStringLiteral("AddWidgetSheetTitle"));
    m_titleBar->setFixedHeight(kTitleHeight);
    auto* titleRow = new QHBoxLayout(m_titleBar);
    auto* title = new QLabel(Texts::addNewWidget, m_titleBar);
    title->setObjectName(QStringLiteral("AddWidgetSheetTitleText"));
    QFont font = title->font();
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    title->setAlignment(Qt::AlignCenter);
    titleRow->addWidget(title);
    column->addWidget(m_titleBar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("AddWidgetSheetList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(listHeight);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: %1; }").arg(ui_kit::colors::surface.name()));
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("AddWidgetSheetRows"));
    rows->setStyleSheet(QStringLiteral("#AddWidgetSheetRows { background: %1; }")
                            .arg(ui_kit::colors::surface.name()));
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 4, 0, 4);
    rowColumn->setSpacing(0);
    for (AddWidgetRow kind : addWidgetRows()) {
        auto* tile = new AddWidgetRowTile(
            lookOf(kind), [onRow, kind] { onRow(kind); }, rows);
        rowColumn->addWidget(tile);
        m_rows[kind] = tile;
    }
    rowColumn->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll);
}

QWidget* AddWidgetSheet::row(AddWidgetRow kind) const
{
    const auto found = m_rows.find(kind);
    return found == m_rows.end() ? nullptr : found->second;
}

void AddWidgetSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_kit::colors::surface);
    painter.drawRect(QRectF(0, kTitleHeight, width(), height() - kTitleHeight));
    // The title bar: top corners rounded, its lower edge straight.
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, 0, width(), kTitleHeight + kTitleRadius), kTitleRadius,
                       kTitleRadius);
    painter.setClipRect(QRect(0, 0, width(), kTitleHeight));
    painter.setBrush(ui_kit::colors::primary);
    painter.drawPath(bar);
}

ui_kit::BottomSheet* addNewWidgetBottomSheet(QWidget* screen, int pageIndex, LiveDeps deps)
{
    if (!screen)
        return nullptr;
    QWidget* host = screen->window();
    auto sheetRef = std::make_shared<QPointer<ui_kit::BottomSheet>>();
    QPointer<QWidget> guard(screen);
    auto* content = new AddWidgetSheet(
        [sheetRef, guard, pageIndex, deps](AddWidgetRow row) {
            if (*sheetRef)
                (*sheetRef)->finish();
            shell::fireAndForget(runAddWidgetRow(guard, pageIndex, row, deps));
        },
        std::max(ui_kit::kTouchTarget * 2, host->height() / 3));
    auto* sheet = ui_kit::BottomSheet::open(host, content);
    *sheetRef = sheet;
    return sheet;
}

QCoro::Task<> runAddWidgetRow(QPointer<QWidget> screen, int pageIndex, AddWidgetRow row,
                              LiveDeps deps)
{
    QPointer<ViewsCubit> views(&deps.views);
    const auto readerDeps = deps.views.deps();
    const auto add = [views, pageIndex](instruments::ControlWidgetRecord instrument) {
        if (views && instrument)
            shell::fireAndForget(views->addWidgetToView(pageIndex, std::move(instrument)));
    };
    const auto signalsRow = [&](signals_page::SignalsPageOptions options)
        -> QCoro::Task<std::optional<std::vector<common::SignalInfo>>> {
        return pickSignals(stackScreen(screen), deps.signalsBloc, std::move(options));
    };
    switch (row) {
    case AddWidgetRow::digitalMeter: {
        const auto chosen = co_await signalsRow(scalarPicker(10000));
        if (chosen && !chosen->empty())
            add(newDigitalMeter(readerDeps, pageIndex, *chosen));
        break;
    }
    case AddWidgetRow::analogMeter: {
        const auto chosen = co_await signalsRow(scalarPicker(1));
        if (chosen && !chosen->empty())
            add(newAnalogMeter(readerDeps, pageIndex, *chosen));
        break;
    }
    case AddWidgetRow::recorder: {
        const auto chosen = co_await signalsRow(scalarPicker(4));
        if (chosen && !chosen->empty()) {
            const auto* catalogue = readerDeps.signalCatalogue;
            add(newRecorder(readerDeps, pageIndex, *chosen,
                            catalogue ? catalogue->signalList() : SignalList{}));
        }
        break;
    }
    case AddWidgetRow::fft: {
        // The FFT block transforms real numbers only.
        auto options = scalarPicker(1);
        options.numericOnly = true;
        const auto chosen = co_await signalsRow(std::move(options));
        if (chosen && !chosen->empty())
            add(newFft(readerDeps, pageIndex, *chosen));
        break;
    }
    case AddWidgetRow::map: {
        signals_page::SignalsPageOptions options;
        options.maximum = 4;
        options.gpsOnly = true;
        const auto chosen = co_await signalsRow(std::move(options));
        if (chosen && !chosen->empty())
            add(newMap(readerDeps, pageIndex, *chosen));
        break;
    }
    case AddWidgetRow::bar: {
        const auto chosen = co_await signalsRow(scalarPicker(1));
        if (chosen && !chosen->empty())
            add(newBar(readerDeps, pageIndex, *chosen));
        break;
    }
    case AddWidgetRow::vectorScope: {
        auto options = scalarPicker(10000);
        options.minSelectedSignals = 3;
        options.prioritizeTag = "VectorScope";
        options.taggedSortComparator = &widget_settings::vectorScopeSignalLess;
        const auto chosen = co_await signalsRow(std::move(options));
        if (chosen)
            add(newVectorScope(readerDeps, pageIndex, *chosen));
        break;
    }
    case AddWidgetRow::recorder2d: {
        auto options = scalarPicker(1);
        options.filterDimension = 1;
        options.emptyText = kNoArraySignals;
        const auto chosen = co_await signalsRow(std::move(options));
        if (chosen && !chosen->empty())
            add(newRecorder2D(readerDeps, pageIndex, *chosen));
        break;
    }
    case AddWidgetRow::button: {
        // A button needs the device for its view-only flag.
        if (const auto device = deps.devices.device())
            add(newButton(readerDeps, pageIndex, *device));
        break;
    }
    case AddWidgetRow::led: {
        const auto chosen = co_await signalsRow(scalarPicker(10000));
        if (chosen && !chosen->empty())
            add(newLed(readerDeps, pageIndex, *chosen));
        break;
    }
    case AddWidgetRow::image: {
        if (!deps.hooks.showImageGalleryBottomSheet || !screen)
            break;
        const auto path = co_await deps.hooks.showImageGalleryBottomSheet(screen);
        if (path && !path->isEmpty())
            add(newImage(readerDeps, pageIndex, *path));
        break;
    }
    case AddWidgetRow::generalProperty: {
        auto* stack = screen ? ui_kit::NavigationStack::rootOf(screen) : nullptr;
        if (!stack)
            break;
        const auto pick =
            co_await property_picker::PropertyPickerPage::open(*stack, deps.repository);
        if (!pick)
            break;
        if (const auto device = deps.devices.device())
            add(newGeneralProperty(readerDeps, pageIndex, *pick, *device));
        break;
    }
    }
}

} // namespace live_views
