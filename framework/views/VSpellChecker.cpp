/*
 * Keeps one speller session for the whole program in gSpeller and walks a text through it error by
 * error. EnsureSpeller has a query fill that state, by way of LoadSpeller, which opens the
 * session, the main dictionaries of the language and the user dictionary, or undoes it all. A
 * VNLSAPISpellChecker then pulls chunks from its client, and FindNextError stops with fPosition
 * and fInput at the next wrong word. The caller moves past that word with one of the skip,
 * replace, ignore, change or add methods before it searches again.
 */
#include "framework/views/VSpellChecker.h"

#include "framework/services/SpellerServices.h"
#include "framework/views/VSpellingDialog.h"

#include "framework/text/IndexedStrings.h"
#include "host/Gdi.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
SpellerState gSpeller;
// When set, it is called instead of the engine's query, even if it then loads nothing.
SpellerQuery gQuery = nullptr;
VNLSAPISpellChecker::DialogRunner gDialog;
uint32_t gLanguage = 0;

std::string Ansi(const std::u16string& s) { return gdi::Utf16ToAnsi(s.data(), int32_t(s.size())); }
std::u16string Wide(const char* s, size_t n) { return gdi::AnsiToUtf16(s, int32_t(n)); }

// Four bytes, high byte first: 00 00 04 09 at offset 24 gives 1033. A file shorter than 28 bytes
// fails and leaves the value untouched.
bool ReadLanguageAt24(const std::string& path, uint32_t* value)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    unsigned char b[4];
    const bool ok = std::fseek(f, 24, SEEK_SET) == 0 && std::fread(b, 1, 4, f) == 4;
    std::fclose(f);
    if (ok)
        *value = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return ok;
}
// Debian's hunspell dictionaries (name.aff beside name.dic) carry no language value:
// it comes from the name, as the locale's language id; they match it exactly, so one
// language does not open every dictionary of the folder.
bool HunspellLanguage(const std::string& folder, const std::string& name, uint32_t* value)
{
    // OpenMainDictionaries passes names longer than four characters, so the subtraction cannot
    // wrap: en_US.dic gives en_US.
    const std::string base = name.substr(0, name.size() - 4);
    FILE* aff = std::fopen((folder + "/" + base + ".aff").c_str(), "rb");
    if (aff == nullptr)
        return false;
    std::fclose(aff);
    static const struct {
        const char* name;
        uint32_t id;
    } kIds[] = { { "en_US", 1033 }, { "en_GB", 2057 }, { "en_CA", 4105 }, { "en_AU", 3081 }, { "fr_FR", 1036 },
        { "fr_CA", 3084 }, { "de_DE", 1031 }, { "de_CH", 2055 }, { "de_AT", 3079 }, { "es_ES", 3082 },
        { "es_MX", 2058 }, { "it_IT", 1040 }, { "nl_NL", 1043 }, { "pt_PT", 2070 }, { "pt_BR", 1046 },
        { "cs_CZ", 1029 }, { "sk_SK", 1051 }, { "pl_PL", 1045 }, { "sv_SE", 1053 }, { "da_DK", 1030 },
        { "nb_NO", 1044 }, { "fi_FI", 1035 }, { "hu_HU", 1038 }, { "ru_RU", 1049 } };
    *value = 0;
    // A name outside the table keeps 0 and still returns true, so the caller does not go on to
    // read a language out of the word list's bytes.
    for (const auto& k : kIds)
        if (base == k.name)
            *value = k.id;
    return true;
}

} // namespace

SpellerState& Speller() { return gSpeller; }

bool ReadSpellerSettings(std::string* folderName, uint32_t* language)
{
    // Pascal strings: byte 0 is the length and the text starts at byte 1. An empty folder name
    // counts as a missing list.
    uint8_t item[256] {};
    GetIndexedString(item, 9004, 1);
    if (item[0] == 0)
        return false;
    *folderName = std::string(reinterpret_cast<const char*>(item + 1), item[0]);
    // The language is decimal text, "1033" for instance; an empty item gives 0.
    uint8_t lang[256] {};
    GetIndexedString(lang, 9004, 3);
    *language = uint32_t(std::strtoul(std::string(reinterpret_cast<const char*>(lang + 1), lang[0]).c_str(), nullptr, 10));
    return true;
}
void SetSpellerQuery(SpellerQuery query) { gQuery = query; }

