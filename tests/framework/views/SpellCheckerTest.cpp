// The spelling checker over a fake speller library: the errors it finds in a framed
// edit, replacements that move the checked range, the language match of the main
// dictionaries read from real files, and the inert checker without a speller.
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VText.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/views/HunspellSpeller.h"
#include "framework/views/VSpellChecker.h"
#include "framework/windows/VWindow.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// A speller whose only known words are listed; an error length can carry the top bit.
std::set<std::string> gWords;
bool gTopBit = false;
// File names of the main dictionaries opened so far, in order; its size also supplies the next
// dictionary id.
std::vector<std::string> gOpened;

// The session handle is just the address of gWords. No fake reads it back, because they reach the
// words through the global.
int32_t FakeInit(void** session, uint32_t) { *session = &gWords; return 0; }
int32_t FakeTerminate(void*) { return 0; }
// Keeps the file name without its folder, so tests can compare against "en.dic" whatever the
// temporary folder is called. The id is the count after the push, so the first is 1.
int32_t FakeOpenMain(void*, uint32_t, const char* path, uint16_t* id)
{
    gOpened.push_back(std::filesystem::path(path).filename().string());
    *id = uint16_t(gOpened.size());
    return 0;
}
int32_t FakeCloseMain(void*, uint16_t) { return 0; }
int32_t FakeOpenUser(void*, uint32_t, const char*, int32_t, uint16_t, uint16_t* id) { *id = 77; return 0; }
int32_t FakeCloseUser(void*, uint16_t, int32_t) { return 0; }
// Zero flags scan the text and stop at the first unknown word, with its offset counted from the
// start of in->text. The caller has to call again beyond that word to find the next one.
int32_t FakeCheck(void*, uint32_t flags, SpellInput* in, SpellReturn* out)
{
    if (flags != 0) { // suggestions of the word: one, then no more
        std::strcpy(out->buffer, "word");
        out->suggestionCount = 1;
        // Flag 1 succeeds with the suggestion; other non-zero flags answer 7, which ends the list,
        // though the buffer is filled all the same.
        out->status = flags == 1 ? 0 : 7;
        return 0;
    }
    uint16_t i = 0;
    while (i < in->remaining) {
        // The cast to uint8_t matters: isalpha is undefined for negative values, which a plain
        // char can hold.
        while (i < in->remaining && !std::isalpha(uint8_t(in->text[i])))
            ++i;
        uint16_t j = i;
        while (j < in->remaining && std::isalpha(uint8_t(in->text[j])))
            ++j;
        // j equals i when only non-letters were left, so an empty word is never reported. For "the
        // wrd sat" the result is offset 4, length 3.
        if (j > i && !gWords.count(std::string(in->text + i, j - i))) {
            out->errorOffset = i;
            // With the top bit on, a three-letter word reports 0x8003.
            out->errorLength = gTopBit ? uint16_t(0x8000 | (j - i)) : uint16_t(j - i);
            out->status = 1;
            return 0;
        }
        i = j;
    }
    out->status = 0;
    return 0;
}

SpellerEntryPoints Fake()
{
    SpellerEntryPoints e;
    e.initialize = FakeInit;
    e.check = FakeCheck;
    e.openMain = FakeOpenMain;
    e.closeMain = FakeCloseMain;
    e.openUser = FakeOpenUser;
    e.closeUser = FakeCloseUser;
    e.terminate = FakeTerminate;
    return e;
}

// Writes a 28-byte file: 24 filler bytes, then the language with its highest byte first, so
// 0x00020409 ends the file as 00 02 04 09.
void WriteDic(const std::filesystem::path& path, uint32_t language)
{
    std::ofstream f(path, std::ios::binary);
    std::string bytes(24, 'x');
    for (int s = 24; s >= 0; s -= 8)
        bytes.push_back(char((language >> s) & 0xFF));
    f << bytes;
}

