/*
 * Lets the user pick an image from a folder, browse for another one or delete one, in a sheet that
 * slides over the screen. showImageGalleryBottomSheet() opens the sheet and waits for the
 * overlay's result, which choose() supplies. Layout drives the decoding: a tile that gets its
 * first usable size asks the sheet for a picture, a pool thread decodes it, and a coroutine hands
 * it to the tile. The shared flag m_closed tells queued jobs and waiting coroutines that the sheet
 * is going away.
 */
#include "quorvane/platform/file_dialogs.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvane_m/shell/error_handlers.h"
#include "quorvane_m/widget_settings/image_gallery.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/notification_dialogs.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <qcoro/qcorofuture.h>

namespace widget_settings {

using shell::AppLocalizations;

namespace {

constexpr int kGalleryIconSize = 40;
constexpr int kGalleryNameSize = 13;
constexpr int kGalleryTitleSize = 18;
constexpr int kSheetCorner = 16;

// Saving and restoring keeps the icon font away from the caller, which matters to BrowseTile: it
// takes painter.font() for its own text straight afterwards.
void drawGlyph(QPainter& painter, const QRect& area, const QString& glyph, const QColor& color,
               int size)
{
    painter.save();
    painter.setFont(ui_kit::iconFont(size));
    painter.setPen(color);
    painter.drawText(area, Qt::AlignCenter, glyph);
    painter.restore();
}

// The "BROWSE" tile: an add-picture icon over the word.
class BrowseTile final : public QWidget
{
public:
    BrowseTile(ImageGallerySheet& sheet, QWidget* parent) : QWidget(parent), m_sheet(sheet)
    {
        setObjectName("image_gallery_browse");
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui_kit::colors::divider, 1));
        painter.setBrush(ui_kit::colors::surface);
        // The inset of half a pixel puts the one-pixel outline fully inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Centres the icon and the word as a group. For a height of 160 the upper part is 100
        // high, the icon gets its lowest 44 pixels, from 56 to 99, and the word starts at 105.
        const QRect upper(0, 0, width(), height() / 2 + kGalleryIconSize / 2);
        drawGlyph(painter, upper.adjusted(0, upper.height() - kGalleryIconSize - 4, 0, 0),
                  QStringLiteral("add_photo_alternate"), ui_kit::colors::white, kGalleryIconSize);
        QFont font = painter.font();
        font.setPixelSize(16);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(ui_kit::colors::white);
        painter.drawText(QRect(0, upper.bottom() + 6, width(), 24), Qt::AlignHCenter | Qt::AlignTop,
                         AppLocalizations::imageGalleryBrowse);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Letting go outside the tile does nothing, so a press can be taken back by moving away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_sheet.browse();
    }

private:
    ImageGallerySheet& m_sheet;
};

// The tiles' area: it lays the tiles out again whenever its width changes.
class GalleryGrid final : public QWidget
{
public:
    explicit GalleryGrid(std::function<void()> relayout) : m_relayout(std::move(relayout)) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The grid can change width without the sheet doing so, for instance when a vertical
        // scroll bar appears.
        m_relayout();
    }

private:
    std::function<void()> m_relayout;
};

QWidget* titleBar(QWidget* parent)
{
    auto* bar = new QLabel(AppLocalizations::imageGallerySelectImage, parent);
    // The style sheet below selects by this name, so the two have to change together.
    bar->setObjectName("image_gallery_title");
    bar->setAlignment(Qt::AlignCenter);
    bar->setFixedHeight(ImageGallerySheet::kTitleHeight);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QLabel#image_gallery_title { background: %1; color: white; "
                                      "font-size: %2px; font-weight: bold; "
                                      "border-top-left-radius: %3px; border-top-right-radius: %3px; "
                                      "border-bottom-left-radius: 0; border-bottom-right-radius: 0; }")
                           .arg(ui_kit::colors::primary.name())
                           .arg(kGalleryTitleSize)
                           .arg(kSheetCorner));
    return bar;
}

} // namespace

