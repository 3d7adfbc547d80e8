// The base of the design environment's own dialogs: forms stored by name in the
// program's resource files, run through the dialog provider with a private set of
// variables, modally or as a floating window, handing what happened to a few hooks.
//
// One round of the modal loop is one run of the form by the provider: the button that
// closed it is the object that acted; a form closed without acceptance (Cancel) ends
// the dialog with the flag set, which makes the loop answer 0.
#pragma once

#include "app/services/OwnWindowServices.h"
#include "framework/core/VObject.h"
#include "host/DialogProvider.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

inline constexpr int16_t kInternalDialogWindowKindNumber = 5;
inline constexpr int16_t kModalWindowKind = 4;

// The dialog layer's context of one dialog: its variables, the form it shows, and the
// words the loop reads.
struct DialogContext {
    class ADial7Q* owner = nullptr;
    DialogVariables variables;
    std::set<std::string> disabledVariables;
    std::string formName;       // the form opened
    int16_t formNumber = 0;     // 'FO7Q' id of the form, 0 when not found
    int16_t page = 1;
    int16_t idleA = 0;          // the two words passed to OnIdle
    int16_t idleB = 0;
    bool open = false;
    bool modeless = false;
    bool cancelMark = false;
    bool endMark = false;
};

class ADial7Q : public VObject {
public:
    explicit ADial7Q(const char* formName);
    ~ADial7Q() override;

    virtual bool RunModal(const char* formName);
    virtual bool OpenModeless(const char* formName);
    virtual bool OpenForm(const char* formName, const TbRect& rect, bool modal, int16_t windowKind, bool modeless);
    virtual int32_t ModalLoop();
    virtual bool HandleEvent(int32_t a, int32_t b, int16_t code, int32_t c);
    virtual void OnBeforeOpen() {}
    virtual void OnOpened() {}
    virtual void OnEnded(bool /*flag*/) {}
    virtual int32_t OnObjectEvent(int16_t /*page*/, const std::string& /*object*/, bool /*flag*/, bool* /*ended*/)
    {
        return 0;
    }
    virtual void OnIdle(int32_t /*a*/, int32_t /*b*/, int32_t /*zero*/) {}
    virtual TbRect InitialRect(TbRect* out);

    void EnableVariable(const std::string& name, bool on);
    // The variable shows a copy of the picture in the next rounds (null: none).
    void SetPicture(const std::string& name, Handle picture);
    // Hides or shows the object of that name in the next rounds.
    void ShowVariable(const std::string& name, bool on);
    bool IsEndingObject(const std::string& name) const;
    // RunModal with the dialog's own form, then ModalLoop; 0 when it did not open.
    int32_t Run();

    DialogContext* Context() const { return fDialog.get(); }
    DialogVariables& Variables();
    int16_t WindowKind() const { return fWindowKind; }
    bool SkipFlag() const { return fSkip; }

protected:
    // Drops the dialog handle (as when the dialog layer could not make one).
    void DropContext() { fDialog.reset(); }

private:
    std::unique_ptr<DialogContext> fDialog;
    int16_t fWindowKind = kInternalDialogWindowKindNumber;
    const char* fFormName;
    std::string* fEndingObject = nullptr;
    bool fSkip = false;
    DialogVariables fNoVariables;
};

// The window description an internal dialog's window carries: the value the owning
// window record holds at its byte 24, copied when it is made.
class ADialWindowDesc : public AWindowDesc {
public:
    explicit ADialWindowDesc(const uint8_t* windowRecord);
    uint32_t OwnerValue() const { return fOwnerValue; }

private:
    uint32_t fOwnerValue = 0;
};

// The floating dialogs open now (a floating dialog deletes itself when its end mark is
// set, see DeliverModelessDialogEvent).
int32_t OpenModelessDialogCount();
// Runs the floating dialog's form once through the provider, as one event: the object
// that acted goes to OnObjectEvent; when the end mark is then set the dialog is deleted.
// True when the event was handled.
bool DeliverModelessDialogEvent(ADial7Q* dialog);
