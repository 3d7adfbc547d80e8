// The toolbox start and the byte order of the program's resource files.
#include "app/ToolboxStart.h"

#include "host/DialogProvider.h"
#include "host/Folders.h"
#include "storage/ResourceByteOrder.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Layer.h"
#include "toolbox/ResourceFork.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

ToolboxSharedGlobals gToolboxShared;

namespace {

constexpr int32_t kStartBlockVersion = 256;
constexpr int32_t kLayerMemoryBudget = 512000;
constexpr int16_t kCaptionEntry = 2048;
constexpr int16_t kOtherEntry = 2056;

// The program entry may have started the layer already; it starts once.
int16_t StartOurLayer(const ToolboxStartBlock&)
{
    return TbLayerIsRunning() ? int16_t(0) : TbLayerInit(kLayerMemoryBudget);
}
int16_t NoFurtherStep() { return 1; }

ToolboxStartRoutines gRoutines = {StartOurLayer, NoFurtherStep};
std::string gShareFolder;

uint32_t Address32(const void* p)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    // The program is linked without PIE: its variables lie in the low 2 GB.
    return a <= UINT32_MAX ? uint32_t(a) : 0;
}

// Mac Roman text as UTF-8; the start texts are plain ASCII, other bytes show as '?'.
std::string PlainText(const uint8_t* p, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(p[i] < 0x80 ? char(p[i]) : '?');
    return out;
}

// The 'STR ' resources of the program's file, read from its bytes.
class StartTexts {
public:
    StartTexts()
    {
        std::ifstream in(ProgramResourceFilePath(), std::ios::binary);
        if (!in)
            return;
        fBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (ResForkParse(fBytes.data(), fBytes.size(), fMap) != kResForkOk)
            fMap.entries.clear();
    }

    std::string Get(int16_t id) const
    {
        for (const ResForkEntry& e : fMap.entries) {
            if (e.type != "STR "_os || e.id != id || e.dataSize == 0)
                continue;
            const uint8_t* p = fBytes.data() + e.dataOffset;
            const size_t n = std::min<size_t>(p[0], e.dataSize - 1);
            return PlainText(p + 1, n);
        }
        return {};
    }

private:
    std::vector<uint8_t> fBytes;
    ResForkMap fMap;
};

