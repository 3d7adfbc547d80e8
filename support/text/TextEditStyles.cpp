// Typed insertion and the style runs of styled text.
#include "support/text/TextEditStyles.h"

#include "toolbox/Memory.h"
#include "toolbox/TextEditInsert.h"

#include <cstring>
#include <vector>

// Arguments are checked before the kind, so a null record answers paramErr even for a kind that
// would otherwise give -102. Null data passes only together with a length of 0.
OSErr InsertTypedText(TbTextEdit* edit, ResType kind, const void* data, int32_t length)
{
    if (edit == nullptr || length < 0 || (length > 0 && data == nullptr))
        return paramErr;
    if (kind == "TEXT"_os)
        return TbTextEditInsert(edit, data, length);
    if (kind == "styl"_os)
        return noErr;
    return -102;
}

namespace {

// The line height is the size plus a quarter, rounded up: size 12 gives ascent 12 and line height
// 12 + 15 / 4 = 15, size 10 gives 10 + 13 / 4 = 13. A negative size counts as 0.
void DefaultMeasure(const TextStyle& style, int16_t* lineHeight, int16_t* ascent)
{
    const int32_t size = style.size > 0 ? style.size : 0;
    *ascent = int16_t(size);
    *lineHeight = int16_t(size + (size + 3) / 4);
}

// Never null: SetTextStyleMeasure puts the default back when it is given null, so callers here use
// it unchecked.
TextStyleMeasure gMeasure = &DefaultMeasure;

// Copying bytes avoids the alignment and aliasing rules a cast pointer would bring. T alone
// decides how many bytes are read, so it must match the field's width in the record layout.
template <typename T>
T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// A table entry in memory. The count must equal the number of runs that name the entry, leaving
// out the closing run; Decode counts afresh and every step that adds, drops or redirects a run
// adjusts it.
struct StyleEntry {
    int16_t count = 0;
    int16_t lineHeight = 0;
    int16_t ascent = 0;
    TextStyle style;
};

struct Run {
    int16_t start;
    int16_t index;
};

bool SameStyle(const TextStyle& a, const TextStyle& b)
{
    return a.font == b.font && a.face == b.face && a.size == b.size && a.colour.red == b.colour.red &&
           a.colour.green == b.colour.green && a.colour.blue == b.colour.blue;
}

// The record decoded; runs hold the closing run too.
struct StyleModel {
    std::vector<Run> runs;
    std::vector<StyleEntry> entries;
    Handle table = nullptr;
    int16_t TextLength() const { return runs.back().start; }
    // The closing run is not counted, so loops up to RunCount() may still read runs[i + 1] to find
    // where run i ends.
    int32_t RunCount() const { return int32_t(runs.size()) - 1; }
};

// Checks the sizes before each read, then copies record and table into vectors that can be edited
// without touching the handles. On false the model may be half filled and must be dropped.
bool Decode(Handle record, StyleModel& model)
{
    if (record == nullptr || !TbHandleIsValid(record) || *record == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(record);
    // The smallest record has one run and the closing one: 20 + 2 * 4 = 28 bytes.
    if (size < kStyleRecordHeaderSize + 8)
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*record);
    const int16_t runCount = Load<int16_t>(p);
    const int16_t styleCount = Load<int16_t>(p + 2);
    if (runCount < 1 || styleCount < 1 || size < kStyleRecordHeaderSize + 4 * (int32_t(runCount) + 1))
        return false;
    model.table = TbHandleFrom32(Load<uint32_t>(p + 4));
    if (!TbHandleIsValid(model.table) || *model.table == nullptr ||
        TbHandleGetSize(model.table) < int32_t(styleCount) * kStyleEntrySize)
        return false;
    model.runs.clear();
    // Runs to runCount inclusive to take in the closing run.
    for (int32_t i = 0; i <= runCount; ++i) {
        const uint8_t* r = p + kStyleRecordHeaderSize + 4 * i;
        const Run run{Load<int16_t>(r), Load<int16_t>(r + 2)};
        const int16_t previous = i == 0 ? 0 : model.runs.back().start;
        // Starts must begin at 0 and never fall; equal starts (empty runs) pass, which a text of
        // length 0 needs. The closing run's index is not checked, as it names no style.
        if ((i == 0 && run.start != 0) || run.start < previous || (i < runCount && (run.index < 0 || run.index >= styleCount)))
            return false;
        model.runs.push_back(run);
    }
    const uint8_t* t = reinterpret_cast<const uint8_t*>(*model.table);
    model.entries.assign(size_t(styleCount), StyleEntry{});
    for (int32_t i = 0; i < styleCount; ++i) {
        const uint8_t* e = t + i * kStyleEntrySize;
        StyleEntry& entry = model.entries[size_t(i)];
        entry.lineHeight = Load<int16_t>(e + 2);
        entry.ascent = Load<int16_t>(e + 4);
        entry.style.font = Load<int16_t>(e + 6);
        entry.style.face = e[8];
        entry.style.size = Load<int16_t>(e + 10);
        entry.style.colour = RGBColor{Load<uint16_t>(e + 12), Load<uint16_t>(e + 14), Load<uint16_t>(e + 16)};
    }
    // The counts are the runs that use each style, whatever was stored.
    for (int32_t i = 0; i < model.RunCount(); ++i)
        ++model.entries[size_t(model.runs[size_t(i)].index)].count;
    return true;
}

// Writes the model back; false (nothing changed) when a handle cannot take it.
bool Encode(Handle record, const StyleModel& model)
{
    const int32_t recordSize = kStyleRecordHeaderSize + 4 * int32_t(model.runs.size());
    const int32_t tableSize = kStyleEntrySize * int32_t(model.entries.size());
    const int32_t oldTableSize = TbHandleGetSize(model.table);
    // Both handles are grown before the first byte is written, so a failure leaves the stored runs
    // and styles as they were.
    if (tableSize > oldTableSize) {
        TbHandleSetSize(model.table, tableSize);
        if (TbHandleGetSize(model.table) != tableSize)
            return false;
    }
    if (TbHandleGetSize(record) < recordSize) {
        TbHandleSetSize(record, recordSize);
        if (TbHandleGetSize(record) != recordSize)
            return false;
    }
    // The pointer is taken only now, because resizing a handle can move the block it leads to.
    uint8_t* p = reinterpret_cast<uint8_t*>(*record);
    Store<int16_t>(p, int16_t(model.RunCount()));
    Store<int16_t>(p + 2, int16_t(model.entries.size()));
    for (size_t i = 0; i < model.runs.size(); ++i) {
        uint8_t* r = p + kStyleRecordHeaderSize + 4 * i;
        Store<int16_t>(r, model.runs[i].start);
        Store<int16_t>(r + 2, i + 1 < model.runs.size() ? model.runs[i].index : int16_t(0));
    }
    uint8_t* t = reinterpret_cast<uint8_t*>(*model.table);
    for (size_t i = 0; i < model.entries.size(); ++i) {
        const StyleEntry& entry = model.entries[i];
        uint8_t* e = t + i * kStyleEntrySize;
        Store<int16_t>(e, entry.count);
        Store<int16_t>(e + 2, entry.lineHeight);
        Store<int16_t>(e + 4, entry.ascent);
        Store<int16_t>(e + 6, entry.style.font);
        e[8] = entry.style.face;
        e[9] = 0;
        Store<int16_t>(e + 10, entry.style.size);
        Store<uint16_t>(e + 12, entry.style.colour.red);
        Store<uint16_t>(e + 14, entry.style.colour.green);
        Store<uint16_t>(e + 16, entry.style.colour.blue);
    }
    // Cuts both handles to their exact size once written, which also gives back the slack
    // SetTextStyleRange asked for: three runs end at 20 + 4 * 4 = 36 bytes.
    TbHandleSetSize(record, recordSize);
    TbHandleSetSize(model.table, tableSize);
    return true;
}

// The run that holds the character at offset (the last run at the text's end).
int32_t RunAt(const StyleModel& model, int16_t offset)
{
    // With starts 0 and 5 and the closing run at 9, offset 5 gives run 1, and so does 9, since the
    // search stops before the closing run. Among runs with equal starts the later one wins.
    int32_t i = 0;
    while (i + 1 < model.RunCount() && model.runs[size_t(i) + 1].start <= offset)
        ++i;
    return i;
}

// Splits the run that straddles offset; answers whether a run was added.
bool SplitAt(StyleModel& model, int16_t offset)
{
    const int32_t i = RunAt(model, offset);
    // A copy, not a reference: the insert below may move the vector's storage, and run.index is
    // still needed after it.
    const Run run = model.runs[size_t(i)];
    // Nothing to split at a run's first character or at the text's end.
    if (run.start == offset || offset >= model.runs[size_t(i) + 1].start)
        return false;
    // Both halves keep the style, so its count grows by one: a split at 4 turns starts 0, 10 into
    // 0, 4, 10.
    model.runs.insert(model.runs.begin() + i + 1, Run{offset, run.index});
    ++model.entries[size_t(run.index)].count;
    return true;
}

// Applies the chosen fields of the given style to a copy of the current one. The add and toggle
// bits only refine kStyleSize and kStyleFace and do nothing without them.
TextStyle Changed(const TextStyle& current, int16_t mode, const TextStyle& given, uint8_t commonFace)
{
    TextStyle s = current;
    if (mode & kStyleFont)
        s.font = given.font;
    if (mode & kStyleFace) {
        // A given face bit is cleared where the whole selection has it and set everywhere
        // otherwise. With given 3 and common 1, a run of face 1 becomes (1 & ~1) | (3 & ~1) = 2.
        if (mode & kStyleToggleFace)
            s.face = uint8_t((s.face & ~(given.face & commonFace)) | (given.face & ~commonFace));
        else
            s.face = given.face;
    }
    if (mode & kStyleSize) {
        if (mode & kStyleAddSize) {
            // Summed in 32 bits and then held to 1..32767, so 12 with -20 added gives 1 instead of
            // a negative size.
            const int32_t size = int32_t(current.size) + given.size;
            s.size = int16_t(size < 1 ? 1 : size > 32767 ? 32767 : size);
        } else {
            s.size = given.size;
        }
    }
    if (mode & kStyleColour)
        s.colour = given.colour;
    return s;
}

// The table index of a style, appended (measured) when it is new.
int16_t FindOrAddStyle(StyleModel& model, const TextStyle& style)
{
    for (size_t i = 0; i < model.entries.size(); ++i)
        if (SameStyle(model.entries[i].style, style))
            return int16_t(i);
    // The new entry starts with a count of 0; the caller adds the run that will use it. The push
    // may move the table, so references into entries do not outlive this call.
    StyleEntry entry;
    entry.style = style;
    gMeasure(style, &entry.lineHeight, &entry.ascent);
    model.entries.push_back(entry);
    return int16_t(model.entries.size() - 1);
}

// Drops an unused entry: the last one takes its place and its runs follow it.
void RemoveStyle(StyleModel& model, int16_t index)
{
    // No run may still name the index when this is called. With three entries, removing 0 moves
    // entry 2 there and turns each run index 2 into 0, so table indexes held from before may be
    // stale.
    const int16_t last = int16_t(model.entries.size() - 1);
    if (index != last) {
        model.entries[size_t(index)] = model.entries[size_t(last)];
        for (int32_t i = 0; i < model.RunCount(); ++i)
            if (model.runs[size_t(i)].index == last)
                model.runs[size_t(i)].index = index;
    }
    model.entries.pop_back();
}

// Joins neighbours of one style by dropping the later: a run ends where the next starts, so the
// earlier one then covers both.
void MergeRuns(StyleModel& model)
{
    // Goes backwards so that an erase shifts only runs already visited. The count cannot reach 0
    // here, since the earlier run still uses the style.
    for (int32_t i = model.RunCount() - 1; i > 0; --i) {
        if (model.runs[size_t(i)].index == model.runs[size_t(i) - 1].index) {
            --model.entries[size_t(model.runs[size_t(i)].index)].count;
            model.runs.erase(model.runs.begin() + i);
        }
    }
}

} // namespace

