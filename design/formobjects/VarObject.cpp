// Variable objects: their chunk, older record and runtime record.
#include "design/formobjects/VarObject.h"
#include "design/formeditor/FormDialogLists.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/PropertyTables.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/StyleSheets.h"
#include "framework/formats/DisplayFormats.h"
#include "framework/text/IndexedStrings.h"
#include "support/drawing/ObjectColors.h"
#include "support/resources/ElementLists.h"
#include "support/resources/FormResources.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The language's prefix of interprocess variable names.
constexpr char kNamePrefix[] = "<>";

// One counter serves the whole process, so it is incremented whenever an object is made from an
// editor; copies don't use up a number. The first value handed out is 1.
int32_t NextVariableNumber()
{
    static int32_t n = 0;
    return ++n;
}

// The result is an independent block with the same bytes. Null comes back for a null handle, for a
// handle without a block and when memory runs out, so a caller can't tell a failed copy from an
// absent list.
Handle Duplicate(Handle h)
{
    if (!h || !*h)
        return nullptr;
    const int32_t n = TbHandleGetSize(h);
    Handle copy = TbHandleNew(n);
    if (copy)
        std::memcpy(*copy, *h, size_t(n));
    return copy;
}

} // namespace

// The table is indexed by sub-kind and can't be inverted, as several sub-kinds share a class kind:
// 2 and 28 both give 14, and 5, 21 and 26 all give 28. Code that must tell those apart has to test
// fSubKind. Outside 0 to 30 the answer is 0.
int16_t VariableClassKind(int32_t subKind)
{
    static const int16_t kinds[31] = { 13, 13, 14, 22, 20, 28, 25, 16, 17, 24, 35, 100, 33, 34, 32, 13,
        31, 29, 15, 21, 23, 28, 19, 26, 30, 27, 28, 18, 14, 36, 38 };
    return subKind >= 0 && subKind <= 30 ? kinds[subKind] : int16_t(0);
}

VarObject::VarObject(LayoutEditor* editor) : EditableObject(editor)
{
    uint8_t base[256] = { 0 };
    GetIndexedString(base, 803, 67);
    // The default name is string 67 of list 803 with the running number after it. The cut to 31
    // characters falls on the end, so a 30-character base with number 12 would keep only the 1.
    const std::string name = std::string(reinterpret_cast<const char*>(base + 1), base[0]) +
                             std::to_string(NextVariableNumber());
    fVariableName[0] = uint8_t(name.size() > 31 ? 31 : name.size());
    std::memcpy(fVariableName + 1, name.data(), fVariableName[0]);
    SetScriptFlags(DefaultObjectFlags64(0, true));
}

// Members are copied by name, so a new field has to be added to this list or clones lose it. The
// default strings are duplicated rather than shared, because each object disposes of its own
// handle in the destructor.
VarObject::VarObject(const VarObject& o)
    : EditableObject(o),
      fSubKind(o.fSubKind),
      fSubSubtype(o.fSubSubtype),
      fOptionH1(o.fOptionH1),
      fOptionH2(o.fOptionH2),
      fOptionH(o.fOptionH),
      fTransientA(o.fTransientA),
      fOptionK(o.fOptionK),
      fTransientB(o.fTransientB),
      fNamePrefix(o.fNamePrefix),
      fCheckBoxOption(o.fCheckBoxOption),
      fOptionJ(o.fOptionJ),
      fHideScrollBar(o.fHideScrollBar),
      fDataKind(o.fDataKind),
      fDefaultStrings(Duplicate(o.fDefaultStrings))
{
    std::memcpy(fVariableName, o.fVariableName, sizeof fVariableName);
}

VarObject::~VarObject()
{
    if (fDefaultStrings)
        TbHandleDispose(fDefaultStrings);
}

int16_t VarObject::GetClassKind() const { return VariableClassKind(fSubKind); }

// Built-in codes from 16 up are picture formats, numbered from 0: code 19 gives 3. The result 0
// stands both for code 16 and for no picture format, unlike the time and date versions, which
// answer -1.
int16_t VarObject::GetPictureFormatNumber() const
{
    const int16_t c = BuiltInFormatCode();
    return c >= 16 ? int16_t(c - 16) : int16_t(0);
}

// Codes 8 to 15 are the time formats and come back as 0 to 7, so code 11 gives 3.
int16_t VarObject::GetTimeFormatNumber() const
{
    const int16_t c = BuiltInFormatCode();
    return c >= 8 && c <= 15 ? int16_t(c - 8) : int16_t(-1);
}

// Codes 0 to 7 are the date formats and need no shift.
int16_t VarObject::GetDateFormatNumber() const
{
    const int16_t c = BuiltInFormatCode();
    return c >= 0 && c <= 7 ? c : int16_t(-1);
}

// The object takes ownership of h, so the caller must not dispose of it afterwards. Passing the
// handle already held is harmless, and null drops the list.
void VarObject::SetDefaultStrings(Handle h)
{
    if (fDefaultStrings && fDefaultStrings != h)
        TbHandleDispose(fDefaultStrings);
    fDefaultStrings = h;
}

// A leading "<>" is turned into fNamePrefix and is not stored with the name. The prefix goes
// before the cut, so up to 31 characters remain for the name proper.
void VarObject::SetVariableName(ConstStringPtr name)
{
    std::string s(reinterpret_cast<const char*>(name + 1), name[0]);
    fNamePrefix = s.rfind(kNamePrefix, 0) == 0 ? 1 : 0;
    if (fNamePrefix)
        s.erase(0, 2);
    if (s.size() > 31)
        s.resize(31);
    // Clearing the whole array first leaves no remains of a longer old name behind the new one.
    std::memset(fVariableName, 0, sizeof fVariableName);
    fVariableName[0] = uint8_t(s.size());
    std::memcpy(fVariableName + 1, s.data(), s.size());
    RefreshMethodTitle();
    if (fEditor)
        fEditor->NoteObjectChanged(false);
}

// Returns false with an empty string when there is no format. The output buffer needs room for a
// full Pascal string of 256 bytes.
bool VarObject::GetFormatText(StringPtr out) const
{
    out[0] = 0;
    if (fFormat[0] == 0)
        return false;
    // A single byte below 32 is a built-in format's code, not text, and is shown by its name. A
    // single printable character such as "!" is an ordinary format and is copied as it is.
    if (fFormat[0] == 1 && fFormat[1] < 32)
        FormatNameText(fFormat, out, 0);
    else
        std::memcpy(out, fFormat, size_t(fFormat[0]) + 1);
    return true;
}

std::u16string VarObject::GetSourceName() const
{
    uint8_t name[256] = { 0 };
    GetVariableName(name);
    // Variable names are Mac Roman bytes; their low half is what titles show.
    std::u16string text;
    for (int i = 1; i <= name[0]; ++i)
        text.push_back(char16_t(name[i]));
    return text;
}

// Puts the prefix back in front of the stored name. The limit of 31 here counts the two prefix
// characters as well.
void VarObject::GetVariableName(StringPtr out) const
{
    std::string s = fNamePrefix ? kNamePrefix : "";
    s.append(reinterpret_cast<const char*>(fVariableName + 1), fVariableName[0]);
    if (s.size() > 31)
        s.resize(31);
    out[0] = uint8_t(s.size());
    std::memcpy(out + 1, s.data(), s.size());
}

