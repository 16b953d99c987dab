/*
 * Shows the map stores kept on the device as a searchable list of cards, with buttons to delete,
 * import, export and download. A reload reads names, tile counts and sizes from the cache service,
 * and rebuild() then combines them with the download manager's entries and the search text into
 * rows, each drawn as one of three cards. Slow work runs in detached coroutines whose exceptions
 * end up in the log. Since the widget can be destroyed while such a coroutine waits, code that
 * touches it after a wait first checks a QPointer. A generation counter, raised by each reload and
 * reset, makes an overtaken load drop its result.
 */
#include "quorvane/map/offline_stores_widget.h"

#include "quorvane/map/offline_map_download_widget.h"
#include "quorvane/map/offline_maps_texts.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace map {

namespace {

namespace texts = offline_texts;

// Last stop for exceptions from the detached coroutines. The pointer must hold an exception,
// because rethrowing is the only way to reach its message; the second catch takes types not
// derived from std::exception.
void logActionError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        qWarning("Offline maps: %s", failure.what());
    } catch (...) {
        qWarning("Offline maps: unknown error");
    }
}

// The tooltip doubles as the object name, and actionButton() finds the top buttons by it, so
// changing a tooltip text also changes how the button is looked up. The glyph is a word that the
// icon font draws as a picture.
QToolButton* iconButton(const QString& glyph, const QString& tooltip, const QColor& color, int size,
                        QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(tooltip);
    button->setText(glyph);
    button->setToolTip(tooltip);
    button->setFont(ui_kit::iconFont(size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; padding: 4px; }").arg(color.name()));
    return button;
}

// Draws a fraction as a bar with 1000 steps, so 0.4567 becomes 457. Values outside 0 to 1 are
// clamped, so a cache above its cap simply shows a full bar.
QProgressBar* thinBar(double fraction, const QColor& color, int height, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    // The first arg() replaces both %1 markers, so the groove and the chunk get the same radius: a
    // height of 6 gives 3px, which rounds the ends fully.
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #3A3A3A; border: none; "
                                      "border-radius: %1px; } QProgressBar::chunk { background: "
                                      "%2; border-radius: %1px; }")
                           .arg(height / 2)
                           .arg(color.name()));
    return bar;
}

QLabel* styledLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

} // namespace

OfflineStoresWidget::OfflineStoresWidget(OfflineStoresDependencies dependencies, QWidget* parent)
    : QWidget(parent), m_deps(std::move(dependencies))
{
    setObjectName(QStringLiteral("OfflineStoresWidget"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 0);
    page->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchDownloads"));
    m_search->setPlaceholderText(texts::searchDownloads);
    m_search->setFrame(false);
    m_search->setMinimumHeight(44);
    // The leading icon is painted into a pixmap because addAction() wants a QIcon, while the icon
    // font only offers glyphs as text.
    m_search->addAction(
        [] {
            QPixmap glyph(20, 20);
            glyph.fill(Qt::transparent);
            QPainter painter(&glyph);
            painter.setFont(ui_kit::iconFont(20));
            painter.setPen(ui_kit::colors::hint);
            painter.drawText(glyph.rect(), Qt::AlignCenter, QStringLiteral("search"));
            return QIcon(glyph);
        }(),
        QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; "
                                           "border-radius: 8px; padding: 0 8px; color: white; "
                                           "font-size: 15px; }")
                                .arg(ui_kit::colors::card.name()));
    // Typing only filters the stores already loaded; it does not read the cache again. While a
    // load is running the spinner stays.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    top->addWidget(m_search, 1);
    const struct
    {
        const char* glyph;
        const QString& tooltip;
        QColor color;
        std::function<void()> run;
    } actions[] = {
        {"auto_delete", texts::deleteStaleTiles, ui_kit::colors::orange,
         [this] {
             common::runDetached(deleteStaleTiles(), logActionError);
         }},
        {"delete_sweep", texts::deleteAll, ui_kit::colors::red,
         [this] {
             common::runDetached(deleteAll(), logActionError);
         }},
        {"upload_file", texts::importMap, ui_kit::colors::green,
         [this] {
             common::runDetached(importStore(), logActionError);
         }},
        {"add_circle_outline", texts::newDownload, ui_kit::colors::primary,
         [this] {
             openNewDownload();
         }},
    };
    for (const auto& action : actions) {
        QToolButton* button =
            iconButton(QString::fromLatin1(action.glyph), action.tooltip, action.color, 26, this);
        // connect() keeps its own copy of the functor, so the local table may go away when the
        // constructor ends. With this as context object, the connection ends with the widget.
        connect(button, &QToolButton::clicked, this, action.run);
        m_actions.push_back(button);
        top->addWidget(button);
    }
    page->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    m_body->setObjectName(QStringLiteral("storesList"));
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    scroll->setWidget(m_body);
    page->addWidget(scroll, 1);

    // The snapshot is taken and the signal connected before initialize() starts, so entries it
    // announces are compared with the state from before. The layouts must exist by now too, since
    // both the signal and reload() lead to rebuild(), which uses m_column.
    m_lastDownloads = m_deps.downloads.entries();
    connect(&m_deps.downloads, &DownloadManager::entriesChanged, this,
            &OfflineStoresWidget::onDownloadsChanged);
    common::runDetached(m_deps.downloads.initialize(), logActionError);
    reload();
}

