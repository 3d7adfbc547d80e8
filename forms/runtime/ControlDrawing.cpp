// The drawing of fields and active objects when they are not being entered.
#include "forms/runtime/ControlDrawing.h"
#include "toolbox/TextEditStyled.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/ListItemReference.h"
#include "forms/runtime/MovablePictures.h"
#include "forms/runtime/PictureDrawing.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/windows/TextReferences.h"
#include "forms/runtime/TextBox.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/services/AppearanceServices.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/core/VValue.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/DisplayFormats.h"
#include "language/runtime/LanguageProcess.h"
#include "framework/formats/NumberTexts.h"
#include "framework/text/IndexedStrings.h"
#include "host/SystemColors.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/Variables.h"
#include "support/drawing/ObjectColors.h"
#include "support/windows/SystemText.h"
#include "toolbox/Controls.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace formrec;

namespace {

// The object's editor, unless a list draws the object on a line other than the one
// being entered (the editor belongs to that one).
TbTextEdit* OwnEditor(VFormObject_Control& o)
{
    // Without a context there is no list to ask about, so the object's own editor is returned. A
    // null result sends the drawing code to the branch that shows the stored value instead of the
    // text being edited.
    return o.Context() && o.Context()->DrawingAnotherLine() ? nullptr : o.ClassicEditor();
}

// A 16-bit field of a parameter text as the looks read theirs: every digit counts, each
// '-' flips the sign, and the sum saturates.
int16_t ParseNumberField16(const uint8_t* text, int32_t length)
{
    // The sum is 64 bits wide and capped at 2^40 after each digit, so the next multiplication by
    // ten cannot overflow. Other characters are skipped: "-12" gives -12, "1a2" gives 12, "--5"
    // gives 5, and "70000" ends at 32767 through the final clamp.
    int64_t sum = 0;
    bool negative = false;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == '-')
            negative = !negative;
        else if (text[i] >= '0' && text[i] <= '9')
            sum = std::min<int64_t>(sum * 10 + (text[i] - '0'), int64_t(1) << 40);
    }
    return int16_t(std::clamp<int64_t>(negative ? -sum : sum, -32768, 32767));
}

int16_t ScrollBarWidth() { return int16_t(gdi::GetSystemMetrics(gdi::SM_CXVSCROLL)); }

bool IsButton(const VFormObject* o)
{
    // Null is accepted because the focused object passed in may be absent. The kind is checked
    // before the subtype byte is read, since that offset belongs to the record of an active
    // object.
    if (!o || o->Kind() != kKindActive)
        return false;
    const uint8_t s = Byte(o->Record(), kActiveSubtypeOffset);
    return s == kCtlButton || s == kCtlDefaultButton;
}

void SetObjectFont(VFormObject_Control& o)
{
    TbTextSetFont(o.FontNumber());
    TbTextSetSize(o.FontSize());
    // The top bit of the stored style is masked off and never reaches the port; the other seven
    // bits go through as they are.
    TbTextSetStyle(uint8_t(o.FontStyle() & 0x7F));
}

// Keeps the port's font, clip and colours around a drawing.
class DrawingScope {
public:
    // A port must be current when a scope opens, and the same port must be current when it closes,
    // because the restoring calls in the destructor name no port and act on the current one.
    DrawingScope()
    {
        TbPort* p = TbPortCurrent();
        font_ = p->textFont;
        size_ = p->textSize;
        face_ = p->textFace;
        mode_ = p->textMode;
        TbClipGetRegion(clip_);
        TbForeColorGet(&fore_);
        TbBackColorGet(&back_);
    }
    ~DrawingScope()
    {
        TbTextSetFont(font_);
        TbTextSetSize(size_);
        TbTextSetStyle(face_);
        TbTextSetMode(mode_);
        TbClipSetRegion(clip_);
        TbForeColorSet(fore_);
        TbBackColorSet(back_);
    }
    // A copy would restore the port a second time, at whatever later moment it was destroyed, and
    // undo drawing state set in between.
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;
    // The rectangle is cut against the clip saved at construction, not against the clip now in
    // force. A second call on the same scope therefore replaces the first one instead of narrowing
    // it, while a nested scope does narrow, since it saves the outer scope's clip as its own.
    void ClipTo(const TbRect& r)
    {
        TbScopedRegion region;
        TbRegionSetRect(region, r);
        TbRegionIntersect(region, clip_, region);
        TbClipSetRegion(region);
    }

private:
    // The pen is not among the kept state. Drawing that changes the pen mode has to reset it
    // itself, as the highlight radio does with TbPenReset.
    int16_t font_, size_, mode_;
    uint8_t face_;
    TbScopedRegion clip_;
    RGBColor fore_, back_;
};

// A request for an object of the record: its title, value and colours (none stored:
// the look's own).
void FillRequest(IObjDrawRequest& io, VFormObject& o, const ControlOffsets& at, int16_t kind, const TbRect& r,
    bool enabled)
{
    io.kind = kind;
    io.SetRect(r);
    Handle h = o.Record();
    uint8_t title[256] = { 0 };
    // A record that ends before the text offset leaves the title empty. Otherwise the stored
    // length is cut to the bytes that really follow it: with a 50-byte record, text at 40 and a
    // stored length of 20, 9 bytes are copied.
    if (at.text < Size(h)) {
        title[0] = uint8_t(std::min<int32_t>(Byte(h, at.text), Size(h) - at.text - 1));
        std::memcpy(title + 1, *h + at.text + 1, title[0]);
    }
    // A label shows its references' values; a format or a marker holds no "<...>".
    ShowFormLabel(title, FormTableOf(o));
    // The references are replaced inside the local buffer, so this has to come before SetTitle;
    // the record itself keeps its "<...>" text.
    io.SetTitle(title);
    io.value = int16_t(o.GetValueAsLong());
    // The bit is cleared here but not set, so an enabled object relies on the state the request
    // starts with.
    if (!enabled)
        io.stateBits &= ~kIObjStateEnabled;
    // The two colours are taken as a pair. If either is nonzero both go into the request, even
    // when the other one is 0; two zeros leave the request's colours alone.
    int32_t fore = int32_t(Long(h, at.fore)), back = int32_t(Long(h, at.back));
    if (fore != 0 || back != 0) {
        io.fore = fore;
        io.back = back;
    }
}

void FillObject(IObjDrawRequest& io, VFormObject_Control& o, int16_t kind, const TbRect& r)
{
    FillRequest(io, o, o.Offsets(), kind, r, !o.IsDisabled());
}

void DrawTextBytes(VFormObject_Control& o, const TbRect& r, const char* text, int32_t length, int16_t just)
{
    // The background is erased before the clip is narrowed and the text is drawn in Or mode, which
    // adds the glyphs without painting behind them. That is what lets a transparent object keep
    // what lies underneath. The scope puts font, mode, clip and colours back on return.
    DrawingScope scope;
    RGBColor fore, back;
    o.TextColors(&fore, &back);
    if (!o.IsTransparent()) {
        TbBackColorSet(back);
        TbRectErase(r);
    }
    SetObjectFont(o);
    TbTextSetMode(kTbSrcOr);
    scope.ClipTo(r);
    TbForeColorSet(fore);
    DrawTextBox(text, length, r, just);
}

