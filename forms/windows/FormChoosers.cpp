#include "forms/windows/FormChoosers.h"

#include "forms/runtime/FormRef.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/InternalDialog.h"
#include "support/resources/FormResources.h"

#include <charconv>
#include <cstring>

namespace {

std::string Mark(int16_t item)
{
    Str255 text = {};
    GetIndexedString(text, kFormMarksList, item);
    return text[0] ? std::string(1, char(text[1])) : std::string();
}

std::string EntryName(const uint8_t* entry)
{
    const uint8_t length = std::min<uint8_t>(entry[0], 31);
    return std::string(reinterpret_cast<const char*>(entry + 1), length);
}

int32_t Row(const std::string& text)
{
    int32_t out = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && p == text.data() + text.size() ? out : 0;
}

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
        for (size_t k = 0; k < fRows.size(); ++k)
            rows += (k ? "\r" : "") + fRows[k];
        v["tForms"] = rows;
        v["lfield"] = std::to_string(std::max<int16_t>(TableInputForm(fTable).GetIndex(), 0));
        EnableVariable("bOK", Row(v["lfield"]) > 0);
    }
    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        const int32_t row = Row(Variables()["lfield"]);
        const bool valid = row >= 1 && size_t(row) <= fRows.size();
        EnableVariable("bOK", valid);
        fChosen = object == "bOK" && valid ? row : 0;
        *ended = fChosen != 0;
        return fChosen;
    }
    int32_t fChosen = 0;

private:
    int16_t fTable;
    std::vector<std::string> fRows;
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
    input.SetByIndex(int16_t(dialog.fChosen), FormListEntry(list, int16_t(dialog.fChosen)));
    return true;
}