// The types in the layer's order.
constexpr const char* kTypeNames[kProgramResourceTypeCount] = {
    "Micn", "Byte", "TEST", "LANG", "FO7Q", "CC7Q", "ICN*", "CODE", "CUST", "INT4", "TRIC", "TRI2",
    "TRI#", "7QTR", "TR2#", "UPdt", "IN7Q", "COM#", "4Rec", "Cach", "SYNT", "9STK", "COL#", "FON#",
    "THM#", "ISO ", "w2mT", "ExtW", "WEDD", "9BNX", "BBOX", "itl1", "7QTY", "7Q7Q", "nCom", "RCTX",
    "TLIC", "Swap", "Look", "snd ", "xxxx", "\x8B\x58\x96\xBF", "CALC", "CLAC", "Styl", "STyl", "Stl#", "7QK#",
    "HE7Q", "EN7Q", "STIP", "WNDX", "StyS", "TAB#", "SCD#", "FGps", "FGls", "FGpp", "FGlp", "FGdl",
    "FGS#", "FGb#", "FGa#", "FSt#", "cc7q", "vers", "TFLT", "SPC#", "SP2#", "7QTE", "7Qte", "7QEX",
    "7QPX", "9BND", "9BNX", "CFLT", "FLT2", "FLTR", "FLTX", "Oblk", "C_PR", "C_Pm", "C_mn", "@FNT",
    "APRM", "EPRM", "MMBR", "MITM", "xPRM", "WNDD", "PREF", "EMap", "#GRP", "#MOD", "#GMO", "mo7Q",
    "Comm", "cd7Q", "NUM#", "Tmpl", "CHR#", "MSTL", "DPRF", "dLST", "xMAP", "Eti9", "mem!", "offs",
    "tim!", "expl", "Html", "TBar", "TXT#", "W4CA", "W4TA", "uset", "char", "lowr", "uppr", "sort",
    "diac", "uprn", "lwrn", "upra", "lwra", "uwin", "winu", "umac", "macu", "TIPS", "FPUT", "FGET",
    "FMAP", "XPRF", "BLFI", "XCAT", "XCOM", "XKEY", "DOCK", "XDOK", "XBAR", "XMBA", "XMBU", "XKLI",
    "XTXT", "XBUT", "XEDT", "XDRP", "XMNU", "XICO", "XCCH", "XCHK", "XRAD", "XDLN", "XDLC", "XDRE",
    "XTH#", "XTHM", "XPRO", "bprf", "x001", "7QT5", "PRLA", "fnum", "fsiz", "TOOL", "MB7Q", "MM7Q",
    "7QSH", "VE7Q", "euro", "OWN*", "PDM*", "BROM", "RegR", "RegI", "RegS", "RegF", "RegA", "erka",
    "erko", "SCSS", "Stlx", "MeP#", "MEN4", "DOCH", "XTDE", "BLDA", "MEGA", "GRAM", "LPME", "MEPL",
    "PS7Q", "LiHe", "CERT", "PKEY", "KOpt", "WFSH", "PRPG", "ZRNT", "DICS", "SHDT", "KEYS", "DLKy",
    "Xsyn", "XTV#", "FOpt", "XDOM", "TP7Q", "PFPG", "EnCm", "ope#", "FSF#", "TBa2", "BKBK", "BKDP",
    "BKSP", "fnam", "RTX4", "BKBP",
};

ResType TypeOf(const char* s)
{
    return MakeOSType(s[0], s[1], s[2], s[3]);
}

// Conversion cursor over one resource's data: it never touches a byte past the end.
class Swapper {
public:
    Swapper(uint8_t* data, int32_t size, bool toHost) : fData(data), fSize(size < 0 ? 0 : size), fToHost(toHost) { }

    bool Fits(int64_t offset, int64_t width) const { return offset >= 0 && offset + width <= fSize; }
    int32_t Size() const { return fSize; }

    void Word(int64_t offset)
    {
        if (Fits(offset, 2))
            TbSwap16InPlace(fData + offset);
    }
    void Long(int64_t offset)
    {
        if (Fits(offset, 4))
            TbSwap32InPlace(fData + offset);
    }
    void Words(int64_t offset, int64_t count)
    {
        for (int64_t i = 0; i < count; ++i)
            Word(offset + 2 * i);
    }
    void Longs(int64_t offset, int64_t count)
    {
        for (int64_t i = 0; i < count; ++i)
            Long(offset + 4 * i);
    }
    void WordsToEnd(int64_t offset)
    {
        for (int64_t at = offset; Fits(at, 2); at += 2)
            Word(at);
    }
    void LongsToEnd(int64_t offset)
    {
        for (int64_t at = offset; Fits(at, 4); at += 4)
            Long(at);
    }
    // A 16-bit count converted with the data: read on the host's side of the
    // conversion, so both directions walk the same records. -1 when it does not fit.
    int32_t CountWord(int64_t offset)
    {
        if (!Fits(offset, 2))
            return -1;
        if (fToHost)
            Word(offset);
        int16_t v;
        std::memcpy(&v, fData + offset, 2);
        if (!fToHost)
            Word(offset);
        return v;
    }
    int32_t CountLong(int64_t offset)
    {
        if (!Fits(offset, 4))
            return -1;
        if (fToHost)
            Long(offset);
        int32_t v;
        std::memcpy(&v, fData + offset, 4);
        if (!fToHost)
            Long(offset);
        return v;
    }
    // A count that no rule converts: it stays big-endian in both orders.
    int32_t StoredWord(int64_t offset) const { return Fits(offset, 2) ? int16_t(TbReadBE16(fData + offset)) : -1; }
    // The size of a Pascal string at offset, padded to an even length; -1 past the end.
    int64_t EvenPString(int64_t offset) const
    {
        if (!Fits(offset, 1))
            return -1;
        int64_t n = 1 + int64_t(fData[offset]);
        n += n & 1;
        return Fits(offset, n) ? n : -1;
    }
    void Reverse(int64_t offset, int64_t width)
    {
        if (Fits(offset, width))
            std::reverse(fData + offset, fData + offset + width);
    }

private:
    uint8_t* fData;
    int32_t fSize;
    bool fToHost;
};

