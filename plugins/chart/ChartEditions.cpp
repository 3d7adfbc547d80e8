/*
 * Keeps a document's published editions as a singly linked chain of handle records starting at
 * doc.editions, each record owning a handle list that names its member objects. Publishing builds
 * a record and its list, appends the record to the chain and announces it through the numbered
 * edition calls; if the announcement fails, the record is taken out again. Other passes walk the
 * chain to register, announce, search or trim the editions, and each walk stops at the first link
 * that does not resolve to a record. Objects that carry link data are handled separately, by
 * recursing through an object list and its groups. The two dialogs at the end let the user pick a
 * named object or edition, or type a name for a new one.
 */
#include "plugins/chart/ChartEditions.h"

#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjectDrawing.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartTextObjects.h"
#include "plugins/chart/ChartUtilities.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The size test guarantees the fixed part and the name's length byte, so callers may read those
// fields after a null check. The result points into the handle's block, so it must be fetched
// again after anything that can resize or move that block.
ChartEdition* EditionOf(Handle record)
{
    return ChartIsValidHandle(record) && TbHandleGetSize(record) >= kChartEditionFixed + 1
               ? reinterpret_cast<ChartEdition*>(*record)
               : nullptr;
}

// Compares length-prefixed names: unequal lengths fail at once, then the characters are compared
// with case folded, so "Sales" and "SALES" are the same name.
bool SameName(const uint8_t* a, const uint8_t* b)
{
    if (a[0] != b[0])
        return false;
    for (uint8_t i = 1; i <= a[0]; ++i)
        if (ChartFoldCase(a[i]) != ChartFoldCase(b[i]))
            return false;
    return true;
}

// What the services are handed: the record, the document's file, its sources.
struct EditionRequest {
    Handle record;
    int16_t h, v;
    const char* path;
    std::vector<std::pair<int16_t, int16_t>> sources;
};

} // namespace

// The block holds the fixed part, one length byte and the clamped number of characters. Zeroing it
// leaves the record with an empty name, no members and no successor, so it can be chained or
// disposed of at once. On failure *record is null.
int16_t ChartNewEdition(int16_t length, Handle* record)
{
    length = std::clamp<int16_t>(length, 0, 31);
    *record = ChartNewHandle(kChartEditionFixed + 1 + length);
    if (*record == nullptr)
        return -108;
    std::memset(**record, 0, size_t(kChartEditionFixed + 1 + length));
    EditionOf(*record)->format = kChartEditionPicture;
    return 0;
}

// Cuts the name to 31 characters and fits the block to it. The size is read back because a failed
// resize would leave too little room for the copy; in that case the old name stays.
void ChartSetEditionName(Handle record, const uint8_t* name)
{
    const uint8_t n = std::min<uint8_t>(name[0], 31);
    ChartSetHandleSize(record, kChartEditionFixed + 1 + n);
    if (TbHandleGetSize(record) != kChartEditionFixed + 1 + n)
        return;
    if (ChartEdition* e = EditionOf(record)) {
        e->name[0] = n;
        std::memcpy(e->name + 1, name + 1, n);
    }
}

// Packs the key that ChartFindEdition takes: four bytes of format as they lie in memory, then the
// name with its length byte at offset 4. An invalid record gives all zeros.
void ChartEditionInfo(Handle record, uint8_t* info)
{
    std::memset(info, 0, kChartEditionInfoSize);
    const ChartEdition* e = EditionOf(record);
    if (e == nullptr)
        return;
    std::memcpy(info, &e->format, 4);
    std::memcpy(info + 4, e->name, size_t(e->name[0]) + 1);
}

// Appends, so the chain keeps the order of publishing. The record must not be in the chain
// already: its next would be cleared, the walk would end there, and the record would be linked to
// itself.
void ChartAddEdition(ChartDocument& doc, Handle record)
{
    if (EditionOf(record) == nullptr)
        return;
    EditionOf(record)->next = 0;
    // link is the address of the field to write, either doc.editions or the last record's next, so
    // an empty chain needs no case of its own.
    int32_t* link = &doc.editions;
    for (int rounds = 0; *link != 0 && rounds < 32767; ++rounds) {
        ChartEdition* e = EditionOf(ChartHandleOf(*link));
        if (e == nullptr)
            break;
        link = &e->next;
    }
    *link = ChartHandleValue(record);
}

