/*
 * Runs two modal choosers over the forms of the tables, both built from FormChooserRows, which
 * puts a two-character prefix before each form's name. The printing chooser works on plain row
 * numbers and changes the table's input form after it is accepted. The table and form chooser
 * turns the lines of TableFormLines into a list of two levels, changes form references as soon as
 * a box is clicked, and on acceptance hands the table to the user environment. Form numbers are
 * positions counted from 1 in the table's form list, so a row or line must keep that position even
 * when other forms are left out.
 */
#include "forms/windows/FormChoosers.h"

#include "engine/EngineLowerServices.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordNumbers.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ListReferences.h"
#include "forms/runtime/FormRef.h"
#include "forms/services/FormRuntimeServices.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/KeyState.h"
#include "host/DialogProvider.h"
#include "language/code/InternalDialog.h"
#include "storage/ModuleMgr.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Takes just the first character of the string; an empty item gives an empty mark, which
// FormChooserRows treats as no mark.
std::string Mark(int16_t item)
{
    Str255 text = {};
    GetIndexedString(text, kFormMarksList, item);
    return text[0] ? std::string(1, char(text[1])) : std::string();
}

// An entry begins with a length byte and its characters; the length is cut to 31, so a larger byte
// does not read further into the entry as name.
std::string EntryName(const uint8_t* entry)
{
    const uint8_t length = std::min<uint8_t>(entry[0], 31);
    return std::string(reinterpret_cast<const char*>(entry + 1), length);
}

// The whole text must be a number: "3" gives 3, while "", "3a" and " 3" give 0. A minus sign is
// accepted, so callers still test for row >= 1 before they index.
int32_t Row(const std::string& text)
{
    int32_t out = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && p == text.data() + text.size() ? out : 0;
}

// The dialog's "preview" shows the form's picture at the size of its area, or nothing
// for no form or while the Option key is held.
void ShowFormPreview(ADial7Q& dialog, int16_t table, int16_t form, int16_t width, int16_t height)
{
    // The picture made here is also released here, after the dialog has been given it; a null
    // picture leaves the area empty.
    Handle picture = form > 0 && !IsOptionKeyDown()
                         ? TheFormRuntimeServices().FormPreviewPicture(table, form, width, height)
                         : nullptr;
    dialog.SetPicture("preview", picture);
    if (picture)
        TbHandleDispose(picture);
}

// Holds a copy of the rows so that each event can check the row in "lfield" against their number.
// As the rows follow the form list, the row accepted is also the form's number, left in fChosen
// for the caller.
class ADialChooseFormatPrint : public ADial7Q {
public:
    ADialChooseFormatPrint(int16_t table, std::vector<std::string> rows)
        : ADial7Q("ChooseFormatPrint"), fTable(table), fRows(std::move(rows))
    {
    }
    void OnBeforeOpen() override
    {
        DialogVariables& v = Variables();
        std::string rows;
        // A return stands between rows and not after the last, so three forms give three rows and
        // no empty fourth one.
        for (size_t k = 0; k < fRows.size(); ++k)
            rows += (k ? "\r" : "") + fRows[k];
        v["tForms"] = rows;
        // The list opens on the table's present input form; an index below 0 becomes 0, no row,
        // and leaves "bOK" dimmed.
        v["lfield"] = std::to_string(std::max<int16_t>(TableInputForm(fTable).GetIndex(), 0));
        EnableVariable("bOK", Row(v["lfield"]) > 0);
        ShowSelectedPreview();
    }
    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        const int32_t row = Row(Variables()["lfield"]);
        const bool valid = row >= 1 && size_t(row) <= fRows.size();
        EnableVariable("bOK", valid);
        ShowSelectedPreview();
        // Reset by each handled event, so a row counts as chosen just when "bOK" itself is the
        // object and the row is in range; other objects keep the dialog open.
        fChosen = object == "bOK" && valid ? row : 0;
        *ended = fChosen != 0;
        return fChosen;
    }
    int32_t fChosen = 0;

