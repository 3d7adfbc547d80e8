// The line check over one table of damaged lines, the check of stored methods in a
// structure's resource file (read back after it was reopened), the retokeniser's text
// and lines, and damaged 'CC7Q' resources fed to the check: each answers a code and
// none reads outside its bytes.
#include "tests/language/code/MethodTextFixture.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/services/StorageServices.h"
#include "language/code/MethodRetokeniser.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"

#include <filesystem>
#include <random>

namespace {

using namespace codetest;
namespace fs = std::filesystem;

constexpr ResType kCode = "CC7Q"_os;

class MethodRetokeniserTest : public MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        if (HasFatalFailure())
            return;
        CreateMemoryMgr();
        InitPseudoResManager();
        path = (dir.path() / "Base.7QR").string();
        Open(true);
    }
    void TearDown() override
    {
        Close();
        DisposePseudoResManager();
        MethodTextFixture::TearDown();
    }
    void Open(bool create)
    {
        ref = create ? PseudoCreateResFileByPath(path.c_str(), "BAS5"_os, "7Q06"_os)
                     : PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
    }
    void Close()
    {
        if (ref > 0)
            PseudoCloseResFile(ref, true);
        ref = -1;
    }
    void Reopen()
    {
        Close();
        Open(false);
    }
    int16_t Store(std::vector<Handle> lines, bool structured = true)
    {
        MethodCodeBuilder b;
        for (Handle l : lines)
            b.AddLine(l);
        MethodCode code = b.Take(structured);
        int16_t id = 0;
        EXPECT_EQ(noErr, SaveMethodCode(&id, code));
        DisposeMethodCode(&code);
        return id;
    }
    void PutRaw(int16_t id, const std::vector<uint8_t>& bytes)
    {
        PseudoRemoveResourceByID(kCode, id, true);
        Handle h = TbHandleNew(int32_t(bytes.size()));
        if (!bytes.empty())
            std::memcpy(*h, bytes.data(), bytes.size());
        ASSERT_EQ(noErr, PseudoAddResource(h, kCode, id));
    }
    std::vector<uint8_t> Bytes(int16_t id)
    {
        Handle h = PseudoGetResource(kCode, id, true);
        if (!h)
            return {};
        return std::vector<uint8_t>(*h, *h + TbHandleGetSize(h));
    }
    int32_t StoredLineCount(int16_t id)
    {
        MethodCode code;
        if (LoadMethodCode(id, &code) != noErr)
            return -99999;
        const int32_t n = code.count;
        DisposeMethodCode(&code);
        return n;
    }

    testsupport::TempDir dir;
    std::string path;
    int16_t ref = -1;
};

// Pokes a 16-bit word into the line at a byte offset (tokens start at 16).
Handle Poke(Handle line, int32_t at, int16_t value)
{
    std::memcpy(*line + at, &value, 2);
    return line;
}

Handle PokeByte(Handle line, int32_t at, uint8_t value)
{
    (*line)[at] = char(value);
    return line;
}

