/*
 * Draws user-interface elements such as buttons, fields, menu items and arrows in several looks,
 * and answers for each look its colours, fonts and metrics. Callers fetch a handler from a table
 * by look number and pass it numeric element, state, colour and font codes. A look's DrawElement
 * paints what differs and hands the rest to DrawClassic, whose helpers take their colours from the
 * virtual GetColor, so shared geometry appears in the look's own palette. InitLookHandlers fills
 * the table and must run before handlers are fetched; ReleaseLookHandlers empties it again.
 */
#include "framework/graphics/VLookHandler.h"

#include "framework/core/VEngine.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VSystem.h"
#include "framework/graphics/CXPTheme.h"
#include "framework/graphics/VPainter.h"
#include "framework/services/AppearanceServices.h"
#include "host/SystemColors.h"
#include "toolbox/Ports.h"

#include <cmath>
#include <cstring>

namespace {

// Indexed by look number 1 to 7, with slot 0 left null. The table owns its handlers. Slot 6 has
// two further roles: it is the fallback for a look out of range and the sign that the table has
// been filled.
VLookHandler* gLookHandlers[8] = {};
// Both stay at 96 until InitLookHandlers reads the real values from a device context.
int32_t gLogPixelsX = 96, gLogPixelsY = 96;

// Red sits in the low byte, the layout GetSysColor also returns, so fixed and system colours can
// be mixed. Rgb(153, 204, 255) gives 0xFFCC99. Nothing is masked, so each part must be within 0 to
// 255.
int32_t Rgb(int r, int g, int b) { return r | g << 8 | b << 16; }
int32_t Grey(int v) { return Rgb(v, v, v); }
int32_t Sys(int32_t index) { return int32_t(gdi::GetSysColor(index)); }

bool IsPushed(int32_t s) { return s == 1 || s == 4 || s == -100 || s == -99; }
bool IsDisabled(int32_t s) { return s == -96 || s == -95 || s == -94; }

// The standard-colour service answers through the current look.
bool CurrentLookStandardColor(int32_t index, int32_t* rgb)
{
    // Two cases end in false with *rgb untouched: no handler exists yet, or the look answers -1,
    // its mark for a code without a colour.
    VLookHandler* h = GetCurrentLookHandler();
    int32_t c = h ? h->GetColor(index) : -1;
    if (c == -1)
        return false;
    *rgb = c;
    return true;
}

// The name is the one optional output of the GetFont methods; they write size, bold and italic
// without a check, so those pointers must be valid.
void SetName(VString* name, const char* face)
{
    if (name)
        name->FromAnsiCString(face);
}

} // namespace

// Codes 0 to 10 run from white to black: code 3 is grey 179, packed as 0xB3B3B3. The result -1
// means that the code has no colour here, and callers test for that value.
int32_t BuiltInLookColor(int32_t code)
{
    static const int32_t greys[11] = { 255, 230, 204, 179, 153, 128, 104, 77, 52, 26, 0 };
    if (code >= 0 && code <= 10)
        return greys[code] | greys[code] << 8 | greys[code] << 16;
    switch (code) {
    case 11: return 0xFF;
    case 12: return 0xFF00;
    case 13: return 0xFF0000;
    case 14: return 0xFFFF;
    case 15: return 0xFF0FFF;
    case 16: return 0xFFFF00;
    default: return -1;
    }
}

// ---- The base: shared geometry

int32_t VLookHandler::GetColor(int32_t code) const { return BuiltInLookColor(code); }

// False tells the caller that no font was chosen and that the outputs were left as they were.
bool VLookHandler::GetFont(gdi::HDC, int32_t, VString*, int16_t*, bool*, bool*) const { return false; }

int32_t VLookHandler::GetMetric(int32_t) const { return 0; }

bool VLookHandler::DrawElement(VPainter* p, int32_t element, int32_t state, int32_t x, int32_t y, int32_t w,
    int32_t h, const VString* title, void* extra)
{
    return DrawClassic(p, element, state, x, y, w, h, title, extra);
}

// Names a picture by look, kind and state, and DrawPicture later reads those facts back out of the
// name. In the Platinum look, element 12 in state -99 gives CopRadioPushedChecked. An unlisted
// state counts as Normal, and an element other than 12 or 13 gives null. The returned text belongs
// to the static table, so callers must not free or change it.
const char* VLookHandler::GetPictureName(int32_t element, int32_t state) const
{
    static const char* const kinds[2][2] = { { "WinCheck", "WinRadio" }, { "CopCheck", "CopRadio" } };
    if (element != 12 && element != 13)
        return nullptr;
    const char* suffix = "Normal";
    switch (state) {
    case 1: suffix = "Checked"; break;
    case 2: suffix = "Mixed"; break;
    case -100: suffix = "PushedNormal"; break;
    case -99: suffix = "PushedChecked"; break;
    case -97: suffix = "PushedMixed"; break;
    case -96: suffix = "DisabledNormal"; break;
    case -95: suffix = "DisabledChecked"; break;
    case -94: suffix = "DisabledMixed"; break;
    default: break;
    }
    // The names live for the program: one table of every combination.
    static char names[2][2][10][32];
    // Any look other than Platinum takes the Win names. Element 12 is the radio button and 13 the
    // check box.
    int look = GetKind() == kPlatinum ? 1 : 0, kind = element == 12 ? 1 : 0;
    static const char* const suffixes[] = { "Normal", "Checked", "Mixed", "PushedNormal", "PushedChecked",
        "PushedMixed", "DisabledNormal", "DisabledChecked", "DisabledMixed" };
    // Finds the suffix's index in the table. Both lists must hold the same spellings: a suffix
    // added to the switch alone would end in the null return below.
    for (int i = 0; i < 9; ++i)
        if (std::strcmp(suffixes[i], suffix) == 0) {
            char* out = names[look][kind][i];
            // Static storage starts zeroed, so an empty first byte marks a name not yet built. The
            // longest name, such as WinRadioDisabledChecked, has 23 characters and fits the 32
            // bytes with its terminator.
            if (!out[0]) {
                std::strcpy(out, kinds[look][kind]);
                std::strcat(out, suffix);
            }
            return out;
        }
    return nullptr;
}

// Paints in whatever fill pattern the painter holds, which is how the dithered elements get their
// texture. Empty or negative sizes are skipped, so callers may inset a small rectangle without
// checking it first. The painter's fill colour stays changed afterwards.
void VLookHandler::Fill(VPainter* p, int32_t code, int32_t x, int32_t y, int32_t w, int32_t h) const
{
    if (w < 1 || h < 1)
        return;
    p->SetFillRGBColor(uint32_t(GetColor(code)));
    p->PaintRect(x, y, w, h);
}

