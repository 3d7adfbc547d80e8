// Engine objects: fields and formulas with their display formats, and their stored form.
#include "framework/core/VEngineObject.h"

#include "framework/core/VEngine.h"
#include "framework/core/VScalars.h"
#include "framework/core/VText.h"
#include "framework/core/VTextForms.h"
#include "framework/files/VDesignResFile.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VPtrStream.h"
#include "framework/files/VStream.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Selectors are kept positive here and negated at each call, so kSelFormatValue reaches CallEngine
// as -47.
enum : int16_t {
    kSelFormatValue = 47,
    kSelNewFormula = 82,
    kSelFormula83 = 83,
    kSelFormulaValue = 84,
    kSelConvertFormula = 162,
    kSelFormulaText = 185,
};
enum : int16_t { kDateFormatList = 73, kTimeFormatList = 148 };
constexpr int32_t kValueRecordSize = 260;
// More than any formula the engine compiles: a length above it is damage.
constexpr int32_t kMaxObjectBytes = 16 * 1024 * 1024;

uint32_t Reversed(uint32_t v) { return __builtin_bswap32(v); }

// The handle holds the characters alone, without the Pascal length byte, so its size is the text
// length. Text is cut at 255 bytes. The caller owns the handle and gets null when allocation
// fails.
Handle TextHandle(const VString& text)
{
    uint8_t p[256] = {};
    text.ToPString(p, 255, kCharSetMac);
    Handle h = TbHandleNew(p[0]);
    if (h && p[0] > 0)
        std::memcpy(*h, p + 1, p[0]);
    return h;
}

VString* NewText(const std::string& macRoman)
{
    auto* text = new VText;
    text->FromBytes(reinterpret_cast<const uint8_t*>(macRoman.data()), 0, int32_t(macRoman.size()), kCharSetMac);
    return text;
}

std::string MacText(const VString& s)
{
    uint8_t p[256] = {};
    s.ToPString(p, 255, kCharSetMac);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// The engine's formatting (47) of a number (type 1, the real at 288) or an alpha text
// (type 0, at 310) with the display format; empty when it gives nothing.
std::string FormatByEngine(int32_t type, double real, const std::string& text, const std::string& format)
{
    // Text is cut to 80 bytes and the format to 247 before they go into the block. The engine's
    // result comes back in kPbText2, the same slot that carried the alpha text in.
    PluginParamBlock b;
    b.SetInt32(kPbArg1, type);
    b.SetReal(kPbReal, real);
    uint8_t p[256] = {};
    p[0] = uint8_t(std::min<size_t>(text.size(), 80));
    std::memcpy(p + 1, text.data(), p[0]);
    b.SetPString(kPbText2, p, 80);
    p[0] = uint8_t(std::min<size_t>(format.size(), 247));
    std::memcpy(p + 1, format.data(), p[0]);
    b.SetPString(kPbText, p, 247);
    CallEngine(-kSelFormatValue, b);
    if (b.GetError() != 0)
        return {};
    // The length byte comes from the engine, so it is capped at 81 before it decides how many
    // bytes are copied out of the block.
    const uint8_t length = std::min<uint8_t>(b.bytes[kPbText2], 81);
    return std::string(reinterpret_cast<const char*>(b.bytes + kPbText2 + 1), length);
}

std::string NumberText(const VValue& v)
{
    switch (v.GetKind()) {
    case kValueWord:
    case kValueLong:
        return DecimalText(v.GetLong());
    default:
        return RealText(v.GetReal());
    }
}

} // namespace

// A formula the engine rejects leaves no formula handle, and UpdateText then leaves the text
// empty. The temporary name handle is released here whether or not the call succeeds.
VEngineObject::VEngineObject(const VString& formula)
{
    Handle name = TextHandle(formula);
    if (name) {
        PluginParamBlock b;
        b.SetHandle(kPbHandle, name);
        CallEngine(-kSelNewFormula, b);
        if (b.GetError() == 0) {
            // The new formula comes back as a 32-bit value in kPbArg1, so it is turned into a
            // handle and checked before it is kept.
            Handle object = TbHandleFrom32(uint32_t(b.GetInt32(kPbArg1)));
            fObject = object && TbHandleIsValid(object) ? object : nullptr;
        }
        TbHandleDispose(name);
    }
    UpdateText();
}

