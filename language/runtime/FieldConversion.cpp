/*
 * Moves values between record images and language values, converting where the type stored in a
 * record differs from the one the table now declares. Reads run from ReadStored, which takes the
 * value in its stored type, through ConvertFieldValue, which turns it into the declared type, to
 * GetFieldAsValue, which builds the language value. Writes run from AssignToBuffer or
 * PutValueInField through Store to SetRecordFieldValue, which retypes the stored field if needed
 * before the bytes go in. A read can change the image too, since a conversion to text replaces the
 * field's entry. Table number -1 stands for a subrecord, whose stored types are kept.
 */
#include "language/runtime/FieldConversion.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "framework/memory/LastError.h"
#include "framework/text/IndexedStrings.h"
#include "host/Extended80.h"
#include "language/services/CommandFieldServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Reals.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Size of a changed-field mask: one bit per field number, so 64 bytes cover the numbers 0 to 511.
constexpr int32_t kMaskBytes = 64;
constexpr int16_t kAlphaLimit = 80;

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }
int32_t SizeOf(Handle h) { return h == nullptr || *h == nullptr ? 0 : GetCacheHandleSize(h); }

// Types whose data sits in a handle of its own, with no bytes in the data area. An alpha is not
// among them, although it too can have a handle (entry flag 1).
bool IsHandleType(uint8_t type)
{
    return type == kFieldTextValue || type == kFieldPicture || type == kFieldBlob;
}

// Inline bytes of a field type in the data area (alpha: its own block).
int32_t InlineSize(uint8_t type)
{
    switch (type) {
    case kFieldRealValue:
        return 10;
    case kFieldDateValue:
        return 6;
    case kFieldBooleanValue:
    case kFieldIntegerValue:
        return 2;
    case kFieldLongValue:
    case kFieldTimeValue:
        return 4;
    case kFieldSubtable:
    case kFieldInteger64:
        return 8;
    default:
        return 0;
    }
}

// The target needs limit + 1 bytes. A longer string is cut: 100 characters with a limit of 80 give
// length byte 80 and the first 80 characters.
void CopyPString(ConstStringPtr from, uint8_t* to, int32_t limit)
{
    int32_t n = std::min<int32_t>(from[0], limit);
    to[0] = uint8_t(n);
    std::memcpy(to + 1, from + 1, size_t(n));
}

// The longest result, the lowest 64-bit number with its sign, is 20 characters, so the length byte
// cannot overflow.
void Int64ToPString(int64_t v, StringPtr out)
{
    std::string s = std::to_string(v);
    out[0] = uint8_t(s.size());
    std::memcpy(out + 1, s.data(), s.size());
}

// Digits appended, each "-" flips the sign, everything else skipped (the rule of the
// 32-bit reader, in 64 bits).
int64_t PStringToInt64(ConstStringPtr s)
{
    // Summed unsigned, so that too many digits wrap around instead of overflowing a signed number,
    // which is undefined. "-12" gives -12, while "1-2-3" flips the sign twice and gives 123.
    uint64_t v = 0;
    bool negative = false;
    for (int32_t i = 1; i <= std::min<int32_t>(s[0], kAlphaLimit); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            v = v * 10 + uint64_t(s[i] - '0');
        else if (s[i] == '-')
            negative = !negative;
    }
    return negative ? int64_t(0 - v) : int64_t(v);
}

// The value comes back in the type the image holds, whatever the table declares. For texts,
// pictures, BLOBs and subtables the handle is the image's own, so the caller must copy it and not
// dispose of it.
FieldValue ReadStored(Handle buffer, int16_t field)
{
    FieldEntry e = ImageEntry(buffer, field);
    FieldValue v = EmptyFieldValue(e.type);
    if (e.type == kFieldSubtable) {
        v.handle = FirstSubrecord(buffer, field);
        return v;
    }
    if (IsHandleType(e.type)) {
        // A picture entry with an offset below -30000 gives an empty value and leaves
        // kPictureUnreadable as the last error, which GetFieldAsValue picks up and returns.
        if (e.type == kFieldPicture && e.offset < -30000) {
            SetLastError(kPictureUnreadable);
            return v;
        }
        if (e.flag == 1 && e.value != nullptr) {
            int32_t n = SizeOf(e.value);
            v.handle = e.value;
            // The size has 16 bits. From 32768 bytes on it is -1, which CopyOf and
            // SetRecordFieldValue read as the whole handle.
            v.size = n >= 32768 ? int16_t(-1) : int16_t(n);
        }
        return v;
    }
    std::vector<uint8_t> bytes;
    if (!GetRecordFieldBytes(buffer, field, bytes) || bytes.empty())
        return v;
    const uint8_t* p = bytes.data();
    switch (e.type) {
    case kFieldAlpha:
        // Limited also by the bytes really delivered, less the length byte, so that a length byte
        // larger than the data cannot make the copy run past its end.
        CopyPString(p, v.alpha, std::min<int32_t>(kAlphaLimit, int32_t(bytes.size()) - 1));
        break;
    case kFieldRealValue:
        // Reals are stored as 10-byte extended numbers, low byte first; SetRecordFieldValue writes
        // them back in the same form.
        v.real = HostExtended80ToDouble(p, Extended80Order::LittleEndian);
        break;
    case kFieldDateValue:
        std::memcpy(&v.day, p, 2);
        std::memcpy(&v.month, p + 2, 2);
        std::memcpy(&v.year, p + 4, 2);
        break;
    case kFieldBooleanValue:
    case kFieldIntegerValue:
        std::memcpy(&v.word, p, 2);
        break;
    case kFieldLongValue:
    case kFieldTimeValue:
        std::memcpy(&v.longValue, p, 4);
        break;
    case kFieldInteger64:
        std::memcpy(&v.long8, p, 8);
        break;
    default:
        break;
    }
    return v;
}

