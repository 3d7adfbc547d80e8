/*
 * Runs the chart areas that a host embeds in its forms and windows, from creation through events
 * to closing. The host calls one entry point with an event, a rectangle, a name and a cell; the
 * cell keeps the document's handle between calls. That entry point creates, finds or closes the
 * document, updates its geometry and passes other events on to a handler chosen by the document's
 * kind: full, reduced or output. The handlers share the chart globals, which hold the document
 * list, the current document and the last deselected one, and they reach the rest of the chart
 * through hooks that may be null. Hooks can run code that closes a document or replaces the
 * globals, so pointers to both are fetched again after such calls.
 */
#include "plugins/chart/ChartAreas.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartMenus.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartUtilities.h"
#include "plugins/chart/ChartView.h"
#include "plugins/services/ChartAreaServices.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint8_t kPrefsReducedAreas = 0x10;
constexpr int16_t kFieldPicture = 3, kFieldBlob = 30;

ChartDocumentHooks& Hooks() { return TheChartDocumentHooks(); }

// Answers false when no hook is installed. Callers turn a true answer into the message that asks
// the host to run the object's method.
bool RunEventMethod(ChartDocument& doc) { return Hooks().RunEventMethod != nullptr && Hooks().RunEventMethod(doc); }

// An area counts as reduced only when the preference bit is set and the rectangle falls short in
// width or height. With the bit clear, even a tiny area stays full.
bool Reduced(const TbRect& rect)
{
    const ChartGlobals* g = TheChartGlobals();
    return g != nullptr && (g->prefs[0] & kPrefsReducedAreas) != 0 && !ChartAreaIsLargeEnough(rect);
}

using ClipKeeper = ChartClipKeeper;

void RefreshVisibleBounds(ChartDocument& doc)
{
    TbPort* port = doc.port;
    // Without an open port the previous bounds are kept.
    if (port == nullptr || !port->isOpen)
        return;
    // Inside a form the visible region gives the bounds, since part of the port may be hidden. A
    // document in its own window, or a port without a region, uses the whole port rectangle.
    if (doc.inWindow || port->visRegion == nullptr || *port->visRegion == nullptr)
        doc.visibleBounds = port->portRect;
    else
        doc.visibleBounds = (**port->visRegion).bounds;
}

// The chart view inside the area: the area less its menu bar and scroll bars.
void ComputeContentRect(ChartDocument& doc)
{
    TbRect r = doc.areaRect;
    const ChartGlobals* g = TheChartGlobals();
    if (doc.kind == kChartDocFull && doc.settings.showMenuBar && g != nullptr)
        r.top = int16_t(r.top + g->menuBarStyle[0]);
    // The bar overlaps the area's edge by one pixel, hence the + 1 below. With a right edge of
    // 200, the content ends at 185 in a window (200 - 16 + 1) and at 188 in a form (200 - 13 + 1).
    const int16_t bar = doc.inWindow ? 16 : 13;
    if (doc.kind <= kChartDocReduced) {
        if (doc.settings.showScrollV)
            r.right = int16_t(r.right - bar + 1);
        if (doc.settings.showScrollH)
            r.bottom = int16_t(r.bottom - bar + 1);
    }
    doc.contentRect = r;
    doc.drawRect = r;
}

void DrawText(const uint8_t* text, int16_t count)
{
    if (count > 0)
        TbTextDrawBytes(text, 0, count);
}

// The full name of a field as the chart writes it: [Table]Field.
void FieldFullName(int16_t table, const uint8_t* field, uint8_t* out)
{
    const ChartGlobals* g = TheChartGlobals();
    // A zero format character, or missing globals, falls back to the plain bracket.
    const uint8_t open = g != nullptr && g->formatChars[0] != 0 ? uint8_t(g->formatChars[0]) : '[';
    const uint8_t close = g != nullptr && g->formatChars[1] != 0 ? uint8_t(g->formatChars[1]) : ']';
    uint8_t tableName[256] = {};
    bool shown = true;
    ChartHostGetTableName(table, &shown, tableName);
    out[0] = 0;
    ChartStrAppendChar(out, open);
    ChartStrAppend(out, tableName);
    ChartStrAppendChar(out, close);
    ChartStrAppend(out, field);
}

// Which field of the table is named like the area: 0 none, 1 picture or BLOB, 2 other.
int16_t MatchField(int16_t table, const uint8_t* name, uint8_t* fullName)
{
    int16_t count = 0;
    if (ChartHostCountFields(table, &count) != 0)
        return 0;
    // Fields are numbered from 1. A field whose information can't be read is passed over, so one
    // failure doesn't end the search, and the first name that matches decides the answer.
    for (int16_t f = 1; f <= count; ++f) {
        int16_t type = -1, attributes = 0;
        uint8_t fieldName[256] = {};
        if (ChartHostGetFieldInfo(table, f, &type, &attributes, fieldName, false) != 0)
            continue;
        // Byte 0 holds the length, so this rejects names of another length before the characters
        // are compared without regard to case.
        if (fieldName[0] != name[0])
            continue;
        bool same = true;
        for (uint8_t i = 1; i <= name[0] && same; ++i)
            same = ChartFoldCase(fieldName[i]) == ChartFoldCase(name[i]);
        if (!same)
            continue;
        // The full name is written only on a match; on an answer of 0 the caller's buffer is left
        // as it was.
        FieldFullName(table, fieldName, fullName);
        return type == kFieldPicture || type == kFieldBlob ? 1 : 2;
    }
    return 0;
}

// Text boxed in a rectangle, broken at spaces and returns, from its top.
void DrawBoxedText(const uint8_t* text, const TbRect& box)
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t lineHeight = int16_t(info.ascent + info.descent + info.leading);
    // v is the baseline of the line, so the loop below takes the ascent off again to test the
    // line's top. A last line that begins inside the box is drawn even if it runs past the bottom.
    int16_t v = int16_t(box.top + info.ascent);
    const int16_t width = int16_t(box.right - box.left);
    // Positions count from 1 because byte 0 of the text is its length.
    int16_t start = 1;
    const int16_t n = text[0];
    while (start <= n && v - info.ascent < box.bottom) {
        int16_t end = start, lastBreak = -1;
        while (end <= n && text[end] != '\r') {
            if (text[end] == ' ')
                lastBreak = end;
            // The end > start test accepts the first character of a line even when it alone is
            // wider than the box.
            if (TbTextMeasureBytes(text, start, int16_t(end - start + 1)) > width && end > start)
                break;
            ++end;
        }
        // A line that grew too wide goes back to its last space. For "abc def" with room for five
        // characters, the scan stops at 6 with lastBreak at 4, so "abc" is drawn and the next line
        // starts at 5 with "def".
        int16_t stop = end;
        if (end <= n && text[end] != '\r' && lastBreak > start)
            stop = lastBreak;
        TbPenSetLocation(box.left, v);
        DrawText(text + start, int16_t(stop - start));
        start = int16_t(stop + 1);
        v = int16_t(v + lineHeight);
    }
}

