/*
 * Builds, draws and tracks the button strip along the left edge of an entry window.
 * AttachNavigationPalette() decides whether a form gets one, MakeNavigationPalette() picks the
 * variant for the context's mode, and Attach() then builds its controls and takes over the width
 * they need. After that, UpdatePaletteStates() compares the controls with the context and
 * invalidates the strip on a change, while DrawPalette() paints background and controls. A click
 * goes to the first enabled control it hits, which follows the mouse until release and returns its
 * action number, or 0 for none.
 */
#include "forms/entry/NavigationPalette.h"

#include "engine/database/CurrentSelections.h"
#include "forms/entry/StandardActions.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/runtime/VFormObject.h"
#include "support/drawing/PortDrawing.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"
#include "app/ProcessWindows.h"

#include "framework/graphics/VIcon.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int16_t kPageWidth = 78;
constexpr ResType kPaletteIconType = 0x6369636E; // 'cicn'

// Resource data is big-endian, so words are put together from bytes whatever the machine's own
// order.
uint16_t Big16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// A 'cicn' of the program's resources as the drawing layer's colour icon; false when
// the resource is missing or its parts do not fit it.
bool ReadColorIcon(int16_t id, ColorIcon& out)
{
    Handle h = TbResourceGet(kPaletteIconType, id);
    if (!h || !*h)
        return false;
    const auto* b = reinterpret_cast<const uint8_t*>(*h);
    const int32_t size = TbHandleGetSize(h);
    if (!IsValidColorIcon(b, size))
        return false;
    // The top bit of this word is a flag and not part of the row length: 0x8010 means 16 bytes.
    const int32_t rowBytes = Big16(b + 4) & 0x7FFF;
    const int16_t top = int16_t(Big16(b + 6)), left = int16_t(Big16(b + 8));
    const int16_t bottom = int16_t(Big16(b + 10)), right = int16_t(Big16(b + 12));
    const int32_t rows = bottom - top;
    const int32_t maskRowBytes = Big16(b + 54), iconRowBytes = Big16(b + 68);
    // The fixed part of a 'cicn' is a 50-byte pixel map, two 14-byte bitmaps and a 4-byte handle,
    // 82 bytes in all. Mask, one-bit icon, colour table and pixels follow in that order. With 32
    // rows, 4 bytes per mask and icon row and 16 colours, the table header is at 338, the entries
    // at 346 and the pixels at 474.
    int64_t at = 82;
    const int64_t maskAt = at;
    at += int64_t(maskRowBytes) * rows + int64_t(iconRowBytes) * rows;
    // Checked before the colour count is read, since that count lies in the table's 8-byte header.
    if (rows <= 0 || at + 8 > size)
        return false;
    // The table stores its entry count less one.
    const int32_t colors = Big16(b + at + 6) + 1;
    const int64_t tableAt = at + 8;
    at = tableAt + 8 * int64_t(colors);
    if (at + int64_t(rowBytes) * rows > size)
        return false;
    // The bounds are moved to start at 0, 0, keeping only the size.
    out.bounds = TbRect { 0, 0, int16_t(rows), int16_t(right - left) };
    out.depth = int16_t(Big16(b + 32));
    out.rowBytes = rowBytes;
    out.pixels.assign(b + at, b + at + int64_t(rowBytes) * rows);
    out.colors.assign(size_t(colors), RGBColor {});
    for (int32_t i = 0; i < colors; ++i) {
        const uint8_t* e = b + tableAt + 8 * i;
        const uint16_t value = Big16(e);
        // Colours are placed by the value in the entry, not by their order in the table, because
        // pixels refer to that value. Values outside the count are passed over, and slots without
        // an entry keep the default colour.
        if (value < colors)
            out.colors[value] = RGBColor { Big16(e + 2), Big16(e + 4), Big16(e + 6) };
    }
    out.maskRowBytes = maskRowBytes;
    out.mask.assign(b + maskAt, b + maskAt + int64_t(maskRowBytes) * rows);
    return true;
}

