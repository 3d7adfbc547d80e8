#include "design/methodeditor/WordBreak.h"

#include "framework/core/VIntlMgr.h"
#include "support/text/WordBreaks.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>

void CStaticWordBreak::Build()
{
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = uint8_t(b);
        fByteMask[size_t(b)] = IsWordBreak(&byte, 1, 0);
    }
    Handle table = TbResourceGet(kWordTableType, kWordTableId);
    if (table && *table && TbHandleGetSize(table) >= kWordTableSize)
        std::memcpy(fTable.data(), *table, size_t(kWordTableSize));
    else
        fTable.fill(0xFF);
    fBuilt = true;
}

bool CStaticWordBreak::IsBreak(char16_t c)
{
    if (!fBuilt)
        Build();
    uint8_t bytes[4] = {};
    // The byte classifier classes the toolbox's byte set (Mac Roman): the one-byte form
    // is taken in it, so that an accented letter is a word character.
    const int32_t n = IntlMgr()->UniToMac(c, bytes);
    if (n == 1)
        return fByteMask[bytes[0]];
    return (fTable[c / 8] & (1 << (c % 8))) == 0;
}

CStaticWordBreak& TheWordBreak()
{
    static CStaticWordBreak instance;
    return instance;
}
