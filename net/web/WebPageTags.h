// The page tags: instructions for the server inside the HTML comments of a page
// (values, method results, included files, conditions, loops), expanded in the page's
// text before it is sent. The page reader calls ProcessPageTags on every page it
// serves or includes.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The page being processed.
struct PageRecord {
    uint8_t included = 0; // the page is included into another (or into a form page)
    int16_t volume = 0;
    int32_t folder = 0;
    Str255 name = {};
};

// Expands every tag of the page in place; 0. Until the tag processor is built, the
// page stays as it is.
int32_t ProcessPageTags(Handle page, const PageRecord& record);
