/*
 * Keeps flowcharts of a method: it reads them from their stored records, lets the user edit, copy,
 * draw and print them in a window, and stores them again. A chart is a vector of boxes whose first
 * one is the start, and links and selection name boxes by 1-based position, 0 meaning no link, so
 * code that removes or reorders boxes has to renumber both. Editing steps take a one-level undo
 * copy before they change the boxes. Window events come in through a chained hook and pass to the
 * kind handler, which turns presses into calls of the editing methods and then redraws. The open
 * charts are owned by one list, and closing a window destroys its chart. Starting the editor puts
 * the hooks in; stopping it closes the windows and takes them out.
 */
#include "forms/lists/FlowchartEditor.h"

#include "app/ApplicationStart.h"
#include "app/ProcessEvents.h"
#include "app/ProcessWindows.h"
#include "app/services/MenuBarServices.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/windows/WindowKinds.h"
#include "framework/text/IndexedStrings.h"
#include "forms/lists/ListEngine.h"
#include "host/Imaging.h"
#include "language/code/FormulaEditor.h"
#include "language/code/Tokeniser.h"
#include "language/code/TokensToText.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/RuntimeErrors.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/TextEdit.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kStoredHead = 10;   // rectangle and count
// The bytes from the next link to the end of the rectangle: 2 + 2 + 2 + 1 + 1 + 8 = 16. The 16-bit
// size field before them is not counted. The same number is used as the offset of the tokens in a
// token line handle.
constexpr int32_t kBoxHeader = 16;
constexpr int32_t kBoxSizeExtra = 18; // the header and two bytes after the code
// Rectangle 8, kind 1, a zero byte 1, two links 4 and the text length 2 make the 16 bytes that
// Paste must find before it reads a box.
constexpr int32_t kScrapBoxHead = 16;
// The string list with the words drawn at a test box's exits: item 2 at the bottom one, item 3 at
// the side one.
constexpr int16_t kBranchLabels = 15;
// New boxes, moves and resizes snap to multiples of this many pixels.
constexpr int16_t kGrid = 10;

// Gathers a record in memory. Numbers are copied in the running machine's own byte order and
// Reader takes them back the same way, so the two have to change together.
class Writer {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void S16(int16_t v)
    {
        uint8_t b[2];
        std::memcpy(b, &v, 2);
        bytes.insert(bytes.end(), b, b + 2);
    }
    void S32(int32_t v)
    {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void Raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    std::vector<uint8_t> bytes;
};

// Walks over bytes it does not own. The reading methods do no range check of their own: the caller
// asks Has for the bytes first, or the read runs past the data.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    bool Has(size_t n) const { return fAt + n <= fSize; }
    int16_t S16()
    {
        int16_t v = 0;
        std::memcpy(&v, fData + fAt, 2);
        fAt += 2;
        return v;
    }
    int32_t S32()
    {
        int32_t v = 0;
        std::memcpy(&v, fData + fAt, 4);
        fAt += 4;
        return v;
    }
    uint8_t U8() { return fData[fAt++]; }
    const uint8_t* Here() const { return fData + fAt; }
    void Skip(size_t n) { fAt += n; }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fAt = 0;
};

// The order top, left, bottom, right is part of both the stored record and the scrap; ReadRect
// relies on it.
void WriteRect(Writer& w, const TbRect& r)
{
    w.S16(r.top);
    w.S16(r.left);
    w.S16(r.bottom);
    w.S16(r.right);
}

TbRect ReadRect(Reader& r)
{
    TbRect out;
    out.top = r.S16();
    out.left = r.S16();
    out.bottom = r.S16();
    out.right = r.S16();
    return out;
}

// The box rectangle's pairs as the method line's two 32-bit header words.
int32_t Pair(int16_t high, int16_t low) { return int32_t((uint32_t(uint16_t(high)) << 16) | uint16_t(low)); }

// Gives back a shifted copy and leaves the caller's rectangle alone. Drawing uses it with the
// negated scroll offsets to go from diagram to view coordinates.
TbRect Offset(TbRect r, int16_t dh, int16_t dv)
{
    r.left = int16_t(r.left + dh);
    r.right = int16_t(r.right + dh);
    r.top = int16_t(r.top + dv);
    r.bottom = int16_t(r.bottom + dv);
    return r;
}

// Links are 1-based and 0 means none, so both ends count as good: with 3 boxes the links 0 to 3
// pass, and -1 and 4 do not.
bool LinkOk(int16_t link, size_t count) { return link >= 0 && size_t(link) <= count; }

} // namespace

// --- Stored form ---------------------------------------------------------------------------

std::vector<uint8_t> StoredFlowchart(const TbRect& windowRect, const std::vector<FlowchartBox>& boxes)
{
    // Layout: the window's rectangle, the number of boxes, then for each box a size field, the
    // 16-byte header, its code and a 16-bit zero. ParseStoredFlowchart reads the same order.
    Writer w;
    WriteRect(w, windowRect);
    w.S16(int16_t(boxes.size()));
    for (const FlowchartBox& b : boxes) {
        // The size covers the header, the code and the two closing bytes, but not the size field
        // itself: 5 bytes of code give 23.
        w.S16(int16_t(b.code.size() + kBoxSizeExtra));
        w.S16(b.next);
        w.S16(int16_t(b.code.size()));
        w.S16(b.other);
        w.U8(b.kind);
        w.U8(b.reserved);
        // Top goes in the high half and left in the low half of one 32-bit number. On a
        // little-endian machine the low half comes first in memory, so these eight bytes are not
        // what WriteRect would give and the two must not be exchanged.
        w.S32(Pair(b.rect.top, b.rect.left));
        w.S32(Pair(b.rect.bottom, b.rect.right));
        w.Raw(b.code.data(), b.code.size());
        w.S16(0);
    }
    return w.bytes;
}

// Reads into local variables and hands them over at the very end, so damaged data leaves the
// caller's rectangle and boxes as they were. Either output may be null when the caller does not
// want it.
OSErr ParseStoredFlowchart(const uint8_t* data, size_t size, TbRect* windowRect, std::vector<FlowchartBox>* boxes)
{
    Reader r(data, size);
    if (!r.Has(kStoredHead))
        return kFlowchartDamaged;
    const TbRect rect = ReadRect(r);
    const int16_t count = r.S16();
    if (count < 0)
        return kFlowchartDamaged;
    std::vector<FlowchartBox> read;
    for (int16_t i = 0; i < count; ++i) {
        if (!r.Has(2))
            return kFlowchartDamaged;
        const int16_t boxSize = r.S16();
        // 18 is the size of a box without code. Once the whole box is known to lie inside the
        // data, the header reads below need no checks of their own.
        if (boxSize < kBoxSizeExtra || !r.Has(size_t(boxSize)))
            return kFlowchartDamaged;
        FlowchartBox b;
        b.next = r.S16();
        const int16_t codeLength = r.S16();
        b.other = r.S16();
        b.kind = r.U8();
        b.reserved = r.U8();
        // The two reads happen in the order written, top left before bottom right, as each
        // declarator is finished before the next begins.
        const int32_t topLeft = r.S32(), bottomRight = r.S32();
        // The halves are taken apart with their signs kept: 0xFFFD0005 gives top -3 by the
        // arithmetic shift and left 5 by the cut to 16 bits.
        b.rect = TbRect { int16_t(topLeft >> 16), int16_t(topLeft & 0xFFFF), int16_t(bottomRight >> 16),
                          int16_t(bottomRight & 0xFFFF) };
        // The code has to fit behind the header but the two closing bytes are not demanded: in a
        // box of size 20 a code length of 4 passes and 5 is refused.
        if (codeLength < 0 || codeLength + kBoxHeader > boxSize)
            return kFlowchartDamaged;
        b.code.assign(r.Here(), r.Here() + codeLength);
        // The step goes by the box's size, not by its code length, so whatever follows the code
        // inside the box is passed over and the next box is found. The 16 header bytes have been
        // read already.
        r.Skip(size_t(boxSize - kBoxHeader));
        read.push_back(std::move(b));
    }
    // Links can lead forward to boxes not yet read, so they are checked once the full number is
    // known. Later code indexes fBoxes with them and counts on this.
    for (const FlowchartBox& b : read)
        if (!LinkOk(b.next, read.size()) || !LinkOk(b.other, read.size()))
            return kFlowchartDamaged;
    if (windowRect)
        *windowRect = rect;
    if (boxes)
        *boxes = std::move(read);
    return noErr;
}

// Answers the resource layer's error when the record is not found, or -192 when that layer reports
// none, and otherwise what the parser says about the data.
OSErr LoadFlowchart(int16_t method, std::vector<FlowchartBox>* boxes, TbRect* windowRect)
{
    Handle h = PseudoGetResource(kFlowchartType, method, true);
    if (h == nullptr) {
        const OSErr e = PseudoResError();
        return e != noErr ? e : OSErr(-192);
    }
    // A negative handle size becomes 0, which the parser refuses as too short for the head,
    // instead of turning into a huge unsigned number.
    return ParseStoredFlowchart(reinterpret_cast<const uint8_t*>(*h), size_t(std::max(TbHandleGetSize(h), 0)),
                                windowRect, boxes);
}

// Replaces the method's record: the new bytes are built first, then the old resource is removed,
// the new one added and marked as changed, and the file that holds it updated.
OSErr StoreFlowchart(int16_t method, const std::vector<FlowchartBox>& boxes, const TbRect& windowRect)
{
    const std::vector<uint8_t> bytes = StoredFlowchart(windowRect, boxes);
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h == nullptr)
        return -108;
    std::memcpy(*h, bytes.data(), bytes.size());
    // The result is not looked at, so a method that has no record yet goes straight on to the add.
    PseudoRemoveResourceByID(kFlowchartType, method, true);
    if (const OSErr e = PseudoAddResource(h, kFlowchartType, method); e != noErr) {
        // Until the add succeeds the handle belongs to this function, so it is freed here and
        // nowhere later.
        TbHandleDispose(h);
        return e;
    }
    if (const OSErr e = PseudoChangedResource(h); e != noErr)
        return e;
    int16_t file = 0, typeIndex = 0, entryIndex = 0;
    // Finds which file the resource went to, as just that file needs updating. When none is found
    // the store still answers noErr.
    if (PseudoHomeResFile(h, &file, &typeIndex, &entryIndex) != noErr)
        return noErr;
    return PseudoUpdateResFile(file);
}

// Looks at the head alone and does not parse the boxes, so it is cheap to ask. A record with a
// count of 0 does not count as a flowchart, which is why Save never stores an empty one.
bool IsFlowchartMethod(int16_t method)
{
    if (method == 0)
        return false;
    Handle h = PseudoGetResource(kFlowchartType, method, true);
    if (h == nullptr || TbHandleGetSize(h) < kStoredHead)
        return false;
    int16_t count = 0;
    // The count lies right after the 8 bytes of the window's rectangle.
    std::memcpy(&count, *h + 8, 2);
    return count > 0;
}

