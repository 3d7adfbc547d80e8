// The item lists and item records of the program's own windows.
//
// 'DITL': one item a line, a kind word, the rectangle (top left bottom right) and
// what the kind takes; "disabled" before the kind sets bit 7 of the kind byte.
//
//     resource 'DITL' 9200 "Window" {
//         button   10 10 30 90   "OK"
//         checkbox 40 10 60 150  "Sort"
//         radio    70 10 90 150  "Up"
//         static   100 10 120 200 "Name:"
//         edit     130 10 150 200
//         user     160 10 180 200
//         icon     10 200 42 232  128
//         picture  50 200 51 400  824     # 824, 826 and 828 lines, 825 a frame
//         disabled button 190 10 210 90 "Later"
//     }
//
// The bytes: item count - 1, then per item 4 zero bytes, the rectangle, the kind byte,
// the data's length and the data (a title, or the 16-bit number), padded to even.
//
// 'Item': the attributes every item of the program's windows takes, by field name,
// any left out at its default: font -1, size -1, style 0, number 0, limit -1,
// justification 0, text1 0, text2 0, spare1 -1, spare2 -1, ref 0. 22 bytes.
#include "tools/rescomp/Compiler.h"

#include <map>

namespace rescomp {
namespace {

struct Kind {
    uint8_t code;
    enum { kTitle, kNone, kNumber } data;
};

const std::map<std::string, Kind>& Kinds()
{
    static const std::map<std::string, Kind> kinds = {
        { "user", { 0, Kind::kNone } },      { "button", { 4, Kind::kTitle } }, { "checkbox", { 5, Kind::kTitle } },
        { "radio", { 6, Kind::kTitle } },    { "static", { 8, Kind::kTitle } }, { "edit", { 16, Kind::kNone } },
        { "icon", { 32, Kind::kNumber } },   { "picture", { 64, Kind::kNumber } },
    };
    return kinds;
}

bool CompileItemList(Reader& r, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> items;
    int64_t count = 0;
    while (!r.Take('}')) {
        if (r.AtEnd())
            return r.Error("the item list is not closed with \"}\"");
        std::string word = r.Word();
        uint8_t disabled = 0;
        if (word == "disabled") {
            disabled = 0x80;
            word = r.Word();
        }
        const auto kind = Kinds().find(word);
        if (kind == Kinds().end())
            return r.Error("an item is user, button, checkbox, radio, static, edit, icon or picture (\"" + word +
                           "\" given)");
        items.insert(items.end(), 4, 0);
        for (int i = 0; i < 4; ++i) {
            int64_t v = 0;
            if (!r.IntegerIn(-32768, 32767, v, "a coordinate"))
                return false;
            AppendBe16(items, uint16_t(int16_t(v)));
        }
        std::vector<uint8_t> data;
        if (kind->second.data == Kind::kTitle) {
            std::string title;
            if (r.Peek() == '"' && !r.String(title))
                return false;
            if (title.size() > 255)
                return r.Error("a title holds at most 255 characters");
            data.assign(title.begin(), title.end());
        } else if (kind->second.data == Kind::kNumber) {
            int64_t number = 0;
            if (!r.IntegerIn(-32768, 32767, number, "a resource number"))
                return false;
            AppendBe16(data, uint16_t(int16_t(number)));
        }
        items.push_back(uint8_t(kind->second.code | disabled));
        items.push_back(uint8_t(data.size()));
        items.insert(items.end(), data.begin(), data.end());
        if (data.size() & 1)
            items.push_back(0);
        if (++count > 32767)
            return r.Error("an item list holds at most 32767 items");
    }
    AppendBe16(out, uint16_t(int16_t(count - 1)));
    out.insert(out.end(), items.begin(), items.end());
    return true;
}

bool CompileItemRecord(Reader& r, std::vector<uint8_t>& out)
{
    // Offsets of the 16-bit fields; style is the byte at 4.
    static const std::map<std::string, int> kFields = {
        { "font", 0 },   { "size", 2 },   { "number", 6 }, { "limit", 8 },  { "justification", 10 },
        { "text1", 12 }, { "text2", 14 }, { "spare1", 16 }, { "spare2", 18 }, { "ref", 20 },
    };
    std::map<int, int16_t> values = { { 0, -1 }, { 2, -1 }, { 8, -1 }, { 16, -1 }, { 18, -1 } };
    uint8_t style = 0;
    while (!r.Take('}')) {
        if (r.AtEnd())
            return r.Error("the item record is not closed with \"}\"");
        const std::string name = r.Word();
        int64_t v = 0;
        if (name == "style") {
            if (!r.IntegerIn(0, 255, v, "a style"))
                return false;
            style = uint8_t(v);
            continue;
        }
        const auto field = kFields.find(name);
        if (field == kFields.end())
            return r.Error("no item record field \"" + name + "\"");
        if (!r.IntegerIn(-32768, 32767, v, name.c_str()))
            return false;
        values[field->second] = int16_t(v);
    }
    std::vector<uint8_t> record(22, 0);
    for (const auto& [offset, value] : values) {
        record[size_t(offset)] = uint8_t(uint16_t(value) >> 8);
        record[size_t(offset) + 1] = uint8_t(value);
    }
    record[4] = style;
    out.insert(out.end(), record.begin(), record.end());
    return true;
}

const RescompRegistration kItemList("DITL"_os, nullptr, CompileItemList);
const RescompRegistration kItemRecord("Item"_os, nullptr, CompileItemRecord);

} // namespace
} // namespace rescomp
