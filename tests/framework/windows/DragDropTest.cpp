// Drag and drop between frames: the flavour table and finding the frame that takes a drop.
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VDragDrop.h"
#include "framework/windows/VFrame.h"
#include "framework/windows/VWindow.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::u16string> Names(const VDragDropProperties& p, bool drag, bool drop)
{
    std::vector<std::u16string> names;
    p.GetFlavorNames(drag, drop, names);
    return names;
}

} // namespace

TEST(DragDropProperties, FlavoursMergeRemoveAndKeepTheirOrder)
{
    VDragDropProperties p;
    EXPECT_TRUE(p.IsEmpty());
    ASSERT_TRUE(p.AddFlavor(1, 0, u"text"));
    ASSERT_TRUE(p.AddFlavor(0, 2, u"field"));
    ASSERT_TRUE(p.AddFlavor(0, 4, u"text")); // twice: one entry, flags ORed
    ASSERT_TRUE(p.AddFlavor(8, 8, u"picture"));
    EXPECT_EQ(3, p.Count());
    EXPECT_EQ(1, p.FindFlavor(u"text"));
    EXPECT_EQ(1, p.GetDragFlags(u"text"));
    EXPECT_EQ(4, p.GetDropFlags(u"text"));
    EXPECT_EQ(0, p.FindFlavor(u"sound"));
    EXPECT_EQ(0, p.GetDropFlags(u"sound"));
    EXPECT_EQ(2, p.CountFlavors(true, false));
    EXPECT_EQ(3, p.CountFlavors(false, true));

    // Clearing both bytes removes the entry; the others keep their order.
    p.RemoveFlavor(true, false, u"text");
    EXPECT_EQ(1, p.FindFlavor(u"text")); // a drop byte is left
    p.RemoveFlavor(false, true, u"text");
    EXPECT_EQ((std::vector<std::u16string> { u"field", u"picture" }), Names(p, true, true));

    // Only the drop side kept: the drag-only entries go, the drag bytes are cleared.
    ASSERT_TRUE(p.AddFlavor(16, 0, u"drag only"));
    p.KeepDropFlavors();
    EXPECT_EQ((std::vector<std::u16string> { u"field", u"picture" }), Names(p, true, true));
    EXPECT_EQ(0, p.GetDragFlags(u"picture"));

    // A long name is stored cut to 32 characters, and found by its first 32.
    const std::u16string longName(40, u'n');
    ASSERT_TRUE(p.AddFlavor(1, 1, longName));
    EXPECT_EQ(std::u16string(32, u'n'), p.NameAt(p.Count()));
    EXPECT_EQ(p.Count(), p.FindFlavor(longName));
}

TEST(DragDropProperties, TheStoredBlockHasTheFixedLayoutAndDamageChangesNothing)
{
    VDragDropProperties p;
    p.SetMargins(1, 2, 3, 4);
    p.SetActions(0x11);
    ASSERT_TRUE(p.AddFlavor(1, 2, u"ab"));
    ASSERT_TRUE(p.AddFlavor(3, 0, u"c"));
    const std::vector<uint8_t>& b = p.Block();
    ASSERT_EQ(26u + 2 * 70u, b.size());
    EXPECT_EQ(1, b[0] | (b[1] << 8));       // version
    EXPECT_EQ(2, b[6]);                     // the top margin
    EXPECT_EQ(0x11, b[18]);                 // actions
    EXPECT_EQ(2, b[24] | (b[25] << 8));     // count
    EXPECT_EQ(1, b[26]);                    // drag flags of entry 1
    EXPECT_EQ(2, b[27]);                    // its drop flags
    EXPECT_EQ(2, b[28]);                    // its name's length
    EXPECT_EQ('a', b[30]);                  // the name in UTF-16
    EXPECT_EQ('b', b[32]);
    EXPECT_EQ(3, b[26 + 70]);               // entry 2

    // Read back from the stored form.
    VDragDropProperties back(b.data(), b.size());
    EXPECT_EQ(2, back.Count());
    EXPECT_EQ(2, back.GetDropFlags(u"ab"));
    EXPECT_EQ(0x11u, back.GetActions());
    int32_t l, t, r, bo;
    back.GetMargins(&l, &t, &r, &bo);
    EXPECT_EQ((std::vector<int32_t> { 1, 2, 3, 4 }), (std::vector<int32_t> { l, t, r, bo }));

    // A count past the block's end, or a name longer than its room: refused.
    std::vector<uint8_t> damaged = b;
    damaged[24] = 9;
    EXPECT_FALSE(back.LoadBlock(damaged.data(), damaged.size()));
    damaged = b;
    damaged[28] = 200;
    EXPECT_FALSE(back.LoadBlock(damaged.data(), damaged.size()));
    EXPECT_FALSE(back.LoadBlock(b.data(), 10));
    EXPECT_EQ(2, back.Count()); // unchanged
    VDragDropProperties fromDamage(damaged.data(), damaged.size());
    EXPECT_TRUE(fromDamage.IsEmpty());
}

