/*
 * Shows a form sample's settings in a tabbed dialog and writes the user's choices back into the
 * sample as they are made. OnBeforeOpen fills lists and popups, and OnOpened makes a second pass
 * over the pages. OnObjectEvent then sends each event to the shown page's handler and redraws the
 * preview when something marked it. State lives in text-valued dialog variables, in the sample and
 * in vectors that turn a popup's 1-based row into a number, so a vector and its ".items" text must
 * be filled together in the same order. The four subclasses at the end supply each kind's options
 * and size handling.
 */
#include "design/formwizard/WizardDialog.h"

#include "design/formwizard/StylePreview.h"

#include "design/explorer/ExplorerGroups.h"
#include "data/print/PrinterOwnership.h"
#include "design/formeditor/FormDialogLists.h"
#include "design/formwizard/DefaultForms.h"
#include "design/formwizard/WizardData.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "forms/runtime/FormRef.h"
#include "support/resources/FormResources.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/DataFile.h"
#include "forms/lists/ProcessMenuBars.h"
#include "storage/PseudoResources.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogArrays.h"
#include "host/DialogProvider.h"
#include "language/code/FieldReferences.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Print.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr ResType kTabListType = MakeOSType('T', 'A', 'B', '#');
// A title of up to 63 characters with its length byte fills bytes 0 to 63, and the page number
// bytes 64 and 65. The entries follow a 2-byte count, so entry i begins at 2 + 66 * i: 2, 68, 134.
constexpr int32_t kTabEntrySize = 66;
// 'STR#' 860: the looks' names; 'STR#' 868: the list kinds.
constexpr int16_t kLookNames = 860, kListKindNames = 868;
constexpr int16_t kLookWithoutSideBars = 2;
// The button positions that look 2 cannot use. When that look is chosen while the buttons stand at
// one of these, they move to position 9, which must therefore stay out of this table.
constexpr int16_t kSideButtonPositions[] = { 4, 5, 6, 10, 11, 12 };
// Suggestions for the size box, whose variable holds the size itself and not a row: StyleEvent
// accepts any number from 1 to 255.
constexpr int16_t kStyleSizes[] = { 6, 8, 9, 10, 12, 14, 16, 18, 20, 22, 24, 36 };

// The buffer has room for the longest Pascal string and starts zeroed, so an item that leaves it
// untouched comes back as empty text. OnBeforeOpen takes such an empty text as the end of a list.
std::string Indexed(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return PascalText(text);
}

// A missing variable and a text that does not begin with a number both give 0, which the popups
// use for "nothing chosen". Callers that index with the result test for at least 1 first. Looking
// up with find keeps a mere read from creating the variable, as operator[] would.
int32_t Number(DialogVariables& v, const std::string& name)
{
    auto it = v.find(name);
    return it == v.end() ? 0 : int32_t(std::atoi(it->second.c_str()));
}

bool Checked(DialogVariables& v, const std::string& name) { return Number(v, name) != 0; }

// Spaces are stripped before the cut to 31 characters, so leading ones do not use up the length. A
// text of nothing but spaces gives an empty name, on which SubformEvent refuses to create a form.
std::string TrimmedName(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    std::string out = text.substr(first, text.find_last_not_of(' ') - first + 1);
    return out.substr(0, 31);
}

uint16_t Bit(int n) { return uint16_t(1u << n); }

// Takes bit numbers from 0 to 15, not masks: Bits({ 1, 2, 5 }) is 2 + 4 + 32 = 38.
uint16_t Bits(std::initializer_list<int> bits)
{
    uint16_t out = 0;
    for (int b : bits)
        out = uint16_t(out | Bit(b));
    return out;
}

// A style entry: number, style sheet, font, face, size, alignment, the platform look
// (the pattern value), appearance, fore and back colour (16-bit each), then the font's
// name.
constexpr int32_t kEntrySheet = 2, kEntryFont = 4, kEntryFace = 6, kEntrySize = 8, kEntryAlignment = 10,
                  kEntryPlatformLook = 12, kEntryAppearance = 14, kEntryFore = 16, kEntryBack = 18, kEntryFontName = 20;
// Must stay equal to kNoBackColor of WizardData.h, the stored mark of a style without a back
// colour.
constexpr int16_t kBackNone = -10;
// 'STR#' 803 items 27 to 32 and 78: the appearances; 'STR#' 810 and 811 the platform
// looks.
constexpr int16_t kObjectItems = 803, kLooksEleven = 810, kLooksTwo = 811;
constexpr ResType kPictureType = MakeOSType('P', 'I', 'C', 'T');
// FillPictures tries each of these 25 numbers and offers the ones that exist.
constexpr int16_t kFirstPicture = 652, kLastPicture = 676;
// Box i stands for face bit i, so the first and third together store 1 + 4 = 5. The plain box,
// "cbFace404", stands for face 0 and is handled apart.
const char* const kFaceBoxes[] = { "cbFace405", "cbFace406", "cbFace407", "cbFace408", "cbFace409" };

} // namespace

// Gives the row of the alignment popup, 0 (no row) for a value it does not know. It has to mirror
// the table in AlignmentOfEntry: 10 shows row 2, and row 2 stores 10 again.
int16_t AlignmentEntry(int16_t alignment)
{
    switch (alignment) {
    case 0: return 1;
    case 10: return 2;
    case 11: return 3;
    case 9: return 4;
    default: return 0;
    }
}

// A row outside 1 to 4 falls back to alignment 0. StyleEvent calls this for the alignment popup
// alone, so an unknown stored alignment survives until that popup is used.
int16_t AlignmentOfEntry(int16_t entry)
{
    constexpr int16_t kAlignments[] = { 0, 10, 11, 9 };
    return entry >= 1 && entry <= 4 ? kAlignments[entry - 1] : int16_t(0);
}

// Byte 5 of the data file's directory head decides between the list of two looks and that of
// eleven; a head too short to have the byte counts as eleven. The popup's rows and the stored
// values are both read by this answer, so it must be the same when filling, showing and storing.
bool TwoPlatformLooks()
{
    const std::vector<uint8_t>& head = TheDataFile().directoryHead;
    return head.size() > 5 && head[5] > 14;
}

// With two rows, 7 is row 2 and any other value row 1. With eleven, 0 and -2 share row 1, -1 is
// row 2, and 1 to 8 become rows 4 to 11. Values below -2 or above 8 give 0, no row.
int16_t PlatformLookEntry(int16_t look, bool two)
{
    if (two)
        return look == 7 ? 2 : 1;
    if (look == 0 || look == -2)
        return 1;
    if (look == -1)
        return 2;
    if (look <= -3)
        return 0;
    return look <= 8 ? int16_t(look + 3) : int16_t(0);
}

// Does no range check of its own: StyleEvent passes only 1 to 2 or 1 to 11. In the long list row 4
// stores 1 and row 11 stores 8, undoing the + 3 of PlatformLookEntry. A stored -2 does not come
// back, since row 1 stores 0.
int16_t PlatformLookOfEntry(int16_t entry, bool two)
{
    if (two)
        return entry == 2 ? 7 : 6;
    if (entry == 1)
        return 0;
    if (entry == 2)
        return -1;
    return int16_t(entry - 3);
}

// Brings several codes for a colour to one entry number. Palette codes lose 255, so 258 is entry
// 3; small index codes move up by one, so 2 is entry 3 as well. The codes 0 and 1000 share entry
// 16, and 1 is entry 1.
int16_t ForeColourEntry(int16_t value)
{
    if (value == 0 || value == 1000)
        return 16;
    if (value == 1)
        return 1;
    if (value >= 256 && value <= 511)
        return int16_t(value - 255);
    return int16_t(value + 1);
}

// StyleEvent rewrites the fore colour through this after each change it handles, so small codes
// turn into palette codes: 2 is shown as entry 3 and stored as 258, and 0 is stored as 1000.
int16_t ForeColourOfEntry(int16_t entry) { return entry == 16 ? 1000 : int16_t(255 + entry); }

// Differs from the fore colours at the ends: here 0 is entry 1, and 1 or 1001 is entry 16, while
// there 1 is entry 1, and 0 or 1000 is entry 16. Entry 0 is kept for "no back colour".
int16_t BackColourEntry(int16_t value)
{
    if (value == kBackNone)
        return 0;
    if (value == 0)
        return 1;
    if (value == 1 || value == 1001)
        return 16;
    if (value >= 256 && value <= 511)
        return int16_t(value - 255);
    return int16_t(value + 1);
}

