// Form-driven dialogs of the program (maintenance, compiler, reports, import and
// export, the tool bar's forms): a form of the
// program's resource files run by name, with its own set of variables. Where somebody
// answers it on a screen, the form is opened once in its dialog context (201) and keeps
// one window for the dialog's life: each turn is a turn of the engine's loop (203), its
// setters reach the open form through the dialog selectors, and its window is of the
// dialog's window kind and modal mode. Scripted and unattended runs, and a dialog that
// keeps no form open (KeepFormOpen(false): one that draws into a window of its own),
// go a round at a time through the dialog provider, where the object that closed the
// round is the object that acted.
//
// Variables beside the values (all texts):
//   "<object>.enabled"  "0" when the object is disabled
//   "<object>.visible"  "0" when the object is hidden
//   "<array>.items"     the elements of an array, joined as host/DialogArrays.h joins them
//   "<combo>.choices"   a combo box's choices, joined the same way ("<combo>" its text)
//   "<object>.list"     "1": "<object>" is the reference of the list it shows
//   "_page"             the page shown (from 1)
// Dates are "yyyy-mm-dd", the empty date "".
//
// The modal loop: the owner is told -998 (a frame that answers false refuses the
// opening), OnPreOpen (ending the dialog there refuses it too: no round is run),
// OnOpen (ending it there closes it at once), then until the dialog ends: a pending
// timer gives one OnTimer, then one round of the form; a round the user cancels ends
// the dialog with 0; an accepting object ("OK", "bOK", "bAccept") goes to OnAccept,
// which ends it with 1, as does a round ended from code ("+"); a round ended at a drop
// goes to OnDrop; any other object goes to OnObjectEvent. Then OnClose, and the owner
// is told -997.
//
// Where the engine's gateway serves dialogs, each dialog holds a dialog context of its
// own (selector 200, or 449 for the process's variables) whose owner value (258, 259)
// finds the dialog again; it is disposed with the dialog.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VEngine.h"
#include "host/DialogProvider.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class VPlugIn;
class VString;
struct TbEventRecord;

// The owner value the process-window registry gives the windows lent to a running form
// dialog while it runs ("DL7Q").
inline constexpr int32_t kFormDialogWindowsOwner = 0x444C3751;

class VDial7Q : public VObject {
public:
    VDial7Q(VObject* owner, const char* formName, int16_t flag = 1);
    ~VDial7Q() override;
    VDial7Q(const VDial7Q&) = delete;
    VDial7Q& operator=(const VDial7Q&) = delete;

    // Runs the dialog modally; its result (0 when cancelled, refused or when it cannot
    // open). The modal mode is kept clamped (see ClampModalMode).
    int32_t DoModal(int16_t ownerValue = 0, int16_t modalMode = 1);
    // Opens it without a loop: the owner's -998, OnPreOpen and OnOpen; the caller hands
    // it rounds. False when the opening was refused.
    bool OpenModeless();
    // OnClose and the owner's -997 for a dialog opened without a loop.
    void CloseModeless();
    // One round of an open dialog (a timer tick first when one is set); false once ended.
    bool RunRound();
    bool IsOpen() const { return fState > 1; }
    // Keeps the form open in the dialog's context from turn to turn (the engine's open
    // call and loop, 201 and 203) where somebody answers it on a screen, instead of a
    // round of the dialog provider per turn; on unless turned off. Chosen before opening.
    void KeepFormOpen(bool on)
    {
        if (fState == 0)
            fKeepFormOpen = on;
    }
    bool KeepsFormOpen() const { return fKeepFormOpen; }
    // Whether the running dialog's form is open in its context.
    bool FormIsOpen() const { return fOpenInEngine; }
    // 0 closed, 1 while OnPreOpen runs, 2 open, 3 open with changes pending.
    int16_t State() const { return fState; }

