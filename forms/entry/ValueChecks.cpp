/*
 * Turns typed text into a typed value, tests it against lists, limits and unique indexes, stores
 * it in its control, and fills arrays and lists for list objects. AcceptEnteredText picks the
 * value's type, ConvertEnteredText parses and checks the text, and the uniqueness and relation
 * steps run only for fields in an entry that is not quiet. The service table behind
 * TheValueCheckServices supplies a control's settings and shows the refusals. The map behind
 * ObjectLists owns the lists made for list objects from PrepareObjectLists until they are
 * released.
 */
#include "forms/entry/ValueChecks.h"
#include "forms/entry/RelatedRecords.h"

#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "forms/entry/EntryFilters.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/EventEnabling.h"
#include "forms/entry/RecordEntry.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/NameHelpers.h"
#include "framework/text/TextCompare.h"
#include "language/code/FieldReferences.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/runtime/VFormContext.h"
#include "language/runtime/LanguageProcess.h"
#include "language/services/ListServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace {

// The buffer must hold 256 bytes, a length byte and up to 255 characters. Longer text is cut: 300
// characters give a length byte of 255.
void ToPStr(const std::string& text, StringPtr out)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

std::string PStr(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Item `item` of list `list` with its "^" replaced, as an alert.
void Refuse(int16_t list, int16_t item, const std::string& replacement = {})
{
    uint8_t text[256], filled[256], with[256];
    GetIndexedString(text, list, item);
    ToPStr(replacement, with);
    ReplacePlaceholder(filled, text, with);
    // The message goes through the service table, not straight to a dialog, so a replaced Alert
    // receives the refusals raised here.
    TheValueCheckServices().Alert(filled);
}

std::string NumberText(double d)
{
    uint8_t out[256];
    FormatNumber(&d, out, false);
    return PStr(out);
}

std::string DateText(const DateRecord& d)
{
    uint8_t out[256];
    DateToString(d, out, 4);
    return PStr(out);
}

std::string TimeText(int32_t seconds)
{
    uint8_t out[256];
    TimeToString(seconds, out, 1);
    return PStr(out);
}

// Packs a date into one number that sorts as the calendar does: 14 March 2024 gives 14 + 300 +
// 20,240,000 = 20,240,314. The blank date 0/0/0 ranks 0.
int32_t DateRank(const DateRecord& d) { return d.day + 100 * d.month + 10000 * d.year; }

// The decimal number of a typed integer: every digit taken, each "-" flipping the
// sign, other characters skipped; no digit at all is no number. Saturates far outside
// every range so that a long run of digits never wraps into range.
std::optional<int64_t> ParseInteger(const std::string& text)
{
    // "12-3" gives -123 and "--5" gives 5, since a minus counts wherever it stands. Only the first
    // 80 characters are read.
    int64_t value = 0;
    bool negative = false, digits = false;
    for (unsigned char c : text.substr(0, 80)) {
        if (c >= '0' && c <= '9') {
            digits = true;
            // Below this bound, ten times the value plus a digit still fits under 2^62. Once the
            // value is set to 2^62 it fails this test for each later digit and stays there, so the
            // caller's range test refuses it.
            if (value < (int64_t(1) << 62) / 10)
                value = value * 10 + (c - '0');
            else
                value = int64_t(1) << 62;
        } else if (c == '-') {
            negative = !negative;
        }
    }
    if (!digits)
        return std::nullopt;
    return negative ? -value : value;
}

// A list item "first..last": the two bounds.
bool SplitRange(const std::string& item, std::string* first, std::string* last)
{
    // The first ".." splits the item: "1..5" gives "1" and "5", while "..5" gives an empty first
    // bound.
    const size_t at = item.find("..");
    if (at == std::string::npos)
        return false;
    *first = item.substr(0, at);
    *last = item.substr(at + 2);
    return true;
}

// The item's text is converted to the type of the datum and compared as that type, so the same
// item "1..5" is a range for a number but plain characters for a text.
bool ItemMatches(const std::string& item, const LanguageValue& datum)
{
    uint8_t a[256], b[256];
    switch (datum.type) {
    case kLvAlpha:
    case kLvText:
    case kLvFixedString: {
        ToPStr(item, a);
        GetValueText(datum, b);
        return ComparePStringsIntlDefault(a, b) == 0;
    }
    case kLvReal:
    case kLvInteger:
    case kLvLong:
    case kLvLong8: {
        // The numeric types are widened to double so that one comparison serves them all.
        const double x = datum.type == kLvReal ? datum.Real()
            : datum.type == kLvInteger         ? double(datum.Integer())
            : datum.type == kLvLong            ? double(datum.Long())
                                               : double(datum.Long8());
        std::string lo, hi;
        double dl = 0, dh = 0;
        if (SplitRange(item, &lo, &hi)) {
            ToPStr(lo, a);
            ToPStr(hi, b);
            PStringToReal(a, &dl, false);
            PStringToReal(b, &dh, false);
            // Both bounds belong to the range: "1..5" accepts 1 and 5. A reversed range such as
            // "5..1" matches nothing.
            return dl <= x && x <= dh;
        }
        ToPStr(item, a);
        PStringToReal(a, &dl, false);
        // A single number is compared with a tolerance, because a decimal text such as "0.1" has
        // no exact binary form.
        return RealsNearlyEqual(dl, x);
    }
    case kLvDate: {
        // The datum holds day, month and year as 16-bit numbers at offsets 2, 4 and 6, the order
        // CheckUniqueValue relies on too when it builds a date key.
        const DateRecord x { datum.Get<int16_t>(2), datum.Get<int16_t>(4), datum.Get<int16_t>(6) };
        std::string lo, hi;
        DateRecord d1, d2;
        if (SplitRange(item, &lo, &hi)) {
            ToPStr(lo, a);
            ToPStr(hi, b);
            StringToDate(a, &d1);
            StringToDate(b, &d2);
            return DateRank(d1) <= DateRank(x) && DateRank(x) <= DateRank(d2);
        }
        ToPStr(item, a);
        StringToDate(a, &d1);
        return DateRank(d1) == DateRank(x);
    }
    case kLvTime: {
        const int32_t x = datum.Long();
        std::string lo, hi;
        int32_t t1 = 0, t2 = 0;
        if (SplitRange(item, &lo, &hi)) {
            ToPStr(lo, a);
            ToPStr(hi, b);
            StringToTime(a, &t1);
            StringToTime(b, &t2);
            return t1 <= x && x <= t2;
        }
        ToPStr(item, a);
        StringToTime(a, &t1);
        return t1 == x;
    }
    default:
        return false;
    }
}

// Searches depth first, an item before its children, and one match anywhere is enough. Items at
// the deepest allowed level are still compared, but their children are not, which bounds the
// recursion. An empty list matches nothing.
bool ChainMatches(const std::vector<ChoiceItem>& items, const LanguageValue& datum, int depth)
{
    for (const ChoiceItem& item : items) {
        if (ItemMatches(item.text, datum))
            return true;
        if (depth < kChoiceListMaxDepth && ChainMatches(item.children, datum, depth + 1))
            return true;
    }
    return false;
}

// The top-level item texts of a choice list; false when it could not be loaded.
bool TopLevelTexts(int16_t number, std::vector<std::string>& out)
{
    ChoiceList list;
    const OSErr e = ReadChoiceList(number, list);
    for (const ChoiceItem& item : list.items)
        out.push_back(item.text);
    // A list read only in part still counts when it gave some items. One read without error but
    // empty succeeds too, and its object then gets an array with no items.
    return e == noErr || !out.empty();
}

// Steps 1 and 2 of every check: the required and the excluded list.
bool PassesLists(const LanguageValue& datum, const EntryTextSettings* settings, bool quiet)
{
    // A control without settings has no lists to satisfy, so its values pass.
    if (!settings)
        return true;
    bool unreadable = false;
    // Both 0 and -1 mean that no list is set. A required list that cannot be read lets the value
    // through, as otherwise nothing could be entered in the control.
    if (settings->requiredList != -1 && settings->requiredList != 0 &&
        !IsInChoiceList(settings->requiredList, datum, &unreadable) && !unreadable) {
        if (!quiet)
            Refuse(kLimitMessages, kListItem);
        return false;
    }
    unreadable = false;
    // An unreadable excluded list needs no test of its own: it has no items, so nothing can match
    // it.
    if (settings->excludedList != -1 && settings->excludedList != 0 &&
        IsInChoiceList(settings->excludedList, datum, &unreadable)) {
        if (!quiet)
            Refuse(kLimitMessages, kListItem);
        return false;
    }
    return true;
}

} // namespace