// Entry 16 is stored as 271, which BackColourEntry turns into 16 again, so the shown entry
// survives the round trip.
int16_t BackColourOfEntry(int16_t entry) { return entry <= 0 ? kBackNone : int16_t(255 + entry); }

// Reads the tab titles and their pages from the list numbered kWizardTabsBase plus the kind. A
// missing, unloaded or too short resource gives no tabs, and OnBeforeOpen then sets "fTab" to 0.
std::vector<WizardTab> WizardTabs(int16_t kind)
{
    std::vector<WizardTab> tabs;
    Handle h = TbResourceGet(kTabListType, int16_t(kWizardTabsBase + kind));
    if (!h || !*h || TbHandleGetSize(h) < 2)
        return tabs;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    const int32_t size = TbHandleGetSize(h);
    const int16_t count = Read16(p);
    // A count beyond the data is a damaged list: the entries that are there.
    for (int16_t i = 0; i < count && 2 + (i + 1) * kTabEntrySize <= size; ++i) {
        const uint8_t* e = p + 2 + i * kTabEntrySize;
        tabs.push_back({ PascalText(e, 63), Read16(e + 64) });
    }
    return tabs;
}

// The sample is held by reference and changed while the dialog runs, so it must outlive this
// object.
ADialFormWizard::ADialFormWizard(AFormSample& sample, int16_t table, std::vector<FieldsListLine>* fields,
                                 std::vector<GroupsListLine>* groups, int16_t listKind,
                                 AFieldGroupArray* fieldGroups)
    : ADialFieldSelect("LayoutWizard", table, fields, groups, listKind, fieldGroups), fSample(sample)
{
}

// An inverted option shows the opposite of its bit: with kOptKeepSize set, an inverted
// "bAdjustSize" is unchecked. The three label radios come from two bits; if both are set, top
// wins, so exactly one radio is on.
void ADialFormWizard::ShowOptions()
{
    DialogVariables& v = Variables();
    const uint16_t flags = fSample.Options();
    for (const WizardOption& o : Options()) {
        const bool set = (flags & o.bit) != 0;
        v[o.variable] = (o.inverted ? !set : set) ? "1" : "0";
    }
    const bool top = (flags & kOptLabelTop) != 0, front = (flags & kOptLabelFront) != 0;
    v["dLabelTop"] = top ? "1" : "0";
    v["dLabelFront"] = front && !top ? "1" : "0";
    v["dNoLabel"] = !top && !front ? "1" : "0";
}

// Starts from the sample's flags minus the bits this kind owns, so flags ruled elsewhere survive,
// apart from the two label bits. An owned bit that no checked control sets again ends up cleared.
void ADialFormWizard::StoreOptions()
{
    DialogVariables& v = Variables();
    uint16_t flags = uint16_t(fSample.Options() & ~OwnedBits());
    // One comparison serves both sorts of option: a plain one sets its bit when checked, an
    // inverted one when unchecked.
    for (const WizardOption& o : Options())
        if (Checked(v, o.variable) != o.inverted)
            flags = uint16_t(flags | o.bit);
    // Both label bits are cleared first and at most one is set again, so top and front cannot be
    // stored together. The front bit comes back only for a kind that owns it.
    flags = uint16_t(flags & ~(kOptLabelTop | kOptLabelFront));
    if (Checked(v, "dLabelTop"))
        flags = uint16_t(flags | kOptLabelTop);
    else if (Checked(v, "dLabelFront") && (OwnedBits() & kOptLabelFront))
        flags = uint16_t(flags | kOptLabelFront);
    fSample.SetOptions(flags);
}

// Setting 12 is the width and 14 the height, the same places the screen kinds' PageEvent writes.
// FindScreenSize takes the height first. Kinds without a screen size leave the variables alone.
void ADialFormWizard::ShowScreenSize()
{
    if (!ScreenKind())
        return;
    DialogVariables& v = Variables();
    AFGSampleManager& samples = GetSampleManager();
    const int16_t width = fSample.Setting(12), height = fSample.Setting(14);
    v["tScreenSize.items"] = JoinDialogArray(samples.ScreenSizeNames());
    // The list form matches the width alone.
    v["tScreenSize"] = std::to_string(samples.FindScreenSize(fSample.IsList() ? int16_t(0) : height, width));
    v["vWidth"] = std::to_string(width);
    v["vHeight"] = std::to_string(height);
}

// Fills the style page's popups and takes the first style type as the current one. fStyleTypes and
// fFontNumbers are rebuilt beside the names, because StyleEvent finds the number behind a row
// through them; ShowStyleEntry looks up the font there too and so has to come last. A kind without
// style types gets -1, for which CurrentStyle gives null.
void ADialFormWizard::ShowStyles()
{
    DialogVariables& v = Variables();
    std::vector<std::string> types;
    fStyleTypes.clear();
    for (const auto& [name, style] : GetSampleManager().StyleTypes(fSample.GetKind())) {
        types.push_back(name);
        fStyleTypes.push_back(style);
    }
    v["tStyleType.items"] = JoinDialogArray(types);
    v["tStyleType"] = types.empty() ? "0" : "1";
    fCurrentStyle = fStyleTypes.empty() ? int16_t(-1) : fStyleTypes[0];
    fFontNumbers.clear();
    std::vector<std::string> fonts;
    for (const TbFontEntry& f : TbFontTable()) {
        fFontNumbers.push_back(f.number);
        fonts.push_back(f.name);
    }
    v["arFont402.items"] = JoinDialogArray(fonts);
    std::vector<std::string> sizes;
    for (int16_t s : kStyleSizes)
        sizes.push_back(std::to_string(s));
    v["arSize403.items"] = JoinDialogArray(sizes);
    // Item 78 follows items 27 to 32 as the seventh row. The order matters, since the stored
    // appearance is the row minus one: item 27 is 0 and item 78 is 6.
    std::vector<std::string> appearances;
    for (int16_t i = 27; i <= 32; ++i)
        appearances.push_back(Indexed(kObjectItems, i));
    appearances.push_back(Indexed(kObjectItems, 78));
    v["tObjApp307.items"] = JoinDialogArray(appearances);
    std::vector<std::string> looks;
    const bool two = TwoPlatformLooks();
    for (int16_t i = 1; i <= (two ? 2 : 11); ++i)
        looks.push_back(Indexed(two ? kLooksTwo : kLooksEleven, i));
    v["tObjPI306.items"] = JoinDialogArray(looks);
    ShowStyleEntry();
}

// AddStyle copies the fall-back into the set when the style is missing, so merely showing a style
// can add it. The pointer leads into the set's own data; fetch it anew instead of keeping it
// across calls that may add another style. Null without a style set or a current style.
uint8_t* ADialFormWizard::CurrentStyle()
{
    AStyleSet* styles = fSample.Styles();
    return styles && fCurrentStyle >= 0 ? styles->AddStyle(fCurrentStyle) : nullptr;
}

void ADialFormWizard::ShowStyleEntry()
{
    DialogVariables& v = Variables();
    const uint8_t* e = CurrentStyle();
    if (!e)
        return;
    const int16_t font = Read16(e + kEntryFont);
    const auto at = std::find(fFontNumbers.begin(), fFontNumbers.end(), font);
    // A font that is not in the table shows row 0. Only the display is affected; the stored number
    // stays until the user picks a font.
    v["arFont402"] = std::to_string(at == fFontNumbers.end() ? 0 : int32_t(at - fFontNumbers.begin()) + 1);
    v["arSize403"] = std::to_string(Read16(e + kEntrySize));
    const int16_t appearance = Read16(e + kEntryAppearance);
    // The row is the stored value plus one, so 0 shows row 1. Both -1 and anything below it show
    // no row.
    v["tObjApp307"] = std::to_string(appearance < -1 ? 0 : appearance + 1);
    v["tAlignment"] = std::to_string(AlignmentEntry(Read16(e + kEntryAlignment)));
    v["tObjPI306"] = std::to_string(PlatformLookEntry(Read16(e + kEntryPlatformLook), TwoPlatformLooks()));
    const int16_t face = Read16(e + kEntryFace);
    // The plain box is on only for a face of exactly 0. Any of the five bits therefore turns it
    // off, and clearing the last of them turns it on again when the entry is read back.
    v["cbFace404"] = face == 0 ? "1" : "0";
    for (int i = 0; i < 5; ++i)
        v[kFaceBoxes[i]] = (face & (1 << i)) ? "1" : "0";
    v["vFgCol202"] = std::to_string(ForeColourEntry(Read16(e + kEntryFore)));
    const int16_t back = Read16(e + kEntryBack);
    v["bBackNone"] = back == kBackNone ? "1" : "0";
    v["vBkCol201"] = std::to_string(BackColourEntry(back));
}

