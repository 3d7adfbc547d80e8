/*
 * Turns a button family and a list of actions into a chain of form objects laid out as a bar.
 * BuildButtons reads the bar's record, has MakeButtonForAction build a small chain for each action
 * at a running position, and joins these until one no longer fits the rectangle. The family
 * supplies each button's kind, picture, font and colours, and a preview refers to the program's
 * pictures where a real form gets copies in the structure's library. BuildSubformButtons and
 * MakePreviewPicture write a temporary record and go through the same path, so a change in layout
 * reaches them too. The caller owns the returned chain.
 */
#include "design/formwizard/ButtonBar.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/FormChains.h"
#include "design/formwizard/FormDecorator.h"
#include "design/explorer/ExplorerGroups.h"
#include "design/toolkit/PictureLibrary.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int16_t kTextButtonKind = 1;

// What a family says of one action. The defaults describe a plain text button without a picture,
// which is what an action the family has no entry for becomes.
struct EntryInfo {
    std::string label;
    int16_t kind = kTextButtonKind;
    int16_t number = 0;
    std::string second;
};

EntryInfo InfoOf(const AButtonFamily& family, int16_t action)
{
    EntryInfo info;
    // Family entries are read with ReadBig16, while the bar records further down go through Read16
    // and Write16; the two must not be mixed. Label and second text are length-prefixed strings of
    // at most 63 and 31 characters.
    if (const uint8_t* e = family.EntryOf(action)) {
        info.label = PascalText(e, 63);
        info.kind = ReadBig16(e + 66);
        info.number = ReadBig16(e + 68);
        info.second = PascalText(e + 70, 31);
    } else {
        info.label = GetActionLabel(action);
    }
    return info;
}

// Look and colours apply to whatever object is passed; font and justification are set only when it
// proves to be a TextObject or an EditableObject.
void UseFamilyText(const AButtonFamily& family, LayoutObject* o)
{
    const StyleFont f = family.Font();
    o->fLookNumber = family.LookNumber();
    o->fAppearance = family.Appearance();
    o->fForeColor = ObjectColorOfIndex(family.ForeIndex(), false);
    o->fBackColor = ObjectColorOfIndex(family.BackIndex(), true);
    if (auto* t = dynamic_cast<TextObject*>(o)) {
        t->fFont = f.font;
        t->fSize = f.size;
        t->fStyle = f.face;
        t->fJustification = f.justification;
    } else if (auto* e = dynamic_cast<EditableObject*>(o)) {
        e->fFont = f.font;
        e->fSize = f.size;
        e->fStyle = f.face;
        e->fJustification = f.justification;
    }
}

// The program's picture `number` copied into the structure's picture library under the
// family's name, the joiner and the action's label (31 characters at most): its id
// there, 0 when it could not be had or stored.
int16_t AddFamilyPicture(const AButtonFamily& family, int16_t action, int16_t number, const char* joiner,
                         uint8_t* storedName = nullptr)
{
    // Zero and negative numbers stop here, so callers may pass the result of a failed atoi without
    // testing it.
    if (number <= 0 || !HaveStructureFile())
        return 0;
    Handle picture = ProgramResourceCopy("PICT"_os, number);
    if (!picture)
        return 0;
    // The copy belongs to this function until it is handed to AddItem, so a picture too small to
    // use has to be disposed here.
    if (TbHandleGetSize(picture) < 10) {
        TbHandleDispose(picture);
        return 0;
    }
    StructureFileScope scope;
    VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
    const std::string name = (family.Name() + joiner + GetActionLabel(action)).substr(0, kPictureNameLength);
    uint8_t pascal[256] = {};
    SetPascal(pascal, name, kPictureNameLength);
    const int16_t id = library.NextFreeId();
    // AddItem disposes the copy when it fails.
    if (id <= 0 || !library.AddItem(pascal, id, picture))
        return 0;
    // Copies the length byte and the characters, and happens only after the picture is stored; on
    // failure the caller's buffer stays as it was.
    if (storedName)
        std::memcpy(storedName, pascal, size_t(pascal[0]) + 1);
    return id;
}

