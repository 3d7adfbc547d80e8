// The per-line value cache of a form object in a list form: one language value and one
// flag byte per record line, so that a line's value is taken again without being
// computed again. The cache owns deep copies of what it is given and gives deep copies
// back, so a caller that clears what it got never touches the cache's handles.
//
// Index of a line: 0 for line -1 (no line), else line + 1 - baseLine. The arrays grow
// in steps of 20 entries.
#pragma once

#include "framework/core/VObject.h"
#include "language/runtime/LanguageValue.h"

#include <cstdint>
#include <vector>

class VCVCache : public VObject {
public:
    VCVCache() = default;
    ~VCVCache() override;
    VCVCache(const VCVCache&) = delete;
    VCVCache& operator=(const VCVCache&) = delete;

    void StoreLineValue(int32_t line, const LanguageValue* value, const uint8_t* flag);
    // True when no value was asked for or the line's value was found; `out` (a full
    // record) gets a deep copy, or the undefined value.
    bool GetLineValue(int32_t line, LanguageValueRecord* out, uint8_t* flag) const;
    void Clear();
    bool GrowValues(int32_t index);
    bool GrowFlags(int32_t index);

    int32_t ValueCount() const { return int32_t(values_.size()); }
    int32_t FlagCount() const { return int32_t(flags_.size()); }
    int32_t BaseLine() const { return baseLine_; }
    // The size of the record kept in a slot (260 or 12), 0 when empty (tests).
    int32_t SlotSize(int32_t line) const;

private:
    struct Slot {
        LanguageValue* value = nullptr;
        bool full = false;  // a 260-byte record
    };
    int32_t IndexOf(int32_t line) const { return line == -1 ? 0 : line + 1 - baseLine_; }

    std::vector<Slot> values_;
    std::vector<uint8_t> flags_;
    int32_t baseLine_ = -1;
};
