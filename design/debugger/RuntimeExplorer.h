// The runtime explorer: a floating window over the running application with four
// pages, the watch pane of any live process, the processes, the break points and the
// catch conditions. It opens in the calling process or in a process of its own
// (RETask), whose loop serves the window while the caller is busy, shows the caller's
// menu bar while the window is in front and hands the commands chosen there to the
// caller. Its state lives in the form "RuntimeInfos"; the panes are the
// debugger's own, placed in the form's areas of a window of the program's own. The
// dialog runs no form rounds, so the form's buttons, pop-up, number and thermometer
// are items of that window made from the form's own objects, following the dialog's
// variables (page, enabled, value). At most one explorer is open; its rectangle and
// page are kept for the user in 'exru'.
#pragma once

#include "engine/database/VDial7Q.h"
#include "framework/core/VTask.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class AWatchView;
class ABreakListView;
class ACatchListView;
class AView;
class ExplorerWindowDesc;
class TRPlugIn;
struct TbWindow;
struct TbEventRecord;

inline constexpr ResType kExplorerStateType = 0x65787275; // 'exru'
inline constexpr int16_t kExplorerPageList = 1107;
inline constexpr int32_t kExplorerDialogCode = 0x52744578; // 'RtEx'
enum : int16_t { kExplorerWatchPage = 1, kExplorerProcessPage = 2, kExplorerBreakPage = 3, kExplorerCatchPage = 4 };
// Height of the strip of page titles at the top of the window.
inline constexpr int16_t kExplorerTabHeight = 24;
// Item 8 names the explorer's process, item 9 tells that a chosen process has ended.
inline constexpr int16_t kExplorerTextList = 205;
// The explorer's record in the design-window registry (listed in the Windows menu with
// the design windows); a type the saved window layout skips, as the explorer keeps its
// own place in 'exru'.
inline constexpr uint8_t kExplorerDesignRecordType = 8;

// An object of the form "RuntimeInfos" as the window shows it: its variable, its page
// (0 on every page), its kind (the form's variable kinds: 0 enterable, 2 button, 5
// pop-up, 6 area, 12 thermometer, 16 tabs) and rectangle, and the item drawing it.
struct ExplorerFormObject {
    std::string name;
    std::string title;
    int16_t page = 0;
    uint8_t kind = 0;
    TbRect rect { 0, 0, 0, 0 };
    AView* view = nullptr; // owned by the window's description; null for areas and tabs
    std::string shown;     // what the item last showed (its value and items)
};

// The explorer's own process: its body opens the window and serves it until the
// window closes, the process is aborted or the program quits. The process whose menu
// bar it shows and to which it hands menu commands is the one that asked for it.
class RETask : public VTask {
public:
    explicit RETask(int16_t barProcess) : VTask(nullptr, 30, 1), fBarProcess(barProcess) {}
    // Makes the process (stack of process kind 9, named by item 8 of list 205) and
    // answers its number; 0 when none could be made (the task is then the caller's to
    // delete). Once made the task is its process's, which may have ended already.
    int16_t Launch();
    void Run() override;
    // Asked from another process: the body ends at its next turn.
    void Stop() override;
    int16_t BarProcess() const { return fBarProcess; }

private:
    // The bar the window shows is the bar process's, followed when that one changes.
    void FollowBarProcess();

    int16_t fBarProcess;
};

class TRDialBreakList : public VDial7Q {
public:
    explicit TRDialBreakList(RETask* task = nullptr);
    ~TRDialBreakList() override;

    void OnPreOpen() override;
    void OnOpen() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    // The dialog timer while the processes show: new processes and a sample.
    void OnTimer() override;
    int32_t DialogCode() const { return kExplorerDialogCode; }

    // Opens the dialog and its window; false when the window cannot be made.
    bool Open();
    // Saves the state and the break points, frees the window; the explorer is gone after.
    void Close();

    TbWindow* Window() const;
    const TbRect& Rect() const { return fRect; }
    void NoteRect(const TbRect& r) { fRect = r; }
    int16_t Page() const { return fPage; }
    int16_t PageCount() const;
    void ShowPage(int16_t page);
    // The process the watch pane shows, and those the pop-up offers (its items in order).
    int16_t ShownProcess() const { return fShownProcess; }
    const std::vector<int16_t>& ListedProcesses() const { return fProcesses; }
    int32_t RefreshRate() const { return fRefreshRate; }

