/*
 * Answers numbered requests about a compiled module's data: a caller fills the shared request
 * registers, calls one entry function and reads the answer back from the same registers. Behind it
 * stands at most one loaded module, made by a factory that checks the header and the variable
 * layouts before it writes any variable. The module owns one block for interprocess values and a
 * separate block for each process area, and hands out raw addresses into them. The current area is
 * taken from the runtime call registers, so process variables can be found only after an area was
 * made.
 */
#include "language/runtime/CompiledCode.h"

#include "app/ExternalsTable.h"
#include "engine/database/DatabaseOpen.h"
#include "language/runtime/RuntimeErrors.h"
#include "storage/PseudoResources.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

// Arguments and answers share this one set, so an answer must be read before the next request is
// made.
CompiledRequestRegisters gCompiledRequest;
CompiledEntryProc CompiledCodeEntry = nullptr;

namespace {

constexpr double kDefaultPrecision = 1e-6;
// Counted from the header copy. The double fills offsets -12 to -5, which is why Make refuses a
// header copy that starts below 12.
constexpr int32_t kPrecisionOffset = -12;
constexpr int32_t kMethodNameSize = 44;

std::unique_ptr<CompiledModule>& Loaded()
{
    static std::unique_ptr<CompiledModule> module;
    return module;
}

uint8_t* CurrentArea() { return static_cast<uint8_t*>(gRuntimeCallRegisters.compiledVariables); }

} // namespace

CompiledModule* LoadedCompiledModule() { return Loaded().get(); }

// Takes ownership. The assignment destroys the previous module together with its areas, so
// addresses taken from it are dead afterwards. A null module simply unloads. The current area
// register is left alone here.
void SetLoadedCompiledModule(std::unique_ptr<CompiledModule> module)
{
    Loaded() = std::move(module);
    gCompiledRequest.moduleBase = Loaded() ? Loaded()->Base() : nullptr;
}

// For "AB" the steps are (0 + 65) x 4 = 260, then (260 + 66) x 4 = 1304. Each step shifts the sum
// two bits up and overflow is dropped, so only the last fifteen characters affect the result. An
// empty name gives 0.
uint32_t CompiledNameHash(ConstStringPtr name)
{
    uint32_t h = 0;
    for (int i = 1; i <= name[0]; ++i)
        h = (h + name[i]) * 4u;
    return h;
}

// A head alone (32 bytes) is a valid empty layout, and 112 bytes hold two entries (32 + 2 x 40).
// When a bad entry is met, the entries before it stay in out, so the list means nothing unless the
// result is true.
bool ParseVariableLayout(const uint8_t* bytes, int32_t size, std::vector<CompiledVariableEntry>* out)
{
    out->clear();
    if (bytes == nullptr || size < kVartHeadSize || (size - kVartHeadSize) % kVartEntrySize != 0)
        return false;
    for (int32_t at = kVartHeadSize; at < size; at += kVartEntrySize) {
        const uint8_t* e = bytes + at;
        // The length byte and the characters share 32 bytes. A length above 31 would take the
        // offset field for part of the name.
        if (e[0] > 31)
            return false;
        CompiledVariableEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(e + 1), e[0]);
        entry.offset = int32_t(TbReadBE32(e + 32));
        entry.type = e[36] & 0x7F;
        entry.counted = e[37] != 0;
        entry.number = TbReadBE16(e + 38);
        // The lookup is a binary search, so a descending pair makes the layout unusable. Equal
        // neighbours pass. std::string compares characters as unsigned bytes both here and in the
        // search, so the two agree on bytes above 127.
        if (!out->empty() && out->back().name > entry.name)
            return false;
        out->push_back(std::move(entry));
    }
    return true;
}

