// The Explorer's item kinds on a structure the program opened: each kind's code, icon
// and name read from its resource at its offset, a resource too short for the offset
// leaving the name as it was; the kinds' labels from the shipped list; the trash names;
// which moves an item accepts; the yes-for-all question's answers.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/ExplorerItems.h"
#include "design/explorer/GroupMgr.h"
#include "host/DialogProvider.h"
#include "support/resources/ResourceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

std::string P(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> out(1, uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// A resource of `size` bytes with `name` as a Pascal string at `offset`.
void WriteNamed(ResType type, int16_t id, size_t size, size_t offset, const std::string& name)
{
    // What does not fit is cut off at the resource's end.
    std::vector<uint8_t> b(std::max(size, offset + 1 + name.size()), 0);
    b[offset] = uint8_t(name.size());
    std::memcpy(b.data() + offset + 1, name.data(), name.size());
    b.resize(size);
    ASSERT_EQ(noErr, WriteResourceData(type, id, b.data(), int32_t(b.size()), true));
}

// The name an item gives, "untouched" when it left the buffer as it was.
std::string NameOf(Object7Q& item)
{
    uint8_t out[256] = { 9, 'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd' };
    item.GetName(out, false);
    return P(out);
}

// A group that may say it lies in a module.
class TestGroup : public Object7Q {
public:
    explicit TestGroup(bool module) : Object7Q(0), fModule(module) { }
    void GetName(StringPtr out, bool) override { out[0] = 0; }
    int16_t GetKindCode() override { return kItemGroup; }
    int32_t GetIconId() override { return 620; }
    bool IsInModule() override { return fModule || Object7Q::IsInModule(); }

private:
    bool fModule;
};

class ExplorerItemsTest : public DatabaseRunFixture {};

TEST_F(ExplorerItemsTest, EveryKindReadsItsNameAtItsOffsetAndAShortResourceLeavesTheBuffer)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            struct Case {
                const char* kind;
                ResType type;
                int16_t id;
                size_t offset;
                std::function<std::unique_ptr<Object7Q>()> make;
                int16_t code;
                int32_t icon;
            };
            const std::vector<Case> cases = {
                { "tips", "LiHe"_os, 0, 18 * 3, [] { return std::make_unique<Object7QTips>(3); }, 10, 816 },
                { "filter", "ST7Q"_os, 0, 114 * 2 - 112, [] { return std::make_unique<Object7QFormatFilter>(2); }, 12,
                  435 },
                { "picture", "PIC#"_os, 128, 34 * 4 + 2, [] { return std::make_unique<Object7QPict>(4); }, 18, 462 },
                { "style", "Stlx"_os, 128, 376 * 1 + 4,
                  [] { return std::make_unique<Object7QStyleSheet>(0, 1); }, 19, 621 },
            };
            for (const Case& c : cases) {
                const std::string name = std::string("Name of ") + c.kind;
                // The name's last byte one past the resource: untouched.
                WriteNamed(c.type, c.id, c.offset + name.size(), c.offset, name);
                auto item = c.make();
                testsupport::ChildReport(std::string(c.kind) + " short", NameOf(*item));
                WriteNamed(c.type, c.id, c.offset + 40, c.offset, name);
                testsupport::ChildReport(std::string(c.kind) + " name", NameOf(*item));
                testsupport::ChildReport(std::string(c.kind) + " code", int64_t(item->GetKindCode()));
                testsupport::ChildReport(std::string(c.kind) + " icon", int64_t(item->GetIconId()));
            }
            // An offset before the resource (filter 0: 114 × 0 − 112).
            Object7QFormatFilter zero(0);
            testsupport::ChildReport("filter 0", NameOf(zero));
            Object7QMenu menu(5);
            Object7QStringList strings(7);
            testsupport::ChildReport("menu", NameOf(menu) + "/" + std::to_string(menu.GetIconId()) + "/" +
                                                 std::to_string(menu.GetKindCode()));
            testsupport::ChildReport("strings", NameOf(strings) + "/" + std::to_string(strings.GetIconId()) + "/" +
                                                    std::to_string(strings.GetKindCode()));
            // The table: its name from the names array, its code from 'PR7Q' 0.
            Object7QTable table(0);
            uint8_t shown[256] = { 0 };
            table.GetDisplayName(shown);
            testsupport::ChildReport("table", NameOf(table) + "/" + P(shown) + "/" +
                                                  std::to_string(table.GetIconId()));
            testsupport::ChildReport("table code", int64_t(table.Number()) == int64_t(Object7QTable::TableCode(0)));
            Object7QTable missing(5);
            testsupport::ChildReport("missing table", NameOf(missing) + "/" + std::to_string(missing.Number()));
            // A trashed item: an empty display name, its stored name, label and icon kept.
            table.MarkTrashed();
            table.GetDisplayName(shown);
            uint8_t label[256] = { 0 };
            table.GetKindLabel(label, true);
            testsupport::ChildReport("trashed", "[" + P(shown) + "]/" + P(table.GetStoredName()) + "/" + P(label) +
                                                    "/" + std::to_string(table.GetIconId()));
        },
        ProgramLayers());
    for (const char* kind : { "tips", "filter", "picture", "style" }) {
        EXPECT_EQ(out.Text(std::string(kind) + " short"), "untouched") << kind;
        EXPECT_EQ(out.Text(std::string(kind) + " name"), std::string("Name of ") + kind) << kind;
    }
    EXPECT_EQ(out.Int("tips code"), 10);
    EXPECT_EQ(out.Int("tips icon"), 816);
    EXPECT_EQ(out.Int("filter icon"), 435);
    EXPECT_EQ(out.Int("picture code"), 18);
    EXPECT_EQ(out.Int("style icon"), 621);
    EXPECT_EQ(out.Text("filter 0"), "untouched");
    EXPECT_EQ(out.Text("menu"), "/-1/6");
    EXPECT_EQ(out.Text("strings"), "/-1/11");
    EXPECT_EQ(out.Text("table"), "T/[T]/600");
    EXPECT_TRUE(out.Bool("table code"));
    EXPECT_EQ(out.Text("missing table"), "untouched/0");
    EXPECT_EQ(out.Text("trashed"), "[]/T/Table/600");
}