VEngineObject::VEngineObject(int16_t table, int16_t field, bool custom) : fTable(table), fField(field)
{
    // Members hold real table and field numbers, because GetValue passes them on unchanged and
    // UpdateText maps them back to custom ones. Without an engine the numbers stay as given.
    if (custom && gEngine)
        gEngine->CustomToRealTableField(&fTable, &fField);
    UpdateText();
}

// Takes ownership of the handle, which the destructor disposes. With convert set, the formula gets
// the same engine call that ReadFromStream makes for data stored in the other byte order.
VEngineObject::VEngineObject(Handle objectHandle, bool convert) : fObject(objectHandle)
{
    if (convert && fObject) {
        PluginParamBlock b;
        b.SetHandle(kPbHandle, fObject);
        CallEngine(-kSelConvertFormula, b);
    }
    UpdateText();
}

VEngineObject::VEngineObject(const void* bytes, int32_t length)
{
    VPtrStream stream(bytes, length);
    if (stream.OpenReading() == 0) {
        ReadFromStream(&stream, 0);
        stream.CloseReading();
    }
}

VEngineObject::VEngineObject(VStream& stream) { ReadFromStream(&stream, 0); }

VEngineObject::~VEngineObject()
{
    if (fObject)
        TbHandleDispose(fObject);
}

// The order and widths here must match ReadFromStream. It writes the current code, with date and
// time formats as two separate bytes; the older code, with one combined word, is read but not
// written.
int32_t VEngineObject::WriteToStream(VStream* stream, int32_t)
{
    if (!stream)
        return kObjectNotStreamable;
    stream->PutLong(int32_t(kEngineObjectCode));
    stream->PutWord(fTable);
    stream->PutWord(fField);
    stream->PutByte(fDateFormat);
    stream->PutByte(fTimeFormat);
    fFormat.WriteToStream(stream, 0);
    stream->PutHandle(fObject);
    return stream->GetError();
}

int32_t VEngineObject::ReadFromStream(VStream* stream, int32_t)
{
    if (!stream)
        return kObjectNotStreamable;
    uint32_t code = uint32_t(stream->GetLong());
    if (stream->GetError() != 0)
        return stream->GetError();
    bool swapped = false;
    // A code that matches only after its bytes are reversed means the data has the other byte
    // order. The stream is switched before any further number is read, and the code already read
    // is replaced by its reversed value.
    if (code != kEngineObjectCode && code != kEngineObjectOldCode) {
        const uint32_t other = Reversed(code);
        if (other != kEngineObjectCode && other != kEngineObjectOldCode)
            return kFileDamaged;
        int16_t data = 0, host = 0;
        stream->GetByteOrders(&data, &host);
        stream->SetByteOrders(data == kStreamLittleEndian ? kStreamOrderBig : kStreamOrderNative, kStreamKeep);
        code = other;
        swapped = true;
    }
    // Read whole into locals: a damaged object changes nothing.
    const int16_t table = stream->GetWord();
    const int16_t field = stream->GetWord();
    uint8_t date = 0, time = 0;
    if (code == kEngineObjectCode) {
        date = stream->GetByte();
        time = stream->GetByte();
    } else {
        // The old form packs both formats into one word: 105 gives date format 5, 203 gives time
        // format 3, and a value outside both ranges, such as 0 or 199, leaves both at 0.
        const int16_t n = stream->GetWord();
        if (n >= 100 && n <= 198)
            date = uint8_t(n - 100);
        else if (n >= 200 && n <= 298)
            time = uint8_t(n - 200);
    }
    if (stream->GetError() != 0)
        return stream->GetError();
    VStr<255> format;
    const int32_t read = format.ReadFromStream(stream, 0);
    // kStringStoredEmpty is a nonzero result but not a failure: an object without a display format
    // is valid.
    if (read != 0 && read != kStringStoredEmpty)
        return read;
    const int32_t length = stream->GetLong();
    if (stream->GetError() != 0)
        return stream->GetError();
    const int64_t remaining = stream->GetRemaining();
    // The length is checked before memory is requested. A negative remaining count skips the
    // comparison with the stream's size, leaving kMaxObjectBytes as the upper limit.
    if (length < 0 || length > kMaxObjectBytes || (remaining >= 0 && length > remaining))
        return kFileDamaged;
    Handle object = nullptr;
    if (length > 0) {
        object = TbHandleNew(length);
        if (!object)
            return kFileNoMemory;
        int32_t count = length;
        // A short read counts as damage even when the stream reports no error, hence the second
        // test on count.
        if (stream->GetBytes(*object, &count) != 0 || count != length) {
            TbHandleDispose(object);
            return stream->GetError() != 0 ? stream->GetError() : int32_t(kFileDamaged);
        }
    }
    // Nothing can fail from here on, so the old formula is released and the locals are stored
    // together.
    if (fObject)
        TbHandleDispose(fObject);
    fObject = object;
    fTable = table;
    fField = field;
    fDateFormat = date;
    fTimeFormat = time;
    fFormat.FromString(format);
    // The stream's byte order applies to numbers, while the formula was read as raw bytes. The
    // engine therefore has to convert its contents, before UpdateText asks for its text.
    if (swapped && fObject) {
        PluginParamBlock b;
        b.SetHandle(kPbHandle, fObject);
        CallEngine(-kSelConvertFormula, b);
    }
    UpdateText();
    return 0;
}

