// 'MENU': the title, then one text per item. "-" is a disabled separator line; an
// item starting with "(" is disabled; one ending in "/" and a character has that
// command key. Written as the layer reads it: id 0 (the layer takes the resource's
// own number), width 0, height 0, definition 0,
// filler, the enable flags (bit 0 the menu, bit n item n), the title, per item its
// text and four bytes (icon, key, mark, style), and an empty text at the end.
#include "tools/rescomp/Compiler.h"

namespace rescomp {
namespace {

bool CompileMenu(Reader& r, std::vector<uint8_t>& out)
{
    std::string title;
    if (!r.String(title))
        return false;
    if (title.size() > 255)
        return r.Error("a menu title holds at most 255 characters");
    std::vector<uint8_t> items;
    uint32_t flags = 1;
    int count = 0;
    while (!r.Take('}')) {
        std::string text;
        if (r.Peek() != '"' || !r.String(text))
            return r.Error("expected an item text or \"}\"");
        ++count;
        bool enabled = true;
        uint8_t key = 0;
        if (text == "-") {
            enabled = false;
        } else {
            if (!text.empty() && text[0] == '(') {
                enabled = false;
                text.erase(0, 1);
            }
            if (text.size() >= 3 && text[text.size() - 2] == '/') {
                key = uint8_t(text.back());
                text.resize(text.size() - 2);
            }
        }
        if (text.empty() || text.size() > 255)
            return r.Error("an item text holds 1 to 255 characters");
        if (enabled && count < 32)
            flags |= uint32_t(1) << count;
        items.push_back(uint8_t(text.size()));
        items.insert(items.end(), text.begin(), text.end());
        items.insert(items.end(), { 0, key, 0, 0 });
    }
    for (int i = 0; i < 5; ++i)
        AppendBe16(out, 0);
    AppendBe16(out, uint16_t(flags >> 16));
    AppendBe16(out, uint16_t(flags));
    out.push_back(uint8_t(title.size()));
    out.insert(out.end(), title.begin(), title.end());
    out.insert(out.end(), items.begin(), items.end());
    out.push_back(0);
    return true;
}

const RescompRegistration kMenu("MENU"_os, nullptr, CompileMenu);

} // namespace
} // namespace rescomp
