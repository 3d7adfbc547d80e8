// Sort, selection-to-array and report requests to the engine.
#include "framework/core/VEngineRequests.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VEngine.h"
#include "framework/core/VEngineObject.h"
#include "framework/core/VScalars.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Turns sort lists, field-to-array pairs and report actions into engine calls. Each request is
// laid out in a PluginParamBlock on the stack, sent under a negated selector, and its error and
// answer are read back from that same block. Temporary handles are disposed before the method
// returns, while a result handed out becomes the caller's to free. VSelectionToArrayRequest keeps
// one growing request handle between calls. VEngineReport keeps a 32-bit reference in which 0
// means no report, and its option setters do nothing until a report exists.
enum : int16_t {
    kSelSortSelection = 13,
    kSelSortSelectionRange = 504,
    kSelSortArrays = 518,
    kSelQuickReport = 519,
    kSelReportFromData = 520,
    kSelDisposeReport = 521,
    kSelReportToGrid = 522,
    kSelNewReport = 526,
    kSelAddColumn = 527,
    kSelReportOption = 530,
};
constexpr int32_t kCriterionSize = 50;
constexpr int32_t kRequestHead = 12;
constexpr int32_t kResultEntrySize = 10;
enum : int16_t { kTextArrayType = 18, kPictureArrayType = 19 };

// `i` counts from 0, so criterion 2 begins 100 bytes after kPbCriteria. Callers keep it below
// kEngineRequestCriteria, as it is not checked here.
uint8_t* Criterion(PluginParamBlock& b, int32_t i) { return b.bytes + kPbCriteria + kCriterionSize * i; }
// These helpers copy bytes because fields are not always aligned: the second result entry, for
// example, has its 32-bit values at offsets 14 and 18.
void Put16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
int16_t Get16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
int32_t Get32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

// --- Selections sorted by fields ------------------------------------------------------------

bool VSelectionSort::Sort()
{
    if (fFields.empty())
        return true;
    // Tested before any criterion is written, since a 21st would land past the block's room for
    // them.
    if (Count() > kEngineRequestCriteria)
        return false;
    PluginParamBlock b;
    b.SetInt16(kPbTable, fTable);
    bool otherTable = false;
    for (size_t i = 0; i < fFields.size(); ++i) {
        const VFieldSort& f = fFields[i];
        uint8_t* c = Criterion(b, int32_t(i));
        Put16(c + 2, f.field);
        Put16(c + 4, f.table);
        c[6] = f.ascending ? 3 : 5;
        // One field of another table sets the flag for the whole request: with fTable 3 and fields
        // of tables 3 and 5 it ends as 1.
        otherTable |= f.table != fTable;
    }
    b.SetByte(kPbFlag1, otherTable ? 1 : 0);
    b.SetByte(kPbFlag2, 0);
    b.SetInt16(kPbCriteriaCount, int16_t(fFields.size()));
    CallEngine(-kSelSortSelection, b);
    return b.GetError() == 0;
}

// --- Arrays sorted in step -----------------------------------------------------------------

int32_t VEngine::EvaluateBracedNumber(VString& text, bool remove)
{
    uint8_t p[256] = {};
    text.ToPString(p, 255, kCharSetMac);
    const std::string s(reinterpret_cast<const char*>(p + 1), p[0]);
    const size_t open = s.find('{');
    const size_t close = s.find('}');
    // Without a usable pair of braces `text` stays as it was, even when `remove` is set. In
    // "Names{4}" the braces are at 5 and 7, which leaves "4" as the formula.
    if (open == std::string::npos || close == std::string::npos || close < open)
        return -1;
    const std::string inside = s.substr(open + 1, close - open - 1);
    VStr<255> formula;
    formula.FromBytes(reinterpret_cast<const uint8_t*>(inside.data()), 0, int32_t(inside.size()), kCharSetMac);
    VEngineObject object(formula);
    // The braces may hold an expression, not just digits. One that yields no object or no value
    // counts as 0, distinct from the -1 for no braces.
    std::unique_ptr<VValue> value(object.GetObjectHandle() ? object.GetValue(true) : nullptr);
    const int32_t number = value ? value->GetLong() : 0;
    if (remove) {
        // The braced part ends the text.
        const std::string kept = s.substr(0, open);
        text.FromBytes(reinterpret_cast<const uint8_t*>(kept.data()), 0, int32_t(kept.size()), kCharSetMac);
    }
    return number;
}

