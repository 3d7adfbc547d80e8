// The line check over one table of damaged lines, the check of stored methods in a
// structure's resource file (read back after it was reopened), the retokeniser's text
// and lines, and damaged 'CC7Q' resources fed to the check: each answers a code and
// none reads outside its bytes. What a user wrote goes through every path of method
// text (the parser, the detokeniser, the run-time tokeniser, a method loaded and saved
// again) and comes back the same; what cannot be stored as written is refused and the
// stored method stays as it was, also for the next run.
#include "tests/language/code/MethodTextFixture.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/memory/LastError.h"
#include "framework/services/StorageServices.h"
#include "language/code/MethodRetokeniser.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "tests/support/ProgramRunInChild.h"

#include <filesystem>
#include <random>

namespace {

using namespace codetest;
namespace fs = std::filesystem;

constexpr ResType kCode = "CC7Q"_os;

// Gives each test its own resource file in a temporary directory, on top of the tables and names
// of the base fixture. Helpers store a method, overwrite its bytes or reopen the file.
class MethodRetokeniserTest : public MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        // A failed ASSERT in the base returns from the base function alone, so it has to be asked
        // for here before building on a half-made fixture.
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
        // Makes this the current file, which is what the calls that take a type and an id but no
        // file reference work on.
        PseudoUseResFile(ref);
    }
    void Close()
    {
        // Does nothing when no file is open, so a test may close the file itself and TearDown can
        // still call this.
        if (ref > 0)
            PseudoCloseResFile(ref, true);
        ref = -1;
    }
    // What is read after this comes from the file as written, not from handles left in memory.
    void Reopen()
    {
        Close();
        Open(false);
    }
    // Hands the line handles over: they go into the code and are disposed with it, so a caller
    // must not use or free them afterwards. With structured false the code is built in the linked
    // form.
    int16_t Store(std::vector<Handle> lines, bool structured = true)
    {
        MethodCodeBuilder b;
        for (Handle l : lines)
            b.AddLine(l);
        MethodCode code = b.Take(structured);
        // Goes in as 0 and comes back as the id under which the method was stored.
        int16_t id = 0;
        EXPECT_EQ(noErr, SaveMethodCode(&id, code));
        DisposeMethodCode(&code);
        return id;
    }
    // Writes bytes past SaveMethodCode, so a test can store what the saving code would not
    // produce. The old resource is removed first, so that the id is not present twice.
    void PutRaw(int16_t id, const std::vector<uint8_t>& bytes)
    {
        PseudoRemoveResourceByID(kCode, id, true);
        Handle h = TbHandleNew(int32_t(bytes.size()));
        // An empty vector may have a null data pointer, which memcpy must not be given even for a
        // length of 0. The damage test can cut a resource down to nothing.
        if (!bytes.empty())
            std::memcpy(*h, bytes.data(), bytes.size());
        ASSERT_EQ(noErr, PseudoAddResource(h, kCode, id));
    }
    // Returns a copy, so bytes taken before a Reopen can be compared with those after it. A
    // missing resource gives an empty vector.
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
        // The failure value lies far from the expected counts, which are small negative numbers
        // for structured methods.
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
    // Copied as bytes, so the offset need not be aligned. Offset 2 of a line holds its length. In
    // a field token that starts at 16, the field is at 18, the table at 20 and the path count at
    // 22.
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
    // The bound is taken from the loaded command list, so the cases for the last command and the
    // one after it follow the list.
    const int16_t commands = CheckedCommandCount();
    ASSERT_GT(commands, 100) << "the command words ship";
    // Field takes the field, the table and then the path. Field(3, 1, {2, 1}) is Orders of
    // Customers, then its second field Lines, then Qty. Orders has two fields, so a step of 3
    // fails. Table 0 means the default table: with Customers field 3 passes and field 4 fails, and
    // without one field 40 passes unchecked.
    struct Case {
        const char* what;
        Handle line;
        // 0 means that the line passed.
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
        // The check leaves the line with its caller, and one case has no line to free.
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
    // Cutting off the end leaves the last line with a stated size that is larger than what
    // remains.
    bytes.resize(bytes.size() - 3);
    PutRaw(good, bytes);
    EXPECT_EQ(kCheckMissingCode, CheckMethodResource(nullptr, good));
    // A raised damage flag of the byte-order conversion while the code loads.
    SetByteSwapErrorFlag(false);
    auto saved = gStorageServices.PseudoGetResource;
    // The flag is raised inside the fetch, so that it appears during the load and not before the
    // check begins.
    gStorageServices.PseudoGetResource = [saved](ResType type, int16_t id) {
        SetByteSwapErrorFlag(true);
        return saved(type, id);
    };
    // This method would fail with the parameter code by itself. Getting the damage code instead
    // shows that the flag decides before the lines are looked at.
    EXPECT_EQ(kCheckDamaged, CheckMethodResource(nullptr, bad));
    // The table is global, so the hook is taken out as soon as the check has run.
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
    // Method lines are separated by a return character, and a newline must not slip in.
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
    // A structured method holds its line count as a negative number, so two lines read as -2.
    ASSERT_EQ(-2, code.count);
    EXPECT_EQ((std::vector<std::string>{"field 1.2", "kind 7", "long 5"}), LineTokens(MethodLine(code, 0)));
    EXPECT_EQ((std::vector<std::string>{"var vTotal", "kind 7", "long 7"}), LineTokens(MethodLine(code, 1)));
    DisposeMethodCode(&code);

    // Returns separate lines and do not end them: "a\rb\rc\r" has an empty fourth line and is
    // stored as -4.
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
    // Stored in the linked form. Loading it answers success with an empty text, so a caller can't
    // tell it from an empty method by the code alone.
    const int16_t id = Store({TokenLineBuilder().Long(1).Take(), TokenLineBuilder().Long(2).Take()}, false);
    CMethodRetokeniser r(ref, id, nullptr);
    // Text from before the load must be gone after it, even when the load has nothing to put in
    // its place.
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
    // Runs once more than the limit, so the text is over it whether or not the empty piece after
    // the last return counts as a line.
    for (int i = 0; i <= kMaxRetokenisedLines; ++i)
        text += u"\r";
    CMethodRetokeniser r(ref, id, nullptr);
    r.SetText(text);  // 32,001 lines
    EXPECT_EQ(kTooManyMethodLines, r.SaveText());
    Reopen();
    // Compares the whole resource and not a line count, so a partial write would be noticed.
    EXPECT_EQ(before, Bytes(id));
}

