/*
 * Loads the chart's menus, keeps their enabled items and check marks in step with the document,
 * draws and tracks the menu bar inside the chart's area, and carries out the item chosen. A choice
 * from a pop-up or a key ends in ChartRunMenuCommand, which first offers it to the document's own
 * method, then dispatches by menu number, records the undo step and refreshes the menus. The
 * TbMenu objects are shared between documents, while menuState belongs to one, so its flags are
 * copied into the menus before they are shown. ChartInstallMenus connects these routines to the
 * document and entry hooks.
 */
#include "plugins/chart/ChartMenus.h"

#include "language/runtime/LanguageValue.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartAttributes.h"
#include "plugins/chart/ChartClipboard.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEditing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartFiles.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTextEdit.h"
#include "plugins/chart/ChartTextObjects.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ChartUtilities.h"
#include "plugins/chart/ChartView.h"
#include "host/DialogProvider.h"
#include "plugins/gateway/PluginLanguage.h"
#include "support/data/RealConversions.h"
#include "support/windows/SystemText.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/TextEditStyled.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Menus are numbered from 1, and that number indexes menuState. The resource id is the number plus
// kChartFirstMenu - 1; the bar shows menus 2 to 7.
constexpr int16_t kFirstBarMenu = 2, kLastBarMenu = 7;
constexpr int16_t kFileMenu = 2, kEditMenu = kChartEditMenu, kChartMenu = 5, kArrangeMenu = 7, kViewMenu = 18;
// The pop-up of the chart's axes for their titles (below the ids shown submenus take).
constexpr int16_t kTitlesPopUpId = 79;
// Scrap data that is neither a picture nor a table of values.
constexpr int16_t kChartErrScrapData = 21;
constexpr int16_t kLinkedGallery = 13, kGallery = 14;
constexpr int16_t kChartMessages = 14510;
constexpr int16_t kFormatCharacters = 14510;  // 'CHR#'
constexpr int16_t kNotAvailableText = 6;

// A static inside the function exists as soon as the first caller asks for it. Slot n - 1 holds
// menu n, or null when that menu is not loaded.
std::array<TbMenu*, kChartMenuCount>& Menus()
{
    static std::array<TbMenu*, kChartMenuCount> menus {};
    return menus;
}

// Bit 0 stands for the menu as a whole and bit n for item n, the layout menuState and
// menuEnableFlags share. An enabled menu with items 1 and 3 enabled gives 1 + 2 + 8 = 11. Items
// past 31 have no bit.
uint32_t EnableFlagsOf(const TbMenu* menu)
{
    uint32_t flags = menu->enabled ? 1u : 0u;
    for (size_t i = 0; i < menu->items.size() && i < 31; ++i)
        if (menu->items[i].enabled)
            flags |= uint32_t(1) << (i + 1);
    return flags;
}

// The height is worked out by ChartSetMenuBarStyle; 20 pixels stand in while it is not above 0.
int16_t BarHeight()
{
    const ChartGlobals* g = TheChartGlobals();
    return g != nullptr && g->menuBarStyle[0] > 0 ? g->menuBarStyle[0] : 20;
}

// The bar's text settings: the bar style's font, size and style.
void SetBarText()
{
    const ChartGlobals* g = TheChartGlobals();
    TbTextSetFont(g != nullptr ? g->menuBarStyle[1] : int16_t(0));
    TbTextSetSize(g != nullptr && g->menuBarStyle[2] > 0 ? g->menuBarStyle[2] : int16_t(12));
    // The style is the first byte of entry 6, read the same way ChartSetMenuBarStyle writes it, so
    // the two agree whatever the byte order.
    TbTextSetStyle(g != nullptr ? reinterpret_cast<const uint8_t*>(&g->menuBarStyle[6])[0] : uint8_t(0));
}

int16_t TitleGap()
{
    const ChartGlobals* g = TheChartGlobals();
    const int16_t gap = g != nullptr ? g->menuBarStyle[3] : -1;
    if (gap >= 0)
        return gap;
    // A negative setting means the gap is measured as two spaces in the current font, so
    // SetBarText has to run before this.
    const uint8_t space[] = { 1, ' ' };
    return int16_t(2 * TbTextMeasurePascal(space));
}

// The distance from the bar's bottom up to the text's baseline. A negative setting means it has
// not been worked out yet, and 5 is used.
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

// `text` needs room for 256 bytes: a length byte and up to 255 characters, where a longer title is
// cut. A menu that is not loaded gives an empty title, which the drawing code skips.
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
    // A disabled title is drawn twice, in white one pixel down and to the right and then in grey
    // on top, which makes it look engraved. Highlighting does not change its colours.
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

// Keeps the current port's pen and two colours for the length of a scope and puts them back at its
// end, whichever way the scope is left. The font, size and style of text are not covered, so
// callers that set them leave them changed.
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

// Goes through the hook, and does nothing while no hook is installed.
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
    // Exactly one object must be selected. *object may already be set when null comes back, so
    // callers have to test the record and not the object.
    if (ChartSelectionCount(doc) != 1 || ChartResolveObjectRef(doc, kChartObjChart, 0, object) != 0)
        return nullptr;
    Handle record = ChartRecordOfObject(*object);
    return ChartRecordBytes(record) != nullptr ? record : nullptr;
}

// An operation that reports no change leaves the document unmarked and undrawn and still returns
// 0, so ChartRunMenuCommand shows no alert for it.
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
    case 1:
        // Undo, or redo after an undo: the operation waiting turns the other way.
        if (doc.pendingKind == 0)
            return 0;
        ChartUndoPendingEdit(doc);
        ChartDrawArea(doc);
        return 0;
    case 9:
        if (doc.editedText != 0) {
            ChartTextSelectAll(doc);
            return 0;
        }
        return kChartNoCommandBody;
    // While a text is being typed, cut, copy, paste and clear act on the text instead of the
    // objects. The text routines' outcome is not looked at: the comma expression answers 0 for
    // them, whereas the object routines' error is passed on.
    case 3: return doc.editedText != 0 ? (ChartTextCut(doc), int16_t(0)) : ChartCutObjects(doc);
    case 4: return doc.editedText != 0 ? (ChartTextCopy(doc), int16_t(0)) : ChartCopyObjects(doc);
    case 5: return doc.editedText != 0 ? (ChartTextPaste(doc), int16_t(0)) : ChartPasteCommand(doc);
    case 6: return doc.editedText != 0 ? (ChartTextClear(doc), int16_t(0)) : ChartClearObjects(doc);
    case 7: return ChartDuplicateCommand(doc);
    case 11: return ChartPreferencesDialog(doc);
    default: return kChartNoCommandBody;
    }
}


// --- The text menus: font (8), size (9), style (10) and justification (12) ---

