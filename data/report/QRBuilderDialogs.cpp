/*
 * Edits a report's header and footer settings and the spacing code of a break line through form
 * variables. The first dialog copies the document's values into its own arrays on opening, indexed
 * 0 for the header and 1 for the footer, and writes them back only on accept. The form shows one
 * side at a time, so ShowSide and ReadSide carry values between the form and the arrays for the
 * side that editingHeader selects. After most events the form is read back and a preview object is
 * refilled from both sides. The second dialog packs three choices into one signed number.
 */
#include "data/report/QRBuilderDialogs.h"

#include "app/DialogArrays.h"
#include "data/report/QROutput.h"
#include "data/report/QRCellDrawing.h"
#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int16_t kCodeNames = 852;
constexpr int16_t kNumberFormats = 74;
constexpr int32_t kSizes[7] = {9, 10, 12, 14, 18, 24, 36};
const char* const kTextVariables[3] = {"vLeft", "vCenter", "vRight"};
// Each name is both a choice list and the stem of three buttons: tCodeLeft1 to tCodeLeft3 belong
// to tCodeLeft. Positions match kTextVariables, so the two arrays must keep the same order.
const char* const kCodeLists[3] = {"tCodeLeft", "tCodeCenter", "tCodeRight"};
// The codes of the choice lists' items 1 to 3, and of the buttons numbered 1 to 3.
const char* const kListCodes[3] = {"#P", "#H", "#D"};
// The order differs from kListCodes: button 1 adds #H, while list item 1 adds #P.
const char* const kButtonCodes[3] = {"#H", "#D", "#P"};

