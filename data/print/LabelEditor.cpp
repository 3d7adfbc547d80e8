/*
 * Runs the label editor dialog on a private copy of a label layout. OnPreOpen fills the pop-ups
 * and OnOpen ties the drawing areas to the methods here. An object event as a rule reads the typed
 * grid values first, then changes the layout, then writes it back to the controls through
 * FillObjects. Clicks, keys and menu events reach the elements through Press, Key and Command.
 * SaveUndo keeps one snapshot from before an edit, which Undo swaps back in. RunLabelEditor hands
 * the result to the caller only when the dialog was accepted.
 */
#include "data/print/LabelEditor.h"

#include "data/print/LabelPrinting.h"
#include "data/print/PrinterOwnership.h"

#include "app/DialogArrays.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/FormRef.h"
#include "forms/entry/MethodListDialog.h"
#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/RuntimeErrors.h"
#include "support/resources/FormResources.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Print.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kForm[] = "Labels_Editor";
constexpr char kArea[] = "ext_EtikArea";
// The messages of the runtime list (91) for a file that cannot be opened or saved.
constexpr int16_t kOpenMessage = 71, kSaveMessage = 72;
constexpr int16_t kCaptions = 1300;
constexpr int16_t kEditorStrings = 1301;
constexpr ResType kStandardSheet = MakeOSType('E', 't', 'i', '9');
constexpr ResType kPatternList = MakeOSType('P', 'A', 'T', '#');
// The same cut as for the static text field, so a text element made in the editor starts with at
// most 255 bytes.
constexpr int16_t kMaxTextPaste = 255;
// Half the side of a knob: the press area reaches 4 points to each side of a corner, 8 by 8 in
// all.
constexpr int16_t kKnob = 4;

// Not owned. The constructor sets it, and the destructor clears it only while it still points to
// the editor being destroyed.
CLabelEditor* gEditor = nullptr;

std::string ListItem(int16_t list, int16_t item)
{
    // A Pascal string: s[0] is the length. It starts zeroed, so a lookup that leaves it untouched
    // gives an empty string.
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string ToText(const VString& s)
{
    // Room for four bytes a character, and 8 spare ones so that an empty string still has a
    // buffer.
    std::vector<char> buffer(size_t(s.GetLength()) * 4 + 8, 0);
    s.ToCString(buffer.data(), int32_t(buffer.size()), kCharSetMac);
    return std::string(buffer.data());
}

// At most six significant digits and no trailing zeros: 12.50 becomes 12.5. TakeGridValues reads
// this text back, so a length is only as exact as what is shown.
std::string NumberText(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

void Beep() { TbBeep(1); }

TbRect Offset(TbRect r, int16_t dh, int16_t dv)
{
    TbRectOffset(&r, dh, dv);
    return r;
}

// Half open: a point on the left or top edge is inside, one on the right or bottom edge is
// outside.
bool Contains(const TbRect& r, TbPoint p) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

// Pattern n (from 0) of the pattern list; black when it is missing.
std::array<uint8_t, 8> PatternNumber(int16_t n)
{
    std::array<uint8_t, 8> p;
    p.fill(0xFF);
    Handle list = TbResourceGet(kPatternList, kCaptions);
    if (!list || !*list)
        return p;
    // The resource is a two-byte count followed by 8 bytes for each pattern. Pattern 2 lies at
    // bytes 18 to 25, so the size must be at least 2 + 3 * 8 = 26; testing the size as well keeps
    // a count larger than the data from reading past the end.
    const int32_t size = TbHandleGetSize(list);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*list);
    int16_t count = 0;
    if (size >= 2)
        std::memcpy(&count, b, 2);
    if (n >= 0 && n < count && 2 + (n + 1) * 8 <= size)
        std::memcpy(p.data(), b + 2 + n * 8, 8);
    return p;
}

// The pop-up item of a pattern (1 none), the pattern list's index + 1 of the match.
int16_t PatternItem(const std::array<uint8_t, 8>& pattern)
{
    // Item 1 is None, so list index 0 is item 2 and index 20 is item 22. The first equal pattern
    // wins, and a pattern not in the list shows as item 2.
    for (int16_t n = 0; n < 21; ++n)
        if (PatternNumber(n) == pattern)
            return int16_t(n + 2);
    return 2;
}

} // namespace

CLabelEditor* CurrentLabelEditor() { return gEditor; }

// The items live in a text variable beside the control, joined into one string. OnObjectEvent
// splits the same variable to turn a chosen item number into its text.
void CLabelEditor::SetPopupItems(const std::string& name, const std::vector<std::string>& items)
{
    SetLongText(name + ".items", JoinDialogArray(items));
}

// The caller's layout is copied into layout_ and edited there, so a cancelled dialog has nothing
// to restore.
CLabelEditor::CLabelEditor(int16_t table, LabelLayout& layout)
    : VDial7Q(nullptr, kForm), table_(table), callerLayout_(layout), layout_(layout)
{
    SetWindowKind(5);
    gEditor = this;
}

// The area routines hold this editor's address, so they are taken out before it goes. They are set
// only in OnOpen, which areaRoutine_ records; an editor that never opened leaves the form's
// routines alone.
CLabelEditor::~CLabelEditor()
{
    if (areaRoutine_) {
        SetFormAreaProc(kForm, kArea, nullptr);
        SetFormAreaProc(kForm, "ext_LabelArea1", nullptr);
        SetFormAreaProc(kForm, "ext_LabelArea2", nullptr);
    }
    if (undo_)
        TbHandleDispose(undo_);
    if (gEditor == this)
        gEditor = nullptr;
}

// Element rectangles are measured from the area's corner, so the bounds start at 0,0 and not at
// the area's place in the dialog.
TbRect CLabelEditor::AreaBounds() const { return TbRect { 0, 0, areaHeight_, areaWidth_ }; }

void CLabelEditor::SetAreaSize(int16_t width, int16_t height)
{
    areaWidth_ = std::max<int16_t>(width, 1);
    areaHeight_ = std::max<int16_t>(height, 1);
}

