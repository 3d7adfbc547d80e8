/*
 * Runs the alignment, grid-copy and size forms from string variables. The first two show their
 * form again after each button, so the variables carry the state from one round to the next. The
 * alignment dialog edits the settings behind TheAlignSettings in place and calls on the editor to
 * align only for Apply, or to undo when an applied alignment is replaced or cancelled. Its preview
 * moves four fixed samples, one axis at a time, and touches no real object. The record sorts at
 * the end stand apart from the dialogs.
 */
#include "design/formeditor/EditorDialogs.h"

#include "design/formeditor/TextAttributes.h"

#include "host/DialogArrays.h"
#include "host/DialogProvider.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kUndoCommand = (int32_t(1500) << 16) | 1;

// Text that does not begin with a number reads as 0, so an emptied field counts as zero.
int32_t Number(DialogVariables& v, const char* name) { return int32_t(std::atol(v[name].c_str())); }
void Put(DialogVariables& v, const std::string& name, int32_t n) { v[name] = std::to_string(n); }

// The name is a length byte followed by its characters, with no terminator, so the length must
// come from fName[0].
std::string NameOf(const LayoutObject* o) { return std::string(reinterpret_cast<const char*>(o->fName + 1), o->fName[0]); }

// One axis of a sample: its start and extent.
struct Span {
    // Both pointers lead into a sample's rectangle, so moving a span changes that rectangle
    // directly.
    int16_t* start;
    int16_t* end;
    int16_t Size() const { return int16_t(*end - *start); }
    void MoveStart(int32_t at)
    {
        // The extent is taken before the start changes; read afterwards, it would be wrong and the
        // sample would be resized.
        const int16_t size = Size();
        *start = int16_t(at);
        *end = int16_t(at + size);
    }
    void MoveCentre(int32_t at) { MoveStart(at - Size() / 2); }
    void MoveEnd(int32_t at) { MoveStart(at - Size()); }
};

// Moves the samples along one axis and adds the guide positions. A type outside 1 to 4 leaves both
// as they are.
void PreviewAxis(std::array<Span, 4> s, int16_t type, bool distribute, bool reference, std::vector<int16_t>& guides)
{
    if (type < 1 || type > 4)
        return;
    if (distribute) {
        if (type == 4) {
            // Equal gaps keep A and D in place and share out the free space. Horizontally that is
            // (150 - 20 - 40 - 59 - 10) / 3 = 7, so B starts at 69 + 7 = 76 and C at 150 - 20 - 7
            // = 123. B is set from A and C from D, so a remainder falls in the middle gap:
            // vertically 20 / 3 = 6, and the gaps are 6, 8 and 6.
            const int32_t d = (*s[3].start - s[2].Size() - s[1].Size() - s[0].Size() - *s[0].start) / 3;
            s[1].MoveStart(*s[0].end + d);
            s[2].MoveStart(*s[3].start - s[2].Size() - d);
            for (const Span& x : s) {
                guides.push_back(*x.start);
                guides.push_back(*x.end);
            }
            return;
        }
        // The point of a sample that is spaced evenly: its start, centre or end. The centre halves
        // the size just as MoveCentre does, so both round alike.
        auto at = [&](const Span& x) {
            return type == 1 ? int32_t(*x.start) : type == 2 ? int32_t(*x.start) + x.Size() / 2 : int32_t(*x.end);
        };
        const int32_t first = at(s[0]), last = at(s[3]);
        // Multiplying before dividing keeps the rounding small: left edges from 10 to 150 give 10
        // + 46 = 56 and 10 + 93 = 103.
        const int32_t third = first + (last - first) / 3, twoThirds = first + 2 * (last - first) / 3;
        for (int i : { 1, 2 }) {
            const int32_t to = i == 1 ? third : twoThirds;
            type == 1 ? s[i].MoveStart(to) : type == 2 ? s[i].MoveCentre(to) : s[i].MoveEnd(to);
        }
        for (int32_t g : { first, third, twoThirds, last })
            guides.push_back(int16_t(g));
        return;
    }
    // Equal gaps mean nothing unless the axis distributes, so the samples stay put.
    if (type == 4)
        return;
    // With a reference the target is B's own edge or centre, and B does not move. Without one it
    // is 10, the lowest start of the samples, 190, their highest end, or 100, halfway between.
    int32_t to = 0;
    if (type == 1)
        to = reference ? *s[1].start : 10;
    else if (type == 2)
        to = reference ? *s[1].start + s[1].Size() / 2 : 100;
    else
        to = reference ? *s[1].end : 190;
    for (Span& x : s)
        type == 1 ? x.MoveStart(to) : type == 2 ? x.MoveCentre(to) : x.MoveEnd(to);
    guides.push_back(int16_t(to));
}

