#pragma once

// The pictures that image instruments show live as plain files in the
// instrument images folder. The gallery sheet lists them (newest first) for
// the operator to pick one, add one from disk ("BROWSE") or delete one (long
// press); pickAndStoreImage copies a picked file into the folder under a name
// not yet taken. Both are awaited without a nested event loop. The file
// dialogs must outlive the call.

#include "quorvanem/ui_kit/modal_overlay.h"

#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QThreadPool;
class QTimer;

namespace platform {
class FileDialogs;
}

namespace widget_settings {

// The image dialog, then a copy into `imagesFolder` (made when missing) under
// the picked name made unique there. The copy's path; the picked file's own
// path when the copy failed (written to the debug log); nothing when no file
// was chosen.
QCoro::Task<std::optional<QString>> pickAndStoreImage(QPointer<QWidget> screen,
                                                      QString imagesFolder,
                                                      platform::FileDialogs& fileDialogs);

// The sheet over `screen`'s window: the chosen or newly stored picture's
// path, or nothing when dismissed. An empty folder (or one of hidden files
// only) goes straight to pickAndStoreImage without a sheet.
QCoro::Task<std::optional<QString>> showImageGalleryBottomSheet(QPointer<QWidget> screen,
                                                                QString imagesFolder,
                                                                platform::FileDialogs& fileDialogs);

// The folder's files, not its folders, without names that start with ".",
// newest modification first.
QFileInfoList galleryImages(const QString& imagesFolder);

// The name a picked file is stored under: its last "/" segment; nothing for
// "", "." and "..".
std::optional<QString> storedImageName(const QString& pickedPath);

// 4 columns for a sheet at least 900 wide, 3 from 600, else 2.
int imageGalleryColumns(int sheetWidth);

// The picture decoded at the tile's size (scaled to cover it, the middle
// kept); null when it cannot be decoded.
QImage decodeGalleryTile(const QString& path, QSize tile);

namespace detail {
class ImageGalleryTile;
}

// The sheet's content: the title bar and the grid of tiles, "BROWSE" first.
// Pictures decode on two low-priority worker threads of the sheet's own once
// their tile has a size, so the screen stays responsive; the sheet shows at
// once.
class ImageGallerySheet final : public QWidget
{
    Q_OBJECT

public:
    // Tiles are taller than wide: width / height.
    static constexpr double kTileAspect = 0.85;
    static constexpr int kTileSpacing = 10;
    static constexpr int kGridMargin = 8;
    static constexpr int kTitleHeight = 50;
    static constexpr int kDecodingThreads = 2;

    ImageGallerySheet(QFileInfoList images, platform::FileDialogs& fileDialogs,
                      QString imagesFolder, int screenHeight, QWidget* parent = nullptr);
    ~ImageGallerySheet() override;

    // The overlay the sheet closes with its answer.
    void setOverlay(ui_kit::ModalOverlay* overlay) { m_overlay = overlay; }

    int columns() const;
    // The files shown, in order.
    QStringList shownPaths() const;
    detail::ImageGalleryTile* tile(const QString& fileName) const;
    QWidget* browseTile() const;
    // Tiles whose picture has arrived (or failed).
    int decodedCount() const;

    // The gestures, also for tests.
    void browse();
    void choose(const QString& path);
    void askDelete(const QString& path);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class detail::ImageGalleryTile;
    void layoutTiles();
    void deleteImage(const QString& path);
    void decodeLater(detail::ImageGalleryTile* tile);

    platform::FileDialogs& m_fileDialogs;
    QString m_imagesFolder;
    int m_screenHeight;
    QPointer<ui_kit::ModalOverlay> m_overlay;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    QWidget* m_browse = nullptr;
    QList<detail::ImageGalleryTile*> m_tiles;
    // Set when the sheet goes: queued decodings end without work.
    std::shared_ptr<std::atomic<bool>> m_closed;
    std::unique_ptr<QThreadPool> m_decoders;
    bool m_browsing = false;
};

namespace detail {

// One picture: scaled to cover its upper part, its file name below. A tap
// chooses it, a long press asks to delete it.
class ImageGalleryTile final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLongPressMs = 600;
    static constexpr int kNameHeight = 28;

    ImageGalleryTile(QFileInfo file, ImageGallerySheet& sheet, QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    QString fileName() const;
    // The part the picture covers.
    QRect pictureRect() const;
    bool isDecoded() const { return m_decoded; }
    bool isBroken() const { return m_decoded && m_picture.isNull(); }
    const QImage& picture() const { return m_picture; }
    void setPicture(QImage picture);
    bool isDecodeRequested() const { return m_requested; }
    void setDecodeRequested() { m_requested = true; }

    void tap();
    void longPress();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ImageGallerySheet& m_sheet;
    QString m_path;
    QLabel* m_name;
    QTimer* m_pressTimer;
    QImage m_picture;
    bool m_decoded = false;
    bool m_requested = false;
    bool m_pressed = false;
    bool m_longPressed = false;
};

} // namespace detail

} // namespace widget_settings