// Draws a one-pixel border. The light edges stop one pixel short while the dark ones run full
// length, so the top right and bottom left corners come out dark. Passing the lighter colour first
// looks raised, and swapping the two looks sunken. A second call inset by one pixel makes a
// two-pixel border.
void VLookHandler::Bevel(VPainter* p, int32_t x, int32_t y, int32_t w, int32_t h, int32_t light, int32_t dark) const
{
    if (w < 2 || h < 2)
        return;
    Fill(p, light, x, y, w - 1, 1);
    Fill(p, light, x, y, 1, h - 1);
    Fill(p, dark, x, y + h - 1, w, 1);
    Fill(p, dark, x + w - 1, y, 1, h);
}

// A negative fontKind keeps the font already set on the painter. A null or empty title returns
// before the painter is touched.
void VLookHandler::Title(VPainter* p, const VString* title, int32_t fontKind, int32_t code, int16_t hJust, int32_t x,
    int32_t y, int32_t w, int32_t h) const
{
    if (!title || title->GetLength() == 0)
        return;
    if (fontKind >= 0)
        p->UseSystemFont(int16_t(fontKind));
    p->SetTextRGBColor(uint32_t(GetColor(code)));
    p->SetTextMode(1);
    p->DrawTextInBox(*title, hJust, 1, x, y, w, h, false);
}

// The highlight copy, one pixel right and down, must be drawn first so that the grey text lies
// over it. In the other order the highlight would cut into the letters.
void VLookHandler::Embossed(VPainter* p, const VString* title, int32_t fontKind, int16_t hJust, int32_t x, int32_t y,
    int32_t w, int32_t h) const
{
    Title(p, title, fontKind, 20, hJust, x + 1, y + 1, w, h);
    Title(p, title, fontKind, 29, hJust, x, y, w, h);
}

// Gives an element code without a drawing a visible white box framed in colour 10, so the space
// does not stay blank.
void VLookHandler::Unknown(VPainter* p, int32_t x, int32_t y, int32_t w, int32_t h) const
{
    p->SetFillRGBColor(0xFFFFFF);
    p->SetLineRGBColor(uint32_t(GetColor(10)));
    p->FillAndFrameRect(x, y, w, h);
}

// The check-box and radio pictures, 13 x 13 in the Windows look and 12 x 12 in the
// Platinum look, drawn from their names.
void VLookHandler::DrawPicture(VPainter* p, const char* name, int32_t x, int32_t y) const
{
    // GetPictureName gives null for an element that has no picture.
    if (!name)
        return;
    bool cop = std::strncmp(name, "Cop", 3) == 0;
    bool radio = std::strstr(name, "Radio") != nullptr;
    // The search is case-sensitive, and the suffix after the kind begins with a capital.
    // WinCheckNormal therefore holds "CheckN" and is not mistaken for a checked picture.
    bool checked = std::strstr(name, "Checked") != nullptr;
    bool mixed = std::strstr(name, "Mixed") != nullptr;
    bool pushed = std::strstr(name, "Pushed") != nullptr;
    bool disabled = std::strstr(name, "Disabled") != nullptr;
    int32_t size = cop ? 12 : 13;
    // Pushed is tested before disabled. Among the palettes here, codes such as 38, 39, 43 and 45
    // have a colour in VCopLookHandler's GetColor alone, so a Cop picture has to be drawn by that
    // handler.
    int32_t inside = pushed ? (cop ? 43 : 17) : disabled ? (cop ? 39 : 17) : (cop ? 38 : 27);
    int32_t mark = disabled ? (cop ? 43 : 21) : mixed ? (cop ? 45 : 21) : 10;
    // The ring is a full disc with a smaller disc painted over it, which leaves an edge one pixel
    // wide.
    if (radio) {
        p->SetFillRGBColor(uint32_t(GetColor(cop ? 10 : 21)));
        p->PaintOval(x, y, size, size);
        p->SetFillRGBColor(uint32_t(GetColor(inside)));
        p->PaintOval(x + 1, y + 1, size - 2, size - 2);
        // Checked and mixed share the 4 by 4 dot and differ in its colour. At size 12 or 13 it
        // starts 4 pixels in, which is exactly central for 12.
        if (checked || mixed)
            Fill(p, mark, x + size / 2 - 2, y + size / 2 - 2, 4, 4);
        return;
    }
    // The frame is a filled square that the inner fill covers except for one pixel all round. The
    // bevel is left out when pushed or disabled, so the box then looks flat.
    if (cop) {
        Fill(p, disabled ? 43 : 10, x, y, size, size);
        Fill(p, inside, x + 1, y + 1, size - 2, size - 2);
        if (!disabled && !pushed)
            Bevel(p, x + 1, y + 1, size - 2, size - 2, 0, 42);
    } else {
        // Two nested sunken borders take two pixels on each side, leaving a 9 by 9 inside for the
        // 13-pixel box.
        Bevel(p, x, y, size, size, 21, 20);
        Bevel(p, x + 1, y + 1, size - 2, size - 2, 22, 17);
        Fill(p, inside, x + 2, y + 2, size - 4, size - 4);
    }
    if (checked) {
        // A three-pixel-thick tick over seven columns.
        int32_t mx = x + (size - 7) / 2, my = y + (size - 7) / 2;
        // Each entry is the first row of a three-pixel column. Column 2 starts at row 4 and ends
        // at row 6, the low point of the tick, and column 6 starts at row 0, the end of its long
        // arm.
        static const int8_t tops[7] = { 2, 3, 4, 3, 2, 1, 0 };
        for (int c = 0; c < 7; ++c)
            Fill(p, mark, mx + c, my + tops[c], 1, 3);
    } else if (mixed) {
        // At size 13 the bar is 7 pixels wide and 2 high, starting 3 pixels in and 5 down.
        Fill(p, mark, x + 3, y + size / 2 - 1, size - 6, 2);
    }
}

// Draws only the text, so the caller must have painted the field's background already. State -100
// takes text colour 28, which goes with the highlight fill 30 that callers use for that state.
void VLookHandler::FieldTitle(VPainter* p, const VString* title, int32_t state, int32_t x, int32_t y, int32_t w,
    int32_t h) const
{
    if (!title || title->GetLength() == 0)
        return;
    p->UseSystemFont(5);
    p->SetTextRGBColor(uint32_t(GetColor(state == -100 ? 28 : state == -96 ? 29 : 25)));
    p->SetTextMode(1);
    p->DrawTextInBox(*title, 0, 1, x, y, w, h, true);
}

