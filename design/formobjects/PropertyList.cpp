/*
 * Builds the form editor's property list from resources and keeps its rows, its current row and
 * its value controls in step with the editor's selection. BuildFromResources makes the commands
 * and then the sections with their items; SetDomain picks the sections to show; Update turns the
 * selection into one flag per property id, numbers the rows and finds the current row again. The
 * row number ties a cell to its displayer: drawing, clicks and keys look the displayer up by row,
 * and 0 means it has no row. Clicks and keys move the current row through SelectRow, which takes
 * the control from the old row and gives it to the new one. Changed values leave through the
 * fChanged callback.
 */
#include "design/formobjects/PropertyList.h"
#include "framework/windows/VMenuChooser.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/PropertyTables.h"
#include "framework/files/VResourceFile.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VDropDown.h"
#include "framework/windows/VWindow.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>

namespace {

// Resource data is big-endian, so the bytes 00 00 01 D6 give 470 on a machine of either byte
// order.
int32_t Big32(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }
int16_t Big16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// Copies a resource out and lets the handle go. A missing and an empty resource both give an empty
// vector, so callers need only test the size.
std::vector<uint8_t> Bytes(ResType type, int16_t id)
{
    std::vector<uint8_t> b;
    Handle h = TbResourceGet(type, id);
    if (!h)
        return b;
    const int32_t size = TbResourceGetSize(h);
    if (size > 0 && *h)
        b.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + size);
    TbResourceRelease(h);
    return b;
}

uint32_t SteadyTicks()
{
    using namespace std::chrono;
    // Sixtieths of a second, cut to 32 bits. The count wraps, so two values may only be compared
    // by their unsigned difference, as TypeAhead does.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 / 1000);
}

