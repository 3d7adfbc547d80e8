#include "language/code/CodeHelpers.h"

#include "language/code/CodeDescriptors.h"
#include "language/services/PrintServices.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>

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

void AbortPrintingUnlessBusy()
{
    PrintServices& s = ThePrintServices();
    if (!s.PrintingBusy())
        s.AbortPrintJob();
}
