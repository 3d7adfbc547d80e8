// The value buffer of one ODBC column or parameter: equal-sized elements in the layout
// of one ODBC C type, one length indicator per element (elements from 1), with typed
// setters and getters, and the conversions between elements and the language's values.
#pragma once

#include "language/runtime/LanguageValue.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

enum : int32_t {
    kOdbcMaxBufferLength = 32700,
    // A character buffer holds the language's longest text.
    kOdbcMaxTextLength = kTextLimit,
};

struct OdbcDate {
    int16_t year = 0, month = 0, day = 0;
};
struct OdbcTime {
    int16_t hour = 0, minute = 0, second = 0;
};
struct OdbcTimestamp {
    int16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint32_t fraction = 0;
};

class CODBCVariant {
public:
    // Element size from the C type and the declared length.
    static uint32_t ElementSizeFor(int16_t cType, int32_t length);

    CODBCVariant(int16_t cType, int32_t length, int16_t count);

    int16_t Allocate();
    // Makes element 1 `n` bytes larger; the offset of the added bytes, -1 when memory ran out.
    int64_t Grow(uint32_t n);
    int16_t Resize(uint32_t n);

    int16_t CType() const { return fCType; }
    uint32_t ElementSize() const { return fElementSize; }
    int16_t Count() const { return fCount; }
    uint8_t* Element(int32_t index) { return fData.data() + size_t(index - 1) * fElementSize; }
    const uint8_t* Element(int32_t index) const { return fData.data() + size_t(index - 1) * fElementSize; }
    SQLLEN& Indicator(int32_t index) { return fIndicators[size_t(index - 1)]; }
    SQLLEN Indicator(int32_t index) const { return fIndicators[size_t(index - 1)]; }
    uint8_t* Data() { return fData.data(); }
    SQLLEN* Indicators() { return fIndicators.data(); }

    bool IsNull(int32_t index) const { return Valid(index) && Indicator(index) == SQL_NULL_DATA; }
    bool IsChar() const { return fCType == SQL_C_CHAR; }
    bool IsBinary() const { return fCType == SQL_C_BINARY; }

    // Setters: 1 on a type or index mismatch (the element unchanged), else 0. `unbound`:
    // the buffer belongs to a parameter sent at execution and takes the value's size.
    int16_t SetLong(int32_t index, int32_t v);
    int16_t SetShort(int32_t index, int16_t v);
    int16_t SetFloat(int32_t index, float v);
    int16_t SetDouble(int32_t index, double v);
    int16_t SetBit(int32_t index, uint8_t v);
    int16_t SetDate(int32_t index, int16_t year, int16_t month, int16_t day);
    int16_t SetTime(int32_t index, int16_t hour, int16_t minute, int16_t second);
    int16_t SetTimestamp(int32_t index, const OdbcTimestamp& ts);
    int16_t SetChar(int32_t index, const void* bytes, uint32_t length, bool unbound = false);
    int16_t SetBinary(int32_t index, const void* bytes, uint32_t length, bool unbound = false);

    // Getters: a null element or an index out of range gives zero values.
    bool GetBoolean(int32_t index) const;
    int16_t GetShort(int32_t index) const;
    int32_t GetLong(int32_t index) const;
    float GetFloat(int32_t index) const;
    double GetDouble(int32_t index) const;
    OdbcTime GetTime(int32_t index) const;
    OdbcDate GetDate(int32_t index) const;
    std::string GetString(int32_t index) const;
    // The bytes of a character element the indicator covers, in place; false when the
    // buffer is not of characters or the element is null or out of range.
    bool GetChars(int32_t index, const uint8_t** bytes, size_t* length) const
    {
        if (fCType != SQL_C_CHAR || !Readable(index))
            return false;
        *bytes = Element(index);
        *length = CharLength(index);
        return true;
    }
    // Element 1 of a one-element character or binary buffer; false otherwise.
    bool GetRaw(const uint8_t** bytes, SQLLEN* length) const;

private:
    bool Valid(int32_t index) const { return index >= 1 && index <= fCount && !fData.empty(); }
    bool Readable(int32_t index) const { return Valid(index) && Indicator(index) != SQL_NULL_DATA; }
    template <typename T>
    T Read(int32_t index) const;
    template <typename T>
    int16_t Write(int32_t index, T v);
    // The bytes of a character element the indicator covers.
    size_t CharLength(int32_t index) const;

    int16_t fCType;
    uint32_t fElementSize;
    int16_t fCount;
    std::vector<uint8_t> fData;
    std::vector<SQLLEN> fIndicators;
};

// --- Type tables ---------------------------------------------------------------------------
uint8_t SQLTypeToValueType(int16_t sqlType);
int16_t ValueTypeToSQLType(uint8_t valueType);
int16_t ValueTypeToCType(uint8_t valueType);
int32_t DefaultColumnSize(int16_t sqlType);
bool IsCharacterSQLType(int16_t sqlType);

// --- Conversions with the language's values -------------------------------------------------
// Element `index` (1 unless a block of rows was fetched) into a value whose type byte is
// set; 1 when memory ran out. `cut`, when given, tells whether the value is shorter than
// the column's (an alpha's 255 characters, a fixed string's capacity, the language's
// text limit). Pictures and BLOBs come from element 1 only.
int16_t CopyColumnToValue(const CODBCVariant& column, LanguageValueRecord& value, bool* cut = nullptr,
                          int32_t index = 1);
// A value into element `index` by the buffer's C type.
int16_t SetFromValueRecord(CODBCVariant& buffer, bool unbound, const LanguageValue& value, int32_t index);
// The characters of a number bound as characters, as it goes out bound in its own C
// type: a real as "%.17g" writes it (NaN, Infinity and -Infinity spelt so), an integer
// in decimal. Their length; `out` holds kOdbcNumberChars.
inline constexpr size_t kOdbcNumberChars = 32;
uint32_t RealChars(double v, char* out);
uint32_t IntegerChars(int32_t v, char* out);
// A real into a 16- or 32-bit integer: clamped to the range, NaN 0.
int32_t ClampToLong(double v);
int16_t ClampToShort(double v);