using Tokens = std::vector<std::string>;

// Tokens hold Mac Roman bytes, while the expected texts in this file are UTF-8. An é is two bytes
// here and one byte in a token.
Tokens MacTokens(const Tokens& utf8)
{
    Tokens out;
    for (const std::string& t : utf8)
        out.push_back(MacOf(t));
    return out;
}

// Store takes over the handles it gets, and a parser keeps its own line, so the line must be
// copied before it is stored.
Handle CopyOf(Handle line)
{
    Handle copy = TbHandleNew(TbHandleGetSize(line));
    std::memcpy(*copy, *line, size_t(TbHandleGetSize(line)));
    return copy;
}

TEST_F(MethodRetokeniserTest, WhatTheUserWroteComesBackThroughEveryPath)
{
    struct Row {
        const char* typed;  // in the editor
        const char* shown;  // the text of its tokens
        Tokens tokens;      // of the typed text, and of the shown text on every path
        // Concerns the typed text. The shown text has to parse with kParseAccepted in every row,
        // even when the typed one raised a status.
        uint8_t status = kParseAccepted;
        // Off for the rows with U+FFFD: the tokeniser reads 8-bit Mac Roman text, which has no
        // such character.
        bool tokeniser = true;  // the shown text also through the run-time tokeniser
    };
    // Reals in tokens are printed with 17 digits, so 0.000001 reads 9.9999999999999995e-07 though
    // it is shown as 1e-06. A minus sign is a token of its own, so -1e+999 is op 1 and a positive
    // infinity. A lone question mark gives no token but shows as an ellipsis, without which x and
    // y would merge into the name xy. One literal is split before its b, which would otherwise be
    // read as part of the hex escape.
    const Row rows[] = {
        // Reals at every magnitude: the shortest digits, a signed exponent.
        {"a:=1e+100", "a:=1e+100", {"var a", "kind 7", "real 1e+100"}},
        {"a:=1e-100", "a:=1e-100", {"var a", "kind 7", "real 1e-100"}},
        {"a:=1.7976931348623157e+308", "a:=1.7976931348623157e+308", {"var a", "kind 7", "real 1.7976931348623157e+308"}},
        {"a:=4.9e-324", "a:=5e-324", {"var a", "kind 7", "real 4.9406564584124654e-324"}},
        {"a:=0.000001", "a:=1e-06", {"var a", "kind 7", "real 9.9999999999999995e-07"}},
        {"a:=100000000000000000000", "a:=1e+20", {"var a", "kind 7", "real 1e+20"}},
        {"a:=1.5E+3+0.1", "a:=1500+0.1", {"var a", "kind 7", "real 1500", "op 0", "real 0.10000000000000001"}},
        {"a:=1e+999", "a:=1e+999", {"var a", "kind 7", "real inf"}},
        {"a:=-1e+999", "a:=-1e+999", {"var a", "kind 7", "op 1", "real inf"}},
        // Characters outside Mac Roman: a status, and never a marker unit in the text.
        {"a名b:=1", "a\uFFFDb:=1", {"var a\x01" "b", "kind 7", "real 1"}, kParseCharacterUnmapped, false},
        {"名前:=1", "\uFFFD\uFFFD:=1", {"var \x01\x01", "kind 7", "real 1"}, kParseCharacterUnmapped, false},
        {"é\uFFFD:=1", "é\uFFFD:=1", {"var é\x01", "kind 7", "real 1"}, kParseAccepted, false},
        // Escapes, read alike by both scanners.
        {"a:=\"a\\b\"", "a:=\"a\\\\b\"", {"var a", "kind 7", "str a\\b"}},
        {"a:=\"x\ty\\ty\\\"é\\\\\"", "a:=\"x\\ty\\ty\\\"é\\\\\"", {"var a", "kind 7", "str x\ty\ty\"é\\"}},
        {"a:=\"\\x07\"", "a:=\"\\x07\"", {"var a", "kind 7", "str \x07"}},
        // Names, commands and numbers side by side stay apart.
        {"x?y", "x…y", {"var x", "var y"}, kParseLoneQuestionMark},
        {"Random?vé", "Random…vé", {"cmd 100", "var vé"}, kParseLoneQuestionMark},
        {"1?2.5", "1…2.5", {"real 1", "real 2.5"}, kParseLoneQuestionMark},
        {"Compute?x", "Compute …x", {"method Compute", "var x"}, kParseLoneQuestionMark},
        {"If?x", "If …x", {"kind 16", "var x"}, kParseLoneQuestionMark},
        {"$x?[Customers]Age", "$x…[Customers]Age", {"local x", "field 1.2"}, kParseLoneQuestionMark},
        {"Age?Age", "Age…Age", {"field 0.2", "field 0.2"}, kParseLoneQuestionMark},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const Tokens tokens = MacTokens(row.tokens);
        CParser typed;
        EXPECT_EQ(typed.ParseLine(Customers(), Wide(row.typed)), row.status);
        EXPECT_EQ(LineTokens(typed.Line()), tokens);
        // Rendered: a marker unit anywhere but in a marker would be read as one.
        std::u16string styled;
        // Rendered with its markers, and this marked text is what the second parser reads. The
        // markers are taken out just for the comparison with the expected text.
        typed.TokensToText(styled, nullptr, true);
        EXPECT_EQ(WithoutMarkers(styled), Wide(row.shown));
        CParser shown;
        EXPECT_EQ(shown.ParseLine(Customers(), styled), kParseAccepted);
        EXPECT_EQ(LineTokens(shown.Line()), tokens);
        if (row.tokeniser) {
            int32_t start = 0, length = 0;
            // The text comes back in a new handle that is freed below, together with the line made
            // from it.
            Handle text = LineTextWithToken(Customers(), typed.Line(), -1, &start, &length);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(*text, size_t(TbHandleGetSize(text))), MacOf(row.shown));
            Handle line = NewTokenLine();
            EXPECT_TRUE(TokeniseText(Customers(), line, text, TbHandleGetSize(text), true));
            EXPECT_EQ(LineTokens(line), tokens);
            TbHandleDispose(line);
            TbHandleDispose(text);
        }
        // Stored, loaded as text and saved again.
        const int16_t id = Store({CopyOf(typed.Line())});
        Reopen();
        // The default table is needed for rows such as Age, which has no table name and becomes
        // field 0.2. [Customers]Age names its table and becomes field 1.2.
        CMethodRetokeniser method(ref, id, Customers());
        ASSERT_EQ(method.LoadText(), 0);
        // The loaded text carries no markers, so it is compared directly.
        EXPECT_EQ(method.Text(), Wide(row.shown));
        EXPECT_EQ(method.SaveText(), 0);
        Reopen();
        MethodCode code;
        ASSERT_EQ(LoadMethodCode(id, &code), noErr);
        EXPECT_EQ(LineTokens(MethodLine(code, 0)), tokens);
        DisposeMethodCode(&code);
    }
}