// Frees the record and its member list, while the objects named in the list are left alone. A
// record that is not found in the chain is not freed.
void ChartRemoveEdition(ChartDocument& doc, Handle record)
{
    int32_t* link = &doc.editions;
    for (int rounds = 0; *link != 0 && rounds < 32767; ++rounds) {
        ChartEdition* e = EditionOf(ChartHandleOf(*link));
        if (e == nullptr)
            return;
        if (ChartHandleOf(*link) == record) {
            *link = e->next;
            // The list goes first because its handle is read through e, which points into the
            // record freed next.
            ChartDisposeHandle(ChartHandleOf(e->members));
            ChartDisposeHandle(record);
            return;
        }
        link = &e->next;
    }
}

void ChartDisposeEditions(ChartDocument& doc)
{
    while (doc.editions != 0) {
        Handle first = ChartHandleOf(doc.editions);
        // ChartRemoveEdition returns without unlinking anything when the head is unreadable, so
        // without this test the loop would never end.
        if (EditionOf(first) == nullptr) {
            doc.editions = 0;
            return;
        }
        ChartRemoveEdition(doc, first);
    }
}

int16_t ChartEditionCount(const ChartDocument& doc)
{
    int16_t n = 0;
    // n is also the guard against a chain that loops back on itself: the walk ends at 32767, the
    // largest value the result can hold.
    for (int32_t h = doc.editions; h != 0 && n < 32767; ++n) {
        const ChartEdition* e = EditionOf(ChartHandleOf(h));
        if (e == nullptr)
            break;
        h = e->next;
    }
    return n;
}

// The format must match exactly, the name only apart from case. The first match in chain order
// wins.
Handle ChartFindEdition(const ChartDocument& doc, const uint8_t* info)
{
    uint32_t format = 0;
    std::memcpy(&format, info, 4);
    int rounds = 0;
    for (int32_t h = doc.editions; h != 0 && rounds < 32767; ++rounds) {
        const ChartEdition* e = EditionOf(ChartHandleOf(h));
        if (e == nullptr)
            break;
        if (e->format == format && SameName(e->name, info + 4))
            return ChartHandleOf(h);
        h = e->next;
    }
    return nullptr;
}

int16_t ChartAnnounceEdition(ChartDocument& doc, int16_t h, int16_t v, const char* path, Handle record)
{
    const ChartEdition* e = EditionOf(record);
    if (e == nullptr)
        return kChartErrNoEdition;
    EditionRequest request { record, h, v, path, {} };
    // The sources are collected afresh from the members at each announcement, so a changed member
    // list is reflected without further bookkeeping.
    ChartCollectSources(ChartHandleOf(e->members), &request.sources);
    (void)doc;
    return ChartEditionCall1(&request);
}

// One failure does not stop the others: every record reached is announced, and the first error met
// is returned.
int16_t ChartAnnounceAllEditions(ChartDocument& doc, const char* path)
{
    int16_t first = 0;
    int rounds = 0;
    for (int32_t h = doc.editions; h != 0 && rounds < 32767; ++rounds) {
        const ChartEdition* e = EditionOf(ChartHandleOf(h));
        if (e == nullptr)
            break;
        const int16_t error = ChartAnnounceEdition(doc, -32000, 0, path, ChartHandleOf(h));
        if (first == 0)
            first = error;
        h = e->next;
    }
    return first;
}

