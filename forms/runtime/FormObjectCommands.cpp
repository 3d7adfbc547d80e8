#include "forms/runtime/FormObjectCommands.h"

#include "forms/lists/ChoiceLists.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/TextBox.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObjectRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/PointerValues.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace formrec;

int16_t AlignmentForCode(int32_t code)
{
    switch (code) {
    case 1: return 0;
    case 2: return 8;
    case 3: return 11;
    case 4: return 9;
    default: return -1;
    }
}

int32_t CodeForAlignment(int16_t alignment)
{
    switch (alignment) {
    case 0: return 1;
    case 8: return 2;
    case 11: return 3;
    case 9: return 4;
    default: return 0;
    }
}

namespace {

// The reference a command begins with, the parameter after it, and the matching objects.
struct Designated {
    LanguageValueRecord pointer = MakeUndefined();
    Str255 name = {};
    int16_t next = 0; // 0: no reference could be read
    const CommandOperand* operand = nullptr;

    explicit Designated(CommandCall& call)
    {
        if (call.count >= 1 && !IsStarParam(call, 1))
            operand = &call.Param(1);
        const int16_t taken = ReadFormObjectReference(call, pointer, name);
        if (taken > 0 && !CommandErrorPending())
            next = int16_t(taken + 1);
    }
    ~Designated() { ClearValue(pointer); }
    Designated(const Designated&) = delete;
    Designated& operator=(const Designated&) = delete;

    bool Usable() const
    {
        VFormContext* form = next ? FormOfByRefCommand(nullptr) : nullptr;
        return form != nullptr && form->Form() != nullptr;
    }
    // The matching objects in form order (every page), each with whether it is on the
    // page shown or the background page.
    std::vector<std::pair<VFormObject*, bool>> Matches() const
    {
        std::vector<std::pair<VFormObject*, bool>> out;
        if (!Usable())
            return out;
        ObjectByRefAction collect = [&out](Handle record, bool onPage, const void*, int32_t*, void*,
                                        const VFormObjectRef&) {
            if (VFormObject* object = RuntimeObjectOf(record))
                out.emplace_back(object, onPage);
        };
        ForEachObjectByRef(nullptr, pointer.type == kLvPointer ? &pointer : nullptr, name, collect, nullptr, nullptr,
            nullptr);
        return out;
    }
};

VFormObject_Control* AsControl(VFormObject* object) { return dynamic_cast<VFormObject_Control*>(object); }

bool IsStaticText(const VFormObject* object)
{
    const uint8_t kind = Kind(object->Record());
    return kind == kKindStaticText || kind == kKindGroupBox;
}

// A static text keeps its text settings in its record; a field or active object
// through its own setters, which redraw it and let its editor follow.
void SetStaticWord(VFormObject* object, int32_t offset, int16_t value)
{
    if (Word(object->Record(), offset) == value)
        return;
    SetWord(object->Record(), offset, value);
    object->SetNeedsRedraw(false);
}

int16_t FontNumberParam(CommandCall& call, int16_t n)
{
    const uint8_t type = call.Param(n).type;
    if (type != kLvText && type != kLvAlpha && type != kLvFixedString)
        return int16_t(std::clamp<int32_t>(GetLongParam(call, n), 0, 32767));
    Str255 name = {};
    GetStringParam(call, n, name);
    static const uint8_t kPassword[] = "\x0A\t%password";
    if (name[0] == kPassword[0] && std::memcmp(name + 1, kPassword + 1, kPassword[0]) == 0)
        return kObjectPasswordFont;
    int16_t number = 0;
    TbFontGetNumberByName(name, &number);
    return std::max<int16_t>(number, 0);
}

void FontBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next || d.next > call.count)
        return;
    const int16_t font = FontNumberParam(call, d.next);
    if (CommandErrorPending())
        return;
    for (auto [object, onPage] : d.Matches()) {
        if (VFormObject_Control* control = AsControl(object))
            control->SetFont(font);
        else if (IsStaticText(object))
            SetStaticWord(object, kTextFontOffset, font);
    }
}

void FontSizeBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    const int16_t size = int16_t(std::clamp<int32_t>(GetLongParam(call, d.next), 0, 32767));
    if (CommandErrorPending())
        return;
    for (auto [object, onPage] : d.Matches()) {
        if (VFormObject_Control* control = AsControl(object))
            control->SetFontSize(size);
        else if (IsStaticText(object))
            SetStaticWord(object, kTextSizeOffset, size);
    }
}

void FontStyleBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    const uint8_t style = uint8_t(GetLongParam(call, d.next));
    if (CommandErrorPending())
        return;
    for (auto [object, onPage] : d.Matches()) {
        if (VFormObject_Control* control = AsControl(object))
            control->SetFontStyle(style);
        else if (IsStaticText(object) && Byte(object->Record(), kTextStyleOffset) != style) {
            SetByte(object->Record(), kTextStyleOffset, style);
            object->SetNeedsRedraw(false);
        }
    }
}

void ApplyColors(const Designated& d, int32_t fore, int32_t back)
{
    for (auto [object, onPage] : d.Matches())
        if (VFormObject_Control* control = AsControl(object))
            control->SetColors(uint32_t(fore), uint32_t(back));
}

// A colour number: 0 to 63 the palette's entries (above 63 the last), a negative
// number an encoded colour, kept as it is.
int32_t ColorOfNumber(int32_t number)
{
    if (number < 0)
        return number;
    return PaletteColorAsLong(int16_t(std::min(number, 63)));
}

void ColorNumbersBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    const int32_t fore = GetLongParam(call, d.next);
    int32_t back = fore;
    if (call.count > d.next)
        GetOptionalLongParam(call, int16_t(d.next + 1), &back);
    if (CommandErrorPending())
        return;
    ApplyColors(d, ColorOfNumber(fore), ColorOfNumber(back));
}

void RgbColorsBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    const int32_t fore = GetLongParam(call, d.next);
    const int32_t back = GetLongParam(call, int16_t(d.next + 1));
    if (CommandErrorPending())
        return;
    // The alternate colour (the second when omitted) is for alternate rows of list
    // boxes, which keep their own colours.
    ApplyColors(d, fore, back);
}

void FormatBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    Str255 text = {};
    GetStringParam(call, d.next, text);
    if (CommandErrorPending())
        return;
    for (auto [object, onPage] : d.Matches())
        if (VFormObject_Control* control = AsControl(object))
            if (control->IsField() || control->Subtype() <= kCtlNonEnterable) {
                control->SetTextP(text);
                control->SetNeedsRedraw(false);
            }
}

void FilterBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    Str255 text = {};
    GetStringParam(call, d.next, text);
    if (CommandErrorPending())
        return;
    for (auto [object, onPage] : d.Matches())
        if (VFormObject_Control* control = AsControl(object))
            control->SetFilterText(text);
}

void ChoiceListBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    Str255 name = {};
    GetStringParam(call, d.next, name);
    if (CommandErrorPending())
        return;
    const int16_t list = name[0] == 0 ? int16_t(-1) : ChoiceListIdByName(name);
    if (name[0] != 0 && list < 0)
        return; // an unknown list changes nothing
    for (auto [object, onPage] : d.Matches())
        if (VFormObject_Control* control = AsControl(object))
            control->SetChoiceList(list);
}

void EnterableBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    const bool on = GetBooleanParam(call, d.next) != 0;
    if (CommandErrorPending())
        return;
    for (auto [object, onPage] : d.Matches())
        if (VFormObject_Control* control = AsControl(object))
            control->SetEntryFlag(on);
}

void VisibleBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    const bool on = GetBooleanParam(call, d.next) != 0;
    if (CommandErrorPending())
        return;
    for (auto [object, onPage] : d.Matches())
        if (object->IsHidden() == on)
            object->SetHidden(!on, !onPage, 0);
}

void AlignmentBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    const int16_t alignment = AlignmentForCode(GetLongParam(call, d.next));
    if (CommandErrorPending() || alignment < 0)
        return;
    for (auto [object, onPage] : d.Matches()) {
        if (VFormObject_Control* control = AsControl(object))
            control->SetAlignment(alignment);
        else if (IsStaticText(object))
            SetStaticWord(object, kTextJustOffset, alignment);
    }
}