bool EnsureSpeller()
{
    if (!gSpeller.tried) {
        // Set before the query runs, so a query that fails is not repeated at the next call.
        gSpeller.tried = true;
        if (!gSpeller.loaded && gQuery != nullptr)
            gQuery(gSpeller);
        else if (!gSpeller.loaded && gSpellerServices.QuerySpeller != nullptr)
            gSpellerServices.QuerySpeller(gSpeller);
    }
    return gSpeller.loaded;
}

bool LoadSpellerThroughEngine(const SpellerEntryPoints& entry)
{
    if (gSpeller.loaded)
        return true;
    std::string name;
    uint32_t language = 0;
    if (!ReadSpellerSettings(&name, &language) || gSpellerServices.FolderOfKind == nullptr)
        return false;
    const std::string base = gSpellerServices.FolderOfKind(6);
    if (base.empty())
        return false;
    // With no user folder the load fails further on, as OpenUserDictionary answers 256 for an
    // empty one.
    const std::string user = gSpellerServices.UserFolder != nullptr ? gSpellerServices.UserFolder() : std::string();
    return LoadSpeller(entry, name.empty() ? base : base + "/" + name, user, language);
}

int32_t OpenMainDictionaries(const std::string& folder, uint32_t language)
{
    DIR* d = opendir(folder.c_str());
    if (d == nullptr)
        return 0;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".dic") == 0)
            names.push_back(n);
    }
    closedir(d);
    // readdir promises no order; sorting fixes the order of opening and with it which file gives
    // the returned status.
    std::sort(names.begin(), names.end());
    int32_t status = 0;
    for (const std::string& n : names) {
        const std::string path = folder + "/" + n;
        uint32_t value = 0;
        bool match = false;
        // With language 66569 (0x10409) a Hunspell file matches on the low half, 1033, while a
        // header value must equal all 32 bits because the high half is 1. For other high halves
        // just those halves are compared, so language 1033 takes any header value below 65536.
        if (HunspellLanguage(folder, n, &value))
            match = value == (language & 0xFFFF);
        else if (ReadLanguageAt24(path, &value))
            match = (language >> 16) == 1 ? value == language : (value >> 16) == (language >> 16);
        if (!match)
            continue;
        uint16_t id = 0;
        status = gSpeller.entry.openMain(gSpeller.session, language, path.c_str(), &id);
        if (status == 0)
            gSpeller.mainDictionaries.push_back(id);
    }
    return status;
}

int32_t OpenUserDictionary(uint32_t language)
{
    // 0 means that no user dictionary is open; UnloadSpeller and SetSpellingLanguage test for it
    // before closing.
    gSpeller.userDictionary = 0;
    if (gSpeller.userFolder.empty())
        return 256;
    // Language 1033 gives perso1033.dic. The 65534 handed over as the ignore id is the one
    // IgnoreAll adds its words under.
    const std::string path = gSpeller.userFolder + "/perso" + std::to_string(language) + ".dic";
    return gSpeller.entry.openUser(gSpeller.session, language, path.c_str(), 1, 65534, &gSpeller.userDictionary);
}

bool LoadSpeller(const SpellerEntryPoints& entry, const std::string& dictionariesFolder,
    const std::string& userFolder, uint32_t language)
{
    // check and addUser are not required here: FindNextError and Suggestions test for the first,
    // and IgnoreAll, ChangeAll and Add for the second.
    if (!entry.initialize || !entry.openMain || !entry.closeMain || !entry.openUser || !entry.closeUser ||
        !entry.terminate)
        return false;
    gSpeller.entry = entry;
    gSpeller.dictionariesFolder = dictionariesFolder;
    gSpeller.userFolder = userFolder;
    // Set before anything is opened, because UnloadSpeller returns at once without it and the
    // failure path below needs it to close what did open.
    gSpeller.loaded = true;
    // Without a dictionary of the language every word would be wrong: inert instead.
    if (entry.initialize(&gSpeller.session, 0x37515752 /* '7QWR' */) != 0 ||
        OpenMainDictionaries(dictionariesFolder, language) != 0 || gSpeller.mainDictionaries.empty() ||
        OpenUserDictionary(language) != 0) {
        UnloadSpeller();
        return false;
    }
    gLanguage = language;
    return true;
}

