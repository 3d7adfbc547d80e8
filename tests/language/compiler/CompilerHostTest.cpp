// The compiler host: the compiled-code state of a structure file, its stamps, the
// optional library (silent when missing, told when incomplete) and the callbacks as a
// small outside compiler, built by the tests, calls them.
#include "language/compiler/CompilerCallbacks.h"
#include "language/compiler/CompilerHost.h"
#include "language/compiler/CompilerTask.h"

#include "engine/database/DatabaseOpen.h"
#include "host/Library.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "app/StandardMenuBars.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/storage/PseudoResTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace pseudotest;

// Packs a four-character literal big-endian, so T("VART") is 0x56415254. The array reference of
// five characters (four and the ending zero) makes any other literal length fail to compile, and
// the casts through uint8_t keep a character above 127 from spreading its sign into the higher
// bytes.
constexpr ResType T(const char (&s)[5])
{
    return (ResType(uint8_t(s[0])) << 24) | (ResType(uint8_t(s[1])) << 16) | (ResType(uint8_t(s[2])) << 8) |
           ResType(uint8_t(s[3]));
}

// Writes into whichever resource file is current, so a test must have selected its file first. A
// failed ASSERT here leaves just this helper; the calling test is marked failed but runs on.
void Put(const char (&type)[5], int16_t id, std::vector<uint8_t> bytes = { 0, 0, 0, 0 })
{
    ASSERT_EQ(noErr, PseudoWriteResource(bytes.data(), int32_t(bytes.size()), T(type), id, 0));
}

// The stamps and modes are stored big-endian whatever the machine, so the bytes are built by
// shifting: 12345 is 0x3039 and gives 0, 0, 0x30, 0x39. The detour through uint32_t avoids
// shifting a negative number.
std::vector<uint8_t> Long(int32_t v)
{
    return { uint8_t(uint32_t(v) >> 24), uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 8), uint8_t(v) };
}

bool Has(const char (&type)[5], int16_t id) { return PseudoGet1Resource(T(type), id) != nullptr; }

// Gives each test a new, empty structure file as the current resource file and collects the
// messages the host would show as (list, item) pairs instead of showing them. The service hook,
// the compiled-code globals and the library folders are shared by the whole process, so they are
// set or reset around each test.
class CompilerHostTest : public StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        path = PathOf("Base.7QB");
        ref = PseudoCreateResFileByPath(path.c_str(), T("BAS5"), T("7Q06"));
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        savedMessage = TheDatabaseOpenServices().ShowMessage;
        // The lambda keeps a pointer to this fixture, so it must not outlive the test; TearDown
        // puts the saved hook back before the fixture goes away.
        TheDatabaseOpenServices().ShowMessage = [this](int16_t list, int16_t item) { messages.emplace_back(list, item); };
        // The globals could still hold what an earlier test in the same process left there.
        TheCompiledCodeGlobals() = CompiledCodeGlobals {};
    }
    void TearDown() override
    {
        TheDatabaseOpenServices().ShowMessage = savedMessage;
        TheDatabaseContext().structurePath.clear();
        HostClearLibraryFolders();
        // A test that has closed the file itself sets ref to 0, which keeps it from being closed a
        // second time here.
        if (ref > 0)
            PseudoCloseResFile(ref, true);
        StorageFixture::TearDown();
    }
    // A folder holding the given library as "7Q Compiler.so", with or without the
    // compiler's resource file.
    std::string CompilerFolder(const std::string& name, const std::filesystem::path& library, bool withResources)
    {
        const std::filesystem::path folder = dir / name;
        std::filesystem::create_directory(folder);
        // Set explicitly, because the mode a new directory gets otherwise depends on the umask of
        // whoever runs the tests.
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
        if (!library.empty()) {
            std::filesystem::copy_file(library, folder / kCompilerLibraryName);
            std::filesystem::permissions(folder / kCompilerLibraryName, std::filesystem::perms(0755));
        }
        // One zero byte is enough: the tests that load the fake compiler succeed with this
        // content.
        if (withResources)
            testsupport::WriteFileBytes(folder / kCompilerResourceName, { 0 });
        // The registration lasts beyond this call and is undone by HostClearLibraryFolders in
        // TearDown.
        EXPECT_TRUE(HostAddLibraryFolder(folder.string()));
        return folder.string();
    }

    std::string path;
    int16_t ref = 0;
    std::vector<std::pair<int16_t, int16_t>> messages;
    std::function<void(int16_t, int16_t)> savedMessage;
};

