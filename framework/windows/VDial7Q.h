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
//   "<array>.items"     the elements of an array, joined as app/DialogArrays.h joins them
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

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class VPlugIn;
class VString;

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
    virtual void OnTimer() {}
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
    // The routine's messages.
    static constexpr int32_t kAreaInitMessage = 16, kAreaInitMessage2 = 602, kAreaCloseMessage = 17;

    // The dialog's context in the engine's gateway (0 where none serves dialogs), and
    // the live dialog whose context that is.
    uint32_t Context() const { return fContext; }
    static VDial7Q* OfContext(uint32_t context);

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
    // Ticks between timer calls, 0 stops the timer.
    void SetTimer(int32_t ticks) { fTimer = ticks; }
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
    // A dialog selector on the dialog's context (at 272): its error word, -1 when the
    // engine has no such selector.
    int32_t CallDialog(int16_t selector, PluginParamBlock& block) const;
    void CallNamed(int16_t selector, const std::string& name, int32_t value, int32_t at);
    void PutText(const std::string& name);
    // The process-window registry's tag of the owner's windows to "DL7Q" (direction 0)
    // and back (1); 0 when nothing was retagged.
    static int32_t Retag(int16_t ownerValue, int16_t direction);

    static int32_t AreaRoutine(uint32_t context, int32_t message, intptr_t data);

    VObject* fOwner;
    std::string fFormName;
    // The areas handled, by the number their routine is given, and their views.
    std::vector<std::string> fAreas;
    std::map<std::string, VPlugIn*> fPlugIns;
    std::string fTitle;
    uint32_t fContext = 0;
    uint32_t fSerial = 0;
    int16_t fWindowKind = -1;
    int16_t fModalMode = 1;
    int16_t fState = 0;
    bool fOpenInEngine = false;
    bool fKeepFormOpen = true;
    DialogVariables fVariables;
    DialogVariables fRedraws;
    int32_t fTimer = 0;
    int32_t fResult = 0;
    bool fEnded = false;
};

// Nobody answers dialogs: the scripted provider is in use and holds no step.
bool DialogsUnattended();
