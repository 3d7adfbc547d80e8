/*
 * Runs stored forms as dialogs, in a modal loop or as floating dialogs that take one round per
 * delivered event. OpenForm fills the context that both ways read, so it has to succeed before a
 * round can run. Each round gives the context's variables to RunFormDialog and passes the button
 * to OnObjectEvent, which may ask for another round. Floating dialogs are also kept in one shared
 * list, which decides whether an event still reaches them.
 */
#include "language/code/InternalDialog.h"

#include "toolbox/Memory.h"

#include "language/runtime/LanguageProcess.h"
#include "language/services/WindowServices.h"
#include "storage/PseudoResources.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::vector<ADial7Q*>& Modeless()
{
    static std::vector<ADial7Q*> dialogs;
    return dialogs;
}

bool ToldToQuit()
{
    const LanguageProcessState& s = CurrentLanguageProcess();
    return s.quitting || s.abortRequested;
}

int16_t FormNumberOf(const char* name)
{
    uint8_t p[256];
    const size_t n = std::min<size_t>(std::strlen(name), 255);
    // A Pascal string: the length byte, then the characters, so a name of 5 letters fills p[0] to
    // p[5] and one longer than 255 is cut.
    p[0] = uint8_t(n);
    std::memcpy(p + 1, name, n);
    Handle form = TbResourceGetByName("FO7Q"_os, p);
    if (form == nullptr)
        return 0;
    int16_t id = 0;
    ResType type = 0;
    uint8_t ignored[256];
    TbResourceGetInfo(form, &id, &type, ignored);
    return id;
}

} // namespace

// The name's pointer is kept without a copy of the text, so the text must still exist when Run
// reads it.
ADial7Q::ADial7Q(const char* formName) : fDialog(std::make_unique<DialogContext>()), fFormName(formName)
{
    fDialog->owner = this;
}

ADial7Q::~ADial7Q()
{
    std::erase(Modeless(), this);
    fDialog.reset();
}

DialogVariables& ADial7Q::Variables() { return fDialog ? fDialog->variables : fNoVariables; }

TbRect ADial7Q::InitialRect(TbRect* out)
{
    *out = TbRect{};
    return *out;
}

bool ADial7Q::RunModal(const char* formName)
{
    TbRect rect;
    InitialRect(&rect);
    return OpenForm(formName, rect, true, fWindowKind, false);
}

bool ADial7Q::OpenModeless(const char* formName)
{
    TbRect rect;
    InitialRect(&rect);
    if (!OpenForm(formName, rect, false, fWindowKind, true))
        return false;
    fDialog->modeless = true;
    Modeless().push_back(this);
    gWindowServices.AttachWindowKind(this, kInternalDialogWindowKind);
    return true;
}

bool ADial7Q::OpenForm(const char* formName, const TbRect& /*rect*/, bool /*modal*/, int16_t /*windowKind*/,
                       bool /*modeless*/)
{
    if (fDialog && formName)
        fDialog->formNumber = FormNumberOf(formName);
    // The hook runs before the context is tested, so a subclass can refuse the opening by calling
    // DropContext in it.
    OnBeforeOpen();
    // The provider runs forms by name: a dialog without a context or a form name cannot
    // open.
    if (fDialog && (formName == nullptr || formName[0] == 0))
        fDialog.reset();
    if (!fDialog)
        return false;
    fDialog->open = true;
    fDialog->formName = formName;
    OnOpened();
    return true;
}

int32_t ADial7Q::ModalLoop()
{
    if (!fDialog)
        return 0;
    std::string ending;
    // This points at a local string, so both returns further down clear it first.
    fEndingObject = &ending;
    int32_t result = 0;
    bool flag = true;
    for (bool ended = false; !ended;) {
        fSkip = false;
        fDialog->cancelMark = false;
        if (ToldToQuit()) {
            fEndingObject = nullptr;
            return 0;
        }
        const FormDialogAnswer answer = RunFormDialog(fDialog->formName, fDialog->variables);
        ending = answer.button;
        flag = !answer.accepted;
        // Set before the hook, so a hook that leaves it alone ends the dialog after this round. An
        // accepted form whose hook returns 7 makes the loop answer 7; a refused one answers 0
        // whatever the hook returned.
        ended = true;
        result = OnObjectEvent(fDialog->page, ending, flag, &ended);
        // A form closed without acceptance ends the dialog; an object may keep it open
        // otherwise, and only the round that ends it ends the dialog.
        if (flag)
            ended = true;
        if (ended)
            OnEnded(flag);
    }
    fEndingObject = nullptr;
    return flag ? 0 : result;
}

bool ADial7Q::HandleEvent(int32_t, int32_t, int16_t code, int32_t)
{
    if (code == 17)
        fSkip = true;
    else if (code == 18 && fDialog)
        OnIdle(fDialog->idleA, fDialog->idleB, 0);
    return true;
}

void ADial7Q::SetPicture(const std::string& name, Handle picture)
{
    Variables()[name + kFormPictureSuffix] =
        picture != nullptr && *picture != nullptr
            ? FormPictureText(reinterpret_cast<const uint8_t*>(*picture), size_t(TbHandleGetSize(picture)))
            : std::string();
}

void ADial7Q::EnableVariable(const std::string& name, bool on)
{
    if (!fDialog)
        return;
    if (on)
        fDialog->disabledVariables.erase(name);
    else
        fDialog->disabledVariables.insert(name);
    // The form shows it dimmed and refuses its press in the next rounds.
    EnableFormObject(fDialog->variables, name, on);
}

void ADial7Q::ShowVariable(const std::string& name, bool on)
{
    if (fDialog)
        ShowFormObject(fDialog->variables, name, on);
}

bool ADial7Q::IsEndingObject(const std::string& name) const
{
    return fEndingObject != nullptr && *fEndingObject == name;
}

int32_t ADial7Q::Run()
{
    if (!RunModal(fFormName))
        return 0;
    return ModalLoop();
}

int32_t OpenModelessDialogCount() { return int32_t(Modeless().size()); }

bool DeliverModelessDialogEvent(ADial7Q* dialog)
{
    // The pointer is only compared until it is found in the list, so an event for a dialog already
    // deleted is dropped.
    if (std::find(Modeless().begin(), Modeless().end(), dialog) == Modeless().end())
        return true;
    DialogContext* c = dialog->Context();
    if (c == nullptr)
        return true;
    const FormDialogAnswer answer = RunFormDialog(c->formName, c->variables);
    // Starts true for a refused form or an earlier end mark, and the hook may change it.
    bool ended = c->endMark || !answer.accepted;
    if (!answer.button.empty() || !answer.accepted)
        dialog->OnObjectEvent(c->page, answer.button, !answer.accepted, &ended);
    c->endMark = ended;
    if (c->endMark)
        delete dialog;
    return true;
}

ADialWindowDesc::ADialWindowDesc(const uint8_t* windowRecord)
{
    // Reads bytes 24 to 27, so the record must hold at least 28. memcpy needs no alignment there,
    // and a null record leaves the value 0.
    if (windowRecord)
        std::memcpy(&fOwnerValue, windowRecord + 24, 4);
}
