/*
 * Holds the description of one form object and hands the drawing itself to a look. The record is
 * filled from a form source or a stored VIStruct, ResolveHandler picks the look, and many methods
 * just pass the object on to it. VIObj_DrawingContext brackets the drawing: Begin saves the port's
 * state, StartOffscreen can redirect drawing into an offscreen world, EndOffscreen copies the
 * result back, and End restores what Begin saved. Begin has to come first, because the offscreen
 * steps work on the port it stored.
 */
#include "forms/appearance/VIObj.h"

#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/windows/TextReferences.h"
#include "framework/text/IndexedStrings.h"
#include "host/SystemColors.h"
#include "toolbox/Numbers.h"
#include "toolbox/System.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace appearance {

// Items 1 and 2 are the labels SplitTitle gives for an empty title.
inline constexpr int16_t kBooleanLabelList = 145;
// Item 1 is the separator at which GetRangeFromTitle cuts.
inline constexpr int16_t kPunctuationList = 104;
// The layer option a printing look's world is made under.
inline constexpr int16_t kLookWorldOption = 1006;

// Pointers are cleared without freeing what they point to, so an owner has to release offscreen
// and parameters beforehand.
void VIStruct::Reset()
{
    // The virtual table stays; every field goes back to zero.
    leftToCaller = drawingClass = borderStyle = 0;
    rect = TbRect { 0, 0, 0, 0 };
    flags = moreFlags = 0;
    title = nullptr;
    textAlignment = 0;
    value = 0;
    styleByte = 0;
    partCode = 0;
    range = nullptr;
    foreColor = backColor = 0;
    parameters = nullptr;
    offscreen = nullptr;
    cachedRect = TbRect { 0, 0, 0, 0 };
    numericValue = 0;
    kind = kKindNone;
}

// --- The drawing context ---

VILookAttributes CopyLookAttributes(const VILookAttributes& other)
{
    VILookAttributes copy;
    copy.kind = other.kind;
    copy.word = other.word;
    copy.value = other.value;
    for (int i = 0; i < 4; ++i)
        copy.flags[i] = other.flags[i];
    for (int i = 0; i < 10; ++i)
        copy.values[i] = other.values[i];
    copy.last[0] = other.last[0];
    copy.last[1] = other.last[1];
    return copy;
}

// Draws into the given world, or into the current port when it is null. The pen, text and colour
// state is read from that target, and End writes it back to the port it finds in port_.
void VIObj_DrawingContext::Begin(TbPort* world)
{
    // Has to come before the target is made current, or the caller's port and device would be
    // lost.
    TbOffscreenGetCurrent(&savedPort_, &savedDevice_);
    if (world) {
        port_ = world;
        device_ = nullptr;
        worldFromCaller_ = true;
    } else {
        port_ = savedPort_;
        device_ = savedDevice_;
        worldFromCaller_ = false;
    }
    TbOffscreenSetCurrent(port_, device_);
    dc_ = port_ ? TbPortGetDC() : nullptr;
    printing_ = IsPrintingPort();
    // Ports that draw through routines of their own (pictures, printing) compose
    // their drawing offscreen.
    optionFlags_[0] = port_ && port_->routines != nullptr ? 1 : 0;
    optionFlags_[1] = printing_ ? 1 : 0;
    enabled_ = port_ ? 1 : 0;
    // Set even without a port, so that End still puts back the saved port and device.
    active_ = true;
    if (port_) {
        penLocation_ = port_->penLocation;
        penSize_ = port_->penSize;
        penMode_ = port_->penMode;
        penPattern_ = port_->penPattern;
        textMode_ = port_->textMode;
        // Kept apart from textMode_: this one is given to an offscreen world, while End restores
        // the other.
        worldTextMode_ = port_->textMode;
        fore_ = port_->foreColor;
        back_ = port_->backColor;
        font_ = port_->textFont;
        size_ = port_->textSize;
        face_ = port_->textFace;
    }
}

