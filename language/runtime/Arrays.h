// The language's arrays: declaring and resizing an array variable, reading and
// writing one element, searching, and sorting one array or several in step. Array
// values and their element layouts are described in LanguageValue.h; element 0 exists
// but is not one of the user's elements.
//
// Errors: 52 an index on something that is not an array, 53 an index out of range,
// 54 a value the array cannot hold, 61 a redeclaration that changes the type in
// compiled code, 62 a memory failure while declaring or resizing.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

enum : int16_t {
    kErrorNotAnArray = 52,
    kErrorIndexOutOfRange = 53,
    kErrorWrongElementType = 54,
    kErrorArrayTypeChanged = 61,
    kErrorArrayMemory = 62,
};

// The array type a declaration of `elementType` gives (kLvUndefined: no array).
uint8_t DeclaredArrayType(uint8_t elementType, const LanguageValue& variable, int16_t stringLength);
// Element size E of a string array of the declared length.
int32_t StringElementSize(int32_t length);
// Bytes of the element handle of an array of `count` elements (elementSize: E for a
// string array).
int32_t ArrayHandleSize(uint8_t type, int32_t count, int32_t elementSize = 0);

bool DeclareArray(LanguageValue& variable, uint8_t elementType, int32_t count, bool silent, int16_t stringLength,
                  bool force);
// `out` is a full record.
void GetArrayElement(const LanguageValue& array, int32_t index, int32_t secondIndex, bool deep, LanguageValue& out);
// Elements first to last of a one-dimensional array of numbers, dates, booleans or
// texts, each given to `each` as GetArrayElement reads it without copying (a text
// shares the array's characters; the value is neither kept nor freed), the range
// checked once. False, with nothing given, for other arrays or a range outside it.
bool ReadArrayElementsInPlace(const LanguageValue& array, int32_t first, int32_t last,
                              void (*each)(void* context, int32_t index, const LanguageValue& value), void* context);
// Stores a copy of the value at the pending indexes of the process; the caller keeps
// its value. False when nothing was stored.
bool SetArrayElement(LanguageValue& array, const LanguageValue& value);
bool SetArrayElementAt(LanguageValue& array, int32_t index, int32_t secondIndex, const LanguageValue& value);
// -1 when nothing is found; with a count, every match is counted and the last returned.
int32_t FindInArray(const LanguageValue& array, const LanguageValue& sought, int32_t start, int32_t* count = nullptr);

// Arrays that move together, sorted by criteria in order of precedence. (Named apart
// from the engine's selection criteria: one program holds both.)
struct ArraySortCriterion {
    int16_t array = 0;      // into SortList::arrays
    int16_t direction = 1;  // nonzero ascending
};
struct SortList {
    std::vector<LanguageValue> arrays;
    int32_t elementCount = 0;
    std::vector<ArraySortCriterion> criteria;
};

// A sort in progress: the permutation and the merge scratch.
class QSortMultiArray {
public:
    explicit QSortMultiArray(SortList& list);
    ~QSortMultiArray();
    QSortMultiArray(const QSortMultiArray&) = delete;
    QSortMultiArray& operator=(const QSortMultiArray&) = delete;

    OSErr Run();

private:
    int32_t Compare(int32_t a, int32_t b) const;
    void MergeSort(int32_t low, int32_t high);
    OSErr Apply();

    SortList& fList;
    Handle fIndex = nullptr;
    std::vector<int32_t> fScratch;
};

// 0 or the memory error; a failed allocation leaves every array unchanged.
OSErr SortArrays(SortList& list);
OSErr SortArray(LanguageValue& array, int16_t direction);

// Bits of a boolean array: bit n is bit n % 8 of byte n / 8.
bool TestArrayBit(const uint8_t* bits, int32_t n);
void SetArrayBit(uint8_t* bits, int32_t n, bool on);
void ClearArrayBit(uint8_t* bits, int32_t n);
