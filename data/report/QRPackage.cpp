/*
 * Answers the plug-in calls of the report package and keeps track of its areas. Entry creates the
 * one package on an initialise selector and passes each message to HandleMessage, which treats
 * negative selectors as lifecycle messages and the rest as area events. Areas are named by
 * reference numbers, which FindArea turns back into objects, and TrackFocus decides which area
 * hears of gained or lost focus. In design mode a short-lived placeholder draws the object and
 * handles its stored properties. Preferences are a resource file refreshed from the program's own
 * resources by version.
 */
#include "data/report/QRPackage.h"

#include "data/report/QRArea.h"
#include "app/GlobalInit.h"
#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "framework/files/VMacResFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPainter.h"
#include "framework/text/IndexedStrings.h"
#include "host/Folders.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// The single package: Ensure sets it, and the package's destructor clears it, so Entry can create
// a new one after a release.
CQuickReportPackage* gPackage = nullptr;


constexpr ResType kPrefsListType = MakeOSType('X', 'P', 'R', 'F');
constexpr ResType kPackageType = MakeOSType('9', 'B', 'N', 'X');

std::string PName(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void ToPName(const std::string& s, uint8_t out[256])
{
    // A Pascal string holds at most 255 bytes after its length byte, so a longer name is cut.
    out[0] = uint8_t(std::min<size_t>(s.size(), 255));
    std::memcpy(out + 1, s.data(), out[0]);
}

// A copy of a resource of the program's files.
struct HeldResource {
    ResType type;
    int16_t id;
    std::string name;
    std::vector<uint8_t> bytes;
};

bool Hold(Handle h, HeldResource& out)
{
    if (!h)
        return false;
    uint8_t name[256] = {};
    TbResourceGetInfo(h, &out.id, &out.type, name);
    out.name = PName(name);
    // The data is loaded before its size is taken and the bytes are read through the handle, since
    // a resource handle may still be empty. The copy then no longer depends on the resource or its
    // file.
    TbResourceLoad(h);
    const int32_t size = TbHandleGetSize(h);
    out.bytes.assign(*h, *h + std::max(size, int32_t(0)));
    return true;
}

Handle NewHandleOf(const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h && !bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// The version of an 'XPRF' (0 when it is too short to hold one).
uint32_t PrefsVersion(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 4 ? TbReadBE32(bytes.data()) : 0;
}

} // namespace

// ---- the generic package

V7Q_Package::~V7Q_Package()
{
    if (fPreferences >= 0)
        TbResFileClose(fPreferences);
}

void V7Q_Package::OnMessage(int32_t selector)
{
    switch (selector) {
    case -220:
    case -2: OnRelease(); break;
    case -202: --fCounter; break;
    case -201: ++fCounter; break;
    default: break;
    }
}

void V7Q_Package::HandleMessage(int32_t selector, void* block)
{
    // The current resource file is shared by the whole process, so it is switched to the package's
    // file for the message and put back afterwards.
    const int16_t saved = TbResFileGetCurrent();
    if (fResources >= 0)
        TbResFileSetCurrent(fResources);
    if (selector < 0) {
        // Preferences are loaded before OnMessage, so a subclass handling the initialise message
        // already finds them open.
        if (selector == -1 || selector == -200)
            LoadPreferences(HostSettingsFolder());
        // A selector of zero or more needs an event block; with a null block nothing is done.
        OnMessage(selector);
    } else if (block != nullptr) {
        HandleAreaEvent(selector, *static_cast<QRAreaEvent*>(block));
    }
    TbResFileSetCurrent(saved);
}

void V7Q_Package::LoadPreferences(const std::string& folder)
{
    if (fPreferences >= 0) {
        // A repeated initialise closes the earlier preferences file first, so no more than one is
        // open for the package.
        TbResFileClose(fPreferences);
        fPreferences = -1;
    }
    if (folder.empty() || fName.empty())
        return;
    // What the program's files hold, read before the preferences file joins the chain.
    uint8_t name[256];
    ToPName(fName, name);
    HeldResource list;
    const bool hasList = Hold(TbResourceGetByName(kPrefsListType, name), list);
    std::vector<HeldResource> copies;
    struct Range {
        ResType type;
        int16_t first, last;
    };
    std::vector<Range> ranges;
    if (hasList && list.bytes.size() >= 6) {
        // The list is big-endian: a 4-byte version, a 2-byte count, then 14-byte entries with the
        // type at offset 6 and the first and last id at 10 and 12. The loop also stops where the
        // bytes run out: with a count of 3 but 34 bytes, only 2 entries are read, as 6 + 28 = 34.
        const int16_t count = int16_t(TbReadBE16(list.bytes.data() + 4));
        for (int16_t i = 0; i < count && list.bytes.size() >= size_t(6 + 14 * (i + 1)); ++i) {
            const uint8_t* e = list.bytes.data() + 6 + 14 * i;
            Range r { TbReadBE32(e + 6), int16_t(TbReadBE16(e + 10)), int16_t(TbReadBE16(e + 12)) };
            ranges.push_back(r);
            // A first id of -1 stands for all resources of the type, whatever the last id says.
            if (r.first == -1) {
                for (int16_t k = 1; k <= TbResourceCount(r.type); ++k) {
                    HeldResource held;
                    if (Hold(TbResourceGetIndexed(r.type, k), held))
                        copies.push_back(std::move(held));
                }
            } else {
                // The counter is 32 bits wide so that a range ending at 32767 ends; a 16-bit
                // counter could never pass that value. Ids that do not exist are skipped by Hold.
                for (int32_t id = r.first; id <= r.last; ++id) {
                    HeldResource held;
                    if (Hold(TbResourceGet(r.type, int16_t(id)), held))
                        copies.push_back(std::move(held));
                }
            }
        }
    }

    const std::string path = folder + "/" + fName + " Prefs";
    std::error_code error;
    // Errors here are not reported by themselves; if the folder or file could not be made, the
    // open below fails and the package goes on without preferences.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::exists(path, error))
        TbResFileCreateByName(path);
    const int16_t saved = TbResFileGetCurrent();
    const int16_t file = TbResFileOpenByName(path, kTbResPermReadWrite);
    if (file < 0) {
        TbResFileSetCurrent(saved);
        return;
    }
    fPreferences = file;
    // Without a list in the program there is nothing to copy, but the file stays open as
    // fPreferences.
    if (!hasList) {
        TbResFileSetCurrent(saved);
        return;
    }
    TbResFileSetCurrent(file);
    Handle own = TbResourceGetByNameFromCurrentFile(kPrefsListType, name);
    HeldResource ownList;
    // A file whose list is at least as new as the program's keeps its contents, changes by the
    // user included. With program version 3, a file at 3 or 4 is left alone and one at 2 is
    // rebuilt.
    if (own && Hold(own, ownList) && PrefsVersion(ownList.bytes) >= PrefsVersion(list.bytes)) {
        TbResFileSetCurrent(saved);
        return;
    }
    // Removing a resource from its file does not free its memory, so the handle is disposed of as
    // well. Null is allowed, because the ranges may name ids the file lacks.
    auto removeFromFile = [](Handle h) {
        if (!h)
            return;
        TbResourceRemove(h);
        TbHandleDispose(h);
    };
    // The old list goes first, so the file never holds two lists under the same name; own is null
    // when the file is new.
    removeFromFile(own);
    if (Handle h = NewHandleOf(list.bytes))
        TbResourceAdd(h, kPrefsListType, -1, name);
    for (const Range& r : ranges) {
        if (r.first == -1) {
            // Each removal moves the next resource up to index 1, so asking for index 1 until none
            // is left empties the type. The lookups are limited to the current file, which keeps
            // the program's own resources out of the removal.
            while (Handle h = TbResourceGetIndexedFromCurrentFile(r.type, 1))
                removeFromFile(h);
        } else {
            for (int32_t id = r.first; id <= r.last; ++id)
                removeFromFile(TbResourceGetFromCurrentFile(r.type, int16_t(id)));
        }
    }
    // The copies are added only after the old ranges are gone, so an id is not present twice. An
    // added handle belongs to the resource file and must not be disposed of here.
    for (const HeldResource& c : copies) {
        uint8_t n[256];
        ToPName(c.name, n);
        if (Handle h = NewHandleOf(c.bytes))
            TbResourceAdd(h, c.type, c.id, n);
    }
    // Writes the changes out while the file is known to be open, before the previous current file
    // is restored.
    TbResFileUpdate(file);
    TbResFileSetCurrent(saved);
}

// Updates the focus for an event and then delivers the event to its area. With A focused, code 1
// for B sends 22 to A, 21 to B and then 1 to B, so an area hears that it has focus before the
// event that gave it. Events for a null or unlisted area are dropped.
void V7Q_Package::TrackFocus(CQR_BuilderPlugin* area, QRAreaEvent& event)
{
    if (fFocused && !IsLiveArea(fFocused))
        fFocused = nullptr;
    if (!area || !IsLiveArea(area))
        return;
    auto loseFocus = [this](CQR_BuilderPlugin* other) {
        QRAreaEvent lost;
        lost.code = 22;
        DeliverEvent(*other, lost);
    };
    switch (event.code) {
    case 1:
        if (fFocused && fFocused != area)
            loseFocus(fFocused);
        // An area that already has the focus gets no second 21, just the event itself.
        if (fFocused != area) {
            fFocused = area;
            QRAreaEvent gained;
            gained.code = 21;
            DeliverEvent(*area, gained);
        }
        break;
    case 21:
        if (fFocused && fFocused != area)
            loseFocus(fFocused);
        // Event data of 1 leaves fFocused as it is, for code 21 here and for code 22 below.
        if (event.data != 1)
            fFocused = area;
        break;
    case 22:
        if (event.data != 1)
            fFocused = nullptr;
        break;
    case 71:
        // The focused area hears 22 before the 71 itself, which is delivered after the switch; an
        // area without focus gets 71 alone.
        if (fFocused == area) {
            loseFocus(area);
            fFocused = nullptr;
        }
        break;
    case 84:
        // A drag over the area: only the builder's own flavour is taken.
        event.answer = event.hasDrag ? 20299 : 20047;
        break;
    default: break;
    }
    // Code 84 is settled by the answer above and does not reach the area. The area is looked up
    // again here because the focus events before it were delivered in between.
    if (event.code != 84 && IsLiveArea(area))
        DeliverEvent(*area, event);
    if (fFocused && !IsLiveArea(fFocused))
        fFocused = nullptr;
}

// ---- the report package

CQuickReportPackage::CQuickReportPackage()
{
    fResourceId = kReportPackageResource;
    // This file stays in use when the package resource is not found.
    fResources = TbResFileGetCurrent();
    Handle h = TbResourceGet(kPackageType, kReportPackageResource);
    if (h) {
        // The program's application file when it is open (the user's overlay and the
        // extensions are searched from it), else the file that holds the package.
        fResources = ApplicationResFileRef() >= 0 ? ApplicationResFileRef() : TbResourceHomeFile(h);
        uint8_t name[256] = {};
        int16_t id = 0;
        ResType type = 0;
        TbResourceGetInfo(h, &id, &type, name);
        fName = PName(name);
    }
    // LoadPreferences finds its list and names its file by this name and does nothing when it is
    // empty, so a fallback is needed.
    if (fName.empty())
        fName = "7Q Quick Report";
}

CQuickReportPackage::~CQuickReportPackage()
{
    // Areas a method or a form's event made and never deleted go with the package;
    // the dialogs' areas are their dialogs'.
    std::vector<CQR_BuilderPlugin*> offscreen;
    // The areas are gathered first and deleted in a second loop, because RemoveArea erases from
    // fAreas and would invalidate this iteration.
    for (uint32_t id : fAreas)
        if (CQR_BuilderPlugin* a = fIds.Lookup(id);
            a && (a->IsOffscreen() || std::find(fOwned.begin(), fOwned.end(), id) != fOwned.end()))
            offscreen.push_back(a);
    for (CQR_BuilderPlugin* a : offscreen)
        delete a;
    // Cleared after the areas are deleted, so FindArea still works while they go. The comparison
    // keeps a package that is not the current one from clearing the pointer.
    if (gPackage == this)
        gPackage = nullptr;
}

CQuickReportPackage* CQuickReportPackage::Current() { return gPackage; }

CQuickReportPackage& CQuickReportPackage::Ensure()
{
    if (!gPackage)
        gPackage = new CQuickReportPackage;
    return *gPackage;
}

// The slot is the caller's memory of whether the package runs: 0 before, 1 after. For a slot of 0
// and selector -1, the package is made, the slot becomes 1, and the same call goes on to
// HandleMessage, which loads the preferences. Other selectors do nothing while the slot is 0.
void CQuickReportPackage::Entry(int32_t selector, void* params, int32_t* slot, int32_t* result)
{
    if (result)
        *result = 0;
    const bool initialise = selector == -1 || selector == -200;
    if (initialise && (slot == nullptr || *slot == 0)) {
        CQuickReportPackage& package = Ensure();
        package.Initialise();
        if (slot)
            *slot = 1;
    }
    if (gPackage && slot && *slot != 0)
        gPackage->HandleMessage(selector, params);
    // The message was handled above, so OnRelease has run before the package is deleted. The
    // destructor resets gPackage, and the zeroed slot lets a later initialise start afresh.
    if ((selector == -2 || selector == -220) && slot && *slot != 0) {
        delete gPackage;
        *slot = 0;
    }
}

CQR_BuilderPlugin* CQuickReportPackage::FindArea(uint32_t reference)
{
    if (!gPackage || reference == 0)
        return nullptr;
    CQR_BuilderPlugin* area = gPackage->fIds.Lookup(reference);
    // A reference counts only when it is both registered and in fAreas; 0 means no area.
    if (!area || std::find(gPackage->fAreas.begin(), gPackage->fAreas.end(), reference) == gPackage->fAreas.end())
        return nullptr;
    return area;
}

uint32_t CQuickReportPackage::AddArea(CQR_BuilderPlugin* area)
{
    const uint32_t id = fIds.Register(area);
    // A reference of 0 is not listed, in line with FindArea, which takes 0 as no area.
    if (id != 0)
        fAreas.push_back(id);
    return id;
}

CQR_BuilderPlugin* CQuickReportPackage::CreateArea(const QRAreaEvent& event)
{
    // The event gives edges, the area takes a size: left 10 and right 110 make a width of 100.
    const QRAreaRect rect { event.left, event.top, event.right - event.left, event.bottom - event.top };
    auto* area = new CQR_BuilderPlugin(false, event.table, rect);
    // Marks the area as one the package made, so the destructor deletes it even when it is not
    // offscreen.
    fOwned.push_back(area->Reference());
    return area;
}

V7Q_DesignPlugIn* CQuickReportPackage::CreatePlaceholder(int32_t kind, const QRAreaEvent& event)
{
    // Only kind 1 has a placeholder; the caller must accept null and owns the result.
    if (kind != 1 || !event.design)
        return nullptr;
    const QRDesignEvent& d = *event.design;
    return new CQR_BuilderDP(d.top, d.left, d.bottom, d.right, event.table, event.objectName);
}

void CQuickReportPackage::RemoveArea(CQR_BuilderPlugin* area, uint32_t reference)
{
    // Focus is dropped first, while the area is still registered, and the reference is retired
    // last, once neither list holds it.
    ForgetFocus(area);
    fOwned.erase(std::remove(fOwned.begin(), fOwned.end(), reference), fOwned.end());
    fAreas.erase(std::remove(fAreas.begin(), fAreas.end(), reference), fAreas.end());
    fIds.Retire(reference);
}

bool CQuickReportPackage::IsLiveArea(const CQR_BuilderPlugin* area) const
{
    // The reference must lead back to this very object, not merely to some listed area.
    return area && FindArea(area->Reference()) == area;
}

void CQuickReportPackage::WarnOpenAreas()
{
    if (fAreas.empty())
        return;
    // Counted even when the text is missing and no dialog appears.
    ++fWarnings;
    uint8_t text[256] = {};
    GetIndexedString(text, kReportPackageTexts, 4);
    if (text[0] != 0)
        AlertDialog(text);
}

void CQuickReportPackage::TrackFocus(CQR_BuilderPlugin* area, QRAreaEvent& event)
{
    // Tab and enter close an open cell editor and are used up by it.
    if (area && IsLiveArea(area) && (event.code == 3 || event.code == 5) && (event.data == 9 || event.data == 3)
        && area->View() && area->View()->CloseCellEditor())
        return;
    V7Q_Package::TrackFocus(area, event);
}

void CQuickReportPackage::DeliverEvent(CQR_BuilderPlugin& area, QRAreaEvent& event)
{
    // Records each delivery in order, including the 21 and 22 events TrackFocus makes itself.
    fHeard.push_back({ uint32_t(area.Reference()), event.code, event.data });
}

// ---- area events

void V7Q_Package::HandleAreaEvent(int32_t kind, QRAreaEvent& event)
{
    // Kinds the package does not accept leave the event untouched, its answer included.
    if (!AcceptsAreaKind(kind))
        return;
    switch (event.code) {
    case 16:
    case 602: {
        // 16 makes the area unless one answered or none is wanted; 602 unless an area
        // already answered or the form wants none.
        const bool skip = event.code == 16 ? event.answer != 0 || event.noArea : event.answered || !event.wanted;
        if (skip)
            return;
        CQR_BuilderPlugin* area = CreateArea(event);
        if (!area)
            return;
        // The new reference goes into both answer and area before delivery, so the area hears the
        // event with its own reference in it.
        event.answer = int32_t(area->Reference());
        event.area = area->Reference();
        DeliverEvent(*area, event);
        return;
    }
    case 17:
    case 606: {
        CQR_BuilderPlugin* area = CQuickReportPackage::FindArea(event.area);
        if (!area)
            return;
        // The area hears the event before it is deleted; a reference that FindArea does not know
        // is ignored.
        DeliverEvent(*area, event);
        delete area;
        return;
    }
    case 26:
    case 600:
    case 601:
    case 603: {
        if (!event.design)
            return;
        // The placeholder lives for this one event, so nothing it works out is kept for the next;
        // only the answer and the design block carry results back.
        std::unique_ptr<V7Q_DesignPlugIn> placeholder(CreatePlaceholder(kind, event));
        if (!placeholder)
            return;
        placeholder->HandleDesignEvent(*event.design);
        event.answer = event.design->answer;
        return;
    }
    case 604: return; // no design-mode error for the kind
    case 605: return;
    default: TrackFocus(CQuickReportPackage::FindArea(event.area), event); return;
    }
}

// ---- design placeholders

V7Q_DesignPlugIn::V7Q_DesignPlugIn(int16_t top_, int16_t left_, int16_t bottom, int16_t right, int16_t table,
    std::string objectName, bool storesPictures, bool storesBlobs)
    : left(left_), top(top_), width(right - left_), height(bottom - top_), fTable(table), fPictures(storesPictures),
      fBlobs(storesBlobs)
{
    // A leading "<>" marks an interprocess object and is taken off the name: "<>Total" is stored
    // as "Total" with fInterprocess set, and BuildCaption puts the sign back.
    if (objectName.rfind("<>", 0) == 0) {
        fInterprocess = true;
        objectName.erase(0, 2);
    }
    fObjectName = std::move(objectName);
}

void V7Q_DesignPlugIn::ResolveObject()
{
    // Set before the early return, so a failed search is not repeated on each TypeIndex call.
    fResolved = true;
    fField = 0;
    fFits = false;
    if (fTable <= 0 || fInterprocess || !(fPictures || fBlobs) || !gEngine)
        return;
    // The object's data belongs in a field named after it with an underscore: object "Report"
    // looks for "Report_". The match is exact, and the search runs from the highest field number
    // down.
    const std::string wanted = fObjectName + "_";
    for (int16_t f = gEngine->CountFields(fTable, false); f >= 1; --f) {
        VStr<255> name;
        gEngine->GetFieldName(name, fTable, f, false);
        std::vector<char> buffer(size_t(name.GetLength()) * 2 + 2);
        name.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetAnsi);
        if (wanted != buffer.data())
            continue;
        fField = f;
        fFieldName = buffer.data();
        const int16_t type = gEngine->GetFieldType(fTable, f, false);
        // Type 3 suits an object that stores pictures and type 30 one that stores blobs. A field
        // of another type is still remembered, so the caption can tell a wrong type from a missing
        // field.
        fFits = (type == 3 && fPictures) || (type == 30 && fBlobs);
        return;
    }
}