// Narrows the half-open range from low to high until it is empty. The pointer points into the
// layout and lasts only while that vector is unchanged. Among equal names, the one the halving
// meets first is returned.
const CompiledVariableEntry* FindCompiledVariable(const std::vector<CompiledVariableEntry>& layout,
                                                  ConstStringPtr name)
{
    const std::string key(reinterpret_cast<const char*>(name + 1), name[0]);
    size_t low = 0, high = layout.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const int c = layout[mid].name.compare(key);
        if (c == 0)
            return &layout[mid];
        if (c < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

// --- The module's data ----------------------------------------------------------------

struct CompiledModule::Area {
    std::vector<uint8_t> block;
    // The base may lie past the start of the block, so a variable's offset from it can be
    // negative.
    int32_t baseOffset = 0;
    uint8_t* Base() { return block.data() + baseOffset; }
};

// Checks the sizes first, then the layouts, then each variable's offset against the block it
// belongs to. The interprocess layout is required, as an empty one fails to parse. An empty
// process layout is accepted and gives a module that makes no process areas.
std::unique_ptr<CompiledModule> CompiledModule::Make(const std::vector<uint8_t>& header,
                                                     const std::vector<uint8_t>& interprocessLayout,
                                                     const std::vector<uint8_t>& processLayout,
                                                     std::string* error)
{
    auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return std::unique_ptr<CompiledModule>();
    };
    if (header.size() < size_t(kMxHeaderSize))
        return fail("the module header is short");
    auto word = [&header](int32_t at) { return TbReadLE32(header.data() + at); };
    // Summed in 64 bits, so two large counts cannot wrap round to a small total.
    const uint64_t entries = uint64_t(word(kMxRuntimeEntryCount)) + word(kMxMethodCount);
    const uint64_t data = word(kMxInterprocessSize);
    const uint64_t copy = word(kMxHeaderCopyOffset);
    // The header copy, the precision slot before it and the entry table after it all
    // lie inside the block.
    const uint64_t size = data + 8 * entries;
    // With 200 data bytes and 3 entries the block has 224 bytes, and the header copy may start at
    // 136 at most: 136 + 64 + 24 = 224. The limits also keep the later cast of copy to int32_t in
    // range.
    if (entries > 0x10000 || data > (1u << 26) || copy < 12 || copy + kMxHeaderSize + 8 * entries > size)
        return fail("the module header does not fit its block");
    std::unique_ptr<CompiledModule> m(new CompiledModule);
    if (!ParseVariableLayout(interprocessLayout.data(), int32_t(interprocessLayout.size()), &m->fInterprocess))
        return fail("the interprocess variable layout is damaged");
    if (!processLayout.empty()
        && !ParseVariableLayout(processLayout.data(), int32_t(processLayout.size()), &m->fProcess))
        return fail("the process variable layout is damaged");
    m->fBlock.assign(size_t(size), 0);
    // Must be set before Base() is first used, since Base() adds it to the start of the block.
    m->fHeaderCopy = int32_t(copy);
    std::memcpy(m->Base(), header.data(), kMxHeaderSize);
    // Clears two words of the copy, the entry table at 44 and the first counter at 48. The other
    // words keep the values of the given header.
    std::memset(m->Base() + kMxEntryTable, 0, 8);
    // A value needs its type bytes and, when counted, its counter word before it.
    auto fits = [](int64_t at, bool counted, int64_t blockSize) {
        // Worked in 64 bits because offsets are signed. A counted variable at position 3 fails (3
        // - 4 is below 0), while one at 4 passes.
        return at - (counted ? 4 : 0) >= 0 && at + 4 <= blockSize;
    };
    for (const CompiledVariableEntry& e : m->fInterprocess)
        if (!fits(int64_t(copy) + e.offset, e.counted, int64_t(size)))
            return fail("an interprocess variable lies outside the module");
    const uint32_t processSize = word(kMxProcessBlockSize);
    const uint32_t processBase = word(kMxProcessBaseOffset);
    m->fHasProcessLayout = !processLayout.empty();
    // The abort flag at 32 is the last field of an area, so 33 bytes must fit after the base: a
    // base offset of 40 needs a block of at least 73 bytes.
    if (m->fHasProcessLayout && (processSize > (1u << 26) || uint64_t(processBase) + kAreaAbort + 1 > processSize))
        return fail("the process variable block is too small");
    for (const CompiledVariableEntry& e : m->fProcess)
        if (!fits(int64_t(processBase) + e.offset, e.counted, processSize))
            return fail("a process variable lies outside its block");
    m->SetPrecision(kDefaultPrecision);
    // Comes after the offset checks because it writes at the offsets without any check of its own.
    m->InitialiseVariables(m->Base(), m->fInterprocess, true);
    return m;
}

CompiledModule::~CompiledModule()
{
    for (auto& a : fAreas)
        ReleaseVariables(a->Base(), fProcess);
    ReleaseVariables(Base(), fInterprocess);
}

uint32_t CompiledModule::HeaderWord(int32_t offset) const { return TbReadLE32(Base() + offset); }

double CompiledModule::Precision() const
{
    double p;
    // Copied as bytes, since the slot need not be aligned for a double.
    std::memcpy(&p, Base() + kPrecisionOffset, 8);
    return p;
}

void CompiledModule::SetPrecision(double precision) { std::memcpy(Base() + kPrecisionOffset, &precision, 8); }

// Writes the starting bytes of each variable: the type in byte 0 and a state in byte 1. The block
// must be zero-filled beforehand, because the remaining bytes are not written here.
void CompiledModule::InitialiseVariables(uint8_t* base, const std::vector<CompiledVariableEntry>& layout,
                                         bool interprocess)
{
    for (const CompiledVariableEntry& e : layout) {
        uint8_t* v = base + e.offset;
        v[0] = e.type;
        // Types 13 to 22 are stored as type 5 with the real type in byte 2. Type 15 with number 7
        // becomes 5 in byte 0, 15 in byte 2 and 7 in the two bytes from 4.
        if (e.type >= 13 && e.type <= 22) {
            v[0] = 5;
            v[2] = e.type;
            std::memcpy(v + 4, &e.number, 2);
        } else if (e.type == 24) {
            std::memcpy(v + 2, &e.number, 2);
        }
        if (!e.counted) {
            v[1] = 3;
        } else {
            // The state is 3 for an uncounted variable, 1 for a counted interprocess one and 0 for
            // a counted process one.
            v[1] = interprocess ? 1 : 0;
            uint32_t counter;
            std::memcpy(&counter, v - 4, 4);
            // A counter that starts at zero becomes 1. Two counted entries at the same offset
            // would bring it to 2.
            ++counter;
            std::memcpy(v - 4, &counter, 4);
        }
    }
}

void CompiledModule::ReleaseVariables(uint8_t* base, const std::vector<CompiledVariableEntry>& layout)
{
    // Values are laid out by this module only: nothing native ever filled their handles,
    // so releasing is clearing them.
    for (const CompiledVariableEntry& e : layout)
        std::memset(base + e.offset, 0, 2);
}

// The module keeps ownership and the caller gets the base, not the start of the block. Earlier
// bases stay valid when fAreas grows, since the list holds pointers and the blocks themselves do
// not move.
uint8_t* CompiledModule::NewProcessArea()
{
    const uint32_t size = HeaderWord(kMxProcessBlockSize);
    // Make checks the process sizes only when there is a layout, so without one they must not be
    // used.
    if (!fHasProcessLayout)
        return nullptr;
    auto area = std::make_unique<Area>();
    area->block.assign(size, 0);
    area->baseOffset = int32_t(HeaderWord(kMxProcessBaseOffset));
    uint8_t* base = area->Base();
    const uintptr_t self = reinterpret_cast<uintptr_t>(area->block.data());
    // The area's own handle is the address of its block's start, which differs from the base
    // whenever the base offset is not 0.
    std::memcpy(base + kAreaHandle, &self, sizeof self);
    base[kAreaAbort] = 0;
    const int32_t reserve = kInitialStackReserve;
    std::memcpy(base + kAreaStackReserve, &reserve, 4);
    InitialiseVariables(base, fProcess, false);
    fAreas.push_back(std::move(area));
    return base;
}

// Compares addresses without reading through the given pointer, so null or a base that belongs to
// no live area yields null.
CompiledModule::Area* CompiledModule::AreaOf(const uint8_t* base) const
{
    for (const auto& a : fAreas)
        if (a->block.data() + a->baseOffset == base)
            return a.get();
    return nullptr;
}

// A base that is not in the list is ignored. Erasing the entry frees the block, so the caller must
// drop its own copy of the address.
void CompiledModule::DisposeProcessArea(uint8_t* base)
{
    for (auto it = fAreas.begin(); it != fAreas.end(); ++it)
        if ((*it)->Base() == base) {
            ReleaseVariables(base, fProcess);
            fAreas.erase(it);
            return;
        }
}

void* CompiledModule::ProcessVariable(uint8_t* area, ConstStringPtr name) const
{
    const CompiledVariableEntry* e = AreaOf(area) ? FindCompiledVariable(fProcess, name) : nullptr;
    return e ? area + e->offset : nullptr;
}

void* CompiledModule::InterprocessVariable(ConstStringPtr name) const
{
    const CompiledVariableEntry* e = FindCompiledVariable(fInterprocess, name);
    return e ? Base() + e->offset : nullptr;
}

// Only the given area and the module block are searched, not the other areas. The address must be
// the exact start of a value: one that points into the middle of a value finds nothing.
const CompiledVariableEntry* CompiledModule::VariableAt(uint8_t* area, const void* address) const
{
    const uint8_t* p = static_cast<const uint8_t*>(address);
    auto find = [p](const uint8_t* first, size_t size, const uint8_t* base,
                    const std::vector<CompiledVariableEntry>& layout) -> const CompiledVariableEntry* {
        // Strictly inside: the block's first byte is its own handle, never a variable.
        if (!(p > first && p < first + size))
            return nullptr;
        // With a base offset of 40, an address 56 bytes into the block gives 16, and the entry
        // whose offset is 16 matches.
        const intptr_t offset = p - base;
        for (const CompiledVariableEntry& e : layout)
            if (intptr_t(e.offset) == offset)
                return &e;
        return nullptr;
    };
    if (Area* a = AreaOf(area))
        if (const CompiledVariableEntry* e = find(a->block.data(), a->block.size(), a->Base(), fProcess))
            return e;
    return find(fBlock.data(), fBlock.size(), Base(), fInterprocess);
}

// Neither this nor the readers below test the area. LoadCompiledCode checks it for null before
// calling.
void CompiledModule::SetAbort(uint8_t* area) { area[kAreaAbort] = 1; }
uint8_t CompiledModule::AbortFlag(uint8_t* area) { return area[kAreaAbort]; }

int32_t CompiledModule::StackReserve(uint8_t* area)
{
    int32_t r;
    std::memcpy(&r, area + kAreaStackReserve, 4);
    return r;
}

// Stores the pointer, not the characters, so the name must outlive its use as the current name.
void CompiledModule::SetCurrentName(uint8_t* area, const uint8_t* name, int32_t line)
{
    std::memcpy(area + kAreaName, &name, sizeof name);
    std::memcpy(area + kAreaLine, &line, 4);
}

// With checks off or no name set, out is empty and the line is 0. The out buffer needs 256 bytes
// for the longest name.
bool CompiledModule::CurrentName(uint8_t* area, StringPtr out, int32_t* line) const
{
    out[0] = 0;
    *line = 0;
    const uint8_t* name = nullptr;
    std::memcpy(&name, area + kAreaName, sizeof name);
    if (!ChecksOn() || name == nullptr)
        return false;
    // The top bit is a mark, not part of the length. 0x83 starts a name of 3 characters. If the
    // low bits are 0, the next byte holds the length, so 0x80 followed by 200 means 200 characters
    // from the third byte on.
    int32_t length = name[0] & 0x7F;
    const uint8_t* chars = name + 1;
    if (length == 0) {
        length = name[1];
        chars = name + 2;
    }
    length = std::min<int32_t>(length, 255);
    out[0] = uint8_t(length);
    std::memcpy(out + 1, chars, size_t(length));
    std::memcpy(line, area + kAreaLine, 4);
    return true;
}

// --- Reports --------------------------------------------------------------------------

void ReportMissingCompiledMethod(int16_t method)
{
    uint8_t name[256] = {0};
    Handle names = PseudoGetResource("TP7Q"_os, 0, true);
    // Method 1 has its name at byte 43 and method 2 at byte 87.
    const int32_t at = kMethodNameSize * int32_t(method) - 1;
    // The length byte and 31 characters must lie inside the resource. Otherwise, or for a method
    // number below 1, the report goes out with an empty name.
    if (names && *names && method > 0 && at + 32 <= TbHandleGetSize(names)) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*names) + at;
        name[0] = std::min<uint8_t>(p[0], 31);
        std::memcpy(name + 1, p + 1, name[0]);
    }
    ShowCompiledModeError(kCompiledMethodMissing, name, 0);
}