TEST_F(CompilerHostTest, CompiledCodeStateOfAStructureFile)
{
    // One row is a set of resources to write, whether removal is asked for, and the answer
    // expected. The field cleaned says whether the derived resources must be gone afterwards,
    // which is separate from remove: removal can be asked for and still not happen.
    struct Case {
        const char* what;
        bool variables, code, native;
        int32_t stamp; // -1: no stamp resource
        bool remove;
        int16_t state;
        bool cleaned;
    };
    // Read the rows as a decision. Without the variable layout the state is 0 and nothing is
    // removed. With it but without method source the state is 1, even with a stamp of 3. With
    // source and native code the state is 2 while the stamp is absent or 0. A stamp of 1, or no
    // native code, gives 0, and then the remove flag decides whether the stale resources go.
    const Case cases[] = {
        { "no variable layout", false, true, true, -1, true, 0, false },
        { "compiled only, no method source", true, false, true, 3, true, 1, false },
        { "native code, no stamp", true, true, true, -1, true, 2, false },
        { "native code, stamp 0", true, true, true, 0, true, 2, false },
        { "changed since, kept", true, true, true, 1, false, 0, false },
        { "changed since, removed", true, true, true, 1, true, 0, true },
        { "no native code", true, true, false, -1, true, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a newly created file, so that resources left by the row before
        // cannot change the state.
        PseudoCloseResFile(ref, false);
        std::filesystem::remove(path);
        ref = PseudoCreateResFileByPath(path.c_str(), T("BAS5"), T("7Q06"));
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        if (c.variables) {
            Put("VART", 0);
            Put("VART", 1);
        }
        if (c.code)
            Put("CC7Q", 5, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
        if (c.native) {
            Put("MX86", 1);
            Put("MX86", 2);
            Put("MPPC", 1);
        }
        if (c.stamp >= 0)
            Put("7Q7Q", 2, Long(c.stamp));
        // Ids 3 and 4 of the same type are written for every row because they are treated
        // differently: 3 goes with the compiled code, 4 stays.
        Put("7Q7Q", 3, Long(12345));
        Put("7Q7Q", 4, Long(1));
        Put("CRCM", 0);
        Put("CPEL", 0);
        Put("XX7Q", 256);
        EXPECT_EQ(c.state, GetCompiledCodeState(ref, c.remove));
        // The query may have to look into the file, but it must leave the caller's current file
        // selected.
        EXPECT_EQ(ref, PseudoCurResFile());
        // What the removal did is in the file: read it again.
        PseudoCloseResFile(ref, true);
        ref = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        for (auto [type, id] : { std::pair<const char*, int16_t> { "VART", 1 }, { "MX86", 1 }, { "MX86", 2 },
                                 { "MPPC", 1 }, { "CRCM", 0 }, { "CPEL", 0 }, { "XX7Q", 256 }, { "7Q7Q", 3 } }) {
            // T accepts string literals only, and the type is a plain pointer here, so the same
            // big-endian packing is done by hand.
            ResType t = (ResType(uint8_t(type[0])) << 24) | (ResType(uint8_t(type[1])) << 16) |
                        (ResType(uint8_t(type[2])) << 8) | ResType(uint8_t(type[3]));
            // A resource the row did not write cannot be found afterwards, whatever the cleaning
            // did. The types not named here are written for every row and so count as present.
            const bool existed = std::string(type) == "VART" ? c.variables
                                 : (std::string(type) == "MX86" || std::string(type) == "MPPC") ? c.native
                                                                                               : true;
            // For "changed since, removed" MX86 1 existed and was cleaned, so it must be gone. For
            // "no variable layout" it existed and was not cleaned, so it must still be there,
            // while VART 1 is absent because it was not written.
            EXPECT_EQ(existed && !c.cleaned, PseudoGet1Resource(t, id) != nullptr) << type << " " << id;
        }
        // The method source and the start mode are never removed.
        EXPECT_EQ(c.code, Has("CC7Q", 5));
        EXPECT_TRUE(Has("7Q7Q", 4));
    }
}

TEST_F(CompilerHostTest, StructureStampStartsAtZeroAndIsReadByTheNextRun)
{
    // No stamp resource exists yet, and that counts as unchanged, just like a stamp of 0. The
    // first increment therefore creates the stamp at 0 and the second brings it to 1, the first
    // value that reads as modified.
    EXPECT_FALSE(IsStructureModifiedSinceCompile());
    IncrementStructureStamp();
    EXPECT_FALSE(IsStructureModifiedSinceCompile()); // a new stamp starts at 0
    IncrementStructureStamp();
    EXPECT_TRUE(IsStructureModifiedSinceCompile());
    StoreStartMode(1);
    PseudoCloseResFile(ref, true);
    // The file is closed, so TearDown must not close it again.
    ref = 0;

    // The child stands for the next run of the program. It leaves through _exit on every path, so
    // that it does not run the test framework's remaining work or flush output buffers copied from
    // the parent. The codes 10 to 13 tell which step failed: opening, finding the stamp with its
    // four bytes, its value, or the functions that read it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A fresh resource manager in the new process: only the file speaks.
        DisposePseudoResManager();
        InitPseudoResManager();
        const int16_t r = PseudoOpenResFileByPath(path.c_str());
        if (r <= 0)
            _exit(10);
        PseudoUseResFile(r);
        Handle h = PseudoGet1Resource(T("7Q7Q"), 2);
        if (h == nullptr || TbHandleGetSize(h) != 4)
            _exit(11);
        const auto* p = reinterpret_cast<const uint8_t*>(*h);
        if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 1) // big-endian 1
            _exit(12);
        if (GetStoredStartMode() != 1 || !IsStructureModifiedSinceCompile())
            _exit(13);
        _exit(0);
    }
    int status = 0;
    // The exit status has a meaning only when the child ended normally, so WIFEXITED is checked
    // before the code is read; a child killed by a signal fails there.
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(CompilerHostTest, MissingLibraryIsSilentAndAnIncompleteOneIsToldOnce)
{
    // The fake flag matters only when library is true. The field told is the number of messages
    // expected: a missing library gives none, an incomplete one gives exactly one.
    struct Case {
        const char* what;
        bool library;
        bool fake; // the fake compiler, else a library without the entry
        bool resources;
        bool compiler;
        size_t told;
    };
    const Case cases[] = {
        { "no library", false, false, true, false, 0 },
        { "library without its resource file", true, true, false, false, 1 },
        { "library without the entry", true, false, true, false, 1 },
        { "the compiler", true, true, true, true, 0 },
    };
    // Numbers the folders ext0 to ext3. A shared name would make copy_file fail on the library
    // already there.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // An empty path tells CompilerFolder to copy no library. The other fixture is a real
        // loadable library that lacks the compiler's entry, so it fails later than a missing file
        // would.
        const std::filesystem::path library =
            !c.library ? std::filesystem::path() : c.fake ? std::filesystem::path(LANGUAGE_FAKECOMPILER_PATH)
                                                : testsupport::BuiltFixture("host_testmod.so");
        const std::string folder = CompilerFolder("ext" + std::to_string(n++), library, c.resources);
        ACompiler host;
        EXPECT_EQ(c.compiler, host.LoadCompilerLibrary(folder));
        EXPECT_EQ(c.compiler, host.HasCompiler());
        EXPECT_EQ(c.compiler, host.Callbacks() != nullptr);
        // This must be an ASSERT, because messages[0] is read below when a message is expected.
        ASSERT_EQ(c.told, messages.size());
        if (c.told) {
            EXPECT_EQ(std::make_pair(int16_t(190), int16_t(1)), messages[0]);
        }
    }
}