namespace {

// FixedItems and LanguageHookInstalled are not assigned here; FillObjectArrayFromList tests each
// before calling it, and code that adds a call must do the same.
ValueCheckServices DefaultValueCheckServices()
{
    ValueCheckServices s;
    s.TextSettings = [](VFormObject_Control& control, EntryTextSettings& out) {
        Handle props = control.EntryPropertiesIfAny();
        // False tells the caller that there are no settings at all, and AcceptEnteredText then
        // passes a null pointer to the checks.
        if (!props)
            return false;
        out = EntryTextSettings {};
        std::memcpy(&out.choiceList, *props + formrec::kEntryChoiceListOffset, 2);
        // Shorter properties end before the bounds, so reading them there would run past the
        // block; the kinds then keep what EntryTextSettings starts with.
        if (TbHandleGetSize(props) >= formrec::kEntryPropertiesWithBounds) {
            // A bound is a 2-byte kind followed by its value: 6 bytes of day, month and year for a
            // date, 8 bytes of a double for a number or a time. An unknown kind becomes 0, which
            // no check tests for, so that bound has no effect.
            auto bound = [&](int32_t at, uint16_t& kind, double& number, DateRecord& date) {
                int16_t k;
                std::memcpy(&k, *props + at, 2);
                kind = k == kLimitNumber || k == kLimitDate || k == kLimitTime ? uint16_t(k) : 0;
                if (kind == kLimitDate)
                    std::memcpy(&date, *props + at + 2, 6);
                else if (kind != 0)
                    std::memcpy(&number, *props + at + 2, 8);
            };
            bound(formrec::kEntryLowerBoundOffset, out.minimumKind, out.minimum, out.minimumDate);
            bound(formrec::kEntryUpperBoundOffset, out.maximumKind, out.maximum, out.maximumDate);
        }
        return true;
    };
    s.Alert = [](ConstStringPtr message) { AlertDialog(message); };
    return s;
}

} // namespace

