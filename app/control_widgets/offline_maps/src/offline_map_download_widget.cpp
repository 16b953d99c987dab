/*
 * Builds the download page and keeps its map, zoom range, estimate and progress panel in step.
 * Camera moves and zoom changes go through refreshBounds, which counts tiles, and then
 * refreshIdlePanel, which redraws from the stored values. Starting a download sets the active
 * store; from then on the manager's entriesChanged signal drives rebuildPanel, which picks the
 * panel from that store's entry. The button actions only ask the manager and do not wait for its
 * answer. Coroutines may outlast the page, so nothing may touch its members after a wait without
 * checking that it still exists.
 */
#include "quorvane/map/offline_map_download_widget.h"

#include "quorvane/map/cached_tile_provider.h"
#include "quorvane/map/map_settings.h"
#include "quorvane/map/map_view.h"
#include "quorvane/map/offline_format.h"
#include "quorvane/map/offline_maps_texts.h"
#include "quorvane/map/scale_layer.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace map {

namespace {

namespace dtexts = offline_texts;

constexpr int kSearchMargin = 12;
constexpr int kSearchMaxWidth = 600;

// The stored exception has to be thrown again before its type and message can be read. This is the
// error handler for the page's detached coroutines, which have no caller to report to.
void logDownloadPageError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        qWarning("Download page: %s", failure.what());
    } catch (...) {
        qWarning("Download page: unknown error");
    }
}

// The frame around the region that will be downloaded; touches pass through.
class RegionFrame : public QWidget
{
public:
    explicit RegionFrame(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(ui_kit::colors::primary, 3));
        // A 3 pixel pen paints 1.5 pixels to each side of its line. Moving the rectangle in by 1.5
        // keeps the whole stroke inside the widget, where half of it would otherwise be cut off.
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
};

// Only the filled style defines a disabled look. The outlined one has none, so a button that can
// be disabled, as the download button can, should be a filled one.
QPushButton* panelButton(const QString& text, const QColor& color, bool filled, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // The visible text doubles as the object name, so a lookup by name has to use the same text
    // constant.
    button->setObjectName(text);
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        filled ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                "border-radius: 6px; font-size: 15px; font-weight: 600; } "
                                "QPushButton:disabled { background: #3A3A3A; color: #8A8A8A; }")
                     .arg(color.name())
               : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px "
                                "solid %1; border-radius: 6px; font-size: 15px; "
                                "font-weight: 600; }")
                     .arg(color.name()));
    return button;
}

QLabel* panelLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

QProgressBar* panelBar(double fraction, const QColor& color, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("progress"));
    bar->setRange(0, 1000);
    // The bar counts in thousandths, finer than whole percent: 0.4567 becomes 457. The clamp holds
    // the value in range, because progressFraction can exceed 1 when more tiles are done than the
    // total says.
    bar->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(10);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #3A3A3A; border: none; "
                                      "border-radius: 5px; } QProgressBar::chunk { background: "
                                      "%1; border-radius: 5px; }")
                           .arg(color.name()));
    return bar;
}

} // namespace

OfflineMapDownloadWidget::OfflineMapDownloadWidget(OfflineMapDownloadDependencies dependencies,
                                                   QWidget* parent)
    : QWidget(parent), m_deps(std::move(dependencies))
{
    setObjectName(QStringLiteral("OfflineMapDownloadWidget"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#OfflineMapDownloadWidget { background: %1; }")
                      .arg(ui_kit::colors::background.name()));
    // The range reaches two levels to each side of the rounded start zoom. A start of 10 gives 8
    // to 12; 18.6 rounds to 19 and gives 17 to 19; 1 gives 1 to 3. The upper bound is clamped
    // against m_minZoom, so the range cannot be reversed.
    const int z0 = static_cast<int>(std::lround(m_deps.startZoom));
    m_minZoom = std::clamp(z0 - 2, 1, 18);
    m_maxZoom = std::clamp(z0 + 2, m_minZoom, kDownloadMaxZoom);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("downloadBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#downloadBar { background: rgba(0, 0, 0, 180); }"));
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 12, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("back"));
    back->setText(QStringLiteral("arrow_back"));
    back->setFont(ui_kit::iconFont(24));
    back->setAutoRaise(true);
    back->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; }"));
    back->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    // Without a navigation stack around the page, the button does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* stack = ui_kit::NavigationStack::of(this))
            stack->pop();
    });
    barRow->addWidget(back);
    barRow->addWidget(panelLabel(dtexts::downloadOfflineMap,
                                 QStringLiteral("color: white; font-size: 20px;"), bar));
    barRow->addStretch(1);
    page->addWidget(bar);

    page->addWidget(buildMapArea(), 1);

    // The idle panel stays in this stack for the life of the page, so a typed name and the chosen
    // range survive a download. Progress panels are added and removed beside it.
    m_panels = new QStackedWidget(this);
    m_idlePanel = buildIdlePanel();
    m_panels->addWidget(m_idlePanel);
    page->addWidget(m_panels);

    // The signal is not tied to one store, so rebuildPanel also runs for downloads this page did
    // not start. It looks up the active store itself and returns early if nothing shown has
    // changed.
    connect(&m_deps.downloads, &DownloadManager::entriesChanged, this, [this] { rebuildPanel(); });
    // Runs without being awaited, since a constructor cannot wait. The page is usable meanwhile,
    // and the name check takes effect once the list arrives.
    common::runDetached(loadExistingStoreNames(), logDownloadPageError);
    refreshIdlePanel();
}

