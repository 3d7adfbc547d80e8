// Colours, the clipboard and fonts (commands 78 to 85): global commands that need no
// chart document.
#include "plugins/chart/ChartCommands.h"

#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"

#include <cstdlib>
#include <cstring>

namespace {

// The handlers below read their arguments by index from params, write an answer through result
// where they have one, and return 0 or an error code. The colour and font handlers that have a
// result first set it to a no-value or empty answer, so an early return leaves nothing stale
// there. A colour is one number with its first component in the lowest byte, and both palette
// handlers find their entries through the same lookup. The two public conversion functions stand
// apart and only reorder bytes.
constexpr ResType kPaletteType = MakeOSType('p', 'l', 't', 't');
constexpr ResType kPictType = MakeOSType('P', 'I', 'C', 'T');
constexpr int32_t kPaletteHeader = 16;
constexpr int32_t kPaletteEntry = 16;
constexpr int32_t kPictureTrailer = 6;

// The plug-in's palette, else palette 2000 of the resource chain, else palette 0.
Handle Palette()
{
    // The handle is borrowed: the callers here read it and do not dispose of it.
    // ChartIsValidHandle is asked before own is dereferenced, so a stale number in the globals is
    // not followed.
    ChartGlobals* g = TheChartGlobals();
    Handle own = ChartHandleOf(g->palette);
    if (ChartIsValidHandle(own) && own != nullptr && *own != nullptr)
        return own;
    if (Handle h = TbResourceGet(kPaletteType, 2000); h != nullptr && *h != nullptr)
        return h;
    if (Handle h = TbResourceGet(kPaletteType, 0); h != nullptr && *h != nullptr)
        return h;
    return nullptr;
}

// The entries a palette's bytes really hold.
int32_t PaletteCount(Handle palette)
{
    // The stored count is capped by the size of the block: 64 bytes have room for (64 - 16) / 16 =
    // 3 entries, so a stored count of 8 gives 3.
    if (TbHandleGetSize(palette) < kPaletteHeader)
        return 0;
    int16_t n = 0;
    std::memcpy(&n, *palette, 2);
    const int32_t room = (TbHandleGetSize(palette) - kPaletteHeader) / kPaletteEntry;
    return n < 0 ? 0 : (n < room ? n : room);
}

// The index counts from 1 and is not checked here; callers keep it within 1 to PaletteCount. Entry
// 3 starts at byte 16 + 2 x 16 = 48. Only the high byte of each 16-bit component is kept.
void EntryBytes(Handle palette, int32_t index, uint8_t rgb[3])
{
    const uint8_t* e = reinterpret_cast<const uint8_t*>(*palette) + kPaletteHeader + (index - 1) * kPaletteEntry;
    for (int c = 0; c < 3; ++c) {
        uint16_t v = 0;
        std::memcpy(&v, e + 2 * c, 2);
        rgb[c] = uint8_t(v >> 8);
    }
}

// Components of 65535, 32768 and 0 give 255 + 128 x 256 = 33023. The colour is at most 0xFFFFFF,
// so SplitColour can refuse negative numbers.
int16_t MakeColour(ChartDocument&, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    int32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t v = ChartArg32(params, c);
        if (v < 0 || v > 65535)
            return kChartErrBadComponent;
        colour |= (v >> 8) << (8 * c);
    }
    ChartResult32(result, colour);
    return 0;
}

int16_t SplitColour(ChartDocument&, void*, void** params)
{
    const int32_t colour = ChartArg32(params, 0);
    if (colour < 0) {
        for (int c = 1; c <= 3; ++c)
            ChartSetArg32(params, c, kChartNoValue);
        return kChartErrBadColour;
    }
    // Multiplying by 257 repeats the byte in both halves: 255 gives 65535 and 128 gives 32896.
    // MakeColour's shift then finds the same byte again, so a colour survives the round trip.
    for (int c = 0; c < 3; ++c)
        ChartSetArg32(params, c + 1, ((colour >> (8 * c)) & 0xFF) * 257);
    return 0;
}

int16_t PaletteColour(ChartDocument&, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    Handle palette = Palette();
    if (palette == nullptr)
        return kChartErrNoPalette;
    const int16_t index = ChartArg16(params, 0);
    if (index < 1 || index > PaletteCount(palette))
        return kChartErrBadPaletteIndex;
    uint8_t rgb[3];
    EntryBytes(palette, index, rgb);
    ChartResult32(result, rgb[0] | rgb[1] << 8 | rgb[2] << 16);
    return 0;
}

