// VArrayValue, the language's arrays: values whose elements, all of one kind, lie in
// one movable handle of the memory manager, with a current element, an optional
// keep-sorted mode and linked groups whose members append and sort in step.
// The kinds: VArrayBoolean (bits), VArrayWord, VArrayLong, VArrayReal, VArrayHour,
// VArrayDate (day, month, year as 16-bit numbers), VArrayString and VArrayImage (owned
// pointers to string or picture values, or null).
//
// Elements count from 1; element n lies at data offset + (n - 1) x element size in the
// handle; boolean element n is bit (n - 1) mod 8 (least significant first) of byte
// (n - 1) / 8. The element index -1 means the current element; an invalid index reads
// as zero and is ignored by setters (an owned object handed over with it is deleted).
// String and image slots are pointer-sized in memory and never written anywhere.
//
// Stream form (typed writes, in the stream's data byte order):
//   with the tag 'VVAL': the kind (100 ... 109) as a 32-bit integer
//   the count as a 32-bit integer, then, when it is not 0, the elements:
//     boolean  (count + 7) / 8 bytes, element n in bit (n - 1) mod 8 of byte (n - 1) / 8
//     word     count 16-bit integers
//     long     count 32-bit integers          hour  count 32-bit integers
//     real     count reals in the stream's real form
//     date     per element day, month, year as 16-bit integers
//     string   per element: its storage kind as a 32-bit integer, then its own stream
//              form (tag 0); a null element is the 32-bit code 'NULL'
//   Image arrays have no stream form: both directions answer -2.
// Reading takes the payload only (the kind was read by whoever made the array).
//
// String-list block (the body of a 'STR#' resource): a big-endian 16-bit item count,
// then one Pascal string (length byte, at most 255 Mac Roman bytes) per item.
#pragma once

#include "framework/core/VList.h"
#include "framework/core/VValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <cstring>

class VResourceFile;
class VString;

// Find modes (the string finder reads them the other way round, see FindString).
enum : int32_t {
    kFindEqual = 0,
    kFindLess = 1,          // element < value
    kFindLessOrEqual = 2,
    kFindGreaterOrEqual = -2,
    kFindGreater = -1,
};

constexpr int32_t kArrayNullElementTag = int32_t("NULL"_os);

class VArrayValue : public VValueMultiple {
public:
    VArrayValue(const VArrayValue&) = delete;
    VArrayValue& operator=(const VArrayValue&) = delete;
    ~VArrayValue() override;

    // The count becomes n (negative counts as 0), the current element at most n. The
    // handle grows exactly when n passes the capacity, or is resized when force is
    // set; false, with nothing changed, when it cannot grow. New elements are zero.
    virtual bool SetCount(int32_t n, bool force = false);
    // Converts the value to the element kind and calls the kind's finder.
    virtual int32_t FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const = 0;
    // Count, capacity, current element and elements (own objects for strings and
    // images); keep sorted and the group stay. Arrays of another kind are ignored.
    virtual void CopyElementsFrom(const VArrayValue& other);
    // Unstable; a linked array sorts its whole group when all counts are equal. The
    // current element moves with its element.
    virtual void Sort(bool descending);
    virtual void Reverse();
    virtual int32_t GetElementKind() const = 0;
    // Element i (0-based) becomes old element permutation[i].
    virtual void Reorder(const int32_t* permutation);
    // Raw move of n elements from `from` to `to` (overlap-safe); the vacated elements
    // are zeroed. Whatever the destination held is overwritten.
    virtual void MoveElements(int32_t from, int32_t to, int32_t n);
    virtual void DuplicateElements() { }
    virtual void ReleaseElements(int32_t, int32_t) { }
    virtual int32_t CompareElements(const uint8_t* a, const uint8_t* b) const = 0;