    virtual void OnPreOpen() {}
    virtual void OnOpen() {}
    virtual void OnClose() {}
    virtual void OnObjectEvent(const std::string& /*object*/, int16_t /*event*/) {}
    // A round ended at a drop on the target object of a drag from the source object
    // (instead of OnObjectEvent).
    virtual void OnDrop(const std::string& /*target*/, const std::string& /*source*/) {}
    virtual void OnAccept() { End(1); }
    // A round the user cancelled: true (the default) ends the dialog with 0.
    virtual bool OnCancel(const std::string& /*object*/, int16_t /*page*/) { return true; }
    // After the dialog ended accepted.
    virtual void OnAccepted() {}
    virtual void OnTimer() {}

    // The form's events while its loop runs open in the engine, by code (the form
    // runtime's): 4 and 38 a click (the object's rectangle in the dialog, the
    // modifiers), 13, 25 (with the event's value), 10 to 12, 14 and 15, 16 and 21 (the
    // drag's source and its page), 17 and 28 (the key state), 18 a menu command (menu
    // 262 items 1 and 3 to 7 the dialog's commands, any other the menu and item), 20,
    // 27 and 29. Each dialog routes the codes here; the changes the hooks make reach
    // the form at once.
    void DispatchFormEvent(int32_t code, const std::string& object, int32_t command, int32_t modifiers = 0);
    virtual void OnClickEvent(const std::string& /*object*/, int16_t /*page*/, const TbRect& /*bounds*/,
                              int32_t /*modifiers*/) {}
    virtual void OnEvent25(const std::string& /*object*/, int16_t /*page*/, const TbRect& /*bounds*/,
                           int32_t /*value*/) {}
    virtual void OnEvent13(const std::string& /*object*/, int16_t /*page*/, const TbRect& /*bounds*/) {}
    virtual void OnEvent10() {}
    virtual void OnEvent11() {}
    virtual void OnEvent12() {}
    virtual void OnEvent14(const std::string& /*object*/, int16_t /*page*/) {}
    virtual void OnEvent15(const std::string& /*object*/, int16_t /*page*/) {}
    virtual void OnEvent16(const std::string& /*object*/, int16_t /*page*/, const std::string& /*source*/,
                           int16_t /*sourcePage*/) {}
    virtual void OnEvent21(const std::string& /*object*/, int16_t /*page*/, const std::string& /*source*/,
                           int16_t /*sourcePage*/) {}
    virtual void OnEvent17(const std::string& /*object*/, int16_t /*page*/, int32_t /*keys*/) {}
    virtual void OnEvent28(const std::string& /*object*/, int16_t /*page*/, int32_t /*keys*/) {}
    virtual void OnEvent20(const std::string& /*object*/, int16_t /*page*/) {}
    virtual void OnEvent27(int16_t /*page*/) {}
    virtual void OnEvent29(int16_t /*page*/) {}
    virtual void OnCommand1() {}
    virtual void OnCommand3() {}
    virtual void OnCommand4() {}
    virtual void OnCommand5() {}
    virtual void OnCommand6() {}
    virtual void OnCommand7() {}
    virtual void OnMenuItem(int16_t /*menu*/, int16_t /*item*/) {}
    // The application's pending menu choice (menu and item; 0, 0 for none): a menu
    // choice a dialog's window took and leaves for the program's own menu commands.
    static void SetPendingMenuChoice(int16_t menu, int16_t item);
    static void PendingMenuChoice(int16_t* menu, int16_t* item);
    // The menu of the dialog's own commands.
    static constexpr int16_t kDialogCommandMenu = 262;
    // Whether the object accepts the dialog.
    virtual bool IsAcceptingObject(const std::string& object) const;

    void End(int32_t result);
    bool Ended() const { return fEnded; }
    int32_t Result() const { return fResult; }
    // End accepted (1) or cancelled (0).
    void Accept() { End(1); }
    void Cancel() { End(0); }

