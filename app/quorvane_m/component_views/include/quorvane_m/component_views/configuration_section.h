#pragma once

// The "CONFIGURATION" section of a device component's page: the name of the
// configuration the device runs, the names it stores, and loading, starting,
// saving, exporting and uploading configurations. Before a load the stored
// file is retargeted to the device over SFTP, after it the setup archive of
// the same name is offered as the source of the live views.
//
// Every step after a wait first checks that the section still exists, and
// otherwise ends without a word.

#include "quorvane_m/component_views/generic_component_view.h"
#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/connection/property_write_result.h"
#include "quorvane_m/setups/qms_setup_decode.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QPushButton;
class QStackedLayout;

namespace common {
class Clock;
}
namespace component {
class DeviceComponentsBloc;
}
namespace connection {
class DebouncedRefresher;
class DiscoveryRepository;
class OpenDAQDeviceRepository;
class OpenDAQRepository;
} // namespace connection
namespace platform {
class FileDialogs;
}
namespace setups {
class QmsRepository;
class SetupViewsSource;
class SftpRepository;
} // namespace setups
namespace shell {
class LocalStorageRepository;
class UserRepository;
} // namespace shell
namespace ui_kit {
enum class NoticeColor;
}

namespace component_views {

class ConfigurationNameField;
class SaveSplitButton;

struct ConfigurationSectionDeps
{
    connection::OpenDAQRepository& daq;
    connection::OpenDAQDeviceRepository& devices;
    connection::DiscoveryRepository& discovery;
    component::DeviceComponentsBloc& components;
    setups::SftpRepository& sftp;
    setups::QmsRepository& qms;
    shell::UserRepository& users;
    shell::LocalStorageRepository& storage;
    platform::FileDialogs& files;
    // The live views: the "Load Views" offer and the choice to clear them.
    setups::SetupViewsSource& views;
    std::function<QCoro::Task<>()> clearAllViews;
    setups::QmsViewRebuild rebuildView;
    // The refresher's clock; the system's when null.
    common::Clock* clock = nullptr;
};

namespace detail {

// The two reserved option values; a name from a device never starts with NUL.
const QString& newConfigurationOption();
const QString& uploadConfigurationOption();

struct ConfigOption
{
    QString value;
    QString label;
    bool action = false;
    friend bool operator==(const ConfigOption&, const ConfigOption&) = default;
};

// The names, then the running name when they lack it, filtered by the
// field's text (lower-case containment) unless that text is exactly the
// running name; last, always, the new and the upload entries.
std::vector<ConfigOption> configOptions(const QStringList& names,
                                        const std::optional<QString>& running, const QString& text);

// The list reply: a JSON object read as a typed list, each item's text a
// name; an empty or non-text value gives no names. Throws when the text is
// not such an object.
QStringList configurationNamesOf(const QVariant& value);
// The running-name reply, trimmed, with the device's final "*" (changed
// since saved or loaded) dropped; empty gives none.
std::optional<QString> runningNameOf(const QString& reply);
// The name as the Configuration functions take it: a JSON string.
QString configurationNameArgument(const QString& name);
// "Please enter a configuration name!" for a blank text, else the setup name
// rule on the trimmed text.
std::optional<QString> configurationNameError(const QString& text);
// The export file's stem: the running name, else the device path's last piece.
QString exportStem(const std::optional<QString>& running, const QString& devicePath);
// A picked file's configuration name: its file name without a final ".json"
// in any case.
QString configurationNameOfFile(const QString& path);

} // namespace detail

class ConfigurationSection : public QWidget
{
    Q_OBJECT

public:
    // The body's single row from this width of the section on.
    static constexpr int kSingleRowWidth = 540;
    static constexpr int kGap = 12;

    ConfigurationSection(ConfigurationSectionDeps deps, ConfigurationSectionInputs inputs,
                         QWidget* parent = nullptr);
    ~ConfigurationSection() override;

    // A new read-only flag: without it the buttons show.
    void setReadOnly(bool readOnly);

    const QString& componentId() const { return m_inputs.componentId; }
    const QString& devicePath() const { return m_devicePath; }
    const QStringList& names() const { return m_names; }
    const std::optional<QString>& runningName() const { return m_running; }
    bool isBusy() const { return m_busy || m_loading; }
    bool isSectionHidden() const { return m_hidden; }
    bool isReadOnly() const { return m_inputs.readOnly; }
    bool isSingleRow() const { return m_singleRow; }

    // The parts, for tests and the gallery.
    ConfigurationNameField* nameField() const { return m_field; }
    SaveSplitButton* saveButton() const { return m_save; }
    QPushButton* newButton() const { return m_new; }
    QWidget* frame() const { return m_frame; }

    // The operations, as the controls run them; each completes when it ends.
    QCoro::Task<> fetch();
    QCoro::Task<> pickOption(QString value);
    QCoro::Task<> loadConfiguration(QString name);
    QCoro::Task<> createNew();
    QCoro::Task<> save();
    QCoro::Task<> saveAs();
    QCoro::Task<> saveToFile();
    QCoro::Task<> uploadConfiguration();
    // SAVE's main part: Save with a running name, else Save As.
    QCoro::Task<> saveOrSaveAs();
    // A value of the SAVE menu: "save", "saveAs" or "export".
    QCoro::Task<> runMenuItem(QString value);

    static constexpr const char* kObjectName = "ConfigurationSection";

signals:
    // After every fetch, whatever came of it.
    void fetched();
    // After a flow started by a control has ended.
    void flowEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PickedFile
    {
        QString json;
        QString name;
    };

    void buildBody();
    void applyLayout();
    void updateLook();
    void setBusy(bool busy);
    void notice(const QString& text, ui_kit::NoticeColor color);
    void startFlow(QCoro::Task<> flow);
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel);
    QCoro::Task<bool>
    runMutation(std::function<QCoro::Task<connection::PropertyWriteResult>()> action);
    QCoro::Task<bool> mayOverwrite(QString name);

    // The transfers over SFTP.
    QCoro::Task<std::optional<connection::OpenDAQDevice>> destinationDevice();
    QCoro::Task<bool> retargetStoredConfiguration(QString name);
    QCoro::Task<> loadSetupViews(QString name);
    QCoro::Task<std::optional<PickedFile>> pickConfigFile();
    bool ensureSftpLogin(const std::optional<connection::OpenDAQDevice>& device);
    QCoro::Task<bool> promptSftpLogin(std::optional<connection::OpenDAQDevice> device);

    ConfigurationSectionDeps m_deps;
    ConfigurationSectionInputs m_inputs;
    QString m_devicePath;
    QStringList m_names;
    std::optional<QString> m_running;
    // While a device call or transfer runs.
    bool m_busy = false;
    // Until the first fetch has ended.
    bool m_loading = true;
    bool m_hidden = false;
    bool m_singleRow = false;
    std::unique_ptr<connection::DebouncedRefresher> m_refresher;

    QWidget* m_frame = nullptr;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_body = nullptr;
    ConfigurationNameField* m_field = nullptr;
    SaveSplitButton* m_save = nullptr;
    QPushButton* m_new = nullptr;
    QWidget* m_top = nullptr;
    QWidget* m_buttons = nullptr;
};

} // namespace component_views
