/*
 * Implements the language's list-box commands by reading their parameters and passing the work to
 * the shared ListBoxOperations table, which FillListBoxOperations in VFormGrid.cpp fills. The
 * usual path in a body is that a Reference parses the leading object and gives the number of the
 * parameter after it, the remaining values are read, and an operation then runs on the matching
 * list boxes through Each or First. Parameter errors are gathered while reading and tested before
 * the operation, so a half-read call changes no list box. The bodies are reached by command number
 * once RegisterListBoxCommands has entered them in the dispatcher.
 */
#include "forms/listbox/ListBoxCommands.h"

#include "forms/entry/ListEntry.h"
#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/VFormContext.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/code/FieldReferences.h"
#include "language/commands/PointerValues.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The reference a command begins with, and the parameter after it.
struct Reference {
    // Starts undefined so that the destructor has a valid record to clear even when no reference
    // could be read.
    LanguageValueRecord pointer = MakeUndefined();
    Str255 name = {};
    // Number of the first parameter after the reference: 3 when the reference took two parameters,
    // 2 when it took one.
    int16_t next = 0; // 0: no reference could be read
    bool byField = false;

    explicit Reference(CommandCall& call)
    {
        // The count is tested first so that Param(1) is not asked for in a call without
        // parameters. A leading star means an object name follows, so such a reference does not
        // count as a field.
        byField = call.count >= 1 && !IsStarParam(call, 1) && IsFieldOperand(call.Param(1));
        // With an error pending, next stays 0 even if parameters were taken, and the bodies that
        // test it stop there.
        const int16_t taken = ReadFormObjectReference(call, pointer, name);
        if (taken > 0 && !CommandErrorPending())
            next = int16_t(taken + 1);
    }
    ~Reference() { ClearValue(pointer); }
    // The destructor clears the pointer value, so a copy would make two owners clear the same one.
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // False when the command has nothing to act on: no reference, or no current form.
    bool Usable() const
    {
        // The form is not looked up when the reference failed. A context whose Form() is null
        // counts as no form.
        VFormContext* form = next ? FormOfByRefCommand(nullptr) : nullptr;
        return form != nullptr && form->Form() != nullptr;
    }
    // Null when the reference did not give a pointer value; the lookup then has the object name to
    // go by.
    const LanguageValueRecord* Pointer() const { return pointer.type == kLvPointer ? &pointer : nullptr; }
    int32_t Each(const std::function<void(Handle, const VFormObjectRef&)>& operation) const
    {
        return ForEachListBoxByRef(nullptr, Pointer(), name, operation);
    }
    // The callback's number becomes the result. Bodies that want more than a number fill captured
    // variables and return 0.
    int32_t First(const std::function<int32_t(Handle, const VFormObjectRef&)>& query) const
    {
        return QueryFirstListBoxByRef(nullptr, Pointer(), name, query);
    }
};

ListBoxOperations& Ops() { return TheListBoxOperations(); }

// Limits a value instead of letting it wrap: 40000 becomes 32767, where a bare cast to 16 bits
// would give -25536.
int16_t Clamp16(int32_t v, int32_t low = -32768, int32_t high = 32767)
{
    return int16_t(std::clamp(v, low, high));
}

// A variable parameter as a list box binds it: its name (at most 31 characters) and scope.
bool VariableParam(CommandCall& call, int16_t n, std::string* name, uint8_t* scope)
{
    // The count is tested before Param is called, so a missing parameter gives its own error and
    // no operand is read past the end.
    if (n > call.count) {
        ThrowCommandError(kErrTooFewParameters);
        return false;
    }
    const CommandOperand& op = call.Param(n);
    if (!IsVariableOperand(op)) {
        ThrowCommandError(kErrNotAVariable);
        return false;
    }
    const VariableRef& ref = OperandVariable(op);
    // The name is a Pascal string: its length is in byte 0 and its characters start at byte 1.
    name->assign(reinterpret_cast<const char*>(ref.name + 1), std::min<size_t>(ref.name[0], 31));
    *scope = ref.scope;
    return true;
}