int32_t V7Q_DesignPlugIn::TypeIndex()
{
    if (!fResolved)
        ResolveObject();
    if (!fPictures && !fBlobs)
        return 0;
    // Picks the caption text: 0 for an object that stores nothing, 1 for a fitting field, 2 to 4
    // for a wrong type and 5 to 7 for a missing field. An object storing only blobs has kind 2, so
    // it gets 4 for a wrong type and 7 for a missing field.
    const int32_t kind = fPictures && fBlobs ? 0 : fPictures ? 1 : 2;
    if (fField == 0)
        return 5 + kind;
    return fFits ? 1 : 2 + kind;
}

std::string V7Q_DesignPlugIn::BuildCaption(int32_t index)
{
    std::string text = (fInterprocess ? "<>" : "") + fObjectName;
    if (index == 0)
        return text;
    uint8_t item[256] = {};
    GetIndexedString(item, 11000, int16_t(index));
    std::string message(reinterpret_cast<const char*>(item + 1), item[0]);
    const std::string replacement = index > 4 ? fObjectName + "_" : fFieldName;
    // The search goes on behind the inserted name, so a "$" within that name is not replaced
    // again, which could loop without end.
    for (size_t at = message.find('$'); at != std::string::npos; at = message.find('$', at + replacement.size()))
        message.replace(at, 1, replacement);
    return text + ": " + displayName + message;
}

