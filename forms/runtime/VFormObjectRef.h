// How the language names a form object: by its object name, or by a pointer to the
// variable or field the object shows (V7QPointer.h). A VFormObjectRef holds one
// reference, counted, as the object commands receive it.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

struct LanguageValueRecord;
class V7QPointer;

class VFormObjectRef : public VObject, public IRefCountable {
public:
    // The record's name and its object's pointer.
    explicit VFormObjectRef(Handle objectRecord);
    VFormObjectRef(ConstStringPtr variable, bool interprocess);
    // With a pointer value: that pointer and no name; without one: the name.
    VFormObjectRef(const LanguageValueRecord* pointerValue, ConstStringPtr name);
    ~VFormObjectRef() override;
    VFormObjectRef(const VFormObjectRef&) = delete;
    VFormObjectRef& operator=(const VFormObjectRef&) = delete;

    bool HasName() const { return name_[0] != 0; }
    // At most 31 characters.
    void GetName(StringPtr out) const;
    const V7QPointer* GetPointer() const { return pointer_; }
    bool IsVariablePointer() const;
    void GetVariableName(StringPtr out) const;
    // The scope byte of a variable pointer; 255 otherwise.
    uint8_t GetVariableScope() const;
    bool IsFieldPointer() const;

private:
    void SetName(ConstStringPtr name);

    uint8_t name_[32] = {};
    V7QPointer* pointer_ = nullptr;
};
