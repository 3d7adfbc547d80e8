// The page tags: instructions for the server inside the HTML comments of a page
// (values, method results, included files, conditions, loops), expanded in the page's
// text before it is sent. The page reader calls ProcessPageTags on every page it
// serves or includes.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// The page being processed.
struct PageRecord {
    uint8_t included = 0; // the page is included into another (or into a form page)
    int16_t volume = 0;
    int32_t folder = 0;
    Str255 name = {};
};

// Expands every tag of the page in place, in passes (at most 65) while a pass
// replaced a tag; 0. What a value tag gives is never read for tags again; included
// pages and method results are. A tag that cannot be used leaves a visible error
// text, escaped so that no pass reads it as a tag.
int32_t ProcessPageTags(Handle page, const PageRecord& record);

// A 7QIF condition: the expression's boolean; *error for any other result or a text
// that cannot be read.
bool EvaluateIfCondition(const std::string& text, bool* error);

// One step of a 7QLOOP over an array variable or a project method: n = 0 prepares,
// n >= 1 moves to iteration n; whether to go on. The error codes: 1 no array, table
// or method; 2 no valid table; 3 not an array; 4 no such method; 5 refused; 6 the
// method raised an error.
struct LoopState {
    int16_t error = 0;
    int16_t table = 0;
    uint8_t savedFlag = 0;
};
bool LoopStep(const std::string& parameter, int32_t n, LoopState& state);
void EndLoopIteration(int16_t table, uint8_t savedFlag);