// The order matters. Child widgets left to the QWidget base would be deleted only after the
// members, when the tile provider the map view refers to is already gone. So the map area is
// deleted here by hand, before the provider.
OfflineMapDownloadWidget::~OfflineMapDownloadWidget()
{
    if (m_placeSearch)
        m_placeSearch->close();
    // The view goes first: it paints through the provider.
    delete m_mapArea;
    // placeOverlays tests this pointer, so a late resize finds no map area and returns.
    m_mapArea = nullptr;
    // Disposed of only now that no view can ask it for tiles any more.
    if (m_browseTileProvider)
        m_browseTileProvider->dispose();
}

// Creates the map and the widgets lying over it, as children of one area without a layout;
// placeOverlays gives them their positions. The tile provider has to exist first because the view
// is constructed on a reference to it.
QWidget* OfflineMapDownloadWidget::buildMapArea()
{
    m_mapArea = new QWidget(this);
    m_mapArea->setObjectName(QStringLiteral("mapArea"));
    m_browseTileProvider = std::make_unique<CachedTileProvider>(
        mapSettings().tileUrlTemplate, m_deps.userAgentPackageName, m_deps.cache);
    MapViewOptions options;
    options.maxZoom = kDownloadMaxZoom;
    m_map = new MapView(*m_browseTileProvider, options, {m_deps.startCenter, m_deps.startZoom, 0.0},
                        m_mapArea);
    m_map->setObjectName(QStringLiteral("downloadMap"));
    // The first bounds come with this signal or the next. Until bounds have arrived, the download
    // button stays disabled.
    connect(m_map, &MapView::ready, this, [this] { refreshBounds(); });
    connect(m_map, &MapView::cameraChanged, this, [this] { refreshBounds(); });
    connect(m_map, &MapView::tileFailed, this, &logTileFailure);
    ScaleLayerPluginOption scaleOptions;
    m_scale = new ScaleLayerWidget(scaleOptions, m_mapArea);
    // The scale asks for the camera through this function instead of keeping a copy, so repainting
    // it is enough to show a new zoom.
    m_scale->setCameraSource([this] { return m_map->scaleCamera(); });
    // QWidget::update has several overloads; qOverload<> picks the one without arguments, which
    // repaints the whole widget.
    connect(m_map, &MapView::cameraChanged, m_scale, qOverload<>(&QWidget::update));
    m_frame = new RegionFrame(m_mapArea);

    // The place search over the map.
    m_searchClient = std::make_unique<PlaceSearchClient>(mapSettings().placeSearchBaseUrl,
                                                         m_deps.userAgentPackageName);
    // Works on a reference to the client made just before it, so the client must not be replaced
    // while this object lives.
    m_placeSearch = std::make_unique<PlaceSearchCubit>(*m_searchClient);
    m_searchBox = new QWidget(m_mapArea);
    m_searchBox->setObjectName(QStringLiteral("placeSearchBox"));
    m_searchBox->setAttribute(Qt::WA_StyledBackground);
    m_searchBox->setStyleSheet(
        QStringLiteral("#placeSearchBox { background: #202020; border-radius: 10px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(m_searchBox);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 120));
    m_searchBox->setGraphicsEffect(shadow);
    auto* searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(10, 0, 4, 0);
    auto* glyph = new QLabel(QStringLiteral("search"), m_searchBox);
    glyph->setFont(ui_kit::iconFont(20));
    glyph->setStyleSheet(QStringLiteral("color: #BDBDBD;"));
    searchRow->addWidget(glyph);
    m_search = new QLineEdit(m_searchBox);
    m_search->setObjectName(QStringLiteral("placeSearch"));
    m_search->setPlaceholderText(dtexts::searchPlace);
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                           "color: white; font-size: 15px; }"));
    searchRow->addWidget(m_search, 1);
    m_clearSearch = new QToolButton(m_searchBox);
    m_clearSearch->setObjectName(QStringLiteral("clearSearch"));
    m_clearSearch->setText(QStringLiteral("close"));
    m_clearSearch->setFont(ui_kit::iconFont(20));
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setStyleSheet(QStringLiteral("QToolButton { color: #BDBDBD; border: none; }"));
    m_clearSearch->hide();
    searchRow->addWidget(m_clearSearch);
    m_suggestions = new QListWidget(m_mapArea);
    m_suggestions->setObjectName(QStringLiteral("placeSuggestions"));
    m_suggestions->setStyleSheet(QStringLiteral(
        "QListWidget { background: #202020; border: none; border-radius: 8px; color: white; "
        "font-size: 14px; padding: 4px 0; } QListWidget::item { padding: 6px 12px; }"));
    m_suggestions->setTextElideMode(Qt::ElideRight);
    m_suggestions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_suggestions->hide();
    // textChanged also fires for text set by the program, so the clear button appears after a
    // suggestion has been chosen too.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_clearSearch->setVisible(!text.isEmpty()); });
    // textEdited fires only for the user's typing. With textChanged, the setText in
    // selectSuggestion would be taken as a new query and start another search.
    connect(m_search, &QLineEdit::textEdited, m_placeSearch.get(), &PlaceSearchCubit::textEdited);
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        m_search->clear();
        // Clearing the field from code sends no textEdited, so the search has to be told
        // separately or its old suggestions would remain.
        m_placeSearch->clear();
    });
    connect(m_placeSearch.get(), &PlaceSearchCubit::stateChanged, this,
            [this] { showSuggestions(); });
    connect(m_suggestions, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { selectSuggestion(m_suggestions->row(item)); });
    // The layout can resize the map area without resizing the page, for instance when a panel of
    // another height is shown. The page's own resizeEvent would miss that.
    m_mapArea->installEventFilter(this);
    return m_mapArea;
}