// Changes the sub-kind and then brings fDataKind into the range that the new class kind permits.
// Without forced, an unchanged sub-kind ends the call at once, so a data kind that was just read
// from a file stays untouched.
void VarObject::SetDataType(int32_t subKind, bool forced, bool notify)
{
    if (subKind == fSubKind && !forced)
        return;
    // Sub-kind 15 is folded into 0, which has the same class kind 13, so later tests for the plain
    // kinds need only 0 and 1.
    fSubKind = subKind == 15 ? 0 : subKind;
    ReleasePluginArea();
    if (fEditor && fSubKind == 28 && notify)
        fEditor->NoteDefaultButton(this);
    const int16_t k = VariableClassKind(fSubKind);
    // Keeps the present data kind if the list names it, else falls back to 0. Going to sub-kind 23
    // (class kind 26) with data kind 4, for example, gives 0, since only 0 and 2 are allowed
    // there.
    auto keep = [&](std::initializer_list<int> allowed) {
        // A forced call derives the kind from the display format first.
        if (forced)
            fDataKind = ClassifyFormat();
        for (int a : allowed)
            if (a == fDataKind)
                return;
        fDataKind = 0;
    };
    // Only the kinds that pass through keep have a choice of data kind; the others get a fixed
    // one, whatever the format or the forced flag says.
    switch (k) {
    case 13: case 25: case 27: case 28: case 30: keep({ 0, 1, 2, 3, 4, 6, 8, 9, 11 }); break;
    case 26: case 31: keep({ 0, 2 }); break;
    case 29: fDataKind = 3; break;
    case 35: fDataKind = 10; break;
    default: fDataKind = 9; break;
    }
}

// Derives the data kind from the display format alone. Without a format, the vertical bar decides
// between 2 and 0.
uint8_t VarObject::ClassifyFormat() const
{
    const uint8_t n = fFormat[0];
    if (n == 0)
        return fVerticalBar ? 2 : 0;
    if (n == 1) {
        const uint8_t c = fFormat[1];
        // The built-in codes fall into three bands: 0 to 7 give 4, 8 to 15 give 11 and 16 to 31
        // give 3. So code 18 is classed as 3, while a lone printable character gives 0.
        return c >= 32 ? 0 : c >= 16 ? 3 : c >= 8 ? 11 : 4;
    }
    uint8_t deciding[256] = { 0 };
    // A format that starts with '|' names a stored one, and the looked-up text is what gets
    // classified. If the lookup yields nothing the answer is 0, so digits in the name itself have
    // no effect.
    if (fFormat[1] == '|') {
        LookUpStoredFormat(deciding, fFormat);
        if (deciding[0] == 0)
            return 0;
    } else {
        std::memcpy(deciding, fFormat, size_t(n) + 1);
    }
    // One digit anywhere makes it 1: "### ##0" counts because of its last character, while "###"
    // alone gives 0.
    for (int i = 1; i <= deciding[0]; ++i)
        if (deciding[i] >= '0' && deciding[i] <= '9')
            return 1;
    return 0;
}

// Menu codes 14 to 39 index the table from 0, so code 16 reads entry 2 and gives sub-kind 7. Codes
// from 100 up give -1, as ChangeDisplayType handles them itself, and other codes fall back to 0.
int32_t SubKindOfMenuCode(int32_t code)
{
    static const int8_t byCode[26] = { 2, 18, 7, 8, 27, 22, 4, 19, 3, 20, 9, 6, 23, 25, 26, 17, 24, 16, 14, 12, 13,
        10, 29, 0, 30, 31 };
    if (code >= 100)
        return -1;
    if (code >= 14 && code <= 39)
        return byCode[code - 14];
    return 0;
}

// Returns false only when nothing changes. Codes from 100 up all share sub-kind 11 and differ just
// in the format, so for them an equal sub-kind is no reason to stop.
bool VarObject::ChangeDisplayType(int32_t code)
{
    const int32_t subKind = code >= 100 ? 11 : SubKindOfMenuCode(code);
    if (subKind == fSubKind && code < 100)
        return false;
    if (code >= 100) {
        if (code == 100) {
            SetDisplayFormat("");
        } else {
            // The areas' names follow the class-kind names (kind 100 + k is item 40 + k).
            const std::string name = ClassKindName(int16_t(code));
            // For sub-kind 11 the display format holds the area's name. It is cut to 255
            // characters, the most a Pascal string can hold.
            SetDisplayFormat(name.substr(0, 255));
        }
    }
    fSubKind = subKind;
    if (fEditor && subKind == 28)
        fEditor->NoteDefaultButton(this);
    const int16_t k = code >= 100 ? int16_t(100) : VariableClassKind(subKind);
    auto keep = [&](std::initializer_list<int> allowed) {
        for (int a : allowed)
            if (a == fDataKind)
                return;
        fDataKind = 0;
    };
    // The order of these tests matters: 26 to 31 and 35 also lie in the last range of 14 to 36, so
    // they have to be caught before it. A kind that matches no test, such as 38, leaves fDataKind
    // as it was.
    if (k > 99)
        fDataKind = 9;
    else if (k == 29)
        fDataKind = 3;
    else if (k == 35)
        fDataKind = 10;
    else if (k == 26 || k == 31)
        keep({ 0, 2 });
    else if (k == 13 || k == 25 || k == 27 || k == 28 || k == 30)
        keep({ 0, 1, 2, 3, 4, 6, 8, 9, 11 });
    else if (k >= 14 && k <= 36)
        fDataKind = 9;
    // The script flags go back to the defaults of the new sub-kind, so flags chosen for the old
    // one are lost.
    SetScriptFlags(DefaultObjectFlags64(subKind, true));
    return true;
}

// h is the style sheet's line height as measured now and s the one stored with the form. Only the
// bottom edge ever moves; the top stays where it is.
void VarObject::AdaptToStyleSheet(int16_t h, int16_t s, int16_t lookKind)
{
    // A stored height of 0 says the writer did not measure: nothing to fit to.
    if (h <= 0 || s <= 0)
        return;
    const int32_t d = fBounds.bottom - fBounds.top;
    switch (fSubKind) {
    case 0: case 1: {
        // Picture formats show no lines of text, so their bounds stay.
        const int16_t code = BuiltInFormatCode();
        if (code >= 16 && code <= 24)
            return;
        // The height is counted in whole old lines and rebuilt with the new line height. With a
        // height of 34, s = 16 and h = 18 there are 2 lines, so it becomes 36. Fields of three or
        // more lines are left alone.
        if (d / s <= 2)
            fBounds.bottom = int16_t(fBounds.top + int32_t(double(d / s) * double(h)));
        return;
    }
    case 2: case 28:
        // Grows by the difference only if the taller line no longer fits with 2 pixels to spare.
        // With a height of 20, s = 15 and h = 19, 19 is more than 18, so the height becomes 24.
        if (s < h && h > d - 2)
            fBounds.bottom = int16_t(fBounds.bottom - s + h);
        return;
    case 3: case 4:
        if (s > h && h > d)
            fBounds.bottom = int16_t(fBounds.bottom - s + h);
        return;
    case 5: case 26:
        // Sub-kind 26 follows the rule of sub-kind 5 under looks 1, 4 and 5 only; otherwise its
        // bounds stay.
        if (fSubKind == 26 && lookKind != 1 && lookKind != 4 && lookKind != 5)
            return;
        if (s < h && h > d - 3)
            fBounds.bottom = int16_t(fBounds.bottom - s + h);
        return;
    default: return;
    }
}

