// Renders any registered screen offscreen to a PNG file:
//   quorvanem_gallery --list
//   quorvanem_gallery --scenario <name> [--width W] [--height H] --out <file.png>

#include "quorvane/testing/widget_grab.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/gallery/settle.h"
#include "quorvanem/ui_kit/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

int main(int argc, char** argv)
{
    // Qt picks its platform while QApplication is constructed, so the variable must be set before
    // that. A value from the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui_kit::applyDarkTheme(application);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption list("list", "Lists the scenarios.");
    const QCommandLineOption scenario("scenario", "The scenario to render.", "name");
    const QCommandLineOption width("width", "Width in pixels.", "W");
    const QCommandLineOption height("height", "Height in pixels.", "H");
    const QCommandLineOption out("out", "The PNG file to write.", "file");
    parser.addOptions({list, scenario, width, height, out});
    // Handles --help and unknown options itself by ending the process.
    parser.process(application);

    gallery::ScenarioRegistry registry;
    gallery::registerAllScenarios(registry);
    if (parser.isSet(list)) {
        for (const QString& name : registry.names())
            std::printf("%s\n", qPrintable(name));
        return 0;
    }
    if (!parser.isSet(scenario) || !parser.isSet(out)) {
        std::fprintf(stderr, "Give --list, or --scenario <name> and --out <file.png>\n");
        return 2;
    }
    // Points into the registry, which must therefore outlive the call.
    const auto* build = registry.find(parser.value(scenario));
    if (!build) {
        std::fprintf(stderr, "No scenario named \"%s\"\n", qPrintable(parser.value(scenario)));
        return 2;
    }
    // Taken before the screen is built, so that settledPicture can compare with the timers that
    // were already there.
    const gallery::PendingTimers before;
    std::unique_ptr<QWidget> screen = (*build)();
    // A missing or non-numeric size becomes 0.
    const int w = parser.value(width).toInt();
    const int h = parser.value(height).toInt();
    testing_support::grabWidget(*screen, w, h);
    const QImage picture = gallery::settledPicture(*screen, before);
    // The screen goes while the loop still runs, so that whoever awaits its pages gets an answer.
    screen.reset();
    testing_support::drainEvents();
    // Releasing the calls can queue new events, hence a drain on either side.
    gallery::releaseHeldCalls();
    testing_support::drainEvents();
    // The image holds its own pixels, so it can be saved after the screen is gone. Failure gives
    // exit code 1, wrong usage 2.
    if (picture.isNull() || !picture.save(parser.value(out), "PNG")) {
        std::fprintf(stderr, "Could not write %s\n", qPrintable(parser.value(out)));
        return 1;
    }
    return 0;
}
