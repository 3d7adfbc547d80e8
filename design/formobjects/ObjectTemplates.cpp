/*
 * Holds one prototype object per kind in a fixed array of slots, copies its attributes onto other
 * objects, and turns the array into an IFF form stored as a resource and back. Storing clones an
 * object into its slot and sets gChanged; applying finds the slot again and copies the fields the
 * two classes share. Loading runs from the resource through a private copy of its bytes and the
 * IFF parser to a linked list of objects, which then pass through StoreAsTemplate. gLoaded has to
 * be set before that last step, because StoreAsTemplate asks for a load while it is clear.
 */
#include "design/formobjects/ObjectTemplates.h"

#include "design/formobjects/EditableObject.h"

#include "app/GlobalInit.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "framework/files/VRecordStream.h"
#include "framework/memory/HandleWrappers.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr ResType kFormOptionType = MakeOSType('F', 'O', 'p', 't');
constexpr OSType kTemplateGroup = MakeOSType('T', 'm', 'p', 'l');
// Set by StoreAsTemplate and cleared by a load, a clear or a successful save; a failed save leaves
// it set.
bool gChanged = false;
// Tells that a load was tried, not that it found templates, so a missing resource is not looked up
// again at the next use.
bool gLoaded = false;

// The index is not checked here; callers keep it within 0 to kTemplateSlotCount - 1.
std::unique_ptr<LayoutObject>& Slot(int i)
{
    static std::unique_ptr<LayoutObject> slots[kTemplateSlotCount];
    return slots[i];
}

// Group types other than these three are passed over with 0. The reader's result is held in r, so
// leaving the group does not replace it.
int32_t HandleTemplateGroup(IFFContext* context)
{
    const uint32_t type = uint32_t(context->subtype);
    if (type != kTemplateGroup && type != MakeOSType('L', 'A', 'Y', 'O') && type != MakeOSType('O', 'B', 'J', 'G'))
        return 0;
    FormChunkState* s = StateOf(context);
    IFFContext inside;
    int32_t r = IFFEnterGroup(context, &inside);
    if (r == 0)
        r = ReadChunks(&inside, s, false);
    IFFLeaveGroup(&inside);
    return r;
}

int32_t IgnoreTemplateGroup(IFFContext*) { return 0; }

} // namespace

int TemplateSlotOf(const LayoutObject& o)
{
    // Tested first so that none of these can match a later test and take another kind's slot.
    if (o.IsGroup() || o.HasSubObjects() || o.IsListFrame() || o.IsGridSubObject())
        return -1;
    if (o.IsField())
        return kTemplateSlotCount - 1;
    if (o.IsSubForm())
        return 8;
    if (o.IsVariable()) {
        int type = static_cast<const VarObject&>(o).fSubKind;
        // Clamped to the 32 variable slots, which run backwards: type 31 gives slot 9, type 0
        // gives 40, and an out-of-range 50 counts as 31.
        type = type < 0 ? 0 : type > 31 ? 31 : type;
        return 9 + (31 - type);
    }
    if (o.IsPicture())
        return 5;
    // Slots follow the writing order, not the class numbers: class kind 4 has slot 3 and class
    // kind 3 has slot 4.
    switch (o.GetClassKind()) {
    case 9: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 3: return 4;
    case 7: return 6;
    case 8: return 7;
    default: return -1;
    }
}

void EnsureObjectTemplates()
{
    if (!gLoaded)
        LoadObjectTemplates();
}

void StoreAsTemplate(const LayoutObject& object)
{
    // A load that came later would clear the slots and lose the object stored here.
    EnsureObjectTemplates();
    const int slot = TemplateSlotOf(object);
    if (slot < 0)
        return;
    LayoutObject* copy = object.Clone();
    if (!copy)
        return;
    // The copy can outlive the form it came from, so its links to editor, siblings and parent are
    // cut.
    copy->fEditor = nullptr;
    copy->fSelected = 0;
    copy->SetNext(nullptr);
    copy->SetPrevious(nullptr);
    copy->SetParent(nullptr);
    // Deletes the old template, so pointers got earlier from TemplateAt for this slot end here.
    // The clone already exists, so the object passed in may be the old template itself.
    Slot(slot).reset(copy);
    gChanged = true;
}

bool ObjectTemplatesChanged() { return gChanged; }

const LayoutObject* TemplateAt(int slot)
{
    EnsureObjectTemplates();
    // The -1 of TemplateSlotOf falls out of range and gives null, so TemplateFor needs no test of
    // its own.
    return slot >= 0 && slot < kTemplateSlotCount ? Slot(slot).get() : nullptr;
}

const LayoutObject* TemplateFor(const LayoutObject& object) { return TemplateAt(TemplateSlotOf(object)); }

