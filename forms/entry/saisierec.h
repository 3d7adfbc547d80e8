// The record-entry context: one form shown for data entry (a table's form adding,
// modifying or displaying a record, or one of the program's own dialogs), with its
// entry focus, the flags by which the entry ends, the requests that methods leave for
// the dispatcher, the timer and the link to the dialog that owns it.
//
// Every event reaches a context through DispatchEntryEvent (EntryDispatcher.h); the
// methods of one form event run through ExecuteEvent. The event kinds and the form
// event codes are the numbers below; see README.md for who sends which.
#pragma once

#include "app/ProcessDragRecord.h"
#include "forms/runtime/VFormContext.h"
#include "language/services/DispatcherServices.h"
#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <map>
#include <vector>

class AExternalControlArray;
class VFormObject;
class VFormObjectRef;
struct TbWindow;

// Entry event kinds of the system's own (1 to 15 are the toolbox's).
enum : uint16_t {
    kEntryLoad = 16,
    kEntryClose = 17,
    kEntryIdle = 18,
    kEntryAcceptQuery = 19,
    kEntryNextRecord = 21,
    kEntryRecordDone = 22,
    kEntryResetChangeMarks = 31,
    kEntryRefresh = 32,
    kEntryOutsideCall = 33,
    kEntryCommitObject = 34,
    kEntryWindowResized = 35,
    kEntryMenuCommand = 36,
    kEntryGoToPage = 37,
    kEntryProgrammaticActivate = 38,
    kEntryPointerAction = 39,
    kEntryApplicationEvent = 40,
    kEntryEndOfRecordEntry = 70,
    kEntryWebRequest = 99,
    kEntryWebRequest2 = 100,
};

// Form event codes passed to the methods.
enum : int32_t {
    kFormEventLoad = 1,
    kFormEventClicked = 4,
    kFormEventOutsideCall = 10,
    kFormEventActivate = 11,
    kFormEventDeactivate = 12,
    kFormEventDoubleClicked = 13,
    kFormEventLosingFocus = 14,
    kFormEventGettingFocus = 15,
    kFormEventDrop = 16,
    kFormEventMenu = 18,
    kFormEventClose = 24,
    // A record entered from the form's list ended its entry (the list shows again).
    kFormEventNestedEntryEnded = 26,
    kFormEventTimer = 27,
    kFormEventEdited = 28,
    kFormEventResize = 29,
    kFormEventMouseEnter = 35,
    kFormEventMouseLeave = 36,
    kFormEventMouseMoved = 37,
};

// How an entry ended.
enum : uint8_t {
    kEntryCancelled = 1,
    kEntryAccepted = 2,
    kEntryNext = 3,
    kEntryPrevious = 4,
    kEntryFirst = 5,
    kEntryLast = 6,
    kEntryDeleted = 7,
};

// The record of a new record; of none.
inline constexpr int32_t kEntryNewRecord = -3;

class saisierec;

// The drop the drag-and-drop frames record during an event.
struct EntryDropRecord {
    uint8_t dropPending = 0;
    uint8_t runningDrop = 0;
    Handle droppedOn = nullptr;
    Handle subformObject = nullptr;
    void* externalArea = nullptr;
    // The row dropped on (-1 none), the mouse at the drop (form coordinates), and where
    // the drag came from.
    int32_t element = -1;
    TbPoint mouse { 0, 0 };
    Handle sourceObject = nullptr;
    int32_t sourceElement = -1;
    saisierec* sourceContext = nullptr;
    int16_t sourceProcess = 0;
    // The source process's drag record as it was at the drop, where the dragged region
    // lay (window coordinates), the first value of the target's drag settings, the
    // target's process, its area reference and what it is.
    ProcessDragRecord source;
    TbPoint dragPosition { 0, 0 };
    uint32_t firstValue = 0;
    int16_t targetProcess = 0;
    int32_t areaReference = 0;
    DragObjectDescription target;
};

// A dialog's routine called after the methods of every form event: (dialog, callback
// record, current object name, event code, is control).
struct EntryCallbackRecord {
    int32_t first = 0;
    int32_t actionCode = 0;
};
using EntryDialogCallback = void (*)(void* dialog, EntryCallbackRecord* record, ConstStringPtr objectName,
                                     int32_t event, bool isControl);

class saisierec : public virtual VFormContext {
public:
    // Over a loaded form (may be null); `constructBase` builds the form context with
    // mode 0 when this is the most derived class. Without a table the structure's
    // first is taken.
    saisierec(Handle form, bool constructBase, Handle table = nullptr);
    // For an internal dialog: no form yet, the dialog handle set.
    saisierec(void* dialog, bool constructBase);
    ~saisierec() override;

