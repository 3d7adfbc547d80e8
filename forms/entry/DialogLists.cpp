#include "forms/entry/DialogLists.h"

#include "forms/entry/DialogArrays.h"
#include "forms/entry/saisierec.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/listbox/VGridColumn.h"
#include "forms/listbox/VGridData.h"
#include "forms/windows/ColorIcons.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPicture.h"
#include "language/runtime/Arrays.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string NameOf(ConstStringPtr pascal) { return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]); }

std::vector<VFormGrid*> ListBoxes(DialogHandle dialog)
{
    std::vector<VFormGrid*> out;
    if (!dialog || !dialog->context)
        return out;
    for (VFormObject* o : dialog->context->Objects())
        if (auto* grid = dynamic_cast<VFormGrid*>(o); grid && grid->GetView())
            out.push_back(grid);
    return out;
}

std::string SelectionName(VFormGrid* grid)
{
    uint8_t name[32] = {};
    uint8_t scope = 0;
    return grid->VariableName(name, &scope) ? NameOf(name) : std::string();
}

int32_t RowNumber(const std::string& text)
{
    int32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || n > 100000000)
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Rows split at returns; an empty text is no row.
std::vector<std::string> Rows(const std::string& text)
{
    std::vector<std::string> rows;
    if (text.empty())
        return rows;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find('\r', from);
        rows.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return rows;
        from = at + 1;
    }
}

// A text array of the texts, as far as memory goes.
LanguageValueRecord TextArrayOf(const std::vector<std::string>& texts)
{
    LanguageValueRecord array;
    InitTextArray(array);
    for (const std::string& text : texts) {
        Handle h = TbHandleNew(int32_t(text.size()));
        if (!h)
            break;
        if (!text.empty())
            std::memcpy(*h, text.data(), text.size());
        const bool added = AppendTextHandleToArray(array, h);
        TbHandleDispose(h);
        if (!added)
            break;
    }
    return array;
}

// The picture of colour icon `id` on the list's white, as a picture array element holds
// it (null when there is no such icon).
Handle IconPicture(int32_t id)
{
    if (id <= 0 || id > 32767)
        return nullptr;
    TbColorIcon* icon = TbIconLoadColor(int16_t(id));
    if (!icon)
        return nullptr;
    Handle out = nullptr;
    if (VPicture* picture = icon->icon->MakePicture(0xFFFFFF)) {
        if (VImageData* data = picture->GetImageData(); data && data->GetHandle()) {
            const int32_t size = TbHandleGetSize(data->GetHandle());
            out = size > 0 ? TbHandleNew(size) : nullptr;
            if (out)
                std::memcpy(*out, *data->GetHandle(), size_t(size));
        }
        delete picture;
    }
    TbIconDisposeColor(icon);
    return out;
}

// A column of icons: each row's text the number of its 'cicn', drawn centred in the cell.
bool FillIconColumn(VGridColumn* column, const std::vector<std::string>& texts, LanguageValueRecord& array)
{
    InitPictureArray(array);
    for (const std::string& text : texts) {
        Handle h = IconPicture(RowNumber(text));
        const bool added = AppendPictureToArray(array, h);
        if (h)
            TbHandleDispose(h);
        if (!added)
            return false;
    }
    VGridFormat centred;
    centred.pictureFormat = 2;
    column->SetFormat(centred, kGridFormatPicture);
    return true;
}

} // namespace

