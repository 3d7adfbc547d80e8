// The chart document: one per chart area (or chart window, or document made by a
// command). Its record is a zero-filled handle, locked for its life; the documents
// form a list headed by ChartGlobals::documents and linked through each record's
// first field. Documents live only in memory (the document file writes its own
// form), so the record has natural alignment.
#pragma once

#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>

struct TbPort;
struct TbMenuList;

// A point and a rectangle in document units (1/1024 point, v growing upward: a
// rectangle's top is at least its bottom). They lie inside stored records and lists
// at any byte (a point list's points follow its 16-bit count): byte-aligned.
#pragma pack(push, 1)
struct ChartDocPoint {
    int32_t v, h;
};
struct ChartDocRect {
    int32_t top, left, bottom, right;
};
#pragma pack(pop)

#pragma pack(push, 1)
// The affine transform of document points: h' = a·h + c·v + tx, v' = b·h + d·v + ty;
// a to d are 16.16, tx and ty document units. The identity flag is 1 when it is the
// identity.
struct ChartTransform {
    int16_t identity;
    Fixed a, b, c, d, tx, ty;
};

// The document's settings: one run of 762 bytes that the document file stores and
// restores as a block, laid out as it is stored (in host order).
struct ChartSettings {
    uint8_t first;
    // The view: pen width, where the document's origin is shown, the zoom and the
    // transform of rotated drawing.
    int16_t lineWidth;
    int16_t windowOffsetH, windowOffsetV;
    int32_t originH, originV;
    Fixed zoom;
    Fixed zoomH64, zoomV64;
    ChartTransform transform;
    int16_t pageMargins[4];
    int32_t pageExtent[2];
    ChartDocRect pageRect;
    // The display switches (the view options first).
    uint8_t showFrame, showMenuBar, showScrollH, showScrollV;
    uint8_t showToolBox, showToolButtons, showRulerV, showRulerH;
    uint8_t moreSwitches[13];
    uint8_t gridOn;
    int32_t gridStep;
    // The tool and attribute defaults and the rulers (their own modules read them).
    uint8_t defaults[58];
    int32_t creationDefault;
    uint8_t rulersAndPatterns[566];
    int32_t spare;
    int32_t gridOriginH, gridOriginV;
    int32_t idCounter;
    int32_t printRecord;
    uint8_t last;
    uint8_t saveMode;
    uint8_t askSaveOnClose;
};
#pragma pack(pop)
static_assert(sizeof(ChartTransform) == 26, "six coefficients behind the flag");
static_assert(sizeof(ChartSettings) == 762, "the settings block is 762 bytes");
static_assert(offsetof(ChartSettings, transform) == 27 && offsetof(ChartSettings, pageMargins) == 53 &&
                  offsetof(ChartSettings, showFrame) == 85 && offsetof(ChartSettings, gridOn) == 106 &&
                  offsetof(ChartSettings, gridStep) == 107 && offsetof(ChartSettings, creationDefault) == 169 &&
                  offsetof(ChartSettings, gridOriginH) == 743 && offsetof(ChartSettings, idCounter) == 751,
    "the settings as the document file stores them");

// Per menu: the enabled mask, the permission mask of restricted mode (marker) and the
// check word (spare: bit n checks item n, or the checked item of a single-choice menu).
struct ChartMenuState {
    int32_t enableFlags, marker, spare;
};

// Document kinds.
enum : uint8_t {
    kChartDocFull = 0,
    kChartDocReduced = 1,
    kChartDocWindowMenuBar = 2,
    kChartDocOutput = 3,
    kChartDocCommand = 4,
};

// Codes of the event in progress, for the event method.
enum : int16_t {
    kChartEventNone = 0,
    kChartEventInitialised = 1,
    kChartEventClosing = 2,
    kChartEventSelected = 3,
    kChartEventDeselected = 4,
};

struct ChartDocument {
    int32_t next;
    uint8_t started;
    uint8_t inWindow;
    uint8_t active;
    uint8_t windowKept;
    uint8_t editLoop;
    uint8_t kind;
    int16_t runMode;
    int16_t tableNumber;
    int16_t fieldNumber;
    TbPort* port;
    int32_t chartWindow;
    int32_t scrollBarV, scrollBarH;
    TbRect contentRect;
    int32_t hiddenWindow;
    int32_t extentCache;
    uint8_t areaName[256];
    TbRect visibleBounds;
    TbRect areaRect;
    TbRect drawRect;
    uint8_t hasZoomBox;
    uint8_t zoomBoxSpare[2];
    uint8_t redrawScrollBars;
    // The host's run mode differs from the one noted: the scroll bars are hidden.
    uint8_t scrollBarsHidden;
    ChartMenuState menuState[26];