ValueCheckServices& TheValueCheckServices()
{
    // Built at the first call and returned by reference, so a service replaced through it serves
    // the later checks until ResetValueCheckServices puts the defaults back.
    static ValueCheckServices services = DefaultValueCheckServices();
    return services;
}

void ResetValueCheckServices() { TheValueCheckServices() = DefaultValueCheckServices(); }

// ---- Lists and limits

bool IsInChoiceList(int16_t list, const LanguageValue& datum, bool* unreadable)
{
    ChoiceList loaded;
    const OSErr e = ReadChoiceList(list, loaded);
    // Only a failed read that gave no items counts as unreadable; a list read in part is searched
    // as it is. The pointer may be null when the caller does not need to know.
    if (unreadable)
        *unreadable = e != noErr && loaded.items.empty();
    return ChainMatches(loaded.items, datum, 0);
}

bool CheckTextAgainstLists(const std::string& text, const EntryTextSettings* settings, bool quiet)
{
    uint8_t s[256];
    // The comparison works on Pascal strings, so only the first 255 characters take part.
    ToPStr(text, s);
    LanguageValueRecord v = MakeAlpha(s);
    return PassesLists(v, settings, quiet);
}

// The lists come first, then the maximum, then the minimum, and the first failure ends the check,
// so at most one message shows. A quiet check gives the same answer without the message.
bool CheckNumberAgainstLimits(double number, const EntryTextSettings* settings, bool quiet)
{
    if (!PassesLists(MakeReal(number), settings, quiet))
        return false;
    if (!settings)
        return true;
    // The maximum itself is allowed: with 10, the value 10 passes and 10.5 is refused. A bound of
    // another kind, a date for instance, is ignored here.
    if (settings->maximumKind == kLimitNumber && number > settings->maximum) {
        if (!quiet)
            Refuse(kLimitMessages, kAboveMaximumItem, NumberText(settings->maximum));
        return false;
    }
    if (settings->minimumKind == kLimitNumber && number < settings->minimum) {
        if (!quiet)
            Refuse(kLimitMessages, kBelowMinimumItem, NumberText(settings->minimum));
        return false;
    }
    return true;
}

bool CheckDateAgainstLimits(const DateRecord& date, const EntryTextSettings* settings, bool quiet)
{
    if (!PassesLists(MakeDate(date.day, date.month, date.year), settings, quiet))
        return false;
    if (!settings)
        return true;
    if (settings->maximumKind == kLimitDate && DateRank(date) > DateRank(settings->maximumDate)) {
        if (!quiet)
            Refuse(kLimitMessages, kDateAfterItem, DateText(settings->maximumDate));
        return false;
    }
    // A blank date ranks 0, so it falls below a minimum such as 1 January 2000, ranked 20,000,101.
    if (settings->minimumKind == kLimitDate && DateRank(date) < DateRank(settings->minimumDate)) {
        if (!quiet)
            Refuse(kLimitMessages, kDateBeforeItem, DateText(settings->minimumDate));
        return false;
    }
    return true;
}

bool CheckTimeAgainstLimits(int32_t seconds, const EntryTextSettings* settings, bool quiet)
{
    if (!PassesLists(MakeTime(seconds), settings, quiet))
        return false;
    if (!settings)
        return true;
    // Time limits share the double fields of the number limits, and only the kind tells them
    // apart. The limit is cast back to whole seconds for the message.
    if (settings->maximumKind == kLimitTime && double(seconds) > settings->maximum) {
        if (!quiet)
            Refuse(kLimitMessages, kAboveMaximumItem, TimeText(int32_t(settings->maximum)));
        return false;
    }
    if (settings->minimumKind == kLimitTime && double(seconds) < settings->minimum) {
        if (!quiet)
            Refuse(kLimitMessages, kBelowMinimumItem, TimeText(int32_t(settings->minimum)));
        return false;
    }
    return true;
}

// ---- Conversion