void DrawText(VFormObject_Control& o, const TbRect& r, ConstStringPtr text, int16_t just)
{
    DrawTextBytes(o, r, reinterpret_cast<const char*>(text + 1), text[0], just);
}

// A port without pixels (a printed page, a recorded one) takes text only through its
// own drawing, which keeps it text; the measuring editor paints pixels.
bool PortWithoutPixels()
{
    TbPort* port = TbPortCurrent();
    return port != nullptr && port->surface == nullptr;
}

// An edit text laid out by the measuring editor, or on such a port by the port.
void DrawEditText(VFormObject_Control& o, const TbRect& r, const std::string& given, int16_t just)
{
    if (!PortWithoutPixels()) {
        DrawWithMeasuringEditor(o, r, given);
        return;
    }
    // On this path the port would keep the real characters as text, so a password is replaced
    // first, with one bullet for each byte: "abc" goes out as three bullets.
    const std::string text =
        o.FontNumber() == kPasswordFontNumber ? std::string(given.size(), char(kBulletCharacter)) : given;
    DrawTextBytes(o, r, text.data(), int32_t(text.size()), just);
}

// The text of the choice an object shows: the selected element of an array (element 0,
// its edit text, for a combo box; nothing when the selection is out of range), else
// the value itself.
void ChoiceText(VFormObject& o, StringPtr text)
{
    // The text is emptied first, so a failed GetValue or an unusable selection shows nothing. With
    // an array of three elements and a current element of 0, a drop-down shows nothing because its
    // lowest selection is 1, while a combo box shows element 0. A current element of 4 is past the
    // count and also shows nothing.
    text[0] = 0;
    LanguageValueRecord v;
    if (o.GetValue(v, nullptr, true)) {
        if (IsArrayType(v.type)) {
            const bool combo = o.Kind() == kKindActive && Byte(o.Record(), kActiveSubtypeOffset) == kCtlComboBox;
            const int32_t selected = combo ? 0 : v.ArrayCurrent();
            if (selected >= (combo ? 0 : 1) && selected <= v.ArrayCount())
                ArrayElementText(o, selected, v, text);
        } else {
            ValueDisplayText(v, text);
        }
    }
    ClearValue(v);
}

// Hands an active object to the looks' control routine of its subtype; false when no
// look took it, and the caller's own drawing follows.
bool DrawThroughLook(VFormObject& o, const TbRect& r, bool enabled, bool focused, VLookHandler* look)
{
    // The source carries what the control routine needs beyond the plain request, and the subtype
    // decides which parts are filled: tabs, a shown text, or the object itself with its value. The
    // request then gets a pointer to it through its data field.
    IObjSource source;
    source.record = o.Record();
    source.windowRect = r;
    source.enabled = enabled;
    source.focused = focused;
    uint8_t text[256] = { 0 };
    switch (Byte(o.Record(), kActiveSubtypeOffset)) {
    // BuildTabs both fills the tab lists of the source and returns the number of the selected tab,
    // so it has to run before the request is drawn.
    case kCtlTabControl: source.value = BuildTabs(o, source); break;
    case kCtlDropDown:
    case kCtlComboBox:
    case kCtlPopupMenu:
        // No native control shows the text here: the look draws it (a form object
        // given to the look would tell it otherwise).
        ChoiceText(o, text);
        source.valueText = text;
        break;
    case kCtlBevelButton:
    case kCtlBevelCheckBox:
    case kCtlBevelRadio:
        // The look reads the parameters the button keeps.
        source.formObject = &o;
        source.value = o.GetValueAsLong();
        break;
    default: source.value = o.GetValueAsLong(); break;
    }
    IObjDrawRequest io;
    FillRequest(io, o, kActiveControl, kIObjControl, r, enabled);
    io.data = &source;
    // Being accepted by DrawIObj is not enough: a look may take the request and still leave
    // drewWhole unset. That counts as not drawn, and the caller's fallback paints the object.
    const bool drawn = DrawIObj(io, look) && io.drewWhole;
    // The source is a local of this function, so the request lets go of it as soon as the drawing
    // is done.
    io.data = nullptr;
    return drawn;
}

bool DrawThroughLook(VFormObject_Control& o, const TbRect& r, const VFormObject* focused)
{
    return DrawThroughLook(o, r, !o.IsDisabled(), focused == &o, o.Look());
}

void DrawObjectFrame(VFormObject_Control& o, const VFormObject* focused, const TbRect& rect, uint8_t subtype)
{
    const bool isFocused = focused == &o;
    // An object without a frame style is framed only while it has the focus. Combo boxes, default
    // buttons and splitters get no frame here, even when focused.
    if ((o.FrameStyle() == 0 && !isFocused) || subtype == kCtlComboBox || subtype == kCtlDefaultButton ||
        subtype == kCtlSplitter)
        return;
    IObjDrawRequest io;
    io.kind = kIObjFrame;
    TbRect r = rect;
    // The bar stands to the right of the text rectangle, so the frame is widened by its width to
    // enclose both.
    if (subtype == kCtlEnterable && o.HasVerticalBar())
        r.right = int16_t(r.right + ScrollBarWidth());
    io.SetRect(r);
    io.style = int32_t(o.FrameStyle());
    VFormContext* c = o.Context();
    TbWindow* w = c ? c->GetToolboxWindow() : nullptr;
    const bool front = w && w == TbWindowGetFront();
    // The focus mark needs a drawable context whose window is the front one, so an object in a
    // window behind keeps its plain frame. An enterable object with frame style 0 is not marked
    // either, though its request is still sent.
    if (isFocused && c && c->IsDrawable() && front && !(subtype == kCtlEnterable && o.FrameStyle() == 0))
        io.stateBits |= kIObjStateFocus;
    DrawIObj(io, o.Look());
}

} // namespace

namespace {
// The limit counts bytes, not characters. It is applied to labels from an array, to labels from a
// list, and again to a resolved ":list,item" label, whose text may be longer than the reference
// was.
inline constexpr size_t kTabLabelMaximum = 80;
} // namespace