bool OfflineMapDownloadWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mapArea && event->type() == QEvent::Resize)
        placeOverlays();
    // The resize is only observed; passing it on lets the area handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void OfflineMapDownloadWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Places the map and its overlays by hand, because they overlap. It runs on each resize and after
// the suggestions change, and uses only current sizes, so extra calls do no harm.
void OfflineMapDownloadWidget::placeOverlays()
{
    if (!m_mapArea)
        return;
    const QRect area = m_mapArea->rect();
    m_map->setGeometry(area);
    m_frame->setGeometry(area);
    // Keeps the scale 10 pixels from the left and bottom edges: in an area 500 high, its top is at
    // 500 - 10 - 28 = 462.
    m_scale->setGeometry(10, area.height() - 10 - 28, 220, 28);
    // The box is right-aligned and at most 600 wide. An area 1000 wide gives a box of 600 starting
    // at 388; one 400 wide gives 376 starting at 12. The outer max prevents a negative width in an
    // area narrower than both margins.
    const int boxWidth = std::max(0, std::min(kSearchMaxWidth, area.width() - 2 * kSearchMargin));
    const int boxLeft = area.width() - kSearchMargin - boxWidth;
    m_searchBox->setGeometry(boxLeft, kSearchMargin, boxWidth, 44);
    const int rows = m_suggestions->count();
    // The height comes from the first row and is at least 30, so five rows of 30 make a list 160
    // high with the extra 10. With no rows there is nothing to measure, hence the fixed value.
    const int rowHeight = rows > 0 ? std::max(30, m_suggestions->sizeHintForRow(0)) : 30;
    // QRect::bottom() is the last pixel row inside the box, 12 + 44 - 1 = 55. Adding 1 gives the
    // real edge, and 4 more the gap, so the list starts at 60.
    m_suggestions->setGeometry(boxLeft, m_searchBox->geometry().bottom() + 1 + 4, boxWidth,
                               rows * rowHeight + 10);
    // Each raise puts its widget above the earlier ones, so the order of calls is the stacking
    // order: the frame lies above the map, and the suggestions lie on top.
    m_frame->raise();
    m_scale->raise();
    m_searchBox->raise();
    m_suggestions->raise();
}

