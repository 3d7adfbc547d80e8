// The form editor document: construction, pages, the reading order, loading and
// saving 'FO7Q' through the structure's resource file, the per-user window record and
// the table's form list entry. The chunk layout is FormResource.cpp's.
#include "design/formeditor/FormResource.h"
#include "design/formeditor/PropsDialog.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/UndoRecords.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/methodeditor/CommentRobot.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/TextObject.h"
#include "design/explorer/FormItems.h"
#include "framework/text/IndexedStrings.h"
#include "support/dialogs/AlertDialogs.h"

#include "app/services/ExplorerServices.h"
#include "engine/database/DatabaseOpen.h"
#include "framework/memory/HandleWrappers.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/runtime/FormRef.h"
#include "language/compiler/CompilerHost.h"
#include "language/runtime/RuntimeErrors.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "support/services/ShellServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr ResType kCompiledLayoutType = MakeOSType('L', 'A', 'Y', 'c');
constexpr ResType kWindowPlaceType = MakeOSType('P', 'O', 'S', 'W');
constexpr ResType kFontTableType = MakeOSType('F', 'O', 'N', '#');
constexpr int32_t kPlaceholderSize = 10;
// Tops that differ by at most this many pixels count as one row.
constexpr int16_t kRowSlack = 4;

// Makes a resource file current for a scope (-1 leaves the current one).
class ResFileScope {
public:
    // The current file is remembered before any switch. Zero and every negative number leave the
    // current file in place, not just -1.
    explicit ResFileScope(int16_t file) : previous_(PseudoCurResFile())
    {
        if (file > 0)
            PseudoUseResFile(file);
    }
    // Restores the earlier file on every way out, early returns included. Scopes can therefore be
    // nested, as when SaveForm holds one while DeleteObjectMethod opens its own.
    ~ResFileScope() { PseudoUseResFile(previous_); }
    ResFileScope(const ResFileScope&) = delete;
    ResFileScope& operator=(const ResFileScope&) = delete;

private:
    int16_t previous_;
};

// Falls back to the current resource file while no database is open or its structure has no valid
// file number, so callers get a file to work with in either case.
int16_t DesignResourceFile()
{
    const DatabaseContext& c = TheDatabaseContext();
    return c.open && c.structureRef > 0 ? c.structureRef : PseudoCurResFile();
}

// Builds a resource type per user: 'f' in the top byte and the low 24 bits of the user number
// below it. User 5 gives 0x66000005. User number 0 is taken as 1, so both share one record.
ResType WindowRecordType()
{
    int32_t user = gShellServices.CurrentUserNumber();
    if (user == 0)
        user = 1;
    return (uint32_t('f') << 24) | (uint32_t(user) & 0xFFFFFFu);
}

// Stores in the machine's own byte order. The copy by bytes lets the target sit at any offset of a
// record, aligned or not.
void Put16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// Joins two neighbours in both directions. Either side may be null, so the ends of a chain need no
// special case, but the caller must then move the head or tail itself.
void Link(LayoutObject* a, LayoutObject* b)
{
    if (a)
        a->SetNext(b);
    if (b)
        b->SetPrevious(a);
}

// B is to come before A: across rows by top, in a row (tops within 4) by left.
bool OutOfOrder(const LayoutObject* a, const LayoutObject* b)
{
    // Widened to 32 bits so that the difference of two 16-bit tops cannot overflow. With A at top
    // 10, left 50 and B at top 14, left 30, the difference is 4, the lefts decide and B goes
    // first. With B at top 15 it is 5, so the tops decide and A stays first.
    const int32_t dv = int32_t(b->fBounds.top) - a->fBounds.top;
    if (dv >= -kRowSlack && dv <= kRowSlack)
        return a->fBounds.left > b->fBounds.left;
    return a->fBounds.top > b->fBounds.top;
}

bool Takes(const LayoutObject* o, bool selectedOnly) { return IsEntryObject(o) && (!selectedOnly || o->fSelected); }

// The search includes the object it starts from, so callers pass the next object to move on. Only
// the chain itself is walked; the children of a group are not looked at.
LayoutObject* NextTaken(LayoutObject* from, bool selectedOnly)
{
    for (LayoutObject* o = from; o; o = o->GetNext())
        if (Takes(o, selectedOnly))
            return o;
    return nullptr;
}

// A group counts as one object plus everything inside it at any depth, so a group of three plain
// objects gives 4.
int32_t CountChain(const LayoutObject* first)
{
    int32_t n = 0;
    for (const LayoutObject* o = first; o; o = o->GetNext())
        n += 1 + CountChain(o->GetFirstChild());
    return n;
}

} // namespace

// Accepts null, so chain walks can ask without a test of their own.
bool IsEntryObject(const LayoutObject* object) { return object && object->IsEditable(); }

