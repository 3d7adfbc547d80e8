/*
 * Turns the parameters of three language commands into calls on the chart plug-in. For a graph in
 * an area, GraphAreaBody chooses a collector by the kind of the third parameter; the collector
 * fills a GraphLists, whose Build turns the gathered names and values into arrays for one
 * ChartCall. Collectors return an error number and GraphAreaBody raises it, so half-collected
 * lists are not sent. The table command checks its fields and leaves the window to
 * OpenTableGraphWindow. The settings command changes a graph that is already in the area.
 */
#include "language/commands/GraphCommands.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/code/StructureHelpers.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/GraphWindow.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/FieldArrayTransfers.h"
#include "language/runtime/FieldConversion.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr int16_t kPieGraph = 6;
// Applied to the full count before the length byte is stored: a text of 300 characters gives the
// length 80, where narrowing first would give 44.
constexpr uint8_t kLabelLimit = 80;

// RealOf has a case for each of these kinds. A kind added here needs one there too, or its values
// would be charted as 0.
bool NumberKind(uint8_t type) { return type == kLvReal || type == kLvInteger || type == kLvLong; }
bool NumberArrayKind(uint8_t type) { return type == kLvRealArray || type == kLvIntegerArray || type == kLvLongArray; }
// The kinds accepted for the x values. Series are held to fewer: numbers, or dates throughout.
bool LabelArrayKind(uint8_t type)
{
    return NumberArrayKind(type) || type == kLvDateArray || type == kLvStringArray || type == kLvTextArray;
}
bool NumberField(uint8_t type) { return type == kFieldRealValue || type == kFieldIntegerValue || type == kFieldLongValue; }

// A value of any other kind gives 0 and no error, so callers that must refuse a wrong kind test it
// first.
double RealOf(const LanguageValue& v)
{
    switch (v.type) {
    case kLvReal: return v.Real();
    case kLvInteger: return v.Integer();
    case kLvLong: return v.Long();
    default: return 0;
    }
}

// A variable parameter read for the graph: its name and its value (shared with the
// variable; released at the end).
struct GraphVariable {
    // Kept beside the value because ReleaseFetchedValue needs both.
    VariableRef ref;
    LanguageValueRecord value = MakeUndefined();
    bool read = false;
};

// The lists a graph is made of: the x values, the series names and the series'
// values one series after the other (reals, or dates).
class GraphLists {
public:
    // The arrays live until here. A GraphLists therefore has to outlast the Send that uses X,
    // Names and Values, as a ChartCall holds only byte copies of those records.
    ~GraphLists()
    {
        for (GraphVariable& v : fVariables)
            if (v.read)
                ReleaseFetchedValue(v.ref, v.value);
        ClearValue(fX);
        ClearValue(fNames);
        ClearValue(fValues);
    }

    // The variable of operand `op` (null when it is none).
    GraphVariable* Read(const CommandOperand& op)
    {
        if (!IsVariableOperand(op))
            return nullptr;
        GraphVariable v;
        v.ref = OperandVariable(op);
        v.read = GetVariableRefValue(v.ref, v.value);
        if (!v.read)
            return nullptr;
        // Stored only after a successful fetch, so the destructor finds no entry that has nothing
        // to release.
        fVariables.push_back(v);
        return &fVariables.back();
    }

    // Copies the length byte with the characters: a name of 5 characters takes 6 bytes.
    void AddName(ConstStringPtr name) { fNameTexts.emplace_back(name, name + name[0] + 1); }
    void AddName(const std::string& name)
    {
        // One length byte can count to 255, so a longer name keeps its first 255 bytes. An empty
        // name is a single 0 byte.
        std::vector<uint8_t> p(1, uint8_t(std::min<size_t>(name.size(), 255)));
        p.insert(p.end(), name.begin(), name.begin() + p[0]);
        fNameTexts.push_back(p);
    }
    void AddValue(const LanguageValueRecord& v) { fValueRecords.push_back(v); }

