// The settings store: keys in a tree, as "SOFTWARE\7Q\Setup", each holding named
// values of three kinds (a text, a 32-bit number, bytes). It takes the place of the
// system registry. One XML file per user, in the settings folder, mode 0600 when it
// is made; every change is written at once through ReplaceFileSafely, under a lock
// (flock of "<file>.lock" beside it) that other instances of the program respect.
//
// Key paths use "\" between names; leading and trailing "\" are ignored, and names
// compare without regard to ASCII case (the case first written is kept). A key name
// holds 1..255 bytes, a value name 0..16383 (empty is the key's default value); both
// are UTF-8 without control characters, and a key name has no "\". Keys nest at most
// 512 deep.
//
// The file (UTF-8 XML; written by this store, read strictly):
//   <?xml version="1.0" encoding="UTF-8"?>
//   <settings version="1">
//     <key name="SOFTWARE">
//       <key name="7Q">
//         <key name="Setup">
//           <value kind="string" name="RegistredOwner">text</value>
//           <value kind="uint32" name="Count">42</value>
//           <value kind="binary" name="Mask">Base64 of the bytes, one line</value>
//         </key>
//       </key>
//     </key>
//   </settings>
// A string that XML cannot carry unchanged (control characters, a carriage return,
// bytes that are not UTF-8) is written with encoding="base64" and its bytes in Base64.
// A uint32 is written in decimal. Attributes may come in any order. No document type and no other elements are allowed;
// a file that breaks any of this is damaged: the store answers Damaged with the
// reason, leaves the file exactly as it is, and refuses every change until it is
// mended or removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The numbers are the registry's value kinds, which callers already speak.
enum class SettingKind : uint32_t {
    String = 1,
    Binary = 3,
    Uint32 = 4,
};

enum class SettingsStatus {
    Ok,
    NotFound,  // no such key or value
    WrongKind, // the value holds another kind
    BadName,   // a key or value name breaks the naming rules
    Damaged,   // the file cannot be read as a settings file; it was left untouched
    IoError,   // the file or its folder could not be read or written
};

struct SettingsTree;
struct SettingsFileIdentity;

class SettingsStore {
public:
    // A store kept in `filePath`; nothing is read until it is asked.
    explicit SettingsStore(std::string filePath);
    ~SettingsStore();
    SettingsStore(SettingsStore&&) noexcept;
    SettingsStore& operator=(SettingsStore&&) noexcept;

    // The user's store: "settings.xml" in the settings folder ($XDG_CONFIG_HOME/7Q).
    static std::string UserFilePath();

    const std::string& FilePath() const { return m_path; }
    // Why the last call failed, in words for the user; empty after a success.
    const std::string& ErrorText() const { return m_error; }

    SettingsStatus GetString(std::string_view key, std::string_view name, std::string& out);
    SettingsStatus GetUint32(std::string_view key, std::string_view name, uint32_t& out);
    SettingsStatus GetBinary(std::string_view key, std::string_view name, std::vector<uint8_t>& out);
    SettingsStatus GetKind(std::string_view key, std::string_view name, SettingKind& out);

    // Each Set makes the key (and its parents) when missing, and replaces a value of
    // that name whatever its kind.
    SettingsStatus SetString(std::string_view key, std::string_view name, std::string_view value);
    SettingsStatus SetUint32(std::string_view key, std::string_view name, uint32_t value);
    SettingsStatus SetBinary(std::string_view key, std::string_view name, const void* data, size_t size);

    SettingsStatus CreateKey(std::string_view key);
    SettingsStatus DeleteValue(std::string_view key, std::string_view name);
    // Deletes the key with everything under it.
    SettingsStatus DeleteKey(std::string_view key);

    // The names as first written, in the order they were made. The empty key lists
    // the top-level keys (and holds no values).
    SettingsStatus ListValues(std::string_view key, std::vector<std::string>& names);
    SettingsStatus ListSubkeys(std::string_view key, std::vector<std::string>& names);

private:
    // The parsed file, read again only when the file is another one (its device,
    // inode, size or modification time changed); every writer replaces the file by a
    // rename, so an unchanged identity is an unchanged content. Null on failure.
    SettingsTree* Load(SettingsStatus& status);
    SettingsStatus Read(SettingsTree& tree, SettingsFileIdentity& identity);
    SettingsStatus Write(const SettingsTree& tree);
    template <typename Change>
    SettingsStatus Modify(std::string_view key, std::string_view name, Change change);
    template <typename Look>
    SettingsStatus Inspect(std::string_view key, std::string_view name, Look look);
    SettingsStatus Fail(SettingsStatus status, std::string text);

    std::string m_path;
    std::string m_error;
    std::unique_ptr<SettingsTree> m_tree;
    std::unique_ptr<SettingsFileIdentity> m_identity;
};

// The text of the element at `path` ("/Root/Child/...", element names from the
// document's root) of an XML settings document; NotFound when the file, an element of
// the path or its text is missing, Damaged when the file is not well-formed XML (a
// document type or an external entity is refused, never fetched). The file is only
// read.
SettingsStatus ReadXmlDocumentText(const std::string& file, std::string_view path, std::string& text);
