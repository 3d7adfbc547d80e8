// Deleting objects in the form editor of the started program while a module of the
// structure keeps one object's method from changes (another user holds it): that object
// stays, the others of the selection go as one step; when every selected object is
// held nothing goes and no step is left.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/UndoLayout.h"

#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/formobjects/EditableObject.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

// This number ties the two halves of the set-up together: the module's list marks it read-only,
// and the object under test is given it as its method.
constexpr int16_t kHeldMethod = 3001;

// The fields set here are inherited. The base set-up has to run first, so that it cannot overwrite
// the values chosen for this test.
class HeldMethodDeletionProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

// GetName fills a Pascal string: byte 0 is the length and up to 31 characters follow, so 32 bytes
// are enough. The bytes 2, 'O', 'K' give "OK".
std::string NameOf(const LayoutObject* o)
{
    uint8_t name[32];
    o->GetName(name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// A space follows the last name too, so one object can be cut out of the text in the same way
// wherever it stands.
std::string Chain(LayoutEditor& e)
{
    std::string names;
    for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
        names += NameOf(o) + " ";
    return names;
}

TEST_F(HeldMethodDeletionProgramTest, AnObjectWhoseMethodAnotherUserHoldsStaysAndTheRestGo)
{
    // The lambda runs in another process, so it makes no expectations of its own. It reports texts
    // under keys, and the expectations below read them back under the same keys.
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // A module of the structure keeps the method from changes.
            std::unique_ptr<ModuleMgr> modules;
            CallWithStructureResFile([&] {
                Module module;
                module.name = "Held";
                module.lists[0] = { { kHeldMethod, kObjectReadOnly, 0 } };
                // The bytes are copied into a fresh handle, because the resource call takes a
                // handle and not a vector.
                auto add = [](const std::vector<uint8_t>& bytes, ResType type, int16_t id) {
                    Handle h = TbHandleNew(int32_t(bytes.size()));
                    std::memcpy(*h, bytes.data(), bytes.size());
                    return PseudoAddResource(h, type, id);
                };
                add(EncodeModule(module, false), kModuleResType, 1);
                add(EncodeModuleMap({}, false), kModuleMapResType, 1);
                add({ 0 }, kModuleMarkResType, 1);
                modules = std::make_unique<ModuleMgr>();
                modules->LoadModules(false);
            });
            // The program's own manager is put back at the end of the lambda, before the
            // unique_ptr destroys this one; otherwise the global would point at a dead object.
            ModuleMgr* before = TheModuleMgr();
            SetModuleMgr(modules.get());
            const DatabaseContext& c = TheDatabaseContext();
            int16_t id = 0;
            // Entries count from 1. Without a form list or an entry the id stays 0.
            if (!c.formLists.empty() && FormListCount(c.formLists[0]) >= 1)
                std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
            if (OpenFormInEditor(1, id) && !FormEditorWindows().empty()) {
                LayoutEditor* e = FormEditorWindows()[0]->Editor();
                // The first editable object holds the method; the first other object
                // is deleted with it.
                LayoutObject* held = nullptr;
                LayoutObject* other = nullptr;
                for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext()) {
                    // A second editable object matches neither branch, so both picks are the first
                    // of their kind on the page.
                    if (!held && o->IsEditable())
                        held = o;
                    else if (!other && !o->IsEditable() && !o->IsGroup())
                        other = o;
                }
                // If either object is missing nothing is reported, and the parent stops at its
                // check that "held" is not empty.
                if (held && other) {
                    held->SetMethodNumber(kHeldMethod);
                    testsupport::ChildReport("held", NameOf(held));
                    testsupport::ChildReport("other", NameOf(other));
                    testsupport::ChildReport("before", Chain(*e));
                    e->SelectAllSelectable(false);
                    held->fSelected = other->fSelected = 1;
                    testsupport::ChildReport("deleted", e->ClearSelection(1));
                    testsupport::ChildReport("after", Chain(*e));
                    // A single undo has to bring the whole page back, which shows that the
                    // deletion was one step.
                    e->UndoRedo(true);
                    testsupport::ChildReport("undone", Chain(*e));
                    // Only the held object selected: nothing goes, no step stays.
                    e->SelectAllSelectable(false);
                    held->fSelected = 1;
                    // The undo state is compared with the one just before the call, so steps left
                    // from earlier do not matter.
                    const bool couldUndo = e->Undo().CanUndo();
                    testsupport::ChildReport("alone deleted", e->ClearSelection(1));
                    testsupport::ChildReport("alone after", Chain(*e));
                    testsupport::ChildReport("step left", e->Undo().CanUndo() != couldUndo);
                    e->modified = false;
                }
            }
            SetModuleMgr(before);
        },
        ProgramLayers());
    const std::string held = run.Text("held"), other = run.Text("other"), before = run.Text("before");
    ASSERT_FALSE(held.empty()) << "the demo's form has no editable object beside another";
    EXPECT_TRUE(run.Bool("deleted"));
    std::string expected = before;
    // Cuts the name with its space: "A B C " without "B" becomes "A C ".
    expected.erase(expected.find(other + " "), other.size() + 1);
    EXPECT_EQ(run.Text("after"), expected) << "the held object stays, the other goes";
    EXPECT_EQ(run.Text("undone"), before);
    EXPECT_FALSE(run.Bool("alone deleted"));
    EXPECT_EQ(run.Text("alone after"), before);
    EXPECT_FALSE(run.Bool("step left"));
}

} // namespace
