// Variables in the form editor: each control drawn as its kind shows it (buttons,
// check boxes, radio buttons, pop-ups, array areas, ranges, bevel and picture buttons,
// plug-in areas), titled with the label the editor's display mode asks for; and the
// editor's side of a plug-in area, which keeps its placeholder until a plug-in answers.
#include "design/formobjects/VarObject.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/ObjectPainting.h"
#include "forms/appearance/VIObj.h"
#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/graphics/VShape.h"
#include "support/drawing/ObjectColors.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const uint32_t kBlack = gdi::RGB(0, 0, 0);
const uint32_t kWhite = gdi::RGB(255, 255, 255);
const uint32_t kGray = gdi::RGB(0x80, 0x80, 0x80);
const uint32_t kLight = gdi::RGB(0xDD, 0xDD, 0xDD);
constexpr uint8_t kGrayPattern[8] = { 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55 };
constexpr uint8_t kSolid[8] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
// The width of the scroll bar an array area shows at its right.
constexpr int32_t kBarWidth = 15;

struct Box {
    int32_t l, t, w, h;
    int32_t r() const { return l + w - 1; }
    int32_t b() const { return t + h - 1; }
};

void Frame(VPainter& p, const Box& b, uint32_t rgb)
{
    objpaint::Segment(p, b.l, b.t, b.r(), b.t, rgb);
    objpaint::Segment(p, b.l, b.b(), b.r(), b.b(), rgb);
    objpaint::Segment(p, b.l, b.t, b.l, b.b(), rgb);
    objpaint::Segment(p, b.r(), b.t, b.r(), b.b(), rgb);
}

void Fill(VPainter& p, const Box& b, uint32_t rgb)
{
    if (b.w > 0 && b.h > 0)
        objpaint::Segment(p, b.l, b.t, b.r(), b.b(), rgb);
}

Box Inset(const Box& b, int32_t d) { return Box { b.l + d, b.t + d, b.w - 2 * d, b.h - 2 * d }; }

// A raised (or pressed) bevel: light edges top and left, dark bottom and right.
void Bevel(VPainter& p, const Box& b, bool raised)
{
    const uint32_t lit = raised ? kWhite : kGray, dark = raised ? kGray : kWhite;
    Fill(p, b, kLight);
    Frame(p, b, kBlack);
    const Box in = Inset(b, 1);
    objpaint::Segment(p, in.l, in.t, in.r(), in.t, lit);
    objpaint::Segment(p, in.l, in.t, in.l, in.b(), lit);
    objpaint::Segment(p, in.l, in.b(), in.r(), in.b(), dark);
    objpaint::Segment(p, in.r(), in.t, in.r(), in.b(), dark);
}

// The pop-up's triangle, pointing down, its top row `width` pixels wide.
void Triangle(VPainter& p, int32_t cx, int32_t top, int32_t width)
{
    for (int32_t row = 0; row * 2 < width; ++row)
        objpaint::Segment(p, cx - width / 2 + row, top + row, cx + (width - 1) / 2 - row, top + row, kBlack);
}

// The title in the box, clipped to it; h 0 left, 1 centred.
void Title(VPainter& p, const VarObject& o, const std::string& text, const Box& box, int16_t h)
{
    if (text.empty() || box.w <= 0 || box.h <= 0)
        return;
    p.SaveClip(false);
    p.SetClipRect(VRect(box.l, box.t, box.w, box.h), true);
    int16_t font = 1, size = 9, style = 0;
    o.ShownFont(&font, &size, &style);
    objpaint::UseFont(p, font, size, style);
    p.SetTextRGBColor(objpaint::ColorRGB(o.fForeColor, false));
    VStr<300> s;
    s.AppendEncodedBytes(text.data(), int32_t(text.size()), kCharSetMac);
    const int16_t mode = p.SetTextMode(1);
    p.DrawTextInBox(s, h, 1, VRect(box.l, box.t, box.w, box.h), true);
    p.SetTextMode(mode);
    p.RestoreClip();
    p.SetTextRGB(0, 0, 0);
}

