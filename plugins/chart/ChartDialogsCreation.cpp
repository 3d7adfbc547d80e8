// "ct_GraphCreation": the kind and style of a new chart, its source (a table or the
// text on the clipboard) and the fields or columns of each axis, placed by double
// click or dropped from the field list. On accept the chart's columns are fetched.
#include "plugins/chart/ChartDialogs.h"

#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int16_t kCreationTitle = 24;
constexpr int16_t kListTitleItem = 17, kIncompleteItem = 19, kXYCountItem = 21;
constexpr int16_t kKinds = 12;
// The kind tables run parallel and are indexed by the type button's number less 1. Button 5 is
// kind 4: type 8, 2 styles, axis page 5. A new kind needs an entry in each table and a higher
// kKinds.
const int16_t kKindTypes[kKinds] = { 2, 4, 6, 1, 8, 3, 100, 101, 102, 103, 104, 105 };
const int16_t kKindStyles[kKinds] = { 8, 3, 1, 1, 2, 1, 2, 1, 1, 2, 2, 2 };
// The page decides which axis boxes there are: 2 has one X and one Y, 3 one X and a list of Y, 4
// single X, Y and Z boxes, 5 one X beside an X list and a Y list.
const int16_t kKindPages[kKinds] = { 3, 3, 2, 3, 5, 3, 4, 4, 4, 4, 4, 4 };
const int16_t kKindPictures[kKinds] = { 14556, 14565, 14568, 14550, 14580, 14564, 14570, 14572, 14573, 14574, 14576,
    14578 };
// Fields the list leaves out: pictures, booleans, BLOBs and subtables (zero-ended; no
// field type is 0 among them).
const char kLeftOutTypes[] = { 3, 6, 30, 7, 0 };
// Stays within int16_t, the type that holds a clipboard column's number in the boxes.
constexpr int32_t kMaxClipCells = 32766;