// Keys are compared in the machine's own byte order. Records with equal keys may change their
// order, because a swap can carry one past another: keys 3, 1, 1 end with the two 1s exchanged.
template <typename Key>
void SortRecords(void* records, int32_t count, int32_t size)
{
    // A record too short to hold a whole key would be read past its end.
    if (!records || count < 2 || size < int32_t(sizeof(Key)))
        return;
    auto* base = static_cast<uint8_t*>(records);
    std::vector<uint8_t> swap(static_cast<size_t>(size));
    auto key = [&](int32_t i) {
        Key k;
        // The key is copied out because a record need not be aligned for its type; the 64-bit
        // product keeps large offsets from overflowing.
        std::memcpy(&k, base + int64_t(i) * size, sizeof k);
        return k;
    };
    // The largest of what is left goes to the end on each pass.
    for (int32_t last = count - 1; last > 0; --last) {
        int32_t largest = 0;
        for (int32_t i = 1; i <= last; ++i)
            if (key(i) >= key(largest))
                largest = i;
        if (largest != last) {
            uint8_t* a = base + int64_t(largest) * size;
            uint8_t* b = base + int64_t(last) * size;
            std::memcpy(swap.data(), a, size_t(size));
            std::memcpy(a, b, size_t(size));
            std::memcpy(b, swap.data(), size_t(size));
        }
    }
}

// Runs a chooser of one number in "Size"; kAskCancelled when cancelled.
int16_t ChooseSize(const char* form, int16_t shown)
{
    PortSetter keep;
    DialogVariables v;
    Put(v, "Size", shown);
    FocusFormObject(v, "Size");
    const FormDialogAnswer answer = RunFormDialog(form, v);
    // A cancelled form returns before the field is read, so a half-typed number is not taken.
    if (!answer.accepted)
        return kAskCancelled;
    // Limited before narrowing, so 40000 becomes 32767 instead of wrapping to a negative size.
    return int16_t(std::clamp<long>(std::atol(v["Size"].c_str()), -32768L, 32767L));
}

} // namespace

AlignSettings& TheAlignSettings()
{
    // One object for the whole run of the program. The dialog writes into it directly, so choices
    // outlast the dialog even when it is cancelled.
    static AlignSettings settings;
    return settings;
}

AlignPreview ComputeAlignPreview(const AlignSettings& settings, bool hasReference)
{
    AlignPreview p;
    // Each row is left, top, width and height, while TbRect takes top, left, bottom and right;
    // hence the crossed indices below. The first row becomes left 10, top 10, right 69, bottom 30.
    const int16_t start[4][4] = { { 10, 10, 59, 20 }, { 60, 60, 40, 40 }, { 110, 120, 20, 40 }, { 150, 130, 40, 60 } };
    for (int i = 0; i < 4; ++i)
        p.samples[size_t(i)] = TbRect { start[i][1], start[i][0], int16_t(start[i][1] + start[i][3]),
                                        int16_t(start[i][0] + start[i][2]) };
    p.reference = hasReference;
    auto& r = p.samples;
    // The spans point into p.samples, so the results land there. The axes share no coordinates and
    // can be worked out in either order.
    PreviewAxis({ Span { &r[0].left, &r[0].right }, Span { &r[1].left, &r[1].right }, Span { &r[2].left, &r[2].right },
                  Span { &r[3].left, &r[3].right } },
                settings.hType, settings.hDistribute, hasReference, p.hGuides);
    PreviewAxis({ Span { &r[0].top, &r[0].bottom }, Span { &r[1].top, &r[1].bottom }, Span { &r[2].top, &r[2].bottom },
                  Span { &r[3].top, &r[3].bottom } },
                settings.vType, settings.vDistribute, hasReference, p.vGuides);
    return p;
}

