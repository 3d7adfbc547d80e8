// The registry of published methods over method code the test builds, and the
// argument cache in a real structure, read back after the structure is reopened.
#include "net/transport/ProcInfo.h"

#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/InterpreterServices.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"

#include "tests/app/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The code is disposed of in the fixture's TearDown, not by this struct.
struct Method {
    std::string name;
    int16_t number;
    uint16_t attributes;
    MethodCode code;
};

// The interpreter hooks below capture nothing, so they reach the current test's methods and
// records through these two globals.
std::vector<Method>* gMethods = nullptr;
Handle gRecords = nullptr;

// Packs the methods into one handle of 44-byte records: a Pascal name at 0, the number at 32, the
// attributes at 34. A name therefore has room for 31 characters. Must run after every change to
// the list, because the records are copies.
void Rebuild()
{
    if (gRecords)
        TbHandleDispose(gRecords);
    // Zeroed, so the bytes that are not written below read as 0.
    gRecords = TbHandleNewZeroed(int32_t(gMethods->size()) * 44);
    for (size_t i = 0; i < gMethods->size(); ++i) {
        uint8_t* r = reinterpret_cast<uint8_t*>(*gRecords) + i * 44;
        const Method& m = (*gMethods)[i];
        r[0] = uint8_t(m.name.size());
        // memcpy rather than a cast, since the records are raw bytes in a handle.
        std::memcpy(r + 1, m.name.data(), m.name.size());
        std::memcpy(r + 32, &m.number, 2);
        std::memcpy(r + 34, &m.attributes, 2);
    }
}

// command ( arguments ): each argument a builder step.
Handle Statement(int16_t command, const std::vector<std::function<void(TokenLineBuilder&)>>& args)
{
    TokenLineBuilder b;
    b.Command(command).Kind(kTokOpenParen);
    for (size_t i = 0; i < args.size(); ++i) {
        // A separator goes before each argument but the first, so P(2), P(1) gives ( $2 ; $1 ).
        if (i)
            b.Kind(kTokSeparator);
        args[i](b);
    }
    b.Kind(kTokCloseParen);
    return b.Take();
}
auto P(int16_t n) { return [n](TokenLineBuilder& b) { b.Parameter(n); }; }
auto L(int32_t n) { return [n](TokenLineBuilder& b) { b.Long(n); }; }
// This and V keep only the pointer, so the text must outlive the statement's building; the tests
// pass literals.
auto S(const char* s) { return [s](TokenLineBuilder& b) { b.Alpha(s); }; }
auto V(const char* s) { return [s](TokenLineBuilder& b) { b.Named(kTokProcessVariable, s); }; }

class ProcInfoTest : public dbtest::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_path = MakeStructure("Services.7QB");
        // Set before the hooks are installed, since both of them read through it.
        gMethods = &fMethods;
        gInterpreterServices = InterpreterServices {};
        gInterpreterServices.MethodRecords = [](int32_t* count) {
            *count = int32_t(gMethods->size());
            return gRecords;
        };
        gInterpreterServices.MethodCodeOf = [](int16_t number, MethodCode* out) {
            for (const Method& m : *gMethods)
                if (m.number == number) {
                    *out = m.code;
                    return true;
                }
            // A number that is not in the list is reported as having no code.
            return false;
        };
    }
    void TearDown() override
    {
        // The registry goes first, while the records, the code and the hooks it works with still
        // exist.
        DeleteProcInfoManager();
        for (Method& m : fMethods)
            DisposeMethodCode(&m.code);
        if (gRecords)
            TbHandleDispose(gRecords);
        gRecords = nullptr;
        gInterpreterServices = InterpreterServices {};
        gMethods = nullptr;
        DatabaseFixture::TearDown();
    }

    void Add(const std::string& name, int16_t number, uint16_t attributes, std::vector<Handle> lines)
    {
        MethodCodeBuilder b;
        for (Handle l : lines)
            b.AddLine(l);
        // The method joins the list before Rebuild(), which makes the records from that list.
        fMethods.push_back({ name, number, attributes, b.Take(true) });
        Rebuild();
    }

    // "direction name variable type" of every argument.
    static std::vector<std::string> Arguments(ProcInfoCell& cell)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < cell.ArgumentCount(); ++i) {
            ProcInfoArgument* a = cell.ArgumentAt(i);
            // The index comes last, after the type. A missing name shows as "-", so an alias that
            // was lost differs from one that is there.
            out.push_back(std::string(a->direction ? "OUT " : "IN ") + a->GetPublishedName().value_or("-") + " " +
                          a->GetVariableName().value_or("-") + " " + std::to_string(a->type) + " " +
                          std::to_string(a->index));
        }
        return out;
    }

    std::vector<Method> fMethods;
    std::string m_path;
};