void DisposeDocumentHandle(int32_t handle)
{
    Handle h = ChartHandleOf(handle);
    ChartHUnlock(h);
    ChartDisposeHandle(h);
}

void MoveParts(ChartDocument& doc, int16_t dh, int16_t dv)
{
    // The scroll bars, the menu bar and the tools follow the area; the view only
    // moves with it.
    TbRectOffset(&doc.contentRect, dh, dv);
    TbRectOffset(&doc.drawRect, dh, dv);
    // The window offsets move by the same amount as the rectangles, so the drawing keeps its place
    // relative to the area. The area rectangle isn't touched here, as the caller has already
    // stored the new one.
    doc.settings.windowOffsetH = int16_t(doc.settings.windowOffsetH + dh);
    doc.settings.windowOffsetV = int16_t(doc.settings.windowOffsetV + dv);
}

// Follows the mouse while its button is down: `show` is told whether the mouse is in
// the rectangle each time that changes. Answers whether it was released inside (a
// press already released is taken where it was made).
template <typename Show>
bool TrackInRect(const TbRect& rect, TbPoint start, Show show)
{
    bool inside = TbPointInRect(start, rect);
    // The first state is shown before the loop, so the caller gets one call even when the button
    // is already up.
    show(inside);
    while (TbButtonStillDown()) {
        TbPoint p {};
        TbMouseGetLocal(&p);
        if (TbPointInRect(p, rect) != inside) {
            inside = !inside;
            show(inside);
        }
    }
    return inside;
}


// The busy cursor ends: the nesting is cleared and the arrow shown.
void EndBusyWithArrow()
{
    if (ChartGlobals* g = TheChartGlobals())
        g->busyDepth = 0;
    TbCursorSet(&TbCursorArrow());
}

void OutputSlice(ChartDocument& doc);

// Measures or recalls how many pixels are still to be printed. A negative extentCache means not
// measured, zero means finished, and a positive value is the height left. The finished state
// answers 0 once and goes back to -1, so the next question measures again. With 700 pixels of
// content and an area 300 high, the answers between slices run 700, 400, 100, 0.
int32_t RemainingHeight(ChartDocument& doc)
{
    if (doc.extentCache == 0) {
        doc.extentCache = -1;
        return 0;
    }
    if (doc.extentCache < 0) {
        Handle list = ChartHandleOf(doc.objects);
        const int16_t n = ChartHandleListCount(list);
        int32_t lowest = 0;
        bool any = false;
        for (int16_t i = 1; i <= n; ++i)
            if (const ChartObject* o = ChartObjectOf(ChartHandleListEntry(list, i))) {
                // Document coordinates grow upward here, so the lowest object is the one with the
                // smallest bottom.
                lowest = any ? std::min(lowest, o->bounds.bottom) : o->bounds.bottom;
                any = true;
            }
        // At actual size from origin 0: the height of everything below the top.
        ChartDocument scale {};
        // A scratch document with a reset view does the conversion, so the zoom and scroll
        // position on screen don't change the printed height.
        ChartResetView(scale);
        // The sign is turned to get a height below the origin. A chart whose lowest bottom lies at
        // or above the origin gives 0 and counts as having nothing to print.
        doc.extentCache = any ? std::max<int32_t>(0, ChartDocToPixelsReal(scale, -lowest)) : 0;
        // A new measurement starts the output from the top again.
        doc.printedHeight = 0;
        if (doc.extentCache == 0) {
            doc.extentCache = -1;
            return 0;
        }
    }
    return doc.extentCache;
}

// Draws the part of the chart that begins after printedHeight, then counts the area's height as
// printed. The view settings are borrowed for this and put back, so output leaves the document's
// scroll position unchanged.
void OutputSlice(ChartDocument& doc)
{
    ClipKeeper keep;
    TbClipSetRect(doc.areaRect);
    const int32_t savedOriginV = doc.settings.originV;
    // The origin moves down by what has been printed. After one slice of 300 pixels it is minus
    // the document length of 300 pixels, which brings the next part to the top of the area.
    doc.settings.originV = -ChartPixelsToDocLarge(doc, doc.printedHeight);
    const int16_t savedOffsetH = doc.settings.windowOffsetH, savedOffsetV = doc.settings.windowOffsetV;
    // The slice is placed at the corner of the area as it is now, whatever offsets the view had.
    doc.settings.windowOffsetH = doc.areaRect.left;
    doc.settings.windowOffsetV = doc.areaRect.top;
    // The flag is saved around the drawing call so that it has the same value afterwards, whatever
    // the call does to it.
    const uint8_t recording = doc.recording;
    ChartDrawObjectList(doc, ChartHandleOf(doc.objects));
    doc.recording = recording;
    doc.settings.originV = savedOriginV;
    doc.settings.windowOffsetH = savedOffsetH;
    doc.settings.windowOffsetV = savedOffsetV;
    const int16_t height = int16_t(doc.areaRect.bottom - doc.areaRect.top);
    // Only a positive height is counted down. A negative one is the mark for not measured and must
    // stay as it is, while the floor of 0 covers a last slice taller than what was left.
    if (doc.extentCache > 0)
        doc.extentCache = std::max<int32_t>(0, doc.extentCache - height);
    doc.printedHeight += height;
}

// The chart's Edit menu (menu 3) as the document has it.
bool IsEditMenuItemEnabled(const ChartDocument& doc, int16_t item)
{
    // The item number is used directly as the bit number in the enable flags.
    return ChartBitTest32(uint32_t(doc.menuState[3].enableFlags), item);
}

void RunEditItem(ChartDocument& doc, int16_t item)
{
    if (Hooks().RunMenuCommand != nullptr)
        Hooks().RunMenuCommand(doc, 3, item);
}

} // namespace

// Turns a stored handle into a pointer to its record, or null when the handle is zero, invalid,
// emptied or too small to hold a document. It doesn't check that the handle is on the document
// list; ChartIsDocument does that. The pointer must not be used after the handle is disposed.
ChartDocument* ChartDocumentOf(int32_t handle)
{
    Handle h = ChartHandleOf(handle);
    if (handle == 0 || !ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < int32_t(sizeof(ChartDocument)))
        return nullptr;
    return reinterpret_cast<ChartDocument*>(*h);
}

