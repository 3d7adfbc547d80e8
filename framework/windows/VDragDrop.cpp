/*
 * Implements a flavour table kept in one packed byte block, the steps of a drag that negotiates
 * through such tables, and the scrap holding the dragged data. The table's accessors go straight
 * to the block through little-endian helpers, so its count and capacity fields must agree with the
 * block's real length. During a drag, LocateFrame finds a target, HiliteTarget lets it draw its
 * highlight, and EndDrag removes the highlight before handing over the drop. BeginDrag prepares
 * the painter that the later steps reuse, so it comes first and EndDrag last.
 */
#include "framework/windows/VDragDrop.h"

#include <cstring>

#include "framework/core/VIntlMgr.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VDragger.h"
#include "framework/windows/VFrame.h"
#include "framework/windows/VWindow.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <new>

namespace {

// Assembled byte by byte, so neither the host's byte order nor alignment matters; the 32-bit
// margins start at offset 2. Bytes 34 12 (hex) read as 0x1234.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// These offsets count from the start of the block, those on the next line from the start of an
// entry. A full name ends at 4 + 2 * 32 = 68, inside the 70-byte entry.
constexpr size_t kMarginsAt = 2, kActionsAt = 18, kCapacityAt = 22, kCountAt = 24;
constexpr size_t kDragAt = 0, kDropAt = 1, kLengthAt = 2, kNameAt = 4;

// Decides whether two flavour names count as the same entry. The comparison belongs to the
// international manager when there is one; without it the code units must match exactly.
bool SameName(const std::u16string& a, const std::u16string& b)
{
    if (VIntlMgr* intl = IntlMgr())
        return intl->CompareUniChars(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), false) == 0;
    return a == b;
}

} // namespace

VDragDropProperties::VDragDropProperties() : fBlock(kHeaderSize + kEntrySize, 0)
{
    Put16(fBlock.data(), 1);
    Put16(fBlock.data() + kCapacityAt, 1);
}

VDragDropProperties::VDragDropProperties(const VDragDropProperties& other) : VObject(), fBlock(other.fBlock) { }

VDragDropProperties& VDragDropProperties::operator=(const VDragDropProperties& other)
{
    if (this != &other)
        fBlock = other.fBlock;
    return *this;
}

// Delegates first, so a valid empty table already exists when LoadBlock refuses the data; its
// result can therefore be ignored.
VDragDropProperties::VDragDropProperties(const uint8_t* block, size_t size) : VDragDropProperties()
{
    LoadBlock(block, size);
}

// Checks a block before anything indexes into it: the header must be present before the count is
// read, and the count must fit the size before entry lengths are read. Two entries need 26 + 2 *
// 70 = 166 bytes; extra bytes at the end are allowed.
bool VDragDropProperties::IsSound(const uint8_t* block, size_t size)
{
    if (block == nullptr || size < kHeaderSize)
        return false;
    const size_t count = Get16(block + kCountAt);
    if (size < kHeaderSize + count * kEntrySize)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (Get16(block + kHeaderSize + i * kEntrySize + kLengthAt) > kNameMax)
            return false;
    return true;
}

int32_t VDragDropProperties::Count() const { return Get16(fBlock.data() + kCountAt); }
int32_t VDragDropProperties::Capacity() const { return Get16(fBlock.data() + kCapacityAt); }
void VDragDropProperties::SetCount(int32_t n) { Put16(fBlock.data() + kCountAt, uint16_t(n)); }

