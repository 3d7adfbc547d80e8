/*
 * Hands out 32-bit ids for pointers, reusing retired slots from the front of a queue. Register
 * stores the pointer and packs the id; Lookup and Retire both go through Live, which compares the
 * id's generation and kind with the slot's.
 */
#include "toolbox/IdTable.h"

namespace {
constexpr uint32_t kSlotMask = (1u << 20) - 1;
constexpr uint32_t kGenerationMask = 0x7F;

uint32_t MakeId(uint32_t kind, uint32_t generation, uint32_t slot)
{
    // Kind 3, generation 2 and slot 5 give 0x18200005. Register refuses kind 0, which keeps ids
    // nonzero.
    return (kind << 27) | ((generation & kGenerationMask) << 20) | slot;
}
}  // namespace

uint32_t TbIdTable::Register(uint32_t kind, void* p)
{
    if (kind == 0 || kind > kMaxKind || p == nullptr)
        return 0;
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.front();
        free_.pop_front();
    } else if (slots_.size() < kMaxSlots) {
        slot = uint32_t(slots_.size());
        slots_.emplace_back();
    } else {
        return 0;
    }
    slots_[slot].p = p;
    slots_[slot].kind = uint8_t(kind);
    ++live_;
    return MakeId(kind, slots_[slot].generation, slot);
}

const TbIdTable::Slot* TbIdTable::Live(uint32_t id) const
{
    uint32_t slot = id & kSlotMask;
    if (id == 0 || slot >= slots_.size())
        return nullptr;
    const Slot& s = slots_[slot];
    if (s.p == nullptr || ((id >> 20) & kGenerationMask) != s.generation || KindOf(id) != s.kind)
        return nullptr;
    return &s;
}

void* TbIdTable::Lookup(uint32_t kind, uint32_t id) const
{
    if (KindOf(id) != kind)
        return nullptr;
    const Slot* s = Live(id);
    return s ? s->p : nullptr;
}

bool TbIdTable::Retire(uint32_t id)
{
    if (Live(id) == nullptr)
        return false;
    uint32_t slot = id & kSlotMask;
    Slot& s = slots_[slot];
    s.p = nullptr;
    s.kind = 0;
    // A wrapped generation would give an old id back: the slot is spent.
    if (s.generation == kGenerationMask) {
        // The slot is not queued again, so it serves at most 128 registrations, generations 0 to
        // 127.
        --live_;
        return true;
    }
    // Bumped at retirement, so the old id fails in Live even after the slot is taken again.
    ++s.generation;
    free_.push_back(slot);
    --live_;
    return true;
}