    bool IsArray() const override { return true; }
    bool IsSingle() const override { return true; }
    int32_t GetKind() const override { return ArrayKindOf(GetElementKind()); }
    // Deletes every element.
    void Clear() override;
    // Arrays have no flat form.
    const uint8_t* ReadFromPtr(const uint8_t* p, int32_t = kCurrentElement) override { return p; }
    uint8_t* WriteToPtr(uint8_t* p, int32_t = kCurrentElement) const override { return p; }
    int32_t GetCount() const override { return fCount; }
    VItemRef* NewItemRef() override { return nullptr; }
    int32_t ReadFromStream(VStream* stream, int32_t param) override;
    int32_t WriteToStream(VStream* stream, int32_t tag) override;

    // -1 becomes the current element; false (and index -1) when invalid.
    bool ResolveIndex(int32_t& index) const;
    int32_t GetCurrentIndex() const { return fCurrent; }
    void SetCurrentIndex(int32_t n);
    // Turning it on sorts ascending at once.
    void SetKeepSorted(bool keep);
    bool IsKeepSorted() const { return fKeepSorted; }
    // Opens n zero elements at position (brought into 1 ... count + 1); false when the
    // array cannot grow. Re-sorts afterwards when kept sorted, unless noResort.
    bool InsertElements(int32_t position, int32_t n, bool noResort = false);
    // Removes position ... position + n - 1, cut at the end of the array.
    void DeleteElements(int32_t position, int32_t n);

    // Each appends one element, also to the other members of the group when alsoLinked
    // is set, and answers where it was put, or 0 when the array could not grow. The
    // current element is kept; a kept-sorted array may have moved the new value.
    int32_t AppendBoolean(bool value, bool alsoLinked = false);
    int32_t AppendWord(int16_t value, bool alsoLinked = false);
    int32_t AppendLong(int32_t value, bool alsoLinked = false);
    int32_t AppendReal(double value, bool alsoLinked = false);
    int32_t AppendHour(int32_t seconds, bool alsoLinked = false);
    int32_t AppendDate(const DateRecord& date, bool alsoLinked = false);
    int32_t AppendValue(const VValue& value, bool alsoLinked = false);
    int32_t AppendString(const VValue& text, bool alsoLinked = false);
    // Take ownership of the object; it is deleted when the array cannot grow.
    int32_t AppendValuePtr(VValue* owned, bool alsoLinked = false);
    int32_t AppendImage(VValue* owned, bool alsoLinked = false);

    // The element object of a string or image array (ownership stays); null otherwise.
    VValue* GetValuePtrAt(int32_t index) const;
    // Deletes the old element object and stores the new one. An invalid index, an
    // array without element objects or an object of another kind: the object is
    // deleted (in the last case the element becomes null).
    void SetValuePtrAt(VValue* owned, int32_t index);
    // The element object, now the caller's; the element becomes null.
    VValue* TakeValuePtrAt(int32_t index);
    int32_t GetLongAt(int32_t index) const { return GetLong(index); }

    // Leaves the current group (deleting it when one member is left), then joins the
    // other's group (made when it has none). Null only leaves.
    void LinkWith(VArrayValue* other);
    bool IsLinked() const { return fGroup != nullptr; }
    // The members of the group, this array included; null when not linked.
    const VArrayListOf<VArrayValue*>* GetGroup() const { return fGroup; }
    // Copies the other array's layout and elements as bytes: element objects are
    // shared until DuplicateElements. Leaves the group; the current element becomes the
    // last. An array of another kind is ignored.
    void AssignFrom(const VArrayValue& other);

    // 'STR#' lists of a resource file. Loading empties the array first; a missing
    // list appends nothing. Saving replaces the list of that id and answers the add's
    // result (the id used, -1 on failure).
    void LoadStringList(VResourceFile* file, int16_t id);
    void AppendStringList(VResourceFile* file, int16_t id);
    int32_t SaveAsStringList(VResourceFile* file, int16_t id, const VString* name);
    // The string-list block of the elements (see the top of this file); null elements
    // give empty items. When the block cannot grow the items so far are kept; null
    // only when no block at all can be made.
    Handle NewStringListBlock() const;
    // Appends the items of a string-list block; a block that ends early gives the
    // items that lie wholly inside it. Answers the items appended.
    int32_t AppendStringListBlock(const uint8_t* block, int32_t size);