std::string StringParam(CommandCall& call, int16_t n)
{
    // The buffer starts empty, so a read that stores nothing yields an empty string. A text of 40
    // characters keeps its first 31.
    Str255 s = {};
    GetStringParam(call, n, s);
    return std::string(reinterpret_cast<const char*>(s + 1), std::min<uint8_t>(s[0], 31));
}

// A query's answer: 0 unless the command could act.
void LongQuery(CommandCall& call, const std::function<int32_t(Handle, const VFormObjectRef&)>& query)
{
    // The result is set before anything can return, so a bad reference or a missing form still
    // leaves a long 0 as the answer.
    SetLongResult(call, 0);
    Reference ref(call);
    if (!ref.Usable())
        return;
    SetLongResult(call, ref.First(query));
}

// --- Columns -------------------------------------------------------------------------------

void InsertColumnBody(CommandCall& call)
{
    // With a star and a name in front, next is 3, and the position is parameter 3, the column name
    // 4, the array 5, the header name 6 and the header variable 7.
    Reference ref(call);
    if (!ref.next)
        return;
    ListBoxColumnRequest column;
    column.position = GetLongParam(call, ref.next);
    column.columnName = StringParam(call, int16_t(ref.next + 1));
    // The array and the header variable are taken by name and scope, not by value, because the new
    // column is bound to the variables themselves.
    if (!VariableParam(call, int16_t(ref.next + 2), &column.arrayName, &column.arrayScope))
        return;
    column.headerName = StringParam(call, int16_t(ref.next + 3));
    if (!VariableParam(call, int16_t(ref.next + 4), &column.headerVariable, &column.headerScope))
        return;
    // Errors from the number and string reads above are not tested one by one. This test catches
    // them before any list box receives the request.
    if (CommandErrorPending() || !ref.Usable())
        return;
    ref.Each([&](Handle h, const VFormObjectRef& r) { Ops().InsertColumn(h, column, r); });
}

void DeleteColumnsBody(CommandCall& call)
{
    Reference ref(call);
    if (!ref.next)
        return;
    const int32_t position = GetLongParam(call, ref.next);
    // Stays 1 when the call ends with the position: the count is read just when a parameter
    // follows next.
    int32_t count = 1;
    if (call.count > ref.next)
        GetOptionalLongParam(call, int16_t(ref.next + 1), &count);
    if (CommandErrorPending() || !ref.Usable())
        return;
    ref.Each([&](Handle h, const VFormObjectRef& r) { Ops().DeleteColumns(h, position, count, r); });
}

void ColumnCountBody(CommandCall& call)
{
    LongQuery(call, [](Handle h, const VFormObjectRef& r) { return Ops().GetColumnCount(h, r); });
}

// Makes the variable parameter an array of the element type with the values `set` gives.
bool FillArray(CommandCall& call, int16_t n, uint8_t elementType, int32_t count,
    const std::function<LanguageValueRecord(int32_t index)>& element)
{
    const CommandOperand& op = call.Param(n);
    if (!IsVariableOperand(op)) {
        ThrowCommandError(kErrNotAVariable);
        return false;
    }
    LanguageValueRecord array = MakeUndefined();
    if (!DeclareArray(array, elementType, count, true, 0, false)) {
        ClearValue(array);
        return false;
    }
    // Language array elements are numbered from 1. The loop ends at the first element that cannot
    // be stored, and the temporary value is cleared on that pass too.
    bool ok = true;
    for (int32_t i = 1; i <= count && ok; ++i) {
        LanguageValueRecord e = element(i);
        ok = SetArrayElementAt(array, i, -1, e);
        ClearValue(e);
    }
    if (!ok) {
        ClearValue(array);
        return false;
    }
    // The variable is assigned after the last element is in place, so a failure part way leaves
    // its old contents alone.
    SetVariableFromOperand(op, array);
    return !CommandErrorPending();
}

LanguageValueRecord TextValue(const std::string& s)
{
    // A Pascal string holds at most 255 characters, as its length is one byte: a name of 300 is
    // cut to 255.
    Str255 p = {};
    p[0] = uint8_t(std::min<size_t>(s.size(), 255));
    std::memcpy(p + 1, s.data(), p[0]);
    return MakeTextFromPString(p);
}