// Makes a stored chart with one start box under an unused resource number and answers that number,
// or 0 when there is no number or the store fails.
int16_t NewFlowchartMethodCode()
{
    const int16_t id = PseudoUnique1ID(kFlowchartType);
    if (id <= 0)
        return 0;
    FlowchartBox start;
    start.rect = TbRect { 50, 50, 150, 150 };
    // The empty window rectangle is under the 50 pixels OpenFlowchartWindow asks for, so the first
    // opening takes the default size.
    return StoreFlowchart(id, { start }, TbRect {}) == noErr ? id : int16_t(0);
}

// --- Code and text -----------------------------------------------------------------------

std::string BoxCodeText(const std::vector<uint8_t>& code)
{
    // The stored code is bare tokens, while the text conversion works on a token line handle, so a
    // temporary line is built round them. An empty string comes back when either step fails.
    Handle line = NewTokenLineOfArea(code.data(), int32_t(code.size()));
    if (!line)
        return {};
    int32_t start = 0, length = 0;
    // The start and length are filled in by the call but not needed here.
    Handle text = LineTextWithToken(nullptr, line, -1, &start, &length);
    std::string out = text ? std::string(*text, *text + TbHandleGetSize(text)) : std::string();
    if (text)
        TbHandleDispose(text);
    TbHandleDispose(line);
    return out;
}

// The way back from BoxCodeText: text is tokenised into a temporary line and the tokens behind its
// 16-byte header are copied out. Text that cannot be tokenised gives empty code, with no error
// told.
std::vector<uint8_t> BoxCodeOfText(const std::string& text)
{
    Handle line = NewTokenLine();
    if (!line)
        return {};
    std::vector<uint8_t> out;
    if (TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true)) {
        const int16_t length = LineTokenLength(line);
        // The length the line states is held against the size of its handle before copying: 8
        // bytes of tokens need a handle of at least 24.
        if (length > 0 && TbHandleGetSize(line) >= kBoxHeader + length)
            out.assign(*line + kBoxHeader, *line + kBoxHeader + length);
    }
    TbHandleDispose(line);
    return out;
}

// --- The record --------------------------------------------------------------------------

bool FlowchartWindow::Load()
{
    // Filled apart from the window's own boxes, so a failed read leaves the chart being edited
    // untouched.
    std::vector<FlowchartBox> boxes;
    TbRect rect {};
    if (LoadFlowchart(fMethod, &boxes, &rect) != noErr)
        return false;
    fBoxes = std::move(boxes);
    windowRect = rect;
    // The selection and the undo copy refer to the boxes just replaced; kept, their positions
    // could name other boxes or none. It follows that a revert cannot be undone.
    fSelection.clear();
    fUndoBoxes.clear();
    fUndoSelection.clear();
    fHasUndo = false;
    modified = false;
    return true;
}

// Without `always`, a chart that may not change or has not changed is left alone and counts as
// saved. The close passes true, so that a moved window's rectangle is stored too.
OSErr FlowchartWindow::Save(bool always)
{
    if (!always && (!editable || !modified))
        return noErr;
    // A chart emptied by the user gets a fresh start box, since a record with no boxes would no
    // longer be taken for a flowchart by IsFlowchartMethod.
    if (fBoxes.empty()) {
        FlowchartBox one;
        one.rect = TbRect { 50, 50, 150, 150 };
        fBoxes.push_back(one);
    }
    const OSErr e = StoreFlowchart(fMethod, fBoxes, windowRect);
    // Cleared after a successful store alone, so that a later save tries again.
    if (e == noErr)
        modified = false;
    return e;
}

bool FlowchartWindow::IsSelected(int16_t box) const
{
    return std::find(fSelection.begin(), fSelection.end(), box) != fSelection.end();
}

// Numbers outside the chart are ignored and none is entered twice. Other methods index fBoxes with
// the selection unchecked and depend on that. The order of selecting is kept and decides the order
// of duplicates and of the scrap.
void FlowchartWindow::Select(int16_t box, bool add)
{
    if (box < 1 || size_t(box) > fBoxes.size())
        return;
    if (!add)
        fSelection.clear();
    if (!IsSelected(box))
        fSelection.push_back(box);
}

void FlowchartWindow::Toggle(int16_t box)
{
    if (IsSelected(box))
        std::erase(fSelection, box);
    else
        Select(box, true);
}

void FlowchartWindow::SelectAll()
{
    fSelection.clear();
    for (size_t i = 1; i <= fBoxes.size(); ++i)
        fSelection.push_back(int16_t(i));
}

// Has to run before the change it covers and after the checks that may refuse it; otherwise a
// refused command would overwrite the one copy there is.
void FlowchartWindow::KeepUndo()
{
    fUndoBoxes = fBoxes;
    fUndoSelection = fSelection;
    fHasUndo = true;
}

bool FlowchartWindow::Undo()
{
    if (!editable || !fHasUndo)
        return false;
    // The present state becomes the undo copy, so a second Undo brings the undone change back.
    std::swap(fBoxes, fUndoBoxes);
    std::swap(fSelection, fUndoSelection);
    modified = true;
    return true;
}

// Takes a place in view coordinates and answers the new box's number, or 0 when the chart may not
// change or has no number left in 16 bits.
int16_t FlowchartWindow::NewBox(uint8_t kind, int16_t viewH, int16_t viewV)
{
    if (!editable || fBoxes.size() >= size_t(INT16_MAX))
        return 0;
    KeepUndo();
    // The scroll offset turns the view position into a diagram position, which is cut down to the
    // grid: a press at 37 with the view scrolled by 20 gives 57 and then 50. Nothing is placed
    // left of 0.
    const int16_t h = int16_t(std::max(0, (viewH + scrollH) / kGrid * kGrid));
    const int16_t v = int16_t(std::max(0, (viewV + scrollV) / kGrid * kGrid));
    FlowchartBox b;
    // A kind other than the test box becomes an action box.
    b.kind = kind == kTestBox ? kTestBox : kActionBox;
    const int16_t width = b.kind == kTestBox ? 100 : 140, height = b.kind == kTestBox ? 60 : 30;
    b.rect = TbRect { v, h, int16_t(v + height), int16_t(h + width) };
    fBoxes.push_back(b);
    // A drawing tool serves for one box; the next press selects again.
    tool = kToolSelect;
    modified = true;
    const int16_t number = int16_t(fBoxes.size());
    fSelection = { number };
    return number;
}

// Removes one box and closes the gap: boxes that led to it now lead where its next link led, and
// links and selection are renumbered. It takes no undo copy itself; ClearSelected takes one for
// the whole group.
bool FlowchartWindow::DeleteBox(int16_t box)
{
    if (!editable || box < 1 || size_t(box) > fBoxes.size())
        return false;
    // A box that leads to itself leads nowhere once it goes.
    int16_t target = fBoxes[size_t(box - 1)].next;
    if (target == box)
        target = 0;
    for (size_t i = 0; i < fBoxes.size(); ++i) {
        if (int16_t(i + 1) == box)
            continue;
        FlowchartBox& b = fBoxes[i];
        if (b.next == box)
            b.next = target;
        if (b.other == box)
            b.other = target;
    }
    fBoxes.erase(fBoxes.begin() + (box - 1));
    // The boxes behind the removed one have moved down a place, and this pass shifts the
    // redirected links too. Deleting box 2 of a chain 1 to 2 to 4 first makes box 1 lead to 4,
    // then to 3, where the old box 4 now lies.
    for (FlowchartBox& b : fBoxes) {
        if (b.next > box)
            --b.next;
        if (b.other > box)
            --b.other;
        b.next = std::max<int16_t>(b.next, 0);
        b.other = std::max<int16_t>(b.other, 0);
    }
    // The number itself leaves the selection and higher ones follow their boxes down.
    // ClearSelected's loop ends because of this.
    std::erase(fSelection, box);
    for (int16_t& s : fSelection)
        if (s > box)
            --s;
    modified = true;
    return true;
}

bool FlowchartWindow::ClearSelected()
{
    if (!editable || fSelection.empty())
        return false;
    KeepUndo();
    // The front is read afresh each round, as a deletion renumbers the rest. The loop relies on
    // the selection holding valid numbers, since a refused deletion would leave the front where it
    // is.
    while (!fSelection.empty())
        DeleteBox(fSelection.front());
    return true;
}

bool FlowchartWindow::Duplicate()
{
    if (!editable || fSelection.empty())
        return false;
    KeepUndo();
    // A copy, because the selection is emptied and refilled with the new boxes while this list is
    // still being walked.
    const std::vector<int16_t> from = fSelection;
    const int16_t base = int16_t(fBoxes.size());
    // Links inside the group are led to the copies and links out of it become 0. With 5 boxes and
    // the selection 4, 2, the copies are 6 and 7, so a link to 2 becomes 5 + 1 + 1 = 7.
    auto copyOf = [&](int16_t link) -> int16_t {
        const auto it = std::find(from.begin(), from.end(), link);
        return it == from.end() ? int16_t(0) : int16_t(base + 1 + (it - from.begin()));
    };
    fSelection.clear();
    for (int16_t n : from) {
        // Taken by value, as the push_back below may move the vector's storage.
        FlowchartBox b = fBoxes[size_t(n - 1)];
        b.rect = Offset(b.rect, 10, 20);
        b.next = copyOf(b.next);
        b.other = copyOf(b.other);
        fBoxes.push_back(std::move(b));
        fSelection.push_back(int16_t(fBoxes.size()));
    }
    modified = true;
    return true;
}

// The start is simply whatever box lies first, so the selected box changes places with the first
// one. It refuses unless exactly one box is selected and that box is not the start already.
bool FlowchartWindow::MakeStart()
{
    if (!editable || fSelection.size() != 1 || fSelection.front() == 1)
        return false;
    KeepUndo();
    const int16_t n = fSelection.front();
    std::swap(fBoxes[0], fBoxes[size_t(n - 1)]);
    // Both numbers are exchanged in each link so that the arrows still reach the same boxes: with
    // box 4 chosen, 1 becomes 4, 4 becomes 1 and others stay.
    auto swapped = [n](int16_t link) -> int16_t { return link == 1 ? n : link == n ? int16_t(1) : link; };
    for (FlowchartBox& b : fBoxes) {
        b.next = swapped(b.next);
        b.other = swapped(b.other);
    }
    fSelection = { 1 };
    modified = true;
    return true;
}

// Target 0 takes the link away. The second exit is refused for a box that is not a test box.
bool FlowchartWindow::SetLink(int16_t box, bool otherExit, int16_t target)
{
    if (!editable || box < 1 || size_t(box) > fBoxes.size() || !LinkOk(target, fBoxes.size()))
        return false;
    // The reference stays good across KeepUndo, which copies fBoxes without changing it.
    FlowchartBox& b = fBoxes[size_t(box - 1)];
    if (otherExit && b.kind != kTestBox)
        return false;
    KeepUndo();
    (otherExit ? b.other : b.next) = target;
    modified = true;
    return true;
}

