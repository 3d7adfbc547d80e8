// The alert, confirm and request dialogs.
#include "support/dialogs/AlertDialogs.h"

#include "host/DialogProvider.h"
#include "framework/text/IndexedStrings.h"
#include "framework/memory/LastError.h"
#include "framework/text/Pascal.h"
#include "toolbox/DialogResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstring>

uint8_t DialogCancelled = 0;

namespace {

constexpr uint8_t kItemButton = 4;
constexpr uint8_t kItemStaticText = 8;
constexpr uint8_t kRequestPromptMax = 80;

const char* const kAttentionForm = "attention";
const char* const kConfirmForm = "daccord";
const char* const kAreYouSureForm = "areyousur";
const char* const kRequestForm = "Ask2";
const char* const kMessageVariable = "mess0";
const char* const kEntryVariable = "Ent0";

std::string Bytes(ConstStringPtr p)
{
    return p != nullptr ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

void ToPString(const std::string& text, StringPtr out)
{
    const size_t n = text.size() < 255 ? text.size() : 255;
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// Runs a form; true when it ended accepted and the process was not told to abort.
bool RunForm(const char* name, DialogVariables& variables, bool abortable)
{
    if (abortable && gAlertDialogServices.ProcessAborted())
        return false;
    const FormDialogAnswer answer = RunFormDialog(name, variables);
    return answer.accepted && !(abortable && gAlertDialogServices.ProcessAborted());
}

// --- toolbox dialog resources ---------------------------------------------------

bool gSuppressShow = false;

}  // namespace

// --- form dialogs ---------------------------------------------------------------

void AlertDialog(ConstStringPtr message)
{
    void* front = gAlertDialogServices.FrontModalWindow();
    DialogVariables variables{{kMessageVariable, Bytes(message)}};
    RunForm(kAttentionForm, variables, false);
    if (front != nullptr)
        gAlertDialogServices.ActivateWindow(front);
}

void AlertDialogText(const std::string& text)
{
    Str255 message = {};
    message[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(message + 1, text.data(), message[0]);
    AlertDialog(message);
}

bool ConfirmDialog(void*, ConstStringPtr message)
{
    DialogVariables variables{{kMessageVariable, Bytes(message)}};
    return RunForm(kConfirmForm, variables, true);
}

bool ConfirmIndexedDialog(void* ownerWindow, int16_t list, int16_t item, const VFormatArg* args, int32_t count)
{
    Str255 text;
    GetIndexedString(text, list, item);
    VMacStr<255> message;
    message.FromMacPString(text);
    message.FormatArgs(args, count);
    message.ToPString(text, 255, kCharSetMac);
    return ConfirmDialog(ownerWindow, text);
}

bool AreYouSureDialog(void*)
{
    void* front = gAlertDialogServices.FrontModalWindow();
    DialogVariables variables;
    const bool accepted = RunForm(kAreYouSureForm, variables, true);
    if (front != nullptr)
        gAlertDialogServices.ActivateWindow(front);
    return accepted;
}

void RequestDialog(ConstStringPtr prompt, StringPtr text, void*)
{
    DialogVariables variables{{kEntryVariable, Bytes(text)}, {kMessageVariable, Bytes(prompt)}};
    const bool accepted = RunForm(kRequestForm, variables, true);
    ToPString(variables[kEntryVariable], text);
    DialogCancelled = accepted ? 0 : 1;
}

void RequestDialogEmpty(ConstStringPtr prompt, StringPtr text, void* ownerWindow)
{
    uint8_t cut[kRequestPromptMax + 1];
    CopyPString(prompt, cut, int16_t(sizeof cut));
    text[0] = 0;
    RequestDialog(cut, text, ownerWindow);
}

// --- toolbox dialogs ------------------------------------------------------------

void DialogPlaceholderTextsSet(ConstStringPtr t0, ConstStringPtr t1, ConstStringPtr t2, ConstStringPtr t3)
{
    static const uint8_t empty[1] = {0};
    TbDialogPlaceholderTextsSet(t0 ? t0 : empty, t1 ? t1 : empty, t2 ? t2 : empty, t3 ? t3 : empty);
}

void SuppressNextDialogShow()
{
    gSuppressShow = true;
}

ToolboxDialog* LoadDialogCentered(int16_t id, void*, void*)
{
    const OSErr savedError = LastError();
    const TbRect area = gAlertDialogServices.MainWindowContentRect();
    int32_t used = id;
    if (area.right > 799 && area.bottom > 599 && TbDialogExists(int32_t(id) + kLargerScreenVariant))
        used = int32_t(id) + kLargerScreenVariant;
    else if (id < kLargeScreenVariant && area.right > 639 && area.bottom > 479
             && TbDialogExists(int32_t(id) + kLargeScreenVariant))
        used = int32_t(id) + kLargeScreenVariant;

    // The dialog takes the layer's dialog style.
    TbLayerOption(kTbOptionDialogStyle, true, 1);
    ToolboxDialog* dialog = nullptr;
    TbDialogTemplate loaded;
    if (TbDialogLoad(int16_t(used), &loaded)) {
        auto* d = new ToolboxDialog;
        d->id = loaded.id;
        d->title = std::move(loaded.title);
        d->items = std::move(loaded.items);
        d->layerStyle = loaded.layerStyle;
        const TbRect bounds = loaded.bounds;
        const int32_t width = int32_t(bounds.right) - bounds.left;
        const int32_t height = int32_t(bounds.bottom) - bounds.top;
        const int32_t left = (int32_t(area.right) - width - area.left) / 2;
        const int32_t top = (int32_t(area.bottom) - height - area.top - 20) / 3 + 20;
        d->bounds = TbRect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
        dialog = d;
    }
    if (dialog != nullptr) {
        if (!gSuppressShow) {
            dialog->shown = true;
            gAlertDialogServices.ShowProcessWindow(dialog);
        }
        gSuppressShow = false;
        gAlertDialogServices.SelectProcessWindow(dialog);
    }
    SetLastError(savedError);
    return dialog;
}

void DisposeToolboxDialog(ToolboxDialog* dialog)
{
    delete dialog;
}

int16_t RunModalDialogUntil(ToolboxDialog* dialog, int16_t item, bool abortable)
{
    if (dialog == nullptr)
        return 0;
    AlertRequest request;
    request.dialogId = dialog->id;
    std::vector<int16_t> buttonItems;
    for (size_t i = 0; i < dialog->items.size(); ++i) {
        const DialogItem& it = dialog->items[i];
        if (it.type == kItemStaticText) {
            const std::string text = TbDialogPlaceholdersFilled(it.text);
            if (text.empty())
                continue;
            if (!request.text.empty())
                request.text += '\n';
            request.text += text;
        } else if (it.type == kItemButton) {
            request.buttons.push_back(it.text);
            buttonItems.push_back(int16_t(i + 1));
        }
    }
    for (size_t b = 0; b < buttonItems.size(); ++b)
        if (buttonItems[b] == item)
            request.defaultItem = int32_t(b + 1);
    int16_t chosen = 0;
    while (!(abortable && gAlertDialogServices.ProcessAborted())) {
        const AlertAnswer answer = HostRunAlert(request);
        if (answer.cancelled)
            break;
        // The provider counts buttons; the dialog counts items.
        chosen = answer.item >= 1 && size_t(answer.item) <= buttonItems.size() ? buttonItems[size_t(answer.item - 1)]
                                                                                : int16_t(answer.item);
        if (chosen == item)
            break;
    }
    return chosen;
}

void AlertDialog301(ConstStringPtr message)
{
    gAlertDialogServices.CloseSplashWindow();
    gAlertDialogServices.ClosePendingDebuggerWindow();
    const uint8_t empty[1] = {0};
    DialogPlaceholderTextsSet(message, empty, empty, empty);
    ToolboxDialog* dialog = LoadDialogCentered(kAlertDialogId);
    gAlertDialogServices.SetArrowCursor();
    RunModalDialogUntil(dialog, 1, false);
    DisposeToolboxDialog(dialog);
}

void AlertDialog999()
{
    gAlertDialogServices.ClosePendingDebuggerWindow();
    ToolboxDialog* dialog = LoadDialogCentered(kFixedAlertDialogId);
    RunModalDialogUntil(dialog, 1, true);
    DisposeToolboxDialog(dialog);
    SetLastError(kFixedAlertError);
    gAlertDialogServices.SetProcessErrorCode(kFixedAlertError);
}

void RunSimpleAlert(int16_t id)
{
    ToolboxDialog* dialog = LoadDialogCentered(id);
    gAlertDialogServices.SetArrowCursor();
    RunModalDialogUntil(dialog, 1, false);
    DisposeToolboxDialog(dialog);
}
