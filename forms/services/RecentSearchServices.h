// The recent searches of the design environment as the form tool bar asks for them:
// the method editor keeps them (at most 15, most recent first) with the current search
// text. Header only: the method editor fills TheRecentSearchServices() when it starts;
// until then there are no recent searches and adding one keeps nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct RecentSearchServices {
    // The text (Mac Roman) becomes the current search text and, when it is not listed
    // yet, the first of the list (cut to 15); the list is marked changed.
    std::function<void(const std::string& text)> Add = [](const std::string&) {};
    // The list, most recent first (Mac Roman).
    std::function<std::vector<std::string>()> List = [] { return std::vector<std::string>(); };
    // Whether the list changed since the mark was last cleared; clearing it.
    std::function<bool()> Changed = [] { return false; };
    std::function<void()> ClearChanged = [] {};
};

inline RecentSearchServices& TheRecentSearchServices()
{
    static RecentSearchServices services;
    return services;
}