    // The window kind: chosen only while the dialog is closed; 5 when never chosen.
    void SetWindowKind(int16_t kind);
    int16_t WindowKind() const { return fWindowKind < 0 ? int16_t(5) : fWindowKind; }
    // A modal mode below 0 or above 2 is 1.
    static int16_t ClampModalMode(int16_t mode) { return mode < 0 || mode > 2 ? int16_t(1) : mode; }
    int16_t ModalMode() const { return fModalMode; }
    // Where the form's window opens (global, its content): chosen only while the
    // dialog is closed; an empty place is the form's own.
    void SetWindowPlace(const TbRect& place)
    {
        if (fState == 0)
            fPlace = place;
    }
    // At most 80 characters reach the window.
    void SetTitle(const std::string& title) { fTitle = title.substr(0, 80); }
    const std::string& Title() const { return fTitle; }
    // Every setter begins an update of an open dialog; the loop ends it after each turn.
    void BeginUpdate();
    void EndUpdate();

    // A plug-in area of the form: declared to the gateway (selector 221) with the
    // framework's routine, which makes the area's view through CreatePlugIn when the
    // area initialises (its messages 16 and 602) and deletes it when the area goes
    // (17). False where no gateway serves dialogs.
    bool SetObjectHandler(const std::string& area);
    virtual VPlugIn* CreatePlugIn(const VString& areaName);
    // The view made for the area (null while none is).
    VPlugIn* PlugInOf(const std::string& area) const;
    // Any other message of the area's routine (the dialog layer's drawing, press and
    // key messages with their data); the answer goes back to it. Nothing by default.
    virtual int32_t AreaMessage(const std::string& area, int32_t message, intptr_t data);
    // The routine's messages.
    static constexpr int32_t kAreaInitMessage = 16, kAreaInitMessage2 = 602, kAreaCloseMessage = 17;

    // The dialog's context in the engine's gateway (0 where none serves dialogs), and
    // the live dialog whose context that is.
    uint32_t Context() const { return fContext; }
    static VDial7Q* OfContext(uint32_t context);

    // One event of a modeless dialog's window, from the caller's own loop: the dialog
    // of the context (nothing, and false, when it is gone) hands the event (a data id
    // of its record) to the engine (385, its area events reaching DispatchFormEvent).
    // False when the engine says the event was not the dialog's. An event that ended
    // on an object is a turn of the modal loop: a cancelled one goes to OnCancel, else
    // the values entered are read and an accepting object or "+" (the loop ended from
    // code) goes to OnAccept, a drop to OnDrop, any other object to OnObjectEvent,
    // after which the variables reach the form again; a dialog that has ended is
    // closed and told OnModelessEnded. True for an event of the dialog, whether it
    // goes on or not.
    static bool DialogWindowEventProc(uint32_t context, uint32_t event);
    // An event of the process's own loop for the window of a dialog opened without a
    // loop whose form is open in the engine: a press in its window, a key while it is
    // in front (not one with the command key, the menus' own), the release after a
    // press in it, its window's update and activation. False when no such dialog's
    // window takes it.
    static bool ServeModelessEvent(const TbEventRecord& event);
    // Whether the dialog is open without a loop (OpenModeless), and whether its window's
    // events are served to it now (its form open in the engine too).
    bool OpenedModeless() const { return fModeless && fState > 1; }
    bool ServedModeless() const { return OpenedModeless() && fOpenInEngine; }
    // A dialog opened without a loop that ended on one of its window's events, after it
    // was closed: nothing of the dialog is touched after this call (an owner may delete it).
    virtual void OnModelessEnded() {}
    // The form's event routine of the open loop (203): each event reaches the
    // DispatchFormEvent of the dialog whose engine record the engine names (nothing for
    // a record that is no live dialog's).
    struct EventRecord {
        int32_t first = 0;
        int32_t actionCode = 0;
    };
    static void EventRoutine(void* dialog, EventRecord* record, ConstStringPtr object, int32_t event, bool isControl);

    void SetLong(const std::string& name, int32_t value);
    int32_t GetLong(const std::string& name) const;
    void SetText(const std::string& name, const std::string& text);
    // Without the 255-byte limit of SetText.
    void SetLongText(const std::string& name, const std::string& text);
    std::string GetText(const std::string& name) const;
    // A day, month or year of 0 shows the empty date.
    void SetDate(const std::string& name, int16_t day, int16_t month, int16_t year);
    void EnableObject(const std::string& name, bool on);
    // Every object whose name matches the pattern ("@" at the end matches any rest).
    void EnableObjects(const std::string& pattern, bool on) { EnableObject(pattern, on); }
    bool IsEnabled(const std::string& name) const;
    void ShowObject(const std::string& name, bool shown);
    bool IsShown(const std::string& name) const;
    void GotoPage(int16_t page);
    int16_t CurrentPage() const;
    void ClearStringArray(const std::string& name);
    void ClearPictureArray(const std::string& name);
    void ClearTextArray(const std::string& name);
    void ClearLongArray(const std::string& name);
    void ClearRealArray(const std::string& name);
    void ClearDateArray(const std::string& name);