// An empty or turned-round rectangle is refused, so callers put the edges in order first.
bool FlowchartWindow::ResizeBox(int16_t box, const TbRect& rect)
{
    if (!editable || box < 1 || size_t(box) > fBoxes.size() || rect.right <= rect.left || rect.bottom <= rect.top)
        return false;
    KeepUndo();
    fBoxes[size_t(box - 1)].rect = rect;
    modified = true;
    return true;
}

// The band is in diagram coordinates and may have been pulled in any direction, so its edges are
// sorted first. With `toggle`, boxes it meets that were selected are dropped and the others added;
// without it, the old selection goes.
void FlowchartWindow::SelectInBand(const TbRect& band, bool toggle)
{
    const int16_t top = std::min(band.top, band.bottom), bottom = std::max(band.top, band.bottom);
    const int16_t left = std::min(band.left, band.right), right = std::max(band.left, band.right);
    if (!toggle)
        fSelection.clear();
    for (size_t i = 0; i < fBoxes.size(); ++i) {
        const TbRect& r = fBoxes[i].rect;
        // The comparisons include the edges, so a box the band just touches counts as met.
        if (r.left <= right && r.right >= left && r.top <= bottom && r.bottom >= top) {
            if (toggle)
                Toggle(int16_t(i + 1));
            else
                Select(int16_t(i + 1), true);
        }
    }
}

// Lets the user edit a token line built from the box's code and copies the tokens back on
// acceptance. Answers whether the user accepted.
bool FlowchartWindow::EditBoxCode(int16_t box)
{
    if (!editable || box < 1 || size_t(box) > fBoxes.size())
        return false;
    FlowchartBox& b = fBoxes[size_t(box - 1)];
    Handle line = NewTokenLineOfArea(b.code.data(), int32_t(b.code.size()));
    if (!line)
        return false;
    // The line is passed by address, so its value is tested again afterwards before it is read or
    // freed.
    const bool accepted = EditFormulaHandle(0, &line, 3, false);
    if (accepted && line) {
        // Taken after the acceptance, so that a cancelled dialog leaves the earlier undo copy in
        // place.
        KeepUndo();
        const int16_t length = LineTokenLength(line);
        b.code.assign(*line + kBoxHeader, *line + kBoxHeader + std::max<int16_t>(length, 0));
        modified = true;
    }
    if (line)
        TbHandleDispose(line);
    return accepted;
}

bool FlowchartWindow::MoveSelected(int16_t dh, int16_t dv)
{
    if (!editable || fSelection.empty())
        return false;
    // The group stops at the diagram's left and top edges.
    int16_t left = INT16_MAX, top = INT16_MAX;
    for (int16_t n : fSelection) {
        left = std::min(left, fBoxes[size_t(n - 1)].rect.left);
        top = std::min(top, fBoxes[size_t(n - 1)].rect.top);
    }
    // The limit comes from the leftmost and topmost box and holds for the whole group, so the
    // boxes keep their places to one another: with the leftmost at 30, a move by -50 becomes -30.
    dh = int16_t(std::max<int32_t>(dh, -left));
    dv = int16_t(std::max<int32_t>(dv, -top));
    // A move stopped entirely by the edges changes nothing and must not use up the undo copy.
    if (dh == 0 && dv == 0)
        return false;
    KeepUndo();
    for (int16_t n : fSelection)
        fBoxes[size_t(n - 1)].rect = Offset(fBoxes[size_t(n - 1)].rect, dh, dv);
    modified = true;
    return true;
}

// Selects that box alone and scrolls so that its top left corner comes to the middle of the view.
// An unknown number leaves selection and scroll as they were.
bool FlowchartWindow::ShowBox(int16_t box)
{
    if (box < 1 || size_t(box) > fBoxes.size())
        return false;
    fSelection = { box };
    const TbRect& r = fBoxes[size_t(box - 1)].rect;
    const int32_t maxH = std::max(0, kFlowchartScrollMax - viewWidth), maxV = std::max(0, kFlowchartScrollMax - viewHeight);
    // With a view 400 wide, a box at 500 gives the offset 500 - 200 = 300. Near the edges the
    // clamp wins and the box lies off the middle.
    scrollH = int16_t(std::clamp<int32_t>(r.left - viewWidth / 2, 0, maxH));
    scrollV = int16_t(std::clamp<int32_t>(r.top - viewHeight / 2, 0, maxV));
    return true;
}

// The sum is formed in 32 bits and clamped before it is cut to 16. The answer tells whether the
// view moved, which the mouse tracking uses to redraw just when needed.
bool FlowchartWindow::ScrollBy(int32_t dh, int32_t dv)
{
    const int32_t maxH = std::max(0, kFlowchartScrollMax - viewWidth), maxV = std::max(0, kFlowchartScrollMax - viewHeight);
    const int16_t h = int16_t(std::clamp<int32_t>(scrollH + dh, 0, maxH));
    const int16_t v = int16_t(std::clamp<int32_t>(scrollV + dv, 0, maxV));
    if (h == scrollH && v == scrollV)
        return false;
    scrollH = h;
    scrollV = v;
    return true;
}

// A page is the view's size cut down to whole arrow steps and at least one of them: a view of 210
// pixels with steps of 20 moves by 200.
int16_t FlowchartWindow::PageStep(bool horizontal) const
{
    const int16_t size = horizontal ? viewWidth : viewHeight;
    return int16_t(std::max(kScrollArrowStep, int16_t(size / kScrollArrowStep * kScrollArrowStep)));
}

void FlowchartWindow::WindowSized()
{
    if (!window)
        return;
    // The rectangle is part of the stored record, so a new size marks the chart as modified below.
    windowRect = window->bounds;
    // The view is what is left of the window after the palette at the left and the bars at the
    // right and bottom; a very small window gives 0, not a negative size.
    viewWidth = int16_t(std::max(0, window->bounds.right - window->bounds.left - kPaletteCellSize - kScrollBarSize));
    viewHeight = int16_t(std::max(0, window->bounds.bottom - window->bounds.top - kScrollBarSize));
    // The offsets stay within the limits of the new view size.
    scrollH = int16_t(std::clamp<int32_t>(scrollH, 0, std::max(0, kFlowchartScrollMax - viewWidth)));
    scrollV = int16_t(std::clamp<int32_t>(scrollV, 0, std::max(0, kFlowchartScrollMax - viewHeight)));
    modified = true;
}

// Takes diagram coordinates. The search goes on after a hit because later boxes are drawn over
// earlier ones, so the last hit is the one the user sees on top.
int16_t FlowchartWindow::BoxAt(int16_t h, int16_t v) const
{
    int16_t found = 0;
    for (size_t i = 0; i < fBoxes.size(); ++i) {
        const TbRect& r = fBoxes[i].rect;
        if (h >= r.left && h < r.right && v >= r.top && v < r.bottom)
            found = int16_t(i + 1);
    }
    return found;
}

// Tells what a press at a diagram position would take hold of, and in which box. Both outputs may
// be null, and they are reset first so that a miss leaves 0 and false.
FlowchartWindow::Zone FlowchartWindow::ZoneAt(int16_t h, int16_t v, int16_t* box, bool* otherExit) const
{
    if (box)
        *box = 0;
    if (otherExit)
        *otherExit = false;
    // A selected box's handle: the 5 x 5 square on its bottom-right corner.
    for (int16_t n : fSelection) {
        const TbRect& r = fBoxes[size_t(n - 1)].rect;
        if (h >= r.right - 2 && h <= r.right + 2 && v >= r.bottom - 2 && v <= r.bottom + 2) {
            if (box)
                *box = n;
            return kZoneResize;
        }
    }
    const int16_t n = BoxAt(h, v);
    if (n == 0)
        return kZoneNone;
    if (box)
        *box = n;
    const FlowchartBox& b = fBoxes[size_t(n - 1)];
    if (b.kind == kTestBox) {
        // A test box's side strips, 15 pixels wide, start its second exit and its bottom strip the
        // first. The sides are asked first, so the lower corners belong to the second exit.
        if (h < b.rect.left + 15 || h >= b.rect.right - 15) {
            if (otherExit)
                *otherExit = true;
            return kZoneLink;
        }
        return v >= b.rect.bottom - 15 ? kZoneLink : kZoneBox;
    }
    // An action box has one exit, started from its lowest 10 pixels.
    return v >= b.rect.bottom - 10 ? kZoneLink : kZoneBox;
}

// Answers 0 where the plain arrow belongs; the idle handling then sets it.
int16_t FlowchartWindow::CursorAt(int16_t h, int16_t v) const
{
    if (!editable)
        return 0;
    if (tool != kToolSelect)
        return kNewBoxCursor;
    switch (ZoneAt(h, v)) {
    case kZoneLink: return kLinkCursor;
    case kZoneResize: return kResizeCursor;
    default: return 0;
    }
}

// --- Scrap ---------------------------------------------------------------------------------

std::vector<uint8_t> FlowchartWindow::ScrapOfSelection() const
{
    // Writes the count and then each selected box with its links, kind and code. The code goes as
    // text, not tokens, and Paste tokenises it again.
    Writer w;
    w.S16(int16_t(fSelection.size()));
    // Links become 1-based places within the selection, and a link to a box not copied becomes 0,
    // so the scrap makes sense without the chart it came from.
    auto position = [&](int16_t link) -> int16_t {
        const auto it = std::find(fSelection.begin(), fSelection.end(), link);
        return it == fSelection.end() || link == 0 ? int16_t(0) : int16_t(it - fSelection.begin() + 1);
    };
    for (int16_t n : fSelection) {
        const FlowchartBox& b = fBoxes[size_t(n - 1)];
        // Stored relative to the view. Paste adds the scroll offset of its own chart, so the boxes
        // appear at the same place on the screen.
        WriteRect(w, Offset(b.rect, int16_t(-scrollH), int16_t(-scrollV)));
        w.U8(b.kind);
        w.U8(0);
        w.S16(position(b.next));
        w.S16(position(b.other));
        // Cut so that its length fits the 16-bit field that follows.
        const std::string text = BoxCodeText(b.code).substr(0, size_t(INT16_MAX));
        w.S16(int16_t(text.size()));
        w.Raw(text.data(), text.size());
    }
    return w.bytes;
}