// One table shared by the whole program, made at first use. Code in this file tests a member for
// null before calling it, so a hook that isn't installed leaves its step out or gives way to a
// built-in one.
ChartDocumentHooks& TheChartDocumentHooks()
{
    static ChartDocumentHooks hooks;
    return hooks;
}

bool ChartAreaIsLargeEnough(const TbRect& rect)
{
    return rect.right - rect.left >= kChartMinWidth && rect.bottom - rect.top >= kChartMinHeight;
}

bool ChartIsDocument(int32_t handle) { return ChartDocumentIsListed(handle); }

ChartDocument* ChartCurrentDocument()
{
    const ChartGlobals* g = TheChartGlobals();
    return g != nullptr && ChartIsDocument(g->currentDocument) ? ChartDocumentOf(g->currentDocument) : nullptr;
}

// Makes the handle current if it is a listed document. Otherwise it clears the current document
// and answers false, so later code can't go on working with the previous one.
bool ChartMakeCurrent(int32_t handle)
{
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return false;
    ChartDocument* doc = ChartIsDocument(handle) ? ChartDocumentOf(handle) : nullptr;
    if (doc == nullptr) {
        g->currentDocument = 0;
        return false;
    }
    g->currentDocument = handle;
    return true;
}

// Appends the document at the tail, so the list keeps the order of creation. The handle must not
// be on the list already: its next link is cleared first, which would cut off whatever followed
// it.
void ChartLinkDocument(int32_t handle)
{
    ChartGlobals* g = TheChartGlobals();
    ChartDocument* doc = ChartDocumentOf(handle);
    if (g == nullptr || doc == nullptr)
        return;
    doc->next = 0;
    if (g->documents == 0) {
        g->documents = handle;
        return;
    }
    ChartDocument* at = ChartDocumentOf(g->documents);
    // The step limit ends the walk if the links ever form a loop.
    for (int32_t steps = 0; at != nullptr && at->next != 0 && steps < 1 << 20; ++steps)
        at = ChartDocumentOf(at->next);
    if (at != nullptr)
        at->next = handle;
}

// Takes the document out of the list without disposing it. It must run while the handle is still
// valid, because the link to the rest of the list is read from the document's own record; if that
// record can't be read, the list ends at this point. A handle that isn't listed changes nothing.
void ChartUnlinkDocument(int32_t handle)
{
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr || handle == 0)
        return;
    if (g->documents == handle) {
        ChartDocument* doc = ChartDocumentOf(handle);
        g->documents = doc != nullptr ? doc->next : 0;
        return;
    }
    ChartDocument* at = ChartDocumentOf(g->documents);
    for (int32_t steps = 0; at != nullptr && steps < 1 << 20; ++steps) {
        if (at->next == handle) {
            ChartDocument* doc = ChartDocumentOf(handle);
            at->next = doc != nullptr ? doc->next : 0;
            return;
        }
        at = ChartDocumentOf(at->next);
    }
}

// Makes a document for an area and gives its handle in *out. The return value is 0 even when
// nothing was made, so callers must test *out, which stays 0 without globals, without memory, or
// for a nameless area outside a window.
OSErr ChartCreateDocument(int32_t oldDocument, const uint8_t* areaName, const SqAreaEvent& init, const TbRect& rect,
    int32_t* out)
{
    (void)oldDocument;
    *out = 0;
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return 0;
    // A when of -1 marks a document in a window of its own; for other areas the low word of when
    // carries the table number.
    const bool inWindow = init.when == -1;
    const uint8_t nameLength = areaName != nullptr ? areaName[0] : 0;
    if (nameLength == 0 && !inWindow)
        return 0;
    // Zero modifiers ask for an output document, whatever the size. Otherwise a small area in a
    // form may become reduced, while a document in a window stays full.
    uint8_t kind = kChartDocFull;
    if (init.modifiers == 0)
        kind = kChartDocOutput;
    else if (!inWindow && Reduced(rect))
        kind = kChartDocReduced;
    Handle h = ChartNewHandle(int32_t(sizeof(ChartDocument)));
    if (h == nullptr)
        return 0;
    const int32_t handle = ChartHandleValue(h);
    // The document goes on the list and becomes current before the hooks further down run, so they
    // can find it in the usual way.
    ChartLinkDocument(handle);
    g = TheChartGlobals();
    g->currentDocument = handle;
    ChartDocument& doc = *ChartDocumentOf(handle);
    doc.next = 0;
    doc.inWindow = inWindow ? 1 : 0;
    doc.kind = kind;
    // Keeps the low 16 bits as a signed number: a when of 5 gives table 5, and the -1 of a window
    // gives -1, which the closing code counts as no table.
    doc.tableNumber = int16_t(init.when & 0xFFFF);
    doc.fieldNumber = -1;
    doc.port = TbPortCurrent();
    ChartStrCopy(areaName, doc.areaName, 255);
    doc.areaRect = rect;
    // Grows the rectangle by one pixel on each side, so 0, 0, 100, 100 becomes -1, -1, 101, 101.
    // The event handler does the same to each incoming rectangle; if only one of them did, every
    // event would look like a move and a resize.
    if (inWindow)
        TbRectInset(&doc.areaRect, -1, -1);
    // The default document, when there is one, hands its event mask and menu method on to the new
    // one.
    if (ChartDocument* model = ChartDocumentOf(g->defaultDocument)) {
        doc.eventMask = model->eventMask;
        std::memcpy(doc.menuMethod, model->menuMethod, sizeof doc.menuMethod);
    }
    // Marks the printed height as not measured yet.
    doc.extentCache = -1;
    doc.hasZoomBox = inWindow ? 0 : 1;
    doc.closeBox = inWindow ? 1 : 0;
    doc.optionA = g->docDefaultA;
    doc.optionB = g->docDefaultB;
    doc.menuState[0] = ChartMenuState { -1, -1, 0 };
    // The global flags count from 0 and the document's menus from 1, so menu 3 takes its flags
    // from menuEnableFlags[2]. Entry 0 is set apart above with all its bits on.
    for (int i = 0; i < 25; ++i)
        doc.menuState[i + 1] = ChartMenuState { g->menuEnableFlags[i], -1, 0 };
    doc.settings.askSaveOnClose = 1;
    doc.settings.saveMode = g->prefs[18];
    doc.interaction = 1;
    doc.hoverPart = -1;
    doc.settings.showFrame = 1;
    doc.settings.showMenuBar = kind == kChartDocFull ? 1 : 0;
    ChartResetView(doc);
    ChartLoadDocumentPatterns(doc);
    ChartSetWindowOffset(doc, doc.areaRect.left, doc.areaRect.top);
    // Depends on the area rectangle, the kind, inWindow and the bar settings, so it follows them.
    // The layout hook comes later still and finds the finished rectangles.
    ComputeContentRect(doc);
    RefreshVisibleBounds(doc);
    if (Hooks().LayOut != nullptr)
        Hooks().LayOut(doc);
    if (Hooks().ReloadBoundField != nullptr)
        Hooks().ReloadBoundField(doc);
    if (doc.port != nullptr && doc.port->isOpen)
        TbClipSetRect(doc.port->portRect);
    *out = handle;
    return 0;
}

