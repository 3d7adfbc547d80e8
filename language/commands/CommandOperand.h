// The parameters a command body receives: every element of the call's parameter
// array points at one operand. Byte 0 is the kind, byte 1 the reference byte, the
// payload starts at byte 2.
//
//   value        a LanguageValue, reference byte 0 (its own type and payload)
//   field        kind 3, reference byte 0: s16 field, s16 table (0: the method's
//                table), s16 count of subtable fields, then their numbers
//   $n           kind 13, reference byte 0, s16 parameter number (its absolute value
//                is used); only where the syntax passes a reference
//   variable     any kind, reference byte non-zero: the VariableRef from byte 2.
//                Under compiled code a variable arrives as a long (kind 9) with
//                reference byte 1 instead
//   operator     kind 0, reference byte non-zero, the operator code at byte 2:
//                3 *, 4 <, 5 >, 6 =, 7 #, 11 <=, 12 >=
#pragma once

#include "language/runtime/LanguageValue.h"
#include "language/runtime/VariableRefs.h"

#include <cstdint>

enum : uint8_t {
    kOperandField = 3,
    kOperandMethodParameter = 13,
    kOperandOperator = 0,
    kOperatorStar = 3,
    kOperatorLess = 4,
    kOperatorGreater = 5,
    kOperatorEqual = 6,
    kOperatorNotEqual = 7,
    kOperatorLessOrEqual = 11,
    kOperatorGreaterOrEqual = 12,
};

#pragma pack(push, 2)
// A variable parameter as the interpreter passes it.
struct VariableOperand {
    uint8_t kind = kLvUndefined;
    uint8_t reference = 1;
    VariableRef ref;
};
#pragma pack(pop)
static_assert(sizeof(VariableOperand) == 48, "a variable operand is the header and the 46-byte reference");

using CommandOperand = LanguageValue;

inline bool IsVariableOperand(const CommandOperand& op) { return op.reserved != 0 && op.type != kOperandOperator; }
inline bool IsOperatorOperand(const CommandOperand& op, uint8_t code)
{
    return op.type == kOperandOperator && op.reserved != 0 && op.payload[0] == code;
}
inline bool IsFieldOperand(const CommandOperand& op) { return op.type == kOperandField && op.reserved == 0; }
inline const VariableRef& OperandVariable(const CommandOperand& op)
{
    return reinterpret_cast<const VariableOperand&>(op).ref;
}
inline int16_t OperandField(const CommandOperand& op) { return op.Get<int16_t>(2); }
inline int16_t OperandTable(const CommandOperand& op) { return op.Get<int16_t>(4); }
inline int16_t OperandParameterNumber(const CommandOperand& op)
{
    int16_t n = op.Get<int16_t>(2);
    return n < 0 ? int16_t(-n) : n;
}