OfflineStoresWidget::~OfflineStoresWidget() = default;

// Searches only the buttons of the top bar, not those on the cards. Gives null when no tooltip
// matches.
QToolButton* OfflineStoresWidget::actionButton(const QString& tooltip) const
{
    for (QToolButton* button : m_actions)
        if (button->toolTip() == tooltip)
            return button;
    return nullptr;
}

// Switches to the spinner first, then starts a load under a new generation number. Calling it
// during a load is fine: the older load finds its number outdated and leaves the state alone.
void OfflineStoresWidget::reload()
{
    m_loading = true;
    m_loadError.reset();
    rebuild();
    common::runDetached(loadStores(++m_generation), logActionError);
}

// Collects everything in locals and touches the members only after the last wait, so the list
// never shows a half-read state. The generation is passed by value and keeps the number this load
// was started with.
QCoro::Task<> OfflineStoresWidget::loadStores(int generation)
{
    QPointer<OfflineStoresWidget> self(this);
    // Bound before the first wait, so the loop need not go through m_deps of a widget that may
    // have been destroyed meanwhile.
    TileCacheService& cache = m_deps.cache;
    std::vector<StoreInfo> stores;
    std::optional<QString> error;
    try {
        const QStringList names = co_await cache.listStores();
        for (const QString& name : names) {
            const std::int64_t tiles = co_await cache.tileCount(name);
            const std::int64_t bytes = co_await cache.storeSize(name);
            stores.push_back({name, tiles, bytes});
        }
        sortStores(stores);
    } catch (const std::exception& failure) {
        // One failing store fails the whole load. Stores read before it are kept in the local
        // vector, but rebuild() tests the error first and shows only that.
        error = QString::fromUtf8(failure.what());
    }
    // The null check must come first, because m_generation can be read only while the widget
    // lives. With loads 4 and 5 both running, load 4 stops here even if it finishes last.
    if (!self || generation != m_generation)
        co_return;
    m_stores = std::move(stores);
    m_loadError = error;
    // Must be cleared before rebuild(), which would otherwise draw the spinner again.
    m_loading = false;
    ++m_loadsFinished;
    rebuild();
}

// Reads the stores again only when a download has newly completed, since that is when a finished
// store needs fresh counts; other changes just redraw the rows. An entry going from paused to
// complete causes a reload, while one that was complete before does not.
void OfflineStoresWidget::onDownloadsChanged(const DownloadEntries& entries)
{
    bool completed = false;
    if (entries)
        for (const DownloadEntry& entry : *entries) {
            if (entry.status != DownloadStatus::complete)
                continue;
            const DownloadEntry* before = nullptr;
            if (m_lastDownloads)
                for (const DownloadEntry& old : *m_lastDownloads)
                    if (old.params.storeName == entry.params.storeName)
                        before = &old;
            // A completed entry without a predecessor counts as new, which includes the case where
            // there was no earlier snapshot at all.
            completed = completed || !before || before->status != DownloadStatus::complete;
        }
    // Replaced only after the comparison, or each entry would be compared with itself and no
    // completion would be noticed.
    m_lastDownloads = entries;
    if (completed)
        reload();
    else
        rebuild();
}