    // The x values: a copy of the array (labels cut to 80 characters).
    void SetX(const LanguageValueRecord& array)
    {
        ClearValue(fX);
        // A negative count is treated as an empty array.
        const int32_t n = std::max(0, array.ArrayCount());
        if (array.type == kLvTextArray || array.type == kLvStringArray) {
            DeclareArray(fX, kLvText, n, true, 0, true);
            for (int32_t i = 1; i <= n; ++i) {
                LanguageValueRecord e;
                GetArrayElement(array, i, 0, true, e);
                // Zeroed for each element, so a text without a handle, or an element of some other
                // type, becomes an empty label and does not keep the previous one.
                Str255 text = {};
                if (e.type == kLvText && e.TextHandle() != nullptr) {
                    text[0] = uint8_t(std::min<int32_t>(e.TextCount(), kLabelLimit));
                    std::memcpy(text + 1, *e.TextHandle(), text[0]);
                } else if (e.type == kLvAlpha) {
                    text[0] = std::min<uint8_t>(e.Alpha()[0], kLabelLimit);
                    std::memcpy(text + 1, e.Alpha() + 1, text[0]);
                }
                ClearValue(e);
                LanguageValueRecord label = MakeTextFromPString(text);
                SetArrayElementAt(fX, i, 0, label);
                ClearValue(label);
            }
            return;
        }
        // Dates stay dates and every number kind becomes a real, so an integer 3 reaches the chart
        // as 3.0.
        DeclareArray(fX, array.type == kLvDateArray ? kLvDate : kLvReal, n, true, 0, true);
        for (int32_t i = 1; i <= n; ++i) {
            LanguageValueRecord e;
            GetArrayElement(array, i, 0, false, e);
            const LanguageValueRecord x = array.type == kLvDateArray ? e : MakeReal(RealOf(e));
            SetArrayElementAt(fX, i, 0, x);
            ClearValue(e);
        }
    }
    // One x value with no label: a graph of single values has one group.
    void SetSingleGroup()
    {
        ClearValue(fX);
        DeclareArray(fX, kLvText, 1, true, 0, true);
    }
    int32_t XCount() const { return std::max(0, fX.ArrayCount()); }

    // Also true when x values were given without any series; GraphAreaBody then sends no graph.
    bool Empty() const { return fValueRecords.empty(); }

    // Builds the names and values; `dates` for a date series.
    void Build(bool dates)
    {
        // Called once, after the last AddName and AddValue: later additions would not get into the
        // arrays. Two series over three groups make 2 names and 6 values, the second series
        // starting at value 4.
        DeclareArray(fNames, kLvText, int32_t(fNameTexts.size()), true, 0, true);
        for (size_t i = 0; i < fNameTexts.size(); ++i) {
            LanguageValueRecord name = MakeTextFromPString(fNameTexts[i].data());
            SetArrayElementAt(fNames, int32_t(i + 1), 0, name);
            ClearValue(name);
        }
        // One element type serves the whole array, which is why the collectors refuse to mix dates
        // with numbers.
        DeclareArray(fValues, dates ? kLvDate : kLvReal, int32_t(fValueRecords.size()), true, 0, true);
        for (size_t i = 0; i < fValueRecords.size(); ++i)
            SetArrayElementAt(fValues, int32_t(i + 1), 0, fValueRecords[i]);
    }

    LanguageValueRecord& X() { return fX; }
    LanguageValueRecord& Names() { return fNames; }
    LanguageValueRecord& Values() { return fValues; }

private:
    std::deque<GraphVariable> fVariables; // the variables' places stay as more are read
    std::vector<std::vector<uint8_t>> fNameTexts;
    std::vector<LanguageValueRecord> fValueRecords;
    LanguageValueRecord fX = MakeUndefined(), fNames = MakeUndefined(), fValues = MakeUndefined();
};

// A series array's elements, one per x value (missing ones 0, extra ones left out),
// so that every series has one value per group.
void AddSeries(GraphLists& lists, const LanguageValueRecord& array, bool dates)
{
    const int32_t n = std::max(0, array.ArrayCount());
    // With 3 x values, a series of 7 and 9 is added as 7, 9, 0, and a series of 5 elements gives
    // only its first 3. Without this, the values of the next series would slide into the wrong
    // groups. In a date series the filler is the date 0/0/0.
    for (int32_t i = 1; i <= lists.XCount(); ++i) {
        LanguageValueRecord e = dates ? MakeDate(0, 0, 0) : MakeReal(0);
        if (i <= n) {
            LanguageValueRecord got;
            GetArrayElement(array, i, 0, false, got);
            e = dates ? got : MakeReal(RealOf(got));
        }
        lists.AddValue(e);
    }
}

