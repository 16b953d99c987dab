/*
 * Builds gallery pages that each show one dialog open over a dark, titled backdrop. A scenario
 * makes the page, starts the dialog's task with the page as parent, drops the task through
 * leaveOpen() and returns the page at once. QCoro tasks start running when called and go on after
 * their Task object is discarded, so nobody waits for an answer. Objects a dialog needs for longer
 * than the callable runs, such as its text controller, are children of the page.
 */
#include "quorvane/map/offline_maps_texts.h"
#include "quorvane/map/offline_stores_widget.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/widget_settings/vector_scope_roles.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace gallery {

namespace {

// The background rule is bound to the page's object name, while the QLabel rule reaches every
// label below the page. The stretch under the title keeps it at the top.
std::unique_ptr<QWidget> dialogBackdrop(const QString& text)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName("GalleryDialogPage");
    page->setStyleSheet("#GalleryDialogPage { background: #121212; } QLabel { color: white; }");
    auto* column = new QVBoxLayout(page.get());
    auto* label = new QLabel(text, page.get());
    label->setStyleSheet("font-size: 20px; font-weight: bold");
    column->addWidget(label);
    column->addStretch(1);
    page->resize(1280, 800);
    return page;
}

// Validator for the number dialogs: an empty optional means the text is accepted, otherwise the
// message is the error to show. Empty text, "12,5x" and numbers outside the range of int all fail
// in toInt(); "1024" passes.
std::optional<QString> wholeNumber(const QString& text)
{
    bool ok = false;
    text.toInt(&ok);
    if (!ok)
        return QStringLiteral("Please enter a whole number");
    return std::nullopt;
}

// Opens the dialog over the page and leaves it open; it ends with the page.
template <typename T>
void leaveOpen(QCoro::Task<T> task)
{
    (void)task;
}

// Fills only the four fields the assignment dialog's samples vary; the rest of the SignalInfo
// keeps its defaults.
common::SignalInfo scopeSignal(const std::string& id, const std::string& name,
                               const std::string& unit, std::vector<std::string> tags)
{
    common::SignalInfo signal;
    signal.id = id;
    signal.name = name;
    signal.unit = unit;
    signal.tags = std::move(tags);
    return signal;
}

} // namespace

void registerDialogScenarios(ScenarioRegistry& registry)
{
    registry.add("dialog_confirmation", [] {
        auto page = dialogBackdrop("Image settings");
        leaveOpen(ui_kit::showConfirmationNotification(
            page.get(), "DELETE IMAGE?", {},
            "Widgets using this image will no longer display it!"));
        return page;
    });
    registry.add("dialog_confirmation_destructive", [] {
        // The offline maps' question before everything goes.
        auto page = dialogBackdrop("Offline maps");
        leaveOpen(map::confirmDestructive(page.get(), map::offline_texts::deleteAllTitle,
                                          map::offline_texts::deleteAllText,
                                          map::offline_texts::deleteAll));
        return page;
    });
    registry.add("dialog_text_input", [] {
        auto page = dialogBackdrop("Analog meter settings");
        // The page is the controller's parent, so the controller stays alive after this callable
        // returns with the dialog still open.
        auto* controller = new ui_kit::TextController("100", page.get());
        leaveOpen(ui_kit::showTextInputNotification(
            page.get(), "UPPER LIMIT", controller, {}, wholeNumber,
            {ui_kit::KeyboardType::numeric(true, true), std::nullopt}));
        return page;
    });
    registry.add("dialog_text_input_error", [] {
        auto page = dialogBackdrop("Analog meter settings");
        auto* controller = new ui_kit::TextController("100", page.get());
        leaveOpen(ui_kit::showTextInputNotification(
            page.get(), "UPPER LIMIT", controller, {}, wholeNumber,
            {ui_kit::KeyboardType::numeric(true, true), std::nullopt}));
        // The lookup works only if the dialog has built its field by the time
        // showTextInputNotification() hands back its task, since nothing here runs the event loop
        // in between.
        auto* field = page->findChild<QLineEdit*>(ui_kit::kTextInputFieldKey);
        field->setText("12,5x");
        // QLineEdit sends textEdited only for changes made by the user, not for setText(), so the
        // signal is sent by hand to make the text count as typed. wholeNumber() refuses "12,5x",
        // which brings up the error.
        emit field->textEdited(field->text());
        return page;
    });
    registry.add("dialog_options", [] {
        auto page = dialogBackdrop("General property settings");
        leaveOpen(ui_kit::showOptionsNotification(page.get(), "DECIMAL PLACES",
                                                  {"0", "1", "2", "3", "4", "5", "6"}, {}, "2"));
        return page;
    });
    registry.add("dialog_options_two", [] {
        auto page = dialogBackdrop("General property settings");
        leaveOpen(ui_kit::showOptionsNotification(page.get(), "ORIENTATION",
                                                  {"HORIZONTAL", "VERTICAL"}, {}, "VERTICAL"));
        return page;
    });
    registry.add("dialog_number_of_lines", [] {
        auto page = dialogBackdrop("FFT settings");
        // The starting text equals one of the offered numbers, and wholeNumber() goes along as the
        // check for typed input.
        auto* controller = new ui_kit::TextController("1024", page.get());
        leaveOpen(ui_kit::showOptionsWithInputNotification(
            page.get(), {"256", "512", "1024", "2048", "4096", "8192"}, controller, {},
            wholeNumber));
        return page;
    });
    registry.add("dialog_vector_scope_assignment", [] {
        auto page = dialogBackdrop("Vector scope settings");
        // The last entry differs on purpose from the rest: it has no DisplayName tag and a much
        // longer name, so the dialog is also seen with such a signal.
        const std::vector<common::SignalInfo> catalogue = {
            scopeSignal("Dev/PA/U1", "U_L1", "V", {"DisplayName:U_H1_L1", "Phase:1"}),
            scopeSignal("Dev/PA/U2", "U_L2", "V", {"DisplayName:U_H1_L2", "Phase:2"}),
            scopeSignal("Dev/PA/I1", "I_L1", "A", {"DisplayName:I_H1_L1", "Phase:1"}),
            scopeSignal("Dev/PA/I2", "I_L2", "A", {"DisplayName:I_H1_L2", "Phase:2"}),
            scopeSignal("Dev/PA/phi1", "phi_L1", "°", {"DisplayName:phi_L1", "Phase:1"}),
            scopeSignal("Dev/PA/phiU_2", "phiU_L2 voltage angle of the second phase", "°",
                        {"Phase:2"})};
        // The ids repeat those of the catalogue in the same order, so each of the six slots finds
        // its signal there.
        const widget_settings::VectorScopeSlots scope(
            {"Dev/PA/U1", "Dev/PA/U2", "Dev/PA/I1", "Dev/PA/I2", "Dev/PA/phi1", "Dev/PA/phiU_2"},
            catalogue, 3, {});
        leaveOpen(scope.showSignalAssignmentDialog(page.get(), 3, "U2 (Voltage)"));
        return page;
    });
}

} // namespace gallery
