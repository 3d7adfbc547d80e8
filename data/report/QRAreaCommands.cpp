/*
 * Binds the report commands 735 to 776 and 790 to 798, and a group of plugin selectors, to report
 * areas. A command body reads its parameters, finds its area by the reference in parameter 1,
 * checks the ranges and then calls the area, which holds the report itself. Failures are raised as
 * a pending command error, so bodies test for one after reading and before changing the area.
 * Selector services do the same work from a parameter block, find the area through a small tagged
 * handle and answer with an error code in the block. Nothing is reachable until the two register
 * functions at the end have walked the tables of numbers and functions.
 */
#include "data/report/QRAreaCommands.h"

#include "data/report/QRArea.h"
#include "data/report/QRDataRef.h"
#include "framework/memory/LastError.h"
#include "data/report/QRDialog.h"
#include "data/report/QROutput.h"
#include "data/report/QRPackage.h"
#include "framework/core/VEngine.h"
#include "language/code/CodeWords.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/VariableRefs.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- parameters

std::string TextParam(CommandCall& call, int16_t n)
{
    // Parameters count from 1 but the array from 0. A missing or null parameter reads as empty
    // text with no error, so a caller that must tell omitted from empty has to look at call.count
    // itself.
    if (n > call.count || call.params[n - 1] == nullptr)
        return {};
    const uint8_t type = call.Param(n).type;
    if (type == kLvText || type == kLvFixedString) {
        // The handle obtained here belongs to this function: its bytes are copied into the string
        // and it is disposed at once.
        Handle h = GetTextParamHandle(call, n);
        std::string text;
        if (h) {
            text.assign(*h, *h + TbHandleGetSize(h));
            TbHandleDispose(h);
        }
        return text;
    }
    // A length-prefixed string: byte 0 is the length and the text starts at byte 1. The zero fill
    // makes the result empty if nothing is written.
    uint8_t p[256] = {};
    GetStringParam(call, n, p);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Writes text to parameter n and does nothing when the call has fewer parameters, so optional
// outputs need no test by the caller.
void SetTextOut(CommandCall& call, int16_t n, const std::string& text)
{
    if (n > call.count)
        return;
    // One length byte can count to 255, so text of 255 bytes still goes out as a short string and
    // text of 256 bytes takes the pointer and size route.
    if (text.size() <= 255) {
        uint8_t p[256];
        p[0] = uint8_t(text.size());
        std::memcpy(p + 1, text.data(), text.size());
        SetStringOutParam(call, n, p);
    } else {
        SetTextVarParamFromBytes(call, n, text.data(), int32_t(text.size()));
    }
}

// Raises the error and returns false, so that a bool check can end in one statement. Void bodies
// call it and must still return themselves.
bool Fail(int16_t error)
{
    ThrowCommandError(error);
    return false;
}

// The area of parameter 1, or null with 9850 raised.
CQR_BuilderPlugin* AreaOf(CommandCall& call)
{
    // A pending error means the reference could not be read. Leaving here keeps that error from
    // being followed by a second one about the area.
    const int32_t reference = GetLongParam(call, 1);
    if (CommandErrorPending())
        return nullptr;
    CQR_BuilderPlugin* area = CQuickReportPackage::FindArea(uint32_t(reference));
    if (!area) {
        // The user is told which command was given no live area.
        uint8_t name[256];
        CommandName(call.number, name);
        ThrowCommandErrorWithText(kQRErrArea, std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    }
    return area;
}

bool IsCross(const CQR_BuilderPlugin& a) { return a.GetReportKind() == CQR_Document::kCrossTable; }

// A 1-based column of parameter n, 0-based in *out; 9852 when out of range.
bool ColumnParam(CommandCall& call, CQR_BuilderPlugin& a, int16_t n, int32_t* out)
{
    // On failure *out keeps its old value and an error is pending, so the caller only has to
    // return. With 5 columns, 5 gives index 4, while 0 and 6 are refused.
    const int32_t col = GetLongParam(call, n);
    if (CommandErrorPending())
        return false;
    if (col < 1 || col > a.GetColumnCount())
        return Fail(kQRErrArea + 2);
    *out = col - 1;
    return true;
}

// The style lines of 759, 760, 797 and 798.
bool StyleLineValid(const CQR_BuilderPlugin& a, int32_t line)
{
    if (IsCross(a))
        return line == -4 || line == -5 || (line >= 1 && line <= 3);
    return (line >= -5 && line <= -1) || (line >= 1 && line <= a.GetSortCount());
}

// The cell line of 767 and 768 (0-based among the total lines), -1 when invalid.
int32_t CellLine(const CQR_BuilderPlugin& a, int32_t line)
{
    if (IsCross(a))
        return line >= 1 && line <= 3 ? line - 1 : -1;
    const int32_t sorts = a.GetSortCount();
    if (line == -3)
        return sorts;
    return line >= 1 && line <= sorts + 1 ? line - 1 : -1;
}

// Lines of 763 and 769: not 0, at least -3, at most the sort count.
bool HiddenLineValid(const CQR_BuilderPlugin& a, int32_t line)
{
    return line != 0 && line >= -3 && line <= a.GetSortCount();
}

// Colours cross as 0x00RRGGBB and are kept with the outer bytes exchanged.
int32_t SwapColour(int32_t c)
{
    // Negative values such as -1 are markers, not colours, and pass through unchanged. For a
    // colour, 0x00112233 becomes 0x00332211, and a second call restores it, which is why setters
    // and getters share this function.
    if (c < 0)
        return c;
    return (c & 0xFF00) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
}

// Turns the language's 1, 2 and 3 into the stored codes, with 0 for anything else.
// JustificationOut is the inverse, so both switches have to change together.
int16_t JustificationIn(int32_t value)
{
    switch (value) {
    case 1: return 10;
    case 2: return 11;
    case 3: return 9;
    default: return 0;
    }
}

// A stored code other than these three reads back as 0, the value that JustificationIn also uses
// for whatever it does not know.
int32_t JustificationOut(int16_t stored)
{
    switch (stored) {
    case 10: return 1;
    case 11: return 2;
    case 9: return 3;
    default: return 0;
    }
}

// Command 745 accepts destination 3 only while a plugin with this id is loaded.
bool SpreadsheetPluginLoaded()
{
    for (const LoadedPlugin& p : LoadedPlugins())
        if (p.id == 13000)
            return true;
    return false;
}

// ---- bodies

void NewAreaBody(CommandCall& call)
{
    auto* area = new CQR_BuilderPlugin(true, 1);
    // A zero reference counts as a failed creation, since the caller could never name the area
    // again. The area is deleted and the command returns 0.
    if (area->Reference() == 0) {
        delete area;
        SetLongResult(call, 0);
        return;
    }
    // No pointer is kept here. The caller holds only the reference, and later commands turn it
    // back into the area through AreaOf.
    SetLongResult(call, int32_t(area->Reference()));
}

void CellTextBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const std::string text = TextParam(call, 2);
    if (call.number == 736)
        a->SetCellText(0, 1, text);
    else
        a->SetCellText(1, 0, text);
}

void CrossSourceBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    // Commands 737, 740 and 741 select sources 0, 1 and 2.
    const int32_t which = call.number == 737 ? 0 : call.number == 740 ? 1 : 2;
    const std::string text = TextParam(call, 2);
    // Empty text, which is also what a missing parameter gives, leaves the present source in
    // place.
    if (!text.empty())
        a->SetCrossSource(which, text);
}

void SetKindBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const int32_t kind = GetLongParam(call, 2);
    // The language numbers the kinds 1 and 2 while the area keeps 0 and 1. KindBody adds the 1
    // back.
    if (kind != 1 && kind != 2) {
        Fail(kQRErrArea + 2);
        return;
    }
    a->SetReportKind(kind - 1);
}

void CrossTotalsBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const int32_t bits = GetLongParam(call, 2);
    // Six option bits fit in 0 to 63, and 0 clears them all.
    if (bits < 0 || bits > 63) {
        Fail(kQRErrArea + 2);
        return;
    }
    // Commands 742, 743 and 744 give cells 0, 1 and 2 of the third column, so their numbers must
    // stay consecutive.
    a->SetColumnCellOption(2, call.number - 742, uint8_t(bits));
}

void SetDestinationBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const int32_t destination = GetLongParam(call, 2);
    // The destination is checked before an output is built, so a refused call leaves the area's
    // present output alone.
    if (destination < 1 || destination > 5 || (destination == 3 && !SpreadsheetPluginLoaded())) {
        Fail(kQRErrArea + 2);
        return;
    }
    const bool hasPath = call.count >= 3;
    // A star operand is not read as text and gives an empty path. Only the printer case looks at
    // it again.
    const std::string path = hasPath && !IsStarParam(call, 3) ? TextParam(call, 3) : std::string();
    CQR_Document& d = a->Document();
    std::unique_ptr<CQR_Output> output;
    switch (destination) {
    case 1: {
        // The star counts both as an operand and as the text "*". Without a third parameter quiet
        // stays false, so the last constructor argument is true.
        const bool quiet = hasPath && (IsStarParam(call, 3) || path == "*");
        output = std::make_unique<CQR_Printer_Output>(&d, false, !quiet);
        break;
    }
    case 2: output = std::make_unique<CQR_FileOutput>(&d, path); break;
    case 3: output = std::make_unique<CQR_GridbookOutput>(&d); break;
    case 4: output = std::make_unique<CQR_Graph_Output>(&d); break;
    default: output = std::make_unique<CQR_HTML_Output>(&d, path); break;
    }
    // The area takes ownership of the output. It is kept for later runs, as RunBody names no
    // destination of its own.
    a->SetOutput(std::move(output));
}

void RunBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    // The outcome of the run is reported through SetOK; this body raises no error for a run that
    // returns false.
    SetOK(a->RunReport());
}

void DropColumnBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    // Without an area the result is 0 and the error from AreaOf is already pending.
    SetLongResult(call, a ? a->GetDropColumn() : 0);
}

void InsertColumnBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const int32_t col = GetLongParam(call, 2);
    const std::string text = TextParam(call, 3);
    if (CommandErrorPending())
        return;
    // A column needs some text to show, so empty or missing text raises 9853 and nothing is
    // inserted.
    if (text.empty()) {
        Fail(kQRErrArea + 3);
        return;
    }
    // Numbers below 1 insert at the front: -3, 0 and 1 all give index 0. There is no upper check
    // here; a number past the last column is passed on as it is.
    a->InsertColumn(std::max(col, int32_t(1)) - 1, text);
}

void DeleteColumnBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    int32_t col = 0;
    if (!a || !ColumnParam(call, *a, 2, &col))
        return;
    // The first three columns of a cross table carry its structure, so column numbers 1 to 3
    // cannot be deleted there.
    if (IsCross(*a) && col < 3) {
        Fail(kQRErrArea + 2);
        return;
    }
    a->DeleteColumn(col);
}

void SetOutputTextBody(CommandCall& call)
{
    if (CQR_BuilderPlugin* a = AreaOf(call))
        a->SetOutputText(TextParam(call, 2));
}

void GetOutputTextBody(CommandCall& call)
{
    if (CQR_BuilderPlugin* a = AreaOf(call))
        SetTextOut(call, 2, a->GetOutputText());
}

// The numbers of an array variable (parameter n), or false with the error raised.
bool NumberArray(CommandCall& call, int16_t n, std::vector<int32_t>& out, int16_t error)
{
    // The operand has to be a variable, because the array is fetched through a variable reference.
    // Values are appended to out, so callers pass an empty vector.
    if (n > call.count || call.params[n - 1] == nullptr || !IsVariableOperand(call.Param(n)))
        return Fail(error);
    VariableRef ref = OperandVariable(call.Param(n));
    // With both indexes at -1 the reference means the whole array instead of one element.
    ref.elementIndex = -1;
    ref.secondIndex = -1;
    LanguageValueRecord shared;
    GetVariableRefValue(ref, shared);
    const uint8_t type = shared.type;
    const bool numeric = type == kLvRealArray || type == kLvLongArray || type == kLvIntegerArray;
    if (numeric) {
        const int32_t count = shared.ArrayCount();
        // Elements are read from 1, so element zero is not part of the list. Reals are cut towards
        // zero: 2.9 becomes 2 and -2.9 becomes -2.
        for (int32_t i = 1; i <= count; ++i) {
            LanguageValueRecord e;
            GetArrayElement(shared, i, -1, false, e);
            out.push_back(e.type == kLvReal ? int32_t(e.Real()) : e.type == kLvInteger ? e.Integer() : e.Long());
        }
    }
    // The fetched value is released whether or not its type fitted, and before the error for a
    // wrong type is raised.
    ReleaseFetchedValue(ref, shared);
    return numeric || Fail(error);
}

void SetSortsBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    std::vector<int32_t> columns, orders;
    if (!NumberArray(call, 2, columns, kQRErrArea + 2))
        return;
    // A report takes at most 30 sort columns; an empty array passes and clears the sorts.
    if (columns.size() > 30) {
        Fail(kQRErrArea + 2);
        return;
    }
    const bool withOrders = call.count >= 3;
    if (withOrders && !NumberArray(call, 3, orders, kQRErrArea + 3))
        return;
    // Arrays of different lengths end the command without an error and leave the present sorts as
    // they were.
    if (withOrders && orders.size() != columns.size())
        return;
    std::vector<int16_t> sorts;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int32_t c = std::abs(columns[i]);
        if (c < 1 || c > a->GetColumnCount()) {
            Fail(kQRErrArea + 2);
            return;
        }
        // With an orders array only its signs count, otherwise the sign of the column number does.
        // Columns 3 and -1 alone give sorts 3 and -1; with orders -1 and 1 they give -3 and 1.
        const bool descending = withOrders ? orders[i] < 0 : columns[i] < 0;
        // The document numbers its sort entries from 1, negative for descending.
        sorts.push_back(int16_t(descending ? -c : c));
    }
    // The new list is set only after every entry has passed, so one bad column leaves the old
    // sorts whole.
    a->SetSorts(sorts);
}

// Builds a new long array and assigns it to the variable, replacing what was there. An omitted
// parameter is skipped, so command 753 may be called without the orders.
void StoreNumberArray(CommandCall& call, int16_t n, const std::vector<int32_t>& values)
{
    if (n > call.count || call.params[n - 1] == nullptr)
        return;
    LanguageValueRecord array = MakeUndefined();
    if (!DeclareArray(array, kLvLong, int32_t(values.size()), true, 0, true)) {
        ThrowCommandError(kErrArrayMemory);
        return;
    }
    // The array's elements count from 1 and the vector's from 0, hence the shift by one.
    for (size_t i = 0; i < values.size(); ++i)
        SetArrayElementAt(array, int32_t(i + 1), -1, MakeLong(values[i]));
    SetVariableFromOperand(call.Param(n), array);
}

void GetSortsBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    std::vector<int32_t> columns, orders;
    // Splits each signed entry into the two arrays that command 752 takes: -3 becomes column 3
    // with order -1, and 3 becomes column 3 with order 1.
    for (int16_t s : a->GetSortArray()) {
        columns.push_back(std::abs(int32_t(s)));
        orders.push_back(s < 0 ? -1 : 1);
    }
    StoreNumberArray(call, 2, columns);
    StoreNumberArray(call, 3, orders);
}

void DeleteAreaBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    // Only an offscreen area may be deleted by command; any other raises 9851 and stays.
    if (!a->IsOffscreen()) {
        Fail(kQRErrArea + 1);
        return;
    }
    delete a;
}

void KindBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    SetLongResult(call, a ? a->GetReportKind() + 1 : 0);
}

// The inverse of the switch in SetDestinationBody, so a new destination has to be added to both. A
// kind that is not listed reads as 0.
int32_t LanguageDestination(int32_t kind)
{
    switch (kind) {
    case kQROutputPrinter: return 1;
    case kQROutputFile: return 2;
    case kQROutputGridbook: return 3;
    case kQROutputGraph: return 4;
    case kQROutputHTML: return 5;
    default: return 0;
    }
}

void GetDestinationBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const int32_t kind = a->GetOutputKind();
    SetLongOutParam(call, 2, LanguageDestination(kind));
    // Only these two outputs carry a path. For the others parameter 3 is left untouched, not
    // emptied.
    if (call.count >= 3 && (kind == kQROutputFile || kind == kQROutputHTML))
        SetTextOut(call, 3, a->GetOutputPath());
}

void SetTableBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const int32_t table = GetLongParam(call, 2);
    // Without an engine there are no tables to count, so every number is refused; the test also
    // guards the call after it.
    if (table < 1 || !gEngine || table > gEngine->CountTables(false)) {
        Fail(kQRErrArea + 2);
        return;
    }
    a->SetReportTable(int16_t(table));
}

void GetTableBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    SetLongResult(call, a ? a->GetReportTable() : 0);
}

// Parameter n in lo..hi, else the error of its number.
bool RangedParam(CommandCall& call, int16_t n, int32_t lo, int32_t hi, int32_t* out)
{
    *out = GetLongParam(call, n);
    // The value is already in *out when the checks run, so callers may use it only after a true
    // result.
    if (CommandErrorPending())
        return false;
    if (*out < lo || *out > hi)
        return Fail(int16_t(kQRErrArea + n));
    return true;
}

// 759, 760, 797 and 798: the area, its column (parameter 2) and a style line (3).
bool CellLineTarget(CommandCall& call, CQR_BuilderPlugin*& a, int32_t* col, int32_t* line)
{
    a = AreaOf(call);
    // The checks stop at the first failure, so column and line are never tested without an area
    // and one bad parameter raises one error.
    if (!a || !ColumnParam(call, *a, 2, col))
        return false;
    *line = GetLongParam(call, 3);
    if (CommandErrorPending())
        return false;
    if (!StyleLineValid(*a, *line))
        return Fail(kQRErrArea + 3);
    return true;
}

// 759 and 760: the checks of column, line and attribute; the cell's style.
bool StyleTarget(CommandCall& call, CQR_BuilderPlugin*& a, int32_t* col, int32_t* line, int32_t* attribute)
{
    // A cell without a style gives false with no error raised: the setter then does nothing and
    // the getter keeps its result of -1.
    return CellLineTarget(call, a, col, line) && RangedParam(call, 4, 1, 9, attribute)
        && a->GetLineStyle(*col, *line) != nullptr;
}

void SetTextPropertyBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = nullptr;
    int32_t col = 0, line = 0, attribute = 0;
    if (!StyleTarget(call, a, &col, &line, &attribute))
        return;
    const int32_t value = GetLongParam(call, 5);
    if (CommandErrorPending())
        return;
    // A copy is changed and written back whole, so the attributes not named by this call keep
    // their values.
    CQR_FontInfo style = *a->GetLineStyle(col, line);
    switch (attribute) {
    case 1:
        style.font = int16_t(value);
        // The name has to follow the number, or the style would hold a font number and the name of
        // another font.
        style.name = ReportFontName(style.font);
        break;
    case 2: style.size = int16_t(value); break;
    case 3:
    case 4:
    case 5: {
        // Attributes 3, 4 and 5 are bits 1, 2 and 4. Switching attribute 4 on in style 5 gives 7,
        // and switching it off again gives 5.
        const uint8_t bit = uint8_t(1 << (attribute - 3));
        style.style = value ? uint8_t(style.style | bit) : uint8_t(style.style & ~bit);
        break;
    }
    case 6: style.textColor = SwapColour(value); break;
    case 7:
        // A bad justification is told, and stored as the automatic one.
        if (value < 0 || value > 3)
            ThrowCommandError(kQRErrArea + 5);
        style.justification = JustificationIn(value);
        break;
    case 8: style.backColor = SwapColour(value); break;
    // Anything below -1 is stored as -1, which SwapColour would leave alone as well.
    default: style.thirdColor = value < -1 ? -1 : SwapColour(value); break;
    }
    a->SetLineStyle(col, line, style);
}

void GetTextPropertyBody(CommandCall& call)
{
    // Set first, so that each early return below answers -1.
    SetLongResult(call, -1);
    CQR_BuilderPlugin* a = nullptr;
    int32_t col = 0, line = 0, attribute = 0;
    if (!StyleTarget(call, a, &col, &line, &attribute))
        return;
    const CQR_FontInfo& s = *a->GetLineStyle(col, line);
    int32_t value = 0;
    switch (attribute) {
    case 1: value = s.font; break;
    case 2: value = s.size; break;
    case 3:
    case 4:
    // Reads back the single bit that the setter writes: for style 6, attribute 3 gives 0 and
    // attribute 4 gives 1.
    case 5: value = (s.style >> (attribute - 3)) & 1; break;
    case 6: value = SwapColour(s.textColor); break;
    case 7: value = JustificationOut(s.justification); break;
    case 8: value = SwapColour(s.backColor); break;
    default: value = SwapColour(s.thirdColor); break;
    }
    SetLongResult(call, value);
}

// Break levels count from 1 to the number of sorts, so a report without sorts refuses every level.
bool LevelParam(CommandCall& call, CQR_BuilderPlugin& a, int32_t* level)
{
    *level = GetLongParam(call, 2);
    if (CommandErrorPending())
        return false;
    if (*level < 1 || *level > a.GetSortCount())
        return Fail(kQRErrArea + 2);
    return true;
}

void SetBreakSpacingBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    int32_t level = 0;
    if (!a || !LevelParam(call, *a, &level))
        return;
    const int32_t value = GetLongParam(call, 3);
    // The spacing is kept in 16 bits. 40000 is held at 32767, where a plain cast would turn it
    // into a negative number.
    if (!CommandErrorPending())
        a->SetBreakSpacing(level, int16_t(std::clamp<int32_t>(value, -32768, 32767)));
}

void GetBreakSpacingBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    int32_t level = 0;
    if (!a || !LevelParam(call, *a, &level))
        return;
    SetLongOutParam(call, 3, a->GetBreakSpacing(level));
}

void SetLineHiddenBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const int32_t line = GetLongParam(call, 2);
    const int32_t flag = GetLongParam(call, 3);
    if (CommandErrorPending())
        return;
    if (!HiddenLineValid(*a, line)) {
        Fail(kQRErrArea + 2);
        return;
    }
    // The line is hidden or shown across all columns at once; any flag other than 0 hides it.
    a->SetLineOptionAllColumns(line, flag != 0);
}

void ColumnCountBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    SetLongResult(call, a ? a->GetColumnCount() : 0);
}

void SetColumnBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    int32_t col = 0;
    if (!a || !ColumnParam(call, *a, 2, &col))
        return;
    const std::string title = TextParam(call, 3);
    std::string object;
    // A field operand is bound by its table and field numbers. Anything else is read as text and
    // waits in object until the remaining parameters have been read.
    if (call.count >= 4 && call.params[3] && IsFieldOperand(call.Param(4))) {
        a->AddFieldToColumn(col, OperandTable(call.Param(4)), OperandField(call.Param(4)));
    } else {
        object = TextParam(call, 4);
    }
    const int32_t hidden = GetLongParam(call, 5);
    const int32_t size = GetLongParam(call, 6);
    const int32_t repeat = GetLongParam(call, 7);
    const std::string format = TextParam(call, 8);
    if (CommandErrorPending())
        return;
    a->SetColumnString(col, title);
    // object is empty after a field operand, and setting it would undo the field bound above.
    // Empty text given by the caller leaves the column's object alone too.
    if (!object.empty())
        a->SetColumnObject(col, object);
    a->SetColumnHidden(col, hidden != 0);
    // Every negative width is stored as the one value -1.
    a->SetColumnWidth(col, size < 0 ? -1 : size);
    a->SetColumnFlag(col, repeat != 0);
    a->SetColumnFormat(col, format);
    // One refresh after all the setters shows the column in its final state.
    a->Refresh();
}

void GetColumnBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    int32_t col = 0;
    if (!a || !ColumnParam(call, *a, 2, &col))
        return;
    // The outputs follow the parameter order of command 765, so values read here can be passed
    // back there.
    SetTextOut(call, 3, a->GetColumnTitle(col));
    SetTextOut(call, 4, a->GetColumnObject(col));
    SetLongOutParam(call, 5, a->GetColumnHidden(col) ? 1 : 0);
    SetLongOutParam(call, 6, a->GetColumnWidth(col));
    SetLongOutParam(call, 7, a->GetColumnFlag(col) ? 1 : 0);
    SetTextOut(call, 8, a->GetColumnFormat(col));
}

void GetTotalsBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    int32_t col = 0;
    if (!a || !ColumnParam(call, *a, 2, &col))
        return;
    const int32_t cell = CellLine(*a, GetLongParam(call, 3));
    // Tested before cell, so that an unreadable line parameter is not also reported as a bad line.
    if (CommandErrorPending())
        return;
    if (cell < 0) {
        Fail(kQRErrArea + 3);
        return;
    }
    SetLongOutParam(call, 4, a->GetCellOperators(col, cell));
    SetTextOut(call, 5, a->GetCellText(col, cell));
}