bool VDragDropProperties::LoadBlock(const uint8_t* block, size_t size)
{
    if (!IsSound(block, size))
        return false;
    const size_t count = Get16(block + kCountAt);
    // Built aside and swapped in last, so a failed allocation leaves the present table untouched.
    std::vector<uint8_t> copy;
    try {
        copy.assign(block, block + kHeaderSize + count * kEntrySize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only the used entries were copied, so the stored capacity may be larger than the new block.
    // Keeping it would let AddFlavor write past the end without calling Reserve.
    Put16(copy.data() + kCapacityAt, uint16_t(count));
    fBlock.swap(copy);
    return true;
}

// Like LoadBlock, but takes over the caller's vector instead of copying it. On failure the
// caller's vector is not touched.
bool VDragDropProperties::ReplaceBlock(std::vector<uint8_t>&& block)
{
    if (!IsSound(block.data(), block.size()))
        return false;
    // IsSound has proved the block is at least this long, so this only cuts off spare room and
    // never grows.
    block.resize(kHeaderSize + size_t(Get16(block.data() + kCountAt)) * kEntrySize);
    Put16(block.data() + kCapacityAt, Get16(block.data() + kCountAt));
    fBlock = std::move(block);
    return true;
}

// Grows to exactly the requested number of entries and never shrinks. The resize may move the
// block, so pointers obtained from Entry before this call must not be used after it.
bool VDragDropProperties::Reserve(int32_t entries)
{
    if (entries <= Capacity())
        return true;
    // Count and capacity are 16-bit fields; a larger number would be cut when stored.
    if (entries > 0xFFFF)
        return false;
    try {
        fBlock.resize(kHeaderSize + size_t(entries) * kEntrySize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Written only after the resize succeeded, so the field never promises room the block lacks.
    Put16(fBlock.data() + kCapacityAt, uint16_t(entries));
    return true;
}

std::u16string VDragDropProperties::NameAt(int32_t index) const
{
    if (index < 1 || index > Count())
        return {};
    const uint8_t* e = Entry(index);
    const int32_t n = std::min<int32_t>(Get16(e + kLengthAt), kNameMax);
    std::u16string name;
    for (int32_t i = 0; i < n; ++i)
        name.push_back(char16_t(Get16(e + kNameAt + 2 * i)));
    return name;
}

uint8_t VDragDropProperties::DragFlagsAt(int32_t index) const
{
    // Index 0, which FindFlavor answers for an absent name, gives no flags, so GetDragFlags and
    // GetDropFlags need no check of their own.
    return index >= 1 && index <= Count() ? Entry(index)[kDragAt] : 0;
}

uint8_t VDragDropProperties::DropFlagsAt(int32_t index) const
{
    return index >= 1 && index <= Count() ? Entry(index)[kDropAt] : 0;
}

int32_t VDragDropProperties::FindFlavor(const std::u16string& name) const
{
    // Stored names are cut to 32 characters, so the search name is cut the same way. Otherwise a
    // 40-character name would never match its own entry, and AddFlavor would append it again each
    // time.
    const std::u16string cut = name.substr(0, kNameMax);
    for (int32_t i = 1; i <= Count(); ++i)
        if (SameName(NameAt(i), cut))
            return i;
    return 0;
}

uint8_t VDragDropProperties::GetDragFlags(const std::u16string& name) const { return DragFlagsAt(FindFlavor(name)); }
uint8_t VDragDropProperties::GetDropFlags(const std::u16string& name) const { return DropFlagsAt(FindFlavor(name)); }

bool VDragDropProperties::AddFlavor(uint8_t dragFlags, uint8_t dropFlags, const std::u16string& name)
{
    if (int32_t at = FindFlavor(name)) {
        Entry(at)[kDragAt] |= dragFlags;
        Entry(at)[kDropAt] |= dropFlags;
        return true;
    }
    const int32_t n = Count();
    if (n + 1 > Capacity() && !Reserve(n + 1))
        return false;
    // Taken after Reserve, which may have moved the block.
    uint8_t* e = Entry(n + 1);
    // Clears the whole slot, so the unused tail of the name and the reserved bytes are zero in a
    // stored block.
    std::fill(e, e + kEntrySize, 0);
    e[kDragAt] = dragFlags;
    e[kDropAt] = dropFlags;
    const size_t length = std::min<size_t>(name.size(), kNameMax);
    Put16(e + kLengthAt, uint16_t(length));
    for (size_t i = 0; i < length; ++i)
        Put16(e + kNameAt + 2 * i, uint16_t(name[i]));
    // The count goes up last, once the entry is complete.
    SetCount(n + 1);
    return true;
}

// Names added before a failure stay in the table.
bool VDragDropProperties::AddFlavors(uint8_t dragFlags, uint8_t dropFlags, const std::vector<std::u16string>& names)
{
    for (const std::u16string& name : names)
        if (!AddFlavor(dragFlags, dropFlags, name))
            return false;
    return true;
}

void VDragDropProperties::RemoveAt(int32_t index)
{
    const int32_t n = Count();
    if (index < 1 || index > n)
        return;
    uint8_t* e = Entry(index);
    uint8_t* end = fBlock.data() + kHeaderSize + kEntrySize * size_t(n);
    // Closes the gap by moving the later entries one slot down. Removing entry 1 of 3 moves 2 and
    // 3 to places 1 and 2, clears slot 3 and sets the count to 2. Capacity stays, so the freed
    // slot can be reused.
    std::copy(e + kEntrySize, end, e);
    std::fill(end - kEntrySize, end, 0);
    SetCount(n - 1);
}

void VDragDropProperties::RemoveFlavor(bool clearDrag, bool clearDrop, const std::u16string& name)
{
    const int32_t at = FindFlavor(name);
    if (at == 0)
        return;
    uint8_t* e = Entry(at);
    if (clearDrag)
        e[kDragAt] = 0;
    if (clearDrop)
        e[kDropAt] = 0;
    // Tests both bytes whatever was asked for, so clearing one side removes the entry when the
    // other side was already 0.
    if (e[kDragAt] == 0 && e[kDropAt] == 0)
        RemoveAt(at);
}

int32_t VDragDropProperties::CountFlavors(bool withDrag, bool withDrop) const
{
    int32_t n = 0;
    // An entry with both kinds of flags counts once; with both arguments false the answer is 0.
    // GetFlavorNames applies the same test, so its list has this length.
    for (int32_t i = 1; i <= Count(); ++i)
        if ((withDrag && DragFlagsAt(i) != 0) || (withDrop && DropFlagsAt(i) != 0))
            ++n;
    return n;
}

void VDragDropProperties::GetFlavorNames(bool withDrag, bool withDrop, std::vector<std::u16string>& names) const
{
    names.clear();
    for (int32_t i = 1; i <= Count(); ++i)
        if ((withDrag && DragFlagsAt(i) != 0) || (withDrop && DropFlagsAt(i) != 0))
            names.push_back(NameAt(i));
}

void VDragDropProperties::KeepDropFlavors()
{
    // Runs from the end because RemoveAt shifts later entries down; going forward would skip the
    // entry that moves into the freed place.
    for (int32_t i = Count(); i >= 1; --i) {
        if (DropFlagsAt(i) == 0)
            RemoveAt(i);
        else
            Entry(i)[kDragAt] = 0;
    }
}

void VDragDropProperties::KeepDragFlavors()
{
    for (int32_t i = Count(); i >= 1; --i) {
        if (DragFlagsAt(i) == 0)
            RemoveAt(i);
        else
            Entry(i)[kDropAt] = 0;
    }
}

void VDragDropProperties::SetActions(uint32_t mask) { Put32(fBlock.data() + kActionsAt, mask); }
uint32_t VDragDropProperties::GetActions() const { return Get32(fBlock.data() + kActionsAt); }

void VDragDropProperties::GetMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const
{
    const uint8_t* m = fBlock.data() + kMarginsAt;
    *left = int32_t(Get32(m));
    *top = int32_t(Get32(m + 4));
    *right = int32_t(Get32(m + 8));
    *bottom = int32_t(Get32(m + 12));
}

void VDragDropProperties::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    uint8_t* m = fBlock.data() + kMarginsAt;
    Put32(m, uint32_t(left));
    Put32(m + 4, uint32_t(top));
    Put32(m + 8, uint32_t(right));
    Put32(m + 12, uint32_t(bottom));
}

bool VDragDropProperties::Accepts(const VDragDropDragger& dragger) const
{
    const VDragDropProperties* offered = dragger.GetFlavors();
    // The dragger's own table wins; the source frame's properties are consulted only when it has
    // none.
    if (offered == nullptr && dragger.GetSource() != nullptr)
        offered = dragger.GetSource()->GetDragProperties();
    // The action mask comes from the dragger, not from the offered table. Masks 6 and 4 share a
    // bit and pass; 2 and 4 do not.
    if (offered == nullptr || (dragger.GetActions() & GetActions()) == 0)
        return false;
    for (int32_t i = 1; i <= offered->Count(); ++i)
        if (offered->DragFlagsAt(i) != 0 && GetDropFlags(offered->NameAt(i)) != 0)
            return true;
    return false;
}

// ---- The steps of a drag

VFrame* VDragDropDragger::LocateFrame(const VPoint& screenPoint) const
{
    TbWindow* window = nullptr;
    // TbPoint takes the vertical coordinate first, hence y before x.
    TbWindowFindAtPoint(TbPoint { int16_t(screenPoint.y), int16_t(screenPoint.x) }, &window);
    if (window == nullptr)
        return nullptr;
    if (fLocator != nullptr) {
        TbPoint local { int16_t(screenPoint.y), int16_t(screenPoint.x) };
        {
            // The inner block limits the port setter to the conversion, which needs the found
            // window's port to be current.
            PortSetter port(&window->port);
            TbPortGlobalToLocal(&local);
        }
        return fLocator->FindFrame(reinterpret_cast<intptr_t>(window), VPoint(local.h, local.v));
    }
    VWindow* view = VWindow::FindWindowOfHWND(reinterpret_cast<intptr_t>(window));
    if (view == nullptr)
        return nullptr;
    // The framework's own search wants the point relative to the window: with the origin at (100,
    // 50), screen point (130, 90) becomes (30, 40).
    int32_t ox, oy;
    view->GetScreenOrigin(&ox, &oy);
    return view->FindDropTarget(*this, VPoint(screenPoint.x - ox, screenPoint.y - oy));
}

void VDragDropDragger::PaintForDrag(VPainter& painter) const
{
    painter.SetPenMode(2);
    painter.SetLineColor(10);
    painter.SetLinePattern(3);
}

void VDragDropDragger::DrawFeedbackAt(VPainter& painter, const VPoint& point) const
{
    if (fShape.width <= 0 || fShape.height <= 0)
        return;
    const VRect r = GetShapeBounds(point);
    const int16_t mode = painter.SetPenMode(2);
    painter.FrameRectXor(r.x, r.y, r.width, r.height);
    painter.SetPenMode(mode);
}

void VDragDropDragger::HiliteTarget(VFrame* frame, const VPoint& screenPoint, int16_t mode, VPainter& painter,
    intptr_t state)
{
    if (frame == nullptr)
        return;
    // The clip and the origin are saved here and put back in reverse order, so the target's
    // drawing does not shift what the painter draws next.
    painter.SaveClip(false);
    int32_t sx, sy, wx, wy;
    frame->GetScreenOrigin(&sx, &sy);
    frame->GetWindowOrigin(&wx, &wy);
    // The point is made relative to the frame from its screen origin, while the painter is moved
    // by the frame's origin in its window; the two offsets differ.
    const VPoint local(screenPoint.x - sx, screenPoint.y - sy);
    painter.PushOrigin(wx, wy);
    frame->DrawDropHilite(*this, local, mode, painter, state);
    // The target may have changed the pen while drawing, so the drag settings are applied again.
    PaintForDrag(painter);
    painter.PopOrigin();
    painter.RestoreClip();
}

VFrame* VDragDropDragger::BeginDrag(VPainter& painter, const VPoint& screenPoint, intptr_t state)
{
    if (fFeedback) {
        PaintForDrag(painter);
        fCursor = kDragCursor;
    }
    VFrame* target = LocateFrame(screenPoint);
    if (target != nullptr)
        HiliteTarget(target, screenPoint, kHiliteInside, painter, state);
    return target;
}

void VDragDropDragger::DragMoved(VPainter& painter, VFrame* oldTarget, VFrame* newTarget, const VPoint& now,
    int32_t dx, int32_t dy, intptr_t state)
{
    // Also true when both targets are null; HiliteTarget then returns without drawing.
    if (oldTarget == newTarget && fStartRect.ContainsPoint(now)) {
        HiliteTarget(newTarget, now, kHiliteOverSource, painter, state);
        return;
    }
    // A move inside one target also comes through here, so that frame gets kHiliteLeft at the old
    // point and then kHiliteInside at the new one. With now (50, 40) and a move of (5, -2), the
    // old point is (45, 42).
    if (oldTarget != nullptr)
        HiliteTarget(oldTarget, VPoint(now.x - dx, now.y - dy), kHiliteLeft, painter, state);
    if (newTarget != nullptr)
        HiliteTarget(newTarget, now, kHiliteInside, painter, state);
}

void VDragDropDragger::EndDrag(VPainter& painter, VFrame* target, const VPoint& screenPoint, intptr_t state)
{
    if (target != nullptr)
        HiliteTarget(target, screenPoint, kHiliteLeft, painter, state);
    if (fFeedback) {
        painter.SetPenMode(0);
        painter.SetLinePattern(6);
        painter.SetLineSize(1.0);
    }
    if (target == nullptr)
        return;
    // Without a source, or a window for it, the origin stays (0, 0) and the target receives the
    // screen point unchanged.
    int32_t ox = 0, oy = 0;
    if (fSource != nullptr)
        if (VWindow* window = fSource->GetWindow())
            window->GetScreenOrigin(&ox, &oy);
    target->Drop(*this, VPoint(screenPoint.x - ox, screenPoint.y - oy), state);
}

// ---- VDragScrap

VDragScrap::~VDragScrap()
{
    // The scrap owns its handles, so a handle from GetData must not be used after the scrap is
    // gone.
    for (Handle h : fData)
        if (h != nullptr)
            TbHandleDispose(h);
}

int32_t VDragScrap::IndexOf(OSType kind) const
{
    // The first match wins if a kind is listed twice.
    for (size_t i = 0; i < fKinds.size(); ++i)
        if (fKinds[i] == kind)
            return int32_t(i);
    return -1;
}

Handle VDragScrap::GetData(OSType kind)
{
    const int32_t i = IndexOf(kind);
    return i >= 0 ? fData[size_t(i)] : nullptr;
}

int32_t VDragScrap::GetSize(OSType kind)
{
    Handle h = GetData(kind);
    // 0 stands both for an absent kind and for one stored with no bytes; HasKind tells them apart.
    return h != nullptr ? TbHandleGetSize(h) : 0;
}

bool VDragScrap::PutData(OSType kind, const void* bytes, int32_t size)
{
    // A null pointer is accepted only with size 0, which stores an empty handle and skips the copy
    // below.
    if (size < 0 || (bytes == nullptr && size > 0))
        return false;
    Handle h = TbHandleNew(size);
    if (h == nullptr)
        return false;
    if (size > 0)
        std::memcpy(*h, bytes, size_t(size));
    // Both lists grow together, because IndexOf finds a position in fKinds and GetData uses it in
    // fData.
    fKinds.push_back(kind);
    fData.push_back(h);
    return false;
}