// The first byte is the length and the text follows it, with no terminator needed.
std::string PText(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
void ToPText(const std::string& s, uint8_t* p)
{
    // The length has to fit one byte, so a text of 300 bytes is cut to 255. The caller's buffer
    // needs 256 bytes.
    p[0] = uint8_t(std::min<size_t>(s.size(), 255));
    std::memcpy(p + 1, s.data(), p[0]);
}

// The clipboard's rows, split into tab-separated cells (trailing returns and line
// feeds dropped, CR LF one break).
std::vector<std::vector<std::string>> ClipRows(const std::string& text)
{
    std::string t = text;
    while (!t.empty() && (t.back() == '\r' || t.back() == '\n'))
        t.pop_back();
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    // An empty text gives no rows at all, while a blank line between two others gives a row of one
    // empty cell.
    while (at <= t.size() && !t.empty()) {
        size_t end = t.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = t.size();
        std::vector<std::string> cells;
        size_t c = at;
        for (;;) {
            // The search runs on past the row, so a tab found at or after its end belongs to a
            // later row and this cell is the row's last.
            const size_t tab = t.find('\t', c);
            if (tab == std::string::npos || tab >= end) {
                cells.push_back(t.substr(c, end - c));
                break;
            }
            cells.push_back(t.substr(c, tab - c));
            c = tab + 1;
        }
        rows.push_back(std::move(cells));
        if (end >= t.size())
            break;
        // With "a", tab, "b", CR, LF, "c" the first row ends at 3 and the next starts at 5.
        // Stepping by 1 over a CR LF would add an empty row between them.
        at = end + (t[end] == '\r' && end + 1 < t.size() && t[end + 1] == '\n' ? 2 : 1);
    }
    return rows;
}

// One axis box: what it shows and, for each element, its field (-1 a formula whose
// text is the element; a clipboard column's number when the source is the clipboard).
struct Box {
    const char* list;
    const char* refs;
    // The texts and fields run parallel: both grow and shrink together, since ShowBox and the code
    // after the dialog read them with one index.
    std::vector<std::string> texts;
    std::vector<int16_t> fields;
};

// The state of the open dialog. Step takes each event, changes the boxes here and the choice in c,
// has the changed boxes shown again and ends with Validate. The members are the master copy and
// the form's variables are rewritten from them. c is the caller's own choice, edited in place, so
// after a cancel it holds what was chosen so far.
struct Creation {
    Creation(ChartFormDialog& dialog, ChartCreationChoice& choice) : d(dialog), c(choice) {}
    ChartFormDialog& d;
    ChartCreationChoice& c;
    int16_t kind = 0; // 0 to 11
    // fromClip can be true only when clipUsable is, and it decides whether a field number means a
    // table's field or a clipboard column.
    bool clipUsable = false, fromClip = false;
    std::string clip;
    std::vector<std::string> clipColumns;
    // An empty text means the box is not filled yet. The matching field numbers are kept in c as
    // xField, yField and zField.
    std::string x, y, z; // the single boxes' texts
    Box yList { "vListYAxis", "vListYRefs", {}, {} };
    Box xLst { "vXAxisLst", "vXAxisRefs", {}, {} };
    Box yLst { "vYAxisLst", "vYAxisRefs", {}, {} };

    int16_t Page() const { return kKindPages[kind]; }
    bool XY() const { return kKindTypes[kind] == 8; }

    // Rebuilds both form arrays from scratch, so it can be called after any change to the box. Row
    // i + 1 of the refs array holds the field of row i + 1 of the list.
    void ShowBox(const Box& b) const
    {
        ChartHostClearDialogArray(d.Context(), b.list);
        ChartHostClearDialogNumbers(d.Context(), b.refs);
        for (size_t i = 0; i < b.texts.size(); ++i) {
            uint8_t p[256];
            ToPText(b.texts[i], p);
            ChartHostSetArrayItemText(d.Context(), b.list, kChartAppendIndex, p);
            ChartHostSetArrayItemNumber(d.Context(), b.refs, int32_t(i + 1), b.fields[i]);
        }
    }
    void ShowSingle(const char* name, const std::string& text) const
    {
        uint8_t p[256];
        ToPText(text, p);
        d.SetText(name, p);
    }
    void ShowAll() const
    {
        ShowSingle("vXAxis", x);
        ShowSingle("vYAxis", y);
        ShowSingle("vZAxis", z);
        ShowBox(yList);
        ShowBox(xLst);
        ShowBox(yLst);
    }
    // The boxes the kind's axis page uses are shown, the others hidden.
    void ShowPage() const
    {
        const int16_t page = Page();
        d.Show("vYAxis", page == 2 || page == 4);
        d.Show("vZAxis", page == 4);
        d.Show("lZAxis", page == 4);
        d.Show("vFormula", page == 2 || page == 3);
        d.Show("vListYAxis", page == 3);
        d.Show("vDelList", page == 3);
        for (const char* n : { "vXAxisLst", "vYAxisLst", "vDelListX", "vDelListY", "vFormulaX", "vFormulaY" })
            d.Show(n, page == 5);
    }
    // Used whenever the source or the axis page changes, because the field numbers held would then
    // mean other fields or belong to boxes no longer shown. The OK button is left to the Validate
    // that ends Step.
    void Empty()
    {
        x.clear();
        y.clear();
        z.clear();
        c.xField = c.yField = c.zField = 0;
        for (Box* b : { &yList, &xLst, &yLst }) {
            b->texts.clear();
            b->fields.clear();
        }
        ShowAll();
        // The lists are empty now, so there is no element left for these buttons to delete.
        for (const char* n : { "vDelList", "vDelListX", "vDelListY" })
            d.EnableObject(n, false);
    }
    // Lists the clipboard's column names or the table's usable fields. FieldAt turns a row of this
    // list back into a field, so both have to leave out the same ones.
    void FillFields() const
    {
        ChartHostClearDialogArray(d.Context(), "vListF");
        if (fromClip) {
            for (const std::string& name : clipColumns) {
                uint8_t p[256];
                ToPText(name, p);
                ChartHostSetArrayItemText(d.Context(), "vListF", kChartAppendIndex, p);
            }
        } else if (c.table > 0) {
            int16_t count = 0;
            ChartHostCountFields(c.table, &count);
            // Asked once before the loop. When invisible fields are not listed, those with
            // attribute 0x0100 are skipped.
            const bool invisibleListed = ChartHostListsInvisible();
            for (int16_t f = 1; f <= count; ++f) {
                int16_t type = -1, attributes = 0;
                uint8_t name[256] = {};
                if (ChartHostGetFieldInfo(c.table, f, &type, &attributes, name, true) != 0)
                    continue;
                // strchr also finds the closing zero of the list, so without the test for 0 a
                // field of type 0 would count as left out.
                const bool left = type != 0 && std::strchr(kLeftOutTypes, char(type)) != nullptr;
                if ((!invisibleListed && (attributes & 0x0100) != 0) || left)
                    continue;
                ChartHostSetArrayItemText(d.Context(), "vListF", kChartAppendIndex, name);
            }
        }
        // Row 0 is no row: FieldAt refuses it, so nothing can be placed from the new list before a
        // row is chosen.
        d.SetLong("vListF", 0);
    }
    // Brings the OK button, the message line and the Y list's delete button into line with the
    // boxes. It only reads the state, so it may run after any event.
    void Validate() const
    {
        d.EnableObject("vDelList", d.Long("vListYAxis") >= 1 && !yList.texts.empty());
        int16_t message = 0;
        const bool complete = ChartCreationComplete(Page(), XY(), !x.empty(), !y.empty(), !z.empty(),
            int32_t(yList.texts.size()), int32_t(xLst.texts.size()), int32_t(yLst.texts.size()), &message);
        d.EnableObject("vOK", complete);
        uint8_t text[256] = {};
        // Message 0 means complete, and the text then stays empty, which clears the line.
        if (message != 0)
            TbStringListGetItem(text, kChartDialogMessages, message);
        d.SetText("vMessage", text);
    }

    // The field at a position of the field list (its number, or the clipboard's column),
    // with its text; false when there is none.
    bool FieldAt(int32_t position, int16_t* field, int16_t* type, std::string* text) const
    {
        if (position < 1)
            return false;
        // Clipboard columns are numbered by their row in the list and get type -1, which
        // ChartCreationAccepts lets into any box.
        if (fromClip) {
            if (position > int32_t(clipColumns.size()))
                return false;
            *field = int16_t(position);
            *type = -1;
            *text = clipColumns[size_t(position - 1)];
            return true;
        }
        *field = ChartFieldAtShownPosition(c.table, int16_t(position), kLeftOutTypes);
        int16_t attributes = 0;
        // The type is fetched along the way, as Place needs it to decide whether the box takes the
        // field.
        if (*field < 1 || ChartHostGetFieldInfo(c.table, *field, type, &attributes, nullptr, true) != 0)
            return false;
        uint8_t p[256] = {};
        ChartFieldReferenceBracketed(c.table, *field, p);
        *text = PText(p);
        return true;
    }

    // A field into a box by its name; a refused one beeps.
    void Place(const std::string& target, int32_t position)
    {
        int16_t field = 0, type = 0;
        std::string text;
        if (!FieldAt(position, &field, &type, &text))
            return;
        // Asked before anything is changed, so a refused field leaves the boxes and the choice as
        // they were.
        if (!ChartCreationAccepts(target.c_str(), Page(), type)) {
            TbBeep(1);
            return;
        }
        // A single box is overwritten by the new field, while the list boxes below gain an
        // element. Text and number have to be set together.
        if (target == "vXAxis") {
            x = text;
            c.xField = field;
        } else if (target == "vYAxis") {
            y = text;
            c.yField = field;
        } else if (target == "vZAxis") {
            z = text;
            c.zField = field;
        } else {
            // A drop can land on an object that is no axis box. It then matches none of the names
            // and nothing is placed.
            Box* b = target == "vListYAxis" ? &yList : target == "vXAxisLst" ? &xLst : target == "vYAxisLst" ? &yLst
                                                                                                             : nullptr;
            if (b == nullptr)
                return;
            // The same field may be added more than once, as there is no check for duplicates.
            b->texts.push_back(text);
            b->fields.push_back(field);
        }
        ShowAll();
    }
    // Where a double click puts the field.
    std::string DoubleClickTarget() const
    {
        // The X box comes first on every page, as no page is complete without it.
        if (x.empty())
            return "vXAxis";
        switch (Page()) {
        case 3: return "vListYAxis";
        // Fills the two lists in turn so that they stay equally long: at 0 and 0 the field goes to
        // X, at 1 and 0 to Y, at 1 and 1 to X again.
        case 5: return yLst.texts.size() < xLst.texts.size() ? "vYAxisLst" : "vXAxisLst";
        // Once Y is filled, each further double click replaces Z.
        case 4: return y.empty() ? "vYAxis" : "vZAxis";
        case 2: return "vYAxis";
        default: return "";
        }
    }
    // The formula editor on a box's selected element (or a new one).
    void EditFormula(Box& b)
    {
        // Rows count from 1 and the vectors from 0, hence the - 1 below. With no row selected the
        // editor starts empty and a new element is appended.
        const int32_t selected = d.Long(b.list);
        const bool existing = selected >= 1 && selected <= int32_t(b.texts.size());
        uint8_t text[256] = {};
        if (existing)
            ToPText(b.texts[size_t(selected - 1)], text);
        // When the editor gives no formula, the box stays untouched.
        if (!ChartHostEditFormula(text))
            return;
        if (existing) {
            b.texts[size_t(selected - 1)] = PText(text);
            // An element that was a field becomes a formula here. Its old number must go, or the
            // field would be fetched instead of the text being used.
            b.fields[size_t(selected - 1)] = -1;
        } else {
            b.texts.push_back(PText(text));
            b.fields.push_back(-1);
        }
        ShowAll();
    }
    void Delete(Box& b, const char* button)
    {
        // With nothing selected no element is removed, but the selection and the button are still
        // reset.
        const int32_t selected = d.Long(b.list);
        if (selected >= 1 && selected <= int32_t(b.texts.size())) {
            b.texts.erase(b.texts.begin() + (selected - 1));
            b.fields.erase(b.fields.begin() + (selected - 1));
            ChartHostDeleteArrayItems(d.Context(), b.list, int16_t(selected), 1);
            // The refs array has to lose the element too, so both arrays are written again from
            // the vectors.
            ShowBox(b);
        }
        // The element under the old row number is now another one, so the selection is dropped and
        // a new click is needed before the next delete.
        d.SetLong(b.list, 0);
        d.EnableObject(button, false);
    }

    // The one entry for events while the dialog runs. Changes are bracketed by BeginUpdate and
    // EndUpdate, and the branches need not check completeness because Validate follows each of
    // them.
    void Step(const uint8_t* object, int32_t event)
    {
        const std::string name = PText(object);
        d.BeginUpdate();
        if (event == kChartFormDoubleClick && name == "vListF") {
            Place(DoubleClickTarget(), d.Long("vListF"));
        } else if (event == kChartFormDrop) {
            uint8_t source[32] = {}, target[32] = {};
            int32_t element = 0;
            bool same = false;
            ChartHostGetDragInfo(d.Dialog(), source, target, &element, &same);
            // The field dragged, else the one chosen in the list.
            if (same && PText(source) == "vListF")
                Place(PText(target), element >= 1 ? element : d.Long("vListF"));
        } else if (event == kChartFormClick || event == kChartFormChanged) {
            Clicked(object, name);
        }
        Validate();
        d.EndUpdate();
    }

    void Clicked(const uint8_t* object, const std::string& name)
    {
        if (d.Is(object, "type@")) {
            // The letter after the four of "type" gives a number from 1, so "typeC" is kind 2.
            const int16_t k = ChartButtonNumber(object, 4) - 1;
            // A click on the kind already chosen ends here and keeps the boxes.
            if (k < 0 || k >= kKinds || k == kind)
                return;
            const int16_t oldPage = Page();
            kind = k;
            c.type = kKindTypes[k];
            // A style the new kind has not falls back to the first. Going from style 5 of kind 0
            // to kind 1, which has 3 styles, clears "stylE", sets "stylA" and stores 1.
            if (kKindStyles[k] < c.style) {
                char style[8];
                std::snprintf(style, sizeof style, "styl%c", char('A' + c.style - 1));
                d.SetLong(style, 0);
                d.SetLong("stylA", 1);
                c.style = 1;
            }
            // Of the eight style buttons those past the kind's count are disabled and the rest
            // enabled, so with 3 styles D to H are off and A to C on.
            for (int16_t s = kKindStyles[k] + 1; s <= 8; ++s) {
                char style[8];
                std::snprintf(style, sizeof style, "styl%c", char('A' + s - 1));
                d.EnableObject(style, false);
            }
            for (int16_t s = 1; s <= kKindStyles[k]; ++s) {
                char style[8];
                std::snprintf(style, sizeof style, "styl%c", char('A' + s - 1));
                d.EnableObject(style, true);
            }
            // Kinds 0, 1, 3 and 5 share page 3, so a change among them keeps the fields already
            // placed. A change of page starts the axes over.
            if (Page() != oldPage) {
                Empty();
                ShowPage();
                FillFields();
            }
        } else if (d.Is(object, "styl@")) {
            const int16_t s = ChartButtonNumber(object, 4);
            if (s >= 1 && s <= kKindStyles[kind])
                c.style = s;
        } else if (name == "vClip") {
            // Nothing but a usable clipboard can become the source, whatever the check box says.
            fromClip = clipUsable && d.Long("vClip") != 0;
            d.EnableObject("vListT", !fromClip);
            Empty();
            FillFields();
        } else if (name == "vListT") {
            const int32_t position = d.Long("vListT");
            // Without a selected row the current table stands. Choosing the same table again
            // changes nothing, so the boxes keep their fields.
            const int16_t table = position >= 1 ? ChartTableAtShownPosition(int16_t(position)) : c.table;
            if (table != c.table && table > 0) {
                c.table = table;
                Empty();
                FillFields();
            }
        } else if (name == "vGCat") {
            c.groupCategories = d.Long("vGCat") != 0;
        } else if (name == "vGSer") {
            c.groupSeries = d.Long("vGSer") != 0;
        } else if (name == "vFormula") {
            if (Page() == 2) {
                uint8_t text[256];
                // Page 2 has a single Y in place of a list. The editor starts with the formula
                // held there, or empty when Y is a field.
                ToPText(c.yField == -1 ? y : std::string(), text);
                if (ChartHostEditFormula(text)) {
                    y = PText(text);
                    c.yField = -1;
                    ShowAll();
                }
            } else {
                EditFormula(yList);
            }
        } else if (name == "vFormulaX") {
            EditFormula(xLst);
        } else if (name == "vFormulaY") {
            EditFormula(yLst);
        } else if (name == "vDelList") {
            Delete(yList, "vDelList");
        } else if (name == "vDelListX") {
            Delete(xLst, "vDelListX");
        } else if (name == "vDelListY") {
            Delete(yLst, "vDelListY");
        } else if (name == "vXAxisLst") {
            // The two lists of page 5 have their delete buttons switched on here by a click. The
            // one of page 3 is handled by Validate.
            d.EnableObject("vDelListX", d.Long("vXAxisLst") >= 1);
        } else if (name == "vYAxisLst") {
            d.EnableObject("vDelListY", d.Long("vYAxisLst") >= 1);
        }
    }
};

// The clipboard's text when it splits into 1 to 32,766 rows of 2 to 32,766 columns.
bool UsableClipboard(std::string* text)
{
    // Starts at size 0 and is passed to the scrap call to take the text. It is disposed below
    // whether or not the text is usable.
    Handle h = TbHandleNew(0);
    if (h == nullptr)
        return false;
    const int32_t length = TbScrapGet(h, kChartScrapText, nullptr);
    bool usable = false;
    // Zero or a negative result means there is no text to look at, and usable stays false.
    if (length > 0) {
        // Copied out before the handle goes, as the dialog works on this copy from now on.
        text->assign(reinterpret_cast<const char*>(*h), size_t(length));
        int32_t columns = 0, rows = 0;
        usable = ChartTextShape(reinterpret_cast<const uint8_t*>(text->data()), length, &columns, &rows) == 0 &&
                 rows >= 1 && rows <= kMaxClipCells && columns >= 2 && columns <= kMaxClipCells;
    }
    TbHandleDispose(h);
    return usable;
}

// The clipboard's columns in the order given, as a text the data model reads.
std::string ClipColumnsText(const std::string& clip, const std::vector<int16_t>& columns)
{
    std::string out;
    for (const std::vector<std::string>& row : ClipRows(clip)) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += '\t';
            // Column numbers count from 1. A number below 1 reads as the first column, which keeps
            // the index from wrapping to a huge value.
            const size_t c = size_t(std::max<int16_t>(columns[i], 1) - 1);
            // A short row gives an empty cell but keeps its tab, so later columns stay in place.
            // With columns 3 and 1 a row "a", "b", "c" becomes "c", tab, "a".
            if (c < row.size())
                out += row[c];
        }
        out += '\r';
    }
    return out;
}