std::string ParameterSeparator()
{
    uint8_t s[256] = {};
    GetIndexedString(s, 104, 1);
    // Falling back to ";" keeps the separator from being empty, which SplitParameters depends on.
    return s[0] ? PascalText(s) : std::string(";");
}

// Keeps empty items, since parameters are known by their place: "a;;b" gives "a", "" and "b", and
// an empty text gives one empty item. The separator must not be empty, or the search would find it
// at the same spot for ever.
std::vector<std::string> SplitParameters(const std::string& text, const std::string& separator)
{
    std::vector<std::string> items;
    size_t at = 0;
    while (true) {
        const size_t next = text.find(separator, at);
        items.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
            break;
        at = next + separator.size();
    }
    return items;
}

// Puts the items back in the order SplitParameters gave them. The result is cut to 255 characters,
// the most a length byte can count, so overlong parameters lose their tail.
std::string JoinParameters(const std::vector<std::string>& items, const std::string& separator)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : std::string()) + items[i];
    return out.substr(0, 255);
}

// A reference ":n" (the program's picture n) made "?m" over its copy in the structure's
// library; left as it was when no copy could be stored.
void CopyReferencedPicture(const AButtonFamily& family, int16_t action, std::string* item, const char* joiner)
{
    if (item->size() < 2 || (*item)[0] != ':')
        return;
    // With ":130" the number is 130, and if the copy gets id 12 the item becomes "?12". An id of 0
    // skips the assignment.
    if (const int16_t id = AddFamilyPicture(family, action, int16_t(std::atoi(item->c_str() + 1)), joiner))
        *item = "?" + std::to_string(id);
}

// A variable of the data type with the title, the family's text and the action.
VarObject* NewButtonVariable(const AButtonFamily& family, LayoutEditor* editor, int16_t action, int32_t dataType,
                             const std::string& title, bool preview)
{
    auto* v = new (std::nothrow) VarObject(editor);
    if (!v)
        return nullptr;
    v->InitDefaults();
    v->SetDataType(dataType, true);
    v->SetDisplayFormat(title);
    UseFamilyText(family, v);
    // The action is applied last, over the defaults, title and family text already set. An action
    // that FindAction does not know still yields a usable variable, just without one.
    if (const ActionEntry* a = FindAction(action))
        ApplyAction(*a, v, preview);
    return v;
}

// The natural size of a text button: its title's width and a line, plus margins.
void NaturalButtonSize(const AButtonFamily& family, const std::string& title, int16_t* width, int16_t* height)
{
    // A title 40 pixels wide in a 12-pixel line gives a button of 60 by 20.
    const StyleFont f = family.Font();
    *width = int16_t(WizardTextWidth(title, f.font, f.size, f.face) + 20);
    *height = int16_t(WizardLineHeight(f.font, f.size, f.face) + 8);
}

} // namespace

// Moves the chain to the top left of the rectangle, then uses up spare room along the bar's own
// direction only. A horizontal bar 200 wide in a rectangle of 300 has a slack of 100: positions 2
// and 8 move it 50 further, 3 and 7 the full 100, the others leave it at the left.
void AlignChainByPosition(LayoutObject* chain, const TbRect& rect, int16_t position)
{
    TbRect b {};
    ChainBounds(chain, &b, false);
    int16_t dh = int16_t(rect.left - b.left), dv = int16_t(rect.top - b.top);
    // A chain larger than the rectangle has negative slack and stays at the left or top edge, so
    // its start remains inside.
    const int16_t slackH = int16_t((rect.right - rect.left) - (b.right - b.left));
    const int16_t slackV = int16_t((rect.bottom - rect.top) - (b.bottom - b.top));
    if (!IsVerticalBar(position)) {
        if (slackH > 0 && (position == 2 || position == 8))
            dh = int16_t(dh + slackH / 2);
        else if (slackH > 0 && (position == 3 || position == 7))
            dh = int16_t(dh + slackH);
    } else {
        if (slackV > 0 && (position == 5 || position == 11))
            dv = int16_t(dv + slackV / 2);
        else if (slackV > 0 && (position == 6 || position == 10))
            dv = int16_t(dv + slackV);
    }
    ChainOffset(chain, dh, dv);
}

