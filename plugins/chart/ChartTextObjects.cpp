/*
 * Keeps the chart's text objects: their stored text, their reference runs, drawing, editing, undo
 * and refreshing from the host. Each object stores its text and styles as flat bytes in a handle,
 * while a live edit record, held in a map by object handle, does the layout and takes the edits.
 * ChartTextRecord gives the live record and makes it again when the stored bytes differ from those
 * it was made from; ChartStoreTextRecord writes it back, so each edit must end with it.
 * Insertions, deletions and pastes go through ApplyChange, which moves the runs together with the
 * characters. Runs count characters from 1, while selections and edit ranges count from 0, and the
 * code converts between the two throughout.
 */
#include "plugins/chart/ChartTextObjects.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjectDrawing.h"
#include "plugins/chart/ChartOffscreen.h"
#include "plugins/chart/ChartPictureObjects.h"
#include "plugins/chart/ChartShapes.h"
#include "plugins/chart/ChartTextEdit.h"
#include "plugins/chart/ChartUtilities.h"
#include "plugins/services/ChartAreaServices.h"
#include "toolbox/Fixed.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/TextEditStyled.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// The stored text: justification, the destination and view rectangles, the text's
// length and bytes, then the style table's length and the table.
constexpr int32_t kFixed = 22;
constexpr int16_t kBeepDuration = 2;
// The host's field types treated apart: a picture field becomes a picture object and is refused
// inside text, a boolean field gets a default format, and the unsupported type is refused in both
// places.
constexpr int16_t kPictureField = 3, kBooleanField = 6, kUnsupportedField = 30;
// A string list's number; FieldRun takes its item 1.
constexpr int16_t kDefaultBooleanFormat = 14500;

// The live records, by object, with the stored bytes they were made from or stored
// into: a stored text changed by anything else makes the record again.
struct LiveRecord {
    // Owned by the map entry: ChartTextRecord disposes of it when the stored bytes have changed,
    // ChartDisposeTextParts when the object goes.
    TbTextEdit* edit = nullptr;
    // A full copy of the handle's bytes, compared on each ChartTextRecord call.
    // ChartStoreTextRecord must renew it after writing, or the next call would throw the edited
    // record away along with its selection.
    std::string stored;
};
// One map for all documents, since object handles differ between them. An entry must go before its
// object's handle is released, as a later object could be given the same handle value.
std::map<Handle, LiveRecord>& Live()
{
    static std::map<Handle, LiveRecord> live;
    return live;
}

// An invalid or empty handle gives an empty string, so an object without stored text compares
// equal to a record made from nothing.
std::string StoredBytes(Handle stored)
{
    if (!ChartIsValidHandle(stored) || *stored == nullptr)
        return {};
    return std::string(*stored, *stored + TbHandleGetSize(stored));
}

// Text and runs carried between the edited object and the scrap.
struct Scratch {
    // The bytes copied, with the references as they were shown at the time.
    std::string text;
    // Positions count from 1 within the text above, not within the object it came from.
    std::vector<ChartTextRun> runs;
    // Tells a copy that was made from an entry that merely exists; ChartTextPaste tests it before
    // using the text.
    bool any = false;
};
std::map<const ChartDocument*, Scratch>& Scratches()
{
    static std::map<const ChartDocument*, Scratch> s;
    return s;
}

// Null for any object that is not text, so callers need no test of the kind. The result points
// into the object's handle, whose block can move when memory is allocated; that is why callers
// fetch it again after such calls.
ChartTextObject* TextOf(Handle object)
{
    ChartTextObject* t = ChartObjectAs<ChartTextObject>(object);
    return t != nullptr && t->head.kind == kChartObjText ? t : nullptr;
}

// Copied byte by byte because the runs and style entries may lie at odd offsets, where a direct
// 16-bit read would be misaligned. The byte order is the machine's own, as Add16 writes it.
int16_t Get16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Add16(std::vector<uint8_t>& out, int16_t v)
{
    const size_t at = out.size();
    out.resize(at + 2);
    std::memcpy(out.data() + at, &v, 2);
}

// Null comes back only when no record can be made. Stored bytes that are too short or whose
// lengths do not fit give an empty record, and a style table that does not fit is left out while
// the text is kept. The stored rectangles are not read: the record stays at 100 by 100 until
// ChartSetTextBounds places it.
TbTextEdit* FromStored(Handle stored)
{
    TbTextEdit* edit = ChartTENew(TbRect { 0, 0, 100, 100 }, TbRect { 0, 0, 100, 100 });
    if (edit == nullptr)
        return nullptr;
    // Set before any text goes in, and also on the early returns, so that an empty record has the
    // limit too.
    edit->maxBytes = kChartTextObjectLimit;
    if (!ChartIsValidHandle(stored) || *stored == nullptr || TbHandleGetSize(stored) < kFixed + 4)
        return edit;
    const auto* p = reinterpret_cast<const uint8_t*>(*stored);
    const int32_t size = TbHandleGetSize(stored);
    int32_t length = 0;
    std::memcpy(&length, p + 18, 4);
    // Added in 64 bits, because a length near the 32-bit maximum would wrap round and pass the
    // test. The 4 is the style length that must follow the text.
    if (length < 0 || int64_t(kFixed) + length + 4 > size)
        return edit;
    const auto just = int8_t(p[0]);
    // The text must be there before the styles, as the table is applied over the characters 0 to
    // length.
    TbTextEditReplaceText(edit, p + kFixed, length);
    int32_t styles = 0;
    std::memcpy(&styles, p + kFixed + length, 4);
    // A table needs at least the 2 bytes of its run count; anything shorter counts as no styles.
    if (styles >= 2 && int64_t(kFixed) + length + 4 + styles <= size)
        TbTextEditApplyStyleTable(edit, 0, length, p + kFixed + length + 4, styles);
    TbTextEditAlign(edit, just);
    return edit;
}

int32_t Length(TbTextEdit* edit) { return TbTextEditLength(edit); }

std::string TextBytes(TbTextEdit* edit)
{
    const int32_t n = Length(edit);
    if (edit == nullptr || edit->text == nullptr || n <= 0)
        return {};
    // Limited by the handle's own size, so that a record reporting more characters than its handle
    // holds is not read past the end.
    return std::string(*edit->text, *edit->text + std::min(n, TbHandleGetSize(edit->text)));
}

// A run's stored form is seven 16-bit words, 14 bytes, then the reference and the format without
// separators. A 10-byte reference with a 3-byte format takes 14 + 10 + 3 = 27 bytes. ChartTextRuns
// reads the same order back, so the two must change together.
std::vector<uint8_t> RunBytes(const ChartTextRun& r)
{
    std::vector<uint8_t> b;
    Add16(b, r.first);
    Add16(b, r.length);
    Add16(b, r.spareA);
    Add16(b, r.spareB);
    Add16(b, int16_t(r.reference.size()));
    Add16(b, int16_t(r.format.size()));
    Add16(b, r.spareC);
    b.insert(b.end(), r.reference.begin(), r.reference.end());
    b.insert(b.end(), r.format.begin(), r.format.end());
    return b;
}

// The run holding a 0-based position strictly inside it (-1 none).
int RunInside(const std::vector<ChartTextRun>& runs, int32_t position)
{
    for (size_t i = 0; i < runs.size(); ++i) {
        // A run with first 5 and length 4 covers positions 4 to 8, so 5, 6 and 7 are inside it.
        // Its two ends are not, and a caret may stand there.
        const int32_t s = runs[i].first - 1, e = s + runs[i].length;
        if (position > s && position < e)
            return int(i);
    }
    return -1;
}

// Runs wholly inside [start, end) go; the runs after move back.
void DeleteRuns(std::vector<ChartTextRun>& runs, int32_t start, int32_t end)
{
    std::vector<ChartTextRun> kept;
    // Each run is a copy, so the list stays whole until the swap. A run that only partly overlaps
    // the range is kept as it is; widening the range with ChartWidenToRuns beforehand is what
    // avoids that case.
    for (ChartTextRun r : runs) {
        const int32_t s = r.first - 1, e = s + r.length;
        if (s >= start && e <= end)
            continue;
        // Run first 10 after deleting [4, 8) becomes first 6.
        if (s >= end)
            r.first = int16_t(r.first - (end - start));
        kept.push_back(r);
    }
    runs.swap(kept);
}

// A run that begins exactly at the insertion point moves too, so new text goes in front of it and
// not into it. The positions must already be those left by DeleteRuns.
void ShiftRuns(std::vector<ChartTextRun>& runs, int32_t at, int32_t by)
{
    for (ChartTextRun& r : runs)
        if (r.first - 1 >= at)
            r.first = int16_t(r.first + by);
}

