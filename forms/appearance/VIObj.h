// Interface objects: one standard control or shape described by a kind, a drawing
// class, a rectangle, flags, colours and a title, drawn and tracked by a look
// (VI_Handler). The object itself only chooses its look and forwards; all drawing is
// the look's.
//
// The program's one interface-object type: the form runtime only describes what it asks
// a look to draw (IObjDrawRequest), and the handler the looks install at start turns
// that request into one of these (FormObjectLooks.h).
#pragma once

#include "forms/runtime/InterfaceObjects.h"
#include "framework/core/VObject.h"
#include "host/Gdi.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace appearance {

class VI_Handler;

// Flag bits of VIStruct::flags.
enum : uint8_t {
    kVIEnabled = 0x02,
    kVIFocused = 0x08,
    kVIActive = 0x10,
    kVIDefault = 0x20,
    kVIThreeState = 0x80,
};
// Bit of VIStruct::moreFlags: pressed, in stored records.
inline constexpr uint8_t kVIStoredPressed = 0x04;

// Hilite states.
enum : int32_t { kHiliteNormal = 0, kHilitePressed = 1, kHiliteOutside = 2, kHiliteActivated = 3, kHiliteArrow = 4 };

// Drawing classes.
enum : int16_t {
    kClassEmpty = 0, kClassLine = 1, kClassRectangle = 2, kClassGroupBox = 3, kClassPushButton = 4, kClassRadio = 5,
    kClassCheckBox = 6, kClassBoolean = 7, kClassBordered = 8, kClassOval = 9, kClassRoundRect = 10,
    kClassThermometer = 11, kClassRuler = 12, kClassDial = 13, kClassPopupMenu = 14, kClassBevel = 15,
    kClassButtonGrid = 16, kClassSeparator = 17, kClassTabControl = 18, kClassComboBox = 19, kClassScrollBar = 20,
};
inline constexpr uint8_t kKindNone = 255;

// The range of an indicator or scroll bar drawn by the system itself; replaces the
// range written in the title.
struct VI_RangeRecord {
    double minimum = 0, maximum = 100, step = 1, value = 0;
    int16_t flags = 0;
    uint8_t format[32] { 0 }; // Pascal number format
};

// The tab parameter block of a tab control (kind 16): the tabs' titles, the selected
// and first visible tab and the strip's placement (0 top, 9 bottom, 11 left, else
// right). The object that builds it from its form object owns it.
struct VI_TabInfo {
    std::vector<std::string> titles; // Mac Roman
    std::vector<bool> disabled;      // a tab listed here as true takes no click
    std::vector<int32_t> icons;      // per tab the list item's icon code, 0 none
    bool iconsOnly = false;          // a tab with an icon shows it without its title
    int16_t selected = 1, firstVisible = 1, placement = 0;
    // Laid out by the look: each tab's rectangle (empty when not shown), the panel, and
    // the scroll arrows when the tabs overflow.
    std::vector<TbRect> rects;
    TbRect panel { 0, 0, 0, 0 }, arrows { 0, 0, 0, 0 };
    bool overflow = false;
    int16_t lastVisible = 0; // the last tab laid out whole (1-based), 0 none

    // One tab further right while the last one is not shown, or back left while the
    // first shown is not the first; false when there is no room to move.
    bool ScrollTabsRight()
    {
        if (lastVisible < 1 || lastVisible >= int16_t(titles.size()))
            return false;
        ++firstVisible;
        return true;
    }
    bool ScrollTabsLeft()
    {
        if (firstVisible <= 1)
            return false;
        --firstVisible;
        return true;
    }
};

// The record of an interface object: what a stored object keeps and callers fill.
struct VIStruct {
    virtual ~VIStruct() = default;
    // Every field zero, the kind 255.
    void Reset();

    int16_t leftToCaller = 0;
    int16_t drawingClass = 0;
    int16_t borderStyle = 0;
    TbRect rect { 0, 0, 0, 0 };
    uint8_t flags = 0;
    uint8_t moreFlags = 0;
    const uint8_t* title = nullptr; // Pascal, or null
    int16_t textAlignment = 0;      // 0 default, 9 right, 11 centre, else left
    int32_t value = 0;
    uint8_t kind = kKindNone;
    uint8_t styleByte = 0;
    // The part code (result of the last test or track), and apart from it the range
    // record of system-drawn indicators: two fields where the stored record has one
    // 32-bit word, since a pointer does not fit in it here.
    int32_t partCode = 0;
    const VI_RangeRecord* range = nullptr;
    int32_t foreColor = 0, backColor = 0; // colour codes
    void* parameters = nullptr;           // tab block (kind 16) or item-title list
    TbPort* offscreen = nullptr;          // cached offscreen world, the object's own
    TbRect cachedRect { 0, 0, 0, 0 };
    double numericValue = 0;
};

