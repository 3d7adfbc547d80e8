#include "forms/runtime/ObjectCommands.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObjectRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/services/FormRuntimeServices.h"
#include "framework/views/VFrameTextEdit.h"

#include <algorithm>
#include <cstring>

using namespace formrec;

VFormContext* FormOfByRefCommand(VFormContext* context)
{
    if (context)
        return context;
    return TheFormRuntimeServices().CurrentEntryForm ? TheFormRuntimeServices().CurrentEntryForm() : nullptr;
}

void ForEachObjectByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    const ObjectByRefAction& action, const void* in, int32_t* outValue, void* out)
{
    context = FormOfByRefCommand(context);
    if (!context || !context->Form())
        return;
    static const uint8_t kNoName[1] = { 0 };
    auto* reference = new VFormObjectRef(pointer, name ? name : kNoName);
    const int32_t shown = context->CurrentPage();
    // The matches first: an action may change what the records hold.
    std::vector<std::pair<Handle, bool>> matches;
    for (VFormObjectIterator it(context); it.Current(); it.Next()) {
        VFormObject* object = it.CurrentObject();
        if (object && object->MatchesRef(reference))
            matches.emplace_back(it.Current(), it.Page() == 0 || it.Page() == shown);
    }
    for (const auto& [record, onPage] : matches)
        action(record, onPage, in, outValue, out, *reference);
    reference->Release();
}

void UnionObjectRect(Handle record, bool, const void*, int32_t*, void* out, const VFormObjectRef&)
{
    auto* r = static_cast<TbRect*>(out);
    const TbRect o = Rect(record);
    r->top = std::min(r->top, o.top);
    r->left = std::min(r->left, o.left);
    r->bottom = std::max(r->bottom, o.bottom);
    r->right = std::max(r->right, o.right);
}

void MoveObjectRect(Handle record, bool, const void* in, int32_t* outValue, void*, const VFormObjectRef&)
{
    const auto* request = static_cast<const MoveRequest*>(in);
    VFormObject* object = RuntimeObjectOf(record);
    if (!object || !request)
        return;
    const TbRect old = object->GetRecordRect();
    TbRect next = request->offsets;
    if (!request->absolute) {
        const TbRect& d = request->offsets;
        auto add = [](int32_t a, int32_t b) { return int16_t(std::clamp(a + b, -32767, 32767)); };
        next.top = add(old.top, d.top);
        next.bottom = add(old.bottom, d.top + d.bottom);
        next.left = add(old.left, d.left);
        next.right = add(old.right, d.left + d.right);
    }
    if (std::memcmp(&next, &old, sizeof old) == 0)
        return;
    object->SetBounds(next, true);
    if (outValue)
        *outValue = 1;
}

void RedrawObject(Handle record, bool, const void*, int32_t*, void*, const VFormObjectRef&)
{
    if (VFormObject* object = RuntimeObjectOf(record))
        object->SetNeedsRedraw(true);
}

void GetObjectSelection(Handle record, bool, const void*, int32_t* outValue, void* out, const VFormObjectRef&)
{
    auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(record));
    if (!control)
        return;
    int32_t start = 0, end = 0;
    if (TbTextEdit* te = control->ClassicEditor()) {
        start = te->selStart;
        end = te->selEnd;
    } else if (VFrameTextEdit* native = control->NativeEditor()) {
        native->GetSelection(&start, &end);
    } else {
        return;
    }
    // One byte is one character: the program runs single-byte.
    auto* positions = static_cast<int32_t*>(out);
    positions[0] = start + 1;
    positions[1] = end + 1;
    if (outValue)
        *outValue = 1;
}

void SelectObjectText(Handle record, bool, const void* in, int32_t*, void*, const VFormObjectRef&)
{
    const auto* selection = static_cast<const int16_t*>(in);
    if (VFormObject* object = RuntimeObjectOf(record); object && selection)
        object->SetSelection(selection[0], selection[1]);
}

void GetObjectAlignment(Handle record, bool, const void*, int32_t* outValue, void*, const VFormObjectRef&)
{
    auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(record));
    if (!control || !outValue)
        return;
    switch (control->GetAlignment()) {
    case 0: *outValue = 1; break;
    case 8: *outValue = 2; break;
    case 9: *outValue = 4; break;
    case 11: *outValue = 3; break;
    default: break;
    }
}

void CallObjectOperation(Handle record, bool onCurrentPage, const void* in, int32_t*, void*, const VFormObjectRef&)
{
    const auto* operation = static_cast<const ObjectOperation*>(in);
    VFormObject* object = RuntimeObjectOf(record);
    if (object && operation && operation->call)
        operation->call(*object, onCurrentPage, operation->argument);
}

void GetObjectsRectByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name, TbRect* out)
{
    TbRect r { 32767, 32767, -32767, -32767 };
    ForEachObjectByRef(context, pointer, name, UnionObjectRect, nullptr, nullptr, &r);
    if (r.top > r.bottom || r.left > r.right)
        r = TbRect { 0, 0, 0, 0 };
    *out = r;
}

bool MoveObjectsByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    const TbRect& offsets, bool absolute)
{
    const MoveRequest request { offsets, absolute };
    int32_t moved = 0;
    ForEachObjectByRef(context, pointer, name, MoveObjectRect, &request, &moved, nullptr);
    VFormContext* walked = FormOfByRefCommand(context);
    if (moved && walked && walked->ListMode())
        walked->InvalidateRect(walked->GetContentRect(true, true));
    return moved != 0;
}

ListBoxOperations& TheListBoxOperations()
{
    static ListBoxOperations operations;
    return operations;
}

int32_t ForEachListBoxByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    const std::function<void(Handle listBox)>& operation)
{
    int32_t n = 0;
    ForEachObjectByRef(
        context, pointer, name,
        [&](Handle record, bool, const void*, int32_t*, void*, const VFormObjectRef&) {
            if (Kind(record) == kKindListBox) {
                ++n;
                operation(record);
            }
        },
        nullptr, nullptr, nullptr);
    return n;
}

Handle FindListBoxByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name)
{
    Handle first = nullptr;
    ForEachListBoxByRef(context, pointer, name, [&](Handle listBox) {
        if (!first)
            first = listBox;
    });
    return first;
}

void ListBoxApplyRowSetting(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int32_t value, int32_t row)
{
    ForEachListBoxByRef(context, pointer, name,
        [&](Handle h) { TheListBoxOperations().ApplyRowSetting(h, value, row); });
}

void ListBoxShowGridLines(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    bool horizontal, bool vertical)
{
    ForEachListBoxByRef(context, pointer, name,
        [&](Handle h) { TheListBoxOperations().ShowGridLines(h, horizontal, vertical); });
}

void ListBoxSetGridLineColors(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int32_t color, bool horizontal, bool vertical)
{
    ForEachListBoxByRef(context, pointer, name,
        [&](Handle h) { TheListBoxOperations().SetGridLineColors(h, color, horizontal, vertical); });
}

void ListBoxSetColumnWidth(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int16_t width)
{
    ForEachListBoxByRef(context, pointer, name, [&](Handle h) { TheListBoxOperations().SetColumnWidth(h, width); });
}

int32_t ListBoxGetColumnWidth(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name)
{
    Handle h = FindListBoxByRef(context, pointer, name);
    return h ? TheListBoxOperations().GetColumnWidth(h) : 0;
}

void ListBoxGetPair(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name, int16_t kind,
    int32_t* first, int32_t* second)
{
    *first = *second = 0;
    if (Handle h = FindListBoxByRef(context, pointer, name))
        TheListBoxOperations().GetPair(h, kind, first, second);
}
