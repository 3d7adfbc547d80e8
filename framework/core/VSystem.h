// VSystem, the singleton of process-wide services (gSystem): the tick clock, key and
// mouse state, click counting, screen geometry, the system version, locale
// separators and names, the file-type table, the common dialogs, the font lists,
// serial-port discovery and a few date and time conversions. Services that need no
// instance are static.
//
// 'FMAP' resource (the file-type table's rows, read from the application's resource
// file gApplicationResFile; every resource of the type in index order), big-endian:
//   0   2   entry count n (signed)
//   2   14n entries: type (4), alternate code (4), extension (4, normalised on
//           loading), flags byte (bit 7 the type flag), one byte not used
// Each entry appends one row; after every resource the wildcard row '????' goes last.
// A resource whose count is negative or runs past its end is refused whole.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VValue.h"
#include "framework/windows/WindowServices.h"
#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VFile;
class VFolder;
class VString;
class VResourceFile;
class VFileDialogFilter;
class VGetFileDialogFilter;
class VPutFileDialogFilter;

// The system version code: 7 always (the newest system the program knew).
constexpr int32_t kOSVersionCurrent = 7;
extern int32_t gOSVersion;

constexpr OSType kFileTypeWildcard = "????"_os;
constexpr OSType kFileTypeText = "TEXT"_os;
constexpr ResType kFileTypeMapResource = "FMAP"_os;
constexpr int16_t kAMPMListId = 9003;

// Eight 16-bit fields of the local time.
struct SystemDateTime {
    int16_t year, month, day, dayOfWeek, hour, minute, second, milliseconds;
};

// The in-memory copy of one font family's description (156 bytes): the logical font
// record, the full name and the style name.
struct FontDescription {
    int32_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
    char faceName[32];
    char fullName[64];
    char style[32];
};
static_assert(sizeof(FontDescription) == 156, "the font description keeps the size of its record");

class VSystem : public VObject {
public:
    VSystem();
    ~VSystem() override;
    VSystem(const VSystem&) = delete;
    VSystem& operator=(const VSystem&) = delete;

    // Clock, keys and mouse.
    // Sixtieths of a second since the program started: milliseconds x 6 / 100 in 64
    // bits, cut to 32 (so it wraps only after 2^32 ticks). It shares its origin with
    // TbTicksGet.
    static uint32_t GetTicks();
    static uint32_t GetDoubleClickTime();
    static uint32_t GetCaretTime();
    static uint32_t GetTrackingDelay() { return 30; }
    static void GetDateTime(SystemDateTime& out);
    // 100-nanosecond units since 1 January 1601, universal time.
    static void GetFileTimeNow(uint32_t& high, uint32_t& low);
    static bool IsShiftKeyDown();
    static bool IsControlKeyDown();
    static bool IsAltKeyDown();
    static bool IsCapsLockOn();
    static bool IsNumLockOn();
    static bool IsMouseButtonDown();
    static bool IsLeftButtonDown();
    static bool IsRightButtonDown();
    static bool IsAnyKeyDown(bool ignoreModifiers);
    static void GetCursorPosition(int32_t& x, int32_t& y);
    void GetLastClickPosition(int32_t& x, int32_t& y) const;
    // 1 for a single click, 2 for the second of a double click, and so on; 0 for a
    // click that does not count.
    int32_t GetClickCount(const ClickRecord& click);
    static void Beep();
    // A value from a to a + |b - a| - 1 (a when they are equal).
    static int32_t Random(int32_t a, int32_t b);

    // Screen and windows.
    // The layer's main window record (layer option 158) as it was at construction;
    // 0 until the window layer makes one.
    intptr_t GetMainFrameWindow() const { return fMainFrameWindow; }
    // The main window's native handle; 0 without a window.
    static intptr_t GetMainWindow();
    // The program's instance for dialog templates and icons; none here.
    static intptr_t GetAppInstance() { return 0; }
    static int32_t GetMenuBarHeight();
    static bool GetScreenRect(ScreenArea& rect);
    static int32_t GetScreenWidth();
    static int32_t GetScreenHeight();
    static bool GetMainContentRect(ScreenArea& rect);
    static void GetDocumentAreaRect(const WindowFrameMargins& frame, ScreenArea& rect);

