#include "plugins/chart/ChartMenus.h"

#include "language/runtime/LanguageValue.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartAttributes.h"
#include "plugins/chart/ChartClipboard.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEditing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartFiles.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTextObjects.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ChartView.h"
#include "plugins/gateway/PluginLanguage.h"
#include "support/data/RealConversions.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int16_t kFirstBarMenu = 2, kLastBarMenu = 7;
constexpr int16_t kFileMenu = 2, kEditMenu = 3, kChartMenu = 5, kArrangeMenu = 7, kViewMenu = 18;
constexpr int16_t kLinkedGallery = 13, kGallery = 14;
constexpr int16_t kChartMessages = 14510;
constexpr int16_t kNotAvailableText = 6;

std::array<TbMenu*, kChartMenuCount>& Menus()
{
    static std::array<TbMenu*, kChartMenuCount> menus {};
    return menus;
}

uint32_t EnableFlagsOf(const TbMenu* menu)
{
    uint32_t flags = menu->enabled ? 1u : 0u;
    for (size_t i = 0; i < menu->items.size() && i < 31; ++i)
        if (menu->items[i].enabled)
            flags |= uint32_t(1) << (i + 1);
    return flags;
}

int16_t BarHeight()
{
    const ChartGlobals* g = TheChartGlobals();
    return g != nullptr && g->menuBarStyle[0] > 0 ? g->menuBarStyle[0] : 20;
}

// The bar's text settings: the system's menu face, plain.
void SetBarText()
{
    TbTextSetFont(0);
    TbTextSetSize(12);
    TbTextSetStyle(0);
}

int16_t TitleGap()
{
    const ChartGlobals* g = TheChartGlobals();
    const int16_t gap = g != nullptr ? g->menuBarStyle[3] : -1;
    if (gap >= 0)
        return gap;
    const uint8_t space[] = { 1, ' ' };
    return int16_t(2 * TbTextMeasurePascal(space));
}

int16_t BaselineOffset()
{
    const ChartGlobals* g = TheChartGlobals();
    const int16_t offset = g != nullptr ? g->menuBarStyle[4] : -1;
    return offset >= 0 ? offset : int16_t(5);
}

bool MenuEnabled(const ChartDocument& doc, int16_t menu)
{
    return (doc.menuState[menu].enableFlags & 1) != 0;
}

void TitleText(int16_t menu, uint8_t* text)
{
    text[0] = 0;
    if (const TbMenu* m = ChartMenuOf(menu); m != nullptr) {
        const size_t n = std::min<size_t>(m->title.size(), 255);
        text[0] = uint8_t(n);
        std::memcpy(text + 1, m->title.data(), n);
    }
}

void DrawTitleText(const ChartDocument& doc, int16_t menu, int16_t h, int16_t v, bool highlighted)
{
    uint8_t title[256] = {};
    TitleText(menu, title);
    if (title[0] == 0)
        return;
    if (!MenuEnabled(doc, menu)) {
        TbForeColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbPenSetLocation(int16_t(h + 1), int16_t(v + 1));
        TbTextDrawPascal(title);
        TbForeColorSet(RGBColor { 0x8000, 0x8000, 0x8000 });
    } else {
        TbForeColorSet(highlighted ? RGBColor { 0xFFFF, 0xFFFF, 0xFFFF } : RGBColor { 0, 0, 0 });
    }
    TbPenSetLocation(h, v);
    TbTextDrawPascal(title);
}

const RGBColor kBarColour { 0xEEEE, 0xEEEE, 0xEEEE };
const RGBColor kHighlightColour { 0x1111, 0x3333, 0x9999 };

struct DrawState {
    TbPenState pen {};
    RGBColor fore {}, back {};
    DrawState()
    {
        TbPenStateGet(&pen);
        TbForeColorGet(&fore);
        TbBackColorGet(&back);
    }
    ~DrawState()
    {
        TbPenStateSet(pen);
        TbForeColorSet(fore);
        TbBackColorSet(back);
    }
};

void EndEdit(ChartDocument& doc)
{
    if (TheChartDocumentHooks().EndPendingEdit != nullptr)
        TheChartDocumentHooks().EndPendingEdit(doc);
}

void UpdateMenus(ChartDocument& doc)
{
    if (TheChartDocumentHooks().UpdateMenus != nullptr)
        TheChartDocumentHooks().UpdateMenus(doc);
}

// The first selected object when it is a chart: its record, else null.
Handle SelectedChartRecord(ChartDocument& doc, Handle* object)
{
    *object = nullptr;
    if (ChartSelectionCount(doc) != 1 || ChartResolveObjectRef(doc, kChartObjChart, 0, object) != 0)
        return nullptr;
    Handle record = ChartRecordOfObject(*object);
    return ChartRecordBytes(record) != nullptr ? record : nullptr;
}

int16_t Arrange(ChartDocument& doc, int16_t item)
{
    bool changed = false;
    switch (item) {
    case 1: changed = ChartBringToFront(doc, true); break;
    case 2: changed = ChartBringToFront(doc, false); break;
    case 3: changed = ChartBringForward(doc, true); break;
    case 4: changed = ChartBringForward(doc, false); break;
    case 8: changed = ChartGroupSelection(doc); break;
    case 9: changed = ChartUngroup(doc); break;
    default: return kChartNoCommandBody;
    }
    if (changed) {
        ChartMarkModified(doc);
        ChartDrawArea(doc);
    }
    return 0;
}

