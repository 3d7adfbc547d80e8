// Spelling: one speller session for the program behind the "Spell_*" entry points, and
// one check over one text through the text's spell-check interface. The speller comes
// from the engine's speller query; without one every spelling feature is inert.
#pragma once

#include "framework/core/VObject.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SpellInput {
    uint16_t remaining = 0;
    const char* text = nullptr;
    uint16_t state = 2;
};
struct SpellReturn {
    uint16_t errorOffset = 0, errorLength = 0;
    int16_t status = 0;
    uint16_t suggestionCount = 0, bufferSize = 3600;
    char buffer[4096] {};
    char* end = nullptr;
};

// The entry points as resolved by name; a null entry is one the library lacks.
struct SpellerEntryPoints {
    int32_t (*initialize)(void** session, uint32_t client) = nullptr;
    int32_t (*check)(void* session, uint32_t flags, SpellInput* input, SpellReturn* result) = nullptr;
    int32_t (*openMain)(void* session, uint32_t language, const char* path, uint16_t* id) = nullptr;
    int32_t (*closeMain)(void* session, uint16_t id) = nullptr;
    int32_t (*openUser)(void* session, uint32_t language, const char* path, int32_t create, uint16_t ignoreId,
        uint16_t* id) = nullptr;
    int32_t (*closeUser)(void* session, uint16_t id, int32_t save) = nullptr;
    int32_t (*addUser)(void* session, uint16_t id, const char* word, const char* replacement) = nullptr;
    int32_t (*terminate)(void* session) = nullptr;
};

struct SpellerState {
    bool loaded = false;
    SpellerEntryPoints entry;
    void* session = nullptr;
    uint16_t userDictionary = 0;
    std::vector<uint16_t> mainDictionaries;
    bool tried = false;
    std::string dictionariesFolder; // where the main dictionaries are
    std::string userFolder;         // where 'perso<lang>.dic' is; empty when none
};

SpellerState& Speller();
// The speller settings of list 9004 in the open resource files: the dictionaries
// folder's name and the default language; false when the list is missing.
bool ReadSpellerSettings(std::string* folderName, uint32_t* language);
// The engine's speller query; it fills the state (LoadSpeller) when it can. A query
// set here stands in for the engine's (framework/services/SpellerServices.h).
using SpellerQuery = void (*)(SpellerState& state);
void SetSpellerQuery(SpellerQuery query);
// The engine side's loading: the dictionaries folder is item 1 of list 9004 in the
// engine's folder of kind 6, the language item 3, the user dictionary in the user's
// folder. False (nothing loaded) when the engine reports no folder or it holds no
// dictionary of the language.
bool LoadSpellerThroughEngine(const SpellerEntryPoints& entry);
bool EnsureSpeller();
// Loads a speller with these entry points over the folders: usable only with every
// required entry point, a session, and main and user dictionaries that open.
bool LoadSpeller(const SpellerEntryPoints& entry, const std::string& dictionariesFolder,
    const std::string& userFolder, uint32_t language);
void UnloadSpeller();
bool SetSpellingLanguage(uint32_t language);
// Status of the last dictionary tried; 0 when no file matched.
int32_t OpenMainDictionaries(const std::string& folder, uint32_t language);
int32_t OpenUserDictionary(uint32_t language);

// The text's side of a check.
class VNLSAPISpellCheckerCom {
public:
    virtual ~VNLSAPISpellCheckerCom() = default;
    virtual bool ReplaceRange(const std::u16string& word, int32_t start, int32_t end) = 0;
    virtual bool SelectRange(int32_t start, int32_t end) = 0;
    virtual void GetCheckRange(int32_t* start, int32_t* end) = 0;
    virtual int32_t GetTextChunk(int32_t start, int32_t end, std::u16string& chunk) = 0;
    virtual void BeginCheck() = 0;
    virtual void EndCheck() = 0;
    virtual void MarkMisspelled(int32_t, int32_t) { }
    virtual void WordAdded(int32_t, int32_t) { }
};

class VNLSAPISpellChecker : public VObject {
public:
    explicit VNLSAPISpellChecker(VNLSAPISpellCheckerCom& client) : fClient(client) { }
    // The dialog opens only when there is an error to show.
    void RunDialog();
    bool MarkErrors(int32_t start, int32_t end);
    bool FindNextError();
    std::u16string CurrentWord() const;
    std::vector<std::string> Suggestions();
    void ReplaceWord(const std::u16string& text);
    void SkipWord();
    void IgnoreAll();
    void ChangeAll(const std::u16string& text);
    void Add();
    int32_t Position() const { return fPosition; }
    int32_t End() const { return fEnd; }

    // Without a runner the dialog "Spelling" (VNLSAPISpellingDialog) runs; a runner set
    // here takes its place and is called over the first error only.
    using DialogRunner = std::function<void(VNLSAPISpellChecker&)>;
    static void SetDialogRunner(DialogRunner runner);

private:
    uint16_t ErrorLength() const { return (fReturn.errorLength & 0x8000) ? 1 : fReturn.errorLength; }
    VNLSAPISpellCheckerCom& fClient;
    SpellInput fInput;
    SpellReturn fReturn;
    std::string fChunk;
    int32_t fPosition = 0, fEnd = 0;
    bool fNeedNextChunk = true;
};