// Removes the method and its comment, which share one id. The change is made in the resource map
// only; writing the file is left to the caller. Id 0 stands for no method.
bool DeleteObjectMethod(int16_t methodId)
{
    if (methodId == 0)
        return false;
    ResFileScope scope(DesignResourceFile());
    bool removed = false;
    for (ResType type : { kMethodType, kMethodCommentType }) {
        // The removal stands left of the "or" so that it is carried out even when an earlier one
        // succeeded. The result is true if at least one of the two resources went.
        if (Handle h = PseudoGet1Resource(type, methodId))
            removed = PseudoRemoveResource(h) == noErr || removed;
    }
    return removed;
}

// Returns an empty table when the form has no font list as well as when the list cannot be parsed,
// so a caller cannot tell the two apart.
FontNameTable StoredFontTable(int16_t formNumber, int16_t resourceFile)
{
    FontNameTable table;
    ResFileScope scope(resourceFile);
    Handle h = PseudoGet1Resource(kFontTableType, formNumber);
    if (!h || !*h)
        return table;
    std::vector<uint8_t> entries;
    if (ParseFontList(*h, TbHandleGetSize(h), &entries) != noErr)
        return table;
    // Runs before the entries are copied out, so the loop reads the list as it stands after the
    // remapping.
    RemapFontsFromList(entries);
    // The bound is tested against a whole entry, so an incomplete one at the end is ignored rather
    // than read past the buffer.
    for (size_t at = 0; at + kFontEntrySize <= entries.size(); at += kFontEntrySize) {
        FontNameEntry e;
        std::memcpy(&e.number, &entries[at], 2);
        std::memcpy(e.name, &entries[at + 2], 60);
        std::memcpy(&e.local, &entries[at + kFontEntryFoundOffset], 2);
        table.push_back(e);
    }
    return table;
}

// ---- Construction

LayoutEditor::LayoutEditor()
{
    // The editor starts without any page. AppendPage or a load has to make the first one before
    // objects can be inserted, as the insert methods return silently on an empty table.
    InitFormLayers(&fProperties);
    std::memset(fDefaultDrawing.penPattern, 0xFF, 8);
    fDefaultDrawing.penWidth = fDefaultDrawing.penHeight = 1;
    fDefaultDrawing.framed = 1;
    fDefaultText = TextAttributes { 0, 12, 0, 0, -1, 0 };
    // The headless builders (the form compiler, the default forms) lay their objects
    // out in the order they want kept.
    customOrder = true;
}

LayoutEditor::LayoutEditor(int16_t resourceId_, uint16_t formNumber_, int16_t resourceFile) : LayoutEditor()
{
    // Undoes the choice of the delegated constructor, so forms opened by id are sorted by
    // SortReadingOrder unless something sets the flag later.
    customOrder = false;
    resourceId = resourceId_;
    // Form number 0 means the form goes by its resource id: id 128 with number 0 becomes form 128.
    // The two can differ, so resource lookups of the body use resourceId while the form list and
    // the window record use formNumber.
    formNumber = formNumber_ != 0 ? formNumber_ : uint16_t(resourceId_);
    fResourceFile = resourceFile > 0 ? resourceFile : DesignResourceFile();
}

// The order matters. The undo commands are notified and cleared while the editor's pages still
// exist, because they may refer to objects; the notification may also add to the methods to
// delete, so the list is settled after it. The page table goes last.
LayoutEditor::~LayoutEditor()
{
    ClearDropChain();
    ForgetInheritedPicture();
    SetKeyTable(nullptr);
    // The property window shows this editor no longer.
    if (PropsDialog* d = ThePropsDialog())
        d->ForgetEditor(this);
    // Commands holding objects no longer in the form give their methods up first.
    fUndo.NotifyAll(1);
    fUndo.Clear();
    // An unsaved form keeps the objects its store holds, and their methods with them.
    if (modified)
        deletedMethods.clear();
    FlushDeletedMethods();
    ClosePageTable();
}

// ---- Pages

LayoutObject*& LayoutEditor::CurrentFirst() { return fPages.pages[size_t(currentPage)].first; }
LayoutObject*& LayoutEditor::CurrentLast() { return fPages.pages[size_t(currentPage)].second; }

// The checked counterpart of CurrentFirst: an empty table or a current page out of range gives
// null, so it can be called before any page exists.
LayoutObject* LayoutEditor::PageFirst() const
{
    return currentPage >= 0 && size_t(currentPage) < fPages.pages.size() ? fPages.pages[size_t(currentPage)].first
                                                                         : nullptr;
}

LayoutObject* LayoutEditor::PageLast() const
{
    return currentPage >= 0 && size_t(currentPage) < fPages.pages.size() ? fPages.pages[size_t(currentPage)].second
                                                                         : nullptr;
}

// Tells the problem once per editor, so a loop or a redraw that keeps asking for a wrong page does
// not flood the error output.
void LayoutEditor::ReportPageError()
{
    if (fToldPageError)
        return;
    fToldPageError = true;
    std::fprintf(stderr, "7q: the form editor asked for a page the form does not have\n");
}

LayoutObject* LayoutEditor::GetPageFirstObject(int16_t page)
{
    // Page -1 stands for the current page and is answered without a report, even when there is
    // none.
    if (page == -1)
        return PageFirst();
    if (fPages.pages.empty() || page < 0 || page > fPages.lastPage || size_t(page) >= fPages.pages.size()) {
        ReportPageError();
        return nullptr;
    }
    return fPages.pages[size_t(page)].first;
}