void V7Q_DesignPlugIn::Draw(VPainter& painter)
{
    const int32_t index = TypeIndex();
    const std::string caption = BuildCaption(index);
    painter.FrameRect(left, top, width, height);
    // The package's icon at the top left inside the frame, the caption beside it.
    Handle found = TbResourceGet(MakeOSType('c', 'i', 'c', 'n'), iconId);
    // The icon is read from the file where it was found, or from the current file when the lookup
    // failed; HasData then decides whether it is drawn.
    VMacResFile resources(found ? TbResourceHomeFile(found) : TbResFileGetCurrent());
    VIcon icon(&resources, iconId);
    int32_t x = left + 3, y = top + 3;
    if (icon.HasData()) {
        icon.SetPosition(x, y);
        painter.DrawIcon(icon, 0);
        x += icon.width + 3;
    }
    if (!caption.empty())
        painter.DrawTextInBox(VStr<255>(caption.c_str()), 0, 0, x, y, std::max(width - (x - left) - 3, 0),
            std::max(height - 6, 0), true);
}

std::unique_ptr<V7Q_PlugInDocMgr> V7Q_DesignPlugIn::CreateDocumentManager()
{
    return std::make_unique<V7Q_PlugInDocMgr>();
}

CQR_BuilderDP::CQR_BuilderDP(int16_t top_, int16_t left_, int16_t bottom, int16_t right, int16_t table,
    std::string objectName)
    : V7Q_DesignPlugIn(top_, left_, bottom, right, table, std::move(objectName), false, true)
{
    displayName = "Quick Report";
}