// Builds the objects for one action with their top left at the given point and returns the first
// of the chain, which the caller owns. Null means an unknown kind or that no object could be made.
// A label passed in replaces the family's even when it is empty, and an empty one suppresses the
// text under kinds 2 to 4.
LayoutObject* MakeButtonForAction(const AButtonFamily& family, LayoutEditor* editor, int16_t action, TbPoint at,
                                  const std::string* label, int16_t width, bool preview, int16_t position)
{
    EntryInfo info = InfoOf(family, action);
    if (label)
        info.label = *label;
    LayoutObject* first = nullptr;
    LayoutObject* last = nullptr;
    auto add = [&](LayoutObject* o) {
        if (!o)
            return;
        if (!first)
            first = o;
        ChainAppend(o, &last);
    };
    const bool horizontal = !IsVerticalBar(position);
    switch (info.kind) {
    case 1: {
        VarObject* v = NewButtonVariable(family, editor, action, 2, info.label, preview);
        if (!v)
            return nullptr;
        int16_t w = 0, h = 0;
        NaturalButtonSize(family, info.label, &w, &h);
        // A width of 0 means the natural one; BuildButtons passes that for horizontal bars. The
        // height is the natural one in both cases.
        if (width >= 1)
            w = width;
        v->fBounds = TbRect { at.v, at.h, int16_t(at.v + h), int16_t(at.h + w) };
        v->SetScriptFlags(0x10);
        add(v);
        break;
    }
    // These kinds share one square box. Kinds 2 and 3 are a picture with a variable over it, 4 and
    // 6 a variable that names its picture in its parameters, and 5 a picture alone. In a
    // horizontal bar kind 5 takes its picture number from the entry's second text instead of its
    // number field.
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: {
        // In a preview, and for kind 5, buttons show the program's picture itself (minus
        // its number); a form made for real gets copies in the structure's library.
        const int16_t number = info.kind == 5 && horizontal ? int16_t(std::atoi(info.second.c_str())) : info.number;
        const int16_t side = info.kind == 6 ? 32 : 48;
        TbRect box { at.v, at.h, int16_t(at.v + side), int16_t(at.h + side) };
        if (info.kind != 4 && info.kind != 6) {
            auto* picture = new (std::nothrow) LibraryImageObject(editor);
            if (picture) {
                picture->InitDefaults();
                // The negative number refers to the program's picture and stays in place if the
                // copy cannot be stored, so the button still has a reference.
                int16_t reference = int16_t(-number);
                uint8_t name[256] = {};
                if (!preview && info.kind != 5)
                    if (const int16_t id = AddFamilyPicture(family, action, number, " ", name)) {
                        reference = id;
                        picture->SetLibraryName(name);
                    }
                picture->SetLibraryId(reference);
                picture->fBounds = box;
                add(picture);
            }
        }
        std::string parameters = info.kind == 4 ? info.second : std::string();
        const std::string separator = ParameterSeparator();
        if (info.kind == 4 && !preview) {
            // Columns, rows, then the picture.
            std::vector<std::string> items = SplitParameters(parameters, separator);
            // The picture is the third item; with fewer items there is nothing to copy and the
            // text is used unchanged.
            if (items.size() >= 3) {
                CopyReferencedPicture(family, action, &items[2], " ");
                parameters = JoinParameters(items, separator);
            }
        } else if (info.kind == 6) {
            // Title, picture, ..., item 5 whether the title shows: twelve items.
            std::vector<std::string> items = SplitParameters(info.second, separator);
            // The resize makes the fixed indexes below valid. With label "OK", number 130, no
            // second text and ";" as separator, the result in a preview is "OK;:130;;;1;;;;;;;".
            items.resize(std::max<size_t>(items.size(), 12));
            items[0] = info.label;
            items[4] = info.label.empty() ? "0" : "1";
            // Has to come before the copying step, which turns this ":n" into a library reference.
            // A picture the entry already names is kept.
            if (items[1].size() <= 1 && number != 0)
                items[1] = ":" + std::to_string(number);
            if (!preview)
                CopyReferencedPicture(family, action, &items[1], " - ");
            parameters = JoinParameters(items, separator);
        }
        // Added after the picture, so it comes later in the chain and is drawn over it.
        if (info.kind != 5) {
            const int32_t type = info.kind == 2 || info.kind == 6 ? 18 : (info.kind == 3 ? 8 : 27);
            VarObject* v = NewButtonVariable(family, editor, action, type, parameters, preview);
            if (!v)
                return ChainFirst(first);
            v->fBounds = box;
            add(v);
        }
        if ((info.kind >= 2 && info.kind <= 4) && !info.label.empty()) {
            auto* t = new (std::nothrow) TextObject(editor);
            if (t) {
                t->InitDefaults();
                uint8_t text[256] = {};
                SetPascal(text, info.label, 255);
                t->SetTextFromString(text);
                UseFamilyText(family, t);
                t->fJustification = 1;
                int16_t tw = 0, th = 0;
                t->GetNaturalSize(&tw, &th);
                const int16_t w = int16_t(side + 24);
                const int16_t top = int16_t(info.kind == 4 ? box.bottom : box.bottom + 2);
                // The text is 24 pixels wider than the box and centred under it: for a side of 48
                // it is 72 wide and starts 12 pixels left of the box.
                const int16_t left = int16_t(box.left + side / 2 - w / 2);
                t->fBounds = TbRect { top, left, int16_t(top + th), int16_t(left + w) };
                add(t);
                // Those 12 pixels would reach into the neighbour to the left when half the button
                // spacing is smaller, so the whole group moves right until the text begins at the
                // requested point.
                const int16_t excess = int16_t(at.h - left);
                if (horizontal && excess > family.ButtonSize() / 2)
                    ChainOffset(first, excess, 0);
            }
        }
        break;
    }
    default:
        return nullptr;
    }
    LayoutObject* chain = ChainFirst(first);
    for (LayoutObject* o = chain; o; o = o->GetNext())
        o->fEditor = editor;
    return chain;
}