// A series list of fields and formulas; a formula's text goes into a handle of its own.
int16_t SeriesList(const std::vector<ChartCreationSeries>& series, Handle* list)
{
    // On success the caller owns the list and has to dispose of it. An error is returned as it
    // came.
    if (const int16_t error = ChartNewValueArray(int32_t(series.size()), list); error != 0)
        return error;
    for (size_t i = 0; i < series.size(); ++i) {
        ChartSeriesEntry e { series[i].field, 0, 0 };
        // A plain field needs just its number. A formula has -1 there, and its text travels in the
        // handle whose value is put into the entry.
        if (series[i].field == -1) {
            Handle text = ChartNewHandle(int32_t(series[i].formula.size()));
            if (text == nullptr) {
                ChartDisposeValueArray(list);
                return kChartErrMemory;
            }
            std::memcpy(*text, series[i].formula.data(), series[i].formula.size());
            e.source = 0;
            e.formula = ChartHandleValue(text);
        }
        ChartSetSeries(*list, int16_t(i + 1), e);
    }
    return 0;
}

} // namespace

int16_t ChartCreationKindType(int16_t button)
{
    // A button outside 1 to 12 gives 0, which is no entry of the table.
    return button >= 1 && button <= kKinds ? kKindTypes[button - 1] : int16_t(0);
}