// An item's text read as a whole number: up to 5 digits, at most 32767; 0 for none.
int16_t ChartMenuItemNumber(const uint8_t* text)
{
    // "12 pt" gives 12, "99999" gives 32767 and a text that starts with no digit gives 0. Stopping
    // after five digits keeps the sum well inside 32 bits before it is capped.
    int32_t n = 0, digits = 0;
    for (int i = 1; i <= text[0] && digits < 5 && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        n = n * 10 + (text[i] - '0');
    return int16_t(std::min<int32_t>(n, 32767));
}

constexpr int16_t kFontMenu = 8, kSizeMenu = 9, kStyleMenu = 10, kJustMenu = 12;
// Indexed by item - 1: item 1 is plain, with no bit, and items 2 to 6 have one style bit each.
constexpr int16_t kStyleBits[6] = { 0, 1, 2, 4, 8, 16 };

// The text style the menus act on and mark: the text being typed, else the selected
// objects', else the defaults for new objects (command 69: font, size, face, colour and
// justification, -1, 0x8000 or no value where they differ).
struct MenuTextStyle {
    int16_t font = -1, size = -1, face = int16_t(0x8000), just = int16_t(kChartNoValue);
    int32_t colour = -3;  // the language's colour, -3 where they differ
};

// The set number the text commands take: -3 for the text being typed, 0 for the selection, -2 for
// the defaults of new objects.
int32_t TextTarget(const ChartDocument& doc)
{
    if (doc.editedText != 0)
        return -3;
    return ChartSelectionCount(doc) > 0 ? 0 : -2;
}

// Reads the style by running command 69 the way the language would, with pointers to local
// variables that the command fills in. When the command is missing or fails, the struct's initial
// values are returned; they stand for "differs", so the font, size, style and colour menus check
// nothing.
MenuTextStyle CurrentTextStyle(ChartDocument& doc)
{
    MenuTextStyle t;
    const ChartCommandEntry entry = ChartCommandTable(69);
    if (entry.document == nullptr)
        return t;
    int32_t reference = 0, set = TextTarget(doc), colour = 0;
    int16_t font = 0, size = 0, face = 0, just = 0;
    // The pointers stand in the command's parameter order, and a null pointer ends the list.
    void* params[] = { &reference, &set, &font, &size, &face, &colour, &just, nullptr };
    if (entry.document(doc, nullptr, params) != 0)
        return t;
    t.font = font;
    t.size = size;
    t.face = face;
    t.just = just;
    t.colour = colour;
    return t;
}

// The selected text objects, groups entered.
void SelectedTexts(Handle list, bool topLevel, std::vector<Handle>& out, int depth)
{
    // Members of a selected group count whether or not they are flagged themselves, which is why
    // `topLevel` turns false on the way down. The depth limit of 64 ends the recursion for a group
    // that contains itself.
    for (int16_t i = 1; i <= ChartHandleListCount(list) && depth < 64; ++i) {
        Handle h = ChartHandleListEntry(list, i);
        const ChartObject* o = ChartObjectOf(h);
        if (o == nullptr || (topLevel && (o->flags & kChartFlagSelected) == 0))
            continue;
        if (o->kind == kChartObjText)
            out.push_back(h);
        else if (o->kind == kChartObjGroup)
            SelectedTexts(ChartHandleOf(ChartObjectAs<ChartGroupObject>(h)->members), false, out, depth + 1);
    }
}

// A style change: on the typed text's selection, on all the text of every selected
// text object, or on the defaults for new objects. `just` (0 left, 1 centre, -1
// right) is set when `mode` is 0.
int16_t ApplyTextStyle(ChartDocument& doc, int16_t mode, const TbTextStyle& style, int16_t just,
    int32_t languageColour = -1)
{
    // One of three targets is taken: the typed text, then the defaults when nothing is selected,
    // then the selected text objects. A selection without any text returns 0 with nothing changed;
    // it does not fall back to the defaults.
    if (doc.editedText != 0) {
        if (mode != 0)
            ChartTextApplyStyle(doc, mode, style);
        else if (TbTextEdit* edit = ChartTextRecord(doc, ChartHandleOf(doc.editedText))) {
            ChartTESetAlignment(doc, true, edit, just);
            ChartStoreTextRecord(doc, ChartHandleOf(doc.editedText));
        }
        ChartMarkModified(doc);
        ChartDrawArea(doc);
        return 0;
    }
    if (ChartSelectionCount(doc) == 0) {
        // The defaults through the text attribute command: absolute values only.
        const ChartCommandEntry entry = ChartCommandTable(70);
        if (entry.document == nullptr)
            return kChartNoCommandBody;
        const MenuTextStyle now = CurrentTextStyle(doc);
        // An attribute outside `mode` is passed as -1. Command 70 is given absolute values, so a
        // toggle is worked out here first: a current face of 3 with bit 1 toggled becomes 2. A
        // face that differs counts as plain.
        int32_t reference = 0, set = -2, colour = (mode & kTbStyleColor) != 0 ? languageColour : -1;
        int16_t font = (mode & kTbStyleFont) != 0 ? style.font : int16_t(-1);
        int16_t size = (mode & kTbStyleSize) != 0 ? style.size : int16_t(-1);
        int16_t face = -1;
        if ((mode & kTbStyleFace) != 0) {
            const int16_t current = now.face == int16_t(0x8000) ? int16_t(0) : now.face;
            face = (mode & kTbStyleToggle) != 0 ? int16_t(current ^ style.face) : int16_t(style.face);
        }
        // The command writes right as 2, where the text record uses -1.
        int16_t justification = mode == 0 ? (just < 0 ? int16_t(2) : just) : int16_t(-1);
        void* params[] = { &reference, &set, &font, &size, &face, &colour, &justification, nullptr };
        return entry.document(doc, nullptr, params);
    }
    std::vector<Handle> texts;
    SelectedTexts(ChartHandleOf(doc.objects), true, texts, 0);
    if (texts.empty())
        return 0;
    // A style bit is turned off only when every selected text has it all through.
    bool everyHas = true;
    if ((mode & kTbStyleToggle) != 0)
        for (Handle h : texts)
            if (TbTextEdit* edit = ChartTextRecord(doc, h)) {
                const ChartTextStyleSummary summary = ChartTEStyleOf(edit, true);
                everyHas = everyHas && (summary.facesCommon & style.face) == style.face;
            }
    for (Handle h : texts) {
        TbTextEdit* edit = ChartTextRecord(doc, h);
        if (edit == nullptr)
            continue;
        if (mode == 0) {
            ChartTESetAlignment(doc, false, edit, just);
        } else {
            // If text A is bold and B is not, A is skipped and B is toggled on, so both end up
            // bold. Once both are bold throughout, the same item takes it off both. Toggling
            // without this test would swap the two.
            if ((mode & kTbStyleToggle) != 0 && !everyHas &&
                (ChartTEStyleOf(edit, true).facesCommon & style.face) == style.face)
                continue;
            // The style applies to the record's selection, so the whole text is selected for the
            // call and the former selection is put back.
            const int32_t start = edit->selStart, end = edit->selEnd;
            TbTextEditSelectRange(edit, 0, TbTextEditLength(edit));
            TbTextEditApplyStyle(edit, mode, style);
            TbTextEditSelectRange(edit, start, end);
        }
        ChartStoreTextRecord(doc, h);
        ChartObjectOf(h)->flags |= kChartFlagChanged;
        // The bounds are worked out last, because a new font or size can change the room the text
        // takes.
        ChartRecalcObjectBounds(doc, h);
    }
    ChartMarkModified(doc);
    if (TheChartDocumentHooks().RedrawSelection != nullptr)
        TheChartDocumentHooks().RedrawSelection(doc);
    ChartDrawArea(doc);
    return 0;
}

// Declared ahead because ColourMenu calls it. Callers pass pattern 0, width -1 or colour -1 for
// what their menu does not set.
int16_t SetStyleByCommand(ChartDocument& doc, bool pen, int16_t pattern, double width, int32_t colour = -1);

// Menus 11 (text), 20 (line) and 22 (fill colour): the item's colour, the picker's for
// the last item (or any item with the Option key).
int16_t ColourMenu(ChartDocument& doc, int16_t menu, int16_t item)
{
    int32_t packed = 0;
    // When no colour results, the answer is 0 and not an error, so no alert follows.
    if (item < 1 || !ChartColourForIndex(item, &doc, &packed))
        return 0;
    if (menu == 11) {
        const RGBColor c = ChartPackedToRGB(packed);
        TbTextStyle style {};
        style.red = c.red;
        style.green = c.green;
        style.blue = c.blue;
        // Both forms of the colour are passed: text records take the red, green and blue of
        // `style`, while the defaults take the language's number. The mask keeps that number to 24
        // bits.
        return ApplyTextStyle(doc, kTbStyleColor, style, 0, ChartColourToLanguage(packed) & 0xFFFFFF);
    }
    return SetStyleByCommand(doc, menu == 20, 0, -1, ChartColourToLanguage(packed) & 0xFFFFFF);
}

// A document command run for a menu item with an empty name (the command then asks
// for one) on the selection.
int16_t NamedCommand(ChartDocument& doc, int32_t command, bool withSet)
{
    const ChartCommandEntry entry = ChartCommandTable(command);
    if (entry.document == nullptr)
        return kChartNoCommandBody;
    int32_t reference = 0, set = 0;
    uint8_t name[256] = {};
    uint8_t result[kLanguageRecordSize] = {};
    // A command without a set number gets the name directly after the reference. The same empty
    // buffer is passed again in third place, so both parameter layouts fit one array.
    void* params[] = { &reference, withSet ? static_cast<void*>(&set) : static_cast<void*>(name), name, nullptr };
    return entry.document(doc, result, params);
}

// The format chosen for the field references inserted next (empty: the field's own).
std::string& FieldFormat()
{
    // One format for all documents, kept until item 2 of the objects menu is accepted again.
    static std::string format;
    return format;
}

// Menu 15 (objects), 16 (names) and 17 (editions).
int16_t ObjectMenu(ChartDocument& doc, int16_t menu, int16_t item)
{
    // Menu 16 answers item 2 and menu 17 item 1; other items there have no command. The names
    // command, 54, can also be reached as item 10 of menu 15.
    if (menu == 16)
        return item == 2 ? NamedCommand(doc, 54, false) : kChartNoCommandBody;
    if (menu == 17)
        return item == 1 ? NamedCommand(doc, 53, false) : kChartNoCommandBody;
    switch (item) {
    case 1: {
        int16_t table = 0, field = 0;
        // While a text is being typed the field goes into it as a reference with the chosen
        // format; otherwise its value is inserted through ChartInsertFieldValue. Cancelling the
        // dialog returns 0 and changes nothing.
        if (!ChartChooseFieldDialog(doc, doc.editedText == 0, &table, &field))
            return 0;
        if (doc.editedText != 0)
            return ChartInsertFieldReference(doc, table, field, FieldFormat());
        Handle made = nullptr;
        return ChartInsertFieldValue(doc, table, field, &made);
    }
    case 2: {
        // The format the next field reference shows its value in.
        int16_t date = 0, time = 0;
        // It opens on the format the selected texts' references share.
        uint8_t format[256] = {};
        // The dialog works on this buffer, so the stored format is replaced only when the dialog
        // is accepted. The shared format is cut at 255 characters to suit the length byte.
        const std::string shared = ChartSelectionReferenceFormat(doc);
        format[0] = uint8_t(std::min<size_t>(shared.size(), 255));
        std::memcpy(format + 1, shared.data(), format[0]);
        if (ChartFieldFormatDialog(doc, &date, &time, format))
            FieldFormat().assign(reinterpret_cast<const char*>(format + 1), format[0]);
        return 0;
    }
    case 3: return ChartMakeReferenceFromSelection(doc);
    case 4: {
        // Each selected object brought up to date from its source.
        Handle list = ChartHandleOf(doc.objects);
        for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
            Handle h = ChartHandleListEntry(list, i);
            const ChartObject* o = ChartObjectOf(h);
            if (o == nullptr || (o->flags & kChartFlagSelected) == 0)
                continue;
            if (o->kind == kChartObjChart)
                ChartUpdateChartValues(doc, h, false);
        }
        ChartRefreshObjectValues(doc, list);
        ChartDrawArea(doc);
        return 0;
    }
    case 6:
        // The state is read from the document again after the call, so the check and the wording
        // follow what it is now and not what was asked for. String 3 is used while values are
        // shown, string 4 while they are not; an empty string leaves the item's text alone.
        ChartSetShowValues(doc, doc.showValues == 0);
        if (TbMenu* m = ChartMenuOf(15)) {
            TbMenuItemCheck(m, 6, doc.showValues != 0);
            // The item says what choosing it again does.
            uint8_t text[256] = {};
            TbStringListGetItem(text, 14506, doc.showValues != 0 ? 3 : 4);
            if (text[0] != 0)
                TbMenuItemSetText(m, 6, text);
        }
        return 0;
    case 8: {
        // The scrap's table of values becomes a chart; its picture a picture object.
        Handle probe = TbHandleNew(0);
        // The probe handle is there to learn which kinds of data the scrap holds and how long they
        // are. Text wins when both kinds are present, and a picture counts only when it is longer
        // than the 10 bytes of a picture's header.
        if (probe == nullptr)
            return -108;
        const bool text = TbScrapGet(probe, kChartScrapText, nullptr) > 0;
        const bool picture = !text && TbScrapGet(probe, 0x50494354, nullptr) > 10;
        TbHandleDispose(probe);
        if (text) {
            const int16_t error = ChartChartFromScrapData(doc);
            ChartDrawArea(doc);
            return error;
        }
        return picture ? ChartPasteCommand(doc) : int16_t(kChartErrScrapData);
    }
    case 9: return NamedCommand(doc, 51, true);
    case 10: return NamedCommand(doc, 54, false);
    case 11: return NamedCommand(doc, 52, false);
    case 12: return NamedCommand(doc, 55, true);
    default: return kChartNoCommandBody;
    }
}