// Two calls share one block: the first lets the engine change the text in `h`, the second makes a
// formula from it. `text` is updated between them, cut to 255 bytes, so it has changed even if the
// second call fails. A formula handle that is returned passes to the caller.
Handle VEngine::EditFormula(VString& text, int16_t value)
{
    uint8_t p[256] = {};
    text.ToPString(p, 255, kCharSetMac);
    Handle h = TbHandleNew(p[0]);
    if (!h)
        return nullptr;
    if (p[0] > 0)
        std::memcpy(*h, p + 1, p[0]);
    PluginParamBlock b;
    b.SetInt16(kPbTable, value);
    b.SetHandle(kPbHandle, h);
    CallEngine(-248, b);
    if (b.GetError() != 0 || b.GetInt32(kPbArg1) == 0 || !TbHandleIsValid(h)) {
        TbHandleDispose(h);
        return nullptr;
    }
    text.FromBytes(reinterpret_cast<const uint8_t*>(*h), 0, std::min<int32_t>(TbHandleGetSize(h), 255), kCharSetMac);
    // The same block, the edited text in it, makes the formula.
    CallEngine(-82, b);
    Handle formula = b.GetError() == 0 ? TbHandleFrom32(uint32_t(b.GetInt32(kPbArg1))) : nullptr;
    TbHandleDispose(h);
    // `h` is already disposed here, so an answer equal to it must not be handed out.
    return formula && formula != h && TbHandleIsValid(formula) ? formula : nullptr;
}

void VArraySortRequest::AddArray(const VString& name, int32_t nameKind, int32_t direction)
{
    Item item;
    item.kind = int16_t(VEngine::ClassifyVariableName(item.name, name, nameKind));
    // Sort compares with exactly 1 and -1, so a direction of 7 is stored as 1 and -3 as -1.
    item.direction = int8_t(direction > 0 ? 1 : direction < 0 ? -1 : 0);
    fItems.push_back(item);
}

bool VArraySortRequest::Sort(VArrayLong* result)
{
    // The result array takes a criterion of its own, so with one at most 19 arrays can be sorted.
    const int32_t n = Count() + (result ? 1 : 0);
    if (n == 0)
        return true;
    if (n > kEngineRequestCriteria)
        return false;
    PluginParamBlock b;
    b.SetInt16(kPbCriteriaCount, int16_t(n));
    for (size_t i = 0; i < fItems.size(); ++i) {
        const Item& item = fItems[i];
        uint8_t* c = Criterion(b, int32_t(i));
        Put16(c + 2, item.kind);
        VStr<255> name;
        name.FromMacPString(item.name);
        // Evaluated at each Sort and not in AddArray, so a repeated request follows the current
        // value of the expression. The call also strips the braces before the name is written
        // below.
        Put16(c + 4, int16_t(VEngine::EvaluateBracedNumber(name, true)));
        c[6] = item.direction == -1 ? 3 : item.direction == 1 ? 5 : 0;
        uint8_t p[256] = {};
        // The cap of 40 limits the copy to 41 bytes, offsets 8 to 48 of a 50-byte criterion, so it
        // cannot reach the next one.
        name.ToPString(p, 40, kCharSetMac);
        std::memcpy(c + 8, p, size_t(p[0]) + 1);
    }
    Handle values = nullptr;
    if (result) {
        values = TbHandleNew(0);
        if (!values)
            return false;
        uint8_t* c = Criterion(b, n - 1);
        Put16(c + 2, -1);
        Put32(c + 8, int32_t(TbHandleTo32(values)));
    }
    CallEngine(-kSelSortArrays, b);
    const bool ok = b.GetError() == 0;
    if (values) {
        if (ok) {
            const int32_t count = TbHandleGetSize(values) / 4;
            std::vector<int32_t> longs;
            // Entry 0 is skipped: a 16-byte answer gives three values, from offsets 4, 8 and 12.
            // An empty answer empties `result`, while an engine error leaves it untouched.
            for (int32_t i = 1; i < count; ++i)
                longs.push_back(Get32(reinterpret_cast<const uint8_t*>(*values) + i * 4));
            result->SetLongsFrom(longs.data(), int32_t(longs.size()));
        }
        TbHandleDispose(values);
    }
    return ok;
}