// Returns true for a control of the style page, on which OnObjectEvent redraws the preview. A
// branch changes just its own part of the entry; after that the colours are written from the
// variables and ShowStyleEntry reads the whole entry back, so a clamped or refused value replaces
// what the user entered.
bool ADialFormWizard::StyleEvent(const std::string& object)
{
    DialogVariables& v = Variables();
    if (object == "tStyleType") {
        const int32_t chosen = Number(v, "tStyleType");
        if (chosen >= 1 && size_t(chosen) <= fStyleTypes.size() && fStyleTypes[size_t(chosen - 1)] != fCurrentStyle) {
            fCurrentStyle = fStyleTypes[size_t(chosen - 1)];
            ShowStyleEntry();
        }
        return true;
    }
    uint8_t* e = CurrentStyle();
    if (!e)
        return false;
    bool handled = true;
    if (object == "arSize403") {
        // Size, font and face each set the style sheet to 0 (none), so that the entry stands on
        // its own values once one of them is chosen by hand.
        Write16(e + kEntrySheet, 0);
        // An empty box or a typed 0 is stored as 1, and 300 as 255.
        Write16(e + kEntrySize, int16_t(std::clamp(Number(v, "arSize403"), 1, 255)));
    } else if (object == "arFont402") {
        const int32_t chosen = Number(v, "arFont402");
        Write16(e + kEntrySheet, 0);
        if (chosen >= 1 && size_t(chosen) <= fFontNumbers.size())
            Write16(e + kEntryFont, fFontNumbers[size_t(chosen - 1)]);
        // The stored name would still be that of the font before the change, so it is emptied and
        // the number counts alone.
        e[kEntryFontName] = 0;
    } else if (object == "tAlignment") {
        Write16(e + kEntryAlignment, AlignmentOfEntry(int16_t(Number(v, "tAlignment"))));
    } else if (object == "tObjPI306") {
        const int32_t chosen = Number(v, "tObjPI306");
        const bool two = TwoPlatformLooks();
        if (chosen >= 1 && chosen <= (two ? 2 : 11))
            Write16(e + kEntryPlatformLook, PlatformLookOfEntry(int16_t(chosen), two));
    } else if (object == "tObjApp307") {
        // Row 1 stores 0. No row stores -1, which ShowStyleEntry shows as no row again.
        Write16(e + kEntryAppearance, int16_t(Number(v, "tObjApp307") - 1));
    } else if (object == "vBkCol201") {
        // Picking a colour has to take off "none", or the write-back below would store kBackNone
        // over the choice.
        v["bBackNone"] = "0";
    } else if (object == "bBackNone") {
        // While "none" is on, the colour variable is 0, which would be stored as "none" again.
        // Unchecking the box therefore starts from entry 1, stored as 256.
        if (!Checked(v, "bBackNone"))
            v["vBkCol201"] = "1";
    } else if (object.rfind("cbFace", 0) == 0) {
        Write16(e + kEntrySheet, 0);
        int16_t face = 0;
        // The plain box drops every face bit whatever the others show; any other box gathers all
        // five afresh.
        if (object != "cbFace404")
            for (int i = 0; i < 5; ++i)
                if (Checked(v, kFaceBoxes[i]))
                    face = int16_t(face | (1 << i));
        Write16(e + kEntryFace, face);
    } else
        handled = object == "vFgCol202";
    // The fore colour has no branch of its own, since the write-back below stores it. An object
    // that belongs to another control leaves the entry untouched.
    if (!handled)
        return false;
    // The colours are read back after each change.
    Write16(e + kEntryFore, ForeColourOfEntry(int16_t(std::clamp(Number(v, "vFgCol202"), 1, 16))));
    // The checked "none" box wins over the colour entry. The range starts at 0 here, not at 1 as
    // for the fore colour, because entry 0 also means none.
    Write16(e + kEntryBack, Checked(v, "bBackNone") ? kBackNone
                                                    : BackColourOfEntry(int16_t(std::clamp(Number(v, "vBkCol201"), 0, 16))));
    ShowStyleEntry();
    return true;
}

// The list has gaps where a number has no picture, so a row cannot be computed from the number: if
// only 652 and 655 exist, row 2 is 655. fPictures keeps the numbers for StorePicture. The popup
// shows row 0 when the sample's picture is not among them.
void ADialFormWizard::FillPictures()
{
    fPictures.clear();
    std::vector<std::string> names;
    int32_t selected = 0;
    for (int16_t n = kFirstPicture; n <= kLastPicture; ++n) {
        // The program's files, then the structure's own.
        uint8_t name[256] = {};
        if (Handle h = TbResourceGet(kPictureType, n)) {
            int16_t id = 0;
            ResType type = 0;
            TbResourceGetInfo(h, &id, &type, name);
        } else if (HaveStructureFile()) {
            // The structure's file is made current for this one lookup; the scope ends with the
            // block, also when "continue" leaves it.
            StructureFileScope scope;
            if (PseudoGetResName(kPictureType, n, name) != noErr)
                continue;
        } else
            continue;
        fPictures.push_back(n);
        // A picture without a name is listed by its number.
        names.push_back(name[0] ? PascalText(name) : std::to_string(n));
        if (n == fSample.PictureNumber())
            selected = int32_t(fPictures.size());
    }
    Variables()["tImage.items"] = JoinDialogArray(names);
    Variables()["tImage"] = std::to_string(selected);
}

// Setting 10 is the picture's number, 0 when no row is chosen.
void ADialFormWizard::StorePicture()
{
    const int32_t chosen = Number(Variables(), "tImage");
    fSample.SetSetting(10, chosen >= 1 && size_t(chosen) <= fPictures.size() ? fPictures[size_t(chosen - 1)]
                                                                               : int16_t(0));
}

// ---- The buttons page

namespace {

// Page forms use "tButtons" and "tSelButtons", list forms the same names ending in 1;
// the rows of a list are its column's variable.
std::string ButtonList(const AFormSample& sample, bool chosen, bool column = false)
{
    std::string name = std::string(column ? "a" : "t") + (chosen ? "SelButtons" : "Buttons");
    return sample.IsList() ? name + "1" : name;
}

} // namespace

// The family's own name for the button comes first. The action's general label stands in when
// there is no family or the family has no name for it.
void ADialFormWizard::ShowCurrentAction()
{
    AButtonFamily* family = fSample.GetButtonFamily(nullptr);
    std::string name = family ? family->GetButtonName(fCurrentAction) : std::string();
    Variables()["vActionName"] = name.empty() ? GetActionLabel(fCurrentAction) : name;
}

// Rebuilds the rows from fChosen, so it must run after each change there. A button without a label
// of its own is listed by the action's general label, not by the family's name for it.
void ADialFormWizard::ShowChosenButtons()
{
    std::vector<std::string> rows;
    for (const ChosenButton& b : fChosen)
        rows.push_back(b.custom ? b.label : GetActionLabel(b.action));
    // Both kinds' lists show the same buttons.
    Variables()["aSelButtons"] = JoinDialogArray(rows);
    Variables()["aSelButtons1"] = JoinDialogArray(rows);
    // "bRemoveOne" is the fields page's button too: the shown page's list rules it.
    if (Context() && Context()->page == ButtonsPage())
        EnableVariable("bRemoveOne", !fChosen.empty());
    EnableVariable("bDelBut", !fChosen.empty());
}

