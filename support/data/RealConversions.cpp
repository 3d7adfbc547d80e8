// Real conversions: the element loops over handles, rows and query lines around the
// one 80-bit converter of the host layer.
#include "support/data/RealConversions.h"

#include "framework/services/CacheServices.h"
#include "support/services/EntryServices.h"
#include "host/Extended80.h"
#include "support/services/RuntimeServices.h"
#include "support/memory/ScopedHandleLock.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kDoubleSize = 8;
constexpr int32_t kExtendedSize = int32_t(kExtended80Size);

// A null handle counts as empty, which spares the callers a test of their own.
int32_t SizeOf(Handle h)
{
    return h != nullptr ? TbHandleGetSize(h) : 0;
}

// A new handle of `count` elements of `toSize` bytes converted from `from`'s elements.
OSErr ConvertHandle(Handle* handle, int32_t fromSize, int32_t toSize)
{
    if (handle == nullptr || *handle == nullptr)
        return noErr;
    Handle source = *handle;
    // Integer division drops a partial element: 25 bytes of extendeds make 2 elements.
    int32_t count = SizeOf(source) / fromSize;
    // Going from 8 to 10 bytes an element, the result can pass the 32-bit range although the
    // source fits it.
    int64_t bytes = int64_t(count) * toSize;
    if (bytes > INT32_MAX)
        return memFullErr;
    Handle converted = TbHandleNew(int32_t(bytes));
    // Read straight after the allocation, before another memory call can replace it.
    OSErr error = TbMemErrorGet();
    if (converted == nullptr || error != noErr) {
        if (converted != nullptr)
            TbHandleDispose(converted);
        return error != noErr ? error : OSErr(memFullErr);
    }
    for (int32_t i = 0; i < count; ++i) {
        if (fromSize == kExtendedSize)
            ExtendedToDouble(*source + int64_t(i) * fromSize, *converted + int64_t(i) * toSize);
        else {
            double value;
            // Copied out rather than read through a double pointer, since nothing here guarantees
            // the alignment of the element.
            std::memcpy(&value, *source + int64_t(i) * fromSize, sizeof value);
            DoubleToExtended(value, *converted + int64_t(i) * toSize);
        }
    }
    *handle = converted;
    return noErr;
}

// A copy of one cell: changes reach the handle only through WriteCell. The row's handle is kept in
// the cell as a 32-bit value, hence the conversions in both accessors.
struct ArrayCell {
    uint8_t bytes[kArrayCellSize];

    Handle Elements() const
    {
        uint32_t v;
        std::memcpy(&v, bytes + kCellDataHandle, 4);
        return TbHandleFrom32(v);
    }
    void SetElements(Handle h)
    {
        uint32_t v = TbHandleTo32(h);
        std::memcpy(bytes + kCellDataHandle, &v, 4);
    }
    // The index of the last element, not the count: 2 for a row of three, -1 for an empty one.
    void SetLastIndex(int32_t last) { std::memcpy(bytes + kCellSize, &last, 4); }
};

ArrayCell ReadCell(Handle cells, int32_t i)
{
    ArrayCell cell;
    std::memcpy(cell.bytes, *cells + int64_t(i) * kArrayCellSize, kArrayCellSize);
    return cell;
}

void WriteCell(Handle cells, int32_t i, const ArrayCell& cell)
{
    std::memcpy(*cells + int64_t(i) * kArrayCellSize, cell.bytes, kArrayCellSize);
}

int16_t ReadInt16(const char* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The numbers must be in host order when this runs. A table of 0 is replaced by the default for
// the test only; the line itself is not changed. A negative field passes without a look-up, but
// its table must still exist; field 0 fails.
bool QueryLineValid(const char* line, int16_t defaultTable)
{
    int16_t field = ReadInt16(line + kQueryLineField);
    int16_t table = ReadInt16(line + kQueryLineTable);
    if (table == 0)
        table = defaultTable;
    if (table < 1 || table > gCacheServices.TableCount())
        return false;
    return field < 0 || (field >= 1 && field <= gCacheServices.FieldCount(table));
}

// The number of whole lines of the handle, at most `count`.
int32_t LinesHeld(Handle lines, int32_t count)
{
    if (lines == nullptr || count <= 0)
        return 0;
    int32_t held = SizeOf(lines) / kQueryLineSize;
    return count < held ? count : held;
}

// Works in place. Towards a double, the first eight bytes are replaced and the last two of the
// extended stay behind as leftovers; on the way back all ten are written again.
void ConvertLineValue(char* value, bool toDouble)
{
    if (toDouble) {
        ExtendedToDouble(value, value);
    } else {
        // Taken out first, because the ten bytes written below cover the eight being read.
        double real;
        std::memcpy(&real, value, sizeof real);
        DoubleToExtended(real, value);
    }
}

} // namespace