// Case-insensitive, as the system compares names.
int CompareNames(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(uint8_t(a[i])), cb = std::tolower(uint8_t(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With the common part equal, the shorter name sorts first: "Font" comes before "Font Size".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The system font 5 of the look, as the list measures and draws its names.
int32_t NameWidth(VPainter& painter, const std::string& name)
{
    VStr<255> text;
    text.FromCString(name.c_str(), kCharSetUtf8);
    // Rounded to the nearest pixel: 41.5 gives 42. The caller must have set the font on the
    // painter before.
    return int32_t(painter.GetTextWidth(text) + 0.5);
}

} // namespace

// Reads a 4-byte number, a length byte, the name, two longs and then section numbers up to the
// end. With a name of 6 bytes the least size is 5 + 6 + 8 = 19; anything shorter returns false and
// leaves the object as it was.
bool CCustomThemeList::Read(const uint8_t* b, int32_t size)
{
    if (!b || size < 5 || 5 + b[4] + 8 > size)
        return false;
    fNumber = Big32(b);
    fName = TbMacRomanToUtf8(b + 5, b[4]);
    int32_t at = 5 + b[4];
    fFirst = Big32(b + at);
    fSecond = Big32(b + at + 4);
    at += 8;
    fSections.clear();
    // One to three bytes left over at the end are ignored.
    for (; at + 4 <= size; at += 4)
        fSections.push_back(Big32(b + at));
    return true;
}

PropertyList::PropertyList(VFrame* parent)
    : VCellView(parent, false, true, false, false, 2, 0, false, false, false)
{
    SetColumnsResizable(false);
    SetRowsResizable(false);
    VOffscreenPainter measure(8, 8);
    measure.UseSystemFont(5);
    // The height comes from the same system font DrawCell uses for the names, plus 4 pixels.
    SetDefaultRowHeight(int16_t(measure.GetFontHeight() + 4));
    // Must come before SplitColumns, which needs the widest name found here.
    BuildFromResources();
    SplitColumns();
}

PropertyList::~PropertyList() { ReleaseControls(); }

// Run by both Close and the destructor. The current and previous rows are forgotten first, so
// nothing points to a displayer whose control is gone.
void PropertyList::ReleaseControls()
{
    // The list owns its controls: each leaves its cell before the cells go.
    fCurrent = fPrevious = nullptr;
    for (TruePropertyDisplayer* item : fItems) {
        item->SetRow(this, 0);
        item->DiscardControl(false);
    }
}

VCommand* PropertyList::PropertyCommand(int32_t id) const { return fCommands.GetCommand(id); }

// The list's own commands hide those of the same id further out; only ids it doesn't have go to
// the base class.
VCommand* PropertyList::FindCommand(int32_t id)
{
    if (VCommand* c = fCommands.GetCommand(id))
        return c;
    return VCellView::FindCommand(id);
}

// Makes the commands, the sections with their items, and last the name-sorted fNames and fItems.
// Returns the width of the widest property name in pixels, 0 when there are no items.
int32_t PropertyList::BuildFromResources()
{
    EnsurePropertyTables();
    // The commands first: the controls bind to them as they are made.
    fCommands.Clear();
    const std::vector<uint8_t> xcom = Bytes(MakeOSType('X', 'C', 'O', 'M'), kPropertyListResources);
    // Entries of an id and a 32-byte title; 0 an unused entry, negative a group leader.
    const int32_t commands = xcom.size() >= 2 ? Big16(xcom.data()) : 0;
    // The count is not relied on alone: an entry must also fit in the data. With a count of 3 and
    // 74 bytes, two entries are read (2 + 36 * 2 = 74) and the third, which would end at 110, is
    // left.
    for (int32_t k = 0; k < commands && 2 + 36 * (k + 1) <= int32_t(xcom.size()); ++k) {
        const uint8_t* e = xcom.data() + 2 + 36 * k;
        const int32_t id = Big32(e);
        if (id <= 0 || id > kCommandIdMax)
            continue;
        uint8_t title[32];
        std::memcpy(title, e + 4, 32);
        // The first byte is the title's length. At most 31 characters follow it in the 32 bytes,
        // so a larger length would read past the array.
        title[0] = std::min<uint8_t>(title[0], 31);
        VStr<255> text;
        text.FromCString(ResolvePropertyName(title).c_str(), kCharSetUtf8);
        // The ids need not come in rising order, so the table is enlarged only when an id lies
        // beyond its present size.
        if (fCommands.GetSize() < id)
            fCommands.Reserve(id);
        fCommands.NewCommand(id, text);
    }
    // The line-width chooser's menu items answer through the menu's own command.
    if (fCommands.GetSize() < kLineWidthMenuCommand)
        fCommands.Reserve(kLineWidthMenuCommand);
    if (!fCommands.GetCommand(kLineWidthMenuCommand))
        fCommands.NewCommand(kLineWidthMenuCommand, VStr<255>());
    VOffscreenPainter measure(8, 8);
    measure.UseSystemFont(5);
    fSections.clear();
    fItems.clear();
    fNames.clear();
    fWidest = 0;
    fLargestId = 0;
    const std::vector<uint8_t> order = Bytes(kSectionOrderType, kPropertyListResources);
    const std::vector<uint8_t> ids = Bytes(kSectionIdsType, kPropertyListResources);
    // 'XTV#' is all longs, which the resource layer hands over in the machine's order.
    auto host32 = [&](size_t at) {
        int32_t v = 0;
        std::memcpy(&v, &ids[at], 4);
        return v;
    };
    auto sectionIdOf = [&](int16_t number) {
        // Pairs of a section number and a section id, 8 bytes each. A number that isn't found
        // gives 0, a section without an id.
        for (size_t at = 0; at + 8 <= ids.size(); at += 8)
            if (host32(at) == number)
                return host32(at + 4);
        return int32_t(0);
    };
    const int32_t count = order.size() >= 2 ? Big16(order.data()) : 0;
    std::vector<TruePropertyDisplayer*> parallel;
    for (int32_t i = 0; i < count && 2 + 2 * (i + 1) <= int32_t(order.size()); ++i) {
        const int16_t number = Big16(order.data() + 2 + 2 * i);
        const std::vector<uint8_t> b = Bytes(kSectionType, number);
        // The fixed part is 38 bytes: the name in 32, then icon, menu and item count in 2 each. A
        // shorter resource is passed over.
        if (b.size() < 38)
            continue;
        uint8_t name[32];
        std::memcpy(name, b.data(), 32);
        name[0] = std::min<uint8_t>(name[0], 31);
        auto section = std::make_unique<ThemePropertyDisplayer>(ResolvePropertyName(name), Big16(&b[32]),
            Big16(&b[34]), number);
        const int32_t sectionId = sectionIdOf(number);
        // Only 470 to 482 are taken, the 13 ids Update keeps flags for. Others become 0, and
        // SetSectionId then sets the lock to 2, no lock.
        section->SetSectionId(sectionId >= 470 && sectionId <= 482 ? sectionId : 0);
        // A negative count gives no items, and a count too large is cut to what the data holds: 68
        // bytes have room for (68 - 38) / 10 = 3 items.
        const int32_t items = std::clamp<int32_t>(Big16(&b[36]), 0, int32_t((b.size() - 38) / 10));
        for (int32_t k = 0; k < items; ++k) {
            const uint8_t* e = b.data() + 38 + 10 * k;
            const int32_t id = Big32(e);
            const OSType kind = OSType(Big32(e + 4));
            const int16_t parameter = Big16(e + 8);
            PropertyDisplayer* d = MakePropertyDisplayer(kind, this, nullptr, gApplicationResFile, parameter, id);
            if (!d)
                continue;
            // The section owns the item from here on; fItems below only points to it.
            section->AddItem(d);
            // The cast needs MakePropertyDisplayer to return a property row for each kind. A kind
            // that made a section would break it.
            auto* item = static_cast<TruePropertyDisplayer*>(d);
            // Update sizes its flag buffer from this, so that each item's id is a valid index.
            fLargestId = std::max(fLargestId, id);
            const std::string n = item->GetName();
            fNames.push_back(n);
            // Filled in step with fNames, so one index gives both an item and its name for the
            // sort below.
            parallel.push_back(item);
            fWidest = std::max(fWidest, NameWidth(measure, n));
        }
        fSections.push_back(std::move(section));
    }
    std::vector<size_t> index(fNames.size());
    std::iota(index.begin(), index.end(), 0);
    // Sorting indexes keeps names and items paired. The sort is stable, so items with equal names
    // stay in the order of their sections.
    std::stable_sort(index.begin(), index.end(),
        [&](size_t a, size_t b) { return CompareNames(fNames[a], fNames[b]) < 0; });
    std::vector<std::string> names;
    for (size_t i : index) {
        names.push_back(fNames[i]);
        fItems.push_back(parallel[i]);
    }
    fNames = std::move(names);
    // The saved expanded flags wait for the first domain: before it no section shows.
    return fWidest;
}

// Rebuilds fShown in the domain's order, not that of the resources. Numbers without a section are
// passed over, and a null domain shows none and leaves fMode alone. The rows don't change until
// the next Update.
void PropertyList::SetDomain(const CCustomThemeList* domain)
{
    fShown.clear();
    if (!domain)
        return;
    for (int32_t number : domain->Sections())
        for (auto& s : fSections)
            if (s->Number() == number) {
                fShown.push_back(s.get());
                break;
            }
    fMode = domain->First();
}

// The flags go by position in fShown, so SetDomain must have run first, with the domain they were
// saved under. When the state is too short, the remaining sections keep their flag.
void PropertyList::ApplySavedState(const std::vector<uint8_t>& state)
{
    for (size_t i = 0; i < fShown.size() && kListStateHeader + i < state.size(); ++i)
        fShown[i]->SetExpanded(state[kListStateHeader + i] != 0);
}

std::vector<uint8_t> PropertyList::SavedState(const uint8_t header[6]) const
{
    // The counterpart of ApplySavedState: a zeroed header, its first 6 bytes taken from the caller
    // if given, then one byte per shown section. Three sections with the second collapsed give 1,
    // 0, 1 after the header.
    std::vector<uint8_t> state(kListStateHeader, 0);
    if (header)
        std::memcpy(state.data(), header, 6);
    for (const ThemePropertyDisplayer* s : fShown)
        state.push_back(s->Expanded() ? 1 : 0);
    return state;
}

void PropertyList::SplitColumns()
{
    const int32_t half = GetWidth() / 2;
    // The name column is as wide as the widest name but at most half the list. In a list of 300, a
    // widest name of 120 gives 120 and 180, and one of 200 gives 150 and 150. Before the list has
    // a width, the widest name alone counts.
    const int32_t first = std::max<int32_t>(1, std::min(fWidest, half > 0 ? half : fWidest));
    SetColumnWidth(int16_t(std::min<int32_t>(first, 32000)), 1, 0);
    SetColumnWidth(int16_t(std::clamp<int32_t>(GetWidth() - first, 1, 32000)), 2, 0);
}

void PropertyList::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VCellView::SetSize(width, height, redraw);
    // After the base call, as the split works from the new width.
    SplitColumns();
}

// Without an editor nothing may be changed, so Update then disables the property rows.
bool PropertyList::EditorAllowsChanges() const { return fEditor && fEditor->editable && !fEditor->IsReadOnly(); }

bool PropertyList::IsUserModeEditor() const { return fEditor && fEditor->userFormMode; }

void PropertyList::Beep()
{
    ++fBeeps;
    TbBeep(1);
}

bool PropertyList::HasFocus() const { return fHasFocus; }

// A null editor keeps the one set before, and without refresh the editor is only remembered. A
// refresh works out the flags per property, takes the rows away, numbers them anew and then picks
// the current row.
void PropertyList::Update(LayoutEditor* editor, bool refresh)
{
    if (editor)
        fEditor = editor;
    if (!refresh)
        return;
    const int32_t n = fEditor ? fEditor->CountSelected() : 0;
    const int32_t size = fLargestId + 1;
    // With a selection the flags start at 1 and the objects can only take them away. Without one
    // they start at 0 and only the form's properties are asked for.
    fBuffer.assign(size_t(size), n > 0 ? 1 : 0);
    uint8_t sectionFlags[13];
    std::fill(std::begin(sectionFlags), std::end(sectionFlags), uint8_t(1));
    // Answers are kept in a byte: 1 stays 1, -1 becomes 255 and anything else 0.
    auto stored = [](int32_t answer) { return answer == 1 ? uint8_t(1) : answer == -1 ? uint8_t(255) : uint8_t(0); };
    if (n == 0) {
        for (int32_t id = 0; id < size; ++id)
            if ((id >= 60 && id <= 162) || (id >= 370 && id <= 414))
                fBuffer[size_t(id)] = fEditor ? stored(fEditor->IsFormPropertyApplicable(id)) : 0;
    } else {
        // With objects selected, the form properties in 60 to 162 are turned off.
        for (int32_t id = 60; id <= 162 && id < size; ++id)
            fBuffer[size_t(id)] = 0;
        // A count above 0 is only possible with an editor, so fEditor needs no test here.
        for (LayoutObjectIterator it(fEditor->PageFirst(), true, true, true); LayoutObject* o = it.Current();
             it.Advance()) {
            // Only a flag still at 1 is asked about again, so the first answer other than 1
            // stands. If the first object answers -1 and the second 0, the flag stays 255.
            for (int32_t id = 170; id < size; ++id)
                if (fBuffer[size_t(id)] == 1)
                    fBuffer[size_t(id)] = stored(ObjectPropertyApplicability(*o, id));
            // A section's flag stays 1 only if each object visited is themed in that section. With
            // nothing selected, all 13 stay 1.
            for (int k = 0; k < 13; ++k)
                if (sectionFlags[k] == 1)
                    sectionFlags[k] = o->Themes().IsThemed(470 + k) ? 1 : 0;
        }
    }
    // Every row goes; the current one keeps its displayer, out of its cell.
    for (TruePropertyDisplayer* item : fItems)
        item->SetRow(this, 0);
    const bool userMode = IsUserModeEditor();
    // The sections show a lock only outside user mode, and only if the form's userEditableId is
    // not 0.
    const bool locks = fEditor && !userMode && fEditor->fProperties.userEditableId != 0;
    int32_t rows = 0;
    for (ThemePropertyDisplayer* s : fShown) {
        const int32_t k = s->SectionId();
        const bool flag = k >= 470 && k <= 482 && sectionFlags[k - 470] != 0;
        // In user mode, a section without an id or without its flag is updated with clear set, as
        // are the sections outside the domain further down.
        if (userMode && (k == 0 || !flag)) {
            rows += s->UpdateVisibility(fBuffer.data(), size, true, fMode);
        } else {
            rows += s->UpdateVisibility(fBuffer.data(), size, false, fMode);
        }
        // 1 or 0 as the flag says; 2, no lock, for a section without an id or when locks don't
        // apply.
        s->SetLock(locks && k != 0 ? uint8_t(flag ? 1 : 0) : uint8_t(2));
    }
    for (auto& s : fSections)
        if (std::find(fShown.begin(), fShown.end(), s.get()) == fShown.end())
            s->UpdateVisibility(nullptr, 0, true, fMode);
    // This total comes from UpdateVisibility, while the loop over fShown below counts the rows
    // itself. The two must agree, or rows would be left without a displayer.
    SetRowCount(rows, false);
    int16_t row = 0;
    const bool disable = !EditorAllowsChanges();
    for (auto& s : fSections) {
        const bool shownSection = std::find(fShown.begin(), fShown.end(), s.get()) != fShown.end() && s->Shown();
        // Row 0 for the section and its items, so an old row number can't be found by
        // FindRowDisplayer.
        if (!shownSection) {
            s->SetRow(this, 0);
            for (PropertyDisplayer* item : s->Items())
                item->SetRow(this, 0);
            continue;
        }
    }
    for (ThemePropertyDisplayer* s : fShown) {
        if (!s->Shown())
            continue;
        // Rows are numbered from 1 in the order shown. An expanded section with two shown items
        // takes rows 1 to 3, and a collapsed section after it takes row 4 alone.
        s->SetRow(this, ++row);
        for (PropertyDisplayer* item : s->Items()) {
            if (s->Expanded() && item->Shown()) {
                item->SetRow(this, ++row);
                // Rows disabled here are passed over by SelectRow, so in a form that can't be
                // changed only sections can become current.
                if (disable)
                    item->SetEnabled(false);
            } else {
                item->SetRow(this, 0);
            }
        }
    }
    // The current row is kept if it still shows, then the previous one is tried, then row 1.
    int32_t target = 1;
    if (fCurrent && fCurrent->Shown() && fCurrent->Row() > 0)
        target = fCurrent->Row();
    else if (fPrevious && fPrevious->Shown() && fPrevious->Row() > 0)
        target = fPrevious->Row();
    PropertyDisplayer* keep = fCurrent;
    // A current row that has left the list is dropped at once, without the CanLoseFocus question.
    // Otherwise a control that refuses could keep a row current that no longer exists.
    if (keep && keep->Row() == 0) {
        fCurrent = nullptr;
        if (!keep->IsSection())
            keep->SetActive(this, false);
    }
    // With no rows the target is 0, for which SelectRow finds nothing and so clears the current
    // row.
    SelectRow(rows > 0 ? target : 0, true, 1);
    // The current row's control went out of its cell and back: it shows again.
    ReactivateCurrent();
    Invalidate(1);
}

// Needed because SelectRow does nothing when it finds the displayer that is already current,
// though Update has just taken its control out of the cell.
void PropertyList::ReactivateCurrent()
{
    if (fCurrent && !fCurrent->IsSection() && fHasFocus)
        fCurrent->SetActive(this, true);
}

PropertyDisplayer* PropertyList::FindRowDisplayer(int32_t row) const
{
    // Displayers without a row carry 0, so a search for 0 would return one that isn't shown.
    if (row <= 0)
        return nullptr;
    for (const auto& s : fSections)
        if (s->Row() == row)
            return s.get();
    for (TruePropertyDisplayer* item : fItems)
        if (item->Row() == row)
            return item;
    return nullptr;
}

// Items without a control are passed over, so callers may use GetControl of the result untested.
// If two items share an id, the first in name order is returned.
TruePropertyDisplayer* PropertyList::FindDisplayerById(int32_t id) const
{
    for (TruePropertyDisplayer* item : fItems)
        if (item->GetControl() && item->GetPropertyId() == id)
            return item;
    return nullptr;
}

// Makes the given row current, or the nearest one that can be: first onward in the direction, then
// back. Sections can always be current, properties only when enabled. Row 0 asks for no current
// row.
void PropertyList::SelectRow(int32_t row, bool scroll, int32_t direction)
{
    // Activating a control can send a notice back to this list, and Notify itself calls SelectRow.
    // The flag stops such a call from changing the row halfway.
    if (fSelecting)
        return;
    fSelecting = true;
    const int32_t last = GetRowCount();
    const int32_t step = direction < 0 ? -1 : 1;
    auto search = [&](int32_t from, int32_t by) -> PropertyDisplayer* {
        for (int32_t r = from; r >= 1 && r <= last; r += by)
            if (PropertyDisplayer* d = FindRowDisplayer(r); d && (d->IsSection() || d->Enabled()))
                return d;
        return nullptr;
    };
    // With row 5 disabled and direction 1, rows 6, 7 and on are tried, then 5, 4 and back to 1.
    PropertyDisplayer* found = search(row, step);
    if (!found && row != 0)
        found = search(row, -step);
    if (found != fCurrent) {
        Invalidate(1);
        if (fCurrent) {
            PropertyDisplayer* old = fCurrent;
            bool released = true;
            if (!old->IsSection()) {
                VControl* c = old->GetControl();
                // A control may refuse to give up the keyboard. Its row then stays current and the
                // new one is not taken, so callers must compare fCurrent afterwards, as ClickRow
                // does.
                released = !c || c->CanLoseFocus();
                if (released)
                    old->SetActive(this, false);
            }
            if (released) {
                fPrevious = old;
                fCurrent = nullptr;
            }
        }
        if (found && !fCurrent) {
            if (scroll && GetPaneView(Panes().empty() ? nullptr : Panes().front(), VCellScrolledView::kCells)) {
                VCellScrolledView* view = GetPaneView(Panes().front(), VCellScrolledView::kCells);
                int32_t vx = 0, vy = 0;
                view->GetScrollOffset(&vx, &vy);
                const int32_t top = GetRowTop(found->Row(), true), height = GetRowHeight(found->Row(), true);
                const int32_t visibleTop = vy, visibleHeight = view->GetHeight();
                // Scrolls only as far as the row needs. With 100 to 300 visible, a row at 290 of
                // height 20 gives 310 - 300 = 10 and the view goes to 110; a row at 80 gives -20
                // and the view goes to 80.
                int32_t dy = 0;
                if (top < visibleTop)
                    dy = top - visibleTop;
                else if (top + height > visibleTop + visibleHeight)
                    dy = top + height - (visibleTop + visibleHeight);
                if (dy != 0)
                    view->ScrollToY(vy + dy, false, 1);
            }
            fCurrent = found;
            // Without the focus the row becomes current but its control stays away until
            // SetFocused.
            if (!found->IsSection() && fHasFocus)
                found->SetActive(this, true);
        }
    }
    fSelecting = false;
}

void PropertyList::TypeAhead(uint8_t c)
{
    const uint32_t now = fTicks ? fTicks() : SteadyTicks();
    // Quick typing lengthens the prefix, and a pause beyond kTypeAheadTicks starts it anew. The
    // unsigned difference stays right when the tick count wraps.
    if (fPrefix.empty() || now - fLastKey > kTypeAheadTicks)
        fPrefix.assign(1, char(c));
    else
        fPrefix.push_back(char(c));
    fLastKey = now;
    const int32_t last = GetRowCount();
    // Section rows take part too. A row without a displayer gives an empty name, which sorts
    // before any prefix and so is never hit.
    auto nameOf = [&](int32_t r) {
        PropertyDisplayer* d = FindRowDisplayer(r);
        return d ? d->GetName() : std::string();
    };
    int32_t hit = 0;
    // First an equal name below the current row, then one from the top. Where several rows share a
    // name, typing it again after the pause moves on to the next.
    for (int32_t r = CurrentRow() + 1; r <= last && !hit; ++r)
        if (CompareNames(nameOf(r), fPrefix) == 0)
            hit = r;
    for (int32_t r = 1; r <= last && !hit; ++r)
        if (CompareNames(nameOf(r), fPrefix) == 0)
            hit = r;
    // Without an equal name, the first row from the top whose name doesn't sort before the prefix
    // is taken: "Color" can answer "co".
    for (int32_t r = 1; r <= last && !hit; ++r)
        if (CompareNames(nameOf(r), fPrefix) >= 0)
            hit = r;
    if (hit && hit != CurrentRow())
        SelectRow(hit, true, 1);
}

// Returns 0 when the key is used and 1 when it is left to the caller. Keys that move between rows
// are handled first, then the current row gets its turn, and what remains is typed text.
int32_t PropertyList::KeyDown(const TbEventRecord& event)
{
    const uint8_t c = uint8_t(event.message & 0xFF);
    const uint8_t key = uint8_t((event.message >> 8) & 0xFF);
    // Keys other than typed text end the prefix, so a search doesn't go on after the row was moved
    // by hand.
    const bool typed = c >= 32 && c != ' ' && c != 127 && !(event.modifiers & kModifierCommand);
    if (!typed)
        fPrefix.clear();
    const int32_t last = GetRowCount();
    const int32_t row = CurrentRow();
    auto focusCurrent = [&] {
        if (fCurrent && !fCurrent->IsSection())
            fCurrent->TakeFocus(this);
    };
    // Tab moves a row down, or up with Shift, and gives the keyboard to the new row's control. At
    // either end the row stays, but the key is still used.
    if (c == 9) {
        if (event.modifiers & kModifierShift) {
            if (row > 1)
                SelectRow(row - 1, true, -1);
        } else if (row < last) {
            SelectRow(row + 1, true, 1);
        }
        focusCurrent();
        return 0;
    }
    if (c == 1 || key == 0x73) {
        SelectRow(1, true, 1);
        return 0;
    }
    if (c == 4 || key == 0x77) {
        // The direction is upward, so a disabled last row leads to the nearest row above it that
        // can be current.
        SelectRow(last, true, -1);
        return 0;
    }
    if (c == 11 || c == 12) {
        int32_t first = 1, lastVisible = last;
        if (!Panes().empty())
            if (VCellScrolledView* view = GetPaneView(Panes().front(), VCellScrolledView::kCells)) {
                int32_t vx = 0, vy = 0;
                view->GetScrollOffset(&vx, &vy);
                // Paging goes by what is visible: with rows 10 to 20 in view, character 11 selects
                // row 9 and character 12 row 21. Without a pane the whole list counts as visible.
                first = std::max(1, RowAtY(vy, true));
                lastVisible = std::clamp(RowAtY(vy + view->GetHeight() - 1, true), 1, std::max(1, last));
            }
        if (c == 11) {
            if (first > 1)
                SelectRow(first - 1, true, -1);
        } else {
            SelectRow(std::min(lastVisible + 1, last), true, 1);
        }
        return 0;
    }
    if (c == 30) {
        if (row > 1)
            SelectRow(row - 1, true, -1);
        return 0;
    }
    if (c == 31) {
        if (row < last)
            SelectRow(row + 1, true, 1);
        return 0;
    }
    // The row sees only keys not used above; 0 means it has used this one.
    if (fCurrent && fCurrent->KeyDown(this, event) == 0)
        return 0;
    if ((event.modifiers & kModifierCommand) || c <= 30 || c == ' ')
        return 1;
    TypeAhead(c);
    return 0;
}

// Here x counts from the left edge of the first column. A section row folds, or switches its lock
// at the right end; a property row becomes current and its control gets the same click.
void PropertyList::ClickRow(int32_t row, int32_t column, int32_t x, uint16_t modifiers, const VClic* click)
{
    PropertyDisplayer* d = FindRowDisplayer(row);
    if (!d)
        return;
    if (d->IsSection()) {
        auto* s = static_cast<ThemePropertyDisplayer*>(d);
        SelectRow(row, false, 1);
        if (modifiers & kModifierControl) {
            // All shown sections take the opposite of the clicked one's state, so they end up
            // alike whatever they were before.
            const bool to = !s->Expanded();
            for (ThemePropertyDisplayer* other : fShown)
                other->SetExpanded(to);
            Update(nullptr, true);
            return;
        }
        if (x > 23) {
            const int32_t width = GetWidth();
            // Only the left 23 pixels and the right 44 do anything more than select. In a list of
            // 300 the lock answers from x = 256 on.
            if (x >= width - 44 && s->SectionId() != 0 && s->Lock() != 2) {
                if (!EditorAllowsChanges()) {
                    Beep();
                    return;
                }
                const int32_t value = s->Lock() ? 0 : 1;
                // A temporary command carries the new value to the editor. The list's own command
                // for the section is brought into line afterwards, if there is one.
                VCommand command(s->SectionId());
                command.SetLong(nullptr, value, false);
                bool changed = false;
                fEditor->ApplyProperty(s->SectionId(), command, &changed);
                s->SetLock(uint8_t(value));
                if (VCommand* own = fCommands.GetCommand(s->SectionId()))
                    own->SetLong(nullptr, value, true);
                Invalidate(1);
            }
            return;
        }
        s->SetExpanded(!s->Expanded());
        Update(nullptr, true);
        return;
    }
    if (!d->Enabled() || d == fCurrent)
        return;
    SelectRow(row, false, 1);
    // The old control may have refused to give way, in which case the click must not reach the new
    // one.
    if (d != fCurrent)
        return;
    d->TakeFocus(this);
    // One click both selects the row and works its control. The control must have a parent, that
    // is, sit in a cell, to receive it.
    if (column == 2 && click)
        if (VControl* control = d->GetControl(); control && control->GetParent()) {
            VClic inner(*click);
            control->DispatchClick(inner);
        }
}

bool PropertyList::PassCellClick(VCellScrolledView* pane, VClic& click)
{
    int32_t column = 0, row = 0;
    int32_t sx = 0, sy = 0;
    if (pane)
        pane->GetScrollOffset(&sx, &sy);
    // The click is in the pane's coordinates, so the scroll offset is added to find the cell. With
    // the pane scrolled down by 100, a click at y = 30 is looked up at 130.
    CellAt(click.x + sx, click.y + sy, &column, &row, true);
    // A click outside the rows returns false and is left to the caller.
    if (row < 1 || row > GetRowCount())
        return false;
    const uint16_t modifiers = uint16_t((click.IsControl() ? kModifierControl : 0) | (click.IsShift() ? kModifierShift : 0));
    ClickRow(row, column, click.x + sx - GetColumnLeft(1, true), modifiers, &click);
    return true;
}

void PropertyList::CommandChanged(int32_t id)
{
    VCommand* c = fCommands.GetCommand(id);
    if (c && fChanged)
        fChanged(id, *c);
}

bool PropertyList::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // The row given up is remembered as the previous one, so the next Update can come back to it.
    if (code == kNoCurrentRowNotice) {
        if (fCurrent && fCurrent->Shown()) {
            if (!fCurrent->IsSection())
                fCurrent->SetActive(this, false);
            fPrevious = fCurrent;
            fCurrent = nullptr;
            Invalidate(1);
        }
        return true;
    }
    // A line width asked for: the window runs the dialog for the chooser's property.
    if (code == kAskLineWidthNotice && sender && sender->IsControl()) {
        for (TruePropertyDisplayer* d : AllItems())
            if (d->GetControl() == sender) {
                // The callback gets kAskLineWidthProperty instead of the property's own id, but
                // with the chooser's command. The notice counts as handled even if no row owns the
                // sender.
                if (VCommand* c = fCommands.GetCommand(d->GetPropertyId()); c && fChanged)
                    fChanged(kAskLineWidthProperty, *c);
                return true;
            }
        return true;
    }
    // Codes in this range are property ids. The same code may come from elsewhere, so the sender
    // must be the row's control or a direct child of it, such as an editor's button; otherwise the
    // base class gets the notice.
    if (code >= 60 && code <= 521 && sender && sender->IsControl()) {
        if (TruePropertyDisplayer* d = FindDisplayerById(code)) {
            if (d->GetControl() == sender || sender->GetParent() == d->GetControl()) {
                CommandChanged(code);
                // The row is read after the change is reported, so a property that lost its row
                // meanwhile is not selected.
                if (d->Enabled() && d != fCurrent && d->Row() > 0)
                    SelectRow(d->Row(), false, 1);
                return true;
            }
        }
    }
    return VCellView::Notify(sender, code, data);
}