    // The interaction option: the document takes clicks and keys (on by default).
    uint8_t interaction;
    int16_t halfPen;
    int16_t penScaling;

    // Objects: the list, the text in edit, the selection group, the editions, the id
    // counter and the change mask.
    int32_t objects;
    int32_t editedText;
    int32_t selection;
    int32_t editions;
    int32_t changeMask;

    // Drawing state of the primitives: pen offsets (vertical, horizontal), recording
    // into a picture, monochrome, heavy lines, writing to a file.
    int16_t penOffsetV, penOffsetH;
    uint8_t recording;
    uint8_t monochrome;
    uint8_t heavyLines;
    uint8_t writingFile;

    // Printing in slices.
    int32_t printedHeight;
    // The document's own file (empty: none yet); the title is its last part.
    char filePath[1024];
    // The last edit command (5 paste or duplicate, 6 cut), whether duplicates follow
    // one another and the offset the last one took (h, v).
    uint8_t lastEditCommand;
    uint8_t duplicating;
    int32_t duplicateOffset[2];

    ChartSettings settings;
    int16_t eventCode;
    int32_t eventMask;
    uint8_t menuMethod[32];
    uint8_t changed;
    uint8_t saveToFieldPending;
    uint8_t optionA, optionB;
    uint8_t tempWindow;
    uint8_t collectUpdates;
    int32_t updateRegion;
    // Charts pasted or opened from outside: their formula series keep their stored
    // values (nothing is evaluated) until the user confirms them. Never stored.
    uint8_t formulasHeld;
    // Whether the value axis of the chart last sent a type message is logarithmic
    // (readers of values take their logarithm then). Never stored.
    uint8_t valueAxisLog;
    // Menus in restricted mode: an item counts as enabled only when its permission
    // bit is set too (menuState: enabled mask, permission mask, check word).
    uint8_t restrictedMenus;
    // The tool chosen (0 the select tool) and whether it stays chosen after use.
    uint8_t toolStays;
    int16_t tool;
    // Tools not offered (the buttons dimmed), and the button under the resting mouse
    // (0 to 6, 7 the palette box; -1 none) with where and since when it rests.
    uint8_t toolUnavailable[7];
    int16_t hoverPart;
    TbPoint restPoint;
    uint32_t restSince;
    uint8_t tipShown;
    // Preferences: pages printed across first, the question before a 2D chart's type
    // changes, the type of new charts (0: none chosen).
    uint8_t printAcross;
    uint8_t alertOnTypeChange;
    int16_t defaultChartType;
    // How objects are drawn: below 0 as their outlines only; lines of at least 2 pt;
    // field references showing their values instead of their reference texts.
    int16_t outline;
    uint8_t thickLines;
    uint8_t showValues;
    // The port a picture is redirected into while its shapes are drawn again.
    TbPort* redirectTarget;
    // The pending operation: its kind (0 none), whether it is in effect (0: undone),
    // the handle of what it concerns and two data words.
    uint8_t pendingKind;
    uint8_t pendingApplied;
    int32_t pendingObjects;
    int32_t pendingData[2];
    // An XOR drag is in progress while above 0.
    int16_t dragDepth;
    // The rulers: their rectangles, the marks' pixel positions (column, row) and
    // whether the zero point is locked.
    TbRect rulerH, rulerV, rulerCorner;
    int16_t rulerMarkH, rulerMarkV;
    uint8_t rulersLocked;
    // The scroll position kept for each scale used: a handle of 12-byte entries.
    int32_t scalePositions;
    // The in-area menu bar: the left and right of each title (menus 2 to 7, from the
    // bar's left edge) and the title open at the moment (0 none).
    int16_t menuTitles[8][2];
    int16_t openMenuTitle;
    // The kind of the front window when the menus were last set for it (0 none yet).
    int16_t lastFrontKind;