    int32_t GetCapacity() const { return fCapacity; }
    int32_t GetElementSize() const { return fElementSize; }
    int32_t GetDataOffset() const { return fDataOffset; }
    Handle GetElementHandle() const { return fElements; }

protected:
    explicit VArrayValue(int32_t elementSize);

    // Address of element n (1 ... capacity); reread after anything that may resize.
    uint8_t* ElementAddress(int32_t n) const;
    template <class T>
    T Load(int32_t n) const
    {
        T value;
        std::memcpy(&value, ElementAddress(n), sizeof(T));
        return value;
    }
    template <class T>
    void Save(int32_t n, const T& value)
    {
        std::memcpy(ElementAddress(n), &value, sizeof(T));
    }
    bool GetBit(int32_t n) const;
    void SetBit(int32_t n, bool on);
    void ZeroElements(int32_t first, int32_t n);
    bool HoldsObjects() const;
    void SortIfKept();
    void SortOwnElements(int32_t direction, int32_t* permutation);
    void SwapElements(int32_t a, int32_t b);
    int32_t HandleByteSize() const;

    // -1 unless 1 <= start <= count; then the first index from start in the direction
    // whose element matches.
    template <class Match>
    int32_t Scan(int32_t start, bool forward, Match match) const
    {
        if (fCount == 0 || start < 1 || start > fCount)
            return -1;
        for (int32_t i = start; i >= 1 && i <= fCount; i += forward ? 1 : -1)
            if (match(i))
                return i;
        return -1;
    }
    bool UsesBinarySearch(int32_t start, bool forward, int32_t mode) const
    {
        return fKeepSorted && start == 1 && forward && mode == kFindEqual && fCount > 0;
    }
    // Over the sorted array; order(i) is the value against element i (negative when
    // the value is smaller). Any matching index, or -1.
    template <class Order>
    int32_t BinarySearch(Order order) const
    {
        int32_t lo = 0, hi = fCount - 1;
        while (lo <= hi) {
            int32_t mid = lo + (hi - lo) / 2;
            int32_t c = order(mid + 1);
            if (c == 0)
                return mid + 1;
            if (c < 0)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
        return -1;
    }
    // Whether an element that compares to the value as c (element against value)
    // satisfies the mode.
    static bool MatchesMode(int32_t c, int32_t mode);
    template <class T>
    int32_t FindNumber(T value, int32_t start, bool forward, int32_t mode) const
    {
        if (fCount == 0 || start < 1 || start > fCount)
            return -1;
        if (UsesBinarySearch(start, forward, mode))
            return BinarySearch([&](int32_t i) {
                T e = Load<T>(i);
                return value < e ? -1 : (value == e ? 0 : 1);
            });
        return Scan(start, forward, [&](int32_t i) {
            T e = Load<T>(i);
            return MatchesMode(e < value ? -1 : (e == value ? 0 : (e > value ? 1 : 2)), mode);
        });
    }

    int32_t fDataOffset = 0;
    int32_t fElementSize;
    int32_t fCapacity = 0;
    int32_t fCount = 0;
    int32_t fCurrent = 0;
    Handle fElements = nullptr;
    VArrayListOf<VArrayValue*>* fGroup = nullptr;
    bool fKeepSorted = false;

private:
    template <class Set>
    int32_t AppendThrough(bool alsoLinked, Set set);
    void QuickSort(int32_t direction, int32_t* permutation);
    template <class T, class Order>
    void SortTyped(int32_t direction, int32_t* permutation, Order order);
    // A string array sorted by the texts' keys; false, with nothing changed, when the
    // keys cannot tell the order or there is no memory for them.
    bool SortStringsByKeys(int32_t direction, int32_t* permutation);
    int32_t Ordered(int32_t direction, int32_t a, int32_t b) const;
    void Exchange(int32_t a, int32_t b, int32_t* permutation);
};

class VArrayBoolean : public VArrayValue {
public:
    explicit VArrayBoolean(int32_t count = 0);
    VArrayBoolean(const VArrayBoolean& other);
    VArrayBoolean& operator=(const VArrayBoolean& other);

