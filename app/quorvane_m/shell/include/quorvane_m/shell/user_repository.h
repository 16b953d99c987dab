#pragma once

// Users, roles and the permission gate. Nobody signs in yet, so there is no
// current user and every permission is granted.

#include <QString>
#include <optional>
#include <set>

namespace shell {

enum class AppPermission
{
    all,
    canRemoveDevice,
    canImportLiveViewsFromQMS,
    canModifyWidgetSettings,
    canSwitchLiveView,
    canAddNewLiveView,
    canAddWidget,
    canToggleLockOnLiveView,
    canDeleteWidget,
    canRenameLiveView,
    canReorderLiveViews,
    canRemoveLiveView,
    canImportLiveView,
    canExportLiveView
};

enum class AppRole
{
    admin,
    viewer
};

struct AppUser
{
    QString name;
    AppRole role = AppRole::viewer;
    std::set<AppPermission> permissions;
};

class UserRepository
{
public:
    const std::optional<AppUser>& currentUser() const { return m_currentUser; }
    void setCurrentUser(std::optional<AppUser> user) { m_currentUser = std::move(user); }

    // Immediate and never fails.
    bool hasPermission(AppPermission permission) const
    {
        if (!m_currentUser)
            return true;
        const auto& granted = m_currentUser->permissions;
        return granted.contains(AppPermission::all) || granted.contains(permission);
    }

private:
    std::optional<AppUser> m_currentUser;
};

} // namespace shell
