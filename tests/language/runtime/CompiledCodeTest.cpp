// Compiled code answered without native code: a structure holding native code opens
// interpreted when it has its methods too (request 1 answers -1 and nothing is loaded),
// one holding compiled code only is refused; and the requests that need no native code:
// the name hash, the variable layouts with their big-endian offsets, the lookups by name
// and by address with the strict area bound, and a method call that cannot reach code.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"

#include "app/ExternalsTable.h"
#include "language/runtime/CompiledCode.h"
#include "language/runtime/LanguageProcess.h"

#include <cstring>

namespace {

using namespace dbrun;

// Builds a 64-byte code header with its fields at the kMx offsets and zeros elsewhere. The fields
// are little-endian, unlike the offsets in a variable layout: a size of 300, 0x12C, is stored as
// 2C 01 00 00.
std::vector<uint8_t> Header(uint32_t runtimeEntries, uint32_t methods, uint32_t processSize, uint32_t processBase,
                            uint32_t interprocessSize, uint32_t headerCopy, uint32_t flags = 0)
{
    std::vector<uint8_t> h(64, 0);
    auto put = [&h](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[size_t(at + i)] = uint8_t(v >> (8 * i));
    };
    put(kMxRuntimeEntryCount, runtimeEntries);
    put(kMxMethodCount, methods);
    put(kMxProcessBlockSize, processSize);
    put(kMxProcessBaseOffset, processBase);
    put(kMxInterprocessSize, interprocessSize);
    put(kMxHeaderCopyOffset, headerCopy);
    put(kMxFlags, flags);
    return h;
}

// One variable for Layout to write. The offset may be negative, as interprocess variables lie
// before their base. The number identifies the variable, except for a fixed string (type 24),
// where it is the capacity.
struct Var {
    std::string name;
    int32_t offset;
    uint8_t type;
    bool counted;
    uint16_t number;
};

// Writes a layout as the parser expects it: a 32-byte head, then 40 bytes for each variable. An
// entry has the name as a Pascal string in bytes 0 to 31, the offset in 32 to 35, the type in 36,
// the counted flag in 37 and the number in 38 and 39. Names must keep to 31 characters or they run
// into the offset. The order is the caller's, and the parser wants names ascending.
std::vector<uint8_t> Layout(const std::vector<Var>& vars)
{
    std::vector<uint8_t> r(32, 0xEE);  // a head the program does not read
    for (const Var& v : vars) {
        std::vector<uint8_t> e(40, 0);
        e[0] = uint8_t(v.name.size());
        std::memcpy(&e[1], v.name.data(), v.name.size());
        // High byte first, so -40 becomes FF FF FF D8. The cast makes the shift work on an
        // unsigned value.
        for (int i = 0; i < 4; ++i)
            e[size_t(32 + i)] = uint8_t(uint32_t(v.offset) >> (24 - 8 * i));
        e[36] = v.type | 0x80;  // only the low 7 bits are the type
        e[37] = v.counted ? 1 : 0;
        e[38] = uint8_t(v.number >> 8);
        e[39] = uint8_t(v.number);
        r.insert(r.end(), e.begin(), e.end());
    }
    return r;
}

// Reads a 16-bit field of a variable in the machine's byte order, at any alignment.
uint16_t Word(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Makes the Pascal string that CompiledNameHash takes; the length must fit in one byte.
uint32_t Hash(const char* s)
{
    uint8_t p[256] = {uint8_t(std::strlen(s))};
    std::memcpy(p + 1, s, p[0]);
    return CompiledNameHash(p);
}

TEST(CompiledRequestsTest, NameHashIsTimesFourOverTheCharacters)
{
    // Each step adds the character and multiplies by 4: 97 * 4 = 388, (388 + 98) * 4 = 1944, (1944
    // + 99) * 4 = 8172.
    EXPECT_EQ(8172u, Hash("abc"));
    EXPECT_EQ(0u, Hash(""));
    // 32-bit: a long name wraps rather than overflows.
    EXPECT_EQ(uint32_t((uint64_t(Hash("zzzzzzzzzzzzzzzz")) + 'z') * 4), Hash("zzzzzzzzzzzzzzzzz"));
}

TEST(CompiledRequestsTest, LayoutsReadBigEndianOffsetsAndRefuseDamage)
{
    std::vector<CompiledVariableEntry> layout;
    // The four bytes of 0x01020304 all differ, so a wrong byte order cannot pass unnoticed.
    const std::vector<uint8_t> good = Layout({{"a", 0x01020304, 9, false, 7}, {"b", 16, 24, true, 80}});
    ASSERT_TRUE(ParseVariableLayout(good.data(), int32_t(good.size()), &layout));
    ASSERT_EQ(2u, layout.size());
    EXPECT_EQ(0x01020304, layout[0].offset);
    EXPECT_EQ(9, layout[0].type);
    EXPECT_EQ(7, layout[0].number);
    EXPECT_EQ(24, layout[1].type);
    EXPECT_TRUE(layout[1].counted);
    EXPECT_EQ(80, layout[1].number);

    std::vector<uint8_t> longName = good;
    // Byte 32 is the length byte of the first entry, directly after the head. A length of 32 is
    // one more than the field holds.
    longName[32] = 32;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than its head", std::vector<uint8_t>(20, 0)},
        {"a part entry", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"out of name order", Layout({{"b", 0, 9, false, 1}, {"a", 8, 9, false, 2}})},
        {"a name longer than its field", longName},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ParseVariableLayout(c.bytes.data(), int32_t(c.bytes.size()), &layout)) << c.what;
}

// The requests work through globals: the loaded module, the process area in gRuntimeCallRegisters
// and the registers in gCompiledRequest. They are reset around a test so that none sees the state
// of another. The module goes before the base fixture is torn down.
class CompiledModuleTest : public interptest::InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        gRuntimeCallRegisters.compiledVariables = nullptr;
    }
    void TearDown() override
    {
        SetLoadedCompiledModule(nullptr);
        gRuntimeCallRegisters.compiledVariables = nullptr;
        gCompiledRequest = CompiledRequestRegisters{};
        InterpreterFixture::TearDown();
    }
    // Interprocess data of 64 bytes before the header copy at 76; process blocks of 128
    // with their base at 16.
    std::unique_ptr<CompiledModule> Make(uint32_t flags = 0)
    {
        std::string error;
        // The 64-byte header copy takes bytes 76 to 139 of the 300-byte module block. Interprocess
        // offsets count back from it, so gCount at -40 is byte 36 of the block and gName at -20 is
        // byte 56.
        auto m = CompiledModule::Make(Header(47, 3, 128, 16, 300, 76, flags),
                                      Layout({{"gCount", -40, 9, true, 2}, {"gName", -20, 24, false, 20}}),
                                      Layout({{"vArr", 64, 16, false, 12}, {"vLong", 48, 9, false, 1}}), &error);
        EXPECT_TRUE(m) << error;
        return m;
    }
    // Makes one request the way compiled code does. Inputs such as buffer, address or methodNumber
    // must be set in gCompiledRequest first, and the answers are read from there afterwards.
    int32_t Request(int16_t request)
    {
        gCompiledRequest.request = request;
        return LoadCompiledCode(&gExternalsTable);
    }
};