TEST_F(MethodRetokeniserTest, ALineThatCannotBeStoredAsWrittenIsRefusedAndTheMethodStays)
{
    const int16_t id = Store({TokenLineBuilder().Named(kTokProcessVariable, "a").Kind(kTokAssign).Real(1).Take(),
                              TokenLineBuilder().Named(kTokProcessVariable, "b").Kind(kTokAssign).Alpha("kept").Take()});
    Reopen();
    const std::vector<uint8_t> before = Bytes(id);
    const std::u16string pasted = u"b:=\"" + std::u16string(40000, u'x') + u"\"";
    struct Case {
        std::u16string text;
        int16_t error;
        // The line that was refused, counted from 1. The lines around it could be stored, as a:=2
        // could, but saving is all or nothing and the old method must stay whole.
        int32_t line;
    } cases[] = {
        {u"a:=2\r" + pasted, kMethodLineTooLong, 2},
        {u"a:=2\rb:=\"名\"\rc:=3", kMethodCharacterUnstorable, 2},
    };
    for (const Case& c : cases) {
        CMethodRetokeniser method(ref, id, nullptr);
        method.SetText(c.text);
        EXPECT_EQ(method.SaveText(), c.error);
        EXPECT_EQ(method.RefusedLine(), c.line);
        EXPECT_EQ(Bytes(id), before);
    }
    // Code with a line too big for its stored size word: the write fails before it
    // touches the stored method.
    MethodCodeBuilder builder;
    Handle big = NewTokenLine();
    // 40,000 bytes is more than the 32,767 that a signed 16-bit word can hold.
    TbHandleSetSize(big, 40000);
    builder.AddLine(big);
    MethodCode code = builder.Take(true);
    // Passing the existing id aims the save at the stored method, and a copy keeps id itself
    // unchanged for the checks that follow.
    int16_t same = id;
    EXPECT_NE(SaveMethodCode(&same, code), noErr);
    // A failed save leaves the code with the caller, who still has to free it.
    DisposeMethodCode(&code);
    EXPECT_EQ(Bytes(id), before);

    // The next run finds the method as it was.
    Close();
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        Open(false);
        EXPECT_EQ(Bytes(id), before);
        CMethodRetokeniser method(ref, id, nullptr);
        ASSERT_EQ(method.LoadText(), 0);
        EXPECT_EQ(Mac(method.Text()), "a:=1\rb:=\"kept\"");
        // Comes last, so an ASSERT that returns early above leaves the report unsent and the test
        // fails in the parent.
        testsupport::ChildReport("read", true);
    });
    EXPECT_TRUE(out.Bool("read"));
    Open(false);
}