// The first call only creates page 0, the background page. Later calls add one page: with lastPage
// 1 the table holds two pairs and is resized to three.
bool LayoutEditor::AppendPage()
{
    if (fPages.pages.empty()) {
        fPages.lastPage = 0;
        fPages.pages.assign(1, { nullptr, nullptr });
        currentPage = 0;
        return true;
    }
    try {
        // The table grows before any counter changes, so running out of memory leaves the pages,
        // lastPage and currentPage as they were.
        fPages.pages.resize(size_t(fPages.lastPage) + 2, { nullptr, nullptr });
    } catch (const std::bad_alloc&) {
        return false;
    }
    StoreCurrentPage();
    ++fPages.lastPage;
    currentPage = int16_t(currentPage + 1);
    return true;
}

// The current page's pair lives in the table itself: nothing is stale to store.
void LayoutEditor::StoreCurrentPage() {}

void LayoutEditor::ClosePageTable()
{
    StoreCurrentPage();
    FreePageTable(&fPages);
    currentPage = 0;
}

// Refuses a page the form does not have and then changes nothing. Choosing the page already shown
// succeeds and skips the notifications, but still refreshes the page number.
bool LayoutEditor::SetCurrentPage(int16_t page)
{
    if (page < 0 || page > fPages.lastPage || size_t(page) >= fPages.pages.size())
        return false;
    // The list boxes' views show only while their page does.
    const int16_t old = currentPage;
    // The old page's frames are told before currentPage changes and the new page's after it, so
    // each is notified while its own page is the current one. The old page may be gone from the
    // table, hence the range test.
    if (old != page && old >= 0 && size_t(old) < fPages.pages.size())
        NotifyPageFrames(fPages.pages[size_t(old)].first, false, old);
    currentPage = page;
    if (old != page)
        NotifyPageFrames(fPages.pages[size_t(page)].first, true, old);
    ShowPageNumber();
    return true;
}

// Splices a chain whose inner links are already set; only its two outer ends are changed here. A
// null "after" means the front of the page and kAfterLastObject the end. Any other "after" must be
// on the current page, because only that page's head and tail are updated.
void LayoutEditor::InsertChainAfter(LayoutObject* first, LayoutObject* last, LayoutObject* after)
{
    if (!first || !last || fPages.pages.empty())
        return;
    LayoutObject*& head = CurrentFirst();
    LayoutObject*& tail = CurrentLast();
    if (after == kAfterLastObject)
        after = tail;
    // Read before any link changes, since it is the only way to the rest of the page. On an empty
    // page both "after" and this are null, and the chain becomes the head and the tail at once.
    LayoutObject* next = after ? after->GetNext() : head;
    first->SetPrevious(after);
    last->SetNext(next);
    if (after)
        after->SetNext(first);
    else
        head = first;
    if (next)
        next->SetPrevious(last);
    else
        tail = last;
}

void LayoutEditor::InsertObjectAfter(LayoutObject* object, LayoutObject* after)
{
    InsertChainAfter(object, object, after);
}

// A null "after" puts the object first in the group. The page's head and tail are not touched,
// because a child is in its group's chain only. The bounds are reported last, when the chain is
// complete again.
void LayoutEditor::InsertChildAfter(LayoutObject* group, LayoutObject* object, LayoutObject* after)
{
    if (!group || !object)
        return;
    LayoutObject* next = after ? after->GetNext() : group->GetFirstChild();
    object->SetPrevious(after);
    object->SetNext(next);
    if (after)
        after->SetNext(object);
    if (next)
        next->SetPrevious(object);
    // The head is handed to the group even when it has not changed, since the group keeps the ends
    // of its own chain.
    group->SetFirstChild(after ? group->GetFirstChild() : object);
    group->ChildBoundsChanged();
}

// Takes the object out of its chain without deleting it, so the caller still owns it. An object at
// the end of a page's chain must be on the current page, as no other page's head or tail is moved.
// Calling it for an object in no chain does no harm to the page.
void LayoutEditor::UnlinkObject(LayoutObject* object)
{
    if (!object || fPages.pages.empty())
        return;
    LayoutObject* prev = object->GetPrevious();
    LayoutObject* next = object->GetNext();
    // A group's child leaves its group's chain, whose ends the group keeps itself.
    LayoutObject* group = object->GetParent();
    if (prev)
        prev->SetNext(next);
    else if (!group && CurrentFirst() == object)
        CurrentFirst() = next;
    if (next)
        next->SetPrevious(prev);
    else if (!group && CurrentLast() == object)
        CurrentLast() = prev;
    // Cleared only after the neighbours are joined, so the object can be inserted again, here or
    // in another form, without leading back into the old chain.
    object->SetNext(nullptr);
    object->SetPrevious(nullptr);
    // The group's head moves on to the next child when the first one leaves; otherwise the same
    // head is set again.
    if (group)
        group->SetFirstChild(group->GetFirstChild() == object ? next : group->GetFirstChild());
}