// Gives the controls their lists before the form opens. FillObjects comes last, because the item
// numbers and lengths it writes rest on these lists and on the unit set just before it.
void CLabelEditor::OnPreOpen()
{
    std::string title = ListItem(kEditorStrings, 1);
    std::string name;
    if (gEngine && table_ > 0) {
        VStr<255> tableName;
        gEngine->GetTableName(tableName, table_, false);
        name = ToText(tableName);
    }
    // The mark ^0 in the title stands for the table's name; without a table it is replaced by
    // nothing.
    const size_t at = title.find("^0");
    if (at != std::string::npos)
        title.replace(at, 2, name);
    SetTitle(title.empty() ? "Labels" : title);
    // The field list of the table.
    std::vector<std::string> fields;
    if (gEngine && table_ > 0)
        for (int16_t f = 1; f <= gEngine->CountFields(table_, false); ++f) {
            VStr<255> n;
            gEngine->GetFieldName(n, table_, f, false);
            fields.push_back(ToText(n));
        }
    SetPopupItems("hl_FieldNames", fields);
    // The output forms of the table and the project methods.
    std::vector<std::string> forms { ListItem(kEditorStrings, 2) };
    Handle list = TheFormResourceServices().TableFormList ? TheFormResourceServices().TableFormList(table_) : nullptr;
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        const uint8_t* entry = FormListEntry(list, i);
        // A Pascal string, of which at most 31 characters are taken. Form i becomes item i + 1,
        // since the first item is the entry for no form; FillObjects and the dd_LayoutLab event
        // count the same way.
        forms.emplace_back(reinterpret_cast<const char*>(entry + 1), std::min<uint8_t>(entry[0], 31));
    }
    SetPopupItems("dd_LayoutLab", forms);
    // Item 1 is no method here too, so the first project method is item 2.
    std::vector<std::string> methods { ListItem(kEditorStrings, 2) };
    for (const std::string& m : RunnableProjectMethods())
        methods.push_back(m);
    SetPopupItems("dd_Proc2Run", methods);
    std::vector<std::string> sheets;
    // The sheets are numbered from 1 without gaps: the first missing or short one ends the list,
    // so an item number is also the resource number that ApplyStandardFormat loads.
    for (int16_t id = 1; id <= 32; ++id) {
        Handle h = TbResourceGet(kStandardSheet, id);
        if (!h || TbHandleGetSize(h) < 17)
            break;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
        // Byte 16 is the name's length and the name follows it; the length is cut to what the
        // resource holds. The 16 bytes before it are the eight numbers ApplyStandardFormat reads.
        sheets.emplace_back(reinterpret_cast<const char*>(b + 17), std::min<int32_t>(b[16], TbHandleGetSize(h) - 17));
    }
    SetPopupItems("dd_StandardCode", sheets);
    SetPopupItems("dd_Unit_Grid", { "Points", "Millimetres", "Centimetres", "Inches" });
    // The pages, the palette and the attribute pop-ups.
    std::vector<std::string> pages;
    const std::string captions = ListItem(kEditorStrings, 3);
    // Splits at semicolons and drops empty parts, so A;;B gives A and B. After the last part find
    // returns npos, which is cut to the size, and the step past it ends the loop.
    for (size_t at = 0; at <= captions.size();) {
        const size_t semicolon = std::min(captions.find(';', at), captions.size());
        if (semicolon > at)
            pages.push_back(captions.substr(at, semicolon - at));
        at = semicolon + 1;
    }
    SetPopupItems("tab_Label_Pages", pages.empty() ? std::vector<std::string> { "Label", "Layout", "Page" } : pages);
    SetLong("tab_Label_Pages", 1);
    // The static text is nowhere else given a value before the form opens; without a
    // text variable behind it the field takes neither the focus nor the keys.
    SetText("v_Static_Text", "");
    SetPopupItems("bg_Tool", { "Select", "Rectangle", "Rounded rectangle", "Oval", "Line", "Align right", "Align left",
        "Align bottom", "Align top", "Centre vertically", "Centre horizontally", "Distribute down",
        "Distribute across", "Bring to front", "Send to back", "Duplicate" });
    SetPopupItems("dd_FontName", { "Helvetica", "Times", "Courier" });
    SetPopupItems("dd_FontSize", { "6", "7", "8", "9", "10", "12", "14", "18", "24", "36" });
    SetPopupItems("dd_FontJust", { "Default", "Left", "Centre", "Right" });
    SetPopupItems("dd_FormatStr", { "", "1", "2", "3", "4", "5", "6", "###0", "###,##0.00" });
    std::vector<std::string> colours { "Default" };
    for (int i = 1; i <= 16; ++i)
        colours.push_back(std::to_string(i));
    SetPopupItems("pp_PicPop_ForeCol", colours);
    SetPopupItems("pp_PicPop_BackCol", colours);
    std::vector<std::string> patterns;
    // These are 21 captions, one for each pattern PatternItem compares; None goes in front of
    // them, which gives the item numbers used there.
    for (int16_t i = 5; i <= 25; ++i)
        patterns.push_back(ListItem(kCaptions, i));
    patterns.insert(patterns.begin(), "None");
    SetPopupItems("pp_PicPop_Frame", patterns);
    SetPopupItems("pp_PicPop_Fill", patterns);
    SetPopupItems("pp_PicPop_Thick", { "0", "1", "2", "3", "4", "5", "6" });
    // The unit is kept outside this object, so a new editor sets it back to points, the first item
    // of dd_Unit_Grid.
    LabelEditorUnit() = 1;
    FillObjects();
}

namespace {

// The page fitted into the preview area, centred.
TbRect PreviewPage(const LabelLayout& l, const TbRect& area)
{
    const int32_t pw = std::max(1, l.paper.right - l.paper.left), ph = std::max(1, l.paper.bottom - l.paper.top);
    // The smaller ratio lets the whole page fit with at least 4 points free on each side. A 600 by
    // 800 paper in a 158 by 208 area has 150 / 600 and 200 / 800, both 0.25, and is drawn 150 by
    // 200.
    const double scale = std::min(double(area.right - area.left - 8) / pw, double(area.bottom - area.top - 8) / ph);
    const int16_t w = int16_t(std::max(1.0, pw * scale)), h = int16_t(std::max(1.0, ph * scale));
    const int16_t left = int16_t(area.left + (area.right - area.left - w) / 2), top = int16_t(area.top + (area.bottom - area.top - h) / 2);
    return TbRect { top, left, int16_t(top + h), int16_t(left + w) };
}

// The page with its grid of labels; the positions before the start are shaded.
void DrawPreview(const LabelLayout& l, const TbRect& page)
{
    TbRectErase(page);
    TbRectFrame(page);
    // The width alone gives the scale; PreviewPage kept the paper's proportions, so it serves for
    // the height too.
    const double scale = double(page.right - page.left) / std::max(1, l.paper.right - l.paper.left);
    for (int16_t row = 1; row <= l.rows; ++row)
        for (int16_t column = 1; column <= l.columns; ++column) {
            const int32_t x = l.left + (column - 1) * (l.labelWidth + l.gapH), y = l.top + (row - 1) * (l.labelHeight + l.gapV);
            const TbRect r { int16_t(page.top + y * scale), int16_t(page.left + x * scale),
                int16_t(page.top + (y + l.labelHeight) * scale), int16_t(page.left + (x + l.labelWidth) * scale) };
            // The label's number in filling order, from 1. With 3 columns and 8 rows, the label in
            // column 3, row 2 is 3 + 3 * 1 = 6 when filled across and 2 + 8 * 2 = 18 when filled
            // down. PreviewPress uses the same formula and must stay in step.
            const int32_t position = l.fillOrder == 0 ? column + l.columns * (row - 1) : row + l.rows * (column - 1);
            if (position < l.startPosition)
                TbRectFillPattern(r, kTbPatGray);
            TbRectFrame(r);
        }
}

} // namespace