// The icon by number: the drawing layer's when it has one, else the program's 'cicn'
// (read once found); null when neither has it, and the button is drawn as a plain box.
ColorIcon* IconById(int16_t id)
{
    if (ColorIcon* icon = TheDrawingUtilityServices().ColorIconById(id))
        return icon;
    // Only icons found are kept: one asked before the program's file was open is
    // looked for again.
    static std::map<int16_t, std::unique_ptr<ColorIcon>> read;
    if (auto found = read.find(id); found != read.end())
        return found->second.get();
    auto icon = std::make_unique<ColorIcon>();
    // A failed read returns before anything is stored, which is what lets a later call try again.
    if (!ReadColorIcon(id, *icon))
        return nullptr;
    // The map owns the icon for the rest of the run, so callers may use the pointer but must not
    // delete it.
    return read.emplace(id, std::move(icon)).first->second.get();
}

void SetColor(int16_t look, bool fore)
{
    RGBColor c;
    PackedToRGB(LookColor(look), &c);
    if (fore)
        TbForeColorSet(c);
    else
        TbBackColorSet(c);
}

bool InMask(const ColorIcon& icon, TbPoint at)
{
    const int32_t x = at.h - icon.bounds.left, y = at.v - icon.bounds.top;
    if (x < 0 || y < 0 || x >= icon.bounds.right - icon.bounds.left || y >= icon.bounds.bottom - icon.bounds.top)
        return false;
    // One bit per pixel, highest bit leftmost: with 4 bytes per row, x 10 and y 3 give byte 3 * 4
    // + 1 = 13 and bit 0x80 >> 2 = 0x20.
    const size_t byte = size_t(y) * size_t(icon.maskRowBytes) + size_t(x / 8);
    return byte < icon.mask.size() && (icon.mask[byte] & (0x80 >> (x % 8))) != 0;
}

} // namespace

// ---- Picture buttons

TbRect ANvPictureButton::Frame() const
{
    int16_t w = kPaletteIconSize, h = kPaletteIconSize;
    // The size comes from the normal icon in all states, so the button does not change size when
    // pressed or disabled.
    if (const ColorIcon* icon = IconById(icon_)) {
        w = int16_t(icon->bounds.right - icon->bounds.left);
        h = int16_t(icon->bounds.bottom - icon->bounds.top);
    }
    return TbRect { top_, left_, int16_t(top_ + h), int16_t(left_ + w) };
}

// Icons come in threes: icon_ is the normal look, the next number the pressed one and the one
// after that the disabled one. The difference from icon_ therefore gives the state when a plain
// box has to be drawn.
void ANvPictureButton::DrawIcon(int16_t id) const
{
    const TbRect frame = Frame();
    if (const ColorIcon* icon = IconById(id)) {
        DrawColorIcon(frame, *icon);
        return;
    }
    // No icon: a box, filled while pressed, grey while disabled.
    const int16_t state = int16_t(id - icon_);
    TbPenState pen;
    TbPenStateGet(&pen);
    SetColor(state == 2 ? kLookShade : kLookBlack, true);
    if (state == 1)
        TbRectPaint(frame);
    else {
        TbRectErase(frame);
        TbRectFrame(frame);
    }
    TbPenStateSet(pen);
}

void ANvPictureButton::Draw() { DrawIcon(int16_t(enabled_ ? icon_ : icon_ + 2)); }

bool ANvPictureButton::HitTest(TbPoint point)
{
    // Action 0 marks a picture that is only shown and takes no clicks.
    if (action_ == 0)
        return false;
    const TbRect frame = Frame();
    if (!TbPointInRect(point, frame))
        return false;
    // The point is shifted from the frame into the icon's own coordinates, so clicks on the
    // transparent parts around the picture miss. Without an icon the whole box counts.
    if (const ColorIcon* icon = IconById(icon_))
        return InMask(*icon, TbPoint { int16_t(point.v - frame.top + icon->bounds.top),
                                       int16_t(point.h - frame.left + icon->bounds.left) });
    return true;
}

int16_t ANvPictureButton::Track(const TbEventRecord& event)
{
    TbPoint at = event.where;
    bool inside = HitTest(at);
    if (inside)
        DrawIcon(int16_t(icon_ + 1));
    // Without a button held the press counts as released where it began; bounded, so
    // that a lost release cannot hold the program.
    for (int32_t round = 0; round < 100000 && TbButtonStillDown(); ++round) {
        TbMouseGetLocal(&at);
        const bool now = HitTest(at);
        // Redrawn only when the mouse crosses the edge, which avoids flicker while the button is
        // held.
        if (now != inside)
            DrawIcon(int16_t(now ? icon_ + 1 : icon_));
        inside = now;
    }
    if (!inside)
        return 0;
    // Still drawn as pressed at this point; a release outside needs no redraw, as leaving has
    // already restored the normal look.
    DrawIcon(icon_);
    return action_;
}

