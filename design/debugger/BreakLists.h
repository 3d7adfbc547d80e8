// The break list and the catch list: two-column tree lists of the break manager's
// persistent break points and of its catches (name, condition), where the user removes,
// disables and edits them; and the "BreakPoint" dialog that edits one break point.
#pragma once

#include "design/debugger/BreakManager.h"
#include "forms/windows/ItemViews.h"

#include <cstdint>
#include <functional>
#include <vector>

class ACatchDesc;
class ACodeDesc;
struct TbMenu;

enum : int16_t {
    kBreakListRemoveAll = 12,
    kBreakListRemoveSelected = 21,
    kBreakListToggleSelected = 22,
    kCatchListAddCommandCatch = 23,

    kMenuBreakListContext = 857,
    kMenuCatchListContext = 858,
    // Ids of submenus are kept in a byte (an item's mark).
    kMenuCatchCommands = 236,

    kItemNewCatchTitle = 16,
    kItemBreakHeader = 21,
    kItemConditionHeader = 22,
    kItemCatchHeader = 24,

    kNewCatchCommand = 41,
    kBreakListFirstColumn = 203,
    kBreakSkipLimit = 1000,
};

// Where a double click on a break point goes: the method editor at that code and line.
// The method editor fills it; until then nothing opens.
struct BreakListLinks {
    std::function<bool(ACodeDesc* code, int16_t line)> openMethodEditorAt;
};
BreakListLinks& TheBreakListLinks();

// The two lists share their tree's set-up and their command keys and clicks.
class ATraceListView : public ATreeListView {
public:
    ATraceListView();
    bool Create(ConstStringPtr data, const AItemRecord* extra) override;
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override;
    bool KeyDown(int16_t character, int16_t modifiers) override;
    void Activate(bool on) override;

    // Every listed descriptor, in the manager's order, drawing suspended meanwhile.
    virtual void Fill();
    // A command of the list on the selected row.
    bool DoCommand(int16_t command) { return DoCommandOn(command, SelectedId()); }
    // A command on the row of descriptor `id` (0: none).
    virtual bool DoCommandOn(int16_t command, int32_t id) = 0;
    // The id (user value) of the selected row, 0 without one.
    int32_t SelectedId();
    // The row showing `id`, -1 when none does.
    int32_t RowOf(int32_t id);

protected:
    // The descriptors the list shows: count, and the one at an index (null: not listed).
    virtual int32_t DescCount() = 0;
    virtual ATraceDesc* DescAt(int32_t index) = 0;
    // Puts `desc`'s icon, name and condition on a row (a new one after `after` when
    // `row` is -1); answers the row.
    int32_t PutRow(int32_t row, int32_t after, ATraceDesc* desc);
    void UpdateRowIcon(int32_t id, ATraceDesc* desc);
    void RemoveRows();
};

class ABreakListView : public ATraceListView, public ABreakListener {
public:
    ABreakListView();
    ~ABreakListView() override;
    void Fill() override;
    bool DoCommandOn(int16_t command, int32_t id) override;
    bool Idle() override;
    int32_t DescCount() override;
    ATraceDesc* DescAt(int32_t index) override;
    bool DoubleClick(TbPoint point, int16_t modifiers) override;
    void ContextClick(TbPoint point) override;
    void GetHeaderTitles(StringPtr first, StringPtr second) override;
    void Message(int32_t message) override;
    bool RefillNeeded() const { return fRefillNeeded; }

private:
    static bool ItemCallback(ATreeView* view, int16_t message, TreeItemNotice* notice);
    bool fRefillNeeded = false;
    bool fListening = false;
};

class ACatchListView : public ATraceListView {
public:
    ACatchListView();
    ~ACatchListView() override;
    bool DoCommandOn(int16_t command, int32_t id) override;
    bool DoubleClick(TbPoint point, int16_t modifiers) override;
    void ContextClick(TbPoint point) override;
    void GetHeaderTitles(StringPtr first, StringPtr second) override;
    int32_t DescCount() override;
    ATraceDesc* DescAt(int32_t index) override;
    // A catch on `command`, its row selected and its name being edited.
    void AddCommandCatch(int16_t command);
    // The submenu of commands, made the first time the context menu opens.
    TbMenu* CommandMenu() const { return fCommandMenu; }

private:
    static bool ItemCallback(ATreeView* view, int16_t message, TreeItemNotice* notice);
    TbMenu* fCommandMenu = nullptr;
    std::vector<int16_t> fCommandOfItem;
};

// Edits break point `id` in the "BreakPoint" dialog: true when it was accepted. From the
// method editor a break point cannot be made temporary.
bool EditBreakpoint(int32_t id, bool fromMethodEditor);