// A small filled triangle pointing the way of the arrow element (26 left, 27 right,
// 28 up, 29 and 30 down), centred; dimmed it is drawn in the shadow colour over a
// highlight one pixel right and down.
void VLookHandler::Arrow(VPainter* p, int32_t element, bool dimmed, int32_t x, int32_t y, int32_t w, int32_t h) const
{
    auto draw = [&](int32_t code, int32_t dx) {
        int32_t cx = x + w / 2 + dx, cy = y + h / 2 + dx;
        for (int32_t i = 0; i < 4; ++i) {
            // The lines are 7, 5, 3 and 1 pixels long, from the base to the tip, and i moves them
            // toward the point. For element 28 the base lies at row cy + 1 and the tip at cy - 2.
            int32_t len = 7 - 2 * i;
            switch (element) {
            case 26: Fill(p, code, cx + 1 - i, cy - len / 2, 1, len); break;
            case 27: Fill(p, code, cx - 2 + i, cy - len / 2, 1, len); break;
            case 28: Fill(p, code, cx - len / 2, cy + 1 - i, len, 1); break;
            default: Fill(p, code, cx - len / 2, cy - 1 + i, len, 1); break;
            }
        }
    };
    // The highlight goes first, shifted by one pixel, so that the shadow-coloured arrow covers
    // most of it and only its edge shows.
    if (dimmed) {
        draw(20, 1);
        draw(21, 0);
    } else {
        draw(10, 0);
    }
}

// Rows of 7, 5, 3 and 1 pixels (rows of width `rows`), upward or downward.
void VLookHandler::SortTriangle(VPainter* p, bool up, int32_t rows, int32_t x, int32_t y) const
{
    for (int32_t i = 0; i < rows; ++i) {
        int32_t len = 2 * rows - 1 - 2 * i;
        // Row i = 0 is the widest, so an upward triangle puts it at the bottom. With rows = 4 the
        // lengths are 7, 5, 3 and 1, and the first is drawn at y + 3 when up and at y when down.
        int32_t row = up ? rows - 1 - i : i;
        Fill(p, 21, x + i, y + row, len, 1);
    }
}