// A cell of a total line: a text value becomes its text; a number its operators, the
// text emptied.
void SetCellBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    int32_t col = 0;
    if (!a || !ColumnParam(call, *a, 2, &col))
        return;
    const int32_t cell = CellLine(*a, GetLongParam(call, 3));
    if (CommandErrorPending())
        return;
    if (cell < 0) {
        Fail(kQRErrArea + 3);
        return;
    }
    // The value's own type decides between text and operators. A missing value counts as undefined
    // and takes the numeric path below.
    const uint8_t type = call.count >= 4 && call.params[3] ? call.Param(4).type : uint8_t(kLvUndefined);
    if (type == kLvText || type == kLvFixedString || type == kLvAlpha) {
        a->SetCellText(col, cell, TextParam(call, 4));
        return;
    }
    const int32_t operators = GetLongParam(call, 4);
    if (CommandErrorPending())
        return;
    a->SetCellText(col, cell, std::string());
    a->SetColumnCellOption(col, cell, uint8_t(operators));
}

// The command method of an area, or with area 0 the package's.
void SetCommandTextBody(CommandCall& call)
{
    // Reference 0 is a valid choice here, so it is read and tested before AreaOf, which then reads
    // the same parameter again.
    const int32_t reference = GetLongParam(call, 1);
    const std::string text = TextParam(call, 2);
    if (CommandErrorPending())
        return;
    if (reference == 0) {
        // Ensure provides the package object, so the name can be set before any area exists.
        CQuickReportPackage::Ensure().SetName(text);
        return;
    }
    if (CQR_BuilderPlugin* a = AreaOf(call))
        a->SetName(text);
}

void LineHiddenBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const int32_t line = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    if (!HiddenLineValid(*a, line)) {
        Fail(kQRErrArea + 2);
        return;
    }
    SetLongResult(call, a->GetLineHidden(line) ? 1 : 0);
}

bool BandParam(CommandCall& call, bool* footer)
{
    const int32_t band = GetLongParam(call, 2);
    if (CommandErrorPending())
        return false;
    // Band 1 is the header and band 2 the footer; *footer is written only when the number is
    // valid.
    if (band != 1 && band != 2)
        return Fail(kQRErrArea + 2);
    *footer = band == 2;
    return true;
}

void SetHeaderFooterBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    bool footer = false;
    if (!a || !BandParam(call, &footer))
        return;
    // All texts and the height are read before the first setter runs, so a bad one among them
    // leaves the band unchanged.
    const std::string left = TextParam(call, 3), centre = TextParam(call, 4), right = TextParam(call, 5);
    const int32_t height = GetLongParam(call, 6);
    if (CommandErrorPending())
        return;
    a->SetHeaderFooterText(footer, 0, left);
    a->SetHeaderFooterText(footer, 1, centre);
    a->SetHeaderFooterText(footer, 2, right);
    // Negative heights become 0, and larger ones stop at the 16-bit limit.
    a->SetHeaderFooterHeight(footer, int16_t(std::clamp<int32_t>(height, 0, 32767)));
    // Without a seventh parameter the band keeps its present picture.
    if (call.count >= 7 && call.params[6]) {
        LanguageValueRecord value;
        Handle picture = GetPictureParamHandle(call, 7, value);
        // Alignment counts from 1 in the language and from 0 in the area. The preset 1 makes an
        // omitted alignment 0.
        int32_t alignment = 1;
        GetOptionalLongParam(call, 8, &alignment);
        if (!CommandErrorPending())
            a->SetHeaderFooterPicture(footer, alignment - 1, picture);
        // The value record holds what was fetched for the picture, so it is cleared on the error
        // path as well and only after the area has used the handle.
        ClearValue(value);
    }
}

void GetHeaderFooterBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    bool footer = false;
    if (!a || !BandParam(call, &footer))
        return;
    // Parts 0, 1 and 2 are left, centre and right and go to parameters 3, 4 and 5.
    for (int16_t part = 0; part < 3; ++part)
        SetTextOut(call, int16_t(3 + part), a->GetHeaderFooterText(footer, part));
    SetLongOutParam(call, 6, a->GetHeaderFooterHeight(footer));
    int32_t alignment = 0;
    Handle picture = a->GetHeaderFooterPicture(footer, &alignment);
    if (call.count >= 7) {
        // A band without a picture answers with an empty handle instead of null.
        if (!picture)
            picture = TbHandleNew(0);
        SetPictureParamHandle(call, 7, picture);
        // SetPictureParamHandle takes the handle over, so the pointer is cleared to keep the
        // disposal below from freeing it again. That disposal serves calls with fewer than seven
        // parameters.
        picture = nullptr;
    }
    if (picture)
        TbHandleDispose(picture);
    if (call.count >= 8)
        SetLongOutParam(call, 8, alignment + 1);
}

bool PropertyParam(CommandCall& call, int32_t* property)
{
    *property = GetLongParam(call, 2);
    if (CommandErrorPending())
        return false;
    if (*property != 1 && *property != 2)
        return Fail(kQRErrArea + 2);
    return true;
}

void SetAreaPropertyBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    int32_t property = 0;
    if (!a || !PropertyParam(call, &property))
        return;
    const int32_t value = GetLongParam(call, 3);
    if (!CommandErrorPending())
        a->SetAreaProperty(property, value);
}

void GetAreaPropertyBody(CommandCall& call)
{
    SetLongResult(call, -1);
    CQR_BuilderPlugin* a = AreaOf(call);
    int32_t property = 0;
    if (!a || !PropertyParam(call, &property))
        return;
    SetLongResult(call, a->GetAreaProperty(property));
}

void ToBlobBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    // SaveDocument writes into this empty handle. On failure it is disposed here; on success it
    // goes to SetBlobParamHandle and must not be touched afterwards.
    Handle h = TbHandleNew(0);
    if (!h) {
        ThrowCommandError(kErrArrayMemory);
        return;
    }
    if (!a->SaveDocument(h)) {
        TbHandleDispose(h);
        Fail(kQRErrArea + 2);
        return;
    }
    SetBlobParamHandle(call, 2, h);
}

void FromBlobBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    LanguageValueRecord value;
    Handle blob = GetBlobParamHandle(call, 2, value);
    // A blob given as a value (an expression) is read where it is.
    if (!blob && call.count >= 2 && call.params[1] && call.Param(2).type == kLvBlob && !IsVariableOperand(call.Param(2)))
        blob = call.Param(2).DataHandle();
    // A pending error ends the test first, so no second error is raised. An empty blob is refused
    // without trying to load it.
    if (!CommandErrorPending() && (!blob || TbHandleGetSize(blob) == 0 || !a->LoadDocument(blob)))
        Fail(kQRErrArea + 2);
    // Runs on success and failure alike, and only after loading, because the blob may live in this
    // record.
    ClearValue(value);
}

void FindColumnBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a) {
        SetLongResult(call, -1);
        return;
    }
    const std::string text = TextParam(call, 2);
    int32_t found = -1;
    // Searches from the last column back, so duplicates give the highest number: matches in
    // columns 2 and 4 return 4. The comparison is exact, and no match returns -1.
    for (int32_t c = a->GetColumnCount() - 1; c >= 0 && found < 0; --c)
        if (a->GetColumnObject(c) == text)
            found = c + 1;
    SetLongResult(call, found);
}

void ExecuteCommandBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const int32_t command = GetLongParam(call, 2);
    // A command that the area does not carry out is reported as a bad parameter, 9852.
    if (!CommandErrorPending() && !a->ExecuteCommand(command))
        Fail(kQRErrArea + 2);
}

void CommandStateBody(CommandCall& call)
{
    SetLongResult(call, 0);
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const int32_t command = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    // Only numbers from 0 to 3006 may be queried. The result was set to 0 beforehand, so a refused
    // number answers 0 along with the error.
    if (command < 0 || command > 3006) {
        Fail(kQRErrArea + 2);
        return;
    }
    SetLongResult(call, a->GetCommandState(command));
    if (call.count >= 3)
        SetTextOut(call, 3, a->GetCommandText(command));
}

void GetSelectionBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    int32_t bounds[4];
    a->GetSelection(bounds);
    SetLongOutParam(call, 2, bounds[0]);
    SetLongOutParam(call, 3, bounds[1]);
    // The last two bounds go out as a pair: a call with only four parameters gets neither.
    if (call.count >= 5) {
        SetLongOutParam(call, 4, bounds[2]);
        SetLongOutParam(call, 5, bounds[3]);
    }
}

void SetSelectionBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    if (!a)
        return;
    const int32_t left = GetLongParam(call, 2), top = GetLongParam(call, 3);
    // Omitted ends fall back to the start, so 2 and 3 alone select from 2, 3 to 2, 3.
    int32_t right = left, bottom = top;
    GetOptionalLongParam(call, 4, &right);
    GetOptionalLongParam(call, 5, &bottom);
    if (!CommandErrorPending())
        a->SetSelection(left, top, right, bottom);
}

bool PartParam(CommandCall& call, int32_t* part)
{
    *part = GetLongParam(call, 2);
    if (CommandErrorPending())
        return false;
    // Parts count from 1 up to and including kParts.
    if (*part < 1 || *part > CQR_BuilderPlugin::kParts)
        return Fail(kQRErrArea + 2);
    return true;
}

void PartVisibleBody(CommandCall& call)
{
    // The answer is 1 or 0 for a valid part and -1 when the area or the part is refused.
    SetLongResult(call, -1);
    CQR_BuilderPlugin* a = AreaOf(call);
    int32_t part = 0;
    if (a && PartParam(call, &part))
        SetLongResult(call, a->GetPartVisible(part) ? 1 : 0);
}

void SetPartVisibleBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = AreaOf(call);
    int32_t part = 0;
    if (!a || !PartParam(call, &part))
        return;
    const int32_t flag = GetLongParam(call, 3);
    if (!CommandErrorPending())
        a->SetPartVisible(part, flag != 0);
}

void SetBordersBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = nullptr;
    int32_t col = 0, line = 0, sides = 0, thickness = 0;
    // sides is a mask of six bits, so one call can set several borders: 5 sets sides 1 and 4.
    // Thickness 0 is allowed.
    if (!CellLineTarget(call, a, &col, &line) || !RangedParam(call, 4, 1, 63, &sides)
        || !RangedParam(call, 5, 0, 4, &thickness))
        return;
    // An omitted colour is passed on as -2. SwapColour would leave that value unchanged, as it
    // does any negative one.
    int32_t colour = -2;
    if (GetOptionalLongParam(call, 6, &colour))
        colour = SwapColour(colour);
    if (!CommandErrorPending())
        a->SetCellBorders(col, line, sides, thickness, colour);
}

void GetBorderBody(CommandCall& call)
{
    CQR_BuilderPlugin* a = nullptr;
    int32_t col = 0, line = 0, side = 0;
    if (!CellLineTarget(call, a, &col, &line) || !RangedParam(call, 4, 1, 32, &side))
        return;
    // Reading takes exactly one side. A single bit shares nothing with the number below it: 4 & 3
    // is 0 and passes, while 6 & 5 is 4 and raises 9854.
    if ((side & (side - 1)) != 0) {
        Fail(kQRErrArea + 4);
        return;
    }
    // These presets stand if the area writes nothing: thickness 0, and colour -1, which SwapColour
    // passes through.
    int32_t thickness = 0, colour = -1;
    a->GetCellBorder(col, line, side, &thickness, &colour);
    SetLongOutParam(call, 5, thickness);
    if (call.count >= 6)
        SetLongOutParam(call, 6, SwapColour(colour));
}

// Joins a command number to the function that carries it out.
struct BodyEntry {
    int16_t number;
    CommandBody body;
};

// The one list behind registering, unregistering and IsReportAreaCommand, so a new command needs
// only an entry here. Order does not matter. Where several numbers share a body, the body tells
// them apart by call.number.
const BodyEntry kBodies[] = {
    { 735, NewAreaBody },         { 736, CellTextBody },        { 737, CrossSourceBody },
    { 738, SetKindBody },         { 739, CellTextBody },        { 740, CrossSourceBody },
    { 741, CrossSourceBody },     { 742, CrossTotalsBody },     { 743, CrossTotalsBody },
    { 744, CrossTotalsBody },     { 745, SetDestinationBody },  { 746, RunBody },
    { 747, DropColumnBody },      { 748, InsertColumnBody },    { 749, DeleteColumnBody },
    { 750, SetOutputTextBody },   { 751, GetOutputTextBody },   { 752, SetSortsBody },
    { 753, GetSortsBody },        { 754, DeleteAreaBody },      { 755, KindBody },
    { 756, GetDestinationBody },  { 757, SetTableBody },        { 758, GetTableBody },
    { 759, SetTextPropertyBody }, { 760, GetTextPropertyBody }, { 761, SetBreakSpacingBody },
    { 762, GetBreakSpacingBody }, { 763, SetLineHiddenBody },   { 764, ColumnCountBody },
    { 765, SetColumnBody },       { 766, GetColumnBody },       { 767, SetCellBody },
    { 768, GetTotalsBody },       { 790, SetCommandTextBody },
    { 769, LineHiddenBody },      { 770, SetHeaderFooterBody }, { 771, GetHeaderFooterBody },
    { 772, SetAreaPropertyBody }, { 773, GetAreaPropertyBody }, { 774, ToBlobBody },
    { 775, FromBlobBody },        { 776, FindColumnBody },      { 791, ExecuteCommandBody },
    { 792, CommandStateBody },    { 793, GetSelectionBody },    { 794, SetSelectionBody },
    { 795, PartVisibleBody },     { 796, SetPartVisibleBody },  { 797, SetBordersBody },
    { 798, GetBorderBody },
};