int16_t ChartRegisterEditions(ChartDocument& doc)
{
    int16_t first = 0;
    int rounds = 0;
    for (int32_t h = doc.editions; h != 0 && rounds < 32767; ++rounds) {
        const ChartEdition* e = EditionOf(ChartHandleOf(h));
        if (e == nullptr)
            break;
        EditionRequest request { ChartHandleOf(h), 0, 0, nullptr, {} };
        const int16_t error = ChartEditionCall2(&request);
        if (first == 0)
            first = error;
        h = e->next;
    }
    return first;
}

// Groups are entered but not registered themselves; an object with no link data counts as success.
// The first error is kept, also one from inside a group, and the remaining objects are still
// tried.
int16_t ChartRegisterSubscriptions(ChartDocument& doc, Handle objects)
{
    int16_t first = 0;
    for (int16_t i = 1; i <= ChartHandleListCount(objects); ++i) {
        Handle object = ChartHandleListEntry(objects, i);
        const ChartObject* o = ChartObjectOf(object);
        if (o == nullptr)
            continue;
        int16_t error = 0;
        if (o->kind == kChartObjGroup)
            error = ChartRegisterSubscriptions(doc, ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members));
        else if (o->linkLength != 0)
            error = ChartEditionCall3(object);
        if (first == 0)
            first = error;
    }
    return first;
}

void ChartUpdateSubscribers(ChartDocument& doc, Handle objects)
{
    for (int16_t i = 1; i <= ChartHandleListCount(objects); ++i) {
        Handle object = ChartHandleListEntry(objects, i);
        const ChartObject* o = ChartObjectOf(object);
        if (o == nullptr)
            continue;
        if (o->kind == kChartObjGroup) {
            ChartUpdateSubscribers(doc, ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members));
        } else if (const int16_t error = o->linkLength != 0 ? ChartEditionCall4(object) : int16_t(0);
                   error != 0 && error != kChartEditionsUnavailable) {
            // The edition cannot be had: the object keeps what it shows, unlinked.
            // Without any edition services nothing was asked, and the link (which
            // is also the object's name) stays.
            ChartObjectOf(object)->linkLength = 0;
            // With linkLength at 0 the object is passed over by later subscription passes and no
            // longer appears among the named objects.
            ChartSetChangedFlag(doc, true, object);
        }
    }
}

// Takes objects flagged as deleted, and entries that no longer resolve to an object, out of each
// edition's list. An edition that loses its last member keeps its record, with an empty list.
void ChartDropDeletedMembers(ChartDocument& doc)
{
    int rounds = 0;
    for (int32_t h = doc.editions; h != 0 && rounds < 32767; ++rounds) {
        ChartEdition* e = EditionOf(ChartHandleOf(h));
        if (e == nullptr)
            break;
        Handle members = ChartHandleOf(e->members);
        std::vector<Handle> keep;
        for (int16_t i = 1; i <= ChartHandleListCount(members); ++i) {
            Handle m = ChartHandleListEntry(members, i);
            const ChartObject* o = ChartObjectOf(m);
            if (o != nullptr && (o->flags & kChartFlagDeleted) == 0)
                keep.push_back(m);
        }
        // Equal counts mean nothing was dropped, so the edition is neither marked nor announced.
        // For members A, B, C with B deleted, keep holds 2 of 3: the list shrinks to 2 and is
        // rewritten as A, C. The survivors are gathered beforehand because shrinking cuts off the
        // tail.
        if (members != nullptr && int32_t(keep.size()) != ChartHandleListCount(members) &&
            ChartResizeHandleList(members, int32_t(keep.size())) == 0) {
            for (size_t i = 0; i < keep.size(); ++i)
                ChartSetHandleListEntry(members, int16_t(i + 1), keep[i]);
            e->changed = 1;
            ChartAnnounceEdition(doc, -32000, 0, nullptr, ChartHandleOf(h));
        }
        h = e->next;
    }
}