    // While an area's document is edited in a window of its own: its kind and whether
    // it was active before, the menu list shown before and the chart's own, and the
    // windows hidden meanwhile (a handle: 16-bit count, then the windows' 32-bit ids).
    uint8_t kindBeforeWindow;
    uint8_t activeBeforeWindow;
    TbMenuList* menuBarBeforeWindow;
    TbMenuList* windowMenuBar;
    int32_t hiddenWindows;
    // The area's port and rectangle, given back when the window closes, and the
    // window's size before it was zoomed (empty when not zoomed).
    TbPort* portBeforeWindow;
    TbRect areaRectBeforeWindow;
    int16_t offsetBeforeWindowH, offsetBeforeWindowV;
    TbRect unzoomedBounds;
    // The title the document's window or area goes by.
    uint8_t title[256];
    // The host's close request: whether the document's window has a close box, the
    // area's closing state (0 not asked yet, 2 agreed) and a request left waiting.
    uint8_t closeBox;
    uint8_t closeState;
    uint8_t closePending;
};

// The record of a document handle, null when it is none.
ChartDocument* ChartDocumentOf(int32_t handle);

struct SqAreaEvent;

// What the documents' events ask of the chart modules that are built later (view
// layout, tools, menus, keys, undo, binding, the save question, pictures). Each slot
// starts empty, and an empty slot gives the least answer: nothing done, nothing
// taken, no picture, not cancelled.
struct ChartDocumentHooks {
    void (*EndPendingEdit)(ChartDocument& doc) = nullptr;
    // Takes the undo data (null when there is none); empty: the data is released.
    void (*RecordUndo)(ChartDocument& doc, int16_t kind, Handle data) = nullptr;
    // The document's view laid out for its area (kind, scroll bars, tools, menus).
    void (*LayOut)(ChartDocument& doc) = nullptr;
    // Draws the whole area; empty: the area is erased and its objects drawn.
    void (*DrawArea)(ChartDocument& doc) = nullptr;
    // The event method's step: true when the area's object method is to run (301).
    bool (*RunEventMethod)(ChartDocument& doc) = nullptr;
    // The save question; true when the user cancelled.
    bool (*AskSaveChanges)(ChartDocument& doc, bool offerCancel) = nullptr;
    void (*RunMenuCommand)(ChartDocument& doc, int16_t menu, int16_t item) = nullptr;
    // True when the document took the key.
    bool (*KeyDown)(ChartDocument& doc, int32_t message, int16_t modifiers) = nullptr;
    // A click in the chart view (tools, rulers, palette, scroll bars).
    void (*ClickView)(ChartDocument& doc, const SqAreaEvent& event) = nullptr;
    // The in-area menu bar tracked: the menu and item chosen (0 none).
    int32_t (*TrackMenuBar)(ChartDocument& doc, TbPoint where) = nullptr;
    void (*Idle)(ChartDocument& doc) = nullptr;
    void (*SetCursor)(ChartDocument& doc, TbPoint where) = nullptr;
    void (*ShowTip)(ChartDocument& doc, TbPoint where) = nullptr;
    // Charts whose data changed are refreshed; true when something changed.
    bool (*RefreshData)(ChartDocument& doc, bool links) = nullptr;
    void (*ReloadBoundField)(ChartDocument& doc) = nullptr;
    void (*StoreToFieldIfPending)(ChartDocument& doc) = nullptr;
    // A picture of the objects of a list; null when none could be made. Empty: the
    // recorded drawing of the objects.
    Handle (*MakePicture)(ChartDocument& doc, Handle list) = nullptr;
    void (*SetTitle)(ChartDocument& doc) = nullptr;
    void (*EditInWindow)(ChartDocument& doc) = nullptr;
    // The document's own window closed and what it took given back (the bar, the
    // area, the windows it hid).
    void (*LeaveWindow)(ChartDocument& doc) = nullptr;
    void (*PendingEditions)(ChartDocument& doc) = nullptr;
    // The selection's handles (or the tool state) drawn for the document's state.
    void (*RedrawSelection)(ChartDocument& doc) = nullptr;
    // The 25 menus brought up to date for the document.
    void (*UpdateMenus)(ChartDocument& doc) = nullptr;
    // The laid-out height in pixels of a text object's text (0: unknown).
    int32_t (*TextHeight)(ChartDocument& doc, Handle object) = nullptr;
    // After a change of the screen's depth: the objects' colour data made again, and
    // the colour menus and palettes set for the new depth class.
    void (*RebuildColours)(ChartDocument& doc) = nullptr;
    void (*SetColourMenus)(ChartDocument& doc) = nullptr;
    // The document's contents freed (selection, editions, data) before it closes.
    void (*FreeContents)(ChartDocument& doc) = nullptr;
};
ChartDocumentHooks& TheChartDocumentHooks();
