// The spelling commands over the real hunspell and Debian's en_US dictionary: the
// language set by number (OK 1 when its dictionaries opened, 0 for one the folder does
// not hold), and the spelling dialog run over the text of the variable being edited.
#include "tests/forms/entry/EntryFixture.h"
#include "tests/language/commands/CommandHarness.h"
#include "tests/support/TestSupport.h"

#include "forms/entry/EntryCommands.h"
#include "forms/entry/EntryKeys.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/views/HunspellSpeller.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/views/VSpellChecker.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"

#include <gtest/gtest.h>

namespace {

using namespace entrytest;
using namespace formtest;

// These are Windows language identifiers, the form in which the command takes a language.
constexpr uint32_t kUsEnglish = 1033, kRussian = 1049;

// Setup registers the classes and commands before loading the speller, and teardown undoes this
// before the base fixture goes. A failing ASSERT in SetUp keeps the test's body from running, but
// TearDown still runs.
class SpellingCommandsTest : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        // The program's own text objects, with their editors.
        RegisterControlObjectClass();
        RegisterEntryCommands();
        ASSERT_TRUE(LoadSpeller(HunspellEntryPoints(), "/usr/share/hunspell", user_.path().string(), kUsEnglish))
            << "hunspell-en-us (scripts/setup) holds the dictionary";
    }
    void TearDown() override
    {
        // The runner a test installs refers to that test's local variables, so it must not stay in
        // place after the test has ended.
        VNLSAPISpellChecker::SetDialogRunner(nullptr);
        UnloadSpeller();
        UnregisterEntryCommands();
        EntryFixture::TearDown();
    }
    static bool Run(int16_t number, std::function<void(cmdtest::CallBuilder&)> params = nullptr)
    {
        cmdtest::CallBuilder b(number);
        if (params)
            params(b);
        // OK is set to 9 first, which is neither of its two results. A 1 left by an earlier call
        // can therefore not pass for success, and a command that does not touch OK gives false.
        CurrentLanguageProcess().okCode = 9;
        RegisteredCommandBody(number)(b.Call());
        return CurrentLanguageProcess().okCode == 1;
    }
    testsupport::TempDir user_;
};

TEST_F(SpellingCommandsTest, TheLanguageIsSetWhenItsDictionariesOpen)
{
    EXPECT_TRUE(Run(kCmdSetSpellingLanguage, [](cmdtest::CallBuilder& b) { b.Long(kUsEnglish); }));
    EXPECT_FALSE(Run(kCmdSetSpellingLanguage, [](cmdtest::CallBuilder& b) { b.Long(kRussian); }))
        << "the folder holds no Russian dictionary";
    EXPECT_FALSE(Run(kCmdSetSpellingLanguage, [](cmdtest::CallBuilder& b) { b.Long(-1); }));
}

TEST_F(SpellingCommandsTest, TheSpellingDialogChecksTheTextBeingEdited)
{
    ObjectDesc area;
    area.kind = formrec::kKindActive;
    area.name = "note";
    area.variable = "vNote";
    area.rect = { 10, 10, 40, 300 };
    {
        TokenLineBuilder line;
        // The text is assigned to the variable by running a tokenized line, before the form is
        // shown over it.
        line.Named(kTokProcessVariable, "vNote").Kind(kTokAssign).Alpha("This sentense is wrong");
        Exec(line);
    }
    AddForm(3, [area] { return MakeForm({ {}, { area } }, ~uint64_t(0)); });
    saisierec& context = Show(3);
    context.SetCurrentPage(1);
    std::vector<std::u16string> shown;
    // The runner stands in for the dialog and notes the word in question. Only "sentense" is
    // misspelled, so exactly one word is expected.
    VNLSAPISpellChecker::SetDialogRunner([&](VNLSAPISpellChecker& check) { shown.push_back(check.CurrentWord()); });

    // Being the current entry is not enough: without a focused object there is no text to check.
    // The same command finds the word once the focus gives the object its native editor.
    CurrentEntryProcess().currentEntryContext = &context;
    Run(kCmdCheckEditedSpelling);
    EXPECT_TRUE(shown.empty()) << "nothing is being edited yet";

    auto* note = dynamic_cast<VFormObject_Control*>(Named(context, "note"));
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(SetEntryFocus(context, note, kFocusRequest));
    ASSERT_NE(note->NativeEditor(), nullptr);
    Run(kCmdCheckEditedSpelling);
    EXPECT_EQ(shown, std::vector<std::u16string> { u"sentense" });
    CurrentEntryProcess().currentEntryContext = nullptr;
}

} // namespace