void CLabelEditor::OnOpen()
{
    // On a screen the area draws the label outline and its elements and takes the
    // presses; scripted runs drive the same methods directly.
    areaRoutine_ = true;
    SetFormAreaProc(kForm, kArea, [this](DialogHandle dialog, int32_t message, intptr_t data) -> int32_t {
        TbRect r {};
        GetDialogObjectRect(dialog, kArea, &r);
        // MoveSelection tests against the size kept here, so it is renewed at each call. An empty
        // rectangle is passed over and the last known size stays.
        if (r.right > r.left && r.bottom > r.top)
            SetAreaSize(int16_t(r.right - r.left), int16_t(r.bottom - r.top));
        if (message == kDialogAreaDrawMessage) {
            // The outline is kept in dialog coordinates, while the origin and the elements are
            // relative to the area; hence the area's corner is added here and handed to
            // DrawLabelElement below.
            layout_.labelRect = TbRect { int16_t(r.top + layout_.labelOrigin.top), int16_t(r.left + layout_.labelOrigin.left),
                int16_t(r.top + layout_.labelOrigin.top + layout_.labelHeight),
                int16_t(r.left + layout_.labelOrigin.left + layout_.labelWidth) };
            TbRoundRectFrame(layout_.labelRect, 16, 16);
            // Drawn from first to last, so a later element covers an earlier one; ElementAt and
            // Reorder rest on this order.
            for (int16_t i = 0; i < layout_.ElementCount(); ++i)
                DrawLabelElement(layout_, i, r.left, r.top, false, true);
            return 1;
        }
        if (message == kDialogAreaClickMessage && data) {
            const auto* click = reinterpret_cast<const DialogAreaClick*>(data);
            // The click brings one point, which serves as both ends of the press: it selects or
            // places, without any travel.
            return Press(click->where, click->where, DialogAreaEvent().modifiers) ? 1 : 0;
        }
        if (message == kDialogAreaKeyMessage)
            return Key(uint8_t(DialogAreaEvent().message & 0xFF), DialogAreaEvent().modifiers) ? 1 : 0;
        return 0;
    });
    for (const char* preview : { "ext_LabelArea1", "ext_LabelArea2" }) {
        const std::string name = preview;
        // The name is captured by value, since the loop's variables are gone by the time the
        // routine runs.
        SetFormAreaProc(kForm, name, [this, name](DialogHandle dialog, int32_t message, intptr_t data) -> int32_t {
            TbRect r {};
            GetDialogObjectRect(dialog, name.c_str(), &r);
            if (r.right <= r.left || r.bottom <= r.top)
                return 0;
            const TbRect page = PreviewPage(layout_, r);
            (name == "ext_LabelArea1" ? layout_.previewA : layout_.previewB) = page;
            if (message == kDialogAreaDrawMessage) {
                DrawPreview(layout_, page);
                return 1;
            }
            if (message == kDialogAreaClickMessage && data) {
                const auto* click = reinterpret_cast<const DialogAreaClick*>(data);
                // The click is relative to the area but the page rectangle is in dialog
                // coordinates, so the area's corner is added before the two are compared.
                const TbPoint at { int16_t(click->where.v + r.top), int16_t(click->where.h + r.left) };
                return PreviewPress(at, page) ? 1 : 0;
            }
            return 0;
        });
    }
}

bool CLabelEditor::IsAcceptingObject(const std::string& object) const
{
    return object == "b_LabelsPrint" || object == "b_LabelsPrint2" || VDial7Q::IsAcceptingObject(object);
}

// Reads the fields once more before closing, so an entry that has raised no event yet still
// reaches the layout. RunLabelEditor takes the 1 as accepted.
void CLabelEditor::OnAccept()
{
    TakeGridValues();
    End(1);
}

// ---- objects

void CLabelEditor::FillObjects()
{
    const LabelLayout& l = layout_;
    SetLong("bg_Tool", l.tool);
    const LabelElement& t = l.templ;
    const uint8_t style = t.textStyle;
    SetLong("chk_Plain", style == 0);
    const char* boxes[] = { "chk_Bold", "chk_Italic", "chk_Underline", "chk_Outline", "chk_Shadow" };
    for (int i = 0; i < 5; ++i)
        SetLong(boxes[i], (style >> i) & 1);
    // Justification 0, 1 and -1 are items 2, 3 and 4, and another value shows as item 1. Read
    // back, items 1 and 2 both give 0.
    SetLong("dd_FontJust", t.justification == 0 ? 2 : t.justification == 1 ? 3 : t.justification == -1 ? 4 : 1);
    const std::vector<std::string> fonts { "Helvetica", "Times", "Courier" };
    const auto font = std::find(fonts.begin(), fonts.end(), t.fontName);
    // An unknown font shows as the first item and an unknown size as item 4, which is 9. The
    // tables here repeat the pop-up items set in OnPreOpen and have to keep the same order.
    SetLong("dd_FontName", font == fonts.end() ? 1 : int32_t(font - fonts.begin()) + 1);
    const std::vector<int16_t> sizes { 6, 7, 8, 9, 10, 12, 14, 18, 24, 36 };
    const auto size = std::find(sizes.begin(), sizes.end(), t.fontSize);
    SetLong("dd_FontSize", size == sizes.end() ? 4 : int32_t(size - sizes.begin()) + 1);
    const std::vector<std::string> formats { "", "1", "2", "3", "4", "5", "6", "###0", "###,##0.00" };
    const auto format = std::find(formats.begin(), formats.end(), t.displayFormat);
    SetLong("dd_FormatStr", format == formats.end() ? 1 : int32_t(format - formats.begin()) + 1);
    // Colours are stored 255 above the pop-up's value: 271 shows as 16. Values of 255 and below
    // show as 0.
    SetLong("pp_PicPop_ForeCol", t.foreColour > 255 ? t.foreColour - 255 : 0);
    SetLong("pp_PicPop_BackCol", t.backColour > 255 ? t.backColour - 255 : 0);
    SetLong("pp_PicPop_Frame", PatternItem(t.framePattern));
    SetLong("pp_PicPop_Fill", PatternItem(t.fillPattern));
    SetLong("pp_PicPop_Thick", t.lineThickness + 1);
    const int16_t unit = LabelEditorUnit();
    SetLong("dd_Unit_Grid", unit);
    // Two fields serve both modes: in label-size mode they show the label's height and width, in
    // page-size mode the bottom and right margins. Their captions change with them.
    const bool labelSize = l.sizeMode == 0;
    SetText("v_Margin_Top", NumberText(PointsToUnit(l.top, unit)));
    SetText("v_Margin_Left", NumberText(PointsToUnit(l.left, unit)));
    SetText("v_Margin_Bottom", NumberText(PointsToUnit(labelSize ? l.labelHeight : l.bottom, unit)));
    SetText("v_Margin_Right", NumberText(PointsToUnit(labelSize ? l.labelWidth : l.right, unit)));
    SetText("txt_Margin_Bottom", ListItem(kCaptions, labelSize ? 1 : 3));
    SetText("txt_Margin_Right", ListItem(kCaptions, labelSize ? 2 : 4));
    SetText("v_Lab_Accross", std::to_string(l.columns));
    SetText("v_Lab_Down", std::to_string(l.rows));
    SetText("v_Gap_H", NumberText(PointsToUnit(l.gapH, unit)));
    SetText("v_Gap_V", NumberText(PointsToUnit(l.gapV, unit)));
    SetLong("jrb_PageSize", l.sizeMode == 1);
    SetLong("jrb_LabSize", l.sizeMode == 0);
    SetLong("drb_Vertical", l.orientation == 0);
    SetLong("drb_Horizontal", l.orientation == 1);
    SetLong("frb_FillH", l.fillOrder == 0);
    SetLong("frb_FillV", l.fillOrder == 1);
    SetLong("b_AutoResize", autoResize_);
    SetText("dd_Lab_Recs", std::to_string(l.labelsPerRecord));
    SetLong("crb_RunRecord", l.methodTiming == 0);
    SetLong("crb_RunLab", l.methodTiming == 1);
    SetLong("dd_LayoutLab", l.outputForm < 0 ? 1 : l.outputForm + 1);
    SetLong("dd_LayoutLabNum", l.outputForm);
    // A method name that is not in the list shows as item 1; the name in the layout is not touched
    // by that.
    int16_t method = 1;
    const std::vector<std::string> methods = RunnableProjectMethods();
    for (size_t i = 0; i < methods.size(); ++i)
        if (methods[i] == l.labelMethod)
            method = int16_t(i + 2);
    SetLong("dd_Proc2Run", method);
}