// Releases what the document owns and takes it off the list, but leaves the record itself. The
// caller must dispose the handle afterwards. The window, the pending edit and the contents are
// dealt with first, while the objects still exist for their hooks to work on.
void ChartCloseDocument(ChartDocument& doc)
{
    // A document closed while it has its own window takes the window with it.
    if (doc.chartWindow != 0 && Hooks().LeaveWindow != nullptr)
        Hooks().LeaveWindow(doc);
    if (Hooks().EndPendingEdit != nullptr)
        Hooks().EndPendingEdit(doc);
    if (Hooks().FreeContents != nullptr)
        Hooks().FreeContents(doc);
    Handle selection = ChartHandleOf(doc.selection);
    if (ChartObjectOf(selection) != nullptr) {
        // The member list is a handle of its own, so it has to go before the group that names it.
        ChartDisposeHandle(ChartHandleOf(ChartObjectAs<ChartGroupObject>(selection)->members));
        ChartDisposeHandle(selection);
    }
    doc.selection = 0;
    Handle objects = ChartHandleOf(doc.objects);
    // The call gets the address of a local copy, so the document's own field is cleared
    // separately.
    ChartDisposeObjectList(doc, &objects);
    doc.objects = 0;
    if (doc.updateRegion != 0) {
        ChartDisposeHandle(ChartHandleOf(doc.updateRegion));
        doc.updateRegion = 0;
    }
    doc.chartWindow = 0;
    doc.hiddenWindow = 0;
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return;
    // The document's handle: the list entry whose record this is.
    int32_t handle = 0;
    // Only a reference came in, so the handle is found by comparing record addresses along the
    // list. If no entry matches, it stays 0, which ChartUnlinkDocument ignores.
    for (int32_t at = g->documents, steps = 0; at != 0 && steps < 1 << 20; ++steps) {
        ChartDocument* d = ChartDocumentOf(at);
        if (d == &doc) {
            handle = at;
            break;
        }
        at = d != nullptr ? d->next : 0;
    }
    ChartUnlinkDocument(handle);
    // A closed document must not stay behind as the last deselected one, because the next click
    // would look it up to deselect it.
    if (g->lastDeselected == handle)
        g->lastDeselected = 0;
    // No document is current after a close, even if a different one was current before. Callers
    // that go on must choose one again.
    g->currentDocument = 0;
}

// Closes from the head of the list until it is empty. Answers whether a document other than the
// default one still had a window of its own.
bool ChartCloseAllDocuments()
{
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return false;
    bool windowed = false;
    while (g->documents != 0) {
        const int32_t handle = g->documents;
        ChartDocument* doc = ChartDocumentOf(handle);
        // A head that can't be read offers no link to follow, so the list is dropped here;
        // otherwise the loop would not end.
        if (doc == nullptr) {
            g->documents = 0;
            break;
        }
        g->currentDocument = handle;
        // Noted before closing, because ChartCloseDocument clears chartWindow.
        if (doc->chartWindow != 0 && handle != g->defaultDocument)
            windowed = true;
        ChartCloseDocument(*doc);
        g = TheChartGlobals();
        // Closing has taken the document off the list and moved the head on, so its handle can go
        // now. The doc pointer is dead from here.
        DisposeDocumentHandle(handle);
    }
    g->currentDocument = 0;
    g->defaultDocument = 0;
    return windowed;
}

void ChartDrawReducedPicture(const TbRect& rect, const uint8_t* name)
{
    ChartPenState pen;
    ChartSavePen(&pen);
    ChartTextState text;
    ChartSaveTextState(&text);
    ClipKeeper keep;
    {
        TbScopedRegion clip, area;
        TbClipGetRegion(clip);
        TbRegionSetRect(area, rect);
        // Intersecting keeps the clip already in force, so a long name stays inside the area and
        // doesn't paint over anything that was clipped away.
        TbRegionIntersect(clip, area, clip);
        TbClipSetRegion(clip);
    }
    TbTextSetFont(0);
    TbTextSetSize(12);
    TbTextSetStyle(0);
    const int16_t width = TbTextMeasurePascal(name);
    // Centres the name: between 10 and 110 with a text 40 wide, it starts at 60 - 20 = 40. The
    // baseline sits 5 below the middle, so the letters look centred in height.
    const int16_t h = int16_t((rect.left + rect.right) / 2 - width / 2);
    const int16_t v = int16_t((rect.top + rect.bottom) / 2 + 5);
    TbPenSetLocation(h, v);
    TbTextDrawPascal(name);
    TbPenReset();
    TbRoundRectFrame(rect, 12, 12);
    ChartRestoreTextState(text);
    // No document is at hand here, so an empty one serves as the argument that restoring the pen
    // requires.
    ChartDocument scratch {};
    ChartRestorePen(scratch, pen);
}