// Makes the current page hold the listed objects, in the order of the list. The handle holds plain
// object pointers one after another. A null or empty list leaves the page empty. Objects of the
// former chain that are not listed are not deleted here, so their owner has to be settled by the
// caller.
void LayoutEditor::ReplacePageObjects(Handle list, LayoutEditor* owner)
{
    if (fPages.pages.empty())
        return;
    LayoutObject* first = nullptr;
    LayoutObject* last = nullptr;
    const int32_t size = list && *list ? TbHandleGetSize(list) : 0;
    // Division rounds down, so leftover bytes too few for a pointer are ignored.
    const int32_t count = size / int32_t(sizeof(LayoutObject*));
    for (int32_t i = 0; i < count; ++i) {
        LayoutObject* o;
        std::memcpy(&o, *list + size_t(i) * sizeof(LayoutObject*), sizeof o);
        // Null entries are skipped without leaving a gap, because "last" stays at the previous
        // real object.
        if (!o)
            continue;
        o->fEditor = owner;
        o->SetPrevious(last);
        o->SetNext(nullptr);
        if (last)
            last->SetNext(o);
        else
            first = o;
        last = o;
    }
    CurrentFirst() = first;
    CurrentLast() = last;
}

// Groups count with their contents. A page past the end of the table is answered with the count of
// the last page, a negative one with 0.
int32_t LayoutEditor::CountPageObjects(int16_t page) const
{
    if (fPages.pages.empty() || page < 0)
        return 0;
    const size_t p = std::min<size_t>(size_t(page), fPages.pages.size() - 1);
    return CountChain(fPages.pages[p].first);
}

int32_t LayoutEditor::CountSelectedObjects() const
{
    // A std::function rather than a plain lambda, because it has to call itself for the children
    // of groups. A selected group with one selected child counts as 2.
    std::function<int32_t(const LayoutObject*)> count = [&](const LayoutObject* first) {
        int32_t n = 0;
        for (const LayoutObject* o = first; o; o = o->GetNext())
            n += (o->fSelected ? 1 : 0) + count(o->GetFirstChild());
        return n;
    };
    return count(PageFirst());
}

int32_t LayoutEditor::CountAllObjects() const
{
    int32_t n = 0;
    for (const auto& pair : fPages.pages)
        n += CountChain(pair.first);
    return n;
}

// Looks at the current page's own chain only, not inside groups. The names are Pascal strings
// compared byte by byte, so case matters. The first match wins when several objects share a name,
// and an empty name finds the first unnamed object.
LayoutObject* LayoutEditor::FindObjectByName(ConstStringPtr name) const
{
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fName[0] == name[0] && std::memcmp(o->fName + 1, name + 1, name[0]) == 0)
            return o;
    return nullptr;
}

// ---- Reading order

int32_t LayoutEditor::SortPageReadingOrder(int16_t page, bool selectedOnly)
{
    if (page < 0 || size_t(page) >= fPages.pages.size())
        return 0;
    // References to the page's own ends, so every move below updates the table directly. They stay
    // valid because nothing here changes the number of pages.
    LayoutObject*& head = fPages.pages[size_t(page)].first;
    LayoutObject*& tail = fPages.pages[size_t(page)].second;
    int32_t entries = 0;
    for (LayoutObject* o = head; o; o = o->GetNext())
        entries += Takes(o, selectedOnly) ? 1 : 0;
    // Rows chain by 4 pixels, so the order is not transitive: the passes are bounded.
    const int32_t limit = entries + 1;
    // Sets an object between two neighbours and moves the page's head or tail when a side is null.
    // Each call repairs only the links around that object, which is why an exchange needs two
    // calls.
    auto place = [&](LayoutObject* o, LayoutObject* prev, LayoutObject* next) {
        Link(prev, o);
        Link(o, next);
        if (!prev)
            head = o;
        if (!next)
            tail = o;
    };
    int32_t passes = 0;
    bool exchanged = true;
    while (exchanged && passes < limit) {
        exchanged = false;
        ++passes;
        LayoutObject* a = NextTaken(head, selectedOnly);
        while (a) {
            LayoutObject* b = NextTaken(a->GetNext(), selectedOnly);
            if (!b)
                break;
            // In the exchange a chain of A, label, B becomes B, label, A. "a" is not advanced, so
            // A is next compared with the entry object behind its new place and can travel on to
            // the end in a single pass.
            if (OutOfOrder(a, b)) {
                // A and B change places; the objects between them stay.
                LayoutObject* aPrev = a->GetPrevious();
                LayoutObject* bNext = b->GetNext();
                // Direct neighbours need their own case: the general one would take A's next and
                // B's previous object, which are B and A themselves, and link them to themselves.
                if (a->GetNext() == b) {
                    place(b, aPrev, a);
                    place(a, b, bNext);
                } else {
                    LayoutObject* aNext = a->GetNext();
                    LayoutObject* bPrev = b->GetPrevious();
                    place(b, aPrev, aNext);
                    place(a, bPrev, bNext);
                }
                exchanged = true;
                // On from B's old place, which A now holds.
            } else {
                // In order but apart: A, label, B becomes A, B, label. This does not count as an
                // exchange, so it does not cause another pass.
                if (a->GetNext() != b) {
                    // B goes directly behind A; the objects between end up behind B.
                    LayoutObject* bPrev = b->GetPrevious();
                    LayoutObject* bNext = b->GetNext();
                    // B is cut out and the tail corrected first, so that the insertion behind A
                    // starts from an intact chain.
                    Link(bPrev, bNext);
                    if (!bNext)
                        tail = bPrev;
                    place(b, a, a->GetNext());
                }
                a = b;
            }
        }
    }
    return passes;
}