// Abandons an open world without copying its pixels back, unlike EndOffscreen. The saved port
// state and active_ stay, so End still has to be called; with enabled_ at 0, StartOffscreen
// refuses until it is set again, as Begin does.
void VIObj_DrawingContext::ResetLookDrawingState()
{
    if (world_) {
        // Drawing goes back to the port the world stood for.
        if (port_ == world_) {
            // Leaves the world before it is disposed of below, so that the current port is not a
            // freed one.
            port_ = worldPort_;
            TbPortSetCurrent(port_);
        }
        if (!worldFromCaller_)
            TbOffscreenDispose(world_);
    }
    enabled_ = 0;
    optionFlags_[0] = optionFlags_[1] = 0;
    stateFlag_ = 0;
    depth_ = 0;
    worldRect_ = TbRect { 0, 0, 0, 0 };
    world_ = nullptr;
    worldPort_ = nullptr;
    worldTextMode_ = 0;
    offscreenDC_ = nullptr;
    nativeNesting_ = 0;
    savedOrigin_ = gdi::POINT { 0, 0 };
}

// Answers 1 when drawing now goes to a world, 0 when nothing was started, and otherwise the
// toolbox's error code. Callers must therefore test for 1, not for nonzero.
int32_t VIObj_DrawingContext::StartOffscreen(const TbRect& rect, const TbBitMap* source, TbPort* given)
{
    // An open world makes a second call answer 0, so worlds do not nest.
    if (!enabled_ || !active_ || !port_ || world_ || TbRectIsEmpty(rect))
        return 0;
    TbPort* window = port_;
    // Read while the window is still the current port; after the switch these calls would give the
    // world's colours.
    RGBColor fore, back;
    TbForeColorGet(&fore);
    TbBackColorGet(&back);
    TbPort* w = given;
    if (!w) {
        // While printing, the layer option is set to 1 just for the creation of the world. Its old
        // value goes back before the error test, so a failure does not leave it changed.
        const intptr_t option = optionFlags_[1] ? TbLayerOption(kLookWorldOption, true, 1) : 0;
        const OSErr made = TbOffscreenNew(&w, depth_ ? depth_ : 32, rect, 4);
        if (optionFlags_[1])
            TbLayerOption(kLookWorldOption, true, option);
        if (made != noErr)
            return made;
    }
    TbOffscreenSetCurrent(w, nullptr);
    offscreenDC_ = TbPortGetDC();
    // The world is a separate port, so the window's font, size, style and pen mode are carried
    // over by hand.
    TbTextSetFont(window->textFont);
    TbTextSetSize(window->textSize);
    TbTextSetStyle(window->textFace);
    TbPenSetMode(window->penMode);
    TbTextSetMode(worldTextMode_);
    // With neither a source bitmap nor a window surface, this erased area is all the background
    // there is.
    TbRectErase(rect);
    // The background under the object.
    if (source && source->baseAddr)
        TbBitsCopy(*source, source->bounds, source->bounds, kTbSrcCopy, nullptr);
    else if (window->surface)
        TbBitsCopy(TbPortSurfaceBits(*window), rect, rect, kTbSrcCopy, nullptr);
    // Set after the erase and the copy, which therefore run in the world's own colours.
    TbForeColorSet(fore);
    TbBackColorSet(back);
    // A non-null world_ is what marks an open offscreen step, so the fields change only once the
    // world exists and is filled.
    world_ = w;
    worldRect_ = rect;
    worldPort_ = window;
    // A world given by the caller is copied back but not disposed of.
    worldFromCaller_ = given != nullptr;
    port_ = w;
    return 1;
}

int32_t VIObj_DrawingContext::BeginLookOffscreen(const TbRect& rect, const TbBitMap* source)
{
    return StartOffscreen(rect, source, nullptr);
}

bool VIObj_DrawingContext::BeginOffscreen(const TbRect& rect, TbPort* world)
{
    // Folds "not started" and an error into one false.
    return StartOffscreen(rect, nullptr, world) == 1;
}

