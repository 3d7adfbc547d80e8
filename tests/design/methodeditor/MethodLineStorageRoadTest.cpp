// Lines saved from a method document and loaded back, each step in a new process (the
// program's engine and language over a structure on disk): what the document showed
// when it was saved comes back unit for unit, markers and all; or the save is refused,
// the alert naming the line and its reason, the document dirty with the line as typed,
// and nothing written, so that the next process finds the method as it was stored
// before.
#include "design/methodeditor/MethodDocument.h"

#include "tests/engine/database/DatabaseRunFixture.h"

#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "language/code/MethodParser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/code/TokensToText.h"
#include "support/resources/ResourceData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;

// A text's units, exactly: four hex digits each.
std::string Units(const std::u16string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char16_t c : text)
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(c >> shift) & 15];
    return out;
}

std::u16string Repeated(char16_t c, size_t n) { return std::u16string(n, c); }

// The alert's text of the last round, as the dialog provider was given it.
std::string LastAlertText()
{
    const DialogVariables& v = DialogScript().LastFormVariables();
    const auto it = v.find("mess0");
    return DialogScript().LastFormName() == "attention" && it != v.end() ? it->second : std::string();
}

std::string ListText(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class MethodLineStorageRoadTest : public DatabaseRunFixture {
protected:
    const std::vector<UpperLayer> kLayers { { StartEngineCore, StopEngineCore },
                                            { StartLanguageRuntime, ReleaseLanguageGlobals } };
};

TEST_F(MethodLineStorageRoadTest, EveryLineComesBackAsItWasShownOrTheSaveIsRefusedAndNothingIsWritten)
{
    struct Row {
        const char* what;
        std::u16string text;
        int16_t refusal = 0; // the reason's item of list 872, 0 when the line is stored
    };
    const std::u16string cjk = u"\u4E2D", smile = u"\U0001F600";
    const Row rows[] = {
        { "a comment of 79 characters", u"`" + Repeated(u'c', 79) },
        { "a comment of 80 characters", u"`" + Repeated(u'c', 80) },
        { "a comment of 81 characters", u"`" + Repeated(u'c', 81) },
        { "a comment of 250 characters", u"`" + Repeated(u'c', 249) + u"z" },
        { "a comment of 3,000 characters", u"` " + Repeated(u'm', 2998) + u"z" },
        { "a comment after code", u"vA:=1 `" + Repeated(u'd', 200) + u"z" },
        { "a string of 80 characters", u"vA:=\"" + Repeated(u's', 80) + u"\"" },
        { "a string of 81 characters", u"vA:=\"" + Repeated(u's', 80) + u"t\"" },
        { "a string of 300 characters", u"vA:=\"" + Repeated(u's', 299) + u"t\"" },
        { "5,000 characters of code", [] {
              std::u16string sum = u"vA:=vB";
              while (sum.size() < 5000)
                  sum += u"+vB";
              return sum;
          }() },
        { "a name of 5,000 characters", u"vA:=" + Repeated(u'g', 4996), kItemLineTooLong },
        { "a name of 40 characters after $", u"$" + Repeated(u'n', 40) + u":=1", kItemLineTooLong },
        { "euro, omega and OE in a constant", u"vA:=\"\u20AC\u03A9\u0152\"" },
        { "euro, omega and OE in a comment", u"` \u20AC\u03A9\u0152" },
        { "a CJK character in a constant", u"vA:=\"a" + cjk + u"b\"", kItemCharacterNotHeld },
        { "a CJK character in a comment", u"` a" + cjk + u"b", kItemCharacterNotHeld },
        { "a surrogate pair in a constant", u"vA:=\"" + smile + u"\"", kItemCharacterNotHeld },
        { "a surrogate pair in a comment", u"` " + smile, kItemCharacterNotHeld },
        { "a literal \\x01 in a constant", u"vA:=\"a\\x01b\"" },
        { "a lone backslash in a constant", u"vA:=\"a\\b\"" },
        { "a backslash at a string's end", u"vA:=\"a\\\\\"" },
    };
    MakeStructure();
    // The first process saves each row as a method of its own (a document as the
    // editor window holds one, typed text set as one paste).
    testsupport::ChildOutcome saved = RunInNewProcess(
        [&] {
            testsupport::ChildReport("tooLong", ListText(kListCodeProblems, kItemLineTooLong));
            testsupport::ChildReport("notHeld", ListText(kListCodeProblems, kItemCharacterNotHeld));
            for (size_t i = 0; i < std::size(rows); ++i) {
                const std::string n = std::to_string(i);
                DialogScript().Reset();
                ME_Document doc;
                doc.SetText(rows[i].text);
                // Before the save, the window shows the line (an error line when refused).
                testsupport::ChildReport("typed" + n, Units(WithoutMarkers(doc.Text())));
                const bool ok = doc.SaveMethod();
                testsupport::ChildReport("saved" + n, ok);
                testsupport::ChildReport("dirty" + n, doc.IsDirty());
                testsupport::ChildReport("id" + n, int64_t(doc.MethodId()));
                testsupport::ChildReport("shown" + n, Units(doc.Text()));
                testsupport::ChildReport("alert" + n, LastAlertText());
                testsupport::ChildReport("error" + n, std::string(doc.ErrorText().begin(), doc.ErrorText().end()));
                const ME_Selection& s = doc.Selection();
                testsupport::ChildReport("caret" + n, int64_t(s.start));
                testsupport::ChildReport("selected" + n, int64_t(s.end - s.start));
            }
        },
        kLayers);
    ASSERT_TRUE(saved.exited && saved.status == 0);

    // The next process loads each stored method.
    testsupport::ChildOutcome loaded = RunInNewProcess(
        [&] {
            for (size_t i = 0; i < std::size(rows); ++i) {
                const std::string n = std::to_string(i);
                const int16_t id = int16_t(saved.Int("id" + n));
                ME_Document doc;
                DialogScript().Reset();
                const bool found = id != 0 && doc.LoadMethod(id);
                testsupport::ChildReport("loaded" + n, found);
                testsupport::ChildReport("text" + n, Units(doc.Text()));
            }
        },
        kLayers);
    ASSERT_TRUE(loaded.exited && loaded.status == 0);

    const std::string tooLong = saved.Text("tooLong"), notHeld = saved.Text("notHeld");
    ASSERT_FALSE(tooLong.empty()) << "list 872 is shipped with its items 16 and 17";
    ASSERT_FALSE(notHeld.empty());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const std::string n = std::to_string(i);
        SCOPED_TRACE(row.what);
        if (row.refusal == 0) {
            EXPECT_TRUE(saved.Bool("saved" + n));
            EXPECT_FALSE(saved.Bool("dirty" + n));
            EXPECT_TRUE(loaded.Bool("loaded" + n));
            EXPECT_EQ(loaded.Text("text" + n), saved.Text("shown" + n)) << "the text shown at the save, unit for unit";
            // The rendering drops no character typed (it only adds marks and breaks).
            EXPECT_GE(saved.Text("typed" + n).size(), 4 * row.text.size());
            EXPECT_NE(saved.Text("typed" + n).find(Units(row.text.substr(row.text.size() - 1))), std::string::npos);
            EXPECT_EQ(saved.Text("alert" + n), "");
            continue;
        }
        // Refused: the alert names the line and why; the line stays as typed, the caret
        // before the character code cannot hold or the line selected; nothing stored.
        EXPECT_FALSE(saved.Bool("saved" + n));
        EXPECT_TRUE(saved.Bool("dirty" + n));
        EXPECT_EQ(saved.Int("id" + n), 0) << "a new method got no code";
        EXPECT_FALSE(loaded.Bool("loaded" + n));
        const std::string reason = row.refusal == kItemLineTooLong ? tooLong : notHeld;
        const std::string alert = saved.Text("alert" + n);
        EXPECT_NE(alert.find("Line 1:"), std::string::npos) << alert;
        EXPECT_NE(alert.find(reason), std::string::npos) << alert;
        EXPECT_EQ(saved.Text("error" + n), reason) << "vError tells it";
        EXPECT_EQ(saved.Text("typed" + n), Units(row.text)) << "the line is kept as typed";
        EXPECT_EQ(saved.Text("shown" + n), Units(StyleMarker(kStyleKeptText) + row.text)) << "drawn as kept text";
        if (row.refusal == kItemCharacterNotHeld) {
            const size_t at = row.text.find_first_of(cjk + smile);
            EXPECT_EQ(saved.Int("caret" + n), int64_t(3 + at)) << "the caret before the character";
            EXPECT_EQ(saved.Int("selected" + n), 0);
        } else {
            EXPECT_EQ(saved.Int("selected" + n), int64_t(3 + row.text.size())) << "the line selected";
        }
    }
}