// Sorting the selection is an explicit request and works even with a custom order. Sorting the
// whole form covers every page, the background page included, but leaves a custom order alone.
void LayoutEditor::SortReadingOrder(bool selectedOnly)
{
    const int16_t saved = currentPage;
    if (selectedOnly) {
        SortPageReadingOrder(currentPage, true);
    } else if (!customOrder) {
        for (int32_t page = fPages.lastPage; page >= 0; --page)
            SortPageReadingOrder(int16_t(page), false);
    }
    currentPage = saved;
}

// ---- Load

int32_t LayoutEditor::ModifiableIndicator() const
{
    if (!canModify || loadDamaged)
        return 2;
    return readFromDesignFile ? 0 : 1;
}

void LayoutEditor::EnterEditMode()
{
    // A nonzero userEditableId locks the form on load. Entering edit mode lifts the lock and
    // raises the id by one, and since canModify is then true, a second call does not raise it
    // again.
    if (fProperties.userEditableId != 0 && !canModify) {
        canModify = true;
        ++fProperties.userEditableId;
    }
    // Lifting the lock is not enough: a damaged form, or one not read from the design file, stays
    // unmodifiable.
    modifiable = readFromDesignFile && canModify && !loadDamaged;
    editable = loaded && modifiable;
    RefreshPropertyList(0);
    InvalidateArea();
    UpdateMenus();
}

// Returns true even when nothing was found or the form is damaged. Callers learn the outcome from
// loadDamaged and the flags derived from it. The old pages and flags are dropped first, so nothing
// of an earlier load survives.
bool LayoutEditor::LoadForm()
{
    ClosePageTable();
    readFromDesignFile = false;
    loadDamaged = false;
    std::memset(nameRecord, 0, sizeof nameRecord);
    fProperties.formFlags[0] |= (1u << 11) | (1u << 12);
    Handle resource = nullptr;
    OSErr err = noErr;
    if (resourceId != 0) {
        if (TheFormResourceServices().InternalDialogMode()) {
            resource = TbResourceGet(kFormType, resourceId);
            err = TbResErrorGet();
        } else {
            ResFileScope scope(fResourceFile);
            resource = PseudoGet1Resource(kFormType, resourceId);
            err = PseudoResError();
            // Set for each read on this path, whether or not a form turns up under the id.
            readFromDesignFile = true;
        }
    }
    if (resource && *resource && err == noErr) {
        const int32_t size = TbHandleGetSize(resource);
        // The body is parsed from a copy, so whatever the loader does to its handle leaves the
        // resource itself unchanged.
        Handle copy = TbHandleNew(size);
        if (copy) {
            if (size > 0)
                std::memcpy(*copy, *resource, size_t(size));
            const bool chunks = IsChunkForm(*copy, size);
            const int32_t r = LoadForm(copy);
            TbHandleDispose(copy);
            // Damage shows in two ways: a nonzero result, or a zero result with loadDamaged set by
            // the loader for a body that ends early. Both make the form unmodifiable below, and
            // SaveForm refuses it.
            if (r != 0) {
                loadDamaged = true;
                std::fprintf(stderr, "7q: form %d is damaged (error %d); it is opened read-only\n", int(formNumber),
                             int(r));
            } else if (loadDamaged) {
                std::fprintf(stderr, "7q: form %d ends early; it is opened read-only\n", int(formNumber));
            } else if (chunks) {
                // Cached page measures are computed again.
                fProperties.printMetricA = fProperties.printMetricB = 0;
                fProperties.printRect = TbRect { 0, 0, -1, -1 };
                if (userFormMode)
                    for (int i = 0; i < kLayerCount; ++i)
                        fProperties.layerSelectable[i] = fProperties.layerVisible[i] = true;
                std::memcpy(nameRecord, fCounters.counts, 76);
            }
        }
    } else if (resourceId != 0 && err != noErr && err != kResErrNotFound) {
        // A form that simply does not exist is no error and passes silently; only other failures
        // are told.
        std::fprintf(stderr, "7q: form %d could not be read (error %d)\n", int(formNumber), int(err));
    }
    LoadFormEntry();
    SetLook(fLook);
    // Worked out after the body is loaded, because userEditableId comes with it. User forms are
    // exempt from the lock.
    canModify = fProperties.userEditableId == 0 || userFormMode;
    modifiable = readFromDesignFile && canModify && !loadDamaged;
    return true;
}