int16_t ChartCreationKindPage(int16_t button)
{
    return button >= 1 && button <= kKinds ? kKindPages[button - 1] : int16_t(0);
}

// Decides by box name, page and field type alone, with no dialog needed. Place asks it before
// every placement.
bool ChartCreationAccepts(const char* box, int16_t page, int16_t fieldType)
{
    // Clipboard columns (type -1) go anywhere.
    if (fieldType < 0 || std::strcmp(box, "vXAxis") == 0)
        return true;
    // Off page 2, Y takes any type.
    if (std::strcmp(box, "vYAxis") == 0 && page != 2)
        return true;
    // On page 2 type 4 is refused for Y, though the Z box and the lists take it.
    if (std::strcmp(box, "vYAxis") == 0)
        return fieldType == 1 || fieldType == 8 || fieldType == 9;
    // Reached for the Z box and the lists, and for names that are no box.
    return fieldType == 1 || fieldType == 4 || fieldType == 8 || fieldType == 9;
}

// Tells whether the axes are filled for the page and which message to show. 0 is no message, and
// kXYCountItem stands for an XY chart whose element count is off with just one in a list.
bool ChartCreationComplete(int16_t page, bool xy, bool x, bool y, bool z, int32_t yList, int32_t xLst, int32_t yLst,
    int16_t* message)
{
    bool complete = true;
    bool countFailedWithOne = false;
    switch (page) {
    case 2: complete = x && y; break;
    case 3:
        complete = x && yList >= (xy ? 2 : 1);
        // An XY chart needs two elements in this list where others need one. With X set and a
        // single element the count message is chosen over the general one.
        countFailedWithOne = xy && x && yList == 1;
        break;
    case 4: complete = x && y && z; break;
    case 5:
        complete = x && xLst == yLst && xLst >= 1;
        // Lists of 1 and 0 or 1 and 2 elements give the count message. Lists of 2 and 3, or both
        // empty, give the general one.
        countFailedWithOne = xy && x && xLst != yLst && (xLst == 1 || yLst == 1);
        break;
    default: break;
    }
    *message = complete ? int16_t(0) : countFailedWithOne ? kXYCountItem : kIncompleteItem;
    return complete;
}