void FillDialogLists(DialogHandle dialog, const DialogVariables& variables)
{
    const std::vector<VFormGrid*> grids = ListBoxes(dialog);
    if (grids.empty())
        return;
    DialogScope scope(dialog);
    for (VFormGrid* grid : grids) {
        VFormGridView* view = grid->GetView();
        const std::string selection = SelectionName(grid);
        const auto chosen = selection.empty() ? variables.end() : variables.find(selection);
        const int32_t row = chosen == variables.end() ? 0 : RowNumber(chosen->second);
        // As many rows as the longest column; an empty text is no row, unless row 1 is
        // chosen (one empty row). A column not given is empty in every row, once any
        // column of the list is given.
        std::vector<std::pair<std::string, std::vector<std::string>>> columns;
        std::vector<VGridColumn*> icons;
        size_t rows = 0;
        bool anyGiven = false;
        for (int32_t c = 1; c <= view->GetColumnCount(); ++c) {
            VGridColumn* column = view->GetColumn(c);
            auto* data = column ? dynamic_cast<VGridVarData*>(column->GetData()) : nullptr;
            if (!data)
                continue;
            const std::string name = NameOf(data->GetStoredName());
            const auto given = variables.find(name);
            anyGiven = anyGiven || given != variables.end();
            columns.emplace_back(name, given != variables.end() ? Rows(given->second) : std::vector<std::string> {});
            const auto marked = variables.find(name + kFormIconsSuffix);
            icons.push_back(marked != variables.end() && marked->second == "1" ? column : nullptr);
            rows = std::max(rows, columns.back().second.size());
        }
        if (!anyGiven) {
            columns.clear();
            icons.clear();
        }
        if (rows == 0 && row == 1 && !columns.empty())
            rows = 1;
        for (size_t c = 0; c < columns.size(); ++c) {
            auto& [name, texts] = columns[c];
            texts.resize(rows);
            LanguageValueRecord array;
            if (icons[c]) {
                FillIconColumn(icons[c], texts, array);
                SetDialogVariable(dialog, name.c_str(), array, true);
                continue;
            }
            array = TextArrayOf(texts);
            SetDialogVariable(dialog, name.c_str(), array, true);
        }
        LanguageValueRecord selected;
        InitBooleanArray(selected);
        for (size_t r = 1; r <= rows; ++r)
            if (!AppendBooleanToArray(selected, int32_t(r) == row))
                break;
        if (!selection.empty())
            SetDialogVariable(dialog, selection.c_str(), selected, true);
        grid->Synchronize();
        if (row >= 1 && size_t(row) <= rows) {
            view->SetCurrentRow(row);
            grid->ScrollToRow(row, false);
        } else {
            view->SetCurrentRow(0);
        }
    }
}

std::string DialogListColumnName(VFormObject* list, int32_t column)
{
    auto* grid = dynamic_cast<VFormGrid*>(list);
    VGridView* view = grid ? grid->GetView() : nullptr;
    if (!view || column < 1 || column > view->GetColumnCount())
        return std::string();
    VGridColumn* c = view->GetColumn(column);
    auto* data = c ? dynamic_cast<VGridVarData*>(c->GetData()) : nullptr;
    return data ? NameOf(data->GetStoredName()) : std::string();
}

void ReadDialogLists(DialogHandle dialog, DialogVariables& variables)
{
    const std::vector<VFormGrid*> grids = ListBoxes(dialog);
    if (grids.empty())
        return;
    DialogScope scope(dialog);
    for (VFormGrid* grid : grids) {
        const std::string selection = SelectionName(grid);
        auto given = selection.empty() ? variables.end() : variables.find(selection);
        if (given == variables.end())
            continue;
        LanguageValueRecord selected;
        int32_t row = 0;
        if (GetDialogVariable(dialog, selection.c_str(), selected) && selected.type == kLvBooleanArray)
            for (int32_t r = 1; r <= selected.ArrayCount() && row == 0; ++r)
                if (GetBooleanArrayElement(selected, r))
                    row = r;
        given->second = std::to_string(row);
    }
}

namespace {

// The array a "<name>.items" key names ("" when the key names none).
std::string ItemsArrayName(const std::string& key)
{
    const size_t n = std::strlen(kFormItemsSuffix);
    if (key.size() <= n || key.compare(key.size() - n, n, kFormItemsSuffix) != 0)
        return std::string();
    return key.substr(0, key.size() - n);
}

} // namespace

bool IsFormItemsKey(const DialogVariables& variables, const std::string& name)
{
    // The items key itself, or the array's choice beside it.
    return !ItemsArrayName(name).empty() || variables.count(name + kFormItemsSuffix) != 0;
}

void FillDialogArrays(DialogHandle dialog, const DialogVariables& variables)
{
    DialogScope scope(dialog);
    for (const auto& [key, items] : variables) {
        const std::string name = ItemsArrayName(key);
        if (name.empty())
            continue;
        LanguageValueRecord array = TextArrayOf(Rows(items));
        const auto chosen = variables.find(name);
        const int32_t row = chosen == variables.end() ? 0 : RowNumber(chosen->second);
        array.Set<int16_t>(kLvArrayCurrent, int16_t(row >= 1 && row <= array.ArrayCount() ? row : 0));
        SetDialogVariable(dialog, name.c_str(), array, true);
    }
}

void ReadDialogArrays(DialogHandle dialog, DialogVariables& variables)
{
    DialogScope scope(dialog);
    for (auto& [key, items] : variables) {
        const std::string name = ItemsArrayName(key);
        if (name.empty())
            continue;
        LanguageValueRecord array;
        int32_t row = 0;
        if (GetDialogVariable(dialog, name.c_str(), array) && IsArrayType(array.type))
            row = array.ArrayCurrent(); // lent by the store: not freed here
        variables[name] = std::to_string(row);
    }
}
