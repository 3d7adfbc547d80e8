// What the database settings ask of the subsystems built later: the method editor's
// styles, colours, font and indentation (the method editor's own, filled by its
// start), the form editor's
// options (the form editor's own), the web server's settings (the web server's own),
// the states of module objects (design-object storage's modules) and the
// character-order and command-name tables. Until their owners fill them, the editors'
// values are kept in memory with their defaults, the web settings read 0 or empty and
// are not written, object states are editable until the shell's start reads them from
// the open structure's modules, and the tables are not reloaded.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr int kSyntaxKinds = 14;

// The state of a design object in the open structure's modules (0 with none open).
int16_t OpenStructureObjectState(uint32_t type, int16_t id);
// The shell's start: object states come from the open structure's modules.
void InstallSettingsServices();

struct SyntaxStyle {
    uint16_t style = 0;   // bits 0-4: bold, italic, underline, outline, shadow; 0 plain
    int16_t colour = 0;   // palette index
};

struct MethodEditorFont {
    std::string name = "Monaco";
    int16_t font = 4;
    int16_t size = 9;
};

// The form editor's options: magnetic anchors, the grid colour (palette index), the
// step of a move by the arrow keys, the two auto-scroll switches, the seven display
// options and the default shield.
struct FormEditorOptions {
    bool magneticAnchors = true;
    int16_t gridColour = 0;
    int16_t step = 1;
    bool autoScroll1 = true;
    bool autoScroll2 = false;
    std::array<bool, 7> display { true, true, true, true, true, true, true };
    int16_t defaultShield = 0;
};

// The least form editor: its options in memory.
struct LeastFormEditor {
    FormEditorOptions options;
    int32_t refreshes = 0;
};
LeastFormEditor& TheLeastFormEditor();

struct SettingsServices {
    // --- The method editor (filled by the method editor's start) ---
    // Until then the styles read plain black, the font and indentation their
    // defaults, and nothing is kept or refreshed.
    std::function<SyntaxStyle(int kind)> GetSyntaxStyle = [](int) { return SyntaxStyle {}; };
    std::function<void(int kind, const SyntaxStyle&)> SetSyntaxStyle = [](int, const SyntaxStyle&) {};
    std::function<void()> RefreshMethodEditors = [] {};
    std::function<MethodEditorFont()> GetMethodEditorFont = [] { return MethodEditorFont {}; };
    std::function<void(const MethodEditorFont&)> SetMethodEditorFont = [](const MethodEditorFont&) {};
    std::function<int16_t()> GetIndentation = [] { return int16_t(20); };
    std::function<void(int16_t)> SetIndentation = [](int16_t) {};

    // --- The form editor ---
    std::function<FormEditorOptions()> GetFormEditorOptions = [] { return TheLeastFormEditor().options; };
    std::function<void(const FormEditorOptions&)> SetFormEditorOptions = [](const FormEditorOptions& o) {
        TheLeastFormEditor().options = o;
    };
    std::function<void()> RefreshFormEditors = [] { ++TheLeastFormEditor().refreshes; };

    // --- The character map editor (filled by the common windows' start) ---
    // Edits the database's default input map (false) or export map (true); true when
    // it was accepted. Until then the editor is not there and nothing changes.
    std::function<bool(bool exportMap)> EditDefaultCharacterMap;

    // --- The web server ---
    // Reads its settings from the structure's resources into its globals, and writes
    // them back. Until the web server fills these, nothing is read or written and
    // every value reads 0 or empty.
    std::function<void()> LoadWebSettings = [] {};
    std::function<void()> SaveWebSettings = [] {};
    // One setting by its resource key ('hmpg' -1, 'wprs' -3...), as the web server
    // holds it: numbers and texts.
    std::function<int32_t(uint32_t type, int16_t id)> GetWebNumber = [](uint32_t, int16_t) { return int32_t(0); };
    std::function<void(uint32_t type, int16_t id, int32_t value)> SetWebNumber = [](uint32_t, int16_t, int32_t) {};
    std::function<std::string(uint32_t type, int16_t id)> GetWebText = [](uint32_t, int16_t) { return std::string(); };
    std::function<void(uint32_t type, int16_t id, const std::string&)> SetWebText =
        [](uint32_t, int16_t, const std::string&) {};
    // The context mode over 'wcgi' -1 (true: contexts kept between requests) and the
    // listening address over 'webl' -1 (0: every address).
    std::function<bool()> GetWebContextMode = [] { return false; };
    std::function<void(bool keep)> SetWebContextMode = [](bool) {};
    std::function<uint32_t()> GetListeningAddress = [] { return uint32_t(0); };
    std::function<void(uint32_t)> SetListeningAddress = [](uint32_t) {};
    // The two character translation tables in force (from the web, to the web).
    std::function<void(uint8_t fromWeb[256], uint8_t toWeb[256])> GetWebCharacterTables =
        [](uint8_t fromWeb[256], uint8_t toWeb[256]) {
            for (int c = 0; c < 256; ++c)
                fromWeb[c] = toWeb[c] = uint8_t(c);
        };
    std::function<void(const uint8_t fromWeb[256], const uint8_t toWeb[256])> SetWebCharacterTables =
        [](const uint8_t*, const uint8_t*) {};

    // --- The cache (the engine's sizing of its heap) ---
    // The size the automatic sizing gives for the settings (bytes), the size of the block
    // in use (bytes, 0 without one) and the machine's memory (bytes, at most 2,097,152,000).
    std::function<uint32_t(uint32_t largest, uint32_t smallest, uint32_t reserved, uint32_t percent)>
        AdaptiveCacheSize = [](uint32_t, uint32_t smallest, uint32_t, uint32_t) { return smallest; };
    std::function<uint32_t()> CacheInUse = [] { return uint32_t(0); };
    std::function<uint32_t()> PhysicalMemory = [] { return uint32_t(0); };

    // --- The structure editor ---
    // The relation-integrity switch of the structure changed in the Properties dialog.
    std::function<void(bool on)> RelationIntegrityChanged = [](bool) {};

    // --- Modules: the state of a design object (0 editable, 1 read only, 2 usable, 3 hidden) ---
    std::function<int16_t(uint32_t type, int16_t id)> ObjectState = [](uint32_t, int16_t) -> int16_t { return 0; };

    // --- Character order and command names ---
    // The installation's and the database's order tables changed (their 'TRI2' codes).
    std::function<void(int16_t installation, int16_t database)> ReloadCharacterOrder = [](int16_t, int16_t) {};
    // The set of command-name tables chosen by the structure's flags.
    std::function<void(bool second)> ChooseCommandNameTables = [](bool) {};
};

inline SettingsServices gSettingsServices;