TEST_F(MethodRetokeniserTest, EachDamagedLineGivesItsCode)
{
    const int16_t commands = CheckedCommandCount();
    ASSERT_GT(commands, 100) << "the command words ship";
    struct Case {
        const char* what;
        Handle line;
        int16_t code;
        Handle defaults = nullptr;
    } cases[] = {
        {"a valid line", TokenLineBuilder().Field(2, 1).Kind(kTokAssign).Long(5).Take(), 0},
        {"field 0 of an existing table", TokenLineBuilder().Field(0, 2).Take(), 0},
        {"a path into a subtable", TokenLineBuilder().Field(3, 1, {2, 1}).Take(), 0},
        {"the last command", TokenLineBuilder().Command(commands).Take(), 0},
        {"parameter -1", TokenLineBuilder().Parameter(-1).Take(), 0},
        {"an operator of 24", TokenLineBuilder().Operator(24).Take(), 0},
        {"a command past the count", TokenLineBuilder().Command(int16_t(commands + 1)).Take(), kCheckCommandNumber},
        {"an operator of 25", PokeByte(TokenLineBuilder().Operator(1).Take(), 18, 25), kCheckOperator},
        {"a constant of type 2", PokeByte(TokenLineBuilder().Long(5).Take(), 18, 2), kCheckConstantType},
        {"a table beyond the count", TokenLineBuilder().Field(1, 3).Take(), kCheckFieldReference},
        {"a negative table", Poke(TokenLineBuilder().Field(1, 1).Take(), 20, -1), kCheckFieldReference},
        {"a negative field", Poke(TokenLineBuilder().Field(1, 1).Take(), 18, -2), kCheckFieldReference},
        {"a field beyond its table", TokenLineBuilder().Field(4, 1).Take(), kCheckFieldReference},
        {"a negative path count", Poke(TokenLineBuilder().Field(3, 1).Take(), 22, -1), kCheckFieldReference},
        {"a path through a field that is no subtable", TokenLineBuilder().Field(1, 1, {1}).Take(), kCheckFieldReference},
        {"a step beyond its subtable", TokenLineBuilder().Field(3, 1, {3}).Take(), kCheckFieldReference},
        {"a deeper path is accepted", Poke(TokenLineBuilder().Field(3, 1).Take(), 22, 6), 0},
        {"parameter -2", TokenLineBuilder().Parameter(-2).Take(), kCheckParameterNumber},
        {"an invalid kind ends the line", PokeByte(TokenLineBuilder().Long(1).Command(-5).Take(), 24, 10), 0},
        {"a name running past the line", PokeByte(TokenLineBuilder().Named(kTokProcessVariable, "ab").Take(), 18, 60),
         kCheckDamaged},
        {"a length past the handle", Poke(TokenLineBuilder().Long(1).Take(), 2, 400), kCheckDamaged},
        {"a negative length", Poke(TokenLineBuilder().Long(1).Take(), 2, -7), kCheckDamaged},
        {"a field of the default table", TokenLineBuilder().Field(3, 0).Take(), 0, Customers()},
        {"past the default table", TokenLineBuilder().Field(4, 0).Take(), kCheckFieldReference, Customers()},
        {"table 0 without a default table", TokenLineBuilder().Field(40, 0).Take(), 0},
        {"no line", nullptr, kCheckMissingCode},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, ValidateTokenisedLine(c.defaults, c.line)) << c.what;
        if (c.line)
            TbHandleDispose(c.line);
    }
}

TEST_F(MethodRetokeniserTest, StoredMethodsAreCheckedLineByLine)
{
    const int16_t good = Store({TokenLineBuilder().Field(2, 1).Kind(kTokAssign).Long(5).Take(),
                                TokenLineBuilder().Command(1).Take()});
    const int16_t bad = Store({TokenLineBuilder().Long(1).Take(), TokenLineBuilder().Parameter(-3).Take(),
                               TokenLineBuilder().Field(1, 3).Take()});
    // A line whose token area claims more than its size: damaged.
    const int16_t overrun = Store({Poke(TokenLineBuilder().Long(1).Take(), 2, 100)});
    Reopen();
    EXPECT_EQ(0, CheckMethodResource(nullptr, good));
    EXPECT_EQ(kCheckParameterNumber, CheckMethodResource(nullptr, bad)) << "the first failing line decides";
    EXPECT_EQ(kCheckMissingCode, CheckMethodResource(nullptr, 4321));
    const int16_t check = CheckMethodResource(nullptr, overrun);
    EXPECT_EQ(kCheckDamaged, check);

    // A resource whose lines run past its end: the load fails.
    std::vector<uint8_t> bytes = Bytes(good);
    bytes.resize(bytes.size() - 3);
    PutRaw(good, bytes);
    EXPECT_EQ(kCheckMissingCode, CheckMethodResource(nullptr, good));
    // A raised damage flag of the byte-order conversion while the code loads.
    SetByteSwapErrorFlag(false);
    auto saved = gStorageServices.PseudoGetResource;
    gStorageServices.PseudoGetResource = [saved](ResType type, int16_t id) {
        SetByteSwapErrorFlag(true);
        return saved(type, id);
    };
    EXPECT_EQ(kCheckDamaged, CheckMethodResource(nullptr, bad));
    gStorageServices.PseudoGetResource = saved;
    EXPECT_FALSE(ByteSwapErrorFlag());
}