// Rebuilds the list in the order of the search's suggestions. selectSuggestion relies on that,
// because it uses the row number as an index into the same sequence.
void OfflineMapDownloadWidget::showSuggestions()
{
    m_suggestions->clear();
    for (const PlaceSuggestion& suggestion : m_placeSearch->suggestions())
        m_suggestions->addItem(suggestion.name);
    m_suggestions->setVisible(m_suggestions->count() > 0);
    // The list's height depends on its row count, so it has to be placed again after each refill.
    placeOverlays();
}

void OfflineMapDownloadWidget::selectSuggestion(int row)
{
    const auto& suggestions = m_placeSearch->suggestions();
    // Covers -1, which QListWidget::row returns for an unknown item, and a row beyond the end if
    // the suggestions have become fewer.
    if (row < 0 || row >= suggestions.size())
        return;
    // Held as a value of its own, so the box and the name used below do not depend on the
    // suggestion list, which may change once a choice has been made.
    const PlaceSuggestion chosen = m_placeSearch->select(suggestions[row]);
    m_map->fitCamera(chosen.box, 40, 18);
    m_search->setText(chosen.name);
    // Focus is taken away only from a widget inside this page; one elsewhere in the application
    // keeps it.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
}

// Recounts the tiles for the visible region and the current zoom range. Both results are stored
// only after the count has succeeded, so a missing region or an exception leaves the previous
// region and estimate together as a matching pair.
void OfflineMapDownloadWidget::refreshBounds()
{
    try {
        const std::optional<LatLngBounds> box = m_map->visibleBounds();
        if (!box)
            return;
        const TileRegion region{*box, m_minZoom, m_maxZoom};
        m_estimatedTiles = region.totalTileCount();
        m_visibleBounds = box;
    } catch (const std::exception&) {
        return;
    }
    refreshIdlePanel();
}

// Builds the form once and leaves its changing texts empty; refreshIdlePanel fills them. The
// constructor must therefore call that method after this one.
QWidget* OfflineMapDownloadWidget::buildIdlePanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("idlePanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    m_name = new QLineEdit(panel);
    m_name->setObjectName(QStringLiteral("storeName"));
    m_name->setPlaceholderText(dtexts::storeName);
    m_name->setMinimumHeight(44);
    m_name->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; border: 1px "
                                         "solid #555; border-radius: 6px; padding: 0 10px; "
                                         "font-size: 15px; }")
                              .arg(ui_kit::colors::surface.name()));
    // Checks the name at each change, so the error appears and disappears while the operator
    // types.
    connect(m_name, &QLineEdit::textChanged, this, [this] { refreshIdlePanel(); });
    auto* nameCaption =
        panelLabel(dtexts::storeName, QStringLiteral("color: #BDBDBD; font-size: 12px;"), panel);
    column->addWidget(nameCaption);
    column->addWidget(m_name);
    m_nameError = panelLabel(QString(), QStringLiteral("color: #F44336; font-size: 12px;"), panel);
    m_nameError->setObjectName(QStringLiteral("nameError"));
    m_nameError->hide();
    column->addWidget(m_nameError);

    auto* detailRow = new QHBoxLayout;
    detailRow->addWidget(
        panelLabel(dtexts::detail, QStringLiteral("color: white; font-size: 15px;"), panel));
    auto* help = new QToolButton(panel);
    help->setObjectName(QStringLiteral("zoomHelp"));
    help->setText(QStringLiteral("help_outline"));
    help->setFont(ui_kit::iconFont(18));
    help->setToolTip(dtexts::zoomHelpTooltip);
    help->setAutoRaise(true);
    help->setStyleSheet(QStringLiteral("QToolButton { color: #BDBDBD; border: none; }"));
    connect(help, &QToolButton::clicked, this, [this] { showDetailHelp(); });
    detailRow->addWidget(help);
    detailRow->addStretch(1);
    column->addLayout(detailRow);

    auto* rangeRow = new QHBoxLayout;
    const auto endLabel = [panel] {
        auto* label = new QLabel(panel);
        label->setAlignment(Qt::AlignCenter);
        // refreshIdlePanel writes HTML with a bold zoom and a smaller scale line, so the format is
        // fixed instead of being guessed from the text.
        label->setTextFormat(Qt::RichText);
        label->setMinimumWidth(56);
        label->setStyleSheet(QStringLiteral("color: white;"));
        return label;
    };
    m_minLabel = endLabel();
    m_minLabel->setObjectName(QStringLiteral("minZoomLabel"));
    m_maxLabel = endLabel();
    m_maxLabel->setObjectName(QStringLiteral("maxZoomLabel"));
    m_range = new ZoomRangeControl(m_minZoom, m_maxZoom, panel);
    // Dragging a handle goes through the same method as a call from code, so the limits and the
    // new estimate apply to both.
    connect(m_range, &ZoomRangeControl::rangeChanged, this,
            [this](int low, int high) { setZoomRange(low, high); });
    rangeRow->addWidget(m_minLabel);
    rangeRow->addWidget(m_range, 1);
    rangeRow->addWidget(m_maxLabel);
    column->addLayout(rangeRow);

    auto* estimateRow = new QHBoxLayout;
    m_estimate = panelLabel(QString(), QString(), panel);
    m_estimate->setObjectName(QStringLiteral("estimate"));
    m_remark = panelLabel(QString(), QString(), panel);
    m_remark->setObjectName(QStringLiteral("estimateRemark"));
    estimateRow->addWidget(m_estimate);
    estimateRow->addWidget(m_remark);
    estimateRow->addStretch(1);
    column->addLayout(estimateRow);

    m_download = panelButton(dtexts::download, ui_kit::colors::primary, true, panel);
    connect(m_download, &QPushButton::clicked, this,
            [this] { common::runDetached(startDownload(), logDownloadPageError); });
    column->addWidget(m_download);
    return panel;
}