// Reads the typed lengths and counts into the layout. Empty text leaves the old value, and so does
// a length that does not start with a number. Counts are held to their range: 40 across becomes
// 25, and letters become 1.
void CLabelEditor::TakeGridValues()
{
    LabelLayout& l = layout_;
    const int16_t unit = LabelEditorUnit();
    auto length = [&](const char* name, int16_t* target) {
        const std::string text = GetText(name);
        if (text.empty())
            return;
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (end != text.c_str())
            *target = int16_t(std::clamp(UnitToPoints(v, unit), -32767, 32767));
    };
    auto count = [&](const char* name, int16_t* target, int16_t low, int16_t high) {
        const std::string text = GetText(name);
        if (text.empty())
            return;
        *target = int16_t(std::clamp<long>(std::strtol(text.c_str(), nullptr, 10), low, high));
    };
    length("v_Margin_Top", &l.top);
    length("v_Margin_Left", &l.left);
    // The choice of target has to match the one in FillObjects, or a label's height would be
    // stored as a margin.
    length("v_Margin_Bottom", l.sizeMode == 0 ? &l.labelHeight : &l.bottom);
    length("v_Margin_Right", l.sizeMode == 0 ? &l.labelWidth : &l.right);
    length("v_Gap_H", &l.gapH);
    length("v_Gap_V", &l.gapV);
    count("v_Lab_Accross", &l.columns, 1, 25);
    count("v_Lab_Down", &l.rows, 1, 25);
    count("dd_Lab_Recs", &l.labelsPerRecord, 1, 32767);
    // Fewer rows or columns can leave the start beyond the last label: position 20 on a sheet of 3
    // by 5 becomes 15.
    l.startPosition = std::clamp<int16_t>(l.startPosition, 1, int16_t(l.rows * l.columns));
}

// The label size is worked out anew only with automatic resizing on; the start position is held to
// the grid in either case.
void CLabelEditor::Recompute()
{
    if (autoResize_)
        ComputeLabelSize(layout_);
    layout_.startPosition = std::clamp<int16_t>(layout_.startPosition, 1, int16_t(layout_.rows * layout_.columns));
}

// Only raises a mark in the layout; nothing is drawn here.
void CLabelEditor::Redraw() { layout_.state[1] = 1; }

void CLabelEditor::OnObjectEvent(const std::string& object, int16_t)
{
    LabelLayout& l = layout_;
    if (object == "tab_Label_Pages") {
        TakeGridValues();
        GotoPage(int16_t(std::clamp<int32_t>(GetLong("tab_Label_Pages"), 1, 3)));
        Redraw();
        FillObjects();
        return;
    }
    // Loading replaces the layout, so the fields are not read first. For a new unit the branch
    // below reads them itself, while the old unit is still set.
    if (object != "b_LabelsLoad" && object != "dd_Unit_Grid")
        TakeGridValues();
    if (object == "b_LabelsLoad") {
        Load();
    } else if (object == "b_LabelsSave") {
        Save();
    } else if (object == "b_CopyText") {
        const std::string text = GetText("v_Static_Text");
        if (!text.empty()) {
            SaveUndo();
            LabelElement e = NewElement(kLabelText, TbRect { l.labelOrigin.top, l.labelOrigin.left,
                int16_t(l.labelOrigin.top + 20), int16_t(l.labelOrigin.left + 120) });
            e.text = text.substr(0, 255);
            AddElement(std::move(e), true);
        }
    } else if (object == "b_DefaultLook") {
        SaveUndo();
        // Frame item 2 and fill item 21: patterns 1 and 20 of the list.
        l.templ.framePattern = PatternNumber(0);
        l.templ.fillPattern = PatternNumber(19);
        l.templ.foreColour = 255 + 16;
        l.templ.backColour = 255 + 1;
        l.templ.lineThickness = 1;
        ApplyAttributes();
    } else if (object == "dd_LayoutLab") {
        SaveUndo();
        const int32_t item = GetLong("dd_LayoutLab");
        const std::vector<std::string> forms = SplitDialogArray(GetText("dd_LayoutLab.items"));
        // Item 1 is no form, stored as -1, and item 3 is form 2. The name is the chosen item's own
        // text, as the item list also starts with the entry for no form.
        if (item <= 1) {
            l.outputForm = -1;
            l.outputFormName.clear();
            l.formPicture.clear();
        } else {
            l.outputForm = int16_t(item - 1);
            l.outputFormName = item - 1 < int32_t(forms.size()) ? forms[size_t(item - 1)].substr(0, 41) : std::string();
        }
    } else if (object == "bg_Tool") {
        Tool(int16_t(GetLong("bg_Tool")), 0);
    } else if (object == "pp_PicPop_ForeCol" || object == "pp_PicPop_BackCol" || object == "pp_PicPop_Frame" ||
               object == "pp_PicPop_Fill" || object == "pp_PicPop_Thick" || object.rfind("chk_", 0) == 0 ||
               object == "dd_FontSize" || object == "dd_FontJust" || object == "dd_FormatStr" ||
               object == "dd_FontName") {
        // All the attribute controls are read on any of these events, not only the one that
        // changed, and the resulting template is applied to the selection at once.
        SaveUndo();
        LabelElement& t = l.templ;
        const int32_t fore = GetLong("pp_PicPop_ForeCol"), back = GetLong("pp_PicPop_BackCol");
        // A value of 0 gives 271 for the foreground and 255 for the background; other values are
        // moved up by 255, the reverse of FillObjects.
        t.foreColour = int16_t(fore <= 0 ? 271 : 255 + fore);
        t.backColour = int16_t(back <= 0 ? 255 : 255 + back);
        const int32_t frame = GetLong("pp_PicPop_Frame"), fill = GetLong("pp_PicPop_Fill");
        // A choice of None is kept as -1 in the back colour, of the frame here and of the fill
        // below, while the old pattern stays. Item 2 is pattern index 0.
        t.frameBackColour = int16_t(frame <= 1 ? -1 : 0);
        if (frame > 1)
            t.framePattern = PatternNumber(int16_t(frame - 2));
        if (fill > 1)
            t.fillPattern = PatternNumber(int16_t(fill - 2));
        else
            t.backColour = -1;
        // Item 1 is thickness 0, so the number is one less than the item; a control without a
        // value gives 0 too.
        t.lineThickness = int16_t(std::max<int32_t>(0, GetLong("pp_PicPop_Thick") - 1));
        uint8_t style = 0;
        const char* boxes[] = { "chk_Bold", "chk_Italic", "chk_Underline", "chk_Outline", "chk_Shadow" };
        // The boxes stand in bit order, bold in bit 0 and shadow in bit 4: bold with underline
        // gives 1 + 4 = 5.
        for (int i = 0; i < 5; ++i)
            if (GetLong(boxes[i]))
                style = uint8_t(style | (1 << i));
        // Ticking Plain clears the other styles, and FillObjects then unticks their boxes.
        // Otherwise Plain is not read: it follows from the style being 0.
        if (object == "chk_Plain" && GetLong("chk_Plain"))
            style = 0;
        t.textStyle = style;
        const int32_t just = GetLong("dd_FontJust");
        t.justification = int16_t(just == 3 ? 1 : just == 4 ? -1 : 0);
        // The pop-ups answer their item; their texts are their elements.
        auto element = [this](const char* name) -> std::string {
            const std::vector<std::string> items = SplitDialogArray(GetText(std::string(name) + ".items"));
            const int32_t item = GetLong(name);
            return item >= 1 && item <= int32_t(items.size()) ? items[size_t(item - 1)] : std::string();
        };
        const std::string size = element("dd_FontSize");
        if (!size.empty() && std::atoi(size.c_str()) > 0)
            t.fontSize = int16_t(std::min(std::atoi(size.c_str()), 999));
        t.displayFormat = element("dd_FormatStr").substr(0, 41);
        const std::string font = element("dd_FontName");
        if (!font.empty())
            t.fontName = font.substr(0, 41);
        ApplyAttributes();
    } else if (object == "dd_Unit_Grid") {
        // The fields still show lengths in the old unit, so they are read before it changes;
        // FillObjects then writes them in the new one. In the other order a 72 typed as points
        // would be read as 72 inches.
        TakeGridValues();
        LabelEditorUnit() = int16_t(std::clamp<int32_t>(GetLong("dd_Unit_Grid"), 1, 4));
    } else if (object == "b_Accross_Up" || object == "b_Accross_Down" || object == "b_Down_Up" ||
               object == "b_Down_Down") {
        // A reference, so the test and the step below serve columns and rows alike. A step out of
        // the range 1 to 25 beeps before SaveUndo and leaves the earlier snapshot in place.
        int16_t& value = object.rfind("b_Accross", 0) == 0 ? l.columns : l.rows;
        const int16_t step = object.find("_Up") != std::string::npos ? 1 : -1;
        if (value + step < 1 || value + step > 25) {
            Beep();
        } else {
            SaveUndo();
            value = int16_t(value + step);
            Recompute();
            // The grid was changed by hand, so no standard sheet is shown as chosen any more.
            SetLong("dd_StandardCode", 0);
        }
    } else if (object == "dd_StandardCode") {
        SaveUndo();
        ApplyStandardFormat(int16_t(GetLong("dd_StandardCode")));
    } else if (object == "jrb_PageSize" || object == "jrb_LabSize") {
        // TakeGridValues has already run under the old mode, so the typed numbers went where they
        // belonged; FillObjects shows the other pair afterwards.
        l.sizeMode = object == "jrb_PageSize" ? 1 : 0;
    } else if (object == "drb_Vertical" || object == "drb_Horizontal") {
        SaveUndo();
        l.orientation = object == "drb_Horizontal" ? 1 : 0;
        Recompute();
        SetLong("dd_StandardCode", 0);
    } else if (object == "frb_FillH" || object == "frb_FillV") {
        l.fillOrder = object == "frb_FillV" ? 1 : 0;
    } else if (object == "b_AutoResize") {
        autoResize_ = GetLong("b_AutoResize") != 0;
        Recompute();
    } else if (object == "dd_Lab_Recs" || object.rfind("v_", 0) == 0) {
        Recompute();
    } else if (object == "dd_Proc2Run") {
        const int32_t item = GetLong("dd_Proc2Run");
        const std::vector<std::string> methods = RunnableProjectMethods();
        l.labelMethod = item >= 2 && item - 2 < int32_t(methods.size()) ? methods[size_t(item - 2)].substr(0, 41) : "";
    } else if (object == "crb_RunRecord" || object == "crb_RunLab") {
        l.methodTiming = object == "crb_RunLab" ? 1 : 0;
    } else if (object == "b_PageSetup") {
        // The dialog works on a copy of the record, and only an accepted dialog writes it back.
        // The paper and printable rectangles are renewed with it, since the preview scales by the
        // paper and Recompute follows.
        Handle record = NewPrintRecordFromBytes(l.printRecord.bytes);
        if (record) {
            if (RunPageSetupDialog(record)) {
                SaveUndo();
                CopyPrintRecordTo(record, l.printRecord.bytes);
                l.paper = PrintRecordGetRect(l.printRecord.bytes, kPrintPaperRect);
                l.printable = PrintRecordGetRect(l.printRecord.bytes, kPrintPageRect);
                Recompute();
            }
            TbHandleDispose(record);
        }
    }
    Redraw();
    FillObjects();
}

