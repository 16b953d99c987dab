/*
 * Registers sample pages for the shared interface parts, such as dialogs, notices, the busy
 * overlay and the tooltips, and gathers the scenario groups of the whole gallery.
 * registerKitScenarios stores builder lambdas that mostly start from a backdrop page, put one part
 * over it and return the page. The tooltip builders make their own holder instead and draw on
 * KitSettings, which outlives a single page because the bubbles are given references into it.
 * registerAllScenarios calls the groups one after another, and main runs it before looking up a
 * name.
 */
#include "gallery_bench.h"
#include "quorvane/platform/preferences_store.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/shell/app_settings_repository.h"
#include "quorvane_m/shell/local_storage_repository.h"
#include "quorvane_m/shell/walkthrough_bubbles.h"
#include "quorvanem/common/async.h"
#include "quorvanem/tooltip_overlay/overlay_tooltip_item.h"
#include "quorvanem/tooltip_overlay/overlay_tooltip_scaffold.h"
#include "quorvanem/tooltip_overlay/tooltip_controller.h"
#include "quorvanem/ui_kit/busy_overlay.h"
#include "quorvanem/ui_kit/color_picker_dialog.h"
#include "quorvanem/ui_kit/modal_overlay.h"
#include "quorvanem/ui_kit/model_image.h"
#include "quorvanem/ui_kit/notice_host.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace gallery {

namespace {

std::unique_ptr<QWidget> backdrop(const QString& text)
{
    return galleryBackdrop(QStringLiteral("GalleryPage"), text);
}

// Built without a parent, so whoever receives it has to take it over, as the dialog scenario does
// by passing it straight to OverlayDialog::open.
QWidget* card(const QString& text)
{
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(24, 24, 24, 24);
    auto* label = new QLabel(text, widget);
    label->setStyleSheet("color: white; font-size: 18px; background: transparent");
    column->addWidget(label);
    widget->setMinimumSize(320, 140);
    return widget;
}

// The walkthrough bubbles' settings and their store, until the application goes.
struct KitSettings
{
    // The member order matters: the preferences file path comes from the folder, and the storage
    // is built on the preferences. Destruction runs backwards, so the folder is removed only after
    // its users have gone.
    QTemporaryDir folder;
    platform::PreferencesStore preferences{folder.filePath("preferences.json")};
    shell::LocalStorageRepository storage{preferences};
    shell::AppSettingsRepository settings;
};

// Called from inside the tooltip builder and not at registration, so listing the scenarios creates
// no temporary folder.
KitSettings& kitSettings()
{
    return untilApplicationEnds<KitSettings>();
}

} // namespace