// Redraws the form from the stored region, range, estimate and names. It changes none of them, so
// it may be called after any change.
void OfflineMapDownloadWidget::refreshIdlePanel()
{
    // The map is built and connected before this form, so a map signal could arrive while the
    // fields do not exist yet.
    if (!m_name)
        return;
    // Trimmed in the same way as in startDownload, so " Harbour " is recognised as the existing
    // "Harbour". The comparison is case-sensitive, so "harbour" counts as a different name.
    const QString trimmed = m_name->text().trimmed();
    const bool taken = !trimmed.isEmpty() && m_existingStoreNames.contains(trimmed);
    m_nameError->setText(taken ? dtexts::nameAlreadyExists : QString());
    m_nameError->setVisible(taken);
    const auto endText = [](int zoom) {
        // The first arg fills %1 with the zoom and the second fills %2 with the scale text.
        return QStringLiteral("<b>z%1</b><br><span style='font-size:11px; color:#BDBDBD'>%2</span>")
            .arg(zoom)
            .arg(zoomScaleLabel(zoom));
    };
    m_minLabel->setText(endText(m_minZoom));
    m_maxLabel->setText(endText(m_maxZoom));
    // A download over the limit takes precedence over one that is merely large, both in the colour
    // and in the remark.
    const bool over = exceedsDownloadLimit(m_estimatedTiles);
    const bool large = isLargeDownload(m_estimatedTiles);
    const QString color = over ? QStringLiteral("#F44336")
                               : (large ? QStringLiteral("#FF9800") : QStringLiteral("#BDBDBD"));
    m_estimate->setText(dtexts::estimatedSize + downloadEstimateText(m_estimatedTiles));
    m_estimate->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(color));
    m_remark->setText(over ? dtexts::exceedsLimit : (large ? dtexts::largeDownload : QString()));
    m_remark->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(color));
    m_remark->setVisible(over || large);
    // A taken or empty name does not disable the button; startDownload answers the click with a
    // notice that gives the reason.
    m_download->setEnabled(m_visibleBounds.has_value() && !over);
}

// Accepts any two numbers and settles the lower one first: 0 and 25 become 1 and 19, while 15 and
// 9 become 15 and 15.
void OfflineMapDownloadWidget::setZoomRange(int low, int high)
{
    m_minZoom = std::clamp(low, kDownloadMinZoom, kDownloadMaxZoom);
    m_maxZoom = std::clamp(high, m_minZoom, kDownloadMaxZoom);
    // Written back only if the control shows something else, so a change that came from the
    // control is not sent back to it.
    if (m_range->low() != m_minZoom || m_range->high() != m_maxZoom)
        m_range->setRange(m_minZoom, m_maxZoom);
    // refreshBounds can return before redrawing, for instance when the map has no bounds yet. The
    // zoom labels must follow the new range even then.
    refreshIdlePanel();
    refreshBounds();
}