// Takes drops on the label area only. The call brings no point, so the new element goes to the
// label's corner. A field comes from the selected row of hl_FilesFields, the row number serving as
// the field number in the edited table.
void CLabelEditor::OnDrop(const std::string& target, const std::string& source)
{
    if (target != kArea) {
        Beep();
        return;
    }
    const TbPoint at { layout_.labelOrigin.top, layout_.labelOrigin.left };
    if (source == "DragText") {
        DropText(at);
        return;
    }
    int16_t table = 0, field = 0;
    if (source == "hl_FilesFields" || source == "DragFields") {
        const int32_t row = GetListSelection("hl_FilesFields");
        if (row > 0) {
            table = table_;
            field = int16_t(row);
        }
    }
    if (field <= 0 || !DropField(at, table, field))
        Beep();
}

void CLabelEditor::ApplyStandardFormat(int16_t number)
{
    // A sheet holds at least eight 16-bit numbers: rows, columns, width, height, left, top and the
    // two gaps. A missing or shorter resource beeps and leaves the layout as it was.
    Handle h = number > 0 ? TbResourceGet(kStandardSheet, number) : nullptr;
    if (!h || TbHandleGetSize(h) < 16) {
        Beep();
        return;
    }
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*h);
    // Resources reach the program in the machine's order.
    auto w = [b](int i) {
        int16_t v;
        std::memcpy(&v, b + 2 * i, 2);
        return v;
    };
    LabelLayout& l = layout_;
    l.rows = std::clamp<int16_t>(w(0), 1, 25);
    l.columns = std::clamp<int16_t>(w(1), 1, 25);
    l.labelWidth = w(2);
    l.labelHeight = w(3);
    l.left = w(4);
    l.top = w(5);
    l.gapH = w(6);
    l.gapV = w(7);
    l.startPosition = 1;
    // The sheet gives the label's own width and height, so the label-size mode goes with it.
    l.sizeMode = 0;
}

// ---- undo

void CLabelEditor::SaveUndo()
{
    // The new snapshot is made before the old one is freed, so a failure here keeps the earlier
    // undo step. There is one step only, and undo_ owns its handle.
    Handle h = LabelLayoutToHandle(layout_);
    if (!h)
        return;
    if (undo_)
        TbHandleDispose(undo_);
    undo_ = h;
}

void CLabelEditor::Undo()
{
    if (!undo_) {
        Beep();
        return;
    }
    // The present state is saved first and takes the snapshot's place, so a second Undo brings the
    // undone change back. If the snapshot cannot be read, undo_ is kept.
    Handle present = LabelLayoutToHandle(layout_);
    if (!present)
        return;
    if (LabelLayoutFromHandle(undo_, layout_) != 0) {
        TbHandleDispose(present);
        Beep();
        return;
    }
    TbHandleDispose(undo_);
    undo_ = present;
    Redraw();
}

// ---- files

void CLabelEditor::Load()
{
    SaveUndo();
    // The file is read into a copy, so layout_ changes only after the read has succeeded.
    LabelLayout loaded = layout_;
    const int32_t r = OpenLabelFile(loaded);
    // A result of 1 is no error: Load and Save both end on it without a message.
    if (r == 1)
        return;
    if (r == fnfErr) {
        ShowErrorAlert(kOpenMessage, int16_t(r));
        return;
    }
    if (r != 0) {
        // A damaged or refused file: told, and the layout stays as it was.
        Beep();
        ShowErrorAlert(kOpenMessage, int16_t(r));
        return;
    }
    Handle record = NewPrintRecordFromBytes(loaded.printRecord.bytes);
    if (record) {
        // The document's print record becomes the current one only when the validation answers
        // false.
        if (!TbPrintRecordValidate(record))
            SetCurrentPrintRecord(*record);
        TbHandleDispose(record);
    }
    layout_ = std::move(loaded);
    // Elements carry their selection marks with them, so these are cleared and editing starts with
    // nothing selected.
    for (LabelElement& e : layout_.elements)
        e.selected = 0;
    Redraw();
}

void CLabelEditor::Save()
{
    const int32_t r = SaveLabelFileAs(layout_);
    if (r != 0 && r != 1)
        ShowErrorAlert(kSaveMessage, int16_t(r));
}

// ---- elements

LabelElement CLabelEditor::NewElement(int16_t kind, const TbRect& rect) const
{
    // Starts from the template, so the new element has the look set in the pop-ups. The template
    // is a whole element itself, hence its content and marks are emptied here.
    LabelElement e = layout_.templ;
    e.kind = kind;
    e.rect = rect;
    e.text.clear();
    e.fields.clear();
    e.picture.clear();
    e.selected = e.inside = 0;
    e.reserved = { 1, 2, 3, 4 };
    // In the template 2 tells ApplyAttributes to keep an element's own justification; a new
    // element has none to keep, so it gets 0.
    if (e.justification == 2)
        e.justification = 0;
    return e;
}

