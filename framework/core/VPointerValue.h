// VPointer (kind 13): a reference to a language variable (or one element of an array
// variable), a table or a field. The framework does not interpret what it designates:
// it keeps the runtime's pointer record, builds one from a name through the engine,
// and compares two of them.
//
// The pointer record, 42 bytes in the host's order, exchanged with the engine and with
// plug-ins in a handle:
//   offset  size  variable pointer                      table or field pointer
//        0     1  non-zero (1)                          0
//        1     1  scope: 1 process, 2 interprocess      0
//        2    32  name: Pascal string (<= 31 Mac        2: field number (0 for a
//                 Roman characters)                        table), 4: table number,
//                                                          6: count k, 8: k numbers
//       34     4  element index (s32), -1 for the whole variable
//       38     2  not set
//       40     2  type: a 16-bit code given by the engine
// A record of all zeros is the nil pointer.
#pragma once

#include "framework/core/VValue.h"
#include "toolbox/Types.h"

#include <cstdint>

class VString;

enum : int32_t {
    kPointerRecordSize = 42,
    kPointerIsVariable = 0,
    kPointerScope = 1,
    kPointerName = 2,
    kPointerField = 2,
    kPointerTable = 4,
    kPointerCount = 6,
    kPointerNumbers = 8,
    kPointerElement = 34,
    kPointerType = 40,
    kPointerNameCapacity = 31,
    // The numbers that fit between offset 8 and the type.
    kPointerMaxNumbers = 16,
};

// GetPointerKind's answers.
enum : int16_t {
    kPointerNil = 0,
    kPointerVariable = 1,
    kPointerToTable = 2,
    kPointerToField = 3,
};

// Variable scopes.
enum : uint8_t {
    kScopeProcess = 1,
    kScopeInterprocess = 2,
};

// True when both records designate the same thing: variables by the engine's name
// comparison (and equal element indexes), tables and fields by their numbers.
bool PointerRecordsEqual(const uint8_t* a, const uint8_t* b);

class VPointer : public VValueSingle {
public:
    VPointer();
    VPointer(const VPointer& other);
    explicit VPointer(const uint8_t* record);
    explicit VPointer(int16_t table);
    VPointer(int16_t table, int16_t field);
    VPointer(const VString& name, int32_t element, uint8_t scope);
    VPointer(ConstStringPtr name, int32_t element, uint8_t scope);

    VValue* Clone() const override;
    bool IsSingle() const override { return false; }
    int32_t GetKind() const override { return kValuePointer; }
    // The nil pointer.
    void Clear() override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;

    virtual int16_t GetPointerKind() const;

    // Asks the engine to resolve the name (with the interprocess mark for scope 2 and
    // "{element}" for an element index >= 0); a name it cannot resolve gives nil.
    void SetFromName(const VString& name, int32_t element, uint8_t scope);
    // A new 42-byte handle with the record; the caller owns it. Null when no memory.
    Handle NewRecordHandle() const;

    const uint8_t* GetRecord() const { return fRecord; }
    // Takes another pointer's record (null: the nil pointer).
    void SetRecord(const uint8_t* record);

private:
    uint8_t fRecord[kPointerRecordSize];
};