void UnloadSpeller()
{
    if (!gSpeller.loaded)
        return;
    // Closing a dictionary takes the session, so terminate comes last. The final argument asks for
    // the user dictionary to be saved.
    if (gSpeller.userDictionary != 0)
        gSpeller.entry.closeUser(gSpeller.session, gSpeller.userDictionary, 1);
    while (!gSpeller.mainDictionaries.empty()) {
        gSpeller.entry.closeMain(gSpeller.session, gSpeller.mainDictionaries.back());
        gSpeller.mainDictionaries.pop_back();
    }
    gSpeller.entry.terminate(gSpeller.session);
    // Everything is reset but this flag; otherwise a load that fails inside EnsureSpeller's query
    // would be tried again at every call.
    const bool tried = gSpeller.tried;
    gSpeller = SpellerState {};
    gSpeller.tried = tried;
}

bool SetSpellingLanguage(uint32_t language)
{
    // Without a speller there is nothing to switch, and that counts as success.
    if (!EnsureSpeller())
        return true;
    if (gSpeller.userDictionary != 0)
        gSpeller.entry.closeUser(gSpeller.session, gSpeller.userDictionary, 1);
    // The session stays open and its dictionaries are exchanged. The id is cleared so that a
    // failure below does not make UnloadSpeller close it a second time.
    gSpeller.userDictionary = 0;
    while (!gSpeller.mainDictionaries.empty()) {
        gSpeller.entry.closeMain(gSpeller.session, gSpeller.mainDictionaries.back());
        gSpeller.mainDictionaries.pop_back();
    }
    if (OpenMainDictionaries(gSpeller.dictionariesFolder, language) == 0 && !gSpeller.mainDictionaries.empty() &&
        OpenUserDictionary(language) == 0) {
        gLanguage = language;
        return true;
    }
    // The old dictionaries are closed by now, so a failure drops the whole speller. Clearing the
    // flag after the unload, which preserves it, lets the next EnsureSpeller run the query again.
    UnloadSpeller();
    gSpeller.tried = false;
    return false;
}

void VNLSAPISpellChecker::SetDialogRunner(DialogRunner runner) { gDialog = std::move(runner); }

bool VNLSAPISpellChecker::FindNextError()
{
    if (!gSpeller.loaded || gSpeller.entry.check == nullptr)
        return false;
    for (;;) {
        if (fNeedNextChunk) {
            fNeedNextChunk = false;
            if (fPosition >= fEnd)
                return false;
            std::u16string chunk;
            fClient.GetTextChunk(fPosition, fEnd, chunk);
            fChunk = Ansi(chunk);
            // fInput points into fChunk, which is a member so that the bytes outlive this call:
            // CurrentWord and Suggestions still read them.
            fInput.text = fChunk.data();
            fInput.remaining = uint16_t(fChunk.size());
        }
        if (fInput.remaining == 0)
            return false;
        const int32_t r = gSpeller.entry.check(gSpeller.session, 0, &fInput, &fReturn);
        if (r != 0 || fReturn.status == 0 || fReturn.status == 14) {
            // A check that fails is treated like one that finds nothing: the rest of the chunk is
            // passed over and the search goes on behind it.
            fPosition += fInput.remaining;
            fNeedNextChunk = true;
            continue;
        }
        // With "a teh cat" at position 0, offset 2 and length 3 leave the text at "teh", remaining
        // at 7 and fPosition at 2, and 2 to 5 is selected. The offset is cut to what remains so
        // that the pointer stays inside fChunk.
        const uint16_t off = std::min(fReturn.errorOffset, fInput.remaining);
        fInput.text += off;
        fInput.remaining = uint16_t(fInput.remaining - off);
        fPosition += off;
        fInput.state = 1;
        fClient.SelectRange(fPosition, fPosition + ErrorLength());
        if (fReturn.status != 2)
            return true;
        // Status 2 brings its replacement in the buffer: it is written at once and the search goes
        // on, so the caller does not see this word.
        ReplaceWord(Wide(fReturn.buffer, strnlen(fReturn.buffer, sizeof fReturn.buffer)));
    }
}

std::u16string VNLSAPISpellChecker::CurrentWord() const
{
    const size_t n = std::min<size_t>(ErrorLength(), fInput.remaining);
    return Wide(fInput.text, n);
}