// The labels come from an array or, if the value is a number, from a hierarchical list; one value
// cannot be both, so the two never mix. The result is the selected tab, counted from 1, and 1
// stands in for a selection out of range. As a side effect the object's stored row layout may be
// renewed.
int32_t BuildTabs(VFormObject& o, IObjSource& source)
{
    LanguageValueRecord v;
    int32_t selected = 1;
    if (o.GetValue(v, nullptr, true) && IsArrayType(v.type)) {
        const int32_t count = v.ArrayCount();
        for (int32_t i = 1; i <= count; ++i) {
            uint8_t text[256];
            // ArrayElementText refuses array types outside IsChoiceArrayType. The element is then
            // fetched here and shown unformatted, so a tab still appears for it and the positions
            // keep matching the array.
            if (!ArrayElementText(o, i, v, text)) {
                LanguageValueRecord element;
                GetArrayElement(v, i, 0, true, element);
                ValueDisplayText(element, text);
                ClearValue(element);
            }
            source.tabs.emplace_back(reinterpret_cast<const char*>(text + 1), std::min<size_t>(text[0], kTabLabelMaximum));
        }
        selected = v.ArrayCurrent() >= 1 && v.ArrayCurrent() <= count ? v.ArrayCurrent() : 1;
        uint8_t name[40];
        Name(o.Record(), kActiveVariableOffset, name);
        // A boolean array with the variable's name plus "_" tells which tabs are enabled: for
        // "Tabs" it is "Tabs_". The length is held to 34 so that the added character still fits
        // the 40-byte buffer along with the length byte.
        if (name[0] > 0 && name[0] < 35) {
            name[++name[0]] = '_';
            LanguageValueRecord flags, copy;
            const uint8_t scope = Byte(o.Record(), kActiveScopeOffset) ? 2 : 1;
            if (GetVariable(scope, name, flags, 0) && flags.type == kLvBooleanArray && DuplicateValue(flags, copy)) {
                // The list starts with no tab disabled and the loop stops at the shorter of the
                // two arrays. With five tabs and three flags, tabs 4 and 5 stay enabled. Just a
                // false element disables its tab.
                source.tabsDisabled.assign(source.tabs.size(), false);
                for (int32_t i = 1; i <= count && i <= copy.ArrayCount(); ++i) {
                    LanguageValueRecord element;
                    GetArrayElement(copy, i, 0, true, element);
                    source.tabsDisabled[size_t(i - 1)] = element.type == kLvBoolean && !element.Boolean();
                    ClearValue(element);
                }
                ClearValue(copy);
            }
        }
    }
    ClearValue(v);
    // This is null for an object that is not a VFormObject_Control. Such an object still gets its
    // tabs, but it has no current list item and no stored layout to read or update.
    auto* c = dynamic_cast<VFormObject_Control*>(&o);
    // A number names a hierarchical list: a tab per item, with its icon.
    bool fromList = false;
    std::vector<ListTabItem> items;
    int32_t number = 0;
    if (ListNumberOfObject(o, &number) && TheAppearanceServices().ListItems(number, &items)) {
        fromList = true;
        for (const ListTabItem& item : items) {
            source.tabs.push_back(item.text.substr(0, kTabLabelMaximum));
            source.tabsDisabled.push_back(!item.enabled);
            source.tabIcons.push_back(item.icon);
        }
        const int32_t current = c ? c->tabListCurrent_ : 1;
        selected = current >= 1 && current <= int32_t(items.size()) ? current : 1;
    }
    // A label ":list,item" shows that item of the structure's string list.
    for (std::string& t : source.tabs)
        if (!t.empty() && t[0] == ':') {
            uint8_t text[256];
            text[0] = uint8_t(std::min<size_t>(t.size(), 255));
            std::memcpy(text + 1, t.data(), text[0]);
            ResolveListItemReference(text);
            t.assign(reinterpret_cast<const char*>(text + 1), std::min<size_t>(text[0], kTabLabelMaximum));
        }
    // The row is laid out in the object's font; the first visible tab is the object's.
    const int32_t count = int32_t(source.tabs.size());
    // The layout is redone when bit 4 is not set yet, or when the selection or the number of tabs
    // has changed. Other changes, such as a new label or width, do not trigger it; clearing bit 4
    // of tabLayout_ forces it. A current port is required because the labels are measured in it.
    if (c && !c->IsField() && TbPortCurrent() &&
        (!(c->tabLayout_ & 4) || c->tabLaidOutSelected_ != selected || c->tabLaidOutCount_ != count)) {
        DrawingScope scope;
        SetObjectFont(*c);
        TbFontInfo fi {};
        TbFontGetMetrics(&fi);
        std::vector<int16_t> widths;
        widths.reserve(source.tabs.size());
        for (const std::string& t : source.tabs)
            widths.push_back(TbTextMeasureBytes(t.data(), 0, int16_t(std::min<size_t>(t.size(), 255))));
        std::vector<TbPoint> iconSizes;
        for (int32_t icon : source.tabIcons) {
            int16_t w = 0, h = 0;
            if (icon != 0)
                TheAppearanceServices().GetItemIconSize(icon, &w, &h);
            // A TbPoint takes its vertical part first, so the height comes before the width.
            // LayoutTabRecord reads the icon's width from h and its height from v. An icon number
            // of 0 gives a size of 0 by 0, which counts as no icon.
            iconSizes.push_back(TbPoint { h, w });
        }
        const TbRect r = c->GetRectInWindow();
        const TabRowLayout layout = LayoutTabRecord(widths, selected, c->firstTab_, c->tabLayout_,
            int16_t(fi.ascent + fi.descent + fi.leading), r.right - r.left - 2, fromList ? &iconSizes : nullptr);
        // The result is stored together with the selection and count it was made for, so that the
        // next drawing can tell whether it still holds and the row does not jump between drawings.
        c->firstTab_ = layout.firstVisible;
        c->tabLayout_ = layout.flags;
        c->tabLaidOutSelected_ = selected;
        c->tabLaidOutCount_ = count;
    }
    if (c && !c->IsField()) {
        // The stored first tab may come from a time when there were more tabs, so it is brought
        // into range: 5 with three tabs becomes 3. The upper bound is at least 1, which keeps the
        // clamp valid when there are no tabs.
        source.firstTab = std::clamp<int16_t>(c->firstTab_, 1, int16_t(std::clamp<int32_t>(count, 1, 32767)));
        source.tabIconsOnly = fromList && (c->tabLayout_ & 2) != 0;
    }
    return selected;
}

// Longs, integers and reals count as list numbers, whether or not such a list exists. A real is
// clamped to two thousand million either way before the conversion, so 3e9 cannot overflow the
// 32-bit result, and 2.9 becomes 2. On false the caller's number is left untouched.
bool ListNumberOfObject(VFormObject& o, int32_t* number)
{
    LanguageValueRecord v;
    bool numeric = false;
    if (o.GetValue(v, nullptr, true)) {
        numeric = v.type == kLvLong || v.type == kLvInteger || v.type == kLvReal;
        if (numeric)
            *number = v.type == kLvLong      ? v.Long()
                : v.type == kLvInteger ? v.Integer()
                                       : int32_t(std::clamp(v.Real(), -2e9, 2e9));
    }
    ClearValue(v);
    return numeric;
}

// False means that nothing was taken over and the caller has to draw the object its own way. This
// covers fields, other subtypes, values that are no number, and a list the appearance services
// decline. The scope restores the port in that last case too.
bool DrawListPopUpObject(VFormObject_Control& o, const TbRect& r)
{
    if (o.Kind() != kKindActive || o.IsField())
        return false;
    const uint8_t s = o.Subtype();
    if (s != kCtlPopupList && s != kCtlDropDown && s != kCtlPopupMenu)
        return false;
    int32_t number = 0;
    if (!ListNumberOfObject(o, &number))
        return false;
    DrawingScope scope;
    return TheAppearanceServices().DrawListPopUp(number, o.popUpListLine_, r, o.FontNumber(), o.FontSize());
}

