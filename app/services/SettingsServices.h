// What the database settings ask of the subsystems built later: the method editor's
// styles, colours, font and indentation (the method editor's own), the states of module
// objects (design-object storage's modules) and the character-order and command-name
// tables. Until their owners fill them, the method editor's values are kept in memory
// with its defaults, object states come from the open structure's modules and the
// tables are not reloaded.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr int kSyntaxKinds = 14;

// The state of a design object in the open structure's modules (0 with none open).
int16_t OpenStructureObjectState(uint32_t type, int16_t id);

struct SyntaxStyle {
    uint16_t style = 0;   // bits 0-4: bold, italic, underline, outline, shadow; 0 plain
    int16_t colour = 0;   // palette index
};

struct MethodEditorFont {
    std::string name = "Monaco";
    int16_t font = 4;
    int16_t size = 9;
};

// The least method editor: its values in memory.
struct LeastMethodEditor {
    std::array<SyntaxStyle, kSyntaxKinds> styles {};
    MethodEditorFont font;
    int16_t indentation = 20;
    int32_t refreshes = 0;
};
LeastMethodEditor& TheLeastMethodEditor();

struct SettingsServices {
    // --- The method editor ---
    std::function<SyntaxStyle(int kind)> GetSyntaxStyle = [](int kind) {
        return kind >= 0 && kind < kSyntaxKinds ? TheLeastMethodEditor().styles[size_t(kind)] : SyntaxStyle {};
    };
    std::function<void(int kind, const SyntaxStyle&)> SetSyntaxStyle = [](int kind, const SyntaxStyle& s) {
        if (kind >= 0 && kind < kSyntaxKinds)
            TheLeastMethodEditor().styles[size_t(kind)] = s;
    };
    std::function<void()> RefreshMethodEditors = [] { ++TheLeastMethodEditor().refreshes; };
    std::function<MethodEditorFont()> GetMethodEditorFont = [] { return TheLeastMethodEditor().font; };
    std::function<void(const MethodEditorFont&)> SetMethodEditorFont = [](const MethodEditorFont& f) {
        TheLeastMethodEditor().font = f;
    };
    std::function<int16_t()> GetIndentation = [] { return TheLeastMethodEditor().indentation; };
    std::function<void(int16_t)> SetIndentation = [](int16_t v) { TheLeastMethodEditor().indentation = v; };

    // --- Modules: the state of a design object (0 editable, 1 read only, 2 usable, 3 hidden) ---
    std::function<int16_t(uint32_t type, int16_t id)> ObjectState = OpenStructureObjectState;

    // --- Character order and command names ---
    // The installation's and the database's order tables changed (their 'TRI2' codes).
    std::function<void(int16_t installation, int16_t database)> ReloadCharacterOrder = [](int16_t, int16_t) {};
    // The set of command-name tables chosen by the structure's flags.
    std::function<void(bool second)> ChooseCommandNameTables = [](bool) {};
};

inline SettingsServices gSettingsServices;