// ---- selectors

constexpr uint32_t kReferenceTag = 0x4E515220; // "NQR "

// Builds the 12-byte handle by which plugins name an area: a zero, the tag and the reference, each
// four bytes, high byte first. BlockArea checks the same layout, so both must change together.
Handle NewReferenceBlock(uint32_t reference)
{
    Handle h = TbHandleNew(12);
    if (!h)
        return nullptr;
    TbWriteBE32(*h, 0);
    TbWriteBE32(*h + 4, kReferenceTag);
    TbWriteBE32(*h + 8, reference);
    return h;
}

// The area a block's reference names, else null (and the handle in *block).
CQR_BuilderPlugin* BlockArea(PluginParamBlock& block, Handle* held = nullptr)
{
    Handle h = ApiHandleArgument(block, kPbHandle);
    if (held)
        *held = h;
    // The size is tested first so that the reads stay inside the handle. The zero and the tag then
    // keep a handle of another kind from being taken for a reference.
    if (!h || TbHandleGetSize(h) < 12 || TbReadBE32(*h) != 0 || TbReadBE32(*h + 4) != kReferenceTag)
        return nullptr;
    return CQuickReportPackage::FindArea(TbReadBE32(*h + 8));
}

int16_t BlockTable(const PluginParamBlock& block)
{
    // Table 0 in the block means the interpreter's default table.
    const int16_t table = block.GetInt16(kPbTable);
    return table == 0 ? gInterpreterServices.DefaultTable() : table;
}

bool TableExists(int16_t table) { return gEngine && table >= 1 && table <= gEngine->CountTables(false); }

void ServeEditor(PluginParamBlock& block)
{
    Handle document = ApiHandleArgument(block, kPbHandle);
    block.SetInt16(kPbError, 0);
    if (!document) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    uint8_t accepted = 0;
    Handle result = nullptr;
    // The dialog reports through accepted and may hand back a result handle, which this function
    // then owns and disposes on every path.
    RunQuickReportDialog(BlockTable(block), true, &accepted, 0, 0, 0, 0, &result);
    if (accepted && result) {
        const int32_t size = TbHandleGetSize(result);
        // The caller's own handle is resized and filled, so the one it holds stays valid.
        TbHandleSetSize(document, size);
        // The size is read back because growing a handle can fail; the copy is made only if there
        // is room for all of it.
        if (TbHandleGetSize(document) == size && size > 0)
            std::memcpy(*document, *result, size_t(size));
    }
    if (result)
        TbHandleDispose(result);
    // Cancelling is an ordinary answer of -1 in this field, with the error left at 0.
    block.SetInt32(kPbLong, accepted ? 0 : -1);
}