namespace detail {

// The press timer tells a tap from a long press: it starts on press, and running out before the
// release makes it a long one.
ImageGalleryTile::ImageGalleryTile(QFileInfo file, ImageGallerySheet& sheet, QWidget* parent)
    : QWidget(parent), m_sheet(sheet), m_path(file.filePath()), m_name(new QLabel(this)),
      m_pressTimer(new QTimer(this))
{
    setObjectName("image_gallery_" + file.fileName());
    setCursor(Qt::PointingHandCursor);
    m_name->setObjectName("image_gallery_name");
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setStyleSheet(QStringLiteral("color: white; font-size: %1px; background: transparent;")
                              .arg(kGalleryNameSize));
    m_pressTimer->setSingleShot(true);
    m_pressTimer->setInterval(kLongPressMs);
    connect(m_pressTimer, &QTimer::timeout, this, [this] {
        // Set before the question is asked, so that the release that follows does not count as a
        // tap too.
        m_longPressed = true;
        longPress();
    });
}

QString ImageGalleryTile::fileName() const
{
    return QFileInfo(m_path).fileName();
}

QRect ImageGalleryTile::pictureRect() const
{
    return QRect(0, 0, width(), std::max(0, height() - kNameHeight));
}

// Marks the tile as decoded even when the picture is null. paintEvent() needs this to tell a
// picture still on its way from one that could not be read.
void ImageGalleryTile::setPicture(QImage picture)
{
    m_picture = std::move(picture);
    m_decoded = true;
    update();
}

void ImageGalleryTile::tap()
{
    m_sheet.choose(m_path);
}

void ImageGalleryTile::longPress()
{
    m_sheet.askDelete(m_path);
}

// Decoding is asked for here because the tile's size is known only once it has been laid out. The
// full name is elided afresh each time, so a wider tile shows more of it.
void ImageGalleryTile::resizeEvent(QResizeEvent*)
{
    m_name->setGeometry(4, height() - kNameHeight, std::max(0, width() - 8), kNameHeight);
    m_name->setText(m_name->fontMetrics().elidedText(fileName(), Qt::ElideRight, m_name->width()));
    m_sheet.decodeLater(this);
}

void ImageGalleryTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect area = pictureRect();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(area), 8, 8);
    painter.setClipPath(clip);
    painter.fillRect(area, ui_kit::colors::surface);
    if (!m_picture.isNull()) {
        // Scaled to cover the area, the middle kept.
        const QSizeF size = m_picture.size();
        // The larger ratio wins, so no gap is left. A 400 by 200 picture in a 100 by 80 area has
        // ratios 0.25 and 0.4; at 0.4 it is drawn 160 by 80, starting 30 pixels left of the area,
        // and the clip cuts the sides.
        const double scale =
            std::max(area.width() / size.width(), area.height() / size.height());
        const QSizeF drawn = size * scale;
        const QRectF target(area.x() + (area.width() - drawn.width()) / 2,
                            area.y() + (area.height() - drawn.height()) / 2, drawn.width(),
                            drawn.height());
        painter.drawImage(target, m_picture);
    } else if (m_decoded) {
        // Reached only when decoding has ended without a picture. Before that, the tile shows the
        // bare surface.
        drawGlyph(painter, area, QStringLiteral("broken_image"), ui_kit::colors::grey,
                  kGalleryIconSize);
    }
    if (m_pressed) {
        // The clip covers only the picture, while the pressed tint is meant for the whole tile,
        // name strip included.
        painter.setClipping(false);
        painter.fillRect(rect(), QColor::fromRgba(0x1FFFFFFF));
    }
}

void ImageGalleryTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_longPressed = false;
    m_pressTimer->start();
    update();
    event->accept();
}

void ImageGalleryTile::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without a left press on this tile first is left to the base class.
    if (!m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    m_pressTimer->stop();
    update();
    event->accept();
    // After a long press the delete question has already been asked, so the release must not
    // choose the image as well.
    if (!m_longPressed && rect().contains(event->position().toPoint()))
        tap();
}

} // namespace detail

// Builds the title bar above a scroll area of fixed height that holds the browse tile and one tile
// for each image. The sizes are set later, in layoutTiles().
ImageGallerySheet::ImageGallerySheet(QFileInfoList images, platform::FileDialogs& fileDialogs,
                                     QString imagesFolder, int screenHeight, QWidget* parent)
    : QWidget(parent), m_fileDialogs(fileDialogs), m_imagesFolder(std::move(imagesFolder)),
      m_screenHeight(screenHeight), m_closed(std::make_shared<std::atomic<bool>>(false)),
      m_decoders(std::make_unique<QThreadPool>())
{
    m_decoders->setMaxThreadCount(kDecodingThreads);
    m_decoders->setThreadPriority(QThread::LowPriority);
    setObjectName("image_gallery_sheet");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#image_gallery_sheet { background: %1; "
                                 "border-top-left-radius: %2px; border-top-right-radius: %2px; }")
                      .arg(ui_kit::colors::card.name())
                      .arg(kSheetCorner));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar(this));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("image_gallery_grid");
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet("QScrollArea { background: transparent; }");
    m_scroll->setFixedHeight(std::max(1, screenHeight / 2));
    // The callback may run while the sheet is still being built, which is why layoutTiles() tests
    // its pointers first.
    m_grid = new GalleryGrid([this] { layoutTiles(); });
    m_grid->setObjectName("image_gallery_tiles");
    m_grid->setStyleSheet("background: transparent;");
    m_browse = new BrowseTile(*this, m_grid);
    for (const QFileInfo& file : images)
        m_tiles << new detail::ImageGalleryTile(file, *this, m_grid);
    m_scroll->setWidget(m_grid);
    column->addWidget(m_scroll);
}

