// A form stored in the structure file, read by the program as it starts: one run of the
// whole program writes the form with the editor's writer into the structure's
// resources; the next run (a new process, only the files in common) loads it through
// the form runtime's loader, whose chunk reader the design layer's start installed,
// and draws it.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/formeditor/FormResource.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace {

using namespace dbrun;
using FormResourceProgramTest = DatabaseRunFixture;

// The two runs are separate processes, so objects built in the first do not exist in the second:
// only the stored resource links them, and each lambda hands its findings back through ChildReport
// for the assertions made here.
TEST_F(FormResourceProgramTest, AFormStoredInTheStructureIsReadAndDrawnInTheNextRun)
{
    newDatabase = true;
    testsupport::ChildOutcome wrote = RunInNewProcess(
        [] {
            LayoutEditor e;
            e.fPages.lastPage = 1;
            // Two entries because pages are indexed by number: the box goes on page 1, and entry 0
            // keeps its null pair.
            e.fPages.pages.assign(2, { nullptr, nullptr });
            auto* r = new RectObject(&e);
            r->fBounds = TbRect { 10, 20, 50, 100 };
            const uint8_t name[] = "\003box";
            r->SetName(name);
            // The pair holds the first and last object of the page, so a lone object stands at
            // both ends.
            e.fPages.pages[1] = { r, r };
            const uint8_t title[] = "\006Stored";
            // Seven bytes are the length byte 6 and the six letters; the literal's closing null is
            // left behind.
            std::memcpy(e.fProperties.windowTitle, title, 7);
            Handle h = TbHandleNew(0);
            testsupport::ChildReport("written", e.Save(h));
            // The size is read after Save has filled the handle, which began empty. Id 1 is the
            // number the next run loads the form by.
            testsupport::ChildReport("stored", int32_t(PseudoWriteResource(*h, TbHandleGetSize(h), "FO7Q"_os, 1, 0)));
            TbHandleDispose(h);
        },
        ProgramLayers());
    // These stop the test early, since without a stored form the second run has nothing to load.
    ASSERT_TRUE(wrote.Bool("open"));
    ASSERT_TRUE(wrote.Bool("written"));
    ASSERT_EQ(wrote.Int("stored"), 0);

    newDatabase = false;
    testsupport::ChildOutcome read = RunInNewProcess(
        [] {
            VFormContext context(nullptr, false);
            int16_t err = 0;
            testsupport::ChildReport("loaded", context.LoadFormByNumber(1, 0, &err));
            testsupport::ChildReport("error", int32_t(err));
            Handle form = context.Form();
            formrec::EditorFields f;
            testsupport::ChildReport("fields", formrec::GetEditorFields(form, &f));
            testsupport::ChildReport("title", std::string(reinterpret_cast<char*>(f.windowTitle + 1), f.windowTitle[0]));
            Handle box = formrec::PageFirst(form, 1);
            uint8_t name[32] = { 0 };
            formrec::Name(box, formrec::kNameOffset, name);
            testsupport::ChildReport("name", std::string(reinterpret_cast<char*>(name + 1), name[0]));
            TbPort* world = nullptr;
            testsupport::ChildReport("world", int32_t(TbOffscreenNew(&world, 32, TbRect { 0, 0, 80, 120 }, 0)));
            if (!world)
                return;
            context.SetCurrentPage(1);
            {
                // The inner block ends the setter's life before the world is read and disposed of.
                PortSetter port(world);
                const TbRect all { 0, 0, 80, 120 };
                context.Draw(&all);
            }
            // Cairo may hold back drawing, so the surface is flushed before its pixels are read
            // directly.
            cairo_surface_flush(world->surface);
            // The box runs from 20 to 100 across and 10 to 50 down, so (20, 30) lies on its left
            // edge and (60, 30) well inside. The mask drops the top byte and leaves the colour.
            testsupport::ChildReport("edge", int64_t(testsupport::PixelAt(world->surface, 20, 30) & 0xFFFFFF));
            testsupport::ChildReport("inside", int64_t(testsupport::PixelAt(world->surface, 60, 30) & 0xFFFFFF));
            TbOffscreenDispose(world);
        },
        ProgramLayers());
    ASSERT_TRUE(read.Bool("open"));
    ASSERT_TRUE(read.Bool("loaded")) << "error " << read.Int("error");
    EXPECT_TRUE(read.Bool("fields"));
    EXPECT_EQ(read.Text("title"), "Stored");
    EXPECT_EQ(read.Text("name"), "box");
    ASSERT_EQ(read.Int("world"), 0);
    EXPECT_EQ(read.Int("edge"), 0x000000) << "the rectangle's frame";
    EXPECT_EQ(read.Int("inside"), 0xFFFFFF);
}

} // namespace