int16_t NearestPaletteColour(ChartDocument&, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    Handle palette = Palette();
    if (palette == nullptr)
        return kChartErrNoPalette;
    const int32_t n = PaletteCount(palette);
    if (n < 1)
        return kChartErrBadColour;
    const int32_t colour = ChartArg32(params, 0);
    const int want[3] = { colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF };
    // The largest possible distance is 3 x 255 = 765, so entry 1 replaces this starting value.
    int32_t best = 1, bestDistance = 1 << 30;
    for (int32_t i = 1; i <= n; ++i) {
        uint8_t rgb[3];
        EntryBytes(palette, i, rgb);
        const int32_t d = std::abs(rgb[0] - want[0]) + std::abs(rgb[1] - want[1]) + std::abs(rgb[2] - want[2]);
        // The strict comparison keeps the lowest index when two entries are equally near.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
        if (d == 0)
            break;
    }
    ChartResult32(result, best);
    return 0;
}

int16_t PictureToClipboard(ChartDocument&, void*, void** params)
{
    // The clipboard is emptied first, so a null picture argument leaves it empty and still returns
    // 0.
    TbScrapClear();
    ChartGlobals* g = TheChartGlobals();
    for (int32_t& d : g->scrapData) {
        ChartDisposeHandle(ChartHandleOf(d));
        d = 0;
    }
    OSErr put = 0;
    if (Handle picture = ChartArgPicture(params, 0); picture != nullptr) {
        const int32_t size = TbHandleGetSize(picture) - kPictureTrailer;
        // The trailer is left out of the size: a 16-byte handle puts 10 bytes, a 15-byte one puts
        // nothing.
        if (size > 9)
            put = TbScrapPut(size, kPictType, *picture);
    }
    TheChartGlobals()->scrapCount = TbScrapInfo();
    return put;
}

int16_t ClipboardPicture(ChartDocument&, void* result, void**)
{
    Handle h = TbHandleNew(0);
    if (h == nullptr) {
        ChartResultPicture(result, nullptr, 0);
        return -108;
    }
    const int32_t length = TbScrapGet(h, kPictType, nullptr);
    int16_t code = 0;
    // The result is made once, so that no picture value is made and then lost.
    if (length <= 0) {
        code = kChartErrNoClipboardPicture;
        ChartResultPicture(result, nullptr, 0);
    } else {
        ChartResultPicture(result, *h, length);
    }
    // The handle goes only after ChartResultPicture has read its bytes.
    TbHandleDispose(h);
    return code;
}

int16_t FontName(ChartDocument&, void* result, void** params)
{
    uint8_t name[256] = {};
    ChartResultString(result, name);
    const int16_t number = ChartArg16(params, 0);
    if (number < 0)
        return kChartErrNoFont;
    TbFontGetName(number, name);
    if (name[0] == 0)
        return kChartErrNoFont;
    ChartResultString(result, name);
    return 0;
}

int16_t FontNumber(ChartDocument&, void* result, void** params)
{
    ChartResult32(result, kChartNoValue);
    uint8_t name[256];
    ChartArgString(params, 0, name);
    if (name[0] == 0)
        return kChartErrNoFont;
    // A lookup that leaves number untouched counts as not found.
    int16_t number = -1;
    TbFontGetNumberByName(name, &number);
    if (number < 0)
        return kChartErrNoFont;
    // Only a font whose own name is exactly the one asked for counts.
    uint8_t own[256] = {};
    TbFontGetName(number, own);
    // The length byte is compared along with the text, so a longer name that merely starts the
    // same does not match.
    if (std::memcmp(own, name, size_t(name[0]) + 1) != 0)
        return kChartErrNoFont;
    ChartResult32(result, number);
    return 0;
}

} // namespace

// Reverses the four bytes: 0x00FF8040 becomes 0x4080FF00.
int32_t ChartColourFromLanguage(int32_t colour)
{
    const uint32_t c = uint32_t(colour);
    return int32_t((c & 0xFF) << 24 | ((c >> 8) & 0xFF) << 16 | ((c >> 16) & 0xFF) << 8 | (c >> 24));
}

// Reversing twice restores the number, so one function serves both directions.
int32_t ChartColourToLanguage(int32_t packed) { return ChartColourFromLanguage(packed); }

void ChartInstallColourCommands()
{
    ChartRegisterGlobalCommand(78, MakeColour);
    ChartRegisterGlobalCommand(79, SplitColour);
    ChartRegisterGlobalCommand(80, PaletteColour);
    ChartRegisterGlobalCommand(81, NearestPaletteColour);
    ChartRegisterGlobalCommand(82, PictureToClipboard);
    ChartRegisterGlobalCommand(83, ClipboardPicture);
    ChartRegisterGlobalCommand(84, FontName);
    ChartRegisterGlobalCommand(85, FontNumber);
}
