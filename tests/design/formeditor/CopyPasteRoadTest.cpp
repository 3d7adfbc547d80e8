// The user's way of copying objects: the started program opens a form in its editor
// window, Control-A selects every object, Control-C copies and Control-V pastes, and
// Control-S saves. A new process finds the pasted copies at their objects' places, the
// pasted field with a method of its own that holds the copied code.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formobjects/FieldObject.h"

#include "tests/app/XProgram.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

constexpr int32_t kRed = 0xDD0806;
// The number of the copied field's method. The pasted field must come back with a different one,
// so both processes compare against it.
constexpr int16_t kMethod = 30001;
constexpr ResType kCode = MakeOSType('C', 'C', '7', 'Q');

// A wide band rather than equality, so a slightly different shade on the screen still counts:
// kRed's 0xDD, 0x08, 0x06 are 221, 8 and 6, well inside the limits of 160, 90 and 90.
bool IsRed(uint32_t argb) { return ((argb >> 16) & 0xFF) > 160 && ((argb >> 8) & 0xFF) < 90 && (argb & 0xFF) < 90; }

// Builds a length-prefixed name: "F" becomes the bytes 1, 'F'. The array holds 32 bytes, so a name
// may have at most 31 characters.
void Named(LayoutObject* o, const char* name)
{
    uint8_t pascal[32] = { uint8_t(std::strlen(name)) };
    std::memcpy(pascal + 1, name, pascal[0]);
    o->SetName(pascal);
}

// Top, left, bottom, right, parted by spaces: the red rectangle gives "20 20 60 100". The expected
// texts at the end of the test rely on this order.
std::string Rect(const TbRect& r)
{
    return std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.bottom) + " " + std::to_string(r.right);
}