// Reads the whole scrap into a list of its own before it touches the chart. Anything unsound beeps
// and answers false with boxes, selection and undo copy unchanged.
bool FlowchartWindow::Paste(const uint8_t* data, size_t size)
{
    if (!editable)
        return false;
    Reader r(data, size);
    struct Pasted {
        TbRect rect;
        uint8_t kind;
        int16_t next, other;
        std::string text;
    };
    std::vector<Pasted> read;
    // Data too short for a count is given -1 and so fails the same test as a negative count.
    const int16_t count = r.Has(2) ? r.S16() : int16_t(-1);
    // Old and new boxes together must still be numbered in 16 bits. A count of 0 is sound: nothing
    // is added, but the selection is cleared.
    bool sound = count >= 0 && fBoxes.size() + size_t(std::max<int16_t>(count, 0)) <= size_t(INT16_MAX);
    for (int16_t i = 0; sound && i < count; ++i) {
        if (!r.Has(kScrapBoxHead)) {
            sound = false;
            break;
        }
        Pasted p;
        p.rect = ReadRect(r);
        p.kind = r.U8() == kTestBox ? kTestBox : kActionBox;
        r.U8();
        p.next = r.S16();
        p.other = r.S16();
        const int16_t length = r.S16();
        // The links are places within the scrap, so they are held against its own count and not
        // against the chart's.
        if (length < 0 || !r.Has(size_t(length)) || !LinkOk(p.next, size_t(count)) || !LinkOk(p.other, size_t(count))) {
            sound = false;
            break;
        }
        p.text.assign(reinterpret_cast<const char*>(r.Here()), size_t(length));
        r.Skip(size_t(length));
        read.push_back(std::move(p));
    }
    if (!sound) {
        TbBeep(1);
        return false;
    }
    KeepUndo();
    fSelection.clear();
    const int16_t base = int16_t(fBoxes.size());
    int16_t left = INT16_MAX, top = INT16_MAX;
    for (const Pasted& p : read) {
        FlowchartBox b;
        b.kind = p.kind;
        b.rect = Offset(p.rect, scrollH, scrollV);
        b.code = BoxCodeOfText(p.text);
        // Places in the scrap become box numbers behind the ones already there: with 5 boxes in
        // the chart, link 2 becomes 7, while 0 stays 0.
        b.next = p.next ? int16_t(base + p.next) : int16_t(0);
        b.other = p.other ? int16_t(base + p.other) : int16_t(0);
        left = std::min(left, b.rect.left);
        top = std::min(top, b.rect.top);
        fBoxes.push_back(std::move(b));
        fSelection.push_back(int16_t(fBoxes.size()));
    }
    // Never left of or above the diagram.
    const int16_t dh = left < 0 ? int16_t(-left) : int16_t(0), dv = top < 0 ? int16_t(-top) : int16_t(0);
    // Just the pasted boxes move, and by the same amount, so their arrangement is kept.
    if (dh != 0 || dv != 0)
        for (size_t i = size_t(base); i < fBoxes.size(); ++i)
            fBoxes[i].rect = Offset(fBoxes[i].rect, dh, dv);
    modified = true;
    return true;
}

std::vector<uint8_t> FlowchartWindow::PictureOfSelection() const
{
    if (fSelection.empty())
        return {};
    // Worked out in 32 bits, so that adding the margins and subtracting far-apart edges cannot
    // overflow.
    int32_t left = INT16_MAX, top = INT16_MAX, right = INT16_MIN, bottom = INT16_MIN;
    for (int16_t n : fSelection) {
        const TbRect& r = fBoxes[size_t(n - 1)].rect;
        left = std::min<int32_t>(left, r.left);
        top = std::min<int32_t>(top, r.top);
        right = std::max<int32_t>(right, r.right);
        bottom = std::max<int32_t>(bottom, r.bottom);
    }
    // The 20 extra pixels leave 10 on each side. A picture over 4000 pixels in either direction is
    // not made, and the empty answer tells Copy to go on without one.
    const int32_t width = right - left + 20, height = bottom - top + 20;
    if (width <= 0 || height <= 0 || width > 4000 || height > 4000)
        return {};
    // The copied boxes alone, their links among them kept.
    FlowchartWindow copy;
    auto position = [&](int16_t link) -> int16_t {
        const auto it = std::find(fSelection.begin(), fSelection.end(), link);
        return it == fSelection.end() || link == 0 ? int16_t(0) : int16_t(it - fSelection.begin() + 1);
    };
    for (int16_t n : fSelection) {
        FlowchartBox b = fBoxes[size_t(n - 1)];
        b.next = position(b.next);
        b.other = position(b.other);
        copy.fBoxes.push_back(std::move(b));
    }
    // Draw subtracts this offset: a leftmost box at 50 gives 40 and lands at 10. Up to 10 the
    // offset is 0 and the box keeps its place.
    copy.scrollH = int16_t(left < 11 ? 0 : left - 10);
    copy.scrollV = int16_t(top < 11 ? 0 : top - 10);
    // Drawing switches the current port, so the old one is kept and set again on the way out, also
    // when the port could not be opened.
    TbPort* saved = TbPortCurrent();
    TbPort port {};
    std::vector<uint8_t> png;
    if (TbPortOpenSized(&port, int16_t(width), int16_t(height)) == noErr) {
        TbPortSetCurrent(&port);
        TbRectErase(port.portRect);
        copy.Draw();
        const TbBitMap bits = TbPortSurfaceBits(port);
        if (bits.depth == 32 && bits.baseAddr) {
            host::PixelImage image;
            image.width = width;
            image.height = height;
            image.pixels.resize(size_t(width) * size_t(height));
            for (int32_t v = 0; v < height; ++v) {
                // Rows are found through rowBytes, as a surface's row may be longer than its
                // visible pixels.
                const auto* row = reinterpret_cast<const uint32_t*>(bits.baseAddr + v * bits.rowBytes);
                for (int32_t h = 0; h < width; ++h)
                    image.pixels[size_t(v) * size_t(width) + size_t(h)] = row[h] | 0xFF000000u;
            }
            host::EncodeImage(host::ImageFormat::kPng, image, png);
        }
        TbPortClose(&port);
    }
    TbPortSetCurrent(saved);
    return png;
}

bool FlowchartWindow::Copy()
{
    if (fSelection.empty())
        return false;
    // Built before the scrap is cleared. A failed put answers false, and Cut depends on that.
    const std::vector<uint8_t> bytes = ScrapOfSelection();
    TbScrapClear();
    if (TbScrapPut(int32_t(bytes.size()), kFlowchartType, bytes.data()) != noErr)
        return false;
    // The picture goes with it when it can be made; the boxes are what Paste takes.
    const std::vector<uint8_t> picture = PictureOfSelection();
    if (!picture.empty())
        TbScrapPut(int32_t(picture.size()), kFlowchartPictureType, picture.data());
    return true;
}

// The order matters: the boxes are removed after the copy has succeeded, so a failed copy loses
// nothing.
bool FlowchartWindow::Cut() { return editable && Copy() && ClearSelected(); }

bool FlowchartWindow::PasteFromScrap()
{
    Handle h = TbHandleNew(0);
    if (!h)
        return false;
    int32_t offset = 0;
    // A negative length means the scrap holds no flowchart, and Paste is then not called, so there
    // is no beep.
    const int32_t length = TbScrapGet(h, kFlowchartType, &offset);
    const bool done = length >= 0 && Paste(reinterpret_cast<const uint8_t*>(*h), size_t(length));
    TbHandleDispose(h);
    return done;
}

// --- Commands ---------------------------------------------------------------------------------

bool FlowchartWindow::CommandEnabled(int32_t command) const
{
    const bool some = !fSelection.empty();
    switch (command) {
    case kFlowchartRevert:
    case kFlowchartSelectAll:
    case kFlowchartPrint:
    case kFlowchartSave: return true;
    case kFlowchartUndo:
    case kFlowchartActionTool:
    case kFlowchartTestTool: return editable;
    case kFlowchartCut:
    case kFlowchartClear: return editable && some;
    case kFlowchartCopy: return some;
    // The scrap's data is fetched into a temporary handle just to learn whether there is any.
    case kFlowchartPaste: {
        Handle h = TbHandleNew(0);
        int32_t offset = 0;
        const bool has = h && TbScrapGet(h, kFlowchartType, &offset) >= 0;
        if (h)
            TbHandleDispose(h);
        return editable && has;
    }
    case kFlowchartMakeStart: return editable && some;
    default: return false;
    }
}

bool FlowchartWindow::RunCommand(int32_t command)
{
    if (!CommandEnabled(command))
        return false;
    // A command drops a drawing tool that was waiting for its press. The two tool commands set
    // theirs after this.
    tool = kToolSelect;
    switch (command) {
    case kFlowchartUndo: return Undo();
    case kFlowchartCut: return Cut();
    case kFlowchartCopy: return Copy();
    case kFlowchartPaste: return PasteFromScrap();
    case kFlowchartClear: return ClearSelected();
    case kFlowchartSelectAll: SelectAll(); return true;
    case kFlowchartSave: {
        const OSErr e = Save();
        if (e != noErr)
            ShowErrorWithNumber(17, e, fMethod);
        return e == noErr;
    }
    case kFlowchartRevert:
        // Answering no counts as the command done, so the caller does not take it for a failure.
        if (!AreYouSureDialog(nullptr))
            return true;
        return Load();
    case kFlowchartPrint: Print(); return true;
    case kFlowchartActionTool: tool = kToolActionBox; return true;
    case kFlowchartTestTool: tool = kToolTestBox; return true;
    case kFlowchartMakeStart: return MakeStart();
    default: return false;
    }
}

// --- Drawing --------------------------------------------------------------------------------

void FlowchartWindow::Extent(int16_t* width, int16_t* height) const
{
    // The far edges of the outermost boxes with 30 pixels to spare. Printing counts its pages from
    // this, and an empty chart gives 30 by 30.
    int32_t w = 0, h = 0;
    for (const FlowchartBox& b : fBoxes) {
        w = std::max<int32_t>(w, b.rect.right);
        h = std::max<int32_t>(h, b.rect.bottom);
    }
    *width = int16_t(std::min<int32_t>(w + 30, INT16_MAX));
    *height = int16_t(std::min<int32_t>(h + 30, INT16_MAX));
}

