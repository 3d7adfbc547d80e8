// Bindings of a result column or a statement parameter to a language variable (or an
// array, one element per row or per parameter slot). The variable's type, count and
// value are read anew at each use, so a binding follows later changes of it.
#pragma once

#include "language/runtime/VariableRefs.h"
#include "net/odbc/OdbcRecordSet.h"

#include <cstdint>

enum : int16_t { kOdbcParamInput = 1, kOdbcParamInputOutput = 2, kOdbcParamOutput = 4 };

class BindSevenQVar {
public:
    BindSevenQVar(int16_t number, int16_t direction) : fNumber(number), fDirection(direction) {}
    virtual ~BindSevenQVar() = default;
    virtual int32_t BufferSize() { return 0; }
    virtual int32_t ValueCount() { return 1; }
    virtual uint8_t ValueType() { return 255; }
    virtual int16_t StoreFromColumn(CODBCBind&) { return -1; }
    virtual int16_t LoadParameter(CODBCBind&, int32_t) { return -1; }
    int16_t GetDirection() const { return fDirection; }
    int16_t Number() const { return fNumber; }
    // The last StoreFromColumn stored a value cut short (the driver's truncation, or
    // the place's own limit: an alpha's 255 characters, a fixed string's capacity, the
    // language's text limit).
    bool WasCut() const { return fCut; }

protected:
    int16_t fNumber;
    int16_t fDirection;
    bool fCut = false;
};

class BindSevenQVariable : public BindSevenQVar {
public:
    BindSevenQVariable(int16_t number, const VariableRef& ref, int16_t direction = kOdbcParamInput)
        : BindSevenQVar(number, direction), fRef(ref)
    {
    }
    int32_t BufferSize() override;
    int32_t ValueCount() override;
    // A variable that is not defined yet takes its column's type (SetColumnType).
    uint8_t ValueType() override;
    int16_t StoreFromColumn(CODBCBind& column) override;
    // Empties an array variable (results are appended to it).
    void EmptyArray();
    // The type the result column's SQL type gives, for a variable not defined yet.
    void SetColumnType(uint8_t type) { fColumnType = type; }

protected:
    bool Read(LanguageValueRecord& out);
    VariableRef fRef;
    uint8_t fColumnType = kLvUndefined;
};

class BindSevenQParam : public BindSevenQVariable {
public:
    using BindSevenQVariable::BindSevenQVariable;
    int16_t LoadParameter(CODBCBind& parameter, int32_t element) override;
};

// A field of a table's current record. The field's type is read when the binding is
// made; values go through the engine gateway.
class BindSevenQField : public BindSevenQVar {
public:
    BindSevenQField(int16_t number, int16_t table, int16_t field, int16_t direction = kOdbcParamInput);
    int32_t BufferSize() override;
    uint8_t ValueType() override { return fFieldType; }
    // Into the field of the table's current record, in the field's own type.
    int16_t StoreFromColumn(CODBCBind& column) override;
    int16_t Table() const { return fTable; }
    int16_t Field() const { return fField; }

protected:
    // The field of the record at `position` of the table's current selection.
    bool ReadAt(int32_t position, LanguageValueRecord& out);
    uint8_t fFieldType;
    int16_t fField;
    int16_t fTable;
};

// A field as a statement parameter: one value per record of the table's current
// selection, in selection order.
class BindSevenQFieldParam : public BindSevenQField {
public:
    using BindSevenQField::BindSevenQField;
    int32_t ValueCount() override;
    int16_t LoadParameter(CODBCBind& parameter, int32_t element) override;
};

// The element type a result appended to an array of `arrayType` takes.
uint8_t ArrayResultElementType(uint8_t arrayType);
// The type of the values a result of `bindingType` stores: an array's element type.
uint8_t StoredResultType(uint8_t bindingType);
// A result of this type is read after the fetch, in pieces, rather than bound: texts,
// alphas, fixed strings, pictures and BLOBs, whose values a bound buffer would cut.
bool IsReadInPieces(uint8_t storedType);
// The type an undefined result variable takes from its column: the SQL type's, a
// character column wider than an alpha a text, and a text for anything without one.
uint8_t UndefinedResultType(int16_t sqlType, SQLULEN columnSize);