bool ConvertEnteredText(const std::string& text, LanguageValueRecord& value, bool quiet,
    const EntryTextSettings* settings)
{
    // The types other than text work on these first 255 characters; text goes back to the full
    // string.
    const std::string shortText = text.substr(0, 255);
    uint8_t s[256];
    ToPStr(shortText, s);
    // The type the value has on entry chooses the conversion. The value is replaced only after its
    // checks have passed, so a refusal leaves it as the caller gave it.
    switch (value.type) {
    case kLvAlpha: {
        if (!quiet && !CheckTextAgainstLists(shortText, settings))
            return false;
        // The lists above saw the text before this cut to the alpha limit; only the stored value
        // is shortened.
        uint8_t cut[256];
        ToPStr(shortText.substr(0, size_t(kAlphaFieldLimit)), cut);
        value = MakeAlpha(cut);
        return true;
    }
    case kLvReal: {
        double d = 0;
        PStringToReal(s, &d, false);
        // Formatting serves as a second test: a number that is finite but gives an empty text is
        // refused like one that is not finite.
        uint8_t form[256];
        FormatNumber(&d, form, false);
        if (!RealIsFinite(d) || form[0] == 0) {
            if (!quiet)
                Refuse(kNumberMessages, kNumberItem);
            return false;
        }
        if (!CheckNumberAgainstLimits(d, settings, quiet))
            return false;
        value = MakeReal(d);
        return true;
    }
    case kLvText:
    case kLvUndefined: {
        // Text of 256 characters or more skips the lists, since the list check would compare only
        // its first 255.
        if (!quiet && text.size() < 256 && !CheckTextAgainstLists(text, settings))
            return false;
        const std::string kept = text.substr(0, 32000);
        // The old value is released before it is overwritten; the new characters come from the
        // separate copy above, so clearing cannot touch them.
        ClearValue(value);
        value = MakeText(kept.data(), int32_t(kept.size()));
        return true;
    }
    case kLvDate: {
        DateRecord d;
        StringToDate(s, &d);
        // An empty date is accepted only from blank text. Spaces or tabs may stand for no date,
        // while other characters that yield 0/0/0 are refused as unreadable.
        bool blank = true;
        for (unsigned char c : shortText)
            blank = blank && (c == ' ' || c == '\t');
        const bool empty = d.day == 0 && d.month == 0 && d.year == 0;
        if (!IsValidCalendarDate(d) || (empty && !blank)) {
            if (!quiet)
                Refuse(kDateMessages, kDateItem);
            return false;
        }
        if (!quiet && !CheckDateAgainstLimits(d, settings))
            return false;
        value = MakeDate(d.day, d.month, d.year);
        return true;
    }
    // Booleans have no refusal: whatever the parser makes of the text becomes true or false, and
    // no list or limit is asked.
    case kLvBoolean: {
        int16_t flag = 0;
        TextToBoolean(s, &flag);
        value = MakeBoolean(flag != 0);
        return true;
    }
    case kLvInteger:
    case kLvLong:
    case kLvLong8: {
        const std::optional<int64_t> n = ParseInteger(shortText);
        const bool integer = value.type == kLvInteger;
        const int64_t lo = integer ? INT16_MIN : INT32_MIN, hi = integer ? INT16_MAX : INT32_MAX;
        const int16_t item = integer ? kIntegerRangeItem : value.type == kLvLong ? kLongRangeItem : kNumberItem;
        // Text without a digit is refused like a number out of range. Typed into an integer, 40000
        // exceeds 32,767 and is refused; a long takes it.
        if (!n || *n < lo || *n > hi) {
            if (!quiet)
                Refuse(kNumberMessages, item);
            return false;
        }
        if (!CheckNumberAgainstLimits(double(*n), settings, quiet))
            return false;
        value = integer ? MakeInteger(int16_t(*n)) : value.type == kLvLong ? MakeLong(int32_t(*n)) : MakeLong8(*n);
        return true;
    }
    case kLvTime: {
        int32_t seconds = 0;
        StringToTime(s, &seconds);
        // The parse reports failure through this flag, not through its result. It has to be read
        // before the limit check, which may parse list items as times with the same function.
        if (!TimeParseValid) {
            if (!quiet)
                Refuse(kTimeMessages, kTimeItem);
            return false;
        }
        if (!quiet && !CheckTimeAgainstLimits(seconds, settings))
            return false;
        value = MakeTime(seconds);
        return true;
    }
    case kLvFixedString: {
        if (!quiet && !CheckTextAgainstLists(shortText, settings))
            return false;
        // The capacity is read before the value is replaced, so the new string keeps the size of
        // the old one, up to 255. With capacity 5, "abcdefg" is stored as "abcde".
        const uint16_t capacity = std::min<uint16_t>(value.FixedCapacity(), 255);
        uint8_t cut[256];
        ToPStr(shortText.substr(0, capacity), cut);
        value = MakeFixedString(capacity, cut);
        return true;
    }
    default:
        // Types without a conversion here count as accepted and keep their value.
        return true;
    }
}

// ---- Uniqueness