std::string AlignPreviewText(const AlignPreview& p)
{
    // With no alignment the text is "A 10,10,69,30; B 60,60,100,100; C 110,120,130,160; D
    // 150,130,190,190; h; v". Guides follow their letter, each after a space.
    std::string out;
    for (size_t i = 0; i < p.samples.size(); ++i) {
        const TbRect& r = p.samples[i];
        out += char('A' + i);
        out += ' ' + std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.right) + ','
            + std::to_string(r.bottom);
        if (i == 1 && p.reference)
            out += '*';
        out += "; ";
    }
    out += "h";
    for (int16_t g : p.hGuides)
        out += ' ' + std::to_string(g);
    out += "; v";
    for (int16_t g : p.vGuides)
        out += ' ' + std::to_string(g);
    return out;
}

// ---- Alignment

AlignDialog::AlignDialog(LayoutEditor& editor, std::string& referenceName, int16_t selectedCount)
    : fEditor(editor), fReference(referenceName), fSelected(selectedCount)
{
}

void AlignDialog::Run()
{
    AlignSettings& s = TheAlignSettings();
    DialogVariables v;
    for (int i = 0; i <= 4; ++i) {
        Put(v, "h" + std::to_string(i), 0);
        Put(v, "v" + std::to_string(i), 0);
    }
    Put(v, "chkObj", 0);
    // Names and objects are filled side by side and must keep matching indices, because Apply
    // finds the object through its name's position.
    std::vector<std::string> names;
    std::vector<LayoutObject*> objects;
    for (LayoutObject* o = fEditor.PageFirst(); o; o = o->GetNext())
        if (o->fSelected) {
            names.push_back(NameOf(o));
            objects.push_back(o);
        }
    v["ObjList.items"] = JoinDialogArray(names);
    Put(v, "ObjList", names.empty() ? 0 : 1);
    // A distribution needs three objects.
    if (names.size() < 3) {
        // This changes the remembered settings and not just the form, and the axis falls back to
        // no alignment whatever its type was.
        if (s.hDistribute) {
            s.hDistribute = false;
            s.hType = 0;
        }
        if (s.vDistribute) {
            s.vDistribute = false;
            s.vType = 0;
        }
    }
    fReference.clear();
    // The clamp keeps the variable's name within h0 to h4 or v0 to v4, the buttons cleared above.
    Put(v, "h" + std::to_string(std::clamp<int16_t>(s.hType, 0, 4)), 1);
    Put(v, "v" + std::to_string(std::clamp<int16_t>(s.vType, 0, 4)), 1);
    Put(v, "chkHDist", s.hDistribute);
    Put(v, "chkVDist", s.vDistribute);
    const bool three = fSelected > 2;
    for (const char* name : { "chkHDist", "chkVDist", "h4", "v4" })
        EnableFormObject(v, name, three);
    // A reference has no use while an axis distributes or when neither axis aligns. The settings
    // are captured by reference, so each call judges their present state.
    auto noReference = [&] { return s.hDistribute || s.vDistribute || (s.hType == 0 && s.vType == 0); };
    EnableFormObject(v, "chkObj", !noReference());
    EnableFormObject(v, "ObjList", false);
    // The list counts from 1 and 0 means no choice; a position outside the list gives an empty
    // name.
    auto chosenName = [&]() -> std::string {
        const int32_t at = Number(v, "ObjList");
        return at >= 1 && size_t(at) <= names.size() ? names[size_t(at) - 1] : std::string();
    };
    // Writes all five buttons of the axis, so the one chosen before is switched off too.
    auto setRadio = [&](char axis, int16_t type) {
        for (int i = 0; i <= 4; ++i)
            Put(v, std::string(1, axis) + std::to_string(i), i == type);
    };
    v["vDisplay"] = AlignPreviewText(ComputeAlignPreview(s, false));
    // The limit on rounds ends the loop even if the form keeps returning without a closing button.
    for (int32_t round = 0; round < 100000; ++round) {
        const FormDialogAnswer answer = RunFormDialog(kAlignForm, v);
        const std::string& b = answer.button;
        if (!answer.accepted || b.empty() || b == "bCancel") {
            // Cancelled: what was applied goes again.
            if (fApplied)
                fEditor.DoCommand(kUndoCommand);
            // Applied() must report false once the alignment has been undone.
            fApplied = false;
            break;
        }
        // OK only closes the form and keeps what Apply has done; it aligns nothing itself.
        if (b == "bOK" || b == "OK")
            break;
        // The letter gives the axis and the digit the type: "v3" sets vertical type 3.
        if (b.size() == 2 && (b[0] == 'h' || b[0] == 'v') && b[1] >= '0' && b[1] <= '4') {
            const int16_t type = int16_t(b[1] - '0');
            const bool h = b[0] == 'h';
            setRadio(b[0], type);
            (h ? s.hType : s.vType) = type;
            // Equal gaps work only as a distribution, so choosing them ticks the axis's box as
            // well.
            if (type == 4) {
                (h ? s.hDistribute : s.vDistribute) = true;
                Put(v, h ? "chkHDist" : "chkVDist", 1);
            }
            if (noReference()) {
                fReference.clear();
                Put(v, "chkObj", 0);
                EnableFormObject(v, "chkObj", false);
                EnableFormObject(v, "ObjList", false);
            } else {
                EnableFormObject(v, "chkObj", true);
                EnableFormObject(v, "ObjList", true);
            }
        } else if (b == "chkHDist" || b == "chkVDist") {
            const bool h = b == "chkHDist";
            const bool on = Number(v, b.c_str()) != 0;
            (h ? s.hDistribute : s.vDistribute) = on;
            if (!on) {
                Put(v, "chkObj", 0);
                fReference.clear();
                EnableFormObject(v, "ObjList", false);
                int16_t& type = h ? s.hType : s.vType;
                // Without distribution type 4 has no effect, so the axis returns to none; types 1
                // to 3 remain as plain alignments.
                if (type == 4) {
                    type = 0;
                    setRadio(h ? 'h' : 'v', 0);
                }
            }
            EnableFormObject(v, "chkObj", !on);
        } else if (b == "chkObj") {
            const bool on = Number(v, "chkObj") != 0;
            EnableFormObject(v, "ObjList", on);
            fReference = on ? chosenName() : std::string();
        } else if (b == "ObjList") {
            fReference = chosenName();
        } else if (b == "bApply") {
            // The previous alignment is undone first, so each Apply starts from the original
            // positions and a single undo on Cancel restores them.
            if (fApplied)
                fEditor.DoCommand(kUndoCommand);
            // Stays null when no reference is chosen; otherwise the same object serves both axes.
            LayoutObject* reference = nullptr;
            for (size_t i = 0; i < names.size() && !fReference.empty(); ++i)
                if (names[i] == fReference)
                    reference = objects[i];
            fEditor.AlignSelection(s.hType, s.hDistribute, reference, s.vType, s.vDistribute, reference);
            fApplied = true;
        }
        v["vDisplay"] = AlignPreviewText(ComputeAlignPreview(s, !fReference.empty()));
    }
}