TEST_F(CompilerHostTest, OutsideCompilerWritesThroughTheCallbacks)
{
    TheDatabaseContext().structurePath = path;
    Put("CC7Q", 1, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    // Keeps a copy of the bytes as a witness: after the job and the refused writes the method
    // source must still be the same.
    const std::vector<uint8_t> before = BytesOf(PseudoGet1Resource(T("CC7Q"), 1));
    ACompiler host;
    ASSERT_TRUE(host.LoadCompilerLibrary(CompilerFolder("ext", LANGUAGE_FAKECOMPILER_PATH, true)));
    // The output file has to be chosen before the job runs, since PutResource answers 0 and writes
    // nothing without one, as the end of this test shows.
    ASSERT_TRUE(host.SelectOutputFile());
    ICompilerJob7Q* job = host.Compiler()->CreateJob();
    EXPECT_NE(0, host.Compiler()->RunJob(job));
    // The test gives back the reference it got from CreateJob once the run is over.
    job->ReleaseRef();
    host.FinishCompiledOutput(true);

    auto* cb = static_cast<Q7Cto7Q*>(host.Callbacks());
    // Phase and messages reach the host's task and error list.
    ASSERT_NE(nullptr, host.Task());
    EXPECT_EQ(2, host.Task()->Phase());
    ASSERT_EQ(1, host.Errors().ErrorCount());
    // The count is already right before this call; the groups are looked at after it.
    host.Errors().Flush();
    ASSERT_EQ(1u, host.Errors().Groups().size());
    EXPECT_EQ("Main", host.Errors().Groups()[0].text);
    EXPECT_EQ("Bad type", host.Errors().Groups()[0].items[0].error->Message());
    // The path is handed over with its terminating zero.
    EXPECT_EQ(int32_t(path.size() + 1), cb->GetStructurePath());

    // Every refused type answers 0 and writes nothing.
    for (const char* type : { "PR7Q", "FI7Q", "CC7Q", "DBPR", "FO7Q", "TP7Q", "PS7Q", "FT7Q", "WN7Q" }) {
        ResType t = (ResType(uint8_t(type[0])) << 24) | (ResType(uint8_t(type[1])) << 16) |
                    (ResType(uint8_t(type[2])) << 8) | ResType(uint8_t(type[3]));
        EXPECT_EQ(0, cb->PutResource(t, 77, "abcd", 4)) << type;
        EXPECT_EQ(nullptr, PseudoGet1Resource(t, 77)) << type;
    }
    // Without an output file nothing lands anywhere.
    host.SetOutputFile(-1);
    EXPECT_EQ(0, cb->PutResource(T("MX86"), 300, "ab", 2));
    EXPECT_EQ(nullptr, PseudoGet1Resource(T("MX86"), 300));

    // Closing and opening again makes the two checks below read what reached the disk rather than
    // what is held in memory.
    PseudoCloseResFile(ref, true);
    ref = PseudoOpenResFileByPath(path.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    EXPECT_EQ((std::vector<uint8_t> { 0x55, 0xC3 }), BytesOf(PseudoGet1Resource(T("MX86"), 128)));
    EXPECT_EQ(before, BytesOf(PseudoGet1Resource(T("CC7Q"), 1)));
}

TEST_F(CompilerHostTest, TheCompilerIsToldTheRoutinesConstantsAndModules)
{
    // Two routines, the second removed; constants of each kind the compiler takes and
    // one it does not; one module with a method and two forms.
    static Handle sRoutines = nullptr;
    // Two records of 76 bytes. The second stays all zero, which is how a removed routine looks,
    // and it must not appear in the description. In the first, byte 0 is the length of the name,
    // the name follows, and the owner and the parameter count are two-byte numbers at 38 and 42 in
    // the machine's own order.
    sRoutines = TbHandleNewZeroed(2 * 76);
    uint8_t* d = reinterpret_cast<uint8_t*>(*sRoutines);
    d[0] = 4;
    std::memcpy(d + 1, "Plot", 4);
    const int16_t owner = 3, parameters = 2;
    std::memcpy(d + 38, &owner, 2);
    std::memcpy(d + 42, &parameters, 2);
    d[47] = 1;
    const auto savedRoutines = gInterpreterServices.ExternalRoutines;
    // The lambda needs no capture because sRoutines is static. The hook is shared by the process,
    // so the saved one is put back at the end.
    gInterpreterServices.ExternalRoutines = [](int32_t* count) {
        *count = 2;
        return sRoutines;
    };
    V7QVariables* constants = new V7QVariables;
    const uint8_t pi[] = { 2, 'P', 'i' }, max[] = { 3, 'M', 'a', 'x' }, word[] = { 4, 'W', 'o', 'r', 'd' },
                  note[] = { 4, 'N', 'o', 't', 'e' };
    LanguageValueRecord value = MakeReal(3.14);
    // The last argument packs two numbers, 30 in the upper half and 1 in the lower, which the
    // compiler is told as 30.1. The names are Pascal strings, with their length in the first byte.
    constants->SetValue(pi, &value, std::nullopt, uint32_t(30) << 16 | 1);
    value = MakeLong(7);
    constants->SetValue(max, &value, std::nullopt, uint32_t(30) << 16 | 2);
    const uint8_t hello[] = { 5, 'h', 'e', 'l', 'l', 'o' };
    value = MakeAlpha(hello);
    constants->SetValue(word, &value, std::nullopt, uint32_t(31) << 16 | 1);
    // This is the kind the compiler does not take, so "Note" must be missing from the text
    // compared below.
    value = MakeText("long text", 9);
    constants->SetValue(note, &value, std::nullopt, uint32_t(31) << 16 | 2);
    V7QVariables* savedConstants = NamedConstantsTable();
    SetNamedConstantsTable(constants);
    Module module;
    module.number = 600;
    module.name = "Billing";
    module.lists[0] = { { 12, 0, 0 } };
    module.lists[1] = { { 5, 1, 0 }, { 6, 0, 0 } };
    Put("MOD4", 1, EncodeModule(module, false));
    Put("mo7Q", 1, { 0 });
    // The method and the two forms the module lists are written before LoadModules reads the
    // module, so that the listed ids exist in the file.
    Put("CC7Q", 12, std::vector<uint8_t>(10, 0));
    Put("FO7Q", 5, { 0 });
    Put("FO7Q", 6, { 0 });
    std::unique_ptr<ModuleMgr> modules(new ModuleMgr);
    ASSERT_EQ(kModulesLoaded, modules->LoadModules(false));
    // The unique_ptr stays the owner and the global holds a bare pointer, so the global must be
    // cleared before modules goes out of scope.
    SetModuleMgr(modules.get());

    ACompiler host;
    ASSERT_TRUE(host.LoadCompilerLibrary(CompilerFolder("ext", LANGUAGE_FAKECOMPILER_PATH, true)));
    ASSERT_TRUE(host.SelectOutputFile());
    // On this request the fake compiler asks the callbacks for all it can learn and writes the
    // answer as text into MX86 200, so one string comparison covers routines, constants and
    // modules.
    host.Compiler()->Data(8, "describe");
    // Plot comes with its 2 parameters first and its owner 3 last. The constants arrive as Max,
    // Pi, Word although Pi was set first, each with its packed number and a type: 4 for the long,
    // 3 for the real, 12 for the alpha. Billing comes with its method 12 and its two forms.
    EXPECT_EQ("RPlot/2/1/3;CMax/30.2/4;CPi/30.1/3;CWord/31.1/12;MBilling/1:12/2;",
              std::string(reinterpret_cast<const char*>(*PseudoGet1Resource(T("MX86"), 200)),
                          size_t(TbHandleGetSize(PseudoGet1Resource(T("MX86"), 200)))));

    // The globals are detached first; only then are the constants and the routine records they led
    // to given up.
    SetModuleMgr(nullptr);
    SetNamedConstantsTable(savedConstants);
    constants->Release();
    gInterpreterServices.ExternalRoutines = savedRoutines;
    TbHandleDispose(sRoutines);
}

// The lines of a method's code as (kind, name-or-number) per token.
std::vector<std::vector<std::pair<int, std::string>>> Lines(int16_t id)
{
    MethodCode code;
    EXPECT_EQ(noErr, LoadMethodCode(id, &code));
    std::vector<std::vector<std::pair<int, std::string>>> out;
    uint8_t token[kTokenBufferSize];
    for (int32_t i = 0; i < MethodLineCount(code); ++i) {
        Handle line = MethodLine(code, i);
        std::vector<std::pair<int, std::string>> tokens;
        // ReadLineToken moves position past the token it reads, which is what brings the loop to
        // the end of the line.
        int16_t position = 0;
        const int16_t length = LineTokenLength(line);
        while (position < length) {
            const uint8_t kind = ReadLineToken(line, token, &position);
            std::string v;
            // Named tokens keep the length at byte 2 and the characters from byte 3. A comment has
            // both two bytes further on, at 4 and 5.
            if (kind == kTokProcessVariable || kind == kTokInterprocessVariable || kind == kTokMethodCall ||
                kind == kTokComment) {
                v.assign(reinterpret_cast<const char*>(token + (kind == kTokComment ? 5 : 3)),
                         token[kind == kTokComment ? 4 : 2]);
            } else if (kind == kTokCommand || kind == kTokParameter) {
                // Copied with memcpy, since a number inside the byte buffer need not be aligned
                // for its type.
                int16_t n = 0;
                std::memcpy(&n, token + 2, 2);
                v = std::to_string(n);
            } else if (kind == kTokConstant) {
                // A constant is a double at byte 4; the cast drops any fraction, so 20.0 is
                // compared as "20". Kinds not handled in this chain, such as parentheses, keep an
                // empty string.
                double d = 0;
                std::memcpy(&d, token + 4, 8);
                v = std::to_string(int(d));
            }
            tokens.emplace_back(kind, v);
        }
        out.push_back(tokens);
    }
    DisposeMethodCode(&code);
    return out;
}

// Searches the method table, made of 44-byte entries with the name's length at 0, the name from 1
// and the code's id at 32. The comparison is exact, case included. The answer is 0 when there is
// no table or no such name.
int16_t MethodCodeId(const std::string& name)
{
    Handle table = PseudoGetResource(T("TP7Q"), 0, true);
    for (int32_t i = 0; table && i < TbHandleGetSize(table) / 44; ++i) {
        const auto* e = reinterpret_cast<const uint8_t*>(*table) + i * 44;
        if (std::string(reinterpret_cast<const char*>(e + 1), e[0]) == name) {
            int16_t id = 0;
            std::memcpy(&id, e + 32, 2);
            return id;
        }
    }
    return 0;
}

// Packs names one after another as Pascal strings and hands out offsets, because a pointer would
// go stale when the vector grows. Take bytes.data() after the last Add. Adding vCount, aGrid and
// vText gives 0, 7 and 13.
struct Names {
    std::vector<uint8_t> bytes;
    int32_t Add(const std::string& s)
    {
        const int32_t at = int32_t(bytes.size());
        bytes.push_back(uint8_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return at;
    }
};

TEST_F(CompilerHostTest, TypingMethodsGetEachDeclarationOnce)
{
    // Compiler_Variables exists and already declares "vcount".
    TokenLineBuilder existing;
    existing.Command(283).Kind(kTokOpenParen).Named(kTokProcessVariable, "vcount").Kind(kTokCloseParen);
    MethodCodeBuilder b;
    ASSERT_TRUE(b.AddLine(existing));
    MethodCode code = b.Take(true);
    // SaveMethodCode replaces the 0 with the id it stored the code under, and the table entry
    // below needs that id.
    int16_t id = 0;
    ASSERT_EQ(noErr, SaveMethodCode(&id, code));
    DisposeMethodCode(&code);
    std::vector<uint8_t> entry(44, 0);
    entry[0] = 18;
    std::memcpy(&entry[1], "Compiler_Variables", 18);
    std::memcpy(&entry[32], &id, 2);
    Put("TP7Q", 0, entry);

    // No library is loaded: generating a typing method needs the host and its callbacks, not a
    // compiler.
    ACompiler host;
    Q7Cto7Q cb(&host);
    Names names;
    const int32_t count = names.Add("vCount"), grid = names.Add("aGrid"), text = names.Add("vText");
    // A variable's record starts with the offset of its name, the third number is the declaring
    // command, and the fourth is the length of a fixed string. The fifth tells process (1) from
    // interprocess (2), and the last is the number of array dimensions.
    const CompilerDeclaration vars[] = {
        { count, 0, 283, 0, 1, 0 },  // differs from the present one only in case
        { grid, 0, 220, 0, 1, 2 },   // a two-dimension array
        { text, 0, 293, 20, 2, 0 },  // a fixed string, interprocess
    };
    cb.GenerateCompilerMethod(vars, 3, names.bytes.data(), 0);
    using L = std::vector<std::pair<int, std::string>>;
    const auto lines = Lines(id);
    // The present line and two new ones. vCount adds nothing, because names are compared without
    // regard to case.
    ASSERT_EQ(3u, lines.size());
    // The two dimensions become two sizes of 0 after the name. In the line for vText the length 20
    // comes before the name instead, and the name has kind 35 because the variable is
    // interprocess.
    EXPECT_EQ((L { { 1, "220" }, { 4, "" }, { 9, "aGrid" }, { 6, "" }, { 2, "0" }, { 6, "" }, { 2, "0" }, { 5, "" } }),
              lines[1]);
    EXPECT_EQ((L { { 1, "293" }, { 4, "" }, { 2, "20" }, { 6, "" }, { 35, "vText" }, { 5, "" } }), lines[2]);

    // Slot 4 is new: two records of one method give one comment, the next method its own.
    Names n2;
    const int32_t a = n2.Add("Alpha"), z = n2.Add("Zeta");
    // With 3 in the fifth place a record describes a method's parameter: the first number is the
    // parameter and the second the offset of the method's name. The two records for Alpha stand
    // next to each other.
    const CompilerDeclaration params[] = {
        { 1, a, 284, 0, 3, 0 },
        { 2, a, 284, 0, 3, 0 },
        { -1, z, 285, 0, 3, 3 },
    };
    cb.GenerateCompilerMethod(params, 3, n2.bytes.data(), 4);
    const int16_t methods = MethodCodeId("Compiler_Methods");
    ASSERT_NE(0, methods);
    const auto p = Lines(methods);
    // An empty line, a comment and two declarations for Alpha, then an empty line, a comment and
    // one declaration for Zeta: 4 + 3 = 7.
    ASSERT_EQ(7u, p.size());
    EXPECT_TRUE(p[0].empty());
    EXPECT_EQ((L { { 23, "Alpha" } }), p[1]);
    EXPECT_EQ((L { { 1, "284" }, { 4, "" }, { 11, "Alpha" }, { 6, "" }, { 13, "2" }, { 5, "" } }), p[3]);
    EXPECT_TRUE(p[4].empty());
    EXPECT_EQ((L { { 23, "Zeta" } }), p[5]);
    EXPECT_EQ((L { { 1, "285" }, { 4, "" }, { 11, "Zeta" }, { 6, "" }, { 13, "-1" }, { 24, "" }, { 2, "3" }, { 25, "" }, { 5, "" } }),
              p[6]);
    // Each generation counts as a change of the structure.
    EXPECT_TRUE(IsStructureModifiedSinceCompile());
}

} // namespace

namespace {

// What the host tells about an incomplete compiler is shipped with the program.
TEST_F(CompilerHostTest, ATypingMethodItsModuleKeepsFromBeingReadIsLeftAlone)
{
    // The same starting point as in the test before: Compiler_Variables exists with one
    // declaration. Here a new declaration must not be added to it.
    TokenLineBuilder existing;
    existing.Command(283).Kind(kTokOpenParen).Named(kTokProcessVariable, "vcount").Kind(kTokCloseParen);
    MethodCodeBuilder b;
    ASSERT_TRUE(b.AddLine(existing));
    MethodCode code = b.Take(true);
    int16_t id = 0;
    ASSERT_EQ(noErr, SaveMethodCode(&id, code));
    DisposeMethodCode(&code);
    std::vector<uint8_t> entry(44, 0);
    entry[0] = 18;
    std::memcpy(&entry[1], "Compiler_Variables", 18);
    std::memcpy(&entry[32], &id, 2);
    Put("TP7Q", 0, entry);
    const std::vector<uint8_t> before = BytesOf(PseudoGet1Resource(T("CC7Q"), id));
    // Its module lets it be used only.
    Module module;
    module.number = 600;
    module.name = "Locked";
    // The id SaveMethodCode gave is used, so the lock falls on Compiler_Variables itself.
    module.lists[0] = { { id, kObjectUsableOnly, 0 } };
    Put("MOD4", 1, EncodeModule(module, false));
    Put("mo7Q", 1, { 0 });
    // (A usable-only method would be a protected resource: the test's is not.)
    std::unique_ptr<ModuleMgr> modules(new ModuleMgr);
    // Must come before LoadModules, which would otherwise apply the check to the unprotected
    // method.
    modules->SetSkipMethodCheck(true);
    ASSERT_EQ(kModulesLoaded, modules->LoadModules(false));
    SetModuleMgr(modules.get());

    ACompiler host;
    Q7Cto7Q cb(&host);
    Names names;
    const CompilerDeclaration vars[] = { { names.Add("vOther"), 0, 283, 0, 1, 0 } };
    cb.GenerateCompilerMethod(vars, 1, names.bytes.data(), 0);
    EXPECT_EQ(before, BytesOf(PseudoGet1Resource(T("CC7Q"), id)));
    // Comparing the whole list shows that this message came once and no other came with it. The
    // refusal also leaves the stamp alone, so existing compiled code does not become stale.
    EXPECT_EQ((std::vector<std::pair<int16_t, int16_t>> { { 190, 57 } }), messages);
    EXPECT_FALSE(IsStructureModifiedSinceCompile());
    SetModuleMgr(nullptr);
}

TEST(CompilerHostResources, IncompleteCompilerMessageIsShipped)
{
    // This test has no fixture, so it must itself put back the resource file that was current.
    const int16_t saved = TbResFileGetCurrent();
    const int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
    ASSERT_GE(ref, 0);
    TbResFileSetCurrent(ref);
    Handle list = TbResourceGetFromCurrentFile(T("STR#"), kCompilerMessages);
    ASSERT_NE(nullptr, list);
    Str255 text = { 0 };
    // Items 1 and 57 are the numbers the tests above expect the host to show, so this ties them to
    // the shipped texts. The strings have their length in the first byte.
    GetPStringListItem(list, 1, text);
    EXPECT_NE(std::string::npos, std::string(reinterpret_cast<char*>(text + 1), text[0]).find("7Q Compiler.rsr"));
    GetPStringListItem(list, 57, text);
    EXPECT_NE(std::string::npos, std::string(reinterpret_cast<char*>(text + 1), text[0]).find("module"));
    TbResFileClose(ref);
    if (saved != kTbResNoFile)
        TbResFileSetCurrent(saved);
}

} // namespace