namespace {

// A frame with a flavour table.
class Target : public VView {
public:
    Target(VFrame* parent, const VRect& r, uint32_t actions, const char16_t* takes) : VView(parent, r)
    {
        props.SetActions(actions);
        if (takes != nullptr)
            props.AddFlavor(0, 1, takes);
    }
    const VDragDropProperties* GetDragProperties() const override { return &props; }
    VDragDropProperties props;
};

} // namespace

TEST(DragDropTargets, TheTopmostAcceptingFrameTakesTheDrop)
{
    VView root(nullptr, VRect(0, 0, 300, 200));
    auto* source = new Target(&root, VRect(0, 0, 20, 20), 1, nullptr);
    source->props.AddFlavor(1, 0, u"text");
    auto* below = new Target(&root, VRect(50, 50, 100, 100), 1, u"text");
    auto* above = new Target(&root, VRect(60, 60, 50, 50), 1, u"picture");   // other flavour
    auto* closed = new Target(&root, VRect(70, 70, 20, 20), 0, u"text");     // empty actions
    auto* inner = new Target(below, VRect(5, 5, 10, 10), 1, u"text");        // inside `below`
    (void)above;
    (void)closed;
    VDragDropDragger drag(source, 1);

    EXPECT_EQ(below, root.FindDropTarget(drag, VPoint(75, 75)));   // skips the other two
    EXPECT_EQ(inner, root.FindDropTarget(drag, VPoint(56, 56)));
    EXPECT_EQ(nullptr, root.FindDropTarget(drag, VPoint(10, 150)));
    EXPECT_TRUE(below->AcceptsDrop(drag, VPoint(0, 0)));
    EXPECT_FALSE(closed->AcceptsDrop(drag, VPoint(0, 0)));

    // An action the target does not take: refused even with the flavour.
    VDragDropDragger move(source, 2);
    EXPECT_EQ(nullptr, root.FindDropTarget(move, VPoint(75, 75)));

    // The dragger's own table stands in for its source's.
    VDragDropProperties offered;
    offered.AddFlavor(1, 0, u"picture");
    drag.SetFlavors(offered);
    EXPECT_EQ(above, root.FindDropTarget(drag, VPoint(75, 75)));

    // Margins widen the area; a hidden target is skipped.
    below->props.SetMargins(10, 10, 10, 10);
    VDragDropDragger text(source, 1);
    EXPECT_EQ(below, root.FindDropTarget(text, VPoint(45, 45)));
    below->SetShown(false);
    EXPECT_EQ(nullptr, root.FindDropTarget(text, VPoint(75, 75)));
}