int16_t Edit(ChartDocument& doc, int16_t item)
{
    switch (item) {
    case 9:
        if (doc.editedText != 0) {
            ChartTextSelectAll(doc);
            return 0;
        }
        return kChartNoCommandBody;
    case 3: return doc.editedText != 0 ? (ChartTextCut(doc), int16_t(0)) : ChartCutObjects(doc);
    case 4: return doc.editedText != 0 ? (ChartTextCopy(doc), int16_t(0)) : ChartCopyObjects(doc);
    case 5: return doc.editedText != 0 ? (ChartTextPaste(doc), int16_t(0)) : ChartPasteCommand(doc);
    case 6: return doc.editedText != 0 ? (ChartTextClear(doc), int16_t(0)) : ChartClearObjects(doc);
    case 7: return ChartDuplicateCommand(doc);
    case 11: return ChartPreferencesDialog(doc);
    default: return kChartNoCommandBody;
    }
}

int16_t gLastMenuError = 0;

// A pen (72) or fill (74) change through its command, on the selection or, with
// nothing selected, on the defaults of new objects.
int16_t SetStyleByCommand(ChartDocument& doc, bool pen, int16_t pattern, double width)
{
    const ChartCommandEntry entry = ChartCommandTable(pen ? 72 : 74);
    if (entry.document == nullptr)
        return kChartNoCommandBody;
    int32_t reference = 0, set = ChartSelectionCount(doc) > 0 ? 0 : -2, colour = -1;
    int16_t code = pattern;
    uint8_t real[10] = {};
    DoubleToExtended(width, real);
    void* params[] = { &reference, &set, &code, &colour, real, nullptr };
    const int16_t error = entry.document(doc, nullptr, params);
    if (error == 0) {
        if (TheChartDocumentHooks().RedrawSelection != nullptr)
            TheChartDocumentHooks().RedrawSelection(doc);
        ChartDrawArea(doc);
    }
    return error;
}

int16_t LineWidthMenu(ChartDocument& doc, int16_t item)
{
    static const double points[] = { 0.25, 1, 2, 4, 6 };
    if (item >= 1 && item <= 5)
        return SetStyleByCommand(doc, true, 0, points[item - 1]);
    if (item != 6)
        return kChartNoCommandBody;
    int32_t current = ChartSelectionValue(doc, ChartAttribute::LineWidth);
    int16_t width = int16_t(current > 0 && current <= 32767 ? current : 1024);
    if (!ChartLineWidthDialog(doc, &width))
        return 0;
    return SetStyleByCommand(doc, true, 0, double(width) / 1024.0);
}

// The selected lines' ends (menu 24) or rectangles' corners (menu 25), or with nothing
// selected the defaults for new objects.
int16_t SetShapeOfSelection(ChartDocument& doc, int16_t ends, int32_t radius)
{
    if (ChartSelectionCount(doc) == 0) {
        ChartSetNewObjectShapeDefaults(doc, radius, ends);
        return 0;
    }
    Handle objects = ChartHandleOf(doc.objects);
    const int16_t n = ChartHandleListCount(objects);
    for (int16_t i = 1; i <= n; ++i) {
        Handle o = ChartHandleListEntry(objects, i);
        const ChartObject* head = ChartObjectOf(o);
        if (head == nullptr || (head->flags & kChartFlagSelected) == 0)
            continue;
        if (ends >= 0 && head->kind == kChartObjLine)
            ChartObjectAs<ChartLineObject>(o)->arrowEnds = uint8_t(ends);
        else if (radius >= 0 && head->kind == kChartObjRect)
            ChartObjectAs<ChartRectObject>(o)->cornerRadius = radius;
        else
            continue;
        ChartObjectOf(o)->flags |= kChartFlagChanged;
    }
    ChartMarkModified(doc);
    ChartDrawArea(doc);
    return 0;
}

constexpr int32_t kCornerPoints[] = { 0, 2, 4, 6, 8, 10, 12, 16, 24 };

int16_t CornersMenu(ChartDocument& doc, int16_t item)
{
    if (item >= 1 && item <= 9)
        return SetShapeOfSelection(doc, -1, kCornerPoints[item - 1] * 1024);
    if (item != 10)
        return kChartNoCommandBody;
    const int32_t current = ChartSelectionValue(doc, ChartAttribute::CornerRadius);
    int32_t radius = current >= 0 ? current : 0;
    if (!ChartRoundCornersDialog(doc, &radius))
        return 0;
    return SetShapeOfSelection(doc, -1, radius);
}

// The handle of a listed document, 0 when it is not listed.
int32_t HandleOfDocument(const ChartDocument& doc)
{
    const ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return 0;
    if (ChartDocumentOf(g->currentDocument) == &doc)
        return g->currentDocument;
    int rounds = 0;
    for (int32_t h = g->documents; h != 0 && rounds < 32767; ++rounds) {
        const ChartDocument* d = ChartDocumentOf(h);
        if (d == nullptr)
            break;
        if (d == &doc)
            return h;
        h = d->next;
    }
    return 0;
}