// The text form of a stored value, at most 80 characters (out: 256 bytes).
void TextOf(const FieldValue& v, StringPtr out)
{
    out[0] = 0;
    switch (v.type) {
    case kFieldAlpha:
        CopyPString(v.alpha, out, kAlphaLimit);
        break;
    case kFieldTextValue:
        if (v.handle != nullptr) {
            // A conversion out of a text field sees no more than its first 80 characters: a text
            // of 500 turned into an alpha keeps 80.
            int32_t n = std::min(SizeOf(v.handle), int32_t(kAlphaLimit));
            out[0] = uint8_t(n);
            std::memcpy(out + 1, *v.handle, size_t(n));
        }
        break;
    case kFieldRealValue:
        FormatNumber(&v.real, out, false);
        break;
    case kFieldDateValue:
        DateToString(DateRecord { v.day, v.month, v.year }, out, 4);
        break;
    case kFieldBooleanValue:
        BooleanToText(v.word != 0, out);
        break;
    case kFieldIntegerValue:
        NumToPString(v.word, out);
        break;
    case kFieldLongValue:
        NumToPString(v.longValue, out);
        break;
    case kFieldTimeValue:
        TimeToString(v.longValue, out, 1);
        break;
    case kFieldInteger64:
        Int64ToPString(v.long8, out);
        break;
    default:
        break;
    }
}

bool IsTextual(uint8_t type) { return type == kFieldAlpha || type == kFieldTextValue; }

// A stored value in another declared type (the entry rewritten for a text).
FieldValue Convert(const FieldValue& from, uint8_t declared, Handle buffer, int16_t field)
{
    // Starts out empty, so a pair of types with no rule below, such as a date into a number, gives
    // the empty value and no error.
    FieldValue to = EmptyFieldValue(declared);
    uint8_t text[256];
    TextOf(from, text);
    const uint8_t t = from.type;
    switch (declared) {
    case kFieldAlpha:
        CopyPString(text, to.alpha, kAlphaLimit);
        break;
    case kFieldRealValue:
        if (IsTextual(t))
            PStringToReal(text, &to.real, false);
        else if (t == kFieldBooleanValue || t == kFieldIntegerValue)
            to.real = from.word;
        else if (t == kFieldLongValue || t == kFieldTimeValue)
            to.real = from.longValue;
        else if (t == kFieldInteger64)
            to.real = double(from.long8);
        break;
    case kFieldTextValue: {
        // The new handle goes to the image, and the value returned merely refers to it. When
        // memory fails the entry is left as it was and the value is empty.
        Handle h = NewCacheHandle(text[0], kCacheKindFieldData);
        if (h == nullptr) {
            SetLastError(memFullErr);
            break;
        }
        std::memcpy(*h, text + 1, text[0]);
        FieldEntry e = ImageEntry(buffer, field);
        // The old data handle is released before the entry forgets it. For an alpha, flag 1 tells
        // that its characters are in a handle and not in the data area.
        if (e.value != nullptr && (e.type == kFieldAlpha ? e.flag == 1 : IsHandleType(e.type)))
            DisposeCacheHandle(e.value);
        e.type = kFieldTextValue;
        e.flag = 1;
        e.value = h;
        // With the entry now typed as text, the next read finds the stored and declared types
        // equal and does not convert again.
        SetImageEntry(buffer, field, e);
        Bytes(buffer)[kImHasBlobs] = 1;
        Bytes(buffer)[kImRepack] = 1; // converted: the next encoding repacks it
        to.handle = h;
        to.size = int16_t(text[0]);
        break;
    }
    case kFieldDateValue:
        if (IsTextual(t)) {
            DateRecord d;
            StringToDate(text, &d);
            to.day = d.day;
            to.month = d.month;
            to.year = d.year;
        }
        break;
    case kFieldBooleanValue:
        if (IsTextual(t))
            to.word = TextToBoolean(text, nullptr) ? 1 : 0;
        else if (t == kFieldRealValue)
            to.word = from.real != 0;
        else if (t == kFieldIntegerValue)
            to.word = from.word != 0;
        else if (t == kFieldLongValue || t == kFieldTimeValue)
            to.word = from.longValue != 0;
        else if (t == kFieldInteger64)
            to.word = from.long8 != 0;
        break;
    // Narrowing depends on the source. A long or time beyond -32767..32767 becomes 0, so 40000
    // gives 0, while a 64-bit number keeps its low 16 bits, so 65537 gives 1.
    case kFieldIntegerValue:
        if (IsTextual(t))
            to.word = int16_t(PStringToLong(text));
        else if (t == kFieldRealValue)
            to.word = int16_t(RealToLong(from.real));
        else if (t == kFieldBooleanValue)
            to.word = from.word;
        else if (t == kFieldLongValue || t == kFieldTimeValue)
            to.word = from.longValue >= -32767 && from.longValue <= 32767 ? int16_t(from.longValue) : 0;
        else if (t == kFieldInteger64)
            to.word = int16_t(uint16_t(uint64_t(from.long8)));
        break;
    case kFieldLongValue:
    case kFieldTimeValue:
        if (IsTextual(t)) {
            // Long and time share their storage and differ here alone: a text is read as a time of
            // day for one and as a plain number for the other.
            if (declared == kFieldTimeValue)
                StringToTime(text, &to.longValue);
            else
                to.longValue = PStringToLong(text);
        } else if (t == kFieldRealValue) {
            to.longValue = RealToLong(from.real);
        } else if (t == kFieldBooleanValue || t == kFieldIntegerValue) {
            to.longValue = from.word;
        } else if (t == kFieldLongValue || t == kFieldTimeValue) {
            to.longValue = from.longValue;
        } else if (t == kFieldInteger64) {
            // Keeps the low 32 bits: 4294967297 (2 to the 32nd, plus 1) becomes 1.
            to.longValue = int32_t(uint32_t(uint64_t(from.long8)));
        }
        break;
    case kFieldInteger64:
        if (IsTextual(t))
            to.long8 = PStringToInt64(text);
        else if (t == kFieldRealValue)
            to.long8 = RealToLong64(from.real);
        else if (t == kFieldBooleanValue || t == kFieldIntegerValue)
            to.long8 = from.word;
        else if (t == kFieldLongValue || t == kFieldTimeValue)
            to.long8 = from.longValue;
        break;
    default: // picture, BLOB, subtable: empty
        break;
    }
    return to;
}