void LayoutEditor::ReloadFromStructure()
{
    // The structure's own form, whatever file and id the editor was made with.
    const int16_t file = fResourceFile;
    const int16_t id = resourceId;
    fResourceFile = DesignResourceFile();
    resourceId = int16_t(formNumber);
    fUndo.Clear();
    ClosePageTable();
    LoadForm();
    fResourceFile = file;
    resourceId = id;
}

void LayoutEditor::SetLook(int16_t index)
{
    // The number is kept even when no look manager exists; the handler is then null, so users of
    // lookHandler must allow for that.
    fLook = index;
    appearance::VI_Manager* manager = appearance::TheLookManager();
    lookHandler = manager ? manager->GetHandler(index) : nullptr;
}

// ---- Save

bool LayoutEditor::SaveForm()
{
    // The text being edited goes into its object first.
    EndTextEditing(false);
    ResFileScope scope(fResourceFile);
    // Shows the failure and returns false, so each failing step can leave with a single return.
    auto report = [&](OSErr err) {
        ShowErrorWithNumber(kFormSaveErrorKind, err, formNumber);
        std::fprintf(stderr, "7q: form %d could not be saved (error %d)\n", int(formNumber), int(err));
        return false;
    };
    // A damaged or locked form is never written over (a new form, read from nowhere,
    // may be).
    if (loadDamaged || !canModify)
        return report(kResErrWritePermission);
    // Reserves a free id by adding a small zeroed resource under it. Once the add succeeds the
    // resource file owns the handle; only after a failed add must it be disposed here.
    auto placeholder = [&](int16_t* id) {
        Handle h = TbHandleNewZeroed(kPlaceholderSize);
        if (!h)
            return OSErr(kResErrMemory);
        *id = PseudoUnique1ID(kFormType);
        const OSErr err = PseudoAddResource(h, kFormType, *id);
        if (err != noErr)
            TbHandleDispose(h);
        return err;
    };
    if (formNumber == 0) {
        int16_t id = 0;
        const OSErr err = placeholder(&id);
        if (err != noErr)
            return report(err);
        resourceId = id;
        return true;
    }
    Handle resource = PseudoGet1Resource(kFormType, resourceId);
    OSErr err = resource ? OSErr(noErr) : PseudoResError();
    // A null handle with no error is also treated as not found. Any other error ends the save, so
    // a read failure never leads to a second copy of the form under a new number.
    if (!resource && (err == noErr || err == kResErrNotFound)) {
        // The resource vanished: the form takes a fresh number.
        int16_t id = 0;
        err = placeholder(&id);
        if (err == noErr) {
            formNumber = uint16_t(id);
            resourceId = id;
            resource = PseudoGet1Resource(kFormType, id);
            err = resource ? OSErr(noErr) : PseudoResError();
        }
    }
    if (err != noErr || !resource)
        return report(err != noErr ? err : OSErr(kResErrNotFound));
    // Both are looked up by form number, not by resource id.
    for (ResType type : { kCompiledLayoutType, kWindowPlaceType })
        if (Handle h = PseudoGet1Resource(type, int16_t(formNumber)))
            PseudoRemoveResource(h);
    // Written aside first: a failing write leaves the resource as it was.
    Handle written = TbHandleNew(0);
    if (!written || !Save(written)) {
        if (written)
            TbHandleDispose(written);
        return report(kFormOutOfMemory);
    }
    const int32_t size = TbHandleGetSize(written);
    // The resize can move the block, so the resource's data pointer is taken only afterwards, for
    // the copy.
    if (SetHandleSizeSilent(resource, size) != noErr) {
        TbHandleDispose(written);
        return report(kFormOutOfMemory);
    }
    if (size > 0)
        std::memcpy(*resource, *written, size_t(size));
    TbHandleDispose(written);
    // A resource must be marked as changed before the file is updated, or the update would pass
    // over the new contents.
    err = PseudoChangedResource(resource);
    if (err == noErr)
        err = PseudoUpdateResFile(fResourceFile);
    if (err != noErr)
        return report(err);
    // The form list is stored with the table: written at once like the form.
    const int32_t before = structureChanges;
    UpdateFormListEntry();
    if (structureChanges != before && TheDatabaseContext().open) {
        err = PseudoUpdateResFile(fResourceFile);
        if (err != noErr)
            return report(err);
    }
    // The methods of objects the stored form no longer holds go now; a method an
    // object of the form still names stays.
    fUndo.NotifyAll(kUndoEventSaved);
    {
        // Visits groups as well, since a method may belong to an object deep inside one. Example:
        // with methods 12 and 15 queued and an object still naming 12, only 15 is deleted.
        std::function<void(const LayoutObject*)> keep = [&](const LayoutObject* first) {
            for (const LayoutObject* o = first; o; o = o->GetNext()) {
                if (const int16_t m = o->GetMethodNumber())
                    deletedMethods.erase(std::remove(deletedMethods.begin(), deletedMethods.end(), m),
                                         deletedMethods.end());
                keep(o->GetFirstChild());
            }
        };
        for (const auto& page : fPages.pages)
            keep(page.first);
    }
    if (!deletedMethods.empty()) {
        FlushDeletedMethods();
        err = PseudoUpdateResFile(fResourceFile);
        if (err != noErr)
            return report(err);
    }
    // Reached only after every required write succeeded; a failure before this point leaves the
    // form marked as modified.
    modified = false;
    TbRect rect;
    // The window record begins with the window's rectangle, so its first bytes are the place to
    // store.
    std::memcpy(&rect, windowRecord, sizeof rect);
    SaveWindowRecord(rect);
    fUndo.MarkSaved();
    // The counter gathers changes since the last save, those of EditFormComment included, and
    // returns to zero once the stamp is touched.
    if (structureChanges > 0) {
        TouchStructureStamp();
        structureChanges = 0;
    }
    TheExplorerServices().RefreshExplorer();
    return true;
}