// Keeps the list in order of position, which ShowRunsAgain depends on when it works from the last
// run back. A run with an equal position goes after those already there.
void InsertRunSorted(std::vector<ChartTextRun>& runs, const ChartTextRun& run)
{
    auto it = std::find_if(runs.begin(), runs.end(), [&](const ChartTextRun& r) { return r.first > run.first; });
    runs.insert(it, run);
}

// One replacement: equal start and end make it a plain insertion, an empty text makes it a
// deletion. The runs must lie within the text and count from 1.
struct Change {
    int32_t start = 0, end = 0;
    std::string text;
    std::vector<ChartTextRun> runs; // positions relative to the insertion
};

// Replaces [start, end) of the edited text by the change's text and runs, keeping the
// runs consistent; the caret after the insertion.
void ApplyChange(ChartDocument& doc, Handle object, TbTextEdit* edit, const Change& c)
{
    // The callback takes a plain pointer and the lambda captures nothing, so its data travel in
    // this local. It has to run before ChartChangeObject returns.
    struct Context {
        TbTextEdit* edit;
        const Change* change;
    } context { edit, &c };
    ChartChangeObject(doc, object, [](ChartDocument& d, Handle o, void* arg) {
        auto* ctx = static_cast<Context*>(arg);
        // Old positions first, then new ones: replacing [4, 8) by 3 characters takes a run from
        // first 10 to 6 in DeleteRuns and to 9 in ShiftRuns. The other way round, the range to
        // delete would no longer match the moved runs.
        std::vector<ChartTextRun> runs = ChartTextRuns(o);
        DeleteRuns(runs, ctx->change->start, ctx->change->end);
        ShiftRuns(runs, ctx->change->start, int32_t(ctx->change->text.size()));
        for (ChartTextRun r : ctx->change->runs) {
            // From relative to absolute: a run with first 1 inserted at 4 gets first 5, the first
            // new character.
            r.first = int16_t(r.first + ctx->change->start);
            InsertRunSorted(runs, r);
        }
        // The insert and delete calls act on the selection, so it is set to the change's range
        // first, which may be wider than what the user selected.
        TbTextEditSelectRange(ctx->edit, ctx->change->start, ctx->change->end);
        if (ctx->change->text.empty())
            ChartTEDelete(d, false, ctx->edit);
        else
            ChartTEInsert(d, false, ctx->edit, ctx->change->text.data(), int32_t(ctx->change->text.size()));
        ChartSetTextRuns(o, runs);
        // The edit touched the live record and not the stored bytes, so ChartTextRecord still
        // finds that same record and its new text is written into the object.
        ChartStoreTextRecord(d, o);
    }, &context);
    ChartSetChangedFlag(doc, true, object);
}

// Tests the length after the change, the replaced characters taken off: 100 characters with 10
// replaced by 15 count as 105. Beeps when refusing, so it should be asked once the range is
// widened and before anything is altered.
bool WithinLimit(TbTextEdit* edit, int32_t start, int32_t end, int32_t inserted)
{
    if (int64_t(Length(edit)) - (end - start) + inserted > kChartTextObjectLimit) {
        TbBeep(kBeepDuration);
        return false;
    }
    return true;
}

// Typing: the caret after the last key while one undo step of typing is open.
std::map<const ChartDocument*, int32_t>& OpenTyping()
{
    static std::map<const ChartDocument*, int32_t> open;
    return open;
}

// Gives the data to the hook, or releases them when none is installed. Either way the caller must
// not use the handle afterwards.
void RecordUndo(ChartDocument& doc, int16_t kind, Handle data)
{
    if (TheChartDocumentHooks().RecordUndo != nullptr)
        TheChartDocumentHooks().RecordUndo(doc, kind, data);
    else if (data != nullptr)
        ChartDisposeHandle(data);
}

// The first key after a selection change opens an undo step of kind 10 with the
// selection and the text it held; later keys belong to it.
void NoteTyping(ChartDocument& doc, const std::string& text, int32_t start, int32_t end)
{
    auto open = OpenTyping().find(&doc);
    // A key belongs to the open step when the caret stands exactly where the last key left it.
    // After a key typed at 5 the map holds 6; a caret at 6 goes on, a caret elsewhere or a
    // selected range opens a new step.
    if (open != OpenTyping().end() && open->second == start && start == end)
        return;
    const std::string selected = text.substr(size_t(start), size_t(end - start));
    // The layout ChartTextSwapTyping reads: start and end as 4 bytes each, then the replaced text.
    // Typing over "XY" at 4 stores 4, 6 and "XY", 10 bytes in all.
    Handle data = ChartNewHandle(8 + int32_t(selected.size()));
    if (data != nullptr) {
        std::memcpy(*data, &start, 4);
        std::memcpy(*data + 4, &end, 4);
        if (!selected.empty())
            std::memcpy(*data + 8, selected.data(), selected.size());
    }
    RecordUndo(doc, 10, data);
}

// Null when nothing is being edited or when the noted object is not text; the editing commands all
// begin with this test.
Handle Edited(ChartDocument& doc) { return TextOf(ChartHandleOf(doc.editedText)) != nullptr ? ChartHandleOf(doc.editedText) : nullptr; }

void Selection(TbTextEdit* edit, int32_t* start, int32_t* end)
{
    *start = std::min(edit->selStart, edit->selEnd);
    *end = std::max(edit->selStart, edit->selEnd);
}

int16_t NewReferenceObject(ChartDocument& doc, const ChartTextRun& run, Handle* made);

} // namespace

// Reads the packed list: a 16-bit count, then for each run a 16-bit size and that many bytes. The
// sizes are checked against the handle, and the first entry that does not fit ends the reading
// with the runs before it kept. No list and no text object both give an empty result.
std::vector<ChartTextRun> ChartTextRuns(Handle object)
{
    std::vector<ChartTextRun> out;
    const ChartTextObject* t = TextOf(object);
    if (t == nullptr)
        return out;
    Handle list = ChartHandleOf(t->runs);
    if (!ChartIsValidHandle(list) || *list == nullptr || TbHandleGetSize(list) < 2)
        return out;
    const auto* p = reinterpret_cast<const uint8_t*>(*list);
    const int32_t size = TbHandleGetSize(list);
    const int16_t count = Get16(p);
    int32_t at = 2;
    for (int16_t i = 0; i < count && at + 2 <= size; ++i) {
        const int16_t n = Get16(p + at);
        if (n < 14 || at + 2 + n > size)
            break;
        const uint8_t* r = p + at + 2;
        ChartTextRun run;
        run.first = Get16(r);
        run.length = Get16(r + 2);
        run.spareA = Get16(r + 4);
        run.spareB = Get16(r + 6);
        const int16_t refLength = Get16(r + 8), formatLength = Get16(r + 10);
        run.spareC = Get16(r + 12);
        // The two strings must fit into the entry's own size, else the reads below would run into
        // the next entry. The entry may be larger than its strings; the step to the next one goes
        // by its size.
        if (refLength < 0 || formatLength < 0 || 14 + refLength + formatLength > n)
            break;
        run.reference.assign(reinterpret_cast<const char*>(r + 14), size_t(refLength));
        run.format.assign(reinterpret_cast<const char*>(r + 14 + refLength), size_t(formatLength));
        out.push_back(run);
        at += 2 + n;
    }
    return out;
}

