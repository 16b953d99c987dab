#pragma once

// The full-screen settings page of one instrument. It edits a preview copy
// (id "previewWidget") that runs live beside the controls and closed to
// touch; leaving the page checks the copy and pops with the finished
// instrument, deleting pops with nothing. Every back route asks the page.
//
// Whatever runs under "previewWidget" (its data subscriptions, its property
// registration, an FFT block it added) is released once, as the page closes,
// however it closes: the next page registers the same id.

#include "quorvane/fft/fft_widget.h"
#include "quorvane/instruments/control_widget.h"
#include "quorvane_m/live_views/view_deserialization_deps.h"
#include "quorvane_m/widget_settings/instrument_display.h"
#include "quorvane_m/widget_settings/panel_values.h"
#include "quorvane_m/widget_settings/preview_session.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/text_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace common {
class Clock;
}
namespace live_views {
class ViewsCubit;
}
namespace platform {
class FileDialogs;
}
namespace shell {
class UserRepository;
} // namespace shell

namespace widget_settings {

class GroupingWidget;

// What a settings page needs of the app. Every member may be missing in a
// test; the page leaves out what needs it.
struct WidgetSettingsDeps
{
    // Deleting removes the instrument from its view here.
    live_views::ViewsCubit* views = nullptr;
    signals_feature::SignalsBloc* signalsBloc = nullptr;
    signals_feature::SignalsRepository* signalCatalogue = nullptr;
    signals_feature::SignalDataRepository* liveData = nullptr;
    connection::OpenDAQRepository* deviceService = nullptr;
    // The general properties' registrations ("previewWidget" is dropped there).
    live_views::PropertyValues propertyValues;
    // The general-property callbacks of a finished instrument.
    live_views::InstrumentWiring wiring;
    shell::UserRepository* users = nullptr;
    platform::FileDialogs* fileDialogs = nullptr;
    common::Clock* clock = nullptr;
    // The preview's live display; none shows an empty preview area.
    InstrumentDisplayMaker makeDisplay;
    // The kinds' settings panels.
    SettingsPanelMakers panels;
    // The instrument images folder, made when missing.
    std::function<QString()> imagesDirectory;
};

// "LED", "Bar", …, "Property"; "Widget" for the FFT and any other kind.
QString kindText(instruments::ControlWidgetType kind);

class WidgetSettingsPage : public QWidget, public ui_kit::PageBackHandler
{
    Q_OBJECT

public:
    // A portrait preview is this high once half the page width exceeds it twice.
    static constexpr int kPortraitPreviewHeight = 200;
    static constexpr int kTitleMaxLength = 20;

    WidgetSettingsPage(instruments::ControlWidgetRecord widget, WidgetSettingsDeps deps,
                       QWidget* parent = nullptr);
    ~WidgetSettingsPage() override;

    // The instrument the page was opened for.
    const instruments::ControlWidgetRecord& widget() const { return m_widget; }
    const instruments::ControlWidgetRecord& previewWidget() const { return m_session->preview(); }
    const PreviewSessionRef& session() const { return m_session; }
    ui_kit::TextController& titleController() { return m_titleController; }

    bool isLandscape() const { return m_landscape; }
    // "landscape_preview" or "vertical_preview".
    QWidget* previewArea() const;
    instruments::ControlWidgetLiveState* previewDisplay() const { return m_display; }
    // The kind's panel; null for a kind without one.
    SettingsPanel* panel() const { return m_panel; }
    // Whether the page has closed (its result handed over) or was taken away.
    bool isClosed() const { return m_closed; }
    bool isReleased() const { return m_released; }

    // Every back route: the leave step decides whether the page closes.
    void onBackRequested() override;
    // True when the page closed with its result.
    QCoro::Task<bool> leave();
    // The delete row: the question, then the deletion on "CONFIRM".
    QCoro::Task<> askDelete();
    // The confirmed deletion; the page pops with nothing.
    void deleteWidget();

Q_SIGNALS:
    // The answer the page popped with (a record, or null); also without a stack.
    void closed(const QVariant& answer);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFrame();
    void layoutForSize();
    void rebuild();
    void rebuildSections();
    void updatePanel();
    void adoptPreviewRecord();
    // The permission check, once the first frame has been drawn.
    void firstFramePainted();
    void afterFirstFrame();
    void watchStack();
    // Releases "previewWidget" (once), then pops with `answer`.
    void closeWith(const QVariant& answer);
    void releasePreview();
    void guardFftPreview();

    QWidget* makeSignalSection();
    QWidget* makeButtonTypeRow();
    QWidget* makeTitleRow();
    QWidget* makeDeleteRow();
    void editTitle();
    void chooseButtonType();
    void refuseLeave();

    instruments::ControlWidgetRecord m_widget;
    WidgetSettingsDeps m_deps;
    PreviewSessionRef m_session;
    // Set as the page closes; the preview FFT's running block set-ups read it.
    std::shared_ptr<bool> m_closedFlag;
    // The add-signal routine the edited FFT carries, for the finished one.
    instruments::FftWidgetRepository::AddSignal m_fftAddSignal;
    ui_kit::TextController m_titleController;

    QLabel* m_title = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_landscapePreview = nullptr;
    QWidget* m_portraitPreview = nullptr;
    GroupingWidget* m_portraitTile = nullptr;
    QWidget* m_previewHolder = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_sections = nullptr;
    QWidget* m_sectionsBody = nullptr;
    QWidget* m_panelArea = nullptr;
    instruments::ControlWidgetLiveState* m_display = nullptr;
    SettingsPanel* m_panel = nullptr;
    std::optional<instruments::ControlWidgetType> m_panelKind;
    QPointer<ui_kit::NavigationStack> m_stack;

    bool m_landscape = true;
    bool m_layoutMade = false;
    bool m_previewExpanded = true;
    bool m_shownOnce = false;
    bool m_firstFrameSeen = false;
    QWidget* m_appBar = nullptr;
    bool m_wasOnStack = false;
    bool m_closed = false;
    bool m_released = false;
};

} // namespace widget_settings
