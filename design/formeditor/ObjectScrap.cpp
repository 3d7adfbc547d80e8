/*
 * Carries form objects to and from the clipboard, with a record beside them that tells which open
 * file they came from. CopySelection clones the selection into a scratch editor, writes that as a
 * form and adds the source record and a picture. PasteObjects reads the form back, decides whether
 * methods may come along and inserts the objects as one undo group; without objects on the
 * clipboard it goes on to PastePicture. A source record is accepted when it bears the token of
 * this run and its file id still resolves, so ForgetObjectSourceFile has to be called when a file
 * closes.
 */
#include "design/formeditor/ObjectScrap.h"

#include "design/formeditor/EditorDisplay.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/SelectionEditing.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formeditor/UndoRecords.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/toolkit/ObjectLibrary.h"
#include "design/toolkit/ObjectTransfer.h"

#include "framework/graphics/VPicture.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/text/IndexedStrings.h"
#include "support/dialogs/AlertDialogs.h"
#include "storage/PseudoResources.h"
#include "toolbox/IdTable.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Makes a resource file current for a scope (none given: the current one stays).
class FileScope {
public:
    // The current file is noted before the switch, and the destructor returns to it on each way
    // out of the scope, early returns included.
    explicit FileScope(int16_t file) : fPrevious(PseudoCurResFile())
    {
        if (file > 0)
            PseudoUseResFile(file);
    }
    ~FileScope() { PseudoUseResFile(fPrevious); }
    FileScope(const FileScope&) = delete;
    FileScope& operator=(const FileScope&) = delete;

private:
    int16_t fPrevious;
};

constexpr int16_t kPasteAction = 4;
constexpr int16_t kCutAction = 2;
// The question before pasted objects of a layer that cannot be selected (679).
constexpr int16_t kLayerQuestionItem = 8;
// A user form's refusal of pasted objects with methods (809).
constexpr int16_t kPastedMethodsRefusal = 3;
// A user form's refusal of copied objects with methods (809).
constexpr int16_t kCopiedMethodsRefusal = 2;
// Pasted objects with methods from a file no longer open (679).
constexpr int16_t kMethodsSourceClosed = 7;
// 65500 - 65536 = -36, the unsigned form of the number brought into the signed 16-bit range.
constexpr int16_t kScrapWriteFailed = int16_t(65500 - 65536);

// The table leads from an id to the address of a slot and the map owns that slot, so an id has to
// be retired in the table before its map entry is erased.
struct SourceFiles {
    TbTypedIdTable<int16_t> table { kObjectSourceIdKind };
    // Each open file's id and the slot the id points at.
    std::map<int16_t, std::pair<uint32_t, std::unique_ptr<int16_t>>> ids;
};

SourceFiles& Files()
{
    static SourceFiles files;
    return files;
}