// Null for table numbers of 0 or less, so also for the -1 of a subrecord. The callers take null as
// having no declared types to compare with.
Handle FieldArrayOf(int16_t table)
{
    TableEntry* entry = table > 0 ? TableEntryOf(table) : nullptr;
    return entry ? entry->fieldArray : nullptr;
}

// Copies a handle's bytes into a new toolbox handle (null for none or no memory).
Handle CopyOf(Handle h, int32_t size, bool* failed)
{
    *failed = false;
    // No source is not a failure: null comes back with `failed` still false. That flag is how
    // copyData tells an empty picture from a lack of memory.
    if (h == nullptr || *h == nullptr)
        return nullptr;
    // A negative size means the whole handle; otherwise the smaller of the size and what the
    // handle holds, so the copy stays within the source.
    int32_t n = size < 0 ? SizeOf(h) : std::min(size, SizeOf(h));
    Handle copy = TbHandleNew(n);
    if (copy == nullptr) {
        *failed = true;
        return nullptr;
    }
    std::memcpy(*copy, *h, size_t(n));
    return copy;
}

// `mask` is the byte offset of the mask within the image. Field 10 sets bit 2 of the mask's byte
// 1.
void SetMaskBit(Handle buffer, int32_t mask, int16_t field)
{
    Bytes(buffer)[mask + field / 8] |= uint8_t(1u << (field % 8));
}

// The next subrecord is asked for after the visit, so `visit` must not dispose of the one it is
// given.
template <typename F> void ForEachSubrecord(Handle buffer, F visit)
{
    for (int16_t f = 1; f <= ImageFieldCount(buffer); ++f)
        if (ImageEntry(buffer, f).type == kFieldSubtable)
            for (Handle s = FirstSubrecord(buffer, f); s != nullptr; s = NextSubrecord(s))
                visit(s);
}

// FieldValueOf uses this to keep longs and times apart. 0xFF means that no field type corresponds.
uint8_t FieldTypeOfValue(uint8_t type)
{
    switch (type) {
    case kLvAlpha: return kFieldAlpha;
    case kLvReal: return kFieldRealValue;
    case kLvText: return kFieldTextValue;
    case kLvPicture: return kFieldPicture;
    case kLvDate: return kFieldDateValue;
    case kLvBoolean: return kFieldBooleanValue;
    case kLvInteger: return kFieldIntegerValue;
    case kLvLong: return kFieldLongValue;
    case kLvTime: return kFieldTimeValue;
    case kLvLong8: return kFieldInteger64;
    case kLvBlob: return kFieldBlob;
    default: return 0xFF;
    }
}

// The declared maximum length of an alpha field. It falls back to 80 when the table has no
// definition, the field lies beyond it, or the declared length is outside 1 to 80.
int16_t AlphaLength(int16_t table, int16_t field)
{
    Handle fa = FieldArrayOf(table);
    if (fa == nullptr || field > FieldArrayCount(fa))
        return kAlphaLimit;
    int16_t n;
    std::memcpy(&n, FieldDescriptorAt(fa, field) + kFdAlphaLength, 2);
    return n > 0 && n <= kAlphaLimit ? n : kAlphaLimit;
}

// The characters stay in `keep` and fv gets no handle; Store puts them into one later. The size is
// capped at 32767, but Store replaces it, so longer texts are not cut.
void PutText(FieldValue& fv, const uint8_t* chars, int32_t n, std::vector<uint8_t>& keep)
{
    keep.assign(chars, chars + n);
    fv.size = int16_t(std::min(n, 32767));
}

} // namespace

// Gives 0 for a field that the definition does not have. Callers for which this matters compare
// with FieldArrayCount themselves.
uint8_t DeclaredFieldType(int16_t table, int16_t field)
{
    Handle fa = FieldArrayOf(table);
    return fa != nullptr && field >= 1 && field <= FieldArrayCount(fa) ? FieldArrayType(fa, field) : 0;
}

FieldValue EmptyFieldValue(uint8_t type)
{
    FieldValue v;
    v.type = type;
    return v;
}

void ConvertFieldValue(int16_t table, Handle buffer, int16_t field, FieldValue& out)
{
    bool inBuffer = buffer != nullptr && field >= 1 && field <= ImageFieldCount(buffer);
    uint8_t stored = inBuffer ? ImageEntry(buffer, field).type : 0;
    uint8_t declared = table == -1 ? stored : DeclaredFieldType(table, field);
    // A record can hold more fields than the definition describes. Such a field has no declared
    // type, so it is read in its stored one, without conversion.
    if (table != -1 && FieldArrayOf(table) != nullptr && field > FieldArrayCount(FieldArrayOf(table)))
        declared = stored;
    // A field that the record does not have yet, as when it was stored before the table gained it,
    // reads as the empty value of its declared type and leaves no error.
    if (!inBuffer) {
        out = EmptyFieldValue(declared);
        return;
    }
    FieldValue v = ReadStored(buffer, field);
    // Convert gets the buffer as well as the value because a conversion to text stores its result
    // there.
    out = stored == declared ? v : Convert(v, declared, buffer, field);
}