TextStyleMeasure SetTextStyleMeasure(TextStyleMeasure measure)
{
    // Null stands for the default in both directions, so the answer can be passed back later to
    // restore the earlier state.
    TextStyleMeasure old = gMeasure == &DefaultMeasure ? nullptr : gMeasure;
    gMeasure = measure != nullptr ? measure : &DefaultMeasure;
    return old;
}

Handle NewStyleRecord(int16_t length, const TextStyle& style)
{
    if (length < 0)
        return nullptr;
    Handle record = TbHandleNewZeroed(kStyleRecordHeaderSize + 8);
    Handle table = TbHandleNewZeroed(kStyleEntrySize);
    // Either allocation may fail alone, so the one that succeeded is disposed before answering
    // null.
    if (record == nullptr || table == nullptr) {
        if (record != nullptr)
            TbHandleDispose(record);
        if (table != nullptr)
            TbHandleDispose(table);
        return nullptr;
    }
    // Encode writes counts, runs and entries but not the table's handle, so it has to be stored
    // here. The other header fields stay zero.
    Store<uint32_t>(reinterpret_cast<uint8_t*>(*record) + 4, TbHandleTo32(table));
    StyleModel model;
    model.table = table;
    model.runs = {Run{0, 0}, Run{length, 0}};
    StyleEntry entry;
    entry.count = 1;
    entry.style = style;
    gMeasure(style, &entry.lineHeight, &entry.ascent);
    model.entries.push_back(entry);
    // Both handles already have the sizes this model needs, 28 and 18 bytes, so Encode has nothing
    // to grow and cannot fail.
    Encode(record, model);
    return record;
}