namespace {

// The corners of a link's line, gathered first and drawn in one go. TbPoint holds v before h, so
// Add turns its arguments round.
struct Path {
    std::vector<TbPoint> points;
    void Add(int32_t h, int32_t v) { points.push_back(TbPoint { int16_t(v), int16_t(h) }); }
    void Draw() const
    {
        if (points.empty())
            return;
        TbPenSetLocation(points[0].h, points[0].v);
        for (size_t i = 1; i < points.size(); ++i)
            TbLineDrawToPoint(points[i].h, points[i].v);
    }
};

void DrawLabel(int16_t item, int32_t h, int32_t v)
{
    Str255 text = { 0 };
    // Where the string is missing the text stays empty and no label is drawn.
    GetIndexedString(text, kBranchLabels, item);
    if (text[0] == 0)
        return;
    TbPenSetLocation(int16_t(h), int16_t(v + 10));
    TbTextDrawPascal(text);
}

// The line from the bottom middle of box `s` to the top middle of box `t`, made of upright and
// level pieces. A target lying lower is reached straight down and across 10 pixels above it.
Path NextPath(const TbRect& s, const TbRect& t)
{
    Path p;
    const int32_t sx = (s.left + s.right) / 2, tx = (t.left + t.right) / 2;
    if (t.top > s.bottom) {
        p.Add(sx, s.bottom);
        p.Add(sx, t.top - 10);
        p.Add(tx, t.top - 10);
        p.Add(tx, t.top);
        return p;
    }
    // For a target that is not lower the line has to climb between or beside the boxes. If halfway
    // between the centres lies within either box, it goes 20 pixels outside both: boxes spanning
    // 100 to 200 and 120 to 220 give 160, which is inside, so 220 + 20 = 240.
    int32_t x = (sx + tx) / 2;
    if ((x >= s.left && x <= s.right) || (x >= t.left && x <= t.right))
        x = sx >= tx ? std::min(s.left, t.left) - 20 : std::max(s.right, t.right) + 20;
    p.Add(sx, s.bottom);
    p.Add(sx, s.bottom + 10);
    p.Add(x, s.bottom + 10);
    p.Add(x, t.top - 10);
    p.Add(tx, t.top - 10);
    p.Add(tx, t.top);
    return p;
}

// The line of a test box's second exit, which leaves a side at half height. *exit receives the
// edge that was chosen, so that the caller can put the label on that side.
Path OtherPath(const TbRect& s, const TbRect& t, int32_t* exit)
{
    Path p;
    const int32_t tx = (t.left + t.right) / 2, my = (s.top + s.bottom) / 2;
    int32_t e = s.right;
    // The target is under the box itself: the line leaves at the right, goes 20 pixels out and
    // comes back above the target, where a straight one would cross the box.
    if (t.top > my && tx >= s.left && tx <= s.right) {
        e = s.right;
        p.Add(e, my);
        p.Add(e + 20, my);
        p.Add(e + 20, t.top - 10);
        p.Add(tx, t.top - 10);
        p.Add(tx, t.top);
    } else if (t.top > my) {
        // The target is lower and to one side, so one corner is enough: across to its middle and
        // then down.
        e = tx < s.left ? s.left : s.right;
        p.Add(e, my);
        p.Add(tx, my);
        p.Add(tx, t.top);
    } else {
        // The target is level or higher, so the line climbs and enters from above. It leaves on
        // the side not covered by the target's width. With no overlap it climbs halfway: an exit
        // at 200 and a target middle of 350 give 275.
        int32_t x = 0;
        if (s.left > t.left && s.left < t.right) {
            e = s.right;
            x = std::max(s.right, t.right) + 20;
        } else if (s.right > t.left && s.right < t.right) {
            e = s.left;
            x = std::min(s.left, t.left) - 20;
        } else {
            e = s.right < t.left ? s.right : s.left;
            x = (tx + e) / 2;
        }
        p.Add(e, my);
        p.Add(x, my);
        p.Add(x, t.top - 10);
        p.Add(tx, t.top - 10);
        p.Add(tx, t.top);
    }
    *exit = e;
    return p;
}

void DrawBoxText(const FlowchartBox& b, const TbRect& area)
{
    Handle line = NewTokenLineOfArea(b.code.data(), int32_t(b.code.size()));
    if (!line)
        return;
    // The code as the text-edit record holds it, drawn line by line inside the area.
    if (TbTextEdit* edit = DrawTokenizedLine(nullptr, line, nullptr, -1, true)) {
        // The text is copied out because the edit record that owns it is disposed before the
        // drawing.
        const std::string text = edit->text ? std::string(*edit->text, *edit->text + TbHandleGetSize(edit->text))
                                            : std::string();
        TbTextEditDispose(edit);
        TbFontInfo font {};
        TbFontGetMetrics(&font);
        // At least 1, so that each round moves down even when the font reports no height.
        const int16_t height = int16_t(std::max(1, font.ascent + font.descent + font.leading));
        int32_t baseline = area.top + font.ascent;
        size_t at = 0;
        // Stops before a line that would not fit whole above the bottom. After the last line `at`
        // is one past the text's size, which also ends the loop.
        while (at <= text.size() && baseline + font.descent <= area.bottom) {
            size_t end = text.find_first_of("\r\n", at);
            if (end == std::string::npos)
                end = text.size();
            // As much of the line as fits the width.
            int16_t count = int16_t(std::min<size_t>(end - at, 255));
            // Bytes are dropped from the end until the rest fits; what is dropped is not carried
            // over to the next line.
            while (count > 0 && TbTextMeasureBytes(text.data() + at, 0, count) > area.right - area.left)
                --count;
            TbPenSetLocation(area.left, int16_t(baseline));
            TbTextDrawBytes(text.data() + at, 0, count);
            baseline += height;
            at = end + 1;
        }
    }
    TbHandleDispose(line);
}

} // namespace

// Draws into the current port in view coordinates, the diagram's minus the scroll offsets. The
// window, the picture for the scrap and the printed page use it alike, so it must not rely on a
// window.
void FlowchartWindow::Draw() const
{
    // Links under the boxes.
    for (const FlowchartBox& b : fBoxes) {
        const TbRect s = Offset(b.rect, int16_t(-scrollH), int16_t(-scrollV));
        if (LinkOk(b.next, fBoxes.size()) && b.next != 0) {
            const TbRect t = Offset(fBoxes[size_t(b.next - 1)].rect, int16_t(-scrollH), int16_t(-scrollV));
            // A test box's exits are drawn 2 pixels thick and in different greys so that they can
            // be told apart; an action box's link is a thin black line.
            TbPenSetSize(b.kind == kTestBox ? 2 : 1, b.kind == kTestBox ? 2 : 1);
            TbPenSetPattern(b.kind == kTestBox ? kTbPatLightGray : kTbPatBlack);
            NextPath(s, t).Draw();
            if (b.kind == kTestBox)
                DrawLabel(2, (s.left + s.right) / 2 - 9, s.bottom + 10);
        }
        if (b.kind == kTestBox && b.other != 0 && LinkOk(b.other, fBoxes.size())) {
            const TbRect t = Offset(fBoxes[size_t(b.other - 1)].rect, int16_t(-scrollH), int16_t(-scrollV));
            TbPenSetSize(2, 2);
            TbPenSetPattern(kTbPatDarkGray);
            int32_t e = 0;
            OtherPath(s, t, &e).Draw();
            // At the left side the label is moved 20 pixels out so that it stands beside the box
            // and not in it.
            DrawLabel(3, e == s.left ? e - 20 : e + 2, (s.top + s.bottom) / 2);
        }
    }
    TbPenReset();
    for (size_t i = 0; i < fBoxes.size(); ++i) {
        const FlowchartBox& b = fBoxes[i];
        TbRect r = Offset(b.rect, int16_t(-scrollH), int16_t(-scrollV));
        // The first box is the start and gets a 3-pixel line, its outline grown by as much so that
        // the box's own area stays free.
        const bool start = i == 0;
        TbRect outline = r;
        if (start)
            TbRectInset(&outline, -3, -3);
        TbPenSetSize(start ? 3 : 1, start ? 3 : 1);
        if (b.kind == kTestBox) {
            const int16_t mh = int16_t((outline.left + outline.right) / 2), mv = int16_t((outline.top + outline.bottom) / 2);
            TbPolygonRecordBegin();
            TbPenSetLocation(mh, outline.top);
            TbLineDrawToPoint(outline.right, mv);
            TbLineDrawToPoint(mh, outline.bottom);
            TbLineDrawToPoint(outline.left, mv);
            TbLineDrawToPoint(mh, outline.top);
            const TbPolygon diamond = TbPolygonRecordEnd();
            TbRect area = r;
            // A quarter off each side leaves the largest centred rectangle whose corners touch the
            // diamond: 100 by 60 becomes 50 by 30.
            TbRectInset(&area, int16_t((r.right - r.left) / 4), int16_t((r.bottom - r.top) / 4));
            DrawBoxText(b, area);
            // Framed after the text so that the outline lies on top.
            TbPolygonFrame(diamond);
        } else {
            // Wipes away the links drawn earlier beneath the box before its text is put there.
            TbRoundRectErase(outline, 10, 10);
            TbRect area = r;
            TbRectInset(&area, 4, 2);
            DrawBoxText(b, area);
            TbRoundRectFrame(outline, 10, 10);
        }
        TbPenReset();
        if (IsSelected(int16_t(i + 1))) {
            // The same 5 x 5 square that ZoneAt takes for the resize handle; the right and bottom
            // edges are exclusive here, hence +3 against +2 there.
            TbRect mark = TbRect { int16_t(r.bottom - 2), int16_t(r.right - 2), int16_t(r.bottom + 3), int16_t(r.right + 3) };
            TbRectInvert(mark);
            TbRect inner = r;
            TbRectInset(&inner, 1, 1);
            TbRectInvert(inner);
        }
    }
}

void FlowchartWindow::DrawMoveOutlines(int16_t dh, int16_t dv) const
{
    if (fSelection.empty())
        return;
    // Snaps and limits the distance as the release will do through MoveSelected, so the outlines
    // show where the boxes will land. Cutting goes towards zero: -17 becomes -10.
    int32_t left = INT16_MAX, top = INT16_MAX;
    for (int16_t n : fSelection) {
        left = std::min<int32_t>(left, fBoxes[size_t(n - 1)].rect.left);
        top = std::min<int32_t>(top, fBoxes[size_t(n - 1)].rect.top);
    }
    const int32_t h = std::max<int32_t>(dh / kGrid * kGrid, -left), v = std::max<int32_t>(dv / kGrid * kGrid, -top);
    TbPenState saved;
    TbPenStateGet(&saved);
    TbPenReset();
    // In exclusive-or a second drawing at the same place takes the first away, so callers draw
    // each outline in pairs with the same arguments and the same scroll offsets.
    TbPenSetMode(kTbPatXor);
    TbPenSetPattern(kTbPatGray);
    for (int16_t n : fSelection) {
        const TbRect r = Offset(fBoxes[size_t(n - 1)].rect, int16_t(h - scrollH), int16_t(v - scrollV));
        TbRectFrame(r);
    }
    TbPenStateSet(saved);
}

void FlowchartWindow::DrawRubberBand(const TbRect& band)
{
    // The corners may come in any order, since the user can pull the band up or to the left.
    const TbRect r { std::min(band.top, band.bottom), std::min(band.left, band.right), std::max(band.top, band.bottom),
                     std::max(band.left, band.right) };
    TbPenState saved;
    TbPenStateGet(&saved);
    TbPenReset();
    TbPenSetMode(kTbPatXor);
    TbPenSetPattern(kTbPatGray);
    TbRectFrame(r);
    TbPenStateSet(saved);
}

