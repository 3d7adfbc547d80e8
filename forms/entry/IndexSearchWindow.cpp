#include "forms/entry/IndexSearchWindow.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "language/runtime/QueryLines.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kFieldFlagBit9 = 0x0200;

bool KnownTable(int16_t table) { return table >= 1 && table <= int16_t(TableEntries().size()); }

void Tell(int16_t item)
{
    uint8_t text[256] = {}, ok[256] = {};
    GetIndexedString(text, kIndexSearchTexts, item);
    GetIndexedString(ok, kIndexSearchTexts, 5);
    AlertRequest alert;
    alert.text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
    alert.buttons = { ok[0] != 0 ? std::string(reinterpret_cast<const char*>(ok + 1), ok[0]) : std::string("OK") };
    HostRunAlert(alert);
}

} // namespace

std::vector<IndexSearchBox> IndexSearchBoxes(int16_t table)
{
    std::vector<IndexSearchBox> boxes;
    if (!KnownTable(table))
        return boxes;
    Handle fa = TableEntryOf(table)->fieldArray;
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        const uint8_t* d = FieldDescriptorAt(fa, f);
        uint16_t flags = 0;
        std::memcpy(&flags, d + kFdFlags, 2);
        const uint8_t type = d[kFdType];
        if (!(flags & kFieldFlagIndexed) || (flags & (kFieldFlagInvisible | kFieldFlagBit9)) ||
            FieldIndexNumber(fa, f) < 1)
            continue;
        int16_t chars = 0;
        switch (type) {
        case kFieldAlpha: {
            int16_t length = 0;
            std::memcpy(&length, d + kFdAlphaLength, 2);
            chars = int16_t(std::min<int>(length + 1, 31));
            break;
        }
        case kFieldIntegerValue: chars = 5; break;
        case kFieldRealValue:
        case kFieldDateValue:
        case kFieldLongValue:
        case kFieldTimeValue:
        case kFieldInteger64: chars = 10; break;
        default: continue;
        }
        boxes.push_back(IndexSearchBox { f, chars, {} });
    }
    return boxes;
}

int32_t IndexSearchBoxesPerPage(int32_t rowHeight)
{
    return rowHeight > 0 ? std::max<int32_t>((kIndexSearchWindowHeight - 70) / rowHeight, 1) : 1;
}

int32_t IndexSearchPageCount(int32_t boxes, int32_t rowHeight)
{
    const int32_t perPage = IndexSearchBoxesPerPage(rowHeight);
    return std::max<int32_t>((boxes + perPage - 1) / perPage, 1);
}

bool CheckIndexSearchFields(int16_t table)
{
    if (!IndexSearchBoxes(table).empty())
        return true;
    Tell(kIndexSearchNoFieldItem);
    return false;
}

bool SearchIndexBoxes(int16_t table, const std::vector<IndexSearchBox>& boxes)
{
    if (!KnownTable(table))
        return false;
    Handle fa = TableEntryOf(table)->fieldArray;
    RecordSet result, made;
    bool searched = false;
    for (const IndexSearchBox& box : boxes) {
        if (box.text.empty())
            continue;
        const uint8_t type = FieldArrayType(fa, box.field);
        QueryLine line;
        uint8_t text[256] = {};
        text[0] = uint8_t(std::min<size_t>(box.text.size(), size_t(kQueryTextLimit)));
        std::memcpy(text + 1, box.text.data(), text[0]);
        TextToQueryValue(text, type, line);
        LanguageValueRecord value = QueryLineValue(line);
        QueryBounds bounds;
        const bool key = KeyForValue(value, type, bounds.low);
        ClearValue(value);
        const int16_t index = FieldIndexNumber(fa, box.field);
        if (!key || index < 1 || !EnterIndexAccess(index))
            continue;
        bounds.high = bounds.low;
        QueryIndex(table, bounds);
        LeaveIndexAccess();
        QuerySets& found = CurrentQuerySets();
        if (!searched) {
            result = std::move(found.main);
            made = std::move(found.transaction);
        } else {
            for (int32_t n : result.Records())
                if (!found.main.Has(n))
                    result.Set(n, false);
            for (int32_t n : made.Records())
                if (!found.transaction.Has(n))
                    made.Set(n, false);
        }
        FreeQuerySets();
        searched = true;
    }
    if (!searched)
        return false;
    const bool empty = result.Count() == 0 && made.Count() == 0;
    QuerySets& sets = CurrentQuerySets();
    sets.main = std::move(result);
    sets.transaction = std::move(made);
    SelectionFromQuerySets(table);
    FreeQuerySets();
    if (empty)
        Tell(kIndexSearchNothingFoundItem);
    return true;
}