OSErr ChartSetTextRuns(Handle object, const std::vector<ChartTextRun>& runs)
{
    ChartTextObject* t = TextOf(object);
    if (t == nullptr)
        return paramErr;
    // No runs are stored as a zero handle, not as a list with count 0.
    if (runs.empty()) {
        ChartDisposeHandle(ChartHandleOf(t->runs));
        TextOf(object)->runs = 0;
        return 0;
    }
    std::vector<uint8_t> bytes;
    Add16(bytes, int16_t(runs.size()));
    for (const ChartTextRun& r : runs) {
        const std::vector<uint8_t> b = RunBytes(r);
        Add16(bytes, int16_t(b.size()));
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    // The new list is complete before the old one goes, so that running out of memory leaves the
    // object's runs as they were.
    Handle list = ChartNewHandle(int32_t(bytes.size()));
    if (list == nullptr)
        return memFullErr;
    std::memcpy(*list, bytes.data(), bytes.size());
    // Fetched again because the allocation above may have moved the object's block.
    t = TextOf(object);
    ChartDisposeHandle(ChartHandleOf(t->runs));
    t->runs = ChartHandleValue(list);
    return 0;
}

// The index counts from 1. The caller gets a new handle with the reference's bytes, or null for an
// index outside the list.
Handle ChartExtractDataHandle(Handle object, int16_t index)
{
    const std::vector<ChartTextRun> runs = ChartTextRuns(object);
    if (index < 1 || index > int16_t(runs.size()))
        return nullptr;
    const std::string& ref = runs[size_t(index - 1)].reference;
    Handle h = ChartNewHandle(int32_t(ref.size()));
    if (h != nullptr && !ref.empty())
        std::memcpy(*h, ref.data(), ref.size());
    return h;
}

// The pointer stays good until the object is disposed of or its stored bytes are changed by
// something other than ChartStoreTextRecord. A record made again starts with a fresh selection, so
// code should not replace the stored text in the middle of an edit.
TbTextEdit* ChartTextRecord(ChartDocument&, Handle object)
{
    ChartTextObject* t = TextOf(object);
    if (t == nullptr)
        return nullptr;
    const std::string stored = StoredBytes(ChartHandleOf(t->textEdit));
    auto it = Live().find(object);
    if (it != Live().end()) {
        // The bytes are compared and not the handles, so a handle replaced by one with equal
        // contents keeps the record.
        if (it->second.stored == stored)
            return it->second.edit;
        ChartTEDispose(&it->second.edit);
        Live().erase(it);
    }
    TbTextEdit* edit = FromStored(ChartHandleOf(t->textEdit));
    if (edit != nullptr)
        Live()[object] = LiveRecord { edit, stored };
    return edit;
}

// Builds the whole block anew from the live record and only then swaps it in. Without memory for
// it the object keeps its earlier stored text, and the live record still holds the edits.
void ChartStoreTextRecord(ChartDocument& doc, Handle object)
{
    ChartTextObject* t = TextOf(object);
    TbTextEdit* edit = ChartTextRecord(doc, object);
    if (t == nullptr || edit == nullptr)
        return;
    const std::string text = TextBytes(edit);
    Handle table = ChartTEGetStyleHandle(edit);
    const int32_t styles = table != nullptr ? TbHandleGetSize(table) : 0;
    // The fixed part, the text, the 4-byte style length and the table: 5 characters with a 30-byte
    // table take 22 + 5 + 4 + 30 = 61 bytes.
    Handle stored = ChartNewHandle(kFixed + int32_t(text.size()) + 4 + styles);
    if (stored == nullptr) {
        if (table != nullptr)
            TbHandleDispose(table);
        return;
    }
    auto* p = reinterpret_cast<uint8_t*>(*stored);
    p[0] = uint8_t(int8_t(TbTextEditGetAlign(edit)));
    std::memcpy(p + 2, &edit->destRect, 8);
    std::memcpy(p + 10, &edit->viewRect, 8);
    const int32_t length = int32_t(text.size());
    std::memcpy(p + 18, &length, 4);
    if (!text.empty())
        std::memcpy(p + kFixed, text.data(), text.size());
    std::memcpy(p + kFixed + length, &styles, 4);
    if (table != nullptr) {
        std::memcpy(p + kFixed + length + 4, *table, size_t(styles));
        TbHandleDispose(table);
    }
    t = TextOf(object);
    ChartDisposeHandle(ChartHandleOf(t->textEdit));
    t->textEdit = ChartHandleValue(stored);
    // Without this the new bytes would look like a change from outside, and the next
    // ChartTextRecord call would dispose of the record that callers are still using.
    Live()[object].stored = StoredBytes(stored);
    // The turned image shows the text as it was before.
    ChartDropRotationCache(object);
}

std::string ChartTextOf(ChartDocument& doc, Handle object) { return TextBytes(ChartTextRecord(doc, object)); }

// Takes over the given record once the object exists: the map owns it from then on. When
// ChartNewObject fails the record is still the caller's to dispose of. A null record gives an
// object with empty text.
OSErr ChartNewTextObject(ChartDocument& doc, const ChartDocRect& bounds, TbTextEdit* edit, Handle* object)
{
    if (const OSErr e = ChartNewObject(doc, kChartObjText, object); e != 0)
        return e;
    ChartTextObject* t = TextOf(*object);
    t->head.bounds = bounds;
    t->head.angle = 0;
    t->runs = 0;
    // Lengths here are 1024 to the point, so 256 is a quarter of a point.
    t->frame.width = 256;
    if (edit != nullptr) {
        edit->maxBytes = kChartTextObjectLimit;
        // Entered with the new object's present stored bytes, so that ChartStoreTextRecord below
        // finds this record and does not make an empty one.
        Live()[*object] = LiveRecord { edit, StoredBytes(ChartHandleOf(t->textEdit)) };
    }
    ChartStoreTextRecord(doc, *object);
    ChartRecalcObjectBounds(doc, *object);
    return 0;
}

// Makes a deep copy of the object, its text and its runs. The copy is not in the live map; its
// first ChartTextRecord call makes a record from the copied bytes.
OSErr ChartDuplicateTextObject(ChartDocument& doc, Handle object, Handle* copy)
{
    *copy = nullptr;
    if (TextOf(object) == nullptr)
        return paramErr;
    // Brings edits that are still only in the live record into the bytes about to be copied.
    ChartStoreTextRecord(doc, object);
    Handle h = object;
    if (ChartDuplicateHandle(&h) != 0 || h == object)
        return kChartErrTextCopy;
    ChartTextObject* t = TextOf(h);
    // The copied cache still names the original's turned image. Left in place, both objects would
    // use and release the same handle.
    std::memset(t->cache, 0, sizeof t->cache);
    Handle text = ChartHandleOf(t->textEdit), runs = ChartHandleOf(t->runs);
    // Cleared until each part has its own duplicate, so the copy never holds the original's
    // handles if one of the duplications fails.
    t->textEdit = t->runs = 0;
    if (ChartIsValidHandle(text) && ChartDuplicateHandle(&text) != 0) {
        ChartDisposeHandle(h);
        return kChartErrTextCopy;
    }
    if (ChartIsValidHandle(runs) && ChartDuplicateHandle(&runs) != 0) {
        ChartDisposeHandle(text);
        ChartDisposeHandle(h);
        return kChartErrTextCopy;
    }
    t = TextOf(h);
    t->textEdit = ChartHandleValue(text);
    t->runs = ChartIsValidHandle(runs) ? ChartHandleValue(runs) : 0;
    *copy = h;
    return 0;
}

// Releases what the object owns but not the object itself. The handles are set to 0 afterwards, so
// a second call finds nothing to release.
void ChartDisposeTextParts(ChartDocument&, Handle object)
{
    auto it = Live().find(object);
    if (it != Live().end()) {
        TbTextEdit* edit = it->second.edit;
        Live().erase(it);
        ChartTEDispose(&edit);
    }
    ChartDropRotationCache(object);
    if (ChartTextObject* t = TextOf(object)) {
        ChartDisposeHandle(ChartHandleOf(t->textEdit));
        ChartDisposeHandle(ChartHandleOf(t->runs));
        t->textEdit = t->runs = 0;
    }
}

// Puts the record where the object now lies in the window. Needed before drawing or measuring,
// since the window rectangle depends on zoom and position, and the width decides where the lines
// break.
void ChartSetTextBounds(ChartDocument& doc, Handle object)
{
    ChartTextObject* t = TextOf(object);
    TbTextEdit* edit = ChartTextRecord(doc, object);
    if (t == nullptr || edit == nullptr)
        return;
    const TbRect w = ChartDocToWindowRect(doc, t->head.bounds);
    TbRect view = w;
    if ((t->head.flags & kChartFlagFixedHeight) == 0) {
        // Room for a new line while the text grows.
        const TbPort* port = TbPortCurrent();
        // Only the view grows; the destination keeps the object's size. With a bottom of 200 and
        // text size 9 the view ends at 209. The limit 32767 keeps the sum within a 16-bit
        // coordinate.
        view.bottom = int16_t(std::min(32767, view.bottom + (port != nullptr && port->textSize != 0 ? port->textSize : 12)));
    }
    TbTextEditSetRects(edit, w, view);
}

// The order matters: rectangles first, then the line breaks computed from them, then the height.
// It is 0 for an object without a record.
int32_t ChartTextObjectHeight(ChartDocument& doc, Handle object)
{
    TbTextEdit* edit = ChartTextRecord(doc, object);
    if (edit == nullptr)
        return 0;
    ChartSetTextBounds(doc, object);
    ChartTECalText(edit);
    return ChartTEGetHeight(edit);
}

void ChartDrawTextFrame(ChartDocument& doc, Handle object)
{
    const ChartTextObject* t = TextOf(object);
    if (t == nullptr || t->frame.kind == 0)
        return;
    // Copied, because making the shape allocates memory and may move the text object. The angle is
    // still read through the old pointer below.
    const ChartLineStyle frame = t->frame;
    ChartDocRect b = t->head.bounds;
    if (frame.width >= 2048) {
        // A wide frame lies outside the text.
        const int32_t half = frame.width / 2;
        // Document coordinates grow upwards, so adding to the top moves it out. A frame 3 points
        // wide, 3072, has half 1536: top and left go out by 1536, bottom and right by 512, one
        // point less.
        b.top += half;
        b.left -= half;
        b.bottom -= half - 1024;
        b.right += half - 1024;
    }
    // A temporary rectangle, never added to the document, so that the frame is drawn and turned by
    // the same code as any other shape.
    Handle shape = nullptr;
    if (ChartNewRectShape(doc, b, 0, &shape) != 0)
        return;
    auto* r = ChartObjectAs<ChartRectObject>(shape);
    r->line = frame;
    r->head.angle = t->head.angle;
    ChartDrawShape(doc, shape);
    ChartDisposeHandle(shape);
    // Puts the line width back to 1 in the recording, so that the frame's width does not carry
    // over to what is recorded next.
    if (doc.recording) {
        ChartEmitLineWidthComment(1, 1);
        ChartSetPenSize(doc, 1, 1);
    }
}

// Draws the text piece by piece and opens it with the text comment; the closing comment is left to
// the caller. It uses the record's rectangles as they stand, so ChartSetTextBounds must have been
// called for the current zoom.
void ChartDrawTextIntoPicture(ChartDocument& doc, Handle object)
{
    TbTextEdit* edit = ChartTextRecord(doc, object);
    const ChartTextObject* t = TextOf(object);
    TbPort* port = TbPortCurrent();
    if (edit == nullptr || t == nullptr || port == nullptr)
        return;
    ChartEmitTextBegin(doc, TbTextEditGetAlign(edit));
    // Turned text is recorded unturned, with its centre given in whole points and in fixed-point
    // form.
    if (t->head.angle != 0) {
        const TbRect w = ChartDocToWindowRect(doc, t->head.bounds);
        const int16_t ch = int16_t((w.left + w.right) / 2), cv = int16_t((w.top + w.bottom) / 2);
        ChartEmitTextCentre(doc, ch, cv, TbIntToFixed(ch), TbIntToFixed(cv));
    }
    // The text lands on its background: no erasing meanwhile.
    const bool suppressed = port->eraseSuppressed;
    port->eraseSuppressed = true;
    const int16_t textMode = port->textMode;
    if (port->penMode == kTbPatXor)
        TbTextSetMode(kTbSrcXor);
    // Line by line and style run by style run, through the port's text routine, so
    // that a recording keeps every piece.
    const std::string text = TextBytes(edit);
    Handle table = ChartTEGetStyleHandle(edit);
    std::vector<std::pair<int32_t, TbTextStyle>> styles;
    std::vector<int16_t> ascents;
    if (table != nullptr) {
        int16_t count = 0;
        std::memcpy(&count, *table, 2);
        // The table is a 16-bit count and then entries of equal size. An entry is read only if all
        // of it lies in the handle, whatever the count says.
        for (int16_t i = 0; i < count && 2 + (i + 1) * kTbStyleRunBytes <= TbHandleGetSize(table); ++i) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(*table) + 2 + i * kTbStyleRunBytes;
            TbTextStyle s;
            int32_t at = 0;
            std::memcpy(&at, r, 4);
            ascents.push_back(Get16(r + 6));
            s.font = Get16(r + 8);
            s.face = r[10];
            s.size = Get16(r + 12);
            std::memcpy(&s.red, r + 14, 2);
            std::memcpy(&s.green, r + 16, 2);
            std::memcpy(&s.blue, r + 18, 2);
            styles.emplace_back(at, s);
        }
        TbHandleDispose(table);
    }
    ChartTextState saved;
    ChartSaveTextState(&saved);
    RGBColor fore {};
    TbForeColorGet(&fore);
    size_t style = 0;
    int32_t i = 0;
    const int32_t n = int32_t(text.size());
    while (i < n) {
        // Moves to the last style that begins at or before this character; the styles are in order
        // of position, so the index only goes forward.
        while (style + 1 < styles.size() && styles[style + 1].first <= i)
            ++style;
        const TbPoint at = TbTextEditPointAt(edit, i);
        int32_t j = i + 1;
        const int32_t styleEnd = style + 1 < styles.size() ? styles[style + 1].first : n;
        // A piece ends at a style change, after a return, or where the next character sits at
        // another height, which means a wrapped line. In "Hello world" on one line with a style
        // change at 6, the pieces are 0 to 6 and 6 to 11.
        while (j < n && j < styleEnd && text[size_t(j - 1)] != '\r' && TbTextEditPointAt(edit, j).v == at.v)
            ++j;
        int32_t drawn = j - i;
        // Line ends are not drawn. A piece of nothing but a return draws nothing, yet the loop
        // still moves past it, since a piece has at least one character.
        while (drawn > 0 && (text[size_t(i + drawn - 1)] == '\r' || text[size_t(i + drawn - 1)] == '\n'))
            --drawn;
        if (drawn > 0) {
            if (!styles.empty()) {
                const TbTextStyle& s = styles[style].second;
                TbTextSetFont(s.font);
                TbTextSetSize(s.size);
                TbTextSetStyle(s.face);
                TbForeColorSet(RGBColor { s.red, s.green, s.blue });
            }
            TbFontInfo info {};
            TbFontGetMetrics(&info);
            // The pen goes to the baseline, the line's point plus the ascent of the font just set,
            // so the metrics must be asked for after the style is chosen.
            TbPenSetLocation(at.h, int16_t(at.v + info.ascent));
            TbTextDrawBytes(text.data(), int16_t(i), int16_t(drawn));
        }
        i = j;
    }
    ChartRestoreTextState(saved);
    TbForeColorSet(fore);
    // Put back last, with the mode noted before the switch to exclusive-or, since the saved text
    // state was taken after that switch.
    TbTextSetMode(textMode);
    port->eraseSuppressed = suppressed;
}

