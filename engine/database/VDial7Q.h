// Form-driven dialogs of the engine's tools (maintenance, compiler): a form of the
// program's resource files run by name through the dialog provider, with its own set
// of variables. It keeps no window of its own: each round of the form is one run by
// the provider, and the object that closed it is the object that acted.
//
// Variables beside the values (all texts):
//   "<object>.enabled"  "0" when the object is disabled
//   "<object>.visible"  "0" when the object is hidden
//   "<array>.items"     the elements of an array, joined as app/DialogArrays.h joins them
//   "_page"             the page shown (from 1)
// Dates are "yyyy-mm-dd", the empty date "".
//
// The modal loop: OnPreOpen, OnOpen, then until the dialog ends: a pending timer gives
// one OnTimer, then one round of the form; a round the user cancels ends the dialog
// with 0; an accepting object ("OK", "bOK", "bAccept") goes to OnAccept, which ends it
// with 1; any other object goes to OnObjectEvent.
#pragma once

#include "framework/core/VObject.h"
#include "host/DialogProvider.h"

#include <cstdint>
#include <string>

class VDial7Q : public VObject {
public:
    VDial7Q(VObject* owner, const char* formName, int16_t flag = 1);
    ~VDial7Q() override;
    VDial7Q(const VDial7Q&) = delete;
    VDial7Q& operator=(const VDial7Q&) = delete;

    // Runs the dialog modally; its result (0 when cancelled or when it cannot open).
    int32_t DoModal(int16_t first = 0, int16_t second = 1);
    // Opens it without a loop: OnPreOpen and OnOpen; the caller hands it rounds.
    bool OpenModeless();
    // One round of an open dialog (a timer tick first when one is set); false once ended.
    bool RunRound();
    bool IsOpen() const { return fOpen; }

    virtual void OnPreOpen() {}
    virtual void OnOpen() {}
    virtual void OnObjectEvent(const std::string& /*object*/, int16_t /*event*/) {}
    virtual void OnAccept() { End(1); }
    virtual void OnTimer() {}
    // Whether the object accepts the dialog.
    virtual bool IsAcceptingObject(const std::string& object) const;

    void End(int32_t result);
    bool Ended() const { return fEnded; }
    int32_t Result() const { return fResult; }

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
    VObject* fOwner;
    std::string fFormName;
    DialogVariables fVariables;
    DialogVariables fRedraws;
    int32_t fTimer = 0;
    int32_t fResult = 0;
    bool fOpen = false;
    bool fEnded = false;
};

// Nobody answers dialogs: the scripted provider is in use and holds no step.
bool DialogsUnattended();
