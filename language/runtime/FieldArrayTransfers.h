// Transfers between fields and arrays: the selection's records copied column by column
// into arrays (element k from the k-th record) and arrays written back into the
// selection's records, creating records when the arrays are longer. A transfer array
// pairs each field (0: the record number) with an array value; when the fields allow
// it, reading goes around the current-record machinery and reads the stored images
// directly, in the order that suits the data file.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "language/runtime/VariableRefs.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

inline constexpr int16_t kTransferArrayError = 52;
inline constexpr int16_t kNoReadRightKind = 66;
inline constexpr int16_t kNoWriteRightKind = 67;

struct EditedRecordSaver;

// An element names its array variable (an empty name: the element carries the value
// itself). A fetched variable's value is shared with the variable unless it is
// interprocess (then a copy); `owned` says whether the element must free it.
struct ACVCritElement {
    VariableRef ref;
    LanguageValueRecord value;
    int16_t table = 0;
    int16_t field = 0;
    uint8_t fetched = 1;
    uint8_t owned = 1;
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
    void AddValueElement(const LanguageValue& array, Handle definition, int16_t field);
    // A command's pair: the array operand (a variable reference) and the field operand.
    // 0, or kPairNotAdded when the operand is no variable or the field does not resolve.
    int16_t AddFieldArrayPair(const LanguageValue& arrayOperand, const LanguageValue& fieldOperand);
    int16_t AddVariableElement(const VariableRef& ref, const FieldPath& field);
    void SetTransferTable(int16_t table) { fOverride = table; }
    // Adding an element for a table with a current record first sets that record aside
    // (restored by RestoreSavers, which every transfer calls at its end).
    void SetSaveOption(bool on) { fSaveOption = on; }
    void RestoreSavers();
    size_t SaverCount() const { return fSavers.size(); }
    // The element's value when fetched (else undefined); true when it is defined.
    bool GetElementValue(size_t i, LanguageValue& out) const;
    // 2 + 10n bytes: the element count, then per element the array type (16 bits), its
    // element count (32) and the 32-bit handle of its elements. Null when memory fails.
    Handle ElementsAsParameterBlock() const;

    // The variables read into the elements not yet fetched; after a read the arrays
    // are given back to them, after a write the copies of interprocess ones released.
    void FetchArrayVariables();
    void StoreArrayVariables();
    void ReleaseArrayValues();
    int16_t TransferTable() const;
    size_t Count() const { return fElements.size(); }
    ACVCritElement& Element(size_t i) { return fElements[i]; }
    const ACVCritElement& Element(size_t i) const { return fElements[i]; }
    // The element's value handed back to the caller (the element keeps none).
    LanguageValueRecord TakeValue(size_t i);

private:
    void ApplySaveOption(int16_t table);

    std::vector<ACVCritElement> fElements;
    std::vector<EditedRecordSaver*> fSavers;
    int16_t fDefaultTable;
    int16_t fOverride = 0;
    bool fSaveOption = false;
};

inline constexpr int16_t kPairNotAdded = -1;
// A field parameter with a subtable path, or a subtable field itself.
inline constexpr int16_t kErrorFieldParameter = 2;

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
// The record's stored image is built from the template, the values written into their
// places (later fields moving as an alpha or text grows), and written by the engine's
// WriteNewRecordImage.
bool CreateRecordFromArrays(ACVCritArray& transfer, int16_t table, int32_t k, bool silent,
                            std::vector<int32_t>& created, Handle recordTemplate, int32_t templateSize, bool indexed);
bool ReadSelectionDirectly(ACVCritArray& transfer, int16_t table, int32_t first, int32_t last, bool silent);
// Positions first..last (0-based) of the table's selection read as the direct reader
// reads them, with no arrays between: `take` gets each record's value of each of the
// fields (1-based numbers), k being the record's place from 1 and `column` the field's
// place in the list, in the order the cache gives the records. False when the range
// cannot be read so (a paged selection, a transaction, an image that cannot be read,
// a record not delivered): the values handed over until then are then of no use.
using SelectionFieldSink = void (*)(void* context, int32_t k, size_t column, uint8_t type,
                                    const struct RecordFieldValue& value);
bool ReadSelectionFields(int16_t table, const std::vector<int16_t>& fields, int32_t first, int32_t last,
                         SelectionFieldSink take, void* context);