namespace {

// The drawing callback for the offscreen; the argument is the object's handle. It sets the
// rectangles itself, so that they follow the mapping in force when it runs.
void DrawTextDirect(ChartDocument& doc, void* argument)
{
    auto object = static_cast<Handle>(argument);
    TbTextEdit* edit = ChartTextRecord(doc, object);
    if (edit == nullptr)
        return;
    ChartSetTextBounds(doc, object);
    ChartTEUpdate(edit, edit->viewRect);
}

} // namespace

// Picks one of four ways: turned text as a cached image, text recorded piece by piece, text at
// another zoom through a picture, or the record drawing itself. The frame is drawn last in all of
// them, over the text.
void ChartDrawTextObject(ChartDocument& doc, Handle object)
{
    const ChartTextObject* t = TextOf(object);
    TbTextEdit* edit = ChartTextRecord(doc, object);
    if (t == nullptr || edit == nullptr)
        return;
    ChartSetTextBounds(doc, object);
    if (t->head.angle != 0) {
        TbRgnHandle clip = nullptr;
        ChartSaveClip(&clip);
        // The text drawn once into an image, turned and kept until it changes.
        auto& cache = *reinterpret_cast<ChartImageDescriptor*>(*object + sizeof(ChartObject));
        const TbRect w = ChartDocToWindowRect(doc, t->head.bounds);
        // Only the presence of an image is tested here, not whether it is current, so a change of
        // the text has to drop it; ChartStoreTextRecord does.
        if (!ChartIsValidHandle(ChartHandleOf(cache.image))) {
            ChartOffscreen image {};
            if (ChartNewOffscreen(doc, false, 32, w, &image) == 0) {
                ChartDrawIntoOffscreen(doc, image, DrawTextDirect, object);
                ChartOffscreen turned {};
                if (ChartRotateOffscreen(doc, t->head.angle, image, image.bounds, &turned) == 0) {
                    Handle kept = ChartHandleOf(turned.pixels);
                    // An image in temporary memory is replaced by an ordinary copy, as it is kept
                    // for longer than this call. If the copy fails, the temporary one is kept.
                    if (turned.inTempMemory && ChartDuplicateHandle(&kept) == 0)
                        TbHandleDispose(ChartHandleOf(turned.pixels));
                    auto& stored = *reinterpret_cast<ChartImageDescriptor*>(*object + sizeof(ChartObject));
                    stored = ChartImageDescriptor { ChartHandleValue(kept), turned.size, 0, turned.depth, turned.bounds, 0 };
                }
                ChartDisposeOffscreen(&image);
            }
        }
        const auto& kept = *reinterpret_cast<const ChartImageDescriptor*>(*object + sizeof(ChartObject));
        if (ChartIsValidHandle(ChartHandleOf(kept.image))) {
            ChartOffscreen turned {};
            turned.pixels = kept.image;
            turned.size = kept.size;
            turned.depth = kept.depth;
            turned.rowBytes = int16_t(ChartOffscreenRowBytes(kept.depth, kept.frame.right - kept.frame.left));
            turned.bounds = kept.frame;
            const int16_t iw = int16_t(kept.frame.right - kept.frame.left), ih = int16_t(kept.frame.bottom - kept.frame.top);
            const int16_t cv = int16_t((w.top + w.bottom) / 2), ch = int16_t((w.left + w.right) / 2);
            // Centred on the object without scaling. With a centre of 150 and a height of 61 the
            // top is 150 - 30 = 120 and the bottom 120 + 61 = 181; taking the bottom from the top
            // keeps an odd size exact.
            const TbRect dest { int16_t(cv - ih / 2), int16_t(ch - iw / 2), int16_t(cv - ih / 2 + ih), int16_t(ch - iw / 2 + iw) };
            if (doc.recording)
                ChartEmitTextBegin(doc, TbTextEditGetAlign(edit));
            ChartCopyFromOffscreen(doc, turned, kept.frame, dest, kTbSrcCopy, nullptr);
            if (doc.recording)
                ChartEmitComment(kChartCommentTextEnd, {});
        }
        ChartRestoreClip(&clip);
    } else if (doc.recording) {
        ChartDrawTextIntoPicture(doc, object);
        // Closes the text comment that ChartDrawTextIntoPicture opened.
        ChartEmitComment(kChartCommentTextEnd, {});
    } else if (doc.settings.zoom != kFixedOne && doc.settings.zoom > 0 && TbPictureDrawerGet() != nullptr) {
        // At another scale the text is laid out at actual size and its recording
        // drawn to the scale, so that its lines break as they do at actual size.
        const Fixed zoom = doc.settings.zoom;
        // The document's zoom is changed only for the recording. It must be put back before the
        // picture is drawn, as the target rectangle is computed from it.
        ChartSetZoom(doc, kFixedOne);
        ChartSetTextBounds(doc, object);
        const TbRect actual = ChartDocToWindowRect(doc, t->head.bounds);
        TbPictureRecordBegin(actual);
        ChartDrawTextIntoPicture(doc, object);
        Handle picture = TbPictureRecordEnd();
        ChartSetZoom(doc, zoom);
        // The record was laid out at actual size for the recording; editing and hit-testing need
        // it at the window's scale again.
        ChartSetTextBounds(doc, object);
        if (picture != nullptr) {
            // The picture is stretched from the actual rectangle to the zoomed one: at zoom 2, a
            // recording 100 wide is drawn 200 wide.
            TbPictureDraw(picture, ChartDocToWindowRect(doc, t->head.bounds));
            TbHandleDispose(picture);
        }
    } else {
        ChartTEUpdate(edit, edit->viewRect);
    }
    ChartDrawTextFrame(doc, object);
}