void DisposeStyleRecord(Handle record)
{
    if (record == nullptr)
        return;
    // The table goes first because its handle can only be read while the record still exists.
    if (TbHandleGetSize(record) >= kStyleRecordHeaderSize) {
        Handle table = TbHandleFrom32(Load<uint32_t>(reinterpret_cast<const uint8_t*>(*record) + 4));
        if (TbHandleIsValid(table))
            TbHandleDispose(table);
    }
    TbHandleDispose(record);
}

bool StyleAtOffset(Handle styleRecord, int16_t offset, TextStyle* style)
{
    StyleModel model;
    // An offset equal to the text length is accepted and gives the last run's style.
    if (!Decode(styleRecord, model) || offset < 0 || offset > model.TextLength() || style == nullptr)
        return false;
    *style = model.entries[size_t(model.runs[size_t(RunAt(model, offset))].index)].style;
    return true;
}

OSErr SetTextStyleRange(int16_t mode, const TextStyle& style, bool /*redraw*/, StyledTextRecord* record)
{
    if (record == nullptr)
        return paramErr;
    StyleModel model;
    if (!Decode(record->styles, model))
        return paramErr;
    // The selection is checked against the length held in the closing run, not against
    // record->textLength.
    const int16_t start = record->selStart, end = record->selEnd;
    if (start < 0 || start > end || end > model.TextLength())
        return paramErr;

    // Repeated calls build on each other: the first starts from the style at the caret, later ones
    // from the typing style already set. With base.face as the common face, toggling simply flips
    // the given bits. The style record is not written.
    if (start == end) {
        const TextStyle base = record->typingStyleSet
                                   ? record->typingStyle
                                   : model.entries[size_t(model.runs[size_t(RunAt(model, start))].index)].style;
        record->typingStyle = Changed(base, mode, style, base.face);
        record->typingStyleSet = true;
        return noErr;
    }

    const int32_t runsBefore = model.RunCount();
    // After both splits each run lies wholly inside or outside the selection, so the loops below
    // need only test a run's start.
    int32_t added = SplitAt(model, start) ? 1 : 0;
    added += SplitAt(model, end) ? 1 : 0;
    // Room for the split runs, as the text engine expects of the record.
    const int32_t oldSize = TbHandleGetSize(record->styles);
    // For one run split twice this is 4 * 3 + 32020 = 32032 bytes, well above the 36 that Encode
    // will need. The splits so far exist only in the model, so giving up here leaves the stored
    // runs alone.
    const int32_t roomy = 4 * (runsBefore + added) + kStyleRecordSplitSlack;
    TbHandleSetSize(record->styles, roomy);
    if (TbHandleGetSize(record->styles) != roomy) {
        TbHandleSetSize(record->styles, oldSize);
        return memFullErr;
    }

    // Collects the face bits shared by all selected runs: faces 1 and 3 give 1. It must finish
    // before any run changes, or the toggle would judge by faces already altered.
    uint8_t common = 0xFF;
    for (int32_t i = 0; i < model.RunCount(); ++i) {
        const Run& run = model.runs[size_t(i)];
        if (run.start >= start && run.start < end)
            common &= model.entries[size_t(run.index)].style.face;
    }
    // Only indexes and table entries change in this loop; runs are neither added nor removed, so i
    // stays valid and merging waits until after it.
    for (int32_t i = 0; i < model.RunCount(); ++i) {
        const int16_t runStart = model.runs[size_t(i)].start;
        if (runStart < start || runStart >= end)
            continue;
        const int16_t old = model.runs[size_t(i)].index;
        const TextStyle changed = Changed(model.entries[size_t(old)].style, mode, style, common);
        const int16_t found = FindOrAddStyle(model, changed);
        if (found == old)
            continue;
        // The run is redirected before the old entry can be removed, because RemoveStyle renumbers
        // by looking at the runs. Once it has run, found may be out of date and is not used again.
        model.runs[size_t(i)].index = found;
        ++model.entries[size_t(found)].count;
        if (--model.entries[size_t(old)].count == 0)
            RemoveStyle(model, old);
    }
    MergeRuns(model);
    if (!Encode(record->styles, model)) {
        TbHandleSetSize(record->styles, oldSize);
        return memFullErr;
    }
    return noErr;
}