void V7Q_DesignPlugIn::HandleDesignEvent(QRDesignEvent& event)
{
    switch (event.code) {
    case 607:
        // Code 607 takes the new rectangle first and then draws like 26, so the drawing uses the
        // new place and size.
        left = event.left;
        top = event.top;
        width = event.right - event.left;
        height = event.bottom - event.top;
        [[fallthrough]];
    case 26:
        if (event.painter)
            Draw(*event.painter);
        event.answer = 102;
        break;
    case 600:
    case 609:
        if (event.record) {
            {
                // The inner block matters: Properties takes the handle out of the record, and the
                // destructor puts it back at the closing brace. Without the block the answer below
                // would be worked out from a null data pointer.
                V7Q_PlugInProperties properties(signature, version, event.record);
                properties.Properties();
                properties.ShowNoProperties();
            }
            event.answer = event.record->data && event.record->size > 0 ? 1536 : 0;
        }
        break;
    case 601:
    case 610:
        // Only data that begins with this plug-in's signature is disposed of; other data stays in
        // the record. The size is checked first because four bytes are read.
        if (event.record && event.record->data && TbHandleGetSize(event.record->data) >= 4
            && TbReadBE32(*event.record->data) == signature) {
            TbHandleDispose(event.record->data);
            event.record->data = nullptr;
            event.record->size = 0;
        }
        break;
    case 603:
    case 608: event.answer = 603; break;
    default: break;
    }
}