ChartCreation::~ChartCreation() { Release(); }

// ChartCreation owns these three handles. They are let go in the destructor, before each build and
// after a failed one, while the choice is kept.
void ChartCreation::Release()
{
    ChartDisposeDataColumn(&categories);
    ChartDisposeValueArray(&series);
    ChartDisposeDataColumn(&names);
}

// Runs the dialog and, when it is accepted, builds the chart's data at once. The choice is reset
// first, and a dialog that can't be opened counts as cancelled.
int16_t ChartCreationDialog(ChartDocument& doc, int16_t table, ChartCreation* out)
{
    ChartCreationChoice& c = out->choice;
    c = ChartCreationChoice {};
    ChartFormDialog d;
    Creation w(d, c);
    w.clipUsable = UsableClipboard(&w.clip);
    if (w.clipUsable) {
        // The first row supplies the names for the field list. The clipboard is read once here, so
        // copying something else later does not change the dialog.
        const auto rows = ClipRows(w.clip);
        if (!rows.empty())
            w.clipColumns = rows.front();
    }
    int16_t tables = 0;
    ChartHostCountTables(&tables);
    // A table number outside 1 to the count falls back to the first table shown.
    c.table = table >= 1 && table <= tables ? table : ChartTableAtShownPosition(1);
    int16_t position = 1;
    // The popup needs the table's row rather than its number. If the table is not among those
    // shown, row 1 stays.
    for (int16_t p = 1; p <= tables; ++p)
        if (ChartTableAtShownPosition(p) == c.table) {
            position = p;
            break;
        }
    if (!d.Begin())
        return kChartErrCancelled;
    ChartHostFillListWithTables(d.Context(), "vListT", 0, false);
    d.SetLong("vListT", position);
    w.FillFields();
    uint8_t text[256] = {};
    TbStringListGetItem(text, kChartDialogMessages, kListTitleItem);
    d.SetText("vListTitle", text);
    TbStringListGetItem(text, kChartDialogMessages, kIncompleteItem);
    d.SetText("vMessage", text);
    w.ShowAll();
    for (int16_t i = 1; i <= kKinds; ++i) {
        char name[12];
        std::snprintf(name, sizeof name, "vPict%d", int(i));
        ChartHostSetDialogPicture(d.Context(), name, kKindPictures[i - 1]);
    }
    if (!d.Open("ct_GraphCreation", kCreationTitle))
        return kChartErrCancelled;
    d.BeginUpdate();
    d.EnableObject("vOK", false);
    d.EnableObject("vClip", w.clipUsable);
    for (const char* n : { "vDelList", "vDelListX", "vDelListY" })
        d.EnableObject(n, false);
    d.SetLong("typeA", 1);
    d.SetLong("stylA", 1);
    d.SetLong("vGCat", c.groupCategories ? 1 : 0);
    d.SetLong("vGSer", c.groupSeries ? 1 : 0);
    w.ShowPage();
    w.Validate();
    d.EndUpdate();
    // The callback holds w by reference, which is sound because Run returns before w goes out of
    // scope.
    d.React([&w](const uint8_t* object, int32_t event) { w.Step(object, event); });
    d.Run();
    if (!d.Accepted())
        return kChartErrCancelled;
    // The form is done with here. What follows reads the boxes from w, not from the form's
    // variables.
    d.Close();

    // What the boxes hold.
    c.fromClipboard = w.fromClip;
    if (w.fromClip)
        c.clipboard = w.clip;
    c.series.clear();
    const int16_t page = w.Page();
    if (page == 2) {
        // A text goes along only for a formula, as a field is known by its number. Page 4 has no
        // branch: its series stay empty and yField and zField are used directly.
        c.series.push_back({ c.yField, c.yField == -1 ? w.y : std::string() });
    } else if (page == 3) {
        for (size_t i = 0; i < w.yList.texts.size(); ++i)
            c.series.push_back({ w.yList.fields[i], w.yList.fields[i] == -1 ? w.yList.texts[i] : std::string() });
    } else if (page == 5) {
        // The first X element stands in front of the Y list.
        if (!w.xLst.texts.empty())
            c.series.push_back({ w.xLst.fields[0], w.xLst.fields[0] == -1 ? w.xLst.texts[0] : std::string() });
        for (size_t i = 0; i < w.yLst.texts.size(); ++i)
            c.series.push_back({ w.yLst.fields[i], w.yLst.fields[i] == -1 ? w.yLst.texts[i] : std::string() });
    }
    return ChartBuildCreation(doc, out);
}

