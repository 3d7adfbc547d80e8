// The per-line value cache of form objects.
#include "forms/runtime/VCVCache.h"

#include <new>

namespace {

// These two kinds need the larger LanguageValueRecord in a slot; other kinds fit a plain
// LanguageValue.
bool IsTextKind(uint8_t type) { return type == kLvAlpha || type == kLvFixedString; }

// The size an array needs to hold index i: i + 1 entries, rounded up to a multiple of
// 20 when more than one is needed.
size_t GrownSize(size_t current, int32_t index)
{
    const size_t needed = size_t(index) + 1;
    if (needed <= current)
        return current;
    // On an empty array index 0 gives 1 entry, index 1 or 19 gives 20 and index 20 gives 40, so an
    // object used only outside a list (line -1) keeps a single entry.
    return needed > 1 ? size_t((index + 20) / 20 * 20) : needed;
}

void FreeSlot(LanguageValue*& value, bool full)
{
    if (!value)
        return;
    ClearValue(*value);
    // The delete has to name the type that was allocated, and only the slot's full flag remembers
    // which one that was.
    if (full)
        delete static_cast<LanguageValueRecord*>(value);
    else
        delete value;
    value = nullptr;
}

} // namespace

VCVCache::~VCVCache() { Clear(); }

void VCVCache::Clear()
{
    for (Slot& slot : values_)
        FreeSlot(slot.value, slot.full);
    values_.clear();
    values_.shrink_to_fit();
    flags_.clear();
    flags_.shrink_to_fit();
}

bool VCVCache::GrowValues(int32_t index)
{
    if (index < 0)
        return false;
    try {
        values_.resize(GrownSize(values_.size(), index));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool VCVCache::GrowFlags(int32_t index)
{
    if (index < 0)
        return false;
    try {
        flags_.resize(GrownSize(flags_.size(), index), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void VCVCache::StoreLineValue(int32_t line, const LanguageValue* value, const uint8_t* flag)
{
    if (line != -1 && line < baseLine_) {
        Clear();
        baseLine_ = line;
    }
    const int32_t index = IndexOf(line);
    if (index < 0)
        return;
    if (value && GrowValues(index)) {
        Slot& slot = values_[size_t(index)];
        const bool text = IsTextKind(value->type);
        // A small record cannot hold text, so it is freed here and a full one allocated below. A
        // full record is kept for later values of other kinds.
        if (slot.value && text && !slot.full)
            FreeSlot(slot.value, slot.full);
        if (slot.value) {
            ClearValue(*slot.value);
        } else {
            slot.full = text;
            slot.value = text ? static_cast<LanguageValue*>(new (std::nothrow) LanguageValueRecord)
                              : new (std::nothrow) LanguageValue;
        }
        if (slot.value) {
            // The type is undefined before and after a failed copy, and GetLineValue reports such
            // a slot as not found.
            slot.value->type = kLvUndefined;
            if (!DuplicateValue(*value, *slot.value))
                slot.value->type = kLvUndefined;
        }
    }
    if (flag) {
        // A flag beyond the end already reads as 0, so storing 0 there needs no growth.
        if (*flag == 0 && index >= FlagCount())
            return;
        if (GrowFlags(index))
            flags_[size_t(index)] = *flag;
    }
}

bool VCVCache::GetLineValue(int32_t line, LanguageValueRecord* out, uint8_t* flag) const
{
    const int32_t index = IndexOf(line);
    bool found = true;
    if (out) {
        *out = LanguageValueRecord {};
        const Slot* slot = (index >= 0 && index < ValueCount()) ? &values_[size_t(index)] : nullptr;
        if (!slot || !slot->value || slot->value->type == kLvUndefined)
            found = false;
        else if (!DuplicateValue(*slot->value, *out)) {
            out->type = kLvUndefined;
            found = false;
        }
    }
    // The flag has no part in the result: a line with a flag but no value still answers false when
    // a value was asked for.
    if (flag)
        *flag = (index >= 0 && index < FlagCount()) ? flags_[size_t(index)] : 0;
    return found;
}

int32_t VCVCache::SlotSize(int32_t line) const
{
    const int32_t index = IndexOf(line);
    if (index < 0 || index >= ValueCount() || !values_[size_t(index)].value)
        return 0;
    return values_[size_t(index)].full ? kLanguageRecordSize : kLanguageValueSize;
}