bool CLabelEditor::AddElement(LabelElement element, bool select)
{
    // Holds the count at kLabelElementLimit - 1 or below. Duplicate and the frame key put elements
    // in by themselves and repeat this test.
    if (layout_.ElementCount() >= kLabelElementLimit - 1) {
        Beep();
        return false;
    }
    if (select)
        for (LabelElement& e : layout_.elements)
            e.selected = 0;
    element.selected = select ? 1 : 0;
    layout_.elements.push_back(std::move(element));
    Redraw();
    return true;
}

int16_t CLabelEditor::SelectedCount() const
{
    return int16_t(std::count_if(layout_.elements.begin(), layout_.elements.end(),
        [](const LabelElement& e) { return e.selected != 0; }));
}

// With extend the one element is toggled and the others are left alone; without it the element
// becomes the only one selected.
void CLabelEditor::Select(int16_t element, bool extend)
{
    for (int16_t i = 0; i < layout_.ElementCount(); ++i) {
        LabelElement& e = layout_.elements[size_t(i)];
        if (i == element)
            e.selected = extend ? uint8_t(!e.selected) : uint8_t(1);
        else if (!extend)
            e.selected = 0;
    }
}

int16_t CLabelEditor::ElementAt(TbPoint at) const
{
    // Searched from the last element back, because the last is drawn on top: where two overlap,
    // the visible one is hit.
    for (int16_t i = int16_t(layout_.ElementCount() - 1); i >= 0; --i)
        if (Contains(layout_.elements[size_t(i)].rect, at))
            return i;
    return -1;
}

bool CLabelEditor::AddFieldElement(TbPoint at, int16_t table, int16_t field)
{
    SaveUndo();
    LabelElement e = NewElement(kLabelFieldLine, TbRect { at.v, at.h, int16_t(at.v + 16), int16_t(at.h + 120) });
    e.fields.emplace_back(table, field);
    return AddElement(std::move(e), true);
}

bool CLabelEditor::DropText(TbPoint at)
{
    const std::string text = GetText("v_Static_Text");
    if (text.empty())
        return false;
    SaveUndo();
    LabelElement e = NewElement(kLabelText, TbRect { at.v, at.h, int16_t(at.v + 16), int16_t(at.h + 120) });
    e.text = text.substr(0, 255);
    return AddElement(std::move(e), true);
}

bool CLabelEditor::DropField(TbPoint at, int16_t table, int16_t field)
{
    const int16_t type = gEngine ? gEngine->GetFieldType(table, field, false) : int16_t(0);
    // Subtables, BLOBs and the kinds without a text are not shown on labels.
    if (type == 5 || type == 7 || type == 10 || type >= 12) {
        Beep();
        return false;
    }
    // A field dropped on a field line joins that line as its last field. Elsewhere, or on a line
    // whose fieldValue is ruled out below, it gets an element of its own.
    const int16_t under = ElementAt(at);
    if (under >= 0) {
        LabelElement& line = layout_.elements[size_t(under)];
        if (line.kind == kLabelFieldLine && line.fieldValue != 3 && line.fieldValue != 5 && line.fieldValue != 7 &&
            line.fieldValue < 10) {
            SaveUndo();
            layout_.elements[size_t(under)].fields.emplace_back(table, field);
            Redraw();
            return true;
        }
    }
    return AddFieldElement(at, table, field);
}

// Backspace takes a field line apart from its end: a selected line of three fields keeps two and
// stays selected, while a line of one field goes. Other selected elements are removed whole. With
// nothing selected it returns before SaveUndo, which keeps the earlier snapshot.
void CLabelEditor::DeleteSelected(bool backspace)
{
    if (SelectedCount() == 0)
        return;
    SaveUndo();
    std::vector<LabelElement> kept;
    for (LabelElement& e : layout_.elements) {
        if (!e.selected) {
            kept.push_back(std::move(e));
        } else if (backspace && e.kind == kLabelFieldLine && e.fields.size() > 1) {
            e.fields.pop_back();
            kept.push_back(std::move(e));
        }
    }
    layout_.elements = std::move(kept);
    Redraw();
}

bool CLabelEditor::MoveSelection(int16_t dh, int16_t dv)
{
    // The selected elements are all tested before one is moved, so the selection moves as a whole
    // or not at all, and a refused move leaves the undo snapshot alone.
    const TbRect bounds = AreaBounds();
    for (const LabelElement& e : layout_.elements)
        if (e.selected) {
            const TbRect r = Offset(e.rect, dh, dv);
            if (r.left < bounds.left || r.top < bounds.top || r.right > bounds.right || r.bottom > bounds.bottom) {
                Beep();
                return false;
            }
        }
    if (SelectedCount() == 0)
        return false;
    SaveUndo();
    for (LabelElement& e : layout_.elements)
        if (e.selected)
            TbRectOffset(&e.rect, dh, dv);
    Redraw();
    return true;
}

void CLabelEditor::Duplicate()
{
    if (SelectedCount() == 0)
        return;
    SaveUndo();
    // The copies are gathered apart, because adding to the elements while walking them could move
    // them in memory and break the loop. Each copy lies 10 points further right and down and takes
    // over the selection.
    std::vector<LabelElement> copies;
    for (LabelElement& e : layout_.elements)
        if (e.selected) {
            LabelElement c = e;
            TbRectOffset(&c.rect, 10, 10);
            copies.push_back(std::move(c));
            e.selected = 0;
        }
    for (LabelElement& c : copies) {
        // The file holds fewer than 500 elements: no more are made than it can keep.
        if (layout_.ElementCount() >= kLabelElementLimit - 1) {
            Beep();
            break;
        }
        c.selected = 1;
        layout_.elements.push_back(std::move(c));
    }
    Redraw();
}

// Works in two passes: the first finds the common edge or centre over the selection, the second
// moves each selected element to it.
void CLabelEditor::AlignSelection(int16_t tool)
{
    if (SelectedCount() < 2)
        return;
    SaveUndo();
    // Start values that give way to any coordinate: 32767 where the smallest left or top is
    // sought, -32768 for the largest right, bottom or centre.
    int32_t edge = tool == 7 || tool == 9 ? 32767 : -32768;
    for (const LabelElement& e : layout_.elements) {
        if (!e.selected)
            continue;
        switch (tool) {
        case 6: edge = std::max<int32_t>(edge, e.rect.right); break;
        case 7: edge = std::min<int32_t>(edge, e.rect.left); break;
        case 8: edge = std::max<int32_t>(edge, e.rect.bottom); break;
        case 9: edge = std::min<int32_t>(edge, e.rect.top); break;
        // Centres go to the largest one, not to the middle: elements from 10 to 30 and from 40 to
        // 50 have centres 20 and 45, so the first moves down by 25.
        case 10: edge = std::max<int32_t>(edge, (e.rect.top + e.rect.bottom) / 2); break;
        case 11: edge = std::max<int32_t>(edge, (e.rect.left + e.rect.right) / 2); break;
        default: break;
        }
    }
    for (LabelElement& e : layout_.elements) {
        if (!e.selected)
            continue;
        int32_t dh = 0, dv = 0;
        switch (tool) {
        case 6: dh = edge - e.rect.right; break;
        case 7: dh = edge - e.rect.left; break;
        case 8: dv = edge - e.rect.bottom; break;
        case 9: dv = edge - e.rect.top; break;
        case 10: dv = edge - (e.rect.top + e.rect.bottom) / 2; break;
        case 11: dh = edge - (e.rect.left + e.rect.right) / 2; break;
        default: break;
        }
        TbRectOffset(&e.rect, int16_t(dh), int16_t(dv));
    }
    Redraw();
}

