// One build's description (InfoBuild), its "info.xml" form, and the stamps a build
// puts on the programs it copies: version texts and icons of Windows programs (pure
// editors over byte blocks: programs of this platform carry no such resources, so the
// program file itself is left as it is), and texts, numbers, pictures and the splash
// marker in the program's companion resource file.
//
// A program here is an installed tree: "<root>/bin/<program>" with its resources in
// "<root>/share/7q", where "Res7Q.RSR" is the companion resource file and
// "7Q Extensions" the extensions folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VXmlPrefs;

// The identity a built program is stamped with.
struct BuildIdentity {
    std::string version, copyright, comment, companyName, legalTrademark, privateBuild, specialBuild,
        internalName, fileDescription, extensionsFolder;
    bool splash = true;
};

// The server's own options beside its identity.
struct BuildServerOptions {
    std::string aboutMenu, aboutPicture, logo, aboutText, copyrightArea, windowTitle;
};

// Target bits.
enum : int32_t { kBuildTargetCompiled = 1, kBuildTargetApplication = 4, kBuildTargetClientServer = 8 };

struct InfoBuild {
    virtual ~InfoBuild() = default;

    bool winClientIncluded = false, macClientIncluded = false;
    std::string winClientEngine, macClientEngine; // resolved folders
    std::string winClientIcon, macClientIcon;
    std::string name;
    std::string compiledDestination;    // folder (native, ending in "/")
    std::string compiledFile;           // N.7QC
    int16_t compiledResult = 0;
    std::string applicationDestination;
    std::string applicationProgram;     // N
    int16_t applicationResult = 0;
    std::string serverEngine;
    bool serverIncluded = false;
    std::string serverDestination;
    std::string serverProgram;          // "N Server"
    BuildIdentity server;
    BuildServerOptions serverOptions;
    std::string clientDestination;      // the "Client" folder
    std::string clientFolderName;       // "N Client"
    BuildIdentity client;
    std::string serverAddress, serverPort;
    bool upgradeable = false;
    int16_t clientServerResult = 0;
    std::string applicationEngine;
    BuildIdentity application;
    std::string applicationIcon, serverIcon;
    std::vector<std::string> excludedNames;
    std::vector<int32_t> excludedIds;
    std::string linkName;
    int32_t oldestVersion = 1, newestVersion = 1, currentVersion = 1;
    int32_t targets = 0;

    // Where the structure is (native paths; the folder ends in "/").
    std::string structurePath;
    std::string structureFolder;
};

// Cuts a UTF-8 text to `count` characters.
std::string CutText(const std::string& text, size_t count);

// "<folder>info.xml" written from the build (its keys in their order); "" when it
// could not be written. `folder` is native and ends in "/".
std::string WriteBuildInfo(const std::string& folder, const InfoBuild& info);
void ReadBuildInfo(VXmlPrefs& document, InfoBuild& info);

// Companion resource writers: 0, or 72 when the file cannot be opened for writing.
int16_t SetStringListItem(const std::string& companion, int16_t listId, int16_t item, const std::string& text);
int16_t SetStringResource(const std::string& companion, int16_t id, const std::string& text);
int16_t SetVersionNumberResource(const std::string& companion, int16_t id, int32_t value);
int16_t SetSplashMarker(const std::string& companion);
// 'PICT' `id` from a picture file (relative paths from the structure's folder): the
// bytes after its 512-byte header, its first ten 16-bit words swapped, six zero bytes
// after. Nothing (and -1) for a file of 512 bytes or less.
int16_t ImportPictureFile(const std::string& companion, const std::string& picturePath, int16_t id,
                          const std::string& structureFolder);

// The version-resource editor over a VS_VERSIONINFO block: sets the string `key`
// (case-insensitive) of the first string table to `value`, growing or shrinking the
// entry and its enclosing blocks by the change of its aligned size; a missing key of
// the twelve standard ones is inserted first in the table. False, with the block
// untouched, when nothing changes or the block is not consistent.
bool EditVersionText(std::vector<uint8_t>& block, const std::u16string& key, const std::u16string& value);
// The identity's version texts on a version block, in their order: ProductName (the
// application's name), Comments, LegalCopyRight, LegalTrademarks, PrivateBuild,
// ProductVersion and FileVersion, CompanyName, SpecialBuild, FileDescription and
// InternalName, each only when not empty. The number of texts changed.
int32_t StampVersionTexts(std::vector<uint8_t>& block, const std::string& name, const BuildIdentity& identity);
// The string `key` of the block's first string table (false when missing).
bool ReadVersionText(const std::vector<uint8_t>& block, const std::u16string& key, std::u16string& value);

// A new icon group directory from an ".ico" file and the program's group: as many
// entries as both have, each image's sizes from the file and the identifier of the
// group's entry at its place; the images to write under those identifiers. False for
// an icon file or group that is not consistent.
struct IconImage {
    uint16_t id = 0;
    std::vector<uint8_t> bytes;
};
bool BuildIconGroup(const std::vector<uint8_t>& icoFile, const std::vector<uint8_t>& group,
                    std::vector<uint8_t>& newGroup, std::vector<IconImage>& images);

// Whether the system takes Windows resource updates: never on this platform.
bool SystemUpdatesProgramResources();
// Icons of a Windows program from an ".ico" file; programs of this platform have
// none, and are left as they are.
void ReplaceProgramIcons(const std::string& iconFile, const std::string& programFile);

// The companion and the extensions folder of a program in its tree.
std::string CompanionOfProgram(const std::string& programPath);
std::string ShareFolderOfProgram(const std::string& programPath);

// Kinds: 1 server, 2 or 3 client, 4 stand-alone application.
enum : int16_t { kIdentityServer = 1, kIdentityClient = 2, kIdentityApplication = 4 };
// The identity of `kind` on the program: version texts, the companion's texts and
// pictures, the extensions folder's name, the splash marker. The first companion
// failure (72) is answered; the rest still goes on.
int16_t ApplyProgramIdentity(const std::string& programPath, const InfoBuild& info, int16_t kind);
// "MerjonServer.xml" of the client's extensions folder gets the address; nothing when
// the folder does not exist. False when the file could not be written.
bool SetClientServerAddress(const std::string& address, const std::string& clientFolder);