private:
    void ShowSelectedPreview()
    {
        const int32_t row = Row(Variables()["lfield"]);
        // A row out of range is passed as form 0, which clears the preview rather than asking for
        // a form that is not there.
        ShowFormPreview(*this, fTable, row >= 1 && size_t(row) <= fRows.size() ? int16_t(row) : int16_t(0), 194, 218);
    }
    int16_t fTable;
    std::vector<std::string> fRows;
};

// Points a form reference at form number `form` of the table: the reference is first tied to the
// table's list, then set to the entry at that position.
void Refer(FormRef& ref, int16_t table, int16_t form)
{
    Handle list = TheFormResourceServices().TableFormList(table);
    ref.Init(list);
    ref.SetByIndex(form, FormListEntry(list, form));
}

// The chooser's list: a bold line per table with its forms below it, each form with
// the mark of its references at the right.
class ADialChooseTableForm : public ADial7Q {
public:
    // Build reads fLines and appends to fList, so the lines must be made and the list initialised
    // before it runs.
    ADialChooseTableForm() : ADial7Q("ChooseTableForm"), fLines(TableFormLines())
    {
        InitListContext(&fList, 0, 31);
        fList.minLineHeight = 16;
        Build();
    }
    ~ADialChooseTableForm() override { DisposeList(&fList); }
    void OnBeforeOpen() override
    {
        Show(nullptr);
    }
    // Handles a click in this order: read the selected line, carry out a box's change, show the
    // result, then decide whether to end. A box changes the reference at once, so leaving the
    // dialog by another way does not undo it. Clicking a box already on sets the same reference
    // again, and Show turns it back on.
    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        const TableFormLine* line = Selected();
        if (line && line->form > 0 && (object == "cinput" || object == "coutput")) {
            Refer(object == "cinput" ? TableInputForm(line->table) : TableOutputForm(line->table), line->table,
                  line->form);
            // `line` points into fLines, which the next statement replaces; the copy keeps the
            // table and form so the line can be found again among the new ones.
            const TableFormLine chosen = *line;
            fLines = TableFormLines();
            Remark();
            line = Find(chosen.table, chosen.form);
        }
        Show(line);
        // The table's number is the result, not the form's; a table line gives 0 and the dialog
        // stays open.
        fChosen = object == "bChoose" && line && line->form > 0 ? line->table : 0;
        *ended = fChosen != 0;
        return fChosen;
    }
    int16_t fChosen = 0;
    ListContext* List() { return &fList; }