// Reads a Pascal string: byte 0 holds the length and the characters follow, so 256 bytes fit the
// longest one.
std::string ListItem(int16_t list, int16_t item)
{
    uint8_t p[256] = {};
    GetIndexedString(p, list, item);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

// Formats with two decimals and trims what is not needed: 12.00 becomes "12" and 2.50 becomes
// "2.5". The trimming of zeros stops at the decimal point, so 100 stays "100". A tiny negative
// value would leave "-0", which is turned into "0".
std::string Number(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

} // namespace

// An inch is 72 points and 2.54 cm, so 72 points give 2.54 in unit 1 and 1 in unit 2. Any other
// unit returns the points unchanged.
double ConvertToUnits(int32_t points, int32_t unit)
{
    if (unit == 1)
        return points / 72.0 * 2.54;
    if (unit == 2)
        return points / 72.0;
    return points;
}

// Rounds to the nearest point, which makes the two decimals of Number enough for a round trip: 50
// points show as 1.76 cm, and 1.76 cm gives 49.89, rounded back to 50.
int32_t ConvertFromUnits(double value, int32_t unit)
{
    if (unit == 1)
        return int32_t(std::lround(value * 72 * 0.3937007874));
    if (unit == 2)
        return int32_t(std::lround(value * 72));
    return int32_t(std::lround(value));
}

// ---- headers and footers

CQR_DialHeadersFooters::CQR_DialHeadersFooters(CQR_Document* document)
    : VDial7Q(nullptr, "NQR Headers Footers"), fDocument(document)
{
}

CQR_DialHeadersFooters::~CQR_DialHeadersFooters() = default;

void CQR_DialHeadersFooters::OnPreOpen()
{
    // The three code lists share the same items, whose order has to match kListCodes, because
    // OnObjectEvent uses the chosen position as an index.
    for (int i = 0; i < 3; ++i)
        SetLongText(std::string(kCodeLists[i]) + ".items",
            JoinDialogArray({ListItem(kCodeNames, 43), ListItem(kCodeNames, 44), ListItem(kCodeNames, 45)}));
    SetLongText("tEditWhat.items", JoinDialogArray({ListItem(kCodeNames, 38), ListItem(kCodeNames, 39)}));
    SetLongText("tUnits.items",
        JoinDialogArray({ListItem(kCodeNames, 40), ListItem(kCodeNames, 41), ListItem(kCodeNames, 42)}));
    std::vector<std::string> fonts;
    for (const TbFontEntry& e : TbFontTable())
        fonts.push_back(e.name);
    // ShowSide and ReadSide split this list again to turn a font name into a position and back, so
    // the form holds the only copy of it.
    SetLongText("arFont402.items", JoinDialogArray(fonts));
    std::vector<std::string> sizes;
    for (int32_t s : kSizes)
        sizes.push_back(std::to_string(s));
    SetLongText("arSize403.items", JoinDialogArray(sizes));
}

void CQR_DialHeadersFooters::OnOpen()
{
    resolution = 72;
    CQR_Document& d = *fDocument;
    for (int side = 0; side < 2; ++side) {
        height[side] = d.HeaderHeight(side == 1);
        for (int part = 0; part < 3; ++part)
            texts[side][part] = d.HeaderText(side == 1, part);
    }
    font[0] = d.headerFont;
    font[1] = d.footerFont;
    // A stored unit outside 0 to 2 falls back to points.
    units = uint8_t(d.headerUnits <= 2 && d.headerUnits >= 0 ? d.headerUnits : 0);
    withFrame = d.withFrame;
    picture[0] = d.headerPicture;
    picture[1] = d.footerPicture;
    pictureMode[0] = d.headerPictureMode;
    pictureMode[1] = d.footerPictureMode;
    // The form's positions count from 1: header is 1, footer is 2.
    SetLong("tEditWhat", editingHeader ? 1 : 2);
    SetLong("bWithFrame", withFrame);
    ShowSide();
    DrawHeadersFootersPreview();
}

// Rewrites the height from the points kept in the array, not from the text on screen, so changing
// units back and forth adds no rounding error.
void CQR_DialHeadersFooters::ShowHeight()
{
    SetLong("tUnits", units + 1);
    SetText("vHeight.format", units == 0 ? std::string("### ##0") : ListItem(kNumberFormats, 2));
    SetText("vHeight", Number(ConvertToUnits(height[Side()], units)));
}

void CQR_DialHeadersFooters::ShowSide()
{
    const int side = Side();
    ShowHeight();
    for (int part = 0; part < 3; ++part)
        SetText(kTextVariables[part], texts[side][part]);
    SetLong("vImgPreview", picture[side].empty() ? 0 : 1);
    SetLong("bImgDiscover", 0);
    const int32_t mode = pictureMode[side];
    SetLong("vImgLeft", mode == 0);
    SetLong("vImgCenter", mode == 1);
    SetLong("vImgRight", mode == 2);
    const CQR_FontInfo& f = font[side];
    // A font stored without a name is looked up by its number, since the form's list can only be
    // matched by name.
    const std::string name = f.name.empty() ? ReportFontName(f.font) : f.name;
    const std::vector<std::string> fonts = SplitDialogArray(GetText("arFont402.items"));
    // Position 0 means the font is not in the list; ReadSide then leaves the side's font as it
    // was.
    int32_t selected = 0;
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == name)
            selected = int32_t(i + 1);
    SetLong("arFont402", selected);
    // Finds the size's position in kSizes: 14 gives 4. A size outside the table, such as 11, gives
    // 0.
    int32_t size = 0;
    for (int i = 0; i < 7; ++i)
        if (kSizes[i] == f.size)
            size = i + 1;
    // Element 0 carries a size that has no position of its own, and ReadSide takes it from there.
    if (size == 0)
        SetText("arSize403.0", std::to_string(f.size));
    SetLong("arSize403", size);
    // Style 0 is shown by a box of its own; the five others each stand for one bit. Style 5, bits
    // 0 and 2, ticks cbFace405 and cbFace407.
    SetLong("cbFace404", f.style == 0);
    const char* boxes[5] = {"cbFace405", "cbFace406", "cbFace407", "cbFace408", "cbFace409"};
    for (int i = 0; i < 5; ++i)
        SetLong(boxes[i], f.style != 0 && (f.style & (1 << i)) ? 1 : 0);
}