// An object's look attributes, copied field by field when an object is built from
// another.
struct VILookAttributes {
    int16_t kind = 0;
    int16_t word = 0;
    int32_t value = 0;
    uint8_t flags[4] {};
    int32_t values[10] {};
    int16_t last[2] {};
};
VILookAttributes CopyLookAttributes(const VILookAttributes& other);

// What drawing changes and must put back, the native device of the port, and the look
// drawing state: the offscreen world the look may draw the object into first (then
// copied to the port) and the counted shift of the native device's viewport.
class VIObj_DrawingContext {
public:
    // Saves the current port (and device), makes `world` (or the current port)
    // current, records the native device, printing and the offscreen wish, and saves
    // pen, text mode, colours and font. Offscreen drawing becomes possible.
    void Begin(TbPort* world);
    // Every field of the look drawing state back to 0 (a world it made is freed).
    void ResetLookDrawingState();
    // Draws into a new world of the rectangle from now on: the world takes the port's
    // font, size, style, pen mode and the state's text mode, and starts with the
    // background under the rectangle, from `source` (over its own bounds) when given,
    // else from the port. 1 when begun; 0 when offscreen drawing is not possible (or
    // already open); the world's error when it cannot be made.
    int32_t BeginLookOffscreen(const TbRect& rect, const TbBitMap* source);
    // The same into a world the caller keeps (null: a new one).
    bool BeginOffscreen(const TbRect& rect, TbPort* world);
    // Copies the offscreen pixels back to the port at the rectangle and frees the
    // world (unless the caller gave it).
    void EndOffscreen();
    // Frees its own world, restores pen, text mode and font (and the colours when
    // asked), makes the saved port current and clears itself.
    void End(bool restoreColors);
    // Brackets of drawing that goes through the native device: only the outermost
    // push moves the device's viewport origin so that the drawing port's coordinates
    // (the world's while offscreen) become device coordinates, and the matching pop
    // puts it back; a pop without a push changes nothing. Without a device neither
    // moves the count.
    void PushLookViewport();
    void PopLookViewport();
    void BeginNativeDrawing() { PushLookViewport(); }
    void EndNativeDrawing() { PopLookViewport(); }

    bool IsActive() const { return active_; }
    bool IsPrinting() const { return printing_; }
    // The two options that let the look's focus operations ask for offscreen drawing:
    // the port's wish, and printing (whose world is made with layer option 1006 set).
    bool WantsOffscreen() const { return optionFlags_[0] != 0; }
    bool OffscreenOption(int which) const { return which >= 0 && which < 2 && optionFlags_[which] != 0; }
    void SetOffscreenOption(int which, bool on)
    {
        if (which >= 0 && which < 2)
            optionFlags_[which] = on ? 1 : 0;
    }
    bool LookOffscreenEnabled() const { return enabled_ != 0; }
    void SetLookOffscreenEnabled(bool on) { enabled_ = on ? 1 : 0; }
    TbPort* Port() const { return port_; }
    gdi::HDC NativeDC() const { return dc2_ ? dc2_ : offscreenDC_ ? offscreenDC_ : dc_; }
    void SetSecondDC(gdi::HDC dc) { dc2_ = dc; }
    int32_t NativeNesting() const { return nativeNesting_; }
    int16_t Depth() const { return depth_; }
    // The state's two accessors: the flag byte the object's users read, and the world.
    uint8_t LookStateFlag() const { return stateFlag_; }
    void SetLookStateFlag(uint8_t flag) { stateFlag_ = flag; }
    TbPort* OffscreenWorld() const { return world_; }
    const TbRect& OffscreenRect() const { return worldRect_; }

private:
    int32_t StartOffscreen(const TbRect& rect, const TbBitMap* source, TbPort* given);

    bool active_ = false, printing_ = false;
    uint8_t enabled_ = 0;
    uint8_t optionFlags_[2] {};
    uint8_t stateFlag_ = 0;
    TbPort* port_ = nullptr;
    void* device_ = nullptr;
    TbPort* savedPort_ = nullptr;
    void* savedDevice_ = nullptr;
    int16_t depth_ = 32;
    TbPort* world_ = nullptr; // offscreen world while offscreen drawing is open
    TbRect worldRect_ { 0, 0, 0, 0 };
    bool worldFromCaller_ = false;
    TbPort* worldPort_ = nullptr; // the window's port the world stands for
    int16_t worldTextMode_ = 0;   // the text mode used in the world
    TbPoint penLocation_ { 0, 0 }, penSize_ { 1, 1 };
    int16_t penMode_ = kTbPatCopy;
    TbPattern penPattern_ = kTbPatBlack;
    int16_t textMode_ = 0;
    RGBColor fore_ { 0, 0, 0 }, back_ { 0xFFFF, 0xFFFF, 0xFFFF };
    int16_t font_ = 0, size_ = 0;
    uint8_t face_ = 0;
    gdi::HDC dc_ = nullptr, dc2_ = nullptr;
    gdi::HDC offscreenDC_ = nullptr; // the world's device while offscreen
    int32_t nativeNesting_ = 0;
    gdi::POINT savedOrigin_ { 0, 0 };
};

