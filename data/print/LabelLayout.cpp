/*
 * Turns a label layout into a chunk file and back, works out the default layout and the label
 * size, and keeps the process's current layout. A read passes from a path through a handle and a
 * stream to ReadLabelFile, whose parser calls LabelForm, which hands each chunk to ReadLabelChunk;
 * these share one state through gReading. Writing runs the other way and must put the chunks in
 * the order the reader depends on: the description first, and an element's picture, fields and
 * text before the element itself. The readers that start from a path, handle or stream work on
 * copies, so a failure leaves the caller's layout alone.
 */
#include "data/print/LabelLayout.h"

#include "support/dialogs/DocumentFolders.h"

#include "data/print/PrinterOwnership.h"
#include "framework/files/VIFFFile.h"
#include "framework/files/VRecordStream.h"
#include "host/DialogProvider.h"
#include "host/SafeFile.h"
#include "storage/ByteSwapTemplates.h"
#include "toolbox/Memory.h"
#include "toolbox/Print.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr OSType kDesc = MakeOSType('D', 'e', 's', 'c');
constexpr OSType kBloc = MakeOSType('B', 'l', 'o', 'c');
constexpr OSType kPrnt = MakeOSType('P', 'R', 'N', 'T');
constexpr OSType kPict = MakeOSType('P', 'I', 'C', 'T');
constexpr OSType kFfts = MakeOSType('F', 'F', 'T', 'S');
constexpr OSType kText = MakeOSType('T', 'E', 'X', 'T');
constexpr OSType kElem = MakeOSType('E', 'l', 'e', 'm');

// The sum of what ReadBloc takes: seven rectangles (56), four option bytes, sixteen words (32),
// three names of 42 (126), four longs (16) and a file name of 256, together 490. A field added to
// the chunk must change this number, the reader and the writer together.
constexpr int32_t kBlocSize = 490;
constexpr int32_t kOldBlocSize = kBlocSize + kPrintRecordSize; // before version 67
// Rectangle 8, two patterns 16, style 1, text length 2, two names 84, twelve words 24 and four
// longs 16 make 151.
constexpr int32_t kElemSize = 151;
// This form, 423 bytes, carries its text inline (256) instead of a length word, has eleven words
// instead of twelve, and holds five field pairs (20) inside the element.
constexpr int32_t kVersion6ElemSize = 8 + 16 + 1 + 256 + 42 + 42 + 22 + 20 + 16;
// Element rectangles are stored moved by this much.
constexpr int16_t kStoredShiftH = 70, kStoredShiftV = 18;
constexpr int16_t kVersion6ShiftH = 45;
// A label file is small; anything larger is not one.
constexpr size_t kLabelFileLimit = 64u << 20;
// The file system's input/output error.
constexpr int32_t kLabelIOError = -36;

// ---- bytes in the writer's order (the host's)