TEST_F(MethodRetokeniserTest, TextIsRenderedAndParsedAgain)
{
    const int16_t id = Store({TokenLineBuilder().Field(2, 1).Kind(kTokAssign).Long(5).Take(),
                              TokenLineBuilder().Named(kTokProcessVariable, "vTotal").Kind(kTokAssign).Long(7).Take()});
    Reopen();
    CMethodRetokeniser r(ref, id, nullptr);
    ASSERT_EQ(0, r.LoadText());
    const std::string text = Mac(r.Text());
    ASSERT_EQ(std::string::npos, text.find('\n'));
    const size_t cut = text.find('\r');
    ASSERT_NE(std::string::npos, cut) << text;
    EXPECT_NE(std::string::npos, text.find("Age")) << text;
    EXPECT_NE(std::string::npos, text.find("vTotal")) << text;
    EXPECT_EQ(std::string::npos, text.find('\r', cut + 1)) << "two lines, one return between them";

    // Saved again, the lines are the same tokens, resolved anew.
    ASSERT_EQ(0, r.SaveText());
    Reopen();
    MethodCode code;
    ASSERT_EQ(noErr, LoadMethodCode(id, &code));
    ASSERT_EQ(-2, code.count);
    EXPECT_EQ((std::vector<std::string>{"field 1.2", "kind 7", "long 5"}), LineTokens(MethodLine(code, 0)));
    EXPECT_EQ((std::vector<std::string>{"var vTotal", "kind 7", "long 7"}), LineTokens(MethodLine(code, 1)));
    DisposeMethodCode(&code);

    struct Case {
        const char* text;
        int32_t lines;
    } cases[] = {{"a\rb\rc", -3}, {"a\rb\rc\r", -4}, {"a", -1}};
    for (const Case& c : cases) {
        r.SetText(Wide(c.text));
        ASSERT_EQ(0, r.SaveText());
        Reopen();
        EXPECT_EQ(c.lines, StoredLineCount(id)) << c.text;
    }
    // An empty text saves nothing.
    r.SetText(u"");
    EXPECT_EQ(0, r.SaveText());
    EXPECT_EQ(-1, StoredLineCount(id));
}

TEST_F(MethodRetokeniserTest, ALinkedMethodLoadsAsEmptyText)
{
    const int16_t id = Store({TokenLineBuilder().Long(1).Take(), TokenLineBuilder().Long(2).Take()}, false);
    CMethodRetokeniser r(ref, id, nullptr);
    r.SetText(u"left over");
    ASSERT_EQ(0, r.LoadText());
    EXPECT_TRUE(r.Text().empty());
    CMethodRetokeniser missing(ref, 999, nullptr);
    EXPECT_NE(0, missing.LoadText());
}

TEST_F(MethodRetokeniserTest, TooManyLinesAreRefusedAndTheMethodStays)
{
    const int16_t id = Store({TokenLineBuilder().Long(1).Take()});
    Reopen();
    const std::vector<uint8_t> before = Bytes(id);
    std::u16string text;
    for (int i = 0; i <= kMaxRetokenisedLines; ++i)
        text += u"\r";
    CMethodRetokeniser r(ref, id, nullptr);
    r.SetText(text);  // 32,001 lines
    EXPECT_EQ(kTooManyMethodLines, r.SaveText());
    Reopen();
    EXPECT_EQ(before, Bytes(id));
}

TEST_F(MethodRetokeniserTest, DamagedResourcesAlwaysAnswerACode)
{
    const int16_t id = Store({TokenLineBuilder().Field(3, 1, {2, 1}).Kind(kTokAssign).Long(5).Take(),
                              TokenLineBuilder().Named(kTokLocalVariable, "vName").Kind(kTokAssign).Alpha("text").Take(),
                              TokenLineBuilder().Command(2).Kind(kTokOpenParen).Parameter(1).Kind(kTokCloseParen).Take(),
                              TokenLineBuilder().Real(2.5).Operator(3).Date(1, 2, 2000).Take()});
    Reopen();
    const std::vector<uint8_t> original = Bytes(id);
    ASSERT_EQ(0, CheckMethodResource(nullptr, id));
    std::mt19937 random(50);
    int damaged = 0;
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> bytes = original;
        const int changes = 1 + int(random() % 4);
        for (int k = 0; k < changes; ++k)
            bytes[random() % bytes.size()] = uint8_t(random());
        if (random() % 5 == 0)
            bytes.resize(random() % bytes.size());
        PutRaw(id, bytes);
        const int16_t code = CheckMethodResource(Customers(), id);
        EXPECT_TRUE(code == 0 || (code >= kCheckDamaged && code <= kCheckMissingCode)) << code;
        damaged += code != 0;
    }
    EXPECT_GT(damaged, 100) << "the damage is found";

    // Written to the file and read back, the bytes also go through the byte-order
    // conversion, which may find the damage first.
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> bytes = original;
        for (int k = 0; k < 3; ++k)
            bytes[10 + random() % (bytes.size() - 10)] = uint8_t(random());
        PutRaw(id, bytes);
        Reopen();
        const int16_t code = CheckMethodResource(nullptr, id);
        EXPECT_TRUE(code == 0 || (code >= kCheckDamaged && code <= kCheckMissingCode)) << code;
    }
    EXPECT_FALSE(ByteSwapErrorFlag()) << "the check leaves the flag clear";
}

} // namespace