void FlowchartWindow::DrawRubberLine(const TbPoint& from, const TbPoint& to)
{
    TbPenState saved;
    TbPenStateGet(&saved);
    TbPenReset();
    TbPenSetMode(kTbPatXor);
    TbPenSetLocation(from.h, from.v);
    TbLineDrawToPoint(to.h, to.v);
    TbPenStateSet(saved);
}

// An extent of 1000 by 500 on pages of 500 by 700 gives (2 + 1) x (0 + 1) = 3. A page without area
// gives 0, which stops the printing. DrawFlowchartPage divides the same way and has to stay in
// step.
int32_t FlowchartWindow::PageCount(int16_t pageWidth, int16_t pageHeight) const
{
    if (pageWidth <= 0 || pageHeight <= 0)
        return 0;
    int16_t w = 0, h = 0;
    Extent(&w, &h);
    return (w / pageWidth + 1) * (h / pageHeight + 1);
}

namespace {

// What the print callback needs from one page to the next: the chart and the 0-based number of the
// page to draw.
struct FlowchartPrint {
    FlowchartWindow* flowchart;
    int32_t page = 0;
};

// Called once per page. It draws the page the counter stands at, moves the counter on and answers
// whether another page follows.
bool DrawFlowchartPage(void* data, const TbRect& page)
{
    auto* print = static_cast<FlowchartPrint*>(data);
    FlowchartWindow& f = *print->flowchart;
    const int16_t width = int16_t(page.right - page.left), height = int16_t(page.bottom - page.top);
    const int32_t pages = f.PageCount(width, height);
    if (pages <= 0)
        return false;
    int16_t w = 0, h = 0;
    f.Extent(&w, &h);
    const int32_t rows = h / height + 1;
    // With 2 rows, page 3 is column 1, row 1.
    const int32_t column = print->page / rows, row = print->page % rows;
    // Column by column from the left, each from the top.
    f.scrollH = int16_t(column * width - page.left);
    f.scrollV = int16_t(row * height - page.top);
    f.Draw();
    ++print->page;
    return print->page < pages;
}

} // namespace

void FlowchartWindow::Print()
{
    if (!TheMenuBarServices().runPagedPrint)
        return;
    // The page callback moves the window's scroll offsets to choose its part of the diagram, so
    // they are put back afterwards.
    const int16_t savedH = scrollH, savedV = scrollV;
    Str255 title = { 0 };
    // A Pascal string: the length byte and as many characters as it says. Without a window the
    // title stays empty.
    if (window)
        std::memcpy(title, window->title, size_t(window->title[0]) + 1);
    FlowchartPrint print { this, 0 };
    TheMenuBarServices().runPagedPrint(title, DrawFlowchartPage, &print);
    scrollH = savedH;
    scrollV = savedV;
}

// --- The window -------------------------------------------------------------------------------

namespace {

// The owner of the open charts. Each is held by pointer, so its address stays the same when the
// list grows and can be handed out until the chart is closed.
std::vector<std::unique_ptr<FlowchartWindow>>& OpenFlowcharts()
{
    static std::vector<std::unique_ptr<FlowchartWindow>> windows;
    return windows;
}

FlowchartWindow* FlowchartOf(TbWindow* window)
{
    for (const auto& f : OpenFlowcharts())
        if (window != nullptr && f->window == window)
            return f.get();
    return nullptr;
}

// The window's parts, in its local coordinates: the padlock and the horizontal bar
// along the bottom right of the palette, the vertical bar along the right edge.
TbRect PadlockRect(const FlowchartWindow& f)
{
    const TbRect& p = f.window->port.portRect;
    return TbRect { int16_t(p.bottom - 16), kPaletteCellSize, p.bottom, int16_t(kPaletteCellSize + 16) };
}

TbRect HorizontalBar(const FlowchartWindow& f)
{
    const TbRect& p = f.window->port.portRect;
    return TbRect { int16_t(p.bottom - kScrollBarSize), int16_t(kPaletteCellSize + 16), p.bottom,
                    int16_t(p.right - kScrollBarSize) };
}

TbRect VerticalBar(const FlowchartWindow& f)
{
    const TbRect& p = f.window->port.portRect;
    return TbRect { p.top, int16_t(p.right - kScrollBarSize), int16_t(p.bottom - kScrollBarSize), p.right };
}

bool Inside(const TbPoint& at, const TbRect& r)
{
    return at.h >= r.left && at.h < r.right && at.v >= r.top && at.v < r.bottom;
}

// A press in a scroll bar: its arrows' ends move 20 pixels, the rest a page towards
// the press.
void ScrollBarClick(FlowchartWindow& f, const TbPoint& at, bool horizontal)
{
    const TbRect bar = horizontal ? HorizontalBar(f) : VerticalBar(f);
    const int32_t from = horizontal ? bar.left : bar.top, to = horizontal ? bar.right : bar.bottom;
    const int32_t where = horizontal ? at.h : at.v;
    const int32_t offset = horizontal ? f.scrollH : f.scrollV;
    // At least 1, as it is the divisor for the thumb's place.
    const int32_t limit = std::max(1, kFlowchartScrollMax - (horizontal ? f.viewWidth : f.viewHeight));
    // The thumb's way is the bar without its two arrow ends and the thumb's own length. DrawWindow
    // places the thumb by the same rule, so a change here has to be made there too.
    const int32_t thumb = from + kScrollBarSize + (to - from - 3 * kScrollBarSize) * offset / limit;
    int32_t step = 0;
    if (where < from + kScrollBarSize)
        step = -kScrollArrowStep;
    else if (where >= to - kScrollBarSize)
        step = kScrollArrowStep;
    else
        step = where < thumb ? -f.PageStep(horizontal) : f.PageStep(horizontal);
    f.ScrollBy(horizontal ? step : 0, horizontal ? 0 : step);
}

void DrawWindow(FlowchartWindow& f)
{
    TbPort* saved = TbPortCurrent();
    BeginWindowUpdate(f.window);
    TbPortSetCurrent(&f.window->port);
    TbRectErase(f.window->port.portRect);
    // The palette: five cells at the left edge, the tool's cell lit.
    for (int16_t cell = 0; cell < 5; ++cell) {
        TbRect r { int16_t(cell * kPaletteCellSize), 0, int16_t((cell + 1) * kPaletteCellSize), kPaletteCellSize };
        TbRectFrame(r);
        // The cells' order, select, test box, action box, make start, duplicate, is also the order
        // in which MouseDown reads a press; the last two act at once and are never lit.
        const bool lit = (cell == 0 && f.tool == kToolSelect) || (cell == 1 && f.tool == kToolTestBox) ||
                         (cell == 2 && f.tool == kToolActionBox);
        TbRect icon = r;
        TbRectInset(&icon, 3, 3);
        DrawItemIcon(kPaletteIcons[cell] + (lit ? kLitPaletteIcon : 0), icon, true, false);
        if (lit) {
            TbRectInset(&r, 1, 1);
            TbRectInvert(r);
        }
    }
    // The two scroll bars, each with its arrows' ends and a thumb where the offset
    // lies, and the padlock at the left end of the horizontal one.
    const TbRect& port = f.window->port.portRect;
    const TbRect horizontal = HorizontalBar(f), vertical = VerticalBar(f);
    TbRectErase(horizontal);
    TbRectErase(vertical);
    TbRectFrame(horizontal);
    TbRectFrame(vertical);
    const int32_t maxH = std::max(1, kFlowchartScrollMax - f.viewWidth), maxV = std::max(1, kFlowchartScrollMax - f.viewHeight);
    // In a window too small for the ends and the thumb the way is 0, and the thumb stays beside
    // the first end.
    const int32_t spanH = std::max(0, horizontal.right - horizontal.left - 3 * kScrollBarSize);
    const int32_t spanV = std::max(0, vertical.bottom - vertical.top - 3 * kScrollBarSize);
    const int16_t thumbH = int16_t(horizontal.left + kScrollBarSize + spanH * f.scrollH / maxH);
    const int16_t thumbV = int16_t(vertical.top + kScrollBarSize + spanV * f.scrollV / maxV);
    TbRectPaint(TbRect { int16_t(horizontal.top + 3), int16_t(thumbH + 2), int16_t(horizontal.bottom - 3),
                         int16_t(thumbH + kScrollBarSize - 2) });
    TbRectPaint(TbRect { int16_t(thumbV + 2), int16_t(vertical.left + 3), int16_t(thumbV + kScrollBarSize - 2),
                         int16_t(vertical.right - 3) });
    DrawItemIcon(f.editable ? kPadlockOpenIcon : kPadlockClosedIcon, PadlockRect(f), true, false);
    (void)port;
    // Moves the origin so that 0 is the first pixel right of the palette, which is where Draw and
    // the clip below expect the view to begin.
    TbPortSetOrigin(int16_t(-kPaletteCellSize), 0);
    // The diagram stays inside its view, right of the palette and inside the bars.
    TbClipSetRect(TbRect { 0, 0, f.viewHeight, f.viewWidth });
    f.Draw();
    // The palette and the bars are in window coordinates, so origin and clip go back before
    // anything else draws into this port.
    TbPortSetOrigin(0, 0);
    TbClipSetRect(f.window->port.portRect);
    EndWindowUpdate(f.window);
    // The whole window has just been drawn, also when no update event asked for it, so nothing is
    // left waiting for a redraw.
    ValidateWindowRect(f.window, f.window->port.portRect);
    TbPortSetCurrent(saved);
}

// The mouse followed until the button comes up; where it came up, in the window. The
// feedback (view coordinates, the press and the mouse now) is drawn in exclusive-or at
// each new place and taken away before the view scrolls and at the release.
TbPoint TrackToRelease(FlowchartWindow& f, const std::function<void(const TbPoint&)>& feedback = {})
{
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&f.window->port);
    TbPoint at {};
    TbMouseGetLocal(&at);
    bool shown = false;
    TbPoint drawnAt {};
    // Draws the feedback or takes it away by the same call, since exclusive-or undoes itself. The
    // place drawn at is remembered and not renewed when taking away; `shown` keeps the two
    // strictly in turn.
    auto show = [&](bool on) {
        if (!feedback || shown == on)
            return;
        TbPortSetOrigin(int16_t(-kPaletteCellSize), 0);
        TbClipSetRect(TbRect { 0, 0, f.viewHeight, f.viewWidth });
        if (on)
            drawnAt = TbPoint { at.v, int16_t(at.h - kPaletteCellSize) };
        feedback(drawnAt);
        TbPortSetOrigin(0, 0);
        TbClipSetRect(f.window->port.portRect);
        shown = on;
    };
    show(true);
    while (TbButtonStillDown()) {
        TbPoint now {};
        TbMouseGetLocal(&now);
        // Past the view's edges the view follows, 20 pixels a round.
        const int32_t h = now.h - kPaletteCellSize;
        // Near or over the palette the view goes left, and beyond the right edge it goes right.
        // This is tested each round, so it keeps scrolling while the mouse rests outside.
        const int32_t dh = h < 5 ? -kScrollArrowStep : h > f.viewWidth ? kScrollArrowStep : 0;
        const int32_t dv = now.v < 0 ? -kScrollArrowStep : now.v > f.viewHeight ? kScrollArrowStep : 0;
        if (dh != 0 || dv != 0) {
            // Taken away before ScrollBy, because the feedback works with the current offsets and
            // would otherwise be drawn at another place the second time.
            show(false);
            at = now;
            if (f.ScrollBy(dh, dv))
                DrawWindow(f);
            TbPortSetCurrent(&f.window->port);
            show(true);
        } else if (now.h != at.h || now.v != at.v) {
            show(false);
            at = now;
            show(true);
        }
    }
    show(false);
    TbPortSetCurrent(saved);
    // In window coordinates, the palette included, so callers subtract its width before they use
    // it as a view position.
    return at;
}

