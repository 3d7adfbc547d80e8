// The report builder's cell editor in a real window: hidden at first, every change of
// its text (a new text included) told to its view by the change command, its text
// selected whole when set, and a text past the editor's limit refused.
#include "data/report/QRCellDrawing.h"

#include "framework/windows/VWindow.h"
#include "framework/views/ViewServices.h"
#include "tests/framework/views/ViewWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RecordingView : VView {
    RecordingView(VFrame* parent, const VRect& rect) : VView(parent, &rect) {}
    // The change commands (the frame's own reports, such as -1996, pass by).
    bool Notify(VFrame*, int32_t code, intptr_t) override
    {
        if (code > 0)
            codes.push_back(code);
        return true;
    }
    std::vector<int32_t> codes;
};

TEST(ReportCellEditor, TellsItsViewOfEveryChangeAndKeepsToTheLimit)
{
    ViewWorld world;
    world.Make();
    {
        VWindow window(static_cast<VObject*>(nullptr), 5, false, false, false);
        window.SetSize(320, 240, 0);
        const VRect area(0, 0, 300, 200);
        RecordingView view(&window, area);
        CQR_CellEditor* editor = new CQR_CellEditor(&view, VRect(10, 10, 120, 20));
        EXPECT_FALSE(editor->IsShown()) << "hidden until a cell is edited";
        ASSERT_TRUE(editor->SetCellText("Total ##S"));
        EXPECT_EQ(view.codes, std::vector<int32_t> { kQRCellEditorChanged });
        EXPECT_EQ(editor->CellText(), "Total ##S");
        int32_t start = -1, end = -1;
        editor->GetSelection(&start, &end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 9);
        EXPECT_FALSE(editor->SetCellText(std::string(kTextEditorMaxBytes + 1, 'x')));
        EXPECT_EQ(view.codes.size(), 1u) << "a refused text changes nothing";
        EXPECT_EQ(editor->CellText(), "Total ##S");
    }
    ReleaseViewsOffscreen();
    world.End();
}

} // namespace