bool ANvPictureButton::UpdateState(saisierec& context)
{
    // Only actions 2 to 9 follow the context's state table; buttons with action 0 or 1 keep the
    // state they were built with.
    if (action_ < 2 || action_ > 9)
        return false;
    uint8_t states[34];
    ComputeActionStates(context, states);
    // Reduced to 0 or 1 so that the comparison with enabled_ sees only real changes, not different
    // nonzero values.
    const uint8_t now = states[action_] != 0 ? 1 : 0;
    if (now == enabled_)
        return false;
    enabled_ = now;
    return true;
}

// ---- Text buttons

namespace {

std::string ListText(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    TbStringListGetItem(text, list, item);
    // The first byte of the Pascal string is its length; titles are cut at 63 bytes.
    return std::string(reinterpret_cast<const char*>(text + 1), std::min<uint8_t>(text[0], 63));
}

// Measures in the current port's font and size, so these must be set beforehand, as Attach() does.
// The text style is put back afterwards.
int16_t BoldWidth(const std::string& text)
{
    TbPort* port = nullptr;
    TbPortGetCurrent(&port);
    const uint8_t face = port ? port->textFace : 0;
    TbTextSetStyle(1);
    const int16_t width = TbTextMeasureBytes(text.data(), 0, int16_t(text.size()));
    TbTextSetStyle(face);
    return width;
}

}  // namespace

int16_t TextWidthOf(int16_t list, int16_t item) { return int16_t(BoldWidth(ListText(list, item)) + 20); }

ANvButton::ANvButton(ANavigator* owner, int16_t left, int16_t top, int16_t width, int16_t height, uint8_t action,
                     int16_t list, int16_t item)
    : ANavigatorControl(owner, left, top), width_(width), height_(height), action_(action),
      title_(ListText(list, item))
{
    if (width_ == 0) {
        // Width 0 asks for a width from the title, at least 80: a text of 69 gives 80, 70 also
        // gives 80, and 90 gives 100.
        const int16_t text = BoldWidth(title_);
        width_ = text < 70 ? int16_t(80) : int16_t(text + 10);
    }
}

TbRect ANvButton::Frame() const
{
    // left_ and top_ count from the palette's corner, so the frame is worked out anew from the
    // window's current area.
    const TbRect area = owner_->Area();
    return TbRect { int16_t(area.top + top_), int16_t(area.left + left_), int16_t(area.top + top_ + height_),
                    int16_t(area.left + left_ + width_) };
}

void ANvButton::DrawPressed(bool pressed) const
{
    const TbRect frame = Frame();
    SetColor(pressed ? kLookBlack : kLookWhite, false);
    TbRoundRectErase(frame, 8, 8);
    SetColor(kLookBlack, true);
    TbRoundRectFrame(frame, 8, 8);
    // The pressed look is a black fill, so the title must turn white before it is drawn; black is
    // set again at the end for whatever is drawn next.
    if (pressed)
        TbRoundRectPaint(frame, 8, 8);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t text = BoldWidth(title_);
    TbPort* port = nullptr;
    TbPortGetCurrent(&port);
    const uint8_t face = port ? port->textFace : 0;
    TbTextSetStyle(1);
    if (pressed)
        SetColor(kLookWhite, true);
    // Centres the title both ways: in a frame from 10 to 110, a text 60 wide starts at 30. With
    // top 10, bottom 30, ascent 12 and descent 3 the baseline is (40 + 9) / 2 = 24.
    TbPenSetLocation(int16_t((frame.left + frame.right - text) / 2),
                     int16_t((frame.top + frame.bottom + info.ascent - info.descent) / 2));
    TbTextDrawBytes(title_.data(), 0, int16_t(title_.size()));
    TbTextSetStyle(face);
    SetColor(kLookBlack, true);
}

void ANvButton::Draw() { DrawPressed(false); }

