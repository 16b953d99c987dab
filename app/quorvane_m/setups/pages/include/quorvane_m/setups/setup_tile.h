#pragma once

// One entry of the device setups page: a card of the grid or a row of the
// list, with the entry's picture (or a spinner while it is fetched, or a
// settings symbol), its name, its status labels and its menu button. A
// picture that arrives repaints this tile only.

#include "quorvane_m/setups/device_setups_state.h"

#include <QImage>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace setups {

class SetupPictureArea;
class SetupStatusChip;

class SetupTile : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> open;
        // Empty: the tile has no menu button.
        std::function<void()> menu;
    };

    SetupTile(SetupEntry entry, bool grid, Actions actions, QWidget* parent = nullptr);

    const SetupEntry& entry() const { return m_entry; }
    bool isGridCell() const { return m_grid; }
    // A null image shows the spinner while loading, else the settings symbol.
    void setPicture(const QImage& image, bool loading);
    bool showsPicture() const;
    bool showsSpinner() const;
    QPushButton* menuButton() const { return m_menu; }
    QStringList statusTexts() const;

    static constexpr const char* kTileName = "setupTile";
    static constexpr const char* kMenuButtonName = "setupTileMenu";

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SetupEntry m_entry;
    bool m_grid;
    Actions m_actions;
    SetupPictureArea* m_picture = nullptr;
    QPushButton* m_menu = nullptr;
    QWidget* m_overlay = nullptr;
    QList<SetupStatusChip*> m_chips;
};

// A small label in a colour, on a faint fill of it, with a thin border.
class SetupStatusChip : public QWidget
{
    Q_OBJECT

public:
    SetupStatusChip(const QString& text, const QColor& color, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

// The picture part of a tile.
class SetupPictureArea : public QWidget
{
    Q_OBJECT

public:
    SetupPictureArea(bool grid, bool current, QWidget* parent = nullptr);
    void setPicture(const QImage& image, bool loading);
    bool hasImage() const { return !m_image.isNull(); }
    bool isLoading() const { return m_loading; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_grid;
    bool m_current;
    QImage m_image;
    bool m_loading = false;
    int m_angle = 0;
    QVariantAnimation* m_spin = nullptr;
};

} // namespace setups