void CLabelEditor::DistributeSelection(bool vertical, uint16_t modifiers)
{
    std::vector<LabelElement*> chosen;
    for (LabelElement& e : layout_.elements)
        if (e.selected)
            chosen.push_back(&e);
    // The outermost two stay where they are, so fewer than three leave nothing to move. The
    // pointers hold because no element is added or removed in this method.
    if (chosen.size() < 3)
        return;
    SaveUndo();
    const bool shift = modifiers & kModifierShift, option = modifiers & kModifierOption;
    auto low = [vertical](const LabelElement* e) { return vertical ? e->rect.top : e->rect.left; };
    auto high = [vertical](const LabelElement* e) { return vertical ? e->rect.bottom : e->rect.right; };
    // The point that is spaced evenly: the left or top edge with Shift, the right or bottom edge
    // with Option, the centre with both. Without either key it only gives the order.
    auto key = [&](const LabelElement* e) -> int32_t {
        if (shift && option)
            return (low(e) + high(e)) / 2;
        return option ? high(e) : low(e);
    };
    std::sort(chosen.begin(), chosen.end(), [&](const LabelElement* a, const LabelElement* b) { return key(a) < key(b); });
    const int32_t n = int32_t(chosen.size());
    auto move = [vertical](LabelElement* e, int32_t d) {
        TbRectOffset(&e->rect, vertical ? int16_t(0) : int16_t(d), vertical ? int16_t(d) : int16_t(0));
    };
    if (!shift && !option) {
        // Equal gaps between the outermost two.
        int32_t total = 0;
        for (const LabelElement* e : chosen)
            total += high(e) - low(e);
        const int32_t span = high(chosen.back()) - low(chosen.front());
        // Elements at 0-10, 20-40 and 90-100 total 40 in a span of 100, so the gap is (100 - 40) /
        // 2 = 30 and the middle one moves to 40-60. A remainder of the division ends up in the
        // last gap, and crowded elements give a negative gap, an even overlap.
        const int32_t gap = (span - total) / (n - 1);
        int32_t at = high(chosen.front()) + gap;
        for (int32_t i = 1; i < n - 1; ++i) {
            move(chosen[size_t(i)], at - low(chosen[size_t(i)]));
            at = high(chosen[size_t(i)]) + gap;
        }
    } else {
        const int32_t first = key(chosen.front()), last = key(chosen.back());
        // Multiplying before dividing keeps the rounding below one point: with keys from 10 to 100
        // and four elements, the inner two go to 40 and 70.
        for (int32_t i = 1; i < n - 1; ++i)
            move(chosen[size_t(i)], first + (last - first) * i / (n - 1) - key(chosen[size_t(i)]));
    }
    Redraw();
}

// The order of the vector is the drawing order, so to the front means towards its end. With none
// or all of the elements selected no order could change, and it returns without a snapshot.
void CLabelEditor::Reorder(bool front, bool oneStep)
{
    const int16_t selected = SelectedCount();
    if (layout_.ElementCount() < 2 || selected == 0 || selected == layout_.ElementCount())
        return;
    SaveUndo();
    std::vector<LabelElement>& v = layout_.elements;
    if (oneStep) {
        if (front) {
            // Runs from the end, so an element moves one place at most and a selected block keeps
            // its order: with B and C selected, A B C D becomes A D B C. The step backwards runs
            // from the start for the same reason.
            for (size_t i = v.size() - 1; i-- > 0;)
                if (v[i].selected && !v[i + 1].selected)
                    std::swap(v[i], v[i + 1]);
        } else {
            for (size_t i = 1; i < v.size(); ++i)
                if (v[i].selected && !v[i - 1].selected)
                    std::swap(v[i], v[i - 1]);
        }
    } else {
        // Stable, so the selected and the unselected elements each keep their order among
        // themselves.
        std::stable_partition(v.begin(), v.end(), [front](const LabelElement& e) { return front ? !e.selected : e.selected != 0; });
    }
    Redraw();
}

// Copies the template's look to the selected elements. The one foreground colour serves the frame
// as well, and the text attributes go only to texts and field lines.
void CLabelEditor::ApplyAttributes()
{
    const LabelElement& t = layout_.templ;
    for (LabelElement& e : layout_.elements) {
        if (!e.selected)
            continue;
        e.framePattern = t.framePattern;
        e.fillPattern = t.fillPattern;
        e.lineThickness = t.lineThickness;
        e.frameForeColour = e.foreColour = t.foreColour;
        e.frameBackColour = t.frameBackColour;
        e.backColour = t.backColour;
        if (e.kind == kLabelText || e.kind == kLabelFieldLine) {
            e.textStyle = t.textStyle;
            e.fontSize = t.fontSize;
            e.fontName = t.fontName;
            e.justification = t.justification == 2 ? e.justification : t.justification;
            e.displayFormat = t.displayFormat;
        }
    }
    Redraw();
}

// Items 1 to 5 are remembered for the next Press; the others act at once on the selection and go
// back to item 1. Shift makes front and back move by one step.
void CLabelEditor::Tool(int16_t tool, uint16_t modifiers)
{
    if (tool >= 1 && tool <= 5) {
        layout_.tool = tool;
        SetLong("bg_Tool", tool);
        return;
    }
    const bool shift = modifiers & kModifierShift;
    if (tool >= 6 && tool <= 11)
        AlignSelection(tool);
    else if (tool == 12 || tool == 13)
        DistributeSelection(tool == 12, modifiers);
    else if (tool == 14 || tool == 15)
        Reorder(tool == 14, shift);
    else if (tool == 16)
        Duplicate();
    layout_.tool = 1;
    SetLong("bg_Tool", 1);
}

// ---- area events

bool CLabelEditor::PreviewPress(TbPoint at, const TbRect& page)
{
    LabelLayout& l = layout_;
    const int32_t paperWidth = std::max(1, l.paper.right - l.paper.left);
    const double scale = double(page.right - page.left) / paperWidth;
    if (scale <= 0)
        return false;
    // The point on the paper, then the label under it.
    const double x = (at.h - page.left) / scale - l.left, y = (at.v - page.top) / scale - l.top;
    const int32_t across = std::max(1, l.labelWidth + l.gapH), down = std::max(1, l.labelHeight + l.gapV);
    if (x < 0 || y < 0)
        return false;
    // One step across is a label and its gap. With labels 200 wide and a gap of 10, x = 215 gives
    // column 2, 5 points in, and is a hit; x = 205 gives column 1 at 205, which lies in the gap,
    // and is refused.
    const int32_t column = int32_t(x) / across + 1, row = int32_t(y) / down + 1;
    if (column > l.columns || row > l.rows || int32_t(x) % across >= l.labelWidth || int32_t(y) % down >= l.labelHeight)
        return false;
    SaveUndo();
    l.startPosition = int16_t(l.fillOrder == 0 ? column + l.columns * (row - 1) : row + l.rows * (column - 1));
    l.drawnPage = page;
    Redraw();
    return true;
}

