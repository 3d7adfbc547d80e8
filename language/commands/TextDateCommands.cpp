/*
 * Gives the language its text edits, time texts, date arithmetic, comparison tolerance, euro
 * conversion and character set conversion. InstallTextDateCommands ties command numbers to bodies;
 * a body reads its parameters from the CommandCall, hands plain values to a public function or a
 * setting, and stores any result through the Set...Result helpers. A wrong parameter leaves a
 * pending command error instead of unwinding, so bodies test CommandErrorPending before they store
 * or look up anything that depends on the parameters. Text positions count bytes from 1.
 */
#include "language/commands/TextDateCommands.h"

#include "app/GlobalInit.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/core/VTextForms.h"
#include "framework/formats/FormatSettings.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/FunctionCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

// The characters of a text, string or alpha parameter.
std::string TextParam(CommandCall& call, int16_t n)
{
    // A missing parameter raises the error and yields an empty text, so a caller must test the
    // pending error before trusting what it got.
    if (n > call.count || call.params[n - 1] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return {};
    }
    // Texts come as a handle, which is disposed here once its bytes are copied; other types go
    // through a 255-character Pascal string.
    if (call.Param(n).type == kLvText) {
        Handle h = GetTextParamHandle(call, n);
        std::string s;
        if (h != nullptr) {
            s.assign(*h, size_t(TbHandleGetSize(h)));
            TbHandleDispose(h);
        }
        return s;
    }
    // Zeroed, so the length byte reads 0 and the answer is empty if nothing gets written.
    uint8_t buffer[256] = {};
    GetValueText(call.Param(n), buffer);
    return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

void SetValueResult(CommandCall& call, const LanguageValueRecord& value)
{
    // The old value is cleared before its bytes are overwritten. The copy is bitwise: whatever the
    // record refers to is then shared with the result, not duplicated.
    ClearValue(*call.result);
    std::memcpy(static_cast<void*>(call.result), &value, sizeof(LanguageValue));
}

void SetTextResult(CommandCall& call, const std::string& text)
{
    // Cut to 32000 bytes here, and to 255 below for a fixed string, whose length must fit one
    // byte: 300 characters keep their first 255.
    const std::string s = text.substr(0, size_t(kTextResultLimit));
    if (call.result->type == kLvFixedString) {
        uint8_t p[256];
        p[0] = uint8_t(std::min<size_t>(s.size(), 255));
        std::memcpy(p + 1, s.data(), p[0]);
        SetStringResult(call, p);
        return;
    }
    SetValueResult(call, MakeText(s.data(), int32_t(s.size())));
}

void TimeStringBody(CommandCall& call)
{
    // The fraction is dropped, not rounded: 3661.9 becomes 3661 seconds.
    const double seconds = GetRealParam(call, 1);
    SetTextResult(call, TimeText(int32_t(seconds), 1));
}

void EditBody(CommandCall& call)
{
    const std::string source = TextParam(call, 1);
    std::string out;
    switch (call.number) {
    case 231: out = InsertText(source, TextParam(call, 2), GetLongParam(call, 3)); break;
    case 232: out = DeleteText(source, GetLongParam(call, 2), GetLongParam(call, 3)); break;
    case 233: {
        // Stays -1 when the fourth parameter is left out, which ReplaceText takes as every
        // occurrence.
        int32_t count = -1;
        GetOptionalLongParam(call, 4, &count);
        out = ReplaceText(source, TextParam(call, 2), TextParam(call, 3), count);
        break;
    }
    default: out = OverwriteText(source, TextParam(call, 2), GetLongParam(call, 3)); break;
    }
    // The edit has already run on whatever the failed reads gave; its outcome is discarded and the
    // result left as it was.
    if (!CommandErrorPending())
        SetTextResult(call, out);
}

void AddToDateBody(CommandCall& call)
{
    DateTimeParts d;
    GetDateParam(call, 1, d);
    const int32_t years = GetLongParam(call, 2), months = GetLongParam(call, 3), days = GetLongParam(call, 4);
    if (CommandErrorPending())
        return;
    const CalendarDate r = AddToDate(CalendarDate{d.day, d.month, d.year}, years, months, days);
    SetValueResult(call, MakeDate(r.day, r.month, r.year));
}

void ToleranceBody(CommandCall& call)
{
    const double tolerance = GetRealParam(call, 1);
    // A value outside 0 to 0.001 is ignored and the present tolerance stays.
    if (tolerance >= 0 && tolerance <= 0.001)
        SetRealTolerance(tolerance);
}

void EuroBody(CommandCall& call)
{
    const double amount = GetRealParam(call, 1);
    const std::string from = TextParam(call, 2), to = TextParam(call, 3);
    if (CommandErrorPending())
        return;
    const double r = ConvertCurrency(amount, from, to);
    // A long result loses its decimals after the currency rounding: 12.99 gives 12.
    if (call.result->type == kLvLong)
        SetLongResult(call, int32_t(r));
    else
        SetRealResult(call, r);
}

// Days from 1 March of year 0 of the proleptic Gregorian calendar.
int64_t DayCount(int32_t year, int32_t month, int32_t day)
{
    // January and February count as months of the year before, which puts the leap day at the very
    // end of a counted year.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 to round down to their
    // 400-year cycle.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    // Months run from March = 0 to February = 11, and the 153/5 term sums their lengths: 1 April
    // gives (153 + 2) / 5 + 1 - 1 = 31.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

// The exact inverse of DayCount; the two must change together, as ValidDate and AddToDate rely on
// the round trip.
CalendarDate FromDayCount(int64_t z)
{
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On a cycle's last day, 146096, it is (146096
    // - 100 + 4 - 1) / 365 = 399; without the last term it would reach 400, a year too far.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return CalendarDate{int16_t(d), int16_t(m), int16_t(y)};
}

bool ValidDate(const CalendarDate& d)
{
    // A day that does not exist comes back as another date: 30 February 2023 returns as 2 March,
    // so the comparison fails. The month is checked first because the day formula presumes 1 to
    // 12.
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && FromDayCount(DayCount(d.year, d.month, d.day)) == d;
}

int16_t DecimalsOf(const std::string& code)
{
    for (const char* whole : {"ESP", "BEF", "ITL", "LUF"})
        if (code == whole)
            return 0;
    return 2;
}

} // namespace

std::string InsertText(const std::string& source, const std::string& insert, int32_t position)
{
    // An insertion that would pass 31999 bytes is refused whole; nothing is cut.
    if (source.size() + insert.size() > size_t(kTextResultLimit - 1))
        return source;
    // Positions below 1 insert at the front and those past the end append. The 64-bit subtraction
    // keeps the lowest position from overflowing.
    const size_t at = size_t(std::clamp<int64_t>(int64_t(position) - 1, 0, int64_t(source.size())));
    return source.substr(0, at) + insert + source.substr(at);
}

std::string DeleteText(const std::string& source, int32_t position, int32_t count)
{
    if (position < 1 || size_t(position) > source.size() || count <= 0)
        return source;
    std::string out = source;
    // erase stops at the end of the text, so a count too large is harmless: "abcdef" from 5 for 10
    // leaves "abcd".
    out.erase(size_t(position - 1), size_t(count));
    return out;
}

std::string ReplaceText(const std::string& source, const std::string& old, const std::string& replacement,
                        int32_t count)
{
    if (old.empty() || old.size() > source.size())
        return source;
    // 32000 stands for every occurrence: each match uses up at least one byte, so a source within
    // the limit cannot hold more.
    int32_t remaining = count < 0 ? kTextResultLimit : count;
    std::string out;
    size_t p = 0;
    while (remaining > 0 && p < source.size() && out.size() <= size_t(kTextResultLimit - 1)) {
        const size_t k = source.find(old, p);
        if (k == std::string::npos)
            break;
        out.append(source, p, k - p);
        // A replacement that would pass the limit is not made: p returns to the match, and the
        // rest of the source follows unreplaced until the final cut.
        if (out.size() + replacement.size() > size_t(kTextResultLimit)) {
            p = k;
            break;
        }
        out += replacement;
        --remaining;
        // The search goes on behind the match in the source, so inserted text is not searched
        // again: "a" to "aa" turns "aba" into "aabaa" and ends.
        p = k + old.size();
    }
    if (p < source.size())
        out.append(source, p, std::string::npos);
    return out.substr(0, size_t(kTextResultLimit));
}

std::string OverwriteText(const std::string& source, const std::string& characters, int32_t position)
{
    if (position < 1 || size_t(position) > source.size())
        return source;
    std::string out = source;
    const size_t at = size_t(position - 1);
    // The length never changes; characters past the end are dropped: "XYZ" at 3 in "abcd" gives
    // "abXY".
    const size_t n = std::min(characters.size(), source.size() - at);
    out.replace(at, n, characters, 0, n);
    return out;
}

// Years and months come first, then the day is fitted to the month, then the days are added: 31
// January 2023 plus one month and one day passes through 28 February to 1 March.
CalendarDate AddToDate(CalendarDate date, int32_t years, int32_t months, int32_t days)
{
    int32_t year = date.year + years;
    int32_t month = date.month;
    if (months != 0) {
        const int32_t total = (month - 1) + months;
        int32_t borrow = total / 12;
        int32_t m = total % 12;
        // A negative remainder is brought back into 0 to 11 by borrowing a year: January less one
        // month is total -1, so m becomes 11, December of the year before.
        if (m < 0) {
            m += 12;
            borrow -= 1;
        }
        year += borrow;
        month = m + 1;
    }
    // A date without a year or month, or a sum landing on year 0, gives the empty date.
    if (year == 0 || month == 0 || date.month == 0)
        return CalendarDate{};
    CalendarDate r{date.day, int16_t(month), int16_t(year)};
    if (r.day != 0) {
        while (r.day > 1 && !ValidDate(r))
            --r.day;
        if (r.day < 1)
            r.day = 1;
    }
    // Day 0 counts as the first of the month here, though it stays 0 when no days are added.
    if (days != 0)
        r = FromDayCount(DayCount(r.year, r.month, std::max<int16_t>(r.day, 1)) + days);
    return r;
}

double EuroRate(const std::string& code)
{
    const int16_t file = ApplicationResFileRef();
    if (file < 0 || code.size() != 3)
        return 0;
    // The current resource file is global state: it is switched for the lookup and put back below
    // whether or not a rate was found.
    const int16_t saved = TbResFileGetCurrent();
    TbResFileSetCurrent(file);
    uint8_t name[4] = {3, uint8_t(code[0]), uint8_t(code[1]), uint8_t(code[2])};
    Handle h = TbResourceGetByName(kEuroRateType, name);
    double rate = 0;
    if (h != nullptr && *h != nullptr && TbResourceGetSize(h) >= 8) {
        // The program's file turns the stored big-endian double into the host's order.
        std::memcpy(&rate, *h, 8);
    }
    TbResFileSetCurrent(saved);
    // Zero, negative and not-a-number rates all become 0, the one value callers test for.
    return rate > 0 ? rate : 0;
}

double ConvertCurrency(double amount, const std::string& fromCode, const std::string& toCode)
{
    const std::string from = fromCode.substr(0, 3), to = toCode.substr(0, 3);
    // Equal codes return the amount untouched, with neither rounding nor a rate lookup.
    if (from == to)
        return amount;
    if (from == "EUR")
        return RoundReal(amount * EuroRate(to), DecimalsOf(to));
    const double fromRate = EuroRate(from);
    // An unknown source currency gives 0 rather than a division by zero. The euros stay unrounded
    // on the way to a third currency: at rates 2 and 4, 10 becomes 5, then 20.
    const double euros = fromRate == 0 ? 0 : amount / fromRate;
    if (to == "EUR")
        return RoundReal(euros, 2);
    return RoundReal(euros * EuroRate(to), DecimalsOf(to));
}

std::string ConvertTextEncoding(const std::string& text, int32_t from, int32_t to)
{
    auto known = [](int32_t set) { return set == kCharSetMac || set == kCharSetAnsi || set == kCharSetUni || set == kCharSetUtf8; };
    // An odd byte count cannot be whole UTF-16 units and is refused.
    if (!known(from) || !known(to) || (from == kCharSetUni && text.size() % 2 != 0))
        return {};
    if (text.empty())
        return {};
    VText converted;
    converted.FromBytes(text.data(), 0, int32_t(text.size()), from);
    // At most four bytes a character in any of the sets.
    std::string out(size_t(converted.GetLength()) * 4 + 4, '\0');
    const int32_t n = converted.ToBytes(out.data(), int32_t(out.size()), to);
    out.resize(size_t(std::max(n, int32_t(0))));
    return out;
}

namespace {

// 360: text, source set, target set (0 Mac Roman, 1 Windows, 2 UTF-16, 3 UTF-8).
void ConvertTextBody(CommandCall& call)
{
    const std::string text = TextParam(call, 1);
    const int32_t from = GetLongParam(call, 2), to = GetLongParam(call, 3);
    if (!CommandErrorPending())
        SetTextResult(call, ConvertTextEncoding(text, from, to));
}

// 392: the century (0 when not positive) and the pivot year's last two digits.
void DefaultCenturyBody(CommandCall& call)
{
    const int32_t century = GetLongParam(call, 1);
    int32_t pivot = 0;
    const bool hasPivot = GetOptionalLongParam(call, 2, &pivot);
    if (CommandErrorPending())
        return;
    // Starts from the current preferences so that the fields not named here keep their values.
    FormatPreferences preferences = CurrentFormatPreferences();
    preferences.centuryPreference = int16_t(std::clamp<int32_t>(century, 0, 327));
    // Only the last two digits are kept, 1950 giving 50; without the parameter the former pivot
    // stays.
    if (hasPivot)
        preferences.centuryPivot = int16_t(pivot < 0 ? 0 : pivot % 100);
    SetFormatPreferences(preferences);
}

} // namespace

void InstallTextDateCommands()
{
    RegisterCommandBody(180, TimeStringBody);
    // EditBody tells these apart by call.number, and its default branch is 234: another number
    // added here needs a case of its own there.
    for (int16_t number : {231, 232, 233, 234})
        RegisterCommandBody(number, EditBody);
    RegisterCommandBody(393, AddToDateBody);
    RegisterCommandBody(623, ToleranceBody);
    RegisterCommandBody(676, EuroBody);
    RegisterCommandBody(360, ConvertTextBody);
    RegisterCommandBody(392, DefaultCenturyBody);
}
