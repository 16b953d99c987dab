#pragma once

// The device file browser: walks the connected device's files over SFTP,
// downloads files and folders (as ZIP archives), uploads, creates folders and
// deletes entries one at a time or as a selection. It shows the shared
// repository's listing; the state holder says which view. Pushed by the
// device menu's "Device Files" entry right after SftpCheckCredentialsEvent.

#include "quorvane_m/connection/opendaq_device.h"
#include "quorvane_m/setups/sftp_bloc.h"
#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/notice_host.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace platform {
class FileDialogs;
}
namespace ui_kit {
class BusyOverlay;
}

namespace setups {

// Asks "Trust New Host Key" and, on TRUST, forgets the pinned key of the host
// so the next connection pins the new one. True when trusted.
QCoro::Task<bool> askTrustNewHostKey(QPointer<QWidget> screen, SftpRepository& repository,
                                     QString host);

class SftpPage : public QWidget, public ui_kit::PageBackHandler
{
    Q_OBJECT

public:
    SftpPage(connection::OpenDAQDevice device, SftpBloc& bloc, platform::FileDialogs& dialogs,
             QWidget* parent = nullptr);
    ~SftpPage() override;

    const connection::OpenDAQDevice& device() const { return m_device; }
    void onBackRequested() override;

    // What the page shows, for tests and the gallery.
    enum class View
    {
        login,
        loading,
        list
    };
    View view() const { return m_view; }
    // The login view's message, or the loading view's text.
    QString message() const { return m_message; }
    // The names of the rows shown, in order.
    QStringList visibleNames() const;
    // The selection, in the order it was made: name and whether a folder.
    std::vector<std::pair<QString, bool>> selection() const { return m_selection; }
    bool showsHidden() const { return m_showHidden; }
    bool isDimmed() const;

    // Object names of the page's parts.
    static constexpr const char* kRowName = "sftpRow";
    static constexpr const char* kTitleName = "sftpTitle";

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onState(const SftpState& state);
    void showState(const SftpState& state);
    void react(const SftpState& state);
    void rebuild();
    QWidget* buildLogin();
    QWidget* buildLoading(const QString& text);
    QWidget* buildFileList();
    QWidget* buildTitleBar(QWidget* parent);
    QWidget* buildRow(const SftpItem& item, QWidget* parent);
    std::vector<const SftpItem*> visibleItems() const;

    void connectDevice(bool force = false, std::optional<SftpLoginAnswer> identity = {});
    std::optional<QString> resolveHost() const;
    QCoro::Task<> promptLogin();
    QCoro::Task<> trustNewKey();
    void refresh();
    void tapEntry(const SftpItem& item);
    void longPressEntry(const SftpItem& item);
    void toggleSelection(const SftpItem& item);
    void selectAll();
    bool isSelected(const QString& name) const;
    QCoro::Task<> upload();
    QCoro::Task<> saveDownload(QString name, QByteArray bytes);
    QCoro::Task<> showFilePopup(SftpFFile file);
    QCoro::Task<> showFolderPopup(SftpFolder folder);
    QCoro::Task<> showCreateFolderDialog();
    QCoro::Task<> deleteSelected();
    void notice(const QString& text, ui_kit::NoticeColor color);

    connection::OpenDAQDevice m_device;
    SftpBloc& m_bloc;
    platform::FileDialogs& m_dialogs;
    QString m_lastStateName;
    View m_view = View::loading;
    QString m_message;
    std::vector<std::pair<QString, bool>> m_selection;
    bool m_showHidden = false;
    bool m_started = false;
    // The host key refusal of the last failed listing, until the operator
    // retries, logs in or trusts the new key.
    std::optional<SftpHostKeyChangedException> m_hostKeyRefusal;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_content;
    ui_kit::BusyOverlay* m_busy = nullptr;
};

} // namespace setups