V7Q_PlugInProperties::V7Q_PlugInProperties(uint32_t signature, uint32_t version, QRPropertiesRecord* record)
    : fSignature(signature), fVersion(version), fRecord(record)
{
}

V7Q_PlugInProperties::~V7Q_PlugInProperties()
{
    // If Properties was never called, the record is left alone. Once asked, it gets back the
    // accepted handle with its current size, or is emptied, and data that was refused is disposed
    // of.
    if (!fRecord || !fAsked)
        return;
    if (fHandle) {
        fRecord->data = fHandle;
        fRecord->size = TbHandleGetSize(fHandle);
    } else {
        if (fRecord->data)
            TbHandleDispose(fRecord->data);
        fRecord->data = nullptr;
        fRecord->size = 0;
    }
}

Handle V7Q_PlugInProperties::Properties()
{
    if (fAsked || !fRecord)
        return fHandle;
    fAsked = true;
    Handle data = fRecord->data;
    // The smaller of the recorded and the real size counts, so a recorded size that is too large
    // cannot lead to a read past the handle. The 8 bytes needed are the signature and the version.
    const int32_t size = data ? std::min(fRecord->size, TbHandleGetSize(data)) : 0;
    if (size < 8)
        return nullptr;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*data);
    // The signature must match and the version be no newer than the plug-in's: at version 2, data
    // of version 1 or 2 is accepted and 3 is refused. Both byte orders are tried, as the data may
    // have been written in either.
    auto fits = [&](uint32_t sig, uint32_t ver) { return sig == fSignature && ver <= fVersion; };
    const bool big = fits(TbReadBE32(bytes), TbReadBE32(bytes + 4));
    const bool little = fits(TbReadLE32(bytes), TbReadLE32(bytes + 4));
    if (!big && !little)
        return nullptr;
    // The record's data becomes the handle; it goes back when the properties go.
    fHandle = data;
    fRecord->data = nullptr;
    return fHandle;
}

void V7Q_PlugInProperties::ShowNoProperties()
{
    // The first byte is the Pascal length, 12 for "NoProperties", and must change with the name.
    const uint8_t name[] = "\x0cNoProperties";
    Handle h = TbResourceGetByName(MakeOSType('S', 'T', 'R', ' '), name);
    if (!h || !*h || TbHandleGetSize(h) < 1)
        return;
    uint8_t text[256] = {};
    // The stored length is limited to the bytes that follow it: a 6-byte handle with a length byte
    // of 20 gives 5 characters.
    const int32_t length = std::min<int32_t>(uint8_t(**h), TbHandleGetSize(h) - 1);
    text[0] = uint8_t(length);
    std::memcpy(text + 1, *h + 1, size_t(length));
    AlertDialog(text);
}