// Lays out the record's entries from the rectangle's top left. The record holds the family number,
// position and count, then for each entry an action, a custom-label flag and the label. It is read
// in place, so it must stay allocated until the return; the caller disposes it. On an early null
// return leftOver is not written, so callers set it beforehand.
LayoutObject* BuildButtons(const AButtonFamily& family, LayoutEditor* editor, Handle record, const TbRect& rect,
                           bool pageFlag, bool listFlag, int32_t options, int16_t* leftOver)
{
    if (!family.Data() || !record || TbHandleGetSize(record) < kButtonRecordHead)
        return nullptr;
    const uint8_t* r = reinterpret_cast<const uint8_t*>(*record);
    const int16_t position = Read16(r + 2);
    // The count is limited to the entries the block really holds, so a wrong count cannot lead
    // past its end. The size test above keeps the upper limit from being negative.
    const int16_t count = int16_t(std::clamp<int32_t>(Read16(r + 4), 0,
                                                      (TbHandleGetSize(record) - kButtonRecordHead) / kButtonEntrySize));
    const bool vertical = IsVerticalBar(position);
    auto entry = [&](int16_t i) { return r + kButtonRecordHead + kButtonEntrySize * i; };
    auto customLabel = [&](int16_t i) -> std::string {
        const uint8_t* e = entry(i);
        return Read16(e + 2) != 0 ? PascalText(e + 4, 63) : std::string();
    };

    // A vertical bar's text buttons share the widest label's width (at least 60).
    int16_t common = 0;
    // A widest label of 42 gives 52, raised to 60. With no text buttons, or in a horizontal bar,
    // the value stays 0 and each button keeps its natural width.
    if (vertical) {
        const StyleFont f = family.Font();
        for (int16_t i = 0; i < count; ++i) {
            const int16_t action = Read16(entry(i));
            if (InfoOf(family, action).kind != kTextButtonKind)
                continue;
            const std::string label = Read16(entry(i) + 2) != 0 ? customLabel(i) : InfoOf(family, action).label;
            common = std::max<int16_t>(common, int16_t(WizardTextWidth(label, f.font, f.size, f.face) + 10));
        }
        if (common > 0 && common < 60)
            common = 60;
    }

    int16_t remaining = count;
    TbPoint at { rect.top, rect.left }; // v, h
    LayoutObject* first = nullptr;
    LayoutObject* last = nullptr;
    int16_t previousWidth = -1;
    int16_t previousAction = 0;
    const int16_t half = int16_t(family.ButtonSize() / 2);
    for (int16_t i = 0; i < count; ++i) {
        const int16_t action = Read16(entry(i));
        // Of several separators in a row only the first is kept. The previous action is updated
        // for skipped entries too, so separators on either side of a left-out page action both
        // remain.
        const bool skip = (action == kActionSeparator && previousAction == kActionSeparator) ||
                          ((options & kBarSkipPages) && (action == 8 || action == 9));
        previousAction = action;
        if (skip) {
            // Entries left out on purpose do not count as left over, unlike those that did not fit
            // or yielded no button.
            --remaining;
            continue;
        }
        const std::string custom = customLabel(i);
        const bool hasCustom = Read16(entry(i) + 2) != 0;
        LayoutObject* button = MakeButtonForAction(family, editor, action, at, hasCustom ? &custom : nullptr, common,
                                                   (options & kBarPreview) != 0, position);
        if (!button)
            continue;
        TbRect b {}, outer {};
        ChainBounds(button, &b, true);
        ChainBounds(button, &outer, false);
        if (vertical) {
            // The button that would cross the edge is deleted and the loop ends, so leftOver
            // counts it and all entries after it.
            if (b.bottom > rect.bottom) {
                ChainDelete(button, true);
                break;
            }
            at.v = int16_t(!custom.empty() ? b.bottom : b.bottom + half);
            // The buttons share one vertical centre line: the narrower one moves right.
            const int16_t width = int16_t(b.right - b.left);
            if (previousWidth >= 0 && width != previousWidth) {
                // After a width of 60, a button 40 wide moves right by 10. One 80 wide gives -10,
                // and the earlier buttons move right by 10 instead; the new one is not yet in the
                // chain, so it stays put.
                const int16_t shift = int16_t((previousWidth - width) / 2);
                if (shift > 0) {
                    ChainOffset(button, shift, 0);
                } else {
                    for (LayoutObject* o = first; o; o = o->GetNext())
                        o->Offset(int16_t(-shift), 0);
                }
            }
            previousWidth = std::max(previousWidth, width);
        } else {
            const int16_t right = b.right;
            const int16_t beyond = int16_t(outer.right - b.right);
            if (right > rect.right) {
                ChainDelete(button, true);
                break;
            }
            // ButtonSize serves as the gap here. With a size of 20, a group whose outer bounds
            // reach 12 beyond its inner ones puts the next at right + 22, otherwise at right + 20,
            // so wide texts do not collide.
            at.h = int16_t(beyond > half ? right + beyond + half : right + family.ButtonSize());
        }
        --remaining;
        if (!first)
            first = ChainFirst(button);
        ChainAppend(button, &last);
    }
    *leftOver = remaining;
    // The ranges overlap: with both arguments true, position 6 gets 1 and 4, that is 5, while
    // position 12 gets 0.
    for (LayoutObject* o = first; o; o = o->GetNext()) {
        uint8_t flags = 0;
        if (pageFlag && position >= 3 && position <= 7)
            flags |= 1;
        if (listFlag && position >= 6 && position <= 10)
            flags |= 4;
        o->fResizeFlags = flags;
    }
    // Done once the chain is complete, since the slack depends on its full extent.
    if (first && (options & kBarAlign))
        AlignChainByPosition(first, rect, position);
    for (LayoutObject* o = first; o; o = o->GetNext())
        if (o->fSelected == 0)
            o->SetLayer(2);
    return first;
}