bool ANvButton::HitTest(TbPoint point) { return action_ != 0 && TbPointInRect(point, Frame()); }

int16_t ANvButton::Track(const TbEventRecord& event)
{
    TbPoint at = event.where;
    bool inside = HitTest(at);
    if (inside)
        DrawPressed(true);
    // Bounded, so that a lost release cannot hold the program.
    for (int32_t round = 0; round < 100000 && TbButtonStillDown(); ++round) {
        TbMouseGetLocal(&at);
        const bool now = HitTest(at);
        // Follows the picture button's rule: the look changes only on crossing the edge, and the
        // release point decides whether the action counts.
        if (now != inside)
            DrawPressed(now);
        inside = now;
    }
    if (!inside)
        return 0;
    DrawPressed(false);
    return action_;
}

// ---- Record numbers

int32_t ANvRecordNumber::Shown(saisierec& context) const
{
    if (context.withoutRecord_)
        return -42;
    const TableSelection* selection = SelectionOf(int16_t(context.entryTable_));
    // One class serves both numbers: with position_ set it shows the place in the selection,
    // otherwise the number of records selected.
    if (!position_)
        return selection ? selection->count : 0;
    if (context.recordNumber_ == kEntryNewRecord || context.recordNumber_ < 0)
        return kEntryNewRecord;
    // Positions in the selection start at 0 and are shown from 1, so position 4 reads 5. Without a
    // selection the result is 0.
    return selection ? selection->position + 1 : 0;
}

void ANvRecordNumber::Draw()
{
    saisierec* context = owner_->Context();
    if (!context || context->withoutRecord_)
        return;
    const int32_t shown = Shown(*context);
    // Noted before the new-record exit below, so that UpdateState() does not go on reporting a
    // change for a number that is deliberately left blank.
    lastDrawn_ = shown;
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    // top_ is the lower edge of the text. With top_ 122, ascent 12 and descent 3, the area from
    // 105 to 123 is erased and the baseline lies at 119.
    const TbRect clip { int16_t(top_ - (info.ascent + info.descent + 2)), int16_t(left_ - 1), int16_t(top_ + 1),
                        int16_t(left_ + width_) };
    TbRectErase(clip);
    if (shown == kEntryNewRecord)
        return;
    const std::string text = std::to_string(shown);
    SetColor(kLookBlack, true);
    TbPenSetLocation(left_, int16_t(top_ - info.descent));
    TbTextDrawBytes(text.data(), 0, int16_t(text.size()));
}

bool ANvRecordNumber::UpdateState(saisierec& context)
{
    // Only the position asks for a redraw; the count is refreshed whenever the palette is drawn.
    return position_ && Shown(context) != lastDrawn_;
}

// ---- The palette

ANavigator::~ANavigator() = default;

void ANavigator::Attach(saisierec* context)
{
    // Set before the controls are built, because Area() finds the window through the context.
    context_ = context;
    TbPort* port = nullptr;
    TbPortGetCurrent(&port);
    const int16_t font = port ? port->textFont : 0, size = port ? port->textSize : 0;
    const uint8_t face = port ? port->textFace : 0;
    // Titles are measured while the controls are built, so the font must be set before
    // BuildControls() and the caller's font put back after it.
    TbTextSetFont(0);
    TbTextSetSize(12);
    TbTextSetStyle(0);
    width_ = BuildControls();
    TbTextSetFont(font);
    TbTextSetSize(size);
    TbTextSetStyle(face);
    // Sets the first enabled states without invalidating anything, as nothing has been drawn yet.
    UpdatePaletteStates(false);
}

int16_t ANavigator::Height() const
{
    int16_t bottom = 0;
    for (const auto& control : controls_)
        bottom = std::max(bottom, control->Bottom());
    return controls_.empty() ? int16_t(0) : int16_t(bottom + 8);
}

TbRect ANavigator::Area() const
{
    TbWindow* window = context_ ? context_->EntryWindow() : nullptr;
    // Without a window the area has no height but keeps its width.
    if (!window)
        return TbRect { 0, 0, 0, int16_t(width_) };
    const TbRect& p = window->port.portRect;
    return TbRect { p.top, p.left, p.bottom, int16_t(p.left + width_) };
}

