/*
 * Runs a query, given as a list of lines over one table, and delivers the record sets it finds.
 * ExecuteQuery gathers the candidates and passes one QueryRun through two stages: index lines
 * build or narrow run.result, then a record by record scan applies the lines left over. Planning
 * reorders the caller's line set in place and determines how many leading lines the indexes
 * answer; the scan starts right after them. The scan decides from stored field bytes or keys where
 * it can and otherwise loads the record. Records made in the running transaction are evaluated
 * last and kept in their own set.
 */
#include "language/runtime/QueryExecution.h"

#include "app/ProcessTable.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/BTree.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/Transactions.h"
#include "engine/records/Relations.h"
#include "engine/services/EngineServices.h"
#include "framework/formats/FormatSettings.h"
#include "framework/text/TextCompare.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A line with table 0 belongs to the query table, so both spellings of that table compare equal
// after this call.
int16_t OwnTable(const QueryLine& line, int16_t queryTable) { return line.table == 0 ? queryTable : line.table; }

// Table numbers start at 1: with 5 entries, 1 to 5 pass and 0 or 6 fail. Callers test this before
// asking for a table's entry or state.
bool KnownTable(int16_t table) { return table >= 1 && table <= int16_t(TableEntries().size()); }

uint8_t Wildcard() { return CurrentStartupSettings().wildcard; }

// Depends on the four range comparisons having adjacent values, from kQueryGreater to
// kQueryLessOrEqual; a new comparison placed between them would count as a range.
bool IsRange(uint8_t c) { return c >= kQueryGreater && c <= kQueryLessOrEqual; }
bool IsLowSide(uint8_t c) { return c == kQueryGreater || c == kQueryGreaterOrEqual; }
// For these two the index is searched for the records that do match, and RunIndexedQueryLines then
// takes the complement.
bool IsInverted(uint8_t c) { return c == kQueryNotEqual || c == kQueryNotContains; }

// The line's value as a key of the field's type.
bool LineKey(const QueryLine& line, uint8_t fieldType, KeyValue& key)
{
    // The value is cleared whether or not the conversion succeeds. The key may be used only when
    // the result is true.
    LanguageValueRecord v = QueryLineValue(line);
    const bool ok = KeyForValue(v, fieldType, key);
    ClearValue(v);
    return ok;
}

// W: the value with the wildcard before and after it.
void Surrounded(const uint8_t* text, uint8_t* out)
{
    // The cut at 253 leaves room for two wildcards, since 253 + 2 = 255 is the most a length byte
    // can hold. The output buffer needs 256 bytes. A value "ab" becomes length 4: wildcard, a, b,
    // wildcard.
    const int n = std::min<int>(text[0], 253);
    out[0] = uint8_t(n + 2);
    out[1] = Wildcard();
    std::memcpy(out + 2, text + 1, size_t(n));
    out[n + 2] = Wildcard();
}

// Combines one index line's records with the result so far. Or adds, except removes, and the first
// line and and-lines intersect.
void JoinInto(RecordSet& result, const RecordSet& found, uint8_t connector, const QueryRun& run)
{
    switch (connector) {
    case kQueryOr:
        // Earlier lines may already have dropped records of the selection from the result, so an
        // or-line is checked against the untouched copy: it can bring back a selected record but
        // not add one from outside.
        for (int32_t n : found.Records())
            if (!run.inSelection || run.selectionCopy.Has(n))
                result.Set(n, true);
        break;
    case kQueryExcept:
        for (int32_t n : found.Records())
            result.Set(n, false);
        break;
    default: {
        // Only the found records can stay: the walk is as long as they are few.
        RecordSet kept;
        // Sizes the new set like the result, whose words hold 64 records each.
        kept.Reset(int32_t(result.words.size() * 64));
        for (int32_t n : found.Records())
            if (result.Has(n))
                kept.Set(n, true);
        result = std::move(kept);
        break;
    }
    }
}

bool Interrupted() { return CurrentEngineProcess().abortFlag; }

// The text an alpha line compares with: the value, surrounded by the wildcard for
// contains and does not contain.
void AlphaPattern(const QueryLine& line, uint8_t* pattern)
{
    // The pattern buffer must hold 256 bytes: a length byte and up to 255 characters.
    uint8_t v[256] = {};
    LanguageValueRecord lv = QueryLineValue(line);
    GetValueText(lv, v);
    ClearValue(lv);
    if (line.comparison == kQueryContains || line.comparison == kQueryNotContains)
        Surrounded(v, pattern);
    else
        std::memcpy(pattern, v, size_t(v[0]) + 1);
}