// The shared drawing of all elements, chosen by code. Compound elements call DrawClassic again
// rather than the virtual DrawElement, so their parts keep the classic shape in whichever look
// runs them, while colours still come from that look. False means a null painter; an unknown
// element is drawn as a plain box and returns true.
bool VLookHandler::DrawClassic(VPainter* p, int32_t element, int32_t state, int32_t x, int32_t y, int32_t w,
    int32_t h, const VString* title, void* extra)
{
    if (!p)
        return false;
    // The painter may still hold settings from earlier drawing, so pattern, line width and text
    // mode are set afresh. This also happens on each nested call, so a caller cannot carry a
    // special pattern into one.
    p->SetFillPattern(6);
    p->SetLinePattern(6);
    p->SetLineSize(1.0);
    p->SetTextMode(0);
    switch (element) {
    case 0:
        Fill(p, 17, x, y, w, h);
        return true;
    case 1:
        // A width of zero is the request for a vertical line; h then gives its length. Either way
        // the line is two pixels thick, shadow beside highlight.
        if (w == 0) {
            Fill(p, 21, x, y, 1, h);
            Fill(p, 20, x + 1, y, 1, h);
        } else {
            Fill(p, 21, x, y, w, 1);
            Fill(p, 20, x, y + 1, w, 1);
        }
        return true;
    case 9:
    case 10:
    case 44: {
        Fill(p, 17, x, y, w, h);
        // These states get a dithered face, mixing colour 17 with white through a pattern of eight
        // row bytes. State 2 keeps it one pixel away from the edge.
        if (state == 1 || state == 2 || state == -97) {
            uint8_t rows[8];
            GetNumberedPattern(3, rows);
            p->SetFillPatternBits(rows);
            p->SetBackRGBColor(0xFFFFFF);
            int32_t in = state == 2 ? 1 : 0;
            Fill(p, 17, x + in, y + in, w - 2 * in, h - 2 * in);
            // Has to come before the bevels, because Bevel paints through Fill and would otherwise
            // draw dotted edges.
            p->SetFillPattern(6);
        }
        // Element 9 has a border two pixels thick, while 10 and 44 have one pixel. Element 10 is
        // also flat at rest: in states 0 and -96 it gets no border at all.
        if (IsPushed(state)) {
            if (element == 9) {
                Bevel(p, x, y, w, h, 10, 20);
                Bevel(p, x + 1, y + 1, w - 2, h - 2, 21, 17);
            } else {
                Bevel(p, x, y, w, h, 21, 20);
            }
        } else if (!(element == 10 && (state == 0 || state == -96))) {
            if (element == 9) {
                Bevel(p, x, y, w, h, 20, 10);
                Bevel(p, x + 1, y + 1, w - 2, h - 2, 20, 21);
            } else {
                Bevel(p, x, y, w, h, 20, 21);
            }
        }
        return DrawClassic(p, 11, state, x, y, w, h, title, nullptr);
    }
    // States 1 and -100 move the title one pixel right and down, so that it sinks with the face.
    // State 2 greys the text without the embossing that state -96 has.
    case 11:
        // In the caller's font: a default push button's title is in font kind 3.
        if (state == -96)
            Embossed(p, title, -1, 1, x, y, w, h);
        else if (state == 1 || state == -100)
            Title(p, title, -1, 25, 1, x + 1, y + 1, w, h);
        else
            Title(p, title, -1, state == 2 ? 29 : 25, 1, x, y, w, h);
        return true;
    case 12:
    case 13: {
        int32_t size = GetKind() == kPlatinum ? 12 : 13;
        // The picture is centred vertically: with h = 20 and size 13 it starts at y + 3. It ends
        // 16 or 17 pixels from the left, so the title at x + 20 keeps a gap of 3 or 4.
        DrawPicture(p, GetPictureName(element, state), x + 4, y + (h - size) / 2);
        if (IsDisabled(state))
            Embossed(p, title, 2, 0, x + 20, y, w - 20, h);
        else
            Title(p, title, 2, 25, 0, x + 20, y, w - 20, h);
        return true;
    }
    // Built from background 0 and the sunken border 17. Any state other than 0 greys the title.
    case 2:
        DrawClassic(p, 0, state, x, y, w, h, nullptr, nullptr);
        DrawClassic(p, 17, 0, x, y, w, h, nullptr, nullptr);
        Title(p, title, 1, state == 0 ? 25 : 29, 1, x, y, w, h);
        return true;
    case 3:
    case 33:
    case 35:
        Fill(p, state == -100 ? 30 : 27, x, y, w, h);
        FieldTitle(p, title, state, x, y, w, h);
        return true;
    case 4:
        Fill(p, 27, x, y, w, h);
        Bevel(p, x, y, w, h, 21, 20);
        Bevel(p, x + 1, y + 1, w - 2, h - 2, 10, 19);
        // The content starts 4 pixels in but is 9 smaller, so it leaves 5 pixels at the right and
        // bottom. A field 100 wide gets content 91 wide.
        return DrawClassic(p, 3, state, x + 4, y + 4, w - 9, h - 9, title, nullptr);
    case 5:
    case 6:
    case 8: {
        // The background and the text must change together: state -100 pairs fill 34 with text
        // colour 32, and the other states pair fill 33 with text colour 31 or the embossed text.
        Fill(p, state == -100 ? 34 : 33, x, y, w, h);
        int32_t kind = element == 5 ? 0 : 1;
        if (state == -96)
            Embossed(p, title, kind, 0, x, y, w, h);
        else
            Title(p, title, kind, state == -100 ? 32 : 31, 0, x, y, w, h);
        return true;
    }
    case 7:
        Fill(p, 33, x, y, w, h);
        p->SetLineRGBColor(uint32_t(GetColor(29)));
        p->FrameRect(x, y, w, h);
        return true;
    // A ridge three pixels thick, centred across the shorter side and running along the longer
    // one. A square counts as horizontal.
    case 14:
        if (h > w)
            Bevel(p, x + w / 2 - 1, y, 3, h, 0, 21);
        else
            Bevel(p, x, y + h / 2 - 1, w, 3, 0, 21);
        return true;
    case 19:
    case 20: {
        uint8_t rows[8];
        GetNumberedPattern(3, rows);
        p->SetFillPatternBits(rows);
        p->SetBackRGBColor(0xFFFFFF);
        Fill(p, state == -100 ? 22 : 23, x, y, w, h);
        // Pattern bits last until they are replaced, so the solid pattern is put back for whatever
        // is drawn next.
        p->SetFillPattern(6);
        return true;
    }
    case 21:
    case 22:
    case 24:
    case 25:
        Fill(p, 17, x, y, w, h);
        Bevel(p, x, y, w, h, 19, 10);
        Bevel(p, x + 1, y + 1, w - 2, h - 2, 20, 21);
        return true;
    case 26:
    case 27:
    case 28:
    case 29:
    case 30: {
        // A held arrow button loses its bevels for a flat frame, and its arrow moves one pixel
        // right and down.
        if (state == -100) {
            Fill(p, 17, x, y, w, h);
            p->SetLineRGBColor(uint32_t(GetColor(21)));
            p->FrameRect(x, y, w, h);
        } else {
            DrawClassic(p, 21, 0, x, y, w, h, nullptr, nullptr);
        }
        // Any other state still shows the button, but without an arrow.
        if (state == 0 || state == -100 || state == -96) {
            int32_t shift = state == -100 ? 1 : 0;
            Arrow(p, element, state == -96, x + shift, y + shift, w, h);
        }
        return true;
    }
    case 32:
    case 34: {
        DrawClassic(p, 4, state, x, y, w, h, title, nullptr);
        // The button is a square with a 2-pixel margin. With w = 100 and h = 22 it is 18 wide,
        // starts at x + 80 and ends 2 pixels before the right edge. It must follow the field,
        // whose right end it covers. State -100 changes the field but not the button, which knows
        // just rest and disabled here.
        int32_t side = h - 4;
        return DrawClassic(p, 30, state == -96 ? -96 : 0, x + w - h + 2, y + 2, side, side, nullptr, nullptr);
    }
    case 39:
    case 40:
    case 41: {
        Fill(p, 17, x, y, w, h);
        if (state == -100) {
            p->SetLineRGBColor(uint32_t(GetColor(21)));
            p->FrameRect(x, y, w, h);
        } else {
            Bevel(p, x, y, w, h, 20, 22);
            Bevel(p, x + 1, y + 1, w - 2, h - 2, 17, 21);
        }
        // For these three elements extra, when given, must point to an int16_t of flags. Bit 0
        // asks for an upward triangle and bit 1 for a downward one; with both set, bit 0 wins. The
        // triangle is 7 pixels wide and ends 12 pixels from the right edge.
        if (extra) {
            int16_t flags = *static_cast<const int16_t*>(extra);
            if (flags & 3)
                SortTriangle(p, flags & 1, 4, x + w - 12 - 7, y + (h - 4) / 2);
        }
        Title(p, title, 1, 25, 1, x, y, w, h);
        return true;
    }
    case 15:
        if (w < h) {
            Fill(p, 21, x + w / 2, y, 1, h);
            Fill(p, 20, x + w / 2 + 1, y, 1, h);
        } else {
            Fill(p, 21, x, y + h / 2, w, 1);
            Fill(p, 20, x, y + h / 2 + 1, w, 1);
        }
        return true;
    // Raised at rest and sunken when held; element 17 below is the reverse, sunken at rest.
    case 16:
        Bevel(p, x, y, w, h, state == -100 ? 0 : 20, state == -100 ? 10 : 21);
        return true;
    case 17:
        Bevel(p, x, y, w, h, state == -100 ? 10 : 21, state == -100 ? 0 : 20);
        return true;
    // Two overlapping frames make an etched line. The shadow one comes second so that it stays
    // whole where they cross.
    case 18:
        p->SetLineRGBColor(uint32_t(GetColor(20)));
        p->FrameRect(x + 1, y + 1, w - 1, h - 1);
        p->SetLineRGBColor(uint32_t(GetColor(21)));
        p->FrameRect(x, y, w - 1, h - 1);
        return true;
    // Nothing is painted, but true reports the element as handled.
    case 23:
        return true;
    case 31:
        Fill(p, 34, x, y, w, h);
        return true;
    default:
        Unknown(p, x, y, w, h);
        return true;
    }
}

// ---- Windows

