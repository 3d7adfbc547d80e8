// The language element lists below the method pane: up to eight lists side by side,
// each of one kind (tables with fields, methods, commands, constants ...), under a
// splitter. A double click on an entry inserts its text at the pane's selection. The
// layout (count, kinds, widths, height, shown) is kept per structure in 'LPME' 2..7.
#pragma once

#include "framework/windows/VFrame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int32_t kMaxMethodLists = 8;
inline constexpr int16_t kListKindTitles = 189; // 'STR#': the 22 kinds' titles
inline constexpr int32_t kListKindAdd = 21;
inline constexpr int32_t kListKindRemove = 22;
inline constexpr int32_t kListKindCount = 22;
inline constexpr int16_t kListKindMenu = 230;
inline constexpr int16_t kListTablesMenu = 235;
inline constexpr uint8_t kListLayoutVersion = 5;
inline constexpr int32_t kListSmallestHeight = 65;
inline constexpr int32_t kListTitleHeight = 18;
// The command toggling the lists (the pane answers it).
inline constexpr int32_t kToggleListsCommand = 1502;

struct ME_ListLayout {
    bool shown = true;
    int32_t count = 4;
    std::array<uint8_t, kMaxMethodLists> kinds {};
    std::array<int32_t, kMaxMethodLists> params {};
    std::array<float, kMaxMethodLists> widths {};
    int32_t height = 0; // of the list area; 0: a third of the window
};

// Four lists of kinds 1, 4, 5 and 11, a quarter wide each.
ME_ListLayout DefaultListLayout();
// 'LPME' 2..7 of the structure when 'LPME' 2 holds the version; else the defaults
// (a version 0 still reads the shown flag of 'LPME' 7). Kinds that need a table or a
// plug-in that is not given fall back as the editor can show them.
ME_ListLayout ReadListLayout(bool haveTableName);
// 'LPME' 2 (the version) and 3..7.
void SaveListLayout(const ME_ListLayout& layout);
// 'LPME' 7 alone (a window's closing).
void StoreListsShown(bool shown);

// A new list at the right (false at eight): the others give up w / (n + 1) each; its
// kind is the first the other lists do not show.
bool AddList(ME_ListLayout& layout, bool haveTableName);
// List i removed, its width shared equally by the others (false for the last one).
bool RemoveList(ME_ListLayout& layout, int32_t index);
void EqualListWidths(ME_ListLayout& layout);
// The list area's height after the splitter's lower edge was dragged to `splitterBottom`.
int32_t DraggedListHeight(int32_t windowHeight, int32_t splitterBottom);

// Where the parts go (window coordinates; bottoms exclusive).
struct ME_ListGeometry {
    int32_t editorTop = 0, editorBottom = 0;
    int32_t splitterTop = 0, splitterBottom = 0;
    int32_t listsTop = 0, listsBottom = 0;              // titles at listsTop, 18 high
    std::array<int32_t, kMaxMethodLists> left {}, right {}; // of title and list i
    int32_t windowHeight = 0;                           // grown when too small
};
// With the lists shown (layout.height 0 becomes a third of the height); without, the
// pane reaches down to the band of the search field (`bottomBand` high).
ME_ListGeometry LayoutLists(ME_ListLayout& layout, int32_t width, int32_t height, int32_t editorTop, bool shown,
                            bool afterDrag, int32_t bottomBand = 23);

// One entry of a list: what is shown (indented by depth) and what a double click inserts.
struct ME_ListEntry {
    std::u16string shown;
    std::u16string insert;
    int16_t depth = 0;
};
// The entries of a kind (parameter: the table of kind 2); `tableName` for kind 3.
std::vector<ME_ListEntry> MethodListEntries(int32_t kind, int32_t parameter, const std::u16string& tableName);
// The kind's title (item `kind` of 'STR#' 189; kind 2 the table's name).
std::u16string MethodListTitle(int32_t kind, int32_t parameter = 0);

struct TbMenu;
// A menu popped up at a point of the frame (tracked on the screen when there is one);
// the chosen item (a submenu's: its id in the high half), 0 for none.
int32_t PopUpMethodMenu(VFrame& frame, TbMenu* menu, int32_t x, int32_t y);

// One list with its title: a click on the title chooses the kind, a click on an entry
// highlights it, a double click inserts it; the wheel scrolls.
class ME_ElementList : public VFrame {
public:
    ME_ElementList(VFrame* parent, int32_t index);
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    void MouseWheel(const VWheelEvent& event) override;

    void Fill(int32_t kind, int32_t parameter, const std::u16string& tableName);
    int32_t Kind() const { return fKind; }
    int32_t Parameter() const { return fParameter; }
    int32_t Index() const { return fIndex; }
    const std::vector<ME_ListEntry>& Entries() const { return fEntries; }
    int32_t Selected() const { return fSelected; }
    int32_t FirstShown() const { return fTop; }
    // The entry under a point of the frame, -1 for none.
    int32_t EntryAt(int32_t y) const;
    int32_t LineHeight() const { return fLineHeight; }

    // A double click's text; the title's menu (the chosen item, 0 for none).
    std::function<void(const std::u16string&)> insert;
    // Entry i dragged and let go at a point of the screen: its text for a method pane
    // of this window there, at the text position under the point. False when nothing
    // took it (no pane of this window there, or its method cannot change).
    bool DropEntryAt(int32_t i, int32_t screenX, int32_t screenY);
    std::function<bool(const std::u16string&, int32_t screenX, int32_t screenY)> dropped;
    std::function<void(ME_ElementList&, int32_t kind, int32_t parameter)> kindChosen;
    std::function<std::vector<bool>(const ME_ElementList&)> kindMenuStates;

private:
    int32_t fIndex;
    int32_t fKind = 0;
    int32_t fParameter = 0;
    std::vector<ME_ListEntry> fEntries;
    int32_t fTop = 0;
    int32_t fSelected = -1;
    int32_t fLineHeight = 15;
};

// The horizontal splitter between the pane and the lists: a drag sets the lists'
// height, a double click gives them a third again.
class ME_ListSplitter : public VFrame {
public:
    explicit ME_ListSplitter(VFrame* parent) : VFrame(parent) { }
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    bool TracksWhilePressed() const override { return true; }
    void MouseDragged(const VClic& click) override;
    // The splitter's new lower edge (its last row) in the parent, or a reset (-1).
    std::function<void(int32_t lowerEdge)> moved;

private:
    int32_t fGrab = 0;
};

// The gap between two lists: a double click makes every list equally wide.
class ME_ListSeparator : public VFrame {
public:
    explicit ME_ListSeparator(VFrame* parent) : VFrame(parent) { }
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    std::function<void()> doubleClicked;
};