// Throws away the whole list and draws one of three states: loading, error or rows. Loading wins
// over an error, and an error over rows. It reads only what is in memory, so it is cheap enough to
// run on each keystroke.
void OfflineStoresWidget::rebuild()
{
    // A layout item does not own its widget, so both are released separately; stretches have no
    // widget. deleteLater() keeps a card alive until control is back in the event loop, so a click
    // handler of one of its buttons can still finish.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Rows stay empty during loading and after an error, so m_rows matches what is on screen.
    m_rows.clear();
    const auto centred = [this](QWidget* widget) {
        m_column->addStretch(1);
        m_column->addWidget(widget, 0, Qt::AlignCenter);
        m_column->addStretch(1);
    };
    if (m_loading) {
        auto* spinner = new QProgressBar(m_body);
        spinner->setObjectName(QStringLiteral("storesSpinner"));
        // An equal minimum and maximum of 0 turns the bar into a busy indicator without a value.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 6);
        centred(spinner);
    } else if (m_loadError) {
        auto* label = styledLabel(texts::errorLoadingStores + *m_loadError,
                                  QStringLiteral("color: #F44336; font-size: 15px;"), m_body);
        label->setObjectName(QStringLiteral("storesError"));
        label->setWordWrap(true);
        centred(label);
    } else {
        m_rows = storeRows(m_deps.downloads.entries(), m_stores, m_search->text());
        showRows();
    }
    Q_EMIT rowsChanged();
}

// Fills m_column from m_rows and expects the column to be emptied beforehand, as both callers do.
// Dividers go between cards only, so three rows get two.
void OfflineStoresWidget::showRows()
{
    if (m_rows.empty()) {
        auto* label = styledLabel(texts::noRegions,
                                  QStringLiteral("color: #9E9E9E; font-size: 15px;"), m_body);
        label->setObjectName(QStringLiteral("storesEmpty"));
        m_column->addStretch(1);
        m_column->addWidget(label, 0, Qt::AlignCenter);
        m_column->addStretch(1);
        return;
    }
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        if (index > 0) {
            auto* divider = new QFrame(m_body);
            divider->setFixedHeight(1);
            // The name is taken with its alpha part, because the plain form would drop the
            // transparency of the divider colour.
            divider->setStyleSheet(QStringLiteral("background: %1;")
                                       .arg(ui_kit::colors::divider.name(QColor::HexArgb)));
            m_column->addWidget(divider);
        }
        m_column->addWidget(buildCard(m_rows[index]));
    }
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    m_column->addStretch(1);
}

// Puts given rows on screen without asking the services. Raising the generation keeps a load
// already under way, such as the one from the constructor, from replacing them. They last only
// until the next rebuild(), for example after a change in the search text, and rowsChanged is not
// emitted.
void OfflineStoresWidget::showRowsForPreview(std::vector<StoreRow> rows)
{
    ++m_generation;
    m_loading = false;
    m_loadError.reset();
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_rows = std::move(rows);
    showRows();
}

// An unfinished download takes precedence over the store name, and its card is the only one that
// dereferences row.entry, so the test here must guarantee an entry. A completed download is shown
// like any other store.
QWidget* OfflineStoresWidget::buildCard(const StoreRow& row)
{
    QWidget* card = nullptr;
    const bool active = row.entry && row.entry->status != DownloadStatus::complete;
    if (active)
        card = buildActiveCard(row);
    else if (row.info.name == kBrowseStoreName)
        card = buildBrowseCacheCard(row);
    else
        card = buildIdleCard(row);
    // Set here for all three kinds, so a card is found by store name whatever state it is in.
    card->setObjectName(QStringLiteral("store_") + row.info.name);
    return card;
}