bool CheckUniqueValue(VFormObject_Control& control, const LanguageValue& value, int32_t currentRecord)
{
    // A control that shows no field has no index to clash with, so its value passes.
    int16_t table = 0, field = 0;
    if (!control.GetFieldSource(&table, &field, nullptr))
        return true;
    Handle fields = TableFieldArrayOf(table);
    uint8_t* d = FieldDescriptorAt(fields, field);
    if (!d)
        return true;
    uint16_t flags = 0;
    std::memcpy(&flags, d + kFdFlags, 2);
    const int16_t index = FieldIndexNumber(fields, field);
    // Uniqueness is looked up through the field's index, so a field without one is not tested even
    // when it is flagged unique.
    if (index < 1 || !(flags & kFieldFlagUnique))
        return true;
    const uint8_t type = d[kFdType];
    KeyValue key;
    switch (type) {
    case kFieldAlpha: {
        uint8_t s[256];
        GetValueText(value, s);
        key.type = kFieldAlpha;
        // The key takes at most 80 characters, so the length byte is lowered first and then also
        // sets how much is copied.
        key.alpha[0] = std::min<uint8_t>(s[0], 80);
        std::memcpy(key.alpha + 1, s + 1, key.alpha[0]);
        break;
    }
    case kFieldRealValue:
        // A value whose type does not fit the field cannot form a key, so it passes without a
        // search.
        if (value.type != kLvReal)
            return true;
        key = RealKey(value.Real());
        break;
    case kFieldDateValue:
        if (value.type != kLvDate)
            return true;
        key = DateKey(value.Get<int16_t>(2), value.Get<int16_t>(4), value.Get<int16_t>(6));
        break;
    case kFieldBooleanValue: key = NumberKey(type, value.Boolean() ? 1 : 0); break;
    case kFieldIntegerValue: key = NumberKey(type, value.type == kLvInteger ? value.Integer() : value.Long()); break;
    case kFieldLongValue:
    case kFieldTimeValue: key = NumberKey(type, value.Long()); break;
    case kFieldInteger64: key = NumberKey(type, value.Long8()); break;
    default: return true;
    }
    // When the index cannot be entered, the value passes untested. After a successful entry,
    // leaving must follow on every path, and it comes before the alert so that the index is not
    // held while a message shows.
    if (!EnterIndexAccess(index))
        return true;
    const int32_t found = FindIndexKey(key);
    LeaveIndexAccess();
    // No key found is -1. Finding the current record means that the value is the one it already
    // holds, which is no duplicate.
    if (found == -1 || found == currentRecord)
        return true;
    uint8_t name[256];
    // The name slot in the descriptor is 32 bytes, a length and up to 31 characters; the length is
    // capped so that PStr reads only what was copied.
    std::memcpy(name, d + kFdName, 32);
    name[0] = std::min<uint8_t>(name[0], 31);
    Refuse(kUniqueMessages, kDuplicateItem, PStr(name));
    if (Handle image = TableState(table).image; image && field <= kMaxRecordFields) {
        // Takes back the field's changed mark in the record image, one bit per field: field 10 is
        // bit 2 of byte 1. The test above keeps the byte index within the mask.
        uint8_t* mask = reinterpret_cast<uint8_t*>(*image) + kImChanged;
        mask[field / 8] = uint8_t(mask[field / 8] & ~(1 << (field % 8)));
    }
    return false;
}

// ---- Accepting an entry

