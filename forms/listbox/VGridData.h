// The binding of a list-box column to a language array: VGridData is the interface
// the grid asks for rows and values, VGridVarData names an array variable (name and
// scope) and reads and writes its elements through the variables store. The same
// binding serves the list box's own row arrays (selection, row styles and colours).
//
// Element n of the array is row n; element 0 is readable and writable although the
// list box shows rows from 1. The array belongs to the language runtime: every
// operation fetches it by name, works on its elements and stores it back.
//
// Scopes: 0 local, 1 process, 2 interprocess, 10 not given (the name's prefix tells:
// "<>" or the lozenge interprocess, anything else process; a "$" name is a local and
// keeps its "$", as the store names locals).
//
// Stored forms (the writer's byte order):
//   chunk "GVDT"  name (32-bit count, UTF-16 units, zero unit), scope byte, data-type
//                 byte (optional; read: a scope other than 1 or 2 is 1, a data type
//                 above 7 is 0)
//   stream        the 32-bit tag "GVDT", the name (string stream form), scope byte,
//                 data-type byte; the reader of a column reads the tag itself.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

class VStream;
class VValue;
class VString;
struct IFFContext;
struct LanguageValue;
struct LanguageValueRecord;

constexpr OSType kGridVarDataTag = MakeOSType('G', 'V', 'D', 'T');

enum : int32_t {
    kGridScopeLocal = 0,
    kGridScopeProcess = 1,
    kGridScopeInterprocess = 2,
    kGridScopeNotGiven = 10,
};

// Data types of a column: the array made when the variable does not exist.
enum : uint8_t {
    kGridDataText = 0,
    kGridDataString = 1,
    kGridDataReal = 3,
    kGridDataDate = 4,
    kGridDataTime = 5,
    kGridDataPicture = 6,
    kGridDataBoolean = 7,
    kGridDataNone = 255,
};

// Size of the variable reference GetVariableRef fills: kind byte 1, scope byte, the
// name in 32 bytes (length first), a 32-bit element index (-1).
constexpr int32_t kGridVariableRefSize = 38;

// An object bound to language variables.
class VGridVarObject {
public:
    virtual ~VGridVarObject() = default;
    // Makes the bound variables exist.
    virtual void EnsureVariable() = 0;
};

class VGridData : public VObject {
public:
    VGridData() = default;
    ~VGridData() override = default;

    virtual bool IsVariableBinding() const { return false; }
    virtual bool IsAlternateBinding() const { return false; }
    // A null value counts as a null empty value.
    virtual void SetValue(int32_t row, const VValue* value) = 0;
    // A new value (the caller's): a null empty value when there is none.
    virtual VValue* GetValue(int32_t row) = 0;
    virtual bool InsertRows(int32_t at, int32_t count) = 0;
    virtual bool DeleteRows(int32_t at, int32_t count) = 0;
    virtual void CopyFrom(const VGridData& source) { fRowCount = source.fRowCount; }
    virtual int32_t GetRowCount() const { return fRowCount; }
    // Framework value kind and language element type of the rows.
    virtual int32_t GetValueKind() = 0;
    virtual int32_t GetElementType() = 0;
    // Takes the array's element count when the variable changed; true then.
    virtual bool RefreshRowCount() = 0;
    virtual void SetCurrentRow(int32_t /*row*/) { }
    virtual int32_t GetCurrentRow() { return -1; }
    virtual bool GetVariableRef(uint8_t* record) = 0;
    virtual int32_t WriteChunk(IFFContext* context) = 0;
    virtual int32_t ReadChunk(IFFContext* context) = 0;

protected:
    int32_t fRowCount = 0;
    int64_t fStamp = -1;
};

class VGridVarData : public VGridData, public VGridVarObject {
public:
    VGridVarData() = default;
    VGridVarData(const VString& name, int32_t scope);
    ~VGridVarData() override = default;

    bool IsVariableBinding() const override { return true; }
    void SetValue(int32_t row, const VValue* value) override;
    VValue* GetValue(int32_t row) override;
    bool InsertRows(int32_t at, int32_t count) override;
    bool DeleteRows(int32_t at, int32_t count) override;
    void CopyFrom(const VGridData& source) override;
    int32_t GetValueKind() override;
    int32_t GetElementType() override;
    bool RefreshRowCount() override;
    void SetCurrentRow(int32_t row) override;
    int32_t GetCurrentRow() override;
    bool GetVariableRef(uint8_t* record) override;
    int32_t WriteChunk(IFFContext* context) override;
    int32_t ReadChunk(IFFContext* context) override;
    // Writes the tag too; the reader starts after it.
    int32_t WriteToStream(VStream* stream, int32_t param) override;
    int32_t ReadFromStream(VStream* stream, int32_t param) override;
    void EnsureVariable() override;

    // Scope 10 parses the name's prefix; another scope keeps the name whole.
    void SetVariableName(const VString& name, int32_t scope);
    // "<>" before an interprocess name.
    void GetVariableName(VString& out) const;
    ConstStringPtr GetStoredName() const { return fName; }
    int32_t GetScope() const { return fScope; }
    void SetDataType(uint8_t type) { fDataType = type; }
    uint8_t GetDataType() const { return fDataType; }

    // The array's count and type; count 0 and type 5 when the variable is missing.
    void GetArrayInfo(int32_t* count, uint8_t* type);
    // The array's element count, its elements' handle (the variable's own), its current
    // element and its type; 0, null, 0 and 5 when it is missing or no array.
    void GetArrayInfo(int32_t* count, Handle* data, int16_t* element, uint8_t* type);
    // Stores the array back under the name: an array record of the type over the handle.
    void StoreArray(int32_t count, Handle data, int16_t element, uint8_t type);
    // A shallow copy of the variable's value; false when it is undefined.
    bool LoadValue(LanguageValueRecord& out, uint32_t* stamp = nullptr);
    // Stores the value (its handles go to the variable).
    void StoreValue(const LanguageValue& value);
    int32_t GetArrayCount();
    // Keeps the element type; nothing for an undefined variable.
    void ResizeArray(int32_t count);
    // Makes the variable an empty array of the type unless it is one already.
    void ConvertArray(uint8_t arrayType);

    // The row arrays: long integers and booleans only, rows 0 .. count; anything else
    // reads 0 or false and writes nothing.
    int32_t GetLongElement(int32_t row);
    void SetLongElement(int32_t row, int32_t value);
    bool GetBitElement(int32_t row);
    void SetBitElement(int32_t row, bool value);

private:
    bool InsertOrDelete(int32_t at, int32_t count, bool insert);

    uint8_t fName[32] = {};
    int32_t fScope = kGridScopeNotGiven;
    uint8_t fDataType = kGridDataString;
};

// The language array type a data type makes, and the element size of its strings.
uint8_t GridArrayTypeOfDataType(uint8_t dataType);

// Conversions between the stored Mac Roman names and UTF-16.
std::u16string GridPascalToUnits(ConstStringPtr name);
void GridUnitsToString(const std::u16string& units, VString& out);