void PropertyList::SetFocused()
{
    // Set before the control is activated, as SelectRow and ReactivateCurrent go by this flag.
    fHasFocus = true;
    VCellView::SetFocused();
    if (fCurrent && !fCurrent->IsSection())
        fCurrent->SetActive(this, true);
}

void PropertyList::LoseFocus(VFrame* newFocus)
{
    bool inside = false;
    // The controls in the cells lie inside the list, so focus moving to one of them must not count
    // as leaving; the row's control would vanish just as it is used. A null frame counts as
    // outside.
    for (VFrame* f = newFocus; f && !inside; f = f->GetParent())
        inside = f == this;
    if (!inside) {
        fHasFocus = false;
        if (fCurrent && !fCurrent->IsSection())
            fCurrent->SetActive(this, false);
    }
    VCellView::LoseFocus(newFocus);
}

void PropertyList::Close()
{
    // Before the base class closes, while the cells the controls must leave still exist.
    ReleaseControls();
    VCellView::Close();
}

void PropertyList::DrawCell(VPainter& painter, VRegion*, VCellScrolledView*, int32_t column, int32_t row, int32_t x,
    int32_t y, int32_t width, int32_t height, bool, int16_t, intptr_t)
{
    PropertyDisplayer* d = FindRowDisplayer(row);
    if (!d)
        return;
    if (d->IsSection()) {
        // A section is drawn once, from its first cell across the whole width. The call for the
        // second column must draw nothing, or it would paint over that.
        if (column == 1)
            static_cast<ThemePropertyDisplayer*>(d)->DrawRow(painter, VRect(x, y, GetWidth(), height));
        return;
    }
    const VRect cell(x, y, width, height);
    if (column == 2) {
        d->DrawValue(painter, cell);
        return;
    }
    const bool current = d == fCurrent;
    painter.SetFillRGBColor(PropertyListColor(current ? kCurrentRowColor : kRowBackColor));
    painter.PaintRect(cell);
    painter.UseSystemFont(5);
    painter.SetTextRGBColor(PropertyListColor(
        !d->Enabled() ? kDisabledNameColor : current ? kCurrentNameColor : kEnabledNameColor));
    VStr<255> name;
    name.FromCString(d->GetName().c_str(), kCharSetUtf8);
    painter.SaveClip(false);
    // Keeps a name wider than its column out of the value cell. The clip is restored before the
    // line at the bottom is drawn.
    painter.SetClipRect(cell, true);
    painter.DrawTextInBox(name, 0, 1, x + 2, y, width - 2, height, false);
    painter.RestoreClip();
    painter.SetLineRGBColor(PropertyListColor(kEnabledNameColor));
    painter.DrawLine(x, y + height - 1, x + width, y + height - 1);
}