// Builds from out->choice alone, without the dialog. On success out holds categories, series and
// names. On an error all three are released and the error is returned.
int16_t ChartBuildCreation(ChartDocument& doc, ChartCreation* out)
{
    // The results of an earlier build go first, or the new handles would overwrite them.
    out->Release();
    const ChartCreationChoice& c = out->choice;
    // Types from 100 up are those of page 4, with their own way through both sources.
    const bool threeD = c.type >= 100;
    int16_t error = 0;
    if (c.fromClipboard) {
        std::string text;
        if (threeD) {
            // A 3D chart takes the clipboard as its grid: categories down, series across.
            text = c.clipboard;
        } else {
            // The X column goes first, followed by the series in their order. With X 2 and series
            // 4 and 1 the text is made of columns 2, 4 and 1.
            std::vector<int16_t> columns { c.xField };
            for (const ChartCreationSeries& s : c.series)
                columns.push_back(s.field);
            text = ClipColumnsText(c.clipboard, columns);
        }
        // ClipColumnsText ends each row with a return, so the last one is cut to leave no empty
        // row at the end.
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        error = ChartDataFromText(&doc, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()),
            &out->categories, &out->series, &out->names);
    } else if (threeD) {
        Handle list = nullptr;
        // Y and Z are fetched as two series, which ChartCrossTable then turns into the chart's
        // categories, series and names.
        error = ChartNewValueArray(2, &list);
        Handle rows = nullptr, fetched = nullptr;
        if (error == 0) {
            ChartSetSeries(list, 1, ChartSeriesEntry { c.yField, 0, 0 });
            ChartSetSeries(list, 2, ChartSeriesEntry { c.zField, 0, 0 });
            error = ChartFetchSelection(&doc, c.table, c.xField, list, false, &rows, &fetched);
        }
        ChartDisposeValueArray(&list);
        if (error == 0) {
            // These entries refer to columns held by the fetched list, so that list must outlive
            // the cross table call and is disposed of after it.
            ChartSeriesEntry s {}, v {};
            ChartGetSeries(fetched, 1, &s);
            ChartGetSeries(fetched, 2, &v);
            error = ChartCrossTable(&doc, rows, ChartHandleOf(s.column), ChartHandleOf(v.column), &out->categories,
                &out->series, &out->names);
        }
        ChartDisposeDataColumn(&rows);
        ChartDisposeValueArray(&fetched);
    } else {
        Handle list = nullptr;
        error = SeriesList(c.series, &list);
        if (error == 0)
            error = ChartFetchSelection(&doc, c.table, c.xField, list, true, &out->categories, &out->series);
        // The names are read with the same list, which therefore lives until after this call.
        if (error == 0)
            error = ChartFetchSeriesNames(&doc, c.table, list, &out->names);
        ChartDisposeValueArray(&list);
    }
    // Works on the columns already fetched, so it has to come last. The 3D types do not go through
    // it.
    if (error == 0 && !threeD && c.groupCategories)
        error = ChartMergeCategories(&doc, out->categories, out->series);
    if (error != 0)
        out->Release();
    return error;
}
