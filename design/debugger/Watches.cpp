/*
 * Builds the rows of a watch tree, turns them into 32-bit references and back, and moves watches
 * through streams. RegisterClone copies a watch, enters the copy in a shared id table and packs
 * its id into a reference; DecodeItemReference turns a reference back into a held watch, and
 * ReleaseItemReference gives back the row's count. Some categories get fixed rows once from
 * Populate; the others rebuild theirs in Expand, which keeps a signature that Refresh compares
 * with the current one. A streamed watch is its kind, a type if it is a category, then its data,
 * read into an empty watch from MakeWatchOfKind.
 */
#include "design/debugger/Watches.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Semaphores.h"
#include "design/debugger/CallChain.h"
#include "design/debugger/LanguageWatches.h"
#include "engine/database/NamedSelections.h"
#include "engine/database/NamedSets.h"
#include "framework/core/VStreamVIT.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "forms/windows/TreeViews.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "storage/PseudoResources.h"
#include "toolbox/IdTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// The id-table kind of the heap watches rows name.
constexpr uint32_t kWatchIdKind = 25;

// A function-local static builds the table at first use, so it does not depend on the order in
// which other files' globals are constructed.
TbTypedIdTable<AWatch>& WatchIds()
{
    static TbTypedIdTable<AWatch> ids(kWatchIdKind);
    return ids;
}

// Drops the five kind bits of the id and adds 64 so that the result is at least 256, clear of the
// small values DecodeItemReference reads as parameters. Index 1 with low bits 2 gives (1 + 64) * 4
// + 2 = 262.
uint32_t PackId(uint32_t id, uint32_t lowBits) { return (((id & 0x07FFFFFFu) + 64u) << 2) | lowBits; }
// Reverses PackId and puts the kind bits back: 262 >> 2 is 65, less 64 is index 1. The low two
// bits are shifted out, so the caller must test them itself.
uint32_t UnpackId(uint32_t reference) { return ((reference >> 2) - 64u) | (kWatchIdKind << 27); }

}  // namespace

// --- Streams -------------------------------------------------------------------------

int32_t PutWatchWord(VStreamVIT& s, int16_t v)
{
    // The shift works on the unsigned form, so negative numbers split into plain two's complement
    // bytes: -2 goes out as FE FF.
    const uint16_t u = uint16_t(v);
    const uint8_t b[2] = { uint8_t(u), uint8_t(u >> 8) };
    return s.PutBytes(b, 2);
}

int32_t PutWatchLong(VStreamVIT& s, int32_t v)
{
    const uint32_t u = uint32_t(v);
    const uint8_t b[4] = { uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24) };
    return s.PutBytes(b, 4);
}

// A null pointer is written as an empty string, a zero length word with no characters after it.
int32_t PutWatchString(VStreamVIT& s, ConstStringPtr p)
{
    const uint8_t empty = 0;
    if (!p)
        p = &empty;
    if (int32_t e = PutWatchWord(s, int16_t(p[0])))
        return e;
    return p[0] ? s.PutBytes(p + 1, p[0]) : 0;
}

int32_t GetWatchWord(VStreamVIT& s, int16_t* v)
{
    // On a read error the caller gets 0 in *v as well as the error, so a partly read number does
    // not get through.
    uint8_t b[2] = {};
    const int32_t e = s.GetBytes(b, 2);
    *v = e ? 0 : int16_t(uint16_t(b[0] | (b[1] << 8)));
    return e;
}

int32_t GetWatchLong(VStreamVIT& s, int32_t* v)
{
    uint8_t b[4] = {};
    const int32_t e = s.GetBytes(b, 4);
    *v = e ? 0 : int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return e;
}

// Consumes the whole stored string even when it keeps less, so the next read starts at the right
// place. On an error `out` has length 0, although characters may already have been copied behind
// the length byte.
int32_t GetWatchString(VStreamVIT& s, StringPtr out, int16_t max)
{
    out[0] = 0;
    int16_t length = 0;
    if (int32_t e = GetWatchWord(s, &length))
        return e;
    // A negative count of bytes left skips the length test; a length that is too long then shows
    // up as an error from GetBytes.
    const int32_t left = s.GetBytesLeft();
    if (length < 0 || (left >= 0 && length > left))
        return -39;  // end of the stream
    uint8_t buffer[256];
    int32_t remaining = length;
    int32_t kept = 0;
    while (remaining > 0) {
        // Long strings pass through the buffer in pieces. With length 300 and max 80, the first
        // piece reads 255 and keeps 80, the second reads 45 and keeps none, and `out` ends with
        // length 80.
        const int32_t n = std::min<int32_t>(remaining, 255);
        if (int32_t e = s.GetBytes(buffer, n))
            return e;
        const int32_t take = std::min<int32_t>(n, std::min<int32_t>(max, 255) - kept);
        if (take > 0) {
            std::memcpy(out + 1 + kept, buffer, size_t(take));
            kept += take;
        }
        remaining -= n;
    }
    out[0] = uint8_t(kept);
    return 0;
}