// The alpha comparison of a field's text `a` (length-prefixed) with the line's pattern.
bool AlphaMatches(uint8_t c, const uint8_t* a, const uint8_t* pattern)
{
    // Unknown comparison codes match nothing, which also keeps them from reaching the "not equal"
    // style tests below.
    if (c < kQueryEqual || c > kQueryNotContains)
        return false;
    // 0 equal, 1 the field greater, 2 the field less, the wildcard matching any run.
    const int16_t r = CompareObjectNames(a, pattern);
    // Each inclusive comparison is tested as "not the opposite": greater or equal is r != 2, so
    // both equal (0) and greater (1) pass.
    switch (c) {
    case kQueryEqual:
    case kQueryContains: return r == 0;
    case kQueryNotEqual:
    case kQueryNotContains: return r != 0;
    case kQueryGreater: return r == 1;
    case kQueryGreaterOrEqual: return r != 2;
    case kQueryLess: return r == 2;
    case kQueryLessOrEqual: return r != 1;
    default: return false;
    }
}

bool AlphaHolds(const QueryLine& line, const uint8_t* a)
{
    // Builds the pattern anew on each call; the stored key scan avoids that cost by preparing it
    // once in PrepareLines.
    uint8_t pattern[256] = {};
    AlphaPattern(line, pattern);
    return AlphaMatches(line.comparison, a, pattern);
}

// A field's key of a type other than alpha against the line's key, as the index
// orders keys.
bool KeyMatches(uint8_t c, const KeyValue& lineKey, const KeyValue& fieldKey)
{
    if (c < kQueryEqual || c > kQueryLessOrEqual)
        return false;
    // 0 equal, 1 the line's value greater, 2 less.
    const int16_t r = CompareKey(lineKey, KeyEntry { 0, -1, fieldKey }, -1, false);
    // The line's key is the first operand here, so the results are mirrored against AlphaMatches.
    // With a line value of 10 and a field of 15 the result is 2, the line being less, and
    // kQueryGreater holds.
    switch (c) {
    case kQueryEqual: return r == 0;
    case kQueryNotEqual: return r != 0;
    case kQueryGreater: return r == 2;
    case kQueryGreaterOrEqual: return r != 1;
    case kQueryLess: return r == 1;
    case kQueryLessOrEqual: return r != 2;
    default: return false;
    }
}

bool KeyHolds(const QueryLine& line, uint8_t type, const KeyValue& fieldKey)
{
    // A line value that cannot become a key of this type makes the line false for every
    // comparison, not equal included.
    KeyValue lineKey;
    return LineKey(line, type, lineKey) && KeyMatches(line.comparison, lineKey, fieldKey);
}

// -1: the record does not decide (no value); else the comparison's result. The field
// of the image is read in `type` (its declared type; a subrecord's as stored).
int CompareOnRecord(const QueryLine& line, uint8_t type, int16_t readTable, Handle image, int16_t field)
{
    LanguageValueRecord f;
    // A missing image, a field number below 1 or a failed read gives -1. Callers test for exactly
    // 1, so such a record fails the line even when it asks for not equal.
    if (image == nullptr || field < 1 || GetFieldAsValue(readTable, image, field, f, false) != 0) {
        ClearValue(f);
        return -1;
    }
    bool holds = false;
    // Alpha and text fields go through the wildcard pattern; other types must be indexable and
    // compare as keys, so any remaining type gives 0.
    if (type == kFieldAlpha || type == kFieldTextValue) {
        uint8_t a[256] = {};
        GetValueText(f, a);
        holds = AlphaHolds(line, a);
    } else {
        KeyValue fieldKey;
        holds = IsIndexableFieldType(type) && KeyForValue(f, type, fieldKey) && KeyHolds(line, type, fieldKey);
    }
    ClearValue(f);
    return holds ? 1 : 0;
}

// One line's result joined into the lines' result by its connector (the first line
// evaluated stands alone when no index line came before it).
void JoinLine(bool& r, bool c, size_t i, uint8_t connector)
{
    switch (i == 0 ? uint8_t(kQueryFirst) : connector) {
    case kQueryOr: r = r || c; break;
    case kQueryExcept: r = r && !c; break;
    default: r = r && c; break;
    }
}