TEST_F(MethodRetokeniserTest, ALineWhoseTokensDoNotFitIsNeverCutShort)
{
    const std::u16string pasted = u"b:=\"" + std::u16string(40000, u'x') + u"\"";
    CParser parser;
    EXPECT_EQ(parser.ParseLine(nullptr, pasted), kParseLineTooLong);
    // The run-time tokeniser keeps 80 characters of a string: a long sum is too long.
    std::string mac;
    // 20,000 bytes of text, but each name and each sign becomes a token that takes more room than
    // the character it came from.
    for (int i = 0; i < 10000; ++i)
        mac += "a+";
    Handle line = NewTokenLine();
    // Cleared first, so that the error read below can only come from this call.
    SetLastError(noErr);
    EXPECT_FALSE(TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(mac.data()), int32_t(mac.size()), true));
    EXPECT_EQ(LastError(), memFullErr);
    EXPECT_TRUE(LineTokens(line).empty()) << "a cut line would be another statement";
    // What fits in a line is stored: the longest string in pieces still saves.
    const std::u16string fits = u"b:=\"" + std::u16string(28000, u'x') + u"\"";
    EXPECT_EQ(parser.ParseLine(nullptr, fits), kParseAccepted);
    // The two lengths agree because Mac gives one byte for each UTF-16 unit. The temporary string
    // lives until the end of the whole expression, which is long enough for the call.
    EXPECT_TRUE(TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(Mac(fits).data()), int32_t(fits.size()), true));
    TbHandleDispose(line);
    const int16_t id = Store({TokenLineBuilder().Long(1).Take()});
    CMethodRetokeniser method(ref, id, nullptr);
    method.SetText(fits);
    EXPECT_EQ(method.SaveText(), 0);
    Reopen();
    ASSERT_EQ(method.LoadText(), 0);
    CParser stored;
    EXPECT_EQ(stored.ParseLine(nullptr, method.Text()), kParseAccepted);
    // The parser still holds the tokens of the text as written. Comparing them with those of the
    // reloaded text shows that no piece of the long string was lost or cut differently.
    EXPECT_EQ(LineTokens(stored.Line()), LineTokens(parser.Line()));
}

