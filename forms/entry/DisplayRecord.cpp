// The display-record command's drawing: the table's current record shown with its
// input form in the process's current window, once, without taking any event.
#include "forms/entry/DisplayRecord.h"

#include "app/ProcessLaunch.h"
#include "app/VSecurityManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/FormWindowSize.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/windows/WindowKinds.h"
#include "framework/text/IndexedStrings.h"
#include "language/services/InterpreterServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/FormResources.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

// The access texts record entry tells a refused form with (the same list and items).
constexpr int16_t kAccessList = 56, kAccessRefusedItem = 5, kFormRefusedItem = 6;

bool Allowed(int16_t group)
{
    return group == 0 || (UserInGroup(group, nullptr) && gInterpreterServices.UserInGroup(group, nullptr));
}

void TellFormRefused()
{
    uint8_t a[256] = {}, b[256] = {}, text[256] = {};
    GetIndexedString(a, kAccessList, kAccessRefusedItem);
    GetIndexedString(b, kAccessList, kFormRefusedItem);
    std::memcpy(text, a, size_t(a[0]) + 1);
    if (text[0] < 255 && b[0] > 0) {
        text[++text[0]] = ' ';
        const int n = std::min<int>(b[0], 255 - text[0]);
        std::memcpy(text + 1 + text[0], b + 1, size_t(n));
        text[0] = uint8_t(text[0] + n);
    }
    AlertDialog(text);
}

// The process's current window: the one its window command opened last, else its
// front window.
TbWindow* CurrentWindow()
{
    taskuser* user = CurrentTaskUser();
    auto* window = user != nullptr ? static_cast<TbWindow*>(user->processWindow) : nullptr;
    if (window != nullptr && TbWindowIsListed(window))
        return window;
    return FrontWindowOfProcess();
}

} // namespace

bool DisplayTableRecord(int16_t table)
{
    TableEntry* entry = TableEntryOf(table);
    TbWindow* window = CurrentWindow();
    if (entry == nullptr || window == nullptr || !TableState(table).loaded)
        return false;
    // The input form as entry takes it: the table's current one, else its first.
    Handle list = TheFormResourceServices().TableFormList(table);
    const int16_t count = FormListCount(list);
    const FormRef& shown = TableInputForm(table);
    int16_t index = shown.FormList() == list ? shown.GetIndex() : int16_t(0);
    if (index <= 0)
        index = count > 0 ? int16_t(1) : int16_t(0);
    if (index <= 0 || index > count)
        return false;
    int16_t group = 0;
    std::memcpy(&group, FormListEntry(list, index) + kFormEntryAccessOffset, 2);
    if (!Allowed(group)) {
        TellFormRefused();
        return false;
    }
    saisierec context(Handle(nullptr), true, entry->fieldArray);
    context.entryTable_ = table;
    context.recordNumber_ = TableState(table).currentRecord;
    context.entryEnabled_ = 0;
    // The window stays the process's: the context only borrows it.
    context.SetWindow(new VFormWindow(nullptr, window));
    FormRef reference;
    reference.Init(list);
    reference.SetByIndex(index, FormListEntry(list, index));
    if (!context.LoadForm(reference, true))
        return false;
    context.PrepareObjectsForRecord();
    // The form's plug-in areas live while the record is drawn.
    struct AreaLife {
        saisierec& context;
        explicit AreaLife(saisierec& c) : context(c) { context.InitPluginAreas(0); }
        ~AreaLife() { context.DeinitPluginAreas(2); }
        AreaLife(const AreaLife&) = delete;
        AreaLife& operator=(const AreaLife&) = delete;
    } areas(context);
    context.RunEventMethods(kFormEventLoad, false);
    int16_t width = 0, height = 0;
    GetFormWindowSize(context.Form(), context.CurrentPageChain(), &width, &height);
    const TbRect& port = window->port.portRect;
    if (width > 0 && height > 0 && (port.right - port.left != width || port.bottom - port.top != height))
        TbWindowResize(window, width, height, false);
    context.SetWindowContentWidth(width);
    context.SetWindowContentHeight(height);
    context.RefreshObjects();
    // DrawNow puts back the port and the clip it found.
    return context.DrawNow();
}