TEST(ProcInfoBucketTest, NegativeNumbersLandInRange)
{
    // In C++ the remainder of a negative number is negative or zero, so -5 % 43 alone would give
    // -5, outside the table.
    for (int16_t n : { int16_t(0), int16_t(5), int16_t(-5), int16_t(43), int16_t(-32768), int16_t(32767) }) {
        const int b = ProcInfoBucket(n);
        EXPECT_GE(b, 0) << n;
        EXPECT_LT(b, kProcInfoBuckets) << n;
    }
    EXPECT_EQ(ProcInfoBucket(-5), 5);
    // -32768 has no positive counterpart in int16_t, so the sign must be dropped in a wider type.
    // 32768 = 762 * 43 + 2, which gives bucket 2.
    EXPECT_EQ(ProcInfoBucket(-32768), 32768 % 43);
}

TEST_F(ProcInfoTest, DeclarationsGiveTheArguments)
{
    struct Case {
        const char* what;
        // Functions rather than finished handles: a statement is built only when its case runs.
        std::vector<std::function<Handle()>> lines;
        std::vector<std::string> arguments;
        // The highest parameter number among the inputs, not how many there are: a lone $3 gives
        // 3, and a method with only outputs gives 0.
        int16_t maxInput;
    } cases[] = {
        { "typing commands",
          { [] { return Statement(285, { P(1) }); }, [] { return Statement(284, { P(0) }); } },
          { "IN SevenQ_arg1 $1 1 1", "OUT SevenQ_arg0 $0 2 0" }, 1 },
        { "two parameters in one statement",
          { [] { return Statement(284, { P(2), P(1) }); } },
          { "IN SevenQ_arg1 $1 2 1", "IN SevenQ_arg2 $2 2 2" }, 2 },
        { "a declaration of $3 with the output constant stays an input",
          { [] { return Statement(kSoapDeclarationCommand, { P(3), L(2), L(2), S("three") }); } },
          { "IN three $3 2 3" }, 3 },
        { "a declaration of the result with an alias",
          { [] { return Statement(kSoapDeclarationCommand, { P(0), L(2), L(2), S("result") }); } },
          { "OUT result $0 2 0" }, 0 },
        { "type constant 8 declares 9",
          { [] { return Statement(kSoapDeclarationCommand, { P(1), L(8), L(1) }); } },
          { "IN SevenQ_arg1 $1 9 1" }, 1 },
        { "a process variable",
          { [] { return Statement(kSoapDeclarationCommand, { V("vList"), L(9), L(2) }); } },
          { "OUT vList vList 9 -1" }, 0 },
        { "unbalanced parentheses discard the statement",
          { [] {
              TokenLineBuilder b; // C_REAL($4; (1)
              // Two parentheses open and one closes. The $4 stands before the damage, yet it is
              // not recorded either.
              b.Command(285).Kind(kTokOpenParen).Parameter(4).Kind(kTokSeparator).Kind(kTokOpenParen).Long(1);
              b.Kind(kTokCloseParen);
              return b.Take();
          } },
          {}, 0 },
        { "a later statement retypes, keeping the alias",
          { [] { return Statement(kSoapDeclarationCommand, { P(1), L(2), L(1), S("name") }); },
            [] { return Statement(285, { P(1) }); } },
          { "IN name $1 1 1" }, 1 },
        { "parameters past 99 are not recorded", { [] { return Statement(285, { P(100) }); } }, {}, 0 },
        { "another command types nothing", { [] { return Statement(291, { P(1) }); } }, {}, 0 },
    };
    int16_t number = 1;
    for (const Case& c : cases) {
        std::vector<Handle> lines;
        for (const auto& l : c.lines)
            lines.push_back(l());
        // Each case gets its own number, because the methods of earlier cases stay in the list.
        Add("M" + std::to_string(number), number, 0x2, lines);
        ProcInfoCell cell(number);
        ProcInfoManager registry;
        // The cell brings only its number; the code to scan is found through the MethodCodeOf
        // hook.
        registry.ScanMethodDeclarations(cell, false);
        EXPECT_EQ(Arguments(cell), c.arguments) << c.what;
        EXPECT_EQ(cell.MaxInputIndex(), c.maxInput) << c.what;
        ++number;
    }
}