// The key range of a line, with the next line when it closes the range (consumed).
bool BoundsOf(const QueryLineSet& set, size_t i, int16_t table, QueryBounds& b, bool& consumed)
{
    // Fills one index search range. False means the value gives no key; `consumed` tells the
    // caller to skip the next line because its limit is already in this range.
    const QueryLine& line = set.lines[i];
    const uint8_t type = DeclaredFieldType(table, line.field);
    consumed = false;
    b = QueryBounds {};
    KeyValue v;
    // Contains is searched as an alpha key with wildcards around the value, cut to what an alpha
    // key holds. Not contains uses the same range and is inverted by the caller.
    if (line.comparison == kQueryContains || line.comparison == kQueryNotContains) {
        LanguageValueRecord lv = QueryLineValue(line);
        uint8_t text[256] = {}, w[256] = {};
        GetValueText(lv, text);
        ClearValue(lv);
        Surrounded(text, w);
        v.type = kFieldAlpha;
        v.alpha[0] = uint8_t(std::min<int>(w[0], kAlphaFieldLimit));
        std::memcpy(v.alpha + 1, w + 1, v.alpha[0]);
    } else if (!LineKey(line, type, v)) {
        return false;
    }
    switch (line.comparison) {
    case kQueryGreater:
    case kQueryGreaterOrEqual:
    case kQueryLess:
    case kQueryLessOrEqual: {
        // A greater comparison sets the low end and leaves the high end open; a less comparison
        // does the reverse.
        const bool low = IsLowSide(line.comparison);
        (low ? b.low : b.high) = v;
        (low ? b.lowExclusive : b.highExclusive) = line.comparison == kQueryGreater || line.comparison == kQueryLess;
        (low ? b.hasHigh : b.hasLow) = false;
        // A following and-line on the same field closes the open end if it limits the other side.
        // "f > 10" and "f <= 20" give low 10 exclusive, high 20 inclusive and consumed true. Two
        // lower limits, such as "f > 10" and "f >= 15", stay separate searches.
        if (i + 1 < set.lines.size()) {
            const QueryLine& next = set.lines[i + 1];
            KeyValue w;
            if (next.connector == kQueryAnd && OwnTable(next, table) == table && next.field == line.field &&
                IsRange(next.comparison) && IsLowSide(next.comparison) != low && LineKey(next, type, w)) {
                (low ? b.high : b.low) = w;
                (low ? b.highExclusive : b.lowExclusive) = next.comparison == kQueryGreater || next.comparison == kQueryLess;
                (low ? b.hasHigh : b.hasLow) = true;
                consumed = true;
            }
        }
        return true;
    }
    default:
        // Both ends on one key ask for that key. For not equal this finds the records to exclude.
        b.low = b.high = v;
        return true;
    }
}

} // namespace

// Tells whether one line can be answered from an index with the same outcome as comparing records.
// It reads the line's path entry, so lines and paths must stay aligned.
bool LineCanUseIndex(const QueryLine& line, const QueryPathEntry& path, int16_t table, bool noIndex)
{
    // Lines on subrecords or on another table are left to the record scan.
    if (noIndex || line.field < 1 || path.levels != 0 || !(line.table == 0 || line.table == table) || !KnownTable(table))
        return false;
    const uint8_t type = DeclaredFieldType(table, line.field);
    if (!IsIndexableFieldType(type) || FieldIndexNumber(TableEntryOf(table)->fieldArray, line.field) < 1)
        return false;
    const uint8_t c = line.comparison;
    // Contains and not contains are meant for text, so on other types they do not use the index.
    if (c < kQueryEqual || c > kQueryNotContains || (c > kQueryLessOrEqual && type != kFieldAlpha))
        return false;
    KeyValue key;
    if (c != kQueryContains && c != kQueryNotContains && !LineKey(line, type, key))
        return false; // a value the index cannot hold is compared on the records
    if (type != kFieldAlpha)
        return true;
    LanguageValueRecord lv = QueryLineValue(line);
    uint8_t s[256] = {};
    GetValueText(lv, s);
    ClearValue(lv);
    const uint8_t wc = Wildcard();
    // Where wildcards stand decides whether the index can search the text. Writing * for the
    // wildcard, "ab*" is accepted with any comparison except contains and not contains, "*ab*"
    // with equal alone, and "*ab" or "a*b" go to the records.
    int wildcards = 0;
    for (int k = 1; k <= s[0]; ++k)
        wildcards += s[k] == wc ? 1 : 0;
    if (wildcards == 0)
        return true;
    // Contains adds its own wildcards at both ends, so one inside the value would leave a pattern
    // outside the accepted shapes.
    if (c == kQueryContains || c == kQueryNotContains)
        return false;
    if (wildcards == 1 && s[s[0]] == wc)
        return true;
    return c == kQueryEqual && wildcards == 2 && s[0] >= 2 && s[1] == wc && s[s[0]] == wc;
}

