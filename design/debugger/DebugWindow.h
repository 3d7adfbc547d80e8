// The debugger window of a stopped process: the stopped method's code with its current
// line and break marks, the call chain, two watch panes, the code's name and the stop
// reason, and a row of buttons whose commands end the stop. The window's loop runs on
// the stopped process's own fiber; after the stop the window stays until the process
// shows other user interface (then it is hidden and kept for the next stop) or ends.
//
// The layout ('dbpr', per user, id minus the user number or -1) is little-endian on
// every host: 16-bit version 1, the rectangle (top, left, bottom, right), three 16-bit
// split percentages, the column widths of watch pane 1 and 2 (32-bit each).
#pragma once

#include "design/debugger/BreakManager.h"
#include "design/debugger/DebuggerWindowLink.h"
#include "forms/windows/ItemViews.h"
#include "forms/windows/WindowDescriptions.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AStack;
class AWatchView;
struct DebugProcess;
struct RunContext;
struct TbWindow;
struct TbTextEdit;
struct TbColorIcon;

inline constexpr ResType kDebugLayoutType = 0x64627072;    // 'dbpr'
inline constexpr ResType kDebugWatchListType = 0x64627773; // 'dbws'
inline constexpr int16_t kDebugLayoutVersion = 1;
inline constexpr int16_t kDebugTitleList = 77;

enum : int16_t {
    kDebugStepIntoProcess = 3,
    kDebugEdit = 6,
    kDebugShowFrame = 9,
    kDebugAddWatch = 10,
    kDebugAddWatchText = 11,
    kDebugRefreshWatches = 24,
    kDebugAddSelectionWatch = 26,
    kDebugSaveLayout = 34,
    kDebugStartLineEdit = 100,
    kDebugCommitLineEdit = 101,
    kDebugCancelLineEdit = 102,
};
inline constexpr int16_t kCodeMarginCursor = 851;
// The current-line arrow's picture ('cicn').
inline constexpr int16_t kCurrentLineIcon = 852;

// Set by step into new process: the next process the execute-method dialog starts is
// traced from its first line (cleared by that start and by the next stop shown).
bool TraceNextProcessRequested();
void SetTraceNextProcess(bool on);

struct DebugLayout {
    TbRect rect { 50, 50, 600, 600 }; // top, left, bottom, right
    int16_t percents[3] = { 50, 50, 50 };
    int32_t columns[2] = { 0, 0 };
    bool columnsRead = false;
};
// The layout's stream, and its reading: false (and `layout` as it was) when the stream
// is short or of another version.
Handle WriteDebugLayout(const DebugLayout& layout);
bool ReadDebugLayout(const uint8_t* bytes, int32_t size, DebugLayout& layout);
int16_t DebugLayoutResourceId(int16_t user);

// The indentation level of line `line` (1-based) of code whose statement kinds are
// `kinds` (kinds[0] is line 1's): what the lines before it open and close, and the line
// itself drawn further out when it closes or splits a structure; never below 0.
int16_t CodeLineIndent(const std::vector<uint8_t>& kinds, int32_t line);

// The code pane: one row per line of the shown method and one for its end position,
// a 24-pixel margin (break mark, current-line arrow) left of the text.
class ACodeView : public AView {
public:
    ACodeView();
    ~ACodeView() override;
    // `code` the loaded lines (a handle of 32-bit line handles); `top` whether the run
    // is the top frame's.
    void ShowRun(RunContext* run, Handle code, int16_t codeNumber, bool top);
    // The process runs on: its run record may end while the code stays shown.
    void ReleaseRun()
    {
        fRun = nullptr;
        fTopFrame = false;
    }
    void DrawContent() override;
    void Click(TbPoint point, int16_t modifiers, bool mouseUp) override;
    bool ScrollRequest(int16_t part, int32_t oldValue, int32_t* newValue, bool horizontal) override;
    bool KeyDown(int16_t character, int16_t modifiers) override;
    // The bars follow the rows and the offset.
    void SyncScrollers();
    int16_t HorizontalOffset() const { return fOffset; }
    // The line of the row under a local point (the end position included), 0 outside.
    int16_t LineAtPoint(TbPoint point) const;
    // A click in the margin: sets, clears or edits the break point of that line.
    void MarginClick(TbPoint point, int16_t modifiers);
    TbRect RowRect(int16_t line) const;
    int16_t ShownLine() const { return fShownLine; }
    int16_t FirstVisible() const { return fFirst; }
    int16_t LineCount() const { return fLineCount; }
    int16_t LineHeight() const { return fLineHeight; }
    bool TopFrame() const { return fTopFrame; }
    // Scrolls to first visible line `first` (kept within 0 and the last full page).
    void ScrollTo(int32_t first);
    void SetCodeSource(ACodeSource* source) { fSource = source; }
    // Where the text of a line starts (local), after the margin and its indentation.
    int16_t TextLeft(int16_t line) const;