void GetAlignmentBody(CommandCall& call)
{
    SetOK(false);
    SetLongResult(call, 0);
    Designated d(call);
    int32_t code = 0;
    bool matched = false;
    for (auto [object, onPage] : d.Matches()) {
        if (VFormObject_Control* control = AsControl(object)) {
            code = CodeForAlignment(control->GetAlignment());
            matched = true;
        } else if (IsStaticText(object)) {
            code = CodeForAlignment(Word(object->Record(), kTextJustOffset));
            matched = true;
        }
    }
    SetLongResult(call, code);
    SetOK(matched);
}

void GetFormatBody(CommandCall& call)
{
    Str255 text = {};
    Designated d(call);
    for (auto [object, onPage] : d.Matches())
        if (VFormObject_Control* control = AsControl(object))
            if (control->IsField() || control->Subtype() <= kCtlNonEnterable)
                control->GetTextP(text);
    SetStringResult(call, text);
}

bool IsButtonKind(const VFormObject_Control& control)
{
    if (control.IsField())
        return false;
    switch (control.Subtype()) {
    case kCtlButton: case kCtlRadio: case kCtlCheckBox: case kCtlInvisibleButton: case kCtlHighlightButton:
    case kCtlHighlightRadio: case kCtlBevelButton: case kCtlBevelCheckBox: case kCtlBevelRadio:
    case kCtlPictureButton: case kCtlDefaultButton:
        return true;
    default:
        return false;
    }
}

void EnableButtonBody(CommandCall& call)
{
    const bool enable = call.number == kCmdEnableButton;
    Designated d(call);
    if (!d.next)
        return;
    if (d.operand && IsVariableOperand(*d.operand)) {
        // The variable's own attribute: every object bound to it follows, on any form.
        const VariableRef& ref = OperandVariable(*d.operand);
        if (V7QVariables* table = VariableTable(nullptr, ref.scope))
            if (Handle entry = table->FindEntry(ref.name)) {
                uint16_t flags = EntryFlags(entry);
                const uint16_t wanted = enable ? uint16_t(flags & ~kVariableDisabledFlag)
                                               : uint16_t(flags | kVariableDisabledFlag);
                if (wanted != flags) {
                    flags = uint16_t(wanted | kVariableChangedFlag);
                    std::memcpy(*entry + kEntryFlags, &flags, 2);
                }
            }
    } else if (d.operand) {
        return; // a field has no such attribute
    }
    for (auto [object, onPage] : d.Matches())
        if (VFormObject_Control* control = AsControl(object); control && IsButtonKind(*control)) {
            control->SetDisabled(!enable);
            control->SetNeedsRedraw(false);
        }
}

// 93: only the text kinds (enterable or not) take the inversion; buttons, lists and
// the other kinds keep their own highlighting.
void ToggleHighlightBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    for (auto [object, onPage] : d.Matches()) {
        VFormObject_Control* control = AsControl(object);
        if (!control || (!control->IsField() && control->Subtype() > kCtlNonEnterable))
            continue;
        control->SetHighlighted(!control->IsHighlighted());
        control->SetNeedsRedraw(false);
    }
}

void RedrawBody(CommandCall& call)
{
    if (call.count < 1 || !IsFieldOperand(call.Param(1)))
        return;
    const int16_t table = OperandTable(call.Param(1));
    const int16_t field = OperandField(call.Param(1));
    VFormContext* form = FormOfByRefCommand(nullptr);
    if (!form || !form->Form())
        return;
    for (VFormObjectIterator it(form); it.Current(); it.Next()) {
        VFormObject* object = it.CurrentObject();
        int16_t t = 0, f = 0;
        if (object && object->GetFieldSource(&t, &f, nullptr) && t == table && (field <= 0 || f == field))
            object->SetNeedsRedraw(true);
    }
}

void GetRectBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    TbRect r { 0, 0, 0, 0 };
    const auto matches = d.Matches();
    if (!matches.empty())
        r = matches.front().first->GetRectInWindow();
    const int32_t values[4] = { r.left, r.top, r.right, r.bottom };
    for (int16_t k = 0; k < 4 && d.next + k <= call.count; ++k)
        SetLongOutParam(call, int16_t(d.next + k), values[k]);
}

void MoveBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next || !d.Usable())
        return;
    int32_t values[4] = { 0, 0, 0, 0 };
    int16_t n = d.next;
    int16_t taken = 0;
    for (; taken < 4 && n <= call.count && !IsStarParam(call, n); ++taken, ++n)
        values[taken] = GetLongParam(call, n);
    const bool absolute = n <= call.count && IsStarParam(call, n);
    if (CommandErrorPending() || taken < 2)
        return;
    TbRect offsets;
    if (absolute) {
        // left, top, right, bottom; without the last two the size is kept.
        const TbRect old = d.Matches().empty() ? TbRect { 0, 0, 0, 0 } : d.Matches().front().first->GetRecordRect();
        const int32_t width = old.right - old.left, height = old.bottom - old.top;
        offsets.left = int16_t(values[0]);
        offsets.top = int16_t(values[1]);
        offsets.right = int16_t(taken >= 4 ? values[2] : values[0] + width);
        offsets.bottom = int16_t(taken >= 4 ? values[3] : values[1] + height);
    } else {
        offsets.left = int16_t(values[0]);
        offsets.top = int16_t(values[1]);
        offsets.right = int16_t(values[2]);
        offsets.bottom = int16_t(values[3]);
    }
    MoveObjectsByRef(nullptr, d.pointer.type == kLvPointer ? &d.pointer : nullptr, d.name, offsets, absolute);
}