// The base part is taken from any editable object, the rest only if the source is a variable
// object too. This object's sub-kind and variable name stay its own.
void VarObject::TakeTemplateAttributes(const EditableObject& source)
{
    EditableObject::TakeTemplateAttributes(source);
    const auto* v = dynamic_cast<const VarObject*>(&source);
    if (!v)
        return;
    fSubSubtype = v->fSubSubtype;
    fOptionH1 = v->fOptionH1;
    fOptionH2 = v->fOptionH2;
    fOptionH = v->fOptionH;
    fTransientA = v->fTransientA;
    fTransientB = v->fTransientB;
    fOptionK = v->fOptionK;
    fNamePrefix = v->fNamePrefix;
    fOptionJ = v->fOptionJ;
    fHideScrollBar = v->fHideScrollBar;
    fDataKind = v->fDataKind;
    // The copy is made before SetDefaultStrings disposes of the old list. Equal handles are
    // skipped, which covers an object used as its own template and the case where neither has a
    // list.
    if (v->fDefaultStrings != fDefaultStrings)
        SetDefaultStrings(Duplicate(v->fDefaultStrings));
}

// Option K belongs to class kind 36 and to class kind 16 with sub-subtype 16 only.
// MakeRuntimeRecord writes 0 for the others, even if fOptionK is set.
bool VarObject::HasOptionK() const
{
    const int16_t k = GetClassKind();
    return k == 36 || (k == 16 && fSubSubtype == 16);
}

// For class kind 13, property 270 needs two things at once: sub-kind 0 and the enterable byte.
// SetProperty changes both together for that reason.
uint8_t VarObject::GetBoolProperty(int32_t id) const
{
    if (id == 270 && GetClassKind() == 13)
        return fSubKind == 0 && GetEnterableByte() ? 1 : 0;
    return EditableObject::GetBoolProperty(id);
}

// The tests run from general to particular: the base class, then the data kind, then this class.
// Any answer other than 1 from the first two is final, so the switch can only narrow what they
// allow.
int32_t VarObject::IsPropertyApplicable(int32_t id) const
{
    // These three sub-kinds make up class kind 28. With "!" as their whole format, the properties
    // listed here are ruled out before the base class is asked.
    if ((fSubKind == 5 || fSubKind == 21 || fSubKind == 26) && fFormat[0] == 1 && fFormat[1] == '!') {
        if ((id >= 170 && id <= 176) || id == 181 || (id >= 220 && id <= 227) || (id >= 230 && id <= 237) ||
            (id >= 247 && id <= 250) || id == 517)
            return 0;
    }
    const int32_t base = EditableObject::IsPropertyApplicable(id);
    if (base != 1)
        return base;
    if (const int32_t byKind = DataKindApplicability(id); byKind != 1)
        return byKind;
    switch (id) {
    case 174: case 175: return fDataKind == 6 ? 1 : 0;
    case 294: case 295: {
        const int16_t k = GetClassKind();
        if (k < 32 || k > 34)
            return 0;
        // Item 5 is the flag number of these kinds. At least one of the bits 2 and 16 must be set
        // for either property to apply, and then the shape picks exactly one: 294 if the object is
        // at least as tall as wide, else 295. A square counts as tall.
        const int32_t n = GetPropertyItemNumber(5);
        const bool tall = fBounds.bottom - fBounds.top >= fBounds.right - fBounds.left;
        return n > 0 && (n & (2 | 16)) && (id == 294) == tall ? 1 : 0;
    }
    case 298: return AttributesOf(Attributes()) && AttributesOf(Attributes())->enterable ? 1 : 0;
    case 510: return GetClassKind() == 20 ? 1 : 0;
    case 511: return HasOptionK() ? 1 : 0;
    default: return 1;
    }
}

namespace {

// Each byte becomes the unit of the same value, without a character set conversion. PascalOf turns
// such units back into the same bytes.
std::u16string UnitsOf(const uint8_t* p)
{
    std::u16string u;
    for (int i = 1; i <= p[0]; ++i)
        u.push_back(char16_t(p[i]));
    return u;
}

// Units from 256 up become '?', and the text ends after 255 characters. The length byte is written
// last, once the number kept is known.
void PascalOf(const std::u16string& u, uint8_t* out)
{
    size_t n = 0;
    for (char16_t c : u) {
        if (n >= 255)
            break;
        out[++n] = uint8_t(c < 256 ? c : '?');
    }
    out[0] = uint8_t(n);
}

} // namespace

// ---- Parameter items