// Reorders the lines and returns how many leading ones the indexes answer. The rest are applied
// afterwards as a filter that can drop records but not add any, so a split is allowed only where
// no or-line depends on it.
int32_t PlanIndexedQueryLines(QueryLineSet& set, int16_t table, bool noIndex)
{
    std::vector<QueryLine>& lines = set.lines;
    set.paths.resize(lines.size());
    auto usable = [&](size_t i) { return LineCanUseIndex(lines[i], set.paths[i], table, noIndex); };
    // Line and path move together, because `usable` and the subrecord evaluation look up the path
    // by the line's position.
    auto swapLines = [&](size_t a, size_t b) {
        std::swap(lines[a], lines[b]);
        std::swap(set.paths[a], set.paths[b]);
    };
    // The first line's connector is not looked at, since no line precedes it. The reordering below
    // is valid because and-lines give the same result in any order.
    const bool allAnd = std::all_of(lines.begin() + (lines.empty() ? 0 : 1), lines.end(),
                                    [](const QueryLine& l) { return l.connector == kQueryFirst || l.connector == kQueryAnd; });
    if (allAnd && !lines.empty()) {
        // Moves usable lines to the front by swapping neighbours, keeping the order within each
        // group. With b and d usable, A b C d becomes b d A C.
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t i = 0; i + 1 < lines.size(); ++i)
                if (!usable(i) && usable(i + 1)) {
                    swapLines(i, i + 1);
                    changed = true;
                }
        }
        // A former and-line may now stand first and the former first line further down, so the
        // connectors are set again by position.
        for (size_t i = 0; i < lines.size(); ++i)
            lines[i].connector = i == 0 ? kQueryFirst : kQueryAnd;
    }
    size_t prefix = 0;
    size_t i = 0;
    while (i < lines.size()) {
        if (!usable(i)) {
            // An or-line at or after the first unusable line could add records the index lines
            // dropped, which the scan would not see. Then no line uses the index and the scan
            // evaluates them all.
            for (size_t k = i; k < lines.size(); ++k)
                if (k > 0 && lines[k].connector >= kQueryOr && lines[k].connector != kQueryExcept)
                    return 0;
            break;
        }
        if (i > 0 && lines[i].connector >= kQueryOr && lines[i].connector != kQueryExcept) {
            // An or-line takes the following lines up to the next and-line with it.
            size_t end = i + 1;
            while (end < lines.size() && lines[end].connector != kQueryAnd)
                ++end;
            // One unusable line in the group would split the or across the two stages, so the
            // whole plan falls back to the scan.
            for (size_t k = i; k < end; ++k)
                if (!usable(k))
                    return 0;
            i = prefix = end;
            continue;
        }
        prefix = ++i;
    }
    // Range halves on one field side by side.
    for (size_t k = 0; k < prefix; ++k) {
        if (!IsRange(lines[k].comparison))
            continue;
        // The search stops at the first line that is not an and-line, so lines change places only
        // within a run of and-lines. "a > 1, b = 2, a < 9" becomes "a > 1, a < 9, b = 2", and
        // BoundsOf can then merge the first two.
        for (size_t m = k + 1; m < prefix && lines[m].connector == kQueryAnd; ++m) {
            if (lines[m].field == lines[k].field && OwnTable(lines[m], table) == OwnTable(lines[k], table) &&
                IsRange(lines[m].comparison)) {
                for (size_t j = m; j > k + 1; --j)
                    swapLines(j, j - 1);
                // Steps over the line just moved up so that it is not paired a second time.
                ++k;
                break;
            }
        }
    }
    return int32_t(prefix);
}

