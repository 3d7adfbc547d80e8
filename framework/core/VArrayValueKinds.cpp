// The element kinds of the language arrays: how each reads, sets, compares and finds
// its elements. Reals become integers by truncation toward zero (RealTruncToInt64),
// keeping the low 16 or 32 bits.
#include "framework/core/VArrayValue.h"

#include "framework/core/VIntlMgr.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "toolbox/Reals.h"

namespace {

// Masking in unsigned form makes the narrowing wrap instead of saturating. 70000 becomes 70000 -
// 65536 = 4464, and 40000 comes back as -25536 because bit 15 is the sign.
int16_t Low16(int64_t v)
{
    return int16_t(uint16_t(uint64_t(v) & 0xFFFFu));
}

// Same wrap at 32 bits: 3000000000 becomes 3000000000 - 4294967296 = -1294967296.
int32_t Low32(int64_t v)
{
    return int32_t(uint32_t(uint64_t(v) & 0xFFFFFFFFu));
}

// Uses only < and no subtraction, so extreme pairs such as INT32_MIN and 1 cannot overflow and
// come out with the wrong sign.
template <class T>
int32_t Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Copies the bytes out rather than casting the pointer, so p needs no particular alignment and no
// aliasing rule is broken. T must be trivially copyable.
template <class T>
T LoadAt(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// The three Make functions share one signature so that a string setter can hand the one it wants
// to VArrayString::Element. The object is heap allocated and belongs to the array once Element has
// stored it.
VString* MakeShortString()
{
    return new VStr<31>();
}

VString* MakeMediumString()
{
    return new VStr<80>();
}

VString* MakeText()
{
    return new VText();
}

}  // namespace

// Booleans.

VArrayBoolean::VArrayBoolean(int32_t count) : VArrayValue(0)
{
    // The base gets element size 0 because booleans are packed eight to a byte; they are reached
    // by GetBit and SetBit, not by element address.
    SetCount(count);
}

VArrayBoolean::VArrayBoolean(const VArrayBoolean& other) : VArrayValue(0)
{
    AssignFrom(other);
}

VArrayBoolean& VArrayBoolean::operator=(const VArrayBoolean& other)
{
    AssignFrom(other);
    return *this;
}

// The mode is unnamed and has no effect: an element matches only when it equals the value.
int32_t VArrayBoolean::FindBoolean(bool value, int32_t start, bool forward, int32_t) const
{
    // Booleans are never sorted, so the search is always a scan.
    return Scan(start, forward, [&](int32_t i) { return GetBit(i) == value; });
}

int32_t VArrayBoolean::FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const
{
    return FindBoolean(value.GetBoolean(), start, forward, mode);
}

// Entry i of the permutation is the zero-based old position of the value that ends up in element i
// + 1. With elements true, false, false and permutation 2, 0, 1 the result is false, true, false.
void VArrayBoolean::Reorder(const int32_t* permutation)
{
    if (permutation == nullptr || fCount < 2)
        return;
    // The bits are read from a copy because SetBit overwrites the array as the loop runs; reading
    // in place would pick up values already moved. If the copy cannot be made, the order stays as
    // it was.
    Handle snapshot = gMemoryMgr->DuplicateHandle(fElements);
    if (snapshot == nullptr)
        return;
    // This is a raw pointer into the copy, good only while that block is neither moved nor
    // disposed of, so the disposal has to stay after the loop.
    const uint8_t* source = reinterpret_cast<const uint8_t*>(*snapshot) + fDataOffset;
    for (int32_t i = 0; i < fCount; ++i) {
        int32_t p = permutation[i];
        // Bit p lives in byte p / 8 at bit p % 8, lowest bit first: p = 10 is byte 1, bit 2. An
        // entry outside the array leaves its target bit unchanged.
        if (p >= 0 && p < fCount)
            SetBit(i + 1, (source[p / 8] >> (p % 8)) & 1);
    }
    gMemoryMgr->DisposeHandle(snapshot);
}

// Copies n bits between ranges that may overlap. Bad arguments make it return without changing a
// bit, and the bits left behind at the old place are not cleared.
void VArrayBoolean::MoveElements(int32_t from, int32_t to, int32_t n)
{
    if (from < 1 || to < 1 || from > fCount || to > fCount || from == to || n < 1)
        return;
    // The ranges are checked against the bits allocated, not against fCount, so a move may run
    // into spare room after the last element. With 2 data bytes there are 16 bits: to = 5 with n =
    // 12 ends at 16 and passes, n = 13 is refused. The sums are 64-bit so that a large n cannot
    // wrap past the check.
    int64_t bits = (int64_t(HandleByteSize()) - fDataOffset) * 8;
    if (int64_t(to) - 1 + n > bits || int64_t(from) - 1 + n > bits)
        return;
    // The direction keeps overlapping source bits from being overwritten before they are read.
    // Moving 3 bits from 1 to 2 in ascending order would spread bit 1 over all of them, so an
    // upward move starts at the far end.
    if (to < from)
        for (int32_t i = 0; i < n; ++i)
            SetBit(to + i, GetBit(from + i));
    else
        for (int32_t i = n - 1; i >= 0; --i)
            SetBit(to + i, GetBit(from + i));
}

// The index must be accepted before the bit is read; the short circuit ensures that, and a
// rejected index reads as false. The numeric getters below inherit this and give 0.
bool VArrayBoolean::GetBoolean(int32_t index) const
{
    return ResolveIndex(index) && GetBit(index);
}

int16_t VArrayBoolean::GetWord(int32_t index) const
{
    return GetBoolean(index) ? 1 : 0;
}

int32_t VArrayBoolean::GetLong(int32_t index) const
{
    return GetBoolean(index) ? 1 : 0;
}

int32_t VArrayBoolean::GetHour(int32_t index) const
{
    return GetBoolean(index) ? 1 : 0;
}

double VArrayBoolean::GetReal(int32_t index) const
{
    return GetBoolean(index) ? 1.0 : 0.0;
}

// Hands the element over as the number 0 or 1, whereas ConvertInto keeps it a boolean.
void VArrayBoolean::AssignTo(VValue& target, int32_t index) const
{
    target.FromLong(GetBoolean(index) ? 1 : 0);
}

void VArrayBoolean::ConvertInto(VValue& target, int32_t index) const
{
    target.FromBoolean(GetBoolean(index));
}

// The other setters end here. A rejected index is ignored, and no sort follows because boolean
// arrays are not kept sorted.
void VArrayBoolean::FromBoolean(bool value, int32_t index)
{
    if (ResolveIndex(index))
        SetBit(index, value);
}

void VArrayBoolean::FromWord(int16_t value, int32_t index)
{
    FromBoolean(value != 0, index);
}

void VArrayBoolean::FromLong(int32_t value, int32_t index)
{
    FromBoolean(value != 0, index);
}

void VArrayBoolean::FromHour(int32_t seconds, int32_t index)
{
    FromBoolean(seconds != 0, index);
}

// The real is tested directly, without truncation, so 0.4 is stored as true.
void VArrayBoolean::FromReal(double value, int32_t index)
{
    FromBoolean(value != 0.0, index);
}

void VArrayBoolean::FromValue(const VValue& source, int32_t index)
{
    FromBoolean(source.GetLong() != 0, index);
}

void VArrayBoolean::FromSameKind(const VValue& source, int32_t index)
{
    FromBoolean(source.GetBoolean(), index);
}

void VArrayBoolean::CopyValueFrom(const VValue& source, int32_t index)
{
    FromBoolean(source.GetBoolean(), index);
}

// False orders before true. The options argument is unnamed and plays no part.
int32_t VArrayBoolean::CompareTo(const VValue& other, int32_t, int32_t index) const
{
    bool element = GetBoolean(index);
    if (element == other.GetBoolean())
        return 0;
    return element ? 1 : -1;
}

// Words.

VArrayWord::VArrayWord(int32_t count) : VArrayValue(2)
{
    SetCount(count);
}

VArrayWord::VArrayWord(const VArrayWord& other) : VArrayValue(2)
{
    AssignFrom(other);
}

VArrayWord& VArrayWord::operator=(const VArrayWord& other)
{
    AssignFrom(other);
    return *this;
}

int32_t VArrayWord::FindWord(int16_t value, int32_t start, bool, int32_t mode) const
{
    return FindNumber<int16_t>(value, start, true, mode);
}

int32_t VArrayWord::FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const
{
    return FindWord(value.GetWord(), start, forward, mode);
}

// Works on the addresses of two stored elements rather than on indexes, so it does no index
// checking and expects both to point at complete elements.
int32_t VArrayWord::CompareElements(const uint8_t* a, const uint8_t* b) const
{
    return Order(LoadAt<int16_t>(a), LoadAt<int16_t>(b));
}

// Replaces the whole content. If the count cannot be set, nothing is copied; with null values the
// array is still resized but no data is written.
void VArrayWord::SetWordsFrom(const int16_t* values, int32_t n)
{
    if (!SetCount(n, true))
        return;
    // The address is taken after SetCount because resizing may move the element block, and the
    // byte count uses the new fCount.
    if (values != nullptr && fCount > 0)
        std::memcpy(ElementAddress(1), values, size_t(fCount) * sizeof(int16_t));
    // One sort after the block copy is enough; storing through FromWord would ask for one per
    // element.
    SortIfKept();
}

// Starting from INT16_MIN gives the right answer for arrays of negative numbers only. An empty
// array therefore returns -32768, which a caller cannot tell from a real element of that value.
int16_t VArrayWord::MaxWord() const
{
    int16_t largest = INT16_MIN;
    for (int32_t i = 1; i <= fCount; ++i) {
        int16_t v = Load<int16_t>(i);
        if (v > largest)
            largest = v;
    }
    return largest;
}

bool VArrayWord::GetBoolean(int32_t index) const
{
    return GetWord(index) != 0;
}

// A rejected index reads as 0, and the other getters of this class rely on that rather than
// checking the index themselves.
int16_t VArrayWord::GetWord(int32_t index) const
{
    return ResolveIndex(index) ? Load<int16_t>(index) : int16_t(0);
}

int32_t VArrayWord::GetLong(int32_t index) const
{
    return GetWord(index);
}

int32_t VArrayWord::GetHour(int32_t index) const
{
    return GetWord(index);
}

double VArrayWord::GetReal(int32_t index) const
{
    return GetWord(index);
}

// The target receives a long here and a word in ConvertInto; the number is the same, since
// widening loses nothing.
void VArrayWord::AssignTo(VValue& target, int32_t index) const
{
    target.FromLong(GetWord(index));
}

void VArrayWord::ConvertInto(VValue& target, int32_t index) const
{
    target.FromWord(GetWord(index));
}

// A temporary VWord does the formatting, so an element is formatted by the same code as a single
// word value.
void VArrayWord::FormatInto(VValue& target, const VValue* format, int32_t index) const
{
    VWord(GetWord(index)).FormatInto(target, format);
}

void VArrayWord::FromBoolean(bool value, int32_t index)
{
    FromWord(value ? 1 : 0, index);
}

// The setters of this class all store through here, so the index check and the sort sit in one
// place. When the array is kept sorted, the new value may end up at another index, so do not
// expect to read it back at the one passed in.
void VArrayWord::FromWord(int16_t value, int32_t index)
{
    if (!ResolveIndex(index))
        return;
    Save(index, value);
    SortIfKept();
}

void VArrayWord::FromLong(int32_t value, int32_t index)
{
    FromWord(Low16(value), index);
}

void VArrayWord::FromHour(int32_t seconds, int32_t index)
{
    FromWord(Low16(seconds), index);
}

// Two steps of loss: 70000.9 is first truncated to 70000, then wrapped to 4464.
void VArrayWord::FromReal(double value, int32_t index)
{
    FromWord(Low16(RealTruncToInt64(value)), index);
}

// Reads the source as a long and wraps it here, while FromSameKind and CopyValueFrom ask for a
// word and leave the narrowing to the source.
void VArrayWord::FromValue(const VValue& source, int32_t index)
{
    FromWord(Low16(source.GetLong()), index);
}

void VArrayWord::FromSameKind(const VValue& source, int32_t index)
{
    FromWord(source.GetWord(), index);
}

void VArrayWord::CopyValueFrom(const VValue& source, int32_t index)
{
    FromWord(source.GetWord(), index);
}

// The other value is read as a word before comparing, so both sides have the same width.
int32_t VArrayWord::CompareTo(const VValue& other, int32_t, int32_t index) const
{
    return Order(GetWord(index), other.GetWord());
}

// Longs.

VArrayLong::VArrayLong(int32_t count) : VArrayValue(4)
{
    SetCount(count);
}

VArrayLong::VArrayLong(const VArrayLong& other) : VArrayValue(4)
{
    AssignFrom(other);
}

VArrayLong& VArrayLong::operator=(const VArrayLong& other)
{
    AssignFrom(other);
    return *this;
}

int32_t VArrayLong::FindLong(int32_t value, int32_t start, bool forward, int32_t mode) const
{
    return FindNumber<int32_t>(value, start, forward, mode);
}

int32_t VArrayLong::FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const
{
    return FindLong(value.GetLong(), start, forward, mode);
}

int32_t VArrayLong::CompareElements(const uint8_t* a, const uint8_t* b) const
{
    return Order(LoadAt<int32_t>(a), LoadAt<int32_t>(b));
}

// Follows the same order as SetWordsFrom: resize, then take the address and copy, then sort once.
void VArrayLong::SetLongsFrom(const int32_t* values, int32_t n)
{
    if (!SetCount(n, true))
        return;
    if (values != nullptr && fCount > 0)
        std::memcpy(ElementAddress(1), values, size_t(fCount) * sizeof(int32_t));
    SortIfKept();
}

// Tests all 32 bits, so 65536 is true even though GetWord returns 0 for it.
bool VArrayLong::GetBoolean(int32_t index) const
{
    return GetLong(index) != 0;
}

int16_t VArrayLong::GetWord(int32_t index) const
{
    return Low16(GetLong(index));
}

int32_t VArrayLong::GetLong(int32_t index) const
{
    return ResolveIndex(index) ? Load<int32_t>(index) : 0;
}

int32_t VArrayLong::GetHour(int32_t index) const
{
    return GetLong(index);
}

double VArrayLong::GetReal(int32_t index) const
{
    return GetLong(index);
}

void VArrayLong::AssignTo(VValue& target, int32_t index) const
{
    target.FromLong(GetLong(index));
}

void VArrayLong::ConvertInto(VValue& target, int32_t index) const
{
    target.FromLong(GetLong(index));
}

void VArrayLong::FormatInto(VValue& target, const VValue* format, int32_t index) const
{
    VLong(GetLong(index)).FormatInto(target, format);
}

void VArrayLong::FromBoolean(bool value, int32_t index)
{
    FromLong(value ? 1 : 0, index);
}

void VArrayLong::FromWord(int16_t value, int32_t index)
{
    FromLong(value, index);
}

// Store point for the setters of this class; the sort comes after the save because it has to see
// the new value.
void VArrayLong::FromLong(int32_t value, int32_t index)
{
    if (!ResolveIndex(index))
        return;
    Save(index, value);
    SortIfKept();
}

void VArrayLong::FromHour(int32_t seconds, int32_t index)
{
    FromLong(seconds, index);
}

// Values beyond the long range wrap instead of being clamped: 3000000000.0 is stored as
// -1294967296.
void VArrayLong::FromReal(double value, int32_t index)
{
    FromLong(Low32(RealTruncToInt64(value)), index);
}

void VArrayLong::FromValue(const VValue& source, int32_t index)
{
    FromLong(source.GetLong(), index);
}

void VArrayLong::FromSameKind(const VValue& source, int32_t index)
{
    FromLong(source.GetLong(), index);
}

void VArrayLong::CopyValueFrom(const VValue& source, int32_t index)
{
    FromLong(source.GetLong(), index);
}

int32_t VArrayLong::CompareTo(const VValue& other, int32_t, int32_t index) const
{
    return Order(GetLong(index), other.GetLong());
}

// Reals.

VArrayReal::VArrayReal(int32_t count) : VArrayValue(8)
{
    SetCount(count);
}

VArrayReal::VArrayReal(const VArrayReal& other) : VArrayValue(8)
{
    AssignFrom(other);
}

VArrayReal& VArrayReal::operator=(const VArrayReal& other)
{
    AssignFrom(other);
    return *this;
}

int32_t VArrayReal::FindReal(double value, int32_t start, bool forward, int32_t mode) const
{
    return FindNumber<double>(value, start, forward, mode);
}

int32_t VArrayReal::FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const
{
    return FindReal(value.GetReal(), start, forward, mode);
}

// Order would report a NaN as equal to every number, since neither < test holds. Here a NaN on
// either side fails both tests and gives 1.
int32_t VArrayReal::CompareElements(const uint8_t* a, const uint8_t* b) const
{
    double x = LoadAt<double>(a), y = LoadAt<double>(b);
    if (x < y)
        return -1;
    return x == y ? 0 : 1;
}

void VArrayReal::SetRealsFrom(const double* values, int32_t n)
{
    if (!SetCount(n, true))
        return;
    if (values != nullptr && fCount > 0)
        std::memcpy(ElementAddress(1), values, size_t(fCount) * sizeof(double));
    SortIfKept();
}

// Adds to the end and keeps the existing elements. A null pointer, a count below 1 or a failed
// resize leaves the array unchanged.
void VArrayReal::AppendRealsFrom(const double* values, int32_t n)
{
    if (n <= 0 || values == nullptr)
        return;
    // Must be computed before SetCount changes fCount. With 3 elements and n = 2, first is 4 and
    // the new count is 5.
    int32_t first = fCount + 1;
    // The 64-bit test comes first so that the 32-bit sum fCount + n is only evaluated when it
    // fits.
    if (int64_t(fCount) + n > INT32_MAX || !SetCount(fCount + n, true))
        return;
    std::memcpy(ElementAddress(first), values, size_t(n) * sizeof(double));
    // In an array kept sorted the appended values do not have to stay at the end.
    SortIfKept();
}

double VArrayReal::SumReals() const
{
    double sum = 0.0;
    for (int32_t i = 1; i <= fCount; ++i)
        sum += Load<double>(i);
    return sum;
}

// The empty case is answered separately because dividing by a count of zero would give NaN.
double VArrayReal::AverageReals() const
{
    return fCount == 0 ? 0.0 : SumReals() / fCount;
}

// Runs over the elements twice, since the average has to be known before the first deviation. For
// 2, 4 and 6 the average is 4 and the result is 4 + 0 + 4 = 8.
double VArrayReal::SumOfSquaredDeviations() const
{
    if (fCount == 0)
        return 0.0;
    double average = AverageReals();
    double sum = 0.0;
    for (int32_t i = 1; i <= fCount; ++i) {
        double d = Load<double>(i) - average;
        sum += d * d;
    }
    return sum;
}

// Divides by the full count, not by the count less one, so this is the population variance: 2, 4
// and 6 give 8 / 3, and a single finite element gives 0.
double VArrayReal::VarianceReals() const
{
    return fCount == 0 ? 0.0 : SumOfSquaredDeviations() / fCount;
}

// Tests the untruncated value: 0.4 is true here, yet GetWord and GetLong return 0 for it.
bool VArrayReal::GetBoolean(int32_t index) const
{
    return GetReal(index) != 0.0;
}

// Truncation goes toward zero, so -2.7 reads as -2; a result beyond 16 bits then wraps as in
// Low16.
int16_t VArrayReal::GetWord(int32_t index) const
{
    return Low16(RealTruncToInt64(GetReal(index)));
}

int32_t VArrayReal::GetLong(int32_t index) const
{
    return Low32(RealTruncToInt64(GetReal(index)));
}

int32_t VArrayReal::GetHour(int32_t index) const
{
    return Low32(RealTruncToInt64(GetReal(index)));
}

double VArrayReal::GetReal(int32_t index) const
{
    return ResolveIndex(index) ? Load<double>(index) : 0.0;
}

void VArrayReal::AssignTo(VValue& target, int32_t index) const
{
    target.FromReal(GetReal(index));
}

void VArrayReal::ConvertInto(VValue& target, int32_t index) const
{
    target.FromReal(GetReal(index));
}

void VArrayReal::FormatInto(VValue& target, const VValue* format, int32_t index) const
{
    VReal(GetReal(index)).FormatInto(target, format);
}

void VArrayReal::FromBoolean(bool value, int32_t index)
{
    FromReal(value ? 1.0 : 0.0, index);
}

void VArrayReal::FromWord(int16_t value, int32_t index)
{
    FromReal(value, index);
}

void VArrayReal::FromLong(int32_t value, int32_t index)
{
    FromReal(value, index);
}

void VArrayReal::FromHour(int32_t seconds, int32_t index)
{
    FromReal(seconds, index);
}

// The setters of this class store through here. Words, longs and hours arrive unchanged, because a
// double holds 32-bit integers exactly.
void VArrayReal::FromReal(double value, int32_t index)
{
    if (!ResolveIndex(index))
        return;
    Save(index, value);
    SortIfKept();
}

void VArrayReal::FromValue(const VValue& source, int32_t index)
{
    FromReal(source.GetReal(), index);
}

void VArrayReal::FromSameKind(const VValue& source, int32_t index)
{
    FromReal(source.GetReal(), index);
}

void VArrayReal::CopyValueFrom(const VValue& source, int32_t index)
{
    FromReal(source.GetReal(), index);
}

// Equality is tested first, so whatever is neither equal nor greater, including a NaN on either
// side, gives -1.
int32_t VArrayReal::CompareTo(const VValue& other, int32_t, int32_t index) const
{
    double element = GetReal(index), value = other.GetReal();
    if (element == value)
        return 0;
    return element > value ? 1 : -1;
}

// Hours.

VArrayHour::VArrayHour(int32_t count) : VArrayValue(4)
{
    SetCount(count);
}

VArrayHour::VArrayHour(const VArrayHour& other) : VArrayValue(4)
{
    AssignFrom(other);
}

VArrayHour& VArrayHour::operator=(const VArrayHour& other)
{
    AssignFrom(other);
    return *this;
}

int32_t VArrayHour::FindHour(int32_t seconds, int32_t start, bool forward, int32_t mode) const
{
    return FindNumber<int32_t>(seconds, start, forward, mode);
}

int32_t VArrayHour::FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const
{
    return FindHour(value.GetHour(), start, forward, mode);
}

// Hours are stored as 32-bit seconds, so plain integer order is time order.
int32_t VArrayHour::CompareElements(const uint8_t* a, const uint8_t* b) const
{
    return Order(LoadAt<int32_t>(a), LoadAt<int32_t>(b));
}

bool VArrayHour::GetBoolean(int32_t index) const
{
    return GetHour(index) != 0;
}

int16_t VArrayHour::GetWord(int32_t index) const
{
    return Low16(GetHour(index));
}

int32_t VArrayHour::GetLong(int32_t index) const
{
    return GetHour(index);
}

int32_t VArrayHour::GetHour(int32_t index) const
{
    return ResolveIndex(index) ? Load<int32_t>(index) : 0;
}

double VArrayHour::GetReal(int32_t index) const
{
    return GetHour(index);
}

// The target gets the bare number of seconds; ConvertInto is the one that keeps it an hour.
void VArrayHour::AssignTo(VValue& target, int32_t index) const
{
    target.FromLong(GetHour(index));
}

void VArrayHour::ConvertInto(VValue& target, int32_t index) const
{
    target.FromHour(GetHour(index));
}

void VArrayHour::FormatInto(VValue& target, const VValue* format, int32_t index) const
{
    VHour(GetHour(index)).FormatInto(target, format);
}

void VArrayHour::FromBoolean(bool value, int32_t index)
{
    FromHour(value ? 1 : 0, index);
}

void VArrayHour::FromWord(int16_t value, int32_t index)
{
    FromHour(value, index);
}

void VArrayHour::FromLong(int32_t value, int32_t index)
{
    FromHour(value, index);
}

// Seconds are stored as given, with no range check or reduction to one day: 90000 stays 90000.
void VArrayHour::FromHour(int32_t seconds, int32_t index)
{
    if (!ResolveIndex(index))
        return;
    Save(index, seconds);
    SortIfKept();
}

// Fractions of a second are dropped, so 3661.9 is stored as 3661.
void VArrayHour::FromReal(double value, int32_t index)
{
    FromHour(Low32(RealTruncToInt64(value)), index);
}

void VArrayHour::FromValue(const VValue& source, int32_t index)
{
    FromHour(source.GetHour(), index);
}

void VArrayHour::FromSameKind(const VValue& source, int32_t index)
{
    FromHour(source.GetHour(), index);
}

void VArrayHour::CopyValueFrom(const VValue& source, int32_t index)
{
    FromHour(source.GetHour(), index);
}

int32_t VArrayHour::CompareTo(const VValue& other, int32_t, int32_t index) const
{
    return Order(GetHour(index), other.GetHour());
}

// Dates.

VArrayDate::VArrayDate(int32_t count) : VArrayValue(int32_t(sizeof(DateRecord)))
{
    // Elements are whole DateRecord structures, so the element size follows the structure and
    // stored bytes can be loaded as one record.
    SetCount(count);
}

VArrayDate::VArrayDate(const VArrayDate& other) : VArrayValue(int32_t(sizeof(DateRecord)))
{
    AssignFrom(other);
}

VArrayDate& VArrayDate::operator=(const VArrayDate& other)
{
    AssignFrom(other);
    return *this;
}

// Dates need their own search because they are compared by CompareDateRecords rather than by < on
// a number. An empty array or a start outside it gives -1.
int32_t VArrayDate::FindDate(const DateRecord& value, int32_t start, bool forward, int32_t mode) const
{
    if (fCount == 0 || start < 1 || start > fCount)
        return -1;
    // The binary search wants the sign of the value against the element, positive when the value
    // is later. The scan below compares the other way round, element against value, because the
    // mode is a condition on the element. Swapping either pair would reverse the result.
    if (UsesBinarySearch(start, forward, mode))
        return BinarySearch([&](int32_t i) { return CompareDateRecords(value, Load<DateRecord>(i)); });
    return Scan(start, forward, [&](int32_t i) {
        return MatchesMode(CompareDateRecords(Load<DateRecord>(i), value), mode);
    });
}

int32_t VArrayDate::FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const
{
    // GetDate fills this local and returns a reference to a date, so the local has to live until
    // the search is done.
    DateRecord date;
    return FindDate(value.GetDate(date), start, forward, mode);
}

int32_t VArrayDate::CompareElements(const uint8_t* a, const uint8_t* b) const
{
    return CompareDateRecords(LoadAt<DateRecord>(a), LoadAt<DateRecord>(b));
}

// A rejected index gives a zeroed record instead of leaving out untouched. Returning out lets
// callers pass the result straight on, as ConvertInto and CompareTo do.
DateRecord& VArrayDate::GetDate(DateRecord& out, int32_t index) const
{
    out = ResolveIndex(index) ? Load<DateRecord>(index) : DateRecord{};
    return out;
}

void VArrayDate::ConvertInto(VValue& target, int32_t index) const
{
    DateRecord date;
    target.FromDate(GetDate(date, index));
}

void VArrayDate::FormatInto(VValue& target, const VValue* format, int32_t index) const
{
    DateRecord date;
    VDate(GetDate(date, index)).FormatInto(target, format);
}

void VArrayDate::FromDate(const DateRecord& date, int32_t index)
{
    if (ResolveIndex(index))
        Save(index, date);
}

void VArrayDate::FromSameKind(const VValue& source, int32_t index)
{
    DateRecord date;
    FromDate(source.GetDate(date), index);
}

void VArrayDate::CopyValueFrom(const VValue& source, int32_t index)
{
    DateRecord date;
    FromDate(source.GetDate(date), index);
}

// The comparison is left to a temporary VDate so that the options are honoured; the element kinds
// above that compare numbers ignore them.
int32_t VArrayDate::CompareTo(const VValue& other, int32_t options, int32_t index) const
{
    DateRecord date;
    return VDate(GetDate(date, index)).CompareTo(other, options);
}

// Arrays of owned objects.

VArrayOfObjects::~VArrayOfObjects()
{
    // The objects must be deleted here, while the element block still exists; the base destructor
    // runs afterwards and cannot go through this class any more.
    ReleaseElements(1, fCount);
}

// Deletes up to n objects from first onward, stopping at fCount; first = 3 with n = 2 covers
// elements 3 and 4. The end is computed in 64 bits so that a huge n cannot wrap. The slots remain,
// holding null.
void VArrayOfObjects::ReleaseElements(int32_t first, int32_t n)
{
    if (first < 1)
        first = 1;
    for (int32_t i = first; i <= fCount && int64_t(i) < int64_t(first) + n; ++i) {
        delete Load<VValue*>(i);
        // Clearing the slot keeps a later release or the destructor from deleting the same object
        // twice. Slots that are already null pass through harmlessly, as deleting null does
        // nothing.
        Save<VValue*>(i, nullptr);
    }
}

// Turns pointers copied from another array into objects of this array's own by replacing each with
// a clone. Run it once, right after the raw copy; a second run would lose the first clones.
void VArrayOfObjects::DuplicateElements()
{
    // Counts the slots in the block, not fCount, so spare slots are handled too: 40 data bytes at
    // 8 bytes each are 5 slots. A slot past the count must therefore hold null or a live object,
    // not leftover bytes.
    int32_t slots = (HandleByteSize() - fDataOffset) / fElementSize;
    for (int32_t i = 1; i <= slots; ++i) {
        VValue* object = Load<VValue*>(i);
        if (object != nullptr)
            Save<VValue*>(i, object->Clone());
    }
}

// Null means either a rejected index or an empty slot, and callers treat both alike. The object
// stays owned by the array.
VValue* VArrayOfObjects::ObjectAt(int32_t index) const
{
    return ResolveIndex(index) ? Load<VValue*>(index) : nullptr;
}

void VArrayOfObjects::CopyOwning(const VArrayValue& other, bool assigning)
{
    // Has to come before anything else: on self-assignment the SetCount(0) below would empty the
    // very array being copied.
    if (&other == this)
        return;
    // An existing array is emptied while it still holds its pointers; once AssignFrom has replaced
    // them, the old objects could no longer be reached to be deleted. A copy constructor has none
    // and passes false.
    if (assigning)
        SetCount(0);
    AssignFrom(other);
    // Between these two calls both arrays hold the same pointers, and both destructors would
    // delete them. Nothing that can leave early belongs in between.
    DuplicateElements();
}

// Strings.

VArrayString::VArrayString(int32_t count)
{
    SetCount(count);
}

VArrayString::VArrayString(const VArrayString& other)
{
    CopyOwning(other, false);
}

VArrayString& VArrayString::operator=(const VArrayString& other)
{
    CopyOwning(other, true);
    return *this;
}

// The cast is unchecked, so only VString objects may be stored in this array.
VString* VArrayString::StringAt(int32_t index) const
{
    return static_cast<VString*>(ObjectAt(index));
}

// Gives the setters a string to write into, creating it with make when the slot is empty. An
// existing string is kept whatever make would build, so the choice of Make function matters only
// for empty slots. A null result means a rejected index or no new object, and the setters then do
// nothing.
VString* VArrayString::Element(int32_t& index, VString* (*make)(), bool& existed)
{
    existed = false;
    if (!ResolveIndex(index))
        return nullptr;
    VString* element = StringAt(index);
    if (element != nullptr) {
        existed = true;
        return element;
    }
    element = make();
    if (element != nullptr)
        Save<VValue*>(index, element);
    return element;
}

// Empty slots order before strings and equal each other, so an array with gaps still sorts
// consistently.
int32_t VArrayString::CompareElements(const uint8_t* a, const uint8_t* b) const
{
    auto* x = static_cast<const VString*>(LoadAt<VValue*>(a));
    auto* y = static_cast<const VString*>(LoadAt<VValue*>(b));
    if (x == nullptr || y == nullptr)
        return x == y ? 0 : (x == nullptr ? -1 : 1);
    return IntlMgr()->CompareStrings(x, y, false);
}

int32_t VArrayString::FindString(const VString& value, int32_t start, bool forward, int32_t mode) const
{
    if (fCount == 0 || start < 1 || start > fCount)
        return -1;
    VIntlMgr* intl = IntlMgr();
    if (UsesBinarySearch(start, forward, mode))
        return BinarySearch([&](int32_t i) {
            // An empty slot answers 1, meaning the value lies after it; this agrees with
            // CompareElements, which puts empty slots first.
            VString* element = StringAt(i);
            return element == nullptr ? 1 : intl->CompareStrings(&value, element, false);
        });
    return Scan(start, forward, [&](int32_t i) {
        VString* element = StringAt(i);
        if (element == nullptr)
            return mode == kFindGreater || mode == kFindGreaterOrEqual;
        int32_t c = intl->CompareStrings(element, &value, false);
        // Here c is the element against the value, so mode 1 accepts elements greater than the
        // value and -2 those less or equal. A mode outside the listed ones matches no string.
        switch (mode) {
        case 0:
            return c == 0;
        case 1:
            return c > 0;
        case 2:
            return c >= 0;
        case -2:
            return c <= 0;
        case -1:
            return c < 0;
        default:
            return false;
        }
    });
}

// The value is searched for by its text, formatted without a format, so a number finds the strings
// that compare equal to its written form.
int32_t VArrayString::FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const
{
    VStr<255> text;
    value.FormatInto(text, nullptr);
    return FindString(text, start, forward, mode);
}

// The string does its own conversion. An empty slot or rejected index reads as false here, and as
// zero in the numeric and date getters below.
bool VArrayString::GetBoolean(int32_t index) const
{
    VString* element = StringAt(index);
    return element != nullptr && element->GetBoolean();
}

int16_t VArrayString::GetWord(int32_t index) const
{
    VString* element = StringAt(index);
    return element != nullptr ? element->GetWord() : int16_t(0);
}

int32_t VArrayString::GetLong(int32_t index) const
{
    VString* element = StringAt(index);
    return element != nullptr ? element->GetLong() : 0;
}

int32_t VArrayString::GetHour(int32_t index) const
{
    VString* element = StringAt(index);
    return element != nullptr ? element->GetHour() : 0;
}

double VArrayString::GetReal(int32_t index) const
{
    VString* element = StringAt(index);
    return element != nullptr ? element->GetReal() : 0.0;
}

DateRecord& VArrayString::GetDate(DateRecord& out, int32_t index) const
{
    VString* element = StringAt(index);
    if (element != nullptr)
        return element->GetDate(out);
    out = DateRecord{};
    return out;
}

// A missing string clears the target, so no earlier content is left there to be taken for the
// element.
void VArrayString::AssignTo(VValue& target, int32_t index) const
{
    VString* element = StringAt(index);
    if (element != nullptr)
        target.FromSameKind(*element);
    else
        target.Clear();
}

void VArrayString::ConvertInto(VValue& target, int32_t index) const
{
    AssignTo(target, index);
}

void VArrayString::FormatInto(VValue& target, const VValue* format, int32_t index) const
{
    VString* element = StringAt(index);
    if (element != nullptr)
        element->FormatInto(target, format);
    else
        target.Clear();
}

void VArrayString::FromBoolean(bool value, int32_t index)
{
    bool existed;
    if (VString* element = Element(index, MakeShortString, existed)) {
        element->FromBoolean(value);
        if (existed)
            SortIfKept();
    }
}

void VArrayString::FromWord(int16_t value, int32_t index)
{
    bool existed;
    if (VString* element = Element(index, MakeShortString, existed)) {
        element->FromWord(value);
        if (existed)
            SortIfKept();
    }
}

void VArrayString::FromLong(int32_t value, int32_t index)
{
    bool existed;
    if (VString* element = Element(index, MakeShortString, existed)) {
        element->FromLong(value);
        if (existed)
            SortIfKept();
    }
}

void VArrayString::FromHour(int32_t seconds, int32_t index)
{
    bool existed;
    if (VString* element = Element(index, MakeMediumString, existed))
        element->FromHour(seconds);
}

void VArrayString::FromReal(double value, int32_t index)
{
    bool existed;
    if (VString* element = Element(index, MakeMediumString, existed)) {
        element->FromReal(value);
        if (existed)
            SortIfKept();
    }
}

void VArrayString::FromDate(const DateRecord& date, int32_t index)
{
    bool existed;
    if (VString* element = Element(index, MakeMediumString, existed))
        element->FromDate(date);
}

void VArrayString::FromValue(const VValue& source, int32_t index)
{
    bool existed;
    if (VString* element = Element(index, MakeMediumString, existed))
        element->FromValue(source);
}

// Unlike the setters built on Element, this one may replace the string object, so a pointer got
// earlier from StringAt may not survive it.
void VArrayString::FromSameKind(const VValue& source, int32_t index)
{
    if (!ResolveIndex(index))
        return;
    if (source.GetKind() != kValueString) {
        // Only strings are expected; anything else is taken by its text.
        VText text;
        source.FormatInto(text, nullptr);
        // The second call takes the string path because a VText is a string; the recursion ends
        // there only as long as VText reports kValueString.
        FromSameKind(text, index);
        return;
    }
    const auto& other = static_cast<const VString&>(source);
    VString* element = StringAt(index);
    // When the source is the element itself there is nothing to copy, and replacing the element
    // would destroy the source.
    if (element != &other) {
        // An existing string is reused while the text fits: capacity 31 takes length 31, but
        // length 40 puts a clone of the source in the slot. The clone then belongs to the array.
        if (element == nullptr || element->GetCapacity() < other.GetLength())
            SetValuePtrAt(other.Clone(), index);
        else
            element->FromString(other);
    }
    SortIfKept();
}

void VArrayString::CopyValueFrom(const VValue& source, int32_t index)
{
    bool existed;
    if (VString* element = Element(index, MakeText, existed))
        element->CopyValueFrom(source);
}

// A missing element orders before whatever it is compared with, even an empty text. Otherwise the
// other value is turned into text first, and the options go on to the string comparison.
int32_t VArrayString::CompareTo(const VValue& other, int32_t options, int32_t index) const
{
    VString* element = StringAt(index);
    if (element == nullptr)
        return -1;
    VStr<255> text;
    other.FormatInto(text, nullptr);
    return element->CompareWith(text, options);
}

// Pictures.

VArrayImage::VArrayImage(int32_t count)
{
    SetCount(count);
}

VArrayImage::VArrayImage(const VArrayImage& other)
{
    CopyOwning(other, false);
}

VArrayImage& VArrayImage::operator=(const VArrayImage& other)
{
    CopyOwning(other, true);
    return *this;
}

// The target copies from the picture and the array keeps its own object; an empty slot or rejected
// index clears the target.
void VArrayImage::ConvertInto(VValue& target, int32_t index) const
{
    VValue* element = ObjectAt(index);
    if (element != nullptr)
        target.CopyValueFrom(*element);
    else
        target.Clear();
}

void VArrayImage::CopyValueFrom(const VValue& source, int32_t index)
{
    // Checked before cloning, since a clone made for a rejected index would have no slot to own
    // it.
    if (!ResolveIndex(index))
        return;
    // The array stores its own clone, so the source can change or go away afterwards. A source of
    // another kind is not converted: null is stored and the slot becomes empty.
    SetValuePtrAt(source.GetKind() == kValuePicture ? source.Clone() : nullptr, index);
}