// Bits of the flags: 4 means a layout has been made, 1 that the row scrolls, 2 that it shows icons
// alone. With three 60-wide labels and a room of 150, each tab is 70 wide and the total of 210
// makes the row scroll. If tab 3 is selected, 40 may stand before it; from tab 1 there are 140,
// from tab 2 there are 70, so the first visible tab becomes 3.
TabRowLayout LayoutTabRecord(const std::vector<int16_t>& labelWidths, int32_t selected, int16_t firstVisible,
    uint8_t flags, int16_t lineHeight, int32_t room, const std::vector<TbPoint>* iconSizes)
{
    TabRowLayout out;
    const int32_t count = int32_t(labelWidths.size());
    // The earlier first tab is trusted only if a layout was made and it was not an icons-only one;
    // otherwise the row starts again at tab 1.
    int32_t first = (!(flags & 4) || (flags & 2)) ? 1 : firstVisible;
    out.flags = 4;
    int64_t total = 0, iconTotal = 0;
    int32_t height = lineHeight;
    bool allIcons = count > 0;
    std::vector<int32_t> tabWidths;
    tabWidths.reserve(labelWidths.size());
    out.runningWidths.reserve(labelWidths.size());
    for (size_t i = 0; i < labelWidths.size(); ++i) {
        int32_t w = int32_t(labelWidths[i]) + 10;
        // A list item's icon goes before its text and may make the row taller.
        const TbPoint icon = iconSizes && i < iconSizes->size() ? (*iconSizes)[i] : TbPoint { 0, 0 };
        // An icon adds its width plus 2 to the tab. The second total adds up what the tabs would
        // need with icons and no text. One tab without an icon rules the icons-only row out
        // altogether.
        if (iconSizes && icon.h > 0) {
            w += icon.h + 2;
            height = std::max<int32_t>(height, icon.v);
            iconTotal += icon.h + 10;
        } else {
            allIcons = false;
        }
        tabWidths.push_back(w);
        total += w;
        // The sum is kept in 64 bits and the stored value stops at INT32_MAX. Entry i holds the
        // width of tabs 1 to i + 1 together.
        out.runningWidths.push_back(int32_t(std::min<int64_t>(total, INT32_MAX)));
    }
    // With no tabs the chosen tab is 0, as the clamp would otherwise have a lower bound above its
    // upper one. The scrolling step below skips a chosen tab of 0.
    const int32_t chosen = count < 1 ? 0 : std::clamp<int32_t>(selected, 1, count);
    // Three 40-wide labels with 16-wide icons need 3 x 68 = 204, but the icons alone need 3 x 26 =
    // 78. In a room of 100 the row therefore shows icons, and the flags become 6. If one of the
    // icons were missing, the row would scroll and the flags would be 5.
    if (total > room) {
        // A list whose icons alone fit shows icons only; anything else scrolls.
        if (iconSizes && allIcons && iconTotal <= room)
            out.flags |= 2;
        else
            out.flags |= 1;
    }
    out.tabHeight = int16_t(std::clamp<int32_t>(height + 5, 0, 32767));
    if ((out.flags & 1) && chosen >= 1) {
        first = std::clamp<int32_t>(first, 1, count);
        const int32_t chosenWidth = tabWidths[size_t(chosen - 1)];
        auto before = [&](int32_t from) {
            // The width of tabs from..chosen - 1, read from the running widths.
            const int32_t end = chosen >= 2 ? out.runningWidths[size_t(chosen - 2)] : 0;
            const int32_t start = from >= 2 ? out.runningWidths[size_t(from - 2)] : 0;
            return end - start;
        };
        // A selected tab to the left of the visible ones becomes the first. Otherwise the row
        // moves on a tab at a time until the selected one fits with 40 to spare, and it stops at
        // the selected tab even if that one alone is too wide.
        if (chosen < first)
            first = std::max<int32_t>(1, chosen);
        else
            while (first < chosen && before(first) > room - chosenWidth - 40)
                ++first;
    } else {
        first = 1;
    }
    out.firstVisible = int16_t(std::clamp<int32_t>(first, 1, 32767));
    return out;
}


// An array type that is not named here makes ArrayElementText return false. BuildTabs then formats
// the element itself, while ChoiceText shows nothing.
bool IsChoiceArrayType(uint8_t type)
{
    switch (type) {
    case kLvRealArray:
    case kLvIntegerArray:
    case kLvLongArray:
    case kLvDateArray:
    case kLvTextArray:
    case kLvStringArray: return true;
    default: return false;
    }
}

// Index 0 is allowed, since a combo box keeps its edit text there. False means that the index or
// the array type was refused; true with an empty text is possible, for an element type the switch
// does not handle.
bool ArrayElementText(VFormObject& o, int32_t index, const LanguageValue& array, StringPtr out)
{
    out[0] = 0;
    if (!IsChoiceArrayType(array.type) || index < 0 || index > array.ArrayCount())
        return false;
    // The title is the display format; none, or "!", shows the element as it is.
    uint8_t format[256] = { 0 };
    Handle record = o.Record();
    // An object that is not active has no title at this offset, so its format stays empty and the
    // element is shown unformatted.
    if (record && *record && o.Kind() == kKindActive) {
        const int32_t size = TbHandleGetSize(record);
        const int32_t at = kActiveControl.text;
        if (size > at) {
            const int32_t length = std::min<int32_t>(reinterpret_cast<const uint8_t*>(*record)[at], size - at - 1);
            format[0] = uint8_t(std::max<int32_t>(length, 0));
            std::memcpy(format + 1, reinterpret_cast<const uint8_t*>(*record) + at + 1, format[0]);
        }
    }
    const bool formatted = format[0] > 0 && !(format[0] == 1 && format[1] == '!');
    LanguageProcessState& process = CurrentLanguageProcess();
    const int32_t pending = process.pendingIndex;
    // The process sees this index as the pending one while the element is fetched and formatted.
    // The former value is put back before returning, so a return added between here and the end
    // would leave the wrong index behind.
    process.pendingIndex = index;
    LanguageValueRecord e;
    GetArrayElement(array, index, 0, true, e);
    switch (e.type) {
    case kLvReal:
    case kLvInteger:
    case kLvLong: {
        const double d = e.type == kLvReal ? e.Real() : e.type == kLvLong ? double(e.Long()) : double(e.Integer());
        // A number format works on text: the number is first written out in full and then reshaped
        // in place by the format.
        if (formatted) {
            FormatNumber(&d, out, false);
            ApplyNumberFormat(out, format);
        } else {
            ValueDisplayText(e, out);
        }
        break;
    }
    case kLvText:
    case kLvAlpha:
    case kLvFixedString:
        ValueDisplayText(e, out);
        if (formatted)
            ApplyTextFormat(out, format);
        break;
    case kLvDate: {
        // A format of one small code, or of digits, names the date style.
        int16_t style = 0;
        // A format whose first byte is 5 gives style 5, and the digits "12" give style 12. The two
        // cases cannot overlap, because digits start at 48. Any other format leaves style 0.
        if (formatted && format[1] < 32)
            style = format[1];
        else if (formatted && format[1] >= '0' && format[1] <= '9')
            style = int16_t(std::clamp<int32_t>(PStringToLong(format), 0, 32767));
        DateRecord d;
        d.day = e.Get<int16_t>(2);
        d.month = e.Get<int16_t>(4);
        d.year = e.Get<int16_t>(6);
        DateToString(d, out, style);
        break;
    }
    default: break;
    }
    ClearValue(e);
    process.pendingIndex = pending;
    return true;
}

