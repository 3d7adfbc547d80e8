// The developer tool that turns the text "List syntax" of the program's extensions
// folder into the command-syntax resources: 'SYNT' 0 and 'GRAM' 1 (their bytes are
// described in toolbox/CommandSyntax.h), each named with the build stamp, and a copy of
// the command-name list ('STR#' 8, named "Debug Command list"), in the resource file
// "SYNT.9XR" beside the text. Only its own entry point starts it; what it writes is
// data for the program's own resource files (the build makes the shipped 'SYNT' 0 from
// resources/List syntax with the same byte writer).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kListSyntaxFileName = "List syntax";
inline constexpr const char* kSyntaxDataFileName = "SYNT";
inline constexpr const char* kSyntaxResourceFileName = "SYNT.RSR";
inline constexpr const char* kSyntaxOutputFileName = "SYNT.9XR";
inline constexpr OSType kSyntaxFileType = "7QRS"_os;
inline constexpr OSType kSyntaxFileCreator = "7Q06"_os;
inline constexpr ResType kSyntaxResourceType = "SYNT"_os;
inline constexpr ResType kGrammarResourceType = "GRAM"_os;
inline constexpr int16_t kSyntaxResourceId = 0;
inline constexpr int16_t kGrammarResourceId = 1;

// The line reader and parser over the text (Mac Roman bytes as read from the file);
// each writer reads the lines from the start.
class VListSyntaxAnalyser {
public:
    explicit VListSyntaxAnalyser(std::vector<uint8_t> text) : fText(std::move(text)) {}
    virtual ~VListSyntaxAnalyser() = default;
    // Back to the first line.
    void Rewind() { fLines.clear(); }
    const std::vector<std::string>& Lines();
    // Adds the resource to the current resource file, named with the stamp; false
    // (with the reason in `error`) when the text is refused or the resource cannot be
    // added.
    virtual bool WriteTo(int16_t resourceFile, ConstStringPtr stamp, std::string& error) = 0;

protected:
    bool AddResource(int16_t resourceFile, ResType type, int16_t id, const std::vector<uint8_t>& bytes,
                     ConstStringPtr stamp, std::string& error);

private:
    std::vector<uint8_t> fText;
    std::vector<std::string> fLines;
};

class VMakeSYNT : public VListSyntaxAnalyser {
public:
    using VListSyntaxAnalyser::VListSyntaxAnalyser;
    bool WriteTo(int16_t resourceFile, ConstStringPtr stamp, std::string& error) override;
};

class VMakeGRAM : public VListSyntaxAnalyser {
public:
    using VListSyntaxAnalyser::VListSyntaxAnalyser;
    bool WriteTo(int16_t resourceFile, ConstStringPtr stamp, std::string& error) override;
};

// The whole tool. Without the extensions folder or a readable "List syntax" it does
// nothing. A text it refuses is told on the error stream, and no output stays.
void BuildSyntaxResources();
