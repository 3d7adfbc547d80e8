// Lists built item by item for the list engine's tests: texts given as C++ strings,
// sublists hung under an item, the visible lines read back as "text/level", and at
// the end every list disposed and every item block checked as freed.
#pragma once

#include "forms/lists/ListContext.h"
#include "forms/lists/ListLines.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/NameHelpers.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace listtest {

struct P {
    Str255 s {};
    explicit P(const std::string& text)
    {
        s[0] = uint8_t(std::min<size_t>(text.size(), 255));
        std::memcpy(s + 1, text.data(), s[0]);
    }
};

inline std::string Text(ListItemHandle item)
{
    if (item == nullptr)
        return "(none)";
    Str255 text;
    GetListItemText(item, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class ListFixture : public ::testing::Test {
protected:
    void SetUp() override { liveHandles_ = TbHandleCountLive(); }
    void TearDown() override
    {
        for (ListContext& list : lists_)
            DisposeList(&list);
        for (ListContext* record : records_) {
            DisposeList(record);
            FreeListRecord(record);
        }
        gIndexedStringServices.DoubleByteScript = [] { return false; };
        SetDoubleByteScript(kTbScriptSystem);
        EXPECT_EQ(TbHandleCountLive(), liveHandles_) << "every block the lists made is freed";
    }

    static void UseDoubleByteText()
    {
        gIndexedStringServices.DoubleByteScript = [] { return true; };
        SetDoubleByteScript(kTbScriptJapanese);
    }

    ListContext* NewList(int16_t textLimit = 255)
    {
        lists_.emplace_back();
        return InitListContext(&lists_.back(), 0, textLimit);
    }
    // A list in a fixed block, for lists another list owns through a link; freed at the
    // end unless its owner freed it (then `owned` says so).
    ListContext* NewRecordList(bool owned = false)
    {
        ListContext* list = NewListRecord();
        if (!owned)
            records_.push_back(list);
        return InitListContext(list, 0, 255);
    }

    static ListItemHandle Add(ListContext* list, const std::string& text, int16_t number = 0, intptr_t data = 0)
    {
        return AppendListItem(list, P(text).s, number, 0, data, nullptr, 0, 0, 0, &list->firstItem, &list->lastItem);
    }
    static ListItemHandle AddBelow(ListContext* list, ListItemHandle parent, const std::string& text,
        int16_t number = 0, intptr_t data = 0)
    {
        ListItemHandle first = (**parent).sublist, last = first;
        while (last && (**last).next)
            last = (**last).next;
        ListItemHandle item = AppendListItem(list, P(text).s, number, 0, data, nullptr, 0, 0, 0, &first, &last);
        (**parent).sublist = first;
        return item;
    }

    // The visible lines as "text/level", rebuilt first.
    static std::vector<std::string> Lines(ListContext* list)
    {
        RebuildListLines(list);
        std::vector<std::string> out;
        for (int16_t line = 1; line <= list->lineCount; ++line) {
            ListItemHandle item = ItemAtLine(list, line);
            out.push_back(Text(item) + "/" + std::to_string(GetItemLevel(item, list)));
        }
        return out;
    }
    static std::vector<std::string> RootTexts(ListContext* list)
    {
        std::vector<std::string> out;
        for (ListItemHandle h = list->firstItem; h; h = (**h).next)
            out.push_back(Text(h));
        return out;
    }

    std::deque<ListContext> lists_;
    std::vector<ListContext*> records_;
    uint32_t liveHandles_ = 0;
};

} // namespace listtest
