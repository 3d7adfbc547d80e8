// Transfers between fields and arrays: the selection's records copied column by column
// into arrays (element k from the k-th record) and arrays written back into the
// selection's records, creating records when the arrays are longer. A transfer array
// pairs each field (0: the record number) with an array value; when the fields allow
// it, reading goes around the current-record machinery and reads the stored images
// directly, in the order that suits the data file.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

inline constexpr int16_t kTransferArrayError = 52;
inline constexpr int16_t kNoReadRightKind = 66;
inline constexpr int16_t kNoWriteRightKind = 67;

struct ACVCritElement {
    LanguageValueRecord value; // the array (the caller's; the transfer declares and fills it)
    int16_t table = 0;
    int16_t field = 0;
    uint8_t fetched = 1;
};

class ACVCritArray {
public:
    explicit ACVCritArray(int16_t defaultTable) : fDefaultTable(defaultTable) {}
    ~ACVCritArray();
    ACVCritArray(const ACVCritArray&) = delete;
    ACVCritArray& operator=(const ACVCritArray&) = delete;

    // Table 0: the default table. The array value is taken over (the transfer array
    // owns it until the caller takes it back with TakeValue).
    void AddValueElementForTable(const LanguageValue& array, int16_t table, int16_t field);
    void SetTransferTable(int16_t table) { fOverride = table; }
    int16_t TransferTable() const;
    size_t Count() const { return fElements.size(); }
    ACVCritElement& Element(size_t i) { return fElements[i]; }
    const ACVCritElement& Element(size_t i) const { return fElements[i]; }
    // The element's value handed back to the caller (the element keeps none).
    LanguageValueRecord TakeValue(size_t i);

private:
    std::vector<ACVCritElement> fElements;
    int16_t fDefaultTable;
    int16_t fOverride = 0;
};

// Positions are 0-based; a last position below the first gives arrays of 0 elements.
// False when an error was left (the arrays are then empty).
bool SelectionToArrays(ACVCritArray& transfer, int32_t first, int32_t last, bool silent);
bool ArraysToSelection(ACVCritArray& transfer, bool silent, bool allNew);

// The direct reader: allowed for fields of the transfer's table of the kinds a stored
// image gives directly, outside transactions, when the table's fast reading is on.
bool CanReadDirectly(const ACVCritArray& transfer);

// The direct writer. The template is the image of an empty record of the table as the
// record cache holds it: flags 2, address 4, version 2 (1), inline size 2, field count n
// 2, the definition's two record flags, per field its type, text flag and offset, the
// inline area, then 2 bytes per subtable field and 4 per text field. Null (the ordinary
// path then writes) inside a transaction, without the add right, for a table with an
// indexed field whose second attribute bit is clear or an indexed field in a subtable,
// or for an element whose array does not fit its field.
inline constexpr uint16_t kFieldAttributeIndexed = 0x8000;
inline constexpr uint16_t kFieldAttributeSecond = 0x4000;
inline constexpr int16_t kTableFullKind = 87;
inline constexpr int16_t kTableFullCode = -9938;
Handle PrepareNewRecordTemplate(const ACVCritArray& transfer, Handle definition, int32_t* size, bool* indexed);
// Creates the record of element k of every array; false (nothing created) when the
// table is full (kind 87, -9938 unless silent) or the record could not be written.
bool CreateRecordFromArrays(ACVCritArray& transfer, int16_t table, int32_t k, bool silent,
                            std::vector<int32_t>& created, Handle recordTemplate);
bool ReadSelectionDirectly(ACVCritArray& transfer, int16_t table, int32_t first, int32_t last, bool silent);