int16_t TextMenu(ChartDocument& doc, int16_t menu, int16_t item)
{
    TbMenu* m = ChartMenuOf(menu);
    const int16_t count = m != nullptr ? TbMenuItemCount(m) : int16_t(0);
    if (item < 1 || item > count)
        return kChartNoCommandBody;
    TbTextStyle style {};
    switch (menu) {
    case kFontMenu: {
        Str255 name = {};
        TbMenuItemGetText(m, item, name);
        int16_t number = 0;
        TbFontGetNumberByName(name, &number);
        style.font = number;
        return ApplyTextStyle(doc, kTbStyleFont, style, 0);
    }
    case kSizeMenu: {
        int16_t size = 0;
        // The last item asks for a size, starting from the current one or from 12 where sizes
        // differ. The items before it carry their size as text, and one that gives no number has
        // no command.
        if (item == count) {
            const MenuTextStyle now = CurrentTextStyle(doc);
            size = now.size > 0 ? now.size : int16_t(12);
            if (!ChartFontSizeDialog(doc, &size))
                return 0;
        } else {
            Str255 text = {};
            TbMenuItemGetText(m, item, text);
            size = ChartMenuItemNumber(text);
        }
        if (size <= 0)
            return kChartNoCommandBody;
        style.size = size;
        return ApplyTextStyle(doc, kTbStyleSize, style, 0);
    }
    case kStyleMenu:
        if (item > 6)
            return kChartNoCommandBody;
        style.face = uint8_t(kStyleBits[item - 1]);
        // Plain sets the face outright to no bits; the other items toggle their one bit.
        return ApplyTextStyle(doc, item == 1 ? int16_t(kTbStyleFace) : int16_t(kTbStyleFace | kTbStyleToggle), style, 0);
    case kJustMenu:
        if (item > 3)
            return kChartNoCommandBody;
        // Items 1, 2 and 3 are left, centre and right, written 0, 1 and -1 as ApplyTextStyle
        // expects.
        return ApplyTextStyle(doc, 0, style, item == 1 ? int16_t(0) : item == 2 ? int16_t(1) : int16_t(-1));
    default: return kChartNoCommandBody;
    }
}

// The checks of the text menus for the style the menus act on.
void MarkTextMenus(ChartDocument& doc)
{
    // Sets `spare` in the document's menuState and leaves the menus alone; ChartUpdateMenus turns
    // the values into check marks afterwards. For font, size, colour and justification `spare` is
    // an item number, for style it is a set of bits.
    const MenuTextStyle t = CurrentTextStyle(doc);
    if (TbMenu* m = ChartMenuOf(kFontMenu)) {
        int16_t checked = 0;
        for (int16_t i = 1; i <= TbMenuItemCount(m) && t.font >= 0 && checked == 0; ++i) {
            Str255 name = {};
            TbMenuItemGetText(m, i, name);
            // -1 cannot equal t.font, which is at least 0 here, so a lookup that leaves the number
            // untouched checks nothing.
            int16_t number = -1;
            TbFontGetNumberByName(name, &number);
            if (number == t.font && name[0] != 0)
                checked = i;
        }
        doc.menuState[kFontMenu].spare = checked;
    }
    if (TbMenu* m = ChartMenuOf(kSizeMenu)) {
        const int16_t count = TbMenuItemCount(m);
        int16_t checked = 0;
        // The last item is left out of the search because it asks for a size. It gets the check
        // when the size is not listed: with items 9, 10, 12 and that last one, a size of 11 checks
        // item 4.
        for (int16_t i = 1; i < count && t.size > 0 && checked == 0; ++i) {
            Str255 text = {};
            TbMenuItemGetText(m, i, text);
            if (ChartMenuItemNumber(text) == t.size)
                checked = i;
        }
        doc.menuState[kSizeMenu].spare = checked != 0 ? checked : (t.size > 0 ? count : int16_t(0));
    }
    int32_t faces = 0;
    if (t.face != int16_t(0x8000)) {
        // Item n is bit n. Face 3, two styles at once, gives bits 2 and 3, which is 12; plain
        // gives bit 1, which is 2; a face that differs leaves 0 and so no check.
        faces = t.face == 0 ? 1 << 1 : 0;
        for (int16_t i = 2; i <= 6; ++i)
            if ((t.face & kStyleBits[i - 1]) != 0)
                faces |= 1 << i;
    }
    doc.menuState[kStyleMenu].spare = faces;
    // The typed text's justification, else the selection's common one (or the default).
    const int32_t just = doc.editedText != 0 ? (t.just == 2 ? -1 : t.just)
                                             : ChartSelectionValue(doc, ChartAttribute::TextAlignment);
    // Both sources now use 0, 1 and -1, the command's 2 for right having been turned into -1.
    // Another value, such as one for texts that differ, checks nothing.
    doc.menuState[kJustMenu].spare = just == 0 ? int16_t(1) : just == 1 ? int16_t(2) : just == -1 ? int16_t(3) : int16_t(0);
    doc.menuState[11].spare = t.colour >= 0 ? ChartColourIndexOf(ChartColourFromLanguage(t.colour)) : 0;
}

// ChartRunMenuCommand returns 0 even when the command it ran has failed, so the outcome is left
// here for ChartLastMenuError.
int16_t gLastMenuError = 0;

// A pen (72) or fill (74) change through its command, on the selection or, with
// nothing selected, on the defaults of new objects.
int16_t SetStyleByCommand(ChartDocument& doc, bool pen, int16_t pattern, double width, int32_t colour)
{
    const ChartCommandEntry entry = ChartCommandTable(pen ? 72 : 74);
    if (entry.document == nullptr)
        return kChartNoCommandBody;
    int32_t reference = 0, set = ChartSelectionCount(doc) > 0 ? 0 : -2;
    int16_t code = pattern;
    uint8_t real[10] = {};
    // The command takes the width as a ten-byte extended real, not as a double.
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
    // Widths in points, one for each of items 1 to 5. Objects keep widths in 1/1024 of a point, so
    // the dialog's 1536 is passed on as 1.5. ChartLineWidthItem holds the same five widths in
    // stored form and has to change with this table.
    static const double points[] = { 0.25, 1, 2, 4, 6 };
    if (item >= 1 && item <= 5)
        return SetStyleByCommand(doc, true, 0, points[item - 1]);
    if (item != 6)
        return kChartNoCommandBody;
    int32_t current = ChartSelectionValue(doc, ChartAttribute::LineWidth);
    // A width that is not above 0 or does not fit 16 bits opens the dialog at 1024, one point.
    int16_t width = int16_t(current > 0 && current <= 32767 ? current : 1024);
    if (!ChartLineWidthDialog(doc, &width))
        return 0;
    return SetStyleByCommand(doc, true, 0, double(width) / 1024.0);
}

// The selected lines' ends (menu 24) or rectangles' corners (menu 25), or with nothing
// selected the defaults for new objects.
int16_t SetShapeOfSelection(ChartDocument& doc, int16_t ends, int32_t radius)
{
    // The attribute passed as -1 is the one to leave alone: menu 24 gives a radius of -1, menu 25
    // gives ends of -1. With nothing selected just the defaults change, so nothing needs drawing
    // again.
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
        // Lines take ends and rectangles take a radius. Other selected objects are passed over and
        // not flagged as changed.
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

// Corner radii in points for items 1 to 9; times 1024 they are the stored radius. ChartUpdateMenus
// searches the same table for the item to check, so its order has to follow the menu's.
constexpr int32_t kCornerPoints[] = { 0, 2, 4, 6, 8, 10, 12, 16, 24 };

int16_t CornersMenu(ChartDocument& doc, int16_t item)
{
    if (item >= 1 && item <= 9)
        return SetShapeOfSelection(doc, -1, kCornerPoints[item - 1] * 1024);
    if (item != 10)
        return kChartNoCommandBody;
    // A negative value, no common radius, starts the dialog at 0.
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
    // The documents are chained by handle through `next`. The bound on the rounds ends the walk if
    // the chain should loop, and a handle that yields no document ends it early.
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
    // True means that a call was made; how the method fared is not reported. The parameters were
    // converted into a block of the plug-in's own, which is disposed of once the call is back.
    ChartHostCallMethod(number, params, count);
    ChartDisposeHandle(params);
    return true;
}

// Item 0 switches the menu as a whole. This changes the document's flags and not the menu itself,
// and `item` must be between 0 and 31 to fit the shift.
void SetItem(ChartDocument& doc, int16_t menu, int16_t item, bool on)
{
    int32_t& flags = doc.menuState[menu].enableFlags;
    const int32_t bit = int32_t(1) << item;
    flags = on ? (flags | bit) : (flags & ~bit);
}

} // namespace

int32_t ChartDocumentHandle(const ChartDocument& doc) { return HandleOfDocument(doc); }