// With keepType, a fixed string, alpha or number in `value` keeps its own type where the field's
// type permits it; otherwise `value` is replaced by one that suits the field.
OSErr GetFieldAsValue(int16_t table, Handle buffer, int16_t field, LanguageValueRecord& value, bool keepType)
{
    OSErr before = LastError();
    // The last error is cleared so that one left by the conversion can be recognised. If there is
    // none, the earlier error is put back and the call leaves no trace.
    SetLastError(noErr);
    FieldValue fv;
    ConvertFieldValue(table, buffer, field, fv);
    // The caller is told of an unreadable picture or a lack of memory; another error left by the
    // conversion counts as success here.
    OSErr error = LastError() == kPictureUnreadable || LastError() == memFullErr ? LastError() : OSErr(noErr);
    if (LastError() == noErr)
        SetLastError(before);
    // Taken now, since `replace` overwrites the type that the later choices depend on.
    const uint8_t dest = value.type;
    const bool keepNumber = keepType && (dest == kLvInteger || dest == kLvLong || dest == kLvLong8);
    // The old contents are cleared first, then the new record is moved in byte for byte, its
    // handles included, so the data is not duplicated and belongs to `value` from then on.
    auto replace = [&](const LanguageValueRecord& made) {
        ClearValue(value);
        std::memcpy(value.Bytes(), made.Bytes(), kLanguageRecordSize);
    };
    // Writes the payload and leaves the type alone. An integer keeps the low 16 bits: 70000
    // becomes 4464 (70000 - 65536).
    auto setNumber = [&](int64_t whole) {
        if (dest == kLvInteger)
            value.Set<int16_t>(kLvPayload, int16_t(uint16_t(uint64_t(whole))));
        else if (dest == kLvLong)
            value.Set<int32_t>(kLvPayload, int32_t(uint32_t(uint64_t(whole))));
        else
            value.Set<int64_t>(kLvPayload, whole);
    };
    auto copyData = [&](uint8_t type) {
        bool failed = false;
        // The value gets its own toolbox handle, because fv.handle belongs to the record image and
        // goes when the image does.
        Handle copy = CopyOf(fv.handle, fv.size, &failed);
        LanguageValueRecord made;
        // Zeroed so that an empty picture or BLOB, or one that could not be copied, has size 0 and
        // a null handle.
        std::memset(made.Bytes(), 0, kLanguageRecordSize);
        made.type = type;
        if (copy != nullptr) {
            made.Set<int32_t>(kLvDataSize, TbHandleGetSize(copy));
            made.SetHandle(kLvDataHandle, copy);
        }
        replace(made);
        if (failed)
            error = memFullErr;
    };
    // Without a buffer the pseudo type 0xFE leads to the case that builds an empty value, whatever
    // type the field has.
    switch (buffer == nullptr ? uint8_t(0xFE) : fv.type) {
    case kFieldAlpha:
        if (keepType && dest == kLvFixedString) {
            // Written in place within the string's capacity, and to 255 at the most, as the length
            // must fit in one byte.
            CopyPString(fv.alpha, value.FixedText(), std::min<uint16_t>(value.FixedCapacity(), 255));
        } else if (keepType && dest == kLvAlpha) {
            CopyPString(fv.alpha, value.Alpha(), kAlphaLimit);
        } else {
            LanguageValueRecord made = MakeTextFromPString(fv.alpha);
            // An empty text may come without a handle. A missing handle means that memory failed
            // only when there were characters to hold.
            if (fv.alpha[0] > 0 && made.TextHandle() == nullptr)
                error = memFullErr;
            replace(made);
        }
        break;
    case kFieldRealValue:
        if (keepNumber)
            setNumber(dest == kLvLong8 ? RealToLong64(fv.real) : int64_t(RealToLong(fv.real)));
        else
            replace(MakeReal(fv.real));
        break;
    case kFieldTextValue: {
        // A text is cut at kTextLimit, the most taken over into a language text.
        int32_t n = fv.handle != nullptr ? std::min(SizeOf(fv.handle), int32_t(kTextLimit)) : 0;
        if (keepType && dest == kLvFixedString) {
            int32_t keep = std::min<int32_t>(n, std::min<uint16_t>(value.FixedCapacity(), 255));
            value.FixedText()[0] = uint8_t(keep);
            if (keep > 0)
                std::memcpy(value.FixedText() + 1, *fv.handle, size_t(keep));
        } else {
            LanguageValueRecord made = n > 0 ? MakeText(*fv.handle, n) : MakeText(nullptr, 0);
            if (n > 0 && made.TextHandle() == nullptr)
                error = memFullErr;
            replace(made);
        }
        break;
    }
    case kFieldPicture:
        copyData(kLvPicture);
        break;
    case kFieldBlob:
        copyData(kLvBlob);
        break;
    case kFieldDateValue:
        replace(MakeDate(fv.day, fv.month, fv.year));
        break;
    case kFieldBooleanValue:
        replace(MakeBoolean(fv.word != 0));
        break;
    case kFieldTimeValue:
        replace(MakeTime(fv.longValue));
        break;
    // Unless an integer, long or 64-bit destination is to keep its type, whole numbers of the
    // three field kinds become reals.
    case kFieldIntegerValue:
        if (keepNumber)
            setNumber(fv.word);
        else
            replace(MakeReal(fv.word));
        break;
    case kFieldLongValue:
        if (keepNumber)
            setNumber(fv.longValue);
        else
            replace(MakeReal(fv.longValue));
        break;
    // As a real, a 64-bit number is exact only up to 2 to the 53rd; beyond that it is rounded. A
    // long or 64-bit destination with keepType avoids the detour through a real.
    case kFieldInteger64:
        if (keepNumber)
            setNumber(fv.long8);
        else
            replace(MakeReal(double(fv.long8)));
        break;
    case 0xFE: { // no buffer: the empty value of the type
        FieldValue empty = EmptyFieldValue(DeclaredFieldType(table, field));
        // copyData reads fv, which must hold no handle here so that a picture or BLOB comes out
        // empty.
        fv = empty;
        uint8_t type = empty.type;
        if (type == kFieldAlpha || type == kFieldTextValue)
            replace(MakeText(nullptr, 0));
        else if (type == kFieldDateValue)
            replace(MakeDate(0, 0, 0));
        else if (type == kFieldBooleanValue)
            replace(MakeBoolean(false));
        else if (type == kFieldTimeValue)
            replace(MakeTime(0));
        else if (type == kFieldPicture || type == kFieldBlob)
            copyData(type == kFieldPicture ? kLvPicture : kLvBlob);
        else if (type == kFieldSubtable)
            replace(MakeUndefined());
        else
            replace(MakeReal(0));
        break;
    }
    // A subtable has no language value of its own and gives undefined.
    default:
        replace(MakeUndefined());
        break;
    }
    return error;
}

