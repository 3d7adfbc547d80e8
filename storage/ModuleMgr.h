// Modules: groups of design objects installed into a structure as a unit. Each object
// of a module has a state: 0 editable, 1 read only, 2 usable but not readable (its
// resource is protected), 3 hidden. An object that no module lists is state 0.
//
// Stored forms (resources of the structure, never converted by type: the first byte
// says the order):
//   'MOD4' n: byte-order byte (1: the rest is in the order opposite to the machine's),
//     module number (16), name, texts 2, 3, 4, value (32), texts 5, 6, then ten lists
//     in the order of kModuleTypes, each a 32-bit count and entries of id (16),
//     state (16), value (32). A text is a 16-bit length and its bytes (at most 255).
//     From module number 768 on, ten 32-bit words follow the texts and the rest, as
//     whole 32-bit words, is scrambled: word i ^= kScramble[i % 16] ^ key, the key
//     made from the first four bytes of the name and of text 3. The scrambling hides
//     a module's contents from casual reading; it is not protection.
//   'MAP4' n: byte-order byte, version (16, 769), count (32), entries of type (4
//     bytes as stored), old id (16), new id (16).
//   'mo7Q' n: must exist for every module (its content is not used).
//   'xmd@' 1: its presence makes loading fail.
#pragma once

#include "framework/core/VObject.h"
#include "storage/CPseudoResFile.h"
#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kModuleTypeCount = 10;
inline constexpr ResType kModuleTypes[kModuleTypeCount] = {
    0x43433751, // 'CC7Q'
    0x464F3751, // 'FO7Q'
    0x46493751, // 'FI7Q'
    0x23474D4F, // '#GMO'
    0x42413751, // 'BA7Q'
    0x4D454E34, // 'MEN4'
    0x4C697374, // 'List'
    0x50494354, // 'PICT'
    0x53543751, // 'ST7Q'
    0x5374796C, // 'Styl'
};
inline constexpr ResType kModuleResType = 0x4D4F4434;    // 'MOD4'
inline constexpr ResType kModuleMapResType = 0x4D415034; // 'MAP4'
inline constexpr ResType kModuleMarkResType = 0x6D6F3751; // 'mo7Q'
inline constexpr ResType kModuleBlockResType = 0x786D6440; // 'xmd@'
inline constexpr int16_t kModuleScrambledFrom = 768;

enum : int16_t {
    kObjectEditable = 0,
    kObjectReadOnly = 1,
    kObjectUsableOnly = 2,
    kObjectHidden = 3,
};

// LoadModules results.
enum : int16_t {
    kModulesLoaded = 0,
    kModuleNumberTooLow = 1,
    kModuleNumberTooHigh = 2,
    kModulesDamaged = 3,
};

struct Objet7Q {
    int16_t id = 0;
    int16_t state = 0;
    int32_t value = 0;
};

struct ResIDMap {
    ResType type = 0;
    int16_t oldId = 0;
    int16_t newId = 0;
};

class Module : public VObject {
public:
    int16_t number = 769;
    int16_t resourceId = 0;
    std::string name;
    std::array<std::string, 5> texts; // texts 2 to 6
    int32_t value = 0;
    std::array<std::vector<Objet7Q>, kModuleTypeCount> lists;
    bool hasIdMap = false;
    std::vector<ResIDMap> idMap;

    const Objet7Q* Find(ResType type, int16_t id) const;
};

// The stored forms; false for damaged bytes (nothing is kept then).
bool DecodeModule(const uint8_t* bytes, size_t size, Module& out);
std::vector<uint8_t> EncodeModule(const Module& module, bool oppositeOrder);
bool DecodeModuleMap(const uint8_t* bytes, size_t size, std::vector<ResIDMap>& out);
std::vector<uint8_t> EncodeModuleMap(const std::vector<ResIDMap>& map, bool oppositeOrder);

// What the module manager asks of the method table (the language's): its methods'
// 'CC7Q' ids and the hidden mark. Without it the visible list stays empty.
struct ModuleMethodServices {
    std::function<int16_t()> methodCount;
    std::function<int16_t(int16_t method)> methodResourceId;
    std::function<void(int16_t method, bool hidden)> setMethodHidden;
};
ModuleMethodServices& TheModuleMethodServices();

class ModuleMgr : public VObject, public CPseudoResKeyProvider {
public:
    // Reads 'PR7Q' 0 of the current file.
    ModuleMgr();
    ~ModuleMgr() override;

    int16_t LoadModules(bool checkAllTypes);
    bool LookUpObject(ResType type, int16_t id);
    int16_t GetObjectState(ResType type, int16_t id);
    Module* GetObjectModule(ResType type, int16_t id);
    bool IsObjectAvailable(ResType type, int16_t id);
    bool IsObjectReadable(ResType type, int16_t id);
    bool IsObjectEditable(ResType type, int16_t id);
    uint32_t GetObjectKey(ResType type, int16_t id);
    uint32_t KeyFor(ResType type, int16_t id) override { return GetObjectKey(type, id); }
    int16_t MapResourceIDByModuleName(const std::string& name, ResType type, int16_t id);
    int16_t GetModuleNumber(int32_t index) const; // 1-based, -1 none
    int32_t ModuleCount() const { return int32_t(m_modules.size()); }
    // Module `index` (0-based, in load order), null outside.
    const Module* ModuleAt(int32_t index) const
    {
        return index >= 0 && index < ModuleCount() ? m_modules[size_t(index)] : nullptr;
    }
    void BuildVisibleMethodList();
    const std::vector<int16_t>& VisibleMethods() const { return m_visible; }

    void SetOverride(bool on) { m_override = on; }
    bool Override() const { return m_override; }
    // The 'CC7Q' id of a method position, when the table exists (1-based).
    void SetMethodIndexTable(std::vector<int16_t> table) { m_methodIndex = std::move(table); }
    // The database opening's switch: only 'CC7Q' resources are checked unless it is off.
    void SetSkipMethodCheck(bool skip) { m_skipMethodCheck = skip; }
    // How many times the modules were walked (the last lookup is a one-entry cache).
    uint32_t WalkCount() const { return m_walks; }

private:
    void Query(ResType type, int16_t id);
    bool CheckFile(CPseudoResFile& file, bool checkAllTypes);

    bool m_override = false;
    std::vector<Module*> m_modules;
    ResType m_lastType = 0x20202020;
    int16_t m_lastId = 0;
    int16_t m_lastState = 0;
    int32_t m_lastValue = 0;
    Module* m_lastModule = nullptr;
    bool m_lastValid = false;
    std::vector<uint8_t> m_prefs;
    std::vector<int16_t> m_methodIndex;
    std::vector<int16_t> m_visible;
    bool m_skipMethodCheck = false;
    CPseudoResFile* m_attached = nullptr;
    int16_t m_attachedRef = 0;
    uint32_t m_walks = 0;
};

// The open database's manager, or null.
ModuleMgr* TheModuleMgr();
void SetModuleMgr(ModuleMgr* manager);
