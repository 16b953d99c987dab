#pragma once

// Photographing a view into its stored picture (540 x 360 PNG on dark grey),
// and keeping the pictures in step with their views when views are deleted
// or moved. The file routines themselves live with the setups.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace live_views {

// The handle of one view's capture boundary: the page widget that draws the
// view attaches itself to it.
class CaptureBoundary
{
public:
    void attach(QWidget* widget) { m_widget = widget; }
    void detach() { m_widget.clear(); }
    QWidget* widget() const { return m_widget.data(); }

private:
    QPointer<QWidget> m_widget;
};

using CaptureBoundaryKey = std::shared_ptr<CaptureBoundary>;

class ViewThumbnailCapture
{
public:
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 360;
    static constexpr unsigned kBackground = 0xFF1A1A1A;

    // The written file; none when no widget is attached (without a message)
    // or the capture failed (a debug line).
    static std::optional<QString> captureAndSave(const CaptureBoundaryKey& key,
                                                 const QString& viewsId, int viewIndex);

    // Renumbers the pictures of `viewsId` after its views were deleted or
    // moved: position p of `oldIndexAt` names the old index of the view now
    // at p. Pictures of views no longer listed are deleted. Failures are
    // debug lines.
    static void renumber(const QString& viewsId, int oldCount, const std::vector<int>& oldIndexAt);
    static void deleteOne(const QString& viewsId, int viewIndex);
};

} // namespace live_views
