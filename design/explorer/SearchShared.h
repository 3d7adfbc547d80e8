// What the search's files share: the stored layouts they read and small readers.
#pragma once

#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int32_t kGlobalSearchSettingsSize = 22;
inline constexpr ResType kMethodCodeType = "CC7Q"_os;
inline constexpr ResType kMethodTableType = "TP7Q"_os;
inline constexpr ResType kDatabaseMethodsType = "DBPR"_os;
inline constexpr int32_t kMethodRecordBytesStored = 44;
inline constexpr int32_t kMethodCodeNumberAt = 32;
inline constexpr int16_t kDatabaseMethodNamesList = 405;
// The form list entry's form number, method number and access group.
inline constexpr int32_t kEntryFormAt = 32, kEntryMethodAt = 40, kEntryAccessAt = 44;

namespace search {

int16_t Word(const uint8_t* p);
std::string Pascal(const uint8_t* p, size_t limit);
std::string IndexedText(int16_t list, int16_t item);
bool Available(ResType type, int16_t id);
bool Readable(ResType type, int16_t id);
int16_t Tables();
std::string TableName(int16_t table);
Handle TableFields(int16_t table);
// A table's form list: its entries, bounded by the handle's size.
int32_t FormCount(Handle list);
const uint8_t* FormEntry(Handle list, int32_t index);
bool WildcardEqual(const uint8_t* text, size_t textLength, const uint8_t* pattern, size_t patternLength);

} // namespace search