// Gives each test an edit in a hidden window, three small dictionaries on disk and fresh speller
// globals. The globals outlive a test, so both SetUp and TearDown reset them.
class SpellCheckerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to be read before CreateMemoryMgr, so that TearDown destroys the manager only if
        // this fixture found none.
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
        window = std::make_unique<VWindow>(static_cast<VObject*>(nullptr), 5, false, false, false);
        edit = new VFrameTextEdit(window.get(), 0x40000 | 0x20000 | 0x1, VRect(5, 5, 200, 60));
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("spell" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "user");
        WriteDic(dir / "en.dic", 0x00020409);
        WriteDic(dir / "fr.dic", 0x0001040C);
        // Differs from fr.dic only in the lower 16 bits, so only an exact match can tell the two
        // apart.
        WriteDic(dir / "fr2.dic", 0x0001080C);
        gWords = { "the", "cat", "sat", "on", "a", "word", "words" };
        gTopBit = false;
        gOpened.clear();
        SetSpellerQuery(nullptr);
    }
    void TearDown() override
    {
        // The speller is unloaded while its folders still exist; they are removed further down.
        UnloadSpeller();
        Speller().tried = false;
        VNLSAPISpellChecker::SetDialogRunner(nullptr);
        // The window goes before the memory manager that may be destroyed below.
        window.reset();
        std::filesystem::remove_all(dir);
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    void SetText(const char16_t* t)
    {
        VText v;
        v.FromUniCString(t);
        edit->SetText(v, false);
    }
    bool madeMemory_ = false;
    std::unique_ptr<VWindow> window;
    VFrameTextEdit* edit = nullptr;
    std::filesystem::path dir;
};

} // namespace

TEST_F(SpellCheckerTest, ErrorsAreShownAndReplacementsMoveTheEnd)
{
    ASSERT_TRUE(LoadSpeller(Fake(), dir.string(), (dir / "user").string(), 0x00020409));
    Speller().tried = true;
    std::vector<std::u16string> shown;
    VNLSAPISpellChecker::SetDialogRunner([&](VNLSAPISpellChecker& check) {
        // The runner starts with the first error already current, so the word is handled before
        // FindNextError is asked for another.
        do {
            shown.push_back(check.CurrentWord());
            if (shown.back() == u"wrd") {
                EXPECT_EQ(std::vector<std::string> { "word" }, check.Suggestions());
                // "wrd" to "words" adds 2 characters, so the end goes from 21 to 23. With the old
                // end, the last word "matt", now at 19 to 23, would be cut to "ma".
                const int32_t end = check.End();
                check.ReplaceWord(u"words"); // longer than "wrd"
                EXPECT_EQ(end + 2, check.End());
            } else {
                check.SkipWord();
            }
        } while (check.FindNextError());
    });
    // Error-free: the dialog never opens.
    SetText(u"the cat sat");
    edit->CheckSpelling();
    EXPECT_TRUE(shown.empty());

    SetText(u"the wrd sat on a matt");
    edit->CheckSpelling();
    EXPECT_EQ((std::vector<std::u16string> { u"wrd", u"matt" }), shown);
    EXPECT_EQ(u"the words sat on a matt", edit->GetWholeText());

    // An error length with its top bit set counts as one character.
    gTopBit = true;
    shown.clear();
    // The fake reports "xyz" as length 0x8003, and only "x" must come out. Just the first entry is
    // compared, leaving open what is shown for the rest of the word.
    SetText(u"a xyz");
    edit->CheckSpelling();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(u"x", shown[0]);

    // A password is never handed to the speller.
    gTopBit = false;
    shown.clear();
    edit->SetStyle(0x200, true);
    // Not among the known words, so an empty list can only come from the style.
    SetText(u"secretpw");
    edit->CheckSpelling();
    EXPECT_TRUE(shown.empty());
}

TEST_F(SpellCheckerTest, LanguagesMatchDictionariesExactlyOrByTheirUpperHalf)
{
    // The last case shares its upper half with both French files and still must open nothing,
    // which shows that 0x0001xxxx never falls back to the upper half.
    struct Case {
        uint32_t language;
        std::vector<std::string> opened;
    } cases[] = {
        { 0x0001040C, { "fr.dic" } },            // 0x0001xxxx: exactly
        { 0x00020000, { "en.dic" } },            // else by the upper 16 bits
        { 0x00010000, {} },                       // exact and matching none
    };
    for (const Case& c : cases) {
        gOpened.clear();
        LoadSpeller(Fake(), dir.string(), (dir / "user").string(), c.language);
        EXPECT_EQ(c.opened, gOpened) << std::hex << c.language;
        UnloadSpeller();
    }
    // A language change that opens nothing unloads the speller and asks again next time.
    ASSERT_TRUE(LoadSpeller(Fake(), dir.string(), (dir / "user").string(), 0x00020409));
    Speller().tried = true;
    EXPECT_TRUE(SetSpellingLanguage(0x0001080C));
    // No dictionary has 0x0009 as its upper half, whereas the call before matched fr2.dic exactly.
    EXPECT_FALSE(SetSpellingLanguage(0x00090000));
    EXPECT_FALSE(Speller().loaded);
    EXPECT_FALSE(Speller().tried);
}