// High byte first whatever the host's order: 0x1234 is stored as 12 34. Bits above the lowest 16
// are dropped.
void Put16(uint8_t* p, int32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
// The cast brings the sign back: -1 is stored as FF FF, read as 65535 and returned as -1.
int16_t Get16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::string ListItem(int16_t list, int16_t item)
{
    // The first byte is the length. The buffer starts at zero, so a lookup that writes nothing
    // gives an empty string, for which the callers have a text of their own.
    uint8_t text[256] = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Looks at the object, the siblings after it and, by recursion, their children, so the head of a
// chain answers for the whole chain. Null gives false.
bool HasMethodInside(const LayoutObject* o)
{
    for (; o; o = o->GetNext())
        if ((dynamic_cast<const EditableObject*>(o) && o->GetMethodNumber() != 0) || HasMethodInside(o->GetFirstChild()))
            return true;
    return false;
}

} // namespace

uint32_t ObjectScrapSessionToken()
{
    // Drawn once per run and then kept. File ids have a meaning only within the run that
    // registered them, and the token is what ties a record to it.
    static const uint32_t token = [] {
        std::random_device device;
        uint32_t t = 0;
        while (t == 0)
            t = uint32_t(device());
        return t;
    }();
    return token;
}

namespace {

uint32_t SourceFileId(int16_t resourceFile)
{
    // A file keeps one id for as long as it is registered, so records written at different times
    // for the same file agree.
    SourceFiles& f = Files();
    auto it = f.ids.find(resourceFile);
    if (it == f.ids.end()) {
        auto slot = std::make_unique<int16_t>(resourceFile);
        const uint32_t id = f.table.Register(slot.get());
        it = f.ids.emplace(resourceFile, std::make_pair(id, std::move(slot))).first;
    }
    return it->second.first;
}

} // namespace

// Kind 0: the file id at byte 2, the document at 6, the token at 10 and the entry index at 14. The
// token sits elsewhere than in a kind 1 record, and ReadObjectSourceRecord depends on both
// layouts.
std::array<uint8_t, kObjectSourceRecordSize> WriteLibrarySourceRecord(int16_t resourceFile, uint32_t document,
                                                                      int16_t entryIndex)
{
    std::array<uint8_t, kObjectSourceRecordSize> r {};
    Put16(r.data(), 0);
    Put32(r.data() + 2, SourceFileId(resourceFile));
    Put32(r.data() + 6, document);
    Put32(r.data() + 10, ObjectScrapSessionToken());
    Put16(r.data() + 14, entryIndex);
    return r;
}

// Kind 1: the file id at byte 2, the token at 6, zero at 10 and the form number at 14.
std::array<uint8_t, kObjectSourceRecordSize> WriteObjectSourceRecord(int16_t resourceFile, int16_t formNumber)
{
    std::array<uint8_t, kObjectSourceRecordSize> r {};
    Put16(r.data(), 1);
    Put32(r.data() + 2, SourceFileId(resourceFile));
    Put32(r.data() + 6, ObjectScrapSessionToken());
    Put32(r.data() + 10, 0);
    Put16(r.data() + 14, formNumber);
    return r;
}

bool ReadObjectSourceRecord(const uint8_t* bytes, int32_t size, ObjectSource* out)
{
    if (!bytes || size != kObjectSourceRecordSize)
        return false;
    const int16_t kind = Get16(bytes);
    // The kind is checked first because it decides where the token lies: byte 6 for kind 1, byte
    // 10 for kind 0.
    if ((kind != 0 && kind != 1) || Get32(bytes + (kind == 1 ? 6 : 10)) != ObjectScrapSessionToken())
        return false;
    // A null slot means the id leads to no open file any more. The output is left untouched on
    // this and the earlier refusals.
    const int16_t* file = Files().table.Lookup(Get32(bytes + 2));
    if (!file)
        return false;
    *out = ObjectSource {};
    out->resourceFile = *file;
    if (kind == 1) {
        out->formNumber = Get16(bytes + 14);
    } else {
        out->fromLibrary = true;
        out->libraryDocument = Get32(bytes + 6);
        out->entryIndex = Get16(bytes + 14);
    }
    return true;
}

void ForgetObjectSourceFile(int16_t resourceFile)
{
    SourceFiles& f = Files();
    const auto it = f.ids.find(resourceFile);
    if (it == f.ids.end())
        return;
    // Retired before the erase, which frees the slot the table points at. Should the same file
    // number be used again, SourceFileId registers it anew, and old records do not pass for the
    // new file.
    f.table.Retire(it->second.first);
    f.ids.erase(it);
}

// ---- The editor's Copy, Cut and Paste

int16_t& PendingScrapError()
{
    static int16_t error = 0;
    return error;
}

// True means that every part offered was put on the clipboard. Nothing selected, a refusal or a
// failed write gives false before the clipboard is cleared.
bool LayoutEditor::CopySelection()
{
    if (textEdit && editedText)
        return textEdit->Copy();
    // A failed copy before does not keep this one from trying.
    PendingScrapError() = 0;
    if (userFormMode) {
        bool methods = false;
        for (LayoutObject* o = PageFirst(); o && !methods; o = o->GetNext())
            methods = o->fSelected && (HasMethodInside(o) || (o->IsEditable() && o->GetMethodNumber() != 0));
        if (methods) {
            const std::string text = ListItem(kUserFormRefusals, kCopiedMethodsRefusal);
            AlertDialogText(text.empty() ? "Objects with object methods cannot be copied in this form." : text);
            return false;
        }
    }
    // The selected objects, copied into a form of their own whose page 1 holds them.
    LayoutEditor scratch;
    scratch.fPages.lastPage = 1;
    // Pages are indexed by their number, so page 1 needs two entries; entry 0 stays empty.
    scratch.fPages.pages.assign(2, { nullptr, nullptr });
    scratch.SetCurrentPage(1);
    scratch.fProperties = fProperties;
    bool any = false;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected)
            if (LayoutObject* copy = o->Clone()) {
                // The clipboard keeps what the object is: its layer and the number of
                // its method (a copy made for a page takes neither).
                copy->fEditor = &scratch;
                copy->fSelected = 0;
                copy->fLayer = o->fLayer;
                copy->SetMethodNumber(o->GetMethodNumber());
                scratch.InsertObjectAfter(copy, kAfterLastObject);
                any = true;
            }
    if (!any)
        return false;
    // Each object's method goes with it, read from this form's file.
    scratch.embedMethodChunks = true;
    Handle h = TbHandleNew(0);
    bool written = false;
    if (h) {
        FileScope scope(fResourceFile);
        written = scratch.WriteForm(h, scratch.fPages, scratch.fProperties, nullptr);
    }
    if (!written) {
        if (h)
            TbHandleDispose(h);
        PendingScrapError() = kScrapWriteFailed;
        return false;
    }
    // Cleared only now that the form is written, so a failure up to here leaves the former
    // clipboard contents in place.
    TbScrapClear();
    const std::array<uint8_t, kObjectSourceRecordSize> source = WriteObjectSourceRecord(fResourceFile, int16_t(formNumber));
    bool put = TbScrapPut(TbHandleGetSize(h), kObjectsScrapType, *h) == noErr
               && TbScrapPut(kObjectSourceRecordSize, kObjectSourceScrapType, source.data()) == noErr;
    TbHandleDispose(h);
    // The picture is put even when an earlier put failed, because the call stands before the test
    // of the former result; the failure still shows in what is returned.
    if (std::unique_ptr<VPictData> picture { MakePicture(true, -1, false) }) {
        if (Handle data = picture->GetHandle(); data && *data && TbHandleGetSize(data) > 0)
            put = TbScrapPut(TbHandleGetSize(data), kPictureScrapType, *data) == noErr && put;
    }
    return put;
}