    AWatchView* WatchPane() const { return fWatches; }
    ABreakListView* BreakList() const { return fBreaks; }
    ACatchListView* CatchList() const { return fCatches; }
    TRPlugIn* ProcessPane() const { return fProcessPane; }
    // One of the four panes (their events go through the area router).
    bool IsPane(const AView* view) const;
    // Where a page's pane or area lies in the window (the form's areas).
    TbRect AreaRect(int16_t page) const;
    // The form's objects the window shows, in the form's order.
    const std::vector<ExplorerFormObject>& FormObjects() const { return fObjects; }
    const ExplorerFormObject* FormObject(const std::string& name) const;
    // The items follow the variables: shown on their page, enabled, their values.
    void SyncFormObjects();
    // The timer's due time passed: OnTimer (the window's idle).
    void Idle(uint32_t now);
    // After each event of the window: new processes into the pop-up, the buttons'
    // enabling.
    void AfterWindowEvent();
    bool Closing() const { return fClosing; }
    // The task whose process the window lives in; null when it lives in its caller.
    RETask* Task() const { return fTask; }

private:
    void FillProcessPopup(bool appendOnly);
    void EnablePageButtons();
    void ChooseProcess(int16_t item);
    void ReadFormObjects();
    void MakeFormItems();

    int32_t fRefreshRate = 2;
    int16_t fPage = 1;
    int16_t fShownProcess = 1;
    int16_t fKnownProcesses = 0;
    std::vector<int16_t> fProcesses;
    std::vector<std::string> fPageTitles;
    TbRect fRect { 80, 20, 420, 600 };
    ExplorerWindowDesc* fDesc = nullptr;
    AWatchView* fWatches = nullptr;
    ABreakListView* fBreaks = nullptr;
    ACatchListView* fCatches = nullptr;
    TRPlugIn* fProcessPane = nullptr;
    std::vector<ExplorerFormObject> fObjects;
    Handle fRecord = nullptr; // in the design-window registry while the window is open
    uint32_t fLastTimer = 0;
    bool fClosing = false;
    RETask* fTask = nullptr;
};

// The open explorer, null when none is.
TRDialBreakList* TheRuntimeExplorer();
// Designers and administrators only: brings an open explorer to the front, or opens one
// in a process of its own or in the calling process.
void ShowRuntimeExplorer(bool ownProcess);
void CloseRuntimeExplorer();
// The area messages the panes of the explorer take, and their router: message 16
// answers the pane itself; the others go to the pane's own operations (the event's
// point made local to the pane's window). Handled mouse and key events answer 301
// (the area wants further events), message 20 answers 101, the rest 0.
enum : int32_t {
    kExplorerAreaDraw = 0,
    kExplorerAreaMouseDown = 1,
    kExplorerAreaDoubleClick = 2,
    kExplorerAreaKeyDown = 3,
    kExplorerAreaAutoKey = 5,
    kExplorerAreaActivateIdle = 6,
    kExplorerAreaWhichPane = 16,
    kExplorerAreaMouseMoved = 18,
    kExplorerAreaFocusable = 20,
    kExplorerAreaBecomeActive = 21,
    kExplorerAreaBecomeInactive = 22,
    kExplorerAreaUndo = 30,
    kExplorerAreaCut = 31,
    kExplorerAreaCopy = 32,
    kExplorerAreaPaste = 33,
    kExplorerAreaSelectAll = 34,
    kExplorerAreaClear = 35,
    kExplorerAreaSetCursor = 39,
    kExplorerAreaEngineRequest = 43,
};
// What message 43 asks of the engine.
inline constexpr int16_t kExplorerEngineRequest = 125;
int32_t RouteExplorerAreaMessage(AView* pane, int32_t message, const TbEventRecord* event, AView** answer);

// The explorer's own commands for its process buttons (0 for any other object).
int16_t ExplorerProcessCommand(const std::string& object);
// Fills the menu and key entries that open the explorer; Stop empties them.
void StartRuntimeExplorer();
void StopRuntimeExplorer();

// A live process (started and not finished), and one of the system's own (2, the
// cache manager, the design process, the web server's listener).
bool ProcessLive(int16_t n);
bool IsSystemProcess(int16_t n);
// The live processes other than the current one that are not the system's, and
// process 1 (unless it is the current one).
int16_t CountUserProcesses();
