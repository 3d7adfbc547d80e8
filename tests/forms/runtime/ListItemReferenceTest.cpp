// Texts ":list,item" of tab labels and bevel titles, read in the running program over a
// structure whose 'STR#' list was written into its resource file: numbers, process and
// interprocess variables, and the texts left as they are (no colon, no comma, a zero,
// a list or item the structure lacks, a variable that is no number).
#include "tests/engine/database/DatabaseRunFixture.h"

#include "forms/runtime/ListItemReference.h"
#include "framework/text/Pascal.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "support/resources/ResourceData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

class ListItemReferenceTest : public DatabaseRunFixture {};

std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> p(1 + s.size());
    p[0] = uint8_t(s.size());
    std::memcpy(p.data() + 1, s.data(), s.size());
    return p;
}

TEST_F(ListItemReferenceTest, AReferenceIsReplacedByTheItemOfTheStructuresList)
{
    MakeStructure();
    struct Case {
        const char* text; // "<>" stands for the interprocess prefix
        const char* shown;
        int16_t answer;
    };
    static const Case kCases[] = {
        { ":600,2", "Second", 2 },
        { ":600,vItem", "Third", 3 },             // a real, rounded
        { ":vList,1", "First", 1 },               // a long integer
        { ":600,<>gItem", "Second", 2 },          // an interprocess integer
        { ":600,9", ":600,9", 9 },                // beyond the list's items
        { ":601,1", ":601,1", 1 },                // no such list
        { ":600,-1", ":600,-1", -1 },
        { ":600,99999", ":600,99999", 32767 },    // saturated
        { ":0,2", ":0,2", 0 },
        { ":600,vText", ":600,vText", 0 },        // a text variable is no number
        { ":600,vNone", ":600,vNone", 0 },
        { "600,2", "600,2", 0 },
        { ":600", ":600", 0 },
        { ":", ":", 0 },
        { "", "", 0 },
    };
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // 'STR#' 600: its count big-endian, then the items.
        std::vector<uint8_t> list { 0, 3 };
        for (const char* item : { "First", "Second", "Third" }) {
            const std::vector<uint8_t> p = Pascal(item);
            list.insert(list.end(), p.begin(), p.end());
        }
        const bool written =
            WriteResourceData(MakeOSType('S', 'T', 'R', '#'), 600, list.data(), int32_t(list.size()), true) == noErr;
        testsupport::ChildReport("written", written);
        SetVariable(kScopeProcess, MakeReal(2.6), Pascal("vItem").data(), 0);
        SetVariable(kScopeProcess, MakeLong(600), Pascal("vList").data(), 0);
        SetVariable(kScopeInterprocess, MakeInteger(2), Pascal("gItem").data(), 0);
        SetVariable(kScopeProcess, MakeAlpha(Pascal("2").data()), Pascal("vText").data(), 0);
        const ConstStringPtr prefix = NamePrefix();
        const std::string ip = prefix && prefix[0] ? std::string(reinterpret_cast<const char*>(prefix + 1), prefix[0])
                                                   : std::string(1, char(kInterprocessMarker));
        std::string report;
        for (const Case& c : kCases) {
            std::string text = c.text;
            const size_t at = text.find("<>");
            if (at != std::string::npos)
                text.replace(at, 2, ip);
            std::vector<uint8_t> p = Pascal(text);
            p.resize(256);
            const int16_t answer = ResolveListItemReference(p.data());
            std::string shown(reinterpret_cast<const char*>(p.data() + 1), p[0]);
            if (at != std::string::npos && shown == text)
                shown = c.text;
            report += std::string(c.text) + " -> " + shown + " " + std::to_string(answer) + "\n";
        }
        testsupport::ChildReport("report", report);
    });
    EXPECT_EQ(out.Int("code"), 0);
    EXPECT_TRUE(out.Bool("written"));
    std::string expected;
    for (const Case& c : kCases)
        expected += std::string(c.text) + " -> " + c.shown + " " + std::to_string(c.answer) + "\n";
    EXPECT_EQ(out.Text("report"), expected);
}

} // namespace