int32_t VWinLookHandler::GetColor(int32_t code) const
{
    using namespace gdi;
    // System colours are read at each call and not stored, so a changed colour scheme shows at the
    // next drawing. Codes not listed go to the built-in set, which answers -1 beyond 16.
    switch (code) {
    case 17: case 18: case 60: return Sys(COLOR_BTNFACE);
    case 19: return Sys(COLOR_3DLIGHT);
    case 20: return Sys(COLOR_BTNHIGHLIGHT);
    case 21: return Sys(COLOR_BTNSHADOW);
    case 22: return Sys(COLOR_3DDKSHADOW);
    case 23: return Sys(COLOR_SCROLLBAR);
    case 24: return Sys(COLOR_CAPTIONTEXT);
    case 25: case 59: return Sys(COLOR_WINDOWTEXT);
    case 26: return Sys(COLOR_BTNTEXT);
    case 27: return Sys(COLOR_WINDOW);
    case 28: case 32: case 61: return Sys(COLOR_HIGHLIGHTTEXT);
    case 29: case 65: return Sys(COLOR_GRAYTEXT);
    case 30: case 34: case 62: return Sys(COLOR_HIGHLIGHT);
    case 31: return Sys(VSystem::GetSystemVersion() == 4 ? COLOR_MENUTEXT : COLOR_BTNTEXT);
    // The same version test decides in InitLookHandlers whether slot 6 gets the XP handler.
    case 33: return Sys(VSystem::GetSystemVersion() == 7 ? COLOR_BTNFACE : COLOR_MENU);
    case 35: return Sys(COLOR_INFOTEXT);
    case 36: return Sys(COLOR_INFOBK);
    default: return BuiltInLookColor(code);
    }
}

// On false none of the outputs has been written. The device context serves to turn the system
// font's pixel height into points, and null is taken as 96 dots per inch.
bool VWinLookHandler::GetFont(gdi::HDC dc, int32_t kind, VString* name, int16_t* size, bool* bold, bool* italic) const
{
    int32_t which;
    switch (kind) {
    case 0: case 1: case 2: case 3: which = gdi::SYSFONT_MENU; break;
    case 4: which = gdi::SYSFONT_ICONTITLE; break;
    case 5: which = gdi::SYSFONT_MESSAGE; break;
    case 6: case 7: {
        // The named faces for the user's language when it is neutral, German,
        // English or French; the message font for any other.
        int32_t language = gIntlMgr ? gIntlMgr->GetLanguage() : kIntlDefaultLanguage;
        // The low ten bits of a Windows language identifier hold the primary language without the
        // region. Canadian French, 0x0C0C, becomes 12 and so is treated like any French.
        int32_t primary = language & 0x3FF;
        if (primary == 0 || primary == 7 || primary == 9 || primary == 12) {
            SetName(name, kind == 6 ? "Times New Roman" : "Arial");
            *size = 10;
            *bold = *italic = false;
            return true;
        }
        which = gdi::SYSFONT_MESSAGE;
        break;
    }
    default: return false;
    }
    gdi::LOGFONT lf;
    if (!gdi::GetSystemFont(which, &lf))
        return false;
    // The size is height * 72 / dpi, cut to a whole number: a height of -11 at 96 dpi gives 792 /
    // 96, so 8 points. The sign is dropped because Windows uses a negative height for character
    // height. A reported dpi of zero or less is replaced by 96, which avoids a division by zero.
    int32_t dpi = dc ? gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY) : 96;
    SetName(name, lf.lfFaceName);
    *size = int16_t(std::abs(lf.lfHeight) * 72 / (dpi > 0 ? dpi : 96));
    *bold = lf.lfWeight > 500;
    *italic = lf.lfItalic != 0;
    return true;
}

int32_t VWinLookHandler::GetMetric(int32_t kind) const
{
    // The scroll bar sizes follow the user's system settings at each call. Kinds without a metric
    // answer 0.
    switch (kind) {
    case 0: return 1;
    case 1: return gdi::GetSystemMetrics(gdi::SM_CXHSCROLL);
    case 2: case 5: case 7: case 8: case 9: return gdi::GetSystemMetrics(gdi::SM_CXVSCROLL);
    case 3: return gdi::GetSystemMetrics(gdi::SM_CXHTHUMB);
    case 10: return 18;
    case 11: return 12;
    case 12: return 17;
    default: return 0;
    }
}

bool VWinLookHandler::DrawElement(VPainter* p, int32_t element, int32_t state, int32_t x, int32_t y, int32_t w,
    int32_t h, const VString* title, void* extra)
{
    return DrawClassic(p, element, state, x, y, w, h, title, extra);
}

// ---- Mac OS

int32_t VMacLookHandler::GetColor(int32_t code) const
{
    // Apart from codes left to the built-in set, these are fixed shades, so this look does not
    // follow the user's colour scheme.
    switch (code) {
    case 17: case 18: case 33: return Grey(221);
    case 19: case 20: return Grey(238);
    case 21: case 22: return Grey(102);
    case 23: return Grey(153);
    case 24: case 27: case 32: case 35: return Grey(255);
    case 25: case 26: case 28: case 31: case 61: return 0;
    case 29: case 65: return Grey(136);
    case 30: case 62: return Rgb(153, 204, 255);
    case 34: return Grey(102);
    case 36: return Rgb(255, 255, 170);
    default: return BuiltInLookColor(code);
    }
}

bool VMacLookHandler::GetFont(gdi::HDC, int32_t kind, VString* name, int16_t* size, bool* bold, bool* italic) const
{
    // Indexed by font kind. Kind 3 has no face and so gives false, just like a kind out of range.
    // VCopLookHandler answers from this table too, so a change here alters both looks.
    static const struct {
        const char* face;
        int16_t size;
        bool bold;
    } fonts[8] = { { "Arial", 10, true }, { "MS Sans Serif", 8, false }, { "Arial", 10, true }, { nullptr, 0, false },
        { "MS Sans Serif", 8, false }, { "MS Sans Serif", 8, false }, { "Times New Roman", 10, false },
        { "Arial", 10, false } };
    if (kind < 0 || kind > 7 || !fonts[kind].face)
        return false;
    SetName(name, fonts[kind].face);
    *size = fonts[kind].size;
    *bold = fonts[kind].bold;
    *italic = false;
    return true;
}

int32_t VMacLookHandler::GetMetric(int32_t kind) const
{
    switch (kind) {
    case 1: case 2: case 3: case 5: case 7: case 8: case 9: return 16;
    case 10: return 18;
    case 11: return 12;
    default: return 0;
    }
}