namespace {

// A record stored before the table gained a field takes a value in it: its image gets
// the table's later fields, empty.
void ExtendToField(int16_t table, Handle buffer, int16_t field)
{
    // A subrecord, passed as table -1, is not extended. Callers compare the field with the image's
    // count again afterwards, as there may have been nothing to extend.
    if (buffer != nullptr && table > 0 && field > ImageFieldCount(buffer) && FieldArrayOf(table) != nullptr)
        ExtendImageToField(FieldArrayOf(table), buffer, field);
}

} // namespace

// Gives the stored field its declared type and drops the old value instead of converting it, since
// the caller is about to write a new one. True also when there was nothing to change.
bool RetypeRecordField(int16_t field, Handle buffer, int16_t table)
{
    if (buffer == nullptr || field < 1 || field > ImageFieldCount(buffer))
        return false;
    uint8_t declared = DeclaredFieldType(table, field);
    FieldEntry e = ImageEntry(buffer, field);
    if (declared == e.type || FieldArrayOf(table) == nullptr)
        return true;
    // Bytes the old value leaves free in the data area. An inline alpha takes its length byte and
    // characters, rounded up to even: lengths 4 and 5 both take 6. An alpha in a handle leaves
    // none.
    int32_t oldRoom = e.type == kFieldAlpha ? (e.flag == 1 ? 0 : (ImageData(buffer)[e.offset] + 2) & ~1)
                                            : InlineSize(e.type);
    if (e.type == kFieldSubtable) {
        for (Handle s = e.value; s != nullptr;) {
            // The link is read before the subrecord that holds it is disposed of.
            Handle next = NextSubrecord(s);
            DisposeRecordBuffer(s);
            s = next;
        }
    } else if (e.value != nullptr && (e.type == kFieldAlpha ? e.flag == 1 : IsHandleType(e.type))) {
        DisposeCacheHandle(e.value);
    }
    e.value = nullptr;
    e.flag = 0;
    int32_t need = InlineSize(declared);
    // A value that needs more room than the old one left goes to the end of the data area. From
    // integer (2 bytes) to real (10) with 40 bytes in use, the area grows to 50 and the new offset
    // is 40. From integer to boolean the place is reused and zeroed.
    if (need > oldRoom) {
        int32_t dataSize = ImageDataSize(buffer);
        int32_t grown = dataSize + ((need + 1) & ~1);
        // Offsets into the data area are signed 16-bit numbers, so the area must not grow past
        // 32767 bytes.
        if (grown > 32767) {
            e.type = declared;
            SetImageEntry(buffer, field, e);
            return false;
        }
        if (!GrowImageData(buffer, grown)) {
            // No room: the field stays without data, typed so it reads as empty.
            e.type = declared;
            e.offset = 0;
            SetImageEntry(buffer, field, e);
            SetLastError(memFullErr);
            return false;
        }
        e.offset = int16_t(dataSize);
    } else if (need > 0) {
        std::memset(ImageData(buffer) + e.offset, 0, size_t(need));
    }
    e.type = declared;
    // An alpha has no fixed inline size. It starts as an empty string in a one-byte handle, with
    // flag 1 telling readers to look there.
    if (declared == kFieldAlpha) {
        Handle empty = NewCacheHandle(1, kCacheKindFieldData);
        if (empty != nullptr) {
            Bytes(empty)[0] = 0;
            e.value = empty;
            e.flag = 1;
        }
    }
    SetImageEntry(buffer, field, e);
    // The new layout can leave unused bytes where the old value was; the mark has the next
    // encoding repack the image.
    Bytes(buffer)[kImRepack] = 1;
    return true;
}