QWidget* OfflineStoresWidget::buildIdleCard(const StoreRow& row)
{
    auto* card = new QWidget(m_body);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(8, 10, 4, 10);
    // This local hides the namespace alias of the same name only for plain use. In front of :: the
    // compiler looks for namespaces and types, so texts::tilesDot below still resolves.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = styledLabel(
        row.info.name, QStringLiteral("color: white; font-size: 16px; font-weight: bold;"), card);
    title->setObjectName(QStringLiteral("title"));
    auto* subtitle = styledLabel(formatCount(row.info.tileCount) + texts::tilesDot +
                                     formatSize(row.info.sizeBytes),
                                 QStringLiteral("color: #9E9E9E; font-size: 14px;"), card);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    // The click handlers capture a copy of the name, since row refers to an element of m_rows that
    // the next rebuild() discards.
    const QString name = row.info.name;
    auto* exportButton =
        iconButton(QStringLiteral("download"), texts::download, ui_kit::colors::blue, 24, card);
    connect(exportButton, &QToolButton::clicked, this,
            [this, name] { common::runDetached(exportStore(name), logActionError); });
    auto* deleteButton = iconButton(QStringLiteral("delete_outline"), texts::deleteText,
                                    ui_kit::colors::red, 24, card);
    connect(deleteButton, &QToolButton::clicked, this,
            [this, name] { common::runDetached(deleteStore(name), logActionError); });
    line->addWidget(exportButton);
    line->addWidget(deleteButton);
    return card;
}

QWidget* OfflineStoresWidget::buildBrowseCacheCard(const StoreRow& row)
{
    auto* card = new QWidget(m_body);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 10, 4, 10);
    column->setSpacing(6);
    auto* first = new QHBoxLayout;
    first->addWidget(styledLabel(
        texts::cache, QStringLiteral("color: white; font-size: 16px; font-weight: bold;"), card));
    auto* info = new QLabel(QStringLiteral("info_outline"), card);
    info->setObjectName(QStringLiteral("cacheInfo"));
    info->setFont(ui_kit::iconFont(18));
    info->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    info->setToolTip(texts::cacheInfo);
    first->addWidget(info);
    first->addStretch(1);
    // Unlike ordinary stores, the browsing cache has a cap, so its size is shown against that
    // limit and repeated as a bar below.
    auto* size = styledLabel(formatSize(row.info.sizeBytes) + QStringLiteral(" / ") +
                                 formatSize(kBrowseCacheCap),
                             QStringLiteral("color: #BDBDBD; font-size: 14px;"), card);
    size->setObjectName(QStringLiteral("cacheSize"));
    first->addWidget(size);
    const QString name = row.info.name;
    auto* clearButton = iconButton(QStringLiteral("delete_outline"), texts::clearCache,
                                   ui_kit::colors::red, 20, card);
    // Clearing goes through the same coroutine as deleting a store, which picks other dialog texts
    // when it sees this name.
    connect(clearButton, &QToolButton::clicked, this,
            [this, name] { common::runDetached(deleteStore(name), logActionError); });
    first->addWidget(clearButton);
    column->addLayout(first);
    const double fill = browseFill(row.info.sizeBytes);
    auto* bar = thinBar(fill, browseFillColor(fill), 6, card);
    bar->setObjectName(QStringLiteral("cacheFill"));
    column->addWidget(bar);
    auto* count = styledLabel(formatCount(row.info.tileCount) + texts::tilesSuffix,
                              QStringLiteral("color: #9E9E9E; font-size: 14px;"), card);
    count->setObjectName(QStringLiteral("subtitle"));
    column->addWidget(count);
    return card;
}