struct Out {
    std::vector<uint8_t> b;
    void Byte(uint8_t v) { b.push_back(v); }
    void Word(int16_t v)
    {
        uint8_t x[2];
        std::memcpy(x, &v, 2);
        b.insert(b.end(), x, x + 2);
    }
    void Long(int32_t v)
    {
        uint8_t x[4];
        std::memcpy(x, &v, 4);
        b.insert(b.end(), x, x + 4);
    }
    void Rect(const TbRect& r)
    {
        Word(r.top);
        Word(r.left);
        Word(r.bottom);
        Word(r.right);
    }
    void Bytes(const void* p, size_t n)
    {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    // A Pascal string in a field of `size` bytes (the text cut to fit).
    void PString(const std::string& s, size_t size)
    {
        const size_t n = std::min(s.size(), std::min<size_t>(size - 1, 255));
        Byte(uint8_t(n));
        Bytes(s.data(), n);
        b.insert(b.end(), size - 1 - n, 0);
    }
};

// The length byte comes from the file, so it is held to the field: a length of 200 in a field of
// 42 yields 41 characters and does not run into the next field.
std::string FromPString(const uint8_t* p, size_t size)
{
    const size_t n = std::min<size_t>(p[0], size - 1);
    return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// Copied rather than read through a cast pointer, because the address may not be aligned for a
// word.
int16_t Word(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

TbRect Moved(TbRect r, int16_t h, int16_t v)
{
    r.left = int16_t(r.left + h);
    r.right = int16_t(r.right + h);
    r.top = int16_t(r.top + v);
    r.bottom = int16_t(r.bottom + v);
    return r;
}

// ---- reading

struct LabelReadState {
    LabelLayout* layout = nullptr;
    int16_t version = 0;
    int16_t count = 0;
    bool described = false;
    bool blocRead = false;
    bool printRecordRead = false;
    bool done = false;
    std::vector<uint8_t> heldPicture;
    std::vector<std::pair<int16_t, int16_t>> heldFields;
    bool heldHasFields = false;
    std::string heldText;
    bool heldHasText = false;
};
// Points at a state on ReadLabelFile's stack and is null outside a read. The form callback
// receives just the parser's context, so this is how it finds the state.
LabelReadState* gReading = nullptr;

// The reading ends here without an error.
constexpr int32_t kLabelReadStop = -2;

// The words arrive as top, left, bottom, right, the order Out::Rect writes. The target is changed
// only when all eight bytes were read.
int32_t ReadRect(IFFContext* c, TbRect* r)
{
    int16_t w[4];
    const int32_t e = IFFReadWords(c, w, 8);
    if (e == 0)
        *r = TbRect { w[0], w[1], w[2], w[3] };
    return e;
}

int32_t ReadDesc(IFFContext* c, LabelReadState& s)
{
    if (c->chunkSize != 4)
        return kIFFBadFile;
    int16_t w[2];
    if (const int32_t e = IFFReadWords(c, w, 4))
        return e;
    // The version chooses the sizes and rules for the chunks that follow, so an unknown one is
    // refused here. The count may be 0 to 499, the same limit WriteLabelFile applies.
    if ((w[0] != 6 && w[0] != 65 && w[0] != 67) || w[1] < 0 || w[1] >= kLabelElementLimit)
        return kIFFBadFile;
    s.version = w[0];
    s.count = w[1];
    s.described = true;
    s.layout->elements.clear();
    s.layout->elements.reserve(size_t(s.count));
    return 0;
}

// Takes the page, grid and method settings. The chunk has to have the exact size for its version,
// and the order of the reads is the file format itself, matching the order in WriteLabelFile.
int32_t ReadBloc(IFFContext* c, LabelReadState& s)
{
    if (!s.described || c->chunkSize != (s.version >= 67 ? kBlocSize : kOldBlocSize))
        return kIFFBadFile;
    LabelLayout& l = *s.layout;
    TbRect* rects[] = { &l.previewA, &l.previewB, &l.paper, &l.printable, &l.drawnPage, &l.labelOrigin, &l.labelRect };
    for (TbRect* r : rects)
        if (const int32_t e = ReadRect(c, r))
            return e;
    uint8_t options[4];
    if (const int32_t e = IFFReadBytes(c, options, 4))
        return e;
    l.sizeMode = options[0];
    l.orientation = options[1];
    l.fillOrder = options[2];
    l.methodTiming = options[3];
    int16_t w[16];
    if (const int32_t e = IFFReadWords(c, w, 32))
        return e;
    // The order of this list is the stored order of the sixteen words; the same names stand in the
    // same order in the writer's list.
    int16_t* fields[] = { &l.tool, &l.editorA, &l.editorB, &l.labelWidth, &l.labelHeight, &l.startPosition, &l.rows,
        &l.columns, &l.top, &l.bottom, &l.left, &l.right, &l.gapH, &l.gapV, &l.labelsPerRecord, &l.outputForm };
    for (int i = 0; i < 16; ++i)
        *fields[i] = w[i];
    uint8_t names[3][42];
    if (const int32_t e = IFFReadBytes(c, names, sizeof names))
        return e;
    l.outputFormName = FromPString(names[0], 42);
    l.secondName = FromPString(names[1], 42);
    l.labelMethod = FromPString(names[2], 42);
    // Versions 6 and 65 hold the print record here, between the names and the longs. Version 67
    // has it in a chunk of its own.
    if (s.version < 67) {
        if (const int32_t e = IFFReadBytes(c, l.printRecord.bytes, kPrintRecordSize))
            return e;
        s.printRecordRead = true;
    }
    int32_t longs[4];
    if (const int32_t e = IFFReadLongs(c, longs, 16))
        return e;
    std::copy(longs, longs + 4, l.reserved.begin());
    uint8_t name[256];
    if (const int32_t e = IFFReadBytes(c, name, 256))
        return e;
    l.fileName = FromPString(name, 256);
    s.blocRead = true;
    // The editor's run-time state starts afresh.
    l.previewA = l.previewB = l.labelRect = TbRect {};
    l.previewScale = l.secondScale = 1.0;
    l.state = {};
    l.formPicture.clear();
    l.tool = 1;
    l.editorA = l.editorB = -1;
    // Out-of-range grid values from a file are brought back into range.
    l.rows = std::clamp<int16_t>(l.rows, 1, 25);
    l.columns = std::clamp<int16_t>(l.columns, 1, 25);
    l.labelsPerRecord = std::max<int16_t>(l.labelsPerRecord, 1);
    // Must come after the rows and columns are in range, since they give the upper limit. With 7
    // rows and 2 columns a stored position of 20 becomes 14, and 0 becomes 1.
    l.startPosition = std::clamp<int16_t>(l.startPosition, 1, int16_t(l.rows * l.columns));
    // With no elements announced there is no element chunk to end the reading, so it ends here.
    if (s.count == 0) {
        s.done = true;
        return kLabelReadStop;
    }
    return 0;
}

// Reads one element and joins it with the chunks held since the previous one. The values go into a
// local element that is added to the layout only after all its reads succeed.
int32_t ReadElem(IFFContext* c, LabelReadState& s)
{
    const bool v6 = s.version == 6;
    if (!s.described || c->chunkSize != (v6 ? kVersion6ElemSize : kElemSize))
        return kIFFBadFile;
    LabelElement e;
    int32_t r = ReadRect(c, &e.rect);
    if (r == 0)
        r = IFFReadBytes(c, e.framePattern.data(), 8);
    if (r == 0)
        r = IFFReadBytes(c, e.fillPattern.data(), 8);
    if (r == 0)
        r = IFFReadBytes(c, &e.textStyle, 1);
    std::string inlineText;
    if (r == 0 && v6) {
        uint8_t text[256];
        r = IFFReadBytes(c, text, 256);
        inlineText = FromPString(text, 256);
    } else if (r == 0) {
        // The length is read just to step past it; the text's real size is that of the held text
        // chunk.
        int16_t length = 0;
        r = IFFReadWords(c, &length, 2);
    }
    uint8_t names[2][42];
    if (r == 0)
        r = IFFReadBytes(c, names, sizeof names);
    if (r != 0)
        return r;
    e.displayFormat = FromPString(names[0], 42);
    e.fontName = FromPString(names[1], 42);
    int16_t w[12] = {};
    r = IFFReadWords(c, w, v6 ? 22 : 24);
    std::vector<std::pair<int16_t, int16_t>> inlinePairs;
    if (r == 0 && v6) {
        int16_t pairs[10];
        r = IFFReadWords(c, pairs, 20);
        // A pair of two zeros is an empty place and is left out. The pairs (3,1), (0,0), (3,2),
        // (0,0), (0,0) give the two fields (3,1) and (3,2).
        for (int i = 0; r == 0 && i < 5; ++i)
            if (pairs[2 * i] != 0 || pairs[2 * i + 1] != 0)
                inlinePairs.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
        w[11] = int16_t(inlinePairs.size());
    }
    int32_t longs[4];
    if (r == 0)
        r = IFFReadLongs(c, longs, 16);
    if (r != 0)
        return r;
    e.fontNumber = w[0];
    e.lineThickness = w[1];
    e.frameForeColour = w[2];
    e.frameBackColour = w[3];
    e.reservedWord = w[4];
    e.fontSize = w[5];
    e.justification = w[6];
    e.kind = w[7];
    e.foreColour = w[8];
    e.backColour = w[9];
    e.fieldValue = w[10];
    std::copy(longs, longs + 4, e.reserved.begin());
    // Version 6 has its text and fields inside the element, so they replace whatever is held and
    // then go through the same kind checks as in the later versions.
    if (v6) {
        s.heldText = inlineText;
        s.heldHasText = !inlineText.empty();
        s.heldFields = inlinePairs;
        s.heldHasFields = !inlinePairs.empty();
    }
    // What came before the element goes with it where its kind takes it.
    if (e.kind == kLabelPicture)
        e.picture = std::move(s.heldPicture);
    if (e.kind == kLabelFieldLine && s.heldHasFields)
        e.fields = std::move(s.heldFields);
    if ((e.kind == kLabelText || e.kind == kLabelFieldLine) && s.heldHasText)
        e.text = std::move(s.heldText);
    e.fieldValue = w[10];
    // Cleared even when the element's kind did not take them, so that a picture before a text
    // element, for example, cannot end up in a later picture element.
    s.heldPicture.clear();
    s.heldFields.clear();
    s.heldText.clear();
    s.heldHasFields = s.heldHasText = false;
    e.selected = e.inside = 0;
    // Undoes the shift of the stored rectangle. WriteLabelFile subtracts 70 and 18, so a left edge
    // of 100 is stored as 30 and comes back as 100. Version 6 is moved 45 across and not down, and
    // version 65 is taken as stored.
    if (s.version == 67)
        e.rect = Moved(e.rect, kStoredShiftH, kStoredShiftV);
    else if (v6)
        e.rect = Moved(e.rect, kVersion6ShiftH, 0);
    s.layout->elements.push_back(std::move(e));
    if (s.layout->ElementCount() >= s.count) {
        s.done = true;
        return kLabelReadStop;
    }
    return 0;
}

int32_t ReadWholeChunk(IFFContext* c, std::vector<uint8_t>& out)
{
    out.assign(size_t(c->chunkSize), 0);
    return c->chunkSize ? IFFReadBytes(c, out.data(), c->chunkSize) : 0;
}

// The parser calls this for a form. One of another type, or one met after the layout is complete,
// is passed over without error. Otherwise the chunks are read until the group ends, the layout is
// complete or a code other than 0 comes back; the group is left in each case. The end mark and the
// stop code both become 0, so that a normal end does not look like a failure to the parser.
int32_t LabelForm(IFFContext* group)
{
    if (OSType(group->subtype) != kLabelFormType || !gReading || gReading->done)
        return kIFFOkay;
    IFFContext inside;
    int32_t r = IFFEnterGroup(group, &inside);
    while (r == 0) {
        r = IFFGetFormChunkHeader(&inside);
        if (r <= 0)
            break;
        r = ReadLabelChunk(&inside);
    }
    IFFLeaveGroup(&inside);
    return r == kIFFEndMark || r == kLabelReadStop ? 0 : r;
}

// ---- the old setup

// Where the older setup keeps what it has (the machine's order).
constexpr int32_t kOldPrintRecord = 0;
constexpr int32_t kOldGrid = 120; // rows, columns, top, left, right, bottom, labels per record

} // namespace

// Sends a chunk to its reader by id. Unknown chunks answer 0 and are skipped, while a second Bloc
// chunk makes the file bad. Picture, field and text chunks are only held here, because the element
// they belong to comes after them.
int32_t ReadLabelChunk(IFFContext* c)
{
    if (!gReading)
        return kIFFClientError;
    LabelReadState& s = *gReading;
    const OSType id = OSType(c->chunkId);
    if (id == kDesc)
        return ReadDesc(c, s);
    if (!s.described)
        return 0;  // nothing is taken before the description
    if (id == kBloc)
        return s.blocRead ? kIFFBadFile : ReadBloc(c, s);
    if (id == kPrnt) {
        // Only a whole print record replaces the one the layout has.
        if (c->chunkSize != kPrintRecordSize)
            return 0;
        const int32_t e = IFFReadBytes(c, s.layout->printRecord.bytes, kPrintRecordSize);
        if (e == 0)
            s.printRecordRead = true;
        return e;
    }
    if (id == kPict) {
        if (c->chunkSize < 10)
            return kIFFBadFile;
        s.heldPicture.assign(size_t(c->chunkSize), 0);
        // The first ten bytes are read as five words and the rest as plain bytes, so the two calls
        // must stay separate and split at this point.
        int32_t e = IFFReadWords(c, s.heldPicture.data(), 10);
        if (e == 0 && c->chunkSize > 10)
            e = IFFReadBytes(c, s.heldPicture.data() + 10, c->chunkSize - 10);
        return e;
    }
    if (id == kFfts) {
        // Of the accepted versions this leaves out version 6, whose fields are inside the element.
        if (s.version <= 64)
            return 0;
        // A pair is two words, so 12 bytes make three pairs and 10 bytes are refused. An empty
        // chunk is accepted and holds an empty list.
        if (c->chunkSize % 4 != 0)
            return kIFFBadFile;
        std::vector<int16_t> w(size_t(c->chunkSize / 2));
        if (const int32_t e = w.empty() ? 0 : IFFReadWords(c, w.data(), c->chunkSize))
            return e;
        s.heldFields.clear();
        for (size_t i = 0; i + 1 < w.size(); i += 2)
            s.heldFields.emplace_back(w[i], w[i + 1]);
        s.heldHasFields = true;
        return 0;
    }
    if (id == kText) {
        std::vector<uint8_t> bytes;
        if (const int32_t e = ReadWholeChunk(c, bytes))
            return e;
        s.heldText.assign(bytes.begin(), bytes.end());
        s.heldHasText = true;
        return 0;
    }
    if (id == kElem)
        return ReadElem(c, s);
    return 0;
}

// ---- the layout

void ResetLabelLayout(LabelLayout& l)
{
    const PrintRecord keep = l.printRecord;
    l = LabelLayout();
    l.printRecord = keep;
    if (Handle current = CurrentPrintRecord())
        CopyPrintRecordTo(current, l.printRecord.bytes);
    l.paper = PrintRecordGetRect(l.printRecord.bytes, kPrintPaperRect);
    l.printable = PrintRecordGetRect(l.printRecord.bytes, kPrintPageRect);
    // Each margin is the distance from the paper's edge to the printable edge. With the paper's
    // top at -18 and the printable top at 0, the top margin is 18.
    l.top = int16_t(l.printable.top - l.paper.top);
    l.left = int16_t(l.printable.left - l.paper.left);
    l.right = int16_t(l.paper.right - l.printable.right);
    l.bottom = int16_t(l.paper.bottom - l.printable.bottom);
    l.templ = LabelElement();
    l.templ.framePattern.fill(0xFF);
    l.templ.fillPattern.fill(0xFF);
    l.templ.fontNumber = 1;
    l.templ.fontName = "Helvetica";
    l.templ.justification = 2;
    l.templ.kind = kLabelText;
    l.templ.foreColour = l.templ.backColour = 0;
}

std::unique_ptr<LabelLayout> NewLabelLayout()
{
    auto layout = std::make_unique<LabelLayout>();
    ResetLabelLayout(*layout);
    return layout;
}

namespace {
std::unique_ptr<LabelLayout>& CurrentSlot()
{
    static std::unique_ptr<LabelLayout> layout;
    return layout;
}
} // namespace

// The pointer is lent, not given: the slot keeps ownership, and SetCurrentLabelLayout destroys the
// layout it replaces, so do not hold the pointer across that call.
LabelLayout* CurrentLabelLayout(bool create)
{
    if (!CurrentSlot() && create)
        CurrentSlot() = NewLabelLayout();
    return CurrentSlot().get();
}

void SetCurrentLabelLayout(std::unique_ptr<LabelLayout> layout) { CurrentSlot() = std::move(layout); }

// Starts from a reset layout so that what the old setup does not give, such as the gaps and the
// start position, has its default. The words must already be in the machine's order, and the
// buffer must reach at least 14 bytes past the start of the grid. The size is computed last, from
// the converted margins and counts.
void ConvertOldLabelSetup(LabelLayout& l, const uint8_t* setup)
{
    ResetLabelLayout(l);
    std::memcpy(l.printRecord.bytes, setup + kOldPrintRecord, kPrintRecordSize);
    l.paper = PrintRecordGetRect(l.printRecord.bytes, kPrintPaperRect);
    l.printable = PrintRecordGetRect(l.printRecord.bytes, kPrintPageRect);
    const uint8_t* g = setup + kOldGrid;
    l.rows = std::clamp<int16_t>(Word(g), 1, 25);
    l.columns = std::clamp<int16_t>(Word(g + 2), 1, 25);
    l.top = Word(g + 4);
    l.left = Word(g + 6);
    l.right = Word(g + 8);
    l.bottom = Word(g + 10);
    l.labelsPerRecord = std::max<int16_t>(Word(g + 12), 1);
    ComputeLabelSize(l);
}

// Works on a copy of the bytes and touches the layout only after the size, the template and the
// conversion have all been accepted.
bool ReadOldLabelSetup(LabelLayout& layout, const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != size_t(kOldLabelSetupSize) && bytes.size() != size_t(kOldestLabelSetupSize))
        return false;
    if (!GetByteSwapTemplate(kOldLabelSetupTemplate))
        return false;
    std::vector<uint8_t> setup = bytes;
    if (setup.size() == size_t(kOldestLabelSetupSize)) {
        // The oldest form lacks the last four words: they are added in its own order,
        // so that one conversion turns the whole record.
        for (const int16_t v : { 1, 9, 0, 1 }) {
            setup.push_back(uint8_t(uint16_t(v) >> 8));
            setup.push_back(uint8_t(v));
        }
    }
    if (SwapByTemplate(kOldLabelSetupTemplate, setup.data(), kSwapOther, nullptr, int32_t(setup.size())) != noErr)
        return false;
    ConvertOldLabelSetup(layout, setup.data());
    return true;
}

// Takes the margins and the gaps between labels off the page and divides the rest by the counts,
// dropping the remainder. A page 595 wide and 842 high with no margins or gaps, 7 rows and 2
// columns gives labels 297 wide and 120 high. With the orientation set the two lengths change
// places first, giving 421 wide and 85 high.
void ComputeLabelSize(LabelLayout& l)
{
    const int32_t h = (l.paper.bottom - l.paper.top) - l.bottom - l.top;
    const int32_t w = (l.paper.right - l.paper.left) - l.right - l.left;
    const int32_t rows = std::max<int16_t>(l.rows, 1), columns = std::max<int16_t>(l.columns, 1);
    const int32_t down = l.orientation ? w : h, across = l.orientation ? h : w;
    l.labelHeight = int16_t((down - l.gapV * (rows - 1)) / rows);
    l.labelWidth = int16_t((across - l.gapH * (columns - 1)) / columns);
    // Only the upper end is limited here: a start position of 14 becomes 6 when the grid shrinks
    // to 3 by 2.
    l.startPosition = int16_t(std::min<int32_t>(l.startPosition, rows * columns));
}

// Answers a reference, so a caller changes the unit by assigning to the result. The change holds
// for every later conversion that passes -1.
int16_t& LabelEditorUnit()
{
    static int16_t unit = 1;
    return unit;
}

// Cuts, rather than rounds, to one decimal for millimetres and two for centimetres and inches. 100
// points are 35.27 millimetres and give 35.2. Points and unknown units pass through unchanged.
double PointsToUnit(double x, int16_t unit)
{
    if (unit == -1)
        unit = LabelEditorUnit();
    switch (unit) {
    case 2: return std::trunc(x * 25.4 / 72 * 10) * 0.1;
    case 3: return std::trunc(x * 2.54 / 72 * 100) * 0.01;
    case 4: return std::trunc(x / 72 * 100) * 0.01;
    default: return x;
    }
}

// Cuts to whole points, except in the points unit, which rounds. 35.2 millimetres are 99.78 points
// and give 99, so 100 points turned into millimetres and back become 99; keep the points as the
// true value.
int32_t UnitToPoints(double value, int16_t unit)
{
    if (unit == -1)
        unit = LabelEditorUnit();
    switch (unit) {
    case 2: return int32_t(std::trunc(value * 72 / 25.4));
    case 3: return int32_t(std::trunc(value * 72 / 2.54));
    case 4: return int32_t(std::trunc(value * 72));
    default: return int32_t(std::lround(value));
    }
}

// ---- the file

int32_t WriteLabelFile(RTPBStream* stream, const LabelLayout& l)
{
    if (!stream)
        return kIFFClientError;
    if (l.ElementCount() >= kLabelElementLimit)
        return kIFFClientError;
    IFFContext top, form;
    int32_t r = IFFOpenWrite(stream, &top, kIFFSizeUnknown);
    if (r == 0)
        r = IFFStartGroup(&top, kIFFForm, kIFFSizeUnknown, kLabelFormType, &form);
    if (r != 0)
        return r;
    Out desc;
    desc.Word(kLabelFileVersion);
    desc.Word(l.ElementCount());
    // This chunk has to be the first in the form, since the reader ignores whatever stands before
    // it and needs its version and count for the rest.
    r = IFFPutChunk(&form, kDesc, int32_t(desc.b.size()), desc.b.data());

    Out bloc;
    for (const TbRect* rect : { &l.previewA, &l.previewB, &l.paper, &l.printable, &l.drawnPage, &l.labelOrigin, &l.labelRect })
        bloc.Rect(*rect);
    for (const uint8_t b : { l.sizeMode, l.orientation, l.fillOrder, l.methodTiming })
        bloc.Byte(b);
    for (const int16_t w : { l.tool, l.editorA, l.editorB, l.labelWidth, l.labelHeight, l.startPosition, l.rows, l.columns,
             l.top, l.bottom, l.left, l.right, l.gapH, l.gapV, l.labelsPerRecord, l.outputForm })
        bloc.Word(w);
    bloc.PString(l.outputFormName, 42);
    bloc.PString(l.secondName, 42);
    bloc.PString(l.labelMethod, 42);
    for (const int32_t v : l.reserved)
        bloc.Long(v);
    bloc.PString(l.fileName, 256);
    if (r == 0)
        r = IFFPutChunk(&form, kBloc, int32_t(bloc.b.size()), bloc.b.data());
    if (r == 0)
        r = IFFPutChunk(&form, kPrnt, kPrintRecordSize, l.printRecord.bytes);

    // The chunks an element needs go out before its own chunk, because the reader attaches what it
    // holds when the element arrives. Fields and text are written for any kind that has them, but
    // on reading only field lines take fields, and only texts and field lines take text.
    for (const LabelElement& e : l.elements) {
        if (r == 0 && e.kind == kLabelPicture && !e.picture.empty()) {
            // The picture's first ten bytes are words (its size and frame).
            std::vector<uint8_t> pict = e.picture;
            r = IFFPutChunk(&form, kPict, int32_t(pict.size()), pict.data());
        }
        if (r == 0 && !e.fields.empty()) {
            Out pairs;
            for (const auto& [table, field] : e.fields) {
                pairs.Word(table);
                pairs.Word(field);
            }
            r = IFFPutChunk(&form, kFfts, int32_t(pairs.b.size()), pairs.b.data());
        }
        if (r == 0 && !e.text.empty())
            r = IFFPutChunk(&form, kText, int32_t(e.text.size()), e.text.data());
        Out elem;
        elem.Rect(Moved(e.rect, int16_t(-kStoredShiftH), int16_t(-kStoredShiftV)));
        elem.Bytes(e.framePattern.data(), 8);
        elem.Bytes(e.fillPattern.data(), 8);
        elem.Byte(e.textStyle);
        // The word cannot count above 32767, so a longer text stores that number here while its
        // text chunk keeps the full length.
        elem.Word(int16_t(std::min<size_t>(e.text.size(), 0x7FFF)));
        elem.PString(e.displayFormat, 42);
        elem.PString(e.fontName, 42);
        for (const int16_t w : { e.fontNumber, e.lineThickness, e.frameForeColour, e.frameBackColour, e.reservedWord,
                 e.fontSize, e.justification, e.kind, e.foreColour, e.backColour, e.fieldValue, int16_t(e.fields.size()) })
            elem.Word(w);
        for (const int32_t v : e.reserved)
            elem.Long(v);
        if (r == 0)
            r = IFFPutChunk(&form, kElem, int32_t(elem.b.size()), elem.b.data());
    }
    if (r == 0)
        r = IFFEndGroup(&form);
    return r;
}

// Parses into a copy that starts from the caller's layout, so members the file does not carry,
// such as the template for new elements, keep their values.
int32_t ReadLabelFile(RTPBStream* stream, LabelLayout& layout)
{
    if (!stream)
        return kIFFClientError;
    LabelLayout copy = layout;
    LabelReadState state;
    state.layout = &copy;
    // The earlier pointer is put back straight after parsing, before any return, so that gReading
    // is not left pointing at this call's state and a read started inside another does not disturb
    // it.
    LabelReadState* outer = gReading;
    gReading = &state;
    const IFFClientFrame frame = { nullptr, nullptr, &LabelForm, nullptr };
    int32_t r = IFFParseFile(stream, &frame);
    gReading = outer;
    if (r == kLabelReadStop)
        r = 0;
    // A file that described nothing, or fewer elements than it announced, is not taken.
    if (r == 0 && (!state.described || !state.blocRead || !state.done))
        r = kIFFBadFile;
    if (r != 0)
        return r;
    if (state.printRecordRead) {
        // The toolbox checks a print record in a handle, so the bytes go into a temporary one and
        // the checked record is copied back. If no handle can be made, the record stays as read.
        Handle h = NewPrintRecordFromBytes(copy.printRecord.bytes);
        if (h) {
            TbPrintRecordValidate(h);
            CopyPrintRecordTo(h, copy.printRecord.bytes);
            TbHandleDispose(h);
        }
    } else {
        copy.printRecord = layout.printRecord;
    }
    layout = std::move(copy);
    return 0;
}

// On success the caller owns the handle and must dispose of it. On failure it is disposed of here.
Handle LabelLayoutToHandle(const LabelLayout& layout)
{
    Handle h = TbHandleNew(0);
    if (!h)
        return nullptr;
    RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
    if (!s) {
        TbHandleDispose(h);
        return nullptr;
    }
    const int32_t r = WriteLabelFile(s, layout);
    RTPBStreamClose(s);
    if (r != 0) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}

// The handle still belongs to the caller afterwards, whether or not the reading succeeds.
int32_t LabelLayoutFromHandle(Handle bytes, LabelLayout& layout)
{
    if (!bytes)
        return kIFFClientError;
    RTPBStream* s = RTPBStreamOpenOnHandle(bytes, 0);
    if (!s)
        return memFullErr;
    const int32_t r = ReadLabelFile(s, layout);
    RTPBStreamRelease(s);
    return r;
}

// The name is set in a copy first, because it is part of what is written; the caller's layout
// takes it only after the file has been replaced.
int32_t WriteLabelFileToPath(const std::string& path, LabelLayout& layout)
{
    LabelLayout named = layout;
    // The part after the last slash, or the whole path when it has none: "labels/Spring" gives
    // "Spring".
    named.fileName = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    Handle h = LabelLayoutToHandle(named);
    if (!h)
        return kIFFStreamError;
    const int e = ReplaceFileSafely(path, *h, size_t(TbHandleGetSize(h)));
    TbHandleDispose(h);
    if (e != 0)
        return e == ENOENT ? int32_t(fnfErr) : kLabelIOError;
    layout.fileName = named.fileName;
    return 0;
}

int32_t ReadLabelFileFromPath(const std::string& path, LabelLayout& layout)
{
    // A path whose last part is a symbolic link is not followed: the open fails and answers fnfErr
    // like any other failed open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fnfErr;
    std::vector<uint8_t> bytes;
    uint8_t chunk[8192];
    int32_t r = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal has failed only for the moment and is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            r = kLabelIOError;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Tested after each block, so memory use stays within one block of the limit. It also
        // ensures that the size fits the 32-bit count given to TbHandleNew below.
        if (bytes.size() > kLabelFileLimit) {
            r = kIFFBadFile;
            break;
        }
    }
    ::close(fd);
    if (r != 0)
        return r;
    // The older setup is told by its size alone, before any chunk is parsed. The layout's file
    // name is left empty on this way, as the conversion resets it.
    if (bytes.size() == size_t(kOldLabelSetupSize) || bytes.size() == size_t(kOldestLabelSetupSize))
        return ReadOldLabelSetup(layout, bytes) ? 0 : kIFFBadFile;
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (!h)
        return memFullErr;
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    LabelLayout read = layout;
    r = LabelLayoutFromHandle(h, read);
    TbHandleDispose(h);
    if (r != 0)
        return r;
    read.fileName = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    layout = std::move(read);
    return 0;
}

