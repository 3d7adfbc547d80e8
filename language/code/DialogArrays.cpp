/*
 * Turns lists the program holds in its resources, form lists and table definitions into language
 * text arrays. Each Fill function first gathers names into a plain vector and then hands it to
 * StoreTextArray, which builds the array and gives it to the named variable, so a source that
 * yields nothing still stores an empty array. Positions are 1-based, with 0 for no current
 * element. The label fitting at the top shares only the string helpers and depends on the current
 * port's text settings.
 */
#include "language/code/DialogArrays.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "storage/ModuleMgr.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Layout of a form list: the count in the first two bytes, entries from byte 6, each 270 bytes
// long and beginning with its name as a length byte and up to 31 characters, which ends where the
// id starts.
constexpr int32_t kFormListHead = 6;
constexpr int32_t kFormListEntrySize = 270;
constexpr int32_t kFormEntryId = 32;
constexpr int32_t kFormEntryFlags = 207;
constexpr uint8_t kFormHidden = 0x01;
constexpr int kSubtableDepthLimit = 32;

// Cuts at 255 bytes, the most a length byte can state; `out` must have room for 256.
void Join(StringPtr out, const std::string& s)
{
    const size_t n = std::min<size_t>(s.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s.data(), n);
}

std::string Str(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

// A fresh text array of the names, current element `current`, stored in the variable
// (which takes it over).
bool StoreTextArray(VariableOwner* owner, ConstStringPtr variable, const std::vector<std::string>& names,
                    int32_t current)
{
    // Refused before the array is declared, so there is nothing to release on this path.
    if (variable == nullptr || variable[0] == 0)
        return false;
    LanguageValueRecord array;
    if (!DeclareArray(array, kLvText, int32_t(names.size()), true, 0, true))
        return false;
    for (size_t i = 0; i < names.size(); ++i) {
        uint8_t p[256];
        Join(p, names[i]);
        LanguageValueRecord text = MakeTextFromPString(p);
        const bool stored = SetArrayElementAt(array, int32_t(i + 1), -1, text);
        // The temporary text is released before the result is tested, so success and failure both
        // free it.
        ClearValue(text);
        if (!stored) {
            ClearValue(array);
            return false;
        }
    }
    // A position equal to the count is valid: with 3 names, 3 stays and 4 becomes 0.
    if (current < 0 || current > int32_t(names.size()))
        current = 0;
    array.Set<int16_t>(kLvArrayCurrent, int16_t(current));
    return SetVariableByName(owner, kScopeProcess, variable, array);
}

// Depth-first search for a field whose related table is `table`. A subtable field counts only
// through the fields inside it, and a null definition relates to nothing.
bool RelatesTo(Handle definition, int16_t table, int depth)
{
    if (definition == nullptr || depth > kSubtableDepthLimit)
        return false;
    for (int16_t f = 1; f <= FieldArrayCount(definition); ++f) {
        const uint8_t* d = FieldDescriptorAt(definition, f);
        if (d == nullptr)
            continue;
        if (d[kFdType] == kFieldSubtable) {
            Handle inner = FieldArraySubtable(definition, f);
            // The comparison stops a subtable that leads straight back to its own definition; the
            // depth limit ends longer cycles.
            if (inner != definition && RelatesTo(inner, table, depth + 1))
                return true;
            continue;
        }
        int16_t related = 0;
        std::memcpy(&related, d + kFdRelatedTable, 2);
        if (related == table)
            return true;
    }
    return false;
}

} // namespace

void FitTextWithEllipsis(ConstStringPtr text, int16_t width, ConstStringPtr prefix, ConstStringPtr suffix,
                         StringPtr out)
{
    // All three inputs are copied before `out` is written, so `out` may be the same buffer as one
    // of them.
    std::string body = Str(text);
    const std::string head = Str(prefix), tail = Str(suffix);
    Join(out, head + body + tail);
    // With nothing of the text left to give up, the marks of the cut stay.
    while (TbTextMeasurePascal(out) > width && !body.empty()) {
        // "Name" between "<" and ">" goes "<Name>", "<Nam...>", "<Na...>" and at worst "<...>".
        // The first cut can be wider than the whole text, since three dots replace one character,
        // so the width is measured again after each cut.
        body.pop_back();
        Join(out, head + body + "..." + tail);
    }
}

