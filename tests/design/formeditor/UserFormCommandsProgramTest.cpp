// The user form commands the way a method meets them: the built 7q runs an "On Startup"
// method that makes a user form of the table's input form and lists it; the user file
// beside the structure is read back here, and the next run (a new process) finds the
// user form, meets the commands' refusals and deletes it.
#include "tests/net/xml/StartupMethodProgram.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/UserForms.h"
#include "design/formwizard/DefaultForms.h"

#include "app/ProgramMain.h"
#include "storage/CPseudoResFile.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "tests/app/ProgramRun.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "toolbox/Events.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"
#include "framework/core/VArray.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace startupmethod;

class UserFormCommandsProgramTest : public StartupMethodProgramTest {
protected:
    // The typed lines after ON ERROR CALL("Quiet"), then QUIT 7Q; the error stream.
    std::string Run(std::vector<std::string> texts)
    {
        texts.insert(texts.begin(), "ON ERROR CALL(\"Quiet\")");
        const std::vector<Handle> lines = Typed(texts, { { "T", { { "F", kFieldLongValue } } } });
        std::vector<Handle> all = lines;
        all.push_back(Line("", kCmdQuit, {}));
        const std::vector<Handle> quietLines = Typed({ "vError:=ERROR" });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        EXPECT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder startup, quiet;
        for (Handle line : all)
            startup.AddLine(line);
        for (Handle line : quietLines)
            quiet.AddLine(line);
        StoreProjectMethods({ { "On Startup", &startup }, { "Quiet", &quiet } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
        programrun::MakeSandbox(home.path());
        programrun::Program program(home.path(), { structure });
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        return program.Errors();
    }
};

TEST_F(UserFormCommandsProgramTest, AMethodMakesAUserFormTheNextRunFindsRefusesAndDeletesIt)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] { testsupport::ChildReport("forms", EnsureDefaultForms(1, nullptr, nullptr, nullptr)); }, ProgramLayers());
    ASSERT_TRUE(made.Bool("forms")) << "table T has its input and output forms";

    const std::string first = Run({
        "CREATE USER FORM([T];\"Input\";\"Mine\")",
        "vOK1:=OK",
        "USER FORM LIST([T];\"Input\";aNames)",
        "ALERT(\"made \"+String(vOK1)+\" \"+String(Size of array(aNames))+\" \"+aNames{1})",
    });
    EXPECT_NE(first.find("made 1 1 Mine"), std::string::npos) << first;

    // The user file beside the structure holds the list and the copy of the form.
    const std::filesystem::path user = home.path() / "Base.7QA";
    ASSERT_TRUE(std::filesystem::exists(user)) << "the user forms are kept beside the structure";
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath(user.c_str());
        ASSERT_GT(ref, 0);
        CPseudoResFile* f = PseudoResManager()->FindFileByRefNum(ref);
        ASSERT_NE(f, nullptr);
        std::unique_ptr<VWordArray> lists(f->GetIDsOfType(kUserFormListType));
        ASSERT_NE(lists, nullptr);
        ASSERT_EQ(lists->GetCount(), 1) << "one base form has user forms";
        Handle list = f->GetResource(kUserFormListType, lists->Get(0), true);
        ASSERT_NE(list, nullptr);
        UserFormList entries;
        ASSERT_TRUE(ReadUserFormList(reinterpret_cast<const uint8_t*>(*list), TbHandleGetSize(list), &entries));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[0].name + 1), entries[0].name[0]), "Mine");
        EXPECT_NE(f->GetResource(kFormType, entries[0].id, true), nullptr) << "the user form's own copy";
        PseudoCloseResFile(ref, false);
        DisposePseudoResManager();
    }

    // A new process: each refusal's code as the error handler sees it, then the delete.
    const std::string second = Run({
        "USER FORM LIST([T];\"Input\";aNames)",
        "ALERT(\"found \"+String(Size of array(aNames))+\" \"+aNames{1})",
        "vError:=0",
        "CREATE USER FORM([T];\"Input\";\"Mine\")",
        "ALERT(\"taken \"+String(vError)+\" \"+String(OK))",
        "vError:=0",
        "CREATE USER FORM([T];\"Nowhere\";\"Mine\")",
        "ALERT(\"no form \"+String(vError))",
        "vError:=0",
        "CREATE USER FORM([T];\"Input\";\"\")",
        "ALERT(\"empty \"+String(vError))",
        "vError:=0",
        "DELETE USER FORM([T];\"Input\";\"Other\")",
        "ALERT(\"no user form \"+String(vError))",
        "vError:=0",
        "EDIT USER FORM([T];\"Input\";\"Other\")",
        "ALERT(\"no editor \"+String(vError)+\" \"+String(OK))",
        "vError:=0",
        "DELETE USER FORM([T];\"Input\";\"Mine\")",
        "vOK2:=OK",
        "USER FORM LIST([T];\"Input\";aNames)",
        "ALERT(\"deleted \"+String(vOK2)+\" \"+String(vError)+\" \"+String(Size of array(aNames)))",
    });
    for (const char* line : { "found 1 Mine", "taken -9758 0", "no form -9753", "empty -9755", "no user form -9757",
                              "no editor -9757 0",
                              "deleted 1 0 0" })
        EXPECT_NE(second.find(line), std::string::npos) << line << "\n" << second;

    const std::string third = Run({
        "USER FORM LIST([T];\"Input\";aNames)",
        "ALERT(\"after \"+String(Size of array(aNames)))",
    });
    EXPECT_NE(third.find("after 0"), std::string::npos) << "the deletion was kept\n" << third;
}

