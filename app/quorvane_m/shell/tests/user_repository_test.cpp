/*
 * Checks how a permission question is answered for the current user, and that a new repository has
 * no user. Each table row gets its own repository and asks for the same permission.
 */
#include "quorvane_m/shell/user_repository.h"

#include <gtest/gtest.h>

namespace {

using shell::AppPermission;
using shell::AppRole;
using shell::AppUser;
using shell::UserRepository;

struct PermissionCase
{
    const char* name;
    std::optional<std::set<AppPermission>> userPermissions; // none: nobody signed in
    bool granted;
};

class HasPermissionTest : public ::testing::TestWithParam<PermissionCase>
{};

TEST_P(HasPermissionTest, AnswersByTheCurrentUser)
{
    UserRepository users;
    // Without a permission set no user is set at all, and the permission is granted; a user with
    // an empty set is refused, so the two cases must not be merged.
    if (GetParam().userPermissions)
        users.setCurrentUser(AppUser{"op", AppRole::viewer, *GetParam().userPermissions});
    EXPECT_EQ(users.hasPermission(AppPermission::canRemoveDevice), GetParam().granted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HasPermissionTest,
    ::testing::Values(
        PermissionCase{"no_user", std::nullopt, true},
        PermissionCase{"all", std::set{AppPermission::all}, true},
        PermissionCase{"in_set",
                       std::set{AppPermission::canAddWidget, AppPermission::canRemoveDevice}, true},
        PermissionCase{"not_in_set", std::set{AppPermission::canAddWidget}, false},
        PermissionCase{"empty_set", std::set<AppPermission>{}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserRepositoryTest, NobodyIsSignedInAtStart)
{
    UserRepository users;
    EXPECT_FALSE(users.currentUser().has_value());
}

} // namespace