// Calls the method named by a Pascal name with long integer parameters; false when
// the host knows no method of that name.
bool CallNamedMethod(const uint8_t* pascalName, const int32_t* values, int16_t count)
{
    int32_t number = 0;
    if (ChartHostFindMethod(pascalName, &number) != 0 || number < 1)
        return false;
    Handle params = nullptr;
    if (ChartNewParamList(count, &params) != 0)
        return false;
    for (int16_t i = 0; i < count; ++i)
        LanguageRecordToGateway(MakeLong(values[i]), ChartParamEntry(params, int16_t(i + 1)));
    ChartHostCallMethod(number, params, count);
    ChartDisposeHandle(params);
    return true;
}

void SetItem(ChartDocument& doc, int16_t menu, int16_t item, bool on)
{
    int32_t& flags = doc.menuState[menu].enableFlags;
    const int32_t bit = int32_t(1) << item;
    flags = on ? (flags | bit) : (flags & ~bit);
}

} // namespace

namespace {

uint32_t Bits(std::initializer_list<int> bits)
{
    uint32_t mask = 0;
    for (int b : bits)
        mask |= uint32_t(1) << b;
    return mask;
}

uint32_t ObjectProperties(ChartDocument& doc, Handle object, int depth)
{
    const ChartObject* head = ChartObjectOf(object);
    if (head == nullptr)
        return 0;
    const uint32_t shape = Bits({ 15, 16, 17, 18, 19 });
    switch (head->kind) {
    case kChartObjText:
        return Bits({ 0, 1, 2, 3, 4, 5, 17, 18, 19 }) |
               (ChartObjectAs<ChartTextObject>(object)->runs != 0 ? Bits({ 24, 25 }) : 0);
    case kChartObjPicture: {
        Handle picture = ChartHandleOf(ChartObjectAs<ChartPictureObject>(object)->picture);
        return ChartIsValidHandle(picture) && TbHandleGetSize(picture) > 0 ? Bits({ 25 }) : 0;
    }
    case kChartObjChart: {
        Handle record = ChartRecordOfObject(object);
        if (record == nullptr)
            return Bits({ 14 });
        const uint8_t* bytes = ChartRecordBytes(record);
        uint32_t mask = Bits({ 14, bytes[kCr2DFlag] != 0 ? 26 : 27 });
        if (bytes[kCrType] == 8)
            mask |= Bits({ 28 });
        // The type's own format mask: which attributes its selected part takes.
        int32_t format = 0;
        ChartTypeMessage(&doc, kChartMsgFormatMask, nullptr, &format, record);
        static const struct {
            uint32_t flag;
            uint32_t bits;
        } kFormat[] = {
            { 0x1, Bits({ 0, 1, 14 }) }, { 0x2, Bits({ 0, 2 }) }, { 0x4, Bits({ 0, 3 }) }, { 0x8, Bits({ 0, 5 }) },
            { 0x10, Bits({ 0, 4 }) }, { 0x20, Bits({ 15 }) }, { 0x40, Bits({ 16 }) }, { 0x80, Bits({ 17 }) },
            { 0x100, Bits({ 18 }) }, { 0x200, Bits({ 19 }) }, { 0x800, Bits({ 6 }) }, { 0x4000, Bits({ 7 }) },
            { 0x20000, Bits({ 8 }) }, { 0x100000, Bits({ 9 }) }, { 0x200000, Bits({ 11 }) },
            { 0x400000, Bits({ 12 }) }, { 0x800000, Bits({ 10 }) }, { 0x1000000, Bits({ 13 }) },
            { 0x2000000, Bits({ 29 }) },
        };
        for (const auto& f : kFormat)
            if ((uint32_t(format) & f.flag) != 0)
                mask |= f.bits;
        return mask;
    }
    case kChartObjImage: return Bits({ 16 });
    case kChartObjRect: return shape | Bits({ 22 });
    case kChartObjPolygon: return shape | Bits({ 21 });
    case kChartObjArc: {
        const int16_t arc = ChartObjectAs<ChartArcObject>(object)->arc;
        return arc >= 360 || arc <= -360 ? shape : shape | Bits({ 21 });
    }
    case kChartObjLine: return Bits({ 17, 18, 19, 20, 21 });
    case kChartObjGroup: {
        uint32_t mask = Bits({ 23 });
        if (depth >= 64)
            return mask;
        Handle members = ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members);
        const int16_t n = ChartHandleListCount(members);
        for (int16_t i = 1; i <= n; ++i)
            mask |= ObjectProperties(doc, ChartHandleListEntry(members, i), depth + 1);
        return mask;
    }
    default: return 0;
    }
}

} // namespace

int16_t ChartLineWidthItem(int32_t width)
{
    if (width < 0)
        return 0;
    static constexpr int32_t kWidths[] = { 256, 1024, 2048, 4096, 6144 };
    for (int16_t i = 0; i < 5; ++i)
        if (kWidths[i] == width)
            return int16_t(i + 1);
    return 6;
}

uint32_t ChartSelectionPropertyMask(ChartDocument& doc)
{
    uint32_t mask = 0;
    Handle objects = ChartHandleOf(doc.objects);
    const int16_t n = ChartHandleListCount(objects);
    for (int16_t i = 1; i <= n; ++i) {
        Handle o = ChartHandleListEntry(objects, i);
        const ChartObject* head = ChartObjectOf(o);
        if (head != nullptr && (head->flags & kChartFlagSelected) != 0)
            mask |= ObjectProperties(doc, o, 0);
    }
    return mask;
}