void VIObj_DrawingContext::EndOffscreen()
{
    if (!world_)
        return;
    // Undone before world_ and offscreenDC_ are cleared, so that the origin goes back while the
    // world is still the drawing target.
    while (nativeNesting_ > 0)
        PopLookViewport();
    const TbBitMap bits = TbPortSurfaceBits(*world_);
    TbPortSetCurrent(worldPort_);
    // One rectangle serves both sides, because drawing in the world uses the window's coordinates.
    TbBitsCopy(bits, worldRect_, worldRect_, kTbSrcCopy, nullptr);
    // The colours set while drawing offscreen carry over to the port.
    worldPort_->foreColor = world_->foreColor;
    worldPort_->backColor = world_->backColor;
    if (!worldFromCaller_)
        TbOffscreenDispose(world_);
    world_ = nullptr;
    offscreenDC_ = nullptr;
    // From here port_ is the window again, which is the port End must restore.
    port_ = worldPort_;
    worldPort_ = nullptr;
    worldFromCaller_ = false;
}

// Does nothing on a context that is not active, so it can be called again after drawing has ended,
// as the destructor does.
void VIObj_DrawingContext::End(bool restoreColors)
{
    if (!active_)
        return;
    // Comes first because it copies the picture back and returns port_ to the window; the state
    // below would otherwise go into the world.
    EndOffscreen();
    while (nativeNesting_ > 0)
        PopLookViewport();
    if (port_ && port_->isOpen) {
        TbPortSetCurrent(port_);
        port_->penLocation = penLocation_;
        port_->penSize = penSize_;
        port_->penMode = penMode_;
        port_->penPattern = penPattern_;
        TbTextSetMode(textMode_);
        TbTextSetFont(font_);
        TbTextSetSize(size_);
        TbTextSetStyle(face_);
        // With false, the colours set while drawing stay in the port.
        if (restoreColors) {
            TbForeColorSet(fore_);
            TbBackColorSet(back_);
        }
    }
    TbOffscreenSetCurrent(savedPort_, savedDevice_);
    *this = VIObj_DrawingContext();
}

// Moves the device context's origin to match the port and counts the nesting. Each push needs its
// own pop.
void VIObj_DrawingContext::PushLookViewport()
{
    gdi::HDC dc = NativeDC();
    if (!dc)
        return;
    // Only the outermost push saves and moves the origin; an inner one would overwrite
    // savedOrigin_ with the moved value. A portRect starting at 40, 20 sets the origin to -40,
    // -20.
    if (nativeNesting_ == 0 && port_)
        gdi::SetViewportOrgEx(dc, -port_->portRect.left, -port_->portRect.top, &savedOrigin_);
    ++nativeNesting_;
}

void VIObj_DrawingContext::PopLookViewport()
{
    gdi::HDC dc = NativeDC();
    if (!dc || nativeNesting_ == 0)
        return;
    // Inner pops only count down; the one that reaches zero restores the origin.
    if (--nativeNesting_ == 0)
        gdi::SetViewportOrgEx(dc, savedOrigin_.x, savedOrigin_.y, nullptr);
}

// --- The object ---

VIObj::VIObj() { record_.Reset(); }

// The copy shares the tab information but does not own it, so the original must outlive any use of
// it. The drawing context is not copied: the new object starts without one.
VIObj::VIObj(const VIObj& o)
    : VObject(), partA(o.partA), partB(o.partB), hilite(o.hilite), width(o.width), height(o.height), left(o.left),
      top(o.top), right(o.right), bottom(o.bottom), printing(o.printing), ownsInfo(false), look(o.look),
      formObject(o.formObject), formContext(o.formContext), lookAttributes(CopyLookAttributes(o.lookAttributes)),
      record_(o.record_), hasFont_(o.hasFont_),
      fontNumber_(o.fontNumber_), fontSize_(o.fontSize_), fontStyle_(o.fontStyle_)
{
    std::memcpy(titleBuffer, o.titleBuffer, sizeof titleBuffer);
    // A title in the other object's buffer is redirected to this object's copy, or it would dangle
    // once the other is gone. A title stored elsewhere stays shared.
    if (o.record_.title == o.titleBuffer)
        record_.title = titleBuffer;
    // The cached world stays the other object's.
    record_.offscreen = nullptr;
}

VIObj::VIObj(const VIStruct& stored)
{
    record_ = stored;
    // The stored world belongs to the caller; keeping the pointer would make the destructor
    // dispose of it.
    record_.offscreen = nullptr;
    SetBounds(stored.rect);
    // A stored press shows only on an enabled object.
    hilite = (stored.moreFlags & kVIStoredPressed) && (stored.flags & kVIEnabled) ? kHiliteActivated : kHiliteNormal;
}

