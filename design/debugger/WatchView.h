// The watch pane: a two-column tree list (label, value) of watches. The categories pane
// holds fixed root categories; a pane in watch-list mode holds the watches the user
// types, pastes or drops. Every callback and draw runs in the context of the process
// the pane shows, through a task switcher.
#pragma once

#include "design/debugger/Watches.h"
#include "forms/windows/ItemViews.h"

#include <cstdint>
#include <vector>

enum : int16_t {
    kWatchDeleteAll = 12,
    kWatchBuildCategories = 13,
    kWatchNewExpression = 14,
    kWatchCollapseAll = 15,
    kWatchExpandAll = 16,
    kWatchToggleTypes = 17,
    kWatchToggleNumbers = 18,
    kWatchToggleIcons = 19,
    kWatchToggleSorted = 20,
    kWatchValueRefused = 24,
    kWatchToggleHex = 25,
    kWatchToggleAdvanced = 35,
    kWatchShowInDebugger = 10,
    kWatchCut = -2,
    kWatchCopy = -3,
    kWatchPaste = -4,
    kWatchClear = -6,
    kMenuWatchCategories = 853,
    kMenuWatchList = 854,
};

inline constexpr OSType kWatchScrapType = 0x37517774;   // '7Qwt'
inline constexpr OSType kWatchDragType = 0x64577463;    // 'dWtc'
// A counted watch token as a view's 'dWtc' drag data (a 4-byte block), and its release;
// the token is released when no block can be made.
bool GiveWatchToken(uint32_t token, void** buffer, int32_t* length);
// True when the data was a watch token's block (released with it).
bool ReleaseWatchTokenData(OSType type, void* data);
inline constexpr OSType kWatchTextType = 0x74657874;    // 'text'

class AWatchView : public ATreeListView, public AWatchPane {
public:
    AWatchView(bool watchListMode, bool frameContext);
    ~AWatchView() override;

    // AWatchPane
    int32_t InsertWatchItem(int32_t parent, int32_t after, AWatch& watch) override;
    void DeleteRowChildren(int32_t row) override;
    void CollapseRow(int32_t row) override;
    void CollapseChildren(int32_t row) override;
    const RunContext* ShownFrame() const override { return fFrame; }
    uint8_t Options() const override { return fOptions; }
    bool HasFrameContext() const override { return fFrameContext; }
    void SuspendDrawing(bool suspend) override;

    void GetHeaderTitles(StringPtr first, StringPtr second) override;
    bool DoEditMessage(int32_t code, int32_t a, int32_t b) override;
    bool Idle() override;
    bool DoubleClick(TbPoint point, int16_t modifiers) override;
    void ContextClick(TbPoint point) override;
    bool GetDragData(OSType type, void** buffer, int32_t* length) override;
    void ReleaseDragData(OSType type, void* data) override;

    void BuildRootCategories();
    void SetShownFrame(const RunContext* frame) { fFrame = frame; }
    void SetShownProcess(int16_t process);
    int16_t ShownProcess() const { return fProcess; }
    void RefreshAllWatchItems(bool rebuild);
    // Adds `watch` at the root unless a root row holds the same watch; selects the row.
    int32_t AddRootWatch(AWatch& watch);
    // The selected rows (or all root rows) in the stream form; the caller owns it.
    Handle SerializeWatchItems(bool selectedOnly);
    void LoadWatchItems(Handle h);
    // The text's watch added at the root (not again when present).
    bool AddWatchesFromText(ConstStringPtr text);
    void AddExpressionWatch(Handle tokens, bool edit);
    // A command of the pane; false when it is none of its own.
    bool WatchPaneCommand(int16_t command);
    // A drop on the pane: only in watch-list mode, never from the pane itself.
    bool AcceptDrop(const AView* source, OSType type, const void* data, int32_t length);

    bool AdvancedStatistics() const;
    // The context menu's checks follow the options (853, or 854 in watch-list mode).
    void WatchPaneUpdateMenus(struct TbMenu* menu);
    // The command of an item of that menu, 0 for none.
    int16_t CommandOfMenuItem(int16_t item) const;
    int32_t RefreshInterval = 0;
    // The watch of a row (a counted hold), false when the row names none.
    bool WatchOfRow(int32_t row, AWatchRef& out);
    std::vector<int32_t> RootRows();
    // Commands the pane sends its window (double clicks, refused values); the window
    // fills it.
    void (*sendToWindow)(AWatchView* view, int16_t command, AWatch* watch) = nullptr;

private:
    static bool WatchTreeCallback(ATreeView* view, int16_t message, TreeItemNotice* notice);
    bool Callback(int16_t message, TreeItemNotice* notice);
    bool ApplyTypedText(TreeItemNotice* notice);
    void DeleteSelectedRows();
    void ExpandAll(bool expand);
    void RefreshRow(int32_t row, bool rebuild);
    int32_t LastChild(int32_t parent);
    int32_t RootRowOf(const AWatch& watch);

    std::vector<int32_t> fItemIds;
    const RunContext* fFrame = nullptr;
    uint8_t fOptions = kWatchShowIcons;
    uint32_t fLastRefresh = 0;
    int16_t fProcess = 0;
    bool fFrameContext = false;
    int16_t fSuspend = 0;
};

// The advanced statistics flag that every pane shares.
bool& WatchAdvancedStatistics();
// The tick source of the pane's timed refresh (tests set it).
extern uint32_t (*gWatchTicks)();