// Sorts a press by where it fell: scroll bars, padlock, palette and finally the diagram, where the
// tool and the zone under the mouse decide between a new box, resizing, linking, moving and a
// selection band.
void MouseDown(FlowchartWindow& f, const TbEventRecord& event)
{
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&f.window->port);
    TbPoint local = event.where;
    TbPortGlobalToLocal(&local);
    TbPortSetCurrent(saved);
    const TbRect& port = f.window->port.portRect;
    if (Inside(local, HorizontalBar(f)) || Inside(local, VerticalBar(f))) {
        ScrollBarClick(f, local, Inside(local, HorizontalBar(f)));
        TbWindowInvalidateRect(f.window, port);
        return;
    }
    if (Inside(local, PadlockRect(f))) {
        // The padlock: a chart that may not change is read again from its method.
        if (!f.editable)
            f.Load();
        TbWindowInvalidateRect(f.window, port);
        return;
    }
    if (local.h < kPaletteCellSize) {
        switch (local.v / kPaletteCellSize) {
        case 0: f.tool = kToolSelect; break;
        case 1: f.tool = kToolTestBox; break;
        case 2: f.tool = kToolActionBox; break;
        case 3: f.MakeStart(); break;
        case 4: f.Duplicate(); break;
        default: break;
        }
        TbWindowInvalidateRect(f.window, f.window->port.portRect);
        return;
    }
    // From here `h` and `v` are view coordinates and `dh` and `dv` diagram coordinates; the
    // offsets at the press are kept because tracking may scroll.
    const int16_t h = int16_t(local.h - kPaletteCellSize), v = local.v;
    const int16_t dh = int16_t(h + f.scrollH), dv = int16_t(v + f.scrollV);
    const int16_t startH = f.scrollH, startV = f.scrollV;
    int16_t box = 0;
    bool otherExit = false;
    const FlowchartWindow::Zone zone = f.ZoneAt(dh, dv, &box, &otherExit);
    if (f.tool != kToolSelect) {
        // NewBox takes view coordinates and adds the scroll itself, so it is not given the
        // diagram's.
        f.NewBox(f.tool == kToolTestBox ? kTestBox : kActionBox, h, v);
    } else if (zone == FlowchartWindow::kZoneResize && f.editable) {
        const TbPoint end = TrackToRelease(f);
        TbRect r = f.Boxes()[size_t(box - 1)].rect;
        // The edges follow the mouse on the grid and stop at the opposite edge when pulled past
        // it.
        r.right = int16_t(std::max<int32_t>((end.h - kPaletteCellSize + f.scrollH) / kGrid * kGrid, r.left));
        r.bottom = int16_t(std::max<int32_t>((end.v + f.scrollV) / kGrid * kGrid, r.top));
        // ResizeBox would refuse an empty rectangle, so a box pulled flat in either direction
        // becomes 10 by 10.
        if (r.right == r.left || r.bottom == r.top) {
            r.right = int16_t(r.left + kGrid);
            r.bottom = int16_t(r.top + kGrid);
        }
        f.ResizeBox(box, r);
    } else if (box != 0) {
        if (event.modifiers & kModifierShift) {
            f.Toggle(box);
        } else {
            // A box that is already selected leaves the selection as it is, so that the whole
            // group can be dragged by any of its boxes.
            if (!f.IsSelected(box))
                f.Select(box, false);
            const bool twice = box == f.lastClickedBox && event.when - f.lastClick <= TbDoubleClickTime();
            f.lastClick = event.when;
            f.lastClickedBox = box;
            if (twice) {
                // Forgotten, so that a third quick press begins a new count and does not open the
                // editor again.
                f.lastClickedBox = 0;
                f.EditBoxCode(box);
                TbWindowInvalidateRect(f.window, f.window->port.portRect);
                return;
            }
            const TbPoint press { v, h };
            const int16_t pressScrollH = f.scrollH, pressScrollV = f.scrollV;
            const bool linking = zone == FlowchartWindow::kZoneLink && f.editable;
            const TbPoint end = TrackToRelease(f, [&](const TbPoint& now) {
                // The press kept where it lies in the diagram while the view scrolls.
                const TbPoint from { int16_t(press.v + pressScrollV - f.scrollV), int16_t(press.h + pressScrollH - f.scrollH) };
                if (linking)
                    FlowchartWindow::DrawRubberLine(from, now);
                else if (f.editable && (std::abs(now.h - from.h) >= 5 || std::abs(now.v - from.v) >= 5))
                    f.DrawMoveOutlines(int16_t(now.h - from.h), int16_t(now.v - from.v));
            });
            // Where the mouse came up decides the target; on no box BoxAt gives 0, which takes the
            // link away.
            if (zone == FlowchartWindow::kZoneLink && f.editable) {
                const int16_t target =
                    f.BoxAt(int16_t(end.h - kPaletteCellSize + f.scrollH), int16_t(end.v + f.scrollV));
                f.SetLink(box, otherExit, target);
            } else {
                // The distance in the diagram: the mouse's and the view's own.
                const int32_t mh = end.h - local.h + (f.scrollH - startH), mv = end.v - local.v + (f.scrollV - startV);
                // Under 5 pixels both ways it is a plain click. Beyond that the distance is cut to
                // the grid, so 17 moves by 10 and 7 by nothing.
                if (std::abs(mh) >= 5 || std::abs(mv) >= 5)
                    f.MoveSelected(int16_t(mh / kGrid * kGrid), int16_t(mv / kGrid * kGrid));
            }
        }
    } else {
        // A band from the press to the release selects the boxes it meets.
        const TbPoint end = TrackToRelease(f, [&](const TbPoint& now) {
            // The corner of the press is kept in diagram coordinates and turned back with the
            // present offsets, so it stays put in the diagram while the view scrolls under the
            // band.
            FlowchartWindow::DrawRubberBand(TbRect { int16_t(dv - f.scrollV), int16_t(dh - f.scrollH), now.v, now.h });
        });
        const TbRect band { dv, dh, int16_t(end.v + f.scrollV), int16_t(end.h - kPaletteCellSize + f.scrollH) };
        f.SelectInBand(band, (event.modifiers & kModifierShift) != 0);
    }
    TbWindowInvalidateRect(f.window, f.window->port.portRect);
}

// Gives a reference, so that KeepToolsMenu can fill the pointer at first use and
// StopFlowchartEditor can clear it.
TbMenu*& ToolsMenu()
{
    static TbMenu* menu = nullptr;
    return menu;
}

// The tools menu is in the bar (before the Windows menu) while a flowchart is in front.
void KeepToolsMenu(bool shown)
{
    // Asks the menu bar itself and not a flag, so calling this repeatedly with the same answer
    // changes nothing.
    const bool there = TbMenuFindById(kFlowchartToolsMenu) != nullptr;
    if (shown && !there) {
        if (!ToolsMenu())
            ToolsMenu() = TbMenuGetResource(kFlowchartToolsMenu);
        if (ToolsMenu()) {
            TbMenuInsert(ToolsMenu(), TbMenuFindById(1601) ? int16_t(1601) : int16_t(0));
            TbMenuBarInvalidate();
        }
    } else if (!shown && there) {
        TbMenuRemove(kFlowchartToolsMenu);
        TbMenuBarInvalidate();
    }
}

// The menus' items as the window in front lets them be used.
void UpdateFlowchartMenus(const FlowchartWindow& f)
{
    // Has to be called again after steps that change the selection, the scrap or which window is
    // in front, as CommandEnabled looks at them.
    KeepToolsMenu(true);
    for (int32_t command : { kFlowchartUndo, kFlowchartCut, kFlowchartCopy, kFlowchartPaste, kFlowchartClear,
                             kFlowchartSelectAll, kFlowchartSave, kFlowchartRevert, kFlowchartPrint,
                             kFlowchartActionTool, kFlowchartTestTool, kFlowchartMakeStart })
        EnableMenuCommand(command, f.CommandEnabled(command));
}

// Serves the messages of a flowchart window; true means handled. The chart is looked up from the
// window each time, so a window whose chart is gone is answered with false.
bool FlowchartKindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data)
{
    FlowchartWindow* f = FlowchartOf(window);
    if (!f)
        return false;
    switch (message) {
    case kWindowMessageRedraw: DrawWindow(*f); return true;
    // The close destroys the chart, so `f` must not be used after it, and the handler returns at
    // once.
    case kWindowMessageClose: CloseFlowchartWindow(f); return true;
    case kWindowMessageIdle: {
        TbPort* saved = TbPortCurrent();
        TbPortSetCurrent(&f->window->port);
        TbPoint mouse {};
        TbMouseGetLocal(&mouse);
        TbPortSetCurrent(saved);
        const int16_t h = int16_t(mouse.h - kPaletteCellSize), v = mouse.v;
        // Over the palette, the bars or outside the window the cursor is left to others.
        if (h < 0 || v < 0 || h > f->viewWidth || v > f->viewHeight)
            return true;
        const int16_t cursor = f->CursorAt(int16_t(h + f->scrollH), int16_t(v + f->scrollV));
        if (cursor != 0)
            TbCursorSetNumbered(cursor);
        else
            TbCursorSet(&TbCursorArrow());
        return true;
    }
    case kWindowMessageEvent: {
        const auto* event = static_cast<const TbEventRecord*>(data);
        if (!event)
            return false;
        if (event->what == kEventMouseDown) {
            TbWindow* hit = nullptr;
            const int16_t part = TbWindowFindAtPoint(event->where, &hit);
            if (part == kTbInGoAway) {
                CloseFlowchartWindow(f);
                return true;
            }
            if (TbWindowGetFront() != f->window)
                TbWindowSelect(f->window);
            if (hit == f->window && (part == kTbInGrow || part == kTbInZoomIn || part == kTbInZoomOut)) {
                // The bounds are compared afterwards because WindowSized marks the chart as
                // modified, which a grow or zoom without effect should not do.
                const TbRect before = f->window->bounds;
                if (part == kTbInGrow)
                    GrowAppWindowWithin(f->window, *event, 200, 32000, 120, 32000);
                else if (TbWindowTrackZoomBox(f->window, event->where, part))
                    ZoomAppWindow(f->window, 0);
                if (std::memcmp(&before, &f->window->bounds, sizeof before) != 0) {
                    f->WindowSized();
                    TbWindowInvalidateRect(f->window, f->window->port.portRect);
                    UpdateFlowchartMenus(*f);
                }
                return true;
            }
            if (hit == f->window && part == kTbInDrag) {
                const uint32_t moved = TbDragFollowMouse(event->where, TbDesktopRect());
                // The answer packs two 16-bit distances, h low and v high; 0 means not moved.
                if (moved != kTbDragAborted && moved != 0) {
                    TbWindowMove(f->window, int16_t(f->window->bounds.left + int16_t(moved & 0xFFFF)),
                                 int16_t(f->window->bounds.top + int16_t(moved >> 16)), false);
                    f->windowRect = f->window->bounds;
                }
                return true;
            }
            MouseDown(*f, *event);
            UpdateFlowchartMenus(*f);
            return true;
        }
        if (event->what == kEventActivate) {
            // Bit 0 of an activate event's modifiers tells activation from deactivation.
            if (event->modifiers & 1)
                UpdateFlowchartMenus(*f);
            else
                KeepToolsMenu(FrontFlowchartWindow() != nullptr && FrontFlowchartWindow() != f);
            return true;
        }
        // Character 8 is the backspace key, which deletes the selected boxes.
        if (event->what == kEventKeyDown && (event->message & 0xFF) == 8) {
            f->ClearSelected();
            UpdateFlowchartMenus(*f);
            TbWindowInvalidateRect(f->window, f->window->port.portRect);
            return true;
        }
        if (event->what == kEventUpdate) {
            DrawWindow(*f);
            return true;
        }
        return false;
    }
    default: return false;
    }
}