namespace {

// Lets the tables below be written as property numbers: Bits({ 0, 5 }) is 1 + 32 = 33.
uint32_t Bits(std::initializer_list<int> bits)
{
    uint32_t mask = 0;
    for (int b : bits)
        mask |= uint32_t(1) << b;
    return mask;
}

// Tells which properties an object can take, as a bit mask. ChartSelectionPropertyMask joins the
// masks of the selected objects, so a text item is offered when at least one of them takes it. An
// object that cannot be read adds nothing.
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
        // A chart sets bit 26 when it is 2D and bit 27 when it is not, so one chart sets one of
        // the two; a mixed selection can have both.
        uint32_t mask = Bits({ 14, bytes[kCr2DFlag] != 0 ? 26 : 27 });
        if (bytes[kCrType] == 8)
            mask |= Bits({ 28 });
        // The type's own format mask: which attributes its selected part takes.
        int32_t format = 0;
        ChartTypeMessage(&doc, kChartMsgFormatMask, nullptr, &format, record);
        // The chart type answers in flags of its own, which this table turns into property bits.
        // An answer of 0x5 is 0x1 and 0x4 and so gives bits 0, 1, 14 and 3. With no answer
        // `format` stays 0 and adds nothing.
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
        // An arc of 360 or more in either direction is closed and takes the plain shape
        // properties. A shorter one also takes bit 21, as polygons and lines do.
        return arc >= 360 || arc <= -360 ? shape : shape | Bits({ 21 });
    }
    case kChartObjLine: return Bits({ 17, 18, 19, 20, 21 });
    case kChartObjGroup: {
        uint32_t mask = Bits({ 23 });
        // Deeper than this a group counts as a group and its members are not asked, which also
        // ends the recursion for a group that contains itself.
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

// Turns a stored width into the line width menu's item: 256 is item 1, 6144 is item 5, and a width
// not listed, such as 3000, is item 6, the one that asks. A negative width, none in common, gives
// 0 and no check.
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

// Gives 0 when nothing is selected. ChartUpdateMenus therefore does not ask then but takes all
// bits as set, since the text items act on the defaults in that case.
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

// Works in two stages. The first sets the document's own flags and `spare` values; the second, run
// for an active document alone, copies them into the shared menus and rewords some items. The bar
// is redrawn at the end if a menu's title has to look different.
void ChartUpdateMenus(ChartDocument& doc)
{
    const ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return;
    // Menu numbers start at 1, so element 0 is not used. The old flags are compared at the end to
    // find out whether the bar must be drawn again.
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
    // Cut, copy and clear need a selection or a text being typed. Paste, item 5, is not among
    // them, as it needs neither.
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
    // The menu's order is font, size, style, colour, justification, while the mask has
    // justification in bit 4 and colour in bit 5; hence the last two are swapped.
    static constexpr int kTextItemBits[5] = { 1, 2, 3, 5, 4 };
    for (int16_t item = 1; item <= 5; ++item)
        SetItem(doc, 4, item, (properties & (uint32_t(1) << kTextItemBits[item - 1])) != 0);
    // The line width and arrow menus check what the selection shares (single choices):
    // a width or ends the objects do not share checks nothing.
    MarkTextMenus(doc);
    // The line and fill pattern the selection (or the defaults) shares, as the pattern
    // palettes frame it: the language's pattern code; one not shared frames nothing.
    for (const auto& [menu, command] : { std::pair { 19, 71 }, std::pair { 21, 73 } }) {
        // Cleared first, so that a missing command, a failed call or a code outside the palette
        // leaves no cell framed.
        doc.menuState[menu].spare = 0;
        const ChartCommandEntry entry = ChartCommandTable(command);
        if (entry.document == nullptr)
            continue;
        int32_t reference = 0, set = selected > 0 ? 0 : -2, colour = 0;
        int16_t code = 0;
        uint8_t width[10] = {};
        void* params[] = { &reference, &set, &code, &colour, width, nullptr };
        // Codes 1 to 36 are the palette's cell numbers, so the code can be used as it is.
        if (entry.document(doc, nullptr, params) == 0 && code >= 1 && code <= 36)
            doc.menuState[menu].spare = code;
    }
    // The line and fill colour the selection shares; mixed colours check nothing.
    for (const auto& [menu, attribute] :
        { std::pair { 20, ChartAttribute::LineColour }, std::pair { 22, ChartAttribute::FillColour } }) {
        // With nothing selected the colour counts as mixed, which leads to the same result: no
        // item checked.
        const int32_t colour = selected > 0 ? ChartSelectionValue(doc, attribute) : kChartMixedColour;
        doc.menuState[menu].spare = colour != kChartMixedColour ? ChartColourIndexOf(colour) : 0;
    }
    doc.menuState[23].spare = selected > 0 ? ChartLineWidthItem(ChartSelectionValue(doc, ChartAttribute::LineWidth)) : 0;
    const int32_t ends = selected > 0 ? ChartSelectionValue(doc, ChartAttribute::LineEnds) : -1;
    // Ends 0 to 3 are items 1 to 4; a value outside that range checks nothing.
    doc.menuState[24].spare = ends >= 0 && ends <= 3 ? int16_t(ends + 1) : 0;
    const int32_t radius = selected > 0 ? ChartSelectionValue(doc, ChartAttribute::CornerRadius) : -1;
    // Starts at item 10, the one that asks for a radius, and moves to a listed one if it matches:
    // 6144, six points, gives item 4, while 5000 stays at 10.
    int16_t corner = radius >= 0 ? 10 : 0;
    for (int16_t i = 0; i < 9 && radius >= 0; ++i)
        if (kCornerPoints[i] * 1024 == radius)
            corner = int16_t(i + 1);
    doc.menuState[25].spare = corner;
    // Arrange: the selection's order, grouping two or more.
    for (const int16_t item : { 1, 2, 3, 4, 6, 9 })
        SetItem(doc, kArrangeMenu, item, selected > 0);
    SetItem(doc, kArrangeMenu, 8, selected > 1);

    // The menus are shared, so a document that is not active must not write its state into them.
    // Its flags wait in menuState.
    if (doc.active) {
        for (int16_t m = 1; m <= kChartMenuCount; ++m)
            if (TbMenu* menu = ChartMenuOf(m); menu != nullptr) {
                const uint32_t flags = uint32_t(doc.menuState[m].enableFlags);
                menu->enabled = (flags & 1) != 0;
                // Items beyond the 31st have no bit and keep the state they have, which matters
                // for a long font menu.
                for (size_t i = 0; i < menu->items.size() && i < 31; ++i)
                    menu->items[i].enabled = (flags & (uint32_t(1) << (i + 1))) != 0;
            }
        for (const int16_t m : { kFontMenu, kSizeMenu, int16_t(11), kJustMenu, int16_t(20), int16_t(22), int16_t(23),
                 int16_t(24), int16_t(25) })
            if (TbMenu* marks = ChartMenuOf(m); marks != nullptr)
                for (int16_t item = 1; item <= int16_t(marks->items.size()); ++item)
                    TbMenuItemCheck(marks, item, item == doc.menuState[m].spare);
        // The style menu marks each style the text has.
        if (TbMenu* marks = ChartMenuOf(kStyleMenu))
            for (int16_t item = 1; item <= int16_t(marks->items.size()) && item < 31; ++item)
                TbMenuItemCheck(marks, item, (doc.menuState[kStyleMenu].spare & (int32_t(1) << item)) != 0);
        // The Chart menu's first item changes the selected chart, or makes a new one; the
        // object, names and editions menus name a chart when one is selected.
        static const int16_t kWordings[][3] = {
            { kChartMenu, 1, 5 }, { 15, 4, 7 }, { 16, 1, 9 }, { 17, 2, 11 },
        };
        // The columns are the menu, the item and the string for a selected chart; the string after
        // it is the wording without one. With no chart selected the Chart menu's item 1 takes
        // string 6. An empty string leaves the text as it was.
        for (const auto& w : kWordings)
            if (TbMenu* m = ChartMenuOf(w[0]); m != nullptr && w[1] <= int16_t(m->items.size())) {
                uint8_t text[256] = {};
                TbStringListGetItem(text, 14506, int16_t(chart ? w[2] : w[2] + 1));
                if (text[0] != 0)
                    m->items[size_t(w[1] - 1)].text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
            }
        if (TbMenu* edit = ChartMenuOf(kEditMenu); edit != nullptr && !edit->items.empty()) {
            uint8_t text[256] = {};
            TbStringListGetItem(text, ChartUndoTextList(doc), ChartUndoTextItem(doc.pendingKind));
            if (text[0] != 0)
                edit->items[0].text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
        }
    }
    bool wholeChanged = false;
    // Bit 0 of the exclusive or is set when a menu as a whole was switched on or off. Changes to
    // single items do not show in the bar and cause no redraw.
    for (int16_t m = 1; m <= kChartMenuCount; ++m)
        wholeChanged = wholeChanged || ((before[m] ^ doc.menuState[m].enableFlags) & 1) != 0;
    if (wholeChanged && doc.active && doc.kind == kChartDocFull && doc.settings.showMenuBar && !doc.inWindow)
        ChartDrawMenuBar(doc);
}

// Acts just when the kind of the front window differs from the last call's. With another kind in
// front, menus 4 to 7 and some file items go off, while cut, copy, paste and clear are switched on
// regardless of the chart's selection.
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
    // Item 0 is the menu as a whole, so menus 4 to 7 are switched off or on complete, and their
    // item flags survive.
    for (int16_t m = 4; m <= 7; ++m)
        SetItem(doc, m, 0, chartWindow);
    bool wholeChanged = false;
    for (int16_t m = 1; m <= kChartMenuCount; ++m)
        wholeChanged = wholeChanged || ((before[m] ^ doc.menuState[m].enableFlags) & 1) != 0;
    if (!wholeChanged)
        return;
    // One kind of document uses the toolbox's menu bar, which is marked for redrawing; a full
    // document with a bar in its own area draws that bar at once.
    if (doc.kind == kChartDocWindowMenuBar)
        TbMenuBarInvalidate();
    else if (doc.kind == kChartDocFull && doc.settings.showMenuBar && !doc.inWindow)
        ChartDrawMenuBar(doc);
}

// Two parallel string lists: 14508 while the waiting operation stands applied or nothing waits,
// 14509 once it has been undone. ChartUndoTextItem picks the entry in either.
int16_t ChartUndoTextList(const ChartDocument& doc) { return doc.pendingApplied || doc.pendingKind == 0 ? 14508 : 14509; }

// Kinds without wording of their own, 0 for nothing waiting included, use item 1.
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
    // Cells start every 34 pixels across and 19 down after a margin of 6. A point 80 right and 30
    // down gives column 74 / 34 + 1 = 3 and row 24 / 19 + 1 = 2, so cell 9. A point in a gap
    // counts for the cell before it, one in the margin for the nearest cell.
    const int column = std::min(6, std::max(0, where.h - menuRect.left - 6) / 34 + 1);
    const int row = std::min(6, std::max(0, where.v - menuRect.top - 6) / 19 + 1);
    return int16_t(std::min(36, column + 6 * (row - 1)));
}