// Each kind of value gets its plain form, with style 0 for dates and times. A type not listed
// leaves the text empty, so callers can draw the result without asking first. An 8-byte integer
// takes at most 20 characters, which suits the length byte.
void ValueDisplayText(const LanguageValue& v, StringPtr out)
{
    out[0] = 0;
    switch (v.type) {
    case kLvText:
    case kLvAlpha:
    case kLvFixedString: GetValueText(v, out); break;
    case kLvReal: {
        const double d = v.Real();
        FormatNumber(&d, out, false);
        break;
    }
    case kLvInteger: NumToPString(v.Integer(), out); break;
    case kLvLong: NumToPString(v.Long(), out); break;
    case kLvLong8: {
        const std::string t = std::to_string(v.Long8());
        out[0] = uint8_t(t.size());
        std::memcpy(out + 1, t.data(), t.size());
        break;
    }
    case kLvDate: {
        DateRecord d;
        d.day = v.Get<int16_t>(2);
        d.month = v.Get<int16_t>(4);
        d.year = v.Get<int16_t>(6);
        DateToString(d, out, 0);
        break;
    }
    case kLvTime: TimeToString(v.Long(), out, 0); break;
    case kLvBoolean: BooleanToText(v.Boolean(), out); break;
    default: break;
    }
}

// Stored codes are offset by 10, so that 0 can mean the system's own direction. Code 11 gives 1
// and 9 gives -1. Code 10 would come out as 0, so it is mapped to -2 explicitly. Of the results,
// -2 is left and -1 right, as DrawBooleanChoice uses them.
int16_t SystemJustification(int16_t code)
{
    if (code == 10)
        return -2;
    if (code != 0)
        return int16_t(code - 10);
    return DoubleByteTextMode() && SystemIsRightToLeft() ? int16_t(-1) : int16_t(-2);
}

// The looks left out here match the cases of DrawControlObject in which a pop-up menu is drawn
// without going through the look's control routine: 1 by DrawPopupListValue, 4 and 5 by
// DrawNativePopupValue.
bool IsNativePopup(const VFormObject_Control& o)
{
    if (o.Kind() != kKindActive)
        return false;
    const uint8_t s = o.Subtype();
    if (s == kCtlDropDown)
        return true;
    if (s != kCtlPopupMenu)
        return false;
    const int16_t n = o.ShownLookNumber();
    return n != 1 && n != 4 && n != 5;
}

// The answer is read from pixels already on the port, so the background has to be drawn first.
// Without a surface, or with a rectangle wholly outside the port, it is false. Six matching pixels
// are needed, so a few stray ones do not count.
bool LooksLikeHighlight(const TbRect& rect)
{
    TbPort* port = TbPortCurrent();
    if (!port || !port->surface)
        return false;
    TbRect r;
    if (!TbRectIntersect(rect, port->portRect, &r))
        return false;
    // The highlight background is the port's hilite colour; the highlight text colour
    // counts only where it is not the port's own background.
    RGBColor hilite;
    TbHiliteColorGet(&hilite);
    auto pixelOf = [](const RGBColor& c) {
        return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
    };
    const gdi::COLORREF text = gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT);
    const uint32_t a = pixelOf(hilite);
    // A COLORREF holds red in its lowest byte, while the pixels hold blue there, so the two are
    // swapped: 0x00FF8000 becomes 0x0080FF.
    const uint32_t textPixel = ((text & 0xFF) << 16) | (text & 0xFF00) | ((text >> 16) & 0xFF);
    const uint32_t b = textPixel == pixelOf(port->backColor) ? a : textPixel;
    cairo_surface_t* s = port->surface;
    // Cairo may still hold drawing back, and its image data may be read directly only after a
    // flush.
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int32_t stride = cairo_image_surface_get_stride(s);
    int32_t count = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            uint32_t p;
            // The coordinates are the port's, so its origin is subtracted before a byte position
            // is worked out. The pixel is copied as four bytes, and its top byte is then dropped
            // because it holds no colour.
            std::memcpy(&p, data + size_t(y - port->portRect.top) * size_t(stride) + size_t(x - port->portRect.left) * 4,
                4);
            p &= 0xFFFFFF;
            if ((p == a || p == b) && ++count > 5)
                return true;
        }
    return false;
}

void DrawPictureValue(VFormObject_Control& o, Handle picture, int16_t format)
{
    const TbRect r = o.GetRectInWindow();
    if (!picture || !*picture)
        return;
    DrawingScope scope;
    scope.ClipTo(r);
    // "On background" pictures sit at the offset their trailer keeps, at their own size,
    // where the user moved them.
    if (format == kMovablePictureFormat && (o.IsField() || o.Subtype() == kCtlEnterable)) {
        // In the chosen transfer mode: pattern mode 8 + i puts its bits in source mode i.
        const uint16_t mode = ReadPictureMode(picture);
        // The transfer mode has to stay in force until the picture is drawn, so the scope lives in
        // an optional declared outside the test. Mode 9 is drawn in source mode 1 and mode 15 in
        // 7; modes outside that range change nothing.
        std::optional<TransparentBitsScope> inMode;
        if (mode > 8 && mode <= 15)
            inMode.emplace(int16_t(mode - 8));
        TbPictureDraw(picture, MovablePictureFrame(picture, r, PictureFrameOf(picture)));
        return;
    }
    // Display formats: 1 centred (truncated), 3 tiled, 10 at its own size from the top
    // left, others scaled.
    DrawPicturePlaced(picture, r, format == 1 ? 1 : format == 3 ? 2 : format == 10 ? 3 : 0);
}

void DrawVariableText(VFormObject_Control& o, const TbRect& rect)
{
    // A text is laid out whole by the measuring editor; other values are one short line.
    if (o.GetValueType() == kLvText) {
        DrawEditText(o, rect, o.ValueEditText(), SystemJustification(o.Justification()));
        return;
    }
    uint8_t text[256];
    int16_t just = 0;
    o.DisplayText(text, &just);
    DrawText(o, rect, text, just);
}

// A title of "!" alone means that the value is not drawn here at all, neither box nor text.
void DrawPopupListValue(VFormObject_Control& o, const TbRect& rect, bool disabled)
{
    uint8_t format[256];
    o.GetTextP(format);
    if (format[0] == 1 && format[1] == '!')
        return;
    DrawingScope scope;
    TbPenReset();
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRect inner { rect.top, rect.left, int16_t(rect.bottom - 1), int16_t(rect.right - 1) };
    // The lines along the bottom and right edges give the box its shadow. The box itself is one
    // pixel smaller on those sides, so erasing and framing it leaves the shadow standing.
    TbPenSetLocation(int16_t(rect.left + 1), int16_t(rect.bottom - 1));
    TbLineDrawToPoint(int16_t(rect.right - 1), int16_t(rect.bottom - 1));
    TbLineDrawToPoint(int16_t(rect.right - 1), int16_t(rect.top + 1));
    TbRectErase(inner);
    TbRectFrame(inner);
    uint8_t text[256];
    ChoiceText(o, text);
    TbRect box = inner;
    TbRectInset(&box, 3, 1);
    // The arrow at the right tells a pop-up from a field; the text stays clear of it.
    const int16_t middle = int16_t((inner.top + inner.bottom) / 2);
    const int16_t tip = int16_t(inner.right - 9);
    // The arrow is four lines that shrink from tip - 3 to tip + 3 down to a single point. A box of
    // 24 or less has no room for it, so the text keeps the whole width.
    if (inner.right - inner.left > 24) {
        for (int16_t i = 0; i < 4; ++i) {
            TbPenSetLocation(int16_t(tip - 3 + i), int16_t(middle - 2 + i));
            TbLineDrawToPoint(int16_t(tip + 3 - i), int16_t(middle - 2 + i));
        }
        box.right = int16_t(tip - 6);
    }
    // SetObjectFont also sets a size, so the screen size has to be put in after it. On a printed
    // form the size in points stays.
    SetObjectFont(o);
    // On screen an object's points are laid out at 96 to the inch, as its fields are.
    if (!PrintingForm() && o.FontSize() > 0)
        TbTextSetSize(o.FontPixelSize());
    DrawTextBox(reinterpret_cast<const char*>(text + 1), text[0], box, -2);
    // The disabled effect goes over the finished drawing and covers the full rectangle, including
    // the shadow.
    if (disabled)
        DrawRectDisabled(rect);
}