VIObj::VIObj(const VIObjSource& source)
{
    record_.Reset();
    FillFromSource(source);
}

VIObj::~VIObj()
{
    // The parameters pointer is untyped, so the drawing class tells that it is tab information,
    // and ownsInfo that this object created it.
    if (record_.drawingClass == kClassTabControl && ownsInfo)
        delete static_cast<VI_TabInfo*>(record_.parameters);
    if (record_.offscreen)
        TbOffscreenDispose(record_.offscreen);
    // Closes a drawing that was begun and not ended; otherwise it has no effect.
    context_.End(false);
}

// The rectangle is held twice, in record_ and in the edge fields. Changing it through here keeps
// both the same.
void VIObj::SetBounds(const TbRect& r)
{
    record_.rect = r;
    left = r.left;
    top = r.top;
    right = r.right;
    bottom = r.bottom;
    width = int16_t(r.right - r.left);
    height = int16_t(r.bottom - r.top);
}

// Copies the length byte and the text into the object's own buffer, so the caller's string need
// not live on. Null removes the title, which differs from storing an empty one.
void VIObj::SetTitle(ConstStringPtr text)
{
    if (!text) {
        record_.title = nullptr;
        return;
    }
    // The text may already lie in titleBuffer, so the copy has to allow overlap.
    std::memmove(titleBuffer, text, size_t(text[0]) + 1);
    record_.title = titleBuffer;
}

void VIObj::SetFont(int16_t number, int16_t size, int16_t style)
{
    fontNumber_ = number;
    fontSize_ = size;
    fontStyle_ = style;
    hasFont_ = true;
}

void VIObj::ApplyFont() const
{
    // Without an earlier SetFont the port keeps the font it has.
    if (!hasFont_)
        return;
    TbTextSetFont(fontNumber_);
    TbTextSetSize(fontSize_);
    TbTextSetStyle(uint8_t(fontStyle_));
}

int16_t VIObj::DefaultClassOfKind(uint8_t kind)
{
    // Indexed by kind: 3 gives class 5 and 16 gives 18. Kinds from 30 up fall back to
    // kClassBordered. FillFromSource picks its classes itself and does not read this table.
    static const int8_t kClasses[30] = { 8, 8, 4, 5, 6, 8, 8, 8, 8, 8, 8, 8, 11, 12, 13, 8, 18, 8, 15, 15, 15, 8, 16, 8,
        14, 19, 19, 8, 4, 17 };
    return kind < 30 ? int16_t(kClasses[kind]) : int16_t(kClassBordered);
}

void VIObj::SetKind(uint8_t kind, bool setDefaults)
{
    record_.kind = kind;
    if (setDefaults)
        record_.drawingClass = DefaultClassOfKind(kind);
}

// Splits a title such as "Yes;No" into "Yes" and "No". An empty title gives the two standard
// labels and true; text without a semicolon gives two empty strings and false.
bool VIObj::SplitTitle(StringPtr first, StringPtr second) const
{
    first[0] = second[0] = 0;
    uint8_t title[64] = { 0 };
    if (record_.title) {
        const uint8_t n = record_.title[0];
        // Only the first 63 characters count, so a semicolon further on is not found.
        if (n > 63) {
            // A longer length byte than the buffer holds: the length reads as "?".
            title[0] = 63;
            std::memcpy(title + 1, record_.title + 1, 63);
        } else {
            std::memcpy(title, record_.title, size_t(n) + 1);
        }
    }
    if (title[0] == 0) {
        GetIndexedString(first, kBooleanLabelList, 1);
        GetIndexedString(second, kBooleanLabelList, 2);
        return true;
    }
    // The first semicolon splits; later ones stay in the second part, so "A;B;C" gives "A" and
    // "B;C".
    const uint8_t* semi = static_cast<const uint8_t*>(std::memchr(title + 1, ';', title[0]));
    if (!semi)
        return false;
    const uint8_t a = uint8_t(semi - (title + 1));
    first[0] = a;
    std::memcpy(first + 1, title + 1, a);
    const uint8_t b = uint8_t(title[0] - a - 1);
    second[0] = b;
    std::memcpy(second + 1, semi + 1, b);
    return true;
}