TEST_F(CompiledModuleTest, VariablesAreLaidOutAndFoundByNameAndByAddress)
{
    // The module is handed over here; the pointer fetched next is borrowed and ends when another
    // module, or none, is set.
    SetLoadedCompiledModule(Make());
    CompiledModule* m = LoadedCompiledModule();
    uint8_t gCount[] = {6, 'g', 'C', 'o', 'u', 'n', 't'};
    uint8_t* v = static_cast<uint8_t*>(m->InterprocessVariable(gCount));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(m->Base() - 40, v) << "interprocess offsets count from the header copy";
    EXPECT_EQ(9, v[0]);
    EXPECT_EQ(1, v[1]) << "a counted interprocess variable";
    uint32_t counter;
    // A counted variable has its use counter in the four bytes before it, so the layout has to
    // leave room there.
    std::memcpy(&counter, v - 4, 4);
    EXPECT_EQ(1u, counter);
    uint8_t gName[] = {5, 'g', 'N', 'a', 'm', 'e'};
    uint8_t* fixed = static_cast<uint8_t*>(m->InterprocessVariable(gName));
    EXPECT_EQ(24, fixed[0]);
    EXPECT_EQ(3, fixed[1]);
    EXPECT_EQ(20, Word(fixed + 2)) << "a fixed string's capacity";

    // Request 11 creates the process area and puts its address in gRuntimeCallRegisters; request
    // 12 below takes it away again.
    ASSERT_EQ(0, Request(11));
    EXPECT_EQ(0, gCompiledRequest.status);
    uint8_t* area = static_cast<uint8_t*>(gRuntimeCallRegisters.compiledVariables);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(kInitialStackReserve, CompiledModule::StackReserve(area));
    uint8_t vArr[] = {4, 'v', 'A', 'r', 'r'};
    gCompiledRequest.buffer = vArr;
    // Request 4 finds a variable by the Pascal name in buffer. The area pointer is the base, 16
    // bytes into the block, so vArr at offset 64 is byte 80 of 128.
    Request(4);
    const uint8_t* array = static_cast<const uint8_t*>(gCompiledRequest.resultAddress);
    ASSERT_EQ(area + 64, array);
    EXPECT_EQ(5, array[0]) << "an array starts undefined";
    EXPECT_EQ(16, array[2]) << "with its declared type";
    EXPECT_EQ(12, Word(array + 4));

    // Request 14 turns an address into a variable's number, and -1 comes back as 0xFFFFFFFF in
    // argA. The address must be where a variable starts: area + 50 lies two bytes after the start
    // of vLong and matches nothing. The first byte of either block counts as outside.
    struct Case {
        const char* what;
        const void* address;
        int32_t number;
    } cases[] = {
        {"a process variable", area + 48, 1},
        {"an interprocess variable", m->Base() - 40, 2},
        {"the first byte of the process block", area - 16, -1},
        {"the first byte of the module block", m->Base() - 76, -1},
        {"no variable there", area + 50, -1},
        {"outside both", nullptr, -1},
    };
    for (const Case& c : cases) {
        gCompiledRequest.address = c.address;
        Request(14);
        EXPECT_EQ(uint32_t(c.number), gCompiledRequest.argA) << c.what;
    }
    uint8_t name[256];
    gCompiledRequest.buffer = name;
    gCompiledRequest.address = area + 48;
    // Request 18 is the lookup by address that answers with the name, written to buffer as a
    // Pascal string.
    Request(18);
    EXPECT_EQ("vLong", std::string(reinterpret_cast<char*>(name + 1), name[0]));

    // Request 9 raises the abort flag in the current process area.
    Request(9);
    EXPECT_EQ(1, CompiledModule::AbortFlag(area));
    Request(16);
    EXPECT_EQ(30u, gCompiledRequest.argB);
    Request(12);
    EXPECT_EQ(nullptr, gRuntimeCallRegisters.compiledVariables);
}