// Rewrites the sample's button record from fChosen: a head of 6 bytes and 68 for each button, so
// three buttons make 6 + 3 * 68 = 210 bytes. The family and the position in bytes 0 to 3 stay as
// they are. Without a record that holds at least the head, nothing is stored.
void ADialFormWizard::StoreChosenButtons()
{
    Handle record = nullptr;
    fSample.GetButtonFamily(&record);
    if (!record || TbHandleGetSize(record) < kButtonRecordHead)
        return;
    TbHandleSetSize(record, kButtonRecordHead + kButtonEntrySize * int32_t(fChosen.size()));
    // The new size is read back to see whether the resize worked; if not, the loop below would
    // write past the end. The data pointer is taken only after this, because resizing may move the
    // block.
    if (TbHandleGetSize(record) != kButtonRecordHead + kButtonEntrySize * int32_t(fChosen.size()))
        return;
    uint8_t* r = reinterpret_cast<uint8_t*>(*record);
    Write16(r + 4, int16_t(fChosen.size()));
    for (size_t i = 0; i < fChosen.size(); ++i) {
        uint8_t* e = r + kButtonRecordHead + kButtonEntrySize * int32_t(i);
        // Clearing the entry first leaves no remains of another button behind a shorter label. The
        // label's length byte and up to 63 characters fill bytes 4 to 67, the rest of the entry.
        std::memset(e, 0, kButtonEntrySize);
        Write16(e, fChosen[i].action);
        Write16(e + 2, fChosen[i].custom ? 1 : 0);
        SetPascal(e + 4, fChosen[i].custom ? fChosen[i].label : std::string(), 63);
    }
    fSample.StoreButtons();
}

// Runs twice. The first pass, before opening, loads the actions, the chosen buttons and the
// families; the second sets the position radios and what is enabled. The position comes from byte
// 2 of the record and is 0 without one, which leaves all twelve radios off.
void ADialFormWizard::SetupButtons(bool afterOpening)
{
    DialogVariables& v = Variables();
    Handle record = nullptr;
    AButtonFamily* family = fSample.GetButtonFamily(&record);
    const bool haveRecord = record && TbHandleGetSize(record) >= kButtonRecordHead;
    const int16_t position = haveRecord ? Read16(reinterpret_cast<const uint8_t*>(*record) + 2) : 0;
    if (afterOpening) {
        for (int16_t p = 1; p <= 12; ++p)
            v["mPos" + std::to_string(p)] = p == position ? "1" : "0";
        EnableVariable("bPreviousBut", false);
        EnableVariable("vButLabel", false);
        const bool noSides = fSample.LookNumber() == kLookWithoutSideBars;
        for (int16_t p : kSideButtonPositions) {
            EnableVariable("mPos" + std::to_string(p), !noSides);
            ShowVariable("rPos" + std::to_string(p), !noSides);
        }
        ShowChosenButtons();
        return;
    }
    fActions.clear();
    std::vector<std::string> rows;
    for (const ActionEntry* a : ActionsForKind(fSample.GetKind())) {
        fActions.push_back(a->number);
        rows.push_back(a->label);
    }
    v["aButtons"] = JoinDialogArray(rows);
    v["aButtons1"] = JoinDialogArray(rows);
    v["tButtons"] = v["tButtons1"] = "0";
    v["tSelButtons"] = v["tSelButtons1"] = "0";
    fChosen.clear();
    if (haveRecord) {
        // An action the program no longer knows is left out.
        std::vector<ChosenAction> known;
        FillChosenActions(record, &known);
        const uint8_t* r = reinterpret_cast<const uint8_t*>(*record);
        for (const ChosenAction& c : known) {
            // The index is the button's place in the record, not in the list of known ones: if the
            // second of three is unknown, the others have 0 and 2. Only the known ones enter
            // fChosen, so the next StoreChosenButtons drops the unknown one from the record.
            const uint8_t* e = r + kButtonRecordHead + kButtonEntrySize * c.index;
            fChosen.push_back({ c.number, Read16(e + 2) != 0, PascalText(e + 4, 63) });
        }
    }
    ShowChosenButtons();
    fFamilies.clear();
    std::vector<std::string> names;
    int32_t selected = 0;
    // Without a loaded family, the number stored in the record can still select a row; with
    // neither, 0 is looked for.
    const int16_t current = family ? family->Number() : haveRecord ? Read16(reinterpret_cast<const uint8_t*>(*record)) : 0;
    for (const auto& [name, number] : ButtonFamilyNames()) {
        fFamilies.push_back(number);
        names.push_back(name);
        if (number == current)
            selected = int32_t(fFamilies.size());
    }
    v["tButFamilies.items"] = JoinDialogArray(names);
    v["tButFamilies"] = std::to_string(selected);
    fCurrentAction = 1;
    // The reset makes the next event with a selected button fill the label box afresh, even if it
    // is the button shown before.
    fLabelShown = -1;
    ShowCurrentAction();
}

// Each action can be chosen once: adding it again only selects the row it already has. The
// position is the 1-based row to insert at, and 0 or a row past the end appends: with three
// buttons, 2 makes it the second and 4 the last. An action without a label is refused. Storing the
// record is left to the end of ButtonsEvent.
void ADialFormWizard::AddButton(int16_t action, int32_t position)
{
    const std::string chosen = ButtonList(fSample, true);
    for (size_t i = 0; i < fChosen.size(); ++i)
        if (fChosen[i].action == action) {
            Variables()[chosen] = std::to_string(i + 1);
            return;
        }
    if (GetActionLabel(action).empty())
        return;
    const size_t at = position >= 1 && size_t(position) <= fChosen.size() ? size_t(position - 1) : fChosen.size();
    fChosen.insert(fChosen.begin() + std::ptrdiff_t(at), ChosenButton { action, false, {} });
}