// The callback edits a copy of each list and may change its length; returning true asks for it to
// be written back. When the resize fails the entries are not written and the record is not marked.
// Nothing is announced here.
void ChartRewriteEditionLists(ChartDocument& doc, const std::function<bool(std::vector<Handle>& members)>& rewrite)
{
    int rounds = 0;
    for (int32_t h = doc.editions; h != 0 && rounds < 32767; ++rounds) {
        ChartEdition* e = EditionOf(ChartHandleOf(h));
        if (e == nullptr)
            break;
        // Read before the callback and the resize, since e may no longer point at the record
        // afterwards; the record is looked up again below for the same reason.
        const int32_t next = e->next;
        Handle members = ChartHandleOf(e->members);
        std::vector<Handle> entries;
        for (int16_t i = 1; i <= ChartHandleListCount(members); ++i)
            entries.push_back(ChartHandleListEntry(members, i));
        if (members != nullptr && rewrite(entries) && ChartResizeHandleList(members, int32_t(entries.size())) == 0) {
            for (size_t i = 0; i < entries.size(); ++i)
                ChartSetHandleListEntry(members, int16_t(i + 1), entries[i]);
            if (ChartEdition* again = EditionOf(ChartHandleOf(h)))
                again->changed = 1;
        }
        h = next;
    }
}

// Refuses an empty name or an empty selection before allocating anything. On any error the
// document's chain is left without the new record.
int16_t ChartPublishObjects(ChartDocument& doc, const std::vector<Handle>& objects, const uint8_t* name)
{
    if (name[0] == 0)
        return kChartErrNoEdition;
    if (objects.empty())
        return kChartErrNothingSelected;
    Handle record = nullptr;
    if (const int16_t error = ChartNewEdition(name[0], &record); error != 0)
        return error;
    // ChartNewEdition applied the same limit of 31, so the block already has the right size: a
    // name of 200 characters gives 31 in both places.
    ChartSetEditionName(record, name);
    Handle members = nullptr;
    if (ChartNewHandleList(int32_t(objects.size()), &members) != 0) {
        // The record is not in the chain yet, so it is disposed of directly. Once added,
        // ChartRemoveEdition frees it together with its list.
        ChartDisposeHandle(record);
        return -108;
    }
    for (size_t i = 0; i < objects.size(); ++i)
        ChartSetHandleListEntry(members, int16_t(i + 1), objects[i]);
    EditionOf(record)->members = ChartHandleValue(members);
    ChartAddEdition(doc, record);
    const int16_t error = ChartAnnounceEdition(doc, -32000, 0, doc.filePath, record);
    if (error != 0)
        ChartRemoveEdition(doc, record);
    return error;
}

namespace {

void AddNamed(Handle list, std::vector<ChartNameChoice>* out)
{
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
        Handle h = ChartHandleListEntry(list, i);
        const ChartObject* o = ChartObjectOf(h);
        if (o == nullptr)
            continue;
        // The link data follows the part of the record sized by the object's kind: 8 bytes, then
        // the name with its length byte, hence at least 9. The handle's size is checked too, so
        // that the stated length cannot lead past the block.
        if (o->linkLength >= 9 && TbHandleGetSize(h) >= ChartObjectKindSize(o->kind) + o->linkLength) {
            const auto* link = reinterpret_cast<const uint8_t*>(*h) + ChartObjectKindSize(o->kind) + 8;
            ChartNameChoice c;
            c.id = o->id;
            // The stored length is limited by the link data and by 31. With linkLength 14 there is
            // room for 14 - 9 = 5 characters, so a length byte of 20 yields 5.
            c.name[0] = std::min<uint8_t>(std::min<uint8_t>(link[0], uint8_t(o->linkLength - 9)), 31);
            std::memcpy(c.name + 1, link + 1, c.name[0]);
            // Names are listed once, apart from case; the first object found supplies the id. A
            // group comes before its members.
            const bool listed = std::any_of(out->begin(), out->end(), [&](const ChartNameChoice& d) { return SameName(d.name, c.name); });
            if (c.name[0] > 0 && !listed)
                out->push_back(c);
        }
        if (o->kind == kChartObjGroup)
            AddNamed(ChartHandleOf(ChartObjectAs<ChartGroupObject>(h)->members), out);
    }
}

} // namespace