    // Overrides of the form context.
    void* GetDialog() const override { return dialog_; }
    // An internal dialog's own variable set (DialogRun.cpp).
    V7QVariables* DialogVariables() const override;
    bool IsPassive() const override;
    void Draw(const TbRect* updateRect) override;
    VFormContext* GetEntryContext() override { return this; }
    int32_t ExecuteEvent(int32_t code, int16_t projectMethod, VFormObject* object, VFormContext* enclosing,
                         bool afterWork) override;
    Handle CurrentObjectRecord() const override { return currentObject_; }
    void SetCurrentObjectRecord(Handle record) override { currentObject_ = record; }
    void SetFocusEventRunning(bool on) override { focusEventRunning_ = on ? 1 : 0; }
    void EntryFocusChanged() override { MarkActionStatesStale(); }
    // Whether the fields of the form take the entry focus: not those of a list's lines,
    // where a line opens its record instead.
    virtual bool FieldsTakeEntryFocus() const { return true; }

    // Raised while an entered value is checked (and while a related record is looked
    // up); 0 otherwise.
    void RaiseBusy() { ++busy_; }
    void LowerBusy() { busy_ = busy_ > 0 ? int16_t(busy_ - 1) : int16_t(0); }
    int16_t Busy() const { return busy_; }

    // Small operations.
    bool SetFieldEdited(bool flag) { return (fieldEdited_ = flag ? 1 : 0) != 0; }
    void KeepEditCopy(Handle value);
    bool ReleaseEditCopy();
    void RememberCurrentObject() { objectAtEvent_ = CurrentEntryObject(); }
    // The runtime object of the current object; null for none or an included subform.
    VFormObject* CurrentEntryObject() const;
    // The current object's runtime object, whatever its kind.
    VFormObject* CurrentObject() const;
    void SetObjectToFocus(VFormObjectRef* reference);
    void SetObjectToFocus(VFormObjectRef* reference, int32_t element);
    VFormObjectRef* ObjectToFocus() const { return objectToFocus_; }
    void ClearVisitedObjects(int32_t value);
    void SetAllObjectsState(int32_t value);
    // The current object when it is a field or an active object (the control object).
    VFormObject* CurrentControl() const;
    // The timer period for the scheduler.
    int32_t TimerDelay() const;
    void MarkActionStatesStale()
    {
        refreshMenusBeforeEvent_ = 1;
        refreshButtonsAfterEvent_ = 1;
    }

    // After-work of ExecuteEvent.
    void UpdateAfterEvent(bool closeWindows);
    void FinishNestedAfterWork();
    void RefreshMenuBarAndArea();

    // The window the context draws in (the form window's, unless one was given).
    TbWindow* EntryWindow() const;
    void SetEntryWindow(TbWindow* window) { entryWindow_ = window; }