// Any earlier edit ends first, so that one object at a time has the editing flag. If it is this
// same object, ending stores it without replacing its record, and the pointer fetched above still
// holds.
bool ChartBeginTextEdit(ChartDocument& doc, Handle object)
{
    ChartTextObject* t = TextOf(object);
    TbTextEdit* edit = ChartTextRecord(doc, object);
    if (t == nullptr || edit == nullptr)
        return false;
    ChartEndTextEdit(doc);
    t = TextOf(object);
    t->head.flags |= kChartFlagEditing;
    doc.editedText = ChartHandleValue(object);
    ChartSetTextBounds(doc, object);
    ChartTEActivate(edit);
    return true;
}

// May be called when nothing is edited. It closes the typing step, stores the text and clears the
// flag; the document's note of the object is cleared even if that object is no longer text.
void ChartEndTextEdit(ChartDocument& doc)
{
    OpenTyping().erase(&doc);
    Handle object = Edited(doc);
    if (object != nullptr) {
        if (TbTextEdit* edit = ChartTextRecord(doc, object))
            ChartTEDeactivate(edit);
        ChartStoreTextRecord(doc, object);
        TextOf(object)->head.flags &= uint16_t(~kChartFlagEditing);
    }
    doc.editedText = 0;
}

// Makes a range take references whole. For a run over 4 to 8, the range 2 to 6 becomes 2 to 8.
// Commands call it before changing text, since a run cut in two would no longer match its
// characters.
void ChartWidenToRuns(Handle object, int32_t* start, int32_t* end)
{
    const std::vector<ChartTextRun> runs = ChartTextRuns(object);
    if (*start == *end) {
        // A caret inside a reference goes to its nearer end.
        const int i = RunInside(runs, *start);
        if (i >= 0) {
            // In a run over 4 to 8, a caret at 5 goes to 4 and one at 7 goes to 8; at 6 both ends
            // are equally near and the start wins.
            const int32_t s = runs[size_t(i)].first - 1, e = s + runs[size_t(i)].length;
            *start = *end = (*start - s <= e - *start) ? s : e;
        }
        return;
    }
    if (const int i = RunInside(runs, *start); i >= 0)
        *start = runs[size_t(i)].first - 1;
    if (const int i = RunInside(runs, *end); i >= 0)
        *end = runs[size_t(i)].first - 1 + runs[size_t(i)].length;
}

// Replaces the widened selection. False means that nothing is being edited or that the limit was
// reached, and the text is then unchanged.
bool ChartTextInsert(ChartDocument& doc, const std::string& text)
{
    Handle object = Edited(doc);
    TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr)
        return false;
    Change c;
    Selection(edit, &c.start, &c.end);
    ChartWidenToRuns(object, &c.start, &c.end);
    if (!WithinLimit(edit, c.start, c.end, int32_t(text.size())))
        return false;
    c.text = text;
    ApplyChange(doc, object, edit, c);
    return true;
}

// Key 8 deletes backwards, any other key is inserted as one byte. The limit is tested before the
// undo step is opened, so that a refused key leaves no empty step behind.
bool ChartTextTypeKey(ChartDocument& doc, uint8_t key)
{
    Handle object = Edited(doc);
    TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr)
        return false;
    if (key != 8) {
        int32_t start = 0, end = 0;
        Selection(edit, &start, &end);
        ChartWidenToRuns(object, &start, &end);
        if (!WithinLimit(edit, start, end, 1))
            return false;
        // Called before the insertion, while the characters to be replaced can still be read from
        // the record.
        NoteTyping(doc, TextBytes(edit), start, end);
        const bool done = ChartTextInsert(doc, std::string(1, char(key)));
        // Where the caret stands after this key, counted from the widened start; NoteTyping
        // compares the next key with it.
        if (done)
            OpenTyping()[&doc] = start + 1;
        return done;
    }
    // Deleting ends the step, so the next key typed opens a new one.
    OpenTyping().erase(&doc);
    Change c;
    Selection(edit, &c.start, &c.end);
    if (c.start == c.end) {
        if (c.start == 0)
            return false;
        --c.start;
        // The character before, widened: a reference goes as a whole.
        const std::vector<ChartTextRun> runs = ChartTextRuns(object);
        for (const ChartTextRun& r : runs) {
            const int32_t s = r.first - 1, e = s + r.length;
            // For a run over 4 to 8 and a caret at 8, the character before is 7, which lies in the
            // run, so the range becomes 4 to 8.
            if (c.start >= s && c.start < e) {
                c.start = s;
                c.end = std::max(c.end, e);
            }
        }
    } else {
        ChartWidenToRuns(object, &c.start, &c.end);
    }
    ApplyChange(doc, object, edit, c);
    return true;
}

// Fills the document's private copy, which keeps the references, and the toolbox scrap. An empty
// selection returns false and leaves both as they were.
bool ChartTextCopy(ChartDocument& doc)
{
    Handle object = Edited(doc);
    TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr)
        return false;
    int32_t start = 0, end = 0;
    Selection(edit, &start, &end);
    ChartWidenToRuns(object, &start, &end);
    if (start == end)
        return false;
    Scratch& s = Scratches()[&doc];
    s.text = TextBytes(edit).substr(size_t(start), size_t(end - start));
    s.runs.clear();
    for (ChartTextRun r : ChartTextRuns(object)) {
        const int32_t rs = r.first - 1, re = rs + r.length;
        if (rs >= start && re <= end) {
            // Made relative to the copied text: a run starting at 4 in a selection starting at 2
            // gets first 3.
            r.first = int16_t(rs - start + 1);
            s.runs.push_back(r);
        }
    }
    s.any = true;
    // Selects the widened range, so that the scrap receives the same characters as the private
    // copy.
    TbTextEditSelectRange(edit, start, end);
    ChartTECopy(doc, edit);
    return true;
}

// Nothing is cleared unless the copy succeeded.
bool ChartTextCut(ChartDocument& doc)
{
    if (!ChartTextCopy(doc))
        return false;
    return ChartTextClear(doc);
}

bool ChartTextClear(ChartDocument& doc)
{
    Handle object = Edited(doc);
    TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr)
        return false;
    Change c;
    Selection(edit, &c.start, &c.end);
    ChartWidenToRuns(object, &c.start, &c.end);
    if (c.start == c.end)
        return false;
    ApplyChange(doc, object, edit, c);
    return true;
}