// Returns whether the preview has to be redrawn. The branches need only change fChosen, the
// record's head and the variables, because the end of the method brings the label box, the rows
// and the stored record up to date for all of them. An object that matches no branch is tried as a
// position radio.
bool ADialFormWizard::ButtonsEvent(const std::string& object)
{
    DialogVariables& v = Variables();
    const std::string available = ButtonList(fSample, false), chosen = ButtonList(fSample, true);
    bool mark = false;
    AButtonFamily* family = fSample.GetButtonFamily(nullptr);
    if (object == "tButFamilies") {
        const int32_t at = Number(v, "tButFamilies");
        if (at >= 1 && size_t(at) <= fFamilies.size()) {
            fSample.SetButtonFamily(fFamilies[size_t(at - 1)]);
            // The pointer is fetched again, since the one taken at the start belongs to the family
            // before the change. The new family need not have the action shown so far, so the
            // current action is clamped to it before its name and picture are made.
            if ((family = fSample.GetButtonFamily(nullptr)))
                family->ClampAction(&fCurrentAction);
        }
        ShowCurrentAction();
        fLabelShown = -1;
        mark = true;
    } else if (object == "bNextBut" || object == "bPreviousBut") {
        const int16_t before = fCurrentAction;
        if (family)
            fCurrentAction = object == "bNextBut" ? family->NextAction(fCurrentAction)
                                                  : family->PreviousAction(fCurrentAction);
        ShowCurrentAction();
        EnableVariable("bPreviousBut", fCurrentAction > 1);
        EnableVariable("bNextBut", fCurrentAction != before);
        // At the end of the family, or without one, the action stays the same and a redraw would
        // show nothing new.
        mark = fCurrentAction != before; // the preview shows the current action's button
    } else if (object == "bAddAll") {
        for (int16_t a : fActions)
            AddButton(a, 0);
        mark = true;
    } else if (object == "bAddBut") {
        const int32_t at = Number(v, available);
        if (at >= 1 && size_t(at) <= fActions.size()) {
            AddButton(fActions[size_t(at - 1)], 0);
            // The selection moves to the next action, so repeated clicks add one after another;
            // after the last action nothing is selected.
            v[available] = size_t(at) < fActions.size() ? std::to_string(at + 1) : "0";
        }
        mark = true;
    } else if (object == available && Checked(v, kFormDoubleClicked)) {
        const int32_t at = Number(v, available);
        if (at >= 1 && size_t(at) <= fActions.size())
            AddButton(fActions[size_t(at - 1)], 0);
        // The flag is an ordinary dialog variable and would turn the next single click into a
        // double one if it stayed.
        v.erase(kFormDoubleClicked);
        mark = true;
    } else if (object == chosen && v.count(kFormDropSource)) {
        // A drop from the actions inserts where it fell; one inside the chosen list
        // moves the dragged button there.
        const int32_t drop = Number(v, chosen);
        if (v[kFormDropSource] == available) {
            const int32_t at = Number(v, available);
            if (at >= 1 && size_t(at) <= fActions.size())
                AddButton(fActions[size_t(at - 1)], drop);
        } else if (v[kFormDropSource] == chosen) {
            const int32_t from = Number(v, chosen + "Dragged");
            if (from >= 1 && size_t(from) <= fChosen.size()) {
                ChosenButton moved = fChosen[size_t(from - 1)];
                fChosen.erase(fChosen.begin() + (from - 1));
                // The list is one shorter after the erase, hence the + 1. Dragging row 1 of A B C
                // D to row 3 leaves B C D, inserts at index 2 and gives B C A D. A drop outside
                // rows 1 to 4 appends.
                const size_t to = drop >= 1 && size_t(drop) <= fChosen.size() + 1 ? size_t(drop - 1) : fChosen.size();
                fChosen.insert(fChosen.begin() + std::ptrdiff_t(std::min(to, fChosen.size())), moved);
            }
        }
        v.erase(kFormDropSource);
        // After an insertion or a move the old row number may belong to another button, so the
        // selection is dropped.
        v[chosen] = "0";
        mark = true;
    } else if (object == "bDelBut") {
        fChosen.clear();
        v[chosen] = "0";
        mark = true;
    } else if (object == "bRemoveOne") {
        const int32_t at = Number(v, chosen);
        if (at >= 1 && size_t(at) <= fChosen.size()) {
            fChosen.erase(fChosen.begin() + (at - 1));
            v[chosen] = "0";
        }
        mark = true;
    } else if (object == "vButLabel") {
        // A typed label is the button's own from now on.
        const int32_t at = Number(v, chosen);
        if (at >= 1 && size_t(at) <= fChosen.size()) {
            ChosenButton& b = fChosen[size_t(at - 1)];
            b.label = v["vButLabel"].substr(0, 63);
            b.custom = true;
            // Noting the button as shown keeps the refresh at the end of this method from writing
            // over the text being typed.
            fLabelShown = b.action;
        }
        mark = true;
    } else {
        Handle record = nullptr;
        fSample.GetButtonFamily(&record);
        if (record && TbHandleGetSize(record) >= kButtonRecordHead) {
            uint8_t* r = reinterpret_cast<uint8_t*>(*record);
            // Settles the radios: the position found goes into byte 2 of the record, and all
            // twelve are then set from that byte, so at most one stays on. If none is on, the
            // stored position is kept.
            int16_t position = 0;
            // The clicked position wins over one the round left set.
            if (object.rfind("mPos", 0) == 0 && Checked(v, object))
                position = int16_t(std::atoi(object.c_str() + 4));
            for (int16_t p = 1; p <= 12 && position == 0; ++p)
                if (Checked(v, "mPos" + std::to_string(p)))
                    position = p;
            if (position >= 1 && position <= 12)
                Write16(r + 2, position);
            position = Read16(r + 2);
            for (int16_t p = 1; p <= 12; ++p)
                v["mPos" + std::to_string(p)] = p == position ? "1" : "0";
        }
        mark = object.rfind("mPos", 0) == 0;
    }
    const int32_t at = Number(v, chosen);
    if (at >= 1 && size_t(at) <= fChosen.size()) {
        EnableVariable("vButLabel", true);
        const ChosenButton& b = fChosen[size_t(at - 1)];
        // Refilled only when another button is selected. Its own label comes first, then the
        // family's name for the action, then the general label.
        if (b.action != fLabelShown) {
            const std::string familyLabel = family ? family->GetButtonName(b.action) : std::string();
            v["vButLabel"] = b.custom ? b.label : familyLabel.empty() ? GetActionLabel(b.action) : familyLabel;
            fLabelShown = b.action;
        }
    } else
        EnableVariable("vButLabel", false);
    // Runs after every branch. Storing the record here also carries along a position written
    // straight into its head above.
    ShowChosenButtons();
    StoreChosenButtons();
    return mark;
}

// Returns whether the user accepted the page setup; the print settings are stored after a cancel
// too. The record is validated between opening the printer and showing the dialog, and each path
// that follows OpenPrinting closes it again.
bool ADialFormWizard::RunSamplePageSetup()
{
    Handle record = fSample.PrintRecordHandle();
    if (!record)
        return false;
    if (OpenPrinting() != 0) {
        ClosePrinting(); // a failed open still claimed the printer
        return false;
    }
    TbPrintRecordValidate(record);
    const bool accepted = RunPageSetupDialog(record);
    ClosePrinting();
    fSample.StorePrintSettings();
    return accepted;
}

// Called with false before the dialog opens and with true afterwards: sizes and pictures are set
// in the first pass, the option boxes in the second. A page number of 0 means that the kind has no
// such page, and kind 4 gets no picture list. The overrides call this first and then add their own
// controls.
void ADialFormWizard::SetupPage(bool afterOpening)
{
    if (ButtonsPage() != 0)
        SetupButtons(afterOpening);
    if (SubformPage() != 0)
        SetupSubforms(afterOpening);
    if (!afterOpening) {
        ShowScreenSize();
        if (fSample.GetKind() != 4)
            FillPictures();
        return;
    }
    ShowOptions();
}

void ADialFormWizard::ShowPreview()
{
    int16_t left = 0;
    // The style page shows the chosen style on a field and its label (it clears the
    // generated form, so it comes before the form's preview).
    DrawStylePreview(fSample, *this, "vStylePrevi", fCurrentStyle > 0 ? fCurrentStyle : int16_t(1), true);
    // The buttons pages show the family's button of the current action (the form's
    // preview when the sample has no family); the buttons left over come from the form.
    Handle picture = fSample.MakePreviewPicture(156, 72, &left);
    if (AButtonFamily* family = fSample.GetButtonFamily(nullptr))
        if (Handle button = family->MakePreviewPicture(fSample.Editor(), fCurrentAction)) {
            // With a button to show, the form's picture has served only to count the buttons left
            // over. It is freed here, before its handle is overwritten; the one that remains is
            // freed after SetPicture.
            TbHandleDispose(picture);
            picture = button;
        }
    SetPicture("vButPrevi", picture);
    if (picture)
        TbHandleDispose(picture);
    std::string message;
    if (left > 0) {
        // The "^0" in the message is replaced by the number of buttons left over. A text without
        // it is shown as it stands.
        message = Indexed(852, 33);
        const size_t at = message.find("^0");
        if (at != std::string::npos)
            message.replace(at, 2, std::to_string(left));
    }
    Variables()["vMessage"] = message;
}

// The order matters: SetupPage sets the current action and ShowStyles the current style, and
// ShowPreview at the end draws from both.
void ADialFormWizard::OnBeforeOpen()
{
    FieldSelectBeforeOpen();
    DialogVariables& v = Variables();
    v["tListKind.items"] =
        JoinDialogArray({ Indexed(kListKindNames, 1), Indexed(kListKindNames, 2), Indexed(kListKindNames, 3) });
    uint8_t name[256] = {};
    EngineTableName(fTable, name);
    v["vFileName"] = PascalText(name);
    std::vector<std::string> looks;
    // The list of looks is read until its first empty item, so a blank name in the middle would
    // hide those after it. Row n is look number n, which is why the sample's look number can be
    // used as the row.
    for (int16_t i = 1;; ++i) {
        const std::string look = Indexed(kLookNames, i);
        if (look.empty())
            break;
        looks.push_back(look);
    }
    v["tDecorators.items"] = JoinDialogArray(looks);
    v["tDecorators"] = std::to_string(fSample.LookNumber());
    v["bEnterLinke"] = (fSample.Options() & kOptEnterLinked) ? "1" : "0";
    SetupPage(false);
    fTabs = WizardTabs(fSample.GetKind());
    std::vector<std::string> titles;
    for (const WizardTab& t : fTabs)
        titles.push_back(t.title);
    v["fTab.items"] = JoinDialogArray(titles);
    v["fTab"] = fTabs.empty() ? "0" : "1";
    ShowStyles();
    ShowPreview();
}

void ADialFormWizard::OnOpened()
{
    FieldSelectAfterOpen();
    SetupPage(true);
}

void ADialFormWizard::OnEnded(bool)
{
    // The wizard's hold on the style set goes; its edits stay in the sample's set.
    if (AStyleSet* styles = fSample.Styles())
        styles->EndEdit(true);
    // With -1, CurrentStyle returns null, so no later call can add a style to the set after the
    // edit has ended.
    fCurrentStyle = -1;
}

