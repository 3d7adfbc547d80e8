// The data of a cross table: the values of the first column become the headings
// across the page, the values of the second the rows, and the third column's values
// are accumulated where a heading and a row meet. Rows and headings keep the order
// in which they first appeared until the headings are sorted.
#pragma once

#include "data/report/QRDocument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VValue;

class CQR_CrossRefDataColumn {
public:
    std::unique_ptr<VValue> heading;
    int32_t width = 0;
    std::vector<SubtotalAccumulator> cells;  // one per row
    SubtotalAccumulator total;
};

class CQR_CrossData {
public:
    CQR_CrossData();
    ~CQR_CrossData();
    CQR_CrossData(const CQR_CrossData&) = delete;
    CQR_CrossData& operator=(const CQR_CrossData&) = delete;

    int32_t FindOrAddRow(const VValue& value);
    int32_t FindOrAddColumn(const VValue& value);
    // Nothing without a heading or a row value; a missing data value still makes its
    // row and heading.
    void Accumulate(const VValue* heading, const VValue* row, const VValue* data);
    // Ascending for a positive order, descending for a negative one; equal headings
    // keep their order.
    void SortHeadings(int16_t order);

    int32_t RowCount() const { return fRowCount; }
    int32_t ColumnCount() const { return int32_t(fColumns.size()); }
    const VValue* RowValue(int32_t row) const;
    const VValue* HeadingValue(int32_t column) const;
    std::string HeadingText(int32_t column, const std::string& format) const;
    CQR_CrossRefDataColumn* Column(int32_t column) const;
    // Copies; an empty accumulator out of range.
    SubtotalAccumulator GetCell(int32_t row, int32_t column) const;
    SubtotalAccumulator GetColumnTotal(int32_t column) const;
    // The first subtotal of the bits in the order sum, average, minimum, maximum, count:
    // a new real value (null when there is none) or its text.
    VValue* GetCellValue(int32_t row, int32_t column, uint8_t bits) const;
    std::string FormatCellValue(int32_t row, int32_t column, uint8_t bits, const std::string& format) const;
    bool FirstHeadingIsPicture() const;

    int32_t fixedWidth = -1;  // -1: each cross column has its own width
    int16_t headingOrder = 0;

private:
    std::vector<std::unique_ptr<VValue>> fRows;
    std::vector<std::unique_ptr<CQR_CrossRefDataColumn>> fColumns;
    int32_t fRowCount = 0;
};

// Three-way comparison of heading or row values: values of no common order are
// ordered by their kinds, so that a sort always has a proper order.
int32_t CompareReportValues(const VValue& a, const VValue& b);
