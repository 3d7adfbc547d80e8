#include "language/runtime/DisplayTitles.h"

#include "language/services/MethodCodeServices.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

std::map<int16_t, DisplayTitleList>& Titles()
{
    static std::map<int16_t, DisplayTitleList> titles;
    return titles;
}

} // namespace

void SetDisplayTitles(int16_t table, const DisplayTitleList& titles)
{
    if (titles.empty()) {
        Titles().erase(table);
        return;
    }
    DisplayTitleList& level = Titles()[table];
    level.clear();
    for (const auto& [number, title] : titles)
        level.emplace_back(number, title.substr(0, kDisplayTitleLength));
}

const DisplayTitleList& DisplayTitlesOf(int16_t table)
{
    static const DisplayTitleList none;
    const auto found = Titles().find(table);
    return found != Titles().end() ? found->second : none;
}

bool DisplayTitleOf(int16_t table, int16_t number, StringPtr out)
{
    for (const auto& [n, title] : DisplayTitlesOf(table))
        if (n == number) {
            out[0] = uint8_t(std::min(title.size(), kDisplayTitleLength));
            std::memcpy(out + 1, title.data(), out[0]);
            return true;
        }
    return false;
}

void ForgetDisplayTitles() { Titles().clear(); }

void InstallDisplayTitles()
{
    gMethodCodeServices.CustomTableTitle = [](int16_t table, StringPtr out) { return DisplayTitleOf(0, table, out); };
    gMethodCodeServices.CustomFieldTitle = [](int16_t table, int16_t field, StringPtr out) {
        return table > 0 && DisplayTitleOf(table, field, out);
    };
}