// A picture of the program's resources drawn at its own size centred in the box (false
// when there is no such picture).
bool CentredPicture(VPainter& p, int16_t id, const Box& box)
{
    Handle h = TbPictureLoad(id);
    const int32_t size = h && *h ? TbHandleGetSize(h) : 0;
    if (size <= 10)
        return false;
    VPicture picture(*h, size, kImagePict);
    picture.x = box.l;
    picture.y = box.t;
    picture.width = box.w;
    picture.height = box.h;
    picture.displayMode = 2;
    p.SaveClip(false);
    p.SetClipRect(VRect(box.l, box.t, box.w, box.h), true);
    p.DrawPicture(picture, 1.0);
    p.RestoreClip();
    return true;
}

std::string Item(const VarObject& o, int n)
{
    uint8_t text[256] = { 0 };
    o.GetPropertyItem(text, n);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// A picture reference item (":number"): its number, 0 for none.
int16_t PictureNumberOf(const std::string& item)
{
    if (item.size() < 2 || item[0] != ':')
        return 0;
    return int16_t(std::atoi(item.c_str() + 1));
}

} // namespace

std::string VarObject::GetLabelText() const
{
    const int32_t mode = fEditor ? fEditor->displayItemMode : 0;
    if (mode == 2) {
        uint8_t name[64] = { 0 };
        GetVariableName(name);
        return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    const int16_t k = GetClassKind();
    // The bevel kinds keep their title as the first of their parameters.
    std::string text = k == 15 || k == 21 || k == 23 ? Item(*this, 1) : DisplayFormat();
    if (mode == 1 && !text.empty()) {
        uint8_t s[256];
        s[0] = uint8_t(std::min<size_t>(text.size(), 255));
        std::memcpy(s + 1, text.data(), s[0]);
        if (s[0] > 1 && s[1] == ':')
            ResolveIndexedStringRef(s);
        text.assign(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    return text;
}

void VarObject::Draw(VPainter& painter, int16_t dh, int16_t dv)
{
    // A list box's column and header parts are drawn by its view; the editor outlines
    // them.
    if (IsGridSubObject()) {
        LayoutObject::Draw(painter, dh, dv);
        return;
    }
    const Box b { fBounds.left + dh, fBounds.top + dv, int32_t(fBounds.right) - fBounds.left,
        int32_t(fBounds.bottom) - fBounds.top };
    if (b.w <= 0 || b.h <= 0)
        return;
    const std::string label = GetLabelText();
    if (DrawThroughLook(painter, label, TbRect { int16_t(b.t), int16_t(b.l), int16_t(b.t + b.h), int16_t(b.l + b.w) }))
        return;
    const int32_t mark = std::min<int32_t>(12, std::min(b.w, b.h));
    const int32_t markTop = b.t + (b.h - mark) / 2;
    switch (fSubKind) {
    case 2:
    case 28: {
        // A push button; the default button has its ring around a button 6 pixels smaller.
        Box button = b;
        if (fSubKind == 28) {
            Frame(painter, b, kBlack);
            Frame(painter, Inset(b, 1), kBlack);
            button = Inset(b, 3);
        }
        if (button.w <= 0 || button.h <= 0)
            break;
        painter.SetFillRGBColor(kLight);
        painter.SetLineRGBColor(kBlack);
        painter.SetLineSize(1);
        painter.FillAndFrameRoundRect(VRoundRect(button.l, button.t, button.w, button.h, 8, 8));
        Title(painter, *this, label, Inset(button, 2), 1);
        break;
    }
    case 4:
    case 19: {
        // Check boxes: the box at the left, the title after it.
        if (fSubKind == 19) {
            Bevel(painter, b, true);
            Title(painter, *this, label, Inset(b, 3), 1);
            break;
        }
        const Box box { b.l, markTop, mark, mark };
        Fill(painter, Inset(box, 1), kWhite);
        Frame(painter, box, kBlack);
        Title(painter, *this, label, Box { b.l + mark + 4, b.t, b.w - mark - 4, b.h }, 0);
        break;
    }
    case 3:
    case 9:
    case 20: {
        if (fSubKind == 20) {
            Bevel(painter, b, true);
            Title(painter, *this, label, Inset(b, 3), 1);
            break;
        }
        if (fSubKind == 9) {
            // The patterned-frame radio button: a one-pixel grey frame round its title.
            Frame(painter, b, kGray);
            Title(painter, *this, label, Inset(b, 2), 1);
            break;
        }
        painter.SetFillRGBColor(kWhite);
        painter.SetLineRGBColor(kBlack);
        painter.SetLineSize(1);
        painter.FillAndFrameOval(VOval(b.l, markTop, mark, mark));
        Title(painter, *this, label, Box { b.l + mark + 4, b.t, b.w - mark - 4, b.h }, 0);
        break;
    }
    case 5:
    case 21:
    case 24:
    case 25:
    case 26: {
        // Pop-up and drop-down lists, combo boxes: a framed field with the triangle.
        Fill(painter, b, kWhite);
        Frame(painter, b, kBlack);
        const int32_t arrow = std::min<int32_t>(16, b.w / 2);
        if (arrow >= 6) {
            if (fSubKind == 25)
                objpaint::Segment(painter, b.r() - arrow, b.t, b.r() - arrow, b.b(), kBlack);
            Triangle(painter, b.r() - arrow / 2, b.t + (b.h - 4) / 2, 8);
        }
        Title(painter, *this, label, Box { b.l + 3, b.t + 1, b.w - arrow - 5, b.h - 2 }, 0);
        break;
    }
    case 6:
    case 23: {
        // Array areas and hierarchical lists: the variable's name at the top left and,
        // unless it is hidden, the scroll bar at the right.
        Fill(painter, b, kWhite);
        Frame(painter, b, kBlack);
        uint8_t name[64] = { 0 };
        GetVariableName(name);
        const std::string n(reinterpret_cast<const char*>(name + 1), name[0]);
        const int32_t bar = fHideScrollBar ? 0 : std::min<int32_t>(kBarWidth, b.w / 2);
        const int32_t line = std::max<int32_t>(fLineHeight, 12);
        Title(painter, *this, n, Box { b.l + 2, b.t + 1, b.w - bar - 3, std::min(line, b.h - 2) }, 0);
        if (bar > 2) {
            const Box track { b.r() - bar + 1, b.t, bar, b.h };
            Fill(painter, Inset(track, 1), kLight);
            Frame(painter, track, kBlack);
        }
        break;
    }
    case 7:
    case 8: {
        // Patterned-frame buttons: a two-pixel patterned frame, or one grey pixel.
        if (fSubKind == 7)
            objpaint::FramePen(painter, TbRect { int16_t(b.t), int16_t(b.l), int16_t(b.t + b.h), int16_t(b.l + b.w) },
                2, 2, kGrayPattern, kBlack, kWhite);
        else
            Frame(painter, b, kGray);
        Title(painter, *this, label, Inset(b, 3), 1);
        break;
    }
    case 10:
        Fill(painter, b, kWhite);
        CentredPicture(painter, 6001, b);
        Frame(painter, b, kGray);
        break;
    case 11:
        DrawPluginArea(painter, TbRect { int16_t(b.t), int16_t(b.l), int16_t(b.t + b.h), int16_t(b.l + b.w) });
        break;
    case 12:
    case 13:
    case 14: {
        // Ranges: a groove along the longer side and the thumb at the value's place
        // between the minimum (item 1) and the maximum (item 2); item 3 is the value.
        const bool wide = b.w >= b.h;
        const int32_t lo = GetPropertyItemNumber(1), hi = GetPropertyItemNumber(2), at = GetPropertyItemNumber(3);
        double f = hi > lo ? double(std::clamp(at, lo, hi) - lo) / double(hi - lo) : 0.0;
        const int32_t thumb = std::min<int32_t>(10, wide ? b.w : b.h);
        if (wide) {
            const int32_t mid = b.t + b.h / 2;
            Frame(painter, Box { b.l, mid - 2, b.w, 4 }, kGray);
            const int32_t x = b.l + int32_t(f * (b.w - thumb));
            Bevel(painter, Box { x, b.t, thumb, b.h }, true);
        } else {
            const int32_t mid = b.l + b.w / 2;
            Frame(painter, Box { mid - 2, b.t, 4, b.h }, kGray);
            const int32_t y = b.b() - thumb + 1 - int32_t(f * (b.h - thumb));
            Bevel(painter, Box { b.l, y, b.w, thumb }, true);
        }
        break;
    }
    case 18:
        Bevel(painter, b, true);
        Title(painter, *this, label, Inset(b, 3), 1);
        break;
    case 17:
    case 27: {
        // Picture buttons and picture pop-ups show the picture their third item names.
        Fill(painter, b, kWhite);
        const int16_t picture = PictureNumberOf(Item(*this, 3));
        if (picture == 0 || !CentredPicture(painter, picture, Inset(b, 1)))
            Title(painter, *this, label, Inset(b, 2), 1);
        Frame(painter, b, kBlack);
        if (fSubKind == 17 && b.w >= 12)
            Triangle(painter, b.r() - 5, b.b() - 5, 6);
        break;
    }
    default: {
        // An entry area with its label.
        if (!fTransparent)
            Fill(painter, b, kWhite);
        Frame(painter, b, kGray);
        Title(painter, *this, label, Box { b.l + 2, b.t + 1, b.w - 4, b.h - 2 }, 0);
        break;
    }
    }
    painter.SetFillPatternBits(kSolid);
    painter.SetLineRGB(0, 0, 0);
}

bool VarObject::DrawThroughLook(VPainter& painter, const std::string& label, const TbRect& rect)
{
    // Buttons, radio buttons, check boxes, pop-up lists and plain entry areas are the
    // look's own controls; the other kinds keep the editor's drawing of their parts.
    TbRect at = rect;
    switch (fSubKind) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 21: case 26: break;
    case 28:
        // The default button's ring stays the editor's; the button sits inside it.
        at = TbRect { int16_t(rect.top + 3), int16_t(rect.left + 3), int16_t(rect.bottom - 3), int16_t(rect.right - 3) };
        if (at.right <= at.left || at.bottom <= at.top)
            return false;
        break;
    default: return false;
    }
    appearance::VIObj control;
    const uint8_t kind = fSubKind == 28 ? uint8_t(2) : uint8_t(fSubKind);
    control.SetKind(kind, true);
    const int16_t drawingClass = fSubKind == 0 || fSubKind == 1 ? int16_t(appearance::kClassBordered)
        : fSubKind == 5 || fSubKind == 21 || fSubKind == 26 ? int16_t(appearance::kClassComboBox)
                                                             : control.Record().drawingClass;
    if (!PrepareLookObject(control, uint8_t(drawingClass), at))
        return false;
    if (fSubKind == 0 || fSubKind == 1) {
        // An entry area: the look's frame of the object's appearance (none: the plain
        // field frame), the label drawn by the editor inside it.
        if (fAppearance == 0)
            return false;
    } else {
        uint8_t title[256] = { uint8_t(std::min<size_t>(label.size(), 255)) };
        std::memcpy(title + 1, label.data(), title[0]);
        control.SetTitle(title);
    }
    int16_t font = 1, size = 9, style = 0;
    ShownFont(&font, &size, &style);
    control.SetFont(font, size, int16_t(style & 0x7F));
    if (fSubKind == 28) {
        Frame(painter, Box { rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top }, kBlack);
        Frame(painter, Box { rect.left + 1, rect.top + 1, rect.right - rect.left - 2, rect.bottom - rect.top - 2 }, kBlack);
    }
    if (!objpaint::DrawLookObject(painter, control))
        return false;
    if (fSubKind == 0 || fSubKind == 1)
        Title(painter, *this, label, Box { rect.left + 2, rect.top + 1, rect.right - rect.left - 4,
            rect.bottom - rect.top - 2 }, 0);
    return true;
}

// ---- Plug-in areas

void VarObject::PreparePluginArea()
{
    if (fSubKind != 11 || fPluginAreaPrepared)
        return;
    // The area's record waits for the plug-in that the display format names; with no
    // plug-in to announce it to, it is only marked as set up.
    fPluginAreaPrepared = 1;
}

void VarObject::DrawPluginArea(VPainter& painter, const TbRect& rect)
{
    PreparePluginArea();
    const Box b { rect.left, rect.top, int32_t(rect.right) - rect.left, int32_t(rect.bottom) - rect.top };
    if (b.w <= 0 || b.h <= 0)
        return;
    // No plug-in has drawn the area: it is erased and shows the placeholder.
    Fill(painter, b, kWhite);
    if (!CentredPicture(painter, 6015, b))
        Frame(painter, b, kGray);
}

bool VarObject::EditPluginSettings()
{
    // Accepted only when a plug-in echoes the message; none does here.
    return false;
}

bool VarObject::PluginHasSettings() const { return false; }

void VarObject::ReleasePluginArea() { fPluginAreaPrepared = 0; }