// A method stored as "vB:=1" is pasted over with a line holding a 40,000-character
// text constant and one holding a character outside the code's set. Each save is its
// own process, and so is each look at what was stored: the first save is refused at
// line 2, the one after the constant is shortened at line 3, and the one after the
// character is taken out stores exactly the text typed (and shown).
TEST_F(MethodLineStorageRoadTest, ARefusedSaveLeavesTheStoredMethodAsItWasUntilEveryLineCanBeStored)
{
    MakeStructure();
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            ME_Document doc;
            doc.SetText(u"vB:=1");
            testsupport::ChildReport("saved", doc.SaveMethod());
            testsupport::ChildReport("id", int64_t(doc.MethodId()));
            testsupport::ChildReport("text", Units(doc.Text()));
        },
        kLayers);
    ASSERT_TRUE(first.Bool("saved"));
    const int16_t id = int16_t(first.Int("id"));
    const std::u16string constant = u"vA:=\"" + Repeated(u'x', 40000) + u"\"";
    const std::u16string shortened = u"vA:=\"" + Repeated(u'x', 80) + u"\"";
    const std::u16string named = u"vC:=a\u540Db", plain = u"vC:=ab";
    struct Step {
        const char* what;
        std::u16string pasted;
        int32_t refusedLine; // from 1; 0 when the save goes through
    } const steps[] = {
        { "a 40,000-character constant and a character outside the set", u"vB:=1\r" + constant + u"\r" + named, 2 },
        { "the constant shortened", u"vB:=1\r" + shortened + u"\r" + named, 3 },
        { "the character taken out", u"vB:=1\r" + shortened + u"\r" + plain, 0 },
    };
    std::string stored = first.Text("text");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        testsupport::ChildOutcome edit = RunInNewProcess(
            [&] {
                ME_Document doc;
                DialogScript().Reset();
                testsupport::ChildReport("loaded", doc.LoadMethod(id));
                testsupport::ChildReport("before", Units(doc.Text()));
                // What the user does: everything selected, the new text pasted.
                doc.SetSelection(0, int32_t(doc.Text().size()));
                doc.PasteText(step.pasted);
                std::u16string lines;
                for (int32_t i = 0; i < doc.LineCount(); ++i)
                    lines += (i ? u"\r" : u"") + WithoutMarkers(doc.LineText(i));
                testsupport::ChildReport("kept", Units(lines));
                testsupport::ChildReport("saved", doc.SaveMethod());
                testsupport::ChildReport("dirty", doc.IsDirty());
                testsupport::ChildReport("alert", LastAlertText());
                testsupport::ChildReport("line", int64_t(doc.LineOfOffset(doc.Selection().start) + 1));
                testsupport::ChildReport("shown", Units(doc.Text()));
            },
            kLayers);
        ASSERT_TRUE(edit.Bool("loaded"));
        EXPECT_EQ(edit.Text("before"), stored) << "the new process finds the method as it was last stored";
        if (step.refusedLine > 0) {
            EXPECT_EQ(edit.Text("kept"), Units(step.pasted)) << "every refused line is kept as typed";
            EXPECT_FALSE(edit.Bool("saved"));
            EXPECT_TRUE(edit.Bool("dirty"));
            EXPECT_NE(edit.Text("alert").find("Line " + std::to_string(step.refusedLine) + ":"), std::string::npos)
                << edit.Text("alert");
            EXPECT_EQ(edit.Int("line"), step.refusedLine) << "the refused line is where the selection is";
        } else {
            EXPECT_TRUE(edit.Bool("saved"));
            EXPECT_FALSE(edit.Bool("dirty"));
            EXPECT_EQ(edit.Text("alert"), "");
            stored = edit.Text("shown");
        }
    }
    testsupport::ChildOutcome last = RunInNewProcess(
        [&] {
            ME_Document doc;
            testsupport::ChildReport("loaded", doc.LoadMethod(id));
            testsupport::ChildReport("text", Units(doc.Text()));
            testsupport::ChildReport("plain", Units(WithoutMarkers(doc.Text())));
        },
        kLayers);
    ASSERT_TRUE(last.Bool("loaded"));
    EXPECT_EQ(last.Text("text"), stored) << "the text the window showed at the save";
    EXPECT_EQ(last.Text("plain"), Units(u"vB:=1\r" + shortened + u"\r" + plain));
}

} // namespace
