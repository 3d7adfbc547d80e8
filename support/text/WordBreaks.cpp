// Keywords and word breaks.
#include "support/text/WordBreaks.h"

#include "framework/text/IndexedStrings.h"
#include "framework/text/NameHelpers.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

// Binary search that fetches a keyword's text only for the entries it probes. The answer is the
// position in index plus one, so a match at index[2] gives 3 and 0 is free to mean none. A null
// index or a count of 0 also gives 0.
int16_t FindKeywordByCode(OSType code, const int16_t* index, int16_t count)
{
    int32_t low = 0, high = int32_t(count) - 1;
    while (index && low <= high) {
        int32_t middle = (low + high) / 2;
        Str255 item;
        GetIndexedString(item, kKeywordList, index[middle]);
        OSType probe = PStringToOSType(item);
        if (probe == code)
            return int16_t(middle + 1);
        if (probe < code)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return 0;
}

bool IsWordBreak(const uint8_t* text, int32_t length, int32_t offset)
{
    if (!text || offset < 0 || offset >= length)
        return true;
    uint8_t b = text[offset];
    // Each half of "<>" looks at its partner, so neither byte breaks the pair.
    if ((b == '<' && offset + 1 < length && text[offset + 1] == '>') || (b == '>' && offset > 0 && text[offset - 1] == '<'))
        return false;
    if (TbTextByteKind(text, offset) == 1)
        return true;
    // The script's own set: 32 bytes, bit (b mod 8) of byte (b / 8) for a word byte.
    if (Handle set = TbResourceGet("wbrk"_os, kTbScriptRoman); set && *set && TbHandleGetSize(set) >= 32)
        return ((*set)[b / 8] & (1 << (b % 8))) == 0;
    // Used only when the resource is missing or shorter than 32 bytes.
    bool word = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || (b >= 128 && b <= 159)
        || b == '$' || b == '_' || b == '[' || b == ']' || b == '\'' || b == 167 || b == 174 || b == 190 || b == 203
        || b == 204 || b == 205 || b == 215;
    return !word;
}