// The look paints the area first and the value goes on top. In the other order the area would
// cover the text.
void DrawNativePopupValue(VFormObject_Control& o, const TbRect& rect, bool enabled)
{
    IObjDrawRequest io;
    FillObject(io, o, kIObjArea, rect);
    DrawIObj(io, o.Look());
    DrawPopupListValue(o, rect, !enabled);
}

// Each subtype has its own way of drawing, with a fallback where a look may decline. A break
// leaves just the switch, so the frame at the end is still considered for a subtype that drew
// nothing, such as a button skipped in printing. Only a hidden object returns before that.
void DrawControlObject(VFormObject_Control& o, const VFormObject* focused)
{
    if (o.IsHidden())
        return;
    TbRect r = o.GetRectInWindow();
    FitRectToFontHeight(&r, o.FontNumber(), o.FontSize(), o.FontStyle());
    TbPenReset();
    const uint8_t subtype = o.Subtype();
    const bool skipButtons = TheControlServices().PrintSkipsButtons() && PrintingForm();
    VLookHandler* look = o.Look();
    const int16_t lookNumber = o.ShownLookNumber();
    switch (subtype) {
    case kCtlEnterable:
    case kCtlNonEnterable: {
        LanguageValueRecord v;
        const bool found = o.GetValue(v, nullptr, true);
        const uint8_t type = v.type;
        // The handle belongs to the value, so the picture is drawn before ClearValue. The type is
        // copied out beforehand because it is tested again after the value is gone.
        Handle picture = found && type == kLvPicture ? v.DataHandle() : nullptr;
        if (found && type == kLvPicture)
            DrawPictureValue(o, picture, int16_t(o.Justification()));
        ClearValue(v);
        if (found && type == kLvPicture)
            break;
        if (TbTextEdit* te = OwnEditor(o); te && TbTextEditIsStyled(te)) {
            // The editor in the window draws its text, selection and caret itself.
            TbRectErase(r);
            TbTextEditDraw(te);
        } else if (te) {
            uint8_t text[256];
            // The text goes into a Pascal string, so it is cut at 255 bytes. An editor without a
            // text handle, or with an empty one, gives an empty string and no copy is made.
            const int32_t n = std::min<int32_t>(255, te->text ? TbHandleGetSize(te->text) : 0);
            text[0] = uint8_t(n);
            if (n)
                std::memcpy(text + 1, *te->text, size_t(n));
            DrawText(o, r, text, SystemJustification(o.Justification()));
        } else {
            DrawVariableText(o, r);
        }
        break;
    }
    case kCtlButton:
    case kCtlDefaultButton: {
        if (skipButtons)
            break;
        DrawingScope scope;
        TbRect grown = r;
        // The clip reaches 5 pixels beyond the button on each side, so that a ring drawn around it
        // is not cut off.
        TbRectInset(&grown, -5, -5);
        scope.ClipTo(grown);
        IObjDrawRequest io;
        FillObject(io, o, kIObjButton, r);
        if (focused == &o)
            io.stateBits |= kIObjStateFocus;
        const bool doubleByte = DoubleByteTextMode();
        bool ring;
        // An ordinary button has the ring while it is focused. A default button has it until
        // another button takes the focus, so the two do not show it together. In double-byte text
        // mode look 5 never rings an ordinary button, and look 4 always rings a default one.
        if (subtype == kCtlButton)
            ring = focused == &o && !(doubleByte && lookNumber == 5);
        else
            ring = (doubleByte && lookNumber == 4) || !(IsButton(focused) && focused != &o);
        if (ring)
            io.stateBits |= kIObjStateDefaultRing;
        DrawIObj(io, look);
        break;
    }
    case kCtlRadio:
    case kCtlCheckBox: {
        if (skipButtons)
            break;
        IObjDrawRequest io;
        FillObject(io, o, subtype == kCtlRadio ? kIObjRadio : kIObjCheckBox, r);
        if (focused == &o)
            io.stateBits |= kIObjStateFocus;
        DrawIObj(io, look);
        break;
    }
    case kCtlPopupList:
        if (!DrawListPopUpObject(o, r))
            DrawPopupListValue(o, r, false);
        break;
    case kCtlHighlightButton:
        if (o.IsDisabled())
            DrawRectDisabled(r);
        break;
    case kCtlHighlightRadio:
        if (o.IsDisabled()) {
            DrawRectDisabled(r);
        } else {
            // A negative value means not decided yet. The test has to run before the highlight is
            // painted, since painting changes the very pixels it reads, and the answer is then
            // kept for later drawings.
            if (o.highlightLook_ < 0)
                o.highlightLook_ = LooksLikeHighlight(r) ? 1 : 0;
            // Both ways change the pixels already there, and inverting twice brings the first
            // state back. The background therefore has to be drawn afresh before a selected object
            // is drawn again.
            if (!PrintingForm() && o.GetValueAsBoolean()) {
                if (o.highlightLook_) {
                    TbPenSetMode(kTbHilite);
                    TbRectPaint(r);
                    TbPenReset();
                } else {
                    TbRectInvert(r);
                }
            }
        }
        break;
    case kCtlThermometer:
    case kCtlRuler:
    case kCtlDial: {
        IObjDrawRequest io;
        FillObject(io, o, kIObjIndicator, r);
        uint8_t text[256];
        o.GetTextP(text);
        const IndicatorParameters p = GetIndicatorParameters(text);
        // The graduations follow the division; without one, the step.
        DrawIndicatorInterfaceObject(io, p.minimum, p.maximum, o.GetValueAsReal(), p.division > 0 ? p.division : p.step,
            subtype, p.options, p.format);
        break;
    }
    case kCtlTabControl:
    case kCtlPictureMenu:
    case kCtlBevelButton:
    case kCtlBevelCheckBox:
    case kCtlBevelRadio:
    case kCtlButtonGrid:
    case kCtlPictureButton: {
        if (DrawThroughLook(o, r, focused))
            break;
        // Without the looks' control routines: a button face.
        IObjDrawRequest io;
        FillObject(io, o, kIObjButton, r);
        DrawIObj(io, look);
        break;
    }
    case kCtlDropDown:
    case kCtlComboBox: {
        // The list is tried before the title is looked at, so a value that names a list is shown
        // even when the title is "!".
        if (DrawListPopUpObject(o, r))
            break;
        uint8_t title[256];
        o.GetTextP(title);
        if (title[0] == 1 && title[1] == '!')
            break;
        if (!DrawThroughLook(o, r, focused))
            DrawNativePopupValue(o, r, !o.IsDisabled());
        // The text being typed in a combo box shows over the look's.
        if (TbTextEdit* te = OwnEditor(o); subtype == kCtlComboBox && te && TbTextEditIsStyled(te)) {
            DrawingScope scope;
            TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
            TbRectErase(te->viewRect);
            TbTextEditDraw(te);
        }
        break;
    }
    // Nothing but the frame is drawn here for a hierarchical list.
    case kCtlHierList: break;
    case kCtlHierPopup:
        if (lookNumber == 1 || lookNumber == 2) {
            if (o.IsDisabled())
                DrawRectDisabled(r);
        } else {
            DrawNativePopupValue(o, r, !o.IsDisabled());
        }
        break;
    case kCtlPopupMenu:
        if (DrawListPopUpObject(o, r))
            break;
        // Look 1 gets the plain box with its arrow. Looks 4 and 5 skip the control routine and go
        // straight to the area with the value on it, which is also the fallback when another look
        // declines.
        if (lookNumber == 1)
            DrawPopupListValue(o, r, o.IsDisabled());
        else if (lookNumber == 4 || lookNumber == 5 || !DrawThroughLook(o, r, focused))
            DrawNativePopupValue(o, r, !o.IsDisabled());
        break;
    case kCtlSplitter: {
        IObjDrawRequest io;
        FillObject(io, o, kIObjSplitter, r);
        DrawIObj(io, look);
        break;
    }
    default: break;
    }
    DrawObjectFrame(o, focused, r, subtype);
}