void ExtendedToDouble(const void* extended, void* target)
{
    // The result is complete in a local before the target is written, which is what allows source
    // and target to be the same memory.
    double value = HostExtended80ToDouble(extended, Extended80Order::BigEndian);
    std::memcpy(target, &value, sizeof value);
}

void DoubleToExtended(double value, void* target)
{
    HostDoubleToExtended80(value, target, Extended80Order::BigEndian);
}

OSErr ExtendedHandleToDoubles(Handle* handle)
{
    return ConvertHandle(handle, kExtendedSize, kDoubleSize);
}

OSErr DoublesToExtendedHandle(Handle* handle)
{
    return ConvertHandle(handle, kDoubleSize, kExtendedSize);
}

OSErr ConvertExtendedsInto(Handle extendeds, Handle doubles)
{
    if (doubles == nullptr)
        return noErr;
    int32_t count = SizeOf(extendeds) / kExtendedSize;
    // Resized unless the target holds exactly that many whole doubles. For a 30-byte source, a
    // target of 24 bytes is kept, while one of 26 bytes also counts 3 elements but has a remainder
    // and is cut to 24.
    if (SizeOf(doubles) / kDoubleSize != count || SizeOf(doubles) % kDoubleSize != 0) {
        TbHandleSetSize(doubles, count * kDoubleSize);
        OSErr error = TbMemErrorGet();
        if (error != noErr)
            return error;
    }
    // Locked only after the resize, which may have to move the target's block.
    ScopedHandleLock lockSource(extendeds);
    ScopedHandleLock lockTarget(doubles);
    for (int32_t i = 0; i < count; ++i)
        ExtendedToDouble(*extendeds + int64_t(i) * kExtendedSize, *doubles + int64_t(i) * kDoubleSize);
    return noErr;
}

OSErr ConvertExtendedRows(Handle source, Handle target)
{
    // A source shorter than one cell holds no rows: nothing is touched.
    if (source == nullptr || target == nullptr || source == target || SizeOf(source) < kArrayCellSize)
        return noErr;
    // Both counts are taken before the target is resized; targetCells later separates the cells
    // that were there from the new ones.
    int32_t sourceCells = SizeOf(source) / kArrayCellSize;
    int32_t targetCells = SizeOf(target) / kArrayCellSize;
    // The row handles of surplus cells must go before the target shrinks, since the cells cut off
    // hold the references to them.
    for (int32_t i = sourceCells; i < targetCells; ++i) {
        ArrayCell cell = ReadCell(target, i);
        if (cell.Elements() != nullptr)
            TbHandleDispose(cell.Elements());
    }
    // A failure here does not end the method: the loop still runs, converting nothing, so that the
    // source's rows are disposed.
    TbHandleSetSize(target, SizeOf(source));
    OSErr error = TbMemErrorGet();
    {
        ScopedHandleLock lockSource(source);
        ScopedHandleLock lockTarget(target);
        for (int32_t i = 0; i < sourceCells; ++i) {
            ArrayCell from = ReadCell(source, i);
            if (error == noErr) {
                // A cell already in the target keeps its own row handle, which is resized and
                // refilled. A new cell starts as a copy of the source cell and so needs a fresh
                // handle, or it would share one that is disposed below.
                ArrayCell to = i < targetCells ? ReadCell(target, i) : from;
                if (i >= targetCells) {
                    Handle row = TbHandleNew(0);
                    error = TbMemErrorGet();
                    to.SetElements(error == noErr ? row : nullptr);
                }
                if (error == noErr && to.Elements() != nullptr) {
                    error = ConvertExtendedsInto(from.Elements(), to.Elements());
                    // Taken from the row's actual size, so it also fits when the conversion
                    // failed: 24 bytes give 2, an empty row gives -1.
                    to.SetLastIndex(SizeOf(to.Elements()) / kDoubleSize - 1);
                }
                WriteCell(target, i, to);
            }
            // Done whether or not the row was converted: past the first test, the source is used
            // up even when an error is returned.
            if (from.Elements() != nullptr)
                TbHandleDispose(from.Elements());
        }
    }
    TbHandleDispose(source);
    return error;
}

