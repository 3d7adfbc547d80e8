// Interface objects of forms as draw requests: a kind, a rectangle, a state and colours
// that the look draws (frames, separators, indicators, buttons, boxes), the disabled look of an area
// already drawn, the process's cache of library pictures, and the default event sets
// of new forms and objects.
//
// The drawing of an interface object goes through one replaceable handler
// (InterfaceObjectHandler); the one installed here draws through the look handlers of
// the framework on the current port's device. At start the appearance layer puts its
// own in, which draws the request as an interface object of the current look, and
// hands the kinds it does not draw back to this one.
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VLookHandler;
class VFormContext;

// Interface-object kinds.
enum : int16_t {
    kIObjArea = 0,        // a plain area
    kIObjFrame = 1,       // a frame (styled), a line or a separator of zero width
    kIObjRect = 2,        // the appearance of a rectangle object
    kIObjButton = 3,      // a push button (the default ring with kIObjDefaultRing)
    kIObjRadio = 4,
    kIObjCheckBox = 7,
    kIObjMatrixFrame = 8,
    kIObjRoundRect = 10,
    kIObjRectFrame = 11,  // InitInterfaceObjectForRect
    kIObjIndicator = 12,
    kIObjGroupBox = 13,
    kIObjSplitter = 14,
    kIObjStaticText = 15,
    // An active object drawn by the looks' control routine of its subtype (tab
    // controls, picture menus and buttons, bevel buttons, button grids, drop-down
    // lists, combo boxes, pop-up menus); `data` is its IObjSource.
    kIObjControl = 16,
};

// State bits.
enum : uint32_t {
    kIObjStateEnabled = 0x02,
    kIObjStateFocus = 0x08,
    kIObjStateIndicator = 0x10,
    kIObjStateDefaultRing = 0x20,
    kIObjStateMixed = 0x40,
    kIObjStatePushed = 0x80,
};

struct IObjDrawRequest {
    int16_t kind = kIObjArea;
    TbRect rect { 0, 0, 0, 0 };
    int16_t width = 0, height = 0;
    int16_t value = 0;         // 0 off, 1 on, 2 mixed
    uint32_t stateBits = kIObjStateEnabled;
    int32_t fore = -1, back = -2; // -1 and -2: the look's defaults
    int32_t style = 0, variant = 0;
    int32_t appearance[3] { 0, 0, 0 };
    bool filled = false;
    uint8_t title[256] { 0 };  // Pascal, Mac Roman
    void* data = nullptr;
    // Answers of the handler: the whole object was drawn (no classic drawing after),
    // and the content rectangle left for it.
    bool drewWhole = false;
    TbRect content { 0, 0, 0, 0 };

    void SetRect(const TbRect& r)
    {
        rect = r;
        width = int16_t(r.right - r.left);
        height = int16_t(r.bottom - r.top);
        content = r;
    }
    void SetTitle(ConstStringPtr text);
};

// The value range and label of an indicator (thermometer, ruler, dial); the options
// turn graduations (0x10) and their labels (2) on, 1 puts them on the other side.
struct IndicatorData {
    double minimum = 0, maximum = 100, value = 0, step = 0;
    int16_t kind = 12;
    int16_t options = 0;
    uint8_t label[32] { 0 };
};

// What the form runtime hands over to build an interface object from a form object:
// its record and what only the runtime knows of it (its value, state and texts).
struct IObjSource {
    Handle record = nullptr;          // the object record
    TbRect windowRect { 0, 0, 0, 0 }; // the object's rectangle in its window
    int32_t value = 0;                // the object's value as its form object shows it
    double numericValue = 0;          // indicators
    bool enabled = true, focused = false, pressed = false;
    bool threeState = false;          // check boxes with a third state
    bool booleanField = false;        // a field of Boolean type (drawn as two radio buttons)
    bool verticalBar = false, horizontalBar = false; // subforms
    const uint8_t* valueText = nullptr; // the current value's text (pop-ups, combo boxes)
    const uint8_t* label = nullptr;     // a field's label
    // Tab controls: one label per tab (Mac Roman), the tabs that take no click.
    std::vector<std::string> tabs;
    std::vector<bool> tabsDisabled;
    std::vector<int32_t> tabIcons; // per tab the list item's icon code (tabs from a list)
    bool tabIconsOnly = false;     // the row is laid out to show the icons alone
    int16_t firstTab = 1; // the first tab shown (1-based)
    void* formObject = nullptr;
    void* formContext = nullptr;
};