void registerKitScenarios(ScenarioRegistry& registry)
{
    // The colour question as the property list and the grid open it: with
    // opacity, and with the auto-increment row instead.
    for (const bool autoIncrement : {false, true}) {
        // The first pass, with false, registers the plain picker; the second registers the
        // auto-increment one. The flag is captured by value since the loop variable is gone when
        // the builder runs.
        registry.add(autoIncrement ? "kit_color_picker_auto_increment" : "kit_color_picker",
                     [autoIncrement] {
                         auto page = backdrop("Properties");
                         page->resize(640, 760);
                         // The picker waits for an answer that nobody gives here, so it runs
                         // detached and the page is returned with the question still open. The
                         // colour 0x80FF0000 is red with alpha 128 of 255, which makes the opacity
                         // visible.
                         common::runDetached(
                             ui_kit::showColorPickerNotification(
                                 page.get(), QColor::fromRgba(0x80FF0000), {}, {}, autoIncrement),
                             {});
                         return page;
                     });
    }
    registry.add("kit_dialog_over_page", [] {
        auto page = backdrop("Configuration");
        ui_kit::OverlayDialog::open(page.get(), card("Load configuration \"daq\"?"), false);
        return page;
    });
    registry.add("kit_busy_row", [] {
        auto page = backdrop("Properties");
        auto* row = new QWidget(page.get());
        row->setStyleSheet("background: #2A2A2A; color: white");
        auto* line = new QHBoxLayout(row);
        line->addWidget(new QLabel("Sample rate", row));
        line->addWidget(new QLineEdit("1000", row));
        line->addWidget(new QPushButton("Apply", row));
        // The row is in no layout, so it needs its place set by hand: it covers x from 20 to 520
        // and y from 80 to 140. The overlay is made for this row alone, not for the page.
        row->setGeometry(20, 80, 500, 60);
        (new ui_kit::BusyOverlay(row))->setBusy(true);
        return page;
    });
    const std::pair<const char*, ui_kit::NoticeColor> notices[] = {
        {"red", ui_kit::NoticeColor::red},
        {"green", ui_kit::NoticeColor::green},
        {"orange", ui_kit::NoticeColor::orange}};
    for (const auto& [name, color] : notices) {
        // The colour is copied into the lambda because the notices array is local and no longer
        // exists when the builder runs. The name is used up at once, giving for example
        // "kit_notice_red".
        registry.add(QString("kit_notice_%1").arg(name), [color = color] {
            auto page = backdrop("Devices");
            // An hour far outlasts a render, so the notice is still up when the picture is taken.
            ui_kit::NoticeHost::of(page.get())
                ->show("Configuration \"daq\" uploaded", color, std::chrono::hours(1));
            return page;
        });
    }
    registry.add("kit_model_images", [] {
        auto page = backdrop("Model pictures");
        auto* row = new QWidget(page.get());
        auto* line = new QHBoxLayout(row);
        // Casts each number from 0 to hub to a picture, so the enumerators must be consecutive and
        // hub the last one; a picture added after hub would not appear.
        for (int i = 0; i <= static_cast<int>(ui_kit::ModelPicture::hub); ++i) {
            auto* label = new QLabel(row);
            label->setPixmap(ui_kit::modelPicture(static_cast<ui_kit::ModelPicture>(i),
                                                  QColor::fromRgba(0xFF828282), 64));
            line->addWidget(label);
        }
        row->setGeometry(20, 80, 760, 100);
        return page;
    });
    // The steps count from 0 inside and from 1 in the names, so step 2 is "kit_tooltip_step_3".
    for (int step = 0; step < 3; ++step) {
        registry.add(QString("kit_tooltip_step_%1").arg(step + 1), [step] {
            auto holder = std::make_unique<QWidget>();
            auto* controller = new tooltip_overlay::TooltipController(holder.get());
            auto* column = new QVBoxLayout(holder.get());
            column->setContentsMargins(0, 0, 0, 0);
            // The scaffold calls the first lambda to build the page below the overlay. The overlay
            // colour is black at alpha 170 of 255, about two thirds opaque, and the coroutine
            // answers true at once without suspending.
            auto* scaffold = new tooltip_overlay::OverlayTooltipScaffold(
                [](QWidget* parent) {
                    auto* page = new QWidget(parent);
                    page->setStyleSheet("background: #121212; color: white");
                    auto* lines = new QVBoxLayout(page);
                    const QStringList names{"Connect", "Status", "Config"};
                    const QStringList texts{"Tap a device to connect to it.",
                                            "The connected device and its state.",
                                            "Edit the device's properties here."};
                    for (int i = 0; i < names.size(); ++i) {
                        auto* button = new QPushButton(names[i], page);
                        button->setMinimumHeight(48);
                        lines->addWidget(button);
                        // The loop index is the tooltip's step, so the buttons' order is the order
                        // of the tour. Title and text are copied into the lambda because both
                        // lists end with the page builder, while the bubble is built later.
                        new tooltip_overlay::OverlayTooltipItem(
                            button, i, [title = names[i], text = texts[i]](auto& c) -> QWidget* {
                                KitSettings& kit = kitSettings();
                                return new shell::MTooltip(c, title, text, {}, {}, kit.settings,
                                                           kit.storage);
                            });
                    }
                    lines->addStretch(1);
                    return page;
                },
                *controller, QColor(0, 0, 0, 170), []() -> QCoro::Task<bool> { co_return true; },
                holder.get());
            column->addWidget(scaffold);
            // Moves the tour on to the wanted step. With step 2, a report of index 0 leads to
            // start(2); the report of 2 that follows fails the test, so the handler does not keep
            // restarting the tour.
            QObject::connect(controller, &tooltip_overlay::TooltipController::stepChanged,
                             controller, [controller, step](int index) {
                                 if (index < step)
                                     controller->start(step);
                             });
            holder->resize(600, 400);
            return holder;
        });
    }
}

// A scenario can be listed or rendered only if its group is called here, so a new group needs its
// line in this function. The calls store builders, which keeps start-up cheap however many screens
// there are.
void registerAllScenarios(ScenarioRegistry& registry)
{
    registerKitScenarios(registry);
    registerConnectionScenarios(registry);
    registerConfigScenarios(registry);
    registerComponentScenarios(registry);
    registerInstrumentScenarios(registry);
    registerMeterScenarios(registry);
    registerSpectrumInstrumentScenarios(registry);
    registerSignalsScenarios(registry);
    registerSystemMonitorScenarios(registry);
    registerComponentGridScenarios(registry);
    registerDialogScenarios(registry);
    registerControlInstrumentScenarios(registry);
    registerPropertyEditingScenarios(registry);
    registerPropertyEditorScenarios(registry);
    registerRecorderScenarios(registry);
    registerMapScenarios(registry);
    registerPropertyPickerScenarios(registry);
    registerSetupsScenarios(registry);
    registerGeneralPropertyScenarios(registry);
    registerComponentViewScenarios(registry);
    registerFunctionBlockScenarios(registry);
    registerConfigurationSectionScenarios(registry);
    registerProcessingViewScenarios(registry);
    registerSetupsPageScenarios(registry);
    // The instrument settings page.
    registerWidgetSettingsScenarios(registry);
    registerSettingsPanelScenarios(registry);
    registerLiveScenarios(registry);
    registerLocalSetupsScenarios(registry);
    // The FFT and recorder panels.
    registerSpectrumRecorderPanelScenarios(registry);
    // The general property, 2-D recorder, vector scope, map and image panels.
    registerViewPanelScenarios(registry);
}

} // namespace gallery