// Stores the form into the arrays of the current side. It has to run before editingHeader changes,
// or one side's values would land in the other's slots.
void CQR_DialHeadersFooters::ReadSide()
{
    const int side = Side();
    height[side] = ConvertFromUnits(std::atof(GetText("vHeight").c_str()), units);
    // Without a picture the stored mode is kept. Otherwise centre is the result when neither left
    // nor right is set.
    if (!picture[side].empty())
        pictureMode[side] = GetLong("vImgLeft") ? 0 : GetLong("vImgRight") ? 2 : 1;
    for (int part = 0; part < 3; ++part)
        texts[side][part] = GetText(kTextVariables[part]);
    CQR_FontInfo& f = font[side];
    const std::vector<std::string> fonts = SplitDialogArray(GetText("arFont402.items"));
    const int32_t chosen = GetLong("arFont402");
    if (chosen >= 1 && size_t(chosen) <= fonts.size()) {
        const std::string& name = fonts[size_t(chosen - 1)];
        Str255 p = {};
        // Builds the Pascal string for the lookup, cutting the name at 255 bytes, the most its
        // length byte can express.
        p[0] = uint8_t(std::min<size_t>(name.size(), 255));
        std::memcpy(p + 1, name.data(), p[0]);
        // Starts from the current font number, so that number stays if the lookup writes nothing.
        int16_t number = f.font;
        TbFontGetNumberByName(p, &number);
        f.font = number;
        f.name = name;
    }
    const int32_t size = GetLong("arSize403");
    // A position from 1 to 7 picks from the table. Position 0 uses the text of element 0, but only
    // if it parses to a positive number; otherwise the old size stays.
    if (size >= 1 && size <= 7)
        f.size = int16_t(kSizes[size - 1]);
    else if (size == 0 && std::atoi(GetText("arSize403.0").c_str()) > 0)
        f.size = int16_t(std::atoi(GetText("arSize403.0").c_str()));
    // The plain box wins over the other five, whatever they hold.
    if (GetLong("cbFace404")) {
        f.style = 0;
    } else {
        const char* boxes[5] = {"cbFace405", "cbFace406", "cbFace407", "cbFace408", "cbFace409"};
        uint8_t style = 0;
        for (int i = 0; i < 5; ++i)
            if (GetLong(boxes[i]))
                style |= uint8_t(1 << i);
        f.style = style;
    }
}

// Unit and side changes are handled on their own and return early. Every other object falls
// through to the end, where the form is read back and the preview refreshed.
void CQR_DialHeadersFooters::OnObjectEvent(const std::string& object, int16_t)
{
    const int side = Side();
    if (object == "tUnits") {
        const int32_t choice = GetLong("tUnits");
        if (choice >= 1 && choice <= 3)
            units = uint8_t(choice - 1);
        // The field must be rewritten in the new unit at once, because the next ReadSide parses
        // its text with units: a "72" left over from points would be read as 72 cm.
        ShowHeight();
        return;
    }
    if (object == "tEditWhat") {
        const bool header = GetLong("tEditWhat") != 2;
        // Choosing the side already shown does nothing, so what is typed in the form is not
        // overwritten.
        if (header != (editingHeader != 0)) {
            // The order matters: save the old side, switch, then show the new one.
            ReadSide();
            editingHeader = header ? 1 : 0;
            ShowSide();
        }
        return;
    }
    if (object == "bWithFrame") {
        withFrame = GetLong("bWithFrame") ? 1 : 0;
    } else if (object == "cbFace404") {
        if (GetLong("cbFace404"))
            for (const char* box : {"cbFace405", "cbFace406", "cbFace407", "cbFace408", "cbFace409"})
                SetLong(box, 0);
    } else if (object == "bAutoHeight") {
        // The picture's own height is its frame's bottom minus its top (words 3 and 1).
        const std::vector<uint8_t>& p = picture[side];
        // Ten bytes cover a leading word and the four words of the frame; shorter data leaves the
        // height alone.
        if (p.size() >= 10) {
            int16_t top = 0, bottom = 0;
            std::memcpy(&top, p.data() + 2, 2);
            std::memcpy(&bottom, p.data() + 6, 2);
            // Only the field is set; the ReadSide below turns it into points. A top of 0 and a
            // bottom of 144 show as 2 in inches and come back as 144.
            SetText("vHeight", Number(ConvertToUnits(bottom - top, units)));
        }
    } else if (object == "bImgLeft" || object == "bImgCenter" || object == "bImgRight") {
        pictureMode[side] = object == "bImgLeft" ? 0 : object == "bImgCenter" ? 1 : 2;
        // The three variables must follow the new mode, because the ReadSide below derives the
        // mode from them when there is a picture.
        SetLong("vImgLeft", pictureMode[side] == 0);
        SetLong("vImgCenter", pictureMode[side] == 1);
        SetLong("vImgRight", pictureMode[side] == 2);
    } else {
        // Codes are appended at the end of the text, by the list's choice or by one of its
        // numbered buttons.
        for (int i = 0; i < 3; ++i) {
            if (object == kCodeLists[i]) {
                const int32_t choice = GetLong(object);
                if (choice >= 1 && choice <= 3)
                    SetText(kTextVariables[i], GetText(kTextVariables[i]) + kListCodes[choice - 1]);
            }
            for (int b = 1; b <= 3; ++b)
                if (object == std::string(kCodeLists[i]) + std::to_string(b))
                    SetText(kTextVariables[i], GetText(kTextVariables[i]) + kButtonCodes[b - 1]);
        }
    }
    ReadSide();
    DrawHeadersFootersPreview();
}