namespace {

class MemoryScope {
public:
    MemoryScope() : made_(gMemoryMgr == nullptr) { CreateMemoryMgr(); }
    ~MemoryScope()
    {
        if (made_)
            DestroyMemoryMgr();
    }

private:
    bool made_;
};

struct Hilite {
    VFrame* frame;
    int16_t mode;
    int32_t x, y;
    bool operator==(const Hilite&) const = default;
};

void PrintTo(const Hilite& h, std::ostream* os) { *os << "{" << h.mode << " at " << h.x << "," << h.y << "}"; }

// A target that records its highlights and the drop.
class Recorder : public Target {
public:
    Recorder(VFrame* parent, const VRect& r, std::vector<Hilite>* log) : Target(parent, r, 1, u"text"), log(log) { }
    void DrawDropHilite(const VDragDropDragger&, const VPoint& p, int16_t mode, VPainter&, intptr_t) override
    {
        log->push_back({ this, mode, p.x, p.y });
    }
    void Drop(const VDragDropDragger&, const VPoint& p, intptr_t state) override
    {
        dropped = p;
        dropState = state;
        ++drops;
    }
    std::vector<Hilite>* log;
    VPoint dropped;
    intptr_t dropState = 0;
    int drops = 0;
};

} // namespace

TEST(DragDropSteps, TargetsAreHighlightedAsTheMouseGoesAndTheLastTakesTheDrop)
{
    MemoryScope memory;
    FrameServicesInstall();
    TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
    std::vector<Hilite> log;
    VWindow a(nullptr, 5, false, false, false);
    a.SetPosition(100, 100, 0);
    a.SetSize(200, 100, 0);
    a.SetShown(true);
    VWindow b(nullptr, 5, false, false, false);
    b.SetPosition(400, 100, 0);
    b.SetSize(200, 100, 0);
    b.SetShown(true);
    auto* source = new Recorder(&a, VRect(10, 10, 40, 40), &log); // a list that takes its own items
    source->props.AddFlavor(1, 0, u"text");
    auto* near = new Recorder(&a, VRect(100, 10, 50, 50), &log);
    auto* far = new Recorder(&b, VRect(0, 0, 100, 100), &log);

    VDragDropDragger drag(source, 1);
    drag.SetStartRect(VRect(110, 110, 40, 40));
    VPainter* painter = a.GetPainter();
    ASSERT_NE(nullptr, painter);

    EXPECT_EQ(source, drag.BeginDrag(*painter, VPoint(120, 120), 7));
    EXPECT_EQ(VDragDropDragger::kDragCursor, drag.GetDragCursor());
    EXPECT_EQ(2, painter->GetPenMode());
    EXPECT_EQ(near, drag.LocateFrame(VPoint(215, 125)));
    drag.DragMoved(*painter, source, near, VPoint(215, 125), 95, 5, 7);
    EXPECT_EQ(far, drag.LocateFrame(VPoint(420, 130)));
    drag.DragMoved(*painter, near, far, VPoint(420, 130), 205, 5, 7);
    drag.DragMoved(*painter, far, source, VPoint(125, 125), -295, -5, 7);
    drag.DragMoved(*painter, source, source, VPoint(126, 125), 1, 0, 7); // back over the start
    drag.EndDrag(*painter, far, VPoint(430, 140), 9);
    a.ReleasePainter();

    const std::vector<Hilite> expected {
        { source, 0, 10, 10 },                        // begin: over the source
        { source, 1, 10, 10 }, { near, 0, 15, 15 },   // to the next target
        { near, 1, 15, 15 }, { far, 0, 20, 30 },      // into the other window
        { far, 1, 20, 30 }, { source, 0, 15, 15 },    // back to the source
        { source, 2, 16, 15 },                        // over its own start rectangle: mode 2
        { far, 1, 30, 40 },                           // the end leaves the target
    };
    EXPECT_EQ(expected, log);
    EXPECT_EQ(1, far->drops);
    EXPECT_EQ(330, far->dropped.x); // relative to the source's window
    EXPECT_EQ(40, far->dropped.y);
    EXPECT_EQ(9, far->dropState);
    EXPECT_EQ(0, near->drops);
    EXPECT_EQ(0, painter->GetPenMode());
}