QCoro::Task<> OfflineMapDownloadWidget::loadExistingStoreNames()
{
    // The page can be closed while the list is loading. This pointer lives in the coroutine and
    // turns null when the page is destroyed.
    QPointer<OfflineMapDownloadWidget> self(this);
    QStringList names;
    try {
        names = co_await m_deps.cache.listStores();
    } catch (const std::exception&) {
        // Nothing is refused then.
    }
    // No member may be touched before this test, because the wait above may have outlasted the
    // page.
    if (!self)
        co_return;
    // The names are added to the set instead of replacing it, so a name that startDownload entered
    // during the wait is kept.
    for (const QString& name : names)
        m_existingStoreNames.insert(name);
    m_namesLoaded = true;
    refreshIdlePanel();
}

void OfflineMapDownloadWidget::showSnack(const QString& text)
{
    ui_kit::NoticeHost::of(this)->show(text, ui_kit::NoticeColor::red);
}

// Checks the region and the name, marks the store as active and hands the download to the manager.
// Each refusal comes before any state changes, so the operator can correct the name and try again.
QCoro::Task<> OfflineMapDownloadWidget::startDownload()
{
    if (!m_visibleBounds)
        co_return;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        showSnack(dtexts::enterStoreName);
        co_return;
    }
    if (m_existingStoreNames.contains(name)) {
        showSnack(dtexts::storeExists(name));
        co_return;
    }
    // Set before the manager is called, so that a change it reports while starting already finds
    // the store this page follows.
    m_activeStore = name;
    // Refused from now on: another region under this name would write into
    // this store, and its cancel would delete these tiles.
    m_existingStoreNames.insert(name);
    rebuildPanel();
    // The parameters are fixed before the wait, so moving the map or the handles afterwards does
    // not alter the running download.
    DownloadParams params =
        DownloadParams::fromBounds(*m_visibleBounds, m_minZoom, m_maxZoom, name);
    // Nothing follows this wait, so the page may be destroyed during it. Code added after it would
    // need a check like the one in loadExistingStoreNames.
    co_await m_deps.downloads.startDownload(std::move(params));
}

// Only sends the request. The panel changes when the manager reports the new status through
// entriesChanged.
void OfflineMapDownloadWidget::pauseDownload()
{
    if (m_activeStore)
        common::runDetached(m_deps.downloads.pauseDownload(*m_activeStore), logDownloadPageError);
}

// Serves both the paused and the failed state, since they share a panel with the same button.
void OfflineMapDownloadWidget::resumeDownload()
{
    if (m_activeStore)
        common::runDetached(m_deps.downloads.resumeDownload(*m_activeStore), logDownloadPageError);
}

void OfflineMapDownloadWidget::cancelDownload()
{
    if (!m_activeStore)
        return;
    // The request has to be made before the reset below, which discards the store name it needs.
    common::runDetached(m_deps.downloads.cancelDownload(*m_activeStore), logDownloadPageError);
    m_activeStore.reset();
    rebuildPanel();
}

// Ends the page's interest in the finished store and brings back the form. The manager is not
// called, so the download's entry is left as it is.
void OfflineMapDownloadWidget::resetAfterDone()
{
    m_activeStore.reset();
    rebuildPanel();
}