    // The text of a line as drawn (a new handle, the caller's; null past the lines).
    Handle LineText(int16_t line) const;
    // The byte of line `line` nearest to local `h`.
    int32_t OffsetAt(int16_t line, int16_t h) const;
    // The selection, from (line, byte) to (line, byte) in either order; equal ends none.
    void SetSelection(int16_t fromLine, int32_t fromOffset, int16_t toLine, int32_t toOffset);
    bool HasSelection() const;
    // The selected text, its lines joined by returns.
    std::string SelectedText() const;
    bool Copy() override;
    bool SelectAll() override;
    bool InsideSelection(TbPoint point) const;
    void BeginDrag(TbPoint point, void* drag) override;
    bool GetDragData(OSType type, void** buffer, int32_t* length) override;
    void ReleaseDragData(OSType type, void* data) override;

    // The current-line arrow dragged (top frame only): a press on it starts, the rows
    // under the mouse follow, the release makes the shown line the one the run goes on
    // at. False when the press is not on the arrow.
    bool PressArrow(TbPoint point);
    void MouseMoved(TbPoint point) override;
    bool DraggingArrow() const { return fDraggingArrow; }
    void ReleaseArrow();

    // The wheel: notches away from the user scroll up; `horizontal` with Shift.
    void Wheel(int16_t notches, bool horizontal);
    void ExtraMouseEvent(int32_t message, int16_t modifiers) override;

    // In-place editing of a line of the top frame's method: started (false for another
    // frame or no line), committed (tokenised in the method's context, replacing the
    // line in the running code: the next time it runs it runs as edited), cancelled.
    bool StartLineEdit(int16_t line);
    bool CommitLineEdit();
    void CancelLineEdit();
    bool Editing() const { return fEdit != nullptr; }
    int16_t EditedLine() const { return fEditLine; }
    TbTextEdit* LineEdit() const { return fEdit; }

    // The tip of the item at a local point: the selection's when the point is inside
    // it, else the word's under the point; its label and value joined. False (and
    // `out` empty) when nothing there names a value.
    bool TipTextAt(TbPoint point, StringPtr out) const;
    void AdjustCursor(TbPoint point, int16_t modifiers) override;

    static constexpr int16_t kMargin = 24;

private:
    struct TextSpot {
        int16_t line = 0;
        int32_t offset = 0;
    };
    void Measure();
    int16_t VisibleCount() const;
    int16_t MarkerOf(int16_t line) const;
    void WriteMarkerOf(int16_t line, int16_t value);
    TextSpot SpotAt(TbPoint point) const;
    void OrderedSelection(TextSpot& from, TextSpot& to) const;
    void UseFont() const;
    void DrawSelection(int16_t line, const TbRect& row, const uint8_t* text, int32_t length);
    void DrawLineEdit(const TbRect& row);

    TextSpot fAnchor, fCaret;
    TbColorIcon* fArrowIcon = nullptr; // 852, loaded at the first draw
    bool fArrowIconTried = false;
    bool fSelecting = false;
    bool fDraggingArrow = false;
    TbTextEdit* fEdit = nullptr;
    int16_t fEditLine = -1;
    uint32_t fLastClick = 0;
    int16_t fLastClickLine = 0;

    int16_t fShownLine = 0;
    int16_t fFirst = 0;
    int16_t fLineCount = 0; // lines + the end position
    int16_t fMaxOffset = 15000;
    int16_t fOffset = 0;
    RunContext* fRun = nullptr;
    Handle fCode = nullptr;
    int16_t fCodeNumber = 0;
    int16_t fFontNumber = 0;
    int16_t fFontSize = 12;
    int16_t fLineHeight = 16;
    int16_t fAscent = 12;
    bool fTopFrame = false;
    std::vector<uint8_t> fKinds;
    ACodeSource* fSource = nullptr;
};

// The call-chain pane: a row per frame, innermost first, and under a frame that runs a
// method a row per parameter. A row's reference is the frame index (0 the oldest) in
// the high 16 bits and the parameter number (0 for the frame) in the low 16.
class AStackView : public ATreeListView {
public:
    explicit AStackView(AStack* chain);
    // The rows again from the chain, and its stamp kept.
    void Fill();
    // Fills again when the chain changed since; true when it did.
    bool RefreshIfStale();
    bool DoubleClick(TbPoint point, int16_t modifiers) override;
    void SetChain(AStack* chain) { fChain = chain; }
    int32_t KeptStamp() const { return fStamp; }
    // The tree's questions: 3 may the row be edited, 4 a parameter's value, 5 an edited
    // value; `reference` the row's.
    bool MayEditRow(int32_t reference) const;
    void ParameterValueText(int32_t reference, StringPtr out, int16_t capacity) const;
    bool SetParameterFromText(int32_t reference, ConstStringPtr text);
    static int32_t RowReference(int32_t frame, int32_t parameter) { return frame << 16 | (parameter & 0xFFFF); }
    void GetHeaderTitles(StringPtr first, StringPtr second) override;
    // Dragging a parameter row out: 'dWtc' (a counted reference to a new parameter
    // watch) and 'text' (the row's text); a frame row drags nothing.
    void BeginDrag(TbPoint point, void* drag) override;
    bool GetDragData(OSType type, void** buffer, int32_t* length) override;
    void ReleaseDragData(OSType type, void* data) override;
    // Ctrl-click: the view's menu (show the frame, watch the parameter).
    void ContextClick(TbPoint point) override;
    // The menu's choice on the row of `reference`: 1 show the frame, 2 watch the parameter.
    bool DoRowCommand(int32_t reference, int16_t item);

private:
    static bool ItemCallback(ATreeView* view, int16_t message, TreeItemNotice* notice);
    RunContext* RunOfFrame(int32_t frame) const;
    int32_t SelectedReference() const;
    AStack* fChain;
    int32_t fStamp = -1;
};