// --- Selections to arrays ------------------------------------------------------------------

bool VSelectionToArrayRequest::AddField(int16_t field, int16_t value)
{
    // The head is made with the first field and takes fTable at that moment; Reset is what starts
    // a request for another table.
    if (!fRequest) {
        fRequest = TbHandleNewZeroed(kRequestHead);
        if (!fRequest)
            return false;
        Put16(reinterpret_cast<uint8_t*>(*fRequest) + 8, fTable);
    }
    const int32_t size = TbHandleGetSize(fRequest);
    TbHandleSetSize(fRequest, size + 4);
    // Reading the size back shows whether the handle grew. On failure the pair count is not
    // raised, so the pairs already added still stand.
    if (TbHandleGetSize(fRequest) != size + 4)
        return false;
    // The pointer is taken after the resize, which may move the block. A third pair goes at offset
    // 20: the 12-byte head and two pairs of 4.
    uint8_t* p = reinterpret_cast<uint8_t*>(*fRequest);
    Put16(p + size, field);
    Put16(p + size + 2, value);
    Put16(p + 10, int16_t(Get16(p + 10) + 1));
    return true;
}

int32_t VSelectionToArrayRequest::Count() const
{
    return fRequest ? Get16(reinterpret_cast<const uint8_t*>(*fRequest) + 10) : 0;
}

// Only the two arguments in the head are rewritten, so the same pairs can be run again with other
// values. The request handle stays with this object.
Handle VSelectionToArrayRequest::Run(int32_t a, int32_t b)
{
    if (!fRequest)
        return nullptr;
    uint8_t* p = reinterpret_cast<uint8_t*>(*fRequest);
    Put32(p, a);
    Put32(p + 4, b);
    PluginParamBlock block;
    block.SetHandle(kPbHandle, fRequest);
    CallEngine(-kSelSortSelectionRange, block);
    if (block.GetError() != 0)
        return nullptr;
    // The answer comes back in the slot that carried the request, so finding fRequest there still
    // means that no result was made.
    Handle result = block.GetHandle(kPbHandle);
    return result && result != fRequest && TbHandleIsValid(result) ? result : nullptr;
}

bool VSelectionToArrayRequest::GetResultEntry(Handle result, int32_t n, int16_t* type, int32_t pair[3])
{
    if (!result || !*result || n < 1 || TbHandleGetSize(result) < 2)
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*result);
    // The stored count is capped by what the handle can hold: 32 bytes have room for 3 entries,
    // the third at offset 22, whatever the count says.
    const int32_t room = (TbHandleGetSize(result) - 2) / kResultEntrySize;
    if (n > std::min<int32_t>(Get16(p), room))
        return false;
    const uint8_t* e = p + 2 + (n - 1) * kResultEntrySize;
    if (type)
        *type = Get16(e);
    if (pair) {
        pair[0] = Get32(e + 2);
        pair[1] = Get32(e + 6);
        pair[2] = 0;
    }
    return true;
}