void NameOf(GraphLists& lists, const GraphVariable& v) { lists.AddName(v.ref.name); }

// The parameters of 169 from the fourth on, in scalar mode.
int16_t CollectScalars(CommandCall& call, GraphLists& lists, GraphVariable& first)
{
    // Parameter 4 decides for the whole graph whether the series are dates; each later parameter
    // must agree with it.
    bool dates = false;
    for (int16_t n = 4; n <= call.count; ++n) {
        GraphVariable* v = lists.Read(call.Param(n));
        if (v == nullptr)
            return kGraphErrNotVariable;
        if (n == 4)
            dates = v->value.type == kLvDate;
        // Holds for parameter 4 as well: when it is not a date it has to be a number.
        if (dates ? v->value.type != kLvDate : !NumberKind(v->value.type))
            return kGraphErrWrongValueKind;
        // With 5 in parameter 3 and 7 in parameter 4, this gives two series, 5 and 7, over one
        // group. When parameter 4 is a date, the first variable adds neither a name nor a value.
        if (n == 4 && !dates) {
            // The first variable is a series of its own.
            NameOf(lists, first);
            lists.AddValue(MakeReal(RealOf(first.value)));
        }
        NameOf(lists, *v);
        lists.AddValue(dates ? v->value : MakeReal(RealOf(v->value)));
    }
    // With three parameters the loop has not run, so the first variable becomes the only series
    // here.
    if (call.count < 4) {
        NameOf(lists, first);
        lists.AddValue(MakeReal(RealOf(first.value)));
    }
    lists.SetSingleGroup();
    lists.Build(dates);
    return 0;
}

int16_t CollectArrays(CommandCall& call, GraphLists& lists, const GraphVariable& first)
{
    // Has to come before the loop, because AddSeries takes the number of values per series from
    // these x values.
    lists.SetX(first.value);
    bool dates = false;
    for (int16_t n = 4; n <= call.count; ++n) {
        // A plain variable among the arrays gives the same error as an operand that is no
        // variable; an array of the wrong kind gives the other one.
        GraphVariable* v = lists.Read(call.Param(n));
        if (v == nullptr || !IsArrayType(v->value.type))
            return kGraphErrNotVariable;
        if (n == 4)
            dates = v->value.type == kLvDateArray;
        if (dates ? v->value.type != kLvDateArray : !NumberArrayKind(v->value.type))
            return kGraphErrWrongValueKind;
        NameOf(lists, *v);
        AddSeries(lists, v->value, dates);
    }
    lists.Build(dates);
    return 0;
}

int16_t TableOfField(const CommandOperand& op)
{
    // A field operand without a table number belongs to the default table, so it matches a field
    // that names that table outright.
    const int16_t table = OperandTable(op);
    return table != 0 ? table : gInterpreterServices.DefaultTable();
}