TEST_F(SpellCheckerTest, WithoutASpellerEverythingIsInert)
{
    int asked = 0;
    // A lambda without captures can still use a static local. It is assigned separately because a
    // static's initialiser runs only once, while asked is new on each run.
    static int* counter = nullptr;
    counter = &asked;
    SetSpellerQuery([](SpellerState&) { ++*counter; });
    bool opened = false;
    VNLSAPISpellChecker::SetDialogRunner([&](VNLSAPISpellChecker&) { opened = true; });
    SetText(u"zzzz qqqq");
    edit->CheckSpelling();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(SetSpellingLanguage(0x00020409));
    // One query for both calls: the check asked, and the language change did not ask again.
    EXPECT_EQ(1, asked);
    // Missing required entry points: not loaded.
    SpellerEntryPoints partial = Fake();
    // The folder does hold a dictionary for this language, so the missing entry alone makes the
    // load fail.
    partial.terminate = nullptr;
    EXPECT_FALSE(LoadSpeller(partial, dir.string(), (dir / "user").string(), 0x00020409));
    EXPECT_FALSE(Speller().loaded);
}

TEST_F(SpellCheckerTest, TheShippedSettingsNameTheDictionariesAndTheLanguage)
{
    const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
    // ReadSpellerSettings is given no file, so the settings file must be open before the call.
    const int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << path;
    std::string folder;
    uint32_t language = 0;
    EXPECT_TRUE(ReadSpellerSettings(&folder, &language));
    EXPECT_EQ("hunspell", folder);
    // 1033 is 0x0409, with an upper half of zero, unlike the 0x00020409 used with the fake.
    EXPECT_EQ(1033u, language);
    TbResFileClose(file);
}

TEST_F(SpellCheckerTest, HunspellWithTheEnglishDictionaryFindsAMisspeltWord)
{
    // The dictionaries folder the engine's folder query answers: Debian's en_US pair.
    const std::filesystem::path words = dir / "hunspell";
    std::filesystem::create_directories(words);
    for (const char* ext : { ".aff", ".dic" }) {
        const std::filesystem::path from = std::string("/usr/share/hunspell/en_US") + ext;
        ASSERT_TRUE(std::filesystem::exists(from)) << from << " (hunspell-en-us, scripts/setup)";
        // Links suffice, and remove_all in TearDown deletes the links without following them to
        // the system's files.
        std::filesystem::create_symlink(from, words / (std::string("en_US") + ext));
    }
    ASSERT_TRUE(LoadSpeller(HunspellEntryPoints(), words.string(), (dir / "user").string(), 1033));
    Speller().tried = true;
    std::vector<std::u16string> shown;
    std::vector<std::string> suggested;
    VNLSAPISpellChecker::SetDialogRunner([&](VNLSAPISpellChecker& check) {
        do {
            shown.push_back(check.CurrentWord());
            // Keeps the first non-empty list, so a later error could not overwrite the suggestions
            // for "brwn".
            if (suggested.empty())
                suggested = check.Suggestions();
            check.SkipWord();
        } while (check.FindNextError());
    });
    SetText(u"The quick brwn fox jumps over the lazy dog.");
    edit->CheckSpelling();
    // Comparing the whole list also shows that the capital in "The" and the full stop after "dog"
    // raise no error.
    EXPECT_EQ(std::vector<std::u16string> { u"brwn" }, shown);
    EXPECT_NE(suggested.end(), std::find(suggested.begin(), suggested.end(), "brown"));

    // A word added to the user dictionary is kept in 'perso1033.dic' and known after.
    shown.clear();
    // Adds the word and returns without looking for another error, so exactly one word is
    // recorded.
    VNLSAPISpellChecker::SetDialogRunner([&](VNLSAPISpellChecker& check) {
        shown.push_back(check.CurrentWord());
        check.Add();
    });
    SetText(u"Sevquor rocks");
    edit->CheckSpelling();
    EXPECT_EQ(std::vector<std::u16string> { u"Sevquor" }, shown);
    // Unloading comes before the file is read, so that the user dictionary has been closed by
    // then.
    UnloadSpeller();
    std::ifstream list(dir / "user" / "perso1033.dic");
    std::string line;
    // If the file is missing, line stays empty and the comparison fails.
    std::getline(list, line);
    EXPECT_EQ("Sevquor", line);
}
