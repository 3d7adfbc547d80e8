// The alert, confirm and request dialogs.
#include "support/dialogs/AlertDialogs.h"

#include "host/DialogProvider.h"
#include "framework/text/IndexedStrings.h"
#include "framework/memory/LastError.h"
#include "framework/text/Pascal.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

uint8_t DialogCancelled = 0;

namespace {

constexpr ResType kDialogType = "DLOG"_os;
constexpr ResType kItemListType = "DITL"_os;
constexpr int32_t kDialogItemListOffset = 18;
constexpr int32_t kDialogTitleOffset = 20;
constexpr uint8_t kItemDisabled = 0x80;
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

std::string gPlaceholders[4];
bool gSuppressShow = false;

int16_t Big16(const uint8_t* p)
{
    return int16_t(uint16_t((p[0] << 8) | p[1]));
}

TbRect RectAt(const uint8_t* p)
{
    return TbRect{Big16(p), Big16(p + 2), Big16(p + 4), Big16(p + 6)};
}

bool DialogExists(int32_t id)
{
    return id <= INT16_MAX && TbResourceGet(kDialogType, int16_t(id)) != nullptr;
}

bool ParseItems(Handle list, std::vector<DialogItem>& items)
{
    if (list == nullptr || *list == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(list);
    const auto* p = reinterpret_cast<const uint8_t*>(*list);
    if (size < 2)
        return false;
    const int32_t count = int32_t(Big16(p)) + 1;
    int32_t at = 2;
    for (int32_t i = 0; i < count; ++i) {
        if (at + 14 > size)
            return false;
        DialogItem item;
        item.rect = RectAt(p + at + 4);
        item.type = uint8_t(p[at + 12] & ~kItemDisabled);
        item.disabled = (p[at + 12] & kItemDisabled) != 0;
        const int32_t length = p[at + 13];
        if (at + 14 + length > size)
            return false;
        item.text.assign(reinterpret_cast<const char*>(p + at + 14), size_t(length));
        items.push_back(std::move(item));
        at += 14 + length + (length & 1);
    }
    return true;
}

std::string FillPlaceholders(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
            out += gPlaceholders[text[i + 1] - '0'];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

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
    gPlaceholders[0] = Bytes(t0);
    gPlaceholders[1] = Bytes(t1);
    gPlaceholders[2] = Bytes(t2);
    gPlaceholders[3] = Bytes(t3);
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
    if (area.right > 799 && area.bottom > 599 && DialogExists(int32_t(id) + kLargerScreenVariant))
        used = int32_t(id) + kLargerScreenVariant;
    else if (id < kLargeScreenVariant && area.right > 639 && area.bottom > 479
             && DialogExists(int32_t(id) + kLargeScreenVariant))
        used = int32_t(id) + kLargeScreenVariant;

    ToolboxDialog* dialog = nullptr;
    Handle resource = TbResourceGet(kDialogType, int16_t(used));
    if (resource != nullptr && *resource != nullptr && TbHandleGetSize(resource) >= kDialogTitleOffset) {
        const int32_t size = TbHandleGetSize(resource);
        const auto* p = reinterpret_cast<const uint8_t*>(*resource);
        auto* d = new ToolboxDialog;
        d->id = int16_t(used);
        const TbRect bounds = RectAt(p);
        if (size > kDialogTitleOffset) {
            const size_t n = std::min<size_t>(p[kDialogTitleOffset], size_t(size - kDialogTitleOffset - 1));
            d->title.assign(reinterpret_cast<const char*>(p + kDialogTitleOffset + 1), n);
        }
        const int16_t listId = Big16(p + kDialogItemListOffset);
        if (ParseItems(TbResourceGet(kItemListType, listId), d->items)) {
            const int32_t width = int32_t(bounds.right) - bounds.left;
            const int32_t height = int32_t(bounds.bottom) - bounds.top;
            const int32_t left = (int32_t(area.right) - width - area.left) / 2;
            const int32_t top = (int32_t(area.bottom) - height - area.top - 20) / 3 + 20;
            d->bounds = TbRect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
            dialog = d;
        } else {
            delete d;
        }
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
            const std::string text = FillPlaceholders(it.text);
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