void LayoutEditor::LoadFormEntry()
{
    const DatabaseContext& c = TheDatabaseContext();
    // Tables count from 1 and the lists from 0, so table 3 uses formLists[2]. A form without a
    // table has no entry, and the editor's own copy then stays as it is.
    if (fTable <= 0 || size_t(fTable) > c.formLists.size())
        return;
    Handle list = c.formLists[size_t(fTable - 1)];
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        const uint8_t* e = FormListEntry(list, i);
        int16_t id;
        std::memcpy(&id, e + kFormEntryIdOffset, 2);
        if (uint16_t(id) == formNumber) {
            std::memcpy(entry, e, sizeof entry);
            return;
        }
    }
}

void LayoutEditor::UpdateFormListEntry()
{
    DatabaseContext& c = TheDatabaseContext();
    if (fTable <= 0 || size_t(fTable) > c.formLists.size())
        return;
    Handle list = c.formLists[size_t(fTable - 1)];
    const int16_t count = FormListCount(list);
    bool changed = false;
    for (int16_t i = 1; i <= count; ++i) {
        // Entries count from 1, so the first one lies directly behind the list's head.
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead + kFormListEntrySize * (i - 1);
        int16_t id;
        std::memcpy(&id, e + kFormEntryIdOffset, 2);
        if (uint16_t(id) != formNumber)
            continue;
        int16_t method;
        std::memcpy(&method, e + kFormEntryMethodOffset, 2);
        // The editor's copy of an entry it never read keeps the entry's own bytes.
        if (entry[0] != 0)
            std::memcpy(e, entry, kFormEntryAutoOrderOffset);
        // The id and method read from the list before the copy are put back, so an outdated copy
        // in the editor cannot change them.
        std::memcpy(e + kFormEntryIdOffset, &id, 2);
        std::memcpy(e + kFormEntryMethodOffset, &method, 2);
        // The stored flag means automatic order and is the reverse of customOrder.
        e[kFormEntryAutoOrderOffset] = customOrder ? 0 : 1;
        changed = true;
    }
    if (changed) {
        // Only marks the list as changed. SaveForm sees the raised counter and writes the file.
        PseudoChangedResource(list);
        ++structureChanges;
    }
}

bool LayoutEditor::SetFormName(ConstStringPtr name)
{
    // A Pascal string of at most 31 characters: a name of 40 is cut to its first 31. The rest of
    // the buffer is zero, so no stray bytes reach the entry.
    uint8_t wanted[32] = { std::min<uint8_t>(name[0], 31) };
    std::memcpy(wanted + 1, name + 1, wanted[0]);
    if (wanted[0] == 0)
        return false;
    // Two forms of one table under one name could no longer be told apart by name.
    if (fTable > 0 && !CheckFormName(int16_t(fTable), int16_t(formNumber), wanted)) {
        uint8_t text[256] = { 0 };
        GetIndexedString(text, 91, 114);
        AlertDialog(text);
        return false;
    }
    // A stored form is renamed in the structure at once: its list, its record and the
    // titles of its windows; a refusal there keeps the name it had. A user's form is
    // not the structure's, whatever its number.
    bool stored = false;
    const DatabaseContext& c = TheDatabaseContext();
    if (!userFormMode && fTable > 0 && size_t(fTable) <= c.formLists.size() && c.formLists[size_t(fTable - 1)]) {
        Handle list = c.formLists[size_t(fTable - 1)];
        for (int16_t i = 1; i <= FormListCount(list) && !stored; ++i) {
            int16_t id;
            std::memcpy(&id, FormListEntry(list, i) + kFormEntryIdOffset, 2);
            stored = uint16_t(id) == formNumber;
        }
    }
    if (stored) {
        uint8_t renamed[32];
        // RenameForm gets a buffer of its own, so the name stored in the entry below is the wanted
        // one whatever happens to that buffer.
        std::memcpy(renamed, wanted, sizeof renamed);
        if (!RenameForm(int16_t(fTable), int16_t(formNumber), renamed))
            return false;
    }
    // Comes last, so each refusal above leaves the old name in place.
    std::memcpy(entry, wanted, sizeof wanted);
    return true;
}