bool LayoutEditor::Cut()
{
    if (textEdit && editedText)
        return textEdit->Cut();
    // Without a complete copy nothing is removed, so a failed cut does not lose the selection.
    if (!CopySelection())
        return false;
    // In a form that cannot be edited the cut ends as a copy and still counts as done.
    if (!editable)
        return true;
    return ClearSelection(kCutAction);
}

// The objects are read into a page table of their own and checked there. Each refusal comes before
// the undo group opens, so it leaves the page's objects as they were; once the group is open the
// paste runs to its end.
bool LayoutEditor::PasteObjects(bool interactive)
{
    // A text edited in place takes the clipboard's text itself.
    if (textEdit && editedText && TbScrapGet(nullptr, kTextScrapType, nullptr) > 0)
        return textEdit->Paste();
    EndTextEditing(false);
    if (!editable) {
        Beep();
        return false;
    }
    Handle h = TbHandleNew(0);
    if (!h)
        return false;
    if (TbScrapGet(h, kObjectsScrapType, nullptr) <= 0) {
        // PastePicture reads a size word and four 16-bit numbers, 2 + 8 = 10 bytes, without a
        // check of its own.
        const bool picture = TbScrapGet(h, kPictureScrapType, nullptr) >= 10;
        if (!picture) {
            TbHandleDispose(h);
            return false;
        }
        // The handle goes along: PastePicture disposes of it or hands it to the new image.
        return PastePicture(h, interactive);
    }
    // Methods come along only from a form whose file is still open in this run.
    Handle origin = TbHandleNew(0);
    ObjectSource source;
    const bool known = origin && TbScrapGet(origin, kObjectSourceScrapType, nullptr) == kObjectSourceRecordSize
                       && ReadObjectSourceRecord(reinterpret_cast<const uint8_t*>(*origin), kObjectSourceRecordSize, &source);
    if (origin)
        TbHandleDispose(origin);
    FormPageTable pages;
    // Read into a copy, so the properties that come with the clipboard's form do not replace those
    // of this form.
    FormProperties properties = fProperties;
    int32_t read = 0;
    // Emptied before the read, so that afterwards they speak of this paste alone.
    methodsTaken.clear();
    methodChunksSkipped = 0;
    takeMethodChunks = known && !userFormMode;
    {
        // New methods go into this form's file.
        FileScope scope(fResourceFile);
        read = ReadFormPages(h, this, &pages, &properties);
    }
    // Switched back on at once, ahead of the returns below, so that the choice made for this paste
    // does not carry over to a later read.
    takeMethodChunks = true;
    const std::set<int16_t> madeMethods(methodsTaken.begin(), methodsTaken.end());
    // Takes back the methods the read added to this form's file, for the refusals that come after
    // it. The lookup is in the current file, hence the scope.
    auto dropMadeMethods = [&] {
        FileScope scope(fResourceFile);
        for (int16_t id : madeMethods)
            if (Handle m = PseudoGet1Resource(kMethodType, id))
                PseudoRemoveResource(m);
    };
    if (methodChunksSkipped > 0) {
        TbHandleDispose(h);
        FreePageTable(&pages);
        const std::string text = userFormMode ? ListItem(kUserFormRefusals, kPastedMethodsRefusal)
                                              : ListItem(kFormEditorTexts, kMethodsSourceClosed);
        AlertDialogText(text.empty() ? "The objects' methods cannot be copied: nothing was pasted." : text);
        return false;
    }
    TbHandleDispose(h);
    // CopySelection puts its objects on page 1, so that is the one page looked at.
    LayoutObject* chain = (read == 0 || read == -2) && pages.pages.size() >= 2 ? pages.pages[1].first : nullptr;
    if (!chain) {
        // Damaged or empty: the page stays as it was.
        FreePageTable(&pages);
        dropMadeMethods();
        return false;
    }
    // Detached first, so that freeing the table does not take the chain with it.
    pages.pages[1] = { nullptr, nullptr };
    FreePageTable(&pages);
    // Kept as a list because the links are cleared at insertion, and because deleting along the
    // chain would read the next link from a deleted object.
    std::vector<LayoutObject*> pasted;
    for (LayoutObject* o = chain; o; o = o->GetNext())
        pasted.push_back(o);
    auto deleteAll = [&] {
        for (LayoutObject* o : pasted)
            delete o;
    };
    // Skipped chunks were refused above; this catches objects that carry a method number without a
    // chunk.
    if (userFormMode && HasMethodInside(chain)) {
        const std::string text = ListItem(kUserFormRefusals, kPastedMethodsRefusal);
        AlertDialogText(text.empty() ? "Objects with methods cannot be pasted into this form." : text);
        deleteAll();
        dropMadeMethods();
        return false;
    }
    // Objects with methods out of a library file run code of that file in this form's:
    // the user says so first.
    if (known && source.fromLibrary && HasMethodInside(chain)
        && !ConfirmIndexedDialog(nullptr, kLibraryTexts, kLibraryMethodsQuestion, {})) {
        deleteAll();
        dropMadeMethods();
        return false;
    }
    // The resources the objects name come from the store they were copied from.
    if (known && source.resourceFile != fResourceFile)
        for (LayoutObject* o : pasted)
            CopyObjectResources(source.resourceFile, o, fResourceFile, false);
    // A copy's method is the one its 'CC7Q' chunk made here; a number without its code
    // names the source form's method, which stays with that form.
    for (LayoutObject* o : pasted) {
        if (madeMethods.count(o->GetMethodNumber()) == 0)
            o->SetMethodNumber(0);
        o->fEditor = this;
        if (userFormMode)
            o->ThemeAll();
    }
    fUndo.BeginGroup(kPasteAction);
    // Added while the page still has its old order, ahead of the first insertion.
    fUndo.AddCommand(new (std::nothrow) UndoObjOrder(*this));
    SelectAllSelectable(false);
    bool asked = false, switchOn = false;
    for (LayoutObject* o : pasted) {
        // Both links still lead to neighbours in the clipboard's chain and must be cleared before
        // the object joins the page's.
        o->SetPrevious(nullptr);
        o->SetNext(nullptr);
        InsertObjectAfter(o, kAfterLastObject);
        // A layer number out of range is looked up as layer 0, which keeps the index inside the
        // layer arrays.
        const uint8_t layer = o->fLayer < kLayerCount ? o->fLayer : uint8_t(0);
        if (!fProperties.layerSelectable[layer]) {
            // Asked once per paste, and the answer holds for the remaining objects too. After a
            // yes the layer is both selectable and visible.
            if (!asked) {
                asked = true;
                switchOn = ConfirmIndexedDialog(nullptr, kFormEditorTexts, kLayerQuestionItem, {});
            }
            if (switchOn)
                fProperties.layerSelectable[layer] = fProperties.layerVisible[layer] = true;
        }
        // On a layer that stays locked the object is pasted all the same, but not selected.
        o->fSelected = fProperties.layerSelectable[layer] ? 1 : 0;
        uint8_t name[32];
        std::memcpy(name, o->fName, sizeof name);
        // The object is already on the page by now, so each pasted object is also checked against
        // those inserted before it.
        MakeUniqueObjectName(name, o);
        fUndo.AddCommand(new (std::nothrow) UndoCreateObjectCmd(o, this));
    }
    SetModified(true);
    ++changeCount;
    // DropPastedObjects passes false and redraws by itself once the objects have followed the
    // mouse.
    if (interactive)
        InvalidateArea();
    RefreshPropertyList(0);
    UpdateEditMenuItems();
    return true;
}