void ChartUpdateMenus(ChartDocument& doc)
{
    const ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return;
    int32_t before[kChartMenuCount + 1];
    for (int16_t m = 1; m <= kChartMenuCount; ++m)
        before[m] = doc.menuState[m].enableFlags;
    const bool anyObject = ChartHandleListCount(ChartHandleOf(doc.objects)) > 0;
    const int16_t selected = ChartSelectionCount(doc);
    const bool editing = doc.editedText != 0;
    Handle object = nullptr;
    const bool chart = SelectedChartRecord(doc, &object) != nullptr;

    // Edit: undo follows the operation waiting; the object commands need objects.
    SetItem(doc, kEditMenu, 1, doc.pendingKind != 0);
    for (const int16_t item : { 3, 4, 6 })
        SetItem(doc, kEditMenu, item, selected > 0 || editing);
    SetItem(doc, kEditMenu, 7, selected > 0 && !editing);
    SetItem(doc, kEditMenu, 9, anyObject || editing);
    // Chart: item 1 acts on a selected chart; the others need one.
    const int32_t loaded = g->menuEnableFlags[kChartMenu - 1];
    for (int16_t item = 2; item <= 31; ++item)
        SetItem(doc, kChartMenu, item, chart && (loaded & (int32_t(1) << item)) != 0);
    // Text: the items that set the selection's font, size, style, justification and
    // colour follow what the selected objects take; with nothing selected they set the
    // defaults for new objects.
    const uint32_t properties = selected > 0 ? ChartSelectionPropertyMask(doc) : ~uint32_t(0);
    static constexpr int kTextItemBits[5] = { 1, 2, 3, 5, 4 };
    for (int16_t item = 1; item <= 5; ++item)
        SetItem(doc, 4, item, (properties & (uint32_t(1) << kTextItemBits[item - 1])) != 0);
    // The line width and arrow menus check what the selection shares (single choices):
    // a width or ends the objects do not share checks nothing.
    doc.menuState[23].marker = selected > 0 ? ChartLineWidthItem(ChartSelectionValue(doc, ChartAttribute::LineWidth)) : 0;
    const int32_t ends = selected > 0 ? ChartSelectionValue(doc, ChartAttribute::LineEnds) : -1;
    doc.menuState[24].marker = ends >= 0 && ends <= 3 ? int16_t(ends + 1) : 0;
    const int32_t radius = selected > 0 ? ChartSelectionValue(doc, ChartAttribute::CornerRadius) : -1;
    int16_t corner = radius >= 0 ? 10 : 0;
    for (int16_t i = 0; i < 9 && radius >= 0; ++i)
        if (kCornerPoints[i] * 1024 == radius)
            corner = int16_t(i + 1);
    doc.menuState[25].marker = corner;
    // Arrange: the selection's order, grouping two or more.
    for (const int16_t item : { 1, 2, 3, 4, 6, 9 })
        SetItem(doc, kArrangeMenu, item, selected > 0);
    SetItem(doc, kArrangeMenu, 8, selected > 1);

    if (doc.active) {
        for (int16_t m = 1; m <= kChartMenuCount; ++m)
            if (TbMenu* menu = ChartMenuOf(m); menu != nullptr) {
                const uint32_t flags = uint32_t(doc.menuState[m].enableFlags);
                menu->enabled = (flags & 1) != 0;
                for (size_t i = 0; i < menu->items.size() && i < 31; ++i)
                    menu->items[i].enabled = (flags & (uint32_t(1) << (i + 1))) != 0;
            }
        for (const int16_t m : { 23, 24, 25 })
            if (TbMenu* marks = ChartMenuOf(m); marks != nullptr)
                for (int16_t item = 1; item <= int16_t(marks->items.size()); ++item)
                    TbMenuItemCheck(marks, item, item == doc.menuState[m].marker);
        if (TbMenu* edit = ChartMenuOf(kEditMenu); edit != nullptr && !edit->items.empty()) {
            uint8_t text[256] = {};
            TbStringListGetItem(text, ChartUndoTextList(doc), ChartUndoTextItem(doc.pendingKind));
            if (text[0] != 0)
                edit->items[0].text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
        }
    }
    bool wholeChanged = false;
    for (int16_t m = 1; m <= kChartMenuCount; ++m)
        wholeChanged = wholeChanged || ((before[m] ^ doc.menuState[m].enableFlags) & 1) != 0;
    if (wholeChanged && doc.active && doc.kind == kChartDocFull && doc.settings.showMenuBar && !doc.inWindow)
        ChartDrawMenuBar(doc);
}