// The capacity counts the length byte, so a capacity of 32 holds at most 31 characters; a negative
// length gives an empty string. With no capacity at all, not even the length byte is written.
void SetWatchText(StringPtr out, int16_t capacity, const uint8_t* chars, int32_t length)
{
    if (capacity <= 0)
        return;
    const int32_t n = std::max<int32_t>(0, std::min<int32_t>(length, std::min<int32_t>(capacity - 1, 255)));
    // memmove lets `chars` point into `out` itself. The length byte is written last, after the
    // characters have been moved.
    if (n > 0 && chars != nullptr)
        std::memmove(out + 1, chars, size_t(n));
    out[0] = uint8_t(n);
}

// `out` must already hold a valid Pascal string, since its length byte tells where to add. With
// capacity 32, 20 characters present and 15 more, room is 11 and the result has 31. With no room
// left, nothing is added.
void AppendWatchText(StringPtr out, int16_t capacity, ConstStringPtr more)
{
    const int32_t room = std::min<int32_t>(capacity - 1, 255) - out[0];
    const int32_t n = std::max<int32_t>(0, std::min<int32_t>(room, more[0]));
    std::memcpy(out + 1 + out[0], more + 1, size_t(n));
    out[0] = uint8_t(out[0] + n);
}

// --- AWatch --------------------------------------------------------------------------

AWatch::~AWatch()
{
    // The id is set just for clones that RegisterClone has entered in the table. Other copies have
    // id 0, because the copy constructor does not carry over the id or the count, so deleting them
    // leaves the table alone.
    if (fId)
        WatchIds().Retire(fId);
}

// A count of 0 also deletes, so a new watch that nobody retained can be dropped with one call. The
// watch must be on the heap, and the caller must not touch it afterwards.
void AWatch::ReleaseWatch()
{
    if (fRefCount <= 1) {
        delete this;
        return;
    }
    --fRefCount;
}

int32_t AWatch::ReadFrom(VStreamVIT* stream, int32_t param)
{
    (void)stream;
    (void)param;
    return 0;
}

int32_t AWatch::WriteTo(VStreamVIT* stream)
{
    (void)stream;
    return 0;
}

// The base forms of the label and value give an empty string rather than leave `out` unset.
void AWatch::GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    (void)frame;
    (void)flags;
    SetWatchText(out, capacity, nullptr, 0);
}

void AWatch::GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    (void)frame;
    (void)flags;
    SetWatchText(out, capacity, nullptr, 0);
}

uint8_t AWatch::GetValueType(const RunContext* frame, int32_t* fixedLength)
{
    (void)frame;
    if (fixedLength)
        *fixedLength = 0;
    return kLvUndefined;
}

// Makes the heap watch that a row's reference names. The caller's own watch is left unchanged and
// may live on the stack. Gives 0 when there is no clone or the table gives no id.
uint32_t AWatch::RegisterClone(uint32_t lowBits)
{
    AWatch* clone = Clone();
    if (!clone)
        return 0;
    const uint32_t id = WatchIds().Register(clone);
    if (id == 0) {
        // fId is still 0 here, so the destructor does not try to retire an id that was not given.
        delete clone;
        return 0;
    }
    clone->fId = id;
    // This first count belongs to the returned reference and is given back by
    // ReleaseItemReference. Without it, the first temporary hold to end would delete the watch
    // under its row.
    clone->Retain();
    return PackId(id, lowBits);
}

uint32_t AWatch::MakeItemReference() { return RegisterClone(0); }

// Sets no label text, just an empty one; callers that need the text ask GetLabel.
void AWatch::DescribeItem(TreeItemDesc& desc, const RunContext* frame)
{
    desc.labelLength = 0;
    desc.label = nullptr;
    desc.flags = IsExpandable(frame) ? uint32_t(kTreeItemHasChildren) : 0u;
    desc.icon = desc.openIcon = IconId();
}