// Paints the elements that differ and lets the others fall through to DrawClassic. Nested calls
// choose on purpose between the two: DrawElement for a part in this look's own shape, DrawClassic
// for the shared one.
bool VMacLookHandler::DrawElement(VPainter* p, int32_t element, int32_t state, int32_t x, int32_t y, int32_t w,
    int32_t h, const VString* title, void* extra)
{
    if (!p)
        return false;
    if (element == 12 || element == 13) {
        // This branch returns without reaching DrawClassic, which would otherwise set these, so it
        // does so itself.
        p->SetFillPattern(6);
        p->SetLinePattern(6);
        p->SetLineSize(1.0);
        p->SetTextMode(0);
        int32_t bx = x + 4, by = y + (h - 12) / 2;
        bool mixed = state == 2 || state == -97 || state == -94;
        // Frame and inside are two fills, 12 and 10 pixels square. Radio buttons get the same
        // square box as check boxes, and a mixed state fills the inside with grey code 3.
        Fill(p, IsDisabled(state) ? 29 : 10, bx, by, 12, 12);
        Fill(p, mixed ? 3 : 0, bx + 1, by + 1, 10, 10);
        if (state == 1 || state == -99 || state == -95) {
            p->SetLineRGBColor(uint32_t(GetColor(IsDisabled(state) ? 29 : 10)));
            p->DrawLine(bx, by, bx + 12, by + 12);
            p->DrawLine(bx + 11, by, bx - 1, by + 12);
        }
        Title(p, title, 2, IsDisabled(state) ? 29 : 25, 0, x + 20, y, w - 20, h);
        return true;
    }
    switch (element) {
    case 4:
        Fill(p, 27, x, y, w, h);
        Bevel(p, x, y, w, h, 21, 20);
        Bevel(p, x + 1, y + 1, w - 2, h - 2, 10, 19);
        Fill(p, state == -100 ? 30 : 0, x + 4, y + 4, w - 9, h - 9);
        FieldTitle(p, title, state, x + 4, y + 4, w - 9, h - 9);
        return true;
    case 9:
    case 10:
        // Only the pushed states have their own drawing; the break sends the others to the classic
        // button.
        if (IsPushed(state)) {
            Fill(p, 17, x, y, w, h);
            Bevel(p, x, y, w, h, 10, 21);
            return DrawClassic(p, 11, state, x, y, w, h, title, nullptr);
        }
        break;
    case 19:
    case 20: {
        uint8_t rows[8];
        GetNumberedPattern(3, rows);
        p->SetFillPatternBits(rows);
        p->SetBackRGBColor(uint32_t(GetColor(27)));
        Fill(p, state == -100 ? 22 : 23, x, y, w, h);
        p->SetFillPattern(6);
        return true;
    }
    case 14: {
        // Parallel diagonals every 5 pixels in colour 21, each with a colour-20 line
        // beside it, cut to the element.
        p->SaveClip(false);
        // The diagonals start as far as h to the left of the element and run past its right edge,
        // so the clip is what keeps them inside. It must be undone by the RestoreClip below, or
        // later drawing would be cut to this rectangle.
        p->SetClipRect(VRect(x, y, w, h), true);
        p->SetLineSize(1.0);
        // Starting at -h lets the first lines reach the top left corner. With w = 20 and h = 10, d
        // takes -10, -5, 0, 5, 10 and 15, which makes six pairs of lines.
        for (int32_t d = -h; d < w; d += 5) {
            p->SetLineRGBColor(uint32_t(GetColor(21)));
            p->DrawLine(x + d, y + h, x + d + h, y);
            p->SetLineRGBColor(uint32_t(GetColor(20)));
            p->DrawLine(x + d + 1, y + h, x + d + 1 + h, y);
        }
        p->RestoreClip();
        return true;
    }
    case 31:
        Fill(p, 7, x, y, w, h);
        return true;
    // Here element 32 is just the drop box with its arrow, while in DrawClassic it is a whole
    // field with a button. Element 34 below relies on this.
    case 32: {
        // A drop box with a shadow at its bottom and right.
        Fill(p, 0, x, y, w - 1, h - 1);
        p->SetLineRGBColor(uint32_t(GetColor(10)));
        p->FrameRect(x, y, w - 1, h - 1);
        Fill(p, 10, x + 1, y + h - 1, w - 1, 1);
        Fill(p, 10, x + w - 1, y + 1, 1, h - 1);
        Arrow(p, 29, state == -96, x, y, w - 1, h - 1);
        return true;
    }
    case 34: {
        // Goes through DrawElement so that field and drop box both have this look's shape. The
        // box, h - 4 on a side, is drawn last, over the field's right end with a 2-pixel margin.
        DrawElement(p, 4, state, x, y, w, h, title, nullptr);
        int32_t side = h - 4;
        return DrawElement(p, 32, state, x + w - side - 2, y + 2, side, side, nullptr, nullptr);
    }
    case 33:
    case 35:
        return DrawClassic(p, 6, state, x, y, w, h, title, extra);
    default:
        break;
    }
    return DrawClassic(p, element, state, x, y, w, h, title, extra);
}

// ---- Platinum

int32_t VCopLookHandler::GetColor(int32_t code) const
{
    // The widest palette of the looks: the codes from 37 to 58 are answered here and in no other
    // GetColor. Drawing code that uses them depends on this handler.
    switch (code) {
    case 17: case 18: case 33: case 38: return Grey(221);
    case 19: case 37: case 49: return Grey(238);
    case 20: case 24: case 27: case 32: case 35: return Grey(255);
    case 21: case 29: case 43: case 65: return Grey(136);
    case 22: case 45: return Grey(102);
    case 23: case 42: return Grey(153);
    case 25: case 26: case 31: case 56: return 0;
    case 30: return Rgb(153, 204, 255);
    case 34: case 53: return Rgb(51, 51, 153);
    case 36: return Rgb(255, 255, 170);
    case 39: return Grey(204);
    case 40: case 60: case 62: return Grey(187);
    case 41: return Grey(170);
    case 44: return Grey(119);
    // The one gap in the shades between 102 and 68.
    case 46: return Grey(85);
    case 47: return Grey(68);
    case 48: return Grey(34);
    case 50: return Rgb(204, 204, 255);
    case 51: return Rgb(153, 153, 255);
    case 52: case 57: return Rgb(102, 102, 204);
    case 54: case 58: return Rgb(0, 0, 136);
    case 55: return Rgb(0, 0, 85);
    case 28: case 61: {
        // The highlight rule: white text on a black or white highlight, else black.
        RGBColor hilite { 0, 0, 0 };
        // The colour parts are 16 bits wide, so full white is 0xFFFF in each. The variable starts
        // as black, which means that an unanswered request gives white text.
        TbHiliteColorGet(&hilite);
        bool extreme = (hilite.red == 0 && hilite.green == 0 && hilite.blue == 0)
            || (hilite.red == 0xFFFF && hilite.green == 0xFFFF && hilite.blue == 0xFFFF);
        return extreme ? 0xFFFFFF : 0;
    }
    default: return code >= 0 && code <= 16 ? BuiltInLookColor(code) : -1;
    }
}