// Needs row.entry to be set; buildCard() ensures that. Status text, bar colour and toggle button
// all follow from the entry's status at build time, and a later change shows up because
// onDownloadsChanged() builds the card anew.
QWidget* OfflineStoresWidget::buildActiveCard(const StoreRow& row)
{
    const DownloadEntry& entry = *row.entry;
    auto* card = new QWidget(m_body);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 10, 4, 10);
    column->setSpacing(6);
    auto* first = new QHBoxLayout;
    auto* title = styledLabel(QString(),
                              QStringLiteral("color: white; font-size: 16px; "
                                             "font-weight: bold;"),
                              card);
    title->setObjectName(QStringLiteral("title"));
    // Shortening to 220 pixels needs the label's font metrics, so the label is created empty
    // first. The tooltip keeps the full name.
    title->setText(title->fontMetrics().elidedText(row.info.name, Qt::ElideRight, 220));
    title->setToolTip(row.info.name);
    first->addWidget(title);
    auto* sizes = styledLabel(QStringLiteral("~") + estimateSize(entry.progress.done) +
                                  QStringLiteral(" / ~") + estimateSize(entry.progress.total),
                              QStringLiteral("color: #BDBDBD; font-size: 14px;"), card);
    sizes->setObjectName(QStringLiteral("sizes"));
    first->addWidget(sizes);
    first->addStretch(1);
    const int percent = progressPercent(entry.progress);
    QString statusText;
    QColor color;
    switch (entry.status) {
    case DownloadStatus::downloading:
        statusText = texts::downloadingPercent(percent);
        color = ui_kit::colors::green;
        break;
    case DownloadStatus::paused:
        statusText = texts::pausedPercent(percent);
        color = ui_kit::colors::orange;
        break;
    // A completed entry does not arrive here through buildCard(), so what remains besides running
    // and paused is shown as failed. Its toggle then offers to resume.
    default:
        statusText = texts::failed;
        color = ui_kit::colors::red;
        break;
    }
    auto* status = styledLabel(
        statusText, QStringLiteral("color: %1; font-size: 14px;").arg(color.name()), card);
    status->setObjectName(QStringLiteral("status"));
    first->addWidget(status);
    column->addLayout(first);
    auto* second = new QHBoxLayout;
    auto* bar = thinBar(progressFraction(entry.progress), color, 6, card);
    bar->setObjectName(QStringLiteral("progress"));
    second->addWidget(bar, 1);
    const QString name = row.info.name;
    const bool running = entry.status == DownloadStatus::downloading;
    auto* toggle = iconButton(running ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                              running ? texts::pause : texts::resume,
                              running ? ui_kit::colors::orange : ui_kit::colors::green, 20, card);
    // The captured flag fixes what this button does for its whole life, so the action matches the
    // icon shown even if the status changes before the card is replaced.
    connect(toggle, &QToolButton::clicked, this, [this, name, running] {
        common::runDetached(running ? m_deps.downloads.pauseDownload(name)
                                    : m_deps.downloads.resumeDownload(name),
                            logActionError);
    });
    auto* cancel =
        iconButton(QStringLiteral("close"), texts::cancel, ui_kit::colors::red, 20, card);
    connect(cancel, &QToolButton::clicked, this, [this, name] {
        common::runDetached(m_deps.downloads.cancelDownload(name), logActionError);
    });
    second->addWidget(toggle);
    second->addWidget(cancel);
    column->addLayout(second);
    return card;
}

void OfflineStoresWidget::notify(const QString& text)
{
    ui_kit::NoticeHost::of(this)->show(text, ui_kit::NoticeColor::green,
                                       ui_kit::NoticeHost::kDefaultDuration);
}

// Takes the name by value, because the coroutine outlives the click and the button holding the
// captured copy may be gone after the first wait. Once confirmed, the deletion runs to its end
// even if the widget closes; only the notice and the refresh depend on it.
QCoro::Task<> OfflineStoresWidget::deleteStore(QString name)
{
    QPointer<OfflineStoresWidget> self(this);
    const bool browse = name == kBrowseStoreName;
    const bool confirmed = co_await confirmDestructive(
        this, browse ? texts::clearCacheTitle : texts::deleteDownloadTitle,
        browse ? texts::clearCacheText : texts::deleteDownloadText(name),
        browse ? texts::clear : texts::deleteText);
    if (!confirmed || !self)
        co_return;
    TileCacheService& cache = m_deps.cache;
    DownloadManager& downloads = m_deps.downloads;
    // If this throws, the remaining steps are skipped: the download is not cancelled, the list
    // stays as it was and the error is logged.
    co_await cache.deleteStore(name);
    if (!browse)
        common::runDetached(downloads.cancelDownload(name), logActionError);
    const QStringList left = co_await cache.listStores();
    // A running download may still be writing into a store of its own; the
    // database stays until nothing runs.
    bool running = false;
    // The deleted store is left out of the test because its cancellation was only started above
    // and it may still be listed as downloading. If it was the last store but another one is
    // downloading, running becomes true and the list is reloaded instead of the database being
    // reset. Without entries nothing counts as running.
    if (const DownloadEntries entries = downloads.entries())
        for (const DownloadEntry& entry : *entries)
            running = running || (entry.status == DownloadStatus::downloading &&
                                  entry.params.storeName != name);
    if (left.isEmpty() && !running) {
        co_await cache.resetDatabase();
        if (self) {
            notify(texts::allMapsRemoved);
            showEmptyAfterReset();
        }
        co_return;
    }
    if (self)
        reload();
}