// Makes the two buttons for actions 14 and 13, in that order, at position 12. The zeroed record
// leaves the custom-label flags at 0, so the family's own labels are used, and how many did not
// fit is not reported.
LayoutObject* BuildSubformButtons(const AButtonFamily& family, LayoutEditor* editor, const TbRect& rect, bool preview)
{
    Handle record = TbHandleNewZeroed(kButtonRecordHead + 2 * kButtonEntrySize);
    if (!record)
        return nullptr;
    uint8_t* r = reinterpret_cast<uint8_t*>(*record);
    Write16(r, family.Number());
    Write16(r + 2, 12);
    Write16(r + 4, 2);
    Write16(r + kButtonRecordHead, 14);
    Write16(r + kButtonRecordHead + kButtonEntrySize, 13);
    int16_t left = 0;
    LayoutObject* chain = BuildButtons(family, editor, record, rect, true, true, preview ? kBarPreview : 0, &left);
    TbHandleDispose(record);
    return chain;
}

// Draws one button of the family offscreen and returns it as a picture the caller owns, or null
// when the family has no data or a step fails. Preview mode keeps the structure's picture library
// unchanged.
Handle AButtonFamily::MakePreviewPicture(LayoutEditor* editor, int16_t action) const
{
    if (!Data())
        return nullptr;
    // A one-button record of this family: number, position 1, one entry.
    Handle record = TbHandleNew(kButtonRecordHead + kButtonEntrySize);
    if (!record)
        return nullptr;
    // The clearing also sets the custom-label flag to 0; without it, leftover bytes could be taken
    // for a label.
    std::memset(*record, 0, size_t(kButtonRecordHead + kButtonEntrySize));
    uint8_t* r = reinterpret_cast<uint8_t*>(*record);
    Write16(r, Number());
    Write16(r + 2, 1);
    Write16(r + 4, 1);
    Write16(r + kButtonRecordHead, action);
    int16_t left = 0;
    LayoutObject* chain = BuildButtons(*this, editor, record, TbRect { 0, 0, 1000, 1000 }, false, false, kBarPreview,
                                       &left);
    TbHandleDispose(record);
    if (!chain)
        return nullptr;
    TbRect box {};
    ChainBounds(chain, &box, true);
    Handle picture = nullptr;
    // The limits keep the offscreen image at least one pixel and at most 2000 on each side, even
    // for empty or extreme bounds.
    const int32_t w = std::clamp<int32_t>(box.right - box.left, 1, 2000);
    const int32_t h = std::clamp<int32_t>(box.bottom - box.top, 1, 2000);
    VOffscreenPainter world(w, h, 32);
    if (world.GetDC() != nullptr) {
        world.SetFillRGB(255, 255, 255);
        world.SetFillPattern(6);
        world.PaintRect(0, 0, w, h);
        // The negative offsets bring the button's top left to 0, 0 of the image, and chain order
        // puts later objects on top.
        for (LayoutObject* o = chain; o; o = o->GetNext())
            o->Draw(world, int16_t(-box.left), int16_t(-box.top));
        std::unique_ptr<VPictData> data(world.MakePict());
        // Detaching the handle lets the picture outlive the data object, which is destroyed at the
        // end of this block.
        picture = data ? data->DetachHandle() : nullptr;
    }
    // The chain served only for drawing and is deleted even when no picture was made.
    ChainDelete(chain, true);
    return picture;
}