void ChartEnableMenusForWindow(ChartDocument& doc, int16_t frontKind)
{
    if (frontKind == doc.lastFrontKind)
        return;
    doc.lastFrontKind = frontKind;
    const bool chartWindow = frontKind == kChartWindowKind;
    int32_t before[kChartMenuCount + 1];
    for (int16_t m = 1; m <= kChartMenuCount; ++m)
        before[m] = doc.menuState[m].enableFlags;
    for (const int16_t item : { 4, 5, 10, 11 })
        SetItem(doc, 2, item, chartWindow);
    if (!chartWindow) {
        SetItem(doc, kEditMenu, 1, doc.pendingKind != 0);
        for (int16_t item = 3; item <= 6; ++item)
            SetItem(doc, kEditMenu, item, true);
    }
    SetItem(doc, kEditMenu, 7, chartWindow);
    SetItem(doc, kEditMenu, 9, chartWindow);
    for (int16_t m = 4; m <= 7; ++m)
        SetItem(doc, m, 0, chartWindow);
    bool wholeChanged = false;
    for (int16_t m = 1; m <= kChartMenuCount; ++m)
        wholeChanged = wholeChanged || ((before[m] ^ doc.menuState[m].enableFlags) & 1) != 0;
    if (!wholeChanged)
        return;
    if (doc.kind == kChartDocWindowMenuBar)
        TbMenuBarInvalidate();
    else if (doc.kind == kChartDocFull && doc.settings.showMenuBar && !doc.inWindow)
        ChartDrawMenuBar(doc);
}

int16_t ChartUndoTextList(const ChartDocument& doc) { return doc.pendingApplied || doc.pendingKind == 0 ? 14508 : 14509; }

int16_t ChartUndoTextItem(int16_t kind)
{
    switch (kind) {
    case 2: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    case 7: return 6;
    default: return 1;
    }
}

int16_t ChartPatternCellAt(const TbRect& menuRect, TbPoint where)
{
    if (!TbPointInRect(where, menuRect))
        return 0;
    const int column = std::min(6, std::max(0, where.h - menuRect.left - 6) / 34 + 1);
    const int row = std::min(6, std::max(0, where.v - menuRect.top - 6) / 19 + 1);
    return int16_t(std::min(36, column + 6 * (row - 1)));
}

TbRect ChartPatternCellRect(const TbRect& menuRect, int16_t cell)
{
    const int16_t column = int16_t((cell - 1) % 6), row = int16_t((cell - 1) / 6);
    const int16_t left = int16_t(menuRect.left + 6 + 34 * column), top = int16_t(menuRect.top + 6 + 19 * row);
    return TbRect { top, left, int16_t(top + 15), int16_t(left + 30) };
}

namespace {

// Menus 19 (line patterns) and 21 (fill patterns): 36 cells, the first the menu's
// first item's text, then white, black and the document's 33 patterns.
void PatternPaletteDefinition(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem)
{
    ChartDocument* doc = ChartCurrentDocument();
    const bool line = menu != nullptr && menu->id == kChartFirstMenu - 1 + 19;
    const int16_t menuNumber = line ? 19 : 21;
    switch (message) {
    case kTbMenuSizeMsg: TbMenuSetSize(menu, 212, 122); break;
    case kTbMenuPopUpMsg:
        *menuRect = TbRect { hitPoint.v, hitPoint.h, int16_t(hitPoint.v + 122), int16_t(hitPoint.h + 212) };
        break;
    case kTbMenuChooseMsg: {
        const int16_t cell = ChartPatternCellAt(*menuRect, hitPoint);
        if (cell != *whichItem) {
            TbPenState pen;
            TbPenStateGet(&pen);
            TbPenSetMode(10);
            for (const int16_t c : { *whichItem, cell })
                if (c > 0) {
                    TbRect r = ChartPatternCellRect(*menuRect, c);
                    TbRectInset(&r, -2, -2);
                    TbRectFrame(r);
                }
            TbPenStateSet(pen);
        }
        *whichItem = cell;
        break;
    }
    case kTbMenuDrawMsg:
    case kTbMenuDrawMarkedMsg: {
        DrawState keep;
        TbPenReset();
        TbForeColorSet(RGBColor { 0, 0, 0 });
        for (int16_t cell = 1; cell <= 36; ++cell) {
            const TbRect r = ChartPatternCellRect(*menuRect, cell);
            TbRect frame = r;
            TbRectInset(&frame, -1, -1);
            TbRectFrame(frame);
            if (cell == 1) {
                TbTextSetFont(kTbFontApplication);
                TbTextSetSize(9);
                TbTextSetStyle(0);
                const std::string text = menu != nullptr && !menu->items.empty() ? menu->items[0].text : "";
                const int16_t width = TbTextMeasureBytes(text.data(), 0, int16_t(text.size()));
                TbPenSetLocation(int16_t((r.left + r.right - width) / 2), int16_t(r.bottom - 4));
                TbTextDrawBytes(text.data(), 0, int16_t(text.size()));
            } else if (cell == 3) {
                TbRectFillPattern(r, kTbPatBlack);
            } else if (cell >= 4 && doc != nullptr) {
                const uint8_t* patterns = reinterpret_cast<const uint8_t*>(&doc->settings) + (line ? 475 : 211);
                TbPattern p;
                std::memcpy(p.rows, patterns + 8 * (cell - 4), 8);
                TbRectFillPattern(r, p);
            }
        }
        const int16_t current = doc != nullptr ? int16_t(doc->menuState[menuNumber].spare) : 0;
        if (current >= 1 && current <= 36) {
            TbRect r = ChartPatternCellRect(*menuRect, current);
            TbRectInset(&r, -3, -3);
            TbRectOffset(&r, 1, 1);
            TbPenSetSize(2, 2);
            TbRectFrame(r);
        }
        break;
    }
    default: break;
    }
}

} // namespace