// Sets by hand the state that a successful load of zero stores would leave, including the raised
// load count. The new generation stops an earlier load from bringing back the removed stores.
void OfflineStoresWidget::showEmptyAfterReset()
{
    // Listing the stores now would open, and so make again, the database
    // that was just removed; the reset left none.
    ++m_generation;
    m_stores.clear();
    m_loadError.reset();
    m_loading = false;
    ++m_loadsFinished;
    rebuild();
}

QCoro::Task<> OfflineStoresWidget::deleteAll()
{
    QPointer<OfflineStoresWidget> self(this);
    const bool confirmed = co_await confirmDestructive(this, texts::deleteAllTitle,
                                                       texts::deleteAllText, texts::deleteAll);
    if (!confirmed || !self)
        co_return;
    // The members are used right after the widget check with no wait between, so m_deps is still
    // valid here. After this wait the check has to be repeated.
    co_await m_deps.clearAll();
    if (!self)
        co_return;
    notify(texts::allMapsDeleted);
    showEmptyAfterReset();
}

QCoro::Task<> OfflineStoresWidget::deleteStaleTiles()
{
    QPointer<OfflineStoresWidget> self(this);
    const bool confirmed = co_await confirmDestructive(this, texts::deleteStaleTitle,
                                                       texts::deleteStaleText, texts::deleteText);
    if (!confirmed || !self)
        co_return;
    const std::int64_t removed = co_await m_deps.cache.deleteStaleTiles();
    if (!self)
        co_return;
    // A count below 1 gets its own wording instead of a message about zero removed tiles. The
    // reload follows in either case.
    notify(removed < 1 ? texts::noStaleTiles : texts::removedStaleTiles(removed));
    reload();
}

// Needs no QPointer, as nothing of the widget is used after the wait, and no reload, as the list
// of stores is not changed here. The name lives in the coroutine's frame until the export ends.
QCoro::Task<> OfflineStoresWidget::exportStore(QString name)
{
    co_await m_deps.archive.exportStoreToFile(this, name);
}

QCoro::Task<> OfflineStoresWidget::importStore()
{
    QPointer<OfflineStoresWidget> self(this);
    const std::optional<QString> imported = co_await m_deps.archive.importStoreFromFile(this);
    // An empty optional means nothing was imported, so the current list is kept.
    if (imported && self)
        reload();
}

// Returns the new page at once, without waiting for the push to finish. Outside a navigation stack
// it returns null, and this is checked before the page is created so that none is left without an
// owner.
QWidget* OfflineStoresWidget::openNewDownload()
{
    ui_kit::NavigationStack* stack = ui_kit::NavigationStack::of(this);
    if (!stack)
        return nullptr;
    auto* page = new OfflineMapDownloadWidget({m_deps.cache, m_deps.downloads, m_deps.urlTemplate,
                                               m_deps.userAgentPackageName, m_deps.defaultCenter,
                                               kNewDownloadStartZoom});
    // The lambda is a temporary that is gone once this statement ends, while its coroutine may
    // still be waiting. Stack and page are therefore passed as parameters, which are copied into
    // the coroutine frame; captures would be left dangling.
    common::runDetached(
        [](ui_kit::NavigationStack* stack, QWidget* page) -> QCoro::Task<> {
            co_await stack->push(page);
        }(stack, page),
        logActionError);
    return page;
}

} // namespace map