// The hook found at the start. Events that are not for a flowchart are passed on to it.
bool (*gOwnWindowEventBefore)(const TbEventRecord&) = nullptr;

TbWindow* EventWindow(const TbEventRecord& event)
{
    if (event.what == kEventMouseDown) {
        // Only the window's own area and its close box are the window's.
        TbWindow* w = nullptr;
        const int16_t part = TbWindowFindAtPoint(event.where, &w);
        return part == kTbInContent || part == kTbInGoAway ? w : nullptr;
    }
    // These events carry the window's id in their message, while keys go to the window in front.
    if (event.what == kEventUpdate || event.what == kEventActivate)
        return TbWindowFromId(event.message);
    if (event.what == kEventKeyDown || event.what == kEventAutoKey)
        return TbWindowGetFront();
    return nullptr;
}

bool ServeFlowchartEvent(const TbEventRecord& event)
{
    // Another process asks the design process to show a method's flowchart.
    if (event.what == kEventApplication && event.message == kFlowchartOpenEvent) {
        // The event's point carries two numbers in place of a position: h is the method and v the
        // box, which may be negative.
        const uint32_t value = (uint32_t(uint16_t(event.where.v)) << 16) | uint16_t(event.where.h);
        OpenFlowchartWindow(int16_t(value & 0xFFFF), int16_t(value >> 16));
        return true;
    }
    if (FlowchartWindow* f = FlowchartOf(EventWindow(event))) {
        // The handler takes its data as a pointer to non-const, so it is given a copy.
        TbEventRecord copy = event;
        if (FlowchartKindHandler(f->window, 0, kWindowMessageEvent, nullptr, &copy))
            return true;
    }
    return gOwnWindowEventBefore && gOwnWindowEventBefore(event);
}

} // namespace

namespace {

// A negative box number: the message the failed run left is told before its box is shown.
void TellPendingMessage(int16_t box)
{
    if (box >= 0)
        return;
    const PendingMethodError pending = TakePendingMethodError();
    if (pending.set && !pending.message.empty())
        AlertDialogText(pending.message);
}

} // namespace

// Brings the method's chart to the front, or opens it when it is not open yet, so a method never
// has two. Box 0 shows none in particular; a negative number first tells the pending message and
// then shows the box of the positive number. Null, with the error told, when the record cannot be
// read.
FlowchartWindow* OpenFlowchartWindow(int16_t method, int16_t box, ConstStringPtr title)
{
    for (const auto& f : OpenFlowcharts())
        if (f->Method() == method) {
            if (f->window)
                TbWindowSelect(f->window);
            TellPendingMessage(box);
            if (box != 0)
                f->ShowBox(int16_t(box < 0 ? -box : box));
            return f.get();
        }
    auto f = std::make_unique<FlowchartWindow>(method);
    if (!f->Load()) {
        // The resource layer's error is told when there is one; otherwise the record was there but
        // its data was damaged.
        ShowErrorWithNumber(15, PseudoResError() != noErr ? PseudoResError() : OSErr(kFlowchartDamaged), method);
        return nullptr;
    }
    TbRect bounds = f->windowRect;
    // Too small to use, as in a chart just created with an empty rectangle: 220 high and 350 wide
    // at 80, 80 is taken instead.
    if (bounds.right - bounds.left < 50 || bounds.bottom - bounds.top < 50)
        bounds = TbRect { 80, 80, 80 + 220, 80 + 350 };
    Str255 name = { 0 };
    if (title)
        std::memcpy(name, title, size_t(title[0]) + 1);
    f->window = NewAppWindow(bounds, true, name, true, 0, 0, nullptr, -1, true, 0);
    if (f->window) {
        // The kind's row may have been reset since the layer started (the windows'
        // start resets the table).
        if (WindowKindTableRow(WindowKindRowOf(kFlowchartWindowKind)).handler != FlowchartKindHandler)
            SetWindowKindHandler(kFlowchartWindowKind, FlowchartKindHandler);
        AttachWindowKind(f->window, kFlowchartWindowKind);
        // Sized and zoomed by the user; its rectangle is stored with the flowchart.
        f->window->growBox = true;
        f->window->zoomBox = true;
        // Set directly and not through WindowSized, which would mark a chart just opened as
        // modified.
        f->viewWidth = int16_t(bounds.right - bounds.left - kPaletteCellSize - 15);
        f->viewHeight = int16_t(bounds.bottom - bounds.top - 15);
    }
    f->windowRect = bounds;
    TellPendingMessage(box);
    // Comes after the view's size is set, as ShowBox centres by it.
    if (box != 0)
        f->ShowBox(int16_t(box < 0 ? -box : box));
    OpenFlowcharts().push_back(std::move(f));
    // `f` is empty after the move, so the chart is taken from the list.
    FlowchartWindow* opened = OpenFlowcharts().back().get();
    if (opened->window) {
        // Drawn at once, as the update of a new window may come only with the next change.
        DrawWindow(*opened);
        UpdateFlowchartMenus(*opened);
    }
    return opened;
}

FlowchartWindow* FrontFlowchartWindow()
{
    TbWindow* front = TbWindowGetFront();
    return FlowchartOf(front);
}

namespace {

// A window the toolbox still holds (the program's closing may have taken it first).
bool WindowLives(TbWindow* window)
{
    // Compares pointers alone and never looks into the window asked about, so a window already
    // disposed can be asked for.
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
        if (w == window)
            return true;
    return false;
}

// The closing hook found at the start, called after the flowcharts are closed.
void (*gClosingBefore)() = nullptr;

// Before the database closes: each flowchart is stored and its window closed.
void CloseFlowchartsBeforeClosing()
{
    // Forced, so a chart that cannot be stored is closed all the same; without that the loop would
    // never end.
    while (!OpenFlowcharts().empty())
        CloseFlowchartWindow(OpenFlowcharts().back().get(), false, true);
    if (gClosingBefore)
        gClosingBefore();
}

} // namespace

// Stores the chart unless told not to, disposes its window and destroys it. When the store fails
// the error is told and the window stays open with false, unless `force` is set. A pointer not in
// the list answers false and is not followed.
bool CloseFlowchartWindow(FlowchartWindow* flowchart, bool withoutSaving, bool force)
{
    auto& all = OpenFlowcharts();
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto& f) { return f.get() == flowchart; });
    if (it == all.end())
        return false;
    if (!withoutSaving && flowchart->editable) {
        if (const OSErr e = flowchart->Save(true); e != noErr) {
            ShowErrorWithNumber(17, e, flowchart->Method());
            if (!force)
                return false;
        }
    }
    if (flowchart->window && WindowLives(flowchart->window))
        TbWindowDispose(flowchart->window);
    all.erase(it);
    // Asked after the chart has left the list, so that the one just closed cannot count as the
    // flowchart in front.
    KeepToolsMenu(FrontFlowchartWindow() != nullptr);
    return true;
}

// May be called again: the tests keep a hook from being stored as its own predecessor, which would
// make it call itself without end.
void StartFlowchartEditor()
{
    if (TheApplicationHooks().beforeClosingStages != CloseFlowchartsBeforeClosing) {
        gClosingBefore = TheApplicationHooks().beforeClosingStages;
        TheApplicationHooks().beforeClosingStages = CloseFlowchartsBeforeClosing;
    }
    SetWindowKindHandler(kFlowchartWindowKind, FlowchartKindHandler);
    if (TheMenuBarServices().ownWindowEvent != ServeFlowchartEvent) {
        gOwnWindowEventBefore = TheMenuBarServices().ownWindowEvent;
        TheMenuBarServices().ownWindowEvent = ServeFlowchartEvent;
    }
}

void StopFlowchartEditor()
{
    // Put back just when the hook is still this one; another that was set since stays in place.
    if (TheApplicationHooks().beforeClosingStages == CloseFlowchartsBeforeClosing)
        TheApplicationHooks().beforeClosingStages = gClosingBefore;
    gClosingBefore = nullptr;
    // The windows go before the menu does, as closing one calls KeepToolsMenu, which may still
    // need the menu or load it again.
    while (!OpenFlowcharts().empty())
        CloseFlowchartWindow(OpenFlowcharts().back().get(), false, true);
    SetWindowKindHandler(kFlowchartWindowKind, nullptr);
    KeepToolsMenu(false);
    TbMenuDispose(ToolsMenu());
    // Cleared so that a later start loads the menu anew and does not insert the disposed one.
    ToolsMenu() = nullptr;
    if (TheMenuBarServices().ownWindowEvent == ServeFlowchartEvent)
        TheMenuBarServices().ownWindowEvent = gOwnWindowEventBefore;
    gOwnWindowEventBefore = nullptr;
}

// Runs a menu command on the flowchart in front, then has the window redrawn and the menus brought
// up to date. False when another window is in front or the command did not go through.
bool RunFlowchartCommand(int32_t command)
{
    FlowchartWindow* f = FrontFlowchartWindow();
    if (!f || !f->RunCommand(command))
        return false;
    if (f->window)
        TbWindowInvalidateRect(f->window, f->window->port.portRect);
    UpdateFlowchartMenus(*f);
    return true;
}