ImageGallerySheet::~ImageGallerySheet()
{
    // Queued pictures end at once; the pool waits for the ones being decoded.
    m_closed->store(true);
    m_decoders.reset();
}

// Repeats the title height plus the scroll height fixed in the constructor, so a change to one
// needs the other.
QSize ImageGallerySheet::sizeHint() const
{
    return {QWidget::sizeHint().width(), kTitleHeight + std::max(1, m_screenHeight / 2)};
}

int ImageGallerySheet::columns() const
{
    return imageGalleryColumns(width());
}

QStringList ImageGallerySheet::shownPaths() const
{
    QStringList paths;
    for (const auto* tile : m_tiles)
        paths << tile->path();
    return paths;
}

detail::ImageGalleryTile* ImageGallerySheet::tile(const QString& fileName) const
{
    for (auto* tile : m_tiles)
        if (tile->fileName() == fileName)
            return tile;
    return nullptr;
}

QWidget* ImageGallerySheet::browseTile() const
{
    return m_browse;
}

int ImageGallerySheet::decodedCount() const
{
    return static_cast<int>(std::count_if(m_tiles.begin(), m_tiles.end(),
                                          [](const auto* tile) { return tile->isDecoded(); }));
}

void ImageGallerySheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

// Places the browse tile and the image tiles in rows. It runs whenever the sheet or the grid is
// resized and after a tile has been removed.
void ImageGallerySheet::layoutTiles()
{
    if (!m_grid || !m_browse)
        return;
    // The number of columns follows the sheet's width, while the tile width below follows the
    // grid's, so a scroll bar narrows the tiles without changing the columns.
    const int count = columns();
    const int inner = std::max(0, m_grid->width() - 2 * kGridMargin);
    // Shares out what is left after the gaps: with gaps of 10, three columns in 320 pixels get
    // (320 - 20) / 3 = 100 each. The lower limit of 1 keeps sizes positive in a very narrow grid.
    const int tileWidth = std::max(1, (inner - (count - 1) * kTileSpacing) / count);
    const int tileHeight = static_cast<int>(std::lround(tileWidth / kTileAspect));
    // The browse tile is cell 0, so images start at the second place.
    QList<QWidget*> cells{m_browse};
    for (auto* tile : m_tiles)
        cells << tile;
    for (int i = 0; i < cells.size(); ++i) {
        const int row = i / count;
        const int col = i % count;
        cells[i]->setGeometry(kGridMargin + col * (tileWidth + kTileSpacing),
                              kGridMargin + row * (tileHeight + kTileSpacing), tileWidth,
                              tileHeight);
    }
    // Rounds up: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows. The browse tile guarantees at
    // least one row.
    const int rows = (static_cast<int>(cells.size()) + count - 1) / count;
    const int needed = 2 * kGridMargin + rows * tileHeight + (rows - 1) * kTileSpacing;
    // Setting the height can resize the grid, which calls this method again. Doing it only on a
    // change lets that come to rest.
    if (m_grid->minimumHeight() != needed)
        m_grid->setMinimumHeight(needed);
}

