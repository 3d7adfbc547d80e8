// Ids for pointers that must cross a 32-bit field (a stored layout, a plug-in
// block): the pointer stays in the table and the field holds its id.
//
// An id packs a kind tag (bits 31-27, 1 to 31), a generation (bits 26-20) and a slot
// number (bits 19-0). It is never 0. Each slot keeps the kind it was registered with:
// a lookup or a retire of an id whose kind differs (an id forged by a plug-in) is
// refused, as are a retired id and one the table never gave. A retired slot is reused
// last (first in, first out) and with the next generation; a slot whose generation
// would wrap is never used again, so an id the table gave never comes back.
//
// Kinds in use: 1 form runtime objects; 2 what a plug-in area's description names (its
// private data, ports, window and device: forms/runtime/PluginAreas.h); 3 list references
// (forms/lists/ListReferences.h); 9-12 network connections, links, channels and
// sessions; 20-21 plug-in gateway handles; 23-24 dialog contexts and dialog scopes of the
// plug-in interface (forms/entry/DialogApi.h); 22 looks (appearance::kLookIdKind); 25 the
// watches that rows of the debugger's watch panes name (design/debugger/Watches.h); 26-27 XML
// documents and their elements (net/xml/XMLMgr.h); 28 window descriptions
// (forms/windows/WindowDescriptions.h); 29 the sub-objects of frame objects, such as a list
// box's columns with methods (forms/runtime/VFormFrame.h); 30 the items that comment lines
// of Find in Design's results name (design/explorer/GlobalSearch.h); 31 the resource
// files that copied form objects come from (design/formeditor/ObjectScrap.h).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

class TbIdTable {
public:
    static constexpr uint32_t kMaxKind = 31;
    static constexpr uint32_t kMaxSlots = 1u << 20;

    // 0 when the kind is out of range, the pointer is null or the table is full.
    uint32_t Register(uint32_t kind, void* p);
    void* Lookup(uint32_t kind, uint32_t id) const;
    // False (and nothing changes) for an id that is not live, or whose kind is not the
    // one its slot was registered with.
    bool Retire(uint32_t id);
    uint32_t LiveCount() const { return live_; }

    static uint32_t KindOf(uint32_t id) { return id >> 27; }

private:
    struct Slot {
        void* p = nullptr;
        uint8_t generation = 0;
        uint8_t kind = 0;
    };
    const Slot* Live(uint32_t id) const;

    std::vector<Slot> slots_;
    std::deque<uint32_t> free_;
    uint32_t live_ = 0;
};

// An id table for one kind of object.
template <typename T>
class TbTypedIdTable {
public:
    explicit TbTypedIdTable(uint32_t kind) : kind_(kind) {}
    uint32_t Register(T* p) { return table_.Register(kind_, p); }
    T* Lookup(uint32_t id) const { return static_cast<T*>(table_.Lookup(kind_, id)); }
    bool Retire(uint32_t id) { return table_.Lookup(kind_, id) != nullptr && table_.Retire(id); }
    uint32_t LiveCount() const { return table_.LiveCount(); }
    uint32_t Kind() const { return kind_; }

private:
    uint32_t kind_;
    TbIdTable table_;
};