// Draws the area as a form designer sees it: an icon, then the name with a line saying how it fits
// the fields of the table. No document is needed.
void ChartDrawDesignPicture(const TbRect& rect, const uint8_t* name, int16_t table)
{
    ChartPenState pen;
    ChartSavePen(&pen);
    ChartTextState saved;
    ChartSaveTextState(&saved);
    TbRectErase(rect);
    ChartDrawIcon(TbRect { int16_t(rect.top + 3), int16_t(rect.left + 3), int16_t(rect.top + 35), int16_t(rect.left + 35) },
        int16_t(-kChartDesignIcon), kTbSrcCopy);
    uint8_t text[256] = {};
    // Starts as true, so the texts for a missing table or a missing name keep the normal colour.
    // Only a name that matches no field gets the other one.
    bool matched = true;
    if (table <= 0) {
        TbStringListGetItem(text, kChartDesignTexts, 4);
    } else if (name == nullptr || name[0] == 0) {
        TbStringListGetItem(text, kChartDesignTexts, 5);
    } else {
        uint8_t fullName[256] = {};
        const int16_t match = MatchField(table, name, fullName);
        matched = match != 0;
        uint8_t description[256] = {};
        // Text 1 is for a picture or BLOB field, 2 for a field of another type and 3 for no match.
        TbStringListGetItem(description, kChartDesignTexts, match == 1 ? 1 : match == 2 ? 2 : 3);
        // Only a match has filled fullName, so only then is the dollar sign in the text replaced
        // by it.
        if (matched) {
            const uint8_t dollar[] = { 1, '$' };
            const int16_t at = ChartStrFind(description, dollar);
            if (at > 0) {
                ChartStrDelete(at, 1, description);
                ChartStrInsert(description, at, fullName);
            }
        }
        ChartStrCopy(name, text, 255);
        // The return makes DrawBoxedText begin the description on a new line under the name.
        ChartStrAppendChar(text, '\r');
        ChartStrAppend(text, description);
    }
    TbTextSetFont(0);
    TbTextSetSize(12);
    TbTextSetStyle(0);
    if (matched)
        TbForeColorSetClassic(33);
    else
        TbForeColorSetClassic(205);
    // The text box starts at the icon's right edge, 35 pixels in, and is then inset by 3 on each
    // side.
    TbRect box { rect.top, int16_t(rect.left + 35), rect.bottom, rect.right };
    TbRectInset(&box, 3, 3);
    DrawBoxedText(text, box);
    TbForeColorSetClassic(33);
    TbPenReset();
    TbRectFrame(rect);
    ChartRestoreTextState(saved);
    ChartDocument scratch {};
    ChartRestorePen(scratch, pen);
}

// An installed hook takes over the whole drawing. Without one, the objects are drawn first and the
// menu bar and frame after them, so that objects reaching the edge don't cover either.
void ChartDrawArea(ChartDocument& doc)
{
    if (Hooks().DrawArea != nullptr) {
        Hooks().DrawArea(doc);
        return;
    }
    ClipKeeper keep;
    TbClipSetRect(doc.areaRect);
    TbRectErase(doc.areaRect);
    ChartDrawObjectList(doc, ChartHandleOf(doc.objects));
    if (doc.kind == kChartDocFull && doc.settings.showMenuBar && !doc.inWindow && ChartMenuOf(kFirstMenuBarMenu) != nullptr)
        ChartDrawMenuBar(doc);
    if (doc.settings.showFrame) {
        TbPenReset();
        ChartSetBlack();
        TbRectFrame(doc.areaRect);
    }
}

// A document whose hidden window is set can't be edited in its area, even if interaction is on.
bool ChartIsEditable(const ChartDocument& doc) { return doc.interaction != 0 && doc.hiddenWindow == 0; }

// Switches the active state and redraws what depends on it. The flag is set before the hooks and
// bars run, because they draw from it. Calling it again with the same state repeats the drawing,
// so the event handler tests the state first.
void ChartSetActive(ChartDocument& doc, bool on)
{
    ChartPenState pen;
    ChartSavePen(&pen);
    TbPenReset();
    doc.active = on ? 1 : 0;
    if (Hooks().RedrawSelection != nullptr)
        Hooks().RedrawSelection(doc);
    // The bars dim while the document is inactive; the current tool shows its state.
    if (doc.kind == kChartDocFull && doc.port != nullptr) {
        PortSetter in(doc.port);
        ChartDrawScrollBars(doc);
        // Tools are numbered 0 to 6; any other value means there is no button to draw.
        if (!on && doc.settings.showToolButtons && doc.tool >= 0 && doc.tool < 7)
            ChartDrawToolButton(doc, doc.tool, 1);
    }
    if (on && Hooks().UpdateMenus != nullptr)
        Hooks().UpdateMenus(doc);
    ChartRestorePen(doc, pen);
}

void ChartAdjustEditMenu(int32_t menu, ChartDocument& doc)
{
    // The host names its menu by number.
    TbMenu* m = TbMenuFindById(int16_t(menu));
    if (m == nullptr)
        return;
    // These are the same items that events 30 to 35 run, so the host's menu offers what the
    // document's own Edit menu would allow.
    for (int16_t item : { 1, 3, 4, 5, 6, 9 }) {
        if (IsEditMenuItemEnabled(doc, item))
            TbMenuItemEnable(m, item);
        else
            TbMenuItemDisable(m, item);
    }
}

