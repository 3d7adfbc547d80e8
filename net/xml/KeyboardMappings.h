// The keyboard mappings of the host, kept in "KeyboardMappings.xml" in the settings
// folder: under the root "KeyboardMappings" the two settings ("FirstSetting",
// "SecondSetting") and one "Keyboard" element per mapping, whose items are
// "DialectCode", "DialectName", "MappingMode" ("None", "By Name", "By ID"),
// "KeyboardID" and "KeyboardName".
//
// The engine hands a settings object read from that file to whoever asks (selector 591:
// a gateway data id at 266, the object itself in the 8 bytes at 258 for the framework,
// the count of mappings at 272) and writes the file from an object passed back to it
// (selector 592, the object's id at 266).
#pragma once

#include "framework/core/VIntlMgr.h"
#include "net/xml/VXmlPrefsFile.h"

#include <cstdint>
#include <string>

class VText;

inline constexpr int32_t kKeyboardMappingItems = 5;

class VXmlKeyboardMapping : public VXmlComplexNode {
public:
    VXmlKeyboardMapping();
    explicit VXmlKeyboardMapping(const VKeyboardInfo& info);
    ~VXmlKeyboardMapping() override;
    VXmlKeyboardMapping(const VXmlKeyboardMapping&) = delete;
    VXmlKeyboardMapping& operator=(const VXmlKeyboardMapping&) = delete;

    VXmlComplexNode* NewItem() const override;
    // Items 1 to 5; any other answers false and changes nothing.
    bool GetFieldName(int32_t item, VString& out) const override;
    // Numbers in decimal; a mode other than 0, 1 or 2 gives an empty text.
    bool GetFieldText(int32_t item, VString& out) const override;
    // Numbers from the first 15 characters; an unknown mode text gives 0.
    bool SetFieldText(int32_t item, const VString& text) override;

    // A new mapping with this node's values, owned by the caller.
    VKeyboardInfo* NewInfo() const;

    int32_t fKeyboardNumber = 0;
    int32_t fDialectCode = 0;
    int32_t fMappingMode = kKeyboardMappingNone;
    VText* fKeyboardName;
    VText* fDialectName;
};

// The file's path: HostSettingsFolder()/KeyboardMappings.xml.
std::string KeyboardMappingsPath();
// Replaces the settings' mappings and settings by the file's; a missing file leaves
// them as they are and answers true, a damaged one answers false and changes nothing.
bool LoadKeyboardSettings(VKeyboardSettings& settings, const std::string& path);
// Writes the whole file (a failure answers false and leaves the old file).
bool SaveKeyboardSettings(const VKeyboardSettings& settings, const std::string& path);

enum : int16_t { kApiNewKeyboardSettings = 591, kApiPassKeyboardSettings = 592 };
// Registers 591 and 592 with the gateway (net's start).
void InstallKeyboardMappings();