// Returns whether the preview has to be redrawn. The screen kinds override it, take their own
// controls and pass the rest on to this one. The tests against 0 keep a kind without a buttons or
// subform page from matching page 0.
bool ADialFormWizard::PageEvent(int16_t page, const std::string& object)
{
    DialogVariables& v = Variables();
    if (page != 0 && page == ButtonsPage())
        return ButtonsEvent(object);
    if (page != 0 && page == SubformPage())
        return SubformEvent(object);
    // The label radios are known by their names, so they work on pages other than the options page
    // too. All three are set here from the clicked one, because StoreOptions reads them right
    // after and expects a single one to be on.
    if (page == OptionsPage() || object.rfind("dLabel", 0) == 0 || object == "dNoLabel") {
        for (const WizardOption& o : Options())
            if (object == o.variable) {
                StoreOptions();
                return true;
            }
        if (object == "dLabelTop" || object == "dLabelFront" || object == "dNoLabel") {
            for (const char* radio : { "dLabelTop", "dLabelFront", "dNoLabel" })
                v[radio] = object == radio ? "1" : "0";
            StoreOptions();
            return true;
        }
    }
    if (object == "bSetPrinting") {
        RunSamplePageSetup();
        return true;
    }
    if (object == "tImage") {
        // Choosing a picture asks for it on the form.
        v["bWithPict"] = "1";
        StorePicture();
        // Turns the box checked above into the sample's picture flag, for a kind whose options
        // include it.
        StoreOptions();
        return true;
    }
    // None of the four kinds lists this box among its options, so its flag is changed directly and
    // not through StoreOptions.
    if (object == "bEnterLinke") {
        uint16_t flags = uint16_t(fSample.Options() & ~kOptEnterLinked);
        if (Checked(v, "bEnterLinke"))
            flags = uint16_t(flags | kOptEnterLinked);
        fSample.SetOptions(flags);
        return true;
    }
    return false;
}

// Ends the dialog with 0 on a cancel and with 1 on "bOK" or "bFinish", after storing the options
// once more; otherwise the dialog goes on. The page's handler runs first, then the controls that
// belong to no single page, and the preview is drawn at most once, at the end. The page comes from
// the context when there is one, and from the argument only without it.
int32_t ADialFormWizard::OnObjectEvent(int16_t page, const std::string& object, bool cancelled, bool* ended)
{
    *ended = true;
    if (cancelled)
        return 0;
    *ended = false;
    DialogVariables& v = Variables();
    if (object == "bOK" || object == "bFinish") {
        StoreOptions();
        *ended = true;
        return 1;
    }
    if (PageEvent(Context() ? Context()->page : page, object))
        fPreviewMarked = true;
    // A tab change returns before the redraw, so a preview mark that is already set waits for the
    // next event.
    if (object == "fTab") {
        const int32_t chosen = Number(v, "fTab");
        if (chosen >= 1 && size_t(chosen) <= fTabs.size() && Context()) {
            const int16_t to = fTabs[size_t(chosen - 1)].page;
            if (!TabEnabled(to)) {
                // The subforms' tab stays shut without a related table.
                for (size_t i = 0; i < fTabs.size(); ++i)
                    if (fTabs[i].page == Context()->page)
                        v["fTab"] = std::to_string(i + 1);
            } else {
                // The page is changed before the lists are refreshed, because ShowChosenButtons
                // sets "bRemoveOne" only when the buttons page is the shown one.
                Context()->page = to;
                if (to == 1)
                    BindLists();
                else if (to == ButtonsPage())
                    ShowChosenButtons();
            }
        }
        return 0;
    }
    if (object == "tDecorators") {
        const int32_t look = Number(v, "tDecorators");
        if (look >= 1)
            fSample.SetLookNumber(int16_t(look));
        fPreviewMarked = true;
        Handle record = nullptr;
        fSample.GetButtonFamily(&record);
        const bool noSides = look == kLookWithoutSideBars;
        // If the buttons stand at a side position that this look lacks, the record is changed to
        // position 9 and stored, and the radios follow: from position 5, "mPos5" goes off and
        // "mPos9" on. Choosing another look later enables the side positions again but leaves the
        // buttons at 9.
        if (noSides && record && TbHandleGetSize(record) >= kButtonRecordHead) {
            uint8_t* r = reinterpret_cast<uint8_t*>(*record);
            const int16_t position = Read16(r + 2);
            if (std::find(std::begin(kSideButtonPositions), std::end(kSideButtonPositions), position)
                != std::end(kSideButtonPositions)) {
                v["mPos" + std::to_string(position)] = "0";
                Write16(r + 2, 9);
                fSample.StoreButtons();
                v["mPos9"] = "1";
            }
        }
        for (int16_t p : kSideButtonPositions) {
            EnableVariable("mPos" + std::to_string(p), !noSides);
            ShowVariable("rPos" + std::to_string(p), !noSides);
        }
    } else if (Context() && Context()->page == 1) {
        if (FieldSelectAfterEvent(object))
            fPreviewMarked = true;
    } else if (Context() && Context()->page == 2) {
        if (StyleEvent(object))
            fPreviewMarked = true;
    }
    if (fPreviewMarked) {
        fPreviewMarked = false;
        ShowPreview();
    }
    return 0;
}

// ---- The subform page

std::vector<int16_t> TablesLinkedTo(int16_t table)
{
    std::vector<int16_t> out;
    const int16_t count = int16_t(TableEntries().size());
    // Collects the tables that have a field related to the given one. The break lists a table once
    // even if two of its fields point there, and the table itself is left out even if it is
    // related to itself.
    for (int16_t t = 1; t <= count; ++t) {
        const TableEntry* entry = TableEntryOf(t);
        if (t == table || !entry)
            continue;
        for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f)
            if (RelatedTable(entry->fieldArray, f) == table && RelatedField(entry->fieldArray, f) > 0) {
                out.push_back(t);
                break;
            }
    }
    return out;
}

// Tries the base name, then the same with 2, 3 and so on, until the table has no form so named:
// with a base of "Sub", and "Sub" and "Sub2" taken, it gives "Sub3". After 998 names in use, the
// one ending in 999 is returned without a test.
std::string ProposeSubformName(int16_t table)
{
    const std::string base = Indexed(852, 48);
    for (int n = 1; n <= 998; ++n) {
        std::string name = n == 1 ? base : base + std::to_string(n);
        if (name.size() > 31)
            name.resize(31);
        uint8_t pascal[32] = {};
        SetPascal(pascal, name, 31);
        if (FindTableFormByName(table, pascal) == 0)
            return name;
    }
    return base + "999";
}

int16_t ADialFormWizard::LinkedTable() const
{
    // The empty iterator only gives the expression a type. It is not compared with anything, since
    // the next test asks for the context first.
    const auto it = Context() ? Context()->variables.find("tLinkFile") : DialogVariables::const_iterator {};
    if (!Context() || it == Context()->variables.end())
        return 0;
    const int32_t at = std::atoi(it->second.c_str());
    // Gives 0 when no row is chosen or the row lies outside the list; callers take 0 as "no
    // table".
    return at >= 1 && size_t(at) <= fLinkTables.size() ? fLinkTables[size_t(at - 1)] : int16_t(0);
}

// A marked field shows its place in the new form, as in "2. Name"; an unmarked one shows its name
// alone.
void ADialFormWizard::ShowLinkedFields()
{
    std::vector<std::string> rows;
    for (const LinkedField& f : fLinkedFields)
        rows.push_back(f.mark > 0 ? std::to_string(f.mark) + ". " + f.name : f.name);
    Variables()["aLinkedFiel"] = JoinDialogArray(rows);
}

// Loads all that depends on the linked table: its forms, its fields and a proposed name for a new
// form. Marks set on the fields before are lost. The form list is fetched only after the default
// forms have been made, so that they are in it.
void ADialFormWizard::LoadLinkedTable(int16_t table)
{
    DialogVariables& v = Variables();
    // The subform needs a form of the table: its default ones, made without asking.
    EnsureDefaultForms(table, nullptr, nullptr, nullptr);
    fSubforms.clear();
    const DatabaseContext& c = TheDatabaseContext();
    Handle list = table >= 1 && size_t(table) <= c.formLists.size() ? c.formLists[size_t(table - 1)] : nullptr;
    for (int16_t i = 1; i <= FormListCount(list); ++i)
        fSubforms.push_back(PascalText(FormListEntry(list, i), 31));
    const int16_t output = FormListOutputNumber(list);
    v["vIncForm.items"] = JoinDialogArray(fSubforms);
    if (fSubforms.empty()) {
        v["vIncForm"] = "0";
        v["bAddSubform"] = "0";
        fSubformName.clear();
    } else {
        // The table's output form is selected first, or the first form if the output number lies
        // outside the list.
        const int32_t selected = output >= 1 && size_t(output) <= fSubforms.size() ? output : 1;
        v["vIncForm"] = std::to_string(selected);
        fSubformName = fSubforms[size_t(selected - 1)];
    }
    EnableVariable("bAddSubform", !fSubforms.empty());
    fLinkedFields.clear();
    const TableEntry* entry = TableEntryOf(table);
    // Leaving out subtables and BLOBs makes rows and field numbers differ: if field 2 is a BLOB,
    // row 2 is field 3. Each LinkedField therefore keeps its field number.
    for (int16_t f = 1; entry && f <= FieldArrayCount(entry->fieldArray); ++f) {
        const uint8_t type = FieldArrayType(entry->fieldArray, f);
        if (type == kFieldSubtable || type == kFieldBlob)
            continue;
        uint8_t name[64] = {};
        FieldArrayFieldName(entry->fieldArray, f, name);
        fLinkedFields.push_back({ f, PascalText(name), 0 });
    }
    v["tLinkedFiel"] = "0";
    ShowLinkedFields();
    v["vNewSubForm"] = ProposeSubformName(table);
}

