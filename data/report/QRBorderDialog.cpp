/*
 * Edits a cell border in a form and hands back the result. The border being edited lives in the
 * preview: every pattern button and side box builds a new CQR_CellBorder and passes it to Show,
 * which stores it there and asks for a redraw. The chooser's style and colour make up the line
 * those edits use. fResult keeps the opening border until OnAccept copies the preview's border
 * into it, so a dialog left any other way yields what it started with. OnPreOpen must run before
 * OnOpen and the events, because it creates the two areas they use.
 */
#include "data/report/QRBorderDialog.h"

#include "app/DialogArrays.h"
#include "data/report/QRResources.h"
#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kForm = "NQR Borders";
// The index is the Side value, so SetBoxes and the event handler can go from a box to its border
// entry without a table. The order must follow the enum.
constexpr const char* kSideBoxes[CQR_CellBorder::kSides] = {
    "chkLeft", "chkVInner", "chkRight", "chkTop", "chkHInner", "chkBottom",
};

std::string ListItem(int16_t list, int16_t item)
{
    // A Pascal string: the length in byte 0, the text after it. The zeroed buffer makes an item
    // that is not filled in read as empty, which is the end mark the colour loop in OnPreOpen
    // looks for.
    uint8_t p[256] = {};
    GetIndexedString(p, list, item);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

// The pop-up's elements 1 to 8 by their standard colour index.
constexpr int32_t kPopupColors[] = { 10, 13, 12, 16, 11, 15, 14, 0 };

uint32_t DeviceColor(int32_t color)
{
    return color == -1 ? 0x030201u : uint32_t(color) & 0xFFFFFF;
}

} // namespace

// ---- chooser

CQRBorderChooser::CQRBorderChooser() = default;

void CQRBorderChooser::SetSize(int32_t width, int32_t height)
{
    fCellWidth = width / 2;
    fCellHeight = height / ((kItems + 1) / 2);
}

void CQRBorderChooser::Draw(VPainter& painter)
{
    for (int16_t item = 1; item <= kItems; ++item) {
        // Items count from 1, row by row: item 4 has index 3, so it lands in column 3 % 2 = 1 and
        // row 3 / 2 = 1.
        const int32_t x = ((item - 1) % 2) * fCellWidth, y = ((item - 1) / 2) * fCellHeight;
        const uint8_t style = uint8_t(item - 1);
        painter.SetLineRGBColor(DeviceColor(color));
        painter.SetTextRGBColor(DeviceColor(color));
        if (style >= CQR_BorderEntry::kOnePoint) {
            painter.SetLineSize(style - 2);
            painter.DrawLine(x + 5, y + fCellHeight / 2, x + fCellWidth - 5, y + fCellHeight / 2);
        } else {
            // Style 0 shows item 4 of the list, the hairline item 5, the thin line 6.
            const int16_t text = style == 0 ? 4 : style == 1 ? 5 : 6;
            painter.SetFontSize(10, false);
            painter.DrawTextInBox(VStr<255>(ListItem(kQRBorderChooserList, text).c_str()), 0, 1, x + 5, y,
                fCellWidth - 10, fCellHeight, true);
        }
        if (item == selected) {
            painter.SetLineSize(1);
            painter.FrameRect(x, y, fCellWidth, fCellHeight);
        }
    }
}

// ---- preview