// The stream builds its data in h, so h may already be allocated when opening, writing or closing
// fails; each failure path disposes it. On success the caller owns the handle.
Handle VEngineObject::SaveToHandle()
{
    Handle h = nullptr;
    VHandleStream stream(&h);
    if (stream.OpenWriting() != 0) {
        if (h)
            TbHandleDispose(h);
        return nullptr;
    }
    const int32_t written = WriteToStream(&stream, 0);
    const int16_t closed = stream.CloseWriting(true);
    if (written != 0 || closed != 0) {
        if (h)
            TbHandleDispose(h);
        return nullptr;
    }
    return h;
}

void VEngineObject::Call83()
{
    PluginParamBlock b;
    b.SetHandle(kPbHandle, fObject);
    CallEngine(-kSelFormula83, b);
}

// Takes real numbers, without the custom mapping the constructor offers. Any formula is dropped,
// since an object is either a field or a formula. fText keeps its old content until UpdateText
// runs.
void VEngineObject::SetField(int16_t table, int16_t field)
{
    if (fObject)
        TbHandleDispose(fObject);
    fObject = nullptr;
    fTable = table;
    fField = field;
}

void VEngineObject::SetFormula(Handle objectHandle)
{
    // Passing the handle already held must not dispose it, or fObject would point at freed memory.
    // Otherwise the old formula goes and ownership of the new one passes to this object.
    if (fObject && fObject != objectHandle)
        TbHandleDispose(fObject);
    fObject = objectHandle;
    fTable = fField = 0;
}

void VEngineObject::GetTableField(int16_t* table, int16_t* field) const
{
    if (table)
        *table = fTable;
    if (field)
        *field = fField;
}

void VEngineObject::UpdateText()
{
    // Clearing first means that a missing engine, a missing formula or a failed call leaves an
    // empty text, not a stale one.
    fText.Clear();
    if (IsField()) {
        if (!gEngine)
            return;
        // The mapping changes its arguments, so it works on copies; the members must keep the real
        // numbers.
        int16_t table = fTable, field = fField;
        gEngine->RealToCustomTableField(&table, &field);
        gEngine->GetFieldReferenceText(fText, table, field, true);
        return;
    }
    if (!fObject)
        return;
    PluginParamBlock b;
    b.SetHandle(kPbHandle, fObject);
    CallEngine(-kSelFormulaText, b);
    // The text handle returns in the slot that carried fObject in. After an error the slot is not
    // read, as it could still hold fObject, which must not be disposed here.
    Handle text = b.GetError() == 0 ? b.GetHandle(kPbHandle) : nullptr;
    if (text && TbHandleIsValid(text)) {
        fText.FromBytes(reinterpret_cast<const uint8_t*>(*text), 0, std::min<int32_t>(TbHandleGetSize(text), 255),
                        kCharSetMac);
        TbHandleDispose(text);
    }
}