// Handles the events of a full document. Answers go back to the host in the event's own fields,
// which is why the event is changed in place. Setting editLoop only asks for editing in a window;
// the dispatcher starts it once this returns.
void ChartHandleFullAreaEvent(SqAreaEvent& event, ChartDocument& doc)
{
    ChartGlobals* g = TheChartGlobals();
    // Cleared for each event and set again only by an update.
    doc.redrawScrollBars = 0;
    const bool editable = ChartIsEditable(doc);
    switch (event.what) {
    case 0:
        if (doc.active && Hooks().Idle != nullptr)
            Hooks().Idle(doc);
        break;
    case 1: {
        if (!(doc.interaction != 0 || doc.hiddenWindow == 0))
            break;
        const TbPoint where { event.whereV, event.whereH };
        // Without globals the bar is taken to be 20 high.
        const int16_t barHeight = g != nullptr ? g->menuBarStyle[0] : 20;
        const TbRect menuBar { doc.areaRect.top, doc.areaRect.left, int16_t(doc.areaRect.top + barHeight), doc.areaRect.right };
        const TbRect zoomBox = ChartMenuBarZoomBox(doc);
        // The zoom box is tested before the menu bar, so a press on it doesn't pull down a menu.
        if (doc.settings.showMenuBar && !doc.inWindow && doc.hasZoomBox && TbPointInRect(where, zoomBox)) {
            if (!editable)
                break;
            // While held the box shows its own icon with the mouse inside and the other one
            // outside; let go inside, it keeps the other one. Each icon is copied whole, so
            // none shows through the one drawn after it.
            const bool released = TrackInRect(zoomBox, where, [&](bool in) {
                ChartDrawIcon(zoomBox, in ? kChartZoomBoxIcon : kChartZoomBoxPressedIcon, kTbSrcCopy);
            });
            if (released) {
                ChartDrawIcon(zoomBox, kChartZoomBoxPressedIcon, kTbSrcCopy);
                doc.editLoop = 1;
            }
        } else if (doc.settings.showMenuBar && !doc.inWindow && TbPointInRect(where, menuBar)) {
            // Not editable: only the view takes clicks.
            if (!editable)
                break;
            if (Hooks().TrackMenuBar != nullptr) {
                const int32_t chosen = Hooks().TrackMenuBar(doc, where);
                // The high word is the menu and the low word the item, so 0x00030004 runs item 4
                // of menu 3. Zero means nothing was chosen.
                if (chosen != 0 && g != nullptr) {
                    g->commandOrigin = 3;
                    if (Hooks().RunMenuCommand != nullptr)
                        Hooks().RunMenuCommand(doc, int16_t(chosen >> 16), int16_t(chosen & 0xFFFF));
                }
            }
        } else if (editable && Hooks().ClickView != nullptr) {
            Hooks().ClickView(doc, event);
        }
        break;
    }
    case 3:
    case 5:
        // A key that the document can't take, or that the hook declines, is handed back to the
        // host through the message.
        if (!editable || Hooks().KeyDown == nullptr || !Hooks().KeyDown(doc, event.message, event.modifiers))
            event.message = kChartAnswerHostKey;
        break;
    case 6:
        ChartCheckScreenDepth(doc);
        // Message 1 refreshes the data and message 2 reloads the bound field. Whatever the
        // message, the area is drawn afterwards, so it shows the new contents.
        if (event.message == 1) {
            if (Hooks().RefreshData != nullptr && Hooks().RefreshData(doc, event.modifiers >= 256)) {
                doc.changed = 1;
                if (Hooks().PendingEditions != nullptr)
                    Hooks().PendingEditions(doc);
            }
        } else if (event.message == 2) {
            if (Hooks().ReloadBoundField != nullptr)
                Hooks().ReloadBoundField(doc);
        }
        ChartDrawArea(doc);
        doc.redrawScrollBars = 1;
        break;
    case 18:
        if (doc.active) {
            if (Hooks().SetCursor != nullptr)
                Hooks().SetCursor(doc, TbPoint { event.whereV, event.whereH });
        } else {
            EndBusyWithArrow();
        }
        break;
    case 21:
        if (g != nullptr)
            g->lastDeselected = 0;
        // Message 1 leaves the active state alone, and an active document isn't activated twice,
        // which saves a redraw and a second selected event.
        if (event.message != 1 && !doc.active) {
            ChartSetActive(doc, true);
            doc.eventCode = kChartEventSelected;
        }
        break;
    case 22:
        // Relies on the caller having made this document current before sending the event, as the
        // click handling in ChartHandleAreaEvent does.
        if (g != nullptr)
            g->lastDeselected = g->currentDocument;
        if (event.message != 1 && doc.active) {
            ChartSetActive(doc, false);
            doc.eventCode = kChartEventDeselected;
        }
        // Runs even if the document wasn't active, so a pending store isn't lost by the test
        // above.
        if (Hooks().StoreToFieldIfPending != nullptr)
            Hooks().StoreToFieldIfPending(doc);
        break;
    // Only output documents have a height to report, so a full one answers 0.
    case 27:
    case 28:
    case 29: event.message = 0; break;
    case 30:
        if (editable)
            RunEditItem(doc, 1);
        break;
    case 31:
        if (editable)
            RunEditItem(doc, 3);
        break;
    // Item 4 runs without the editable test that guards the other Edit items.
    case 32: RunEditItem(doc, 4); break;
    case 33:
        if (editable)
            RunEditItem(doc, 5);
        break;
    case 34:
        if (editable)
            RunEditItem(doc, 6);
        break;
    case 35:
        if (editable)
            RunEditItem(doc, 9);
        break;
    case 43:
        if (doc.active)
            ChartAdjustEditMenu(event.message, doc);
        break;
    case 50: {
        const int16_t words[2] = { kChartMinHeight, kChartMinWidth };
        // Both words are copied in memory order, height first and width second, so the host must
        // read them as two 16-bit values and not as one number.
        std::memcpy(&event.message, words, 4);
        event.modifiers = 121;
        break;
    }
    case 70:
        if (Hooks().RefreshData != nullptr && Hooks().RefreshData(doc, false))
            doc.changed = 1;
        break;
    case 71:
        // The view options stay: only whether the bars they ask for are shown.
        if (doc.runMode != 0)
            doc.scrollBarsHidden = event.when == doc.runMode ? 0 : 1;
        break;
    // The kept region is invalidated only when both event fields agree, but it is disposed in
    // either case. Its number is then cleared, so closing the document doesn't dispose it again.
    case 72:
        if (event.when == event.message && doc.port != nullptr && doc.updateRegion != 0) {
            Handle region = ChartHandleOf(doc.updateRegion);
            if (ChartIsValidHandle(region) && *region != nullptr) {
                const TbRect r = reinterpret_cast<TbRegion*>(*region)->bounds;
                if (TheChartAreaServices().InvalidateRectInPort != nullptr)
                    TheChartAreaServices().InvalidateRectInPort(0, doc.port, r);
            }
        }
        if (doc.updateRegion != 0)
            ChartDisposeHandle(ChartHandleOf(doc.updateRegion));
        doc.updateRegion = 0;
        break;
    case 128: event.modifiers = 3; break;
    // Gives the host a picture of all the objects. The host holds it until it comes back with
    // event 130, and nothing here keeps a copy of the handle.
    case 129: {
        Handle objects = ChartHandleOf(doc.objects);
        Handle picture = Hooks().MakePicture != nullptr ? Hooks().MakePicture(doc, objects) : ChartMakePicture(doc, objects);
        if (picture != nullptr && ChartIsValidHandle(picture)) {
            const uint8_t six[6] = {};
            ChartAppendSix(picture, six);
            event.message = int32_t(TbHandleTo32(picture));
            // The size is read after the six bytes are appended, so it is that of the finished
            // handle.
            event.when = TbHandleGetSize(picture);
            event.modifiers = 0;
            const int32_t value = ChartHandleValue(picture);
            // The picture's number takes up the four bytes of the event's point, where event 130
            // looks for it first. On failure these fields are zeroed, so the host doesn't see old
            // values.
            std::memcpy(reinterpret_cast<uint8_t*>(&event) + offsetof(SqAreaEvent, whereV), &value, 4);
        } else {
            event.message = 0;
            event.when = 0;
            event.whereV = event.whereH = 0;
            event.modifiers = 0;
        }
        break;
    }
    case 130: {
        int32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&event) + offsetof(SqAreaEvent, whereV), 4);
        // The program's give-back names the picture in message when its point is empty.
        if (value == 0)
            value = event.message;
        ChartDisposeHandle(ChartHandleOf(value));
        break;
    }
    case 131:
        // The tip wants a position within the area: a mouse at v 120 in an area with its top at
        // 100 gives 20.
        if (Hooks().ShowTip != nullptr)
            Hooks().ShowTip(doc, TbPoint { int16_t(event.whereV - doc.areaRect.top), int16_t(event.whereH - doc.areaRect.left) });
        break;
    default: break;
    }
}

