// The re-index question unattended: the indexes are rebuilt unless the command line
// asks to keep them (the Option key of a headless run); only the Designer or the
// Administrator may rebuild.
#include "engine/database/DataFileDialogs.h"

#include "app/ProgramEntry.h"
#include "engine/services/DataFileDialogServices.h"

#include <gtest/gtest.h>

namespace {

TEST(ReindexQuestion, HeadlessSwitchIsTheOptionKey)
{
    const DataFileDialogServices saved = gDataFileDialogs;
    const std::vector<std::string> savedArguments = ProgramEntry().arguments;
    StartDataFileDialogs();
    struct Case {
        std::vector<std::string> arguments;
        bool mayReindex;
        bool accepted, option;
    };
    const Case cases[] = {
        { {}, true, true, false },
        { { "Base.7QB" }, false, false, false },
        { { "--keep-indexes", "Base.7QB" }, true, true, true },
        { { "Base.7QB", "--keep-indexes" }, false, false, true },
    };
    for (const Case& c : cases) {
        ProgramEntry().arguments = c.arguments;
        bool option = !c.option;
        EXPECT_EQ(c.accepted, gDataFileDialogs.AskReindex(c.mayReindex, &option));
        EXPECT_EQ(c.option, option);
    }
    ProgramEntry().arguments = savedArguments;
    gDataFileDialogs = saved;
}

} // namespace