    VValue* Clone() const override { return new VArrayBoolean(*this); }
    int32_t GetElementKind() const override { return kValueBoolean; }
    int32_t FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const override;
    // Booleans are not ordered: Sort and Reverse do nothing.
    void Sort(bool) override { }
    void Reverse() override { }
    void Reorder(const int32_t* permutation) override;
    void MoveElements(int32_t from, int32_t to, int32_t n) override;
    int32_t CompareElements(const uint8_t*, const uint8_t*) const override { return 0; }
    // The first element equal to the value, in the direction; the mode is ignored.
    int32_t FindBoolean(bool value, int32_t start, bool forward, int32_t mode = kFindEqual) const;

    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
};

class VArrayWord : public VArrayValue {
public:
    explicit VArrayWord(int32_t count = 0);
    VArrayWord(const VArrayWord& other);
    VArrayWord& operator=(const VArrayWord& other);

    VValue* Clone() const override { return new VArrayWord(*this); }
    bool IsNumeric() const override { return true; }
    int32_t GetElementKind() const override { return kValueWord; }
    int32_t FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const override;
    int32_t CompareElements(const uint8_t* a, const uint8_t* b) const override;
    // Always scans forward, whatever the flag.
    int32_t FindWord(int16_t value, int32_t start, bool forward, int32_t mode) const;
    // SetCount(n, force), then the n elements; re-sorts when kept sorted.
    void SetWordsFrom(const int16_t* values, int32_t n);
    // The largest element, from -32768 on.
    int16_t MaxWord() const;

    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
};

class VArrayLong : public VArrayValue {
public:
    explicit VArrayLong(int32_t count = 0);
    VArrayLong(const VArrayLong& other);
    VArrayLong& operator=(const VArrayLong& other);

    VValue* Clone() const override { return new VArrayLong(*this); }
    bool IsNumeric() const override { return true; }
    int32_t GetElementKind() const override { return kValueLong; }
    int32_t FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const override;
    int32_t CompareElements(const uint8_t* a, const uint8_t* b) const override;
    int32_t FindLong(int32_t value, int32_t start, bool forward, int32_t mode) const;
    void SetLongsFrom(const int32_t* values, int32_t n);

    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
};

class VArrayReal : public VArrayValue {
public:
    explicit VArrayReal(int32_t count = 0);
    VArrayReal(const VArrayReal& other);
    VArrayReal& operator=(const VArrayReal& other);

    VValue* Clone() const override { return new VArrayReal(*this); }
    bool IsNumeric() const override { return true; }
    int32_t GetElementKind() const override { return kValueReal; }
    int32_t FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const override;
    int32_t CompareElements(const uint8_t* a, const uint8_t* b) const override;
    int32_t FindReal(double value, int32_t start, bool forward, int32_t mode) const;
    void SetRealsFrom(const double* values, int32_t n);
    // SetCount(count + n, force), then the n reals at the end; re-sorts when kept sorted.
    void AppendRealsFrom(const double* values, int32_t n);
    // Each 0.0 for an empty array; the variance is the population variance.
    double SumReals() const;
    double AverageReals() const;
    double SumOfSquaredDeviations() const;
    double VarianceReals() const;

    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
};

class VArrayHour : public VArrayValue {
public:
    explicit VArrayHour(int32_t count = 0);
    VArrayHour(const VArrayHour& other);
    VArrayHour& operator=(const VArrayHour& other);