bool AcceptEnteredText(VFormObject_Control& control, bool quiet, int32_t currentRecord, const std::string& text)
{
    if (control.Kind() == formrec::kKindActive && control.Subtype() == kCtlHierList) {
        // A list box only binds its list again and hands it to the list engine: the item
        // being edited in it takes what was typed.
        if (auto* list = static_cast<ListContext*>(BindObjectList(control.Record())); list && IsLiveList(list))
            CommitEditText(list);
        return true;
    }
    // The entry context is busy while the value is checked.
    struct BusyScope {
        // Null for a control that has no saisierec as its entry context; then nothing is raised or
        // lowered.
        saisierec* context;
        explicit BusyScope(VFormObject_Control& c)
            : context(dynamic_cast<saisierec*>(c.EntryContext()))
        {
            if (context)
                context->RaiseBusy();
        }
        // Runs on every way out of the function, so the early returns below also lower the count
        // that was raised.
        ~BusyScope()
        {
            if (context)
                context->LowerBusy();
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
    } busy(control);
    LanguageValueRecord value;
    int16_t table = 0, field = 0;
    const bool isField = control.GetFieldSource(&table, &field, nullptr);
    // Query by form: what is typed is a criterion ("<=5"), kept as typed; only a text
    // field still takes it as its value.
    if (auto* query = isField ? dynamic_cast<saisierec*>(control.EntryContext()) : nullptr;
        query && query->queryMode_ && table == query->entryTable_) {
        // Booleans store no criterion text and go on to take their value as usual. Types such as
        // numbers and dates return early, because "<=5" would not survive their conversion.
        const uint8_t type = FieldArrayType(TableFieldArrayOf(table), field);
        if (type != kFieldBooleanValue)
            QueryTextsOf(*query)[field] = text;
        if (type != kFieldAlpha && type != kFieldTextValue && type != kFieldBooleanValue)
            return true;
    }
    if (isField) {
        // A field's value takes the field's own type.
        const uint8_t type = FieldArrayType(TableFieldArrayOf(table), field);
        // An empty value of the field's type is built only to steer ConvertEnteredText, which
        // chooses by that type. A field type not listed is accepted with nothing stored.
        switch (type) {
        case kFieldAlpha: value = MakeAlpha(reinterpret_cast<ConstStringPtr>("\0")); break;
        case kFieldTextValue: value = MakeText(nullptr, 0); break;
        case kFieldRealValue: value = MakeReal(0); break;
        case kFieldDateValue: value = MakeDate(0, 0, 0); break;
        case kFieldBooleanValue: value = MakeBoolean(false); break;
        case kFieldIntegerValue: value = MakeInteger(0); break;
        case kFieldLongValue: value = MakeLong(0); break;
        case kFieldTimeValue: value = MakeTime(0); break;
        case kFieldInteger64: value = MakeLong8(0); break;
        default: return true;
        }
    } else if (!control.GetValue(value, nullptr, false)) {
        // A variable keeps the type it holds now. One without a value becomes undefined, which is
        // converted as text.
        value = MakeUndefined();
    }
    EntryTextSettings settings;
    const bool hasSettings = TheValueCheckServices().TextSettings(control, settings);
    const uint8_t type = value.type;
    Handle filter = nullptr;
    if (auto* f = dynamic_cast<VEntryFilter*>(control.EntryFilter()))
        filter = f->GetFilter();
    // Dates and times keep the text as typed, because a character the filter treats as a literal
    // may be the separator their parsers need.
    const std::string entered = type == kLvDate || type == kLvTime ? text : StripFilterLiterals(text, filter);
    bool ok = ConvertEnteredText(entered, value, quiet, hasSettings ? &settings : nullptr);
    if (ok && !quiet && isField)
        ok = CheckUniqueValue(control, value, currentRecord);
    // A failed store refuses the entry only for a field; for other controls the converted text
    // counts as accepted.
    if (ok)
        ok = control.SetValue(value, true) || !isField;
    // Cleared whether or not the store succeeded, since a text value holds memory of its own.
    ClearValue(value);
    // A related field: a "begins with" choice when its relation asks for one, then the
    // offer to create the related record that holds no such value.
    if (ok && !quiet && isField && RelationAsksWildcardChoice(table, field))
        ok = LookUpRelatedWithWildcard(control);
    if (ok && !quiet && isField)
        ok = ValidateRelatedField(control, entered);
    return ok;
}

// ---- Arrays and patterns

uint8_t CheckedArrayElementType(uint8_t arrayType)
{
    // Integer elements are checked as long and string elements as alpha. Text arrays, and types
    // that are no arrays, come out as text, so IsCheckedArrayType has to be asked separately.
    switch (arrayType) {
    case kLvRealArray: return kLvReal;
    case kLvIntegerArray:
    case kLvLongArray: return kLvLong;
    case kLvDateArray: return kLvDate;
    case kLvStringArray: return kLvAlpha;
    case kLvBooleanArray: return kLvBoolean;
    default: return kLvText;
    }
}

bool IsCheckedArrayType(uint8_t type)
{
    // The range test relies on the type numbers from kLvRealArray to kLvTextArray being
    // consecutive; a new type placed between them would be let in.
    return (type >= kLvRealArray && type <= kLvTextArray) || type == kLvStringArray || type == kLvBooleanArray;
}

namespace {

bool Match(const char* t, const char* p, bool question)
{
    // Iterative with one back-track point: linear in practice, never recursive.
    const char* star = nullptr;
    // On a mismatch the last star takes in one more character and matching resumes behind it. With
    // "abcbd" and "a*bd", the star first tries nothing, fails at "c", then grows to "bc" and
    // matches "bd".
    const char* resume = nullptr;
    while (*t) {
        if (*p == '*') {
            star = p++;
            resume = t;
        } else if (*p && (*p == *t || (question && *p == '?'))) {
            ++p;
            ++t;
        } else if (star) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the text may match nothing, so "abc*" accepts "abc".
    while (*p == '*')
        ++p;
    return *p == 0;
}

} // namespace

// Here "?" is an ordinary character. Case matters, and a null text or pattern matches nothing,
// while an empty text matches an empty pattern or one made only of stars.
bool MatchStarPattern(const char* text, const char* pattern)
{
    return text && pattern && Match(text, pattern, false);
}

// Each "?" stands for exactly one byte, so "a?c" accepts "abc" but not "ac".
bool MatchStarQuestionPattern(const char* text, const char* pattern)
{
    return text && pattern && Match(text, pattern, true);
}

// ---- Arrays of list objects

namespace {

// A text array of the items stored into the object's variable, `selected` its
// selected element.
bool StoreTextArray(VFormObject_Control& control, const std::vector<std::string>& items, int16_t selected)
{
    // Elements 0..n of 6 bytes: a count and a handle of the characters; element 0 empty.
    const int32_t n = int32_t(items.size());
    // Element 0 takes a slot too, so three items need 4 * 6 = 24 bytes and the first item starts
    // at byte 6. Zeroing leaves element 0 empty without further work.
    Handle elements = TbHandleNewZeroed((n + 1) * 6);
    if (!elements)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        const std::string& t = items[size_t(i)];
        Handle h = t.empty() ? nullptr : TbHandleNew(int32_t(t.size()));
        if (h)
            std::memcpy(*h, t.data(), t.size());
        // An item whose characters could not be allocated becomes an empty element with count 0;
        // the rest of the array is still built.
        const int16_t count = h ? int16_t(t.size()) : int16_t(0);
        const uint32_t id = h ? TbHandleTo32(h) : 0;
        std::memcpy(*elements + (i + 1) * 6, &count, 2);
        std::memcpy(*elements + (i + 1) * 6 + 2, &id, 4);
    }
    LanguageValueRecord array;
    array.type = kLvTextArray;
    array.Set<int32_t>(kLvArrayCount, n);
    array.SetHandle(kLvDataHandle, elements);
    array.Set<int16_t>(kLvArrayCurrent, selected);
    const bool stored = control.SetValue(array);
    ClearValue(array);
    return stored;
}

bool FillsFromList(uint8_t subtype)
{
    // Tab controls are missing on purpose of the flow: they take the form's own items but never an
    // array from a choice list, which FillObjectArrayFromList ensures by asking this twice.
    return subtype == kCtlPopupList || subtype == kCtlScrollArea || subtype == kCtlDropDown ||
        subtype == kCtlComboBox || subtype == kCtlPopupMenu;
}

} // namespace

bool FixedItemsOfRecord(Handle record, std::vector<std::string>& items)
{
    // Emptied first, so a false result never leaves items from an earlier call.
    items.clear();
    if (!record || formrec::Kind(record) != formrec::kKindActive)
        return false;
    // The form's list of strings: a 'STR#' tag and a count in the program's order, then
    // the Pascal strings; a block cut short gives the items it holds.
    Handle strings = formrec::HandleInRecord(record, formrec::kActiveDefaultStringsOffset, 6);
    if (!strings)
        return false;
    const int32_t size = TbHandleGetSize(strings);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*strings);
    OSType tag = 0;
    int16_t count = 0;
    std::memcpy(&tag, bytes, 4);
    std::memcpy(&count, bytes + 4, 2);
    if (tag != MakeOSType('S', 'T', 'R', '#') || count <= 0)
        return false;
    for (int32_t at = 6; int32_t(items.size()) < count && at < size;) {
        // A length byte larger than the rest of the block is cut to what remains: at byte 10 of
        // 15, a stated length of 8 gives 4 characters.
        const int32_t n = std::min<int32_t>(bytes[at], size - at - 1);
        items.emplace_back(reinterpret_cast<const char*>(bytes + at + 1), size_t(n));
        at += n + 1;
    }
    return !items.empty();
}

