/*
 * Builds a SYLK report as bytes in memory. Picture and font records give their keys a number, and
 * the format records look the keys up to write that number. The header call replaces the bytes and
 * clears the last position, so it comes first, and a picture or font record has to come before the
 * formats that name it. The end record closes the bytes, which then become the object's own text.
 */
#include "data/io/SylkReport.h"

#include <algorithm>

void SylkRefList::Insert(int32_t key, int32_t number)
{
    // An equal key goes in after those already there, and Find answers with the first: with keys
    // 5, 5, 7 it gives 1 for 5 and 3 for 7.
    auto at = std::upper_bound(fRefs.begin(), fRefs.end(), key,
        [](int32_t k, const VSylkRef& r) { return k < r.key; });
    fRefs.insert(at, VSylkRef{key, number});
}

int32_t SylkRefList::Find(int32_t key) const
{
    int32_t lo = 0, hi = int32_t(fRefs.size());
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (fRefs[size_t(mid)].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < int32_t(fRefs.size()) && fRefs[size_t(lo)].key == key ? lo + 1 : 0;
}

SylkReport::SylkReport(int32_t breakLevels) : fBreaks(size_t(std::max(breakLevels, 0))) {}

void SylkReport::WriteHeader()
{
    fBytes = "ID;P7QREPORT;N;E";
    EndRecord();
    fLastColumn = fLastRow = 0;
}

void SylkReport::WritePictureRecord(int32_t key, const std::string& format)
{
    fBytes += "P;P" + format;
    EndRecord();
    // The number is the order of writing, not the place in the list, which is sorted by key.
    fPictures.Insert(key, fPictures.Count() + 1);
}

void SylkReport::WriteFontRecord(int32_t key, const std::string& fontName, int32_t size, uint8_t style)
{
    // The size is written in twentieths: 12 becomes M240.
    fBytes += "P;F" + fontName + ";M" + std::to_string(size * 20) + ";";
    if (style & 31) {
        fBytes += 'S';
        const char letters[] = "BIUOH";
        for (int bit = 0; bit < 5; ++bit)
            if (style & (1 << bit))
                fBytes += letters[bit];
    }
    EndRecord();
    fFonts.Insert(key, fFonts.Count() + 1);
}

void SylkReport::WritePosition(int32_t column, int32_t row)
{
    // A coordinate equal to the last one written is left out: after column 1, row 1, the cell at
    // column 2, row 1 gets "X2;" alone.
    if (column != fLastColumn)
        fBytes += "X" + std::to_string(column) + ";";
    if (row != fLastRow)
        fBytes += "Y" + std::to_string(row) + ";";
    fLastColumn = column;
    fLastRow = row;
}

void SylkReport::WriteFormat(int32_t column, int32_t row, int32_t pictureKey, int32_t fontKey, char alignment)
{
    fBytes += "F;";
    WritePosition(column, row);
    // A key without a record gives 0, and its part is left out.
    if (int32_t at = fPictures.Find(pictureKey))
        fBytes += "P" + std::to_string(fPictures.At(at).number) + ";";
    if (int32_t at = fFonts.Find(fontKey))
        fBytes += "SM" + std::to_string(fFonts.At(at).number) + alignment + ";";
    EndRecord();
}

void SylkReport::WriteCell(int32_t column, int32_t row, const std::string& text)
{
    fBytes += "C;";
    WritePosition(column, row);
    fBytes += 'K';
    for (char c : text) {
        if (c == ';')
            fBytes += ";;";
        else if (c == '\r' || c == '\n')
            fBytes += ' ';
        else
            fBytes += c;
    }
    EndRecord();
}

void SylkReport::WriteEnd()
{
    fBytes += 'E';
    EndRecord();
    // The text holds the bytes; a NUL of a value would end a C string early.
    std::string copy = fBytes;
    std::replace(copy.begin(), copy.end(), '\0', ' ');
    FromCString(copy.c_str(), kCharSetAnsi);
}