    // Version and locale.
    static int32_t GetOSVersion();
    // The painters' and looks' names for it: 7 (visual themes and hot tracking).
    static int32_t GetSystemVersion() { return GetOSVersion(); }
    // 7: the XP-and-later class; the older classes (2 to 6) never occur here.
    static int32_t GetWindowsVersionClass() { return 7; }
    // The NT line: version classes 2, 4, 6 and 7 (the 9x classes never occur here).
    static bool IsNTFamily()
    {
        int32_t c = GetWindowsVersionClass();
        return c == 2 || c == 4 || c == 6 || c == 7;
    }
    // The picture library runs (framework/graphics/VQuickTime.h).
    static bool IsQuickTimeAvailable();
    int32_t GetFirstDayOfWeek() const { return fFirstDayOfWeek; }
    // 0 month-day-year, 1 day-month-year, 2 year-month-day.
    int32_t GetLongDateOrder() const { return fLongDateOrder; }
    char16_t GetDecimalSeparator() const { return fDecimal; }
    char16_t GetThousandsSeparator() const { return fThousands; }
    char16_t GetDateSeparator() const { return fDateSeparator; }
    char16_t GetTimeSeparator() const { return fTimeSeparator; }
    // " AM" and " PM" style designators of the locale.
    const std::u16string& GetAMDesignator() const { return fAM; }
    const std::u16string& GetPMDesignator() const { return fPM; }
    // Item 1 (AM) or 2 (PM) of list 9003 of the application's resource file
    // (gApplicationResFile), read on the first call; empty when the list is missing.
    void GetAMPMWord(VString& word, bool pm);
    // The display and reading settings from one source. The locale values above go
    // into the toolbox's international settings (each that one Mac Roman byte can
    // hold); the support library's start-up settings are read from there
    // (StartupSettingsFill); the text forms' settings get the same separators and
    // date order, the AM and PM words (list 9003 read afresh, else the locale's
    // designators) and the words for true and false of the command language's list
    // (BooleanToText). Words that are missing keep the settings' defaults.
    // CreateSystem runs it; run it again once the program's resource files are open.
    void FillFormatSettings();
    static bool IsCharOfClass(uint8_t byte, int32_t kind);

    // File types.
    // The rows of every 'FMAP' resource of the application's resource file, then the
    // wildcard row (that row alone without the file). The table is the process's one
    // (FileTypeTable.h), so the operations below need no instance; registering keeps
    // a type's first row and appends after the wildcard row.
    void LoadFileTypeMaps();
    static void RegisterFileType(OSType type, OSType extension, OSType alternate);
    // A new type for an alternate code: the first decimal number ("1", "2", ...) that
    // no row uses as a type, registered as the type and its extension.
    static OSType RegisterGeneratedType(OSType alternate);
    // A new type, made the same way, for an extension (registered as type and
    // alternate with that extension).
    static OSType RegisterGeneratedExtension(OSType extension);
    static void RemoveFileType(OSType type);
    static bool IsKnownFileType(OSType type);
    static OSType GetExtensionForType(OSType type);
    static OSType GetTypeForExtension(OSType extension);
    static OSType GetAlternateForType(OSType type);
    static bool GetFlagForType(OSType type);
    // '????' answers itself. 'TEXT' with a name: the type of the name's extension
    // when its row's flag is `flag`, else 'TEXT'. Otherwise the type of the first row
    // with that alternate code, or when its flag is not `flag` that of the next row
    // with the code; 0 when none (always for the code 0, which rows registered
    // without an alternate code hold).
    static OSType GetTypeForAlternate(OSType alternate, bool flag, const VString* name);
    static OSType GetExtensionOfName(const VString& name);
    static OSType NormalizeExtension(OSType code);
    // The extension's characters (up to its first zero byte, at most four).
    static std::string ExtensionText(OSType extension);