// This serves objects known only by their base class, so no enabled or focused state is asked for:
// they are drawn as enabled and not focused. A look number outside 1 to 7 gives no handler. The
// result is ignored, so an object that no look takes has no fallback.
void DrawActiveObjectThroughLook(VFormObject& o)
{
    if (o.IsHidden() || o.Kind() != kKindActive)
        return;
    switch (Byte(o.Record(), kActiveSubtypeOffset)) {
    case kCtlPictureMenu:
    case kCtlBevelButton:
    case kCtlBevelCheckBox:
    case kCtlBevelRadio:
    case kCtlPictureButton: {
        const int16_t n = Word(o.Record(), kActiveLookOffset);
        DrawThroughLook(o, o.GetRectInWindow(), true, false, n >= 1 && n <= 7 ? GetLookHandler(n) : nullptr);
        break;
    }
    case kCtlScrollArea:
    case kCtlPluginArea:
    case kCtlExternalArea:
        // The drawing of areas is an optional service, and without it the object is left blank.
        // The clip keeps whatever the service draws inside the object.
        if (TheControlServices().DrawArea) {
            DrawingScope scope;
            const TbRect bounds = o.GetRectInWindow();
            scope.ClipTo(bounds);
            TheControlServices().DrawArea(o, bounds);
        }
        break;
    default: break;
    }
}

// With drawValue false the field's place is merely erased, unless it is transparent or a picture,
// and the frame is still drawn. This leaves room for something else to show the value.
void DrawFieldObject(VFormObject_Control& o, bool drawValue, const VFormObject* focused)
{
    if (o.IsHidden())
        return;
    if (o.Context() && o.Context()->DrawingAnotherLine())
        focused = nullptr;
    TbRect r = o.GetRectInWindow();
    const uint8_t type = o.GetValueType();
    if (type == kLvPicture || type == kLvCompositePicture) {
        if (drawValue) {
            LanguageValueRecord v;
            // The value is asked for its own type again, so a composite picture field draws only
            // if it yields a plain picture. Display formats other than the movable one are drawn
            // at their own size from the top left.
            if (o.GetValue(v, nullptr, true) && v.type == kLvPicture)
                DrawPictureValue(o, v.DataHandle(), o.Justification() == kMovablePictureFormat ? kMovablePictureFormat : int16_t(10));
            ClearValue(v);
        }
    } else {
        FitRectToFontHeight(&r, o.FontNumber(), o.FontSize(), o.FontStyle());
        if (drawValue) {
            if (type == kLvBoolean) {
                DrawingScope scope;
                scope.ClipTo(r);
                IObjDrawRequest io;
                FillObject(io, o, kIObjCheckBox, r);
                // FillObject has put the value in as a long, so it is replaced by a plain 0 or 1
                // for the check box.
                io.value = o.GetValueAsBoolean() ? 1 : 0;
                if (focused == &o)
                    io.stateBits |= kIObjStateFocus;
                DrawIObj(io, o.Look());
            } else if (TbTextEdit* te = OwnEditor(o); te && TbTextEditIsStyled(te)) {
                DrawingScope scope;
                RGBColor fore, back;
                o.TextColors(&fore, &back);
                TbBackColorSet(back);
                TbRectErase(r);
                TbTextEditDraw(te);
            } else if (te) {
                uint8_t text[256];
                const int32_t n = std::min<int32_t>(255, te->text ? TbHandleGetSize(te->text) : 0);
                text[0] = uint8_t(n);
                if (n)
                    std::memcpy(text + 1, *te->text, size_t(n));
                // The copied bytes are overwritten before drawing and the length byte is kept, so
                // the field shows as many bullets as the editor holds bytes, up to 255.
                if (o.FontNumber() == kPasswordFontNumber)
                    std::memset(text + 1, kBulletCharacter, size_t(n));
                DrawText(o, r, text, SystemJustification(o.Justification()));
            } else {
                DrawEditText(o, r, o.ValueEditText(), SystemJustification(o.Justification()));
            }
        } else if (!o.IsTransparent()) {
            TbRectErase(r);
        }
    }
    // A stored flag decides about the frame, not the frame style. A boolean field shows the focus
    // in its check box, so its frame is not marked a second time.
    if (Byte(o.Record(), kFieldFrameFlagOffset) != 0) {
        IObjDrawRequest io;
        io.kind = kIObjFrame;
        io.SetRect(r);
        io.style = int32_t(o.FrameStyle());
        if (focused == &o && type != kLvBoolean)
            io.stateBits |= kIObjStateFocus;
        DrawIObj(io, o.Look());
    }
}

// The value comes from the caller instead of the object, which lets one field object draw the
// cells of many rows. FillObject still reads the object's own value, so the check box has to set
// its value afterwards.
void DrawFieldCell(VFormObject_Control& o, uint8_t fieldType, const LanguageValue* value)
{
    const TbRect r = o.GetRectInWindow();
    DrawingScope scope;
    SetObjectFont(o);
    if (fieldType == kLvBoolean) {
        IObjDrawRequest io;
        FillObject(io, o, kIObjCheckBox, r);
        // No value shows the mixed state; a stored false (0, or 2 in a row cache) is off.
        if (!value) {
            io.value = 2;
            io.stateBits |= kIObjStateMixed;
        } else {
            const uint8_t b = value->Bytes()[kLvPayload];
            io.value = b == 2 || b == 0 ? 0 : 1;
        }
        DrawIObj(io, o.Look());
    } else {
        uint8_t text[256] = { 0 };
        if (value)
            ValueDisplayText(*value, text);
        // The cell is cleared to white even without a value, so that the text of a row drawn there
        // earlier does not stay.
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(r);
        scope.ClipTo(r);
        DrawTextBox(reinterpret_cast<const char*>(text + 1), text[0], r, 0);
    }
    if (Byte(o.Record(), kFieldFrameFlagOffset) != 0) {
        IObjDrawRequest io;
        io.kind = kIObjFrame;
        io.SetRect(r);
        io.style = int32_t(o.FrameStyle());
        DrawIObj(io, o.Look());
    }
}

