// The configuration section of QV-1001's page over the gallery's connection:
// the stored names "Lab_1", "mysetup" and "Setup2" with "Lab_1" running, at
// 540 and 539 pixels of its own width, read-only, with its option list and
// its SAVE menu open, and the name dialog with each of its messages.

#include "gallery_bench.h"
#include "quorvane/platform/scripted_file_dialogs.h"
#include "quorvane_m/component/device_components_bloc.h"
#include "quorvane_m/component_views/configuration_controls.h"
#include "quorvane_m/component_views/configuration_name_dialog.h"
#include "quorvane_m/component_views/configuration_section.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvane_m/setups/qms_repository.h"
#include "quorvane_m/setups/setup_saver.h"
#include "quorvane_m/setups/sftp_repository.h"
#include "quorvane_m/shell/user_repository.h"
#include "quorvanem/common/async.h"
#include "quorvanem/ui_kit/collapsible_section.h"
#include "quorvanem/ui_kit/theme.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace gallery {

namespace {

// A source with no views: it drops what it is asked to load, reports an empty list and finishes a
// thumbnail request at once. It lets the section be built without a real view area behind it.
class SectionSceneViews : public setups::SetupViewsSource
{
public:
    QString viewsKey() const override { return QStringLiteral("control_layouts_gallery_section"); }
    void loadConfig(std::vector<common::Json>) override {}
    std::vector<common::Json> currentViews() const override { return {}; }
    // The co_return makes this a coroutine, so the caller gets a task it can await although there
    // is no work in it.
    QCoro::Task<> captureCurrentThumbnail() override { co_return; }
};

// What the sections of the gallery's process share; no SFTP server answers.
struct SectionSceneServices
{
    // The order of the members matters from here on: sftp reads keys while it is constructed, and
    // qms takes sftp. Destruction runs the other way, so the temporary folder goes after the
    // repository that was given a path in it.
    component::DeviceComponentsBloc components{bench().repository};
    shell::UserRepository users;
    QTemporaryDir keys;
    // The lambda is called on the spot to build the settings in the initializer. It may use keys
    // through this because that member is already constructed.
    setups::SftpRepository sftp{[this] {
        setups::SftpRepositorySettings settings;
        // Kept in the temporary folder, so the gallery does not use the known hosts of the person
        // running it.
        settings.knownHostsFile = keys.filePath(QStringLiteral("known_hosts"));
        settings.port = 1;
        // Bounds an attempt to connect to half a second, so a scene does not hang on a server that
        // does not answer.
        settings.timeout = std::chrono::milliseconds(500);
        return settings;
    }()};
    setups::QmsRepository qms{sftp};
    platform::ScriptedFileDialogs files;
    SectionSceneViews views;
};

// QV-1001 connected, with three stored configurations and "Lab_1" running.
void prepareQuenby()
{
    // Runs for each scene and may be repeated: files that exist are kept, and the load makes
    // "Lab_1" the running configuration again whatever an earlier scene left.
    GalleryBench& b = bench();
    b.ensureQuenby();
    // Needs the variable to be set by now; an unset one reads as empty, and the path would begin
    // at "/QV-1001".
    const QString folder = qEnvironmentVariable("QUORVANEM_BENCH_FOLDER") + "/QV-1001/configurations";
    QDir().mkpath(folder);
    for (const char* name : {"Lab_1", "mysetup", "Setup2"}) {
        QFile file(folder + '/' + name + ".json");
        // The order of the tests counts: opening for writing would empty an existing file, so it
        // is tried only when the file is missing.
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write(R"({"serialNumber":"QV-1001","values":{}})");
    }
    // The device is dereferenced without a check, so this relies on ensureQuenby() having
    // connected it.
    const QString path = setups::componentPath(b.devices.device()->id.value_or(QString()));
    GalleryBench::settle([](QString path) -> QCoro::Task<> {
        // The inner quotes are part of the argument: what is sent is "Lab_1" with its quotes,
        // seven characters and not five.
        co_await bench().repository.runProcedure(path, QStringLiteral("Configuration.Load"),
                                                 QStringLiteral("\"Lab_1\""));
    }(path));
}

// The section in its section frame, as the generic view draws it, `width` wide.
class SectionScene : public QWidget
{
public:
    SectionScene(int width, int height, bool readOnly)
    {
        // First of all, because the device's id is read further down and the section is to find
        // the three files and the running configuration when it is built.
        prepareQuenby();
        setObjectName("GalleryConfigurationScene");
        setStyleSheet("#GalleryConfigurationScene { background: #121212; }");
        auto& services = untilApplicationEnds<SectionSceneServices>();
        GalleryBench& b = bench();
        // Filled by position, so the order must follow the declaration. The empty braces leave one
        // field at its default, and the last one hands each view back unchanged.
        component_views::ConfigurationSectionDeps deps{b.repository,
                                                       b.devices,
                                                       b.discovery,
                                                       services.components,
                                                       services.sftp,
                                                       services.qms,
                                                       services.users,
                                                       b.storage,
                                                       services.files,
                                                       services.views,
                                                       {},
                                                       [](const common::Json& view) {
                                                           return view;
                                                       }};
        // Stacks the children without margins in a body and wraps it in a collapsible section.
        // Adding a child to the column gives it to the body. It captures nothing, so the section
        // may call it after this constructor has returned.
        const auto frame = [](const QString& title, const std::vector<QWidget*>& children,
                              QWidget* trailing) -> QWidget* {
            auto* body = new QWidget;
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            for (QWidget* child : children)
                column->addWidget(child);
            ui_kit::CollapsibleSectionStyle style;
            style.headerBackground = ui_kit::colors::card;
            style.bodyBackground = ui_kit::colors::background;
            return new ui_kit::CollapsibleSection(
                QStringLiteral("gallery_section_") + title,
                ui_kit::CollapsibleSection::titleLabel(title, Qt::white, 22), body, true, trailing,
                style);
        };
        auto* column = new QVBoxLayout(this);
        // Without margins the section is exactly as wide as the scene, so a scene of 540 tests the
        // section at 540 and not at somewhat less.
        column->setContentsMargins(0, 0, 0, 0);
        m_section = new component_views::ConfigurationSection(
            std::move(deps),
            {b.devices.device()->id.value_or(QString()), QStringLiteral("CONFIGURATION"), readOnly,
             frame},
            this);
        column->addWidget(m_section);
        column->addStretch(1);
        resize(width, height);
        // Waits for the section's own loading, so a scene is handed out with its content and not
        // in its busy state.
        GalleryBench::waitFor([this] { return !m_section->isBusy(); });
    }