    // --- Arrays and lists: "<array>.items" holds the elements, "<array>" the chosen
    // element (from 1, 0 none). Where the form is open in the engine the selectors of
    // the dialog set and read the form's own arrays as well.
    // The tables the user may see (224), the fields of a table (225).
    void FillArrayWithTables(const std::string& name);
    void FillArrayWithFields(const std::string& name, int16_t table);
    // The items of a string list of the program's resources (223, 'STR#').
    void FillArrayFromResource(const std::string& name, int16_t list);
    // One element per line of the text (241).
    void FillArrayFromText(const std::string& name, const std::string& text);
    // The table's fields as a list of the form (235); the list is disposed of when the
    // dialog closes (236).
    void FillTableFieldList(const std::string& name, int16_t table);
    // Pictures of the program's 'PICT' resources by number, appended (247).
    void AppendPictureResources(const std::string& name, const std::vector<int16_t>& numbers);
    // The list's chosen row (528, 529) and its row count (517); the field of a table
    // and field list's chosen row (238: false when none) and its choice by field (263).
    int32_t GetListSelection(const std::string& name) const;
    void SetListSelection(const std::string& name, int32_t row);
    int32_t GetListCount(const std::string& name) const;
    bool GetListField(const std::string& name, int16_t* table, int16_t* field) const;
    void SelectListField(const std::string& name, int16_t table, int16_t field);
    // The element count (242; -1 when there is no such array).
    int32_t GetArraySize(const std::string& name) const;
    // The first element from `start` equal to the value (516, 398, 399); -1 when none.
    int32_t FindArrayText(const std::string& name, const std::string& text, int32_t start = 1) const;
    int32_t FindArrayLong(const std::string& name, int32_t value, int32_t start = 1) const;
    int32_t FindArrayReal(const std::string& name, double value, int32_t start = 1) const;
    void SelectArrayElement(const std::string& name, int32_t element) { SetLong(name, element); }
    // The list a hierarchical list object shows: its reference (0 none) in the object's
    // variable, which a round answered without the form may give back as anything else.
    void SetListReference(const std::string& name, int32_t reference);
    // The choices of a combo box, whose text stays "<name>" (SetText, GetText); the
    // choice equal to the text is the one shown chosen. They reach an open form with
    // the next turn.
    void SetComboChoices(const std::string& name, const std::vector<std::string>& choices);
    std::vector<std::string> GetComboChoices(const std::string& name) const;
    // The elements given (331, then 332 per element).
    void SetTextArray(const std::string& name, const std::vector<std::string>& elements);
    std::vector<std::string> GetTextArray(const std::string& name) const;
    // An element of a text array without the 255-character limit (332, 333).
    void SetArrayLongText(const std::string& name, int32_t element, const std::string& text);
    std::string GetArrayLongText(const std::string& name, int32_t element) const;
    // A picture element (246): the picture's handle, copied by the form.
    void SetArrayPicture(const std::string& name, int32_t element, Handle picture);
    // The variable becomes a picture variable showing a copy of the picture (213; null
    // empties it). The variables keep it as "<name>.picture" (host/DialogProvider.h).
    void SetPicture(const std::string& name, Handle picture);