TEST_F(ExplorerItemsTest, KindLabelsTheCaretMessageAndTheYesForAllAnswers)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            std::string labels;
            for (int16_t kind : std::vector<int16_t> { kItemTable, kItemMethod, kItemForm, 3 }) {
                uint8_t one[256] = { 0 }, many[256] = { 0 };
                KindLabel(kind, one, true);
                KindLabel(kind, many, false);
                labels += P(one) + "/" + P(many) + ";";
            }
            testsupport::ChildReport("labels", labels);
            // A question of the trash list: "^" replaced by the arguments in order.
            uint8_t message[256] = { 0 };
            const auto kind = Pascal("Method"), name = Pascal("Calc");
            const auto templ = Pascal("A ^ named \"^\" ^");
            FormatCaretMessage(message, templ.data(), kind.data(), name.data());
            testsupport::ChildReport("caret", P(message));
            // The yes-for-all answers by button; any other end is cancel.
            std::string answers;
            for (const char* button : { "bOK", "bNoForAll", "bCancel", "bYesForAll" }) {
                DialogScript().Push(DialogScriptStep::Form("DaccordTous", {}, button));
                answers += std::to_string(AskYesForAll(message)) + ";";
            }
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            answers += std::to_string(AskYesForAll(message));
            testsupport::ChildReport("answers", answers);
            testsupport::ChildReport("asked", DialogScript().LastFormVariables().count("mess0") != 0);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("labels"), "Table/Tables;Method/Methods;Form/Forms;/;");
    EXPECT_EQ(out.Text("caret"), "A Method named \"Calc\" ^");
    EXPECT_EQ(out.Text("answers"), "1;2;3;4;3");
}

TEST(ExplorerItemNames, TrashNamesFitIn31Characters)
{
    struct Case {
        std::string name;
        int32_t n;
        std::string trashed;
    };
    const std::string thirty(30, 'a'), thirtyOne(31, 'b');
    const std::vector<Case> cases = {
        { "Calc", 0, "(Calc)" },
        { "Calc", 1, "(Calc_1)" },
        { "Calc", 12, "(Calc_12)" },
        { thirty, 0, "(" + std::string(28, 'a') + "_)" },
        { thirtyOne, 0, "(" + std::string(28, 'b') + "_)" },
        { thirtyOne, 3, "(" + std::string(26, 'b') + "__3)" },
        { std::string(29, 'c'), 0, "(" + std::string(29, 'c') + ")" },
    };
    for (const Case& c : cases) {
        uint8_t out[256] = { 0 };
        const auto name = Pascal(c.name);
        MakeTrashedName(name.data(), out, c.n);
        EXPECT_EQ(P(out), c.trashed) << c.name << " " << c.n;
        EXPECT_LE(out[0], 31);
    }
    // A numbered name keeps its number: the base gives way.
    for (const auto& [base, n, named] : std::vector<std::tuple<std::string, int32_t, std::string>> {
             { "Customers", 1, "Customers_1" },
             { thirtyOne, 1, std::string(29, 'b') + "_1" },
             { thirty, 12, std::string(28, 'a') + "_12" } }) {
        uint8_t out[256] = { 0 };
        const auto p = Pascal(base);
        MakeSuffixedName(p.data(), out, n);
        EXPECT_EQ(P(out), named);
    }
    // Split at the first "]"; a list reference stays as it is when it is no reference.
    uint8_t head[256], tail[256];
    const auto text = Pascal("[Table]Form]x");
    SplitAfterBracket(text.data(), head, tail);
    EXPECT_EQ(P(head) + "|" + P(tail), "[Table]|Form]x");
    auto plain = Pascal(":12");
    ResolveListReference(plain.data());
    EXPECT_EQ(P(plain.data()), ":12");
}

TEST(ExplorerItemMoves, AnItemGoesNeitherIntoItselfNorItsParentNorAcrossAModule)
{
    TestGroup top(false), other(false), module(true);
    TestGroup inModule(false);
    inModule.SetParent(&module);
    Object7QMenu item(1);
    item.SetParent(&top);
    EXPECT_FALSE(item.CanAccept(&item));
    EXPECT_FALSE(item.CanAccept(&top));
    EXPECT_TRUE(item.CanAccept(&other));
    EXPECT_TRUE(item.CanAccept(nullptr));
    EXPECT_FALSE(item.CanAccept(&module));
    EXPECT_FALSE(item.CanAccept(&inModule));
    Object7QMenu moduled(2);
    moduled.SetParent(&module);
    EXPECT_FALSE(moduled.CanAccept(&other));
    EXPECT_TRUE(moduled.IsInModule());
    // The group manager keeps lists of its kinds only.
    GroupMgr groups;
    EXPECT_NE(groups.ListOf(kItemMethod), nullptr);
    EXPECT_NE(groups.ListOf(30), nullptr);
    EXPECT_EQ(groups.ListOf(3), nullptr);
    EXPECT_EQ(groups.ListOf(29), nullptr);
}

} // namespace