// Answers the leading lines from the indexes and leaves their combined records in run.result, with
// firstSequentialLine marking where the scan goes on.
void RunIndexedQueryLines(QueryRun& run, bool noIndex)
{
    QueryLineSet& set = *run.set;
    const int32_t prefix = PlanIndexedQueryLines(set, run.table, noIndex);
    run.firstSequentialLine = prefix;
    // An empty line set does not count as fully indexed. It goes on to the scan, where no line
    // rejects a record and every usable candidate is kept.
    run.allLinesIndexed = prefix == int32_t(set.lines.size()) && prefix > 0;
    if (prefix == 0)
        return;
    // This is a reference to the shared limit, so the value set below is visible to the index
    // search and has to be restored before returning.
    int32_t& limit = QueryLimit();
    const int32_t savedLimit = limit;
    // Stopping early is right only when the index records are the final result. With several
    // lines, a selection or an inversion, the first records found might be dropped later while
    // needed ones were missed, so the limit is lifted.
    const bool single = set.lines.size() == 1 && !run.inSelection && !IsInverted(set.lines[0].comparison) &&
                        set.lines[0].connector != kQueryExcept;
    if (!single)
        limit = 0;
    Handle fieldArray = TableEntryOf(run.table)->fieldArray;
    std::vector<int32_t> live;
    for (int32_t i = 0; i < prefix; ++i) {
        const QueryLine& line = set.lines[size_t(i)];
        QueryBounds bounds;
        bool consumed = false;
        RecordSet found;
        const int16_t index = FieldIndexNumber(fieldArray, line.field);
        if (BoundsOf(set, size_t(i), run.table, bounds, consumed) && index >= 1 && EnterIndexAccess(index)) {
            QueryIndex(run.table, bounds);
            LeaveIndexAccess();
            // The search leaves its records in the current query sets; they are moved out before
            // those sets are freed.
            found = std::move(CurrentQuerySets().main);
            FreeQuerySets();
        } else {
            // A field whose index cannot be had joins nothing.
            if (consumed)
                ++i;
            // The candidates stay as they were, and a line merged into this range is skipped with
            // it.
            continue;
        }
        if (IsInverted(line.comparison)) {
            // The table's record numbers are listed once, for the first inverted line, and reused
            // by later ones.
            if (live.empty())
                live = AllRecordNumbers(run.table);
            RecordSet inverse;
            // The complement is taken over existing records, not over all slots, so empty slots do
            // not enter. Temporary record numbers are left out: they lie beyond the stored range.
            inverse.Reset(int32_t(run.result.words.size() * 64));
            for (int32_t n : live)
                if (n >= 0 && n < kFirstTemporaryRecord && !found.Has(n))
                    inverse.Set(n, true);
            found = std::move(inverse);
        }
        if (run.allCandidates && i == 0) {
            // Every record was a candidate: the first line's records are the result
            // (the index holds no deleted record).
            run.result = std::move(found);
            run.allCandidates = false;
        } else {
            if (run.allCandidates) {
                // The first line joined nothing: every record is still a candidate.
                for (int32_t n : AllRecordNumbers(run.table))
                    if (n >= 0 && n < kFirstTemporaryRecord)
                        run.result.Set(n, true);
                run.allCandidates = false;
            }
            JoinInto(run.result, found, i == 0 ? uint8_t(kQueryFirst) : line.connector, run);
        }
        if (consumed)
            ++i;
        // Leaves the loop rather than the function, so the limit is still restored.
        if (Interrupted()) {
            run.interrupted = true;
            break;
        }
    }
    limit = savedLimit;
}

// Compares with the image now loaded for the line's table; the caller loads the record, and its
// related one where needed, beforehand.
bool EvaluateLineOnField(const QueryLine& line, int16_t queryTable)
{
    const int16_t table = OwnTable(line, queryTable);
    if (line.field < 1 || !KnownTable(table))
        return false;
    ProcessTableState& state = TableState(table);
    return CompareOnRecord(line, DeclaredFieldType(table, line.field), table, state.image, line.field) == 1;
}

namespace {

// Whether a subrecord of the image's subtable field, at the depth of the path, holds
// a value the line accepts.
bool AnySubrecordMatches(const QueryLine& line, Handle image, Handle fieldArray, int16_t subtableField,
                         const int16_t* rest, int remaining)
{
    // Descends one subtable level per call. `rest` holds the field numbers below this subtable,
    // and its last entry is the field compared.
    if (FieldArrayType(fieldArray, subtableField) != kFieldSubtable)
        return false;
    Handle subArray = FieldArraySubtable(fieldArray, subtableField);
    if (subArray == nullptr)
        return false;
    for (Handle s = FirstSubrecord(image, subtableField); s != nullptr; s = NextSubrecord(s)) {
        // Subrecords are read with table -1 and typed by the subtable's own field array. One match
        // at any depth is enough.
        if (remaining == 1 ? CompareOnRecord(line, FieldArrayType(subArray, rest[0]), -1, s, rest[0]) == 1
                           : AnySubrecordMatches(line, s, subArray, rest[0], rest + 1, remaining - 1))
            return true;
        if (Interrupted())
            break;
    }
    return false;
}

} // namespace