// The reverse of ChartPatternCellAt. Cell 9 is column 2 and row 1 counted from 0, so it starts 6 +
// 68 = 74 right and 6 + 19 = 25 down.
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
    // The size follows from the cells: 6 × 30 + 5 × 4 + 2 × 6 = 212 across and 6 × 15 + 5 × 4 + 2
    // × 6 = 122 down. It has to change together with ChartPatternCellRect.
    case kTbMenuSizeMsg: TbMenuSetSize(menu, 212, 122); break;
    case kTbMenuPopUpMsg:
        *menuRect = TbRect { hitPoint.v, hitPoint.h, int16_t(hitPoint.v + 122), int16_t(hitPoint.h + 212) };
        break;
    case kTbMenuChooseMsg: {
        const int16_t cell = ChartPatternCellAt(*menuRect, hitPoint);
        if (cell != *whichItem) {
            TbPenState pen;
            TbPenStateGet(&pen);
            // Pen mode 10 is exclusive or, so framing a cell a second time removes its frame. One
            // pass over the old and the new cell thus moves the highlight; cell 0 means none and
            // draws nothing.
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
            // Cell 2 has no branch here: its frame alone stands for white. Cell 1 shows the first
            // item's text, centred by its measured width.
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
                // The patterns lie in the settings as blocks of 8 bytes. Cell 4 takes the first
                // and cell 36 the 33rd; 33 blocks from byte 211 end at 475, where the line
                // patterns begin.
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

// Menu 23: six items, each a band of one line of the current font, items 2 to 5 with a
// sample line of 1, 2, 4 and 6 pixels after their text.
constexpr int16_t kSampleWidths[6] = { 0, 1, 2, 4, 6, 0 };
constexpr int16_t kSampleRoom = 44;

// Depends on the current font. Sizing, hit testing and drawing all use it, so they agree as long
// as the font stays the same. It is at least 1 because the hit test divides by it.
int16_t WidthItemHeight()
{
    TbFontInfo f {};
    TbFontGetMetrics(&f);
    return int16_t(std::max(1, f.ascent + f.descent + f.leading));
}

TbRect WidthItemBand(const TbRect& menuRect, int16_t item)
{
    const int16_t h = WidthItemHeight();
    const int16_t top = int16_t(menuRect.top + (item - 1) * h);
    return TbRect { top, menuRect.left, int16_t(top + h), menuRect.right };
}

} // namespace

// Moves a closing ellipsis to the front for right-to-left drawing: "Other..." becomes "...Other".
// Both the single character and three dots are recognised; other texts come back unchanged.
std::string ChartEllipsisToFront(const std::string& text)
{
    // The ellipsis is the format characters' second; "..." stands for it in typed texts.
    const char ellipsis = char(ChartListChar(kFormatCharacters, 2));
    if (!text.empty() && ellipsis != 0 && text.back() == ellipsis)
        return ellipsis + text.substr(0, text.size() - 1);
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0)
        return "..." + text.substr(0, text.size() - 3);
    return text;
}