// Maps the active store's entry to a panel kind, leaves the shown panel alone if it still fits,
// and otherwise builds a new one. Without an active store or an entry for it, the idle panel is
// shown.
void OfflineMapDownloadWidget::rebuildPanel()
{
    const DownloadEntry* entry = m_activeStore ? m_deps.downloads.entry(*m_activeStore) : nullptr;
    // An empty m_activeStore never equals a name, so after a reset the preview entry no longer
    // applies.
    if (m_previewEntry && m_activeStore == m_previewEntry->params.storeName)
        entry = &*m_previewEntry;
    Panel next = Panel::idle;
    if (entry) {
        switch (entry->status) {
        case DownloadStatus::downloading:
            next = Panel::downloading;
            break;
        case DownloadStatus::paused:
        // A failed download can be resumed like a paused one, so both use the same panel; its
        // wording and colour are chosen further down.
        case DownloadStatus::failed:
            next = Panel::paused;
            break;
        case DownloadStatus::complete:
            next = Panel::done;
            break;
        }
    }
    if (next == Panel::idle) {
        m_panelKind = next;
        m_panelEntry.reset();
        m_panels->setCurrentWidget(m_idlePanel);
        // deleteLater is needed because this call can come from a button on the very panel being
        // removed: Cancel calls cancelDownload, which calls this method. Deleting it at once would
        // destroy the button during its own click.
        if (m_panel && m_panel != m_idlePanel)
            m_panel->deleteLater();
        m_panel = m_idlePanel;
        refreshIdlePanel();
        return;
    }
    // Rebuilding for each unrelated signal would replace buttons between press and release and
    // lose the click. The status is compared besides the panel kind because paused and failed
    // share one kind: a change from one to the other at 40 % still needs a new panel.
    if (next == m_panelKind && m_panelEntry && m_panelEntry->status == entry->status &&
        m_panelEntry->progress == entry->progress && m_panel != m_idlePanel)
        return;
    m_panelKind = next;
    // A copy, because the pointer refers to the entry held elsewhere, and the next call has to
    // compare against what was shown.
    m_panelEntry = *entry;
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("progressPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    const DownloadProgress progress = entry->progress;
    const int percent = progressPercent(progress);
    // Both helpers capture local variables by reference, so they may be used only within this call
    // and must not be handed to a connection.
    const auto countRow = [&](const QString& right, const QString& rightStyle) {
        auto* row = new QHBoxLayout;
        auto* counts = panelLabel(formatCount(progress.done) + QStringLiteral(" / ") +
                                      formatCount(progress.total) + dtexts::tilesSuffix,
                                  QStringLiteral("color: white; font-size: 15px;"), panel);
        counts->setObjectName(QStringLiteral("counts"));
        auto* status = panelLabel(right, rightStyle, panel);
        status->setObjectName(QStringLiteral("percent"));
        row->addWidget(counts);
        row->addStretch(1);
        row->addWidget(status);
        column->addLayout(row);
    };
    const auto twoButtons = [&](QPushButton* left, QPushButton* right) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(left, 1);
        row->addWidget(right, 1);
        column->addLayout(row);
    };
    if (next == Panel::downloading) {
        countRow(QString::number(percent) + QStringLiteral(" %"),
                 QStringLiteral("color: white; font-size: 15px; font-weight: bold;"));
        column->addWidget(panelBar(progressFraction(progress), ui_kit::colors::blue, panel));
        auto* pause = panelButton(dtexts::pause, ui_kit::colors::orange, false, panel);
        auto* cancel = panelButton(dtexts::cancel, ui_kit::colors::red, false, panel);
        connect(pause, &QPushButton::clicked, this, [this] { pauseDownload(); });
        connect(cancel, &QPushButton::clicked, this, [this] { cancelDownload(); });
        twoButtons(pause, cancel);
    } else if (next == Panel::paused) {
        // Failure changes the word and turns text and bar red; the count and the percentage stay,
        // so the operator sees how far it got.
        const bool failed = entry->status == DownloadStatus::failed;
        const QColor color = failed ? ui_kit::colors::red : ui_kit::colors::orange;
        countRow(
            (failed ? dtexts::failed : dtexts::paused) + QStringLiteral(" · ") +
                QString::number(percent) + QStringLiteral(" %"),
            QStringLiteral("color: %1; font-size: 15px; font-weight: bold;").arg(color.name()));
        column->addWidget(panelBar(progressFraction(progress), color, panel));
        auto* resume = panelButton(dtexts::resume, ui_kit::colors::blue, true, panel);
        auto* cancel = panelButton(dtexts::cancel, ui_kit::colors::red, false, panel);
        connect(resume, &QPushButton::clicked, this, [this] { resumeDownload(); });
        connect(cancel, &QPushButton::clicked, this, [this] { cancelDownload(); });
        twoButtons(resume, cancel);
    } else {
        auto* row = new QHBoxLayout;
        auto* check = new QLabel(QStringLiteral("check_circle"), panel);
        check->setFont(ui_kit::iconFont(24));
        check->setStyleSheet(QStringLiteral("color: #4CAF50;"));
        row->addWidget(check);
        // Reading the active store is valid here, because an entry is found only if that name is
        // set.
        auto* saved = panelLabel(formatCount(progress.total) + dtexts::tilesSavedTo +
                                     QStringLiteral("\"") + *m_activeStore + QStringLiteral("\""),
                                 QStringLiteral("color: white; font-size: 15px;"), panel);
        saved->setObjectName(QStringLiteral("saved"));
        row->addWidget(saved, 1);
        column->addLayout(row);
        auto* another = panelButton(dtexts::downloadAnother, ui_kit::colors::primary, true, panel);
        connect(another, &QPushButton::clicked, this, [this] { resetAfterDone(); });
        column->addWidget(another);
    }
    column->addStretch(1);
    m_panels->addWidget(panel);
    // The new panel becomes current before the old one is released, so the stack does not fall
    // back to another page in between.
    m_panels->setCurrentWidget(panel);
    if (m_panel && m_panel != m_idlePanel)
        m_panel->deleteLater();
    m_panel = panel;
}

