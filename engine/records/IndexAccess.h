// Index descriptors and the claim a process makes on an index before any work on its
// pages. The claim waits (yielding) while another process holds the index, and copies
// into the process what the page code needs; its end writes back what changed and,
// when an index error was accepted for repair during the claim, queues the index's
// deletion.
//
// Stored descriptor (44 bytes, big-endian): +0 i32 page count, +4 i32 root, +8 i32 free
// list head, +12 key type (5: deleted slot), +13 access state, +14 i32 page address
// table, +18 i32, +22 i32, +26 flags (bits 0 and 1: changed), +27 half capacity d,
// +28 i16 field, +30 i16 table, +32 i16 subtable steps, +34 five i16 subfields.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kIndexDescriptorSize = 44;

enum : uint8_t {
    kIndexStateFree = 0,
    kIndexStateDamaged = 1,
    kIndexStateClaimed = 16,
    kIndexKeyDeleted = 5,
    kIndexDescriptorChanged = 0x02,
};

struct IndexDescriptor {
    int32_t pageCount = 0;
    int32_t root = -1;
    int32_t freeList = -1;
    uint8_t keyType = 0;
    uint8_t state = 0;
    int32_t addressTable = 0;
    int32_t spare1 = 0;
    int32_t spare2 = 0;
    uint8_t flags = 0;
    uint8_t halfCapacity = 0;
    int16_t field = 0;
    int16_t table = 0;
    int16_t steps = 0;
    int16_t path[5] = {};
};

// The descriptors in index-number order (index n at n - 1): the one table of them in
// memory. The data file's index records fill it when the file opens and empty it when
// it closes; the flush writes back every descriptor whose bits 0 and 1 are set.
std::vector<IndexDescriptor>& IndexDescriptors();
IndexDescriptor MakeIndexDescriptor(int16_t table, int16_t field, uint8_t keyType, int16_t alphaLength);
// The 44 stored bytes, big-endian unless `bigEndian` is false (a data file made on a
// little-endian machine keeps its records in that order).
void EncodeIndexDescriptor(const IndexDescriptor& d, uint8_t out[kIndexDescriptorSize], bool bigEndian = true);
// False for fewer than 44 bytes.
bool DecodeIndexDescriptor(const uint8_t* bytes, int32_t size, IndexDescriptor& d, bool bigEndian = true);

bool EnterIndexAccess(int16_t index);
void LeaveIndexAccess();

int16_t FieldIndexNumber(Handle fieldArray, int16_t field);
bool FieldTypeIndexable(Handle fieldArray, int16_t field);
int32_t CountCachedIndexPages(int16_t index, int32_t* pages);
void AdjustIndexPagePriorities(int16_t index, int16_t delta);