// Handles a press from one point to another, both relative to the area. The order counts: a shape
// tool draws, then the knobs of the selection are tried, and only then the element under the
// point, so a knob wins over an element it lies on.
bool CLabelEditor::Press(TbPoint at, TbPoint to, uint16_t modifiers)
{
    const int16_t dh = int16_t(to.h - at.h), dv = int16_t(to.v - at.v);
    if (layout_.tool >= 2 && layout_.tool <= 5) {
        static constexpr int16_t kinds[] = { 0, 0, kLabelRectangle, kLabelRoundRect, kLabelOval, kLabelLine };
        TbRect r { std::min(at.v, to.v), std::min(at.h, to.h), std::max(at.v, to.v), std::max(at.h, to.h) };
        // A press without travel makes a shape 40 wide and 20 high. Both sides must be under 2 for
        // that, so a flat line of 50 by 0 is kept as drawn.
        if (r.right - r.left < 2 && r.bottom - r.top < 2)
            r = TbRect { at.v, at.h, int16_t(at.v + 20), int16_t(at.h + 40) };
        SaveUndo();
        const bool added = AddElement(NewElement(kinds[layout_.tool], r), true);
        layout_.tool = 1;
        SetLong("bg_Tool", 1);
        return added;
    }
    // The corner knobs of the selection resize it.
    for (LabelElement& e : layout_.elements) {
        if (!e.selected)
            continue;
        // Top left, top right, bottom left, bottom right: corners 0 and 2 move the left side,
        // corners 0 and 1 the top.
        const TbPoint corners[] = { { e.rect.top, e.rect.left }, { e.rect.top, e.rect.right },
            { e.rect.bottom, e.rect.left }, { e.rect.bottom, e.rect.right } };
        for (int c = 0; c < 4; ++c) {
            const TbRect knob { int16_t(corners[c].v - kKnob), int16_t(corners[c].h - kKnob),
                int16_t(corners[c].v + kKnob), int16_t(corners[c].h + kKnob) };
            if (!Contains(knob, at))
                continue;
            if (dh == 0 && dv == 0)
                return false;
            SaveUndo();
            LabelElement& target = layout_.elements[size_t(&e - layout_.elements.data())];
            // The moved side stops 1 point before the opposite one, so the rectangle cannot turn
            // over: with left 10 and right 50, a drag of 60 leaves left at 49.
            if (c == 0 || c == 2)
                target.rect.left = int16_t(std::min<int32_t>(target.rect.left + dh, target.rect.right - 1));
            else
                target.rect.right = int16_t(std::max<int32_t>(target.rect.right + dh, target.rect.left + 1));
            if (c < 2)
                target.rect.top = int16_t(std::min<int32_t>(target.rect.top + dv, target.rect.bottom - 1));
            else
                target.rect.bottom = int16_t(std::max<int32_t>(target.rect.bottom + dv, target.rect.top + 1));
            Redraw();
            return true;
        }
    }
    const int16_t hit = ElementAt(at);
    const bool shift = modifiers & kModifierShift;
    if (hit < 0) {
        if (!shift)
            for (LabelElement& e : layout_.elements)
                e.selected = 0;
        Redraw();
        return true;
    }
    // Pressing an element that is already selected keeps the rest of the selection, so a drag
    // moves the whole group; an unselected one becomes the only selection. Shift toggles the
    // element first, and what is then selected moves.
    if (!layout_.elements[size_t(hit)].selected || shift)
        Select(hit, shift);
    if (dh != 0 || dv != 0)
        MoveSelection(dh, dv);
    Redraw();
    return true;
}

bool CLabelEditor::Key(uint8_t key, uint16_t modifiers)
{
    const bool command = modifiers & kModifierCommand;
    const bool modified = modifiers & (kModifierShift | kModifierOption | kModifierCommand | kModifierControl);
    // An arrow moves the selection by 1 point, or by 10 with any of the four modifiers.
    const int16_t step = modified ? 10 : 1;
    switch (key) {
    // Character codes: 8 is Backspace, 127 forward delete, and 28 to 31 are the arrows left,
    // right, up and down.
    case 8: DeleteSelected(true); return true;
    case 127: DeleteSelected(false); return true;
    case 28: MoveSelection(int16_t(-step), 0); return true;
    case 29: MoveSelection(step, 0); return true;
    case 30: MoveSelection(0, int16_t(-step)); return true;
    case 31: MoveSelection(0, step); return true;
    default: break;
    }
    if (!command)
        return false;
    // Command with a digit puts a rectangle around the selection, that many points outside it: a
    // union from 10 to 110 with the digit 5 gives 5 to 115.
    if (key >= '0' && key <= '9') {
        if (SelectedCount() == 0)
            return true;
        const int16_t d = int16_t(key - '0');
        TbRect u {};
        bool first = true;
        size_t at = 0;
        for (size_t i = 0; i < layout_.elements.size(); ++i)
            if (layout_.elements[i].selected) {
                if (first) {
                    u = layout_.elements[i].rect;
                    at = i;
                } else {
                    TbRectUnion(u, layout_.elements[i].rect, &u);
                }
                first = false;
            }
        if (layout_.ElementCount() >= kLabelElementLimit - 1) {
            Beep();
            return true;
        }
        SaveUndo();
        TbRectInset(&u, int16_t(-d), int16_t(-d));
        LabelElement frame = NewElement(kLabelRectangle, u);
        // Goes in before the lowest selected element and is therefore drawn behind the whole
        // selection instead of covering it.
        layout_.elements.insert(layout_.elements.begin() + long(at), std::move(frame));
        for (LabelElement& e : layout_.elements)
            e.selected = 0;
        Redraw();
        return true;
    }
    // Setting bit 0x20 turns a capital into its small letter, so Shift or Caps Lock makes no
    // difference.
    switch (key | 0x20) {
    case 'a': return Command(35);
    case 'd': Duplicate(); return true;
    case 'v': return Command(33);
    case 'c':
    case 'x': return true;
    default: return false;
    }
}

bool CLabelEditor::Command(int16_t event)
{
    switch (event) {
    case 30: Undo(); return true;
    case 34: DeleteSelected(false); return true;
    case 35:
        for (LabelElement& e : layout_.elements)
            e.selected = 1;
        Redraw();
        return true;
    case 33: {
        const TbRect at { layout_.labelOrigin.top, layout_.labelOrigin.left, int16_t(layout_.labelOrigin.top + 60),
            int16_t(layout_.labelOrigin.left + 120) };
        Handle h = TbHandleNew(0);
        if (!h)
            return true;
        LabelElement e;
        // A picture is taken before text when the scrap holds both.
        if (TbScrapGet(h, MakeOSType('P', 'I', 'C', 'T'), nullptr) > 0) {
            e = NewElement(kLabelPicture, at);
            e.picture.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
        } else if (TbScrapGet(h, MakeOSType('T', 'E', 'X', 'T'), nullptr) > 0) {
            e = NewElement(kLabelText, TbRect { at.top, at.left, int16_t(at.top + 16), at.right });
            e.text.assign(reinterpret_cast<char*>(*h), size_t(std::min<int32_t>(TbHandleGetSize(h), kMaxTextPaste)));
        } else {
            TbHandleDispose(h);
            Beep();
            return true;
        }
        TbHandleDispose(h);
        // The snapshot is replaced only now, with content in hand; a scrap without picture or text
        // leaves the earlier one alone.
        SaveUndo();
        if (e.kind == kLabelPicture && SelectedCount() > 0) {
            // A picture takes the place of the selection.
            std::vector<LabelElement> kept;
            for (LabelElement& x : layout_.elements)
                if (!x.selected)
                    kept.push_back(std::move(x));
            layout_.elements = std::move(kept);
        }
        AddElement(std::move(e), true);
        return true;
    }
    default: return false;
    }
}

LabelEditorResult RunLabelEditor(int16_t table, LabelLayout& layout)
{
    LabelEditorResult result;
    CLabelEditor editor(table, layout);
    const int32_t ended = editor.DoModal();
    if (ended == 1) {
        result.accepted = result.print = true;
        // The caller's layout is written only here, after an ending of 1; on any other ending it
        // stays as it was. The selection marks belong to the editor and are cleared from the copy
        // handed over.
        layout = editor.Layout();
        for (LabelElement& e : layout.elements)
            e.selected = 0;
    }
    return result;
}