TEST_F(CompiledModuleTest, TheCurrentNameIsGivenOnlyWithRunTimeChecks)
{
    for (uint32_t flags : {0u, kMxChecksFlag}) {
        SetLoadedCompiledModule(Make(flags));
        Request(11);
        uint8_t* area = static_cast<uint8_t*>(gRuntimeCallRegisters.compiledVariables);
        // The high bit of the length byte is a mark and not part of the length, so the name has 7
        // characters. The area refers to these bytes, so they must live as long as it does.
        static uint8_t name[] = {0x80 | 7, 'C', 'o', 'm', 'p', 'u', 't', 'e'};
        CompiledModule::SetCurrentName(area, name, 0x30012);
        // Starts with a length of 9, so an empty answer shows that request 10 wrote the length
        // even when it has no name to give.
        uint8_t out[256] = {9};
        gCompiledRequest.buffer = out;
        Request(10);
        if (flags) {
            EXPECT_EQ("Compute", std::string(reinterpret_cast<char*>(out + 1), out[0]));
            EXPECT_EQ(0x30012u, gCompiledRequest.argB);
        } else {
            EXPECT_EQ(0, out[0]);
            EXPECT_EQ(0u, gCompiledRequest.argB);
        }
        Request(16);
        EXPECT_EQ(30u | (flags ? kMxChecksFlag : 0u), gCompiledRequest.argB);
        // Gives the process area back before the next turn replaces the module it belongs to.
        Request(12);
    }
}