// Stores a value whose type must equal the field's: nothing is converted here, and a mismatch
// gives false. A negative field number means the same field as its positive one.
bool SetRecordFieldValue(int16_t table, Handle buffer, int16_t field, const FieldValue& value)
{
    if (field < 0)
        field = int16_t(-field);
    ExtendToField(table, buffer, field);
    if (buffer == nullptr || field < 1 || field > ImageFieldCount(buffer))
        return false;
    uint8_t stored = ImageEntry(buffer, field).type;
    // The stored field is brought to its declared type first. Fields beyond the definition, and
    // those of subrecords, keep the type they have.
    if (FieldArrayOf(table) != nullptr && field <= FieldArrayCount(FieldArrayOf(table)) &&
        stored != DeclaredFieldType(table, field) && !RetypeRecordField(field, buffer, table))
        return false;
    uint8_t type = ImageEntry(buffer, field).type;
    if (type != value.type)
        return false;
    uint8_t bytes[10];
    switch (type) {
    case kFieldAlpha:
        // Writes the length byte and the characters in use, not the full 81 bytes.
        return SetRecordFieldBytes(buffer, field, value.alpha, 1 + std::min<int32_t>(value.alpha[0], kAlphaLimit));
    case kFieldRealValue:
        HostDoubleToExtended80(value.real, bytes, Extended80Order::LittleEndian);
        return SetRecordFieldBytes(buffer, field, bytes, 10);
    case kFieldTextValue:
    case kFieldPicture:
    case kFieldBlob: {
        // A negative size stands for the whole handle; a given size is still limited by what the
        // handle holds.
        int32_t n = value.handle == nullptr ? 0 : value.size < 0 ? SizeOf(value.handle)
                                                                 : std::min<int32_t>(value.size, SizeOf(value.handle));
        // The bytes are copied out first, so the write does not depend on a handle's block, which
        // can move when memory is allocated.
        std::vector<uint8_t> copy(static_cast<size_t>(n));
        if (n > 0)
            std::memcpy(copy.data(), *value.handle, size_t(n));
        return SetRecordFieldBytes(buffer, field, copy.data(), n);
    }
    // Day, month and year, 2 bytes each, in the order in which ReadStored takes them apart.
    case kFieldDateValue:
        std::memcpy(bytes, &value.day, 2);
        std::memcpy(bytes + 2, &value.month, 2);
        std::memcpy(bytes + 4, &value.year, 2);
        return SetRecordFieldBytes(buffer, field, bytes, 6);
    case kFieldBooleanValue:
    case kFieldIntegerValue:
        return SetRecordFieldBytes(buffer, field, &value.word, 2);
    case kFieldLongValue:
    case kFieldTimeValue:
        return SetRecordFieldBytes(buffer, field, &value.longValue, 4);
    case kFieldInteger64:
        return SetRecordFieldBytes(buffer, field, &value.long8, 8);
    // A subtable cannot be set as a value; its subrecords are changed one by one.
    default:
        return false;
    }
}

namespace {

// A language value as a field value of the field's type; false when they differ.
bool FieldValueOf(const LanguageValue& value, uint8_t fieldType, int16_t alphaLength, FieldValue& fv,
                  std::vector<uint8_t>& data)
{
    // The match is strict: an integer does not go into a long field here. The looser rules for
    // assignments are in AssignToBuffer.
    fv = EmptyFieldValue(fieldType);
    switch (value.type) {
    case kLvAlpha:
        if (fieldType != kFieldAlpha)
            return false;
        CopyPString(value.Alpha(), fv.alpha, alphaLength);
        return true;
    // For the plain types fv is filled before the types are compared. After a false the callers
    // give up and do not use it.
    case kLvReal:
        fv.real = value.Real();
        return fieldType == kFieldRealValue;
    case kLvText: {
        if (fieldType != kFieldTextValue)
            return false;
        Handle h = value.TextHandle();
        // The count in the value is not relied on alone: no more is copied than the handle holds.
        int32_t n = h != nullptr && *h != nullptr ? std::min<int32_t>(value.TextCount(), TbHandleGetSize(h)) : 0;
        PutText(fv, n > 0 ? reinterpret_cast<const uint8_t*>(*h) : nullptr, std::max(n, 0), data);
        return true;
    }
    case kLvPicture:
    case kLvBlob: {
        if (fieldType != (value.type == kLvPicture ? kFieldPicture : kFieldBlob))
            return false;
        Handle h = value.DataHandle();
        int32_t n = h != nullptr && *h != nullptr ? TbHandleGetSize(h) : 0;
        if (value.DataSize() >= 0)
            n = std::min(n, value.DataSize());
        // The data is copied, so the language value keeps its handle and stays the caller's.
        data.assign(n > 0 ? reinterpret_cast<uint8_t*>(*h) : nullptr, n > 0 ? reinterpret_cast<uint8_t*>(*h) + n : nullptr);
        fv.size = n > 32767 ? int16_t(-1) : int16_t(n);
        return true;
    }
    case kLvDate:
        fv.day = value.Get<int16_t>(2);
        fv.month = value.Get<int16_t>(4);
        fv.year = value.Get<int16_t>(6);
        return fieldType == kFieldDateValue;
    case kLvBoolean:
        fv.word = value.Boolean() ? 1 : 0;
        return fieldType == kFieldBooleanValue;
    case kLvInteger:
        fv.word = value.Integer();
        return fieldType == kFieldIntegerValue;
    case kLvLong:
    case kLvTime:
        fv.longValue = value.Long();
        // Long and time have the same payload but go into different fields: a time does not fit a
        // long field here, nor a long a time field.
        return fieldType == FieldTypeOfValue(value.type);
    case kLvLong8:
        fv.long8 = value.Long8();
        return fieldType == kFieldInteger64;
    default:
        return false;
    }
}

// Field values whose bytes live in `data` go in through a scratch handle.
bool Store(int16_t table, Handle buffer, int16_t field, FieldValue& fv, std::vector<uint8_t>& data)
{
    if (!IsHandleType(fv.type))
        return SetRecordFieldValue(table, buffer, field, fv);
    Handle scratch = TbHandleNew(int32_t(data.size()));
    if (scratch == nullptr) {
        SetLastError(memFullErr);
        return false;
    }
    if (!data.empty())
        std::memcpy(*scratch, data.data(), data.size());
    // Size -1 makes SetRecordFieldValue take the whole scratch handle, so that data over 32767
    // bytes is stored in full.
    fv.handle = scratch;
    fv.size = -1;
    bool ok = SetRecordFieldValue(table, buffer, field, fv);
    // SetRecordFieldValue has copied the bytes by now. fv still names the disposed handle and must
    // not be used after this call.
    TbHandleDispose(scratch);
    return ok;
}

} // namespace