// Draws one interface object with a look (null: the current look); true when drawn.
using InterfaceObjectHandler = std::function<bool(IObjDrawRequest& object, VLookHandler* look)>;
InterfaceObjectHandler& TheInterfaceObjectHandler();
// Inverts one highlighted line of a list form (window coordinates, the window's port
// current): by default the painter's invert; the appearance layer may put in its own.
using ListLineInverter = std::function<void(VFormContext& context, const TbRect& line)>;
ListLineInverter& TheListLineInverter();
void InvertListLine(VFormContext& context, const TbRect& line);
// The handler that draws through the framework's look handlers.
bool DrawInterfaceObjectWithLook(IObjDrawRequest& object, VLookHandler* look);
// What every form drawing routine calls.
bool DrawIObj(IObjDrawRequest& object, VLookHandler* look = nullptr);
// The number (1-7) of the look that draws objects without a look of their own: the
// appearance layer's start puts in its manager's current look; 6 until then.
std::function<int16_t()>& TheCurrentLookNumber();

void DrawInterfaceObject(const TbRect& rect, VLookHandler* handler, void* data);
// Marks an inactive selection in a rectangle of the current port: pixels of the look's
// highlight colour take its face colour, and the highlighted text its text colour.
void HiliteRectInColors(const TbRect& rect);
// The same for a selection drawn in these colours.
void HiliteRectInColors(const TbRect& rect, const RGBColor& highlight, const RGBColor& highlightText);
// Whether the current look paints its own background into a new window: its region
// background (look colour 17) is other than white.
bool LookDrawsWindowBackgrounds();
// Kind 1 with colours -1 and -2; the two fixed forms are (8, 4) and (1, 4).
void DrawLookFrame(const TbRect& rect, int32_t style, int32_t variant);
void DrawIndicatorInterfaceObject(IObjDrawRequest& object, double minimum, double maximum, double value, double step,
    int16_t kind, int16_t options, ConstStringPtr label);
void InitInterfaceObjectForRect(const TbRect& rect, IObjDrawRequest* object);

// The control routine of boolean objects. message 1 draws, 3 and 5 take `key`; the
// answer is the new value. `handled` tells whether the look drew or took the key.
inline constexpr int16_t kBooleanLabelsList = 145;
int16_t DrawStandardControl(int16_t message, uint8_t key, const TbRect& rect, int16_t value, ConstStringPtr title,
    IObjDrawRequest* stored, bool mixedAllowed, bool* handled);
// The "on" and "off" labels of a boolean title: its two parts split at ";", or items 1
// and 2 of 'STR#' 145 for an empty title.
void BooleanLabels(ConstStringPtr title, StringPtr on, StringPtr off);

// Redraws an area already drawn in the disabled look (greyed, with a light relief).
// Nothing on the printing port, an offscreen world, a port with its own drawing
// routines, or when the rectangle misses the port.
void DrawRectDisabled(const TbRect& rect);
// The disabled colours: the current form window's handler answers them, else the
// button face (background) and the button shadow (text).
struct DisabledColorServices {
    std::function<bool(RGBColor* background, RGBColor* text)> HandlerColors = [](RGBColor*, RGBColor*) {
        return false;
    };
};
DisabledColorServices& TheDisabledColorServices();

// The shared cache of library pictures by id and name, with a use count.
struct PictureCacheServices {
    // Loads a library picture (a handle the cache owns), null when there is none.
    std::function<Handle(int16_t id, ConstStringPtr name)> Load;
    std::function<void(Handle picture)> Free;
};
PictureCacheServices& ThePictureCacheServices();
Handle GetCachedPict(int16_t id, ConstStringPtr name);
void ReleaseCachedPict(int16_t id, Handle picture);
// Library picture objects (kind 21) keep the handle in their record while drawn.
Handle GetCachedPictForObject(Handle object);
void ReleaseCachedPictForObject(Handle object);
int32_t CachedPictCount();

// Default event sets (bit n = event n).
uint64_t DefaultFormEventSet();
uint64_t DefaultObjectEventSet(uint8_t kind, bool flag);