// Prefers the document's private copy, because it carries the runs; the plain text of the scrap
// serves when no such copy was made. An empty text or one over the limit changes nothing.
bool ChartTextPaste(ChartDocument& doc)
{
    Handle object = Edited(doc);
    TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr)
        return false;
    Change c;
    Selection(edit, &c.start, &c.end);
    ChartWidenToRuns(object, &c.start, &c.end);
    auto found = Scratches().find(&doc);
    if (found != Scratches().end() && found->second.any) {
        c.text = found->second.text;
        // Their positions are relative to the pasted text, from 1.
        c.runs = found->second.runs;
    } else {
        Handle scrap = ChartScrapGet(MakeOSType('T', 'E', 'X', 'T'));
        if (scrap == nullptr || *scrap == nullptr)
            return false;
        // The bytes are copied out, as the scrap handle is released right after.
        c.text.assign(*scrap, *scrap + TbHandleGetSize(scrap));
        TbHandleDispose(scrap);
    }
    if (c.text.empty() || !WithinLimit(edit, c.start, c.end, int32_t(c.text.size())))
        return false;
    ApplyChange(doc, object, edit, c);
    return true;
}

void ChartTextSelectAll(ChartDocument& doc)
{
    Handle object = Edited(doc);
    if (TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr)
        ChartTESelect(doc, false, edit, 0, Length(edit));
}

// Records undo step 9 before the change: start, end and the styles of the range, in the form
// ChartTextSwapStyles reads. The characters stay the same, so the runs need no change.
void ChartTextApplyStyle(ChartDocument& doc, int16_t mode, const TbTextStyle& style)
{
    Handle object = Edited(doc);
    TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr)
        return;
    OpenTyping().erase(&doc);
    // The range goes with its styles: the selection may move before the undo.
    Handle styles = ChartTEStyleScrap(edit, false);
    Handle data = nullptr;
    if (styles != nullptr) {
        int32_t start = 0, end = 0;
        Selection(edit, &start, &end);
        data = ChartNewHandle(8 + TbHandleGetSize(styles));
        if (data != nullptr) {
            std::memcpy(*data, &start, 4);
            std::memcpy(*data + 4, &end, 4);
            std::memcpy(*data + 8, *styles, size_t(TbHandleGetSize(styles)));
        }
        TbHandleDispose(styles);
    }
    RecordUndo(doc, 9, data);
    struct Context {
        TbTextEdit* edit;
        int16_t mode;
        const TbTextStyle* style;
    } context { edit, mode, &style };
    ChartChangeObject(doc, object, [](ChartDocument& d, Handle o, void* arg) {
        auto* ctx = static_cast<Context*>(arg);
        ChartTEApplyStyle(d, false, false, ctx->edit, ctx->mode, *ctx->style);
        ChartStoreTextRecord(d, o);
    }, &context);
    ChartSetChangedFlag(doc, true, object);
}

void ChartTextSelect(ChartDocument& doc, int32_t start, int32_t end)
{
    Handle object = Edited(doc);
    if (TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr)
        ChartTESelect(doc, false, edit, start, end);
}

// The text to show for a reference: the reference itself when values are off, else the field's or
// the formula's value. A field that cannot be read, or a value that cannot be formatted, falls
// back to the reference; a formula that fails gives a single space.
std::string ChartRunShownText(ChartDocument& doc, const ChartTextRun& run)
{
    if (!doc.showValues)
        return run.reference;
    // Only field names are looked up: a stored expression is never run from here.
    uint8_t name[256] = {};
    const size_t n = std::min<size_t>(255, run.reference.size());
    // A length byte followed by the characters, so at most 255 of them fit.
    name[0] = uint8_t(n);
    std::memcpy(name + 1, run.reference.data(), n);
    int16_t table = 0, field = 0;
    ChartTypedValue value;
    if (ChartHostParseFieldName(name, &table, &field) != 0 || table == 0) {
        // A formula: its tokens are made and run by the host, which checks them;
        // what came from outside is shown as its text until the user confirms it.
        if (doc.formulasHeld)
            return run.reference;
        int32_t tokens = 0;
        Handle text = ChartNewHandle(int32_t(n));
        if (text == nullptr)
            return " ";
        std::memcpy(*text, run.reference.data(), n);
        const int16_t made = ChartHostTokenizeFormula(ChartHandleValue(text), &tokens);
        ChartDisposeHandle(text);
        if (made != 0 || tokens == 0)
            return " ";
        const int16_t evaluated = ChartHostEvaluateTokens(&value, tokens);
        // Released before the result is looked at, so that the failing path frees the tokens too.
        ChartDisposeHandle(ChartHandleOf(tokens));
        if (evaluated != 0)
            return " ";
    } else if (ChartHostGetFieldValue(table, field, &value) != 0) {
        return run.reference;
    }
    uint8_t format[256] = {};
    const size_t f = std::min<size_t>(255, run.format.size());
    format[0] = uint8_t(f);
    std::memcpy(format + 1, run.format.data(), f);
    Handle text = nullptr;
    if (ChartHostFormatValue(value, 0, 0, f > 0 ? format : nullptr, &text) != 0 || text == nullptr)
        return run.reference;
    // At most 255 bytes of the formatted value go into the text.
    std::string out(*text, *text + std::min<int32_t>(255, TbHandleGetSize(text)));
    ChartDisposeHandle(text);
    // An empty value still keeps its run visible.
    return out.empty() ? std::string(" ") : out;
}

namespace {

// A reference run for a field: its bracketed name, and the default boolean format
// for a boolean field; false for the kinds that never go into text.
bool FieldRun(int16_t table, int16_t field, ChartTextRun* run, int16_t* type)
{
    int16_t attributes = 0;
    uint8_t name[256] = {};
    *type = 0;
    if (ChartHostGetFieldInfo(table, field, type, &attributes, name, true) != 0)
        return false;
    uint8_t reference[256] = {};
    ChartFieldReference(table, field, reference);
    // The same limit of 253 bytes that typed expressions have to keep.
    if (reference[0] == 0 || reference[0] > 253)
        return false;
    run->reference.assign(reinterpret_cast<const char*>(reference + 1), reference[0]);
    if (*type == kBooleanField) {
        uint8_t format[256] = {};
        TbStringListGetItem(format, kDefaultBooleanFormat, 1);
        run->format.assign(reinterpret_cast<const char*>(format + 1), format[0]);
    }
    return true;
}

// Makes a text object that is one reference from end to end, adds it to the document and selects
// it. Until ChartNewTextObject succeeds the record belongs to this function; after that it goes
// with the object.
int16_t NewReferenceObject(ChartDocument& doc, const ChartTextRun& run, Handle* made)
{
    ChartDocRect place = ChartPlacementTarget(doc, nullptr, nullptr);
    TbTextEdit* edit = ChartTENew(TbRect { 0, 0, 100, 100 }, TbRect { 0, 0, 100, 100 });
    if (edit == nullptr)
        return -108;
    const std::string shown = ChartRunShownText(doc, run);
    TbTextEditReplaceText(edit, shown.data(), int32_t(shown.size()));
    Handle object = nullptr;
    if (const OSErr e = ChartNewTextObject(doc, place, edit, &object); e != 0) {
        ChartTEDispose(&edit);
        return e;
    }
    ChartTextRun r = run;
    r.first = 1;
    // The run covers all the shown text: for "Smith" it is first 1, length 5.
    r.length = int16_t(shown.size());
    ChartSetTextRuns(object, { r });
    ChartRecalcObjectBounds(doc, object);
    if (const OSErr e = ChartAddObject(doc, object); e != 0) {
        ChartDisposeObject(doc, &object);
        return e;
    }
    ChartSelectObject(doc, object, true);
    doc.eventCode = 5;
    *made = object;
    return 0;
}

} // namespace

// Puts a field into the edited text in place of the selection. A given format replaces the default
// one from FieldRun and is cut to 253 bytes.
int16_t ChartInsertFieldReference(ChartDocument& doc, int16_t table, int16_t field, const std::string& format)
{
    Handle object = Edited(doc);
    TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr)
        return paramErr;
    ChartTextRun run;
    int16_t type = 0;
    if (!FieldRun(table, field, &run, &type) || type == kPictureField || type == kUnsupportedField)
        return paramErr;
    if (!format.empty())
        run.format = format.substr(0, 253);
    Change c;
    Selection(edit, &c.start, &c.end);
    ChartWidenToRuns(object, &c.start, &c.end);
    c.text = ChartRunShownText(doc, run);
    if (!WithinLimit(edit, c.start, c.end, int32_t(c.text.size())))
        return paramErr;
    run.first = 1;
    // The run's length is that of the shown text, not of the reference, as it marks the characters
    // in the object.
    run.length = int16_t(c.text.size());
    c.runs = { run };
    ApplyChange(doc, object, edit, c);
    return 0;
}