// Handles a reduced area, which shows only its name. A click released inside asks the dispatcher
// to open the document in a window; keys go back to the host.
void ChartHandleReducedAreaEvent(SqAreaEvent& event, ChartDocument& doc)
{
    switch (event.what) {
    case 1: {
        // The area is highlighted while the button is down inside it.
        bool lit = false;
        const bool released = TrackInRect(doc.areaRect, TbPoint { event.whereV, event.whereH }, [&](bool in) {
            // Inverting twice restores the pixels, so the rectangle is inverted only when the
            // state really changes. A press that starts outside therefore draws nothing.
            if (in != lit)
                TbRectInvert(doc.areaRect);
            lit = in;
        });
        // The button came up inside with the highlight still on, so one more inversion removes it
        // before the editing window opens.
        if (lit)
            TbRectInvert(doc.areaRect);
        if (released) {
            doc.active = 1;
            doc.editLoop = 1;
        }
        break;
    }
    case 3:
    case 5: event.message = kChartAnswerHostKey; break;
    case 6:
        ChartCheckScreenDepth(doc);
        ChartDrawReducedPicture(doc.areaRect, doc.areaName);
        break;
    case 18: EndBusyWithArrow(); break;
    case 27:
    case 28:
    case 29: event.message = 0; break;
    default: break;
    }
}

// Prints a document in slices: event 27 starts from the top, 28 asks for the height left and 29
// draws the next slice. Event 6 draws a single slice instead.
void ChartHandleOutputEvent(ChartDocument& doc, SqAreaEvent& event)
{
    switch (event.what) {
    case 6:
        RemainingHeight(doc);
        OutputSlice(doc);
        // Forgets the measurement, so the next request measures the objects afresh and doesn't go
        // on from this drawing.
        doc.extentCache = -1;
        break;
    case 27:
        event.message = 0;
        doc.printedHeight = 0;
        break;
    case 28: event.message = RemainingHeight(doc); break;
    case 29:
        // Called for its effect: it measures when nothing is measured yet, so that OutputSlice has
        // a height to count down.
        RemainingHeight(doc);
        OutputSlice(doc);
        break;
    default: break;
    }
}

// Surrounds the handlers with the work common to each event: first-time setup, clipping, stale
// scrap data, editing in a window and the menus. The order matters, as the handler may set
// editLoop, which is acted on after it.
void ChartDispatchDocumentEvent(ChartDocument& doc, SqAreaEvent& event)
{
    ChartGlobals* g = TheChartGlobals();
    if (!doc.started) {
        doc.started = 1;
        if (Hooks().SetTitle != nullptr)
            Hooks().SetTitle(doc);
    }
    // The host is only asking what the area can do, so the answer is given without touching the
    // clip or the document's contents.
    if (event.what == kSqAreaCanFocus) {
        event.message = kChartAnswerCapabilities;
        return;
    }
    if (event.what == kSqAreaUpdate) {
        if (doc.tempWindow && doc.hiddenWindow != 0 && !doc.windowKept)
            doc.hiddenWindow = 0;
        doc.runMode = ChartHostGetRunMode();
        TbRectErase(doc.areaRect);
    } else {
        // Events other than an update may draw only within the view. An update keeps the wider
        // clip, because it draws the menu bar and frame as well.
        TbClipSetRect(doc.drawRect);
    }
    // A changed count means something new was copied, so the data kept from the old scrap is
    // disposed and fetched again when needed.
    if (g != nullptr && TbScrapInfo() != g->scrapCount) {
        for (int32_t& d : g->scrapData) {
            ChartDisposeHandle(ChartHandleOf(d));
            d = 0;
        }
        g->scrapCount = TbScrapInfo();
    }
    if (doc.kind == kChartDocFull)
        ChartHandleFullAreaEvent(event, doc);
    else
        ChartHandleReducedAreaEvent(event, doc);
    // The handler may have run code that replaced the globals, so they are looked up again.
    if ((g = TheChartGlobals()) != nullptr)
        g->eventsSeen = 1;
    if (doc.editLoop && Hooks().EditInWindow != nullptr) {
        // The alternate menu mode is off while the window is open and gets its old value back
        // afterwards. The globals are fetched anew, as editing can run for a long time.
        const uint8_t alt = g != nullptr ? g->altMenuMode : 0;
        if (g != nullptr)
            g->altMenuMode = 0;
        Hooks().EditInWindow(doc);
        if ((g = TheChartGlobals()) != nullptr)
            g->altMenuMode = alt;
    }
    if (Hooks().PendingEditions != nullptr)
        Hooks().PendingEditions(doc);
    // A document in a window of its own follows the kind of the front window.
    if (doc.inWindow && event.what != kSqAreaDeinit) {
        TbWindow* front = TbWindowGetFront();
        // With no window in front the kind is 0. The document's own window counts as a chart
        // window, and any other passes on its own kind.
        ChartEnableMenusForWindow(doc,
            front == nullptr ? int16_t(0) : &front->port == doc.port ? kChartWindowKind : front->kind);
    }
    if (event.what != kSqAreaIdle && doc.port != nullptr && doc.port->isOpen)
        TbClipSetRect(doc.port->portRect);
}