namespace {

void LineWidthDefinition(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem)
{
    if (menu == nullptr)
        return;
    // The table of sample widths and the menu's height cover six items, so further ones are
    // ignored.
    const int16_t items = int16_t(std::min<size_t>(menu->items.size(), 6));
    const int16_t markWidth = int16_t(std::max<int>(TbTextMeasureBytes("\x12", 0, 1), 8));
    switch (message) {
    case kTbMenuSizeMsg: {
        TbTextSetStyle(0);
        int16_t widest = 0;
        for (int16_t i = 1; i <= items; ++i) {
            const std::string& text = menu->items[size_t(i - 1)].text;
            // Items with a sample line reserve room for it beyond their text, so the widest item
            // decides the menu's width with its sample included.
            const int16_t w = int16_t(TbTextMeasureBytes(text.data(), 0, int16_t(text.size())) +
                                      (kSampleWidths[i - 1] > 0 ? kSampleRoom : 0));
            widest = std::max(widest, w);
        }
        TbMenuSetSize(menu, int16_t(widest + markWidth + 14), int16_t(6 * WidthItemHeight()));
        break;
    }
    case kTbMenuPopUpMsg:
        *menuRect = TbRect { hitPoint.v, hitPoint.h, int16_t(hitPoint.v + menu->height), int16_t(hitPoint.h + menu->width) };
        break;
    case kTbMenuChooseMsg: {
        int16_t found = 0;
        if (TbPointInRect(hitPoint, *menuRect)) {
            // With lines of 16 pixels, a point 35 down gives 35 / 16 + 1 = 3. Room below the last
            // item and disabled items count as no item.
            found = int16_t((hitPoint.v - menuRect->top) / WidthItemHeight() + 1);
            if (found > items || !menu->items[size_t(found - 1)].enabled)
                found = 0;
        }
        if (found != *whichItem) {
            // Inverting a band twice restores it, so one pass takes the highlight off the old item
            // and puts it on the new one.
            for (const int16_t i : { *whichItem, found })
                if (i > 0)
                    TbRectInvert(WidthItemBand(*menuRect, i));
        }
        *whichItem = found;
        break;
    }
    case kTbMenuDrawMsg:
    case kTbMenuDrawMarkedMsg: {
        DrawState keep;
        TbPenReset();
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbTextSetStyle(0);
        TbFontInfo f {};
        TbFontGetMetrics(&f);
        // A right-to-left system reads the item from the right: mark and text there, the
        // sample line to their left.
        const bool rightToLeft = SystemIsRightToLeft();
        for (int16_t i = 1; i <= items; ++i) {
            const TbMenuItem& item = menu->items[size_t(i - 1)];
            const TbRect band = WidthItemBand(*menuRect, i);
            if (item.mark != 0) {
                const int16_t at = rightToLeft ? int16_t(band.right - 2 - markWidth) : int16_t(band.left + 2);
                TbPenSetLocation(at, int16_t(band.top + f.ascent));
                TbTextDrawBytes(&item.mark, 0, 1);
            }
            const std::string text = rightToLeft ? ChartEllipsisToFront(item.text) : item.text;
            const int16_t textWidth = TbTextMeasureBytes(text.data(), 0, int16_t(text.size()));
            const int16_t textLeft = rightToLeft ? int16_t(band.right - markWidth - 4 - textWidth)
                                                 : int16_t(band.left + markWidth + 4);
            TbPenSetLocation(textLeft, int16_t(band.top + f.ascent));
            TbTextDrawBytes(text.data(), 0, int16_t(text.size()));
            if (const int16_t w = kSampleWidths[i - 1]; w > 0) {
                // The sample fills what the text leaves free, from 6 pixels past the text to 3
                // before the band's edge, with the sides exchanged on a right-to-left system.
                const int16_t from = rightToLeft ? int16_t(band.left + 3) : int16_t(textLeft + textWidth + 6);
                const int16_t to = rightToLeft ? int16_t(textLeft - 6) : int16_t(band.right - 3);
                const int16_t middle = int16_t((band.top + band.bottom) / 2 - w / 2);
                TbRectPaint(TbRect { middle, from, int16_t(middle + w), to });
            }
            if (!item.enabled) {
                // Pen mode 11 clears the pixels set in the pattern, so grey knocks out half of the
                // band and dims the mark, text and sample together. The pen is reset at once, or
                // the next items would be drawn with it.
                TbPenSetMode(11);
                TbPenSetPattern(kTbPatGray);
                TbRectPaint(band);
                TbPenReset();
            }
        }
        // Inverted after the drawing, since drawing the band later would spoil the highlight.
        if (message == kTbMenuDrawMarkedMsg && *whichItem > 0 && *whichItem <= items)
            TbRectInvert(WidthItemBand(*menuRect, *whichItem));
        break;
    }
    default: break;
    }
}

// Menus 11, 20 and 22 on a screen of 16 or 256 colours: a palette of the screen's
// colours, cell n the plug-in palette's entry n.
struct ColourGrid {
    int16_t columns = 0, rows = 0, cellWidth = 0, cellHeight = 0, gapH = 0, gapV = 0, margin = 0;
};

// Just 16 and 256 colours have a palette. For other depths the grid is all zero, and callers take
// zero columns as "no palette".
ColourGrid GridFor(int16_t colours)
{
    if (colours == 16)
        return ColourGrid { 2, 8, 30, 15, 4, 4, 6 };
    if (colours == 256)
        return ColourGrid { 16, 16, 8, 8, 2, 2, 4 };
    return ColourGrid {};
}

int16_t PaletteColours()
{
    const ChartGlobals* g = TheChartGlobals();
    return g != nullptr ? g->depthClass : int16_t(0);
}

void ColourPaletteDefinition(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem)
{
    const int16_t colours = PaletteColours();
    const ColourGrid grid = GridFor(colours);
    // With 16 colours the menu is 4 + 60 + 12 = 76 wide and 120 + 28 + 12 = 160 high; with 256 it
    // is 128 + 30 + 8 = 166 both ways.
    const int16_t width = grid.columns == 0 ? int16_t(0)
                                            : int16_t((grid.columns - 1) * grid.gapH + grid.columns * grid.cellWidth + 2 * grid.margin);
    const int16_t height = grid.rows == 0 ? int16_t(0)
                                          : int16_t(grid.rows * grid.cellHeight + (grid.rows - 1) * grid.gapV + 2 * grid.margin);
    switch (message) {
    case kTbMenuSizeMsg: TbMenuSetSize(menu, width, height); break;
    case kTbMenuPopUpMsg:
        *menuRect = TbRect { hitPoint.v, hitPoint.h, int16_t(hitPoint.v + height), int16_t(hitPoint.h + width) };
        break;
    case kTbMenuChooseMsg: {
        const int16_t cell = ChartColourCellAt(*menuRect, colours, hitPoint);
        if (cell != *whichItem) {
            TbPenState pen;
            TbPenStateGet(&pen);
            // Exclusive or again: the second framing of a cell takes the first one off.
            TbPenSetMode(10);
            for (const int16_t c : { *whichItem, cell })
                if (c > 0) {
                    TbRect r = ChartColourCellRect(*menuRect, colours, c);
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
        for (int16_t cell = 1; cell <= grid.columns * grid.rows; ++cell) {
            int32_t packed = 0;
            // A cell for which the plug-in's palette has no entry is painted black.
            const RGBColor colour = ChartPaletteEntry(cell, &packed) ? ChartPackedToRGB(packed) : RGBColor { 0, 0, 0 };
            const TbRect r = ChartColourCellRect(*menuRect, colours, cell);
            TbForeColorSet(colour);
            TbRectPaint(r);
        }
        TbForeColorSet(RGBColor { 0, 0, 0 });
        ChartDocument* doc = ChartCurrentDocument();
        const int16_t number = menu != nullptr ? int16_t(menu->id - kChartFirstMenu + 1) : int16_t(0);
        const int16_t current = doc != nullptr && number >= 1 && number <= kChartMenuCount
                                    ? int16_t(doc->menuState[number].spare) : int16_t(0);
        if (current >= 1 && current <= grid.columns * grid.rows) {
            TbRect r = ChartColourCellRect(*menuRect, colours, current);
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

// The colour menus follow the screen: a palette of its colours on 16 or 256, the
// menus' own items otherwise.
void SetColourMenus(ChartDocument&)
{
    const ChartGlobals* g = TheChartGlobals();
    const bool palette = g != nullptr && g->hasColour && GridFor(PaletteColours()).columns != 0;
    for (const int16_t m : { 11, 20, 22 })
        if (TbMenu* menu = ChartMenuOf(m)) {
            // A null definition returns the menu to drawing its own items. The palette and the
            // item list differ in size, so the menu is measured again after each switch.
            TbMenuSetDefinition(menu, palette ? &ColourPaletteDefinition : nullptr);
            TbMenuMeasure(menu);
        }
}

} // namespace

// Cells are numbered from 1, row by row. With 256 colours cell 18 is column 1, row 1 counted from
// 0, and starts 4 + 10 = 14 pixels in from the left and the top. A depth without a palette or a
// cell below 1 gives an empty rectangle.
TbRect ChartColourCellRect(const TbRect& menuRect, int16_t colours, int16_t cell)
{
    const ColourGrid grid = GridFor(colours);
    if (grid.columns == 0 || cell < 1)
        return TbRect {};
    const int16_t column = int16_t((cell - 1) % grid.columns), row = int16_t((cell - 1) / grid.columns);
    const int16_t left = int16_t(menuRect.left + grid.margin + column * (grid.cellWidth + grid.gapH));
    const int16_t top = int16_t(menuRect.top + grid.margin + row * (grid.cellHeight + grid.gapV));
    return TbRect { top, left, int16_t(top + grid.cellHeight), int16_t(left + grid.cellWidth) };
}

int16_t ChartColourCellAt(const TbRect& menuRect, int16_t colours, TbPoint where)
{
    const ColourGrid grid = GridFor(colours);
    if (grid.columns == 0 || !TbPointInRect(where, menuRect))
        return 0;
    // A cell's step includes the gap after it, so a point in a gap belongs to the cell before.
    // Clamping gives points in the margin to the nearest cell.
    const int column = std::clamp((where.h - menuRect.left - grid.margin) / (grid.cellWidth + grid.gapH), 0, grid.columns - 1);
    const int row = std::clamp((where.v - menuRect.top - grid.margin) / (grid.cellHeight + grid.gapV), 0, grid.rows - 1);
    return int16_t(std::min<int>(colours, row * grid.columns + column + 1));
}


// Compares with the id a menu has at the moment. While a pop-up is shown its submenus carry
// temporary ids, so a choice has to be translated with this before ChartRemoveSubmenus puts the
// old ids back.
int16_t ChartMenuNumberOfId(int16_t id)
{
    for (int16_t n = 1; n <= kChartMenuCount; ++n)
        if (const TbMenu* m = ChartMenuOf(n); m != nullptr && m->id == id)
            return n;
    return 0;
}

// Makes the submenus below `menu`, at whatever depth, known to the toolbox while a pop-up is open.
// An item's mark byte names its submenu by plug-in number, but the toolbox needs a menu id that
// fits the byte, so the submenu gets a temporary id and the mark is changed to match. What was
// changed goes into `inserted`, and ChartRemoveSubmenus has to follow with the same list.
void ChartInsertSubmenus(TbMenu* menu, std::vector<ChartInsertedSubmenu>* inserted)
{
    if (menu == nullptr || inserted->size() > size_t(kChartMenuCount))
        return;
    for (size_t i = 0; i < menu->items.size(); ++i) {
        TbMenuItem& item = menu->items[i];
        if (item.key != kTbMenuKeySubmenu || item.mark < 1 || item.mark > kChartMenuCount)
            continue;
        TbMenu* sub = ChartMenuOf(item.mark);
        // A submenu already in the list is not inserted again, which also ends links that lead in
        // a circle.
        const bool shown = std::any_of(inserted->begin(), inserted->end(),
            [&](const ChartInsertedSubmenu& e) { return ChartMenuOf(e.number) == sub; });
        if (sub == nullptr || sub == menu || shown)
            continue;
        // Ids from 80 up keep clear of the titles pop-up's 79. The id must be unused by the
        // toolbox's menus and by the plug-in's own, and above 255 it would not fit the mark byte.
        int16_t id = 80;
        while (id < 256 && (TbMenuFindById(id) != nullptr || TbMenuFindSubmenu(id) != nullptr || ChartMenuNumberOfId(id) != 0))
            ++id;
        if (id >= 256)
            return;
        // Noted before the id and the mark are overwritten, as the former id is known nowhere
        // else.
        inserted->push_back(ChartInsertedSubmenu { menu, int16_t(i + 1), int16_t(item.mark), sub->id });
        sub->id = id;
        item.mark = uint8_t(id);
        TbMenuInsertSubmenu(sub);
        ChartInsertSubmenus(sub, inserted);
    }
}

// Undoes ChartInsertSubmenus in reverse order, so inner submenus go before the menus that led to
// them. Without it the marks would still hold ids instead of menu numbers, and the next pop-up
// would not find its submenus.
void ChartRemoveSubmenus(std::vector<ChartInsertedSubmenu>* inserted)
{
    for (auto it = inserted->rbegin(); it != inserted->rend(); ++it) {
        TbMenu* sub = ChartMenuOf(it->number);
        if (sub != nullptr) {
            // The toolbox knows the submenu by its temporary id, so it is removed before the
            // former id is put back.
            TbMenuRemove(sub->id);
            sub->id = it->formerId;
        }
        if (it->parent != nullptr && it->item >= 1 && size_t(it->item) <= it->parent->items.size())
            it->parent->items[size_t(it->item - 1)].mark = uint8_t(it->number);
    }
    inserted->clear();
}

// Runs the first item with this key, with a to z matched regardless of case. A matching item that
// is disabled still returns true, so the key is used up and is not taken for something else.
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
            // A submenu item's key holds a marker and not a shortcut, so it must not match a typed
            // key.
            if (k == 0 || k == kTbMenuKeySubmenu || upper(k) != upper(key))
                continue;
            const uint32_t flags = uint32_t(g->menuEnableFlags[m - 1]);
            const int16_t item = int16_t(i + 1);
            // Items past the 31st have no flag and depend on the menu's own bit alone.
            if ((flags & 1) != 0 && (item > 31 || (flags & (uint32_t(1) << item)) != 0))
                ChartRunMenuCommand(doc, m, item);
            return true;
        }
    }
    return false;
}

// Event code n is bit n - 1 of the document's mask: code 5 tests 16, and that same value is passed
// to the method. False means the document does not want the event; true comes back even when no
// method is named or none is found.
bool ChartRunEventMethod(ChartDocument& doc)
{
    const ChartGlobals* g = TheChartGlobals();
    if (g == nullptr || doc.eventCode < 1 || doc.eventCode > 32 ||
        (uint32_t(doc.eventMask) & (uint32_t(1) << (doc.eventCode - 1))) == 0)
        return false;
    if (g->eventMethod[0] == 0)
        return true;
    // Tells the method where the chart stands: table -1 and field 0 for a chart in a window, 0 and
    // 0 for a command document, and the document's own table and field otherwise.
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

// Fills the bar's style entries: 0 the height, 1 the font, 2 the size, 3 the title gap, 4 the
// baseline offset, 6 the style. A gap or offset that is not negative is kept, so a measured one
// also stays when this runs again, while the height is worked out each time.
void ChartSetMenuBarStyle()
{
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return;
    uint8_t face[256] = {};
    int16_t height = 0;
    if (ChartMenuFont(face, &height)) {
        int16_t number = 0;
        TbFontGetNumberByName(face, &number);
        g->menuBarStyle[1] = number;
        if (height > 0)
            g->menuBarStyle[2] = height;
    }
    reinterpret_cast<uint8_t*>(&g->menuBarStyle[6])[0] = 0;
    // Measured in a port of its own, so that no caller's text settings change.
    TbPort port;
    TbPortOpen(&port);
    {
        PortSetter on(&port);
        // Reads entries 1, 2 and 6, so they have to be set before the font is measured.
        SetBarText();
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        if (g->menuBarStyle[3] < 0) {
            const uint8_t space[] = { 1, ' ' };
            g->menuBarStyle[3] = int16_t(2 * TbTextMeasurePascal(space));
        }
        if (g->menuBarStyle[4] < 0)
            g->menuBarStyle[4] = int16_t(info.descent + 1);
        // Worked out last because it uses the offset: a descent of 3 gives an offset of 4, and
        // with an ascent of 12 the bar is 4 + 12 + 1 = 17 high.
        g->menuBarStyle[0] = int16_t(g->menuBarStyle[4] + info.ascent + 1);
    }
    TbPortClose(&port);
}

// Replaces the whole set of menus. A menu that fails to load leaves a null slot and makes the
// result false, but the others are still loaded and set up. The submenu links, the font list and
// the drawing routines are added here because they are set on the loaded menus and go with them.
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
    // The items that open submenus: the text menu's five, the lines menu's seven and
    // the object and view menus from the arrange menu, names and editions from the
    // object menu.
    static const int16_t kSubmenus[][3] = {
        { 4, 1, 8 }, { 4, 2, 9 }, { 4, 3, 10 }, { 4, 4, 11 }, { 4, 5, 12 },
        { 6, 1, 19 }, { 6, 2, 20 }, { 6, 3, 23 }, { 6, 4, 24 }, { 6, 6, 21 }, { 6, 7, 22 }, { 6, 9, 25 },
        { 7, 11, 15 }, { 7, 12, 18 }, { 15, 14, 16 }, { 15, 15, 17 },
    };
    // The mark holds the submenu's plug-in number; ChartInsertSubmenus swaps it for an id while a
    // pop-up is shown. A link whose parent is missing or too short is skipped.
    for (const auto& link : kSubmenus)
        if (TbMenu* parent = ChartMenuOf(link[0]); parent != nullptr && link[1] <= TbMenuItemCount(parent)) {
            TbMenuItemSetKey(parent, link[1], kTbMenuKeySubmenu);
            parent->items[size_t(link[1] - 1)].mark = uint8_t(link[2]);
        }
    // The font menu lists the fonts there are, by name.
    if (TbMenu* fonts = ChartMenuOf(kFontMenu); fonts != nullptr && TbMenuItemCount(fonts) == 0)
        for (const TbFontEntry& f : TbFontTable()) {
            if (f.name.empty() || f.name.size() > 255)
                continue;
            Str255 name = {};
            name[0] = uint8_t(f.name.size());
            std::memcpy(name + 1, f.name.data(), f.name.size());
            // An item made first, then named: a name's "/" or ";" stays text.
            static const uint8_t kPlaceholder[] = { 1, 'x' };
            TbMenuAppend(fonts, kPlaceholder);
            TbMenuItemSetText(fonts, TbMenuItemCount(fonts), name);
        }
    for (const int16_t m : { 19, 21 })
        if (TbMenu* menu = ChartMenuOf(m); menu != nullptr) {
            TbMenuSetDefinition(menu, &PatternPaletteDefinition);
            TbMenuMeasure(menu);
        }
    if (TbMenu* widths = ChartMenuOf(23); widths != nullptr) {
        TbMenuSetDefinition(widths, &LineWidthDefinition);
        TbMenuMeasure(widths);
    }
    if (g != nullptr && g->hasColour) {
        // SetColourMenus does not look at its document, so an empty one will do.
        ChartDocument none {};
        SetColourMenus(none);
    }
    ChartSetMenuBarStyle();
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
    // Index 24 is menu 25, as the array counts from 0 and the menus from 1. Clearing bit 0
    // disables the menu as a whole.
    g->menuEnableFlags[24] &= ~int32_t(1);
    return all;
}

// Each slot is set to null once its menu is gone, so ChartMenuOf answers null afterwards and a
// second call, such as the one ChartLoadMenus starts with, has nothing to do.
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

// The number a document's menu method receives for an item. The general rule is (menu - 1) × 1000
// + item, so menu 4, item 2 is 3002. Menus 1, 2 and 5 have codes of their own, with 0 for an item
// of menus 2 or 5 that has none.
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
            // Item 6 has two codes, chosen by whether the selected chart's record counts any
            // source fields.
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

// Hands the choice to the method the document names, in place of the built-in command. It returns
// true as soon as a name is set, even if the host finds no such method, and the built-in command
// is then not run. A choice that comes from a command (origin 2) passes it by, so a method that
// runs a menu command does not end up calling itself.
bool ChartRunMenuMethod(ChartDocument& doc, int16_t menu, int16_t item)
{
    const ChartGlobals* g = TheChartGlobals();
    if (g == nullptr || g->commandOrigin == 2 || doc.menuMethod[0] == 0)
        return false;
    uint8_t name[32] = {};
    // Cut to 31 characters, the room the local name has after its length byte.
    name[0] = std::min<uint8_t>(doc.menuMethod[0], 31);
    std::memcpy(name + 1, doc.menuMethod + 1, name[0]);
    const uint16_t keys = TbModifiersGet();
    // The keys are added up: command 1, shift 2, option 4, control 8. Command with option gives 5.
    const int32_t modifiers = ((keys & kModifierCommand) != 0 ? 1 : 0) | ((keys & kModifierShift) != 0 ? 2 : 0) |
                              ((keys & kModifierOption) != 0 ? 4 : 0) | ((keys & kModifierControl) != 0 ? 8 : 0);
    const int32_t values[3] = { g->currentDocument, ChartMenuCommandCode(doc, menu, item), modifiers };
    // Looked up by name only: the name never becomes statement text.
    CallNamedMethod(name, values, 3);
    return true;
}

void ChartAboutBox(ChartDocument&)
{
    ChartFormDialog d;
    if (!d.Begin())
        return;
    if (d.Open("ct_About", 0, 1))
        d.Run();
    // Close follows a successful Begin even when the dialog could not be opened.
    d.Close();
}

// Runs one menu item from start to finish. It returns 3 for a menu number out of range and
// otherwise 0, even if the command failed; the error is shown in an alert and kept for
// ChartLastMenuError. The order matters: the document's method may take over, then the waiting
// undo step ends, then the old values are fetched, and then the command changes them.
int16_t ChartRunMenuCommand(ChartDocument& doc, int16_t menu, int16_t item)
{
    gLastMenuError = 0;
    if (menu < 1 || menu > kChartMenuCount)
        return 3;
    if (ChartRunMenuMethod(doc, menu, item))
        return 0;
    // Every command but undo itself ends the operation waiting to be undone.
    if (menu != kEditMenu || item != 1)
        EndEdit(doc);
    int16_t error = kChartNoCommandBody;
    // The line and fill menus change one attribute of the selection: its old values are
    // the undo step.
    static const int16_t kAttributeOfMenu[26] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        3, 4, 1, 2, 5, 8, 7 };
    const int16_t attribute = menu >= 19 && menu <= 25 ? kAttributeOfMenu[menu] : int16_t(0);
    // On a chart with a part selected the choice goes to that part: its undo is the
    // chart's data fetched again rather than each object's old value.
    const bool toChartPart = attribute != 0 && ChartSelectedChartWithPart(doc) != nullptr;
    // Fetched before the command runs, because it overwrites these values. If the command succeeds
    // the handle goes to RecordUndo; if it fails or no hook is installed, it is disposed of below.
    Handle before = attribute != 0 && !toChartPart ? ChartSelectionAttributes(doc, attribute) : nullptr;
    switch (menu) {
    case 1:
        if (item == 1) {
            ChartAboutBox(doc);
            error = 0;
        }
        break;
    case kFileMenu:
        if ((item >= 1 && item <= 8) || (item >= 10 && item <= 12))
            error = ChartFileMenu(doc, item);
        break;
    case kChartMenu: error = ChartChartMenu(doc, item); break;
    case kLinkedGallery:
    // Gallery items share the Chart menu's handler. Adding 1000 keeps them apart from its own
    // items: gallery item 3 arrives as 1003.
    case kGallery: error = ChartChartMenu(doc, int16_t(item + 1000)); break;
    case kViewMenu:
        if (item >= 1 && item <= 5) {
            ChartViewMenu(doc, item);
            error = 0;
        }
        break;
    case kEditMenu: error = Edit(doc, item); break;
    case kArrangeMenu: error = Arrange(doc, item); break;
    case kFontMenu:
    case kSizeMenu:
    case kStyleMenu:
    case kJustMenu: error = TextMenu(doc, menu, item); break;
    case 11:
    case 20:
    case 22: error = ColourMenu(doc, menu, item); break;
    case 15:
    case 16:
    case 17: error = ObjectMenu(doc, menu, item); break;
    // The item number is the pattern code, since the palette's cells are numbered the same way.
    // The width of -1 says that it is not being set.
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
    // `before` is null whenever `toChartPart` is true, so at most one undo step is recorded, and
    // none for a command that failed.
    if (toChartPart && error == 0 && TheChartDocumentHooks().RecordUndo != nullptr)
        TheChartDocumentHooks().RecordUndo(doc, kChartPendingChartData, nullptr);
    else if (before != nullptr && error == 0 && TheChartDocumentHooks().RecordUndo != nullptr)
        TheChartDocumentHooks().RecordUndo(doc, kChartPendingAttributes, before);
    else if (before != nullptr)
        ChartDisposeHandle(before);
    gLastMenuError = error;
    const ChartGlobals* g = TheChartGlobals();
    const bool fromCommand = g != nullptr && g->commandOrigin == 2;
    // When the choice came from a command no alert is shown, and the caller can read the error
    // from ChartLastMenuError. A cancelled dialog gives no alert in either case.
    if (!fromCommand && error == kChartNoCommandBody)
        ChartAlertString(&doc, kChartAlertNote, kNotAvailableText);
    else if (!fromCommand && error != 0 && error != kChartErrCancelled)
        ChartErrorAlert(&doc, error);
    UpdateMenus(doc);
    // Highlighting menu 0 takes the highlight off the title in the toolbox's menu bar.
    if (doc.kind == kChartDocWindowMenuBar)
        TbMenuHighlight(0);
    return 0;
}

int16_t ChartLastMenuError() { return gLastMenuError; }

// Lies one pixel inside the area's edge. Drawing, hit testing and the pop-up positions are all
// worked out from this rectangle.
TbRect ChartMenuBarRect(const ChartDocument& doc)
{
    const TbRect& a = doc.areaRect;
    return TbRect { int16_t(a.top + 1), int16_t(a.left + 1), int16_t(a.top + 1 + BarHeight()), int16_t(a.right - 1) };
}

// Besides drawing, this records where each title lies in menuTitles. ChartMenuTitleAt and
// ChartDrawMenuTitle read those places, so the bar has to be drawn before either gives a useful
// result.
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
        // Kept relative to the bar's left edge, so the places still hold when the area moves.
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
    // Ends one pixel above the bar's bottom, so that the grey line ChartDrawMenuBar puts there is
    // not painted over.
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
    // Searched from the right: the first title that starts at or before the point wins. A point
    // between two titles therefore belongs to the left one, and a point past the last title to the
    // last.
    for (int16_t m = kLastBarMenu; m >= kFirstBarMenu; --m)
        if (doc.menuTitles[m][1] > doc.menuTitles[m][0] && doc.menuTitles[m][0] <= h)
            return m;
    return 0;
}

// Returns the menu's number in the high half and the item in the low half, so item 2 of menu 5 is
// 0x50002; 0 means nothing was chosen. The number can be a submenu's. The item is not run here.
int32_t ChartTrackMenuBar(ChartDocument& doc, TbPoint where)
{
    // The titles' places come from the bar as drawn last.
    if (doc.menuTitles[kLastBarMenu][1] == 0)
        ChartDrawMenuBar(doc);
    int16_t menu = ChartMenuTitleAt(doc, where);
    int32_t chosen = 0;
    int16_t from = 0;
    // A menu left open with the button still down over another title opens that one,
    // as the user slides along the bar (each title at most once in a row).
    for (int rounds = 0; rounds < 64; ++rounds) {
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
        // The pop-up takes screen coordinates, while the bar's rectangle is in the port's own.
        TbPortLocalToGlobal(&corner);
        std::vector<ChartInsertedSubmenu> submenus;
        ChartInsertSubmenus(m, &submenus);
        chosen = TbMenuPopUpTrack(m, corner.v, corner.h, 0);
        // The menu chosen from, a submenu's number read while it has its shown id.
        from = ChartMenuNumberOfId(int16_t(chosen >> 16));
        ChartRemoveSubmenus(&submenus);
        ChartDrawMenuTitle(doc, false, menu);
        doc.openMenuTitle = 0;
        if (chosen != 0 || !TbButtonStillDown())
            break;
        TbPoint mouse {};
        TbMouseGetLocal(&mouse);
        const int16_t next = TbPointInRect(mouse, bar) ? ChartMenuTitleAt(doc, mouse) : int16_t(0);
        if (next == 0 || next == menu)
            break;
        menu = next;
    }
    const int16_t item = int16_t(chosen & 0xFFFF);
    if (from == 0 || item < 1)
        return 0;
    return (int32_t(from) << 16) | item;
}

// Prepares the menu as the bar does, with the document's flags and temporary submenu ids, but runs
// the chosen item itself. It returns 0 when the menu is disabled or nothing is chosen.
int16_t ChartPopUpMenu(ChartDocument& doc, int16_t menu, TbPoint corner, int16_t origin)
{
    TbMenu* m = ChartMenuOf(menu);
    if (m == nullptr || !MenuEnabled(doc, menu))
        return 0;
    const uint32_t flags = uint32_t(doc.menuState[menu].enableFlags);
    for (size_t i = 0; i < m->items.size() && i < 31; ++i)
        m->items[i].enabled = (flags & (uint32_t(1) << (i + 1))) != 0;
    TbPortLocalToGlobal(&corner);
    std::vector<ChartInsertedSubmenu> submenus;
    ChartInsertSubmenus(m, &submenus);
    const int32_t chosen = TbMenuPopUpTrack(m, corner.v, corner.h, 0);
    const int16_t from = ChartMenuNumberOfId(int16_t(chosen >> 16));
    ChartRemoveSubmenus(&submenus);
    const int16_t item = int16_t(chosen & 0xFFFF);
    if (from == 0 || item < 1)
        return 0;
    // Stored before the command runs, because ChartRunMenuCommand reads it to decide whether the
    // document's method is asked and whether errors are shown.
    if (ChartGlobals* g = TheChartGlobals())
        g->commandOrigin = origin;
    return ChartRunMenuCommand(doc, from, item);
}

// Turns a gallery position into a chart type. The 2D order comes from the table, so position 5 is
// type 3; 3D types simply count up from 100, so position 2 is 101. A position outside the gallery
// gives 0.
int16_t ChartGalleryType(bool twoD, int16_t position)
{
    static const int16_t types[] = { 1, 2, 4, 6, 3, 7, 8 };
    if (twoD)
        return position >= 1 && position <= 7 ? types[position - 1] : int16_t(0);
    return position >= 1 && position <= 6 ? int16_t(99 + position) : int16_t(0);
}

// The reverse of ChartGalleryType, except that type 5 has no position of its own and shares
// position 3 with type 4. Both tables have to change together.
int16_t ChartGalleryPosition(bool twoD, int16_t type)
{
    static const int16_t positions[] = { 1, 2, 5, 3, 3, 4, 6, 7 };
    if (twoD)
        return type >= 1 && type <= 8 ? positions[type - 1] : int16_t(0);
    return type >= 100 && type <= 105 ? int16_t(type - 99) : int16_t(0);
}

// Runs the Chart menu's items and, above 1000, the galleries' positions. Item 1 works without a
// selected chart and then makes a new one; the others need one and answer kChartErrNothingSelected
// without it.
int16_t ChartChartMenu(ChartDocument& doc, int16_t item)
{
    Handle object = nullptr;
    Handle record = SelectedChartRecord(doc, &object);
    if (record == nullptr && item == 1) {
        // No chart chosen: a new one from the creation dialog's choices.
        const ChartCommandEntry entry = ChartCommandTable(kChartCmdDialog);
        if (entry.document == nullptr)
            return kChartNoCommandBody;
        uint8_t result[kLanguageRecordSize] = {};
        int32_t reference = 0;
        void* params[] = { &reference, nullptr };
        const int16_t error = entry.document(doc, result, params);
        ChartDrawArea(doc);
        return error;
    }
    if (record == nullptr)
        return kChartErrNothingSelected;
    const bool twoD = ChartRecordBytes(record)[kCr2DFlag] != 0;
    if (item > 1000) {
        const int16_t type = ChartGalleryType(twoD, int16_t(item - 1000));
        // A position the gallery does not have leaves the chart as it is and is not an error.
        return type == 0 ? int16_t(0) : ChartChangeSelectedType(doc, type, true);
    }
    switch (item) {
    case 1: {
        int16_t type = ChartRecordBytes(record)[kCrType];
        if (!ChartTypeDialog(doc, twoD, &type))
            return 0;
        return ChartChangeSelectedType(doc, type, true);
    }
    case 2:
        // A 2D chart of type 8 gets the x axis dialog in place of the category axis dialog.
        if (twoD && ChartRecordBytes(record)[kCrType] == 8)
            return ChartXAxisDialog(doc);
        return twoD ? ChartCategoryAxisDialog(doc) : Chart3DCategorySeriesAxisDialog(doc, 0);
    case 3: return twoD ? ChartValueAxisDialog(doc) : Chart3DValueAxisDialog(doc);
    case 4: {
        // Titles: the axis chosen from a pop-up of the chart's axes, named as their
        // dialogs are, then that axis's titles dialog.
        TbMenu* axes = TbMenuNew(kTitlesPopUpId, nullptr);
        if (axes == nullptr)
            return -108;
        const int16_t count = twoD ? 2 : 3;
        for (int16_t axis = 0; axis < count; ++axis) {
            Str255 name = {};
            TbStringListGetItem(name, kChartDialogTitles, ChartAxisDialogTitle(record, axis, true));
            static const uint8_t kPlaceholder[] = { 1, 'x' };
            TbMenuAppend(axes, kPlaceholder);
            TbMenuItemSetText(axes, TbMenuItemCount(axes), name);
        }
        TbPoint mouse {};
        TbMouseGetGlobal(&mouse);
        const int32_t chosen = TbMenuPopUpTrack(axes, mouse.v, mouse.h, 1);
        // The answer is a plain number, so the temporary menu can go before it is looked at.
        TbMenuDispose(axes);
        // Item 1 is axis 0. With nothing chosen the item is 0 and the axis -1, which the test
        // below turns away together with an answer from another menu.
        const int16_t axis = int16_t((chosen & 0xFFFF) - 1);
        if ((chosen >> 16) != kTitlesPopUpId || axis < 0 || axis >= count)
            return 0;
        return ChartTitlesDialog(doc, axis);
    }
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

namespace {

// The colour menus' other colour: the system's colour chooser, started at the colour
// the menu offers.
bool HostColourPicker(const uint8_t*, RGBColor* colour)
{
    ColorDialogRequest request;
    // The dialog's colour has one byte per component, red lowest, so the high byte of each 16-bit
    // value is taken. A cancelled dialog leaves *colour untouched.
    request.color = uint32_t(colour->red >> 8) | uint32_t(colour->green >> 8) << 8 | uint32_t(colour->blue >> 8) << 16;
    const ColorDialogAnswer answer = HostRunColorDialog(request);
    if (!answer.confirmed)
        return false;
    // Times 257 repeats the byte in both halves: 0x80 becomes 0x8080 and 255 becomes 0xFFFF, full
    // intensity, which a plain shift by 8 would miss.
    colour->red = uint16_t((answer.color & 0xFF) * 257);
    colour->green = uint16_t((answer.color >> 8 & 0xFF) * 257);
    colour->blue = uint16_t((answer.color >> 16 & 0xFF) * 257);
    return true;
}

} // namespace

// Only connects the routines. The menus themselves are loaded when the LoadMenus hook is called,
// and until this has run the UpdateMenus hook may be null, which the code above tests for.
void ChartInstallMenus()
{
    ChartSetColourPicker(&HostColourPicker);
    ChartDocumentHooks& h = TheChartDocumentHooks();
    // The hook's wrapper drops the result; the command's error can still be had from
    // ChartLastMenuError.
    h.RunMenuCommand = [](ChartDocument& doc, int16_t menu, int16_t item) { ChartRunMenuCommand(doc, menu, item); };
    h.TrackMenuBar = &ChartTrackMenuBar;
    h.RunEventMethod = &ChartRunEventMethod;
    h.UpdateMenus = &ChartUpdateMenus;
    h.SetColourMenus = &SetColourMenus;
    TheChartEntryHooks().LoadMenus = [] { ChartLoadMenus(); };
    TheChartEntryHooks().ReleaseMenus = &ChartDisposeMenus;
}
