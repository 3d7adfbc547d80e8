// The graph command's window: a new window with a chart of the values, the first
// array giving one label per group, the second one name per series.
#pragma once

#include <cstdint>

struct LanguageValue;

// Whether a window was shown. The chart area has no body yet: it shows nothing and
// answers false.
bool ShowGraphWindow(const LanguageValue& first, const LanguageValue& second, const LanguageValue& values,
    int16_t type);