class ADebugWindow : public AStdWindowDesc, public ABreakListener {
public:
    ADebugWindow(const DebugLayout& layout, int16_t process);
    ~ADebugWindow() override;

    // Builds the items in the attached window.
    void BuildDebugItems();
    // Shows the run: its code, the chain, the watch panes, the name and the reason.
    void ShowRun(RunContext* run);
    // A command of the row, the keys or the panes; `modifiers` the event's.
    void DoCommand(int16_t command, intptr_t argument, int16_t modifiers);
    // The layout and pane 1's list into the process's handles; with `write` into the
    // structure as the user's.
    void SaveState(bool write);
    void Message(int32_t message) override;

    void MouseDown(const TbEventRecord& event) override;
    bool Key(const TbEventRecord& event) override;
    // The Edit menu (1701) items 4 to 8: cut, copy, paste, clear, select all in the
    // focused pane.
    bool DoMenuCommand(int16_t menu, int16_t item, int16_t modifiers) override;
    void DrawItems() override;
    void Resized(const TbEventRecord& event) override;
    // A splitter was dragged: the percentages follow it and the panes are placed again.
    void Layout() override;
    bool Done() override { return fDone; }
    void SetDone(bool done) { fDone = done; }
    void ReleaseRun()
    {
        if (fCode)
            fCode->ReleaseRun();
    }

    int16_t Command() const { return fCommand; }
    void SetStop(const DebuggerStop& stop) { fStop = stop; }
    // The button's rectangle at `place` (1 to 9) in the window's local coordinates.
    TbRect ButtonRect(int16_t place) const;
    static int16_t ButtonCommand(int16_t place);
    ACodeView* CodeView() const { return fCode; }
    AStackView* StackView() const { return fStack; }
    AWatchView* WatchList() const { return fWatch1; }
    AWatchView* Categories() const { return fWatch2; }
    ASliderView* Splitter(int i) const { return i >= 0 && i < 3 ? fSplitters[i] : nullptr; }
    RunContext* ShownRun() const { return fRun; }
    const DebugLayout& LayoutState() const { return fLayout; }
    // The process's stop reason as shown.
    const uint8_t* ReasonText() const { return fReason; }
    const uint8_t* NameText() const { return fName; }

private:
    void LayoutItems();
    void PlaceItems(int16_t split1, int16_t split2, int16_t split3);
    class ACodeDesc* ShownDescriptor();

    RunContext* fRun = nullptr;
    uint32_t fFrameId = 0;
    int16_t fCodeNumber = 0;
    bool fHasFrame = false;
    ACodeView* fCode = nullptr;
    AStackView* fStack = nullptr;
    AWatchView* fWatch1 = nullptr;
    AWatchView* fWatch2 = nullptr;
    ASliderView* fSplitters[3] = {};
    AScrollerView* fBars[2] = {}; // the code pane's vertical and horizontal bars
    std::unique_ptr<ACodeSource> fSource; // the shown frame's code, for the margin's breaks
    DebugLayout fLayout;
    int16_t fProcess = 0;
    bool fDone = false;
    int16_t fCommand = kDebugRun;
    DebuggerStop fStop;
    uint8_t fName[256] = {};
    uint8_t fReason[256] = {};
    bool fListening = false;
    TbColorIcon* fButtonIcons[9] = {}; // the row's pictures, loaded at the first draw
    bool fButtonIconsTried = false;
};

// Opens or re-shows the current process's window on the run; null when none can be made.
ADebugWindow* ShowDebugWindow(RunContext* run, const DebuggerStop& stop);
ADebugWindow* CreateDebugWindow(RunContext* run);
// The window's loop for one stop: the command that ended it.
int16_t RunDebugWindowStop(const DebuggerStop& stop);
// Hides the process's window and keeps it for the next stop (deleted once the process
// has ended); nothing while it has none or while it is stopped in the debugger.
void CloseProcessDebugWindow();
// At a process's end: its window goes (the state taken first).
void DropProcessDebugWindow(DebugProcess& process);
// The current process's window (null none) and its hidden one.
ADebugWindow* CurrentDebugWindow();
// On the headless screen the window shows only when a test plays the user; else a
// stop is told on the error stream and the process runs on.
void RunDebuggerOnHeadlessScreen(bool on);
// Called each time a stop has shown the window, before its loop (tests play the user).
void SetDebugWindowShownHook(std::function<void(ADebugWindow*)> hook);
// Fills the link and the close service (a link set before the start stays).
void InstallDebugWindow();
void RemoveDebugWindow();
