// The rows of a watch pane: categories that group rows, items of the language, of the
// runtime and of the record cache. Each row is an AWatch, named in the tree by a 32-bit
// item reference; heap watches are reference counted. Lists of watches are streamed
// (the clipboard, the debugger window's kept list) in little-endian order on every host.
#pragma once

#include "framework/core/VObject.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class VStreamVIT;
struct RunContext;
struct TreeItemDesc;
class AWatch;

enum : int32_t {
    kWatchCategory = 1,
    kWatchInterprocessVariable = 2,
    kWatchProcessVariable = 3,
    kWatchLocalVariable = 4,
    kWatchParameter = 5,
    kWatchSet = 6,
    kWatchSemaphore = 7,
    kWatchFile = 8,
    kWatchField = 9,
    kWatchExpression = 10,
    kWatchProcess = 11,
    kWatchNamedSelection = 12,
    kWatchSelf = 18,
    kWatchConstant = 19,
    kWatchConstantGroup = 20,
    kWatchDefaultTable = 21,
    kWatchLockedRecords = 29,
    kWatchCacheHit = 37,
    kWatchLastCacheKind = 41,
    kWatchDebug = 45,
    kWatchTimeInComm = 46,
    kWatchSchedulerTime = 47,
    kWatchWebNumHits = 50,
    kWatchLastKind = 51,
};

// Category types.
enum : int32_t {
    kCatLineObjects = 1,
    kCatVariables = 2,
    kCatInterprocess = 3,
    kCatProcess = 4,
    kCatLocals = 5,
    kCatParameters = 6,
    kCatFields = 7,
    kCatSemaphores = 8,
    kCatSets = 9,
    kCatProcesses = 10,
    kCatNamedSelections = 11,
    kCatInformation = 12,
    kCatConstants = 13,
    kCatCache = 14,
    kCatLastCache = 24,
    kCatReserved = 25,
    kCatTimeInComm = 26,
    kCatSchedulerTime = 27,
    kCatWeb = 28,
};

// Display options of a pane, and the flags passed to the label and value texts.
enum : uint8_t {
    kWatchShowIcons = 1,
    kWatchShowNumbers = 2,
    kWatchShowTypes = 4,
    kWatchListMode = 8,
    kWatchSorted = 16,
    kWatchHexadecimal = 32,
    kWatchRawText = 64,
};

enum : int16_t {
    kListWatchCategories = 851,
    kListWatchNames = 852,
    kListWatchLabels = 856,
    kListPunctuation = 104,
    kIconConstant = 664,
    kIconTable = 864,
    kIconField = 865,
    kIconVariable = 866,
    kIconExpression = 875,
    kIconCategory = 877,
};

// The tree's row flag of a category row (beside those of forms/windows/TreeViews.h).
inline constexpr uint32_t kWatchCategoryRow = 0x100;

// What a watch asks of the pane it is shown in (the pane, or a test's stand-in).
class AWatchPane {
public:
    virtual ~AWatchPane() = default;
    // Inserts a row for `watch` (cloned when it is not packed) under `parent` (-1 the
    // root) after `after` (-1 last); the new row, -1 when none was made.
    virtual int32_t InsertWatchItem(int32_t parent, int32_t after, AWatch& watch) = 0;
    virtual void DeleteRowChildren(int32_t row) = 0;
    virtual void CollapseRow(int32_t row) = 0;
    virtual void CollapseChildren(int32_t row) = 0;
    virtual const RunContext* ShownFrame() const = 0;
    virtual uint8_t Options() const = 0;
    virtual bool HasFrameContext() const = 0;
    virtual void SuspendDrawing(bool suspend) = 0;
};

// The little-endian stream forms: 16- and 32-bit numbers, a Pascal string as a 16-bit
// length and its characters. Each answers 0 or the stream's error.
int32_t PutWatchWord(VStreamVIT& s, int16_t v);
int32_t PutWatchLong(VStreamVIT& s, int32_t v);
int32_t PutWatchString(VStreamVIT& s, ConstStringPtr p);
int32_t GetWatchWord(VStreamVIT& s, int16_t* v);
int32_t GetWatchLong(VStreamVIT& s, int32_t* v);
// Keeps at most `max` characters; a length beyond what the stream holds is an error.
int32_t GetWatchString(VStreamVIT& s, StringPtr out, int16_t max);