std::vector<std::string> VNLSAPISpellChecker::Suggestions()
{
    std::vector<std::string> out;
    if (!gSpeller.loaded || gSpeller.entry.check == nullptr)
        return out;
    // The check is narrowed to the current word, so remaining is put back afterwards. The results
    // go to a local SpellReturn because fReturn holds the error length that ReplaceWord and
    // SkipWord still need.
    const uint16_t saved = fInput.remaining;
    fInput.remaining = std::min(ErrorLength(), saved);
    SpellReturn r;
    // Bounded: a speller that never says it is done cannot hold the dialog.
    for (uint32_t flags = 1, round = 0; round < 64; flags = 2, ++round) {
        // The first call passes flags 1 and later ones 2, each adding its batch, until the speller
        // fails or answers 7.
        if (gSpeller.entry.check(gSpeller.session, flags, &fInput, &r) != 0 || r.status == 7)
            break;
        const char* p = r.buffer;
        // The suggestions lie end to end, each with a zero behind it: "the" and "tea" start at 0
        // and 4. Both the count and the end of the buffer bound the walk.
        for (uint16_t k = 0; k < r.suggestionCount && p < r.buffer + sizeof r.buffer; ++k) {
            const size_t n = strnlen(p, size_t(r.buffer + sizeof r.buffer - p));
            out.emplace_back(p, n);
            p += n + 1;
        }
    }
    fInput.remaining = saved;
    return out;
}

void VNLSAPISpellChecker::ReplaceWord(const std::u16string& text)
{
    // For "teh" at 2 in a text ending at 9, the replacement "then" moves fPosition to 6 and fEnd
    // to 10. fInput still walks the old bytes, so it moves by the old length, 3, and the new word
    // is not checked.
    const uint16_t len = std::min(ErrorLength(), fInput.remaining);
    fClient.ReplaceRange(text, fPosition, fPosition + len);
    fPosition += int32_t(text.size());
    fEnd += int32_t(text.size()) - len;
    fInput.text += len;
    fInput.remaining = uint16_t(fInput.remaining - len);
}

void VNLSAPISpellChecker::SkipWord()
{
    // The text keeps its length, so fEnd stays as it is.
    const uint16_t len = std::min(ErrorLength(), fInput.remaining);
    fInput.text += len;
    fInput.remaining = uint16_t(fInput.remaining - len);
    fPosition += len;
}

void VNLSAPISpellChecker::IgnoreAll()
{
    // CurrentWord reads at fInput.text, so the speller gets the word before SkipWord moves on;
    // ChangeAll and Add depend on the same order.
    if (gSpeller.entry.addUser)
        gSpeller.entry.addUser(gSpeller.session, 65534, Ansi(CurrentWord()).c_str(), nullptr);
    SkipWord();
}

void VNLSAPISpellChecker::ChangeAll(const std::u16string& text)
{
    if (gSpeller.entry.addUser)
        gSpeller.entry.addUser(gSpeller.session, 65533, Ansi(CurrentWord()).c_str(), Ansi(text).c_str());
    ReplaceWord(text);
}

void VNLSAPISpellChecker::Add()
{
    if (gSpeller.entry.addUser)
        gSpeller.entry.addUser(gSpeller.session, gSpeller.userDictionary, Ansi(CurrentWord()).c_str(), nullptr);
    // The client is told the range while fPosition still stands at the start of the word.
    fClient.WordAdded(fPosition, fPosition + ErrorLength());
    SkipWord();
}

void VNLSAPISpellChecker::RunDialog()
{
    if (!EnsureSpeller())
        return;
    fPosition = 0;
    fClient.BeginCheck();
    int32_t start = 0;
    fClient.GetCheckRange(&start, &fEnd);
    // The same checker may be run again, and a chunk left from an earlier check must not be
    // continued.
    fNeedNextChunk = true;
    fInput.state = 2;
    if (gDialog) {
        if (FindNextError())
            gDialog(*this);
    } else {
        // The dialog's pre-open looks for the first error: it opens only over one.
        VNLSAPISpellingDialog dialog(*this);
        dialog.DoModal();
    }
    // Reached on every path after BeginCheck, even when no error was found, so the client sees the
    // two as a pair.
    fClient.EndCheck();
}

bool VNLSAPISpellChecker::MarkErrors(int32_t start, int32_t end)
{
    if (!EnsureSpeller())
        return true;
    fPosition = start;
    fEnd = end;
    fNeedNextChunk = true;
    fInput.state = 2;
    while (FindNextError()) {
        // Marking changes no text, so the positions stay those of the client; without the skip the
        // next search would start at the same word.
        fClient.MarkMisspelled(fPosition, fPosition + ErrorLength());
        SkipWord();
    }
    return true;
}
