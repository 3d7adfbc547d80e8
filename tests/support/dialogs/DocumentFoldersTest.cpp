// Remembered document folders: each dialog number starts where its own last choice
// was made; a cancelled dialog keeps the folder; a first use starts with none.
#include "support/dialogs/DocumentFolders.h"

#include "framework/core/VMemoryMgr.h"
#include "host/DialogProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs dialog `dialog` answered by `step`; the folder it was started in.
std::string RunDialog(int32_t dialog, DialogScriptStep step, bool* chosen, std::vector<std::string>* files)
{
    DialogScript().Push(std::move(step));
    *chosen = SelectDocumentsRememberingFolder(dialog, "Pick", std::string("Any\0*\0", 7), 0, *files);
    return DialogScript().LastFileRequest().initialFolder;
}

TEST(DocumentFoldersTest, EachDialogStartsInItsOwnLastFolder)
{
    // The folders are texts of the memory manager, kept for the rest of the run.
    CreateMemoryMgr();
    DialogScript().Reset();
    struct Step {
        int32_t dialog;
        bool cancel;
        std::string path;        // chosen
        std::string startedIn;   // where the dialog started
        std::string remembered;  // after it
    } steps[] = {
        { 901, false, "/data/a/one.txt", "", "/data/a" },
        { 902, false, "/data/b/two.txt", "", "/data/b" },
        { 901, true, "", "/data/a", "/data/a" },      // cancelled: kept
        { 901, false, "/other/three.txt", "/data/a", "/other" },
        { 902, false, "/four.txt", "/data/b", "/" },
        { 902, false, "/x/y/five", "/", "/x/y" },
    };
    std::vector<std::string> files;
    for (const Step& s : steps) {
        bool chosen = false;
        const size_t before = files.size();
        const std::string started = RunDialog(s.dialog, s.cancel ? DialogScriptStep::Cancel(DialogKind::OpenFile)
                                                           : DialogScriptStep::Open({ s.path }),
                                        &chosen, &files);
        EXPECT_EQ(chosen, !s.cancel) << s.path;
        EXPECT_EQ(started, s.startedIn) << s.dialog << " " << s.path;
        EXPECT_EQ(RememberedDocumentFolder(s.dialog), s.remembered) << s.dialog << " " << s.path;
        EXPECT_EQ(files.size(), before + (s.cancel ? 0 : 1)) << "the chosen file is appended";
    }
    EXPECT_EQ(RememberedDocumentFolder(903), "");
    EXPECT_EQ(DialogScript().Pending(), 0u);
}

} // namespace