// The caller's buffer must hold 32 bytes, as the whole field is copied. Without a matching entry
// the buffer is left untouched and the result is false.
bool LayoutEditor::LoadFormName(StringPtr name)
{
    const DatabaseContext& c = TheDatabaseContext();
    if (fTable <= 0 || size_t(fTable) > c.formLists.size() || !c.formLists[size_t(fTable - 1)])
        return false;
    Handle list = c.formLists[size_t(fTable - 1)];
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        const uint8_t* e = FormListEntry(list, i);
        int16_t id;
        std::memcpy(&id, e + kFormEntryIdOffset, 2);
        if (uint16_t(id) != formNumber)
            continue;
        // A stored length over 31 is cut, so a bad entry cannot make the copy run past the name
        // field.
        const uint8_t length = std::min<uint8_t>(e[0], 31);
        std::memset(entry, 0, 32);
        entry[0] = length;
        std::memcpy(entry + 1, e + 1, length);
        std::memcpy(name, entry, 32);
        return true;
    }
    return false;
}

int32_t LayoutEditor::ReapplyStyleSheets()
{
    int32_t applied = 0;
    for (int16_t page = 0; page <= fPages.lastPage; ++page) {
        for (LayoutObjectIterator it(GetPageFirstObject(page), false, true, false); LayoutObject* o = it.Current();
             it.Advance()) {
            // Setting the number an object already has makes it take the sheet's settings again.
            // Objects with -1 have no style sheet and are passed over.
            if (auto* t = dynamic_cast<TextObject*>(o); t && t->fStyleSheet != -1) {
                t->SetStyleSheet(t->fStyleSheet);
                ++applied;
            } else if (auto* e = dynamic_cast<EditableObject*>(o); e && e->fStyleSheet != -1) {
                e->SetStyleSheet(e->fStyleSheet);
                ++applied;
            }
        }
    }
    if (applied > 0)
        InvalidateArea();
    return applied;
}

bool LayoutEditor::EditFormComment()
{
    if (formNumber == 0)
        return false;
    CommentRobot robot;
    if (!robot.CreateIfMissing(kFormCommentType, int16_t(formNumber)))
        return false;
    ReloadCommentEditorsOf(kFormCommentType, int16_t(formNumber));
    // Counted as a structure change, so the next successful SaveForm touches the structure's
    // stamp.
    ++structureChanges;
    return true;
}

// Deletion is put off, so that a form closed without saving keeps its methods. The queue is
// emptied by a successful save or by closing an unmodified form. Id 0 and ids already queued are
// ignored.
void LayoutEditor::QueueMethodDeletion(int16_t methodId)
{
    if (methodId != 0 && std::find(deletedMethods.begin(), deletedMethods.end(), methodId) == deletedMethods.end())
        deletedMethods.push_back(methodId);
}

void LayoutEditor::FlushDeletedMethods()
{
    for (int16_t id : deletedMethods) {
        // The window closes before the resource goes, so none stays open on a removed method.
        CloseMethodWindow(id);
        DeleteObjectMethod(id);
    }
    deletedMethods.clear();
}

// ---- The per-user window record

bool LayoutEditor::LoadWindowRecord(TbRect* rect)
{
    bool had = false;
    {
        ResFileScope scope(fResourceFile);
        Handle h = formNumber != 0 ? PseudoGet1Resource(WindowRecordType(), int16_t(formNumber)) : nullptr;
        // A record that is too short counts as none, which keeps the copy within the resource. Of
        // a longer one only the known part is read.
        had = h && *h && TbHandleGetSize(h) >= kWindowRecordSize;
        if (had)
            std::memcpy(windowRecord, *h, kWindowRecordSize);
    }
    if (had)
        std::memcpy(rect, windowRecord, sizeof *rect);
    else
        *rect = TbRect { 20, 20, 20, 20 };
    // The window's place is what the next save writes back.
    std::memcpy(windowRecord, rect, sizeof *rect);
    // Only the caller's rectangle grows to the minimum size; windowRecord keeps the place as
    // stored. The default with 20 on all four sides is empty, so here it becomes a window of
    // exactly the minimum size.
    if (rect->right < rect->left + kMinFormWindowWidth)
        rect->right = int16_t(rect->left + kMinFormWindowWidth);
    const int16_t height = userFormMode ? kMinUserFormWindowHeight : kMinFormWindowHeight;
    if (rect->bottom < rect->top + height)
        rect->bottom = int16_t(rect->top + height);
    return had;
}

bool LayoutEditor::SaveWindowRecord(const TbRect& rect)
{
    if (formNumber == 0)
        return false;
    std::memcpy(windowRecord, &rect, sizeof rect);
    // The mark has to be in the record before it is written below.
    Put16(windowRecord + 30, kWindowRecordMark);
    ResFileScope scope(fResourceFile);
    // Stored under the current user's type and the form number, so each user has a separate window
    // place for the same form.
    const OSErr err = PseudoWriteResource(windowRecord, kWindowRecordSize, WindowRecordType(), int16_t(formNumber), 0);
    // The last two of the seven settings.
    Put16(windowRecord + 20, int16_t(fProperties.userEditableId != 0 ? 1 : 0));
    Put16(windowRecord + 22, 0);
    return err == noErr;
}
