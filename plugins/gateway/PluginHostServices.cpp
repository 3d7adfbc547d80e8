/*
 * Answers a wide range of plug-in selectors, from handles, texts, pictures and arrays to
 * references, methods and selections, by reading arguments at fixed offsets of a parameter block
 * and writing results and an error into the same block. The registration routine at the end binds
 * selector numbers to these functions; some selectors only adjust the block and dispatch it again
 * under another number. Handles and addresses from a plug-in go through the gateway's argument
 * helpers, and a null from them ends the call. Little state outlives a call: the ids of locked
 * handles, the event filter with its hook, and two service tables.
 */
#include "plugins/gateway/PluginHostServices.h"

#include "framework/core/VEngine.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VText.h"
#include "framework/formats/FormatSettings.h"
#include "framework/graphics/PictRenderer.h"
#include "framework/graphics/VQuickTime.h"
#include "app/ConnectServerDialog.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "app/services/DatabaseServices.h"
#include "engine/database/FolderKinds.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/Relations.h"
#include "engine/records/SelectionQueries.h"
#include "engine/records/SelectionSort.h"
#include "engine/database/NamedSelections.h"
#include "host/NetworkInterfaces.h"
#include "host/Settings.h"
#include "language/code/CodeWords.h"
#include "language/code/CommandTips.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLanguage.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/PluginProcess.h"
#include "plugins/gateway/PluginStructure.h"
#include "plugins/gateway/PluginRecords.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "plugins/services/EditorLibraryServices.h"
#include "plugins/services/EntryModeServices.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int32_t kSymbolCount = 46;

void ServeSymbolText(PluginParamBlock& b)
{
    // Indexes 1 to 46 take a punctuation text and 47 takes the wildcard; 0 or 48 answers -1 and
    // leaves the text as it came. Testing the 32-bit value before the cast keeps a large index
    // from wrapping into a valid 16-bit one.
    const int32_t index = b.GetInt32(kPbArg1);
    uint8_t text[256] = {};
    if (index >= 1 && index <= kSymbolCount) {
        PunctuationText(int16_t(index), text);
    } else if (index == kSymbolCount + 1) {
        // The wildcard, kept beside the symbols.
        text[0] = 1;
        text[1] = WildcardCharacter();
    } else {
        b.SetInt16(kPbError, -1);
        return;
    }
    b.SetPString(kPbText, text, 3);
}

void ServeDefaultCentury(PluginParamBlock& b)
{
    const FormatPreferences& p = CurrentFormatPreferences();
    // A century preference of 0 counts as not set, and the stored pivot is then ignored too: the
    // answer is pivot 30 with century 19. The two numbers are switched together so they never come
    // from different sources.
    const bool set = p.centuryPreference != 0;
    b.SetInt32(kPbArg1, set ? p.centuryPivot : 30);
    b.SetInt32(kPbArg2, set ? p.centuryPreference : 19);
}

void ServeDefaultTable(PluginParamBlock& b) { b.SetInt16(kPbTable, gInterpreterServices.DefaultTable()); }

// ---- handles

// The data ids of the handles locked through 434, retired at their unlock.
std::map<Handle, uint32_t>& LockedIds()
{
    // Shared by the lock, unlock and dispose operations of the handle service. An entry lives from
    // a handle's first lock to its unlock or disposal, so there is at most one id per handle in
    // the map.
    static std::map<Handle, uint32_t> ids;
    return ids;
}

void ForgetLock(Handle h)
{
    // A handle that was never locked through the service has no entry and nothing happens. The id
    // is retired before the erase, because erasing ends the iterator that holds it.
    auto it = LockedIds().find(h);
    if (it == LockedIds().end())
        return;
    GatewayIds().Retire(it->second);
    LockedIds().erase(it);
}

// The operation at 272 chooses the work: 1 makes a handle, 2 disposes it, 3 resizes it, 4 gives
// its size, 5 locks it and gives an id for its address, 6 unlocks it, 7 reads its state and 8 sets
// it. Operation 1 has no handle to resolve yet, so it is finished before the common lookup that
// the others share.
void ServeHandleService(PluginParamBlock& b)
{
    const int32_t operation = b.GetInt32(kPbArg1);
    if (operation == 1) {
        const int32_t size = b.GetInt32(kPbArg2);
        if (size < 0) {
            b.SetInt16(kPbError, kApiErrBadParameter);
            return;
        }
        Handle h = TbHandleNew(size);
        if (h == nullptr) {
            b.SetInt16(kPbError, kApiErrNoMemory);
            return;
        }
        b.SetHandle(kPbHandle, h);
        return;
    }
    if (operation < 2 || operation > 8) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    // Locking a zero handle is answered with address id 0 and no error, so it must be caught
    // before the lookup below, which reports an unknown handle.
    if (operation == 5 && b.Get<uint32_t>(kPbHandle) == 0) {
        b.Set<uint32_t>(kPbArg3, 0);
        return;
    }
    Handle h = ApiHandleArgument(b, kPbHandle); // -109 for an unknown handle
    if (h == nullptr)
        return;
    switch (operation) {
    case 2:
        // The id stands for the block's address, so it has to be retired before the block goes;
        // otherwise the gateway would still resolve it to released memory.
        ForgetLock(h);
        TbHandleDispose(h);
        b.SetHandle(kPbHandle, nullptr);
        break;
    case 3: {
        const int32_t size = b.GetInt32(kPbArg2);
        if (size < 0) {
            b.SetInt16(kPbError, kApiErrBadParameter);
            break;
        }
        TbHandleSetSize(h, size);
        // The size is read back to learn whether the resize worked, as a block that could not grow
        // does not have the size asked for.
        if (TbHandleGetSize(h) != size)
            b.SetInt16(kPbError, kApiErrNoMemory);
        break;
    }
    case 4:
        b.SetInt32(kPbArg2, TbHandleGetSize(h));
        break;
    case 5: {
        // The lock comes before the address is registered, since an unlocked block may move and
        // leave the id with an old address. The map gives 0 for a handle it has not seen, so a
        // second lock of the same handle returns the first id instead of registering another.
        TbHandleLock(h);
        uint32_t& id = LockedIds()[h];
        if (id == 0)
            id = GatewayIds().Register(GatewayIdKind(kSqAddressData), *h);
        b.Set<uint32_t>(kPbArg3, id);
        break;
    }
    case 6:
        // Ids are not counted: the first unlock retires the id, however often the handle was
        // locked through operation 5.
        ForgetLock(h);
        TbHandleUnlock(h);
        break;
    case 7:
        b.SetInt32(kPbArg2, TbHandleGetState(h));
        break;
    case 8:
        TbHandleSetState(h, uint8_t(b.GetInt32(kPbArg2)));
        break;
    default:
        break;
    }
}

// ---- the customisation record

// The byte offset of word `index` as the stored record lays it out (the two longs at
// words 20 to 23 are kept in the host's order, their high half first to a caller).
int32_t CustomWordOffset(int32_t index, bool* highHalf, bool* inLong)
{
    *inLong = index >= 20 && index < 24;
    if (!*inLong)
        return 2 * index;
    *highHalf = (index - 20) % 2 == 0;
    // Words 20 and 21 are the high and low half of the long at byte 40, words 22 and 23 those of
    // the long at byte 44. Word 24 is back on the plain rule at byte 48, so the two layouts meet
    // without a gap.
    return 40 + 4 * ((index - 20) / 2);
}

// Reads or writes one 16-bit word of the preferences record. The word's index travels in the
// block's table cell and its value in the field cell. A bad index, a missing record or a record
// too short for the word ends the call with the block unchanged and no error set.
void ServeCustomSetting(PluginParamBlock& b, bool write)
{
    const int32_t index = b.GetInt16(kPbTable);
    Handle record = PreferencesBlock();
    if (index < 0 || index >= kCustomSettingWords || record == nullptr || *record == nullptr)
        return;
    bool high = false, inLong = false;
    const int32_t at = CustomWordOffset(index, &high, &inLong);
    // The record may be shorter than the full number of words, so the end of this word, or of the
    // whole long it belongs to, is checked against the actual size.
    if (TbHandleGetSize(record) < at + (inLong ? 4 : 2))
        return;
    uint8_t* p = reinterpret_cast<uint8_t*>(*record) + at;
    if (!inLong) {
        int16_t word = 0;
        if (write) {
            word = b.GetInt16(kPbField);
            std::memcpy(p, &word, 2);
        } else {
            std::memcpy(&word, p, 2);
            b.SetInt16(kPbField, word);
        }
        return;
    }
    uint32_t value = 0;
    std::memcpy(&value, p, 4);
    if (write) {
        // The cast to unsigned matters: a word of -1 would otherwise widen to all ones and
        // overwrite the other half of the long as well.
        const uint32_t word = uint16_t(b.GetInt16(kPbField));
        // Only the addressed half changes. With 0x00010002 stored, writing 5 to the low half gives
        // 0x00010005 and writing it to the high half gives 0x00050002.
        value = high ? (value & 0x0000FFFFu) | word << 16 : (value & 0xFFFF0000u) | word;
        std::memcpy(p, &value, 4);
    } else {
        b.SetInt16(kPbField, int16_t(high ? value >> 16 : value & 0xFFFF));
    }
}

// ---- the registered owner

void CopyOut(void* buffer, const std::string& text)
{
    // At most 255 bytes and a closing zero are written, so the receiving buffer needs room for 256
    // bytes. The length of that buffer is not checked here.
    const size_t n = std::min<size_t>(text.size(), 255);
    std::memcpy(buffer, text.data(), n);
    static_cast<char*>(buffer)[n] = 0;
}