void CQRBorderViewer::Draw(VPainter& painter, int32_t width, int32_t height)
{
    const int32_t left = 10, top = 10, right = width - 10, bottom = height - 10;
    // -1 marks an absent inner line, and the tests below for >= 0 rely on it. A width of 120 gives
    // left 10, right 110 and a middle of 60.
    const int32_t midX = innerVertical ? (left + right) / 2 : -1;
    const int32_t midY = innerHorizontal ? (top + bottom) / 2 : -1;
    using B = CQR_CellBorder;
    // Corner and middle marks.
    painter.SetPenMode(3);
    painter.SetLineSize(1);
    painter.SetLineRGBColor(0x808080);
    for (int32_t x : { left, right })
        for (int32_t y : { top, bottom }) {
            painter.DrawLine(x, y - 8, x, y - 3);
            painter.DrawLine(x - 8, y, x - 3, y);
        }
    if (midX >= 0) {
        painter.DrawLine(midX, top - 8, midX, top - 3);
        painter.DrawLine(midX, bottom + 3, midX, bottom + 8);
    }
    if (midY >= 0) {
        painter.DrawLine(left - 8, midY, left - 3, midY);
        painter.DrawLine(right + 3, midY, right + 8, midY);
    }
    // Sides the cells differ in: the mixed mark, a 3-point line.
    auto mixed = [&](int side, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        // DrawBorderHorizontal and DrawBorderVertical draw nothing for style 255, so a side is
        // drawn either here or by them, not both.
        if (border[side].style != CQR_BorderEntry::kUnchanged)
            return;
        painter.SetLineRGBColor(0xC0C0C0);
        painter.SetLineSize(3);
        painter.DrawLine(x1, y1, x2, y2);
    };
    mixed(B::kLeft, left, top, left, bottom);
    mixed(B::kRight, right, top, right, bottom);
    mixed(B::kTop, left, top, right, top);
    mixed(B::kBottom, left, bottom, right, bottom);
    if (midX >= 0)
        mixed(B::kInnerVertical, midX, top, midX, bottom);
    if (midY >= 0)
        mixed(B::kInnerHorizontal, left, midY, right, midY);
    painter.SetPenMode(6);
    // The segments with the lines meeting their ends.
    const std::vector<int32_t> xs = midX >= 0 ? std::vector<int32_t> { left, midX, right }
                                              : std::vector<int32_t> { left, right };
    const std::vector<int32_t> ys = midY >= 0 ? std::vector<int32_t> { top, midY, bottom }
                                              : std::vector<int32_t> { top, bottom };
    // Maps a position in xs to the side it shows. Index 1 is the right side when xs has two
    // entries and the inner vertical when it has three.
    auto vertical = [&](size_t i) { return i == 0 ? B::kLeft : i + 1 == xs.size() ? B::kRight : B::kInnerVertical; };
    auto horizontal = [&](size_t j) { return j == 0 ? B::kTop : j + 1 == ys.size() ? B::kBottom : B::kInnerHorizontal; };
    for (size_t j = 0; j < ys.size(); ++j)
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            const CQR_BorderEntry l[2] = { border[vertical(i)], border[vertical(i)] };
            const CQR_BorderEntry r[2] = { border[vertical(i + 1)], border[vertical(i + 1)] };
            // The rectangle reaches one pixel to each side of ys[j], so the centre the function
            // computes is ys[j] itself.
            DrawBorderHorizontal(border[horizontal(j)], painter, xs[i], ys[j] - 1, xs[i + 1], ys[j] + 1, l, r);
        }
    for (size_t i = 0; i < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            const CQR_BorderEntry t[2] = { border[horizontal(j)], border[horizontal(j)] };
            const CQR_BorderEntry b[2] = { border[horizontal(j + 1)], border[horizontal(j + 1)] };
            DrawBorderVertical(border[vertical(i)], painter, xs[i] - 1, ys[j], xs[i] + 1, ys[j + 1], t, b);
        }
}

// ---- dialog

CQRCellBorderDialog::CQRCellBorderDialog(CQR_BorderSelection* view, const CQR_CellBorder& border)
    : VDial7Q(nullptr, kForm), fInitial(border), fResult(border), fView(view)
{
    for (int i = 0; i < 8; i += 4) {
        fThinPattern[i] = 0x77;
        fThinPattern[i + 1] = 0xBB;
        fThinPattern[i + 2] = 0xDD;
        fThinPattern[i + 3] = 0xEE;
    }
}

CQRCellBorderDialog::~CQRCellBorderDialog() = default;

// Creates an area at its first request and returns the same object afterwards. The dialog keeps
// ownership, so the pointer is good only while the dialog exists.
void* CQRCellBorderDialog::CreatePlugIn(const std::string& area)
{
    if (area == "vChooser") {
        if (!fChooser)
            fChooser = std::make_unique<CQRBorderChooser>();
        return fChooser.get();
    }
    if (area == "vPreview") {
        if (!fPreview)
            fPreview = std::make_unique<CQRBorderViewer>();
        return fPreview.get();
    }
    return nullptr;
}

void CQRCellBorderDialog::OnPreOpen()
{
    // The form's areas are ours: made here, drawn by the dialog.
    CreatePlugIn("vChooser");
    CreatePlugIn("vPreview");
    std::vector<std::string> colors;
    for (int16_t i = 1;; ++i) {
        std::string item = ListItem(kQRBorderColorsList, i);
        if (item.empty())
            break;
        colors.push_back(item);
    }
    SetLongText("arColors.items", JoinDialogArray(colors));
}

// Also run by the bRestore button, so everything an event can change in the preview and the
// chooser is set back here.
void CQRCellBorderDialog::OnOpen()
{
    fResult = fInitial;
    bool vertical = false, horizontal = false;
    if (fView)
        fView->GetInnerBorderChoices(&vertical, &horizontal);
    EnableObject("chkVInner", vertical);
    EnableObject("bColumn", vertical);
    EnableObject("chkHInner", horizontal);
    EnableObject("bRow", horizontal);
    EnableObject("bAll", vertical && horizontal);
    fPreview->innerVertical = vertical;
    fPreview->innerHorizontal = horizontal;
    Show(fResult);
    SetLong("arColors", 1);
    fChooser->color = StandardBorderColor(10);
    fChooser->selected = 2;
    SetLong("vChooser", fChooser->selected);
    Redraw("vChooser");
}