class AWatch : public VStreamableObject {
public:
    explicit AWatch(int32_t kind) : fKind(kind) {}
    ~AWatch() override;
    AWatch(const AWatch& other) : VStreamableObject(), fKind(other.fKind) {}
    AWatch& operator=(const AWatch&) = delete;

    int32_t Kind() const { return fKind; }
    int32_t RefCount() const { return fRefCount; }
    void Retain() { ++fRefCount; }
    // Gives back one count; the watch is deleted when it held one or none.
    void ReleaseWatch();

    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    virtual bool IsCategory() const { return false; }
    virtual bool CanEditValue(const RunContext* frame) { (void)frame; return false; }
    virtual bool CanEditLabel() { return false; }
    virtual bool IsExpandable(const RunContext* frame) { (void)frame; return false; }
    virtual void SetIndex(int32_t index) { (void)index; }
    virtual void SetSubIndex(int32_t index) { (void)index; }
    virtual bool IsSameWatch(const AWatch& other) const { return other.fKind == fKind; }
    virtual AWatch* Clone() const = 0;
    // `out` a Pascal string of `capacity` bytes (at most 256).
    virtual void GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags);
    virtual void GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags);
    virtual void GetValue(LanguageValueRecord& out) { out = MakeUndefined(); }
    virtual bool SetValue(const LanguageValue& value) { (void)value; return false; }
    virtual uint8_t GetValueType(const RunContext* frame, int32_t* fixedLength);
    virtual uint32_t MakeItemReference();
    virtual void DescribeItem(TreeItemDesc& desc, const RunContext* frame);
    virtual void Collapse(AWatchPane& pane, int32_t row) { (void)pane; (void)row; }
    virtual void Expand(AWatchPane& pane, int32_t row) { (void)pane; (void)row; }
    virtual bool SetValueFromText(ConstStringPtr text, const RunContext* frame) { (void)text; (void)frame; return false; }
    virtual bool Refresh(AWatchPane& pane, int32_t row, bool rebuild, const TreeItemDesc& desc);
    virtual int16_t IconId() const { return 0; }

    // A counted heap clone named by its id, never a packed value (drags).
    uint32_t MakeCountedReference() { return RegisterClone(0); }
    // The id table's id of a counted heap watch named by a row (0 before).
    uint32_t RegisteredId() const { return fId; }

protected:
    // A counted clone registered for a row, with `lowBits` (0, 2 or 3) in its reference.
    uint32_t RegisterClone(uint32_t lowBits);

private:
    int32_t fKind;
    int32_t fRefCount = 0;
    uint32_t fId = 0;
};

// One counted hold on a watch.
class AWatchRef : public VObject {
public:
    AWatchRef() = default;
    explicit AWatchRef(AWatch* w) { Set(w); }
    ~AWatchRef() override { Release(); }
    AWatchRef(const AWatchRef&) = delete;
    AWatchRef& operator=(const AWatchRef&) = delete;
    void Set(AWatch* w);
    void Release();
    AWatch* Get() const { return fWatch; }

private:
    AWatch* fWatch = nullptr;
};

class AWatchCategory : public AWatch {
public:
    explicit AWatchCategory(int32_t type) : AWatch(kWatchCategory), fType(type) {}
    int32_t CategoryType() const { return fType; }
    bool IsCategory() const override { return true; }
    bool IsSameWatch(const AWatch& other) const override;
    AWatch* Clone() const override { return new AWatchCategory(*this); }
    void GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    void DescribeItem(TreeItemDesc& desc, const RunContext* frame) override;
    // The cache's categories show a figure of their own.
    void GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    void Collapse(AWatchPane& pane, int32_t row) override;
    void Expand(AWatchPane& pane, int32_t row) override;
    bool Refresh(AWatchPane& pane, int32_t row, bool rebuild, const TreeItemDesc& desc) override;
    int16_t IconId() const override
    {
        switch (fType) {
        case kCatSemaphores: return 868;
        case kCatSets: return 867;
        case kCatProcesses: return 874;
        case kCatNamedSelections: return 872;
        default: return kIconCategory;
        }
    }
    // Called once right after the row is inserted at the root.
    virtual void Populate(AWatchPane& pane, int32_t row);
    virtual void BuildChildren(AWatchPane& pane, int32_t row);

private:
    // What the children were built from; the variable categories rebuild on a change.
    uint32_t Signature(AWatchPane& pane) const;
    int32_t fType;
    uint32_t fSignature = 0;
};