void ServeRegisteredOwner(PluginParamBlock& b)
{
    // Both addresses are resolved before either buffer is written, so a bad second address leaves
    // the first buffer untouched. The second is not looked up after the first has failed, which
    // keeps the first error in the block.
    void* owner = ApiAddressArgument(b, kPbArg1, kSqAddressData);
    void* organisation = owner ? ApiAddressArgument(b, kPbArg2, kSqAddressData) : nullptr;
    if (owner == nullptr || organisation == nullptr)
        return;
    std::string ownerText, organisationText;
    SettingsStore store(SettingsStore::UserFilePath());
    // A setting that cannot be read becomes an empty text, not an error, so the plug-in always
    // finds two terminated strings once its addresses are good.
    if (store.GetString(kRegisteredOwnerKey, "RegisteredOwner", ownerText) != SettingsStatus::Ok)
        ownerText.clear();
    if (store.GetString(kRegisteredOwnerKey, "RegisteredOrganization", organisationText) != SettingsStatus::Ok)
        organisationText.clear();
    CopyOut(owner, ownerText);
    CopyOut(organisation, organisationText);
}

// ---- variables

bool ScalarType(uint8_t type)
{
    // The list is the whole set of types a plug-in may declare by name. Any other type, arrays
    // included, makes the caller answer with a bad-parameter error.
    switch (type) {
    case kLvAlpha:
    case kLvReal:
    case kLvText:
    case kLvDate:
    case kLvBoolean:
    case kLvInteger:
    case kLvLong:
    case kLvTime:
        return true;
    default:
        return false;
    }
}

void ServeDeclareVariable(PluginParamBlock& b)
{
    uint8_t name[256] = {};
    const uint8_t* text = b.bytes + kPbText;
    std::memcpy(name, text, size_t(std::min<int>(text[0], 255) + 1));
    uint8_t scope = kScopeProcess;
    int prefix = 0;
    if (name[0] >= 1 && name[1] == kMacLozenge)
        prefix = 1;
    else if (name[0] >= 2 && name[1] == '<' && name[2] == '>')
        prefix = 2;
    // The lozenge is one byte and the two angle brackets are two; both mark an interprocess
    // variable and are removed, because the scope is passed separately from the name. A name of 7
    // characters, <>Total, becomes Total with length 5.
    if (prefix > 0) {
        scope = kScopeInterprocess;
        std::memmove(name + 1, name + 1 + prefix, size_t(name[0] - prefix));
        name[0] = uint8_t(name[0] - prefix);
    }
    const uint8_t type = uint8_t(b.GetInt32(kPbArg1));
    // The length is tested after the prefix is gone, so a marked name may still have the full 31
    // characters, and a prefix with nothing behind it is refused.
    if (name[0] == 0 || name[0] > 31 || !ScalarType(type)) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    // (A shallow look: the value stays the variable's.)
    LanguageValueRecord existing {};
    // A variable that already exists keeps its value and its type, even if another type was asked
    // for, and the call succeeds.
    if (GetVariable(scope, name, existing, 0))
        return;
    LanguageValueRecord empty {};
    // The type is the record's first byte; with the rest zero, the record is an empty value of
    // that type.
    reinterpret_cast<uint8_t*>(&empty)[0] = type;
    if (!SetVariable(scope, empty, name, 0))
        b.SetInt16(kPbError, kApiErrNoMemory);
}

// ---- value records

// The 260-byte value record whose data id is at `offset`.
LanguageValueRecord* ValueRecordAt(PluginParamBlock& b, int32_t offset)
{
    void* p = ApiAddressArgument(b, offset, kSqAddressData);
    if (p == nullptr)
        return nullptr;
    // A fixed block of the host's must hold a whole record; a plug-in's own memory is
    // taken at its word.
    const int32_t size = TbPtrGetSize(static_cast<Ptr>(p));
    if (size > 0 && size < int32_t(sizeof(LanguageValueRecord))) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return nullptr;
    }
    return static_cast<LanguageValueRecord*>(p);
}

void ServeClearValue(PluginParamBlock& b)
{
    // ValueRecordAt has already set the error when it answers null, so there is nothing more to
    // report here. The record itself stays in the plug-in's memory; what is cleared is its value.
    if (LanguageValueRecord* v = ValueRecordAt(b, kPbArg1))
        ClearValue(*v);
}

void ServeDeclareArray(PluginParamBlock& b)
{
    LanguageValueRecord* v = ValueRecordAt(b, kPbArg1);
    if (v == nullptr)
        return;
    // A size of 0 is accepted and declares an empty array. The record at 272 is changed in place,
    // with the type taken from 276, the size from 280 and a further number from 284.
    const int32_t size = b.GetInt32(kPbArg3);
    if (size < 0) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    if (!DeclareArray(*v, uint8_t(b.GetInt32(kPbArg2)), size, true, int16_t(b.GetInt32(kPbArg4)), false))
        b.SetInt16(kPbError, kApiErrNoMemory);
}

// ---- sorting arrays in step

constexpr int32_t kSortEntries = 404;
// An entry holds a 16-bit kind at 0, the sort direction byte at 4 and, from 6 on, either a Pascal
// name or a 32-bit handle, depending on the kind.
constexpr int32_t kSortEntryBytes = 50;

// The two lists run in parallel: a reference and its fetched value are always added together, so
// one index serves both. The destructor gives the fetched values back on every way out of the
// sort, including the error returns. Arrays passed as plain handles are not listed here, because
// they were never fetched.
struct SortRequestArrays {
    std::vector<VariableRef> refs;
    std::vector<LanguageValueRecord> values; // shared with the variables: sorted in place
    ~SortRequestArrays()
    {
        for (size_t i = 0; i < values.size(); ++i)
            ReleaseFetchedValue(refs[i], values[i]);
    }
};

void ServeSortArrays(PluginParamBlock& b)
{
    const int32_t count = b.GetInt16(kPbCriteriaCount);
    // The entries must end inside the block: three of them reach from 404 to 404 + 3 * 50 = 554.
    // Without this test a large count would read past the block's end.
    if (count <= 0 || kSortEntries + count * kSortEntryBytes > kPluginParamBlockSize) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    SortRequestArrays arrays;
    SortList list;
    // Empty handles of long values ask for the new order: they are numbered 1 to n
    // once the named arrays tell n, and sorted along.
    std::vector<size_t> orders;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = b.bytes + kSortEntries + i * kSortEntryBytes;
        int16_t kind = 0;
        std::memcpy(&kind, entry, 2);
        LanguageValueRecord array {};
        if (kind == -1) {
            // A handle of long values, element 0 first as an array keeps them.
            uint32_t raw = 0;
            std::memcpy(&raw, entry + 6, 4);
            Handle h = TbHandleFrom32(raw);
            // A handle of size 0 is valid here and asks for the new order; any other must at least
            // hold the 4 bytes of element 0.
            if (raw == 0 || !TbHandleIsValid(h) || (TbHandleGetSize(h) != 0 && TbHandleGetSize(h) < 4)) {
                b.SetInt16(kPbError, kApiErrBadHandle);
                return;
            }
            if (TbHandleGetSize(h) == 0)
                orders.push_back(list.arrays.size());
            array.type = kLvLongArray;
            // Element 0 is stored but not counted: 24 bytes are 6 longs and so 5 elements. For an
            // empty handle the sum gives -1, which is raised to 0 until the real count is known.
            array.Set<int32_t>(kLvArrayCount, std::max<int32_t>(TbHandleGetSize(h) / 4 - 1, 0));
            array.Set<uint32_t>(6, raw);
            list.arrays.push_back(array);
        } else {
            uint8_t name[32] = {};
            // The length is limited for the copy and again in the stored name, since the copied
            // length byte itself can still say more than 31.
            std::memcpy(name, entry + 6, size_t(std::min<int>(entry[6], 31) + 1));
            name[0] = uint8_t(std::min<int>(name[0], 31));
            const VariableRef ref = MakeVariableRef(name, -1, uint8_t(kind), 0);
            GetVariableRefValue(ref, array);
            // Sorting in step needs plain rows, so a scalar or a two-dimensional array is refused.
            // The value is released by hand because it has not yet been handed to the structure
            // that would do it.
            if (!IsArrayType(array.type) || array.type == kLvTwoDArray) {
                ReleaseFetchedValue(ref, array);
                b.SetInt16(kPbError, 52);
                return;
            }
            arrays.refs.push_back(ref);
            arrays.values.push_back(array);
            list.arrays.push_back(array);
        }
        // A direction byte of 0 makes the array follow the others without being a key. Otherwise a
        // criterion is added for the array just appended, with 5 stored as 0 and any other value
        // as 1; the order of the entries is thus the order of the keys.
        if (entry[4] != 0)
            list.criteria.push_back(ArraySortCriterion { int16_t(list.arrays.size() - 1), int16_t(entry[4] == 5 ? 0 : 1) });
    }
    // Looks for the first array that is not an empty order handle, since its count decides how
    // many numbers the order handles get. When there is none, nothing tells the length and the
    // request is refused.
    size_t named = 0;
    while (named < list.arrays.size() && std::find(orders.begin(), orders.end(), named) != orders.end())
        ++named;
    if (named == list.arrays.size()) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    list.elementCount = list.arrays[named].ArrayCount();
    for (size_t i : orders) {
        Handle h = TbHandleFrom32(list.arrays[i].Get<uint32_t>(6));
        // Element 0 takes space too: for 3 elements the handle becomes 16 bytes holding 0, 1, 2,
        // 3. After the sort, element k tells the position its row had before.
        TbHandleSetSize(h, (list.elementCount + 1) * 4);
        if (TbHandleGetSize(h) != (list.elementCount + 1) * 4) {
            b.SetInt16(kPbError, kApiErrNoMemory);
            return;
        }
        for (int32_t n = 0; n <= list.elementCount; ++n)
            std::memcpy(*h + 4 * n, &n, 4);
        list.arrays[i].Set<int32_t>(kLvArrayCount, list.elementCount);
    }
    // Every array must have the same number of elements, because rows are moved across all of them
    // together, and at least one must be a key. This runs after the order handles were filled, so
    // they pass with their new count.
    for (const LanguageValue& a : list.arrays)
        if (a.ArrayCount() != list.elementCount || list.criteria.empty()) {
            b.SetInt16(kPbError, kApiErrBadParameter);
            return;
        }
    if (SortArrays(list) != 0)
        b.SetInt16(kPbError, kApiErrNoMemory);
}