bool VCopLookHandler::GetFont(gdi::HDC dc, int32_t kind, VString* name, int16_t* size, bool* bold, bool* italic) const
{
    // A temporary handler is enough, since the font table is static and the call keeps no state.
    VMacLookHandler mac;
    return mac.GetFont(dc, kind, name, size, bold, italic);
}

int32_t VCopLookHandler::GetMetric(int32_t kind) const
{
    switch (kind) {
    case 1: case 2: case 3: case 5: return 16;
    case 7: return 24;
    case 8: case 9: return 22;
    case 10: return 18;
    default: return 0;
    }
}

// Overrides most elements and leaves the rest to DrawClassic. The painter is prepared before the
// switch because many cases paint directly. Parts that need the Platinum shape are drawn through
// DrawElement again.
bool VCopLookHandler::DrawElement(VPainter* p, int32_t element, int32_t state, int32_t x, int32_t y, int32_t w,
    int32_t h, const VString* title, void* extra)
{
    if (!p)
        return false;
    p->SetFillPattern(6);
    p->SetLinePattern(6);
    p->SetLineSize(1.0);
    p->SetTextMode(0);
    switch (element) {
    case 0:
        Fill(p, 38, x, y, w, h);
        return true;
    case 9:
    case 10:
        // Element 9 has an outer ring and an inner bevel; element 10 has the inner bevel alone,
        // and not even that in states 0 and -96. The inner bevel's light and dark sides swap when
        // pushed.
        Fill(p, state == 1 || state == -97 ? 43 : 38, x, y, w, h);
        if (state == -96) {
            if (element == 9)
                Bevel(p, x, y, w, h, 41, 42);
        } else if (IsPushed(state)) {
            if (element == 9)
                Bevel(p, x, y, w, h, 48, 47);
            Bevel(p, x + 1, y + 1, w - 2, h - 2, 46, 41);
        } else if (!(element == 10 && state == 0)) {
            if (element == 9)
                Bevel(p, x, y, w, h, 45, 10);
            Bevel(p, x + 1, y + 1, w - 2, h - 2, 0, 42);
        }
        return DrawClassic(p, 11, state, x, y, w, h, title, nullptr);
    case 2:
        DrawElement(p, 0, state, x, y, w, h, nullptr, nullptr);
        DrawClassic(p, 17, 0, x, y, w, h, nullptr, nullptr);
        Title(p, title, 1, state == 0 ? 25 : 29, 1, x, y, w, h);
        return true;
    case 3:
        Fill(p, state == -100 ? 30 : 0, x, y, w, h);
        FieldTitle(p, title, state, x, y, w, h);
        return true;
    case 4: {
        Fill(p, 38, x, y, w, h);
        bool enabled = state != -96;
        if (enabled)
            Bevel(p, x, y, w, h, 41, 0);
        p->SetLineRGBColor(uint32_t(GetColor(enabled ? 10 : 46)));
        p->FrameRect(x + 1, y + 1, w - 2, h - 2);
        // The frame takes the second pixel from the edge, so an inset of 2 touches it and 3 leaves
        // a line of background between. Low fields use 2 to save room for text: h = 17 leaves 13
        // rows, while h = 18 leaves 12.
        int32_t in = h > 17 ? 3 : 2;
        return DrawElement(p, 3, state, x + in, y + in, w - 2 * in, h - 2 * in, title, nullptr);
    }
    case 5:
    case 6:
    case 8: {
        Fill(p, state == -100 ? 34 : 33, x, y, w, h);
        int32_t kind = element == 5 ? 0 : 1;
        int16_t just = element == 8 ? 1 : 0;
        if (state == -96)
            Embossed(p, title, kind, just, x, y, w, h);
        else
            Title(p, title, kind, state == -100 ? 32 : 31, just, x, y, w, h);
        return true;
    }
    case 7:
        Fill(p, 33, x, y, w, h);
        p->SetLineRGBColor(uint32_t(GetColor(29)));
        p->FrameRect(x, y, w, h);
        p->SetLineRGBColor(0xFFFFFF);
        // Drawn second and one row lower, the white frame covers the sides of the grey one, so
        // grey remains along the top and bottom rows.
        p->FrameRect(x, y + 1, w, h);
        return true;
    case 14: {
        // A band 6 pixels across of two dot patterns over colour 40, framed in 46.
        bool vertical = h > w;
        int32_t bx = vertical ? x + (w - 6) / 2 : x, by = vertical ? y : y + (h - 6) / 2;
        int32_t bw = vertical ? 6 : w, bh = vertical ? h : 6;
        static const uint8_t even[8] = { 0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0 };
        static const uint8_t odd[8] = { 0, 0x55, 0, 0x55, 0, 0x55, 0, 0x55 };
        // Light dots take the even columns of one row and dark dots the odd columns of the next.
        // Swapping the patterns when y is odd keeps the light dots on even rows in a vertical
        // band, where by equals y, so that the texture does not shift with the element's position.
        const uint8_t* light = (y & 1) ? odd : even;
        const uint8_t* dark = (y & 1) ? even : odd;
        Fill(p, 40, bx, by, bw, bh);
        // The two patterns' dots, light and dark, over the band.
        for (int32_t j = 0; j < bh; ++j)
            for (int32_t i = 0; i < bw; ++i) {
                uint8_t bit = uint8_t(0x80 >> (i & 7));
                if (light[j & 7] & bit)
                    Fill(p, 0, bx + i, by + j, 1, 1);
                else if (dark[j & 7] & bit)
                    Fill(p, 44, bx + i, by + j, 1, 1);
            }
        // The frame comes last because the dots run right up to the band's edges and would
        // otherwise show through it.
        p->SetLineRGBColor(uint32_t(GetColor(46)));
        p->FrameRect(bx, by, bw, bh);
        return true;
    }
    case 16:
        Bevel(p, x, y, w, h, 0, 41);
        return true;
    case 19:
    case 20:
        if (state != -96 && state != -93) {
            Fill(p, 41, x, y, w, h);
            bool vertical = h > w;
            // Four one-pixel lines along the left or top edge shade the track so that it looks
            // sunken. States -96 and -93 get a flat fill instead.
            int32_t codes[4] = { 44, 43, 39, 40 };
            for (int i = 0; i < 4; ++i)
                if (vertical)
                    Fill(p, codes[i], x + i, y, 1, h);
                else
                    Fill(p, codes[i], x, y + i, w, 1);
        } else {
            Fill(p, 37, x, y, w, h);
        }
        return true;
    case 21:
    case 22: {
        bool held = state == -100;
        // When held, each of the three colours moves one code on: fill 51 to 52, light edge 50 to
        // 51 and dark edge 52 to 53. The outline stays the same.
        Fill(p, held ? 52 : 51, x, y, w, h);
        p->SetLineRGBColor(uint32_t(GetColor(56)));
        p->FrameRect(x, y, w, h);
        Bevel(p, x + 1, y + 1, w - 2, h - 2, held ? 51 : 50, held ? 53 : 52);
        return true;
    }
    case 23:
        p->SetLineRGBColor(uint32_t(GetColor(state == -96 || state == -93 ? 46 : 10)));
        p->FrameRect(x, y, w, h);
        return true;
    case 24:
    case 25:
        Fill(p, state == -93 ? 38 : 46, x, y, w, h);
        return true;
    case 26:
    case 27:
    case 28:
    case 29:
        // In this state nothing is painted, so what already lies in the rectangle stays visible.
        if (state == -93)
            return true;
        Fill(p, state == -100 ? 44 : 38, x, y, w, h);
        if (state != -96)
            Bevel(p, x, y, w, h, 46, 41);
        Arrow(p, element, false, x, y, w, h);
        return true;
    case 30:
        // The button is drawn one pixel larger at the top, right and bottom, so that its outer
        // ring falls outside the element on those sides. States other than -100 and -96 are passed
        // on as 0.
        DrawElement(p, 9, state == -100 ? -100 : state == -96 ? -96 : 0, x, y - 1, w + 1, h + 2, nullptr, nullptr);
        if (state == 0 || state == -100 || state == -96)
            Arrow(p, 29, state == -96, x + (state == -100 ? 1 : 0), y + (state == -100 ? 1 : 0), w, h);
        return true;
    case 31:
        Fill(p, 47, x, y, w, h);
        return true;
    case 32:
        Fill(p, 38, x + 1, y + 1, w - 2, h - 2);
        Bevel(p, x, y, w, h, 0, 41);
        Arrow(p, 29, state == -96, x, y, w, h);
        return true;
    case 33:
        return DrawClassic(p, 6, state, x, y, w - 22, h, title, extra);
    case 34:
        // The field stops 24 pixels short and the drop box takes the last 22, which leaves a
        // 2-pixel gap. With w = 120 the field covers 0 to 95 and the box 98 to 119. Element 33
        // keeps the same 22 pixels free.
        DrawElement(p, 4, state, x, y, w - 24, h, title, nullptr);
        return DrawElement(p, 32, state, x + w - 22, y, 22, h, nullptr, nullptr);
    default:
        return DrawClassic(p, element, state, x, y, w, h, title, extra);
    }
}

