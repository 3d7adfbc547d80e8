// The engine's speller services as the spelling checker asks for them: the speller
// query (its selector -565) loads the speller on the engine side when none is loaded,
// the folder query (-551) answers a folder of a kind (6: the extensions folder that
// holds the dictionaries folder), and the path query (-115) the user's folder, where
// the user dictionary lives. The engine fills them at its start; while they are empty
// the speller is never loaded and spelling is inert.
#pragma once

#include <cstdint>
#include <string>

struct SpellerState;

struct SpellerServices {
    bool (*QuerySpeller)(SpellerState& state) = nullptr;
    // The folder's path, empty when there is none.
    std::string (*FolderOfKind)(int32_t kind) = nullptr;
    std::string (*UserFolder)() = nullptr;
};
inline SpellerServices gSpellerServices;