bool ObjectMeetsRect(const TbRect& rect, const TbRect& objectRect, uint8_t kind)
{
    TbRect o = objectRect;
    // A line may run in any direction and have no thickness, so its corners are put in order and a
    // flat side is widened by one. A horizontal line at 20 becomes 20 to 21; left flat, it would
    // have an empty intersection and would never be found.
    if (kind == kKindLine) {
        o = TbRect { std::min(objectRect.top, objectRect.bottom), std::min(objectRect.left, objectRect.right),
            std::max(objectRect.top, objectRect.bottom), std::max(objectRect.left, objectRect.right) };
        if (o.top == o.bottom)
            ++o.bottom;
        if (o.left == o.right)
            ++o.right;
    }
    TbRect ignored;
    return TbRectIntersect(rect, o, &ignored);
}

// The fields are minimum, maximum, division, step and options, and whatever follows is the format,
// further separators included. With ";" as separator, "0;100;;5;18;##0" gives 0 and 100, leaves
// the division at its default, sets the step to 5 and the options to 18, and takes "##0" as
// format. A null or empty text gives the defaults.
IndicatorParameters GetIndicatorParameters(ConstStringPtr text)
{
    IndicatorParameters p;
    uint8_t separator[256] = {};
    GetIndexedString(separator, 104, 1);
    if (!separator[0]) {
        separator[0] = 1;
        separator[1] = ';';
    }
    const int32_t n = text ? text[0] : 0, s = separator[0];
    // The separator may be longer than one byte, so the length is checked first and the comparison
    // never reads past the end of the text.
    auto separatorAt = [&](int32_t i) { return i + s - 1 <= n && std::memcmp(text + i, separator + 1, size_t(s)) == 0; };
    int32_t i = 1;
    for (int32_t field = 0; field < 5 && i <= n; ++field) {
        int32_t j = i;
        while (j <= n && !separatorAt(j))
            ++j;
        const int32_t length = j - i;
        if (field < 4) {
            if (length > 0) {
                // A Pascal string has no closing zero and strtod would read on into the next
                // field, so each piece is copied out and ended. A number followed by other
                // characters still counts: "12abc" gives 12.
                char piece[256];
                std::memcpy(piece, text + i, size_t(length));
                piece[length] = 0;
                char* end = nullptr;
                const double v = std::strtod(piece, &end);
                // A field that is no number keeps its default, as an empty one does.
                if (end != piece && std::isfinite(v))
                    (field == 0 ? p.minimum : field == 1 ? p.maximum : field == 2 ? p.division : p.step) = v;
            }
        } else {
            p.options = ParseNumberField16(text + i, length);
        }
        // The position goes past the separator, or to n + 1 at the end of the text. After a
        // closing separator it is n + 1 as well, and the format then keeps its default.
        i = j > n ? n + 1 : j + s;
    }
    if (i <= n) {
        p.format[0] = uint8_t(n - i + 1);
        std::memcpy(p.format + 1, text + i, p.format[0]);
    }
    return p;
}

// Without bit 0x10 or 2 the rectangle comes back unchanged. Bit 1 chooses the side the labels
// take. For a rectangle 200 wide and 30 high, with a label 24 wide, a line height of 12 and flags
// 3, the left edge moves to 29 and the rest runs from 6 to 24. The label is measured in the port's
// current font, which the caller has to set first.
TbRect IndicatorTitleRect(const TbRect& rect, int16_t flags, ConstStringPtr label)
{
    TbRect r = rect;
    if (!(flags & 0x10) && !(flags & 2))
        return r;
    const int16_t labelWidth = label ? TbTextMeasurePascal(label) : 0;
    const int16_t line = TextBoxLineHeight();
    // A square counts as horizontal. In the vertical case the labels stand beside the bar, and
    // half a label's width is kept free at both ends.
    const bool vertical = (r.bottom - r.top) > (r.right - r.left);
    if (vertical) {
        if (flags & 1)
            r.left = int16_t(r.left + line + 5);
        else
            r.right = int16_t(r.right - line - 5);
        const int16_t cut = int16_t(labelWidth / 2 + 5);
        r.top = int16_t(r.top + cut);
        r.bottom = int16_t(r.bottom - cut);
    } else {
        if (flags & 1)
            r.left = int16_t(r.left + labelWidth + 5);
        else
            r.right = int16_t(r.right - labelWidth - 5);
        r.top = int16_t(r.top + line / 2);
        r.bottom = int16_t(r.bottom - line / 2);
    }
    return r;
}

// State -1 is undecided and greys the boxes, 0 is false, and any other value is true. If the label
// yields two texts, each gets half the height and exactly one box is crossed; with one text there
// is a single box, crossed for true.
void DrawBooleanChoice(const TbRect& rect, int16_t state, ConstStringPtr label)
{
    uint8_t on[256], off[256];
    BooleanLabels(label, on, off);
    const bool rtl = SystemIsRightToLeft();
    const int16_t h = int16_t(rect.bottom - rect.top);
    const bool two = off[0] != 0;
    const int16_t rowHeight = two ? int16_t(h / 2) : h;
    auto one = [&](int16_t top, ConstStringPtr text, int16_t boxState) {
        // The 12-pixel box is centred in its row: at a height of 40 with two rows, each row is 20
        // high and the box starts 4 below its top. The text starts 20 from the edge, which is 4 of
        // margin, 12 of box and 4 of gap. Right to left, both are mirrored.
        const int16_t y = int16_t(top + (rowHeight - 12) / 2);
        const int16_t x = rtl ? int16_t(rect.right - 4 - 12) : int16_t(rect.left + 4);
        TbRect box { y, x, int16_t(y + 12), int16_t(x + 12) };
        TbRectErase(box);
        TbRectFrame(box);
        if (boxState == 1) {
            TbPenSetLocation(box.left, box.top);
            // The right and bottom edges lie just outside the rectangle, so the cross ends one
            // pixel before them to stay within the frame.
            TbLineDrawToPoint(int16_t(box.right - 1), int16_t(box.bottom - 1));
            TbPenSetLocation(box.left, int16_t(box.bottom - 1));
            TbLineDrawToPoint(int16_t(box.right - 1), box.top);
        } else if (boxState == -1) {
            TbRect in = box;
            TbRectInset(&in, 1, 1);
            TbRectFillPattern(in, kTbPatGray);
        }
        TbRect textBox { top, int16_t(rtl ? rect.left : rect.left + 20), int16_t(top + rowHeight),
            int16_t(rtl ? rect.right - 20 : rect.right) };
        DrawTextBox(reinterpret_cast<const char*>(text + 1), text[0], textBox, rtl ? -1 : -2);
    };
    one(rect.top, on, state == -1 ? -1 : (state != 0 ? 1 : 0));
    if (two)
        one(int16_t(rect.top + rowHeight), off, state == -1 ? -1 : (state == 0 ? 1 : 0));
}