LanguageValueRecord PointerValue(const ListBoxArrayLists::Variable& v)
{
    PointerTarget target;
    target.scope = v.scope;
    target.name = v.name;
    return MakePointerValue(target);
}

void ArraysBody(CommandCall& call)
{
    // OK is cleared first, so that each early return below reports failure without setting it
    // again.
    SetOK(false);
    Reference ref(call);
    if (!ref.next || !ref.Usable())
        return;
    ListBoxArrayLists lists;
    bool found = false;
    // The query's own result is not used; found and lists carry the answer out of the callback.
    ref.First([&](Handle h, const VFormObjectRef& r) {
        found = Ops().GetArrays(h, lists, r);
        return 0;
    });
    if (!found)
        return;
    const int32_t columns = int32_t(lists.columnNames.size());
    bool ok = true;
    // k selects the kind of array, and the loop ends at the last parameter given or at the first
    // failure. With next 3 and five parameters, k runs from 0 to 2 and fills column names, header
    // names and column variables.
    for (int16_t k = 0; k < 6 && ok && ref.next + k <= call.count; ++k) {
        const int16_t n = int16_t(ref.next + k);
        switch (k) {
        case 0:
            // The element callback gets numbers from 1, while the vectors count from 0, hence the
            // i - 1 here and in the cases below.
            ok = FillArray(call, n, kLvText, columns, [&](int32_t i) { return TextValue(lists.columnNames[size_t(i - 1)]); });
            break;
        case 1:
            ok = FillArray(call, n, kLvText, columns, [&](int32_t i) { return TextValue(lists.headerNames[size_t(i - 1)]); });
            break;
        case 2:
            ok = FillArray(call, n, kLvPointer, columns,
                [&](int32_t i) { return PointerValue(lists.columnVariables[size_t(i - 1)]); });
            break;
        case 3:
            ok = FillArray(call, n, kLvPointer, columns,
                [&](int32_t i) { return PointerValue(lists.headerVariables[size_t(i - 1)]); });
            break;
        case 4:
            ok = FillArray(call, n, kLvBoolean, columns,
                [&](int32_t i) { return MakeBoolean(lists.columnsShown[size_t(i - 1)]); });
            break;
        default:
            // The row arrays have a count of their own, which need not equal the number of
            // columns.
            ok = FillArray(call, n, kLvPointer, int32_t(lists.rowArrays.size()),
                [&](int32_t i) { return PointerValue(lists.rowArrays[size_t(i - 1)]); });
            break;
        }
    }
    // A call that asks for no arrays ends with OK set as long as the list box was found.
    SetOK(ok && !CommandErrorPending());
}

void SetColumnWidthBody(CommandCall& call)
{
    Reference ref(call);
    if (!ref.next)
        return;
    // Widths are held between 0 and 32000: -5 becomes 0 and 40000 becomes 32000.
    const int16_t width = Clamp16(GetLongParam(call, ref.next), 0, 32000);
    if (CommandErrorPending() || !ref.Usable())
        return;
    ref.Each([&](Handle h, const VFormObjectRef& r) { Ops().SetColumnWidth(h, width, r); });
}

void GetColumnWidthBody(CommandCall& call)
{
    LongQuery(call, [](Handle h, const VFormObjectRef& r) { return Ops().GetColumnWidth(h, r); });
}

// --- Rows and the grid ---------------------------------------------------------------------

void SetRowHeightBody(CommandCall& call)
{
    Reference ref(call);
    if (!ref.next)
        return;
    // Just the 16-bit range is enforced here, so negative heights pass through to the operation.
    const int16_t height = Clamp16(GetLongParam(call, ref.next));
    if (CommandErrorPending() || !ref.Usable())
        return;
    ref.Each([&](Handle h, const VFormObjectRef& r) { Ops().SetRowHeight(h, height, r); });
}

void GetRowHeightBody(CommandCall& call)
{
    LongQuery(call, [](Handle h, const VFormObjectRef& r) { return Ops().GetRowHeight(h, r); });
}