bool AWatch::Refresh(AWatchPane& pane, int32_t row, bool rebuild, const TreeItemDesc& desc)
{
    (void)pane;
    (void)row;
    (void)rebuild;
    (void)desc;
    return true;
}

// Retains the new watch before letting go of the old one. If both are the same watch with a count
// of 1, the other order would delete it and then keep a dangling pointer.
void AWatchRef::Set(AWatch* w)
{
    if (w)
        w->Retain();
    Release();
    fWatch = w;
}

void AWatchRef::Release()
{
    // The member is cleared before the count goes back, so the hold no longer points at the watch
    // while its destructor may be running.
    AWatch* w = fWatch;
    fWatch = nullptr;
    if (w)
        w->ReleaseWatch();
}

// --- Categories ----------------------------------------------------------------------

bool AWatchCategory::IsSameWatch(const AWatch& other) const
{
    const auto* o = dynamic_cast<const AWatchCategory*>(&other);
    return o && o->fType == fType;
}

void AWatchCategory::GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    (void)frame;
    (void)flags;
    if (fType >= kCatCache && fType <= kCatLastCache) {
        const std::string text = CacheCategoryLabel(fType);
        SetWatchText(out, capacity, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
        return;
    }
    int16_t item = 0;
    if (fType >= kCatLineObjects && fType <= kCatConstants)
        item = int16_t(fType);
    else if (fType >= kCatReserved && fType <= kCatWeb)
        item = int16_t(fType - kCatReserved + 14);
    uint8_t text[256] = {};
    if (item)
        GetIndexedString(text, kListWatchCategories, item);
    else
        text[0] = 2, text[1] = '?', text[2] = '?';
    SetWatchText(out, capacity, text + 1, text[0]);
}

void AWatchCategory::DescribeItem(TreeItemDesc& desc, const RunContext* frame)
{
    AWatch::DescribeItem(desc, frame);
    // The cache's rows read as items that open, not as headings.
    const bool cache = fType >= kCatCache && fType <= kCatLastCache;
    desc.flags = kTreeItemHasChildren | (cache ? 0u : kWatchCategoryRow);
}

