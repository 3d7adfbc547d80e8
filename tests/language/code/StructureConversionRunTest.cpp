// A structure of the older format, written here the way the older release left it
// (16-byte names, 44-byte fields, the previous token format, passwords kept in the
// users themselves, header format 9), converted by the program's own open and read
// back by a new process; a kill at any write of the conversion leaves a file that opens.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/PasswordLibrary.h"
#include "app/VSecurityManager.h"
#include "engine/database/StructureConversion.h"
#include "language/code/MethodRetokeniser.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "host/Files.h"
#include "host/Settings.h"
#include "storage/PseudoFileIO.h"
#include "toolbox/Memory.h"

#include <csignal>
#include <cstring>
#include <map>

namespace {

using namespace dbrun;

constexpr ResType kMenu = "MEN4"_os;
constexpr ResType kCode = "CC7Q"_os;
constexpr ResType kMethods = "TP7Q"_os;

// What the replaced services were told, and the answers they give. The fields asked, problems and
// messages are filled during a run; acceptProblems, user and password are set by a test before it.
struct Seen {
    int asked = 0;
    std::string problems;
    std::vector<std::pair<int16_t, int16_t>> messages;
    bool acceptProblems = true;
    std::string user = "Designer", password = "boss";
};
Seen gSeen;

// Starts the engine with its questions answered by gSeen in place of dialogs. The credentials are
// read here, so a test that wants another user has to change gSeen before the run and not during
// it.
void StartConvertingEngine()
{
    StartEngineCore();
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    s.ShowMessage = [](int16_t list, int16_t item) { gSeen.messages.push_back({ list, item }); };
    s.ConfirmStructureConversion = [] {
        ++gSeen.asked;
        return true;
    };
    // Keeps the text of the problems for the test and gives its chosen answer, so a refusal at
    // this late question can be tried as well.
    s.ConfirmConversionProblems = [](const std::string& problems) {
        gSeen.problems = problems;
        return gSeen.acceptProblems;
    };
    HandOverCredentials(gSeen.user, gSeen.password);
}

// Each layer pairs a start with its stop. The engine core comes first, as the language runtime is
// built on top of it.
const std::vector<UpperLayer> kLayers = { { StartConvertingEngine, StopEngineCore },
                                          { StartLanguageRuntime, ReleaseLanguageGlobals } };

// Returns a copy of the resource, so the bytes stay good when later calls move or release the
// handle. A resource that is absent gives an empty vector, the same as one of length 0.
std::vector<uint8_t> Read(ResType type, int16_t id)
{
    Handle h = PseudoGetResource(type, id, true);
    if (h == nullptr || *h == nullptr)
        return {};
    const uint8_t* p = reinterpret_cast<uint8_t*>(*h);
    return std::vector<uint8_t>(p, p + TbHandleGetSize(h));
}

// ASSERT_EQ leaves this function alone: after a failed write the caller goes on, with the test
// already marked as failed.
void Write(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
{
    ASSERT_EQ(noErr, PseudoWriteResource(bytes.data(), int32_t(bytes.size()), type, id, 0));
}

// The type argument sets the width: PutAt<int16_t> writes two bytes at the offset. There is no
// check of the end, so the vector has to be sized first.
template <typename T> void PutAt(std::vector<uint8_t>& b, size_t at, T v) { std::memcpy(b.data() + at, &v, sizeof v); }
// Gives 0 when the value would reach past the end, so a resource that came out too short fails a
// comparison and is not read beyond its bytes.
template <typename T> T GetAt(const std::vector<uint8_t>& b, size_t at)
{
    T v {};
    if (at + sizeof v <= b.size())
        std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// Writes a counted string, the length byte and then the characters, without a terminator. The
// caller provides zeroed room for all of it: a 16-byte field takes at most 15 characters.
void PutName(uint8_t* to, const std::string& name)
{
    to[0] = uint8_t(name.size());
    std::memcpy(to + 1, name.data(), name.size());
}

std::string NameAt(const std::vector<uint8_t>& b, size_t at)
{
    return at < b.size() ? std::string(reinterpret_cast<const char*>(b.data() + at + 1), b[at]) : std::string();
}

// An old-format line: the header, then tokens of the previous sizes.
std::vector<uint8_t> OldLine(const std::vector<std::vector<uint8_t>>& tokens)
{
    // The header is 16 bytes and its word at byte 2 counts the token bytes alone. The first line
    // of "Hello" has tokens of 14 + 2 + 8 = 24 bytes, so the line is 40 bytes long and the word is
    // 24.
    std::vector<uint8_t> line(16, 0);
    for (const auto& t : tokens)
        line.insert(line.end(), t.begin(), t.end());
    PutAt<int16_t>(line, 2, int16_t(line.size() - 16));
    return line;
}

// A named token has a fixed size whatever the length of its name: the kind at byte 0, the counted
// name from byte 2, and zeros up to the size given.
std::vector<uint8_t> OldNamed(uint8_t kind, const std::string& name, size_t size)
{
    std::vector<uint8_t> t(size, 0);
    t[0] = kind;
    PutName(t.data() + 2, name);
    return t;
}

// Lays out a method: a head of 10 bytes, then for each line a size word, the line and two zero
// bytes. The line count is stored negative at byte 8, so two lines give -2. A line of 40 bytes
// gets the size word 42, and the next size word follows 44 bytes later.
std::vector<uint8_t> StoredCode(const std::vector<std::vector<uint8_t>>& lines)
{
    std::vector<uint8_t> code(10, 0);
    code[0] = 0x11; // the head's words are kept as they are
    PutAt<int16_t>(code, 8, int16_t(-int16_t(lines.size())));
    for (const auto& l : lines) {
        const size_t at = code.size();
        code.resize(at + 2);
        PutAt<int16_t>(code, at, int16_t(l.size() + 2));
        code.insert(code.end(), l.begin(), l.end());
        code.resize(code.size() + 2, 0);
    }
    return code;
}

// An old set of users: the password itself in each record.
std::vector<uint8_t> ClearUsers(const std::vector<std::pair<std::string, std::string>>& users)
{
    // Builds the set by hand, with the name at byte 4 and the readable password at byte 36 of each
    // record. Each user also gets an empty hash, which keeps the two lists the same length.
    UserSet set;
    for (const auto& [name, password] : users) {
        Handle h = TbHandleNewZeroed(kUserRecordSize);
        PutName(reinterpret_cast<uint8_t*>(*h) + 4, name);
        PutName(reinterpret_cast<uint8_t*>(*h) + 36, password);
        set.users.push_back(h);
        set.hashes.emplace_back();
    }
    // Encoded before Clear empties the set; the bytes are a vector of their own and outlive the
    // records.
    std::vector<uint8_t> bytes = EncodeUserSet(set, true, 15);
    set.Clear();
    return bytes;
}

// Every resource of a file, as its format reads it.
std::map<std::pair<ResType, int16_t>, std::vector<uint8_t>> Contents(const std::string& path)
{
    // Brings up the memory and resource managers for itself and takes the resource manager down
    // again, so callers close their own file and manager first. The map is sorted by type and id,
    // so two files compare equal whatever order their resources are stored in.
    std::map<std::pair<ResType, int16_t>, std::vector<uint8_t>> all;
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath(path.c_str());
    EXPECT_GT(ref, 0);
    PseudoUseResFile(ref);
    // Types and resources are both counted from 1, so the loops include the count itself.
    for (int16_t t = 1; t <= PseudoCount1Types(); ++t) {
        const ResType type = PseudoGet1IndType(t);
        for (int16_t i = 1; i <= PseudoCount1Resources(type, true); ++i) {
            Handle h = PseudoGet1IndResource(type, i);
            int16_t id = 0;
            ResType ignored = 0;
            if (h != nullptr && PseudoGetResInfo(h, &id, &ignored) == noErr)
                all[{ type, id }] = Read(type, id);
        }
    }
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();
    return all;
}

// The file rewritten in the older release's form: tag "DDUU", map entries of 16 bytes
// (handle, run offset, size, attributes, id), every integer little-endian.
void WriteOlderRelease(const std::string& path)
{
    // The file is read completely before it is overwritten at the end. The groups below hold
    // pointers into this map, which therefore has to stay unchanged until the image is built.
    const auto all = Contents(path);
    std::map<ResType, std::vector<std::pair<int16_t, const std::vector<uint8_t>*>>> byType;
    for (const auto& [key, bytes] : all)
        byType[key.first].push_back({ key.second, &bytes });
    // The bytes go out in the order of the host, so the image is little-endian when the test runs
    // on a little-endian machine.
    auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // Two bytes for the number of types, 6 for each type (its count and its code) and 16 for each
    // resource. Two types with three resources in all take 2 + 12 + 48 = 62 bytes.
    uint32_t mapSize = 2;
    for (const auto& [type, entries] : byType)
        mapSize += 6 + 16 * uint32_t(entries.size());
    const uint32_t mapOffset = 4672;
    // The map gets whole units of 1024 bytes. A map of 62 bytes reserves 1024, so the first
    // resource starts at 4672 + 1024 = 5696, which is also a multiple of 64.
    uint32_t end = mapOffset + (mapSize + 1023) / 1024 * 1024;
    std::vector<uint8_t> image(end, 0);
    std::vector<uint8_t> map(mapSize, 0);
    put16(map, 0, uint16_t(byType.size()));
    size_t at = 2;
    for (const auto& [type, entries] : byType) {
        put16(map, at, uint16_t(entries.size()));
        put32(map, at + 2, type);
        at += 6;
        for (const auto& [id, bytes] : entries) {
            // Each resource has 8 bytes in front of it, a tag word, its type and its id, and the
            // stored size counts them.
            const uint32_t size = uint32_t(bytes->size()) + 8;
            const uint32_t run = end;
            // Runs fill whole blocks of 64 bytes: 100 bytes of data make a size of 108 and take up
            // 128. The entry in the map keeps the 108.
            end += (size + 63) / 64 * 64;
            image.resize(end, 0);
            put16(image, run, 0x4446);
            put32(image, run + 2, type);
            put16(image, run + 6, uint16_t(id));
            if (!bytes->empty())
                std::memcpy(image.data() + run + 8, bytes->data(), bytes->size());
            // The first four bytes of the entry, the handle, and the attributes at 12 stay 0 from
            // the zeroed map.
            put32(map, at + 4, run);
            put32(map, at + 8, size);
            put16(map, at + 14, uint16_t(id));
            at += 16;
        }
    }
    // The map can be copied in only now, when the offset of every run is known. The header below
    // needs the final end for the same reason.
    std::memcpy(image.data() + mapOffset, map.data(), map.size());
    put32(image, 0, 0x44445555);
    put32(image, 4, end);
    put32(image, 8, mapOffset);
    put32(image, 12, 64);
    put32(image, 16, mapSize);
    put32(image, 64, 4160);
    // Marks each 64-byte block up to the end as used, lowest bit first, which is right because the
    // image is packed without gaps. The bits lie between 4160 and the map at 4672: 512 bytes for
    // 4096 blocks, so the image must not grow beyond 262144 bytes.
    for (uint32_t block = 0; block < end / 64; ++block)
        image[4160 + block / 8] |= uint8_t(1u << (block % 8));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(image.size(), std::fwrite(image.data(), 1, image.size(), f));
    std::fclose(f);
}

// Header9 has the old layouts in a file of the current format, OlderRelease has the same resources
// in the older file format, and Oldest also has the shorter header of format 3 and users scrambled
// with the older key.
enum class OlderForm { Header9, OlderRelease, Oldest };

// Builds an older structure, lets a run convert it and reads the result back in a new process. The
// id of the form list is kept in the fixture, because the conversion keeps the id and the test
// looks the list up again afterwards.
class StructureConversionRunTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        // The base class comes first, as the path below lies in the home folder it sets up.
        DatabaseRunFixture::SetUp();
        gSeen = Seen {};
        resources = (home.path() / "Base.7QR").string();
    }

    // Table T with the alpha field "Name" (20) and the long "Customer number" (a name
    // longer than the old 15 characters is not possible there: "Customer numbe").
    void MakeOlderStructure(OlderForm form = OlderForm::Header9)
    {
        // Starts from a sound structure of the current layout and then replaces one resource after
        // another by its older shape, so that everything not touched here is valid.
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Number", kFieldLongValue, 0, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);

        std::vector<uint8_t> header = Read(kPrefsResType, 0);
        header[kPrFormat] = kConvertibleStructureFormat;
        Write(kPrefsResType, 0, header);
        // The id of the first table's fields stands right behind the fixed part of the header. It
        // is the same for all three forms, since the header is cut down for the oldest one only
        // later.
        const int16_t fieldsId = GetAt<int16_t>(header, kPrefsHeaderSize);
        Write(kTableNamesResType, 0, { 1, 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });

        // Fields of 44 bytes: a 16-byte name, then what now follows the 32-byte name.
        const std::vector<uint8_t> fields = Read(kFieldArrayResType, fieldsId);
        const int16_t count = GetAt<int16_t>(fields, 0);
        std::vector<uint8_t> old(fields.begin(), fields.begin() + kFieldArrayHeader);
        for (int16_t f = 0; f < count; ++f) {
            const uint8_t* d = fields.data() + kFieldArrayHeader + f * kFieldDescriptorSize;
            std::vector<uint8_t> entry(kOldFieldDescriptorSize, 0);
            // Takes the first 16 of the 32 name bytes and then the 28 bytes behind the name, 44 in
            // all. This works for names of up to 15 characters, as both of the names here are.
            std::memcpy(entry.data(), d, 16);
            std::memcpy(entry.data() + 16, d + 32, 28);
            old.insert(old.end(), entry.begin(), entry.end());
        }
        Write(kFieldArrayResType, fieldsId, old);
        formsId = GetAt<int16_t>(fields, 4);
        std::vector<uint8_t> forms(6 + kOldFormEntrySize, 0);
        PutAt<int16_t>(forms, 0, 1);
        PutName(forms.data() + 6, "Input");
        // The entry's name grows from 16 to 32 bytes in the conversion, which moves whatever
        // follows it by 16: 18 becomes 34.
        PutAt<int16_t>(forms, 6 + 18, 77); // the form method's 'CC7Q' id (now at 34)
        Write(kTableFormsResType, formsId, forms);

        // A method "Hello" (code 5) and a damaged one (code 6), 28-byte entries.
        std::vector<uint8_t> methods(2 * kOldMethodEntryBytes, 0);
        PutName(methods.data(), "Hello");
        PutAt<int16_t>(methods, 16, 5);
        PutName(methods.data() + kOldMethodEntryBytes, "Broken");
        PutAt<int16_t>(methods, kOldMethodEntryBytes + 16, 6);
        Write(kMethods, 0, methods);
        // Two lines with the token kinds whose size or layout matters here: a named variable, an
        // assignment, a text constant and a method call. The names have to come through the
        // conversion unharmed.
        Write(kCode, 5,
              StoredCode({ OldLine({ OldNamed(kTokProcessVariable, "vGreeting", 14), { kTokAssign, 0 },
                                     { kTokConstant, 0, 0, 0, 2, 'h', 'i', 0 } }),
                           OldLine({ OldNamed(kTokMethodCall, "Other", 18) }) }));
        std::vector<uint8_t> broken = StoredCode({ OldLine({ { kTokAssign, 0 } }) });
        // The method is built correctly first and then spoiled: byte 10 is the size word of its
        // first line, now 900 in a resource of 10 + 2 + 18 + 2 = 32 bytes.
        PutAt<int16_t>(broken, 10, 900); // a line running past the resource
        Write(kCode, 6, broken);

        // A menu of one item of 70 bytes, its flags word (at 48) with the bit the
        // open clears once.
        std::vector<uint8_t> menu(24 + kOldMenuItemSize, 0);
        PutAt<int16_t>(menu, 0, 1);
        PutName(menu.data() + 24, "Quit");
        // 0x0041 sets bits 0 and 6. After the conversion the word is at 48 + 16 = 64 and has to be
        // 1: bit 6 is cleared and bit 0 is kept.
        PutAt<uint16_t>(menu, 24 + 48, 0x0041);
        Write(kMenu, 128, menu);

        // The order gives the user numbers: Designer 1, Administrator 2, Maria 3. The empty
        // password and the third user are needed later, for the hash kinds and for a login that
        // may not convert.
        std::vector<uint8_t> users = ClearUsers({ { "Designer", "boss" }, { "Administrator", "" }, { "Maria", "secret" } });
        if (form == OlderForm::Oldest) {
            // The oldest header: shorter, another format, no check value; the users
            // scrambled with the older key alone.
            header.resize(size_t(kPrefsHeaderSize + kPrefsTableEntrySize));
            header[kPrFormat] = 3;
            PutAt<int16_t>(header, kPrCheckValue, 0);
            Write(kPrefsResType, 0, header);
            // Takes off the current scrambling and puts on the older one. Both routines are their
            // own inverse, so the one that unscrambles is used here to scramble.
            ObfuscateUsers(users.data(), users.size());
            UnscrambleOlderUsers(users.data(), users.size(), OlderUsersKey());
            // The second user resource gets the same treatment, as a structure with the two under
            // different keys would not be one of the oldest form.
            std::vector<uint8_t> second = Read(kUsersType, 1);
            ObfuscateUsers(second.data(), second.size());
            UnscrambleOlderUsers(second.data(), second.size(), OlderUsersKey());
            Write(kUsersType, 1, second);
        }
        Write(kUsersType, 0, users);
        // The current layout stores hashes in a resource of their own. It has to go, or the
        // structure would not look like one that keeps its passwords in the users.
        PseudoRemoveResourceByID(kPasswordHashType, 0, true);
        ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
        // WriteOlderRelease starts a resource manager of its own, so this one has to be closed
        // down first, with the changes already in the file.
        DisposePseudoResManager();
        if (form == OlderForm::OlderRelease)
            WriteOlderRelease(resources);
        if (form == OlderForm::Oldest) {
            // Marks the file itself with the oldest structure type, outside its resources. It
            // comes last, when nothing writes the file any more.
            ASSERT_EQ(0, HostWriteAfpInfo(resources, kOldestStructureType, "7Q03"_os));
        }
    }

    void ConvertsAndReadsBack(OlderForm form);

    std::string resources;
    int16_t formsId = 0;
};

// What a run in a new process reads of the converted structure.
void ReportConverted()
{
    using testsupport::ChildReport;
    // Runs inside the new process, so nothing left in memory by the converting run can help it.
    // Each result goes back under a name, and ExpectConverted compares them in the test.
    const std::vector<uint8_t> header = Read(kPrefsResType, 0);
    ChildReport("format", int64_t(header.size() > 4 ? header[4] : -1));
    ChildReport("check", int64_t(GetAt<int16_t>(header, 10)));
    ChildReport("names", NameAt(Read(kTableNamesResType, 0), 0) + "/" + std::to_string(Read(kTableNamesResType, 0).size()));
    // Reads the fields through the engine's table entries and not from the resource, which shows
    // that the engine has loaded the converted layout as well.
    Handle fa = TableEntries().empty() ? nullptr : TableEntries()[0].fieldArray;
    if (fa != nullptr) {
        const std::vector<uint8_t> f(reinterpret_cast<uint8_t*>(*fa), reinterpret_cast<uint8_t*>(*fa) + TbHandleGetSize(fa));
        ChildReport("fields", NameAt(f, kFieldArrayHeader) + "," +
                                  std::to_string(GetAt<int16_t>(f, kFieldArrayHeader + kFdAlphaLength)) + "," +
                                  NameAt(f, kFieldArrayHeader + kFieldDescriptorSize) + "," +
                                  std::to_string(f[kFieldArrayHeader + kFieldDescriptorSize + kFdType]));
    }
    const std::vector<uint8_t> methods = Read(kMethods, 0);
    ChildReport("methods", NameAt(methods, 0) + "," + std::to_string(GetAt<int16_t>(methods, 32)) + "," +
                               NameAt(methods, 44) + "/" + std::to_string(methods.size()));
    MethodCode code;
    std::string tokens;
    if (LoadMethodCode(5, &code) == noErr) {
        for (int32_t i = 0; i < MethodLineCount(code); ++i) {
            Handle line = MethodLine(code, i);
            int16_t position = 0;
            uint8_t buffer[kTokenBufferSize];
            // ReadLineToken moves the position on by one token and fills the buffer anew each
            // time, until it gives the end kind. A name is counted at buffer[2] and starts at
            // buffer[3]; the first line reads "9:vGreeting 7 2 | ".
            for (uint8_t kind; (kind = ReadLineToken(line, buffer, &position)) != kTokEnd;) {
                tokens += std::to_string(kind);
                if (kind == kTokProcessVariable || kind == kTokMethodCall)
                    tokens += ":" + std::string(reinterpret_cast<char*>(buffer + 3), buffer[2]);
                tokens += " ";
            }
            tokens += "| ";
        }
        DisposeMethodCode(&code);
    }
    ChildReport("tokens", tokens);
    // Puts two facts into one number, the line count times 1000 plus the size. An emptied method
    // has 0 lines and its head of 10 bytes, so 10 is the one value that passes.
    ChildReport("broken", int64_t(GetAt<int16_t>(Read(kCode, 6), 8)) * 1000 + int64_t(Read(kCode, 6).size()));
    const std::vector<uint8_t> menu = Read(kMenu, 128);
    ChildReport("menu", NameAt(menu, 24) + "," + std::to_string(GetAt<uint16_t>(menu, 24 + 64)) + "/" +
                            std::to_string(menu.size()));
    ChildReport("marker", PseudoGetResource(kConversionMarkerType, 0, true) != nullptr);
    // The users: passwords checked through their hashes, none of them kept.
    VSecurityProvider_7Q* own = TheSecurityManager() ? TheSecurityManager()->OwnProvider() : nullptr;
    if (own != nullptr) {
        VSecurityToken* maria = own->CreateToken(3, nullptr);
        // The wrong password differs in the case of one letter, so a comparison that ignores case
        // would be noticed.
        const std::string right = "secret", wrong = "Secret";
        ChildReport("maria", maria != nullptr && maria->CheckPassword(&right) && !maria->CheckPassword(&wrong));
        if (maria)
            maria->Release();
        Handle record = own->UserRecord(3);
        const std::vector<uint8_t> r(reinterpret_cast<uint8_t*>(*record), reinterpret_cast<uint8_t*>(*record) + kUserRecordSize);
        // True would mean that the readable password is still in the record at byte 36; the
        // expected answer is false.
        ChildReport("clear", NameAt(r, 36) == "secret");
        // Maria's password has to have become a hash of kind 1, while the Administrator's empty
        // one gives kind 0.
        ChildReport("hashed", own->HashOf(3) != nullptr && own->HashOf(3)->kind == 1 && own->HashOf(2)->kind == 0);
    }
    // -99 stands for nobody logged in, so that case cannot be mistaken for a user number.
    ChildReport("user", int64_t(CurrentToken() ? CurrentToken()->User() : -99));
}

void ExpectConverted(const testsupport::ChildOutcome& out)
{
    EXPECT_TRUE(out.Bool("open"));
    EXPECT_EQ(15, out.Int("format"));
    EXPECT_EQ(4444, out.Int("check"));
    EXPECT_EQ("T/32", out.Text("names"));
    EXPECT_EQ("Name,20,Number,9", out.Text("fields"));
    EXPECT_EQ("Hello,5,Broken/88", out.Text("methods"));
    EXPECT_EQ("9:vGreeting 7 2 | 11:Other | ", out.Text("tokens"));
    // "Hello" keeps its code 5, and "Broken" starts at 44, the new entry size: two entries make 88
    // bytes.
    EXPECT_EQ(10, out.Int("broken")) << "the damaged method became an empty one";
    EXPECT_EQ("Quit,1/110", out.Text("menu"));
    EXPECT_TRUE(out.Bool("maria"));
    EXPECT_FALSE(out.Bool("clear"));
    EXPECT_TRUE(out.Bool("hashed"));
    EXPECT_EQ(1, out.Int("user"));
}

TEST_F(StructureConversionRunTest, AnOlderStructureIsConvertedByTheOpenAndReadsBackInTheNextRun)
{
    // All three forms are made in the same home folder, so the files of the previous one are
    // removed before each.
    for (OlderForm form : { OlderForm::Header9, OlderForm::OlderRelease, OlderForm::Oldest }) {
        SCOPED_TRACE(int(form));
        fs::remove_all(home.path() / "Base.7QR");
        fs::remove_all(home.path() / "Base.7QB");
        fs::remove_all(home.path() / "Base.7QD");
        ConvertsAndReadsBack(form);
    }
}

void StructureConversionRunTest::ConvertsAndReadsBack(OlderForm form)
{
    gSeen = Seen {};
    MakeOlderStructure(form);
    // The first run converts in this process. It has to ask once, name code 6 among the problems
    // and still open, since the problems are accepted by default.
    Run(nullptr, kLayers);
    EXPECT_TRUE(gOpenSeen);
    EXPECT_EQ(1, gSeen.asked);
    EXPECT_NE(std::string::npos, gSeen.problems.find("6")) << gSeen.problems;
    EXPECT_TRUE(gSeen.messages.empty());

    gSeen = Seen {};
    const testsupport::ChildOutcome out = RunInNewProcess(ReportConverted, kLayers);
    ExpectConverted(out);
    EXPECT_TRUE(out.Bool("marker"));
    EXPECT_EQ(0, gSeen.asked) << "a converted structure is not converted again";
    // The form list kept its form, now in 270-byte entries.
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    const std::vector<uint8_t> forms = Read(kTableFormsResType, formsId);
    // One entry of 270 bytes behind the 6-byte head, 276 in all.
    EXPECT_EQ(size_t(6 + kFormEntrySize), forms.size());
    EXPECT_EQ("Input", NameAt(forms, 6));
    EXPECT_EQ(77, GetAt<int16_t>(forms, 6 + 34));
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();
    uint32_t type = 0, creator = 0;
    // The type of the file is brought up to date too, whichever of the three forms it started
    // from.
    ASSERT_EQ(0, HostReadAfpInfo(resources, type, creator));
    EXPECT_EQ("BAS5"_os, type);
}

TEST_F(StructureConversionRunTest, AnOlderReleaseFileOfTheCurrentLayoutOnlyChangesItsFileFormat)
{
    // The current layout with its users already hashed, in a file of the older release.
    MakeStructure();
    CreateMemoryMgr();
    InitPseudoResManager();
    int16_t ref = PseudoOpenResFileByPath(resources.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    const std::vector<uint8_t> clear = ClearUsers({ { "Designer", "boss" }, { "Administrator", "" } });
    std::vector<uint8_t> users, hashes;
    // The users are hashed by the conversion's own routine and stored with their hashes, so the
    // layout is current in every respect. What remains to be converted is the form of the file.
    ASSERT_EQ(noErr, ConvertClearPasswordUsers(clear.data(), clear.size(), true, 15, users, hashes));
    Write(kUsersType, 0, users);
    Write(kPasswordHashType, 0, hashes);
    ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
    DisposePseudoResManager();
    const auto before = Contents(resources);
    WriteOlderRelease(resources);

    Run(nullptr, kLayers);
    EXPECT_TRUE(gOpenSeen) << "the Designer logs in with the password the hash was made of";
    EXPECT_EQ(1, gSeen.asked);
    uint8_t tag[4] = {};
    std::FILE* f = std::fopen(resources.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(4u, std::fread(tag, 1, 4, f));
    std::fclose(f);
    EXPECT_EQ(0, std::memcmp(tag, "XUDD", 4)) << "the current format's tag";
    const auto after = Contents(resources);
    // The hashes must come through unchanged: made a second time from users that no longer hold a
    // password, they would lock everybody out.
    EXPECT_EQ(before.at({ kUsersType, 0 }), after.at({ kUsersType, 0 }));
    EXPECT_EQ(before.at({ kPasswordHashType, 0 }), after.at({ kPasswordHashType, 0 }));
    // Nothing of the layout was rewritten.
    for (const auto& [key, bytes] : before)
        if (key.first == kFieldArrayResType || key.first == kTableNamesResType || key.first == kTableFormsResType) {
            // The count is tested first because at() throws for a key that is absent, which would
            // end the test without saying which resource it was.
            EXPECT_TRUE(after.count(key) && after.at(key) == bytes) << key.second;
        }
}

TEST_F(StructureConversionRunTest, AnOlderReleaseFileWithAHeaderOfNoKnownFormatIsRefusedAsItWas)
{
    MakeStructure();
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    std::vector<uint8_t> header = Read(kPrefsResType, 0);
    // 14 is neither the current format 15 nor one of the older formats that the conversion
    // accepts.
    header[kPrFormat] = 14;
    Write(kPrefsResType, 0, header);
    ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
    DisposePseudoResManager();
    WriteOlderRelease(resources);
    // Reads the raw bytes and not the resources, because the claim is that the file was not
    // written at all. Opening it through the resource layer could itself alter it.
    auto bytes = [this] {
        std::FILE* f = std::fopen(resources.c_str(), "rb");
        std::vector<uint8_t> all;
        for (int c; f != nullptr && (c = std::fgetc(f)) != EOF;)
            all.push_back(uint8_t(c));
        if (f != nullptr)
            std::fclose(f);
        return all;
    };
    const std::vector<uint8_t> before = bytes();
    Run(nullptr, kLayers);
    EXPECT_FALSE(gOpenSeen);
    const std::vector<std::pair<int16_t, int16_t>> told = { { 1012, 26 } };
    EXPECT_EQ(told, gSeen.messages) << "it cannot be converted";
    const std::vector<uint8_t> after = bytes();
    EXPECT_TRUE(before == after) << "the file was not written";
    // Helps to find a failure: names at most 12 differing positions. It stops at the end of the
    // shorter file, so the sizes are compared separately below.
    for (size_t i = 0, shown = 0; i < std::min(before.size(), after.size()) && shown < 12; ++i)
        if (before[i] != after[i]) {
            ADD_FAILURE() << "at " << i << ": " << int(before[i]) << " -> " << int(after[i]);
            ++shown;
        }
    EXPECT_EQ(before.size(), after.size());
}

TEST_F(StructureConversionRunTest, ARefusedConversionLeavesTheStructureAsItWas)
{
    // A way to provoke a refusal and the message it has to give. The change may act on the answers
    // in gSeen or on the structure file.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::pair<int16_t, int16_t> message;
    };
    const Case cases[] = {
        { "a user who is not the Designer or the Administrator",
          [] {
              gSeen.user = "Maria";
              gSeen.password = "secret";
          },
          { 1012, 23 } },
        { "the problems the check found not accepted", [] { gSeen.acceptProblems = false; }, { 1012, 6 } },
        { "damaged users",
          [this] {
              CreateMemoryMgr();
              InitPseudoResManager();
              const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
              PseudoUseResFile(ref);
              std::vector<uint8_t> users = Read(kUsersType, 0);
              // Cuts 20 bytes off the end, so the stored users stop before their last record is
              // complete.
              users.resize(users.size() - 20);
              Write(kUsersType, 0, users);
              PseudoCloseResFile(ref, true);
              DisposePseudoResManager();
          },
          { 1012, kDamagedUsersMessage } },
    };
    MakeOlderStructure();
    const fs::path saved = home.path() / "saved.7QR";
    fs::copy_file(resources, saved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(saved, resources, fs::copy_options::overwrite_existing);
        // The order matters: the file is restored and gSeen reset before the change, as either
        // would undo it, and the copy for the comparison is made after it, so that damage done on
        // purpose counts as the starting state.
        gSeen = Seen {};
        c.change();
        const fs::path before = home.path() / "before.7QR";
        fs::copy_file(resources, before, fs::copy_options::overwrite_existing);
        Run(nullptr, kLayers);
        EXPECT_FALSE(gOpenSeen);
        const std::vector<std::pair<int16_t, int16_t>> told = { c.message };
        EXPECT_EQ(told, gSeen.messages);
        // Compared resource by resource, so it is the contents that must not have changed.
        EXPECT_TRUE(Contents(resources) == Contents(before.string())) << "the structure file did not change";
    }
}

TEST_F(StructureConversionRunTest, UnattendedTheUsersSettingsDecide)
{
    // The program's own questions, with no dialog on screen and none scripted.
    const std::vector<UpperLayer> unattended = { { [] {
                                                      StartEngineCore();
                                                      HandOverCredentials("Designer", "boss");
                                                  },
                                                   StopEngineCore },
                                                 { StartLanguageRuntime, ReleaseLanguageGlobals } };
    MakeOlderStructure();
    SettingsStore store(SettingsStore::UserFilePath());
    struct Case {
        uint32_t acceptConversion, acceptProblems;
        bool opens;
    };
    // Both settings have to be 1 for the conversion to go through. The order of the cases counts:
    // the two refusals leave the older structure in place for the next, and the one that opens
    // converts it and so comes last.
    for (const Case& c : { Case { 0, 1, false }, Case { 1, 0, false }, Case { 1, 1, true } }) {
        SCOPED_TRACE(std::to_string(c.acceptConversion) + std::to_string(c.acceptProblems));
        ASSERT_EQ(SettingsStatus::Ok, store.SetUint32("SOFTWARE\\7Q\\Conversion", "AcceptConversion", c.acceptConversion));
        ASSERT_EQ(SettingsStatus::Ok, store.SetUint32("SOFTWARE\\7Q\\Conversion", "AcceptProblems", c.acceptProblems));
        const testsupport::ChildOutcome out = RunInNewProcess(ReportConverted, unattended, !c.opens);
        EXPECT_EQ(c.opens, out.Bool("open"));
        EXPECT_EQ(c.opens ? 0 : 1, out.Int("code")) << "a refused open ends the program with status 1";
    }
    gSeen = Seen {};
    // Opens the structure once more with the usual layers, to show that the unattended run
    // converted it as fully as an attended one.
    ExpectConverted(RunInNewProcess(ReportConverted, kLayers));
}

class StructureConversionKillTest : public StructureConversionRunTest,
                                    public ::testing::WithParamInterface<OlderForm> {};

// Runs the test for two of the forms: the layout conversion inside a current file, and the one
// that also has to rewrite the file format.
INSTANTIATE_TEST_SUITE_P(Forms, StructureConversionKillTest,
                         ::testing::Values(OlderForm::Header9, OlderForm::OlderRelease));

TEST_P(StructureConversionKillTest, AKillDuringTheConversionLeavesAFileThatOpens)
{
    MakeOlderStructure(GetParam());
    const fs::path saved = home.path() / "saved.7QR";
    fs::copy_file(resources, saved);
    // Writes are counted from the question on; the child dies at the n-th.
    static int sWrites = 0;
    static int sKillAt = 0;
    static bool sCounting = false;
    int killed = 0;
    for (int n : { 2, 6, 15, 40 }) {
        SCOPED_TRACE(n);
        // Each round starts from the same unconverted file, whatever the previous one left behind.
        fs::copy_file(saved, resources, fs::copy_options::overwrite_existing);
        fs::remove(home.path() / "Base.7QD");
        sKillAt = n;
        testsupport::ChildProcess child = testsupport::StartChild([&] {
            sWrites = 0;
            sCounting = false;
            SetPseudoWriteFault([](int64_t, int32_t) -> OSErr {
                // SIGKILL cannot be caught, so the child ends on the spot: no destructor runs and
                // no buffer is flushed, as when a process is killed from outside. Writes before
                // the question do not count.
                if (sCounting && ++sWrites == sKillAt)
                    ::raise(SIGKILL);
                return noErr;
            });
            gSeen = Seen {};
            Run(nullptr, { { [] {
                                StartConvertingEngine();
                                // Set after StartConvertingEngine, which has just installed its
                                // own answer. Counting starts as the question is answered, so n =
                                // 2 is the second write from then on.
                                TheDatabaseOpenServices().ConfirmStructureConversion = [] {
                                    sCounting = true;
                                    return true;
                                };
                            },
                             StopEngineCore },
                           { StartLanguageRuntime, ReleaseLanguageGlobals } });
            SetPseudoWriteFault(nullptr);
            // Reached when the child was not killed. The count shows that the run ended with fewer
            // than n writes and did not simply miss its kill.
            testsupport::ChildReport("writes", int64_t(sWrites));
        });
        const testsupport::ChildOutcome died = child.Wait();
        died.ReportFailures();
        killed += died.signal == SIGKILL;
        if (died.signal != SIGKILL) {
            EXPECT_LT(died.Int("writes"), n) << "ended without the kill only when it wrote less";
        }
        gSeen = Seen {};
        // Whatever the kill left, the next process has to end with the complete result, either by
        // converting afresh or by opening what was already finished.
        ExpectConverted(RunInNewProcess(ReportConverted, kLayers));
    }
    // One of the four may run to its end unharmed, as 40 writes can be more than the conversion
    // needs; fewer than three kills would mean that the test hardly tried anything.
    EXPECT_GE(killed, 3) << "the kills fell inside the conversion";
}

} // namespace
