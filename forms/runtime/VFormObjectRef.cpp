/*
 * Builds references that designate a form object by name, by the variable or field it shows, or by
 * both, and tests whether an object answers to one. VFormObjectRef owns a V7QPointer, freed in its
 * destructor, beside a name of at most 31 characters. Made from an object record, it takes the
 * name from the record and the pointer from the runtime object's GetPointer. MatchesOwnRef goes
 * the other way: it compares names when the reference has one, and otherwise sets the object's own
 * GetPointer result against the reference's pointer.
 */
#include "forms/runtime/VFormObjectRef.h"
#include "forms/runtime/V7QPointer.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "framework/text/TextCompare.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

V7QPointer::V7QPointer(Handle objectRecord)
{
    if (!objectRecord)
        return;
    if (VFormObject* o = RuntimeObjectOf(objectRecord))
        o->GetPointer(*this);
}

V7QPointer::V7QPointer(ConstStringPtr variable, bool interprocess)
{
    // The name as given: the object names its variable, nothing is looked up.
    uint8_t record[kPointerRecordSize] = {};
    record[kPointerIsVariable] = 1;
    record[kPointerScope] = interprocess ? kScopeInterprocess : kScopeProcess;
    // The first byte is the length; a null name gives length 0, and a longer one is cut to the
    // capacity of the record.
    const uint8_t n = variable ? std::min<uint8_t>(variable[0], kPointerNameCapacity) : 0;
    record[kPointerName] = n;
    if (n)
        std::memcpy(record + kPointerName + 1, variable + 1, n);
    const int32_t element = -1;
    std::memcpy(record + kPointerElement, &element, 4);
    SetRecord(record);
}

V7QPointer::V7QPointer(const LanguageValueRecord* value)
{
    // A value of another type, or a block too small for a whole record, leaves the pointer as
    // default construction made it.
    if (!value || value->type != kLvPointer)
        return;
    Handle block = value->PointerBlock();
    if (!block || !TbHandleIsValid(block) || TbHandleGetSize(block) < kPointerRecordSize)
        return;
    uint8_t record[kPointerRecordSize];
    // Works on a local copy, so the changes below do not touch the block that belongs to the
    // language value.
    std::memcpy(record, *block, kPointerRecordSize);
    // Brings a variable's record to the same flag, scope and element that the constructor from a
    // name writes; a field's record passes unchanged.
    if (record[kPointerIsVariable] != 0) {
        // Always the whole variable, in the scope the value names.
        record[kPointerIsVariable] = 1;
        record[kPointerScope] = record[kPointerScope] == kScopeInterprocess ? kScopeInterprocess : kScopeProcess;
        const int32_t element = -1;
        std::memcpy(record + kPointerElement, &element, 4);
    }
    Assign(VPointer(record));
}

void V7QPointer::Assign(const VPointer& other)
{
    SetRecord(other.GetRecord());
}

VFormObjectRef::VFormObjectRef(Handle objectRecord)
{
    if (objectRecord) {
        uint8_t name[32];
        formrec::Name(objectRecord, formrec::kNameOffset, name);
        SetName(name);
    }
    pointer_ = new V7QPointer(objectRecord);
}

VFormObjectRef::VFormObjectRef(ConstStringPtr variable, bool interprocess)
    : pointer_(new V7QPointer(variable, interprocess))
{
}

// Takes the pointer or the name, not both: the name is ignored whenever a pointer value is given,
// even one that is no pointer type.
VFormObjectRef::VFormObjectRef(const LanguageValueRecord* pointerValue, ConstStringPtr name)
{
    if (pointerValue)
        pointer_ = new V7QPointer(pointerValue);
    else
        SetName(name);
}

VFormObjectRef::~VFormObjectRef() { delete pointer_; }

void VFormObjectRef::SetName(ConstStringPtr name)
{
    // Cleared first, so a null name leaves an empty one.
    std::memset(name_, 0, sizeof name_);
    if (!name)
        return;
    // The field holds 32 bytes: a longer name is cut to 31 characters.
    const uint8_t n = std::min<uint8_t>(name[0], 31);
    name_[0] = n;
    std::memcpy(name_ + 1, name + 1, n);
}

void VFormObjectRef::GetName(StringPtr out) const
{
    // The caller's buffer needs 32 bytes for the longest name; bytes after the name are left as
    // they were.
    const uint8_t n = std::min<uint8_t>(name_[0], 31);
    out[0] = n;
    std::memcpy(out + 1, name_ + 1, n);
}

bool VFormObjectRef::IsVariablePointer() const
{
    return pointer_ && pointer_->GetPointerKind() == kPointerVariable;
}

bool VFormObjectRef::IsFieldPointer() const { return pointer_ && pointer_->GetPointerKind() == kPointerToField; }

void VFormObjectRef::GetVariableName(StringPtr out) const
{
    out[0] = 0;
    if (!IsVariablePointer())
        return;
    const uint8_t* r = pointer_->GetRecord() + kPointerName;
    const uint8_t n = std::min<uint8_t>(r[0], 31);
    out[0] = n;
    std::memcpy(out + 1, r + 1, n);
}

uint8_t VFormObjectRef::GetVariableScope() const
{
    // 255 stands for a reference that is not to a variable.
    return IsVariablePointer() ? pointer_->GetRecord()[kPointerScope] : 255;
}

// ---- The object side

void VFormObject::GetPointer(V7QPointer& out) const
{
    using namespace formrec;
    const uint8_t kind = Kind();
    if (kind == kKindField) {
        // A table number of 0 means the context's own table: with a context on table 5, a record
        // holding 0 and field 3 gives a pointer to table 5, field 3.
        int16_t table = Word(record_, kFieldTableOffset);
        if (table == 0 && context_)
            table = context_->TableNumber();
        out.Assign(VPointer(table, Word(record_, kFieldNumberOffset)));
    } else if (kind == kKindActive) {
        uint8_t name[32];
        Name(record_, kActiveVariableOffset, name);
        // An active object without a variable name gets the empty pointer, which MatchesOwnRef
        // never matches.
        if (name[0] == 0) {
            out.Assign(VPointer());
            return;
        }
        out.Assign(V7QPointer(name, Byte(record_, kActiveScopeOffset) != 0));
    } else {
        out.Assign(VPointer());
    }
}

bool VFormObject::MatchesOwnRef(const VFormObjectRef* reference) const
{
    if (!reference)
        return false;
    // A name decides alone: when it differs, the pointer is not tried, even if both show the same
    // variable.
    if (reference->HasName()) {
        uint8_t wanted[32], own[32];
        reference->GetName(wanted);
        formrec::Name(record_, formrec::kNameOffset, own);
        return CompareObjectNames(own, wanted) == 0;
    }
    if (const V7QPointer* p = reference->GetPointer()) {
        if (p->GetPointerKind() == kPointerNil)
            return false;
        V7QPointer mine;
        GetPointer(mine);
        // The object's own empty pointer is ruled out before the records are compared.
        return mine.GetPointerKind() != kPointerNil && PointerRecordsEqual(mine.GetRecord(), p->GetRecord());
    }
    return false;
}