// The first pass loads the tables, the forms and the templates, the second sets the boxes. Without
// a linked table the first pass stops early and the second leaves the boxes alone.
void ADialFormWizard::SetupSubforms(bool afterOpening)
{
    DialogVariables& v = Variables();
    if (afterOpening) {
        if (!fLinkTables.empty()) {
            // No subform is asked for at the start; choosing a table or a form checks this box in
            // SubformEvent.
            v["bAddSubform"] = "0";
            v["gUseForm"] = "1";
            EnableVariable("gUseForm", false);
            EnableVariable("gCreateForm", false);
            for (const char* on : { "bAddLinkBut", "bEnterInList", "bMultipleSelection", "sVariable" })
                v[on] = "1";
        }
        EnableVariable("bCreateSubForm", true);
        return;
    }
    fLinkTables = TablesLinkedTo(fTable);
    std::vector<std::string> names;
    for (int16_t t : fLinkTables) {
        uint8_t name[256] = {};
        EngineTableName(t, name);
        names.push_back(PascalText(name));
    }
    v["tLinkFile.items"] = JoinDialogArray(names);
    v["tLinkFile"] = fLinkTables.empty() ? "0" : "1";
    if (fLinkTables.empty())
        return;
    LoadLinkedTable(fLinkTables.front());
    // The list form samples; -856 the one proposed.
    fSubSamples.clear();
    std::vector<std::string> samples;
    int32_t selected = 0;
    int16_t number = 0;
    std::string name;
    // Runs until there is no further sample of kind 2. The first one found is selected, and -856
    // takes its place if it turns up later.
    for (int16_t n = 1; GetSampleManager().GetSampleInfo(2, n, &number, &name); ++n) {
        fSubSamples.push_back(number);
        samples.push_back(name);
        if (number == -856 || selected == 0)
            selected = int32_t(fSubSamples.size());
    }
    v["tSubFormTemplate.items"] = JoinDialogArray(samples);
    v["tSubFormTemplate"] = std::to_string(selected);
}

// Returns whether the preview has to be redrawn. Whatever the event was, the end passes the table,
// the form's name and the option bits to the sample, so the branches need only keep the variables
// and fSubformName right.
bool ADialFormWizard::SubformEvent(const std::string& object)
{
    if (fLinkTables.empty())
        return false;
    DialogVariables& v = Variables();
    bool mark = false;
    auto takeForm = [&] {
        const int32_t at = Number(v, "vIncForm");
        if (at >= 1 && size_t(at) <= fSubforms.size())
            fSubformName = fSubforms[size_t(at - 1)].substr(0, 31);
    };
    if (object == "tLinkFile") {
        v["bAddSubform"] = "1";
        if (const int16_t table = LinkedTable())
            LoadLinkedTable(table);
        mark = true;
    } else if (object == "bAddLinkBut") {
        mark = true;
    } else if (object == "vIncForm" || object == "bAddSubform") {
        if (object == "vIncForm")
            v["bAddSubform"] = "1";
        takeForm();
        mark = true;
    } else if (object == "tLinkedFiel") {
        const int32_t at = Number(v, "tLinkedFiel");
        if (at >= 1 && size_t(at) <= fLinkedFields.size()) {
            LinkedField& f = fLinkedFields[size_t(at - 1)];
            // With marks 1, 2 and 3, a click on the field marked 2 leaves 1 and 2. The field's own
            // mark is reset only after the loop, which compares the others with it.
            if (f.mark > 0) {
                // Unmarking renumbers the later marks down.
                for (LinkedField& other : fLinkedFields)
                    if (other.mark > f.mark)
                        --other.mark;
                f.mark = 0;
            } else {
                int16_t most = 0;
                for (const LinkedField& other : fLinkedFields)
                    most = std::max(most, other.mark);
                // One above the highest mark; as unmarking closes the gap, the marks always run
                // from 1 without a break.
                f.mark = int16_t(most + 1);
            }
            ShowLinkedFields();
        }
        fSubformChanged = true;
    } else if (object == "vNewSubForm") {
        fSubformChanged = true;
    } else if (object == "bCreateSubForm") {
        // The marked fields in the order of their marks, or every field when none is marked. The
        // pointers lead into fLinkedFields, which LoadLinkedTable rebuilds below, so the field
        // numbers are copied out first and the pointers must not be used after that call.
        std::vector<const LinkedField*> chosen;
        for (const LinkedField& f : fLinkedFields)
            if (f.mark > 0)
                chosen.push_back(&f);
        std::sort(chosen.begin(), chosen.end(), [](const LinkedField* a, const LinkedField* b) { return a->mark < b->mark; });
        if (chosen.empty())
            for (const LinkedField& f : fLinkedFields)
                chosen.push_back(&f);
        const int16_t table = LinkedTable();
        const std::string name = TrimmedName(v["vNewSubForm"]);
        const int32_t sample = Number(v, "tSubFormTemplate");
        if (table > 0 && !chosen.empty() && !name.empty() && sample >= 1 && size_t(sample) <= fSubSamples.size()) {
            std::vector<int16_t> tables(chosen.size(), 0), fields;
            for (const LinkedField* f : chosen)
                fields.push_back(f->field);
            const int16_t made = CreateAndSaveForm(table, int16_t(fields.size()), tables.data(), fields.data(), 2,
                                                   fSubSamples[size_t(sample - 1)], name, true);
            if (made > 0) {
                // Reads the lists again so that the new form is among them. The call selects the
                // table's output form, so the new form's row has to be set after it.
                LoadLinkedTable(table);
                if (size_t(made) <= fSubforms.size()) {
                    v["vIncForm"] = std::to_string(made);
                    fSubformName = fSubforms[size_t(made - 1)];
                }
                v["bAddSubform"] = "1";
                EnableVariable("bAddSubform", true);
            }
        }
        // The marks and the name are cleared whether or not a form was made, and so is the name
        // LoadLinkedTable has just proposed.
        for (LinkedField& f : fLinkedFields)
            f.mark = 0;
        ShowLinkedFields();
        v["vNewSubForm"] = "";
        mark = true;
    }
    if (fSubformChanged) {
        // A name and at least one field are needed, but no marked one, since no marks means all
        // fields.
        EnableVariable("bCreateSubForm", !TrimmedName(v["vNewSubForm"]).empty() && !fLinkedFields.empty());
        fSubformChanged = false;
    }
    // The boxes that SetupSubforms checks on opening give 1 + 2 + 8 + 16 = 27.
    int16_t options = 0;
    const std::pair<const char*, int16_t> bits[] = { { "bMultipleSelection", 1 }, { "bEnterInList", 2 },
                                                    { "bAddLinkBut", 8 },        { "sVariable", 16 },
                                                    { "sFixedM", 32 },           { "sFixedT", 64 } };
    for (const auto& [name, bit] : bits)
        if (Checked(v, name))
            options = int16_t(options | bit);
    // A table's link is minus its number (a positive one names a subtable field).
    fSample.SetSubform(Checked(v, "bAddSubform") ? int16_t(-LinkedTable()) : int16_t(0), fSubformName, options);
    return mark;
}

// ---- The kinds' option pages