bool FillObjectArrayFromList(VFormObject_Control& control)
{
    if (control.Kind() != formrec::kKindActive)
        return false;
    const uint8_t s = control.Subtype();
    if (!FillsFromList(s) && s != kCtlTabControl)
        return false;
    // The old value is needed only for its type and selected element, so it is cleared before the
    // new array is built.
    LanguageValueRecord old;
    const bool had = control.GetValue(old, nullptr, false);
    const uint8_t oldType = had ? old.type : uint8_t(kLvUndefined);
    const int16_t oldSelected = oldType == kLvTextArray ? old.ArrayCurrent() : int16_t(0);
    ClearValue(old);

    std::vector<std::string> items;
    ValueCheckServices& services = TheValueCheckServices();
    if (services.FixedItems ? services.FixedItems(control, items) : FixedItemsOfRecord(control.Record(), items)) {
        // The form's own items: a value the process keeps, or one a method set while
        // the language runs (unless a text array), is left alone.
        const EntryProcessGlobals& process = CurrentEntryProcess();
        const bool keeping = process.arrayKeeping[0] && !process.arrayKeeping[1];
        const bool languageHook = services.LanguageHookInstalled && services.LanguageHookInstalled();
        // An undefined object is filled in any case. A kept value stays whatever its type, while
        // the language hook protects only values that are not text arrays.
        if (oldType != kLvUndefined && (keeping || (languageHook && oldType != kLvTextArray)))
            return false;
        // The earlier selection survives only if the new items reach it: element 5 of a former
        // array becomes 0 when three items remain. An object without a text array starts at
        // element 1.
        const int16_t former = oldType == kLvTextArray ? oldSelected : int16_t(1);
        return StoreTextArray(control, items, int32_t(items.size()) >= former ? former : int16_t(0));
    }
    if (!FillsFromList(s))
        return false;
    Handle props = control.EntryPropertiesIfAny();
    if (!props)
        return false;
    int16_t number = -1;
    std::memcpy(&number, *props + formrec::kEntryChoiceListOffset, 2);
    if (number == 0 || number == -1)
        return false;
    if (!TopLevelTexts(number, items))
        return false;
    const int32_t n = int32_t(items.size());
    // Unlike the form's own items, a choice list lowers a selection that is too high to the last
    // item: 5 becomes 3 when three items remain. Drop-downs and pop-up menus then show their first
    // item if nothing was selected.
    int16_t selected = int16_t(std::min<int32_t>(oldSelected, n));
    if (selected == 0 && (s == kCtlDropDown || s == kCtlPopupMenu) && n > 0)
        selected = 1;
    return StoreTextArray(control, items, selected);
}