// --- The request layer ----------------------------------------------------------------

int32_t LoadCompiledCode(void* /*externals*/)
{
    // The return value is 0 for every request, so success or failure shows only in the registers.
    CompiledRequestRegisters& r = gCompiledRequest;
    CompiledModule* m = LoadedCompiledModule();
    uint8_t* area = CurrentArea();
    switch (r.request) {
    case 1: {
        // Native code is never loaded: a structure holding it is answered -1.
        r.status = ReadStructureCodeKind().native ? int16_t(-1) : int16_t(0);
        return 0;
    }
    case 2:
        SetLoadedCompiledModule(nullptr);
        // The area went away with its module, so the register would otherwise keep a dead address.
        gRuntimeCallRegisters.compiledVariables = nullptr;
        return 0;
    case 3:
    case 8:
        // No method code can be reached: told, and the call stops.
        ReportMissingCompiledMethod(r.methodNumber);
        return 0;
    case 4:
        r.argB = 0;
        r.resultAddress = m && area && r.buffer ? m->ProcessVariable(area, r.buffer) : nullptr;
        r.argB = r.resultAddress ? 1 : 0;
        return 0;
    case 13:
        r.resultAddress = m && r.buffer ? m->InterprocessVariable(r.buffer) : nullptr;
        r.argB = r.resultAddress ? 1 : 0;
        return 0;
    case 5:
    case 6:
        return 0;
    case 7:
        r.argB = r.buffer ? CompiledNameHash(r.buffer) : 0;
        return 0;
    case 9:
        if (m && area)
            CompiledModule::SetAbort(area);
        return 0;
    case 10: {
        int32_t line = 0;
        // The line is answered in argB, and is 0 when there is no buffer, module or area.
        if (r.buffer) {
            r.buffer[0] = 0;
            if (m && area)
                m->CurrentName(area, r.buffer, &line);
        }
        r.argB = uint32_t(line);
        return 0;
    }
    case 11:
        // The new area becomes the current one. An area that was current before is not freed: the
        // module keeps it until it is disposed of or the module goes. On failure the register
        // keeps its old value.
        if (uint8_t* made = m ? m->NewProcessArea() : nullptr) {
            gRuntimeCallRegisters.compiledVariables = made;
            r.status = 0;
        } else {
            r.status = -1;
        }
        return 0;
    case 12:
        if (m && area)
            m->DisposeProcessArea(area);
        gRuntimeCallRegisters.compiledVariables = nullptr;
        return 0;
    case 14: {
        const CompiledVariableEntry* e = m ? m->VariableAt(area, r.address) : nullptr;
        // Numbers have 16 bits, so 0xFFFFFFFF cannot be mistaken for one.
        r.argA = e ? uint32_t(e->number) : uint32_t(-1);
        return 0;
    }
    case 15:
        // Nothing native to resume.
        r.argB = 0;
        return 0;
    case 16:
        // The answer is 0x8000001E with checks on and 30 with checks off or no module.
        r.argB = 30u | (m && m->ChecksOn() ? kMxChecksFlag : 0u);
        return 0;
    case 17:
        // A tolerance that is zero, negative or not a number leaves the precision as it was.
        if (m)
            m->SetPrecision(gRuntimeCallRegisters.realTolerance > 0 ? gRuntimeCallRegisters.realTolerance
                                                                    : m->Precision());
        return 0;
    case 18: {
        const CompiledVariableEntry* e = m ? m->VariableAt(area, r.address) : nullptr;
        if (r.buffer) {
            // Parsing limits names to 31 bytes, so a 32-byte buffer is enough. An unknown address
            // gives an empty name.
            r.buffer[0] = e ? uint8_t(e->name.size()) : 0;
            if (e)
                std::memcpy(r.buffer + 1, e->name.data(), e->name.size());
        }
        return 0;
    }
    default:
        return 0;
    }
}