int16_t ChartInsertFieldValue(ChartDocument& doc, int16_t table, int16_t field, Handle* made)
{
    *made = nullptr;
    // While text is edited the field goes into it and no object is made, so the result stays null.
    if (Edited(doc) != nullptr)
        return ChartInsertFieldReference(doc, table, field);
    ChartTextRun run;
    int16_t type = 0;
    if (!FieldRun(table, field, &run, &type) || type == kUnsupportedField)
        return paramErr;
    if (type != kPictureField)
        return NewReferenceObject(doc, run, made);
    // A picture field: a bound picture object, as large as the picture (72 pt square
    // when empty).
    Handle object = nullptr;
    if (const OSErr e = ChartNewObject(doc, kChartObjPicture, &object); e != 0)
        return e;
    const ChartDocRect place = ChartPlacementTarget(doc, nullptr, nullptr);
    // 72 points are 72 * 1024 = 73728 units. The bottom is less than the top because document
    // coordinates grow upwards.
    ChartObjectOf(object)->bounds = ChartDocRect { place.top, place.left, place.top - 72 * 1024, place.left + 72 * 1024 };
    ChartObjectAs<ChartPictureObject>(object)->mode = kChartPictureCentred;
    ChartSetPictureBinding(object, table, field);
    if (const OSErr e = ChartAddObject(doc, object); e != 0) {
        ChartDisposeObject(doc, &object);
        return e;
    }
    ChartSelectObject(doc, object, true);
    doc.eventCode = 5;
    *made = object;
    return 0;
}

namespace {

// A reference's text names a field, or is a formula the host can make tokens of (it
// is kept, never run here): 0, else the error that refuses it (at most 253 bytes).
int16_t CheckReferenceText(const std::string& reference)
{
    // Tried as a field name first; only a text that names no field is given to the host as a
    // formula.
    uint8_t name[256] = {};
    name[0] = uint8_t(std::min<size_t>(reference.size(), 255));
    std::memcpy(name + 1, reference.data(), name[0]);
    int16_t table = 0, field = 0;
    if (ChartHostParseFieldName(name, &table, &field) == 0 && table != 0 && field != 0)
        return 0;
    Handle text = ChartNewHandle(int32_t(reference.size()));
    if (text == nullptr)
        return -108;
    std::memcpy(*text, reference.data(), reference.size());
    int32_t tokens = 0;
    const int16_t error = ChartHostTokenizeFormula(ChartHandleValue(text), &tokens);
    ChartDisposeHandle(text);
    // The tokens were wanted only as proof that they can be made. They are released before the
    // error is returned, so both outcomes free them.
    ChartDisposeHandle(ChartHandleOf(tokens));
    if (error != 0)
        return error;
    return tokens == 0 ? int16_t(paramErr) : int16_t(0);
}

} // namespace

// Like ChartInsertFieldReference, but for a typed expression, which is refused before the text is
// touched if it is empty, over 253 bytes or not accepted by CheckReferenceText.
int16_t ChartInsertExpressionReference(ChartDocument& doc, const std::string& expression, const std::string& format)
{
    Handle object = Edited(doc);
    TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr || expression.empty() || expression.size() > 253)
        return paramErr;
    if (const int16_t refused = CheckReferenceText(expression); refused != 0)
        return refused;
    ChartTextRun run;
    run.reference = expression;
    run.format = format.substr(0, 253);
    Change c;
    Selection(edit, &c.start, &c.end);
    ChartWidenToRuns(object, &c.start, &c.end);
    c.text = ChartRunShownText(doc, run);
    if (!WithinLimit(edit, c.start, c.end, int32_t(c.text.size())))
        return paramErr;
    run.first = 1;
    run.length = int16_t(c.text.size());
    c.runs = { run };
    ApplyChange(doc, object, edit, c);
    return 0;
}

// Turns the selected characters into the reference itself and shows its value in their place. The
// selection is taken exactly, not widened, since widening would add characters the user did not
// choose.
int16_t ChartMakeReferenceFromSelection(ChartDocument& doc)
{
    Handle object = Edited(doc);
    TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr)
        return paramErr;
    int32_t start = 0, end = 0;
    Selection(edit, &start, &end);
    if (end - start < 1 || end - start > 253)
        return paramErr;
    for (const ChartTextRun& r : ChartTextRuns(object)) {
        const int32_t s = r.first - 1, e = s + r.length;
        // References cannot overlap. With a run over 4 to 8, the selection 8 to 12 is accepted and
        // 7 to 12 is refused.
        if (s < end && e > start)
            return paramErr;
    }
    const std::string selected = TextBytes(edit).substr(size_t(start), size_t(end - start));
    if (const int16_t refused = CheckReferenceText(selected); refused != 0)
        return refused;
    ChartTextRun run;
    run.reference = selected;
    Change c;
    c.start = start;
    c.end = end;
    c.text = ChartRunShownText(doc, run);
    run.first = 1;
    run.length = int16_t(c.text.size());
    c.runs = { run };
    ApplyChange(doc, object, edit, c);
    return 0;
}

namespace {

// Writes the current shown text of every run in the object again, going down into groups. A bound
// or linked picture is only marked as changed, and a text without runs is left alone.
void ShowRunsAgain(ChartDocument& doc, Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    if (o->kind == kChartObjGroup) {
        Handle members = ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members);
        for (int16_t i = 1; i <= ChartHandleListCount(members); ++i)
            ShowRunsAgain(doc, ChartHandleListEntry(members, i));
        return;
    }
    if (o->kind == kChartObjPicture) {
        int16_t table = 0, field = 0;
        ChartPictureBinding(object, &table, &field);
        if (table != 0 || o->linkLength != 0)
            ChartSetChangedFlag(doc, true, object);
        return;
    }
    std::vector<ChartTextRun> runs = ChartTextRuns(object);
    TbTextEdit* edit = o->kind == kChartObjText ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr || runs.empty())
        return;
    struct Context {
        TbTextEdit* edit;
        std::vector<ChartTextRun>* runs;
    } context { edit, &runs };
    ChartChangeObject(doc, object, [](ChartDocument& d, Handle h, void* arg) {
        auto* ctx = static_cast<Context*>(arg);
        std::vector<ChartTextRun>& list = *ctx->runs;
        // From the last run back, so that the earlier positions hold.
        for (size_t k = list.size(); k-- > 0;) {
            ChartTextRun& r = list[k];
            const std::string shown = ChartRunShownText(d, r);
            const int32_t delta = int32_t(shown.size()) - r.length;
            // A run whose new text would pass the limit keeps its old characters and length, so
            // the list still matches the text.
            if (int64_t(TbTextEditLength(ctx->edit)) + delta > kChartTextObjectLimit)
                continue;
            TbTextEditSelectRange(ctx->edit, r.first - 1, r.first - 1 + r.length);
            if (shown.empty())
                ChartTEDelete(d, false, ctx->edit);
            else
                ChartTEInsert(d, false, ctx->edit, shown.data(), int32_t(shown.size()));
            r.length = int16_t(shown.size());
            // Moves the runs after this one by the difference: when a run of length 2 is shown
            // with 5 characters, a later run with first 10 goes to 13. The list must be in order
            // for this.
            for (size_t j = k + 1; j < list.size(); ++j)
                list[j].first = int16_t(list[j].first + delta);
        }
        ChartSetTextRuns(h, list);
        ChartStoreTextRecord(d, h);
    }, &context);
    ChartSetChangedFlag(doc, true, object);
}

} // namespace

// Fetches a bound picture's value from the host. The old picture is released only once the new
// copy exists, so a missing or too small value leaves it in place.
void ChartRefreshBoundPicture(ChartDocument& doc, Handle object)
{
    int16_t table = 0, field = 0;
    ChartPictureBinding(object, &table, &field);
    if (table <= 0 || field <= 0)
        return;
    int32_t value = 0;
    if (ChartHostGetFieldHandle(table, field, &value) != 0)
        return;
    // The value's handle is ours: copied without its 6 trailing bytes, then released.
    Handle stored = ChartHandleOf(value);
    if (!ChartIsValidHandle(stored))
        return;
    // A value of 1000 bytes is copied as 994; one of 16 bytes or fewer is not taken as a picture.
    Handle copy = TbHandleGetSize(stored) > 16 ? ChartNewHandle(TbHandleGetSize(stored) - 6) : nullptr;
    if (copy != nullptr)
        std::memcpy(*copy, *stored, size_t(TbHandleGetSize(copy)));
    ChartDisposeHandle(stored);
    if (copy == nullptr)
        return;
    ChartStripDocumentBlock(copy);
    auto* p = ChartObjectAs<ChartPictureObject>(object);
    ChartDisposeHandle(ChartHandleOf(p->picture));
    p->picture = ChartHandleValue(copy);
    ChartSetChangedFlag(doc, true, object);
}

// Updates pictures and references through the whole list and the groups in it. Texts without
// references are passed over, so they are not marked as changed.
void ChartRefreshObjectValues(ChartDocument& doc, Handle list)
{
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
        Handle object = ChartHandleListEntry(list, i);
        const ChartObject* o = ChartObjectOf(object);
        if (o == nullptr)
            continue;
        if (o->kind == kChartObjGroup)
            ChartRefreshObjectValues(doc, ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members));
        else if (o->kind == kChartObjPicture)
            ChartRefreshBoundPicture(doc, object);
        else if (o->kind == kChartObjText && !ChartTextRuns(object).empty())
            ShowRunsAgain(doc, object);
    }
}