// Shared by two selectors: with a document the new area is loaded from it, with null it starts
// empty on the block's table. The document stays the caller's to dispose.
void ServeNewArea(PluginParamBlock& block, Handle document)
{
    auto* area = new CQR_BuilderPlugin(true, BlockTable(block));
    // A stored report that does not read whole makes no builder.
    if (document && !area->LoadDocument(document)) {
        delete area;
        block.SetInt16(kPbError, -1);
        return;
    }
    Handle reference = NewReferenceBlock(area->Reference());
    // Without a reference block the plugin could never reach or delete the area, so both are given
    // up together.
    if (!reference || area->Reference() == 0) {
        if (reference)
            TbHandleDispose(reference);
        delete area;
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    block.SetHandle(kPbHandle, reference);
}

// The stored report is the first 272 bytes of the handle at 266, read from a copy:
// no more than the caller says, nor than the handle holds.
void ServeAreaFromDocument(PluginParamBlock& block)
{
    Handle document = ApiHandleArgument(block, kPbHandle);
    if (!document)
        return;
    const int32_t size = block.GetInt32(kPbArg1);
    // The size comes from the caller. This check keeps the copy below within the handle and
    // refuses zero and negative sizes.
    if (size <= 0 || size > TbHandleGetSize(document)) {
        block.SetInt16(kPbError, -1);
        return;
    }
    Handle copy = TbHandleNew(size);
    if (!copy) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    std::memcpy(*copy, *document, size_t(size));
    ServeNewArea(block, copy);
    // ServeNewArea does not take the copy over, so it is released here whether or not the report
    // loaded.
    TbHandleDispose(copy);
}

void ServeAreaForTable(PluginParamBlock& block)
{
    // Cleared first, because the field is filled only on success; after a failure the caller finds
    // null and not its old handle.
    block.SetHandle(kPbHandle, nullptr);
    ServeNewArea(block, nullptr);
}

void ServeDeleteArea(PluginParamBlock& block)
{
    Handle held = nullptr;
    CQR_BuilderPlugin* area = BlockArea(block, &held);
    if (!area) {
        block.SetInt16(kPbError, -1);
        return;
    }
    delete area;
    // The reference block goes with its area, and the field is emptied so the caller is not left
    // with a handle that names nothing.
    TbHandleDispose(held);
    block.SetHandle(kPbHandle, nullptr);
}

void ServeRunToText(PluginParamBlock& block)
{
    CQR_BuilderPlugin* area = BlockArea(block);
    const int16_t table = BlockTable(block);
    if (!area || !TableExists(table)) {
        block.SetInt16(kPbError, kApiErrBadTable);
        return;
    }
    auto output = std::make_unique<CQR_GridbookOutput>(&area->Document());
    // The area owns the output after the move; this plain pointer serves to read the text once the
    // run is over, while the area still holds that output.
    CQR_GridbookOutput* gridbook = output.get();
    area->SetOutput(std::move(output));
    // The pending table is shared state that is set just for this run. It has to go back to -1
    // before any return below.
    PendingReportEditor().table = table;
    area->RunReport();
    PendingReportEditor().table = -1;
    const std::string& text = gridbook->LastText();
    // Empty text counts as a failed run. The last error is passed on when there is one, otherwise
    // -1.
    if (text.empty()) {
        block.SetInt16(kPbError, int16_t(LastError() != 0 ? LastError() : -1));
        return;
    }
    Handle h = TbHandleNew(int32_t(text.size()));
    if (!h) {
        block.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    std::memcpy(*h, text.data(), text.size());
    // The new handle passes to the caller through the block.
    block.SetHandle(kPbValueHandle, h);
}

void ServeAppendField(PluginParamBlock& block)
{
    CQR_BuilderPlugin* area = BlockArea(block);
    if (!area) {
        block.SetInt16(kPbError, -1);
        return;
    }
    const int16_t table = BlockTable(block), field = block.GetInt16(kPbField);
    if (!TableExists(table) || field < 1 || field > gEngine->CountFields(table, false)) {
        block.SetInt16(kPbError, kApiErrBadField);
        return;
    }
    CQR_Document& d = area->Document();
    // The present column count is the index just past the last column, so the field is appended. A
    // result of 0 means that it was not added.
    if (d.AddColumn(d.ColumnCount(), std::make_unique<CQR_Data_Field_Ref>(table, field)) == 0) {
        block.SetInt16(kPbError, -1);
        return;
    }
    if (block.GetByte(kPbFlag1)) {
        std::vector<int16_t> sorts = d.SortList();
        // The count is read again after the addition and is now the new column's number from 1.
        // Going from 4 to 5 columns appends 5, and a positive entry sorts ascending.
        sorts.push_back(int16_t(d.ColumnCount()));
        area->SetSorts(sorts);
    }
    area->Refresh();
}

void ServeRequest(PluginParamBlock& block)
{
    CQR_BuilderPlugin* area = BlockArea(block);
    if (!area) {
        block.SetInt16(kPbError, -1);
        return;
    }
    const uint32_t request = uint32_t(block.GetInt32(kPbArg1));
    const int32_t first = block.GetInt32(kPbArg2), second = block.GetInt32(kPbArg3);
    const uint8_t* p = block.bytes + kPbText;
    // The first byte is the length. It is cut at 247, so a larger value does not read further into
    // the block.
    const std::string text(reinterpret_cast<const char*>(p + 1), std::min<uint8_t>(p[0], 247));
    const int32_t columns = area->GetColumnCount(), sorts = area->GetSortCount();
    bool done = false;
    switch (request) {
    case MakeOSType('S', 'H', 'O', 'W'):
    case MakeOSType('H', 'I', 'D', 'E'):
        // The same limits as HiddenLineValid, so the selector and commands 763 and 769 accept the
        // same lines.
        if (first != 0 && first >= -3 && first <= sorts) {
            area->SetLineOptionAllColumns(first, request == MakeOSType('H', 'I', 'D', 'E'));
            done = true;
        }
        break;
    case MakeOSType('R', 'E', 'P', 'T'):
        if (first >= 1 && first <= columns) {
            area->SetColumnFlag(first - 1, second != 0);
            done = true;
        }
        break;
    case MakeOSType('S', 'T', 'A', 'T'): {
        const int32_t line = second;
        const int32_t bits = block.GetInt32(kPbArg4);
        // Here line must be a sort level. The slot after the levels, which CellLine gives for -3,
        // cannot be reached, and only five option bits are accepted.
        if (first >= 1 && first <= columns && line >= 1 && line <= sorts && bits >= 0 && bits <= 31) {
            area->SetColumnCellOption(first - 1, line - 1, uint8_t(bits));
            done = true;
        }
        break;
    }
    case MakeOSType('T', 'I', 'T', 'L'):
        if (first >= 1 && first <= columns) {
            // The second argument picks the target: -1 is the column's title, -2 its format, and 1
            // up to the sort count the text of that line's cell.
            if (second == -1) {
                area->SetColumnString(first - 1, text);
                done = true;
            } else if (second == -2) {
                area->SetColumnFormat(first - 1, text);
                done = true;
            } else if (second >= 1 && second <= sorts) {
                area->SetCellText(first - 1, second - 1, text);
                done = true;
            }
        }
        break;
    default: break;
    }
    // Unknown requests and values out of range both end here, since done is set only beside a call
    // that was made.
    if (!done)
        block.SetInt16(kPbError, -1);
}

// Joins a selector number to the service that answers it.
struct SelectorEntry {
    int16_t selector;
    ApiService service;
};

// Drives both registering and unregistering of the selectors. Services 521, 522, 527 and 530 need
// the reference block that 520 or 526 hands out.
const SelectorEntry kSelectors[] = {
    { 519, ServeEditor },  { 520, ServeAreaFromDocument }, { 521, ServeDeleteArea }, { 522, ServeRunToText },
    { 526, ServeAreaForTable }, { 527, ServeAppendField }, { 530, ServeRequest },
};

} // namespace

// Gives code outside the unnamed namespace the same line rule as commands 767 and 768, including
// -1 for an invalid line.
int32_t ReportCellLineOf(const CQR_BuilderPlugin& area, int32_t line) { return CellLine(area, line); }

bool IsReportAreaCommand(int16_t number)
{
    // A linear search of the table, so the answer always agrees with what gets registered.
    return std::any_of(std::begin(kBodies), std::end(kBodies), [&](const BodyEntry& e) { return e.number == number; });
}

void RegisterReportCommands()
{
    for (const BodyEntry& e : kBodies)
        RegisterCommandBody(e.number, e.body);
}

void UnregisterReportCommands()
{
    // A number is cleared only while it still points to the body from this table, so a body
    // registered for it later by other code stays in place.
    for (const BodyEntry& e : kBodies)
        if (RegisteredCommandBody(e.number) == e.body)
            RegisterCommandBody(e.number, nullptr);
}

void RegisterReportSelectors()
{
    for (const SelectorEntry& e : kSelectors)
        RegisterApiService(e.selector, e.service);
}

void UnregisterReportSelectors()
{
    // Selectors are cleared without looking at who holds them now, unlike the commands above.
    for (const SelectorEntry& e : kSelectors)
        RegisterApiService(e.selector, nullptr);
}