void CQR_DialHeadersFooters::OnAccept()
{
    // Picks up whatever was entered since the last event, for the side on screen; the other side
    // was stored when it was left.
    ReadSide();
    CQR_Document& d = *fDocument;
    for (int side = 0; side < 2; ++side) {
        // The document takes 16-bit heights, so a negative one becomes 0 and 40000 becomes 32767.
        d.SetHeaderHeight(side == 1, int16_t(std::clamp(height[side], 0, 32767)));
        for (int part = 0; part < 3; ++part)
            d.SetHeaderText(side == 1, part, texts[side][part]);
    }
    // Number 1000 addresses the header's font and 1001 the footer's.
    d.SetFont(-1, 1000, font[0]);
    d.SetFont(-1, 1001, font[1]);
    d.headerUnits = units;
    d.headerPicture = picture[0];
    d.footerPicture = picture[1];
    d.headerPictureMode = pictureMode[0];
    d.footerPictureMode = pictureMode[1];
    if (withFrame != d.withFrame) {
        d.MarkChanged();
        d.withFrame = withFrame;
    }
    End(1);
}

void CQR_DialHeadersFooters::DrawHeadersFootersPreview()
{
    CQR_Output* output = fDocument->Output();
    if (!output || output->Kind() != kQROutputPrinter)
        return;
    Handle record = output->GetPrintRecord();
    // A handle points to a pointer, so both levels are checked before the record is read.
    if (!record || !*record)
        return;
    auto points = [&](const TbRect& r, int32_t resolution) {
        // Scales device units to points: at a resolution of 300, a coordinate of 600 becomes 144.
        // A resolution of 0 or less leaves coordinates as they are, which also avoids dividing by
        // zero.
        const double k = resolution > 0 ? 72.0 / resolution : 1.0;
        CQRHeadersFootersPreview::Rect out;
        out.left = int32_t(r.left * k);
        out.top = int32_t(r.top * k);
        out.right = int32_t(r.right * k);
        out.bottom = int32_t(r.bottom * k);
        return out;
    };
    const int32_t resolution = PrintRecordGet16(*record, kPrintVerticalResolution);
    // Created once and then refilled, so a pointer obtained from Preview() stays valid while the
    // dialog exists.
    if (!fPreview)
        fPreview = std::make_unique<CQRHeadersFootersPreview>();
    CQRHeadersFootersPreview& p = *fPreview;
    p.paper = points(PrintRecordGetRect(*record, kPrintPaperRect), resolution);
    p.page = points(PrintRecordGetRect(*record, kPrintPageRect), resolution);
    // Both sides are copied, not just the one being edited, so the preview can draw itself without
    // the dialog.
    p.headerHeight = height[0];
    p.footerHeight = height[1];
    for (int side = 0; side < 2; ++side) {
        for (int part = 0; part < 3; ++part)
            p.texts[side][part] = texts[side][part];
        p.font[side] = font[side];
        p.picture[side] = !picture[side].empty();
        p.pictureMode[side] = pictureMode[side];
    }
    // Counts only the previews that got past the checks above.
    ++fPreviews;
    Redraw("vPreview");
}

