/*
 * Makes the copy of a widget that is edited as a preview and holds the current version of it.
 * makePreview starts a preview with its own repository copy, while copyKeepingRepository produces
 * later versions that stay on the repository the preview already has. PreviewSession takes each
 * new version through replace, which stores it and then has rebuild count it and call the
 * listener.
 */
#include "quorvane_m/widget_settings/preview_session.h"

#include "quorvane/fft/fft_widget.h"
#include "quorvane/map/map_widget.h"
#include "quorvane/recorder/recorder.h"
#include "quorvane/recorder_2d/recorder_2d.h"

namespace widget_settings {

using instruments::ControlWidgetCopy;
using instruments::ControlWidgetRecord;
using instruments::ControlWidgetType;

ControlWidgetRecord makePreview(const instruments::ControlWidget& edited)
{
    ControlWidgetCopy changes;
    changes.id = kPreviewWidgetId;
    changes.state = instruments::ControlWidgetState::previewing;
    // The type tag picks the branch and the cast confirms the class. If they disagree, the break
    // leads to the plain copy at the end, which changes the id and state but copies no repository
    // here.
    switch (edited.type()) {
    case ControlWidgetType::recorder:
        if (const auto* recorder = dynamic_cast<const instruments::Recorder*>(&edited)) {
            instruments::RecorderCopy own;
            if (recorder->recorderRepository())
                own.recorderRepository = recorder->recorderRepository()->copyWith();
            return recorder->copyWith(changes, own);
        }
        break;
    case ControlWidgetType::fft:
        if (const auto* fft = dynamic_cast<const instruments::FFTWidget*>(&edited)) {
            instruments::FftCopy own;
            if (fft->fftWidgetRepository())
                own.fftWidgetRepository = fft->fftWidgetRepository()->copyWith();
            return fft->copyWith(changes, own);
        }
        break;
    case ControlWidgetType::map:
        if (const auto* mapWidget = dynamic_cast<const map::MapWidget*>(&edited)) {
            map::MapWidgetCopy own;
            if (mapWidget->mapRepository())
                own.mapRepository = mapWidget->mapRepository()->copyWith();
            return mapWidget->copyWith(changes, own);
        }
        break;
    case ControlWidgetType::recorder2D:
        if (const auto* twoD = dynamic_cast<const instruments::Recorder2DWidget*>(&edited)) {
            instruments::Recorder2DCopy own;
            if (twoD->recorder2DRepository())
                own.recorder2DRepository = twoD->recorder2DRepository()->copyWith();
            return twoD->copyWith(changes, own);
        }
        break;
    default:
        break;
    }
    return edited.copyWith(changes);
}

ControlWidgetRecord copyKeepingRepository(const instruments::ControlWidget& record,
                                          const ControlWidgetCopy& changes)
{
    // A recorder gets its repository pointer handed over explicitly, so the copy works on the same
    // object and earlier in-place edits to axes and known signals carry over.
    if (const auto* recorder = dynamic_cast<const instruments::Recorder*>(&record)) {
        instruments::RecorderCopy own;
        own.recorderRepository = recorder->recorderRepository();
        return recorder->copyWith(changes, own);
    }
    // The other kinds' copies share their repositories already.
    return record.copyWith(changes);
}

PreviewSession::PreviewSession(ControlWidgetRecord preview,
                               signals_feature::SignalsRepository* catalogue)
    : m_preview(std::move(preview)), m_catalogue(catalogue)
{}

void PreviewSession::replace(ControlWidgetRecord next)
{
    // The edit functions return null when an edit does not apply, so their result can be passed in
    // directly: null keeps the current preview and triggers no rebuild.
    if (!next)
        return;
    // Stored before rebuild, so that a listener reading the session sees the new record.
    m_preview = std::move(next);
    rebuild();
}

void PreviewSession::rebuild()
{
    ++m_rebuilds;
    if (onRebuild)
        onRebuild();
}

} // namespace widget_settings
