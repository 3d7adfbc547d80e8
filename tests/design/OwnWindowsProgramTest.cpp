// The program's own windows after its real start: the shell's registries make this
// layer's window descriptions and item views, a description reads the item record the
// program ships, a window without a stored size comes out 200 x 200 below the tool
// bar, and the framework's shipped alert item list builds its items from the file.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/OwnWindows.h"
#include "app/ProcessWindows.h"
#include "app/ProgramMain.h"
#include "forms/windows/WindowDescriptions.h"
#include "forms/windows/WindowKinds.h"
#include "tests/support/ProgramRunInChild.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

namespace {

using namespace dbrun;
using OwnWindowsProgramTest = DatabaseRunFixture;

TEST_F(OwnWindowsProgramTest, DescriptionsAndItemsOfTheRunningProgram)
{
    newDatabase = true;
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            using testsupport::ChildReport;
            AItemView* view = NewItemView("Edit"_os, {});
            ChildReport("edit view", dynamic_cast<ATextEditView*>(view) != nullptr);
            delete view;
            auto* d = dynamic_cast<AStdWindowDesc*>(NewWindowDescription("stdw"_os));
            ChildReport("description", d != nullptr);
            if (!d)
                return;
            AItemRecord record;
            ChildReport("record", d->ReadItemRecord(1, &record));
            ChildReport("spare", record.spare[0] * 10 + record.spare[1]);
            ChildReport("limit", record.limit);

            static const uint8_t title[] = { 1, 'W' };
            TbWindow* w = NewAppWindow(TbRect { 200, 200, 240, 240 }, false, title, false, 0, 0, nullptr, -1, true, 0);
            ChildReport("attach", d->AttachWindow(w));
            ChildReport("width", w->bounds.right - w->bounds.left);
            ChildReport("height", w->bounds.bottom - w->bounds.top);
            ChildReport("below", w->bounds.top - (ToolBar7Q::GetHeight() + 50));

            // The one-message alert's list: OK, two texts, the icon's user item.
            ChildReport("build", d->BuildFromItemList(301));
            std::string classes;
            for (int32_t i = 1; i <= d->ItemCount(); ++i)
                classes += d->GetItem(i)->ClassName() + ";";
            ChildReport("classes", classes);
            const TbRect b = d->GetItemBounds(1);
            ChildReport("ok bounds", ((int64_t(b.top) * 1000 + b.left) * 1000 + b.bottom) * 1000 + b.right);
            ChildReport("ok enabled", d->GetItem(1)->IsEnabled());
            ChildReport("text enabled", d->GetItem(2)->IsEnabled());
            delete d;
            HideAndDisposeWindow(w);
        },
        ProgramLayers());
    EXPECT_EQ(0, out.Int("code"));
    EXPECT_TRUE(out.Bool("edit view"));
    ASSERT_TRUE(out.Bool("description"));
    EXPECT_TRUE(out.Bool("record")) << "Res7Q.RSR ships the item record";
    EXPECT_EQ(-11, out.Int("spare"));
    EXPECT_EQ(-1, out.Int("limit"));
    EXPECT_EQ(kItemListMissing, out.Int("attach")) << "'stdw' names no item list";
    EXPECT_EQ(200, out.Int("width"));
    EXPECT_EQ(200, out.Int("height"));
    EXPECT_GE(out.Int("below"), 0);
    EXPECT_EQ(0, out.Int("build"));
    EXPECT_EQ("APushButtonView;AStaticTextView;AStaticTextView;AUserItemView;", out.Text("classes"));
    EXPECT_EQ(((96LL * 1000 + 330) * 1000 + 116) * 1000 + 400, out.Int("ok bounds"));
    EXPECT_TRUE(out.Bool("ok enabled"));
    EXPECT_FALSE(out.Bool("text enabled")) << "kind 136: a static text with the disabled bit";
}

} // namespace