enum class Rule : uint8_t {
    None,
    AllWords,
    AllLongs,
    Layout,   // a fixed layout, by type
    Walker,   // records with counts, by type
    Storage,  // the design-object storage's conversion by type
};

bool IsOneOf(ResType type, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (TypeOf(n) == type)
            return true;
    return false;
}

const ResType kDoubleByteScript = MakeOSType('\x8B', '\x58', '\x96', '\xBF');

Rule RuleOf(ResType type)
{
    if (type == kDoubleByteScript)
        return Rule::AllWords;
    if (IsOneOf(type, {"Micn", "LANG", "INT4", "IN7Q", "KEYS", "MB7Q", "TRI2", "TR2#", "7QTR", "ZRNT", "expl",
                       "SHDT", "nCom", "WNDD", "WNDX", "x001", "RegA", "7Rec"}))
        return Rule::AllWords;
    if (IsOneOf(type, {"TBa2", "TBar", "mem!", "offs", "tim!", "Cach", "RTX4", "XTV#", "Xsyn", "7Q7Q", "RegR",
                       "RegI", "RegF"}))
        return Rule::AllLongs;
    if (IsOneOf(type, {"TOOL", "MSTL", "vers", "snd ", "CUST", "PREF", "fnum", "fsiz", "9STK", "CHR#", "7QK#",
                       "Eti9", "euro", "Styl", "RegS", "W4CA", "W4TA"}))
        return Rule::Layout;
    if (IsOneOf(type, {"MITM", "MMBR"}))
        return Rule::Walker;
    // A character table is bytes.
    if (type == "char"_os)
        return Rule::None;
    // Converted by template or by a routine of their own in the storage.
    if (IsOneOf(type, {"lowr", "uppr", "sort", "diac", "uset", "uprn", "lwrn", "upra", "lwra", "uwin", "winu",
                       "umac", "macu", "DICS", "C_PR", "C_Pm", "EMap", "EPRM", "EnCm", "APRM", "@FNT", "4Rec",
                       "#GRP", "#MOD", "#GMO", "TIPS", "FMAP", "FPUT", "FGET", "DOCK", "BLFI", "TAB#", "StyS",
                       "CALC", "FGps", "FGls", "FGpp", "FGlp", "FGdl", "FGS#", "FGa#", "FGb#", "EN7Q", "MEN4",
                       "SCD#", "SYNT", "Stl#", "Stlx", "FO7Q", "CC7Q", "cc7q", "TP7Q", "9BND", "9BNX"}))
        return Rule::Storage;
    // The window item types.
    if ((type >> 24) == 'X' && ProgramResourceTypeIndex(type) >= 0)
        return Rule::Storage;
    return Rule::None;
}