// 844 the last column moved, 837 the last row moved.
void MovedPositionsBody(CommandCall& call)
{
    Reference ref(call);
    if (!ref.next)
        return;
    // The numbers are those VFormGrid::GetMovedPositions expects: 1 for columns, 2 for rows.
    const int16_t which = call.number == kCmdListBoxMovedColumn ? 1 : 2;
    int32_t from = 0, to = 0;
    if (ref.Usable())
        ref.First([&](Handle h, const VFormObjectRef& r) {
            Ops().GetPair(h, which, &from, &to, r);
            return 0;
        });
    // Both variables are written even when no list box could be asked; they then receive 0.
    SetLongOutParam(call, ref.next, from);
    SetLongOutParam(call, int16_t(ref.next + 1), to);
}

void GridLinesBody(CommandCall& call)
{
    Reference ref(call);
    if (!ref.next)
        return;
    const bool horizontal = GetBooleanParam(call, ref.next) != 0;
    const bool vertical = GetBooleanParam(call, int16_t(ref.next + 1)) != 0;
    if (CommandErrorPending() || !ref.Usable())
        return;
    ref.Each([&](Handle h, const VFormObjectRef& r) { Ops().ShowGridLines(h, horizontal, vertical, r); });
}

void GridLineColorsBody(CommandCall& call)
{
    Reference ref(call);
    if (!ref.next)
        return;
    const int32_t color = GetLongParam(call, ref.next);
    // Both flags start set, so a call with just the colour applies it to both directions. A third
    // argument of False in the form object; colour; False leaves the vertical lines alone as the
    // target.
    uint8_t horizontal = 1, vertical = 1;
    if (call.count > ref.next)
        GetOptionalBooleanParam(call, int16_t(ref.next + 1), &horizontal);
    if (call.count > ref.next + 1)
        GetOptionalBooleanParam(call, int16_t(ref.next + 2), &vertical);
    if (CommandErrorPending() || !ref.Usable())
        return;
    ref.Each([&](Handle h, const VFormObjectRef& r) {
        Ops().SetGridLineColors(h, color, horizontal != 0, vertical != 0, r);
    });
}

void PaneFlagsBody(CommandCall& call)
{
    Reference ref(call);
    if (!ref.next)
        return;
    const int32_t horizontal = GetLongParam(call, ref.next);
    const int32_t vertical = GetLongParam(call, int16_t(ref.next + 1));
    if (CommandErrorPending() || !ref.Usable())
        return;
    ref.Each([&](Handle h, const VFormObjectRef& r) { Ops().SetScrollbars(h, horizontal, vertical, r); });
}

// The list form's lines: row n is line n - 1 (-1: the line the keys move from, else the
// first highlighted one); with the star it goes to the top as far as the lines allow.
void ScrollListLines(VFormListContext& list, int32_t row, bool toTop)
{
    // Row 0 becomes line -1 and is turned away by the range test below; the search for a current
    // line is for negative rows.
    int32_t line = row - 1;
    if (row < 0) {
        line = list.currentLine_;
        for (int32_t i = 0; line < 0 && i < list.LineCount(); ++i)
            if (list.IsHighlighted(i))
                line = i;
    }
    if (line < 0 || line >= list.LineCount())
        return;
    if (toTop)
        list.ScrollLinesTo(std::min(line, list.LastFirstShown()));
    else
        list.ShowLine(line);
}

void ObjectRowActionBody(CommandCall& call)
{
    Reference ref(call);
    if (!ref.next)
        return;
    // -1 stands for a row that was not given, and is passed on as such.
    int32_t row = -1;
    bool toTop = false;
    // The parameter after the reference may be the row or the star. A star in this place leaves
    // the row at -1, and a star after the row is looked for next.
    if (call.count >= ref.next) {
        if (IsStarParam(call, ref.next))
            toTop = true;
        else
            GetOptionalLongParam(call, ref.next, &row);
    }
    if (call.count > ref.next && IsStarParam(call, int16_t(ref.next + 1)))
        toTop = true;
    if (CommandErrorPending())
        return;
    // A field of the table a list form shows: that list's lines.
    VFormContext* form = FormOfByRefCommand(nullptr);
    // This route comes before Usable because it acts on the lines of the form itself and needs no
    // list box. A field of another table falls through to the list boxes.
    if (ref.byField && form != nullptr && form->ListMode()) {
        const int16_t table = OperandTable(call.Param(1));
        auto* list = dynamic_cast<VFormListContext*>(form);
        if (list != nullptr && (table == 0 || table == FieldArrayTableNumber(form->Table()))) {
            ScrollListLines(*list, row, toTop);
            return;
        }
    }
    if (!ref.Usable())
        return;
    ref.Each([&](Handle h, const VFormObjectRef& r) { Ops().ScrollToRow(h, row, toTop, r); });
}

