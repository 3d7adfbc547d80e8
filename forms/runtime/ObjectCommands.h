// The walks behind the language's commands on form objects named by a reference (a
// variable or field pointer, or an object name with wildcards), and the small actions
// they run on each object: the union of the rectangles, moves and resizes, redraws, the
// text selection, the alignment, and list-box commands forwarded to every matching
// list box. Without a form context the walks use the form of the process's current
// entry context; with neither nothing is walked.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

class VFormContext;
class VFormObject;
class VFormObjectRef;
struct LanguageValueRecord;

// (object record, 1 when on the background page or the page shown, in data, out value,
// out data, the reference).
using ObjectByRefAction = std::function<void(Handle record, bool onCurrentPage, const void* in, int32_t* outValue,
    void* out, const VFormObjectRef& reference)>;

// The form walked: the given context, else the current entry context's form.
VFormContext* FormOfByRefCommand(VFormContext* context);

void ForEachObjectByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    const ObjectByRefAction& action, const void* in, int32_t* outValue, void* out);

// The per-object actions.
// out: a TbRect grown to hold the object's rectangle.
void UnionObjectRect(Handle record, bool, const void*, int32_t*, void* out, const VFormObjectRef&);
// in: a MoveRequest; outValue set to 1 when the rectangle changed.
struct MoveRequest {
    // Offsets dv, dh, dheight, dwidth travel as top, left, bottom, right; with absolute
    // the rectangle itself.
    TbRect offsets;
    bool absolute;
};
void MoveObjectRect(Handle record, bool, const void* in, int32_t* outValue, void*, const VFormObjectRef&);
void RedrawObject(Handle record, bool, const void*, int32_t*, void*, const VFormObjectRef&);
// out: int32_t[2], the 1-based first character and one past the last; outValue 1.
void GetObjectSelection(Handle record, bool, const void*, int32_t* outValue, void* out, const VFormObjectRef&);
// in: int16_t[2], the selection to apply (start, end; 0-based characters).
void SelectObjectText(Handle record, bool, const void* in, int32_t*, void*, const VFormObjectRef&);
// outValue: 1 left, 2 centred, 4 right, 3 justified for alignment codes 0, 8, 9, 11.
void GetObjectAlignment(Handle record, bool, const void*, int32_t* outValue, void*, const VFormObjectRef&);
// in: an ObjectOperation, called with the on-current-page flag and its argument.
struct ObjectOperation {
    std::function<void(VFormObject& object, bool onCurrentPage, int32_t argument)> call;
    int32_t argument;
};
void CallObjectOperation(Handle record, bool onCurrentPage, const void* in, int32_t*, void*, const VFormObjectRef&);

// The union of the matching objects' rectangles; the empty rectangle when none matched.
void GetObjectsRectByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name, TbRect* out);
// Answers whether any object moved (a list form's content is then redrawn).
bool MoveObjectsByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    const TbRect& offsets, bool absolute);

// List boxes (kind 22). The operations are the list-box engine's (ListBoxOperations);
// until it is there they do nothing and the queries answer 0.
struct ListBoxOperations {
    std::function<void(Handle listBox, int32_t value, int32_t row)> ApplyRowSetting = [](Handle, int32_t, int32_t) {};
    std::function<void(Handle listBox, bool horizontal, bool vertical)> ShowGridLines = [](Handle, bool, bool) {};
    std::function<void(Handle listBox, int32_t color, bool horizontal, bool vertical)> SetGridLineColors =
        [](Handle, int32_t, bool, bool) {};
    std::function<void(Handle listBox, int16_t width)> SetColumnWidth = [](Handle, int16_t) {};
    std::function<int32_t(Handle listBox)> GetColumnWidth = [](Handle) -> int32_t { return 0; };
    // (kind 1 or 2): two values of the list box.
    std::function<void(Handle listBox, int16_t kind, int32_t* first, int32_t* second)> GetPair =
        [](Handle, int16_t, int32_t* first, int32_t* second) { *first = *second = 0; };
};
ListBoxOperations& TheListBoxOperations();

// The first matching list box's record, null when none.
Handle FindListBoxByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name);
// Calls `operation` for every matching list box; answers how many.
int32_t ForEachListBoxByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    const std::function<void(Handle listBox)>& operation);
void ListBoxApplyRowSetting(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int32_t value, int32_t row);
void ListBoxShowGridLines(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    bool horizontal, bool vertical);
void ListBoxSetGridLineColors(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int32_t color, bool horizontal, bool vertical);
void ListBoxSetColumnWidth(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int16_t width);
int32_t ListBoxGetColumnWidth(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name);
void ListBoxGetPair(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name, int16_t kind,
    int32_t* first, int32_t* second);
