/*
 * Language commands name form objects by pointer or by name; the walk here resolves the form,
 * collects the matching records and hands each one to an action. The actions share one signature,
 * so input and output pass as untyped pointers, and caller and action must agree on the real type.
 * The list-box functions narrow that walk to list-box records and forward to one shared table of
 * operations. The reader at the end turns a command's first parameters into the pointer or name
 * the walks take.
 */
#include "forms/runtime/ObjectCommands.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObjectRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/services/FormRuntimeServices.h"
#include "framework/views/VFrameTextEdit.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/PointerValues.h"

#include <algorithm>
#include <cstring>

using namespace formrec;

VFormContext* FormOfByRefCommand(VFormContext* context)
{
    if (context)
        return context;
    return TheFormRuntimeServices().CurrentEntryForm ? TheFormRuntimeServices().CurrentEntryForm() : nullptr;
}

// Without a form this returns before any action runs, so the caller's outputs keep their earlier
// values and must be initialised first.
void ForEachObjectByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    const ObjectByRefAction& action, const void* in, int32_t* outValue, void* out)
{
    context = FormOfByRefCommand(context);
    if (!context || !context->Form())
        return;
    static const uint8_t kNoName[1] = { 0 };
    // The reference is released after the last action, so an action may use it during its call but
    // must not keep its address.
    auto* reference = new VFormObjectRef(pointer, name ? name : kNoName);
    const int32_t shown = context->CurrentPage();
    // The matches first: an action may change what the records hold.
    std::vector<std::pair<Handle, bool>> matches;
    for (VFormObjectIterator it(context); it.Current(); it.Next()) {
        VFormObject* object = it.CurrentObject();
        // Page 0 counts as current whichever page is shown. With page 2 shown, a match on page 3
        // is still acted on, but its flag is false.
        if (object && object->MatchesRef(reference))
            matches.emplace_back(it.Current(), it.Page() == 0 || it.Page() == shown);
    }
    for (const auto& [record, onPage] : matches)
        action(record, onPage, in, outValue, out, *reference);
    reference->Release();
}

// Each call widens the same rectangle, so the start must be inverted, as GetObjectsRectByRef makes
// it; starting from zeros would pull the origin into the union.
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
    // The far edges take both the offset and the size change. Top 10 and bottom 30 with dv 5 and
    // dheight 10 give top 15 and bottom 45, so the height grows from 20 to 30.
    if (!request->absolute) {
        const TbRect& d = request->offsets;
        // The sum is clamped before it is narrowed, because a 16-bit wrap would throw the edge to
        // the opposite side.
        auto add = [](int32_t a, int32_t b) { return int16_t(std::clamp(a + b, -32767, 32767)); };
        next.top = add(old.top, d.top);
        next.bottom = add(old.bottom, d.top + d.bottom);
        next.left = add(old.left, d.left);
        next.right = add(old.right, d.left + d.right);
    }
    // An unchanged rectangle leaves the out value alone, so it neither counts as a move nor causes
    // a list form to be redrawn.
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

// The classic editor is asked first, the native one only when there is none. With neither, the
// positions and the out value stay as the caller set them. If several matching objects have an
// editor, the last one walked wins.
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
    // Editor offsets start at 0 and the results at 1: a selection of the first three characters, 0
    // to 3, becomes 1 and 4, and a caret at 0 becomes 1 and 1.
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
    // Any other code leaves the out value untouched, so the caller's initial value stands for it.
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
    // Calling an empty function object would throw, hence the test. The page flag is passed on,
    // not used as a filter, so the operation also runs for objects on pages not shown.
    if (object && operation && operation->call)
        operation->call(*object, onCurrentPage, operation->argument);
}

void GetObjectsRectByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name, TbRect* out)
{
    // The first object replaces all four of these edges. If the rectangle is still inverted after
    // the walk, the result becomes zeros instead of these extremes.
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
    // The walk resolved only its own copy of the context, so a null argument has to be resolved
    // again to find the form to redraw.
    VFormContext* walked = FormOfByRefCommand(context);
    if (moved && walked && walked->ListMode())
        walked->InvalidateRect(walked->GetContentRect(true, true));
    return moved != 0;
}

ListBoxOperations& TheListBoxOperations()
{
    // One table serves the whole process; assigning a member through the returned reference
    // changes what later list-box calls run.
    static ListBoxOperations operations;
    return operations;
}

int32_t ForEachListBoxByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    const std::function<void(Handle listBox, const VFormObjectRef& reference)>& operation)
{
    int32_t n = 0;
    ForEachObjectByRef(
        context, pointer, name,
        [&](Handle record, bool, const void*, int32_t*, void*, const VFormObjectRef& reference) {
            if (Kind(record) == kKindListBox) {
                ++n;
                operation(record, reference);
            }
        },
        nullptr, nullptr, nullptr);
    return n;
}

