/*
 * Checks where CurrentUserName gets its name: from the users list at first, and from the external
 * password library once that reports itself active.
 */
#include "support/process/CurrentUser.h"

#include "tests/support/services/RemainingHelperServicesFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST_F(Helpers, UserNameFromTheListOrThePasswordLibrary)
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    s.UsersListName = [](StringPtr name) {
        name[0] = 5;
        std::memcpy(name + 1, "Admin", 5);
    };
    s.ExternalUserName = [](StringPtr name) {
        name[0] = 120;
        std::memset(name + 1, 'x', 120);
    };
    Str255 out;
    CurrentUserName(out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "Admin");
    s.ExternalPasswordActive = [] { return true; };
    CurrentUserName(out);
    // The external name of 120 characters is cut to 80, and the length byte is lowered to match.
    EXPECT_EQ(out[0], 80);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), std::string(80, 'x'));
}

} // namespace