void AWatchCategory::GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    if (fType < kCatCache || fType > kCatLastCache) {
        AWatch::GetValueText(out, capacity, frame, flags);
        return;
    }
    const std::string text = CacheCategoryValue(fType, flags);
    SetWatchText(out, capacity, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

namespace {

// The categories whose rows Populate inserts once. Expand must not rebuild them, because
// BuildChildren has no case for them and their rows would be lost.
bool FillsOnce(int32_t type) { return type == kCatVariables || type == kCatInformation || (type >= kCatReserved && type <= kCatWeb); }

}  // namespace

// The variables category keeps its rows and closes the groups inside it. Other categories filled
// once keep their rows as they are, while the rest drop theirs, to be built again by Expand.
void AWatchCategory::Collapse(AWatchPane& pane, int32_t row)
{
    if (fType == kCatVariables) {
        pane.CollapseChildren(row);
        return;
    }
    if (!FillsOnce(fType))
        pane.DeleteRowChildren(row);
}

void AWatchCategory::Expand(AWatchPane& pane, int32_t row)
{
    if (FillsOnce(fType))
        return;
    // The old rows go first, since BuildChildren appends and would otherwise leave duplicates. The
    // signature is stored along with the rebuild so that the next Refresh has something to
    // compare.
    pane.DeleteRowChildren(row);
    fSignature = Signature(pane);
    BuildChildren(pane, row);
}

// Boils the source of the rows down to one number, which is cheaper to compare than the rows. A
// missing source gives 0. It covers which rows there are, not the values they show.
uint32_t AWatchCategory::Signature(AWatchPane& pane) const
{
    switch (fType) {
    case kCatInterprocess:
        return uint32_t(InterprocessVariables()->Count());
    case kCatProcess: {
        V7QVariables* t = ProcessVariables();
        return t ? t->Generation() : 0;
    }
    case kCatLocals: {
        // Both a call chain and a shown frame are needed to find the locals; without either the
        // signature is 0, and BuildChildren inserts no rows in that case.
        AStack* chain = CurrentCallChain();
        V7QVariables* t = chain && pane.ShownFrame() ? chain->LocalsOfRun(pane.ShownFrame()) : nullptr;
        return t ? t->Generation() : 0;
    }
    case kCatParameters:
        return pane.ShownFrame() ? pane.ShownFrame()->callFrame : 0;
    case kCatProcesses:
        return uint32_t(TaskUserCount());
    case kCatSemaphores: {
        // The list's identity: its names in order.
        uint32_t h = 2166136261u;
        const ASemaList& list = TheSemaphoreList();
        for (int32_t i = 0; i < list.Count(); ++i) {
            for (char c : list.At(i)->Name())
                h = (h ^ uint8_t(c)) * 16777619u;
            // A separator after each name keeps the boundaries in the hash, so the lists "ab", "c"
            // and "a", "bc" do not feed it the same bytes.
            h = (h ^ 0xFFu) * 16777619u;
        }
        return h;
    }
    case kCatSets:
        return uint32_t(VisibleSetNames().size());
    case kCatNamedSelections:
        return uint32_t(VisibleNamedSelectionNames().size());
    default:
        return 0;
    }
}

// Compares what the rows were built from with the present state and rebuilds on a difference. A
// closed category is left alone, since Expand will build fresh rows when it opens. A rebuild
// answers false; unchanged variable groups answer true.
bool AWatchCategory::Refresh(AWatchPane& pane, int32_t row, bool rebuild, const TreeItemDesc& desc)
{
    if (FillsOnce(fType))
        return true;
    if (!(desc.flags & kTreeItemExpanded))
        return false;
    const bool variables = fType >= kCatInterprocess && fType <= kCatParameters;
    // On a rebuild, locals and parameters are made again even with an equal signature, because
    // equal numbers do not prove that the rows belong to the same frame.
    const bool forced = rebuild && (fType == kCatLocals || fType == kCatParameters);
    const bool counted = variables || fType == kCatProcesses || fType == kCatSemaphores || fType == kCatSets ||
                         fType == kCatNamedSelections;
    // The line's objects have no signature (it is 0), so they are rebuilt at each refresh while
    // open.
    if (fType == kCatLineObjects || forced || (counted && Signature(pane) != fSignature)) {
        Expand(pane, row);
        return false;
    }
    return variables;
}

// Inserts the fixed rows of the categories that fill once; for other types it does nothing. The
// watches here are locals that end with their block, which works because the pane clones what it
// inserts.
void AWatchCategory::Populate(AWatchPane& pane, int32_t row)
{
    if (fType == kCatVariables) {
        const int32_t types[] = { kCatInterprocess, kCatProcess, kCatLocals, kCatParameters };
        for (int32_t t : types) {
            // Without a frame context there is nothing for locals, parameters or the self row to
            // refer to, so they are left out.
            if ((t == kCatLocals || t == kCatParameters) && !pane.HasFrameContext())
                continue;
            AWatchCategory child(t);
            pane.InsertWatchItem(row, -1, child);
        }
        if (pane.HasFrameContext()) {
            AWatchNamedRow self(kWatchSelf);
            pane.InsertWatchItem(row, -1, self);
        }
    } else if (fType == kCatInformation) {
        AWatchNamedRow table(kWatchDefaultTable);
        pane.InsertWatchItem(row, -1, table);
        for (int32_t kind : { 13, 17, 14, 15 }) {
            AWatchInfoItem item(kind, AWatchInfoItem::kNoData);
            pane.InsertWatchItem(row, -1, item);
        }
        AWatchInfoItem debug(kWatchDebug, AWatchInfoItem::kWord);
        pane.InsertWatchItem(row, -1, debug);
        for (int32_t kind : { 22, 23, 26, 27, 24 }) {
            AWatchInfoItem item(kind, AWatchInfoItem::kNoData);
            pane.InsertWatchItem(row, -1, item);
        }
    } else if (fType == kCatWeb) {
        for (int32_t kind : { 25, 48, 49, 50, 51 }) {
            AWatchInfoItem item(kind, AWatchInfoItem::kNoData);
            pane.InsertWatchItem(row, -1, item);
        }
    } else if (fType == kCatTimeInComm || fType == kCatSchedulerTime) {
        const int32_t kind = fType == kCatTimeInComm ? kWatchTimeInComm : kWatchSchedulerTime;
        // The bound is inclusive: 34 gives 35 rows, numbered 0 to 34, and 5 gives six rows.
        const int32_t last = fType == kCatTimeInComm ? 34 : 5;
        AWatchInfoItem item(kind, AWatchInfoItem::kWord);
        for (int32_t i = 0; i <= last; ++i) {
            // One item serves for the whole run; its number is changed before each insertion and
            // the row's clone keeps the number it had then.
            item.SetNumber(i);
            pane.InsertWatchItem(row, -1, item);
        }
    }
}

namespace {

// Table entries count from 1. The drawing suspension must be lifted at the end, so do not add a
// return between the two calls.
void ListVariables(AWatchPane& pane, int32_t row, V7QVariables* table, int32_t kind)
{
    if (!table)
        return;
    pane.SuspendDrawing(true);
    for (int32_t i = 1; i <= table->Count(); ++i) {
        uint8_t name[256] = {};
        EntryName(table->EntryAt(i), name);
        // A name beyond the limit is emptied, not cut, as a cut name could be that of another
        // variable.
        if (name[0] > kVariableNameMax)
            name[0] = 0;
        if (kind == kWatchLocalVariable) {
            AWatchLocalVariable w(name);
            pane.InsertWatchItem(row, -1, w);
        } else {
            AWatchVariable w(kind, name);
            pane.InsertWatchItem(row, -1, w);
        }
    }
    pane.SuspendDrawing(false);
}

}  // namespace

void AWatchCategory::BuildChildren(AWatchPane& pane, int32_t row)
{
    if (fType >= kCatCache && fType <= kCatLastCache) {
        BuildCacheCategoryChildren(fType, pane, row);
        return;
    }
    switch (fType) {
    case kCatProcesses: {
        // One row per process number; a new process rebuilds the rows (the signature).
        AWatchInfoItem item(kWatchProcess, AWatchInfoItem::kWord);
        // Process numbers start at 1 and ended processes keep their row; GetLabel shows the ended
        // text for them.
        for (int16_t n = 1; n <= TaskUserCount(); ++n) {
            item.SetNumber(n);
            pane.InsertWatchItem(row, -1, item);
        }
        break;
    }
    case kCatSemaphores: {
        const ASemaList& list = TheSemaphoreList();
        AWatchInfoItem item(kWatchSemaphore, AWatchInfoItem::kName31);
        for (int32_t i = 0; i < list.Count(); ++i) {
            item.SetName(list.At(i)->Name());
            pane.InsertWatchItem(row, -1, item);
        }
        break;
    }
    case kCatSets:
    case kCatNamedSelections: {
        const bool sets = fType == kCatSets;
        AWatchInfoItem item(sets ? kWatchSet : kWatchNamedSelection, AWatchInfoItem::kName80);
        for (const std::string& name : sets ? VisibleSetNames() : VisibleNamedSelectionNames()) {
            item.SetName(name);
            pane.InsertWatchItem(row, -1, item);
        }
        break;
    }
    case kCatInterprocess:
        ListVariables(pane, row, InterprocessVariables(), kWatchInterprocessVariable);
        break;
    case kCatProcess:
        ListVariables(pane, row, ProcessVariables(), kWatchProcessVariable);
        break;
    case kCatLocals: {
        AStack* chain = CurrentCallChain();
        if (chain && pane.ShownFrame())
            ListVariables(pane, row, chain->LocalsOfRun(pane.ShownFrame()), kWatchLocalVariable);
        break;
    }
    case kCatParameters:
        if (const RunContext* f = pane.ShownFrame())
            for (int16_t n = 0; n <= f->paramCount; ++n) {
                AWatchParameter p(n);
                pane.InsertWatchItem(row, -1, p);
            }
        break;
    case kCatLineObjects: {
        // The objects the shown frame's current line names, each once, the last first.
        const RunContext* f = pane.ShownFrame();
        if (!f || !f->line || !*f->line)
            break;
        // Holds plain pointers with a count of 0, owned by this block. Rows get clones, so the
        // originals are deleted directly at the end.
        std::vector<AWatch*> found;
        uint8_t token[kTokenBufferSize] = {};
        int16_t position = 0;
        // ReadLineToken moves `position` on through the line. The bound ends the loop even if no
        // end token turns up.
        for (int guard = 0; guard < 4096; ++guard) {
            const uint8_t kind = ReadLineToken(f->line, token, &position);
            if (kind == kTokEnd)
                break;
            AWatch* w = WatchFromToken(token, kind, f);
            if (!w)
                continue;
            // The first mention wins and later ones are deleted at once. A line naming A, B, A
            // leaves A, B here and inserts the rows B, A.
            const bool seen = std::any_of(found.begin(), found.end(), [&](AWatch* o) { return o->IsSameWatch(*w); });
            if (seen)
                delete w;
            else
                found.push_back(w);
        }
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            pane.InsertWatchItem(row, -1, **it);
        for (AWatch* w : found)
            delete w;
        break;
    }
    case kCatFields: {
        std::vector<int16_t> tables;
        for (int16_t t = 1; t <= CodeTableCount(); ++t)
            tables.push_back(t);
        // Without the sort option the tables stay in number order, as they were gathered.
        if (pane.Options() & kWatchSorted)
            SortByName(tables, [](int16_t t, StringPtr name) { CodeTableName(t, name); });
        for (int16_t t : tables) {
            // Field number 0 stands for the table itself, as in the factory's kWatchFile case.
            AWatchField f(t, 0);
            pane.InsertWatchItem(row, -1, f);
        }
        break;
    }
    case kCatConstants: {
        pane.SuspendDrawing(true);
        // Resource ids are taken to run on from 1: the first id without a resource ends the list,
        // so groups after a gap would not appear.
        for (int16_t id = 1;; ++id) {
            Handle h = PseudoGetResource(0x37514B23, id, true);  // '7QK#'
            if (!h)
                break;
            uint8_t name[256] = {};
            PseudoGetResName(0x37514B23, id, name);
            if (name[0] > 31)
                name[0] = 31;
            AWatchConstantGroup g(id, name);
            pane.InsertWatchItem(row, -1, g);
        }
        pane.SuspendDrawing(false);
        break;
    }
    default:
        break;
    }
}

// --- Runtime and cache items -----------------------------------------------------------

int32_t AWatchInfoItem::ReadFrom(VStreamVIT* stream, int32_t param)
{
    (void)param;
    // The stream does not say which form the data has. fData decides, so reader and writer must
    // agree on it; MakeWatchOfKind picks it from the kind.
    switch (fData) {
    case kWord: {
        int16_t v = 0;
        const int32_t e = GetWatchWord(*stream, &v);
        fNumber = v;
        return e;
    }
    case kLong:
        return GetWatchLong(*stream, &fNumber);
    case kName31:
        return GetWatchString(*stream, fName, 31);
    case kName80:
        return GetWatchString(*stream, fName, 80);
    default:
        return 0;
    }
}

int32_t AWatchInfoItem::WriteTo(VStreamVIT* stream)
{
    switch (fData) {
    case kWord:
        return PutWatchWord(*stream, int16_t(fNumber));
    case kLong:
        return PutWatchLong(*stream, fNumber);
    case kName31:
    case kName80:
        return PutWatchString(*stream, fName);
    default:
        return 0;
    }
}

bool AWatchInfoItem::IsSameWatch(const AWatch& other) const
{
    const auto* o = dynamic_cast<const AWatchInfoItem*>(&other);
    if (!o || o->Kind() != Kind())
        return false;
    // The timing and debug items compare by kind alone.
    if (Kind() == kWatchDebug || Kind() == kWatchTimeInComm || Kind() == kWatchSchedulerTime)
        return true;
    if (fData == kName31 || fData == kName80)
        return std::memcmp(fName, o->fName, size_t(fName[0]) + 1) == 0;
    return fNumber == o->fNumber;
}

namespace {

std::string ListText(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

constexpr int16_t kListWatchPunctuation = 104;
constexpr int16_t kListWatchEndedText = 169;
constexpr int16_t kItemWatchEndedText = 3;
constexpr int16_t kListWatchProcessStates = 205;
constexpr int16_t kWatchProcessIcon = 874;

bool ProcessHasEnded(int16_t n)
{
    const int16_t state = ProcessState(n);
    return state == kProcessEnded || state == kProcessNoSuch;
}

} // namespace

// Kinds 30 to 41, the cache items, use the base class's icon 0; other kinds without a case get the
// category icon.
int16_t AWatchInfoItem::IconId() const
{
    switch (Kind()) {
    case kWatchProcess: return kWatchProcessIcon;
    case kWatchSet: return 867;
    case kWatchSemaphore: return 868;
    case kWatchNamedSelection: return 872;
    default:
        return Kind() >= 30 && Kind() <= kWatchLastCacheKind ? AWatch::IconId() : int16_t(kIconCategory);
    }
}

void AWatchInfoItem::SetName(const std::string& name)
{
    // fName has 82 bytes, enough for the length byte and 80 characters; raising this limit means
    // enlarging the field too.
    const size_t max = fData == kName31 ? 31 : 80;
    fName[0] = uint8_t(std::min(name.size(), max));
    std::memcpy(fName + 1, name.data(), fName[0]);
}

void AWatchInfoItem::GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    // Handled before the runtime items because the rate needs the previous display's counts, which
    // WebHitsText updates in place. RuntimeWatchValue takes a const item and could not do that.
    if (Kind() == kWatchWebNumHits) {
        const std::string text = WebHitsText(fShown, fShownTicks, fShownHits);
        SetWatchText(out, capacity, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
        return;
    }
    std::string runtime;
    if (RuntimeWatchValue(*this, frame, runtime, flags)) {
        SetWatchText(out, capacity, reinterpret_cast<const uint8_t*>(runtime.data()), int32_t(runtime.size()));
        return;
    }
    if (Kind() != kWatchProcess) {
        AWatch::GetValueText(out, capacity, frame, flags);
        return;
    }
    const int16_t n = int16_t(fNumber);
    // A number outside the current processes gets state -1 and so an empty text, without asking
    // for its state.
    const int16_t state = n >= 1 && n <= TaskUserCount() ? ProcessState(n) : int16_t(-1);
    std::string text;
    if (state >= 0)
        text = std::to_string(ProcessTicks(n, nullptr) / 60) + "s " + ListText(kListWatchProcessStates, int16_t(state + 1));
    SetWatchText(out, capacity, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

void AWatchInfoItem::GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags)
{
    (void)frame;
    (void)flags;
    if (Kind() == kWatchProcess) {
        // "(n) " and the process's name, or the ended text.
        const int16_t n = int16_t(fNumber);
        std::string text = ListText(kListWatchPunctuation, 7) + std::to_string(n) + ListText(kListWatchPunctuation, 8) + " ";
        if (ProcessHasEnded(n)) {
            text += ListText(kListWatchEndedText, kItemWatchEndedText);
        } else if (const TaskUserBasic* record = TaskUserAt(n)) {
            text.append(reinterpret_cast<const char*>(record->name + 1), std::min<uint8_t>(record->name[0], 31));
        }
        SetWatchText(out, capacity, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
        return;
    }
    // Named items show their own name, so the runtime labels are asked for the remaining kinds
    // only.
    if (fData == kName31 || fData == kName80) {
        SetWatchText(out, capacity, fName + 1, fName[0]);
        return;
    }
    std::string runtime;
    if (RuntimeWatchLabel(*this, runtime, flags)) {
        SetWatchText(out, capacity, reinterpret_cast<const uint8_t*>(runtime.data()), int32_t(runtime.size()));
        return;
    }
    // The fallback shows the bare kind, and the number if the item has one: kind 47 with number 3
    // reads "#47.3", a kind without data just "#22".
    const std::string text = "#" + std::to_string(Kind()) + (fData == kNoData ? "" : "." + std::to_string(fNumber));
    SetWatchText(out, capacity, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// --- The factory and the streams -------------------------------------------------------

AWatch* MakeWatchOfKind(int32_t kind, int32_t categoryType)
{
    const uint8_t none[1] = { 0 };
    using D = AWatchInfoItem::Data;
    switch (kind) {
    case kWatchCategory:
        return new AWatchCategory(categoryType);
    case kWatchInterprocessVariable:
    case kWatchProcessVariable:
        return new AWatchVariable(kind, none);
    case kWatchLocalVariable:
        return new AWatchLocalVariable(none);
    case kWatchParameter:
        return new AWatchParameter(0);
    case kWatchSet:
    case kWatchNamedSelection:
        return new AWatchInfoItem(kind, D::kName80);
    case kWatchSemaphore:
        return new AWatchInfoItem(kind, D::kName31);
    case kWatchFile:
        return new AWatchField(1, 0);
    case kWatchField:
        return new AWatchField(1, 1);
    case kWatchExpression:
        return new AWatchExpression(nullptr, 0);
    case kWatchProcess: {
        auto* w = new AWatchInfoItem(kind, D::kWord);
        w->SetNumber(1);
        return w;
    }
    case kWatchSelf:
    case kWatchDefaultTable:
        return new AWatchNamedRow(kind);
    case kWatchConstant:
        return new AWatchConstant(none);
    case kWatchConstantGroup:
        return new AWatchConstantGroup(1, none);
    case kWatchLockedRecords:
        return new AWatchLockedRecords(1);
    case 30: case 31: case 32: case 33: case 34: case 35: case 38: case 39: case 40:
        return new AWatchInfoItem(kind, D::kWord);
    case kWatchCacheHit:
        return new AWatchInfoItem(kind, D::kLong);
    case kWatchDebug:
    case kWatchTimeInComm:
    case kWatchSchedulerTime:
        return new AWatchInfoItem(kind, D::kWord);
    default:
        // Kinds that carry no data. Kinds 18 to 21 have cases above, and codes in none of the
        // ranges, such as 42, give null.
        if ((kind >= 13 && kind <= 17) || (kind >= 22 && kind <= 28) || kind == 36 || kind == 41 ||
            (kind >= 48 && kind <= kWatchLastKind))
            return new AWatchInfoItem(kind, D::kNoData);
        return nullptr;
    }
}

AWatch* ReadWatchFromStream(VStreamVIT& stream)
{
    int32_t kind = 0, type = 0;
    if (GetWatchLong(stream, &kind))
        return nullptr;
    // The type follows the kind for categories alone, in the order WriteWatchToStream puts it. It
    // is needed before the watch is made, as the constructor takes it.
    if (kind == kWatchCategory && GetWatchLong(stream, &type))
        return nullptr;
    AWatch* w = MakeWatchOfKind(kind, type);
    if (!w)
        return nullptr;
    if (w->ReadFrom(&stream, 0) != 0) {
        // Nobody has retained the watch yet, so a plain delete is right on a failed read.
        delete w;
        return nullptr;
    }
    return w;
}

int32_t WriteWatchToStream(AWatch& watch, VStreamVIT& stream)
{
    if (int32_t e = PutWatchLong(stream, watch.Kind()))
        return e;
    if (auto* c = dynamic_cast<AWatchCategory*>(&watch))
        if (int32_t e = PutWatchLong(stream, c->CategoryType()))
            return e;
    return watch.WriteTo(&stream);
}

// Whatever `out` held is released first, so it is empty when the answer is false. On success `out`
// has a count of its own, beside the one the row's reference holds.
bool DecodeItemReference(uint32_t reference, AWatchRef& out)
{
    out.Release();
    if (reference < 32)
        return false;
    // Small references hold a parameter number directly: 35 is parameter 3. This test must come
    // before the low bits are looked at, since 33 also ends in 1 but is no field.
    if (reference < 256) {
        out.Set(new AWatchParameter(int16_t(reference - 32)));
        return true;
    }
    const uint32_t low = reference & 3;
    // Low bits 1 mark a field packed in the reference, with the table from bit 18 up and the field
    // in the 16 bits above the low two. Table 2, field 5 is 2 * 262144 + 5 * 4 + 1 = 524309.
    if (low == 1) {
        const int16_t table = int16_t(reference >> 18);
        const int16_t field = int16_t((reference >> 2) & 0xFFFF);
        out.Set(new AWatchField(table, field));
        return true;
    }
    AWatch* w = WatchIds().Lookup(UnpackId(reference));
    if (!w)
        return false;
    // Low bits 2 and 3 promise a process or an interprocess variable. A watch of another kind
    // under that id means the reference does not fit, and it is refused.
    if (low == 2 && w->Kind() != kWatchProcessVariable)
        return false;
    if (low == 3 && w->Kind() != kWatchInterprocessVariable)
        return false;
    out.Set(w);
    return true;
}

void ReleaseItemReference(uint32_t reference)
{
    // Packed parameters and fields have no heap watch behind them, so there is no count to give
    // back. The tests must match those of DecodeItemReference.
    if (reference < 256 || (reference & 3) == 1)
        return;
    // Gives back the count RegisterClone took, so call it once for each reference. The watch lives
    // on while a hold still counts it.
    if (AWatch* w = WatchIds().Lookup(UnpackId(reference)))
        w->ReleaseWatch();
}

uint32_t LiveWatchReferences() { return WatchIds().LiveCount(); }

void SortByName(std::vector<int16_t>& numbers, void (*nameOf)(int16_t number, StringPtr name))
{
    // Names are fetched once per number and kept beside it, so the comparisons do not call nameOf
    // again.
    std::vector<std::pair<std::array<uint8_t, 256>, int16_t>> named;
    for (int16_t n : numbers) {
        std::array<uint8_t, 256> name {};
        nameOf(n, name.data());
        named.push_back({ name, n });
    }
    // The stable sort keeps numbers with equal names in the order they came in. A comparison
    // result of 2 is taken as "a before b".
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return ComparePStringsIntl(a.first.data(), b.first.data(), 0) == 2;
    });
    for (size_t i = 0; i < named.size(); ++i)
        numbers[i] = named[i].second;
}