bool FillPictureList(VariableOwner* owner, ConstStringPtr variable, std::vector<Handle>* pictures,
                     int16_t selectedId)
{
    std::vector<std::string> names;
    int32_t current = 0;
    for (int16_t id = kFirstListPicture; id <= kLastListPicture; ++id) {
        Handle picture = TbResourceGet("PICT"_os, id);
        // Gaps in the numbering are skipped, so a position is not an id offset: with only 652 and
        // 655 present, selecting 655 gives 2.
        if (picture == nullptr)
            continue;
        int16_t gotId = 0;
        ResType type = 0;
        uint8_t name[256] = {};
        TbResourceGetInfo(picture, &gotId, &type, name);
        names.push_back(Str(name));
        if (pictures)
            pictures->push_back(picture);
        if (id == selectedId)
            current = int32_t(names.size());
    }
    return StoreTextArray(owner, variable, names, current);
}

bool FillFormNameArray(VariableOwner* owner, ConstStringPtr variable, int16_t table, int16_t selected)
{
    std::vector<std::string> names;
    Handle list = TheFormResourceServices().TableFormList(table);
    if (list != nullptr && *list != nullptr && TbHandleGetSize(list) >= kFormListHead) {
        int16_t count = 0;
        std::memcpy(&count, *list, 2);
        // The stored count is held to the whole entries the handle has room for: 600 bytes leave
        // 594 after the head, so at most 2 entries are read.
        const int32_t fits = (TbHandleGetSize(list) - kFormListHead) / kFormListEntrySize;
        count = int16_t(std::clamp<int32_t>(count, 0, fits));
        for (int16_t i = 0; i < count; ++i) {
            const uint8_t* e = reinterpret_cast<const uint8_t*>(*list) + kFormListHead + i * kFormListEntrySize;
            int16_t id = 0;
            std::memcpy(&id, e + kFormEntryId, 2);
            // Forms the structure's modules keep back are not offered (no module manager: all are).
            ModuleMgr* modules = TheModuleMgr();
            if ((e[kFormEntryFlags] & kFormHidden) || (modules && !modules->IsObjectAvailable("FO7Q"_os, id)))
                continue;
            names.emplace_back(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31));
        }
    }
    // `selected` is a position among the names kept, after hidden and unavailable forms have
    // dropped out, not a form id.
    return StoreTextArray(owner, variable, names, selected);
}

bool FillListKindArray(VariableOwner* owner, ConstStringPtr variable, int16_t selected)
{
    std::vector<std::string> names;
    for (int16_t item = 1; item <= 3; ++item) {
        uint8_t p[256];
        TbStringListGetItem(p, kListFieldListKinds, item);
        names.push_back(Str(p));
    }
    return StoreTextArray(owner, variable, names, selected);
}

// An unknown table gives an empty array with current element 0 and empties `numbers`.
bool FillRelatedNamesArray(VariableOwner* owner, ConstStringPtr variable, int16_t table,
                           std::vector<int32_t>* numbers)
{
    std::vector<std::string> names;
    std::vector<int32_t> found;
    const TableEntry* entry = TableEntryOf(table);
    if (entry != nullptr) {
        Handle fields = entry->fieldArray;
        for (int16_t f = FieldArrayCount(fields); f >= 1; --f) {
            const uint8_t* d = FieldDescriptorAt(fields, f);
            if (d == nullptr || d[kFdType] != kFieldSubtable)
                continue;
            names.emplace_back(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31));
            found.push_back(f);
        }
        uint8_t open[256], close[256];
        PunctuationText(kPunctOpenBracket, open);
        PunctuationText(kPunctCloseBracket, close);
        const int16_t tables = int16_t(TableEntries().size());
        for (int16_t t = tables; t >= 1; --t) {
            if (t == table || !RelatesTo(TableEntryOf(t)->fieldArray, table, 0))
                continue;
            uint8_t name[256];
            CodeTableName(t, name);
            names.push_back(Str(open) + Str(name) + Str(close));
            // The sign tells the two kinds apart, as both numberings start at 1: 3 is subtable
            // field 3, -5 is table 5.
            found.push_back(-t);
        }
    }
    // Replaces the caller's earlier contents, unlike the picture list, which appends; it is filled
    // even when storing the array fails.
    if (numbers)
        *numbers = found;
    return StoreTextArray(owner, variable, names, names.empty() ? 0 : 1);
}