// Reads the limits from a title: with ";" as separator, "10;200" is cut at index 2 and gives 10
// and 200. A missing or unreadable number gives 0.
void VIObj::GetRangeFromTitle(double* minimum, double* maximum) const
{
    *minimum = *maximum = 0;
    if (!record_.title || record_.title[0] == 0)
        return;
    uint8_t sep[256];
    GetIndexedString(sep, kPunctuationList, 1);
    // An empty separator would match at index 0 and leave the minimum blank, so a semicolon takes
    // its place.
    if (sep[0] == 0) {
        sep[0] = 1;
        sep[1] = ';';
    }
    const char* text = reinterpret_cast<const char*>(record_.title + 1);
    const int32_t n = record_.title[0];
    int32_t at = -1;
    // The bound keeps the whole separator inside the text, since it can be longer than one
    // character.
    for (int32_t i = 0; i + sep[0] <= n; ++i)
        if (std::memcmp(text + i, sep + 1, sep[0]) == 0) {
            at = i;
            break;
        }
    auto number = [](const char* p, int32_t len) {
        double v = 0;
        while (len > 0 && *p == ' ')
            ++p, --len;
        while (len > 0 && p[len - 1] == ' ')
            --len;
        return len > 0 && TbDecimalTextToReal(p, len, &v) ? v : 0.0;
    };
    // Without a separator the whole title is the minimum, and the maximum stays 0.
    if (at < 0) {
        *minimum = number(text, n);
        return;
    }
    *minimum = number(text, at);
    *maximum = number(text + at + sep[0], n - at - sep[0]);
}

// The object's own look wins over the one passed in, and the current look is the last resort.
VI_Handler* VIObj::ResolveHandler(VI_Handler* given) const
{
    if (look)
        return look;
    if (given)
        return given;
    return CurrentLook();
}

void VIObj::BeginDrawing(TbPort* world) { context_.Begin(world); }

void VIObj::Draw(VI_Handler* h) { ResolveHandler(h)->DrawObject(*this, false, false); }

// Ends with false where DrawPart ends with true: the colours the look sets are the result here and
// have to stay in the port.
void VIObj::ApplyColors(VI_Handler* h)
{
    VI_Handler* l = ResolveHandler(h);
    BeginDrawing(nullptr);
    l->ApplyColors(*this);
    EndDrawing(false);
}

void VIObj::DrawPart(int16_t a, int16_t b, VI_Handler* h)
{
    VI_Handler* l = ResolveHandler(h);
    BeginDrawing(nullptr);
    // Set after the drawing has begun, so that the port's own font is saved first and comes back
    // at the end.
    ApplyFont();
    l->DrawTitlePart(*this, a, b);
    EndDrawing(true);
}

bool VIObj::Track(TbPoint point, VI_Handler* h) { return ResolveHandler(h)->TrackObject(*this, point); }
// Answers the 1-based number of the tab under the point, or -1 for a miss or an object without
// tabs. tabRect is written only on a hit.
int32_t VIObj::HitTestTab(TbPoint point, TbRect* tabRect, VI_Handler* h)
{
    auto* info = static_cast<VI_TabInfo*>(record_.parameters);
    if (record_.drawingClass != kClassTabControl || !info)
        return -1;
    // The rectangles tested below come from the look's layout, so it runs before each test.
    ResolveHandler(h)->LayoutTabs(*this);
    for (size_t i = 0; i < info->rects.size(); ++i)
        if (!TbRectIsEmpty(info->rects[i]) && TbPointInRect(point, info->rects[i])) {
            if (tabRect)
                *tabRect = info->rects[i];
            return int32_t(i + 1);
        }
    return -1;
}

void VIObj::GetTextRect(TbRect* r, VI_Handler* h) { ResolveHandler(h)->GetTextRect(*this, r); }
void VIObj::GetColors(RGBColor* f, RGBColor* b, VI_Handler* h) { ResolveHandler(h)->GetColors(*this, f, b); }
void VIObj::GetTitleBounds(TbRect* r, VI_Handler* h) { ResolveHandler(h)->GetTitleBounds(r, *this); }
void VIObj::PrepareObject(VI_Handler* h) { ResolveHandler(h)->PrepareObject(*this); }

