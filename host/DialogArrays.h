// Arrays and lists among the variables of an internal dialog form: the elements
// joined by carriage returns. A list's choice comes back as the element number
// (from 1) in the list's own variable.
#pragma once

#include <string>
#include <vector>

inline std::string JoinDialogArray(const std::vector<std::string>& elements)
{
    std::string out;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i)
            out += '\r';
        out += elements[i];
    }
    return out;
}

inline std::vector<std::string> SplitDialogArray(const std::string& text)
{
    std::vector<std::string> out;
    if (text.empty())
        return out;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find('\r', from);
        out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return out;
        from = at + 1;
    }
}
