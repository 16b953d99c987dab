#pragma once

// The SFTP login dialog: asks for a login name and password, or lets the
// operator go back to the default login. It only answers; callers apply the
// answer with applySftpLoginAnswer (or the file browser's connect event).

#include "quorvane_m/setups/sftp_login_answer.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace setups {

// Names of the dialog's parts, for tests and the gallery.
inline constexpr const char* kSftpLoginDialogName = "sftpLoginDialog";
inline constexpr const char* kSftpLoginUsernameField = "sftpLoginUsername";
inline constexpr const char* kSftpLoginPasswordField = "sftpLoginPassword";
inline constexpr const char* kSftpLoginUsernameError = "sftpLoginUsernameError";
inline constexpr const char* kSftpLoginPasswordError = "sftpLoginPasswordError";

// Modal over the screen's window; a tap beside it does not close it. None when
// cancelled or when the screen went away.
QCoro::Task<std::optional<SftpLoginAnswer>> showSftpLoginDialog(QPointer<QWidget> screen,
                                                                QString username);

} // namespace setups
