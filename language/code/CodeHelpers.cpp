#include "language/code/CodeHelpers.h"

#include "language/runtime/TokenisedCode.h"
#include "language/services/PrintServices.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kScreenEntrySize = 68;
constexpr int32_t kScreenTolerance = 5;

void SetText(StringPtr out, const std::string& s, int32_t maximum = 255)
{
    const size_t n = std::min<size_t>(s.size(), size_t(std::clamp<int32_t>(maximum, 0, 255)));
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s.data(), n);
}

std::string Item(int16_t list, int16_t item)
{
    uint8_t p[256];
    TbStringListGetItem(p, list, item);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

} // namespace

Handle PackMethodLines(Handle lines, int16_t count, bool dispose)
{
    const int32_t n = std::max<int32_t>(count < 0 ? -int32_t(count) : count, 0);
    std::vector<uint8_t> bytes(kPackedHeaderSize);
    std::memcpy(bytes.data(), kPackedHeader, 8);
    const int16_t negated = int16_t(-n);
    std::memcpy(bytes.data() + 8, &negated, 2);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t slot = 0;
        if (lines && *lines && (i + 1) * 4 <= TbHandleGetSize(lines))
            std::memcpy(&slot, *lines + i * 4, 4);
        Handle line = TbHandleFrom32(slot);
        const int32_t have = line && *line ? TbHandleGetSize(line) : 0;
        int16_t length = 0;
        if (have >= kLineHeaderSize)
            std::memcpy(&length, *line + kLineLengthOffset, 2);
        const int16_t size = int16_t(std::clamp<int32_t>(length, 0, 32767 - 18) + 18);
        const size_t at = bytes.size();
        bytes.resize(at + 2 + size_t(size), 0);
        std::memcpy(bytes.data() + at, &size, 2);
        if (have > 0)
            std::memcpy(bytes.data() + at + 2, *line, size_t(std::min<int32_t>(have, size)));
    }
    Handle packed = TbHandleNew(int32_t(bytes.size()));
    if (packed == nullptr)
        return nullptr;
    std::memcpy(*packed, bytes.data(), bytes.size());
    if (dispose) {
        for (int32_t i = 0; lines && *lines && i < n && (i + 1) * 4 <= TbHandleGetSize(lines); ++i) {
            uint32_t slot;
            std::memcpy(&slot, *lines + i * 4, 4);
            if (Handle line = TbHandleFrom32(slot))
                TbHandleDispose(line);
        }
        if (lines)
            TbHandleDispose(lines);
    }
    return packed;
}

int32_t ParseNumber(ConstStringPtr text)
{
    const uint8_t* p = text + 1;
    const uint8_t* end = p + text[0];
    uint32_t value = 0;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2; p < end; ++p) {
            int digit;
            if (*p >= '0' && *p <= '9')
                digit = *p - '0';
            else if (*p >= 'a' && *p <= 'f')
                digit = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F')
                digit = *p - 'A' + 10;
            else
                break;
            value = value * 16 + uint32_t(digit);
        }
        return int32_t(value);
    }
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + uint32_t(*p - '0');
    return int32_t(negative ? 0u - value : value);
}

void SizeToText(int32_t bytes, StringPtr out)
{
    const bool units = bytes >= kSizeInUnitsFrom;
    const std::string number = std::to_string(units ? bytes / 1024 : bytes);
    std::string format = Item(kListCodeNames, units ? kItemSizeInUnits : kItemSizeInBytes);
    if (format.empty())
        format = "^0";
    const size_t mark = format.find("^0");
    if (mark != std::string::npos)
        format.replace(mark, 2, number);
    SetText(out, format);
}

void FindScreenName(int16_t first, int16_t second, StringPtr out, int16_t maximum)
{
    Handle list = TbResourceGet("SCD#"_os, kScreenSizesResource);
    if (list && *list && TbHandleGetSize(list) >= 2) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*list);
        const int32_t size = TbHandleGetSize(list);
        const int32_t count = int16_t(TbReadBE16(p));
        for (int32_t i = 0; i < count && 2 + (i + 1) * kScreenEntrySize <= size; ++i) {
            const uint8_t* e = p + 2 + i * kScreenEntrySize;
            const int32_t atSecond = int16_t(TbReadBE16(e + 64));
            const int32_t atFirst = int16_t(TbReadBE16(e + 66));
            if (std::abs(atFirst - first) <= kScreenTolerance && std::abs(atSecond - second) <= kScreenTolerance) {
                SetText(out, std::string(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 63)),
                        maximum);
                return;
            }
        }
    }
    SetText(out, Item(kListCodeNames, kItemOtherScreen), maximum);
}

void LockHandleSaveState(HandleLockGuard* guard, Handle h)
{
    guard->handle = h;
    if (h) {
        guard->state = TbHandleGetState(h);
        TbHandleLock(h);
    }
}

void RestoreHandleState(HandleLockGuard* guard)
{
    if (guard->handle)
        TbHandleSetState(guard->handle, guard->state);
}

bool TestBitLsb(const uint8_t* buffer, int32_t n) { return (buffer[n / 8] & (1u << (n % 8))) != 0; }
void SetBitLsb(uint8_t* buffer, int32_t n) { buffer[n / 8] = uint8_t(buffer[n / 8] | (1u << (n % 8))); }
void ClearBitLsb(uint8_t* buffer, int32_t n) { buffer[n / 8] = uint8_t(buffer[n / 8] & ~(1u << (n % 8))); }

void AbortPrintingUnlessBusy()
{
    PrintServices& s = ThePrintServices();
    if (!s.PrintingBusy())
        s.AbortPrintJob();
}