    // The fields of the context, in the order of the record; the names say what each is.
    uint8_t refusal_ = 0;
    int16_t designatedTable_ = 0;
    int16_t designatedField_ = 0;
    int32_t nestedListEntry_ = 0;
    VObject* navigationPalette_ = nullptr; // owned
    int32_t entryTable_ = 1;
    int16_t page_ = 1;
    TbWindow* entryWindow_ = nullptr;
    void* savedCurrentWindow_ = nullptr;
    // The menus of the menu bar current when the context joined the front, each with
    // whether it was enabled; given back as they were when it leaves.
    struct SavedMenu {
        struct TbMenu* menu;
        uint8_t enabled;
    };
    std::vector<SavedMenu> savedMenus_;
    Handle ownedObjects_ = nullptr;
    uint8_t entryEnabled_ = 1;
    uint8_t subrecord_ = 0;
    uint8_t scrollBarsWanted_ = 0;
    uint8_t noMandatoryCheck_ = 0;
    uint8_t withoutRecord_ = 0;
    uint8_t leaveRequested_ = 0;
    uint8_t cancelled_ = 0;
    uint8_t alive_ = 1;
    uint8_t creating_ = 0;
    int32_t recordNumber_ = 0;
    Handle currentObject_ = nullptr;
    uint8_t result_ = 0;
    int16_t formNumber_ = 0;
    int16_t windowLevel_ = 0;
    uint8_t stackFlag_ = 0;
    // Where the context joined the front at its load: the stack window whose entry took
    // it (null: the process's front context did), and whether it joined at all.
    TbWindow* stackWindow_ = nullptr;
    uint8_t joinedFront_ = 0;
    uint8_t touchedTables_[32] = {};
    int32_t perEventCommand_ = 0;
    saisierec* nested_ = nullptr; // owned
    Handle perFieldValues_ = nullptr; // owned
    uint8_t nestedWithoutList_ = 0;
    uint8_t tableWasInEntry_ = 0;
    uint8_t refreshButtonsAfterEvent_ = 0;
    uint8_t refreshMenusBeforeEvent_ = 1;
    uint8_t fieldEdited_ = 0;
    uint8_t focusEventRunning_ = 0;
    uint8_t transactionWasActive_ = 0;
    uint8_t scratch_ = 0;
    int16_t selectionStart_ = -1;
    int16_t selectionEnd_ = -1;
    int16_t pendingPage_ = -1;
    // The special character of the entry (0 none), set and read by the language.
    uint8_t entryCharacter_ = 0;
    int16_t menuBar_ = 0;
    VFormObject* objectAtEvent_ = nullptr;
    Handle editCopy_ = nullptr; // owned
    saisierec* previousFrontContext_ = nullptr;
    int32_t recordState_ = 0;
    uint8_t currentObjectName_[32] = {};
    EntryDialogCallback dialogCallback_ = nullptr;
    EntryCallbackRecord* callbackRecord_ = nullptr;
    EntryDropRecord drop_;
    void* windowEntryLink_ = nullptr;
    void* dialog_ = nullptr;
    // The dialog's action field: the pending action code of the last form event.
    int32_t dialogAction_ = 0;
    int32_t previousHandlers_[4] = {};
    int32_t windowFlagValue_ = 0;
    int32_t eventDepth_ = 0;
    int32_t pageChangeLock_ = 0;
    uint8_t openingNested_ = 0;
    uint8_t remoteAtStart_ = 0;
    uint8_t ownsPrinter_ = 0;
    uint8_t redrawAfterEvent_ = 0;
    uint8_t deferredResizeEvent_ = 0;
    uint8_t suspended_ = 0;
    // The window was made for this entry: the load gives it the form's size.
    uint8_t sizeWindowToForm_ = 0;
    // A dialog's titles for its "bOK" and "bCancel" buttons (Pascal handles, not
    // owned; null: the form's own).
    Handle acceptTitle_ = nullptr;
    Handle cancelTitle_ = nullptr;
    int16_t updateCode_ = 205;
    int16_t busy_ = 0;
    int32_t timerPeriod_ = 0;
    uint32_t lastTimerTick_ = 0;
    // Called once with the context after the event, then destroyed.
    struct DeferredObject {
        virtual ~DeferredObject() = default;
        virtual void Run(saisierec& context) = 0;
    };
    DeferredObject* deferredObject_ = nullptr; // owned
    // Mouse tracking at idle: the object under the mouse, and the point (window
    // coordinates) and modifier keys of the last idle.
    VFormObject* objectUnderMouse_ = nullptr;
    TbPoint lastMousePoint_ { -32768, -32768 };
    uint16_t lastModifiers_ = 0;
    // The last press in the content: the object's record it fell on (compared, never
    // read), when and where (window coordinates); and whether the press being handled
    // is a double click.
    Handle contentClickObject_ = nullptr;
    uint32_t contentClickWhen_ = 0;
    TbPoint contentClickPoint_ { -32768, -32768 };
    uint8_t doubleClick_ = 0;
    int16_t tableContextStamp_ = 0;
    VFormObjectRef* objectToFocus_ = nullptr; // retained
    int32_t elementToFocus_ = -1;
    uint8_t elementGiven_ = 0;
    // The native controls of the form's plug-in areas (made on first use, owned).
    AExternalControlArray* externalControls_ = nullptr;
    // Splitter moves asked for during the event, applied once after it.
    struct SplitterMove {
        Handle splitter;
        int16_t offset;
    };
    std::vector<SplitterMove> pendingSplitterMoves_;
    // Query by form: the form's fields take criteria, the record is only a place to type
    // into. A Boolean field's criterion is kept here by field number: 0 none, 1 true,
    // 2 false.
    uint8_t queryMode_ = 0;
    // A field shown but not entered in this context alone (its objects' entry is off
    // while the context lives; the field's own definition is left as it is); 0 none.
    int16_t lockedTable_ = 0;
    int16_t lockedField_ = 0;
    std::map<int16_t, int16_t> booleanCriteria_;
    // The words the command dispatcher sets itself; a page word above 0 is a page
    // request, taken as the pending page after the event.
    FormContextWords dispatcherWords_;

private:
    void InitEntryFields(Handle form);
};

// The front-most window of the current process's window stack (null: none).
TbWindow* FrontWindowOfProcessStack();

// The plug-in area event code of the next report of a plug-in area (19 by default).
void SetPluginAreaEventCode(uint8_t code);
uint8_t PluginAreaEventCode();
// The given context; else the entry context of the front dialog being run; else the
// process's current entry context.
saisierec* CurrentEntryContext(saisierec* processContext);
