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
#include <string>
#include <vector>

class VFormContext;
class VFormObject;
class VFormObjectRef;
struct LanguageValueRecord;
struct CommandCall;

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
// until it is there they do nothing and the queries answer 0. Each is handed the
// reference, so that it can tell the list box itself from one of its columns or headers.
// What a new column is given (829): names of at most 31 characters, scopes as the
// variables store numbers them.
struct ListBoxColumnRequest {
    int32_t position = 0;
    std::string columnName, headerName, arrayName, headerVariable;
    uint8_t arrayScope = 1, headerScope = 1;
};
// The descriptions of a list box (832): a pointer is (scope, name), an empty name for a
// missing row array.
struct ListBoxArrayLists {
    struct Variable {
        uint8_t scope = 1;
        std::string name;
    };
    std::vector<std::string> columnNames, headerNames;
    std::vector<Variable> columnVariables, headerVariables, rowArrays;
    std::vector<bool> columnsShown;
};
struct ListBoxOperations {
    using Ref = const VFormObjectRef&;
    // (row, mode): 0 only this row, 1 added, 2 removed.
    std::function<void(Handle listBox, int32_t row, int32_t mode, Ref)> ApplyRowSetting =
        [](Handle, int32_t, int32_t, Ref) {};
    std::function<void(Handle listBox, bool horizontal, bool vertical, Ref)> ShowGridLines =
        [](Handle, bool, bool, Ref) {};
    std::function<void(Handle listBox, int32_t color, bool horizontal, bool vertical, Ref)> SetGridLineColors =
        [](Handle, int32_t, bool, bool, Ref) {};
    std::function<void(Handle listBox, int16_t width, Ref)> SetColumnWidth = [](Handle, int16_t, Ref) {};
    std::function<int32_t(Handle listBox, Ref)> GetColumnWidth = [](Handle, Ref) -> int32_t { return 0; };
    // (kind 1 or 2): two values of the list box.
    std::function<void(Handle listBox, int16_t kind, int32_t* first, int32_t* second, Ref)> GetPair =
        [](Handle, int16_t, int32_t* first, int32_t* second, Ref) { *first = *second = 0; };
    std::function<void(Handle listBox, const ListBoxColumnRequest& column, Ref)> InsertColumn =
        [](Handle, const ListBoxColumnRequest&, Ref) {};
    std::function<void(Handle listBox, int32_t position, int32_t count, Ref)> DeleteColumns =
        [](Handle, int32_t, int32_t, Ref) {};
    std::function<int32_t(Handle listBox, Ref)> GetColumnCount = [](Handle, Ref) -> int32_t { return 0; };
    std::function<void(Handle listBox, int16_t height, Ref)> SetRowHeight = [](Handle, int16_t, Ref) {};
    std::function<int32_t(Handle listBox, Ref)> GetRowHeight = [](Handle, Ref) -> int32_t { return 0; };
    std::function<void(Handle listBox, int32_t horizontal, int32_t vertical, Ref)> SetScrollbars =
        [](Handle, int32_t, int32_t, Ref) {};
    std::function<void(Handle listBox, int32_t row, Ref)> InsertRow = [](Handle, int32_t, Ref) {};
    std::function<void(Handle listBox, int32_t row, Ref)> DeleteRow = [](Handle, int32_t, Ref) {};
    std::function<int32_t(Handle listBox, Ref)> GetRowCount = [](Handle, Ref) -> int32_t { return 0; };
    std::function<void(Handle listBox, const std::vector<int32_t>& columns, const std::vector<int32_t>& orders, Ref)>
        SortByColumns = [](Handle, const std::vector<int32_t>&, const std::vector<int32_t>&, Ref) {};
    std::function<int32_t(Handle listBox, int32_t what, Ref)> GetScrollInfo =
        [](Handle, int32_t, Ref) -> int32_t { return 0; };
    std::function<void(Handle listBox, int32_t row, bool toTop, Ref)> ScrollToRow = [](Handle, int32_t, bool, Ref) {};
    // False when the list box gave nothing (no view, or the reference names only a part).
    std::function<bool(Handle listBox, ListBoxArrayLists& out, Ref)> GetArrays =
        [](Handle, ListBoxArrayLists&, Ref) { return false; };
};
ListBoxOperations& TheListBoxOperations();

// The first matching list box's record, null when none.
Handle FindListBoxByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name);
// Calls `operation` for every matching list box with the walk's reference; answers how
// many (a list box matches by its own name or variable, or by one of its columns' or
// headers').
int32_t ForEachListBoxByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    const std::function<void(Handle listBox, const VFormObjectRef& reference)>& operation);
// The operation on the first matching list box; 0 when none matches.
int32_t QueryFirstListBoxByRef(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    const std::function<int32_t(Handle listBox, const VFormObjectRef& reference)>& query);
void ListBoxApplyRowSetting(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int32_t row, int32_t mode);
void ListBoxShowGridLines(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    bool horizontal, bool vertical);
void ListBoxSetGridLineColors(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int32_t color, bool horizontal, bool vertical);
void ListBoxSetColumnWidth(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name,
    int16_t width);
int32_t ListBoxGetColumnWidth(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name);
void ListBoxGetPair(VFormContext* context, const LanguageValueRecord* pointer, ConstStringPtr name, int16_t kind,
    int32_t* first, int32_t* second);

// The form routine of the number pairs (column, order flag: 1 ascending, 2 descending,
// 0 ascending): every matching list box sorts its rows by those columns.
void ApplyFormObjectPairs(VFormContext* form, const LanguageValueRecord* pointer, ConstStringPtr name,
    const std::vector<int32_t>& numbers, const std::vector<int32_t>& flags);

// The reference at the front of a command's parameters: the parameters it took (0 when
// none), the pointer value of a variable or field (undefined with the star form) and
// the object name (empty without the star; at most 31 characters).
int16_t ReadFormObjectReference(CommandCall& call, LanguageValueRecord& pointer, StringPtr name);
