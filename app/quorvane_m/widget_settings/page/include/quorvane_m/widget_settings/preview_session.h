#pragma once

// The settings page's working copy of the edited instrument: the preview,
// made once when the page opens, replaced by a changed copy at every edit.
// The page rebuilds after each change; some edits change the preview's
// repository in place and only ask for the rebuild.

#include "quorvane/instruments/control_widget.h"

#include <functional>
#include <memory>
#include <string>

namespace signals_feature {
class SignalsRepository;
}

namespace widget_settings {

// The id every settings page's preview runs under.
inline constexpr char kPreviewWidgetId[] = "previewWidget";

// The preview of `edited`: its copy with the preview id and the previewing
// state; a recorder, FFT, map and 2-D recorder get a copy of their repository
// (the FFT's and the 2-D recorder's without a block and without signals).
instruments::ControlWidgetRecord makePreview(const instruments::ControlWidget& edited);

// A copy with the common values `changes` that keeps the repository objects
// of `record` (a recorder's copyWith would copy its repository otherwise).
instruments::ControlWidgetRecord
copyKeepingRepository(const instruments::ControlWidget& record,
                      const instruments::ControlWidgetCopy& changes);

class PreviewSession
{
public:
    PreviewSession(instruments::ControlWidgetRecord preview,
                   signals_feature::SignalsRepository* catalogue);

    const instruments::ControlWidgetRecord& preview() const { return m_preview; }
    signals_feature::SignalsRepository* catalogue() const { return m_catalogue; }

    // Takes `next` as the preview and rebuilds; null changes nothing.
    void replace(instruments::ControlWidgetRecord next);
    // The preview stays the same object; only the page is rebuilt.
    void rebuild();

    // The page's rebuild.
    std::function<void()> onRebuild;

    int rebuildCount() const { return m_rebuilds; }

private:
    instruments::ControlWidgetRecord m_preview;
    signals_feature::SignalsRepository* m_catalogue;
    int m_rebuilds = 0;
};

using PreviewSessionRef = std::shared_ptr<PreviewSession>;

} // namespace widget_settings