// ---- field statistics

// Commands 1 to 4 (sum, average, maximum, minimum of the field over the selection) run
// through the dispatcher as a method would run them.
void ServeFieldStatistic(PluginParamBlock& b)
{
    const int32_t kind = b.GetInt32(kPbArg1);
    // The result is zeroed first, so a kind outside 1 to 4 answers 0 without an error.
    b.Set<double>(kPbReal, 0);
    if (kind < 1 || kind > 4)
        return;
    LanguageValueRecord field {};
    // The operand names the field instead of carrying a value: the field's number lies at 2 and
    // the table's at 4.
    field.type = kOperandField;
    field.Set<int16_t>(2, b.GetInt16(kPbField));
    field.Set<int16_t>(4, b.GetInt16(kPbTable));
    LanguageValue* params[1] = { &field };
    LanguageValueRecord result {};
    result.type = kLvReal;
    CommandRegisters& r = Registers();
    // The command runs on the process's own registers, possibly in the middle of another command.
    // The number and the result pointer are saved and put back, as the pointer would otherwise go
    // on naming a local variable of this function.
    const CommandRegisters saved = r;
    r.currentCommandNumber = int16_t(-kind); // no yield after it
    r.commandResult = &result;
    CommandDispatcher(params, 1);
    const int16_t error = r.pendingLanguageError;
    r.currentCommandNumber = saved.currentCommandNumber;
    r.commandResult = saved.commandResult;
    double value = 0;
    // The result is preset as a real, but the command may store another numeric type, so integers,
    // longs and times are widened to a double. Any other type leaves the value at 0.
    switch (result.type) {
    case kLvReal:
        value = result.Real();
        break;
    case kLvInteger:
        value = result.Get<int16_t>(2);
        break;
    case kLvLong:
    case kLvTime:
        value = result.Long();
        break;
    default:
        break;
    }
    b.Set<double>(kPbReal, value);
    // An error that was already pending before the call is not this command's, so the block
    // reports one only when none was there at the start.
    if (error != 0 && saved.pendingLanguageError == 0)
        b.SetInt16(kPbError, error);
}

// ---- names, paths, the user

void ServeCommandNumber(PluginParamBlock& b)
{
    uint8_t name[256] = {};
    std::memcpy(name, b.bytes + kPbText, size_t(b.bytes[kPbText]) + 1);
    // An empty name answers 0 without a search.
    b.SetInt32(kPbArg1, name[0] == 0 ? 0 : FindCommandByName(name));
}

void ServeCommandName(PluginParamBlock& b)
{
    uint8_t name[256] = {};
    const int16_t number = b.GetInt16(kPbWord);
    // Number 0 skips the lookup, which leaves the zeroed buffer to be stored as an empty name.
    if (number != 0)
        CommandName(number, name);
    // The capacity is the distance from this text to the value-length cell less 2, so a long
    // command name cannot run into that cell.
    b.SetPString(kPbText2, name, kPbValueLength - kPbText2 - 2);
}

// A native path (UTF-8) as a length-prefixed text of the Mac set at `offset`; a path
// that does not fit whole is refused (-1, empty) rather than cut.
void SetPathText(PluginParamBlock& b, int32_t offset, int32_t capacity, const std::string& path)
{
    VText text;
    text.FromCString(path.c_str(), kCharSetUtf8);
    uint8_t out[256] = {};
    if (text.GetLength() > capacity) {
        // The buffer is still all zero here, so this stores an empty text.
        b.SetPString(offset, out, capacity);
        b.SetInt16(kPbError, -1);
        return;
    }
    text.ToPString(out, 255, kCharSetMac);
    b.SetPString(offset, out, capacity);
}

void ServeStructurePath(PluginParamBlock& b)
{
    // When no service supplies the structure's path, an empty text is stored and no error is set.
    SetPathText(b, kPbText, 247, gDatabaseServices.OpenStructurePath ? gDatabaseServices.OpenStructurePath() : "");
}

void ServeProgramPath(PluginParamBlock& b)
{
    char path[4096] = {};
    // readlink adds no closing zero, so the text is built from the returned count. A failure gives
    // -1 and with it an empty path.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    SetPathText(b, kPbText, 247, n > 0 ? std::string(path, size_t(n)) : std::string());
}

// The settings folder with its separator at the end; empty while it is missing (it is
// not made here).
void ServeSpecialFolderPath(PluginParamBlock& b)
{
    const std::string folder = GetSpecialFolder(kFolderUserSettings, false);
    // The separator is added only to a real folder; an empty text with a slash behind it would
    // name the root.
    SetPathText(b, kPbText, 247, folder.empty() ? folder : folder + "/");
}

// 551: the folder of the kind at 272 (made when missing with 276 set) as its path at
// 10; -1 for a kind without a folder or a path that does not fit. No folder object
// crosses to a plug-in: 266 stays 0.
void ServeSpecialFolder(PluginParamBlock& b)
{
    b.Set<uint32_t>(kPbHandle, 0);
    const int32_t kind = b.GetInt32(kPbArg1);
    // The kind is checked against the 16-bit range before it is narrowed, because 65537, for
    // example, would otherwise be taken as kind 1.
    const std::string folder =
        kind >= INT16_MIN && kind <= INT16_MAX ? GetSpecialFolder(int16_t(kind), b.GetByte(kPbArg2) != 0) : std::string();
    if (folder.empty()) {
        b.bytes[kPbText] = 0;
        b.SetInt16(kPbError, kApiErrNotServed);
        return;
    }
    SetPathText(b, kPbText, 247, folder);
}