// The answer is also left in the record, which is how HandleRecordMessage gets it back to its
// caller.
bool VIObj::StoreIsButton(VI_Handler* h)
{
    const bool is = ResolveHandler(h)->IsButton(*this);
    record_.partCode = is ? 1 : 0;
    return is;
}

void VIObj::SetBoundsToFrameRect(VI_Handler* h)
{
    TbRect r;
    // The look works from this object's present bounds, so a second call starts from the rectangle
    // the first one set.
    ResolveHandler(h)->GetFrameRect(*this, &r);
    SetBounds(r);
}

// With a form object, keeps a copy of the pixels under the frame in record_.offscreen. Without
// one, it only has the look paint the empty area and caches nothing.
void VIObj::CaptureBackground(const TbRect& rect)
{
    VI_Handler* l = ResolveHandler(nullptr);
    if (!formObject) {
        VIObj temp;
        temp.SetBounds(rect);
        temp.record_.drawingClass = kClassEmpty;
        temp.BeginDrawing(nullptr);
        l->DrawEmptyArea(temp);
        temp.EndDrawing(true);
        return;
    }
    // The old copy goes before a new one is tried, so a failure below leaves no cached world
    // instead of an outdated one.
    if (record_.offscreen) {
        TbOffscreenDispose(record_.offscreen);
        record_.offscreen = nullptr;
    }
    TbRect frame;
    l->GetFrameRect(*this, &frame);
    // The bounds become the look's frame, so that the object and its cached pixels cover the same
    // area.
    SetBounds(frame);
    TbPort* current = TbPortCurrent();
    TbPort* world = nullptr;
    if (!current || TbOffscreenNew(&world, 32, frame, 0) != noErr)
        return;
    // What lies under the object: the port's pixels there before the object draws.
    if (current->surface) {
        // Taken from the old port before the setter makes the world current for the length of this
        // block.
        const TbBitMap bits = TbPortSurfaceBits(*current);
        PortSetter keep(world);
        TbBitsCopy(bits, frame, frame, kTbSrcCopy, nullptr);
    }
    // The object now owns the world; the destructor or the next capture disposes of it.
    record_.offscreen = world;
    record_.cachedRect = frame;
}

namespace {

// The label as shown: its references expanded against the form's table.
void CopyTitle(VIObj& o, Handle record, int32_t offset)
{
    uint8_t t[256] = { 0 };
    const int32_t size = formrec::Size(record);
    if (offset < size) {
        // The length is cut to what the record still holds: size 100, offset 95 and a length byte
        // of 10 give 4 characters. An offset past the end leaves the title empty.
        const uint8_t n = uint8_t(std::min<int32_t>(formrec::Byte(record, offset), size - offset - 1));
        t[0] = n;
        std::memcpy(t + 1, *record + offset + 1, n);
    }
    const auto* context = static_cast<const VFormContext*>(o.formContext);
    // Works on the local copy, so the record keeps its unexpanded label. Without a context the
    // table number is 0.
    ShowFormLabel(t, context != nullptr ? context->TableNumber() : int16_t(0));
    o.SetTitle(t);
}

int32_t ColorCode(int32_t code) { return code; }

} // namespace