// The dialog keeps a reference to the local string, which must therefore outlive it. The name is
// dropped on return, and only whether an alignment remains applied is passed back.
bool RunAlignDialog(LayoutEditor& editor)
{
    int16_t selected = 0;
    for (LayoutObject* o = editor.PageFirst(); o; o = o->GetNext())
        if (o->fSelected)
            ++selected;
    std::string reference;
    AlignDialog dialog(editor, reference, selected);
    dialog.Run();
    return dialog.Applied();
}

// ---- Copies in a grid

DuplicateManyDialog::DuplicateManyDialog(bool numberingApplies) : fNumberingApplies(numberingApplies) { }

bool DuplicateManyDialog::Run(DuplicateManyParams& p)
{
    DialogVariables v;
    Put(v, "HCopies", p.columns);
    Put(v, "VCopies", p.rows);
    Put(v, "HOffset", p.hStep);
    Put(v, "VOffset", p.vStep);
    Put(v, "chkNum", 0);
    Put(v, "N1", 1);
    Put(v, "N2", 0);
    fMode = p.numbering;
    if (fNumberingApplies) {
        // Numbering 1 and 2 are the two modes and any other value means off. When off, mode 1 is
        // preset to match the N1 button, so ticking the box later has a mode to use.
        fNumberingOn = fMode == 1 || fMode == 2;
        Put(v, "chkNum", fNumberingOn);
        if (fNumberingOn) {
            Put(v, "N1", fMode == 1);
            Put(v, "N2", fMode == 2);
        } else {
            fMode = 1;
        }
        EnableFormObject(v, "N1", fNumberingOn);
        EnableFormObject(v, "N2", fNumberingOn);
    } else {
        for (const char* name : { "chkNum", "N1", "N2" })
            EnableFormObject(v, name, false);
    }
    // The original is one of the grid's cells.
    auto gridOk = [&] { EnableFormObject(v, "bOK", Number(v, "VCopies") + Number(v, "HCopies") > 2); };
    gridOk();
    FocusFormObject(v, "HCopies");
    FormDialogAnswer answer;
    for (int32_t round = 0; round < 100000; ++round) {
        answer = RunFormDialog(kDuplicateManyForm, v);
        const std::string& b = answer.button;
        if (!answer.accepted || b.empty() || b == "bCancel")
            break;
        if (b == "bOK" || b == "OK") {
            // The button's state is renewed only between rounds, so counts edited since then are
            // checked again; too small a grid shows the form once more.
            if (Number(v, "VCopies") + Number(v, "HCopies") > 2)
                break;
        } else if (b == "chkNum") {
            fNumberingOn = Number(v, "chkNum") != 0;
            EnableFormObject(v, "N1", fNumberingOn);
            EnableFormObject(v, "N2", fNumberingOn);
        } else if (b == "N1" || b == "N2") {
            fMode = int16_t(b[1] - '0');
            Put(v, "N1", fMode == 1);
            Put(v, "N2", fMode == 2);
        }
        gridOk();
    }
    auto number = [&](const char* name) { return int16_t(std::clamp(Number(v, name), -32768, 32767)); };
    p.columns = number("HCopies");
    p.rows = number("VCopies");
    p.hStep = number("HOffset");
    p.vStep = number("VOffset");
    // Where numbering does not apply, the caller's value is left alone.
    if (fNumberingApplies)
        p.numbering = fNumberingOn ? fMode : int16_t(0);
    const bool ok = answer.accepted && (answer.button == "bOK" || answer.button == "OK");
    // The sum alone would accept 3 rows and 0 columns, so both counts must also be at least 1.
    return ok && p.rows >= 1 && p.columns >= 1 && p.rows + p.columns > 2;
}

// ---- Sizes

int16_t ChooseFontSize(int16_t current)
{
    // Only the suggested size is held to 1 to 127: a current 200 shows as 12. The size entered is
    // not held to that range.
    return ChooseSize(kFontSizeForm, current <= 0 || current >= 128 ? int16_t(12) : current);
}

int16_t ChooseLineSize(int16_t current)
{
    // Widths outside 1 to 33 are shown as 1; as with fonts, this does not limit the answer.
    return ChooseSize(kLineSizeForm, current < 1 || current > 33 ? int16_t(1) : current);
}

void SortRecordsByShortKey(void* records, int32_t count, int32_t recordSize)
{
    SortRecords<int16_t>(records, count, recordSize);
}

void SortRecordsByLongKey(void* records, int32_t count, int32_t recordSize)
{
    SortRecords<int32_t>(records, count, recordSize);
}