class CopyPasteRoadTest : public DatabaseRunFixture {
protected:
    // The base's SetUp comes first because the paths below are built on its home folder.
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

TEST_F(CopyPasteRoadTest, SelectAllCopyAndPasteInTheEditorWindowKeepPlacesAndMethods)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    // The demo's first form: a red rectangle and a field with a method of no lines.
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            const DatabaseContext& c = TheDatabaseContext();
            // Leaving here reports no "saved", and the test then stops at its check of that value.
            if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
                return;
            int16_t id;
            // Copied bytewise, as the id lies at an offset in the list entry's raw bytes.
            std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
            testsupport::ChildReport("id", int64_t(id));
            // Makes the structure the current resource file before the method's code is added, so
            // that the code lands there.
            PseudoUseResFile(c.structureRef);
            Handle code = TbHandleNew(10);
            std::memset(*code, 0, 10);
            // The file is updated only if the resource was added; "method" is true when both steps
            // succeeded.
            testsupport::ChildReport("method", PseudoAddResource(code, kCode, kMethod) == noErr
                                                   && PseudoUpdateResFile(c.structureRef) == noErr);
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            // Page 1 is used below, so the vector needs at least two entries, indices 0 and 1.
            if (e.fPages.pages.size() < 2) {
                e.fPages.lastPage = 1;
                e.fPages.pages.resize(2, { nullptr, nullptr });
            }
            for (LayoutObject* o = e.fPages.pages[1].first; o;) {
                // Read before the delete, since the link lies in the object being deleted.
                LayoutObject* next = o->GetNext();
                delete o;
                o = next;
            }
            // The pair still points at the deleted objects; it is cleared before anything is
            // inserted.
            e.fPages.pages[1] = { nullptr, nullptr };
            e.SetCurrentPage(1);
            auto* r = new RectObject(&e);
            // A fill with every pattern bit set paints the whole rectangle in the foreground
            // colour, which the screen search below looks for.
            r->fDrawing.filled = 1;
            std::memset(r->fDrawing.fillPattern, 0xFF, 8);
            r->fForeColor = kRed;
            r->fBounds = TbRect { 20, 20, 60, 100 };
            Named(r, "R");
            e.InsertObjectAfter(r, kAfterLastObject);
            auto* field = new FieldObject(&e);
            field->fTableNumber = 1;
            field->fFieldNumber = 1;
            field->fBounds = TbRect { 160, 20, 180, 200 };
            field->SetMethodNumber(kMethod);
            Named(field, "F");
            e.InsertObjectAfter(field, kAfterLastObject);
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("saved"));
    ASSERT_TRUE(made.Bool("method"));
    const int16_t id = int16_t(made.Int("id"));
    // The database exists now; the following runs are to open it, not make it anew.
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    int editorTop = -1, editorLeft = -1;
    // A fatal failure inside the helper only leaves the helper; this wrapper ends the test too.
    ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
    int redX = -1, redY = -1;
    ASSERT_TRUE(programrun::WaitFor([&] {
        // Each try takes a fresh picture. Rows are scanned from the top, and both loops stop at
        // the first red pixel, near the rectangle's top-left corner; the click then goes 10 pixels
        // further in each direction.
        xshots::Shot shot(window, x.Png());
        for (int v = editorTop + 20; v < editorTop + 366 && redX < 0; ++v)
            for (int h = editorLeft; h < editorLeft + 666 && redX < 0; ++h)
                if (IsRed(testsupport::PixelAt(shot.surface, h, v))) {
                    redX = h;
                    redY = v;
                }
        return redX >= 0;
    }, 60)) << "the red rectangle is not drawn: " << program.Errors();
    // A press on the rectangle puts the editor in front; then the keys of the Edit menu.
    ASSERT_TRUE(run("mousemove --window " + window + " " + std::to_string(redX + 10) + " " + std::to_string(redY + 10)
                    + " click 1"));
    // The order matters: copy needs the selection, paste needs the copy, and the save must come
    // after the paste to store it.
    for (const char* key : { "ctrl+a", "ctrl+c", "ctrl+v", "ctrl+s" })
        ASSERT_TRUE(run("key --window " + window + " --delay 200 " + key)) << key;
    // The result is not checked here; the exit awaited next shows whether the program quit.
    [[maybe_unused]] const bool sent = run("key --window " + window + " --delay 200 ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    testsupport::ChildOutcome read = RunInNewProcess(
        [id] {
            LayoutEditor e(id, id, -1);
            e.SetTable(1);
            e.LoadForm();
            std::string objects;
            int16_t pastedMethod = 0;
            for (LayoutObject* o = e.GetPageFirstObject(1); o; o = o->GetNext()) {
                objects += std::string(reinterpret_cast<const char*>(o->fName + 1), o->fName[0]) + "@" + Rect(o->fBounds) + ";";
                // A pasted field still sharing the source's number would leave pastedMethod at 0,
                // which fails the check below.
                if (o->IsField() && o->GetMethodNumber() != kMethod)
                    pastedMethod = o->GetMethodNumber();
            }
            testsupport::ChildReport("objects", objects);
            testsupport::ChildReport("pastedMethod", int64_t(pastedMethod));
            Handle h = pastedMethod != 0 ? PseudoGetResource(kCode, pastedMethod, true) : nullptr;
            // The code is recognised by its size, the 10 bytes given to the source method.
            testsupport::ChildReport("pastedCode", h && *h && TbHandleGetSize(h) == 10);
            testsupport::ChildReport("sourceCode", PseudoGetResource(kCode, kMethod, true) != nullptr);
        },
        ProgramLayers());
    // In any order of the chain: the objects and their copies, each where it was.
    std::set<std::string> objects;
    const std::string listed = read.Text("objects");
    // Splits at each semicolon: in "R@20 20 60 100;F@..." the first is at 14, so 14 characters are
    // taken and the next search starts at 15.
    for (size_t at = 0, end; (end = listed.find(';', at)) != std::string::npos; at = end + 1)
        objects.insert(listed.substr(at, end - at));
    EXPECT_EQ(objects, (std::set<std::string> { "R@20 20 60 100", "F@160 20 180 200", "R1@20 20 60 100", "F1@160 20 180 200" }))
        << listed << " " << program.Errors();
    EXPECT_NE(read.Int("pastedMethod"), 0) << "the pasted field has a method";
    EXPECT_NE(read.Int("pastedMethod"), kMethod) << "of its own";
    EXPECT_TRUE(read.Bool("pastedCode")) << "holding the copied code";
    EXPECT_TRUE(read.Bool("sourceCode"));
}

} // namespace