std::vector<WizardOption> AWizardPageScreen::Options() const
{
    // The last option is inverted: "bAdjustSize" checked means that kOptKeepSize is clear.
    return { { "bUseMultiPa", kOptSeveralPages }, { "b1FieldPerL", kOptOnePerLine },
             { "bUseDynaNames", kOptDynamicNames }, { "bWithRecNum", kOptRecordNumber },
             { "bWithTitle", kOptTitle }, { "bWithPict", kOptPicture }, { "bAdjustSize", kOptKeepSize, true } };
}
// A bit that Options can set must be listed here too, or StoreOptions could not clear it when its
// box is unchecked. The same holds for the other three kinds.
uint16_t AWizardPageScreen::OwnedBits() const { return Bits({ 4, 5, 9, 11, 12, 13, 14, 15, 6 }); }

void AWizardPageScreen::SetupPage(bool afterOpening)
{
    ADialFormWizard::SetupPage(afterOpening);
    DialogVariables& v = Variables();
    const int16_t bar = fSample.GetMenuBar();
    if (afterOpening) {
        v["bWithMenu"] = bar > 0 ? "1" : "0";
        return;
    }
    // "None", a line, then the structure's bars by name.
    int32_t selected = 1;
    const std::vector<std::string> items = MenuBarChoices(bar, &fMenuBars, &selected);
    v["vMenuPopup.items"] = JoinDialogArray(items);
    v["vMenuPopup"] = std::to_string(selected);
}

bool AWizardPageScreen::PageEvent(int16_t page, const std::string& object)
{
    DialogVariables& v = Variables();
    if (object == "vMenuPopup" || object == "bWithMenu") {
        const int32_t chosen = Number(v, "vMenuPopup");
        // Rows 1 and 2 are "None" and the line, so row 3 is the first bar: with two bars, only
        // rows 3 and 4 name one.
        const bool bar = chosen >= 3 && size_t(chosen - 2) <= fMenuBars.size();
        if (object == "vMenuPopup")
            v["bWithMenu"] = bar ? "1" : "0";
        // Unchecking the box stores 0 but leaves the popup's row, so checking it again brings the
        // same bar back.
        fSample.SetSetting(16, bar && Checked(v, "bWithMenu") ? fMenuBars[size_t(chosen - 3)] : int16_t(0));
        return true;
    }
    // Size popup and number boxes follow each other: a chosen size fills in the numbers, and typed
    // numbers below select the size that matches them. The settings are written in both cases.
    if (object == "tScreenSize") {
        int16_t height = 0, width = 0;
        GetSampleManager().GetScreenSize(int16_t(Number(v, "tScreenSize")), &height, &width);
        v["vWidth"] = std::to_string(width);
        v["vHeight"] = std::to_string(height);
        fSample.SetSetting(12, width);
        fSample.SetSetting(14, height);
        return true;
    }
    if (object == "vWidth" || object == "vHeight") {
        const int16_t width = int16_t(Number(v, "vWidth")), height = int16_t(Number(v, "vHeight"));
        fSample.SetSetting(12, width);
        fSample.SetSetting(14, height);
        v["tScreenSize"] = std::to_string(GetSampleManager().FindScreenSize(height, width));
        return true;
    }
    return ADialFormWizard::PageEvent(page, object);
}

std::vector<WizardOption> AWizardListScreen::Options() const
{
    // Here kOptKeepSize is a plain option under "bMaxWidth", while the page forms show the same
    // bit inverted as "bAdjustSize".
    return { { "bUseDynaNames", kOptDynamicNames }, { "bWithTitle", kOptTitle }, { "bWithPict", kOptPicture },
             { "bMaxWidth", kOptKeepSize }, { "bStrictWidth", kOptStrictWidth } };
}
uint16_t AWizardListScreen::OwnedBits() const { return Bits({ 5, 6, 7, 11, 12, 14, 15 }); }

void AWizardListScreen::SetupPage(bool afterOpening)
{
    ADialFormWizard::SetupPage(afterOpening);
    if (afterOpening)
        EnableVariable("bStrictWidth", (fSample.Options() & kOptKeepSize) != 0);
}

bool AWizardListScreen::PageEvent(int16_t page, const std::string& object)
{
    DialogVariables& v = Variables();
    // The strict width depends on this box. It is unchecked before StoreOptions runs, so that its
    // bit goes together with kOptKeepSize.
    if (object == "bMaxWidth") {
        const bool on = Checked(v, "bMaxWidth");
        if (!on)
            v["bStrictWidth"] = "0";
        EnableVariable("bStrictWidth", on);
        StoreOptions();
        return true;
    }
    if (object == "tScreenSize") {
        int16_t height = 0, width = 0;
        GetSampleManager().GetScreenSize(int16_t(Number(v, "tScreenSize")), &height, &width);
        // The list takes the width alone; the height stays the typed one.
        v["vWidth"] = std::to_string(width);
        fSample.SetSetting(12, width);
        return true;
    }
    if (object == "vWidth" || object == "vHeight") {
        fSample.SetSetting(12, int16_t(Number(v, "vWidth")));
        fSample.SetSetting(14, int16_t(Number(v, "vHeight")));
        // A height of 0 asks for a match by width alone, as ShowScreenSize does for list forms.
        v["tScreenSize"] = std::to_string(GetSampleManager().FindScreenSize(0, int16_t(Number(v, "vWidth"))));
        return true;
    }
    return ADialFormWizard::PageEvent(page, object);
}

std::vector<WizardOption> AWizardPagePrinter::Options() const
{
    return { { "b1FieldPerL", kOptOnePerLine }, { "bUseDynaNames", kOptDynamicNames },
             { "bWithRecNum", kOptRecordNumber }, { "bWithTitle", kOptTitle }, { "bWithPict", kOptPicture },
             { "bWithPageNo", kOptPageNumber }, { "bWithDate", kOptDate }, { "bWithTime", kOptTime },
             { "bAdjustSize", kOptKeepSize, true } };
}
uint16_t AWizardPagePrinter::OwnedBits() const { return Bits({ 1, 2, 4, 5, 6, 10, 11, 12, 13, 14, 15 }); }

std::vector<WizardOption> AWizardListPrinter::Options() const
{
    // In this kind "bAdjustSize" is the inverse of kOptStrictWidth, not of kOptKeepSize as on the
    // page forms.
    return { { "bUseDynaNames", kOptDynamicNames }, { "bWithTitle", kOptTitle }, { "bWithPageNo", kOptPageNumber },
             { "bWithDate", kOptDate }, { "bWithTime", kOptTime }, { "bAdjustSize", kOptStrictWidth, true } };
}
uint16_t AWizardListPrinter::OwnedBits() const { return Bits({ 1, 2, 5, 7, 10, 11, 12, 13, 14, 15 }); }

#define WIZARD_OF_KIND(Sample, Wizard)                                                                          \
    std::unique_ptr<ADialFormWizard> Sample::CreateWizard(int16_t table, std::vector<FieldsListLine>* fields,     \
                                                          std::vector<GroupsListLine>* groups, int16_t listKind, \
                                                          AFieldGroupArray* fieldGroups)                         \
    {                                                                                                             \
        return std::make_unique<Wizard>(*this, table, fields, groups, listKind, fieldGroups);                     \
    }
// Each sample class creates the dialog of its own kind and hands itself over by reference, so
// RunWizard needs no switch over the kinds.
WIZARD_OF_KIND(AFormSamplePageScreen, AWizardPageScreen)
WIZARD_OF_KIND(AFormSampleListScreen, AWizardListScreen)
WIZARD_OF_KIND(AFormSamplePagePrint, AWizardPagePrinter)
WIZARD_OF_KIND(AFormSampleListPrint, AWizardListPrinter)
#undef WIZARD_OF_KIND

int32_t AFormSample::RunWizard(int16_t table, std::vector<FieldsListLine>* fields, std::vector<GroupsListLine>* groups,
                               int16_t listKind, AFieldGroupArray* fieldGroups)
{
    // The dialog lives only for this call, well within the life of the sample it refers to. The
    // result is 1 when Run gives anything but 0, and 0 otherwise or when no dialog was made.
    std::unique_ptr<ADialFormWizard> wizard = CreateWizard(table, fields, groups, listKind, fieldGroups);
    return wizard && wizard->Run() != 0 ? 1 : 0;
}

int32_t RunFormWizard(AFormSample& sample, int16_t table, std::vector<FieldsListLine>* fields,
                      std::vector<GroupsListLine>* groups, int16_t listKind, AFieldGroupArray* fieldGroups)
{
    return sample.RunWizard(table, fields, groups, listKind, fieldGroups);
}