std::vector<ChartNameChoice> ChartNamedObjectChoices(const ChartDocument& doc)
{
    std::vector<ChartNameChoice> out;
    AddNamed(ChartHandleOf(doc.objects), &out);
    return out;
}

// One choice for each record in chain order, with its reference as the id; equal names are not
// merged.
std::vector<ChartNameChoice> ChartEditionChoices(const ChartDocument& doc)
{
    std::vector<ChartNameChoice> out;
    int rounds = 0;
    for (int32_t h = doc.editions; h != 0 && rounds < 32767; ++rounds) {
        const ChartEdition* e = EditionOf(ChartHandleOf(h));
        if (e == nullptr)
            break;
        ChartNameChoice c;
        c.id = e->reference;
        std::memcpy(c.name, e->name, size_t(std::min<uint8_t>(e->name[0], 31)) + 1);
        out.push_back(c);
        h = e->next;
    }
    return out;
}

// titleItem selects the title string and also the list: 1 offers the named objects, any other
// value the editions. *chosen is written only when the result is true.
bool ChartChooseNameDialog(ChartDocument& doc, int16_t titleItem, ChartNameChoice* chosen)
{
    const std::vector<ChartNameChoice> choices = titleItem == 1 ? ChartNamedObjectChoices(doc) : ChartEditionChoices(doc);
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    uint8_t title[256] = {};
    TbStringListGetItem(title, kChartDialogTitles, titleItem);
    d.SetText("vTitle", title);
    ChartHostClearDialogArray(d.Context(), "vList");
    ChartHostClearDialogArray(d.Context(), "vTyp");
    for (size_t i = 0; i < choices.size(); ++i) {
        // The identifier as four characters, most significant first.
        const uint32_t id = uint32_t(choices[i].id);
        // The leading 4 is the length byte; an id of hex 41424344 becomes the text "ABCD".
        const uint8_t typ[5] = { 4, uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id) };
        ChartHostSetArrayItemText(d.Context(), "vList", int32_t(i + 1), choices[i].name);
        ChartHostSetArrayItemText(d.Context(), "vTyp", int32_t(i + 1), typ);
    }
    // Rows count from 1, so 0 means that nothing is selected, which is why the OK button starts
    // disabled.
    d.SetLong("vList", 0);
    if (!d.Open("ct_HLChoose", titleItem))
        return false;
    d.BeginUpdate();
    d.EnableObject("vOK", false);
    d.EndUpdate();
    d.React([&](const uint8_t* object, int32_t event) {
        if (event != kChartFormClick || !d.Is(object, "vList"))
            return;
        d.BeginUpdate();
        const int32_t at = d.Long("vList");
        d.EnableObject("vOK", at >= 1 && size_t(at) <= choices.size());
        d.EndUpdate();
    });
    d.Run();
    const int32_t at = d.Accepted() ? d.Long("vList") : 0;
    // The row is checked again after the dialog, as it may have been accepted with none selected;
    // a cancelled dialog arrives here as 0. Row 1 is choices[0].
    if (at < 1 || size_t(at) > choices.size())
        return false;
    *chosen = choices[size_t(at - 1)];
    return true;
}

// name needs room for 32 bytes. It is emptied first, so it is an empty string whenever the result
// is false, including when the user accepts without typing; longer entries are cut to 31
// characters.
bool ChartAskEditionName(ChartDocument&, uint8_t* name)
{
    name[0] = 0;
    ChartFormDialog d;
    if (!d.Begin())
        return false;
    // The entry starts empty; the context needs the variable to hand back what is typed.
    const uint8_t empty[1] = { 0 };
    d.SetText("vName", empty);
    if (!d.Open("ct_HLPublish", 25))
        return false;
    d.Run();
    if (!d.Accepted())
        return false;
    uint8_t typed[256] = {};
    d.Text("vName", typed);
    const uint8_t n = std::min<uint8_t>(typed[0], 31);
    name[0] = n;
    std::memcpy(name + 1, typed + 1, n);
    return n > 0;
}