private:
    // Relies on the order of fLines, a table's line directly followed by its forms. Forms are
    // chained through first and last, and the chain becomes the table's sublist when the next
    // table line or the end is reached.
    void Build()
    {
        ListItemHandle table = nullptr, first = nullptr, last = nullptr;
        auto close = [&] {
            if (table)
                (**table).sublist = first;
            first = last = nullptr;
        };
        for (const TableFormLine& line : fLines) {
            Str255 text = {};
            text[0] = uint8_t(std::min<size_t>(line.name.size(), 31));
            std::memcpy(text + 1, line.name.data(), text[0]);
            if (line.form == 0) {
                close();
                table = AppendListItem(&fList, text, line.table, 0, line.table, nullptr, 0, 0, 1, &fList.firstItem,
                                       &fList.lastItem);
                if (table)
                    (**table).iconId = kTableIcon;
                continue;
            }
            // The mark travels as the negative of its character code, so '*' (42) is stored as
            // -42, and 0 means no mark. Remark writes the same form.
            ListItemHandle form = AppendListItem(&fList, text, line.table, int16_t(line.mark ? -line.mark : 0),
                                                 line.table, nullptr, 0, 0, 0, &first, &last);
            if (form) {
                (**form).iconId = kFormIcon;
                (**form).ref = line.form;
            }
        }
        // The last table has no table line after it, so its forms are attached here.
        close();
        fList.dirty = 1;
    }
    // The marks after a reference changed; the lines stay as they are shown.
    void Remark()
    {
        // Changes the annotations in place instead of building the list again, which keeps the
        // items and so the selection and the opened tables.
        for (ListItemHandle t = fList.firstItem; t; t = (**t).next)
            for (ListItemHandle f = (**t).sublist; f; f = (**f).next)
                if (const TableFormLine* line = Find(int16_t((**f).data), int16_t((**f).ref)))
                    (**f).annotation = int16_t(line->mark ? -line->mark : 0);
        fList.dirty = 1;
    }
    const TableFormLine* Find(int16_t table, int16_t form) const
    {
        for (const TableFormLine& line : fLines)
            if (line.table == table && line.form == form)
                return &line;
        return nullptr;
    }
    // Finds the list item of a line by its table number and, for a form, by the form number in
    // `ref`; null when the list has no such item.
    ListItemHandle ItemOf(const TableFormLine& line)
    {
        for (ListItemHandle t = fList.firstItem; t; t = (**t).next) {
            if ((**t).data != line.table)
                continue;
            if (line.form == 0)
                return t;
            for (ListItemHandle f = (**t).sublist; f; f = (**f).next)
                if ((**f).ref == line.form)
                    return f;
        }
        return nullptr;
    }
    // The line chosen: on the open form the list's selection; a round answered
    // without the form gives the line's number among all lines in "lfield" (0 none).
    const TableFormLine* Selected()
    {
        // The open form gives back no text for the list (or its reference).
        const std::string& given = Variables()["lfield"];
        const int32_t row = Row(given);
        // Show puts the list's reference into "lfield", so that same number coming back means the
        // list's own selection counts. Another positive number is a line number, "0" is no line,
        // and empty or unreadable text falls through to the list's selection.
        if (given != std::to_string(ListReference(&fList)) && (row > 0 || given == "0")) {
            const TableFormLine* line = row >= 1 && size_t(row) <= fLines.size() ? &fLines[size_t(row) - 1] : nullptr;
            ListItemHandle item = line ? ItemOf(*line) : nullptr;
            // A form's table opens to show it selected.
            if (ListItemHandle table = item && line->form > 0 ? ItemOf(*Find(line->table, 0)) : nullptr)
                (**table).expanded = 1;
            // The opened table changes which lines are visible, so the list is brought up to date
            // before the item is selected in it.
            fList.dirty = 1;
            UpdateListIfNeeded(&fList);
            if (!item || !SelectListItem(&fList, item, false, -1))
                fList.selectedLine = 0;
            return line;
        }
        UpdateListIfNeeded(&fList);
        ListItemHandle item = GetSelectedListItem(&fList);
        return item ? Find(int16_t((**item).data), int16_t((**item).ref)) : nullptr;
    }
    // The boxes of the selected form's references and the choose button for a form
    // line only; the list shown again.
    void Show(const TableFormLine* line)
    {
        DialogVariables& v = Variables();
        // Puts the reference back over a line number an answer may have left, so the next call of
        // Selected does not take the old number for a new choice.
        v["lfield"] = std::to_string(ListReference(&fList));
        v[std::string("lfield") + kFormListSuffix] = "1";
        const bool form = line && line->form > 0;
        v["cinput"] = form && TableInputForm(line->table).GetIndex() == line->form ? "1" : "0";
        v["coutput"] = form && TableOutputForm(line->table).GetIndex() == line->form ? "1" : "0";
        EnableVariable("bChoose", form);
        EnableVariable("cinput", form);
        EnableVariable("coutput", form);
        ShowFormPreview(*this, line ? line->table : int16_t(0), form ? line->form : int16_t(0), 214, 178);
    }
    static constexpr int32_t kTableIcon = 500;
    static constexpr int32_t kFormIcon = 501;
    std::vector<TableFormLine> fLines;
    ListContext fList;
};

} // namespace

