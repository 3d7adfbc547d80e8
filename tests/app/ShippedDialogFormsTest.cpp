// The dialogs the program runs by name are in the resource file the build ships: a
// missing one would only say "not available" to the user on screen.
#include "tests/support/TestSupport.h"

#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShippedDialogForms, EveryDialogRunByNameIsShipped)
{
    const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
    const int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(file, kTbResNoFile) << path;
    static const char* const kForms[] = {
        "Database Properties", "areyousur", "daccord", "attention", "Ask2", "s_mess", "MessageComp",
        "StopIndexing", "CacheAlert", "ConvertDatabase", "ConvertConfirm", "ConvertDatafile", "DataWEDD",
        "RIndex", "NewDesignerPassword", "FDSelectTable", "FDSelectIndex", "FDPreferences", "FDStop",
        "FDCheckStruct", "FDRepairStruct", "FDProblem", "FDDetails", "FDOtherOps", "Order By",
    };
    for (const char* form : kForms) {
        uint8_t name[256] = { uint8_t(std::char_traits<char>::length(form)) };
        std::char_traits<char>::copy(reinterpret_cast<char*>(name + 1), form, name[0]);
        EXPECT_NE(TbResourceGetByName("FO7Q"_os, name), nullptr) << form;
    }
    TbResFileClose(file);
}

} // namespace