namespace {

// How a property reads and writes its item of a parameter list.
enum class ItemMode { kPlain, kChoice, kPlusOne, kBits, kRefKind, kRefText };

// Two properties may share one item, as with a reference's kind and its text, or with flags in one
// number. Writing one of them must therefore keep the other's part.
struct ParameterItem {
    int item = 0;   // 0: not a parameter of the kind
    int count = 0;  // items the list is kept to
    ItemMode mode = ItemMode::kPlain;
    int32_t bits = 0;
};

// The same id can mean another item, or none, under another class kind, so the kind is tested
// first. An empty result tells the callers to treat the id as an ordinary property.
ParameterItem ParameterItemOf(int16_t kind, int32_t id)
{
    using M = ItemMode;
    if (kind == 15 || kind == 21 || kind == 23) {
        switch (id) {
        case 499: return { 4, 12 };
        case 500: return { 7, 12, M::kChoice };
        case 501: return { 2, 12, M::kRefKind };
        case 502: return { 2, 12, M::kRefText };
        case 503: return { 3, 12, M::kRefKind };
        case 504: return { 3, 12, M::kRefText };
        case 505: return { 5, 12 };
        case 506: return { 6, 12 };
        case 507: return { 10, 12 };
        case 508: return { 8, 12 };
        case 509: return { 9, 12 };
        case 513: return { 11, 12, M::kPlusOne };
        default: return {};
        }
    }
    if (kind == 18) {
        switch (id) {
        case 300: return { 2, 5 };
        case 301: return { 1, 5 };
        case 302: return { 4, 5, M::kBits, 1 };
        case 303: return { 4, 5, M::kBits, 2 };
        case 304: return { 4, 5, M::kBits, 16 };
        case 305: return { 4, 5, M::kBits, 32 };
        case 306: return { 4, 5, M::kBits, 128 };
        case 307: return { 5, 5 };
        case 353: return { 3, 5, M::kRefKind };
        case 354: return { 3, 5, M::kRefText };
        default: return {};
        }
    }
    if (kind == 29) {
        switch (id) {
        case 320: return { 2, 6 };
        case 321: return { 1, 6 };
        case 322: return { 4, 6 };
        case 323: return { 5, 6 };
        case 353: return { 3, 6, M::kRefKind };
        case 354: return { 3, 6, M::kRefText };
        default: return {};
        }
    }
    if (kind >= 32 && kind <= 34) {
        switch (id) {
        // The four properties lie in the order of the first four items: 290 is item 1 and 293 is
        // item 4.
        case 290: case 291: case 292: case 293: return { int(id - 289), 6 };
        // Both ids read and write the same bit. Which one is offered depends on the object's
        // shape, as IsPropertyApplicable decides.
        case 294: case 295: return { 5, 6, M::kBits, 1 };
        case 296: return { 5, 6, M::kBits, 2 };
        case 297: return { 5, 6, M::kBits, 16 };
        case 298: return { 5, 6, M::kBits, 32 };
        default: return {};
        }
    }
    if (kind == 19) {
        if (id == 310)
            return { 2, 2 };
        if (id == 311)
            return { 1, 2 };
    }
    return {};
}

std::string ItemText(const EditableObject& o, int n)
{
    uint8_t t[256] = { 0 };
    o.GetPropertyItem(t, n);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Narrow(const std::u16string& u)
{
    std::string s;
    for (char16_t c : u)
        s.push_back(c < 256 ? char(c) : '?');
    return s;
}

// Text beyond 255 characters is dropped, since the length has to fit the first byte.
void PutItem(EditableObject& o, const std::string& text, int n, int count)
{
    uint8_t t[256];
    t[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(t + 1, text.data(), t[0]);
    o.SetPropertyItem(t, n, count);
}

// The picture number of a name of the program's pictures, else the number typed.
std::string PictureReferenceNumber(const std::string& text)
{
    uint8_t name[256];
    name[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(name + 1, text.data(), name[0]);
    // The name is looked up before the text is read as a number, so a picture that is named "12"
    // wins over picture number 12. Text that is neither a name nor begins with a number gives "0".
    if (Handle h = TbResourceGetByName(MakeOSType('P', 'I', 'C', 'T'), name)) {
        int16_t id = 0;
        ResType type = 0;
        uint8_t stored[256];
        TbResourceGetInfo(h, &id, &type, stored);
        return std::to_string(id);
    }
    return std::to_string(std::atoi(text.c_str()));
}

} // namespace

// Answers only for ids that are parameter items of the present class kind. False lets GetProperty
// carry on with its own switch.
bool VarObject::GetParameterProperty(int32_t id, LayoutPropertyValue* v) const
{
    const ParameterItem p = ParameterItemOf(GetClassKind(), id);
    if (p.item == 0)
        return false;
    const std::string text = ItemText(*this, p.item);
    const int32_t n = GetPropertyItemNumber(p.item);
    v->text.clear();
    switch (p.mode) {
    case ItemMode::kPlain:
        v->text = Wide(text);
        v->number = n;
        break;
    // Positions count from 1, so 0 and 2 to 9 are shown one higher. Any other number, 1 among
    // them, is shown as position 2: item 5 gives 6 and item 12 gives 2.
    case ItemMode::kChoice: v->number = n == 0 || (n >= 2 && n <= 9) ? n + 1 : 2; break;
    case ItemMode::kPlusOne: v->number = n + 1; break;
    case ItemMode::kBits:
        // These two are a choice between 1 and 2, while the other flags are 1 or 0. For a negative
        // item number every flag reads as off.
        if (id == 294 || id == 295)
            v->number = (n > 0 && (n & 1)) ? 1 : 2;
        else
            v->number = n > 0 && (n & p.bits) ? 1 : 0;
        break;
    // The first character tells the kind of reference: ":806" gives 3, "?806" gives 2, and an
    // empty item gives 1.
    case ItemMode::kRefKind: v->number = text.empty() ? 1 : text[0] == '?' ? 2 : text[0] == ':' ? 3 : 1; break;
    case ItemMode::kRefText:
        // The character that marks the kind is left out, so ":806" gives the text "806" and the
        // number 806.
        v->text = Wide(text.empty() ? text : text.substr(1));
        v->number = std::atoi(text.empty() ? "" : text.c_str() + 1);
        break;
    }
    return true;
}

// The counterpart of GetParameterProperty. When it returns false neither output flag has been
// written, and SetProperty sets them on its own path.
bool VarObject::SetParameterProperty(int32_t id, const LayoutPropertyValue& v, bool* refreshList, bool* redraw)
{
    const ParameterItem p = ParameterItemOf(GetClassKind(), id);
    if (p.item == 0)
        return false;
    // A given text wins; the number is used only if the text is empty.
    const std::string given = v.text.empty() ? std::to_string(v.number) : Narrow(v.text);
    const std::string old = ItemText(*this, p.item);
    const bool prefixed = !old.empty() && (old[0] == ':' || old[0] == '?');
    switch (p.mode) {
    case ItemMode::kPlain: PutItem(*this, given, p.item, p.count); break;
    case ItemMode::kChoice:
        // Reverses the shift of the getter: positions 1 to 10 are stored as 0 to 9, and a position
        // out of range is stored as 0.
        SetPropertyItemNumber(v.number >= 1 && v.number <= 10 ? v.number - 1 : 0, p.item, p.count);
        break;
    case ItemMode::kPlusOne: SetPropertyItemNumber(v.number - 1, p.item, p.count); break;
    case ItemMode::kBits: {
        int32_t n = std::max<int32_t>(GetPropertyItemNumber(p.item), 0);
        // Only the property's own bit changes, so the other flags in the item survive. With 66
        // stored, switching on bit 1 gives 67. The value 2 of properties 294 and 295 clears the
        // bit, like any value other than 1.
        n = v.number == 1 ? n | p.bits : n & ~p.bits;
        // A picture button's flags lose the two bits no property shows; a range keeps
        // only the bits its properties show.
        n = GetClassKind() == 18 ? n & ~12 : n & (1 | 2 | 16 | 32);
        SetPropertyItemNumber(n, p.item, p.count);
        break;
    }
    case ItemMode::kRefKind: {
        // Changing the kind replaces just the mark and keeps the reference: ":806" set to kind 2
        // becomes "?806". A kind other than 2 or 3 empties the whole item.
        const std::string rest = prefixed ? old.substr(1) : old;
        if (v.number == 2 || v.number == 3)
            PutItem(*this, std::string(1, v.number == 2 ? '?' : ':') + rest, p.item, p.count);
        else
            PutItem(*this, std::string(), p.item, p.count);
        break;
    }
    case ItemMode::kRefText:
        // With a mark in place the text is reduced to a picture number and the mark stays in
        // front. Without one, the text is stored exactly as given.
        if (prefixed)
            PutItem(*this, std::string(1, old[0]) + PictureReferenceNumber(given), p.item, p.count);
        else
            PutItem(*this, given, p.item, p.count);
        break;
    }
    *redraw = (id >= 290 && id <= 298) || id == 310 || id == 311 || id == 500;
    *refreshList = id == 500 || id == 296 || id == 297;
    return true;
}

void VarObject::ConstrainSize(int16_t* width, int16_t* height, int16_t flags) const
{
    LayoutObject::ConstrainSize(width, height, flags);
    // Rounding to whole lines is asked for by the low byte of flags and applies to these four
    // sub-kinds only; the others keep the base class's size.
    if ((flags & 0xFF) == 0 || !(fSubKind == 0 || fSubKind == 1 || fSubKind == 6 || fSubKind == 23))
        return;
    // The measured line holds one pixel more than ascent, descent and leading.
    const int16_t line = int16_t(GetLineHeight() - 1);
    // Rounds down, but never below one line: with a line of 12 pixels a height of 50 becomes 48
    // and a height of 5 becomes 12.
    if (line > 0)
        *height = int16_t(std::max<int32_t>(*height / line, 1) * line);
}

// Parameter items are tried first, then the properties of variables, then those of the base class.
bool VarObject::GetProperty(int32_t id, LayoutPropertyValue* v)
{
    if (GetParameterProperty(id, v))
        return true;
    uint8_t text[256] = { 0 };
    switch (id) {
    case 177: v->number = fFormat[0] == 1 && fFormat[1] == '!' ? 1 : 0; return true;
    case 200:
        if (fSubKind == 11 && fFormat[0] != 0) {
            // One leading '%' or '_' of the area's name is a mark and is not shown.
            const int skip = fFormat[1] == '%' || fFormat[1] == '_' ? 1 : 0;
            v->text.clear();
            for (int i = 1 + skip; i <= fFormat[0]; ++i)
                v->text.push_back(char16_t(fFormat[i]));
        } else {
            const std::string name = ClassKindName(fSubKind == 11 ? int16_t(100) : GetClassKind());
            v->text.assign(name.begin(), name.end());
        }
        return true;
    case 204: {
        // Data kinds are shown as positions. 1, 8 and 9 share position 3, and setting that
        // position stores 1, so 8 and 9 don't survive being written back.
        switch (fDataKind) {
        case 0: v->number = 1; break;
        case 2: v->number = 2; break;
        case 1: case 8: case 9: v->number = 3; break;
        case 4: v->number = 4; break;
        case 11: v->number = 5; break;
        case 3: v->number = 6; break;
        default: v->number = 0; break;
        }
        return true;
    }
    case 205: v->number = fSubKind == 28 ? 1 : 0; return true;
    case 241: GetVariableName(text); v->text = UnitsOf(text); return true;
    case 242: {
        // For the three bevel kinds the format is a parameter list and the title is its first
        // item; for other kinds the whole format is the value.
        const int16_t k = GetClassKind();
        if (k == 15 || k == 21 || k == 23)
            GetPropertyItem(text, 1);
        else
            std::memcpy(text, fFormat, size_t(fFormat[0]) + 1);
        v->text = UnitsOf(text);
        return true;
    }
    case 243: v->number = SubSubtypePosition(fSubSubtype); return true;
    case 244: v->number = fSubSubtype == 15 ? 2 : 1; return true;
    case 253:
        // Packs three fields into one number. The cast to uint16_t stops a negative fOptionH from
        // spreading its sign into the upper bytes: 1, 2 and -1 give 0x0102FFFF.
        v->number = int32_t((uint32_t(fOptionH2) << 24) | (uint32_t(fOptionH1) << 16) | uint16_t(fOptionH));
        return true;
    case 510: v->number = fCheckBoxOption ? 1 : 0; return true;
    case 511: v->number = fOptionK ? 1 : 0; return true;
    default: return EditableObject::GetProperty(id, v);
    }
}

bool VarObject::SetProperty(int32_t id, const LayoutPropertyValue& v, bool* refreshList, bool* redraw)
{
    if (SetParameterProperty(id, v, refreshList, redraw))
        return true;
    // The two results are collected here and stored at the end. The paths that return early leave
    // them to the base class or don't touch them at all.
    bool L = false, R = false;
    switch (id) {
    case 177:
        SetDisplayFormat(v.number == 1 ? "!" : "");
        L = R = true;
        break;
    case 200: case 203: return false;
    case 204: {
        // Indexed by position and the reverse of the switch in GetProperty: position 5 stores data
        // kind 11. Index 0 only fills the table, as positions start at 1.
        static const uint8_t kinds[7] = { 0, 0, 2, 1, 4, 11, 3 };
        fDataKind = v.number >= 1 && v.number <= 6 ? kinds[v.number] : 0;
        L = true;
        break;
    }
    case 205: {
        const int32_t subKind = v.number == 1 ? 28 : 2;
        if (subKind != fSubKind)
            SetDataType(subKind, false, true);
        R = true;
        break;
    }
    case 241: {
        uint8_t name[256];
        PascalOf(v.text, name);
        SetVariableName(name);
        R = true;
        break;
    }
    case 243: {
        // A position past the table changes nothing.
        const std::vector<int32_t>& codes = SubSubtypeCodes();
        if (v.number < 1 || size_t(v.number) > codes.size())
            return false;
        fSubSubtype = codes[size_t(v.number - 1)];
        break;
    }
    case 244: fSubSubtype = v.number == 2 ? 15 : 0; break;
    case 253:
        fOptionH2 = uint8_t(uint32_t(v.number) >> 24);
        fOptionH1 = uint8_t(uint32_t(v.number) >> 16);
        fOptionH = int16_t(uint32_t(v.number) & 0xFFFF);
        break;
    case 270:
        if (fSubKind == 0 || fSubKind == 1) {
            // Sub-kinds 0 and 1 differ in whether the field is enterable, so the attribute byte
            // has to change along with the sub-kind or GetBoolProperty would still report 0.
            fSubKind = v.number == 1 ? 0 : 1;
            if (EntryAttributes* a = AttributesOf(Attributes()))
                a->enterable = v.number == 1 ? 1 : 0;
            L = R = true;
            break;
        }
        return EditableObject::SetProperty(id, v, refreshList, redraw);
    case 510: fCheckBoxOption = v.number != 0 ? 1 : 0; break;
    case 511: fOptionK = v.number != 0 ? 1 : 0; break;
    case 181: case 220: {
        // A pop-up list given a look becomes the list kind its looks draw.
        const int16_t k = GetClassKind();
        // The base class stores the look first, and a refusal there leaves the sub-kind alone. If
        // the object is of sub-kind 26 already, SetDataType returns without doing anything.
        if (!EditableObject::SetProperty(id, v, refreshList, redraw))
            return false;
        if (k == 28) {
            SetDataType(26, false);
            *refreshList = true;
        }
        return true;
    }
    default: return EditableObject::SetProperty(id, v, refreshList, redraw);
    }
    *refreshList = L;
    *redraw = R;
    return true;
}

// The leading :: picks the global function; without it this method-like helper would call itself.
// The text is filled in either case, but the result is true only if the name isn't empty and the
// list exists.
bool ChoiceListName(int16_t number, std::string* text)
{
    uint8_t name[256] = { 0 };
    ::ChoiceListName(number, name);
    text->assign(reinterpret_cast<const char*>(name + 1), name[0]);
    return name[0] != 0 && FindChoiceListById(number) != 0;
}

// An unknown name gives 0 rather than a negative number. Names are cut to 255 characters for the
// lookup.
int16_t ChoiceListNumber(const std::string& name)
{
    uint8_t p[256] = { 0 };
    p[0] = uint8_t(name.size() > 255 ? 255 : name.size());
    std::memcpy(p + 1, name.data(), p[0]);
    const int16_t n = ChoiceListIdByName(p);
    return n < 0 ? int16_t(0) : n;
}

// The order of the fields is the file format, so ReadChunk has to follow every change made here.
// New fields can only be added at the chunk's end, where the reader copes with their absence.
int32_t VarObject::WriteChunks(FormChunkState* state, IFFContext* c)
{
    int32_t r = WriteCommonChunks(state, c, MakeOSType('V', 'A', 'R', ' '));
    // Keeps the first error and ignores later results. The argument is evaluated before the call,
    // so the writes after a failure are still attempted.
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    // Counts the length byte too and is at least 8: a name of 2 characters takes 8 bytes, one of
    // 31 takes 32, the most the reader accepts as a name.
    const uint8_t length = uint8_t(fVariableName[0] + 1 < 8 ? 8 : fVariableName[0] + 1);
    go(IFFWrite8(c, length));
    // Zeros after a short name, so the same object always writes the same bytes.
    uint8_t name[32] = { 0 };
    std::memcpy(name, fVariableName, size_t(fVariableName[0] > 31 ? 31 : fVariableName[0]) + 1);
    go(IFFWriteBytes(c, name, length));
    go(IFFWrite32(c, fSubKind));
    go(IFFWrite32(c, fSubSubtype));
    // The positions in this block are fixed. ReadChunk takes bytes 0, 2, 6 and 7 into fields, and
    // uses byte 4 to choose the default script flags if the chunk holds none.
    const uint8_t block[8] = { fNamePrefix, fTransientB, fOptionK, fTransientA, 0, 0, fOptionH1, fOptionH2 };
    go(IFFWriteBytes(c, block, 8));
    go(IFFWrite16(c, fOptionH));
    go(IFFWrite32(c, fLookNumber));
    go(IFFWrite16(c, fAppearance));
    go(WriteName(c));
    go(IFFWrite32(c, int32_t(fScriptFlags[0])));
    go(WriteEntryFlags(c));
    go(IFFWrite8(c, fResizeFlags));
    go(IFFWrite8(c, fVerticalBar));
    go(WriteTipSettings(c));
    go(IFFWrite8(c, fTransparent));
    go(IFFWrite32(c, fDialect));
    go(IFFWrite8(c, fHideScrollBar));
    go(IFFWrite8(c, 1));
    go(IFFWrite8(c, fHorizontalBar));
    go(IFFWrite8(c, fLayer));
    // The script flags go out again in full, this time after their own byte count, which lets a
    // reader skip a longer or shorter set. The first half was written alone further up.
    go(IFFWrite32(c, 8));
    go(IFFWriteBytes(c, fScriptFlags, 8));
    const uint8_t tail[7] = { fSetting466, fCheckBoxOption, fFlag180, fThemed, fEntryF, fEntryG, fDataKind };
    go(IFFWriteBytes(c, tail, 7));
    go(IFFEndChunk(c));
    // The default strings are a chunk of their own, so the object's chunk must have been ended
    // before. An object without strings writes none.
    if (fDefaultStrings && *fDefaultStrings)
        go(IFFPutChunk(c, MakeOSType('D', 'f', 'S', 't'), TbHandleGetSize(fDefaultStrings), *fDefaultStrings));
    go(WriteDragSettings(c));
    return r;
}

int32_t VarObject::ReadChunk(FormChunkState* s, IFFContext* c)
{
    int32_t r = ReadCommonChunk(s, c);
    if (r != 0)
        return r;
    uint8_t length = 0;
    if ((r = IFFReadBytes(c, &length, 1)) != 0)
        return r;
    // A longer stored name doesn't fit the field, so its bytes are skipped and the present name
    // stays. The skip is needed to find the fields that follow.
    if (length <= 32) {
        uint8_t name[32] = { 0 };
        if ((r = IFFReadBytes(c, name, length)) != 0)
            return r;
        if (length > 0) {
            // The length byte never names more than the bytes stored after it.
            std::memset(fVariableName, 0, sizeof fVariableName);
            std::memcpy(fVariableName, name, length);
            // The stored size counts the length byte, so a size of 8 leaves at most 7 characters,
            // even if the name claims 20.
            const uint8_t most = uint8_t(length - 1 < 31 ? length - 1 : 31);
            if (fVariableName[0] > most)
                fVariableName[0] = most;
            std::memset(fVariableName + 1 + fVariableName[0], 0, sizeof fVariableName - 1 - fVariableName[0]);
            // A reference by number keeps its 32-bit number in the file's order.
            if (c->swap && fVariableName[0] == 5 && (fVariableName[1] == 1 || fVariableName[1] == 7)) {
                // The number starts at byte 2 of the name and may not be aligned, so it is moved
                // through a local variable with memcpy.
                uint32_t v;
                std::memcpy(&v, fVariableName + 2, 4);
                v = TbByteSwap32(v);
                std::memcpy(fVariableName + 2, &v, 4);
            }
        }
    } else if ((r = IFFSkipBytes(c, length)) != 0) {
        return r;
    }
    // The sub-kind is held in a local variable for now. It is applied through SetDataType once the
    // tail has shown whether a data kind was stored.
    int32_t subKind = 0;
    uint8_t block[8];
    if ((r = IFFReadLongs(c, &subKind, 4)) != 0 || (r = IFFReadLongs(c, &fSubSubtype, 4)) != 0 ||
        (r = IFFReadBytes(c, block, 8)) != 0 || (r = IFFReadWords(c, &fOptionH, 2)) != 0)
        return r;
    fNamePrefix = block[0];
    fOptionK = block[2];
    fOptionH1 = block[6];
    fOptionH2 = block[7];
    // The transient settings are in the block but are not taken from it; a freshly read object
    // starts with both at 0.
    fTransientA = fTransientB = 0;
    bool flagsRead = false, dataKindRead = false, older = true;
    bool goesOn = false;
    r = ReadCommonTail(c, &flagsRead, &goesOn);
    auto more = [&] { return ChunkBytesLeft(c) > 0; };
    // The loop runs once and exists for its breaks. A chunk that ends early is no error: r stays 0
    // and the fields not reached keep the values they had.
    do {
        if (r != 0 || !goesOn)
            break;
        if ((r = IFFReadBytes(c, &fHideScrollBar, 1)) != 0 || !more())
            break;
        older = false;
        uint8_t constant = 0;
        if ((r = IFFReadBytes(c, &constant, 1)) != 0 || !more() || (r = IFFReadBytes(c, &fHorizontalBar, 1)) != 0 ||
            !more() || (r = IFFReadBytes(c, &fLayer, 1)) != 0 || !more())
            break;
        uint32_t count = 0;
        if ((r = IFFReadLongs(c, &count, 4)) != 0)
            break;
        // Compared in 64 bits so that a huge count can't turn negative and pass.
        if (int64_t(count) > ChunkBytesLeft(c)) {
            r = kIFFShortChunk;
            break;
        }
        // Takes whole 32-bit words and no more than the 8 bytes that fScriptFlags holds: a count
        // of 6 reads 4 and skips 2, and a count of 12 reads 8 and skips 4.
        const int32_t kept = count < 8 ? int32_t(count) & ~3 : 8;
        if (kept > 0 && (r = IFFReadLongs(c, fScriptFlags, kept)) != 0)
            break;
        if ((r = IFFSkipBytes(c, int32_t(count) - kept)) != 0)
            break;
        // The order must match the tail that WriteChunks stores. Reading stops where the chunk
        // ends, and only when the seventh byte was read is the data kind taken as known.
        uint8_t* tail[7] = { &fSetting466, &fCheckBoxOption, &fFlag180, &fThemed, &fEntryF, &fEntryG, &fDataKind };
        for (int i = 0; i < 7 && r == 0 && more(); ++i) {
            r = IFFReadBytes(c, tail[i], 1);
            if (i == 6 && r == 0)
                dataKindRead = true;
        }
    } while (false);
    if (r != 0)
        return r;
    (void)older;
    if (fLayer > 9)
        fLayer = 0;
    // The local subKind has to be used, since fSubKind still holds its old value at this point.
    if (!flagsRead)
        SetScriptFlags(DefaultObjectFlags64(subKind, block[4] == 0));
    // Without a stored data kind the call is forced, so the kind is derived from the display
    // format. With one, the stored value is kept as long as the class kind allows it.
    SetDataType(subKind, !dataKindRead);
    // Brings the parameter list of the bevel kinds to 12 items, the count that ParameterItemOf
    // uses for them. A list with fewer than two items also gets 1 as its item 7.
    if (fSubKind >= 18 && fSubKind <= 20) {
        const int items = CountPropertyItems();
        if (items >= 2 && items != 12)
            SetPropertyItemNumber(0, 12, 12);
        else if (items < 2)
            SetPropertyItemNumber(1, 7, 12);
    }
    if (fSubKind == 23 && older && fAppearance == 0)
        fAppearance = 1;
    // A style sheet that measures otherwise now than when the form was written keeps
    // the control's text in its bounds.
    if (fStyleSheet != -1) {
        // A drop-down list follows the pop-up's rule only under the looks that draw it
        // as one.
        appearance::VI_Handler* look = DrawingLook();
        AdaptToStyleSheet(StyleSheetLineHeight(fStyleSheet), s->text.lineHeight, look ? look->LookNumber() : 0);
    }
    // A control with a scroll bar is never transparent, whatever the file says.
    if (fVerticalBar || fHorizontalBar)
        fTransparent = 0;
    return 0;
}

void VarObject::InitDefaults()
{
    EditableObject::InitDefaults();
    // When the base class has given the object a name, the variable takes the same one in place of
    // the numbered name from the constructor.
    if (fName[0] != 0)
        std::memcpy(fVariableName, fName, sizeof fVariableName);
    auto item = [](int16_t n) {
        uint8_t s[256] = { 0 };
        GetIndexedString(s, 130, n);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    };
    // This goes behind the title, which is item 1. Counting on, items 5 and 6 are 1 and item 7 is
    // 8, which property 500 shows as position 9.
    const std::string bevel = ";;;;1;1;8;;;;";
    switch (GetClassKind()) {
    case 13: fAppearance = 6; break;
    case 14: SetDisplayFormat(item(3)); break;
    case 22: SetDisplayFormat(item(4)); break;
    case 20: SetDisplayFormat(item(5)); break;
    case 25: fAppearance = 6; fTransparent = 0; break;
    case 26: fAppearance = 6; break;
    case 35: case 100: fAppearance = 4; break;
    // Items 1 and 2 are 0 and 100. Item 5 is 18, so the flags 2 and 16 are on and flag 32 is off.
    case 32: case 33: case 34: SetDisplayFormat("0;100;10;10;18;### ##0"); break;
    case 31: fTransparent = 1; fSubSubtype = 15; break;
    case 29: SetDisplayFormat("1;4;:899;4;4;64"); break;
    case 15: SetDisplayFormat(item(3) + bevel); break;
    case 21: SetDisplayFormat(item(5) + bevel); break;
    case 23: SetDisplayFormat(item(4) + bevel); break;
    case 19: SetDisplayFormat("2;2"); break;
    // Item 3 is a ':' reference to 806. Item 4 is 66, so of the flags with a property only bit 2
    // is on.
    case 18: SetDisplayFormat("2;1;:806;66"); break;
    case 36: fAppearance = 5; break;
    default: break;
    }
    SetScriptFlags(DefaultObjectFlags64(fSubKind, true));
}

void VarObject::SetVersion(int16_t v)
{
    if (v <= 0)
        fEntryA = 1;
    // Version 0 and below passes through both steps. fEntryB has to take its copy before fEntryA
    // may be cleared: for sub-kind 2 outside internal dialogs, version 0 ends with fEntryB = 1 and
    // fEntryA = 0, while sub-kind 0 keeps both at 1.
    if (v <= 2) {
        fEntryB = fEntryA;
        static const int keepA[] = { 0, 1, 11, 21, 23, 25, 26 };
        bool keeps = false;
        for (int k : keepA)
            keeps = keeps || k == fSubKind;
        if (!keeps && !TheFormResourceServices().InternalDialogMode())
            fEntryA = 0;
    }
}

// Builds the record that the running form uses and hands the new handle to the caller; null means
// it could not be allocated. The object itself is not changed.
Handle VarObject::MakeRuntimeRecord()
{
    using namespace formrec;
    Handle h = NewRecord(kKindActive, kActiveRecordWithSettings);
    if (!h)
        return nullptr;
    SetByte(h, kActiveSubtypeOffset, uint8_t(fSubKind));
    SetByte(h, kActiveScopeOffset, fNamePrefix);
    formrec::SetName(h, kActiveVariableOffset, fVariableName);
    SetWord(h, kActiveMethodOffset, fMethodNumber);
    SetEvents(h, kActiveEventsOffset, ScriptFlags());
    SetWord(h, 128, int16_t(fDialect));
    SetWord(h, kActiveFontOffset, fFont);
    // This comes first because later steps write into the same control part, among them the style
    // sheet's font size, the colours and the focus byte.
    FillControlRecord(h, kActiveControl);
    // A ":list,item" format reaches the runtime as the item's text; the bevel kinds keep
    // theirs (their first item is their title).
    if (fFormat[0] > 1 && fFormat[1] == ':' && (fSubKind < 18 || fSubKind > 20) &&
        kActiveControl.text + 256 <= TbHandleGetSize(h)) {
        // The reference is resolved in a copy, so the object keeps the reference itself for
        // editing. The size test above makes sure the record has room for a full 256-byte string.
        uint8_t expanded[256];
        std::memcpy(expanded, fFormat, size_t(fFormat[0]) + 1);
        ResolveIndexedStringRef(expanded);
        std::memcpy(*h + kActiveControl.text, expanded, size_t(expanded[0]) + 1);
    }
    // A style sheet gives the font, size and face; the object's style bits add to it.
    if (fStyleSheet != -1) {
        int16_t font = 1, size = 0;
        uint8_t face = 0;
        // If the style sheet can't be found, the object's own font and size stay in the record.
        if (GetStyleSheetFont(fStyleSheet, &font, &size, &face)) {
            SetWord(h, kActiveFontOffset, font);
            SetWord(h, kActiveControl.fontSize, size);
            SetByte(h, kActiveControl.style, uint8_t(face | fStyle));
        }
    }
    SetLong(h, kActiveOptionsOffset,
            (uint32_t(fOptionH2) << 24) | (uint32_t(fOptionH1) << 16) | uint32_t(uint16_t(fOptionH)));
    SetLong(h, kActiveSubSubtypeOffset, uint32_t(fSubSubtype));
    const bool plainKind = fSubKind == 0 || fSubKind == 1;
    // The first flag is always 1 for kinds other than 0 and 1; only for those two does fEntryE
    // count.
    SetByte(h, kActiveEntryFlagEOffset, fEntryE || !plainKind ? 1 : 0);
    SetByte(h, kActiveEntryFlagFOffset, fEntryF);
    SetByte(h, kActiveEntryFlagGOffset, fEntryG);
    SetByte(h, kActiveTransientOffset, fTransientA);
    SetByte(h, kActiveOptionKOffset, HasOptionK() ? fOptionK : 0);
    SetByte(h, kActiveScrollBarOffset, fSubKind == 6 || fSubKind == 23 ? 1 : fVerticalBar);
    // One byte of the record carries different things by sub-kind: the check box option for 4,
    // fEntryA for 21 and 23, a fixed 1 for 25 and 0 for the rest.
    uint8_t grouping = 0;
    switch (fSubKind) {
    case 4: grouping = fCheckBoxOption; break;
    case 21: case 23: grouping = fEntryA; break;
    case 25:
        grouping = 1;
        SetByte(h, kActiveControl.focusable, 1);
        break;
    default: break;
    }
    SetByte(h, kActiveGroupingOffset, grouping);
    const bool plain = fSubKind == 0 || fSubKind == 1;
    SetLong(h, kActiveControl.fore, uint32_t(fForeColor));
    // Transparent plain fields get -2 in place of a background colour. The separate transparent
    // byte is withheld when there is a scroll bar.
    SetLong(h, kActiveControl.back, uint32_t(fTransparent && plain ? -2 : fBackColor));
    SetByte(h, kActiveControl.transparent, fTransparent && !fVerticalBar && !fHorizontalBar ? 1 : 0);
    // The first entry byte is cleared for the kinds that never take the focus.
    const int32_t t = fSubSubtype;
    // This runs after the switch, so it also overrides the 1 that sub-kind 25 put there.
    if ((t >= 12 && t <= 14) || (t >= 28 && t <= 30) || t == 33)
        SetByte(h, kActiveControl.focusable, 0);
    // A button's sub-subtype is its automatic action (accept, cancel, next page...);
    // the runtime counts only codes below 35.
    if (t > 0 && t < 256)
        SetByte(h, kActiveActionOffset, uint8_t(t));
    int16_t look = fLookNumber;
    // In internal dialogs look 6 stands in for "no look set". Only the record gets it; fLookNumber
    // stays -1.
    if (look == -1 && TheFormResourceServices().InternalDialogMode())
        look = 6;
    SetWord(h, kActiveLookOffset, look);
    // The record gets a copy of its own, stored as a 32-bit value, because this object disposes of
    // its list in the destructor while the record may still be in use.
    if (Handle strings = Duplicate(fDefaultStrings))
        SetLong(h, kActiveDefaultStringsOffset, TbHandleTo32(strings));
    FillDragSlot(h, kActiveDragSlot);
    return h;
}

// Reads a fixed part of 42 bytes, then the display format, then an optional tip. The result tells
// the caller how far to move on; -1 means that the format runs past the data.
int32_t VarObject::ReadOldRecord(const uint8_t* p, int32_t length)
{
    constexpr int32_t kFixed = 42;
    // A record cut short is not read: the stream has run past its end.
    if (length < kFixed)
        return kFixed;
    // Copies through memcpy, as the record's address may not be aligned. The bytes are taken in
    // the order they are in, without a swap.
    auto word = [&](int32_t at) {
        int16_t v;
        std::memcpy(&v, p + at, 2);
        return v;
    };
    std::memcpy(&fBounds, p, 8);
    std::memset(fVariableName, 0, sizeof fVariableName);
    // The name field is 12 bytes, from 8 to 19, with its length first, so a larger length is cut
    // to 11.
    const uint8_t n = p[8] > 11 ? 11 : p[8];
    fVariableName[0] = n;
    std::memcpy(fVariableName + 1, p + 9, n);
    fFont = word(20);
    const int16_t size = word(22);
    // The sign of the size marks an interprocess variable: -12 means size 12 with the prefix.
    fNamePrefix = size < 0 ? 1 : 0;
    fSize = int16_t(size < 0 ? -size : size);
    fJustification = word(24);
    fStyle = word(26);
    fTextOption = p[28];
    const uint8_t subKind = p[29];
    fSubSubtype = word(30);
    fMethodNumber = word(32);
    fEntryE = p[34];
    fOptionH1 = p[35];
    fOptionH = word(36);
    const int16_t foreIndex = word(38), backIndex = word(40);
    int32_t used = kFixed;
    if (used >= length)
        return -1;
    const uint8_t f = p[used];
    if (used + 1 + f > length)
        return -1;
    std::memset(fFormat, 0, sizeof fFormat);
    fFormat[0] = f;
    std::memcpy(fFormat + 1, p + used + 1, f);
    // The format with its length byte is padded to an even number of bytes: a length of 4 takes 6
    // bytes, and so does a length of 5.
    used += 1 + f + ((f & 1) == 0 ? 1 : 0);
    // The word -2 announces a tip number in the next word. Without it, whatever follows belongs to
    // the next record and is not counted.
    if (used + 4 <= length && word(used) == -2) {
        fTipId = word(used + 2);
        used += 4;
    }
    // The old record holds no data kind, so it is derived by force from the format, which must
    // have been stored by now.
    SetDataType(subKind, true);
    SetScriptFlags(DefaultObjectFlags64(subKind, false));
    int32_t fore = 0, back = 0;
    ColorPairByIndex(foreIndex, backIndex, &fore, &back);
    fForeColor = fore;
    fBackColor = back;
    // The pad byte may be absent at the very end of the data: with 47 bytes and a format of 4
    // characters, used would be 48, so 47 is returned.
    return used > length ? length : used;
}

// Ties the chunk type to a function that makes an empty object, which ReadChunk then fills. The
// nothrow form gives null if the object's memory can't be had.
void RegisterVarObject()
{
    RegisterObjectChunk(MakeOSType('V', 'A', 'R', ' '), [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) VarObject(e);
    });
}