// Stores without converting between types and gives 0 or -1. Unlike the assignments below, it sets
// neither the changed bits nor the table's modified mark itself.
int16_t PutValueInField(int16_t table, Handle buffer, int16_t field, const LanguageValue& value)
{
    ExtendToField(table, buffer, field);
    if (buffer == nullptr || field < 1 || field > ImageFieldCount(buffer))
        return -1;
    uint8_t type = FieldArrayOf(table) != nullptr ? DeclaredFieldType(table, field) : ImageEntry(buffer, field).type;
    FieldValue fv;
    std::vector<uint8_t> data;
    if (!FieldValueOf(value, type, AlphaLength(table, field), fv, data))
        return -1;
    return Store(table, buffer, field, fv, data) ? 0 : -1;
}

namespace {

// The assignment into a buffer whose fields `fieldArray` describes: a table's record
// (storeTable the table) or a subrecord (storeTable -1, the stored types kept).
int16_t AssignToBuffer(int16_t storeTable, Handle fieldArray, Handle buffer, int16_t field, const LanguageValue& value)
{
    // The results are 1 for a missing buffer or field, 2 for a value that does not go into the
    // field's type, 3 when storing fails, and 0 for success.
    if (buffer == nullptr || field < 1 || field > ImageFieldCount(buffer))
        return 1;
    const bool declared = fieldArray != nullptr && field <= FieldArrayCount(fieldArray);
    uint8_t type = declared ? FieldArrayType(fieldArray, field) : ImageEntry(buffer, field).type;
    int16_t alphaLength = kAlphaLimit;
    if (declared) {
        int16_t n;
        std::memcpy(&n, FieldDescriptorAt(fieldArray, field) + kFdAlphaLength, 2);
        // An alpha is cut to its declared length: 30 characters assigned to a field of 20 keep the
        // first 20.
        alphaLength = n > 0 && n <= kAlphaLimit ? n : kAlphaLimit;
    }
    FieldValue fv = EmptyFieldValue(type);
    std::vector<uint8_t> data;
    bool ok = true;
    const uint8_t from = value.type;
    // Numbers of every kind go into every numeric field; a boolean into booleans and
    // integers; texts and strings into alpha and text fields; the rest only into
    // their own type.
    auto numeric = [&](double real, int64_t whole, bool isReal) {
        switch (type) {
        case kFieldRealValue:
            fv.real = real;
            return true;
        case kFieldIntegerValue:
            // A time is refused by an integer field, though a long is accepted and cut to its low
            // 16 bits.
            if (from == kLvTime)
                return false;
            fv.word = isReal ? int16_t(RealToLong(real)) : int16_t(uint16_t(uint64_t(whole)));
            return true;
        case kFieldLongValue:
        case kFieldTimeValue:
            fv.longValue = isReal ? RealToLong(real) : int32_t(uint32_t(uint64_t(whole)));
            return true;
        case kFieldInteger64:
            // The exact whole number is used for all but reals, so a 64-bit value reaches its
            // field without being rounded through a double.
            fv.long8 = isReal ? RealToLong64(real) : whole;
            return true;
        default:
            return false;
        }
    };
    switch (from) {
    case kLvReal:
        ok = numeric(value.Real(), 0, true);
        break;
    case kLvInteger:
        ok = numeric(value.Integer(), value.Integer(), false);
        break;
    case kLvLong:
    case kLvTime:
        ok = numeric(value.Long(), value.Long(), false);
        break;
    case kLvLong8:
        ok = numeric(double(value.Long8()), value.Long8(), false);
        break;
    case kLvBoolean:
        if (type == kFieldBooleanValue || type == kFieldIntegerValue)
            fv.word = value.Boolean() ? 1 : 0;
        else
            ok = false;
        break;
    case kLvText:
    case kLvAlpha:
    case kLvFixedString: {
        uint8_t s[256];
        if (type == kFieldAlpha && GetValueText(value, s)) {
            CopyPString(s, fv.alpha, alphaLength);
        } else if (type == kFieldTextValue && from == kLvText) {
            // Text into text bypasses the string buffer, whose 256 bytes would limit it to 255
            // characters.
            ok = FieldValueOf(value, type, kAlphaLimit, fv, data);
        } else if (type == kFieldTextValue && GetValueText(value, s)) {
            // An alpha or fixed string fits in the buffer, so its characters are taken from there,
            // after the length byte.
            PutText(fv, s + 1, s[0], data);
        } else {
            ok = false;
        }
        break;
    }
    default:
        // Dates, pictures and BLOBs go into fields of their own type; whatever else arrives is
        // refused.
        ok = FieldValueOf(value, type, alphaLength, fv, data);
        break;
    }
    if (!ok)
        return 2;
    if (!Store(storeTable, buffer, field, fv, data))
        return 3;
    // The bits are set once the value is stored, so a refused assignment does not make the field
    // look changed. ClearSavedMask resets the second mask without touching the first.
    SetMaskBit(buffer, kImChanged, field);
    SetMaskBit(buffer, kImChanged2, field);
    return 0;
}

} // namespace