void ANavigator::DrawBackground()
{
    const TbRect area = Area();
    SetColor(kLookLight, false);
    TbRectErase(area);
    SetColor(kLookDark, true);
    // The dividing line takes the last pixel column inside the strip: at width 78 and left 0 it is
    // x 77.
    TbPenSetLocation(int16_t(area.left + width_ - 1), area.top);
    TbLineDrawToPoint(int16_t(area.left + width_ - 1), area.bottom);
}

void ANavigator::DrawPalette()
{
    TbWindow* window = context_ ? context_->EntryWindow() : nullptr;
    if (!window || width_ <= 0)
        return;
    PortSetter port(&window->port);
    SavedColors colors;
    SaveColorsForDrawing(&colors);
    TbRgnHandle clip = TbRegionNew();
    TbClipGetRegion(clip);
    // Keeps the controls and an oversized background picture from painting over the form beside
    // the palette. The old clip and colours are restored before the port is left.
    TbClipSetRect(Area());
    DrawBackground();
    // Set after the background, so that controls which erase their own area do so in white.
    SetColor(kLookWhite, false);
    for (const auto& control : controls_)
        control->Draw();
    TbClipSetRegion(clip);
    TbRegionDispose(clip);
    RestoreColorsForDrawing(colors);
}

bool ANavigator::UpdatePaletteStates(bool redraw)
{
    if (!context_)
        return false;
    bool changed = false;
    // The call stands left of the || on purpose: the other way round, the first change would stop
    // the remaining controls from being updated.
    for (const auto& control : controls_)
        changed = control->UpdateState(*context_) || changed;
    if (redraw && changed)
        if (TbWindow* window = context_->EntryWindow()) {
            PortSetter port(&window->port);
            InvalidateWindowRect(window, Area());
        }
    return changed;
}

// Tracking draws in the current port and compares event.where with port coordinates, so the caller
// must have set the window's port and converted the point. A release outside the control gives 0,
// the same as a miss.
int16_t ANavigator::ClickInPalette(const TbEventRecord& event)
{
    for (const auto& control : controls_)
        if (control->Enabled() && control->HitTest(event.where))
            return control->Track(event);
    return 0;
}

int16_t ANv_Page::BuildControls()
{
    struct Button {
        int16_t left, top;
        uint8_t action;
        int16_t icon;
    };
    // Each row gives left, top, action and the number of the normal icon. Icon numbers are 3 apart
    // because the pressed and disabled looks follow each one; the row with action 0 is a picture
    // without a click.
    static const Button kArrows[] = { { 3, 3, 3, 686 }, { 54, 82, 4, 689 }, { 38, 21, 6, 665 }, { 22, 33, 0, 692 },
                                      { 13, 56, 5, 668 } };
    static const Button kLower[] = { { 38, 151, 8, 671 }, { 11, 151, 9, 674 }, { 24, 200, 2, 683 },
                                     { 24, 235, 1, 680 }, { 24, 272, 7, 677 } };
    for (const Button& b : kArrows)
        AddControl(new ANvPictureButton(this, b.left, b.top, b.action, b.icon));
    // Position above, record count below it.
    AddControl(new ANvRecordNumber(this, 32, 122, true));
    AddControl(new ANvRecordNumber(this, 32, 134, false));
    for (const Button& b : kLower)
        AddControl(new ANvPictureButton(this, b.left, b.top, b.action, b.icon));
    return kPageWidth;
}

void ANv_Page::DrawBackground()
{
    const TbRect area = Area();
    SetColor(kLookLight, false);
    TbRectErase(area);
    // A picture begins with a 2-byte size and an 8-byte frame, so anything under 10 bytes has no
    // frame to read.
    if (Handle picture = TbResourceGet("PICT"_os, kPageBackgroundPicture); picture && *picture &&
        TbHandleGetSize(picture) >= 10) {
        const TbRect own = PictureFrameOf(picture);
        const int16_t h = int16_t(own.bottom - own.top), w = int16_t(own.right - own.left);
        // Drawn at its own size, one pixel up and left, so its outermost top and left pixels fall
        // outside the clipped area.
        const TbRect frame { int16_t(area.top - 1), int16_t(area.left - 1), int16_t(area.top - 1 + h),
                             int16_t(area.left - 1 + w) };
        TbPictureDraw(picture, frame);
    }
    // Drawn after the picture, which would otherwise cover it.
    SetColor(kLookDark, true);
    TbPenSetLocation(int16_t(area.left + width_ - 1), area.top);
    TbLineDrawToPoint(int16_t(area.left + width_ - 1), area.bottom);
}