// The user form editor a method opens is modal: the start-up method waits at EDIT USER
// FORM while the window is open (the program's start has not gone past it), and goes
// on once the window's close box is pressed.
TEST_F(UserFormCommandsProgramTest, AMethodWaitsAtTheUserFormEditorUntilItsWindowIsClosed)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] { testsupport::ChildReport("forms", EnsureDefaultForms(1, nullptr, nullptr, nullptr)); }, ProgramLayers());
    ASSERT_TRUE(made.Bool("forms"));
    AddStartupMethod(Typed({ "CREATE USER FORM([T];\"Input\";\"Mine\")", "EDIT USER FORM([T];\"Input\";\"Mine\")" },
                           { { "T", { { "F", kFieldLongValue } } } }));
    static bool sMainRan = false, sWaited = false;
    sMainRan = sWaited = false;
    steprun::gSteps = {
        { [] { return FormEditorWindows().size() == 1; },
          [] {
              // The method is still at the command: the start has not reached its end.
              sWaited = !sMainRan && FormEditorWindows()[0]->IsUserMode();
              TbWindow* w = FormEditorWindows()[0]->GetToolboxWindow();
              for (int16_t v = int16_t(w->bounds.top - kTbTitleBarHeight); v < w->bounds.top; ++v)
                  for (int16_t h = w->bounds.left; h < w->bounds.right; ++h) {
                      TbWindow* under = nullptr;
                      if (TbWindowFindAtPoint(TbPoint { v, h }, &under) == kTbInGoAway && under == w) {
                          for (uint16_t what : { uint16_t(kEventMouseDown), uint16_t(kEventMouseUp) }) {
                              TbEventRecord e {};
                              e.what = what;
                              e.where = TbPoint { v, h };
                              e.when = TbTicksGet();
                              e.modifiers = what == kEventMouseUp ? kModifierButtonUp : 0;
                              TbEventPostRecord(e);
                          }
                          return;
                      }
                  }
          } },
    };
    steprun::gNext = 0;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            sMainRan = true;
            testsupport::ChildReport("waited", sWaited);
            testsupport::ChildReport("steps", int64_t(steprun::gNext));
            testsupport::ChildReport("windows", int64_t(FormEditorWindows().size()));
        },
        ProgramLayers());
    eventWait = nullptr;
    EXPECT_EQ(run.Int("steps"), 1) << "the editor's window opened";
    EXPECT_TRUE(run.Bool("waited")) << "the method waited at the command while the window was open";
    EXPECT_EQ(run.Int("windows"), 0) << "the close box closed it and the method went on";
}

} // namespace