// ---- Windows XP

VXPLookHandler::VXPLookHandler() : VWinLookHandler(kXP), fTheme(new CXPTheme) { }

// The handler owns the theme object that its constructor made.
VXPLookHandler::~VXPLookHandler() { delete fTheme; }

bool VXPLookHandler::DrawElement(VPainter* p, int32_t element, int32_t state, int32_t x, int32_t y, int32_t w,
    int32_t h, const VString* title, void* extra)
{
    // Without an active visual theme the XP look is the Windows look; the theme
    // service does not exist on this platform.
    return VWinLookHandler::DrawElement(p, element, state, x, y, w, h, title, extra);
}

int32_t VXPLookHandler::GetMetric(int32_t kind) const
{
    // An active theme changes just kinds 6, 11 and 12. Without one they come from the Windows
    // handler, as 0, 12 and 17.
    if (CXPTheme::IsAppThemed()) {
        if (kind == 6)
            return 1;
        if (kind == 11)
            return 14;
        if (kind == 12)
            return 20;
    }
    return VWinLookHandler::GetMetric(kind);
}

// ---- The table

void InitLookHandlers()
{
    // Makes a repeated call harmless: without this test the existing handlers would be overwritten
    // and lost.
    if (LookHandlersAreMade())
        return;
    // Several looks share a class, but every slot gets an object of its own, so
    // ReleaseLookHandlers can delete slot by slot without deleting one twice.
    gLookHandlers[1] = new VMacLookHandler;
    gLookHandlers[2] = new VWinLookHandler;
    gLookHandlers[3] = new VWinLookHandler;
    gLookHandlers[4] = new VCopLookHandler;
    gLookHandlers[5] = new VCopLookHandler;
    if (VSystem::GetSystemVersion() == 7)
        gLookHandlers[6] = new VXPLookHandler;
    else
        gLookHandlers[6] = new VWinLookHandler;
    gLookHandlers[7] = new VMacLookHandler;
    gdi::HDC memory = gdi::CreateSurfaceDC(nullptr);
    gLogPixelsX = gdi::GetDeviceCaps(memory, gdi::LOGPIXELSX);
    gLogPixelsY = gdi::GetDeviceCaps(memory, gdi::LOGPIXELSY);
    gdi::DeleteDC(memory);
    // Installed last, when the table is complete, so that colour requests arriving through it find
    // a handler.
    gLookStandardColorProc = CurrentLookStandardColor;
}

void ReleaseLookHandlers()
{
    // Removed before the handlers are deleted, so that no request reaches one that is gone. The
    // test leaves in place a procedure that someone else has installed since.
    if (gLookStandardColorProc == CurrentLookStandardColor)
        gLookStandardColorProc = nullptr;
    for (VLookHandler*& h : gLookHandlers) {
        // Deleting the null slot 0 does nothing. Clearing the slots makes LookHandlersAreMade
        // false again, so InitLookHandlers can refill the table later.
        delete h;
        h = nullptr;
    }
}

bool LookHandlersAreMade() { return gLookHandlers[6] != nullptr; }

// Numbers such as 0 or 8 fall back to look 6. The result is null before InitLookHandlers and after
// ReleaseLookHandlers, and the table keeps ownership of the handler.
VLookHandler* GetLookHandler(int32_t look)
{
    if (look < 1 || look > 7)
        look = 6;
    return gLookHandlers[look];
}

VLookHandler* GetCurrentLookHandler() { return GetLookHandler(EngineGetApplicationLook()); }

int32_t GetCurrentLookColor(int32_t code)
{
    VLookHandler* h = GetCurrentLookHandler();
    // The built-in colours step in only when there is no handler at all. A -1 from the current
    // look is passed on, so callers may receive it.
    return h ? h->GetColor(code) : BuiltInLookColor(code);
}

int32_t GetScreenLogPixelsX() { return gLogPixelsX; }
int32_t GetScreenLogPixelsY() { return gLogPixelsY; }