bool LayoutEditor::DropPastedObjects(TbPoint where)
{
    if (!CanAcceptDrag() || !PasteObjects(false))
        return false;
    // The pasted objects are the page's selection.
    std::vector<LayoutObject*> placed;
    // Collected from the page, since PasteObjects returns no list. Objects pasted on a locked
    // layer are not selected and so do not follow the mouse.
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected)
            placed.push_back(o);
    FollowMouse(placed, where);
    InvalidateArea();
    UpdateEditMenuItems();
    return true;
}

// The handle must hold at least 10 bytes, which the caller has checked. It is disposed of here
// when no image can be made.
bool LayoutEditor::PastePicture(Handle picture, bool interactive)
{
    // The frame after the size word, in host order as the pictures hold it.
    int16_t frame[4];
    std::memcpy(frame, *picture + 2, sizeof frame);
    // The numbers are top, left, bottom and right. An empty or reversed frame still gives a size
    // of 1.
    const int16_t width = int16_t(std::max(1, frame[3] - frame[1])), height = int16_t(std::max(1, frame[2] - frame[0]));
    auto* image = new (std::nothrow) ImageObject(this);
    if (!image) {
        TbHandleDispose(picture);
        return false;
    }
    fUndo.BeginGroup(kPasteAction);
    fUndo.AddCommand(new (std::nothrow) UndoObjOrder(*this));
    SelectAllSelectable(false);
    AssignDefaultObjectName(10, image, &fCounters, &fPages);
    image->SetPicture(picture);
    // At the visible part's top left corner, centred where the picture is smaller than
    // the content.
    TbRect shown = WindowToForm(ContentInArea());
    // Starts no further left or up than 0. With 400 visible from 0 and a picture 100 wide, left
    // becomes 0 + (400 - 100) / 2 = 150; a picture wider than the view stays at the edge.
    int16_t left = std::max<int16_t>(shown.left, 0), top = std::max<int16_t>(shown.top, 0);
    if (shown.right - shown.left > width)
        left = int16_t(left + (shown.right - shown.left - width) / 2);
    if (shown.bottom - shown.top > height)
        top = int16_t(top + (shown.bottom - shown.top - height) / 2);
    image->fBounds = TbRect { top, left, int16_t(top + height), int16_t(left + width) };
    image->fSelected = 1;
    if (userFormMode)
        image->ThemeAll();
    InsertObjectAfter(image, kAfterLastObject);
    // Added last, when the image has its name, picture, bounds and place on the page.
    fUndo.AddCommand(new (std::nothrow) UndoCreateObjectCmd(image, this));
    SetModified(true);
    ++changeCount;
    if (interactive)
        InvalidateArea();
    RefreshPropertyList(0);
    UpdateEditMenuItems();
    return true;
}