void ConvertLayout(ResType type, Swapper& s)
{
    switch (type) {
    case "TOOL"_os:
        s.Word(0);
        s.Longs(2, 6);
        break;
    case "MSTL"_os:
        s.Words(0, 6);
        break;
    case "vers"_os:
        s.Words(0, 3);
        break;
    case "snd "_os:
        s.Words(0, 3);
        s.Long(6);
        s.Words(10, 3);
        s.Long(16);
        s.Words(20, 11);
        break;
    case "CUST"_os:
        s.Words(0, 20);
        s.Longs(40, 2);
        s.WordsToEnd(48);
        break;
    case "PREF"_os:
        s.Words(0, 3);
        break;
    case "fnum"_os:
    case "fsiz"_os:
    case "9STK"_os:
        s.Long(0);
        break;
    case "CHR#"_os:
    case "7QK#"_os:
        s.Word(0);
        break;
    case "Eti9"_os:
        s.Words(0, 8);
        break;
    case "euro"_os:
        // 8-byte values, reversed whole.
        for (int64_t at = 0; s.Fits(at, 8); at += 8)
            s.Reverse(at, 8);
        break;
    case "Styl"_os:
        s.Long(32);
        break;
    case "RegS"_os: {
        // Header and settings words 0 to 35 (each once), two more at 40, then the
        // entries counted at 40.
        s.Longs(0, 9);
        const int32_t count = s.CountLong(40);
        s.Long(44);
        for (int64_t i = 0; i < count; ++i) {
            const int64_t entry = 48 + i * 268;
            if (!s.Fits(entry, 268))
                break;
            s.Longs(entry, 3);
        }
        break;
    }
    case "W4CA"_os:
        s.WordsToEnd(288);
        break;
    case "W4TA"_os: {
        s.Word(354);
        s.Word(308);
        const int32_t count = s.StoredWord(358);
        for (int64_t i = 0; i < count; ++i) {
            const int64_t entry = 392 + i * 42;
            if (!s.Fits(entry, 42))
                break;
            s.Words(entry, 4);
        }
        break;
    }
    default:
        break;
    }
}

void ConvertWalker(ResType type, Swapper& s)
{
    if (type == "MITM"_os) {
        int64_t at = 0;
        for (int k = 0; k < 2; ++k) {
            const int64_t n = s.EvenPString(at);
            if (n < 0)
                return;
            at += n;
        }
        s.Words(at, 2);
        const int32_t count = s.CountWord(at + 4);
        if (count > 0)
            s.Words(at + 6, count);
        return;
    }
    // 'MMBR'
    s.Word(0);
    const int32_t entries = s.CountWord(2);
    int64_t at = 4;
    for (int32_t e = 0; e < entries; ++e) {
        if (!s.Fits(at, 2))
            return;
        s.Word(at);
        const int64_t n = s.EvenPString(at + 2);
        if (n < 0)
            return;
        at += 2 + n;
        const int32_t count = s.CountWord(at);
        if (count < 0)
            return;
        at += 2;
        if (!s.Fits(at, 2 * int64_t(count)))
            return;
        s.Words(at, count);
        at += 2 * int64_t(count);
    }
}

} // namespace

void FillToolboxStartBlock(ToolboxStartBlock& block)
{
    std::memset(&block, 0, sizeof block);
    block.size = kToolboxStartBlockSize;
    block.version = kStartBlockVersion;
    const void* shared[] = {
        &gToolboxShared.currentPort, gToolboxShared.white,       gToolboxShared.black,
        gToolboxShared.gray,         gToolboxShared.lightGray,   gToolboxShared.darkGray,
        gToolboxShared.arrowCursor,  gToolboxShared.screenBits,  &gToolboxShared.randomSeed,
    };
    static_assert(std::size(shared) <= kToolboxStartBlockSlots);
    for (size_t i = 0; i < std::size(shared); ++i)
        block.slots[i] = Address32(shared[i]);
}

ToolboxStartRoutines DefaultToolboxStartRoutines() { return {StartOurLayer, NoFurtherStep}; }

ToolboxStartRoutines SetToolboxStartRoutines(const ToolboxStartRoutines& routines)
{
    ToolboxStartRoutines old = gRoutines;
    gRoutines = routines;
    return old;
}