bool ApplyTemplate(LayoutObject& object)
{
    const LayoutObject* t = TemplateFor(object);
    if (!t)
        return false;
    object.fForeColor = t->fForeColor;
    object.fBackColor = t->fBackColor;
    object.SetLook(t->fLookNumber);
    object.fAppearance = t->fAppearance;
    object.fThemed = t->fThemed;
    object.Themes().CopyFrom(t->Themes());
    // A null from either cast of a pair skips its block, so fields are copied just between objects
    // that share the class.
    auto* to = dynamic_cast<DrawingObject*>(&object);
    const auto* from = dynamic_cast<const DrawingObject*>(t);
    auto* text = dynamic_cast<TextObject*>(&object);
    const auto* textFrom = dynamic_cast<const TextObject*>(t);
    auto* image = dynamic_cast<ImageObject*>(&object);
    const auto* imageFrom = dynamic_cast<const ImageObject*>(t);
    if ((to && from) || (text && textFrom) || (image && imageFrom)) {
        // Shapes, texts and pictures take the template's size at their own top left,
        // and its resizing and the two flags.
        object.fBounds.right = int16_t(object.fBounds.left + (t->fBounds.right - t->fBounds.left));
        // An object with top 200 and a template reaching from 20 to 50 gets bottom 230.
        object.fBounds.bottom = int16_t(object.fBounds.top + (t->fBounds.bottom - t->fBounds.top));
        object.fResizeFlags = t->fResizeFlags;
        object.fSetting466 = t->fSetting466;
        object.fFlag180 = t->fFlag180;
    }
    if (to && from) {
        to->fDrawing = from->fDrawing;
        auto* grid = dynamic_cast<MatrixObject*>(to);
        const auto* gridFrom = dynamic_cast<const MatrixObject*>(from);
        if (grid && gridFrom) {
            grid->fRows = gridFrom->fRows;
            grid->fColumns = gridFrom->fColumns;
        }
    }
    // The object may be the template itself; memcpy must not be given overlapping ranges, so that
    // case is left out.
    if (text && textFrom && text != textFrom) {
        std::memcpy(text->fFillPattern, textFrom->fFillPattern, sizeof text->fFillPattern);
        text->fFont = textFrom->fFont;
        text->fSize = textFrom->fSize;
        text->fJustification = textFrom->fJustification;
        text->fStyle = textFrom->fStyle;
        text->fStyleSheet = textFrom->fStyleSheet;
        text->fLineHeight = textFrom->fLineHeight;
        text->fFilled = textFrom->fFilled;
        const std::string words = textFrom->Text();
        text->SetText(words.data(), int32_t(words.size()));
        auto* box = dynamic_cast<GroupBoxObj*>(text);
        const auto* boxFrom = dynamic_cast<const GroupBoxObj*>(textFrom);
        if (box && boxFrom)
            box->fDefaultTitle = boxFrom->fDefaultTitle;
    }
    auto* sub = dynamic_cast<SubFormObject*>(&object);
    const auto* subFrom = dynamic_cast<const SubFormObject*>(t);
    if (sub && subFrom && sub != subFrom) {
        // A subform's settings, never its table or forms.
        object.fResizeFlags = t->fResizeFlags;
        object.fSetting466 = t->fSetting466;
        object.fFlag180 = t->fFlag180;
        sub->fFlags = subFrom->fFlags;
        sub->fAutoSize = subFrom->fAutoSize;
        sub->fActionA = subFrom->fActionA;
        sub->fActionB = subFrom->fActionB;
        sub->fSelectionValue = subFrom->fSelectionValue;
    }
    if (image && imageFrom && image != imageFrom && !dynamic_cast<LibraryImageObject*>(image)) {
        // The picture's bytes are duplicated, not the handle shared. The copy stays null when the
        // template has no picture.
        Handle copy = nullptr;
        if (Handle p = imageFrom->Picture(); p && *p) {
            copy = TbHandleNew(TbHandleGetSize(p));
            if (copy)
                std::memcpy(*copy, *p, size_t(TbHandleGetSize(p)));
        }
        image->SetPicture(copy);
        image->fTransparent = imageFrom->fTransparent;
        image->fDisplayMode = imageFrom->fDisplayMode;
    }
    auto* editable = dynamic_cast<EditableObject*>(&object);
    const auto* source = dynamic_cast<const EditableObject*>(t);
    if (editable && source && editable != source)
        editable->TakeTemplateAttributes(*source);
    // True tells that a template existed, even if just the common attributes were copied.
    return true;
}

void ClearObjectTemplates()
{
    for (int i = 0; i < kTemplateSlotCount; ++i)
        Slot(i).reset();
    // The next use loads again, so templates stored but not yet saved are lost.
    gLoaded = false;
    gChanged = false;
}

