// What the language runtime reads of the open database. The database layer fills it
// when it opens a structure; until then no structure option is on.
#pragma once

#include <functional>

struct LanguageEngineLinks {
    // The structure's option that lets an index on a non-array variable name a
    // numbered variable (element 3 of vNum reads vNum3) instead of raising error 52.
    std::function<bool()> NumberedVariableNames = [] { return false; };
};

inline LanguageEngineLinks gLanguageEngineLinks;