TEST_F(ProcInfoTest, TheCacheIsWrittenIntoTheStructureAndReadAfterItReopens)
{
    // 0x2 offers the method as a web service and 0x4 also puts it in the WSDL.
    Add("Sum", 12, 0x2 | 0x4, { Statement(285, { P(1) }), Statement(284, { P(0) }),
                                Statement(kSoapDeclarationCommand, { V("vTotal"), L(9), L(2), S("total") }) });
    Add("Plain", 13, 0, {});
    CreateProcInfoManager();
    ProcInfoManager* r = TheProcInfoManager();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->FindCell(13), nullptr) << "not offered";
    ASSERT_NE(r->FindCell(12), nullptr);
    EXPECT_EQ(r->FindCell(12)->ArgumentCount(), 0) << "nothing cached yet";
    // Saving the comment makes the registry scan the declarations and store the result, which
    // creating it did not do.
    PublishedMethodCommentSaved(12);
    // Looked up again, so the test does not rely on the refresh keeping the same cell.
    ProcInfoCell* cell = r->FindCell(12);
    ASSERT_NE(cell, nullptr);
    // Each argument is four zero-ended strings: direction, published name, variable and type. One
    // more zero ends the list: 20 + 21 + 19 + 1 = 61 bytes. The length is given because the text
    // contains zeros, and the literals are split so that a digit after \0 is not read as part of
    // the escape.
    EXPECT_EQ(cell->ArgumentCacheBytes(), std::string("IN\0SevenQ_arg1\0$1\0" "1\0OUT\0SevenQ_arg0\0$0\0" "2\0"
                                                      "OUT\0total\0vTotal\0" "9\0\0",
                                                      61));
    // Kept as strings, which do not depend on the registry or its cells.
    const std::vector<std::string> before = Arguments(*cell);

    LeastCloseStructure();
    ASSERT_TRUE(LeastOpenStructure(m_path));
    // No scan is asked for this time, so the arguments found below can only come from the stored
    // cache.
    CreateProcInfoManager();
    cell = TheProcInfoManager()->FindCell(12);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Name(), "Sum");
    EXPECT_EQ(Arguments(*cell), before);
    EXPECT_EQ(TheProcInfoManager()->FindCellByName("Sum"), cell);
    EXPECT_EQ(TheProcInfoManager()->FindCellByName("Plain"), nullptr);
    uint8_t type = 0;
    // The lookup also hands back the declared type through its second argument.
    ASSERT_NE(cell->FindInputArgumentByName("SevenQ_arg1", &type), nullptr);
    EXPECT_EQ(type, kLvReal);
    EXPECT_EQ(cell->FindInputArgumentByName("total"), nullptr) << "an output";

    // Bit 1 cleared: the refresh removes the cell.
    fMethods[0].attributes = 0;
    // The records still hold the old attributes until they are rebuilt.
    Rebuild();
    // Called with 0 instead of 12, and the cell of method 12 must still go.
    PublishedMethodChanged(0);
    EXPECT_EQ(TheProcInfoManager()->FindCell(12), nullptr);
    // Without a registry (no database open) the design's refreshes do nothing.
    DeleteProcInfoManager();
    PublishedMethodChanged(0);
    PublishedMethodCommentSaved(12);
    EXPECT_EQ(TheProcInfoManager(), nullptr);
}