std::vector<std::string> FormChooserRows(int16_t table)
{
    std::vector<std::string> rows;
    Handle list = TheFormResourceServices().TableFormList ? TheFormResourceServices().TableFormList(table) : nullptr;
    const int16_t first = TableInputForm(table).GetIndex(), second = TableOutputForm(table).GetIndex();
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        const bool isFirst = i == first, isSecond = i == second;
        const std::string mark = isFirst && isSecond ? Mark(17) : isFirst ? Mark(1) : isSecond ? Mark(2) : "";
        // Every row starts with two characters, the mark and a space or two spaces. TableFormLines
        // depends on this when it takes the mark from row[0] and the name from position 2.
        rows.push_back((mark.empty() ? std::string("  ") : mark + " ") + EntryName(FormListEntry(list, i)));
    }
    return rows;
}

bool ChooseFormForPrinting(int16_t table)
{
    ADialChooseFormatPrint dialog(table, FormChooserRows(table));
    if (dialog.Run() == 0 || dialog.fChosen == 0)
        return false;
    Handle list = TheFormResourceServices().TableFormList(table);
    FormRef& input = TableInputForm(table);
    input.Init(list);
    // The references are shared by the table's other users, so the form picked for printing stays
    // its input form afterwards.
    input.SetByIndex(int16_t(dialog.fChosen), FormListEntry(list, int16_t(dialog.fChosen)));
    return true;
}

std::vector<TableFormLine> TableFormLines()
{
    std::vector<TableFormLine> tables;
    for (int16_t table = 1; table <= int16_t(TableEntries().size()); ++table) {
        if (TablePropertiesOf(table).invisible)
            continue;
        Str255 name = {};
        EngineTableName(table, name);
        const std::string text(reinterpret_cast<const char*>(name + 1), std::min<uint8_t>(name[0], 31));
        tables.push_back({ table, 0, text, text, 0 });
    }
    // Names are compared byte by byte, so "Zone" comes before "area"; tables with equal names stay
    // in the order of their numbers.
    std::stable_sort(tables.begin(), tables.end(),
                     [](const TableFormLine& a, const TableFormLine& b) { return a.text < b.text; });
    std::vector<TableFormLine> lines;
    for (const TableFormLine& t : tables) {
        lines.push_back(t);
        const std::vector<std::string> forms =
            TheFormResourceServices().TableFormList ? FormChooserRows(t.table) : std::vector<std::string>();
        Handle list = forms.empty() ? nullptr : TheFormResourceServices().TableFormList(t.table);
        ModuleMgr* modules = TheModuleMgr();
        for (size_t k = 0; k < forms.size(); ++k) {
            // A form the modules hide has no line; its table keeps its own.
            int16_t id = 0;
            // The id is copied bytewise because it follows the name inside the entry and need not
            // be aligned for an int16_t.
            if (const uint8_t* entry = FormListEntry(list, int16_t(k + 1)))
                std::memcpy(&id, entry + kFormEntryIdOffset, 2);
            if (modules && !modules->IsObjectAvailable("FO7Q"_os, id))
                continue;
            const std::string& row = forms[k];
            // The form number is the position in the full list, not among the lines shown: with
            // form 2 of three hidden, the lines carry 1 and 3.
            lines.push_back({ t.table, int16_t(k + 1), "    " + row, row.substr(2), row[0] == ' ' ? '\0' : row[0] });
        }
    }
    return lines;
}

bool ChooseTableAndForms(bool selectAll)
{
    ADialChooseTableForm dialog;
    if (dialog.Run() == 0 || dialog.fChosen == 0)
        return false;
    const int16_t table = dialog.fChosen;
    // A table whose selection was never made (or holds nothing) shows all its records.
    if (TableSelection* selection = SelectionOf(table); selectAll && selection && (!selection->storage || selection->count == 0)) {
        SelectAllRecords(table);
        UnloadRecord(table);
    }
    // The user environment shows the table through its forms in its next round, once
    // the record being entered may be left.
    RequestUserModeTable(table);
    return true;
}