// Sets the same two members that a real download relies on, so the preview passes through the
// normal rebuildPanel. The entry is copied, and the caller need not keep its own.
void OfflineMapDownloadWidget::showEntryForPreview(const DownloadEntry& entry)
{
    m_previewEntry = entry;
    m_activeStore = entry.params.storeName;
    rebuildPanel();
}

// Builds the card with the zoom explanation and opens it over the window. The dialog is returned
// so that a caller can inspect or finish it.
ui_kit::OverlayDialog* OfflineMapDownloadWidget::showDetailHelp()
{
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("zoomHelpCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#zoomHelpCard { background: %1; border-radius: 8px; }")
                            .arg(ui_kit::colors::card.name()));
    // Leaves 48 pixels of the window's width free, but stays between 260 and 460: a window of 400
    // gives 352, one of 800 gives 460 and one of 300 gives 260.
    card->setMinimumWidth(std::min(460, std::max(260, window()->width() - 48)));
    card->setMaximumWidth(560);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 16, 12);
    column->addWidget(panelLabel(dtexts::zoomLevels,
                                 QStringLiteral("color: white; font-size: 20px; font-weight: 600;"),
                                 card));
    auto* scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("zoomHelpBody"));
    body->setStyleSheet(QStringLiteral("#zoomHelpBody { background: transparent; }"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport would otherwise paint its own background over the card's colour.
    scroll->viewport()->setAutoFillBackground(false);
    auto* text = new QVBoxLayout(body);
    text->setContentsMargins(0, 0, 8, 0);
    for (const QString& paragraph : {dtexts::zoomHelpFirst, dtexts::zoomHelpSecond}) {
        // The added line break leaves an empty line below each paragraph.
        auto* label = panelLabel(paragraph + QStringLiteral("\n"),
                                 QStringLiteral("color: #E0E0E0; font-size: 14px;"), body);
        label->setWordWrap(true);
        text->addWidget(label);
    }
    text->addWidget(panelLabel(dtexts::typicalUseCases,
                               QStringLiteral("color: white; font-size: 14px; font-weight: bold;"),
                               body));
    for (const auto& use : dtexts::zoomUses) {
        auto* row = new QHBoxLayout;
        // The dash in the range is more than one byte in UTF-8, so the text must be decoded as
        // such to show as one character.
        auto* range = panelLabel(QString::fromUtf8(use.range),
                                 QStringLiteral("color: white; font-size: 13px; "
                                                "font-family: monospace;"),
                                 body);
        // The same width in each row makes the descriptions line up in a column.
        range->setFixedWidth(72);
        row->addWidget(range);
        row->addWidget(panelLabel(QString::fromUtf8(use.use),
                                  QStringLiteral("color: #E0E0E0; font-size: 13px;"), body),
                       1);
        text->addLayout(row);
    }
    scroll->setWidget(body);
    // The text takes the spare height and scrolls when space is short, so the button below stays
    // visible.
    column->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* gotIt = new QPushButton(dtexts::gotIt, card);
    gotIt->setObjectName(dtexts::gotIt);
    gotIt->setFlat(true);
    gotIt->setMinimumHeight(ui_kit::kTouchTarget);
    gotIt->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 15px; "
                                        "font-weight: 600; padding: 0 16px; }")
                             .arg(ui_kit::colors::primary.name()));
    buttons->addWidget(gotIt);
    column->addLayout(buttons);
    // Opened on the window and not on the page, so the overlay belongs to the whole window.
    auto* dialog = ui_kit::OverlayDialog::open(window(), card);
    // With the dialog as the context object, the connection ends when the dialog is destroyed, and
    // the lambda cannot run on a dead pointer.
    connect(gotIt, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    return dialog;
}

} // namespace map
