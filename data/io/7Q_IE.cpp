// The own export format: a big-endian header naming the columns and their kinds, then
// per record a 32-bit length and the values in their stream form.
#include "data/io/IE_Formats.h"

#include "data/io/IE_Field.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/EngineProcess.h"
#include "framework/files/VStream.h"

#include <cstring>
#include <vector>

namespace {

// Writes and reads records in a binary layout in which each record is preceded by its length.
// Writing goes from WriteHeader to WriteRecord; reading tests the file in ReadHeader, builds the
// import columns in Analyse, then advances with ReadRecord or SkipRecord, which share position and
// the stream's place. AppendValueStream and ReadValueStream are the two sides of one value layout,
// so a change to one needs the same change in the other. Header numbers and record lengths go
// through the stream's big-endian order, while the values are copied as raw bytes whose order a
// header byte tells.
IE_Field* const kAtEnd = reinterpret_cast<IE_Field*>(-1);

template <class T>
void Put(std::string& b, T v)
{
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    b.append(bytes, sizeof v);
}

// Takes sizeof v bytes and moves p past them, or returns false with p and v untouched. Comparing
// the distance end - p, instead of p + size with end, never forms a pointer outside the buffer.
template <class T>
bool Get(const uint8_t*& p, const uint8_t* end, bool swap, T& v)
{
    if (end - p < ptrdiff_t(sizeof v))
        return false;
    uint8_t bytes[sizeof v];
    std::memcpy(bytes, p, sizeof v);
    if (swap)
        for (size_t i = 0; i < sizeof v / 2; ++i)
            std::swap(bytes[i], bytes[sizeof v - 1 - i]);
    std::memcpy(&v, bytes, sizeof v);
    p += sizeof v;
    return true;
}

} // namespace

// The type byte comes first, then the payload: the text "abc" takes 1 + 4 + 3 = 8 bytes, a date 1
// + 3 * 2 = 7.
void AppendValueStream(std::string& b, const IE_Value& v)
{
    b.push_back(char(v.type));
    switch (v.type) {
    case kIEAlpha: case kIEFixedString: case kIEText: case kIEPicture: case kIEBlob:
        Put<int32_t>(b, int32_t(v.bytes.size()));
        b += v.bytes;
        break;
    case kIEReal: Put<double>(b, v.real); break;
    case kIEDate: Put<int16_t>(b, v.day); Put<int16_t>(b, v.month); Put<int16_t>(b, v.year); break;
    case kIEBoolean: Put<int16_t>(b, int16_t(v.integer != 0)); break;
    case kIEInteger: Put<int16_t>(b, int16_t(v.integer)); break;
    case kIELong: case kIETime: Put<int32_t>(b, int32_t(v.integer)); break;
    case kIELong8: Put<int64_t>(b, v.integer); break;
    // Overwrites the type byte pushed above; an unlisted type left there would make
    // ReadValueStream refuse the value.
    default: b.back() = char(kIEUndefined); break; // no value of its own: written empty
    }
}

// On success p stands behind the value. On false it may stand inside it, so the caller has to give
// up the rest of the record; an unknown type fails because its size cannot be told.
bool ReadValueStream(const uint8_t*& p, const uint8_t* end, bool swap, IE_Value& v)
{
    v = IE_Value {};
    if (p >= end)
        return false;
    v.type = *p++;
    switch (v.type) {
    case kIEAlpha: case kIEFixedString: case kIEText: case kIEPicture: case kIEBlob: {
        int32_t n = 0;
        // The length is held against the bytes left before anything is allocated for it, and n < 0
        // is tested by itself because a negative length would pass that comparison.
        if (!Get(p, end, swap, n) || n < 0 || end - p < n)
            return false;
        v.bytes.assign(reinterpret_cast<const char*>(p), size_t(n));
        p += n;
        return true;
    }
    case kIEReal: return Get(p, end, swap, v.real);
    case kIEDate: return Get(p, end, swap, v.day) && Get(p, end, swap, v.month) && Get(p, end, swap, v.year);
    case kIEBoolean: case kIEInteger: {
        int16_t n = 0;
        bool ok = Get(p, end, swap, n);
        v.integer = n;
        return ok;
    }
    case kIELong: case kIETime: {
        int32_t n = 0;
        bool ok = Get(p, end, swap, n);
        v.integer = n;
        return ok;
    }
    case kIELong8: return Get(p, end, swap, v.integer);
    case kIEUndefined: return true;
    default: return false;
    }
}

// Writing ------------------------------------------------------------------------------

bool _7Q_IE::WriteHeader()
{
    output->SetByteOrders(kStreamOrderBig, kStreamOrderNative);
    output->PutLong(int32_t(kIE7QType));
    output->PutLong(kProgramVersionNumber);
    output->PutLong(kIE7QFormatVersion);
    output->PutByte(1); // the values are little-endian
    output->PutByte(0);
    output->PutLong(RecordCountMagnitude());
    // The place of the column count, written as 0 now and filled in once the columns have been
    // counted.
    int32_t countAt = output->GetPos();
    output->PutWord(0);
    int16_t n = 0;
    for (IE_Field* c : settings->ExportColumns()) {
        std::string title;
        c->GetTitle(title, false, false);
        if (title.size() > 255)
            title.resize(255);
        output->PutByte(uint8_t(title.size()));
        output->PutBytes(title.data(), int32_t(title.size()));
        output->PutWord(c->kind);
        ++n;
    }
    int32_t end = output->GetPos();
    output->SetPos(countAt);
    output->PutWord(n);
    output->SetPos(end);
    return output->GetError() == 0;
}