// Frees from the inside out, because the element handles can be reached only through the array,
// and the array only through the result. Null or invalid handles are passed over.
void VSelectionToArrayRequest::FreeResult(Handle result)
{
    if (!result || !TbHandleIsValid(result))
        return;
    int16_t type = 0;
    int32_t pair[3];
    for (int32_t n = 1; GetResultEntry(result, n, &type, pair); ++n) {
        Handle elements = TbHandleFrom32(uint32_t(pair[1]));
        if (pair[1] == 0 || !TbHandleIsValid(elements))
            continue;
        if (type == kTextArrayType || type == kPictureArrayType) {
            // Text elements are 6 bytes (a length, a handle), pictures 4 (a handle).
            const int32_t size = type == kTextArrayType ? 6 : 4;
            const int32_t at = type == kTextArrayType ? 2 : 0;
            // An 18-byte text array has 3 elements, with their handles at offsets 2, 8 and 14.
            const int32_t count = TbHandleGetSize(elements) / size;
            for (int32_t i = 0; i < count; ++i) {
                Handle h = TbHandleFrom32(uint32_t(Get32(reinterpret_cast<const uint8_t*>(*elements) + i * size + at)));
                if (h && TbHandleIsValid(h))
                    TbHandleDispose(h);
            }
        }
        TbHandleDispose(elements);
    }
    TbHandleDispose(result);
}

// Also the destructor's way of freeing the request. Afterwards Count answers 0 and Run fails until
// a field is added.
void VSelectionToArrayRequest::Reset(int16_t table)
{
    if (fRequest)
        TbHandleDispose(fRequest);
    fRequest = nullptr;
    fTable = table;
}

// --- Reports -----------------------------------------------------------------------------

VEngineReport::~VEngineReport() { Dispose(); }

// Clearing the reference makes a second call harmless, so LoadDocument and the destructor can both
// call this without checking.
void VEngineReport::Dispose()
{
    if (fReport == 0)
        return;
    PluginParamBlock b;
    b.Set<uint32_t>(kPbHandle, fReport);
    CallEngine(-kSelDisposeReport, b);
    fReport = 0;
}

bool VEngineReport::Create()
{
    // The editor answers a document in the handle it is given; the report is then
    // made from that document.
    Handle document = TbHandleNew(0);
    if (!document)
        return false;
    PluginParamBlock b;
    b.SetInt16(kPbTable, fTable);
    b.SetHandle(kPbHandle, document);
    CallEngine(-kSelQuickReport, b);
    // When this fails the report already held is kept, because only LoadDocument disposes it.
    bool ok = b.GetError() == 0 && b.GetInt32(kPbLong) == 0 && TbHandleGetSize(document) > 0;
    if (ok) {
        std::vector<uint8_t> bytes(*document, *document + TbHandleGetSize(document));
        ok = LoadDocument(bytes.data(), int32_t(bytes.size()));
    }
    TbHandleDispose(document);
    return ok;
}

void VEngineReport::Execute(int16_t a, int16_t second, uint8_t c, uint8_t d)
{
    // The report is made on first use with the current fTable. If that fails, no column is sent
    // and fReport stays 0.
    if (fReport == 0) {
        PluginParamBlock made;
        made.SetInt16(kPbTable, fTable);
        CallEngine(-kSelNewReport, made);
        if (made.GetError() != 0)
            return;
        fReport = made.Get<uint32_t>(kPbHandle);
        if (fReport == 0)
            return;
    }
    PluginParamBlock b;
    b.SetInt16(kPbTable, a);
    b.SetInt16(kPbField, second);
    b.SetByte(kPbFlag1, c);
    b.SetByte(kPbFlag2, d);
    b.Set<uint32_t>(kPbHandle, fReport);
    CallEngine(-kSelAddColumn, b);
    // The slot is read back after the call, and its value is the reference that later calls and
    // Dispose use.
    fReport = b.Get<uint32_t>(kPbHandle);
}