// Brings the form's item number into the chooser. A number outside 1 to 5 is ignored, and the
// write-back returns the form to the last good item.
void CQRCellBorderDialog::TakeChooser()
{
    const int32_t item = GetLong("vChooser");
    if (item >= 1 && item <= CQRBorderChooser::kItems)
        fChooser->selected = int16_t(item);
    SetLong("vChooser", fChooser->selected);
}

CQR_BorderEntry CQRCellBorderDialog::CurrentLine() const
{
    CQR_BorderEntry e = CQR_BorderEntry::NoLine();
    e.style = uint8_t(fChooser->selected - 1);
    // Style 0 keeps the zero colour of NoLine, so it compares equal to that entry whatever colour
    // the chooser has. Item 5 gives style 4.
    if (e.style != CQR_BorderEntry::kNone)
        e.SetColor(fChooser->color);
    return e;
}

void CQRCellBorderDialog::Show(const CQR_CellBorder& border)
{
    fPreview->border = border;
    Redraw("vPreview");
}

void CQRCellBorderDialog::SetBoxes(bool left, bool vInner, bool right, bool top, bool hInner, bool bottom)
{
    const bool values[CQR_CellBorder::kSides] = { left, vInner, right, top, hInner, bottom };
    for (int side = 0; side < CQR_CellBorder::kSides; ++side) {
        if (side == CQR_CellBorder::kInnerVertical && !fPreview->innerVertical)
            continue;
        if (side == CQR_CellBorder::kInnerHorizontal && !fPreview->innerHorizontal)
            continue;
        SetLong(kSideBoxes[side], values[side] ? 1 : 0);
    }
}

void CQRCellBorderDialog::OnObjectEvent(const std::string& object, int16_t)
{
    using B = CQR_CellBorder;
    // Read first for every event, so the line used below matches the chooser even when the event
    // came from a button or a box.
    TakeChooser();
    const CQR_BorderEntry line = CurrentLine();
    const CQR_BorderEntry none = CQR_BorderEntry::NoLine();
    // Replaces all six entries, so a side that stood at 255 is settled one way or the other. The
    // arrays below are in Side order: left, inner vertical, right, top, inner horizontal, bottom.
    auto pattern = [&](const bool on[B::kSides]) {
        CQR_CellBorder b;
        for (int side = 0; side < B::kSides; ++side)
            b[side] = on[side] ? line : none;
        Show(b);
        SetBoxes(on[0], on[1], on[2], on[3], on[4], on[5]);
    };
    if (object == "arColors") {
        const int32_t element = GetLong("arColors");
        if (element >= 1 && element <= 8) {
            fChooser->color = StandardBorderColor(kPopupColors[element - 1]);
        } else if (element == 9) {
            ColorDialogRequest request;
            // The default colour enters the dialog as 0x030201. Confirmed as it stands, it comes
            // back as that value, and SetColor turns it into bytes 1, 2, 3, the default again.
            request.color = DeviceColor(fChooser->color);
            const ColorDialogAnswer answer = HostRunColorDialog(request);
            if (!answer.confirmed)
                return;
            fChooser->color = int32_t(answer.color & 0xFFFFFF);
        } else {
            return;
        }
        Redraw("vChooser");
    } else if (object == "bRestore") {
        OnOpen();
    } else if (object == "bNone") {
        const bool on[] = { false, false, false, false, false, false };
        pattern(on);
    } else if (object == "bBottom") {
        const bool on[] = { false, false, false, false, false, true };
        pattern(on);
    } else if (object == "bBorder") {
        const bool on[] = { true, false, true, true, false, true };
        pattern(on);
    } else if (object == "bAll") {
        const bool on[] = { true, true, true, true, true, true };
        pattern(on);
    } else if (object == "bColumn") {
        const bool on[] = { true, true, true, true, false, true };
        pattern(on);
    } else if (object == "bRow") {
        const bool on[] = { true, false, true, true, true, true };
        pattern(on);
    } else {
        for (int side = 0; side < B::kSides; ++side) {
            if (object != kSideBoxes[side])
                continue;
            CQR_CellBorder b = fPreview->border;
            // Checking the box gives the side the current line; clearing it brings back the side's
            // entry from fResult, which still holds the opening border while the dialog is up.
            b[side] = GetLong(object) == 1 ? line : fResult[side];
            Show(b);
            return;
        }
    }
}

void CQRCellBorderDialog::OnAccept()
{
    fResult = fPreview->border;
    End(1);
}