TEST_F(ProcInfoTest, DamagedCachesReadWhatFits)
{
    struct Case {
        const char* what;
        // Lengths are explicit because of the zeros inside. In the last case 11 takes in the
        // literal's own final zero: it ends the type string, and what is missing is the zero that
        // ends the list.
        std::string data;
        // An argument counts only when its record is whole. The cache stores no index, so it is
        // worked out from the variable: $2 gives 2, vR gives -1.
        std::vector<std::string> arguments;
    } cases[] = {
        { "empty", std::string(), {} },
        { "a stray string is skipped", std::string("junk\0IN\0a\0$2\0" "9\0\0", 17), { "IN a $2 9 2" } },
        { "cut in a record", std::string("IN\0a\0", 5), {} },
        { "an empty name ends it", std::string("IN\0\0$1\0" "2\0\0", 10), {} },
        { "no final zero", std::string("OUT\0r\0vR\0" "2", 11), { "OUT r vR 2 -1" } },
    };
    for (const Case& c : cases) {
        ProcInfoCell cell(1);
        cell.ReadArgumentCacheBytes(c.data);
        EXPECT_EQ(Arguments(cell), c.arguments) << c.what;
    }
}

TEST_F(ProcInfoTest, TheWsdlLeavesOutNamesThatAreNoXmlNamesAndCollectsTypes)
{
    // The four methods differ in one respect each: a good one, one whose name starts with a digit,
    // one without 0x4 and one with no attributes at all.
    Add("Good", 1, 0x6, { Statement(285, { P(1) }) });
    Add("2bad", 2, 0x6, { Statement(284, { P(1) }) });
    Add("NotInWsdl", 3, 0x2, { Statement(307, { P(1) }) });
    Add("Hidden", 4, 0, {});
    CreateProcInfoManager();
    ProcInfoManager& r = *TheProcInfoManager();
    // Fills in the arguments, since creating the registry scans nothing and the type collection
    // below needs them.
    for (int16_t n : { 1, 2, 3 })
        r.RefreshMethodByID(n, false);
    std::vector<int32_t> services;
    // The walk's position is kept in the registry, and a negative value ends it. The values are
    // positions from 0, not method numbers, so methods 1, 2 and 3 appear as 0, 1 and 2.
    for (int32_t at = r.FirstWebServiceMethod(); at >= 0; at = r.NextWebServiceMethod())
        services.push_back(at);
    EXPECT_EQ(services, (std::vector<int32_t> { 0, 1, 2 }));
    std::vector<int32_t> wsdl;
    for (int32_t at = r.FirstWsdlMethod(); at >= 0; at = r.NextWsdlMethod())
        wsdl.push_back(at);
    EXPECT_EQ(wsdl, (std::vector<int32_t> { 0 }));
    // A method left out for its name is logged but does not make the collection fail.
    EXPECT_TRUE(r.CollectWsdlTypes());
    EXPECT_EQ(r.Log(), "\tThe method \"2bad\" could not be published because its name is not conform to the XML "
                       "specs for tags.\n");
    // Only the type of "Good" is in the set; those of "2bad" and "NotInWsdl" must not get in.
    EXPECT_EQ(r.TypeSet()[0], kLvReal);
    EXPECT_EQ(r.TypeSet()[1], kLvUndefined);
    // Still callable by SOAP.
    EXPECT_NE(r.FindCellByName("2bad"), nullptr);
    // A name must begin with a letter; digits, dots, hyphens and underscores may follow. A space,
    // a byte above 127 or an empty name is refused.
    for (const char* name : { "a", "A-b.c_d", "x1" })
        EXPECT_TRUE(IsValidXmlName(name)) << name;
    for (const char* name : { "", "1a", "_a", "a b", "caf\xe9" })
        EXPECT_FALSE(IsValidXmlName(name)) << name;
}

} // namespace