    // The section is a child of the scene, so the reference is good for as long as the scene
    // lives.
    component_views::ConfigurationSection& section() { return *m_section; }

private:
    component_views::ConfigurationSection* m_section;
};

// The typed text is taken by value and copied into the lambda, which runs after this function has
// returned.
void addNameDialogScene(ScenarioRegistry& registry, const QString& name, QString typed)
{
    registry.add(name, [typed] {
        auto scene = std::make_unique<SectionScene>(640, 420, false);
        // Nobody waits for the name: the dialog is to stay open for the picture, so its task is
        // started and left to itself, and an exception from it is dropped.
        common::runDetached(component_views::askConfigurationName(scene.get()),
                            [](const std::exception_ptr&) {});
        if (auto* field =
                scene->findChild<QLineEdit*>(component_views::kConfigurationNameFieldName)) {
            // Checked as typed: an empty field says so only once something was typed.
            field->setText(QStringLiteral("x"));
            // QLineEdit signals a change only when the text differs. Setting an empty text on an
            // empty field would pass unnoticed, while going from "x" to "" is a change.
            field->setText(typed);
        }
        return scene;
    });
}

} // namespace

void registerConfigurationSectionScenarios(ScenarioRegistry& registry)
{
    // One pixel apart and otherwise equal, to show the section on both sides of its change of
    // arrangement.
    registry.add("configuration_section_540",
                 [] { return std::make_unique<SectionScene>(540, 260, false); });
    registry.add("configuration_section_539",
                 [] { return std::make_unique<SectionScene>(539, 260, false); });
    registry.add("configuration_section_read_only",
                 [] { return std::make_unique<SectionScene>(640, 200, true); });
    registry.add("configuration_section_options", [] {
        auto scene = std::make_unique<SectionScene>(640, 480, false);
        // Once shown: the list opens under the field where it is drawn.
        QTimer::singleShot(50, scene.get(),
                           [section = &scene->section()] { section->nameField()->open(); });
        return scene;
    });
    registry.add("configuration_section_save_menu", [] {
        auto scene = std::make_unique<SectionScene>(640, 400, false);
        // The scene is the timer's context object: if it is destroyed within the 50 milliseconds,
        // the call is dropped and the captured section pointer is not used.
        QTimer::singleShot(50, scene.get(),
                           [section = &scene->section()] { section->saveButton()->openMenu(); });
        return scene;
    });
    // One text for each outcome of the check: nothing, a space inside, 65 letters, a slash, and a
    // name that passes.
    addNameDialogScene(registry, "configuration_name_dialog_empty", QString());
    addNameDialogScene(registry, "configuration_name_dialog_spaces", QStringLiteral("my setup"));
    addNameDialogScene(registry, "configuration_name_dialog_too_long",
                       QString(65, QLatin1Char('a')));
    addNameDialogScene(registry, "configuration_name_dialog_characters", QStringLiteral("a/b"));
    addNameDialogScene(registry, "configuration_name_dialog_valid", QStringLiteral("cfg_a"));
}

} // namespace gallery