int16_t CollectFields(CommandCall& call, GraphLists& lists)
{
    const CommandOperand& xOp = call.Param(3);
    const int16_t table = TableOfField(xOp);
    const uint8_t xType = DeclaredFieldType(table, OperandField(xOp));
    if (TableEntryOf(table) == nullptr || xType == kFieldPicture || xType == kFieldBlob || xType == kFieldSubtable)
        return kGraphErrUnusableField;
    // Elements are added in parameter order: element 0 is the x field, element 1 the field of
    // parameter 4, and so on. The loop after the transfer depends on this.
    ACVCritArray transfer(table);
    transfer.AddValueElementForTable(LanguageValueRecord {}, table, OperandField(xOp));
    bool dates = false;
    for (int16_t n = 4; n <= call.count; ++n) {
        const CommandOperand& op = call.Param(n);
        // One transfer reads one table, so a field of any other table is refused, even when its
        // type would do.
        if (!IsFieldOperand(op) || TableOfField(op) != table)
            return kGraphErrOtherTable;
        const uint8_t type = DeclaredFieldType(table, OperandField(op));
        if (n == 4)
            dates = type == kFieldDateValue;
        if (dates ? type != kFieldDateValue : !NumberField(type))
            return kGraphErrWrongFieldKind;
        transfer.AddValueElementForTable(LanguageValueRecord {}, table, OperandField(op));
        // Added in the same pass as the transfer element, which keeps each name in step with its
        // series.
        lists.AddName(FieldName(table, OperandField(op)));
    }
    // The selection is read only after every field has passed its checks.
    if (!SelectionToArrays(transfer, 0, 2000000000, true))
        return kGraphErrUnreadableSelection;
    lists.SetX(transfer.Element(0).value);
    // Starts at 1 because element 0 has already become the x values.
    for (size_t i = 1; i < transfer.Count(); ++i)
        AddSeries(lists, transfer.Element(i).value, dates);
    lists.Build(dates);
    return 0;
}

// The chart area of parameter 1 (a variable holding its reference); 0 and error 59
// when there is none.
int32_t AreaParam(CommandCall& call)
{
    // Accepts a number held in a variable or given directly. Everything else leaves 0, and the
    // callers stop on 0 because the error has already been raised.
    int32_t area = 0;
    LanguageValueRecord v = MakeUndefined();
    if (call.count >= 1 && IsVariableOperand(call.Param(1))) {
        const VariableRef ref = OperandVariable(call.Param(1));
        if (GetVariableRefValue(ref, v) && NumberKind(v.type))
            area = int32_t(RealOf(v));
        ReleaseFetchedValue(ref, v);
    } else if (call.count >= 1 && NumberKind(call.Param(1).type)) {
        area = int32_t(RealOf(call.Param(1)));
    }
    if (area == 0)
        ThrowCommandError(kGraphErrNoArea);
    return area;
}

void GraphAreaBody(CommandCall& call)
{
    const int32_t area = AreaParam(call);
    if (area == 0)
        return;
    // Done before the remaining parameters are read, so a type that cannot be read still leaves
    // the area initialised anew.
    InitGraphArea(area);
    const int16_t type = int16_t(GetLongParam(call, 2));
    if (CommandErrorPending())
        return;
    // The command's type numbers are not the chart's: types 1, 2 and 3 all become chart type 2,
    // with the variants 0, 2 and 1.
    const GraphChartType chart = MapGraphType(type);
    GraphLists lists;
    int16_t error = 0;
    if (call.count >= 3) {
        const CommandOperand& third = call.Param(3);
        // Field number 0 marks a table operand, which is not graphed here.
        if (IsFieldOperand(third) && OperandField(third) > 0) {
            error = CollectFields(call, lists);
        } else if (GraphVariable* first = lists.Read(third)) {
            // The collectors may go on using `first` while they read more variables. A variable of
            // any other kind makes no graph and raises no error.
            if (NumberKind(first->value.type))
                error = CollectScalars(call, lists, *first);
            else if (LabelArrayKind(first->value.type))
                error = CollectArrays(call, lists, *first);
        }
    }
    if (error == 0 && !lists.Empty()) {
        // The cells go in the order the command expects; OpenArrayGraphWindow sends the same
        // command and has to keep the same order.
        const int32_t graph = ChartCall(area)
                                  .Add16(chart.type)
                                  .Add16(2)
                                  .AddValue(lists.X())
                                  .AddValue(lists.Names())
                                  .AddValue(lists.Values())
                                  .Send(kGraphCmdFromArrays);
        // Only a positive answer names a graph that further commands can address.
        if (graph > 0 && chart.variant != 0)
            SendGraphVariant(area, graph, chart.variant);
        if (graph > 0 && type == kPieGraph)
            SendGraphLabels(area, graph);
    }
    // Sent whenever there was no error, even if no graph was made.
    if (error == 0)
        ChartCall(area).Add32(0).Add16(0).Send(kGraphCmdSelect);
    if (error != 0)
        ThrowCommandError(error);
}

