#include "forms/appearance/BevelParameters.h"

#include "framework/text/IndexedStrings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace appearance {

namespace {

constexpr size_t kMostFields = 49;

std::string Separator()
{
    uint8_t s[256] = {};
    GetIndexedString(s, 104, 1);
    return s[0] ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string(";");
}

std::vector<std::string> Fields(ConstStringPtr text, const std::string& separator)
{
    const std::string s = text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string();
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t next = fields.size() + 1 < kMostFields ? s.find(separator, at) : std::string::npos;
        if (next == std::string::npos) {
            fields.push_back(s.substr(at));
            return fields;
        }
        fields.push_back(s.substr(at, next - at));
        at = next + separator.size();
    }
}

} // namespace

bool ParamStringMerger(ConstStringPtr base, ConstStringPtr objectText, StringPtr out)
{
    if (!objectText || objectText[0] == 0) {
        out[0] = 0;
        return true;
    }
    const std::string separator = Separator();
    const std::vector<std::string> b = Fields(base, separator), o = Fields(objectText, separator);
    std::string merged;
    for (size_t i = 0; i < std::max(b.size(), o.size()); ++i) {
        if (i)
            merged += separator;
        merged += i < o.size() && !o[i].empty() ? o[i] : i < b.size() ? b[i] : std::string();
    }
    if (merged.size() > 255) {
        const uint8_t n = base ? base[0] : 0;
        if (out != base) {
            std::memmove(out + 1, base ? base + 1 : out + 1, n);
            out[0] = n;
        }
        return false;
    }
    out[0] = uint8_t(merged.size());
    std::memcpy(out + 1, merged.data(), merged.size());
    return true;
}

void BevelTitleField(ConstStringPtr parameters, StringPtr title)
{
    title[0] = 0;
    if (!parameters || !parameters[0])
        return;
    const std::string first = Fields(parameters, Separator()).front();
    title[0] = uint8_t(first.size());
    std::memcpy(title + 1, first.data(), first.size());
}

bool ConvertTitleBreaks(StringPtr title)
{
    bool made = false, changed = false;
    uint8_t out[256];
    int32_t n = 0;
    for (int32_t i = 1; i <= title[0]; ++i) {
        if (title[i] != '\\') {
            out[++n] = title[i];
            continue;
        }
        changed = true;
        if (i < title[0] && title[i + 1] == '\\') {
            out[++n] = '\\';
            ++i;
        } else {
            out[++n] = '\r';
            made = true;
        }
    }
    if (changed) {
        out[0] = uint8_t(n);
        std::memcpy(title, out, size_t(n) + 1);
    }
    return made;
}

} // namespace appearance