bool ChartRunMenuKey(ChartDocument& doc, uint8_t key)
{
    auto upper = [](uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; };
    const ChartGlobals* g = TheChartGlobals();
    if (g == nullptr || key == 0)
        return false;
    for (int16_t m = 1; m <= kChartMenuCount; ++m) {
        const TbMenu* menu = ChartMenuOf(m);
        if (menu == nullptr)
            continue;
        for (size_t i = 0; i < menu->items.size(); ++i) {
            const uint8_t k = menu->items[i].key;
            if (k == 0 || k == kTbMenuKeySubmenu || upper(k) != upper(key))
                continue;
            const uint32_t flags = uint32_t(g->menuEnableFlags[m - 1]);
            const int16_t item = int16_t(i + 1);
            if ((flags & 1) != 0 && (item > 31 || (flags & (uint32_t(1) << item)) != 0))
                ChartRunMenuCommand(doc, m, item);
            return true;
        }
    }
    return false;
}

bool ChartRunEventMethod(ChartDocument& doc)
{
    const ChartGlobals* g = TheChartGlobals();
    if (g == nullptr || doc.eventCode < 1 || doc.eventCode > 32 ||
        (uint32_t(doc.eventMask) & (uint32_t(1) << (doc.eventCode - 1))) == 0)
        return false;
    if (g->eventMethod[0] == 0)
        return true;
    int32_t table = doc.tableNumber, field = doc.fieldNumber;
    if (doc.inWindow) {
        table = -1;
        field = 0;
    } else if (doc.kind == kChartDocCommand) {
        table = field = 0;
    }
    const int32_t values[4] = { HandleOfDocument(doc), int32_t(uint32_t(1) << (doc.eventCode - 1)), table, field };
    // By name only: the name never becomes statement text.
    CallNamedMethod(g->eventMethod, values, 4);
    return true;
}

bool ChartLoadMenus()
{
    ChartGlobals* g = TheChartGlobals();
    ChartDisposeMenus();
    bool all = true;
    for (int16_t n = 1; n <= kChartMenuCount; ++n) {
        TbMenu* menu = TbMenuGetResource(int16_t(kChartFirstMenu - 1 + n));
        Menus()[size_t(n - 1)] = menu;
        all = all && menu != nullptr;
        if (g == nullptr)
            continue;
        g->menus[n - 1] = menu != nullptr ? int32_t(menu->id) : 0;
        g->menuEnableFlags[n - 1] = menu != nullptr ? int32_t(EnableFlagsOf(menu)) : 0;
        g->menuFlagBytes[n - 1] = 0;
    }
    for (const int16_t m : { 19, 21 })
        if (TbMenu* menu = ChartMenuOf(m); menu != nullptr) {
            TbMenuSetDefinition(menu, &PatternPaletteDefinition);
            TbMenuMeasure(menu);
        }
    if (g == nullptr)
        return all;
    // Without colour the colour menus offer no colour picker.
    if (!g->hasColour)
        for (const int16_t m : { 11, 20, 22 })
            g->menuEnableFlags[m - 1] &= ~int32_t(1 << 8);
    // The single-choice menus keep the chosen item's number as their check.
    for (const int16_t m : { 6, 10, 18 })
        g->menuFlagBytes[m - 1] = 1;
    // Nothing to undo yet; the corners wait for a rectangle.
    g->menuEnableFlags[kEditMenu - 1] &= ~int32_t(1 << 1);
    g->menuEnableFlags[24] &= ~int32_t(1);
    return all;
}

void ChartDisposeMenus()
{
    for (TbMenu*& m : Menus()) {
        if (m != nullptr)
            TbMenuDispose(m);
        m = nullptr;
    }
}

TbMenu* ChartMenuOf(int16_t menu)
{
    return menu >= 1 && menu <= kChartMenuCount ? Menus()[size_t(menu - 1)] : nullptr;
}

int32_t ChartMenuCommandCode(ChartDocument& doc, int16_t menu, int16_t item)
{
    if (menu == 1)
        return 50000 + item;
    if (menu == 2) {
        static const int16_t codes[][2] = { { 1, 1001 }, { 2, 1002 }, { 3, 1013 }, { 4, 1003 }, { 5, 1004 },
            { 6, 1015 }, { 7, 1014 }, { 8, 1006 }, { 10, 1008 }, { 11, 1009 }, { 12, 1010 }, { 14, 1012 } };
        for (const auto& c : codes)
            if (c[0] == item)
                return c[1];
        return 0;
    }
    if (menu == kChartMenu) {
        switch (item) {
        case 1: return 4001;
        case 5: return 4006;
        case 6: {
            Handle object = nullptr;
            Handle record = SelectedChartRecord(doc, &object);
            if (record == nullptr)
                return 0;
            return ChartRecordGet16(record, kCrSourceFields) > 0 ? 4008 : 4012;
        }
        case 8: return 4017;
        case 9: return 4010;
        case 11: return 4014;
        default: return 0;
        }
    }
    return int32_t(menu) * 1000 - 1000 + item;
}