void GraphTableBody(CommandCall& call)
{
    // Position of the graph type. With a table in parameter 1 the type is parameter 2, the x field
    // 3 and the y fields start at 4; without one they are 1, 2 and from 3 on.
    int16_t n = 1;
    int16_t table = 0;
    if (call.count >= 1 && IsFieldOperand(call.Param(1)) && OperandField(call.Param(1)) == 0) {
        table = OperandTable(call.Param(1));
        n = 2;
    }
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    if (table < 1 || TableEntryOf(table) == nullptr) {
        ThrowCommandError(kGraphErrNoTable);
        return;
    }
    // A missing type becomes 0, for which OpenTableGraphWindow lets the user choose.
    const int16_t type = call.count >= n ? int16_t(GetLongParam(call, n)) : int16_t(0);
    if (CommandErrorPending())
        return;
    int16_t xField = 0;
    if (call.count >= n + 1) {
        const CommandOperand& x = call.Param(int16_t(n + 1));
        if (!IsFieldOperand(x) || TableOfField(x) != table) {
            ThrowCommandError(kGraphErrOtherTable);
            return;
        }
        xField = OperandField(x);
        const uint8_t kind = DeclaredFieldType(table, xField);
        if (kind == kFieldPicture || kind == kFieldBlob || kind == kFieldSubtable) {
            ThrowCommandError(kGraphErrCannotLabel);
            return;
        }
    }
    // All y fields are checked before the window is opened, so an error here leaves no window
    // behind.
    std::vector<int16_t> yFields;
    for (int16_t i = int16_t(n + 2); i <= call.count; ++i) {
        const CommandOperand& y = call.Param(i);
        if (!IsFieldOperand(y) || TableOfField(y) != table) {
            ThrowCommandError(kGraphErrOtherTable);
            return;
        }
        if (!NumberField(DeclaredFieldType(table, OperandField(y)))) {
            ThrowCommandError(kGraphErrNotNumeric);
            return;
        }
        yFields.push_back(OperandField(y));
    }
    // A type with an x field but no y field is an error. A type alone passes and leads to the
    // creation dialog, just as type 0 does.
    if (type != 0 && yFields.empty() && xField != 0) {
        ThrowCommandError(kGraphErrNoYFields);
        return;
    }
    OpenTableGraphWindow(table, type, xField, yFields, false);
}

// A scale as the chart takes it: the automatic flags of the minimum, maximum and both
// steps, then the four values; both limits 0 leave the range to the chart.
void SendScale(int32_t area, int32_t graph, int32_t command, double minimum, double maximum)
{
    // Limits 0 and 100 send the flags 0, 0, 1, 1 and the values 0, 100, 1, 1. Limits 0 and 0 send
    // 1 for all four flags; the steps are automatic either way.
    const int16_t automatic = minimum == 0 && maximum == 0 ? 1 : 0;
    ChartCall(area)
        .Add32(graph)
        .Add16(automatic)
        .Add16(automatic)
        .Add16(1)
        .Add16(1)
        .AddReal(minimum)
        .AddReal(maximum)
        .AddReal(1)
        .AddReal(1)
        .Send(command);
}