// The items of the runtime and of the record cache: a kind and, for some, a number or
// a name. They show no value of their own here.
class AWatchInfoItem : public AWatch {
public:
    enum Data : uint8_t { kNoData, kWord, kLong, kName31, kName80 };
    AWatchInfoItem(int32_t kind, Data data) : AWatch(kind), fData(data) {}
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    bool IsSameWatch(const AWatch& other) const override;
    AWatch* Clone() const override { return new AWatchInfoItem(*this); }
    void GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    // A process (kind 11): its time in seconds and its state.
    void GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    int16_t IconId() const override;
    // The query destination (kind 26) has a child while the destination is not the
    // selection: its set, named selection or variable, made again at each refresh.
    bool IsExpandable(const RunContext* frame) override;
    void Expand(AWatchPane& pane, int32_t row) override;
    void Collapse(AWatchPane& pane, int32_t row) override;
    bool Refresh(AWatchPane& pane, int32_t row, bool rebuild, const TreeItemDesc& desc) override;
    int32_t Number() const { return fNumber; }
    void SetNumber(int32_t n) { fNumber = n; }
    // A semaphore's, set's or named selection's name (cut to its kind's length).
    void SetName(const std::string& name);
    std::string Name() const { return std::string(reinterpret_cast<const char*>(fName + 1), fName[0]); }

private:
    Data fData;
    int32_t fNumber = 0;
    uint8_t fName[82] = {};
    // The web hits item: the tick and hit counts of the previous display.
    bool fShown = false;
    uint32_t fShownTicks = 0;
    int32_t fShownHits = 0;
};

// The label and value of a runtime item (RuntimeWatches.cpp); false for a kind they
// do not cover.
// `flags` the pane's label or value flags (kWatchShowNumbers).
bool RuntimeWatchLabel(const AWatchInfoItem& item, std::string& out, int16_t flags = 0);
bool RuntimeWatchValue(const AWatchInfoItem& item, const RunContext* frame, std::string& out, int16_t flags = 0);
// The record cache's categories (kCatCache to kCatLastCache): their label, their own
// value and the rows they hold.
std::string CacheCategoryLabel(int32_t type);
std::string CacheCategoryValue(int32_t type, int16_t flags);
void BuildCacheCategoryChildren(int32_t type, AWatchPane& pane, int32_t row);
// The per-kind block figures of the cache heap are taken again at the next reading
// rather than within 2 ticks of the last.
void ForgetCacheStatistics();
// The label and value of a cache item (kinds 30 to 41); false for another kind.
bool CacheWatchLabel(const AWatchInfoItem& item, std::string& out, int16_t flags);
bool CacheWatchValue(const AWatchInfoItem& item, std::string& out, int16_t flags);
// The web hits item's rate since the previous display, which it then becomes.
std::string WebHitsText(bool& shown, uint32_t& shownTicks, int32_t& shownHits);
// Turns the network calls' and the scheduler's measures on or off with the pane's
// advanced statistics option.
void SetRuntimeMeasures(bool on);

// An empty heap watch of the kind (and category type), null for an unknown code.
AWatch* MakeWatchOfKind(int32_t kind, int32_t categoryType);
// Null (and nothing kept) on any error.
AWatch* ReadWatchFromStream(VStreamVIT& stream);
int32_t WriteWatchToStream(AWatch& watch, VStreamVIT& stream);
// A reference below 32 or one whose id the table does not know gives no watch.
bool DecodeItemReference(uint32_t reference, AWatchRef& out);
// What a deleted row gives back.
void ReleaseItemReference(uint32_t reference);
// Heap watches that rows or holds count now (tests).
uint32_t LiveWatchReferences();

// Puts the numbers in the order of their names (tables, fields).
void SortByName(std::vector<int16_t>& numbers, void (*nameOf)(int16_t number, StringPtr name));

// A Pascal string into `out` of `capacity` bytes, cut.
void SetWatchText(StringPtr out, int16_t capacity, const uint8_t* chars, int32_t length);
void AppendWatchText(StringPtr out, int16_t capacity, ConstStringPtr more);