int16_t ANv_Search::BuildControls()
{
    // Both buttons take the width of the longer title. A text 60 wide gives w 80, buttons of 120
    // and a palette of 140, which leaves 10 pixels on either side.
    const int16_t w = std::max<int16_t>(TextWidthOf(kSearchButtonsList, 1), TextWidthOf(kSearchCancelList, 2));
    AddControl(new ANvButton(this, 10, 10, int16_t(w + 40), 20, 2, kSearchButtonsList, 1));
    AddControl(new ANvButton(this, 10, 40, int16_t(w + 40), 20, 1, kSearchCancelList, 2));
    return int16_t(w + 60);
}

int16_t ANv_Dialog::BuildControls()
{
    // Same layout and actions as the search palette, with both titles from one string list.
    const int16_t w = std::max<int16_t>(TextWidthOf(kDialogButtonsList, 1), TextWidthOf(kDialogButtonsList, 2));
    AddControl(new ANvButton(this, 10, 10, int16_t(w + 40), 20, 2, kDialogButtonsList, 1));
    AddControl(new ANvButton(this, 10, 40, int16_t(w + 40), 20, 1, kDialogButtonsList, 2));
    return int16_t(w + 60);
}

int16_t ANv_List::BuildControls()
{
    // A single button, with the same margins as the two-button palettes.
    const int16_t w = TextWidthOf(kListButtonList, kListButtonItem);
    AddControl(new ANvButton(this, 10, 10, int16_t(w + 40), 20, 2, kListButtonList, kListButtonItem));
    return int16_t(w + 60);
}

void ANvLine::Draw()
{
    // Both ends count from the palette's corner, so the line moves with the area.
    const TbRect area = owner_->Area();
    SetColor(kLookDark, true);
    TbPenSetLocation(int16_t(area.left + left_), int16_t(area.top + top_));
    TbLineDrawToPoint(int16_t(area.left + toLeft_), int16_t(area.top + toTop_));
}

ANavigator* MakeNavigationPalette(saisierec& context)
{
    ANavigator* palette = nullptr;
    // The order decides when several modes hold: list mode goes before a dialog, and a dialog
    // before a query. The palette is handed to the caller, and nothing here keeps it.
    if (context.ListMode())
        palette = new ANv_List;
    else if (context.GetDialog())
        palette = new ANv_Dialog;
    else if (context.queryMode_)
        palette = new ANv_Search;
    else
        palette = new ANv_Page;
    // Attach measures the controls in the system font, 12 points, plain.
    std::optional<PortSetter> port;
    // The port is held in an optional outside this block so that it stays set until Attach() has
    // finished measuring. Without a window the current port is used.
    if (TbWindow* window = context.EntryWindow())
        port.emplace(&window->port);
    palette->Attach(&context);
    return palette;
}

void AttachNavigationPalette(saisierec& context)
{
    // An existing palette is kept, so repeated calls do no harm. List mode and dialogs leave here,
    // so their palettes come only from calling MakeNavigationPalette() directly.
    if (context.navigationPalette_ || context.ListMode() || (context.noMandatoryCheck_ && !context.queryMode_) ||
        context.GetDialog())
        return;
    // A single object of the kinds or subtypes tested below leaves the form without a palette, so
    // the whole form is searched before one is made.
    for (VFormObject* object : context.Objects()) {
        const uint8_t kind = object->Kind();
        if (kind == 11 || kind == 22)
            return;
        if (kind != formrec::kKindActive)
            continue;
        switch (formrec::Byte(object->Record(), formrec::kActiveSubtypeOffset)) {
        case 2: case 7: case 8: case 18: case 27: case 28: return;
        default: break;
        }
    }
    context.navigationPalette_ = MakeNavigationPalette(context);
}

ANavigator* NavigationPaletteOf(const saisierec& context)
{
    // Gives null both when no palette is attached and when the attached object is of another type.
    return dynamic_cast<ANavigator*>(context.navigationPalette_);
}