// Gives null when there is no value, otherwise the value as shaped by ShapeValue. freeHandles
// matters for formulas alone; the field path ignores it.
VValue* VEngineObject::GetValue(bool freeHandles)
{
    VValue* value = nullptr;
    if (IsField()) {
        if (gEngine)
            value = gEngine->GetFieldValue(fTable, fField, false);
    } else if (fObject) {
        Ptr record = TbPtrNewZeroed(kValueRecordSize);
        if (!record)
            return nullptr;
        PluginParamBlock b;
        b.SetHandle(kPbHandle, fObject);
        b.Set<uint32_t>(kPbArg1, uint32_t(reinterpret_cast<uintptr_t>(record)));
        CallEngine(-kSelFormulaValue, b);
        if (b.GetError() == 0) {
            // The record must be turned into a value before call 410 receives it, and its memory
            // is released last, after both have used it.
            value = VEngine::RecordToValue(reinterpret_cast<uint8_t*>(record), freeHandles, true);
            PluginParamBlock clear;
            clear.Set<uint32_t>(kPbArg1, uint32_t(reinterpret_cast<uintptr_t>(record)));
            CallEngine(-410, clear);
        }
        TbPtrDispose(record);
    }
    return value ? ShapeValue(value) : nullptr;
}

// Takes over the value passed in: it is either returned unchanged or deleted and replaced by a new
// text. Callers must go on with the returned pointer alone.
VValue* VEngineObject::ShapeValue(VValue* value)
{
    if (!value)
        return nullptr;
    const std::string format = MacText(fFormat);
    std::string text;
    switch (value->GetKind()) {
    case kValueBoolean: {
        const bool on = value->GetBoolean();
        if (format.empty()) {
            text = on ? "True" : "False";
        } else {
            // With the format "Yes;No", true gives "Yes" and false gives "No". Without a
            // semicolon, "Paid" shows for true and an empty text for false.
            const size_t semicolon = format.find(';');
            if (semicolon == std::string::npos)
                text = on ? format : std::string();
            else
                text = on ? format.substr(0, semicolon) : format.substr(semicolon + 1);
        }
        break;
    }
    case kValueHour:
        text = TimeText(value->GetHour(), fTimeFormat);
        break;
    case kValueDate: {
        DateRecord date;
        text = DateText(value->GetDate(date), fDateFormat);
        break;
    }
    case kValueString:
        // Text without a format is returned as it is, which avoids the 80-byte cut made by
        // FormatByEngine.
        if (format.empty())
            return value;
        text = FormatByEngine(0, 0, ValueText(*value), format);
        break;
    case kValueWord:
    case kValueLong:
    case kValueReal:
    case kValueMoney:
    case kValueLong8:
        text = format.empty() ? NumberText(*value) : FormatByEngine(1, value->GetReal(), {}, format);
        break;
    default:
        return value;
    }
    // The value can go now because its content has already been rendered into text.
    delete value;
    return NewText(text);
}

void VEngineObject::GetDateFormatName(VString& out) const
{
    out.Clear();
    // Format 0 means none was chosen and leaves the name empty; other numbers pick an entry in
    // string list 73.
    if (fDateFormat != 0 && gEngine && gEngine->GetDesignResFile())
        gEngine->GetDesignResFile()->GetListString(out, kDateFormatList, fDateFormat);
}

void VEngineObject::GetTimeFormatName(VString& out) const
{
    out.Clear();
    if (fTimeFormat != 0 && gEngine && gEngine->GetDesignResFile())
        gEngine->GetDesignResFile()->GetListString(out, kTimeFormatList, fTimeFormat);
}