bool ChartRunMenuMethod(ChartDocument& doc, int16_t menu, int16_t item)
{
    const ChartGlobals* g = TheChartGlobals();
    if (g == nullptr || g->commandOrigin == 2 || doc.menuMethod[0] == 0)
        return false;
    uint8_t name[32] = {};
    name[0] = std::min<uint8_t>(doc.menuMethod[0], 31);
    std::memcpy(name + 1, doc.menuMethod + 1, name[0]);
    const uint16_t keys = TbModifiersGet();
    const int32_t modifiers = ((keys & kModifierCommand) != 0 ? 1 : 0) | ((keys & kModifierShift) != 0 ? 2 : 0) |
                              ((keys & kModifierOption) != 0 ? 4 : 0) | ((keys & kModifierControl) != 0 ? 8 : 0);
    const int32_t values[3] = { g->currentDocument, ChartMenuCommandCode(doc, menu, item), modifiers };
    // Looked up by name only: the name never becomes statement text.
    CallNamedMethod(name, values, 3);
    return true;
}

int16_t ChartRunMenuCommand(ChartDocument& doc, int16_t menu, int16_t item)
{
    gLastMenuError = 0;
    if (menu < 1 || menu > kChartMenuCount)
        return 3;
    if (ChartRunMenuMethod(doc, menu, item))
        return 0;
    EndEdit(doc);
    int16_t error = kChartNoCommandBody;
    switch (menu) {
    case kFileMenu:
        if ((item >= 1 && item <= 8) || (item >= 10 && item <= 12))
            error = ChartFileMenu(doc, item);
        break;
    case kChartMenu: error = ChartChartMenu(doc, item); break;
    case kLinkedGallery:
    case kGallery: error = ChartChartMenu(doc, int16_t(item + 1000)); break;
    case kViewMenu:
        if (item >= 1 && item <= 5) {
            ChartViewMenu(doc, item);
            error = 0;
        }
        break;
    case kEditMenu: error = Edit(doc, item); break;
    case kArrangeMenu: error = Arrange(doc, item); break;
    case 19: error = SetStyleByCommand(doc, true, item, -1); break;
    case 21: error = SetStyleByCommand(doc, false, item, -1); break;
    case 23: error = LineWidthMenu(doc, item); break;
    case 24:
        if (item >= 1 && item <= 4)
            error = SetShapeOfSelection(doc, int16_t(item - 1), -1);
        break;
    case 25: error = CornersMenu(doc, item); break;
    default: break;
    }
    gLastMenuError = error;
    const ChartGlobals* g = TheChartGlobals();
    const bool fromCommand = g != nullptr && g->commandOrigin == 2;
    if (!fromCommand && error == kChartNoCommandBody)
        ChartAlertString(&doc, kChartAlertNote, kNotAvailableText);
    else if (!fromCommand && error != 0 && error != kChartErrCancelled)
        ChartErrorAlert(&doc, error);
    UpdateMenus(doc);
    if (doc.kind == kChartDocWindowMenuBar)
        TbMenuHighlight(0);
    return 0;
}

int16_t ChartLastMenuError() { return gLastMenuError; }

TbRect ChartMenuBarRect(const ChartDocument& doc)
{
    const TbRect& a = doc.areaRect;
    return TbRect { int16_t(a.top + 1), int16_t(a.left + 1), int16_t(a.top + 1 + BarHeight()), int16_t(a.right - 1) };
}

void ChartDrawMenuBar(ChartDocument& doc)
{
    DrawState keep;
    TbPenReset();
    const TbRect bar = ChartMenuBarRect(doc);
    TbForeColorSet(kBarColour);
    TbRectPaint(bar);
    TbForeColorSet(RGBColor { 0x8888, 0x8888, 0x8888 });
    TbPenSetLocation(bar.left, int16_t(bar.bottom - 1));
    TbLineDrawToPoint(int16_t(bar.right - 1), int16_t(bar.bottom - 1));
    SetBarText();
    const int16_t gap = TitleGap();
    const int16_t baseline = int16_t(bar.bottom - BaselineOffset());
    int16_t h = int16_t(bar.left + 1);
    for (int16_t m = kFirstBarMenu; m <= kLastBarMenu; ++m) {
        h = int16_t(h + gap / 2);
        const int16_t left = h;
        uint8_t title[256] = {};
        TitleText(m, title);
        DrawTitleText(doc, m, h, baseline, false);
        if (title[0] != 0)
            h = int16_t(h + TbTextMeasurePascal(title));
        h = int16_t(h + gap / 2);
        doc.menuTitles[m][0] = int16_t(left - bar.left);
        doc.menuTitles[m][1] = int16_t(h - bar.left);
    }
    // The zoom box, a square at the bar's right end.
    if (doc.hasZoomBox) {
        ChartSetBlack();
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        ChartDrawIcon(ChartMenuBarZoomBox(doc), kChartZoomBoxIcon, kTbSrcCopy);
    }
}

TbRect ChartMenuBarZoomBox(const ChartDocument& doc)
{
    const TbRect bar = ChartMenuBarRect(doc);
    return TbRect { bar.top, int16_t(bar.right - (bar.bottom - bar.top)), bar.bottom, bar.right };
}

void ChartDrawMenuTitle(ChartDocument& doc, bool selected, int16_t menu)
{
    if (menu < kFirstBarMenu || menu > kLastBarMenu)
        return;
    DrawState keep;
    TbPenReset();
    SetBarText();
    const TbRect bar = ChartMenuBarRect(doc);
    const TbRect span { bar.top, int16_t(bar.left + doc.menuTitles[menu][0]), int16_t(bar.bottom - 1),
        int16_t(bar.left + doc.menuTitles[menu][1]) };
    TbForeColorSet(selected ? kHighlightColour : kBarColour);
    TbRectPaint(span);
    DrawTitleText(doc, menu, int16_t(span.left + TitleGap() / 2), int16_t(bar.bottom - BaselineOffset()),
        selected);
}

