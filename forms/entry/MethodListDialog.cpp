/*
 * Picks from the method table the project methods that can be offered to the current user, and
 * runs one by name. Listing and running share one filter: RunChosenMethod() builds the list afresh
 * and accepts only a name still in it.
 */
#include "forms/entry/MethodListDialog.h"

#include "app/services/DatabaseServices.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// The method table's records: the name (Pascal, 32 bytes), the code resource at +32,
// the flags at +34 (bit 0: hidden, which a trashed method is too), the access group
// at +40.
constexpr int32_t kRecordBytes = 44;
constexpr int32_t kResourceAt = 32;
constexpr int32_t kFlagsAt = 34;
constexpr int32_t kGroupAt = 40;
constexpr int16_t kHiddenFlag = 1;

int16_t WordAt(const char* record, int32_t offset)
{
    // Copied with memcpy because the record may not be aligned for a 16-bit read.
    int16_t value = 0;
    std::memcpy(&value, record + offset, 2);
    return value;
}

// Group 0 means no restriction, so the interpreter is not asked.
bool MayRun(int16_t group) { return group == 0 || gInterpreterServices.UserInGroup(group, nullptr); }

} // namespace

std::vector<std::string> RunnableProjectMethods()
{
    std::vector<std::string> names;
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (!records || !*records || count <= 0)
        return names;
    // Held to the whole records that fit the block: 100 bytes at 44 each allow at most 2.
    count = std::min(count, TbHandleGetSize(records) / kRecordBytes);
    for (int32_t i = 0; i < count; ++i) {
        const char* record = *records + i * kRecordBytes;
        // One length byte leaves 31 characters in the name field; a larger length would run into
        // the resource number.
        const uint8_t length = std::min<uint8_t>(uint8_t(record[0]), 31);
        if (length == 0 || (WordAt(record, kFlagsAt) & kHiddenFlag) != 0 ||
            !gInterpreterServices.MethodHasCode(WordAt(record, kResourceAt)) ||
            !MayRun(WordAt(record, kGroupAt)))
            continue;
        names.emplace_back(record + 1, length);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool StructureHasProjectMethods()
{
    // Nothing is filtered here, so this can be true while RunnableProjectMethods() returns an
    // empty list.
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    return records && *records && count > 0;
}

bool RunChosenMethod(const std::string& name)
{
    const std::vector<std::string> now = RunnableProjectMethods();
    if (name.empty() || std::find(now.begin(), now.end(), name) == now.end())
        return false;
    gDatabaseServices.RunProjectMethod(name);
    return true;
}