// The text an object shows, for its best size.
bool ShownText(VFormObject* object, std::string* out)
{
    if (IsStaticText(object)) {
        Handle text = HandleInRecord(object->Record(), kTextHandleOffset, 0);
        if (text)
            out->assign(*text, size_t(TbHandleGetSize(text)));
        return true;
    }
    VFormObject_Control* control = AsControl(object);
    if (!control)
        return false;
    if (!control->IsField() && control->Subtype() != kCtlEnterable && control->Subtype() != kCtlNonEnterable &&
        !IsButtonKind(*control))
        return false;
    if (IsButtonKind(*control)) {
        Str255 title = {};
        control->GetTextP(title);
        out->assign(reinterpret_cast<const char*>(title + 1), title[0]);
        return true;
    }
    LanguageValueRecord value = MakeUndefined();
    if (object->GetValue(value, nullptr, false)) {
        Str255 s = {};
        if (!GetValueText(value, s))
            s[0] = 0;
        out->assign(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    ClearValue(value);
    return true;
}

void BestSizeBody(CommandCall& call)
{
    Designated d(call);
    if (!d.next)
        return;
    int32_t maximum = 0;
    if (call.count >= d.next + 2)
        GetOptionalLongParam(call, int16_t(d.next + 2), &maximum);
    int32_t width = 0, height = 0;
    for (auto [object, onPage] : d.Matches()) {
        std::string text;
        const TbRect r = object->GetRecordRect();
        if (!ShownText(object, &text)) {
            width = r.right - r.left;
            height = r.bottom - r.top;
            continue;
        }
        int16_t widest = 0, lines = 0;
        MeasureTextBox(text.data(), int32_t(text.size()), &widest, &lines, maximum > 0 ? maximum : 32000);
        width = widest;
        height = lines;
        if (VFormObject_Control* control = AsControl(object); control && IsButtonKind(*control)) {
            width += 16; // the frame and its margins on both sides
            height += 6;
        }
        if (maximum > 0 && width > maximum)
            width = maximum;
    }
    SetLongOutParam(call, d.next, width);
    if (d.next + 1 <= call.count)
        SetLongOutParam(call, int16_t(d.next + 1), height);
}

void ObjectsListBody(CommandCall& call)
{
    SetOK(false);
    VFormContext* form = FormOfByRefCommand(nullptr);
    if (!form || !form->Form() || call.count < 1)
        return;
    int16_t arrays = call.count;
    const bool currentPage = IsStarParam(call, call.count);
    if (currentPage)
        --arrays;
    struct Item {
        std::string name;
        PointerTarget target;
        bool hasTarget = false;
        int32_t page = 0;
    };
    std::vector<Item> items;
    auto add = [&items](VFormObject* object, Handle record, int32_t page) {
        Item item;
        uint8_t name[32];
        Name(record, kNameOffset, name);
        item.name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
        item.page = page;
        if (object) {
            int16_t t = 0, f = 0;
            if (object->GetFieldSource(&t, &f, nullptr)) {
                item.target.variable = false;
                item.target.table = t;
                item.target.field = f;
                item.hasTarget = true;
            } else if (Kind(record) == kKindActive) {
                Name(record, kActiveVariableOffset, name);
                if (name[0]) {
                    item.target.scope = Byte(record, kActiveScopeOffset) ? 2 : 1;
                    item.target.name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
                    item.hasTarget = true;
                }
            }
        }
        items.push_back(std::move(item));
    };
    if (currentPage) {
        const int32_t page = form->CurrentPage();
        for (Handle h = PageFirst(form->Form(), page); h; h = Next(h)) {
            if (h == PageFirst(form->Form(), page + 1) && page + 1 <= PageCount(form->Form()))
                break;
            add(RuntimeObjectOf(h), h, page);
            if (h == PageLast(form->Form(), page))
                break;
        }
    } else {
        for (VFormObjectIterator it(form); it.Current(); it.Next())
            add(it.CurrentObject(), it.Current(), it.Page());
    }
    const int32_t count = int32_t(items.size());
    const uint8_t kinds[3] = { kLvText, kLvPointer, kLvLong };
    for (int16_t k = 0; k < 3 && k < arrays; ++k) {
        const CommandOperand& op = call.Param(int16_t(k + 1));
        if (!IsVariableOperand(op)) {
            ThrowCommandError(kErrNotAVariable);
            return;
        }
        LanguageValueRecord array = MakeUndefined();
        if (!DeclareArray(array, kinds[k], count, true, 0, false)) {
            ClearValue(array);
            return;
        }
        bool ok = true;
        for (int32_t i = 1; i <= count && ok; ++i) {
            const Item& item = items[size_t(i - 1)];
            LanguageValueRecord e = MakeUndefined();
            if (k == 0) {
                Str255 p = {};
                p[0] = uint8_t(std::min<size_t>(item.name.size(), 31));
                std::memcpy(p + 1, item.name.data(), p[0]);
                e = MakeTextFromPString(p);
            } else if (k == 1) {
                e = item.hasTarget ? MakePointerValue(item.target) : MakePointerValue(PointerTarget {});
            } else {
                e = MakeLong(item.page);
            }
            ok = SetArrayElementAt(array, i, -1, e);
            ClearValue(e);
        }
        if (!ok) {
            ClearValue(array);
            return;
        }
        SetVariableFromOperand(op, array);
        if (CommandErrorPending())
            return;
    }
    SetOK(true);
}

struct Row {
    int16_t number;
    CommandBody body;
};
const Row kRows[] = {
    { kCmdSetObjectFont, FontBody },
    { kCmdSetObjectFontSize, FontSizeBody },
    { kCmdSetObjectFontStyle, FontStyleBody },
    { kCmdSetObjectColorNumbers, ColorNumbersBody },
    { kCmdSetObjectRgbColors, RgbColorsBody },
    { kCmdSetObjectFormat, FormatBody },
    { kCmdSetObjectFilter, FilterBody },
    { kCmdSetObjectChoiceList, ChoiceListBody },
    { kCmdSetObjectEnterable, EnterableBody },
    { kCmdSetObjectVisible, VisibleBody },
    { kCmdSetObjectAlignment, AlignmentBody },
    { kCmdGetObjectAlignment, GetAlignmentBody },
    { kCmdGetObjectFormat, GetFormatBody },
    { kCmdDisableButton, EnableButtonBody },
    { kCmdEnableButton, EnableButtonBody },
    { kCmdRedrawObjects, RedrawBody },
    { kCmdToggleObjectHighlight, ToggleHighlightBody },
    { kCmdGetObjectRect, GetRectBody },
    { kCmdMoveObject, MoveBody },
    { kCmdBestObjectSize, BestSizeBody },
    { kCmdFormObjectsList, ObjectsListBody },
};

// 511: the objects of the form being entered bound to the variable named at 10 (a
// Pascal name; the byte at 8 set, or "<>" or the lozenge first: interprocess).
void ServeRedrawVariableObjects(PluginParamBlock& block)
{
    VFormContext* form = FormOfByRefCommand(nullptr);
    if (!form || !form->Form())
        return;
    const uint8_t* given = block.bytes + kPbText;
    int32_t length = std::min<int32_t>(given[0], 31), start = 1;
    bool interprocess = block.bytes[kPbFlag1] == 1;
    if (length >= 2 && given[1] == '<' && given[2] == '>')
        start = 3, interprocess = true;
    else if (length >= 1 && given[1] == 0xD7)
        start = 2, interprocess = true;
    uint8_t name[32] = { uint8_t(std::max(0, length - (start - 1))) };
    std::memcpy(name + 1, given + start, name[0]);
    if (name[0] == 0)
        return;
    auto* reference = new VFormObjectRef(name, interprocess);
    for (VFormObjectIterator it(form); it.Current(); it.Next())
        if (VFormObject* object = it.CurrentObject(); object && object->MatchesRef(reference))
            object->SetNeedsRedraw(true);
    reference->Release();
}

// 512: the objects of the field (field 0: of every field of the table).
void ServeRedrawFieldObjects(PluginParamBlock& block)
{
    VFormContext* form = FormOfByRefCommand(nullptr);
    if (!form || !form->Form())
        return;
    const int16_t table = block.GetInt16(kPbTable), field = block.GetInt16(kPbField);
    for (VFormObjectIterator it(form); it.Current(); it.Next()) {
        VFormObject* object = it.CurrentObject();
        int16_t t = 0, f = 0;
        if (object && object->GetFieldSource(&t, &f, nullptr) && t == table && (field <= 0 || f == field))
            object->SetNeedsRedraw(true);
    }
}

// The text of 534 and 538: the handle at 394, no more than its size of the length at 392.
bool TextBoxArgument(PluginParamBlock& block, const char** text, int32_t* length)
{
    const uint32_t raw = block.Get<uint32_t>(kPbValueHandle);
    Handle h = raw != 0 ? TbHandleFrom32(raw) : nullptr;
    if (h == nullptr || !TbHandleIsValid(h)) {
        block.SetInt16(kPbError, kApiErrBadHandle);
        return false;
    }
    *length = std::clamp<int32_t>(block.GetInt16(kPbValueLength), 0, TbHandleGetSize(h));
    *text = *h;
    return true;
}

// 534: drawn wrapped into the rectangle at 272 to 284 (top, left, bottom, right) of the
// current port, justified by the code at 308.
void ServeDrawTextBox(PluginParamBlock& block)
{
    const char* text = nullptr;
    int32_t length = 0;
    if (!TextBoxArgument(block, &text, &length))
        return;
    const TbRect box { int16_t(block.GetInt32(kPbArg1)), int16_t(block.GetInt32(kPbArg2)),
                       int16_t(block.GetInt32(kPbArg3)), int16_t(block.GetInt32(kPbArg4)) };
    DrawTextBox(text, length, box, block.GetInt16(kPbWord));
}

// 538: the widest line (0), the height (2) and the lines (4) of the text wrapped to the
// width at 272.
void ServeMeasureTextBox(PluginParamBlock& block)
{
    const char* text = nullptr;
    int32_t length = 0;
    if (!TextBoxArgument(block, &text, &length))
        return;
    int16_t widest = 0, height = 0;
    MeasureTextBox(text, length, &widest, &height, block.GetInt32(kPbArg1));
    const int16_t line = TextBoxLineHeight();
    block.SetInt16(kPbTable, widest);
    block.SetInt16(kPbField, height);
    block.SetInt32(kPbRecord, line > 0 ? height / line : 0);
}

} // namespace

void RegisterFormObjectCommands()
{
    for (const Row& row : kRows)
        RegisterCommandBody(row.number, row.body);
    RegisterApiService(kApiRedrawVariableObjects, ServeRedrawVariableObjects);
    RegisterApiService(kApiRedrawFieldObjects, ServeRedrawFieldObjects);
    RegisterApiService(kApiDrawTextBox, ServeDrawTextBox);
    RegisterApiService(kApiMeasureTextBox, ServeMeasureTextBox);
}

void UnregisterFormObjectCommands()
{
    for (const Row& row : kRows)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
    RegisterApiService(kApiRedrawVariableObjects, nullptr);
    RegisterApiService(kApiRedrawFieldObjects, nullptr);
    RegisterApiService(kApiDrawTextBox, nullptr);
    RegisterApiService(kApiMeasureTextBox, nullptr);
}