TEST_F(CompiledModuleTest, DamagedHeadersAndLayoutsMakeNoModule)
{
    const std::vector<uint8_t> ip = Layout({{"g", -8, 9, false, 1}});
    const std::vector<uint8_t> pv = Layout({{"v", 8, 9, false, 1}});
    // Each case is refused for its sizes. A copy at 90 needs 90 + 64 = 154 bytes of a block of
    // 100. With the copy at 4, offset -8 falls 4 bytes before the block. A variable at 38 in a
    // process block of 40 starts inside and runs out. The 33-byte layout is a head and one stray
    // byte.
    struct Case {
        const char* what;
        std::vector<uint8_t> header, interprocess, process;
    } cases[] = {
        {"a short header", std::vector<uint8_t>(40, 0), ip, pv},
        {"a header copy past the block", Header(47, 3, 64, 16, 100, 90), ip, pv},
        {"an interprocess variable before the block", Header(47, 3, 64, 16, 300, 4), ip, pv},
        {"a process base past its block", Header(47, 3, 32, 16, 300, 76), ip, pv},
        {"a process variable past its block", Header(47, 3, 40, 0, 300, 76), ip, Layout({{"v", 38, 9, false, 1}})},
        {"a damaged layout", Header(47, 3, 64, 16, 300, 76), std::vector<uint8_t>(33, 0), pv},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(CompiledModule::Make(c.header, c.interprocess, c.process, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Without a process layout there is no process area: request 11 answers -1.
    std::string error;
    // An empty process layout is allowed when the module is made and shows up when a process area
    // is asked for.
    SetLoadedCompiledModule(CompiledModule::Make(Header(47, 3, 64, 16, 300, 76), ip, {}, &error));
    ASSERT_NE(LoadedCompiledModule(), nullptr) << error;
    Request(11);
    EXPECT_EQ(-1, gCompiledRequest.status);
}

TEST_F(CompiledModuleTest, AMethodWithoutReachableCodeIsToldAndStops)
{
    // Stands in for the dialogs, so the message is recorded for the checks below.
    interptest::RecordingDialogsScope scope;
    // No module has been set, so request 3 cannot find method 1: it shows the message and sets the
    // process error.
    gCompiledRequest.methodNumber = 1;
    Request(3);
    ASSERT_EQ(1u, scope.dialogs.shown.size());
    EXPECT_EQ("MessageComp", scope.dialogs.shown[0].form);
    const std::string message = scope.dialogs.shown[0].variables["mess1"];
    EXPECT_NE(std::string::npos, message.find("missing")) << message;
    EXPECT_EQ(-20002, ProcessLastError());
    // Nothing was loaded, so nothing can be asked of the areas.
    gCompiledRequest.address = &gCompiledRequest;
    Request(14);
    EXPECT_EQ(uint32_t(-1), gCompiledRequest.argA);
    EXPECT_EQ(nullptr, CompiledCodeEntry);
}

// --- The program's open -----------------------------------------------------------------

class CompiledOpenTest : public DatabaseRunFixture {
protected:
    // Puts one resource into the structure file before the program opens it. It starts and
    // disposes of the managers itself, so the later run reads the file afresh. A resource of the
    // same type and number is removed first, and closing with true keeps the change.
    void Put(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        PseudoRemoveResourceByID(type, id, true);
        Handle h = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        ASSERT_EQ(noErr, PseudoAddResource(h, type, id));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(CompiledOpenTest, NativeCodeIsNeverLoadedAndTheMethodsRunInterpreted)
{
    struct Case {
        const char* what;
        bool native, interpreted;
        bool opens;
        int16_t status;
    } cases[] = {
        {"compiled variables and methods, no native code", false, true, true, 0},
        {"native code beside its methods", true, true, true, -1},
        {"native code only", true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the structure and the data file go, so no resource of the previous case is left in
        // the next one.
        fs::remove_all(home.path() / "Base.7QR");
        fs::remove(home.path() / "Base.7QD");
        MakeStructure();
        Put("VART"_os, 0, Layout({{"g", -8, 9, false, 1}}));
        // This header is consistent: 20 + 64 = 84 fits in 100, and g at -8 is byte 12. The refusal
        // in the last case therefore comes from having native code without methods, not from
        // damage.
        if (c.native)
            Put("MX86"_os, 0, Header(47, 1, 64, 16, 100, 20));
        if (c.interpreted)
            Put("CC7Q"_os, 5000, std::vector<uint8_t>(10, 0));
        // A value that request 1 does not give in these cases, so a body that never ran cannot
        // look like a status of 0.
        int16_t status = 99;
        bool ran = false;
        Run([&] {
            ran = true;
            gCompiledRequest.request = 1;
            LoadCompiledCode(&gExternalsTable);
            status = gCompiledRequest.status;
        }, {{StartEngineCore, StopEngineCore}, {StartLanguageRuntime, ReleaseLanguageGlobals}});
        EXPECT_EQ(c.opens, gOpenSeen);
        if (c.opens) {
            // When the open is refused, the body has no status to compare.
            EXPECT_TRUE(ran);
            EXPECT_EQ(c.status, status);
        }
        // Holds for all three cases, including the one that opens with native code in its
        // structure.
        EXPECT_EQ(nullptr, CompiledCodeEntry);
        EXPECT_EQ(nullptr, LoadedCompiledModule());
    }
}

} // namespace