    // --- Objects
    // The entry bounds of a number (253, 252).
    void SetLowerBound(const std::string& name, double value);
    void SetUpperBound(const std::string& name, double value);
    // The object's rectangle in the dialog (222); empty when the form is not open.
    TbRect GetObjectRect(const std::string& name) const;
    void ResizeWindow(int32_t width, int32_t height);
    // The object that has the focus (405) and the move of the focus (416).
    std::string GetFocusObjectName() const;
    void GotoObject(const std::string& name);
    // The page shown (234).
    int16_t GetPage() const;
    // The toolbox window's id of the open form (262); 0 while none is open.
    uint32_t GetWindow() const;
    // What a drop that ended the round came from (237): the source object, its element.
    std::string GetDropInfo(int32_t* element = nullptr) const;
    // The title of a button or a static text (340: with `redraw` at once), the text of
    // an object that takes no entry (330), an option (260), a pair of numbers (406).
    void SetObjectTitle(const std::string& name, const std::string& title, bool redraw = true);
    void SetObjectText(const std::string& name, const std::string& text);
    void SetObjectOption(const std::string& name, uint8_t option);
    void SetObjectPair(const std::string& name, int16_t first, int16_t second);
    // Whether the variable takes entry (447).
    bool IsVariableEnabled(const std::string& name) const;
    // The dialog's variables made the process's while the scope lasts (215, 216).
    void EnterScope();
    void LeaveScope();

    // Ticks between timer calls, 0 stops the timer. Where the form is open in the
    // engine its timer is set too (409): its events reach OnEvent27.
    void SetTimer(int32_t ticks);
    int32_t Timer() const { return fTimer; }
    // The object is drawn again (counted: nothing on screen here).
    void Redraw(const std::string& name);
    int32_t RedrawCount(const std::string& name) const;

    DialogVariables& Variables() { return fVariables; }
    const DialogVariables& Variables() const { return fVariables; }
    const std::string& FormName() const { return fFormName; }
    VObject* Owner() const { return fOwner; }

private:
    // The owner's answer to a notice (true without an owner that answers).
    bool TellOwner(int32_t code);
    bool Open();
    void Close();
    // The form opened in the engine (201) when somebody answers it there; else every
    // round runs through the dialog provider.
    bool OpenInEngine();
    // The next turn's answer: from the open form's loop (203), or a provider's round.
    bool NextAnswer(FormDialogAnswer& answer);
    // The variables into the open form (its values, lists, states, page).
    void PushVariables();
    // A dialog selector on the dialog's context (at 272): its error word, -1 when the
    // engine has no such selector.
    int32_t CallDialog(int16_t selector, PluginParamBlock& block) const;
    void CallNamed(int16_t selector, const std::string& name, int32_t value, int32_t at);
    void PutText(const std::string& name);
    // The process-window registry's tag of the owner's windows to "DL7Q" (direction 0)
    // and back (1); 0 when nothing was retagged.
    static int32_t Retag(int16_t ownerValue, int16_t direction);

    static int32_t AreaRoutine(uint32_t context, int32_t message, intptr_t data);
    // A named selector's block: the context at 272, the name at 310.
    int32_t CallNamedBlock(int16_t selector, const std::string& name, PluginParamBlock& block) const;
    void SetItems(const std::string& name, const std::vector<std::string>& items);
    std::vector<std::string> Items(const std::string& name) const;

    VObject* fOwner;
    std::string fFormName;
    // The areas handled, by the number their routine is given, and their views.
    std::vector<std::string> fAreas;
    std::map<std::string, VPlugIn*> fPlugIns;
    std::string fTitle;
    TbRect fPlace {};
    uint32_t fContext = 0;
    uint32_t fSerial = 0;
    int16_t fWindowKind = -1;
    int16_t fModalMode = 1;
    int16_t fState = 0;
    bool fOpenInEngine = false;
    bool fKeepFormOpen = true;
    // Opened by OpenModeless: served by the process's loop, not a loop of its own.
    bool fModeless = false;
    DialogVariables fVariables;
    DialogVariables fRedraws;
    int32_t fTimer = 0;
    uint32_t fScope = 0;
    // The table and field of each row of the table and field lists filled here.
    std::map<std::string, std::vector<std::pair<int16_t, int16_t>>> fFieldLists;
    std::vector<std::string> fListsToDispose;
    int32_t fResult = 0;
    bool fEnded = false;
};

// Nobody answers dialogs: the scripted provider is in use and holds no step.
bool DialogsUnattended();