bool EvaluateLineOnSubrecords(const QueryLine& line, const QueryPathEntry& path, int16_t queryTable)
{
    const int16_t table = OwnTable(line, queryTable);
    // A negative field number marks a subtable field. Field -5 with path fields 2, 3 and two
    // levels means: in subtable field 5, open nested subtable field 2 and compare its field 3.
    if (line.field >= 0 || path.levels < 1 || path.levels > kQueryMaxLevels || !KnownTable(table))
        return false;
    ProcessTableState& state = TableState(table);
    if (state.image == nullptr)
        return false;
    return AnySubrecordMatches(line, state.image, TableEntryOf(table)->fieldArray, int16_t(-line.field), path.fields,
                               path.levels);
}

bool EvaluateLineOnRelatedRecords(const QueryLine& line, int16_t queryTable)
{
    const int16_t table = OwnTable(line, queryTable);
    if (line.field < 1 || !KnownTable(table))
        return false;
    ProcessTableState& state = TableState(table);
    const uint8_t type = DeclaredFieldType(table, line.field);
    // Walks the related table's selection as it stands, so the query table's record must have been
    // loaded with loadRelatedMany just before. The first related record that matches settles the
    // line.
    for (int32_t n : SelectionRecords(table)) {
        if (Interrupted())
            break;
        // Each related record is loaded without its own relations, and it replaces the record
        // loaded for that table.
        if (!LoadRecordImage(n, table, false, false, nullptr) || state.image == nullptr || state.deleted)
            continue;
        if (CompareOnRecord(line, type, table, state.image, line.field) == 1)
            return true;
    }
    return false;
}

// Returns 0 for the query table itself, 1 when one related record is loaded, 2 when the related
// selection is walked. An automatic relation from the query table outward wins over one pointing
// back, and with neither the answer is 1.
int ClassifyLineRelation(int16_t queryTable, int16_t table)
{
    if (table == 0 || table == queryTable || !KnownTable(table) || !KnownTable(queryTable))
        return 0;
    Handle own = TableEntryOf(queryTable)->fieldArray;
    for (int16_t f = 1; f <= FieldArrayCount(own); ++f)
        if (FieldHasRelation(own, f) && RelatedTable(own, f) == table && IsAutoOneRelation(own, f))
            return 1;
    Handle other = TableEntryOf(table)->fieldArray;
    for (int16_t f = 1; f <= FieldArrayCount(other); ++f)
        if (FieldHasRelation(other, f) && RelatedTable(other, f) == queryTable && IsAutoManyRelation(other, f) &&
            IsRelationTarget(queryTable, RelatedField(other, f)))
            return 2;
    return 1;
}

bool EvaluateQueryLines(const QueryRun& run)
{
    // Starts true because the record is a candidate or has already passed the index lines. All
    // remaining lines are evaluated, in order and without precedence: "a or b and c" is (a or b)
    // and c.
    bool r = true;
    const std::vector<QueryLine>& lines = run.set->lines;
    for (size_t i = size_t(run.firstSequentialLine); i < lines.size(); ++i) {
        const QueryLine& line = lines[i];
        const bool c = line.relatedMany != 0 ? EvaluateLineOnRelatedRecords(line, run.table)
                       : line.field < 0      ? EvaluateLineOnSubrecords(line, run.set->paths[i], run.table)
                                             : EvaluateLineOnField(line, run.table);
        JoinLine(r, c, i, line.connector);
    }
    return r;
}