// Cuts the ties to the host's data: pictures lose their binding but keep the picture they hold,
// and later refreshes find nothing to update.
void ChartFreezeReferences(ChartDocument& doc, Handle list)
{
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
        Handle object = ChartHandleListEntry(list, i);
        const ChartObject* o = ChartObjectOf(object);
        if (o == nullptr)
            continue;
        if (o->kind == kChartObjGroup) {
            ChartFreezeReferences(doc, ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members));
        } else if (o->kind == kChartObjPicture) {
            int16_t table = 0, field = 0;
            ChartPictureBinding(object, &table, &field);
            if (table != 0 || field != 0) {
                ChartSetPictureBinding(object, 0, 0);
                ChartSetChangedFlag(doc, true, object);
            }
        } else if (o->kind == kChartObjText && !ChartTextRuns(object).empty()) {
            // The characters shown stay, as plain text.
            ChartSetTextRuns(object, {});
            ChartSetChangedFlag(doc, true, object);
        }
    }
}

// Appends to the given list without clearing it or removing duplicates, so the same field used
// twice appears twice.
void ChartCollectSources(Handle list, std::vector<std::pair<int16_t, int16_t>>* sources)
{
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
        Handle object = ChartHandleListEntry(list, i);
        const ChartObject* o = ChartObjectOf(object);
        if (o == nullptr)
            continue;
        if (o->kind == kChartObjGroup) {
            ChartCollectSources(ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members), sources);
        } else if (o->kind == kChartObjPicture) {
            int16_t table = 0, field = 0;
            ChartPictureBinding(object, &table, &field);
            if (table > 0 && field > 0)
                sources->emplace_back(table, field);
        } else if (o->kind == kChartObjText) {
            for (const ChartTextRun& run : ChartTextRuns(object)) {
                uint8_t name[256] = {};
                const size_t n = std::min<size_t>(255, run.reference.size());
                name[0] = uint8_t(n);
                std::memcpy(name + 1, run.reference.data(), n);
                int16_t table = 0, field = 0;
                // Only a reference that names a field gives a table and field; any other one adds
                // the two fixed negative pairs instead.
                if (ChartHostParseFieldName(name, &table, &field) == 0 && table > 0 && field > 0) {
                    sources->emplace_back(table, field);
                } else {
                    sources->emplace_back(-3, 0);
                    sources->emplace_back(-2, 0);
                }
            }
        }
    }
}

// Nothing is done if the setting is already so. The flag must change before the loop, as
// ChartRunShownText reads it for each run.
void ChartSetShowValues(ChartDocument& doc, bool showValues)
{
    if ((doc.showValues != 0) == showValues)
        return;
    doc.showValues = showValues ? 1 : 0;
    Handle list = ChartHandleOf(doc.objects);
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
        Handle object = ChartHandleListEntry(list, i);
        ShowRunsAgain(doc, object);
        // Fetched after the runs were shown again, because that can move the object's block and
        // change its bounds.
        const ChartObject* o = ChartObjectOf(object);
        if (o != nullptr && doc.port != nullptr)
            TheChartAreaServices().InvalidateRectInPort(0, doc.port, ChartDocToWindowRect(doc, o->bounds));
    }
}

// Sets the document's hooks for text height and picture making. Until it has run, code that relies
// on those hooks does not reach the functions here.
void ChartInstallTextObjects()
{
    TheChartDocumentHooks().TextHeight = [](ChartDocument& doc, Handle object) {
        return ChartTextObjectHeight(doc, object);
    };
    // A picture of objects is their recorded drawing, made on the plug-in's own port
    // when no other is current (a document without an area).
    TheChartDocumentHooks().MakePicture = [](ChartDocument& doc, Handle list) {
        if (TbPortCurrent() != nullptr || ChartOffscreenPort() == nullptr)
            return ChartMakePicture(doc, list);
        // The setter is a named local, so the port stays chosen until the picture has been made.
        PortSetter on(ChartOffscreenPort());
        return ChartMakePicture(doc, list);
    };
}

// Undoes and redoes typing with the same data by exchanging text. After "abc" was typed over "XY"
// at 4, the data hold 4, 6 and "XY"; the first swap replaces 4 to 7 by "XY" and leaves 4, 6 and
// "abc", and the next replaces 4 to 6 by "abc".
bool ChartTextSwapTyping(ChartDocument& doc, Handle data)
{
    Handle object = Edited(doc);
    TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr || !ChartIsValidHandle(data) || TbHandleGetSize(data) < 8)
        return false;
    // The data hold where the typed span starts, then the end of the selection the
    // typing replaced and its text. Until the first swap the typed span ends at the
    // caret after the last key; each swap then notes the span's own end (the first data
    // word of the operation tells which).
    int32_t start = 0, end = 0;
    std::memcpy(&start, *data, 4);
    std::memcpy(&end, *data + 4, 4);
    if (doc.pendingData[0] == 0) {
        auto open = OpenTyping().find(&doc);
        int32_t selStart = 0, selEnd = 0;
        Selection(edit, &selStart, &selEnd);
        end = open != OpenTyping().end() ? open->second : selEnd;
    }
    const int32_t length = Length(edit);
    // The text may have become shorter since the data were recorded, so both ends are brought into
    // it, the end never before the start.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    OpenTyping().erase(&doc);
    Change c;
    c.start = start;
    c.end = end;
    c.text.assign(*data + 8, size_t(TbHandleGetSize(data) - 8));
    // Taken before the change, as these characters are gone from the record afterwards.
    const std::string now = TextBytes(edit).substr(size_t(start), size_t(end - start));
    if (!WithinLimit(edit, c.start, c.end, int32_t(c.text.size())))
        return false;
    ApplyChange(doc, object, edit, c);
    // The next swap puts back what this one took out.
    TbHandleSetSize(data, 8 + int32_t(now.size()));
    // The size is read back to learn whether the handle could grow; without the room, the copy
    // below would write past its end.
    if (TbHandleGetSize(data) != 8 + int32_t(now.size()))
        return false;
    const int32_t spanEnd = start + int32_t(c.text.size());
    std::memcpy(*data + 4, &spanEnd, 4);
    // From now on the end in the data is the span's own and the caret is no longer asked.
    doc.pendingData[0] = 1;
    if (!now.empty())
        std::memcpy(*data + 8, now.data(), now.size());
    TbTextEditSelectRange(edit, start, spanEnd);
    ChartStoreTextRecord(doc, object);
    return true;
}

// Exchanges the styles of a range with those in the data, so one call undoes and the next redoes.
// The smallest data are the two 4-byte positions and a 2-byte run count, 10 bytes.
bool ChartTextSwapStyles(ChartDocument& doc, Handle data)
{
    Handle object = Edited(doc);
    TbTextEdit* edit = object != nullptr ? ChartTextRecord(doc, object) : nullptr;
    if (edit == nullptr || !ChartIsValidHandle(data) || TbHandleGetSize(data) < 10)
        return false;
    int32_t start = 0, end = 0;
    std::memcpy(&start, *data, 4);
    std::memcpy(&end, *data + 4, 4);
    const int32_t length = Length(edit);
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    // The paste needs a handle that begins with the style table, so it is copied out from behind
    // the 8 bytes of positions.
    Handle saved = TbHandleNew(TbHandleGetSize(data) - 8);
    if (saved == nullptr)
        return false;
    std::memcpy(*saved, *data + 8, size_t(TbHandleGetSize(saved)));
    TbTextEditSelectRange(edit, start, end);
    // Read from the selection just set and before the paste, so these are the styles about to be
    // replaced.
    Handle now = ChartTEStyleScrap(edit, false);
    struct Context {
        TbTextEdit* edit;
        int32_t start, end;
        Handle styles;
    } context { edit, start, end, saved };
    ChartChangeObject(doc, object, [](ChartDocument& d, Handle o, void* arg) {
        auto* ctx = static_cast<Context*>(arg);
        ChartTEPasteStyles(d, false, ctx->edit, ctx->start, ctx->end, ctx->styles);
        ChartStoreTextRecord(d, o);
    }, &context);
    TbHandleDispose(saved);
    if (now != nullptr) {
        // The range stays as it was, since styles do not change the length; only the table after
        // the positions is replaced, and only if the handle took the new size.
        TbHandleSetSize(data, 8 + TbHandleGetSize(now));
        if (TbHandleGetSize(data) == 8 + TbHandleGetSize(now))
            std::memcpy(*data + 8, *now, size_t(TbHandleGetSize(now)));
        TbHandleDispose(now);
    }
    TbTextEditSelectRange(edit, start, end);
    return true;
}