    VValue* Clone() const override { return new VArrayHour(*this); }
    bool IsNumeric() const override { return true; }
    int32_t GetElementKind() const override { return kValueHour; }
    int32_t FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const override;
    int32_t CompareElements(const uint8_t* a, const uint8_t* b) const override;
    int32_t FindHour(int32_t seconds, int32_t start, bool forward, int32_t mode) const;

    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
};

class VArrayDate : public VArrayValue {
public:
    explicit VArrayDate(int32_t count = 0);
    VArrayDate(const VArrayDate& other);
    VArrayDate& operator=(const VArrayDate& other);

    VValue* Clone() const override { return new VArrayDate(*this); }
    int32_t GetElementKind() const override { return kValueDate; }
    int32_t FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const override;
    int32_t CompareElements(const uint8_t* a, const uint8_t* b) const override;
    int32_t FindDate(const DateRecord& value, int32_t start, bool forward, int32_t mode) const;

    DateRecord& GetDate(DateRecord& out, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void FromDate(const DateRecord& date, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
};

// The arrays whose elements are owned value objects.
class VArrayOfObjects : public VArrayValue {
public:
    ~VArrayOfObjects() override;
    void DuplicateElements() override;
    void ReleaseElements(int32_t first, int32_t n) override;

protected:
    VArrayOfObjects() : VArrayValue(int32_t(sizeof(VValue*))) { }
    // The element object at a valid index (-1 resolved), else null.
    VValue* ObjectAt(int32_t index) const;
    // The copy construction and assignment of the owning kinds.
    void CopyOwning(const VArrayValue& other, bool assigning);
};

class VArrayString : public VArrayOfObjects {
public:
    explicit VArrayString(int32_t count = 0);
    VArrayString(const VArrayString& other);
    VArrayString& operator=(const VArrayString& other);

    VValue* Clone() const override { return new VArrayString(*this); }
    int32_t GetElementKind() const override { return kValueString; }
    int32_t FindValue(const VValue& value, int32_t start, bool forward, int32_t mode) const override;
    // A null element first, two nulls equal, else the international comparison
    // (case ignored).
    int32_t CompareElements(const uint8_t* a, const uint8_t* b) const override;
    // Modes: 0 equal, 1 element > value, 2 element >= value, -2 element <= value, -1
    // element < value. Modes 0, 1, 2 skip null elements; -1 and -2 stop at one.
    int32_t FindString(const VString& value, int32_t start, bool forward, int32_t mode) const;
    // The element string at a valid index, else null.
    VString* StringAt(int32_t index) const;

    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    DateRecord& GetDate(DateRecord& out, int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromDate(const DateRecord& date, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;

private:
    // The element at a resolved index, made by make() when it is null; null when the
    // index is invalid or the string cannot be made. existed tells which.
    VString* Element(int32_t& index, VString* (*make)(), bool& existed);
};

// Pictures (values of kind 10). Not ordered and not streamable.
class VArrayImage : public VArrayOfObjects {
public:
    explicit VArrayImage(int32_t count = 0);
    VArrayImage(const VArrayImage& other);
    VArrayImage& operator=(const VArrayImage& other);

    VValue* Clone() const override { return new VArrayImage(*this); }
    bool IsSingle() const override { return false; }
    int32_t GetElementKind() const override { return kValuePicture; }
    int32_t FindValue(const VValue&, int32_t, bool, int32_t) const override { return -1; }
    int32_t CompareElements(const uint8_t*, const uint8_t*) const override { return kCompareUnordered; }
    // Pictures have no order: sorting leaves them as they are.
    void Sort(bool) override { }

    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    // Stores a clone of a picture, or null for any other value.
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    int32_t CompareTo(const VValue&, int32_t = 0, int32_t = kCurrentElement) const override
    {
        return kCompareUnordered;
    }
};

// A new empty array of an array kind (100 ... 107, 109), owned by the caller; null for
// other kinds or when it cannot be made.
VArrayValue* NewArrayOfKind(int32_t kind);