namespace {

// Every remaining line on a plain field of the query table that a stored record's key
// gives: such lines are decided from the stored record without loading it.
bool StoredKeysDecide(const QueryRun& run)
{
    // In a transaction or in locked mode each record is loaded instead of being judged by its
    // stored bytes.
    if (InTransaction() || run.lockedMode)
        return false;
    const std::vector<QueryLine>& lines = run.set->lines;
    for (size_t i = size_t(run.firstSequentialLine); i < lines.size(); ++i) {
        const QueryLine& line = lines[i];
        if (line.field < 1 || OwnTable(line, run.table) != run.table || line.relatedMany != 0 ||
            run.set->paths[i].levels != 0 || !IsIndexableFieldType(DeclaredFieldType(run.table, line.field)))
            return false;
    }
    return true;
}

// A remaining line made ready once for every record: its field's type and its pattern
// or key.
struct PreparedLine {
    // For alpha fields `pattern` is filled; for other types `key` is, and it counts only when
    // `keyOk` is true.
    uint8_t type = 0;
    bool keyOk = false;
    KeyValue key;
    uint8_t pattern[256] = {};
};
std::vector<PreparedLine> PrepareLines(const QueryRun& run)
{
    const std::vector<QueryLine>& lines = run.set->lines;
    // Sized for all lines so that the line number indexes it directly; entries of lines the index
    // answered stay at their defaults.
    std::vector<PreparedLine> prepared(lines.size());
    for (size_t i = size_t(run.firstSequentialLine); i < lines.size(); ++i) {
        PreparedLine& p = prepared[i];
        p.type = DeclaredFieldType(run.table, lines[i].field);
        if (p.type == kFieldAlpha)
            AlphaPattern(lines[i], p.pattern);
        else
            p.keyOk = LineKey(lines[i], p.type, p.key);
    }
    return prepared;
}

// One line against a record's stored field: its bytes in the cache read in place, else
// its key read from the data file. -1 when only loading the record can tell.
int LineOnStoredField(const QueryRun& run, const QueryLine& line, const PreparedLine& p, Handle fieldArray,
                      int32_t record, int32_t slots)
{
    // The record is compared in place when the cache has the field, otherwise by a key read from
    // the file.
    int32_t size = 0;
    bool load = false;
    const uint8_t* bytes = CachedFieldBytes(fieldArray, record, run.table, line.field, p.type, slots, &size, &load);
    // An alpha key is the text cut to 80 characters; most texts are compared where they lie.
    if (bytes != nullptr && p.type == kFieldAlpha && size > 0 && bytes[0] <= 80 && bytes[0] < size)
        return AlphaMatches(line.comparison, bytes, p.pattern) ? 1 : 0;
    // Reached for longer alpha texts, other types and fields not in the cache. A request to load,
    // or a key that cannot be read, gives -1 and not "no match", so the record still gets a full
    // evaluation.
    KeyValue key;
    if (bytes != nullptr) {
        if (!KeyFromFieldBytes(p.type, bytes, size, key))
            return -1;
    } else if (load || !ReadStoredFieldKey(fieldArray, record, run.table, line.field, key)) {
        return -1;
    }
    return (p.type == kFieldAlpha ? AlphaMatches(line.comparison, key.alpha, p.pattern)
                                  : p.keyOk && KeyMatches(line.comparison, p.key, key))
        ? 1 : 0;
}

// -1 when a stored key cannot be read (the record is loaded then), else the lines' result.
int EvaluateLinesOnStoredKeys(const QueryRun& run, const std::vector<PreparedLine>& prepared, Handle fieldArray,
                              int32_t record, int32_t slots)
{
    // One undecided line gives up the whole record, and the caller evaluates its lines again from
    // the loaded image.
    bool r = true;
    const std::vector<QueryLine>& lines = run.set->lines;
    for (size_t i = size_t(run.firstSequentialLine); i < lines.size(); ++i) {
        const QueryLine& line = lines[i];
        const int c = LineOnStoredField(run, line, prepared[i], fieldArray, record, slots);
        if (c < 0)
            return -1;
        JoinLine(r, c == 1, i, line.connector);
    }
    return r ? 1 : 0;
}

} // namespace

// Filters run.result by the lines from firstSequentialLine on and replaces it with the records
// that pass.
void RunSequentialQueryLines(QueryRun& run)
{
    RecordSet found;
    found.Reset(int32_t(run.result.words.size() * 64));
    const int32_t limit = QueryLimit();
    ProcessTableState& state = TableState(run.table);
    int32_t count = 0;
    const bool stored = StoredKeysDecide(run);
    const std::vector<PreparedLine> prepared = stored ? PrepareLines(run) : std::vector<PreparedLine> {};
    Handle fieldArray = TableEntryOf(run.table)->fieldArray;
    const int32_t slots = gEngineDataFile.RecordSlotCount(run.table);
    const std::vector<int32_t> records = run.result.Records();
    // Records read in place are asked for a few ahead: the scan waits on memory more
    // than it computes.
    constexpr size_t kAhead = 8;
    for (size_t at = 0; at < records.size(); ++at) {
        const int32_t record = records[at];
        // At position 0 this asks for the record at position 8; the last eight positions have
        // nothing left to ask for.
        if (stored && at + kAhead < records.size())
            PrefetchCachedRecord(records[at + kAhead], run.table);
        if (Interrupted()) {
            run.interrupted = true;
            break;
        }
        // Without stored keys the value is -1 for each record, which sends it to the load below. 0
        // and 1 are final and skip loading.
        if (const int decided = stored ? EvaluateLinesOnStoredKeys(run, prepared, fieldArray, record, slots) : -1; decided >= 0) {
            if (decided == 1) {
                found.Set(record, true);
                if (limit > 0 && ++count >= limit)
                    break;
            }
            continue;
        }
        if (!LoadRecordImage(record, run.table, run.loadRelatedOne, run.loadRelatedMany, nullptr) ||
            state.image == nullptr || state.deleted)
            continue;
        // After index lines the record is one of their result: the rest join it.
        if (EvaluateQueryLines(run)) {
            found.Set(record, true);
            if (limit > 0 && ++count >= limit)
                break;
        }
    }
    // Runs after an abort or a reached limit too, so no record of the scan stays loaded; the
    // matches found so far become the result.
    UnloadRecord(run.table);
    run.result = std::move(found);
}