int16_t AssignFieldOperand(const FieldOperand& operand, const LanguageValue& value)
{
    // The target is the image of the table's current record. With no such record, or a table
    // number of 0 or less, the buffer is null and the result is 1.
    Handle buffer = operand.table > 0 ? TableState(operand.table).image : nullptr;
    const int16_t error = AssignToBuffer(operand.table, FieldArrayOf(operand.table), buffer, operand.field, value);
    // Only a stored value marks the record changed.
    if (error == 0)
        TableState(operand.table).modified = 1;
    return error;
}

int16_t AssignSubrecordField(int16_t table, Handle subFields, Handle subrecord, int16_t field, const LanguageValue& value)
{
    // `subFields` decides which type the value is turned into, but -1 prevents retyping: if the
    // subrecord stores the field in another type, storing fails with 3.
    const int16_t error = AssignToBuffer(-1, subFields, subrecord, field, value);
    if (error == 0 && table > 0)
        TableState(table).modified = 1;
    return error;
}

// With no current record this gives the empty value of the field's type, not an error. Whether
// `value` keeps its type is asked of the installed conversion link.
OSErr ReadFieldOperand(const FieldOperand& operand, LanguageValueRecord& value)
{
    Handle buffer = operand.table > 0 ? TableState(operand.table).image : nullptr;
    OSErr error = GetFieldAsValue(operand.table, buffer, operand.field, value, gFieldConversionLinks.KeepFieldTypes());
    if (error != noErr)
        SetLastError(error);
    return error;
}

void InstallCommandFieldServices()
{
    // Answers -1 for an unknown table or field, where DeclaredFieldType would give 0.
    gCommandFieldServices.FieldType = [](int16_t table, int16_t field) -> int16_t {
        Handle fields = table > 0 ? FieldArrayOf(table) : nullptr;
        if (fields == nullptr || field < 1 || field > FieldArrayCount(fields))
            return -1;
        return FieldArrayType(fields, field);
    };
    gCommandFieldServices.GetFieldValue = [](int16_t table, int16_t field, LanguageValueRecord& out) {
        // Stricter than ReadFieldOperand: without a current record it reports failure and leaves
        // `out` alone.
        if (table < 1 || TableState(table).image == nullptr)
            return false;
        return ReadFieldOperand(FieldOperand { table, field }, out) == noErr;
    };
    // The assignment copies what it stores, so the value given is freed here: the
    // caller hands it over.
    gCommandFieldServices.SetFieldValue = [](int16_t table, int16_t field, LanguageValue& value) {
        // After a failed assignment the value is not cleared and still belongs to the caller.
        if (AssignFieldOperand(FieldOperand { table, field }, value) != 0)
            return false;
        ClearValue(value);
        return true;
    };
}

// The head of the field's chain of subrecords, from which NextSubrecord leads on; not necessarily
// the current one.
Handle GetSubtableFieldHandle(Handle buffer, int16_t field)
{
    return buffer != nullptr ? FirstSubrecord(buffer, field) : nullptr;
}

// A subtable field has 8 inline bytes. The last 4 hold the current subrecord's handle in 32-bit
// form, which is converted back here.
Handle GetCurrentSubrecord(Handle buffer, int16_t field)
{
    if (buffer == nullptr || ImageEntry(buffer, field).type != kFieldSubtable)
        return nullptr;
    FieldEntry e = ImageEntry(buffer, field);
    // An offset whose 8 bytes would not lie wholly within the data area is refused before memory
    // is read.
    if (e.offset < 0 || e.offset + 8 > ImageDataSize(buffer))
        return nullptr;
    uint32_t v;
    std::memcpy(&v, ImageData(buffer) + e.offset + 4, 4);
    return TbHandleFrom32(v);
}

// A null subrecord stores 0, leaving the field without a current one. The handle is not checked to
// be in the field's chain; that is up to the caller.
bool SetCurrentSubrecord(Handle buffer, int16_t field, Handle subrecord)
{
    if (buffer == nullptr || ImageEntry(buffer, field).type != kFieldSubtable)
        return false;
    FieldEntry e = ImageEntry(buffer, field);
    if (e.offset < 0 || e.offset + 8 > ImageDataSize(buffer))
        return false;
    uint32_t v = subrecord ? TbHandleTo32(subrecord) : 0;
    std::memcpy(ImageData(buffer) + e.offset + 4, &v, 4);
    return true;
}

void MarkAllFieldsChanged(Handle buffer)
{
    if (buffer == nullptr)
        return;
    // Sets whole masks, including bits of numbers beyond the record's fields, and then does the
    // same in the subrecords at every depth.
    std::memset(Bytes(buffer) + kImChanged, 0xFF, kMaskBytes);
    std::memset(Bytes(buffer) + kImChanged2, 0xFF, kMaskBytes);
    ForEachSubrecord(buffer, [](Handle s) { MarkAllFieldsChanged(s); });
}

void ClearSavedMask(Handle buffer)
{
    if (buffer == nullptr)
        return;
    std::memset(Bytes(buffer) + kImChanged2, 0, kMaskBytes);
    // Bit 0 belongs to field number 0, which is no field as they count from 1. The mask is thus
    // not all zero, yet names no field as changed. Subrecords keep their masks.
    Bytes(buffer)[kImChanged2] = 1;
}

bool AnyFieldChanged(Handle buffer)
{
    if (buffer == nullptr)
        return false;
    // The record's own fields are tried first, which can spare the walk through the subrecords.
    for (int16_t f = 1; f <= ImageFieldCount(buffer); ++f)
        if (FieldChanged(buffer, f))
            return true;
    bool any = false;
    // Once a change is found the remaining subrecords are still passed over, but no longer looked
    // into.
    ForEachSubrecord(buffer, [&](Handle s) { any = any || AnyFieldChanged(s); });
    return any;
}