// Turns a form record into the fields the looks read, with one branch for each type of record.
// Some branches only add flags, so record_ has to be reset beforehand, as the constructor does.
void VIObj::FillFromSource(const VIObjSource& s)
{
    using namespace formrec;
    Handle h = s.record;
    formObject = s.formObject;
    formContext = s.formContext;
    // Done before the null test, so that an object without a record still has its place and its
    // form.
    SetBounds(s.windowRect);
    if (!h)
        return;
    const uint8_t type = formrec::Kind(h);
    VIStruct& r = record_;
    switch (type) {
    case kKindField: {
        const ControlOffsets& c = kFieldControl;
        r.drawingClass = s.booleanField ? kClassBoolean : kClassBordered;
        // An enabled field becomes kind 0 and a disabled one kind 1.
        r.kind = s.enabled ? 0 : 1;
        if (s.focused)
            r.flags |= kVIFocused;
        if (s.enabled)
            r.flags |= kVIEnabled | kVIActive;
        r.borderStyle = Word(h, c.frameStyle);
        r.foreColor = ColorCode(int32_t(Long(h, c.fore)));
        r.backColor = ColorCode(int32_t(Long(h, c.back)));
        if (s.label)
            SetTitle(s.label);
        r.textAlignment = Byte(h, c.justification);
        r.value = s.value;
        SetFont(Word(h, FontOffset(type)), Word(h, c.fontSize), Byte(h, c.style));
        break;
    }
    case kKindRect:
    case kKindRoundRect:
    case kKindOval:
    case kKindLine: {
        r.drawingClass = type == kKindRect ? kClassRectangle
                         : type == kKindRoundRect ? kClassRoundRect
                         : type == kKindOval ? kClassOval
                                             : kClassLine;
        r.borderStyle = Byte(h, kRectOffset + 8);
        // One long holds both colours, the foreground in the high half: 0x000F0003 gives 15 and 3.
        const uint32_t pair = Long(h, 84);
        r.foreColor = int32_t(pair >> 16);
        r.backColor = int32_t(pair & 0xFFFF);
        r.styleByte = Byte(h, 58);
        break;
    }
    case kKindStaticText:
        r.drawingClass = kClassBordered;
        r.borderStyle = Byte(h, kRectOffset + 8);
        r.foreColor = int32_t(Long(h, 76) >> 16);
        r.backColor = int32_t(Long(h, 76) & 0xFFFF);
        break;
    case kKindActive: {
        const ControlOffsets& c = kActiveControl;
        const uint8_t kind = Byte(h, 60);
        r.kind = kind;
        r.flags = kVIActive;
        r.flags = uint8_t((r.flags & ~kVIEnabled) | (s.enabled ? kVIEnabled : 0));
        if (s.focused)
            r.flags |= kVIFocused;
        // A disabled object loses kVIActive along with kVIEnabled; kinds 12 to 14 get it back
        // below.
        r.flags = uint8_t((r.flags & ~kVIActive) | (s.enabled ? kVIActive : 0));
        const bool threeState = s.threeState;
        if (threeState)
            r.flags |= kVIThreeState;
        r.borderStyle = Word(h, c.frameStyle);
        r.foreColor = int32_t(Long(h, c.fore));
        r.backColor = int32_t(Long(h, c.back));
        CopyTitle(*this, h, c.text);
        r.textAlignment = Byte(h, c.justification);
        r.value = s.value;
        switch (kind) {
        case 1:
            // Kind 1 is shown as disabled whatever the source says.
            r.flags &= uint8_t(~(kVIEnabled | kVIActive));
            r.drawingClass = kClassBordered;
            break;
        case 2:
        case 28:
            r.drawingClass = kClassPushButton;
            break;
        case 3:
        case 4:
            r.drawingClass = kind == 3 ? kClassRadio : kClassCheckBox;
            // Three states keep 0 to 2, so 5 becomes 2; with two states a nonzero value becomes 1.
            if (threeState)
                r.value = std::clamp<int32_t>(r.value, 0, 2);
            else
                r.value = r.value != 0 ? 1 : 0;
            break;
        case 12:
        case 13:
        case 14:
            // Relies on the three classes having consecutive values in the order of kinds 12, 13
            // and 14.
            r.drawingClass = int16_t(kClassThermometer + (kind - 12));
            r.numericValue = s.numericValue;
            r.flags |= kVIActive;
            break;
        case 16: {
            r.drawingClass = kClassTabControl;
            auto* info = new VI_TabInfo;
            info->titles = s.tabs;
            info->disabled = s.tabsDisabled;
            info->icons = s.tabIcons;
            info->iconsOnly = s.tabIconsOnly;
            // Tabs count from 1, so a value of 0 selects the first one.
            info->selected = int16_t(std::max<int32_t>(1, s.value));
            info->firstVisible = std::max<int16_t>(1, s.firstTab);
            r.parameters = info;
            // Makes the destructor free the information allocated here.
            ownsInfo = true;
            break;
        }
        case 18:
        case 19:
        case 20:
            r.drawingClass = kClassBevel;
            // Kind 18 drops its value, while 19 and 20 keep theirs.
            if (kind == 18)
                r.value = 0;
            break;
        case 21:
        case 24:
        case 25:
        case 26: {
            // A title of just "!" is kept, except for kind 25; otherwise the text of the value
            // replaces it. The test reads titleBuffer, so it depends on CopyTitle having run
            // above.
            const bool keepOwn = kind != 25 && TitleLength() == 1 && titleBuffer[1] == '!';
            if (!keepOwn) {
                const uint8_t empty[1] = { 0 };
                SetTitle(s.valueText ? s.valueText : empty);
            }
            r.drawingClass = (kind == 25 || kind == 26) ? kClassComboBox : kClassPopupMenu;
            break;
        }
        case 22:
            r.drawingClass = kClassButtonGrid;
            break;
        case 29:
            r.drawingClass = kClassSeparator;
            break;
        default:
            r.drawingClass = kClassBordered;
            break;
        }
        SetFont(Word(h, FontOffset(type)), Word(h, c.fontSize), Byte(h, c.style));
        break;
    }
    case kKindSubform: {
        r.kind = 23;
        r.drawingClass = kClassBordered;
        r.borderStyle = Byte(h, kRectOffset + 8);
        r.foreColor = 1000;
        r.backColor = 1001;
        // The bars lie outside the record's rectangle, so the bounds grow to include them: with a
        // 17-pixel bar, a right edge of 300 becomes 317. The vertical bar's width serves for both
        // directions.
        const int16_t bar = int16_t(gdi::GetSystemMetrics(gdi::SM_CXVSCROLL));
        TbRect b = r.rect;
        if (s.verticalBar)
            b.right = int16_t(b.right + bar);
        if (s.horizontalBar)
            b.bottom = int16_t(b.bottom + bar);
        SetBounds(b);
        break;
    }
    case kKindGroup:
        r.kind = kKindNone;
        r.drawingClass = kClassBordered;
        r.foreColor = 255;
        r.backColor = 0;
        break;
    case kKindMatrix:
        r.drawingClass = kClassRectangle;
        r.kind = Byte(h, 58);
        break;
    case kKindGroupBox:
        r.drawingClass = kClassGroupBox;
        r.borderStyle = Byte(h, kRectOffset + 8);
        r.foreColor = int32_t(Long(h, 76) >> 16);
        r.backColor = int32_t(Long(h, 76) & 0xFFFF);
        r.textAlignment = Byte(h, 66);
        SetFont(Word(h, 60), Word(h, 62), Byte(h, 64));
        break;
    case kKindListBox:
        // Has the same kind number as the button grid above, but is drawn as a bordered object.
        r.kind = 22;
        r.drawingClass = kClassBordered;
        r.borderStyle = Byte(h, kRectOffset + 8);
        if (s.enabled)
            r.flags |= kVIEnabled;
        if (s.focused)
            r.flags |= kVIFocused;
        break;
    default:
        break;
    }
    // Comes last because it reads the enabled flag set by the branches; where a branch leaves that
    // flag off, a press does not show.
    hilite = s.pressed && (r.flags & kVIEnabled) ? kHiliteActivated : kHiliteNormal;
}

// Carries out one message on a plain record: a temporary object is built from it, the message
// picks a single call, and the changed record is written back.
void HandleRecordMessage(VIStruct* record, int16_t message, VI_Handler* look)
{
    if (!record)
        return;
    VIObj o(*record);
    switch (message) {
    case 3:
        o.Draw(look);
        break;
    case 5:
        o.ApplyColors(look);
        break;
    case 6:
        o.StoreIsButton(look);
        break;
    case 7:
        o.PrepareObject(look);
        break;
    case 8:
        o.SetBoundsToFrameRect(look);
        break;
    default:
        // An unknown message leaves the caller's record untouched.
        return;
    }
    const uint8_t* title = record->title;
    *record = o.Record();
    // The title buffer dies with the object; the caller's own title stays.
    record->title = title;
}

} // namespace appearance