// Returns false for an unknown table or an interrupted query; when interrupted, the sets found so
// far are still delivered. The caller's set may come back with its lines reordered and connectors
// changed.
bool ExecuteQuery(int16_t table, QueryLineSet& set, const QueryOptions& options)
{
    if (!KnownTable(table))
        return false;
    QueryRun run;
    run.table = table;
    run.set = &set;
    run.inSelection = options.inSelection;
    run.lockedMode = options.lockedMode;
    // Gives each line a path entry, since the later steps index paths by line number.
    set.paths.resize(set.lines.size());
    for (QueryLine& line : set.lines) {
        // Set anew on each run, because the same line set can be executed against a different
        // table.
        line.relatedMany = 0;
        switch (ClassifyLineRelation(table, line.table)) {
        case 1: run.loadRelatedOne = true; break;
        case 2:
            line.relatedMany = 1;
            run.loadRelatedMany = true;
            break;
        default: break;
        }
    }
    run.result.Reset(gEngineDataFile.RecordSlotCount(table));
    std::vector<int32_t> temporary; // records made in the running transaction
    // Splits stored records, which go into the result set, from temporary ones, which are
    // evaluated singly at the end.
    auto addCandidates = [&](const std::vector<int32_t>& candidates) {
        for (int32_t n : candidates) {
            if (n >= kFirstTemporaryRecord)
                temporary.push_back(n);
            else if (n >= 0)
                run.result.Set(n, true);
        }
    };
    // Every record of the table is a candidate: the first index line's records stand
    // for them, so they are listed only when no index line answers.
    run.allCandidates = !options.inSelection && !InTransaction();
    if (!run.allCandidates)
        addCandidates(options.inSelection ? SelectionRecords(table) : AllRecordNumbers(table));
    // Taken before any line narrows the result, as the boundary for or-lines.
    if (options.inSelection)
        run.selectionCopy = run.result;
    // A transaction's own records are read one by one, so its query reads them all.
    RunIndexedQueryLines(run, options.noIndex || !temporary.empty());
    // Still true when no line was planned for an index or no planned index line could be searched,
    // so the scan needs the full list now.
    if (run.allCandidates) {
        addCandidates(AllRecordNumbers(table));
        run.allCandidates = false;
    }
    if (!run.allLinesIndexed && !run.interrupted) {
        RunSequentialQueryLines(run);
    } else if (QueryLimit() > 0 && run.result.Count() > QueryLimit()) {
        const std::vector<int32_t> all = run.result.Records();
        for (size_t k = size_t(QueryLimit()); k < all.size(); ++k)
            run.result.Set(all[k], false);
    }
    RecordSet made;
    ProcessTableState& state = TableState(table);
    for (int32_t n : temporary) {
        // Stored and temporary matches share one limit, so the ones already in the result count
        // first.
        if (run.interrupted || (QueryLimit() > 0 && run.result.Count() + made.Count() >= QueryLimit()))
            break;
        // Since temporary records switch the index off, firstSequentialLine is 0 here and all
        // lines are evaluated.
        if (LoadRecordImage(n, table, run.loadRelatedOne, run.loadRelatedMany, nullptr) && state.image != nullptr &&
            !state.deleted &&
            EvaluateQueryLines(run))
            made.Set(n - kFirstTemporaryRecord, true);
    }
    if (!temporary.empty())
        UnloadRecord(table);
    if (options.lockedMode) {
        // A record another process holds is not found: it goes into "LockedSet".
        std::vector<int32_t> locked;
        // Walks a list taken beforehand, as records are removed from the result on the way. A lock
        // held by this process does not exclude a record.
        for (int32_t n : run.result.Records()) {
            const int16_t locker = RecordLocker(table, n);
            if (locker != 0 && locker != CurrentProcessNumber()) {
                run.result.Set(n, false);
                locked.push_back(n);
            }
        }
        MakeLockedSet(table, locked);
    }
    QuerySets& sets = CurrentQuerySets();
    sets.main = std::move(run.result);
    sets.transaction = std::move(made);
    DeliverQuerySets(table);
    return !run.interrupted;
}