int32_t QueryFirstListBoxByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    const std::function<int32_t(Handle listBox, const VFormObjectRef& reference)>& query)
{
    // A separate flag is needed because 0 is also a possible answer. The walk cannot be stopped
    // early, so later list boxes are visited but not asked.
    bool asked = false;
    int32_t answer = 0;
    ForEachListBoxByRef(context, pointer, name, [&](Handle listBox, const VFormObjectRef& reference) {
        if (!asked) {
            asked = true;
            answer = query(listBox, reference);
        }
    });
    return answer;
}

Handle FindListBoxByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name)
{
    Handle first = nullptr;
    ForEachListBoxByRef(context, pointer, name, [&](Handle listBox, const VFormObjectRef&) {
        if (!first)
            first = listBox;
    });
    return first;
}

void ListBoxApplyRowSetting(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int32_t row, int32_t mode)
{
    ForEachListBoxByRef(context, pointer, name,
        [&](Handle h, const VFormObjectRef& r) { TheListBoxOperations().ApplyRowSetting(h, row, mode, r); });
}

void ListBoxShowGridLines(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    bool horizontal, bool vertical)
{
    ForEachListBoxByRef(context, pointer, name,
        [&](Handle h, const VFormObjectRef& r) { TheListBoxOperations().ShowGridLines(h, horizontal, vertical, r); });
}

void ListBoxSetGridLineColors(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int32_t color, bool horizontal, bool vertical)
{
    ForEachListBoxByRef(context, pointer, name, [&](Handle h, const VFormObjectRef& r) {
        TheListBoxOperations().SetGridLineColors(h, color, horizontal, vertical, r);
    });
}

void ListBoxSetColumnWidth(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int16_t width)
{
    ForEachListBoxByRef(context, pointer, name,
        [&](Handle h, const VFormObjectRef& r) { TheListBoxOperations().SetColumnWidth(h, width, r); });
}

int32_t ListBoxGetColumnWidth(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name)
{
    return QueryFirstListBoxByRef(context, pointer, name,
        [](Handle h, const VFormObjectRef& r) { return TheListBoxOperations().GetColumnWidth(h, r); });
}

void ListBoxGetPair(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name, int16_t kind,
    int32_t* first, int32_t* second)
{
    *first = *second = 0;
    // The pair leaves through the two pointers, which must not be null; the returned 0 only
    // satisfies the query's signature. Without a match the zeros set above remain.
    QueryFirstListBoxByRef(context, pointer, name, [&](Handle h, const VFormObjectRef& r) {
        TheListBoxOperations().GetPair(h, kind, first, second, r);
        return 0;
    });
}

void ApplyFormObjectPairs(VFormContext* form, const LanguageValueRecord* pointer, ConstStringPtr name,
    const std::vector<int32_t>& numbers, const std::vector<int32_t>& flags)
{
    // The orders are made exactly as long as the numbers. Columns 3 and 1 with the single flag 2
    // give orders 2 and 1; surplus flags are ignored.
    std::vector<int32_t> orders;
    for (size_t i = 0; i < numbers.size(); ++i)
        orders.push_back(i < flags.size() && flags[i] == 2 ? 2 : 1);
    ForEachListBoxByRef(form, pointer, name,
        [&](Handle h, const VFormObjectRef& r) { TheListBoxOperations().SortByColumns(h, numbers, orders, r); });
}

// The result tells the caller where its own parameters begin: after 2, the next one to read is
// parameter 3.
int16_t ReadFormObjectReference(CommandCall& call, LanguageValueRecord& pointer, StringPtr name)
{
    name[0] = 0;
    if (call.count < 1)
        return 0;
    if (IsStarParam(call, 1)) {
        GetStringParam(call, 2, name);
        // The name is cut by lowering its length byte after the read, so the buffer must hold
        // whatever GetStringParam writes before the cut.
        if (name[0] > 31)
            name[0] = 31;
        return 2;
    }
    const CommandOperand& op = call.Param(1);
    PointerTarget target;
    if (IsFieldOperand(op)) {
        target.variable = false;
        target.table = OperandTable(op);
        target.field = OperandField(op);
    } else if (IsVariableOperand(op)) {
        // The pointer records which variable is meant, down to its array element and call frame,
        // not the value it holds.
        const VariableRef& ref = OperandVariable(op);
        target.scope = ref.scope;
        target.name.assign(reinterpret_cast<const char*>(ref.name + 1), std::min<size_t>(ref.name[0], 31));
        target.element = ref.elementIndex;
        target.frame = ref.callFrame;
    } else {
        ThrowCommandError(kErrNotAVariable);
        return 0;
    }
    ClearValue(pointer);
    pointer = MakePointerValue(target);
    return 1;
}