char** WriteObjectTemplates()
{
    Handle h = TbHandleNew(0);
    if (!h)
        return nullptr;
    RTPBStream* stream = RTPBStreamOpenOnHandle(h, 0);
    if (!stream) {
        TbHandleDispose(h);
        return nullptr;
    }
    FormChunkState s;
    FontNameTable fonts;
    s.fonts = &fonts;
    IFFContext top;
    IFFContext form;
    int32_t r = IFFOpenWrite(stream, &top, kIFFSizeUnknown);
    top.frame = &s.frame;
    if (r == 0)
        r = IFFStartGroup(&top, kIFFForm, kIFFSizeUnknown, kTemplateGroup, &form);
    if (r == 0) {
        const int16_t version = 3;
        r = IFFPutChunk(&form, MakeOSType('V', 'e', 'r', 's'), 2, &version);
        // Empty slots leave no trace in the bytes: the reader finds a slot from the object's kind,
        // not its position. Themes come right after their object.
        for (int i = 0; r == 0 && i < kTemplateSlotCount; ++i) {
            LayoutObject* t = Slot(i).get();
            if (!t)
                continue;
            r = t->WriteChunks(&s, &form);
            if (r == 0 && !t->Themes().Empty())
                r = t->Themes().Write(&form);
        }
        if (r == 0)
            r = IFFEndGroup(&form);
    }
    // The stream works on h, so it is closed before h is returned or disposed of.
    RTPBStreamClose(stream);
    if (r != 0) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}

int32_t ReadObjectTemplates(char** bytes)
{
    ClearObjectTemplates();
    // Set before StoreAsTemplate runs below, which would otherwise start a second load inside this
    // one.
    gLoaded = true;
    if (!bytes || !*bytes)
        return kIFFNotIFF;
    RegisterLayoutObjectKinds();
    FormChunkState s;
    s.frame.form = HandleTemplateGroup;
    s.frame.list = IgnoreTemplateGroup;
    s.frame.prop = IgnoreTemplateGroup;
    s.frame.cat = IgnoreTemplateGroup;
    RTPBStream* stream = RTPBStreamOpenOnHandle(bytes, 0);
    if (!stream)
        return kFormOutOfMemory;
    const int32_t r = IFFParseFile(stream, &s.frame);
    RTPBStreamRelease(stream);
    // What was read stays, up to any damage; each object stands for its kind.
    for (LayoutObject* o = s.first; o;) {
        // Taken before the link is cut and the object deleted. The slot keeps a clone, and of two
        // objects of one kind the later wins.
        LayoutObject* next = o->GetNext();
        o->SetNext(nullptr);
        StoreAsTemplate(*o);
        delete o;
        o = next;
    }
    if (s.pendingAttributes)
        TbHandleDispose(s.pendingAttributes);
    // StoreAsTemplate has set the flag, though the slots now match the bytes just read.
    gChanged = false;
    gLoaded = true;
    return r == -2 ? 0 : r;
}

int32_t LoadObjectTemplates()
{
    ClearObjectTemplates();
    gLoaded = true;
    Handle stored = TbResourceGet(kFormOptionType, kObjectTemplatesResource);
    if (!stored)
        return 0;
    const int32_t size = TbResourceGetSize(stored);
    Handle copy = size > 0 && *stored ? TbHandleNew(size) : nullptr;
    if (copy)
        std::memcpy(*copy, *stored, size_t(size));
    TbResourceRelease(stored);
    // Without a copy, an empty resource is a success with no templates, a filled one an
    // out-of-memory error.
    if (!copy)
        return size > 0 ? kFormOutOfMemory : 0;
    const int32_t r = ReadObjectTemplates(copy);
    TbHandleDispose(copy);
    return r;
}

bool SaveObjectTemplates()
{
    Handle h = WriteObjectTemplates();
    if (!h)
        return false;
    const int16_t file = ProgramOverlayFileForWrite();
    if (file < 0) {
        TbHandleDispose(h);
        return false;
    }
    // The lookup and the adding below work on the current resource file, so the overlay is made
    // current and the former one restored at the end.
    const int16_t current = TbResFileGetCurrent();
    TbResFileSetCurrent(file);
    bool ok = false;
    if (Handle old = TbResourceGetFromCurrentFile(kFormOptionType, kObjectTemplatesResource)) {
        // The stored resource takes the new bytes only once they fit in it.
        const int32_t size = TbHandleGetSize(h);
        if (SetHandleSizeSilent(old, size) == noErr) {
            std::memcpy(*old, *h, size_t(size));
            TbResourceMarkChanged(old);
            TbResourceWrite(old);
            TbResFileUpdate(file);
            ok = TbResErrorGet() == noErr;
        }
        TbHandleDispose(h);
    } else {
        // Once added, the handle belongs to the resource file; it is disposed of here just when
        // adding failed.
        TbResourceAdd(h, kFormOptionType, kObjectTemplatesResource, nullptr);
        ok = TbResErrorGet() == noErr;
        if (ok) {
            TbResourceWrite(h);
            TbResFileUpdate(file);
            ok = TbResErrorGet() == noErr;
        } else {
            TbHandleDispose(h);
        }
    }
    TbResFileSetCurrent(current);
    if (ok)
        gChanged = false;
    return ok;
}