// The entry point for the host. The parameter block holds four pointers: the event, the area's
// rectangle, its name and the cell with the document's handle. The name alone may be null and is
// then taken as empty.
void ChartHandleAreaEvent(void* params)
{
    if (params == nullptr)
        return;
    void** slots = static_cast<void**>(params);
    auto* event = static_cast<SqAreaEvent*>(slots[0]);
    const auto* rectIn = static_cast<const TbRect*>(slots[1]);
    const auto* name = static_cast<const uint8_t*>(slots[2]);
    auto* cell = static_cast<int32_t*>(slots[3]);
    ChartGlobals* g = TheChartGlobals();
    if (event == nullptr || rectIn == nullptr || cell == nullptr || g == nullptr)
        return;
    // Works on a copy, because the rectangle may be grown below and the host's own must not
    // change.
    TbRect rect = *rectIn;
    const uint8_t emptyName[1] = { 0 };
    if (name == nullptr)
        name = emptyName;
    const int32_t handle = *cell;

    // Drawing in the form designer comes before the document lookup, as no document exists then.
    // The modifiers carry the table number.
    if (event->what == 26) {
        if (Reduced(rect))
            ChartDrawReducedPicture(rect, name);
        else
            ChartDrawDesignPicture(rect, name, event->modifiers);
        event->message = kChartAnswerDesignDrawn;
        return;
    }
    ClipKeeper keepClip;
    if (event->what == kSqAreaInit) {
        int32_t made = 0;
        ChartCreateDocument(ChartIsDocument(handle) ? handle : 0, name, *event, rect, &made);
        *cell = made;
        if (ChartDocument* doc = ChartDocumentOf(made)) {
            doc->eventCode = kChartEventInitialised;
            if (RunEventMethod(*doc))
                event->message = kChartAnswerRunObjectMethod;
        }
        return;
    }
    // An unknown handle ends the call here, so a late event for a closed area does nothing.
    if (!ChartMakeCurrent(handle))
        return;
    ChartDocument* doc = ChartDocumentOf(handle);
    if (event->what != kSqAreaDeinit && doc->kind != kChartDocOutput)
        RefreshVisibleBounds(*doc);
    if (doc->inWindow)
        TbRectInset(&rect, -1, -1);
    // Compared before the new rectangle is stored; afterwards the difference would be gone.
    const bool moved = rect.top != doc->areaRect.top || rect.left != doc->areaRect.left;
    const bool resized = rect.bottom - rect.top != doc->areaRect.bottom - doc->areaRect.top ||
                         rect.right - rect.left != doc->areaRect.right - doc->areaRect.left;
    const TbRect before = doc->areaRect;
    doc->areaRect = rect;
    // Cleared so that the event method sees only what this event sets.
    doc->eventCode = kChartEventNone;

    if (event->what == kSqAreaDeinit) {
        // In a window the question comes whenever the hook is there, and cancelling is offered
        // unless the message forbids it. In a form it comes only for changed documents without a
        // bound table and field, and without the offer to cancel.
        if (doc->kind == kChartDocFull && doc->settings.askSaveOnClose && Hooks().AskSaveChanges != nullptr) {
            bool cancelled = false;
            if (doc->inWindow)
                cancelled = Hooks().AskSaveChanges(*doc, event->message != kChartCloseNoCancel);
            else if (doc->changed && (doc->tableNumber <= 0 || doc->fieldNumber <= 0))
                cancelled = Hooks().AskSaveChanges(*doc, false);
            if (cancelled) {
                event->message = kChartAnswerKeepArea;
                return;
            }
        }
        // The question may have run code that closed the document, so it is looked up again, and
        // once more after the event method.
        doc = ChartDocumentOf(handle);
        if (doc == nullptr)
            return;
        doc->eventCode = kChartEventClosing;
        if (RunEventMethod(*doc))
            event->message = kChartAnswerRunObjectMethod;
        if ((doc = ChartDocumentOf(handle)) == nullptr)
            return;
        ChartCloseDocument(*doc);
        // The scroll bars go after the document, horizontal first.
        doc->scrollBarH = 0;
        doc->scrollBarV = 0;
        DisposeDocumentHandle(handle);
        *cell = 0;
        return;
    }

    {
        PortSetter keepPort;
        if (doc->kind <= kChartDocReduced) {
            if (doc->port != nullptr && doc->port->isOpen)
                TbPortSetCurrent(doc->port);
            // Moving from left 10 to left 25 shifts the parts by 15. If the size changed too, the
            // content rectangle is computed afresh below, but the window offsets still need this
            // shift.
            if (moved)
                MoveParts(*doc, int16_t(rect.left - before.left), int16_t(rect.top - before.top));
            if (resized) {
                // The positions kept per scale belong to the old size.
                ChartForgetScalePositions(*doc);
                ComputeContentRect(*doc);
                if (Hooks().LayOut != nullptr)
                    Hooks().LayOut(*doc);
            }
        }
    }
    PortSetter keepPort;
    if (doc->kind <= kChartDocWindowMenuBar) {
        // A click on a document other than the last deselected one first deselects that one, if it
        // still exists, and then selects this one. Both events are copies, so the host's event
        // reaches the document unchanged.
        if (event->what == kSqAreaClick && handle != g->lastDeselected) {
            const int32_t last = g->lastDeselected;
            if (ChartDocument* other = ChartIsDocument(last) ? ChartDocumentOf(last) : nullptr) {
                SqAreaEvent deselect = *event;
                deselect.what = kSqAreaDeselect;
                deselect.message = 0;
                // The deselect event records the current document as the last deselected, so the
                // other one is current while it runs. This document is made current again straight
                // after.
                g->currentDocument = last;
                ChartDispatchDocumentEvent(*other, deselect);
                g = TheChartGlobals();
                g->currentDocument = handle;
            }
            // Deselecting can store data and run hooks, so this document may be gone by now.
            if ((doc = ChartDocumentOf(handle)) == nullptr)
                return;
            SqAreaEvent select = *event;
            select.what = kSqAreaSelect;
            select.message = 0;
            ChartDispatchDocumentEvent(*doc, select);
        }
        if ((doc = ChartDocumentOf(handle)) == nullptr)
            return;
        ChartDispatchDocumentEvent(*doc, *event);
    } else if (doc->kind == kChartDocOutput) {
        // Output documents take only updates and the printing events; anything else passes without
        // effect.
        if (event->what == kSqAreaUpdate || (event->what >= 27 && event->what <= 29))
            ChartHandleOutputEvent(*doc, *event);
    }
    // Runs after the handlers, so the method sees the event code they set, provided the document
    // outlived the event.
    if ((doc = ChartDocumentOf(handle)) != nullptr && RunEventMethod(*doc))
        event->message = kChartAnswerRunObjectMethod;
}

// Connects the area code to the plugin's entry hooks. Area events reach the handler above only
// through this table, so this must run before the first one arrives.
void ChartInstallAreas()
{
    ChartEntryHooks& hooks = TheChartEntryHooks();
    hooks.AreaEvent = ChartHandleAreaEvent;
    hooks.CloseAllDocuments = ChartCloseAllDocuments;
    hooks.BuildOffscreenPort = ChartRebuildOffscreenPort;
    hooks.CloseOffscreenPort = ChartCloseOffscreenPort;
}