// ---- Lists of hierarchical list objects

namespace {

// The lists made for objects, by object record: each made once, filled again at every
// record, freed with its object.
std::map<Handle, ListContext*>& ObjectLists()
{
    // Keyed by the object's record handle, so an entry has to be released before that handle is
    // disposed, or a later record with the same handle would find the old list.
    static std::map<Handle, ListContext*> lists;
    return lists;
}

bool IsListObject(uint8_t subtype)
{
    return subtype == kCtlTabControl || subtype == kCtlHierList || subtype == kCtlHierPopup;
}

void FreeObjectList(std::map<Handle, ListContext*>::iterator it)
{
    // A list that is no longer live is not disposed again; only its record and its map entry go.
    // The erase comes last because it ends the iterator used above.
    if (IsLiveList(it->second)) {
        TakeListFormObject(it->second, kAnyListOwner);
        DisposeList(it->second);
    }
    FreeListRecord(it->second);
    ObjectLists().erase(it);
}

} // namespace

bool AttachChoiceListToListObject(VFormObject_Control& control)
{
    if (control.Kind() != formrec::kKindActive || !IsListObject(control.Subtype()))
        return false;
    Handle props = control.EntryPropertiesIfAny();
    if (!props)
        return false;
    int16_t number = -1;
    std::memcpy(&number, *props + formrec::kEntryChoiceListOffset, 2);
    if (number == 0 || number == -1)
        return false;
    // Asked only while a method context runs; otherwise the list is filled again over whatever
    // value the object has.
    if (CurrentLanguageProcess().runContext) {
        // A method that gave the object a value of its own keeps it.
        LanguageValueRecord value;
        const bool defined = control.GetValue(value, nullptr, false) && value.type != kLvUndefined;
        ClearValue(value);
        if (defined)
            return false;
    }
    // The lookup inserts a null entry for a new object, and the reference lets the new list be
    // stored straight into the map. If no list can be made, the entry is erased so that no null
    // pointer stays behind.
    ListContext*& list = ObjectLists()[control.Record()];
    if (!list) {
        list = NewListRecord();
        if (!list) {
            ObjectLists().erase(control.Record());
            return false;
        }
        InitListContext(list, 0, 31);
    }
    // A list that cannot be read leaves the object an empty list.
    LoadChoiceList(number, list, false);
    // Any earlier owner is taken off first, so a list reused for this record ends up linked to the
    // control given now.
    TakeListFormObject(list, kAnyListOwner);
    SetListFormObject(list, &control);
    return true;
}

// The map keeps ownership, so the caller must not free the result. Null means that no list was
// made for the record or that it is no longer live.
ListContext* ObjectListOf(Handle objectRecord)
{
    auto it = ObjectLists().find(objectRecord);
    return it == ObjectLists().end() || !IsLiveList(it->second) ? nullptr : it->second;
}

void ReleaseObjectList(Handle objectRecord)
{
    auto it = ObjectLists().find(objectRecord);
    if (it != ObjectLists().end())
        FreeObjectList(it);
}

void PrepareObjectLists(Handle first)
{
    for (Handle h = first; h; h = formrec::Next(h)) {
        if (formrec::Byte(h, formrec::kKindOffset) != formrec::kKindActive)
            continue;
        // A record without a runtime control is passed over, since there is nothing to hold the
        // array or the list.
        auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(h));
        if (!control)
            continue;
        const uint8_t s = control->Subtype();
        // The two tests are not exclusive: a tab control may get an array from the form's own
        // items here and a list from its choice list below.
        if (FillsFromList(s) || s == kCtlTabControl)
            FillObjectArrayFromList(*control);
        if (IsListObject(s))
            AttachChoiceListToListObject(*control);
    }
}

void ReleaseObjectLists()
{
    // Starts again from the first entry each time, because FreeObjectList erases the entry it is
    // given and an iterator kept on it would be invalid.
    while (!ObjectLists().empty())
        FreeObjectList(ObjectLists().begin());
}