    // Dialogs. Each answers a new object that the caller owns, or null.
    VFile* AskSaveFile(const VString& defaultName, VPutFileDialogFilter* filter);
    VFile* AskOpenFile(VGetFileDialogFilter* filter);
    VFile* AskSaveFileWithFilter(const VString& defaultName, VResourceFile* resourceFile, int16_t filterId,
                                 int16_t* chosenIndex, VFolder* startFolder);
    VFile* AskOpenFileWithFilter(VResourceFile* resourceFile, int16_t filterId, int16_t* chosenIndex,
                                 VFile* startFile);
    VFile* AskSaveFileWithNamedFilter(const VString& defaultName, VResourceFile* resourceFile,
                                      const VString& filterName, int16_t* chosenIndex, VFolder* startFolder);
    VFile* AskOpenFileWithNamedFilter(VResourceFile* resourceFile, const VString& filterName, int16_t* chosenIndex,
                                      VFile* startFile);
    VFolder* AskFolder(VFileDialogFilter* filter);
    // True only when the user confirmed a colour other than the one given.
    bool AskColor(RGBColor& color);
    const std::array<uint32_t, 16>& GetCustomColors() const { return fCustomColors; }
    static VFile* GetApplicationFile();
    // The folder the last folder dialog chose (empty before).
    const std::string& GetLastChosenFolder() const { return fLastFolder; }
    void SetLastChosenFolder(const std::string& path) { fLastFolder = path; }

    // Fonts.
    void LoadFontLists();
    const std::vector<std::string>& GetFontNames(bool all) const { return all ? fFontNames : fScalableFontNames; }
    FontDescription* FindFontDescription(const char* name, bool create);
    static void GetFontName(int16_t number, VString& name);
    static int16_t GetFontNumber(const VString& name);

    // Other.
    // The serial ports there are, numbered from 1 in the fixed order of their device
    // families; always true.
    static bool ListSerialPorts(std::vector<int32_t>& numbers, std::vector<std::string>& names);
    void SetCurrentLanguage(int32_t language);
    static void GetCurrentDateTime(DateRecord& date, int32_t& seconds);
    // The delta is a time of day in seconds (hours, minutes and seconds); nothing is
    // stored when the result cannot be represented.
    static void AddTimeToDateTime(int32_t delta, DateRecord& date, int32_t& seconds, bool subtract);

private:
    void ReadLocale();
    void LoadFileTypeMap(const uint8_t* data, int32_t size);

    intptr_t fMainFrameWindow = 0;
    std::string fLastFolder;
    std::array<uint32_t, 16> fCustomColors;
    std::vector<std::string> fFontNames;
    std::vector<std::string> fScalableFontNames;
    int32_t fLastClickX = -32000;
    int32_t fLastClickY = -32000;
    uint32_t fLastClickTick;
    int32_t fClickCount = 0;
    char16_t fDecimal = u'.';
    char16_t fThousands = u',';
    char16_t fDateSeparator = u'/';
    char16_t fTimeSeparator = u':';
    std::u16string fAM;
    std::u16string fPM;
    std::u16string fAMWord;
    std::u16string fPMWord;
    bool fAMPMLoaded = false;
    int32_t fFirstDayOfWeek = 0;
    int32_t fLongDateOrder = 0;
};

// The process's services; null until CreateSystem and after DeleteSystem.
extern VSystem* gSystem;
// Start-up and shut-down steps.
void CreateSystem();
void DeleteSystem();
void LoadSystemFileTypeMaps();
void LoadSystemFontLists();

// The font descriptions of the run, sorted by face name (case ignored).
std::vector<std::unique_ptr<FontDescription>>& FontDescriptionList();

// The serial port of a number (1..99), SerialPortName, is the serial layer's (host/SerialPorts.h).