TEST_F(MethodRetokeniserTest, DamagedResourcesAlwaysAnswerACode)
{
    // Mixes tokens of fixed size with names, a string and a field path, whose lengths are stored
    // in the bytes themselves, so that random changes also hit lengths and counts.
    const int16_t id = Store({TokenLineBuilder().Field(3, 1, {2, 1}).Kind(kTokAssign).Long(5).Take(),
                              TokenLineBuilder().Named(kTokLocalVariable, "vName").Kind(kTokAssign).Alpha("text").Take(),
                              TokenLineBuilder().Command(2).Kind(kTokOpenParen).Parameter(1).Kind(kTokCloseParen).Take(),
                              TokenLineBuilder().Real(2.5).Operator(3).Date(1, 2, 2000).Take()});
    Reopen();
    const std::vector<uint8_t> original = Bytes(id);
    // The undamaged method has to pass first, or the failures counted below would prove nothing.
    ASSERT_EQ(0, CheckMethodResource(nullptr, id));
    // A fixed seed repeats the same damage on each run, so a failing round can be found again.
    std::mt19937 random(50);
    int damaged = 0;
    for (int round = 0; round < 1500; ++round) {
        // Starts from the original each round, so the damage does not add up.
        std::vector<uint8_t> bytes = original;
        const int changes = 1 + int(random() % 4);
        for (int k = 0; k < changes; ++k)
            bytes[random() % bytes.size()] = uint8_t(random());
        // About one round in five also cuts the resource, to a length from 0 up to one byte less
        // than it had.
        if (random() % 5 == 0)
            bytes.resize(random() % bytes.size());
        PutRaw(id, bytes);
        const int16_t code = CheckMethodResource(Customers(), id);
        // Relies on the check codes being consecutive from kCheckDamaged to kCheckMissingCode. A
        // new code outside that range would fail here.
        EXPECT_TRUE(code == 0 || (code >= kCheckDamaged && code <= kCheckMissingCode)) << code;
        damaged += code != 0;
    }
    // Far below the 1500 rounds, because many changes fall on bytes where any value is valid, such
    // as those of a number.
    EXPECT_GT(damaged, 100) << "the damage is found";

    // Written to the file and read back, the bytes also go through the byte-order
    // conversion, which may find the damage first.
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> bytes = original;
        for (int k = 0; k < 3; ++k)
            bytes[10 + random() % (bytes.size() - 10)] = uint8_t(random());
        PutRaw(id, bytes);
        // Reopening in each round forces the bytes out to the file and back in.
        Reopen();
        const int16_t code = CheckMethodResource(nullptr, id);
        EXPECT_TRUE(code == 0 || (code >= kCheckDamaged && code <= kCheckMissingCode)) << code;
    }
    EXPECT_FALSE(ByteSwapErrorFlag()) << "the check leaves the flag clear";
}

} // namespace