// What the form runtime hands over to build an object from a form object.
using VIObjSource = ::IObjSource;

class VIObj : public VObject {
public:
    VIObj();
    VIObj(const VIObj& other);
    explicit VIObj(const VIStruct& stored);
    explicit VIObj(const VIObjSource& source);
    ~VIObj() override;
    VIObj& operator=(const VIObj&) = delete;

    // The object's own look, else `look`, else the current look of the process.
    VI_Handler* ResolveHandler(VI_Handler* look) const;

    void Draw(VI_Handler* look = nullptr);
    void ApplyColors(VI_Handler* look = nullptr);
    void DrawPart(int16_t a, int16_t b, VI_Handler* look = nullptr);
    bool Track(TbPoint point, VI_Handler* look = nullptr);
    // The number of the tab under the point (and its rectangle), -1 for none.
    int32_t HitTestTab(TbPoint point, TbRect* tabRect, VI_Handler* look = nullptr);
    void GetTextRect(TbRect* rect, VI_Handler* look = nullptr);
    void GetColors(RGBColor* fore, RGBColor* back, VI_Handler* look = nullptr);
    void GetTitleBounds(TbRect* rect, VI_Handler* look = nullptr);
    void PrepareObject(VI_Handler* look = nullptr);
    bool StoreIsButton(VI_Handler* look = nullptr);
    void SetBoundsToFrameRect(VI_Handler* look = nullptr);

    void BeginDrawing(TbPort* world);
    void EndDrawing(bool restoreColors) { context_.End(restoreColors); }
    VIObj_DrawingContext& Context() { return context_; }

    void SetKind(uint8_t kind, bool setDefaults);
    uint8_t Kind() const { return record_.kind; }
    // The drawing class a kind gets by default (8 for kinds outside the table).
    static int16_t DefaultClassOfKind(uint8_t kind);
    // Drawing class 7: the title (cut to 63 characters) split at the first ";" into
    // two labels; an empty title gives the two default labels. False without a ";".
    bool SplitTitle(StringPtr first, StringPtr second) const;
    // The title read as two numbers around the list separator; a part that is not a
    // number gives 0.
    void GetRangeFromTitle(double* minimum, double* maximum) const;
    // The object described afresh from a form object (what it held before is reset).
    void FillFrom(const VIObjSource& source)
    {
        record_.Reset();
        FillFromSource(source);
    }
    // Makes the object's cached world hold the background under it; without a form
    // object the look's empty area is drawn over rect instead.
    void CaptureBackground(const TbRect& rect);

    void SetBounds(const TbRect& rect);
    void SetTitle(ConstStringPtr title); // copied into the title buffer
    int16_t TitleLength() const { return record_.title ? record_.title[0] : 0; }
    VIStruct& Record() { return record_; }
    const VIStruct& Record() const { return record_; }
    void SetFont(int16_t number, int16_t size, int16_t style);
    bool HasFont() const { return hasFont_; }
    int16_t FontNumber() const { return fontNumber_; }
    int16_t FontSize() const { return fontSize_; }
    int16_t FontStyle() const { return fontStyle_; }
    void ApplyFont() const;
    double NumericValue() const { return record_.numericValue; }
    int16_t partA = 0, partB = 0;

    int32_t hilite = 0;
    int16_t width = 0, height = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool printing = false;
    bool ownsInfo = false;
    VI_Handler* look = nullptr;
    void* formObject = nullptr;
    void* formContext = nullptr;
    VILookAttributes lookAttributes;
    uint8_t titleBuffer[256] { 0 };

private:
    void FillFromSource(const VIObjSource& source);
    VIStruct record_;
    VIObj_DrawingContext context_;
    bool hasFont_ = false;
    int16_t fontNumber_ = 0, fontSize_ = 0, fontStyle_ = 0;
};

// An object built from a stored record and the message code in it: 3 draw, 5 apply
// colours, 6 store IsButton, 7 prepare, 8 bounds to the frame rectangle; the record is
// copied back afterwards.
void HandleRecordMessage(VIStruct* record, int16_t message, VI_Handler* look = nullptr);

} // namespace appearance