// 552: the connect-to-server dialog, again until a chosen server answers or the user
// cancels. 10 the server's name, zero-terminated; 266 a new 256-byte handle holding its
// address, zero-terminated, which the plug-in disposes (a pointer the C allocator made
// could not cross in a 32-bit cell); -1 at 266 and an empty name when none was chosen.
void ServeChooseServer(PluginParamBlock& b)
{
    // The answers for no choice are stored before the dialog opens, so a cancelled dialog needs no
    // further work.
    b.bytes[kPbText] = 0;
    b.SetInt32(kPbHandle, -1);
    int16_t protocol = 0;
    std::string name, address;
    if (!ChooseAndConnectServer(false, protocol, name, address))
        return;
    Handle copy = TbHandleNewZeroed(256);
    if (copy == nullptr) {
        b.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    // The handle was made zeroed and at most 255 of its 256 bytes are filled, so a zero always
    // follows the address.
    std::memcpy(*copy, address.data(), std::min<size_t>(address.size(), 255));
    // The name has to end before the handle cell that follows it: 266 - 10 - 1 leaves 255 bytes
    // and room for the zero. The handle is stored after the name for the same cell's sake.
    const size_t n = std::min<size_t>(name.size(), kPbHandle - kPbText - 1);
    std::memcpy(b.bytes + kPbText, name.data(), n);
    b.bytes[kPbText + n] = 0;
    b.SetHandle(kPbHandle, copy);
}

void ServeCurrentUser(PluginParamBlock& b)
{
    VSecurityManager* m = TheSecurityManager();
    // Without a security manager the answer is user 0.
    b.SetInt32(kPbArg1, m != nullptr ? m->CurrentUserNumber() : 0);
}

// ---- methods

void ServeMethodName(PluginParamBlock& b)
{
    uint8_t name[256] = {};
    const int32_t number = b.GetInt16(kPbWord);
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    constexpr int32_t kRecord = 44; // the method records: the name (Pascal, 32 bytes) first
    // The count alone is not relied on; the handle must really reach to the end of the record.
    // Method 3 starts at 2 * 44 = 88 and needs 132 bytes. A number that fails the test gives an
    // empty name and no error.
    if (records != nullptr && number >= 1 && number <= count && TbHandleGetSize(records) >= number * kRecord) {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(*records) + (number - 1) * kRecord;
        std::memcpy(name, r, size_t(std::min<int>(r[0], 31)) + 1);
        name[0] = uint8_t(std::min<int>(name[0], 31));
    }
    b.SetPString(kPbText2, name, 31);
}

// ---- text conversions

std::vector<uint8_t> ToMac(const uint8_t* ansi, int32_t n)
{
    // The conversion gives one byte for each byte, so the output has the input's length; a count
    // of 0 or less gives an empty result.
    std::vector<uint8_t> out(size_t(n > 0 ? n : 0));
    if (n > 0)
        AnsiToMacBytes(ansi, out.data(), out.data() + n, n);
    return out;
}

std::vector<uint8_t> ToAnsi(const uint8_t* mac, int32_t n)
{
    std::vector<uint8_t> out(size_t(n > 0 ? n : 0));
    if (n > 0)
        MacToAnsiBytes(mac, out.data(), out.data() + n, n);
    return out;
}

// Resizes the handle to the new content and copies it in, and answers false if the size could not
// be reached. The bytes must not lie inside the handle itself, because resizing may move or cut
// its block; the block is therefore addressed again only after the resize.
bool ReplaceContents(Handle h, const void* bytes, int32_t n)
{
    TbHandleSetSize(h, n);
    if (TbHandleGetSize(h) != n)
        return false;
    if (n > 0)
        std::memcpy(*h, bytes, size_t(n));
    return true;
}

// A handle of UTF-16 units to Mac bytes, or back, in place.
bool ConvertHandleInPlace(Handle h, bool toMac)
{
    if (gIntlMgr == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(h);
    if (toMac) {
        // Two bytes make one unit, so an odd last byte is dropped.
        const int32_t units = size / 2;
        std::vector<char16_t> in(static_cast<size_t>(units));
        // The units are copied out first, because the result goes back into the same handle, which
        // is resized for it.
        std::memcpy(in.data(), *h, size_t(units) * 2);
        std::vector<uint8_t> out(size_t(units) * 4 + 1);
        const char16_t* from = in.data();
        uint8_t* to = out.data();
        gIntlMgr->UniToMacN(from, to, out.data() + out.size(), units);
        // The converter moves its output pointer past what it wrote, so the distance from the
        // start is the number of bytes to keep. The buffer allows four bytes per unit and is
        // larger than most results.
        return ReplaceContents(h, out.data(), int32_t(to - out.data()));
    }
    std::vector<uint8_t> in(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + size);
    std::vector<char16_t> out(size_t(size) + 1);
    const uint8_t* from = in.data();
    char16_t* to = out.data();
    gIntlMgr->MacToUni(from, to, out.data() + out.size(), size);
    // The distance is counted in 16-bit units here and doubled to give the handle's size in bytes.
    return ReplaceContents(h, out.data(), int32_t(to - out.data()) * 2);
}

bool ConvertHandleForm(PluginParamBlock& b)
{
    // Conversions 0 and 1 change a handle in place, to Mac bytes or to UTF-16. Conversion 2 gives
    // the handle's text in the ANSI set, 3 makes a new handle of Mac text from an ANSI buffer, and
    // 4 and 5 copy between handle and buffer without converting. The caller turns a false answer
    // into -1.
    const int32_t conversion = b.GetInt32(kPbArg1);
    switch (conversion) {
    case 0:
    case 1: {
        Handle h = ApiHandleArgument(b, kPbHandle);
        return h != nullptr && ConvertHandleInPlace(h, conversion == 0);
    }
    case 2: {
        Handle h = ApiHandleArgument(b, kPbHandle);
        if (h == nullptr)
            return false;
        const std::vector<uint8_t> ansi = ToAnsi(reinterpret_cast<uint8_t*>(*h), TbHandleGetSize(h));
        // Into the caller's buffer when it gives one; it must hold the whole text.
        if (b.Get<uint32_t>(kPbArg3) != 0) {
            void* buffer = ApiAddressArgument(b, kPbArg3, kSqAddressData);
            if (buffer == nullptr)
                return false;
            // A size above 0 is a known block and must hold the whole text; for a size of 0 or
            // less the block's length is unknown and the copy goes ahead.
            const int32_t room = TbPtrGetSize(static_cast<Ptr>(buffer));
            if (room > 0 && room < int32_t(ansi.size()))
                return false;
            std::memcpy(buffer, ansi.data(), ansi.size());
        }
        // The length is stored even when no buffer was given, so a plug-in can ask for it with 0
        // at 280 and call again with enough room.
        b.SetInt32(kPbArg4, int32_t(ansi.size()));
        return true;
    }
    case 3:
    case 5: {
        const int32_t length = b.GetInt32(kPbArg4);
        // A length of 0 needs no source address and makes an empty handle; a negative length or an
        // unknown address fails.
        const void* source = length > 0 ? ApiAddressArgument(b, kPbArg3, kSqAddressData) : nullptr;
        if (length < 0 || (length > 0 && source == nullptr))
            return false;
        std::vector<uint8_t> bytes;
        if (conversion == 3)
            bytes = ToMac(static_cast<const uint8_t*>(source), std::min(length, kConvertTextMaxBytes));
        else if (length > 0)
            bytes.assign(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + length);
        Handle h = TbHandleNew(int32_t(bytes.size()));
        if (h == nullptr)
            return false;
        if (!bytes.empty())
            std::memcpy(*h, bytes.data(), bytes.size());
        b.SetHandle(kPbHandle, h);
        return true;
    }
    case 4: {
        Handle h = ApiHandleArgument(b, kPbHandle);
        void* buffer = h ? ApiAddressArgument(b, kPbArg3, kSqAddressData) : nullptr;
        if (buffer == nullptr)
            return false;
        // The handle's size is read once and used for the room test, the copy and the answer at
        // 284, so the three agree.
        const int32_t size = TbHandleGetSize(h);
        const int32_t room = TbPtrGetSize(static_cast<Ptr>(buffer));
        if (room > 0 && room < size)
            return false;
        std::memcpy(buffer, *h, size_t(size));
        b.SetInt32(kPbArg4, size);
        return true;
    }
    default:
        return false;
    }
}

// Byte texts between the Mac and ANSI sets, or copied, length-prefixed or zero-
// terminated on either side as the form says.
bool ConvertStringForm(PluginParamBlock& b, int32_t form)
{
    const int32_t conversion = b.GetInt32(kPbArg1);
    if (conversion < 2 || conversion > 4)
        return false;
    const auto* source = static_cast<const uint8_t*>(ApiAddressArgument(b, kPbArg3, kSqAddressData));
    auto* destination = source ? static_cast<uint8_t*>(ApiAddressArgument(b, kPbArg4, kSqAddressData)) : nullptr;
    if (source == nullptr || destination == nullptr)
        return false;
    // Form 1 has a length byte on both sides, form 2 only on the input, form 3 only on the output,
    // and form 4 ends both texts with a zero.
    const bool prefixedIn = form == 1 || form == 2;
    const bool prefixedOut = form == 1 || form == 3;
    int32_t n = 0;
    const uint8_t* chars = source;
    if (prefixedIn) {
        n = source[0];
        chars = source + 1;
    } else {
        // The scan stops at 255 characters even without a zero, so the result always fits the
        // single length byte of a prefixed output.
        while (n < 255 && source[n] != 0)
            ++n;
    }
    // The result is built apart from both buffers before anything is written, so source and
    // destination may be the same memory. Conversion 4 copies the characters unchanged.
    std::vector<uint8_t> out = conversion == 2 ? ToAnsi(chars, n)
                             : conversion == 3 ? ToMac(chars, n)
                                               : std::vector<uint8_t>(chars, chars + n);
    if (prefixedOut) {
        destination[0] = uint8_t(out.size());
        std::memcpy(destination + 1, out.data(), out.size());
    } else {
        std::memcpy(destination, out.data(), out.size());
        destination[out.size()] = 0;
    }
    return true;
}

void ServeConvertText(PluginParamBlock& b)
{
    const int32_t form = b.GetInt32(kPbArg2);
    bool ok = false;
    if (form == 0)
        ok = ConvertHandleForm(b);
    else if (form >= 1 && form <= 4)
        ok = ConvertStringForm(b, form);
    // This overwrites whatever error the argument helpers left, so the selector answers either 0
    // or -1. An unknown form also ends here with -1.
    b.SetInt16(kPbError, ok ? 0 : -1);
}

// ---- samples and pictures

void ServeWizardSamples(PluginParamBlock& b)
{
    b.SetHandle(kPbHandle, nullptr);
    b.SetInt32(kPbArg1, 0);
    std::vector<std::string> names;
    std::string name;
    // The numbers are asked for from 1 upward, and the first one without a name ends the list.
    for (int32_t n = 1; n <= 32767 && TheEditorLibraryServices().WizardSampleName(n, name); ++n)
        names.push_back(name);
    // A 16-bit element size, a zero byte, then a 32-byte Pascal name per sample from 34.
    Handle h = TbHandleNewZeroed(int32_t(34 + 32 * names.size()));
    if (h == nullptr) {
        b.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(*h);
    const int16_t elementSize = 32;
    std::memcpy(bytes, &elementSize, 2);
    // Bytes 2 to 33 stay zero as the slot of element 0, so the first sample starts at 34 and the
    // second at 66; two samples make a handle of 98 bytes. Names are cut to 31 bytes to leave room
    // for the length byte.
    for (size_t i = 0; i < names.size(); ++i) {
        uint8_t* at = bytes + 34 + 32 * i;
        const size_t n = std::min<size_t>(names[i].size(), 31);
        at[0] = uint8_t(n);
        std::memcpy(at + 1, names[i].data(), n);
    }
    b.SetHandle(kPbHandle, h);
    b.SetInt32(kPbArg1, int32_t(names.size()));
}

void ServeEditPicture(PluginParamBlock& b)
{
    b.Set<uint32_t>(kPbArg1, 0);
    // The kind at 284: a 'PICT' handle (0 from callers that never set it); the kinds
    // of objects that cannot cross to a plug-in open the editor without a picture.
    const OSType kind = OSType(b.Get<uint32_t>(kPbArg4));
    Handle picture = nullptr;
    if (kind == 0 || kind == "PICT"_os) {
        picture = ApiHandleArgument(b, kPbHandle);
        if (picture == nullptr)
            return;
    }
    const uint8_t* text = b.bytes + kPbText;
    const std::string name(reinterpret_cast<const char*>(text + 1), text[0]);
    Handle edited = TheEditorLibraryServices().PictureEditorDialog(picture, name);
    // A null from the editor is reported as -1, and the cell at 272 keeps the 0 stored at the
    // start.
    if (edited == nullptr) {
        b.SetInt16(kPbError, -1);
        return;
    }
    b.SetHandle(kPbArg1, edited);
}

// 254: the picture in another form, a new handle at 272.
void ServeConvertPicture(PluginParamBlock& b)
{
    b.Set<uint32_t>(kPbArg1, 0);
    Handle picture = ApiHandleArgument(b, kPbHandle);
    if (picture == nullptr)
        return;
    const OSType kind = OSType(b.Get<uint32_t>(kPbArg2));
    Handle converted = nullptr;
    // The kind at 276 decides: QTIM exports the picture in the format named at 280, EMF and WMF
    // are not served, and any other kind gets a plain copy.
    if (kind == "QTIM"_os) {
        converted = ExportPicture(picture, OSType(b.Get<uint32_t>(kPbArg3)));
    } else if (kind != "EMF "_os && kind != "WMF "_os) {
        // The duplicate call replaces the handle it is given by the copy, so it works on a second
        // variable and the caller's picture stays as it is.
        converted = picture;
        if (TbHandleDuplicate(&converted) != noErr)
            converted = nullptr;
    }
    if (converted == nullptr) {
        b.SetInt16(kPbError, kApiErrNotServed);
        return;
    }
    b.SetHandle(kPbArg1, converted);
}

// 562: the picture walked into a one-pixel port, as drawing walks it.
void ServeCheckPicture(PluginParamBlock& b)
{
    Handle picture = ApiHandleArgument(b, kPbHandle);
    if (picture == nullptr)
        return;
    // The current port is remembered because the one opened below is a local variable; it must not
    // stay current after this function returns.
    TbPort* caller = TbPortCurrent();
    TbPort port;
    if (TbPortOpenSized(&port, 1, 1) != noErr) {
        b.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    TbPortSetCurrent(&port);
    const PictRenderResult result =
        PictRender(reinterpret_cast<const uint8_t*>(*picture), TbHandleGetSize(picture), TbRect { 0, 0, 1, 1 });
    TbPortClose(&port);
    TbPortSetCurrent(caller);
    // The result of the drawing itself is the answer. It passes through an unsigned byte, so it
    // arrives as a number from 0 to 255.
    b.SetInt16(kPbError, int16_t(uint8_t(result)));
}

// ---- 436: a plug-in's filter of the event loop, after the host's own

uint32_t gEventFilter = 0;
// The plug-in that installed the filter, kept because the call must later run under its slot,
// whichever process the event loop is serving.
int16_t gEventFilterPlugin = 0;
// The filter runs in the program's loop, outside every process.
bool gInEventFilter = false;
// Tells whether the scheduler's hook has been taken, apart from whether a filter is set: the hook
// stays in place when a plug-in sets filter 0.
bool gEventFilterHooked = false;
bool (*gHostEventFilter)(TbEventRecord&) = nullptr;

bool FilterThroughPlugin(TbEventRecord& event)
{
    // The host's own filter comes first, and an event it consumes never reaches the plug-in.
    if (gHostEventFilter && gHostEventFilter(event))
        return true;
    auto routine =
        reinterpret_cast<SqEventFilter>(GatewayIds().Lookup(GatewayIdKind(kSqAddressRoutine), gEventFilter));
    if (gEventFilter == 0 || routine == nullptr)
        return false;
    static_assert(sizeof(SqAreaEvent) == sizeof(TbEventRecord), "one layout");
    SqAreaEvent given;
    std::memcpy(&given, &event, sizeof given);
    int32_t consumed = 0;
    // Raised only around the plug-in's routine, so that services called from inside it can tell
    // and refuse what needs a process.
    gInEventFilter = true;
    RunAsPluginCall(gEventFilterPlugin, [&](bool) { consumed = routine(&given); });
    gInEventFilter = false;
    // The event is copied back even when it was not consumed, so changes the filter made to it are
    // seen by the rest of the loop.
    std::memcpy(&event, &given, sizeof given);
    return consumed != 0;
}

void ServeSwapEventFilter(PluginParamBlock& b)
{
    const uint32_t id = b.Get<uint32_t>(kPbHandle);
    // An id other than 0 must name a registered routine before it is installed; 0 is accepted as
    // it is and switches the filter off.
    if (id != 0 && ApiAddressArgument(b, kPbHandle, kSqAddressRoutine) == nullptr)
        return;
    const uint32_t previous = gEventFilter;
    gEventFilter = id;
    gEventFilterPlugin = ProcessPluginSlot();
    SchedulerHooks& hooks = TheSchedulerHooks();
    // The hook is taken once, and later swaps only change the id. Taking it again would save this
    // code's own filter as the host's, and the filter would then call itself without end.
    if (!gEventFilterHooked) {
        gHostEventFilter = hooks.filterEvent;
        hooks.filterEvent = FilterThroughPlugin;
        gEventFilterHooked = true;
    }
    // The former id goes back to the caller, which can restore that filter with another swap.
    b.Set<uint32_t>(kPbHandle, previous);
}

// ---- plug-ins, methods, the user, named selections, addresses

// A plug-in is enabled while its registry entry may be called (its access group
// lets the current user in).
void ServeIsPluginEnabled(PluginParamBlock& b)
{
    const int16_t number = b.GetInt16(kPbTable);
    bool enabled = false;
    // The plug-in is found by its id, while the switch per process is asked for by its number.
    // Number 0 matches nothing, and an unknown plug-in is answered as not enabled.
    for (const LoadedPlugin& p : LoadedPlugins())
        if (number != 0 && p.id == number)
            enabled = p.active && !PluginOffInProcess(p.number);
    b.bytes[kPbFlag1] = enabled ? 1 : 0;
}

// The 32-byte names and the 16-bit numbers of the methods with compiled code; only
// compiled databases have any.
void ServeListAvailableMethods(PluginParamBlock& b)
{
    b.SetHandle(kPbHandle, nullptr);
    b.SetHandle(kPbArg1, nullptr);
    b.SetInt32(kPbArg2, 0);
    std::vector<std::pair<int16_t, std::vector<uint8_t>>> methods;
    if (RunningCompiledCode()) {
        int32_t count = 0;
        Handle records = gInterpreterServices.MethodRecords(&count);
        constexpr int32_t kRecord = 44;
        // The loop ends at the record count or where the handle does, whichever comes first, so a
        // count larger than the stored records reads nothing beyond them.
        for (int32_t n = 1; records != nullptr && n <= count && TbHandleGetSize(records) >= n * kRecord; ++n) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(*records) + (n - 1) * kRecord;
            int16_t resource = 0;
            std::memcpy(&resource, r + 32, 2);
            // The code is looked up under the resource number from +32 of the record, but the
            // number listed is the record's position in the table.
            if (gInterpreterServices.MethodHasCode(resource))
                methods.emplace_back(int16_t(n), std::vector<uint8_t>(r, r + 32));
        }
    }
    Handle names = TbHandleNewZeroed(int32_t(34 + 32 * methods.size()));
    Handle numbers = names ? TbHandleNewZeroed(int32_t(2 + 2 * methods.size())) : nullptr;
    // Both handles are made before either is handed over. The second is not tried when the first
    // failed, so this one test covers both, and a lone names handle is disposed.
    if (numbers == nullptr) {
        if (names)
            TbHandleDispose(names);
        b.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    auto* at = reinterpret_cast<uint8_t*>(*names);
    const int16_t elementSize = 32;
    std::memcpy(at, &elementSize, 2);
    // Slot 0 is left zero in both handles, so the first method's name is at 34 and its number at
    // 2, and the two lists stay in step.
    for (size_t i = 0; i < methods.size(); ++i) {
        uint8_t* name = at + 34 + 32 * i;
        std::memcpy(name, methods[i].second.data(), 32);
        name[0] = uint8_t(std::min<int>(name[0], 31));
        std::memcpy(reinterpret_cast<uint8_t*>(*numbers) + 2 + 2 * i, &methods[i].first, 2);
    }
    b.SetHandle(kPbHandle, names);
    b.SetHandle(kPbArg1, numbers);
    b.SetInt32(kPbArg2, int32_t(methods.size()));
}

// Finds a project method by number or name and, with 8 set, runs it with the long at
// 276 as its one parameter (through 117 and 118).
void ServeFindAndCallMethod(PluginParamBlock& b)
{
    int32_t number = b.GetInt32(kPbArg1);
    int32_t count = 0;
    gInterpreterServices.MethodRecords(&count);
    if (number == 0) {
        // The lookup uses a block of its own, so the caller's other cells, among them the run flag
        // and the parameter, are still intact afterwards.
        PluginParamBlock find;
        std::memcpy(find.bytes + kPbText, b.bytes + kPbText, size_t(b.bytes[kPbText]) + 1);
        GatewayDispatch(kApiFindMethod, find);
        number = find.GetInt32(kPbArg1);
    }
    if (number < 1 || number > count) {
        b.SetInt16(kPbError, -1);
        return;
    }
    // The number is stored even when the method is not run or its run fails later.
    b.SetInt32(kPbArg1, number);
    if (b.bytes[kPbFlag1] == 0)
        return;
    // The event filter runs outside every process, and a method needs one to run in, so only the
    // lookup is served there.
    if (InPluginEventFilter()) {
        b.SetInt16(kPbError, -1);
        return;
    }
    // Two records side by side: the first receives the method's result and the second holds its
    // one parameter.
    Handle slots = TbHandleNewZeroed(2 * kLanguageRecordSize);
    if (slots == nullptr) {
        b.SetInt16(kPbError, -1);
        return;
    }
    uint8_t* argument = reinterpret_cast<uint8_t*>(*slots) + kLanguageRecordSize;
    argument[0] = kLvLong;
    const int32_t value = b.GetInt32(kPbArg2);
    std::memcpy(argument + 2, &value, 4);
    PluginParamBlock call;
    call.SetInt32(kPbArg1, number);
    call.SetInt32(kPbArg2, 1);
    call.SetHandle(kPbHandle, slots);
    GatewayDispatch(kApiCallMethod, call);
    LanguageValueRecord result {};
    // The result is not passed on; it is turned into a language value so that whatever it holds
    // can be cleared before the slots are disposed.
    GatewayRecordToLanguage(reinterpret_cast<const uint8_t*>(*slots), result);
    ClearValue(result);
    TbHandleDispose(slots);
    if (call.GetError() != 0)
        b.SetInt16(kPbError, -1);
}

void ServeCurrentUserName(PluginParamBlock& b)
{
    uint8_t name[256] = {};
    // The engine's own token (user 0) stands for the Designer, as the language's
    // current user name says.
    if (VSecurityToken* token = CurrentToken())
        UserRecordName(token->User() == 0 ? kDesignerUser : token->User(), name);
    // Without a current token the buffer is still zero and an empty name is stored.
    b.SetPString(kPbText, name, 31);
}

// The machine's IPv4 addresses, as many as the buffer holds; 280 their count.
void ServeLocalAddresses(PluginParamBlock& b)
{
    b.SetInt32(kPbArg3, 0);
    const int32_t size = b.GetInt32(kPbArg2);
    // A size of 0 is no error and answers a count of 0; a negative one is refused below.
    void* buffer = size > 0 ? ApiAddressArgument(b, kPbArg1, kSqAddressData) : nullptr;
    if (buffer == nullptr) {
        if (size < 0)
            b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    const int32_t room = TbPtrGetSize(static_cast<Ptr>(buffer));
    // For a block of known size the smaller of its real and its stated size counts. A usable size
    // of 18 bytes holds 4 addresses of 4 bytes each, and the rest is left alone.
    const int32_t usable = room > 0 ? std::min(room, size) : size;
    const std::vector<uint32_t> addresses = HostLocalIPv4Addresses();
    const size_t n = std::min<size_t>(addresses.size(), size_t(usable / 4));
    std::memcpy(buffer, addresses.data(), n * 4);
    b.SetInt32(kPbArg3, int32_t(n));
}

// ---- relations, table access, process events

void TakeEngineError(PluginParamBlock& b) { b.SetInt16(kPbError, CurrentEngineProcess().pendingError); }

// 412: the selection of table 0 carried along the relations to table 2.
void ServeRelateTables(PluginParamBlock& b)
{
    const int16_t destination = b.GetInt16(kPbField);
    // The table count is limited to 32767 before the cast, as a larger one would turn negative and
    // refuse every table. The relation is not walked at all for a destination outside the range.
    const bool walked = destination >= 1 && destination <= int16_t(std::min<size_t>(TableEntries().size(), 32767)) &&
                        RelateSelection(b.GetInt16(kPbTable), destination);
    b.bytes[kPbFlag1] = walked ? 1 : 0;
    TakeEngineError(b);
}

void ServeRelateField(PluginParamBlock& b)
{
    // An error from the call itself goes first; otherwise the engine's pending error is copied,
    // which is 0 when all went well.
    const int16_t error = RelateSelectionByField(b.GetInt16(kPbTable), b.GetInt16(kPbField));
    if (error != 0)
        b.SetInt16(kPbError, error);
    else
        TakeEngineError(b);
}

// The field array of a sub-record: a subtable field's array of some table (its
// descriptor holds the handle), found among the tables' own.
Handle FindSubtableArray(Handle fa, Handle wanted, int depth)
{
    // Besides sparing needless work, the depth limit ends the search if the descriptors ever led
    // back to themselves.
    if (fa == nullptr || depth > 5)
        return nullptr;
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        if (FieldArrayType(fa, f) != kFieldSubtable)
            continue;
        uint32_t raw = 0;
        std::memcpy(&raw, FieldDescriptorAt(fa, f) + kFdSubtable, 4);
        // The wanted handle is only compared with the handles kept in the tables' descriptors and
        // is never read through, so a value that matches none just gives null.
        Handle sub = reinterpret_cast<Handle>(uintptr_t(raw));
        if (sub == wanted)
            return sub;
        if (Handle deeper = FindSubtableArray(sub, wanted, depth + 1))
            return deeper;
    }
    return nullptr;
}

// 353: the table and field the field relates to (272, 276; 0 for a sub-record field
// or a field without relation), the descriptor's flags at 280 and the related field's
// name at 10. Table 0 takes the field array of a sub-record given at 266.
void ServeFieldRelation(PluginParamBlock& b)
{
    const int16_t table = b.GetInt16(kPbTable), field = b.GetInt16(kPbField);
    Handle fa = nullptr;
    if (table == 0) {
        Handle wanted = TbHandleFrom32(b.Get<uint32_t>(kPbHandle));
        for (size_t t = 1; wanted != nullptr && fa == nullptr && t <= TableEntries().size(); ++t)
            if (const TableEntry* e = TableEntryOf(int16_t(t)))
                fa = FindSubtableArray(e->fieldArray, wanted, 0);
    } else if (table >= 1 && size_t(table) <= TableEntries().size()) {
        if (const TableEntry* e = TableEntryOf(table))
            fa = e->fieldArray;
    }
    b.SetInt32(kPbArg1, 0);
    b.SetInt32(kPbArg2, 0);
    b.SetInt32(kPbArg3, 0);
    b.bytes[kPbText] = 0;
    if (fa == nullptr) {
        b.SetInt16(kPbError, kApiErrBadTable);
        return;
    }
    if (field < 1 || field > FieldArrayCount(fa) || FieldDescriptorAt(fa, field) == nullptr) {
        b.SetInt16(kPbError, kApiErrBadField);
        return;
    }
    // The related numbers are not used until both the table and the field's descriptor have been
    // found, so a relation to something that does not exist is answered like no relation.
    const int16_t related = RelatedTable(fa, field), relatedField = RelatedField(fa, field);
    const TableEntry* target =
        related >= 1 && size_t(related) <= TableEntries().size() ? TableEntryOf(related) : nullptr;
    const uint8_t* name = target != nullptr ? FieldDescriptorAt(target->fieldArray, relatedField) : nullptr;
    if (name == nullptr)
        return; // no relation: zeros
    b.SetInt32(kPbArg1, related);
    b.SetInt32(kPbArg2, relatedField);
    b.SetInt32(kPbArg3, FieldDescriptorFlags(fa, field));
    std::memcpy(b.bytes + kPbText, name + kFdName, size_t(std::min<int>(name[kFdName], 31) + 1));
    // The length is stored again after the copy, because the copied byte may still say more than
    // the 31 characters taken over.
    b.bytes[kPbText] = uint8_t(std::min<int>(name[kFdName], 31));
}

// 533: kind 1 the group that may load the table's records, 2 the one that may save
// them (0: everybody).
void ServeUserCanAccessTable(PluginParamBlock& b)
{
    const int32_t kind = b.GetInt32(kPbArg1);
    // The kind and the answer share this cell, so the kind is read before it is cleared. Any kind
    // but 1 or 2 leaves the answer at 0.
    b.SetInt32(kPbArg1, 0);
    if (kind != 1 && kind != 2)
        return;
    const TableGroups groups = TablePropertiesOf(b.GetInt16(kPbTable));
    const int16_t group = kind == 1 ? groups.load : groups.save;
    b.SetInt32(kPbArg1, group == 0 || UserInGroup(group, CurrentToken()) ? 1 : 0);
}

// ---- references to variables and fields (42-byte handles)

constexpr int32_t kReferenceSize = 42;

// The table number is checked before its entry is fetched, because the entry is looked up by that
// number. A missing field shows as a null descriptor.
bool FieldExists(int16_t table, int16_t field)
{
    const TableEntry* entry = table >= 1 && size_t(table) <= TableEntries().size() ? TableEntryOf(table) : nullptr;
    return entry != nullptr && field >= 1 && FieldDescriptorAt(entry->fieldArray, field) != nullptr;
}

// A variable's text: "$" a local, "<>" or the lozenge an interprocess variable,
// otherwise a process variable; "{n}" after the name an element. False when it is
// none.
bool ParseVariableText(const uint8_t* text, uint8_t* record)
{
    int32_t n = text[0];
    const uint8_t* p = text + 1;
    uint8_t scope = kScopeProcess;
    if (n >= 1 && p[0] == '$') {
        scope = kScopeLocal;
    } else if (n >= 1 && p[0] == kMacLozenge) {
        scope = kScopeInterprocess;
        ++p, --n;
    } else if (n >= 2 && p[0] == '<' && p[1] == '>') {
        scope = kScopeInterprocess;
        p += 2, n -= 2;
    }
    // -1 means the whole variable; an element number replaces it only when the text ends in
    // braces.
    int32_t element = -1;
    int32_t nameLength = n;
    if (n >= 3 && p[n - 1] == '}') {
        const uint8_t* open = static_cast<const uint8_t*>(std::memchr(p, '{', size_t(n)));
        // Empty braces and a closing brace without an opening one make the text no variable.
        if (open == nullptr || open + 1 >= p + n - 1)
            return false;
        element = 0;
        for (const uint8_t* d = open + 1; d < p + n - 1; ++d) {
            // The limit is tested before each further digit, so the largest value that can result
            // is 1000000009, which still fits 32 bits.
            if (*d < '0' || *d > '9' || element > 100000000)
                return false;
            element = element * 10 + (*d - '0');
        }
        // The name ends at the opening brace: Items{12} gives the name length 5 and element 12.
        nameLength = int32_t(open - p);
    }
    if (nameLength < 1 || nameLength > 31)
        return false;
    for (int32_t i = 0; i < nameLength; ++i)
        if (p[i] == '[' || p[i] == ']' || p[i] == ' ' || p[i] < 0x20)
            return false;
    // The variable form of the 42 bytes: 1 at 0, the scope at 1, the Pascal name from 2, the
    // element at 34 and a second index at 38, here -1 for none. ReferenceAt reads the same layout,
    // so the two must change together.
    record[0] = 1;
    record[1] = scope;
    record[2] = uint8_t(nameLength);
    std::memcpy(record + 3, p, size_t(nameLength));
    std::memcpy(record + 34, &element, 4);
    const int32_t second = -1;
    std::memcpy(record + 38, &second, 4);
    return true;
}

void ServeNewReference(PluginParamBlock& b)
{
    b.SetHandle(kPbHandle, nullptr);
    uint8_t record[kReferenceSize] = {};
    int16_t table = b.GetInt16(kPbTable);
    int16_t field = b.GetInt16(kPbField);
    // With table 0 the text decides: one that starts with a square bracket is handed to the
    // field-reference selector, and anything else must be a variable. A table given as a number
    // skips the text.
    if (table == 0) {
        const uint8_t* text = b.bytes + kPbText;
        if (text[0] >= 1 && text[1] == '[') {
            PluginParamBlock parse;
            std::memcpy(parse.bytes + kPbText, text, size_t(text[0]) + 1);
            GatewayDispatch(kApiParseFieldReference, parse);
            table = parse.GetInt16(kPbTable);
            field = parse.GetInt16(kPbField);
            if (table == 0) {
                b.SetInt16(kPbError, kApiErrBadTable);
                return;
            }
        } else if (!ParseVariableText(text, record)) {
            b.SetInt16(kPbError, kApiErrBadParameter);
            return;
        }
    }
    // The first byte is still 0 when no variable was parsed, so this checks both a table and field
    // given as numbers and those found in a text.
    if (record[0] == 0) {
        if (table < 1 || size_t(table) > TableEntries().size()) {
            b.SetInt16(kPbError, kApiErrBadTable);
            return;
        }
        if (!FieldExists(table, field)) {
            b.SetInt16(kPbError, kApiErrBadField);
            return;
        }
        // The field form keeps the field at 2 and the table at 4. The step count at 6 stays 0, as
        // such a reference goes through no subtables.
        std::memcpy(record + 2, &field, 2);
        std::memcpy(record + 4, &table, 2);
    }
    // The handle is made after the checks, so no refused reference has one to dispose.
    Handle h = TbHandleNew(kReferenceSize);
    if (h == nullptr) {
        b.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    std::memcpy(*h, record, kReferenceSize);
    b.SetHandle(kPbHandle, h);
}

// Either the variable reference or the field path is meaningful, as the flag says; the other keeps
// its initial state.
struct Reference {
    bool variable = false;
    VariableRef ref;
    FieldPath path;
};

// The reference of the handle at 272; false with the error set when it is none.
bool ReferenceAt(PluginParamBlock& b, Reference& out)
{
    Handle h = ApiHandleArgument(b, kPbArg1);
    if (h == nullptr)
        return false;
    // The handle belongs to the plug-in, which can change its size and content, so everything read
    // from it is checked again here.
    if (TbHandleGetSize(h) < kReferenceSize) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return false;
    }
    uint8_t r[kReferenceSize];
    std::memcpy(r, *h, kReferenceSize);
    if (r[0] == 1) {
        // The scope and the name length are tested before the name is used, because a length over
        // 31 would run into the element number at 34.
        if (r[1] > kScopeInterprocess || r[2] < 1 || r[2] > 31) {
            b.SetInt16(kPbError, kApiErrBadParameter);
            return false;
        }
        int32_t element = -1;
        std::memcpy(&element, r + 34, 4);
        out.variable = true;
        out.ref = MakeVariableRef(r + 2, element, r[1], 0);
        std::memcpy(&out.ref.secondIndex, r + 38, 4);
        return true;
    }
    std::memcpy(&out.path.field, r + 2, 2);
    std::memcpy(&out.path.table, r + 4, 2);
    std::memcpy(&out.path.stepCount, r + 6, 2);
    // At most 5 steps are accepted, at 8, 10, 12, 14 and 16, which bounds the copy below. A first
    // byte that is neither 0 nor 1 is refused here as well.
    if (r[0] != 0 || out.path.stepCount < 0 || out.path.stepCount > 5) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return false;
    }
    for (int16_t i = 0; i < out.path.stepCount; ++i)
        std::memcpy(&out.path.steps[i], r + 8 + 2 * i, 2);
    if (out.path.table < 1 || size_t(out.path.table) > TableEntries().size()) {
        b.SetInt16(kPbError, kApiErrBadTable);
        return false;
    }
    return true;
}

void ServeGetReferenceValue(PluginParamBlock& b)
{
    Reference reference;
    if (!ReferenceAt(b, reference))
        return;
    auto* out = static_cast<uint8_t*>(ApiAddressArgument(b, kPbHandle, kSqAddressData));
    if (out == nullptr)
        return;
    // The receiving record is marked undefined before anything can fail, so after an error the
    // plug-in does not take its old content for a value.
    out[0] = kLvUndefined;
    LanguageValueRecord value {};
    if (reference.variable) {
        LanguageValueRecord fetched {};
        if (!GetVariableRefValue(reference.ref, fetched)) {
            ReleaseFetchedValue(reference.ref, fetched);
            b.SetInt16(kPbError, kApiErrBadParameter);
            return;
        }
        // The plug-in's copy: its handles are its own.
        const bool copied = DuplicateValue(fetched, value);
        // The fetched value is given back whether or not the copy succeeded; only the copy is
        // passed on.
        ReleaseFetchedValue(reference.ref, fetched);
        if (!copied) {
            b.SetInt16(kPbError, kApiErrNoMemory);
            return;
        }
    } else if (const int16_t error = gInterpreterServices.ReadField(reference.path, value)) {
        b.SetInt16(kPbError, error);
        return;
    }
    LanguageRecordToGateway(value, out);
}

void ServeSetReferenceValue(PluginParamBlock& b)
{
    Reference reference;
    if (!ReferenceAt(b, reference))
        return;
    auto* in = static_cast<uint8_t*>(ApiAddressArgument(b, kPbHandle, kSqAddressData));
    if (in == nullptr)
        return;
    LanguageValueRecord value {};
    GatewayRecordToLanguage(in, value);
    if (reference.variable) {
        // The variable takes the record's handles: the record no longer holds them.
        const bool stored = SetVariableRefValue(reference.ref, value);
        // The record is emptied so that the plug-in cannot clear or store the same handles a
        // second time.
        std::memset(in, 0, kLanguageRecordSize);
        in[0] = kLvUndefined;
        if (!stored)
            b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    // For a field the plug-in's record is left as it came, and the field is marked changed only
    // after the write succeeded.
    if (const int16_t error = gInterpreterServices.WriteField(reference.path, value))
        b.SetInt16(kPbError, error);
    else
        gInterpreterServices.MarkFieldChanged(reference.path);
}

// ---- sorting a range of a selection

// The request at 266: first position (from 1; 0 the whole selection), count, table,
// the number of criteria, then (table, field) pairs. Sorted ascending; 266 receives
// the criteria applied: a 16-bit count, then per criterion its table, field,
// direction (1 ascending), kind (1 a field) and a zero word.
void ServeSortSelectionRange(PluginParamBlock& b)
{
    void* given = ApiAddressArgument(b, kPbHandle, kSqAddressData);
    if (given == nullptr)
        return;
    const auto* request = static_cast<const uint8_t*>(given);
    const int32_t room = TbPtrGetSize(static_cast<Ptr>(given));
    // The fixed part is 12 bytes and has to be there before the number of criteria is read from
    // it. For a size of 0 or less the block's length is unknown and the test is skipped.
    if (room > 0 && room < 12) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    int32_t first = 0, count = 0;
    int16_t table = 0, criteria = 0;
    std::memcpy(&first, request, 4);
    std::memcpy(&count, request + 4, 4);
    std::memcpy(&table, request + 8, 2);
    std::memcpy(&criteria, request + 10, 2);
    // Each criterion adds 4 bytes, so two of them need 12 + 2 * 4 = 20. The limit of 64 also keeps
    // the sizes computed from the count small.
    if (criteria < 1 || criteria > 64 || (room > 0 && room < 12 + 4 * criteria)) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    if (table < 1 || size_t(table) > TableEntries().size()) {
        b.SetInt16(kPbError, kApiErrBadTable);
        return;
    }
    std::vector<SortCriterion> list;
    for (int16_t i = 0; i < criteria; ++i) {
        SortCriterion c;
        std::memcpy(&c.table, request + 12 + 4 * i, 2);
        std::memcpy(&c.field, request + 14 + 4 * i, 2);
        if (c.table < 1 || size_t(c.table) > TableEntries().size()) {
            b.SetInt16(kPbError, kApiErrBadTable);
            return;
        }
        if (FieldDescriptorAt(TableEntryOf(c.table)->fieldArray, c.field) == nullptr) {
            b.SetInt16(kPbError, kApiErrBadField);
            return;
        }
        // A field of the sorted table itself is stored with table 0; the answer at the end turns
        // the 0 back into the table's number.
        if (c.table == table)
            c.table = 0;
        list.push_back(c);
    }
    // The right to load the table's records is checked before the selection is read or changed;
    // group 0 lets everybody in.
    const int16_t readers = TablePropertiesOf(table).load;
    if (readers != 0 && !UserInGroup(readers, CurrentToken())) {
        b.SetInt16(kPbError, kNoPrivilege);
        return;
    }
    std::vector<int32_t> whole;
    if (!GetSelectionAsArray(table, "", &whole)) {
        b.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    const bool all = first == 0;
    // The sum is made in 64 bits so that a large start and count cannot overflow. In a selection
    // of 10 records, start 8 with count 3 ends at 10 and passes, while count 4 would end at 11 and
    // is refused.
    if (!all && (first < 1 || count < 0 || int64_t(first) - 1 + count > int64_t(whole.size()))) {
        b.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    const size_t from = all ? 0 : size_t(first - 1);
    const size_t n = all ? whole.size() : size_t(count);
    // Made before the selection is touched, so running out of memory here leaves the selection as
    // it was.
    Handle applied = TbHandleNewZeroed(2 + 10 * criteria);
    if (applied == nullptr) {
        b.SetInt16(kPbError, kApiErrNoMemory);
        return;
    }
    // The range alone becomes the selection while it is sorted, then takes its place.
    const std::vector<SortCriterion> saved = TableSortCriteria(table);
    if (!all)
        SelectionFromArray(table, "", 0, std::vector<int32_t>(whole.begin() + long(from), whole.begin() + long(from + n)));
    // The table's own criteria are replaced just for the sort and put back right after it, whether
    // it succeeded or not, so the user's last sort order is not lost.
    TableSortCriteria(table) = list;
    const bool sorted = SortSelection(table, false);
    TableSortCriteria(table) = saved;
    std::vector<int32_t> range;
    const bool read = GetSelectionAsArray(table, "", &range);
    if (!all) {
        // The sorted records go back into the full list only when the sort and the reading
        // succeeded and none is missing. Otherwise the list still has its old order, and the line
        // below restores the selection from it.
        if (sorted && read && range.size() == n)
            std::copy(range.begin(), range.end(), whole.begin() + long(from));
        SelectionFromArray(table, "", 0, whole);
    }
    if (!sorted || !read) {
        TbHandleDispose(applied);
        // A sort that was stopped answers -1, which tells it apart from one that ran out of
        // memory.
        b.SetInt16(kPbError, SortWasStopped() ? int16_t(-1) : int16_t(kApiErrNoMemory));
        return;
    }
    auto* out = reinterpret_cast<uint8_t*>(*applied);
    std::memcpy(out, &criteria, 2);
    for (int16_t i = 0; i < criteria; ++i) {
        // Ten bytes per criterion follow the 16-bit count, so two criteria make 22 bytes.
        // Direction and kind are always 1, since the sort is ascending and takes fields only.
        const int16_t words[5] = { list[size_t(i)].table == 0 ? table : list[size_t(i)].table, list[size_t(i)].field, 1, 1, 0 };
        std::memcpy(out + 2 + 10 * i, words, 10);
    }
    b.SetHandle(kPbHandle, applied);
}

} // namespace

// One table for the whole program, made at the first call. Its entry-mode function may be unset,
// and the selector that uses it then falls back to an answer of its own.
EntryModeServices& TheEntryModeServices()
{
    static EntryModeServices services;
    return services;
}

// Also a single table made at first use; the samples, the picture editor and whoever supplies them
// all meet in this one object.
EditorLibraryServices& TheEditorLibraryServices()
{
    static EditorLibraryServices services;
    return services;
}

// True only while the plug-in's filter routine is running, not merely while one is installed.
bool InPluginEventFilter() { return gInEventFilter; }

void ForgetPluginEventFilter()
{
    gEventFilter = 0;
    gEventFilterPlugin = 0;
    if (!gEventFilterHooked)
        return;
    SchedulerHooks& hooks = TheSchedulerHooks();
    // The hook is given back only if it still holds this filter; if other code has put its own
    // there since, that one stays. With the id already 0, this filter would pass events on without
    // calling a plug-in.
    if (hooks.filterEvent == FilterThroughPlugin)
        hooks.filterEvent = gHostEventFilter;
    // Cleared together with the flag, so the next swap saves the host's filter afresh.
    gHostEventFilter = nullptr;
    gEventFilterHooked = false;
}

// Binds each selector to its function; the short ones are written here as lambdas. Those that
// forward a block do so by number, so the selector they name must be registered too before they
// are called.
void RegisterPluginHostServices()
{
    RegisterApiService(kApiSwapEventFilter, ServeSwapEventFilter);
    RegisterApiService(kApiSymbolText, ServeSymbolText);
    RegisterApiService(kApiDefaultCentury, ServeDefaultCentury);
    RegisterApiService(kApiDefaultTable, ServeDefaultTable);
    RegisterApiService(kApiReserved435, [](PluginParamBlock& b) { b.SetInt16(kPbError, -1); });
    RegisterApiService(kApiHandleService, ServeHandleService);
    // Reading and writing a setting share one function, so both use the same index check and the
    // same word layout.
    RegisterApiService(kApiGetCustomSetting, [](PluginParamBlock& b) { ServeCustomSetting(b, false); });
    RegisterApiService(kApiSetCustomSetting, [](PluginParamBlock& b) { ServeCustomSetting(b, true); });
    RegisterApiService(kApiRegisteredOwner, ServeRegisteredOwner);
    RegisterApiService(kApiDeclareVariable, ServeDeclareVariable);
    RegisterApiService(kApiConvertText, ServeConvertText);
    RegisterApiService(kApiWizardSamples, ServeWizardSamples);
    RegisterApiService(kApiEditPicture, ServeEditPicture);
    RegisterApiService(kApiConvertPicture, ServeConvertPicture);
    RegisterApiService(kApiCheckPicture, ServeCheckPicture);
    RegisterApiService(kApiSortArrays, ServeSortArrays);
    RegisterApiService(kApiFieldStatistic, ServeFieldStatistic, true);
    RegisterApiService(kApiCommandNumber, ServeCommandNumber);
    RegisterApiService(kApiCommandName, ServeCommandName);
    // The flag is the tip window's own: 305 shows nothing while it is clear.
    RegisterApiService(kApiGetTipsEnabled, [](PluginParamBlock& b) { b.SetInt32(kPbArg1, TipsOn() ? 1 : 0); });
    RegisterApiService(kApiSetTipsEnabled, [](PluginParamBlock& b) { SetTipsOn(b.bytes[kPbArg1] != 0); });
    RegisterApiService(kApiStructurePath, ServeStructurePath);
    RegisterApiService(kApiProgramPath, ServeProgramPath);
    RegisterApiService(kApiCurrentUser, ServeCurrentUser);
    RegisterApiService(kApiMethodName, ServeMethodName);
    RegisterApiService(kApiClearValue, ServeClearValue);
    // Only a database that runs compiled code has compiled variables to look up.
    RegisterApiService(kApiCompiledNameLookup, [](PluginParamBlock& b) {
        if (!RunningCompiledCode())
            b.SetInt16(kPbError, -1);
    });
    RegisterApiService(kApiDeclareArray, ServeDeclareArray);
    RegisterApiService(kApiKeyInterruptProcess, [](PluginParamBlock& b) { b.SetInt32(kPbArg1, GetKeyInterruptProcess()); });
    // The method number by name is 117's. (556 to 558 are the printing's second numbers
    // of 104, 105 and 120; 559 has its own service.)
    RegisterApiService(kApiMethodNumber, [](PluginParamBlock& b) { GatewayDispatch(117, b); });
    RegisterApiService(kApiIsPluginEnabled, ServeIsPluginEnabled);
    RegisterApiService(kApiListAvailableMethods, ServeListAvailableMethods);
    RegisterApiService(kApiFindAndCallMethod, ServeFindAndCallMethod);
    RegisterApiService(kApiCurrentUserName, ServeCurrentUserName);
    RegisterApiService(kApiLocalAddresses, ServeLocalAddresses);
    // The named selections of 28, 75, 29 and 76 (8 set: the storing that moves the
    // records out of the current selection).
    RegisterApiService(kApiStoreNamedSelection, [](PluginParamBlock& b) {
        GatewayDispatch(b.bytes[kPbFlag1] != 0 ? kApiCutNamedSelection : kApiCopyNamedSelection, b);
    }, true);
    RegisterApiService(kApiUseNamedSelectionByName, [](PluginParamBlock& b) { GatewayDispatch(kApiUseNamedSelection, b); });
    RegisterApiService(kApiSpecialFolderPath, ServeSpecialFolderPath);
    RegisterApiService(kApiSpecialFolder, ServeSpecialFolder);
    RegisterApiService(kApiChooseServer, ServeChooseServer);
    RegisterApiService(kApiNewReference, ServeNewReference);
    RegisterApiService(kApiSortSelectionRange, ServeSortSelectionRange);
    RegisterApiService(kApiEntryMode, [](PluginParamBlock& b) {
        const auto& mode = TheEntryModeServices().EntryMode;
        // Without an entry-mode function, the answer is 2 in a process numbered above 1 and 0 in
        // the others.
        b.SetInt32(kPbArg1, mode ? mode() : CurrentProcessNumber() > 1 ? 2 : 0);
    });
    RegisterApiService(kApiGetReferenceValue, ServeGetReferenceValue);
    RegisterApiService(kApiSetReferenceValue, ServeSetReferenceValue);
    RegisterApiService(kApiRelateTables, ServeRelateTables, true);
    RegisterApiService(kApiRelateField, ServeRelateField, true);
    RegisterApiService(kApiFieldRelation, ServeFieldRelation);
    RegisterApiService(kApiUserCanAccessTable, ServeUserCanAccessTable, true);
    // 165's post with the process in the low 16 bits.
    // A process's queue is named by its process's number, which 560 takes.
    RegisterApiService(kApiProcessEventQueue, [](PluginParamBlock& b) {
        const int16_t n = CurrentProcessNumber();
        const ProcessEntry* entry = n > 0 ? ProcessEntryOf(n) : nullptr;
        // A process that has finished or is no longer alive has no queue to offer, so it is
        // answered with 0.
        b.SetInt32(kPbHandle, entry != nullptr && entry->alive && !entry->finished ? n : 0);
    });
    RegisterApiService(kApiPostProcessEvent, [](PluginParamBlock& b) {
        // Only the low 16 bits name the process: 0x00030005 becomes 5. The cell is rewritten in
        // the caller's block before the block is passed on.
        b.SetInt32(kPbArg1, int16_t(b.GetInt32(kPbArg1) & 0xFFFF));
        GatewayDispatch(kApiPostEvent, b);
    });
    RegisterApiService(kApiClearNamedSelectionByName, [](PluginParamBlock& b) { GatewayDispatch(kApiClearNamedSelection, b); });
}