// Queues the decoding of a tile's picture, once per tile. Later resizes scale the picture already
// there.
void ImageGallerySheet::decodeLater(detail::ImageGalleryTile* tile)
{
    const QRect area = tile->pictureRect();
    // A tile without a picture area is not marked as requested, so its next resize can try again.
    if (tile->isDecodeRequested() || area.isEmpty())
        return;
    tile->setDecodeRequested();
    // The size is in device pixels: a 100 by 80 area on a screen with ratio 2 asks for 200 by 160.
    const QSize size = area.size() * tile->devicePixelRatioF();
    QPointer<detail::ImageGalleryTile> target(tile);
    const auto closed = m_closed;
    const QString path = tile->path();
    // The job holds only copies and the shared flag, never the tile, because widgets must not be
    // touched from a pool thread.
    QFuture<QImage> decoded = QtConcurrent::run(m_decoders.get(), [closed, path, size] {
        return closed->load() ? QImage() : decodeGalleryTile(path, size);
    });
    // The lambda takes parameters instead of captures: its closure ends with this statement, while
    // the parameters live in the coroutine's frame until the picture arrives.
    shell::fireAndForget([](QPointer<detail::ImageGalleryTile> target,
                            std::shared_ptr<std::atomic<bool>> closed,
                            QFuture<QImage> decoded) -> QCoro::Task<> {
        QImage picture = co_await decoded;
        // The tile may have been deleted during the wait, or the sheet may be closing; the picture
        // is then dropped.
        if (target && !closed->load())
            target->setPicture(std::move(picture));
    }(target, closed, decoded));
}

// Ends the overlay with the path, which showImageGalleryBottomSheet() receives as its answer.
// Without an overlay the call does nothing.
void ImageGallerySheet::choose(const QString& path)
{
    if (m_overlay)
        m_overlay->finish(path);
}

void ImageGallerySheet::browse()
{
    // One file dialog at a time: further taps are ignored until the first has ended.
    if (m_browsing)
        return;
    m_browsing = true;
    QPointer<ImageGallerySheet> self(this);
    shell::fireAndForget([](QPointer<ImageGallerySheet> self,
                            QCoro::Task<std::optional<QString>> picking) -> QCoro::Task<> {
        const std::optional<QString> stored = co_await std::move(picking);
        if (!self)
            co_return;
        // Cleared before the outcome is looked at, so browsing works again after a cancelled
        // dialog.
        self->m_browsing = false;
        // No file chosen: the sheet stays open.
        if (stored)
            self->choose(*stored);
    }(self, pickAndStoreImage(this, m_imagesFolder, m_fileDialogs)));
}

void ImageGallerySheet::askDelete(const QString& path)
{
    QPointer<ImageGallerySheet> self(this);
    shell::fireAndForget(ui_kit::showConfirmationNotification(
        this, AppLocalizations::imageGalleryDeleteImage,
        [self, path] {
            // The sheet can be gone by the time the user answers; the file is then kept.
            if (self)
                self->deleteImage(path);
        },
        AppLocalizations::imageGalleryDeleteMessage));
}

void ImageGallerySheet::deleteImage(const QString& path)
{
    QFile file(path);
    if (!file.remove())
        qDebug().noquote() << QStringLiteral("Error deleting image %1: %2")
                                  .arg(path, file.errorString());
    // The tile goes either way; a file left behind shows again next time.
    for (int i = 0; i < m_tiles.size(); ++i) {
        if (m_tiles[i]->path() != path)
            continue;
        // Taken off the list before the layout runs, so the tiles after it move up. Deletion waits
        // for the event loop, and a decode still under way then finds its pointer cleared.
        detail::ImageGalleryTile* tile = m_tiles.takeAt(i);
        tile->setObjectName({});
        tile->hide();
        tile->deleteLater();
        break;
    }
    layoutTiles();
}

// Returns the path of the chosen image, or nothing if the user closes the sheet. fileDialogs is
// held by reference across the waits, so it has to live until the task ends.
QCoro::Task<std::optional<QString>> showImageGalleryBottomSheet(QPointer<QWidget> screen,
                                                                QString imagesFolder,
                                                                platform::FileDialogs& fileDialogs)
{
    QDir().mkpath(imagesFolder);
    QFileInfoList images = galleryImages(imagesFolder);
    // With no images there is nothing to show in a gallery, so the file dialog opens straight
    // away.
    if (images.isEmpty())
        co_return co_await pickAndStoreImage(screen, imagesFolder, fileDialogs);
    if (!screen)
        co_return std::nullopt;
    QWidget* host = screen->window();
    auto* sheet = new ImageGallerySheet(std::move(images), fileDialogs, imagesFolder, host->height());
    QPointer<ui_kit::ModalOverlay> overlay = ui_kit::BottomSheet::open(host, sheet, true, true);
    // Has to come before the user can tap a tile, because choose() answers through this overlay.
    sheet->setOverlay(overlay);
    const QVariant answer = co_await overlay->result();
    // An invalid answer means the overlay ended without a path.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace widget_settings