ToolboxStartMessage ToolboxStartFailureMessage(int16_t layerResult)
{
    ToolboxStartMessage m;
    switch (layerResult) {
    case 1: m.entry = 2049; break;
    case 2: m.entry = 2050; break;
    case 3: m.entry = 2051; break;
    case 100: m.entry = 2052; break;
    case 101: m.entry = 2053; break;
    case 102: m.entry = 2054; break;
    default: m.entry = kOtherEntry; break;
    }
    StartTexts texts;
    m.caption = texts.Get(kCaptionEntry);
    m.text = texts.Get(m.entry);
    return m;
}

int16_t StartToolboxLayer()
{
    static ToolboxStartBlock block;
    FillToolboxStartBlock(block);
    const int16_t result = gRoutines.start(block);
    if (result == 0)
        return gRoutines.nextStep != nullptr ? gRoutines.nextStep() : 1;
    const ToolboxStartMessage m = ToolboxStartFailureMessage(result);
    std::fprintf(stderr, "7q: %s: %s (%d)\n", m.caption.c_str(), m.text.c_str(), int(result));
    AlertRequest alert;
    alert.dialogId = kCaptionEntry;
    alert.text = m.caption + "\n" + m.text;
    alert.buttons = {"OK"};
    // The line above already told it, with the code.
    const bool echo = DialogSetEcho(false);
    HostRunAlert(alert);
    DialogSetEcho(echo);
    return 0;
}

void UseProgramByteOrder(int16_t refNum) { TbResFileSetSwapRoutine(refNum, SwapProgramResource); }

std::string ProgramShareFolder()
{
    if (!gShareFolder.empty())
        return gShareFolder;
    return HostShareFolder();
}

void SetProgramShareFolder(const std::string& folder) { gShareFolder = folder; }

std::string ProgramResourceFilePath() { return ProgramShareFolder() + "/Res7Q.RSR"; }

ResType ProgramResourceTypeAt(int32_t index)
{
    if (index < 0 || index >= kProgramResourceTypeCount)
        return 0;
    return TypeOf(kTypeNames[index]);
}

int32_t ProgramResourceTypeIndex(ResType type)
{
    for (int32_t i = 0; i < kProgramResourceTypeCount; ++i)
        if (TypeOf(kTypeNames[i]) == type)
            return i;
    return -1;
}

uint8_t SwapProgramResourceAt(uint8_t toHost, int32_t typeIndex, int32_t size, void* data)
{
    const ResType type = ProgramResourceTypeAt(typeIndex);
    if (type == 0 || data == nullptr || size <= 0)
        return 0;
    Swapper s(static_cast<uint8_t*>(data), size, toHost != 0);
    switch (RuleOf(type)) {
    case Rule::None:
        return 0;
    case Rule::AllWords:
        s.WordsToEnd(0);
        return 1;
    case Rule::AllLongs:
        s.LongsToEnd(0);
        return 1;
    case Rule::Layout:
        ConvertLayout(type, s);
        return 1;
    case Rule::Walker:
        ConvertWalker(type, s);
        return 1;
    case Rule::Storage:
        if (toHost)
            return ConvertResourceFromFileOrder(true, type, size, data) ? 1 : 0;
        return ConvertResourceToFileOrder(true, type, size, data) ? 1 : 0;
    }
    return 0;
}

uint8_t SwapProgramResource(ResType type, void* data, int32_t size, uint8_t toHost)
{
    // A picture and its mask get the header every picture handle has in memory (size
    // and frame in host order), as the structure's pictures do.
    if (type == "PICT"_os || type == "MASK"_os) {
        if (data == nullptr || size < 10)
            return 0;
        for (int32_t at = 0; at < 10; at += 2)
            TbSwap16InPlace(static_cast<uint8_t*>(data) + at);
        return 1;
    }
    return SwapProgramResourceAt(toHost, ProgramResourceTypeIndex(type), size, data);
}
