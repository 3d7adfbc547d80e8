// A report as a symbolic-link (SYLK) text built in memory: a header record, picture
// and font records, a format and a cell record per cell, and an end record. Every
// record ends with a carriage return alone. The finished text is the object itself
// (a VText), filled from the bytes at WriteEnd.
#pragma once

#include "framework/core/VText.h"

#include <cstdint>
#include <string>
#include <vector>

struct VSylkRef {
    int32_t key = 0;
    int32_t number = 0;
};

// Sorted by key, ties in insertion order.
class SylkRefList {
public:
    void Insert(int32_t key, int32_t number);
    // 1-based position of the key, 0 when absent.
    int32_t Find(int32_t key) const;
    const VSylkRef& At(int32_t position) const { return fRefs[size_t(position - 1)]; }
    int32_t Count() const { return int32_t(fRefs.size()); }

private:
    std::vector<VSylkRef> fRefs;
};

struct VSylkRecordRange {
    int32_t firstRow = 0, lastRow = 0;
};
using SylkRangeList = std::vector<VSylkRecordRange>;
using SylkBreakList = std::vector<SylkRangeList>;

class SylkReport : public VText {
public:
    explicit SylkReport(int32_t breakLevels);

    void WriteHeader();
    void WritePictureRecord(int32_t key, const std::string& format);
    // Style bits: 1 bold, 2 italic, 4 underline, 8 outline, 16 shadow.
    void WriteFontRecord(int32_t key, const std::string& fontName, int32_t size, uint8_t style);
    void WriteFormat(int32_t column, int32_t row, int32_t pictureKey, int32_t fontKey, char alignment);
    // A ';' of the text is doubled and a CR or LF becomes a space, so that a text
    // cannot end its record or start a field of its own.
    void WriteCell(int32_t column, int32_t row, const std::string& text);
    void WritePosition(int32_t column, int32_t row);
    void AddHeaderRow() { ++fHeaderRows; }
    void WriteEnd();

    // 1-based position of a key, 0 when absent.
    int32_t FindRef(const SylkRefList& list, int32_t key) const { return list.Find(key); }
    const std::string& Bytes() const { return fBytes; }
    int32_t HeaderRows() const { return fHeaderRows; }
    int32_t BreakLevels() const { return int32_t(fBreaks.size()); }

private:
    void EndRecord() { fBytes += '\r'; }

    SylkBreakList fBreaks;
    SylkRefList fFonts, fPictures;
    int32_t fHeaderRows = 0;
    int32_t fLastColumn = 0, fLastRow = 0;
    std::string fBytes;
};