int16_t ChartMenuTitleAt(const ChartDocument& doc, TbPoint where)
{
    const TbRect bar = ChartMenuBarRect(doc);
    if (!TbPointInRect(where, bar))
        return 0;
    const int16_t h = int16_t(where.h - bar.left);
    for (int16_t m = kLastBarMenu; m >= kFirstBarMenu; --m)
        if (doc.menuTitles[m][1] > doc.menuTitles[m][0] && doc.menuTitles[m][0] <= h)
            return m;
    return 0;
}

int32_t ChartTrackMenuBar(ChartDocument& doc, TbPoint where)
{
    // The titles' places come from the bar as drawn last.
    if (doc.menuTitles[kLastBarMenu][1] == 0)
        ChartDrawMenuBar(doc);
    const int16_t menu = ChartMenuTitleAt(doc, where);
    TbMenu* m = ChartMenuOf(menu);
    if (m == nullptr || !MenuEnabled(doc, menu))
        return 0;
    // The items as the document has them enabled.
    const uint32_t flags = uint32_t(doc.menuState[menu].enableFlags);
    for (size_t i = 0; i < m->items.size() && i < 31; ++i)
        m->items[i].enabled = (flags & (uint32_t(1) << (i + 1))) != 0;
    doc.openMenuTitle = menu;
    ChartDrawMenuTitle(doc, true, menu);
    const TbRect bar = ChartMenuBarRect(doc);
    TbPoint corner { bar.bottom, int16_t(bar.left + doc.menuTitles[menu][0] + 1) };
    TbPortLocalToGlobal(&corner);
    const int32_t chosen = TbMenuPopUpTrack(m, corner.v, corner.h, 0);
    ChartDrawMenuTitle(doc, false, menu);
    doc.openMenuTitle = 0;
    const int16_t item = int16_t(chosen & 0xFFFF);
    if ((chosen >> 16) != m->id || item < 1)
        return 0;
    return (int32_t(menu) << 16) | item;
}

int16_t ChartGalleryType(bool twoD, int16_t position)
{
    static const int16_t types[] = { 1, 2, 4, 6, 3, 7, 8 };
    if (twoD)
        return position >= 1 && position <= 7 ? types[position - 1] : int16_t(0);
    return position >= 1 && position <= 6 ? int16_t(99 + position) : int16_t(0);
}

int16_t ChartGalleryPosition(bool twoD, int16_t type)
{
    static const int16_t positions[] = { 1, 2, 5, 3, 3, 4, 6, 7 };
    if (twoD)
        return type >= 1 && type <= 8 ? positions[type - 1] : int16_t(0);
    return type >= 100 && type <= 105 ? int16_t(type - 99) : int16_t(0);
}

int16_t ChartChartMenu(ChartDocument& doc, int16_t item)
{
    Handle object = nullptr;
    Handle record = SelectedChartRecord(doc, &object);
    if (record == nullptr)
        return item == 1 ? kChartNoCommandBody : int16_t(kChartErrNothingSelected);
    const bool twoD = ChartRecordBytes(record)[kCr2DFlag] != 0;
    if (item > 1000) {
        const int16_t type = ChartGalleryType(twoD, int16_t(item - 1000));
        return type == 0 ? int16_t(0) : ChartChangeSelectedType(doc, type, true);
    }
    switch (item) {
    case 1: {
        int16_t type = ChartRecordBytes(record)[kCrType];
        if (!ChartTypeDialog(doc, twoD, &type))
            return 0;
        return ChartChangeSelectedType(doc, type, true);
    }
    case 2: return twoD ? ChartCategoryAxisDialog(doc) : Chart3DCategorySeriesAxisDialog(doc, 0);
    case 3: return twoD ? ChartValueAxisDialog(doc) : Chart3DValueAxisDialog(doc);
    case 5: return ChartLegendDialog(doc);
    // A 3D chart's depth is its view.
    case 6: return twoD ? ChartDepthDialog(doc) : ChartViewDialog(doc);
    case 7: return ChartValuesDialog(doc);
    case 8: return ChartTipsDialog(doc);
    case 9: {
        // The type's own options dialog; what it answers is whether they were accepted.
        int32_t accepted = 0;
        return ChartTypeMessage(&doc, kChartMsgOptionsDialog, nullptr, &accepted, record);
    }
    case 11: return ChartUpdateChartValues(doc, object, true);
    case 13: return ChartGridLinesDialog(doc, 0);
    case 14: return ChartGridLinesDialog(doc, 1);
    default: return kChartNoCommandBody;
    }
}

void ChartInstallMenus()
{
    ChartDocumentHooks& h = TheChartDocumentHooks();
    h.RunMenuCommand = [](ChartDocument& doc, int16_t menu, int16_t item) { ChartRunMenuCommand(doc, menu, item); };
    h.TrackMenuBar = &ChartTrackMenuBar;
    h.RunEventMethod = &ChartRunEventMethod;
    h.UpdateMenus = &ChartUpdateMenus;
    TheChartEntryHooks().LoadMenus = [] { ChartLoadMenus(); };
    TheChartEntryHooks().ReleaseMenus = &ChartDisposeMenus;
}