namespace {
// The name and the pattern are separated by a zero byte, so the text must be passed on with
// `sizeof`; taken as a C string it would end after "Label files".
const char kLabelFilter[] = "Label files\0*.7QET\0";
constexpr int32_t kLabelOpenDialog = 1300;
}

int32_t SaveLabelFileAs(LabelLayout& layout)
{
    FileDialogRequest request;
    request.kind = DialogKind::SaveFile;
    request.filterText.assign(kLabelFilter, sizeof kLabelFilter);
    request.proposedName = layout.fileName;
    const FileDialogAnswer answer = HostRunFileDialog(request);
    // Closing the dialog without a choice answers 1 and leaves both the layout and the disk
    // untouched.
    if (!answer.confirmed || answer.paths.empty())
        return 1;
    return WriteLabelFileToPath(answer.paths[0], layout);
}

int32_t OpenLabelFile(LabelLayout& layout)
{
    // The dialog starts where the last label file was chosen.
    std::vector<std::string> chosen;
    if (!SelectDocumentsRememberingFolder(kLabelOpenDialog, std::string(), std::string(kLabelFilter, sizeof kLabelFilter),
                                          0, chosen))
        return 1;
    // Only the first chosen file is read; a true answer from the dialog is relied on to mean that
    // there is at least one.
    return ReadLabelFileFromPath(chosen[0], layout);
}