void RowSettingBody(CommandCall& call)
{
    Reference ref(call);
    if (!ref.next)
        return;
    const int32_t row = GetLongParam(call, ref.next);
    int32_t mode = 0;
    if (call.count > ref.next)
        GetOptionalLongParam(call, int16_t(ref.next + 1), &mode);
    if (CommandErrorPending() || !ref.Usable())
        return;
    ref.Each([&](Handle h, const VFormObjectRef& r) { Ops().ApplyRowSetting(h, row, mode, r); });
}

void InsertRowBody(CommandCall& call)
{
    Reference ref(call);
    if (!ref.next)
        return;
    // The range is left to VFormGrid::InsertRow, which turns 0 into 1, limits large numbers to one
    // past the last row and ignores negative ones.
    const int32_t row = GetLongParam(call, ref.next);
    if (CommandErrorPending() || !ref.Usable())
        return;
    ref.Each([&](Handle h, const VFormObjectRef& r) { Ops().InsertRow(h, row, r); });
}

void DeleteRowBody(CommandCall& call)
{
    Reference ref(call);
    if (!ref.next)
        return;
    const int32_t row = GetLongParam(call, ref.next);
    if (CommandErrorPending() || !ref.Usable())
        return;
    ref.Each([&](Handle h, const VFormObjectRef& r) { Ops().DeleteRow(h, row, r); });
}

void RowCountBody(CommandCall& call)
{
    LongQuery(call, [](Handle h, const VFormObjectRef& r) { return Ops().GetRowCount(h, r); });
}

void PropertyBody(CommandCall& call)
{
    // LongQuery cannot serve here, because the property number has to be read between the
    // reference and the query.
    SetLongResult(call, 0);
    Reference ref(call);
    if (!ref.next)
        return;
    const int32_t what = GetLongParam(call, ref.next);
    if (CommandErrorPending() || !ref.Usable())
        return;
    SetLongResult(call, ref.First([&](Handle h, const VFormObjectRef& r) { return Ops().GetScrollInfo(h, what, r); }));
}

struct Row {
    int16_t number;
    CommandBody body;
};

// Registration and removal both walk this table, so a new command needs just its entry here.
// MovedPositionsBody stands twice and tells its two commands apart by the call's number.
const Row kRows[] = {
    { kCmdListBoxInsertColumn, InsertColumnBody },
    { kCmdListBoxDeleteColumns, DeleteColumnsBody },
    { kCmdListBoxColumnCount, ColumnCountBody },
    { kCmdListBoxArrays, ArraysBody },
    { kCmdListBoxSetColumnWidth, SetColumnWidthBody },
    { kCmdListBoxGetColumnWidth, GetColumnWidthBody },
    { kCmdListBoxSetRowHeight, SetRowHeightBody },
    { kCmdListBoxGetRowHeight, GetRowHeightBody },
    { kCmdListBoxMovedRow, MovedPositionsBody },
    { kCmdListBoxMovedColumn, MovedPositionsBody },
    { kCmdListBoxGridLines, GridLinesBody },
    { kCmdListBoxGridLineColors, GridLineColorsBody },
    { kCmdListBoxPaneFlags, PaneFlagsBody },
    { kCmdObjectRowAction, ObjectRowActionBody },
    { kCmdListBoxRowSetting, RowSettingBody },
    { kCmdListBoxInsertRow, InsertRowBody },
    { kCmdListBoxDeleteRow, DeleteRowBody },
    { kCmdListBoxRowCount, RowCountBody },
    { kCmdListBoxProperty, PropertyBody },
};

} // namespace

void RegisterListBoxCommands()
{
    for (const Row& row : kRows)
        RegisterCommandBody(row.number, row.body);
}

void UnregisterListBoxCommands()
{
    // A number is released if it still leads to the body in this table; a body registered over it
    // later stays in place.
    for (const Row& row : kRows)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
}