OSErr ConvertDoubleRows(Handle* rows)
{
    if (rows == nullptr || *rows == nullptr)
        return noErr;
    Handle source = *rows;
    int32_t size = SizeOf(source);
    int32_t cells = size / kArrayCellSize;
    // Only the kind byte of the first cell is looked at; the later cells are taken to be of the
    // same kind.
    if (cells < 1 || uint8_t((*source)[0]) != kCellRealArray)
        return noErr;
    // Zeroed, so that cells not reached after a failure hold no stray row handles.
    Handle converted = TbHandleNewZeroed(size);
    OSErr error = TbMemErrorGet();
    if (converted == nullptr || error != noErr)
        return error != noErr ? error : OSErr(memFullErr);
    int32_t made = 0;
    for (int32_t i = 0; i < cells; ++i) {
        ArrayCell cell = ReadCell(source, i);
        Handle row = cell.Elements();
        // Only the local variable receives the new handle; the source cell still refers to its row
        // of doubles.
        error = DoublesToExtendedHandle(&row);
        if (error != noErr) {
            // After a failure the variable still holds the source's own row, which must not get
            // into the new handle.
            cell.SetElements(nullptr);
            WriteCell(converted, i, cell);
            break;
        }
        // A row left alone (none) is no new handle of ours.
        cell.SetElements(row != cell.Elements() ? row : nullptr);
        WriteCell(converted, i, cell);
        ++made;
    }
    if (error != noErr) {
        // Only the first `made` cells can hold handles created here. Disposing them leaves the
        // source and its rows untouched.
        for (int32_t i = 0; i < made; ++i) {
            Handle row = ReadCell(converted, i).Elements();
            if (row != nullptr)
                TbHandleDispose(row);
        }
        TbHandleDispose(converted);
        return error;
    }
    *rows = converted;
    // The old handle and its rows of doubles still exist; releasing them is up to the caller, who
    // needs to have kept the old value.
    return noErr;
}

void ConvertQueryLineReals(Handle lines, int32_t count, int16_t defaultTable, int16_t direction)
{
    int32_t held = LinesHeld(lines, count);
    ScopedHandleLock lock(lines);
    for (int32_t i = 0; i < held; ++i) {
        char* line = *lines + int64_t(i) * kQueryLineSize;
        // Nothing in the line records which form its value has. Converting the same lines twice in
        // one direction would misread the reals.
        if (QueryLineValid(line, defaultTable) && uint8_t(line[kQueryLineKind]) == 1)
            ConvertLineValue(line + kQueryLineValue, direction == kQueryRealsToDouble);
    }
}

void SwapQueryLines(Handle lines, int32_t count, int16_t defaultTable, bool loading)
{
    int32_t held = LinesHeld(lines, count);
    ScopedHandleLock lock(lines);
    for (int32_t i = 0; i < held; ++i) {
        char* line = *lines + int64_t(i) * kQueryLineSize;
        if (loading) {
            TbSwap16InPlace(line + kQueryLineField);
            TbSwap16InPlace(line + kQueryLineTable);
        }
        // A line that fails the test still has its field and table numbers swapped, but its value
        // stays as it is. Saving tests the same host-order numbers as loading did, so both
        // directions treat the same lines.
        if (QueryLineValid(line, defaultTable)) {
            char* value = line + kQueryLineValue;
            switch (uint8_t(line[kQueryLineKind])) {
            case 1:
                // No separate swap is needed: the extended form is big-endian on either side of
                // the conversion.
                ConvertLineValue(value, loading);
                break;
            case 4:
                TbSwap16Array(value, 6);
                break;
            case 6:
            case 8:
                TbSwap16InPlace(value);
                break;
            case 9:
            case 11:
                TbSwap32InPlace(value);
                break;
            // The eight bytes go through a local because the value need not be aligned for a
            // 64-bit access.
            case 25: {
                uint64_t v;
                std::memcpy(&v, value, 8);
                v = TbByteSwap64(v);
                std::memcpy(value, &v, 8);
                break;
            }
            // Values of the remaining kinds keep their bytes in both directions.
            default:
                break;
            }
        }
        if (!loading) {
            TbSwap16InPlace(line + kQueryLineField);
            TbSwap16InPlace(line + kQueryLineTable);
        }
    }
}

double UnsignedToReal(uint32_t value)
{
    // Exact for the whole range, since a double has 53 significant bits: 4294967295 stays positive
    // and unrounded.
    return double(value);
}

double RealLn(const double* value)
{
    // No range test is made: zero gives minus infinity and a negative number NaN.
    return std::log(*value);
}

double RealExp(const double* value)
{
    // Results too large for a double become infinity, from an argument of about 709.8 on.
    return std::exp(*value);
}

double RealCos(const double* value)
{
    // The angle is in radians, as in the sine and tangent below.
    return std::cos(*value);
}

double RealSin(const double* value)
{
    return std::sin(*value);
}

double RealTan(const double* value)
{
    return std::tan(*value);
}

double RealArcTan(const double* value)
{
    // The result lies between -π/2 and π/2.
    return std::atan(*value);
}

double RealPower(const double* base, const double* exponent)
{
    return TbRealPower(*base, *exponent);
}

void SetRealRounding(int16_t direction)
{
    TbRealSetRounding(direction);
}

void RealToDecimalText(const TbDecimalFormat& format, const double* value, StringPtr out)
{
    TbRealToDecimalText(format, *value, out);
}