bool VEngineReport::GetDocument(std::vector<uint8_t>& out)
{
    // Cleared first, so a false return always leaves `out` empty.
    out.clear();
    if (fReport == 0)
        return false;
    PluginParamBlock b;
    b.SetInt16(kPbTable, fTable);
    b.Set<uint32_t>(kPbHandle, fReport);
    CallEngine(-kSelReportToGrid, b);
    Handle h = b.GetError() == 0 ? b.GetHandle(kPbValueHandle) : nullptr;
    if (!h || !TbHandleIsValid(h))
        return false;
    out.assign(*h, *h + TbHandleGetSize(h));
    TbHandleDispose(h);
    return true;
}

bool VEngineReport::LoadDocument(const void* bytes, int32_t length)
{
    // The old report goes before the input is checked, so null bytes or a length of 0 also leave
    // none held.
    Dispose();
    if (!bytes || length <= 0)
        return false;
    // The engine reads the stored report from a handle of ours and answers the new
    // report's reference in its place.
    Handle copy = TbHandleNew(length);
    if (!copy)
        return false;
    std::memcpy(*copy, bytes, size_t(length));
    PluginParamBlock b;
    b.SetInt16(kPbTable, fTable);
    b.SetHandle(kPbHandle, copy);
    b.SetInt32(kPbArg1, length);
    CallEngine(-kSelReportFromData, b);
    const uint32_t answer = b.Get<uint32_t>(kPbHandle);
    // The slot went in holding `copy`, so finding the same value there means no report was made.
    // The comparison comes before `copy` is disposed.
    const bool ok = b.GetError() == 0 && answer != 0 && answer != TbHandleTo32(copy);
    TbHandleDispose(copy);
    fReport = ok ? answer : 0;
    return ok;
}

// Like the other option setters, this puts a four-character code in kPbArg1 to choose the option
// and its operands in the arguments after it. Engine errors are not reported to the caller.
void VEngineReport::SetShown(int32_t area, bool show)
{
    if (fReport == 0)
        return;
    PluginParamBlock b;
    b.Set<uint32_t>(kPbHandle, fReport);
    b.SetInt32(kPbArg1, int32_t(show ? "SHOW"_os : "HIDE"_os));
    b.SetInt32(kPbArg2, area);
    CallEngine(-kSelReportOption, b);
}

void VEngineReport::SetStatistic(int32_t area, int32_t column, int32_t kind)
{
    if (fReport == 0 || kind < 0 || kind > 4)
        return;
    PluginParamBlock b;
    b.Set<uint32_t>(kPbHandle, fReport);
    b.SetInt32(kPbArg1, int32_t("STAT"_os));
    b.SetInt32(kPbArg2, area);
    b.SetInt32(kPbArg3, column);
    // `kind` is sent as a single bit: 0 gives 1, 3 gives 8 and 4 gives 16. The range test above
    // keeps the shift valid.
    b.SetInt32(kPbArg4, 1 << kind);
    CallEngine(-kSelReportOption, b);
}

void VEngineReport::SetTitle(int32_t a, int32_t second, const VString& title)
{
    if (fReport == 0)
        return;
    PluginParamBlock b;
    b.Set<uint32_t>(kPbHandle, fReport);
    b.SetInt32(kPbArg1, int32_t("TITL"_os));
    b.SetInt32(kPbArg2, a);
    b.SetInt32(kPbArg3, second);
    uint8_t p[256] = {};
    // Conversion and store share the limit of 247, so a longer title is cut and not refused.
    title.ToPString(p, 247, kCharSetMac);
    b.SetPString(kPbText, p, 247);
    CallEngine(-kSelReportOption, b);
}

void VEngineReport::SetRepeat(int32_t area, bool on)
{
    if (fReport == 0)
        return;
    PluginParamBlock b;
    b.Set<uint32_t>(kPbHandle, fReport);
    b.SetInt32(kPbArg1, int32_t("REPT"_os));
    b.SetInt32(kPbArg2, area);
    b.SetInt32(kPbArg3, on ? 1 : 0);
    CallEngine(-kSelReportOption, b);
}