bool _7Q_IE::WriteRecord(int32_t index)
{
    // The record is gathered first because its length stands before it, and because an engine
    // error in one value then leaves no part of the record in the file.
    std::string buffer;
    for (IE_Field* c : settings->ExportColumns()) {
        IE_Value v = c->GetElement(index);
        AppendValueStream(buffer, v);
        if (CurrentEngineProcess().pendingError != 0)
            return false;
    }
    output->PutLong(int32_t(buffer.size()));
    output->PutBytes(buffer.data(), int32_t(buffer.size()));
    return output->GetError() == 0;
}

// Reading ---------------------------------------------------------------------------------

int16_t _7Q_IE::ReadHeader()
{
    input->SetByteOrders(kStreamOrderBig, kStreamOrderNative);
    input->SetPos(0);
    int32_t code = 0, version = 0, format = 0;
    if (input->ReadLong(code) != 0 || input->ReadLong(version) != 0 || input->ReadLong(format) != 0
        || uint32_t(code) != kIE7QType || format != kIE7QFormatVersion) {
        input->SetPos(0);
        return kIENotThisFormat;
    }
    return 0;
}

int16_t _7Q_IE::Analyse()
{
    settings->DeleteImportColumns();
    windowStart = kIEWindowEmpty;
    position = 0;
    input->SetByteOrders(kStreamOrderBig, kStreamOrderNative);
    // Behind the three 32-bit numbers that ReadHeader tested, 3 * 4 = 12 bytes.
    input->SetPos(12);
    uint8_t order = 0, spare = 0;
    int32_t count = 0;
    int16_t columns = 0;
    if (input->ReadByte(order) != 0 || input->ReadByte(spare) != 0 || input->ReadLong(count) != 0
        || input->ReadWord(columns) != 0)
        return FailRead("7QIE: the header is cut short");
    swapValues = order == 0 ? 1 : 0;
    // Each column takes at least 3 bytes, each record at least its length.
    if (count < 0 || columns < 0 || int64_t(columns) * 3 > BytesLeft())
        return FailRead("7QIE: the header gives more than the file holds");
    for (int16_t i = 0; i < columns; ++i) {
        uint8_t length = 0;
        std::string name;
        if (input->ReadByte(length) != 0)
            return FailRead("7QIE: the column names are cut short");
        name.resize(length);
        int32_t n = length;
        int16_t kind = 0;
        if (input->GetBytes(name.data(), &n) != 0 || n != length || input->ReadWord(kind) != 0)
            return FailRead("7QIE: the column names are cut short");
        settings->AddImportColumn(uint8_t(kind), name, 0, kAtEnd);
    }
    dataStart = uint32_t(input->GetPos());
    // Widened to 64 bits, since count * 4 would overflow an int32_t from a count of 536870912 on.
    if (int64_t(count) * 4 > BytesLeft())
        return FailRead("7QIE: the header gives more records than the file holds");
    recordCount = count;
    return 0;
}

// The last record is stored and answered with kIEEndOfData in the same call, so that result does
// not mean that nothing was read. With 3 records the third call returns it with position at 3, and
// a fourth returns it without touching the stream.
int16_t _7Q_IE::ReadRecord()
{
    if (position >= recordCount)
        return kIEEndOfData;
    int32_t length = 0;
    input->SetByteOrders(kStreamOrderBig, kStreamOrderNative);
    if (input->ReadLong(length) != 0)
        return FailRead("7QIE: the file ends before record " + std::to_string(position + 1));
    if (length < 0 || length > BytesLeft())
        return FailRead("7QIE: record " + std::to_string(position + 1) + " is longer than the file");
    std::vector<uint8_t> buffer(static_cast<size_t>(length));
    int32_t n = length;
    if (length > 0 && (input->GetBytes(buffer.data(), &n) != 0 || n != length))
        return FailRead("7QIE: record " + std::to_string(position + 1) + " is cut short");
    const uint8_t* p = buffer.data();
    const uint8_t* end = p + buffer.size();
    int32_t index = position - windowStart;
    for (IE_Field* c : settings->ImportColumns()) {
        IE_Value v;
        // Decoding stays inside the buffer while the stream already stands behind the record, so
        // bytes left over after the last column are ignored.
        if (!ReadValueStream(p, end, swapValues != 0, v))
            return FailRead("7QIE: a value of record " + std::to_string(position + 1) + " overruns it");
        c->StoreValue(v, index);
    }
    ++position;
    NoteRecordRead();
    return position >= recordCount ? kIEEndOfData : 0;
}

// Moves by the length alone, without decoding. Unlike ReadRecord it does not look at recordCount:
// the end is found when no further length can be read, and the last record still returns 0.
int16_t _7Q_IE::SkipRecord()
{
    int32_t length = 0;
    input->SetByteOrders(kStreamOrderBig, kStreamOrderNative);
    if (input->ReadLong(length) != 0) {
        NoteEndOfData();
        return kIEEndOfData;
    }
    if (length < 0 || length > BytesLeft())
        return FailRead("7QIE: record " + std::to_string(position + 1) + " is longer than the file");
    input->SetPos(input->GetPos() + length);
    ++position;
    return 0;
}