void CQRHeadersFootersPreview::Draw(VPainter& painter, int32_t width, int32_t height)
{
    // At least 1 each way, so an empty paper rectangle cannot cause a division by zero.
    const int32_t pw = std::max(paper.right - paper.left, 1), ph = std::max(paper.bottom - paper.top, 1);
    // The smaller ratio lets the whole paper fit with a margin of 2 on each side: a 600 by 800
    // paper in a 304 by 324 area gets min(0.5, 0.4), or 0.4.
    scale = std::min(double(width - 4) / pw, double(height - 4) / ph);
    // Shifts the paper's corner to 2, even when it lies at negative coordinates: with left -18 and
    // scale 0.5 the origin is 11, and X(-18) gives 2. X and Y depend on these values, so they are
    // set before any drawing.
    originX = 2 + int32_t(-paper.left * scale);
    originY = 2 + int32_t(-paper.top * scale);
    painter.SetLineSize(1);
    painter.SetLineRGBColor(0);
    FrameRectLines(painter, X(paper.left), Y(paper.top), int32_t(pw * scale), int32_t(ph * scale));
    painter.SetLineRGBColor(0x808080);
    painter.SetLinePattern(2);
    FrameRectLines(painter, X(page.left), Y(page.top), X(page.right) - X(page.left), Y(page.bottom) - Y(page.top));
    const int32_t headerY = Y(page.top + headerHeight), footerY = Y(page.bottom - footerHeight);
    painter.DrawLine(X(page.left), headerY, X(page.right), headerY);
    painter.DrawLine(X(page.left), footerY, X(page.right), footerY);
    painter.SetLinePattern(6);
    const int32_t left = X(page.left), w = X(page.right) - left;
    for (int side = 0; side < 2; ++side) {
        const CQR_FontInfo& f = font[side];
        const std::string name = f.name.empty() ? ReportFontName(f.font) : f.name;
        painter.SetFontName(VStr<255>(name.c_str()));
        // Text shrinks with the page but never below size 1.
        painter.SetFontSize(std::max(1.0, f.size * scale), false);
        painter.SetStyle(f.style);
        painter.SetTextRGBColor(uint32_t(f.textColor) & 0xFFFFFF);
        // The header strip runs from the page's top to its line, the footer strip from its line to
        // the page's bottom. All three texts of a side get the same full-width rectangle.
        const int32_t top = side == 0 ? Y(page.top) : footerY, h = side == 0 ? headerY - top : Y(page.bottom) - footerY;
        for (int part = 0; part < 3; ++part)
            DrawTextInCell(painter, texts[side][part], int16_t(part), int16_t(side == 0 ? 0 : 2), left, top, w, h);
    }
}

// ---- break spacing

CQRBreakSpacingDialog::CQRBreakSpacingDialog(int16_t spacing)
    : VDial7Q(nullptr, "NQR Break Properties"), fResult(spacing), fInitial(spacing)
{
}

// Splits the spacing into form values: 12 selects extra points with 12, -20 selects percent with
// 20, and 32000 selects the page break. It starts from fInitial, so both calls show the same
// values.
void CQRBreakSpacingDialog::Load()
{
    const int32_t s = fInitial;
    SetLong("rAddSpace", s != 0 && s < 30000);
    SetLong("rPageBreak", s > 29999);
    SetLong("rDoNothing", s == 0);
    if (s != 0 && s < 30000) {
        SetLong("qExtraPoints", s > 0);
        SetLong("qPercent", s < 0);
        SetLong("vExtraPoints", s > 0 ? s : 0);
        SetLong("vPercent", s < 0 ? -s : 0);
    } else {
        // With no amount stored, points are preselected, so switching to added space starts with a
        // valid choice.
        SetLong("qExtraPoints", 1);
        SetLong("vExtraPoints", 0);
        SetLong("qPercent", 0);
        SetLong("vPercent", 0);
    }
}

void CQRBreakSpacingDialog::OnPreOpen() { Load(); }

void CQRBreakSpacingDialog::OnOpen() { Load(); }

// Tests the choices in turn, with percent as what remains. Percent is stored negated, so 20
// becomes -20, and an amount of 0 in either form equals doing nothing. Until this runs,
// ResultSpacing returns the spacing passed in.
void CQRBreakSpacingDialog::OnAccept()
{
    if (GetLong("rDoNothing"))
        fResult = 0;
    else if (GetLong("rPageBreak"))
        fResult = 32000;
    else if (GetLong("qExtraPoints"))
        fResult = int16_t(std::clamp(GetLong("vExtraPoints"), 0, 32767));
    else
        fResult = int16_t(-std::clamp(GetLong("vPercent"), 0, 32767));
    End(1);
}