void GraphSettingsBody(CommandCall& call)
{
    const int32_t area = AreaParam(call);
    if (area == 0)
        return;
    // The preset 0 makes a refused call count as no graph, and the command then ends without an
    // error.
    const int32_t graph = ChartCall(area).Add32(-1).Add32(1).Send(kGraphCmdObjectId, 0);
    if (graph <= 0)
        return;
    const double xMin = GetRealParam(call, 2), xMax = GetRealParam(call, 3);
    const double yMin = GetRealParam(call, 4), yMax = GetRealParam(call, 5);
    const bool xProportional = GetBooleanParam(call, 6) != 0;
    // Parameter 7 is read only when parameter 6 is true; otherwise the flag stays off whatever was
    // passed.
    const bool axis = xProportional && GetBooleanParam(call, 7) != 0;
    const int16_t yGrid = GetBooleanParam(call, 8);
    // Parameters 2 to 8 are read before anything is changed, so an error in one of them leaves the
    // graph as it was.
    if (CommandErrorPending())
        return;
    const int32_t type = ChartCall(area).Add32(graph).Send(kGraphCmdGetType, 0);
    // These are the chart's own type numbers, as it has just reported them. A proportional x axis
    // takes type 4 or 5 to XY; the other branch takes XY back to one of the two.
    if ((type == 4 || type == 5) && xProportional) {
        ChartCall(area).Add32(graph).Add16(80).Send(kGraphCmdSetType);
        // The chart reads 80 as the XY type 8 with shared X values.
        if (type == 4 && ChartCall(area).Add32(graph).Send(kGraphCmdGetType, 0) == 8) {
            LanguageValueRecord list = MakeUndefined();
            if (DeclareArray(list, kLvLong, 3, true, 0, true)) {
                // The second option matters on the way back: when it is not 0 the graph returns to
                // type 4, and when it is 0 to type 5.
                const int32_t options[3] = { 1, 1, 0 };
                for (int32_t i = 0; i < 3; ++i) {
                    const LanguageValueRecord e = MakeLong(options[i]);
                    SetArrayElementAt(list, i + 1, 0, e);
                }
            }
            ChartCall(area).Add32(graph).AddValue(list).Send(kGraphCmdSetOptions);
            ClearValue(list);
        }
    } else if (type == 8 && !xProportional) {
        LanguageValueRecord list = MakeUndefined();
        // Declared with no elements, for the chart to fill.
        DeclareArray(list, kLvLong, 0, true, 0, true);
        ChartCall options(area);
        options.Add32(graph).AddValue(list).Send(kGraphCmdGetOptions);
        // The chart may have resized the array: its cell holds it now.
        list = options.ValueCell(2);
        LanguageValueRecord second = MakeLong(0);
        // With fewer than two options `second` stays 0, and the graph becomes type 5.
        if (list.ArrayCount() >= 2)
            GetArrayElement(list, 2, 0, false, second);
        ChartCall(area).Add32(graph).Add16(RealOf(second) == 0 ? 5 : 4).Send(kGraphCmdSetType);
        ClearValue(list);
    }
    SendScale(area, graph, kGraphCmdScale, yMin, yMax);
    // The x limits are sent only for a proportional axis, while the y limits are sent every time.
    if (xProportional)
        SendScale(area, graph, kGraphCmdXScale, xMin, xMax);
    ChartCall(area).Add32(graph).Add16(0).Add16(1).Add16(axis ? 1 : 0).Send(kGraphCmdGridLines);
    ChartCall(area).Add32(graph).Add16(2).Add16(1).Add16(yGrid).Send(kGraphCmdGridLines);
    // Parameter 9 is legend text 1, parameter 10 is text 2, and so on; the loop ends at the first
    // error.
    for (int16_t n = 9; n <= call.count && !CommandErrorPending(); ++n) {
        // Any kind of text the parameter holds, read as a string.
        Str255 legend = {};
        GetStringParam(call, n, legend);
        // Holds the characters without their length byte, since the length goes in a cell of its
        // own. An empty legend is sent with length 0.
        Handle text = TbHandleNew(legend[0]);
        if (text != nullptr && legend[0] > 0)
            std::memcpy(*text, legend + 1, legend[0]);
        const int32_t length = text != nullptr ? TbHandleGetSize(text) : 0;
        ChartCall(area)
            .Add32(graph)
            .Add16(int16_t(n - 8))
            .Add32(text != nullptr ? int32_t(TbHandleTo32(text)) : 0)
            .Add32(length)
            .Send(kGraphCmdLegendText);
        // Disposed of only after Send, because the command was given a reference to the handle and
        // not the characters.
        if (text != nullptr)
            TbHandleDispose(text);
    }
}

} // namespace

void InstallGraphCommands()
{
    // The bodies are local to this source, so this registration is what makes them reachable by
    // command number.
    RegisterCommandBody(kCmdGraphArea, GraphAreaBody);
    RegisterCommandBody(kCmdGraphTable, GraphTableBody);
    RegisterCommandBody(kCmdGraphSettings, GraphSettingsBody);
}
