// The system services. Key, mouse and screen state come from the host's input table
// and the windows layer's services; with neither, the answers are those of a program
// without a window.
#include "framework/core/VSystem.h"
#include "framework/graphics/VQuickTime.h"

#include "framework/core/VIntlMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VTextFormSettings.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileDialogs.h"
#include "framework/files/VFolder.h"
#include "host/SerialPorts.h"
#include "framework/files/VResourceFile.h"
#include "host/Clock.h"
#include "host/DialogProvider.h"
#include "host/Folders.h"
#include "host/InputState.h"
#include "framework/formats/FormatSettings.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Fonts.h"
#include "toolbox/Intl.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

int32_t gOSVersion = 0;
VSystem* gSystem = nullptr;

namespace {

constexpr std::array<uint32_t, 16> kInitialCustomColors = {
    0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF,
    0x888888, 0x000088, 0x008800, 0x880000, 0x008888, 0x888800, 0x880088, 0xCCCCCC,
};

constexpr int32_t kFileTypeMapEntrySize = 14;

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

uint32_t ReadBE32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
int16_t ReadBE16(const uint8_t* p) { return int16_t(uint16_t((p[0] << 8) | p[1])); }

// The first character of a locale text as UTF-16 (the locale's texts are UTF-8 or
// ASCII); `fallback` when the text is empty.
char16_t FirstChar(const char* text, char16_t fallback)
{
    if (text == nullptr || text[0] == 0)
        return fallback;
    char16_t units[4];
    int32_t consumed = 0, produced = 0;
    const int32_t length = int32_t(std::min<size_t>(std::strlen(text), 4));
    Utf8ToUni(reinterpret_cast<const uint8_t*>(text), length, consumed, units, 4, produced);
    return produced > 0 ? units[0] : fallback;
}

std::u16string Utf16Of(const char* text)
{
    std::u16string out;
    if (text == nullptr)
        return out;
    char16_t units[64];
    int32_t consumed = 0, produced = 0;
    const int32_t length = int32_t(std::min<size_t>(std::strlen(text), 60));
    Utf8ToUni(reinterpret_cast<const uint8_t*>(text), length, consumed, units, 64, produced);
    out.assign(units, size_t(produced));
    return out;
}

// A designator with a space in front unless empty or already spaced; at most 3
// characters of the locale's text.
std::u16string Designator(const char* text)
{
    std::u16string d = Utf16Of(text);
    if (d.size() > 3)
        d.resize(3);
    if (!d.empty() && d[0] != u' ')
        d.insert(d.begin(), u' ');
    return d;
}

// The order in which a date format names day, month and year: 0 month first, 1 day
// first, 2 year first; -1 when the format does not tell.
int32_t DateOrderOf(const char* format)
{
    for (const char* p = format; p != nullptr && *p != 0; ++p) {
        if (*p != '%' || p[1] == 0)
            continue;
        switch (p[1]) {
        case 'm': case 'b': case 'B': return 0;
        case 'd': case 'e': return 1;
        case 'y': case 'Y': return 2;
        default: break;
        }
    }
    return -1;
}

// The separator after the first field of a date or time format ("%m/%d/%y" gives "/").
char16_t SeparatorOf(const char* format, char16_t fallback)
{
    if (format == nullptr)
        return fallback;
    const char* p = std::strchr(format, '%');
    if (p == nullptr || p[1] == 0 || p[2] == 0 || p[2] == '%')
        return fallback;
    return char16_t(uint8_t(p[2]));
}

uint8_t FoldCase(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

int CompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const uint8_t x = FoldCase(uint8_t(*a)), y = FoldCase(uint8_t(*b));
        if (x != y || x == 0)
            return int(x) - int(y);
    }
}

// The ANSI bytes of a string.
std::string AnsiOf(const VString& s)
{
    std::string out(size_t(s.GetLength()) * 4 + 1, '\0');
    s.ToCString(out.data(), int32_t(out.size()), kCharSetAnsi);
    out.resize(std::strlen(out.c_str()));
    return out;
}

} // namespace

VSystem::VSystem()
    : fCustomColors(kInitialCustomColors), fLastClickTick(GetTicks())
{
    ReadLocale();
    gOSVersion = kOSVersionCurrent;
    fMainFrameWindow = TbLayerOption(kTbOptionMainWindow, false);
}

VSystem::~VSystem() { FontDescriptionList().clear(); }

void VSystem::ReadLocale()
{
    locale_t locale = newlocale(LC_ALL_MASK, "", locale_t(0));
    if (locale == locale_t(0))
        locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (locale == locale_t(0))
        return;
    fDecimal = FirstChar(nl_langinfo_l(RADIXCHAR, locale), u'.');
    fThousands = FirstChar(nl_langinfo_l(THOUSEP, locale), u',');
    const char* dateFormat = nl_langinfo_l(D_FMT, locale);
    fDateSeparator = SeparatorOf(dateFormat, u'/');
    fTimeSeparator = SeparatorOf(nl_langinfo_l(T_FMT, locale), u':');
    const int32_t order = DateOrderOf(dateFormat);
    if (order >= 0)
        fLongDateOrder = order;
    fAM = Designator(nl_langinfo_l(AM_STR, locale));
    fPM = Designator(nl_langinfo_l(PM_STR, locale));
    // 1 is Sunday (weeks counted from a Sunday, as every locale of the system does).
    const int first = uint8_t(*nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, locale));
    if (first >= 1 && first <= 7)
        fFirstDayOfWeek = first - 1;
    freelocale(locale);
}

// Clock, keys and mouse.

uint32_t VSystem::GetTicks()
{
    const int64_t ms = FloorDiv(HostClockSinceStart(), 1000000);
    return uint32_t(uint64_t(FloorDiv(ms * 6, 100)));
}

uint32_t VSystem::GetDoubleClickTime() { return TbDoubleClickTime(); }

uint32_t VSystem::GetCaretTime()
{
    const WindowServices& w = TheWindowServices();
    return w.getCaretTicks != nullptr ? w.getCaretTicks() : kHeadlessCaretTicks;
}

void VSystem::GetDateTime(SystemDateTime& out)
{
    timespec now { };
    clock_gettime(CLOCK_REALTIME, &now);
    tm local { };
    localtime_r(&now.tv_sec, &local);
    out.year = int16_t(local.tm_year + 1900);
    out.month = int16_t(local.tm_mon + 1);
    out.day = int16_t(local.tm_mday);
    out.dayOfWeek = int16_t(local.tm_wday);
    out.hour = int16_t(local.tm_hour);
    out.minute = int16_t(local.tm_min);
    out.second = int16_t(local.tm_sec);
    out.milliseconds = int16_t(now.tv_nsec / 1000000);
}

void VSystem::GetFileTimeNow(uint32_t& high, uint32_t& low)
{
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    timespec now { };
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t units = uint64_t(now.tv_sec + kSecondsFrom1601To1970) * 10000000u + uint64_t(now.tv_nsec / 100);
    high = uint32_t(units >> 32);
    low = uint32_t(units);
}

bool VSystem::IsShiftKeyDown() { return HostInputIsKeyDown(kHostKeyShift); }
bool VSystem::IsControlKeyDown() { return HostInputIsKeyDown(kHostKeyControl); }
bool VSystem::IsAltKeyDown() { return HostInputIsKeyDown(kHostKeyAlt); }
bool VSystem::IsCapsLockOn() { return HostInputIsLockOn(kHostKeyCapsLock); }
bool VSystem::IsNumLockOn() { return HostInputIsLockOn(kHostKeyNumLock); }
bool VSystem::IsLeftButtonDown() { return HostInputIsKeyDown(kHostKeyLeftButton); }
bool VSystem::IsRightButtonDown() { return HostInputIsKeyDown(kHostKeyRightButton); }
bool VSystem::IsMouseButtonDown() { return IsLeftButtonDown() || IsRightButtonDown(); }

bool VSystem::IsAnyKeyDown(bool ignoreModifiers)
{
    struct Range {
        uint8_t first, last;
    };
    static constexpr Range kWithoutModifiers[] = {
        { 3, 3 }, { 8, 9 }, { 12, 13 }, { 19, 19 }, { 27, 27 }, { 32, 57 }, { 65, 90 }, { 96, 135 }, { 145, 145 },
    };
    static constexpr Range kWithModifiers[] = {
        { 3, 3 },   { 8, 9 },     { 12, 13 },   { 16, 20 },   { 27, 27 },
        { 32, 57 }, { 65, 93 },   { 96, 135 },  { 144, 145 }, { 160, 165 },
    };
    uint8_t state[256];
    HostInputGetKeyboardState(state);
    auto test = [&](const Range* ranges, size_t n) {
        for (size_t i = 0; i < n; ++i)
            for (int k = ranges[i].first; k <= ranges[i].last; ++k)
                if ((state[k] & 0x80) != 0)
                    return true;
        return false;
    };
    return ignoreModifiers ? test(kWithoutModifiers, std::size(kWithoutModifiers))
                           : test(kWithModifiers, std::size(kWithModifiers));
}

void VSystem::GetCursorPosition(int32_t& x, int32_t& y) { HostInputGetPointer(x, y); }

void VSystem::GetLastClickPosition(int32_t& x, int32_t& y) const
{
    x = fLastClickX;
    y = fLastClickY;
}

int32_t VSystem::GetClickCount(const ClickRecord& click)
{
    if (click.notCounting)
        return 0;
    const bool same = click.x == fLastClickX && click.y == fLastClickY && click.tick == fLastClickTick;
    if (!same) {
        const int64_t dx = int64_t(click.x) - fLastClickX, dy = int64_t(click.y) - fLastClickY;
        // Ticks wrap: the distance is taken modulo 2^32, in either direction.
        const int32_t signedElapsed = int32_t(click.tick - fLastClickTick);
        const uint32_t elapsed = signedElapsed < 0 ? 0u - uint32_t(signedElapsed) : uint32_t(signedElapsed);
        if (dx > 2 || dx < -2 || dy > 2 || dy < -2)
            fClickCount = 0;
        else if (elapsed < GetDoubleClickTime())
            ++fClickCount;
        else
            fClickCount = 0;
        fLastClickX = click.x;
        fLastClickY = click.y;
        fLastClickTick = click.tick;
    }
    return fClickCount + 1;
}

void VSystem::Beep() { TbBeep(0); }

int32_t VSystem::Random(int32_t a, int32_t b)
{
    const int64_t span = b >= a ? int64_t(b) - a : int64_t(a) - b;
    const int64_t r = int64_t(TbRandomNext()) + 32768;
    return int32_t(int64_t(a) + ((span * r) >> 16));
}

// Screen and windows.

intptr_t VSystem::GetMainWindow()
{
    const WindowServices& w = TheWindowServices();
    return w.getMainWindow != nullptr ? w.getMainWindow() : 0;
}

int32_t VSystem::GetMenuBarHeight()
{
    const WindowServices& w = TheWindowServices();
    return w.getMenuBarHeight != nullptr ? w.getMenuBarHeight() : kHeadlessMenuBarHeight;
}

bool VSystem::GetScreenRect(ScreenArea& rect)
{
    int32_t width = kHeadlessScreenWidth, height = kHeadlessScreenHeight;
    const WindowServices& w = TheWindowServices();
    if (w.getScreenSize != nullptr)
        w.getScreenSize(width, height);
    rect = { 0, 0, width - 1, height - 1 };
    return true;
}

int32_t VSystem::GetScreenWidth()
{
    ScreenArea r;
    GetScreenRect(r);
    return r.width;
}

int32_t VSystem::GetScreenHeight()
{
    ScreenArea r;
    GetScreenRect(r);
    return r.height;
}

bool VSystem::GetMainContentRect(ScreenArea& rect)
{
    const WindowServices& w = TheWindowServices();
    if (w.getMainContentArea != nullptr && w.getMainContentArea(rect))
        return true;
    // Without a main window the whole screen is the content.
    GetScreenRect(rect);
    return false;
}

void VSystem::GetDocumentAreaRect(const WindowFrameMargins& frame, ScreenArea& rect)
{
    ScreenArea area;
    GetMainContentRect(area);
    rect.x = frame.left + 5;
    rect.y = frame.top + GetMenuBarHeight() + 5;
    rect.width = area.width - frame.left - frame.right - 10;
    rect.height = area.height - frame.top - frame.bottom - 10;
}

// Version and locale.

int32_t VSystem::GetOSVersion()
{
    if (gOSVersion == 0) {
        int32_t version = 0;
        if (TbSystemAttributeGet(kTbAttrSystemVersion, &version) == noErr && version >= 0x1000)
            gOSVersion = kOSVersionCurrent;
    }
    return gOSVersion;
}

void VSystem::GetAMPMWord(VString& word, bool pm)
{
    if (!fAMPMLoaded) {
        fAMPMLoaded = true;
        if (gApplicationResFile != nullptr) {
            VStr<255> s;
            gApplicationResFile->GetListString(s, kAMPMListId, 1);
            fAMWord.assign(reinterpret_cast<const char16_t*>(s.LockChars()), size_t(s.GetLength()));
            gApplicationResFile->GetListString(s, kAMPMListId, 2);
            fPMWord.assign(reinterpret_cast<const char16_t*>(s.LockChars()), size_t(s.GetLength()));
        }
    }
    const std::u16string& w = pm ? fPMWord : fAMWord;
    word.Clear();
    word.FromUniChars(w.data(), 0, int32_t(w.size()));
}

namespace {

// One character of the locale in a byte of the toolbox's settings: written there when
// it has a one-byte Mac Roman form; answers the character the byte now stands for.
char16_t PutSettingsChar(uint8_t* settings, int32_t offset, char16_t c)
{
    const VIntlMgr* mgr = IntlMgr();
    uint8_t bytes[4];
    if (mgr != nullptr && mgr->UniToMac(c, bytes) == 1)
        settings[offset] = bytes[0];
    else if (mgr == nullptr && c < 0x80)
        settings[offset] = uint8_t(c);
    return mgr != nullptr ? mgr->MacCharToUni(settings[offset]) : char16_t(settings[offset]);
}

std::u16string WordOf(ConstStringPtr text)
{
    std::u16string word;
    const VIntlMgr* mgr = IntlMgr();
    for (int i = 1; i <= text[0]; ++i)
        word.push_back(mgr != nullptr ? mgr->MacCharToUni(text[i]) : char16_t(text[i]));
    return word;
}

// The word of the list, else the locale's designator without its space; `into` keeps
// its word when both are empty.
void ChooseWord(const std::u16string& listed, const std::u16string& designator, std::u16string& into)
{
    std::u16string word = listed;
    if (word.empty())
        word = !designator.empty() && designator[0] == u' ' ? designator.substr(1) : designator;
    if (!word.empty())
        into = word;
}

} // namespace

void VSystem::FillFormatSettings()
{
    TextFormSettings text = CurrentTextFormSettings();
    text.decimalSeparator = fDecimal;
    text.dateSeparator = fDateSeparator;
    text.timeSeparator = fTimeSeparator;
    text.dateOrder = fLongDateOrder;
    // The readings take what the displays will show: the characters as the toolbox's
    // settings hold them.
    if (Handle intl = TbIntlResourceGet(0); intl != nullptr && *intl != nullptr) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(*intl);
        text.decimalSeparator = PutSettingsChar(bytes, kTbIntlDecimalSeparator, fDecimal);
        PutSettingsChar(bytes, kTbIntlThousandsSeparator, fThousands);
        text.dateSeparator = PutSettingsChar(bytes, kTbIntlDateSeparator, fDateSeparator);
        text.timeSeparator = PutSettingsChar(bytes, kTbIntlTimeSeparator, fTimeSeparator);
        bytes[kTbIntlDateOrder] = uint8_t(fLongDateOrder);
    }
    StartupSettingsFill();

    fAMPMLoaded = false;
    VStr<255> word;
    GetAMPMWord(word, false);  // reads both words of the list afresh
    ChooseWord(fAMWord, fAM, text.amWord);
    ChooseWord(fPMWord, fPM, text.pmWord);

    Str255 flag;
    BooleanToText(true, flag);
    if (flag[0] > 0)
        text.trueWord = WordOf(flag);
    BooleanToText(false, flag);
    if (flag[0] > 0)
        text.falseWord = WordOf(flag);
    SetTextFormSettings(text);
}

bool VSystem::IsCharOfClass(uint8_t c, int32_t kind)
{
    const bool digit = c >= '0' && c <= '9';
    const bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool mac = ascii || (c >= 128 && c <= 159) || c == 174 || c == 190 || (c >= 203 && c <= 207);
    switch (kind) {
    case 0: return c == 9 || c == 13 || (c >= 32 && c <= 126) || c >= 128;
    case 1: return digit || mac;
    case 2: return mac;
    case 3: return digit || ascii;
    case 4: return ascii;
    case 5: return digit;
    default: return false;
    }
}

// File types.

void VSystem::LoadFileTypeMap(const uint8_t* data, int32_t size)
{
    if (data == nullptr || size < 2)
        return;
    const int32_t count = ReadBE16(data);
    // A count the data cannot hold is bad data: the resource is skipped whole.
    if (count < 0 || int64_t(count) * kFileTypeMapEntrySize > size - 2)
        return;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 2 + i * kFileTypeMapEntrySize;
        const OSType type = ReadBE32(e);
        const OSType alternate = ReadBE32(e + 4);
        const uint32_t extension = ReadBE32(e + 8);
        const bool flag = (e[12] & 0x80) != 0;
        // Every entry is a row; a type named twice keeps answering from its first.
        AppendFileTypeRow(type, extension, alternate, flag);
    }
}

void VSystem::LoadFileTypeMaps()
{
    ClearFileTypes();
    VResourceFile* file = gApplicationResFile;
    const int32_t count = file != nullptr ? file->CountResources(kFileTypeMapResource) : 0;
    for (int32_t i = 1; i <= count; ++i) {
        Handle h = file->GetIndexedResource(kFileTypeMapResource, i, nullptr);
        if (h == nullptr)
            continue;
        const auto* data = reinterpret_cast<const uint8_t*>(file->LockResource(h));
        LoadFileTypeMap(data, file->GetHandleSize(h));
        file->UnlockResource(h);
        file->ReleaseHandle(h);
    }
    AppendFileTypeRow(kFileTypeWildcard, 0, kFileTypeWildcard, false);
}

void VSystem::RegisterFileType(OSType type, OSType extension, OSType alternate)
{
    ::RegisterFileType(type, extension, alternate, false);
}

OSType VSystem::RegisterGeneratedType(OSType alternate)
{
    // The first decimal number whose code no row holds yet, so that a generated type
    // never meets a registered one, also after removals.
    for (int32_t n = 1; n <= 9999; ++n) {
        const std::string digits = std::to_string(n);
        OSType code = 0;
        for (size_t i = 0; i < 4; ++i)
            code = (code << 8) | (i < digits.size() ? uint8_t(digits[i]) : 0u);
        if (::IsKnownFileType(code))
            continue;
        ::RegisterFileType(code, code, alternate, false);
        return code;
    }
    return 0;
}

OSType VSystem::RegisterGeneratedExtension(OSType extension)
{
    const OSType normal = NormalizeExtension(extension);
    const OSType type = RegisterGeneratedType(0);
    if (type == 0)
        return 0;
    // The generated row was made with its own code as extension; give it the real one.
    RemoveFileType(type);
    ::RegisterFileType(type, normal, type, false);
    return type;
}

void VSystem::RemoveFileType(OSType type) { ::RemoveFileType(type); }
bool VSystem::IsKnownFileType(OSType type) { return ::IsKnownFileType(type); }
OSType VSystem::GetExtensionForType(OSType type) { return ::GetExtensionForType(type); }
OSType VSystem::GetTypeForExtension(OSType extension) { return ::GetTypeForExtension(extension); }
OSType VSystem::GetAlternateForType(OSType type) { return ::GetAlternateForType(type); }
bool VSystem::GetFlagForType(OSType type) { return ::GetFlagForType(type); }

OSType VSystem::GetTypeForAlternate(OSType alternate, bool flag, const VString* name)
{
    if (alternate == kFileTypeWildcard)
        return alternate;
    if (alternate == kFileTypeText && name != nullptr) {
        const OSType extension = GetExtensionOfName(*name);
        if (extension == 0)
            return kFileTypeText;
        const OSType type = ::GetTypeForExtension(extension);
        if (type == 0 || ::GetFlagForType(type) != flag)
            return kFileTypeText;
        return type;
    }
    // No code asks for the rows registered without one.
    if (alternate == 0)
        return 0;
    // The first row with that alternate code; when its flag differs, the next row with
    // the code, whatever its flag.
    bool looked = false;
    FileTypeRow row;
    for (int32_t i = 0; GetFileTypeRow(i, row); ++i) {
        if (row.alternate != alternate)
            continue;
        if (looked || row.flag == flag)
            return row.type;
        looked = true;
    }
    return 0;
}

OSType VSystem::GetExtensionOfName(const VString& name) { return ::GetExtensionOfName(AnsiOf(name)); }

OSType VSystem::NormalizeExtension(OSType code) { return ::NormalizeExtension(code); }

std::string VSystem::ExtensionText(OSType extension) { return ExtensionCodeChars(extension); }

// Dialogs.

VFile* VSystem::AskSaveFile(const VString& defaultName, VPutFileDialogFilter* filter)
{
    if (filter == nullptr)
        return nullptr;
    return RunSaveDialog(defaultName, *filter);
}

VFile* VSystem::AskOpenFile(VGetFileDialogFilter* filter)
{
    if (filter == nullptr)
        return nullptr;
    return RunOpenDialog(*filter, nullptr);
}

namespace {

VFile* AskSaveWith(VPutFileDialogFilter& filter, const VString& defaultName, int16_t* chosenIndex, VFolder* startFolder)
{
    if (startFolder != nullptr && startFolder->Exists())
        filter.SetStartFolder(startFolder);
    VFile* file = RunSaveDialog(defaultName, filter);
    if (chosenIndex != nullptr)
        *chosenIndex = filter.GetSelectedIndex();
    return file;
}

VFile* AskOpenWith(VGetFileDialogFilter& filter, int16_t* chosenIndex, VFile* startFile)
{
    std::unique_ptr<VFolder> folder(startFile != nullptr ? startFile->GetParentFolder() : nullptr);
    if (folder != nullptr && folder->Exists())
        filter.SetStartFolder(folder.get());
    VFile* file = RunOpenDialog(filter, nullptr);
    if (chosenIndex != nullptr)
        *chosenIndex = filter.GetSelectedIndex();
    return file;
}

} // namespace

VFile* VSystem::AskSaveFileWithFilter(const VString& defaultName, VResourceFile* resourceFile, int16_t filterId,
                                      int16_t* chosenIndex, VFolder* startFolder)
{
    VPutFileDialogFilter filter(resourceFile, filterId);
    return AskSaveWith(filter, defaultName, chosenIndex, startFolder);
}

VFile* VSystem::AskOpenFileWithFilter(VResourceFile* resourceFile, int16_t filterId, int16_t* chosenIndex,
                                      VFile* startFile)
{
    VGetFileDialogFilter filter(resourceFile, filterId);
    return AskOpenWith(filter, chosenIndex, startFile);
}

VFile* VSystem::AskSaveFileWithNamedFilter(const VString& defaultName, VResourceFile* resourceFile,
                                           const VString& filterName, int16_t* chosenIndex, VFolder* startFolder)
{
    VPutFileDialogFilter filter(resourceFile, filterName);
    return AskSaveWith(filter, defaultName, chosenIndex, startFolder);
}

VFile* VSystem::AskOpenFileWithNamedFilter(VResourceFile* resourceFile, const VString& filterName,
                                           int16_t* chosenIndex, VFile* startFile)
{
    VGetFileDialogFilter filter(resourceFile, filterName);
    return AskOpenWith(filter, chosenIndex, startFile);
}

VFolder* VSystem::AskFolder(VFileDialogFilter* filter)
{
    if (filter == nullptr)
        return nullptr;
    return RunFolderDialog(filter);
}

bool VSystem::AskColor(RGBColor& color)
{
    auto toRef = [](const RGBColor& c) {
        return uint32_t(c.red >> 8) | (uint32_t(c.green >> 8) << 8) | (uint32_t(c.blue >> 8) << 16);
    };
    ColorDialogRequest request;
    request.color = toRef(color);
    request.customColors = fCustomColors;
    const ColorDialogAnswer answer = HostRunColorDialog(request);
    if (!answer.confirmed)
        return false;
    fCustomColors = answer.customColors;
    if (answer.color == request.color)
        return false;
    auto widen = [](uint32_t byte) { return uint16_t(byte * 257); };
    color.red = widen(answer.color & 0xFF);
    color.green = widen((answer.color >> 8) & 0xFF);
    color.blue = widen((answer.color >> 16) & 0xFF);
    return true;
}

VFile* VSystem::GetApplicationFile()
{
    const std::string path = HostProgramFile();
    if (path.empty())
        return nullptr;
    VText text;
    VPath::SetUtf8(text, path);
    return new VFile(text, 0, 0, 1);
}

// Fonts.

std::vector<std::unique_ptr<FontDescription>>& FontDescriptionList()
{
    static std::vector<std::unique_ptr<FontDescription>> list;
    return list;
}

namespace {

bool FaceBefore(const std::unique_ptr<FontDescription>& a, const std::unique_ptr<FontDescription>& b)
{
    return CompareNoCase(a->faceName, b->faceName) < 0;
}

std::unique_ptr<FontDescription> NewDescription(const std::string& face)
{
    auto d = std::make_unique<FontDescription>();
    std::memset(d.get(), 0, sizeof(FontDescription));
    const size_t n = std::min<size_t>(face.size(), sizeof d->faceName - 1);
    std::memcpy(d->faceName, face.data(), n);
    return d;
}

} // namespace

void VSystem::LoadFontLists()
{
    fFontNames.clear();
    fScalableFontNames.clear();
    auto& list = FontDescriptionList();
    list.clear();
    // One list serves screen and printer: the families the font table offers.
    for (const TbFontEntry& e : TbFontTable()) {
        if (e.fixed)
            continue;
        auto d = NewDescription(e.name);
        d->weight = 400;
        // Output precision: 3 for outline fonts, 1 for bitmap fonts.
        d->outPrecision = e.scalable ? 3 : 1;
        std::memcpy(d->fullName, d->faceName, sizeof d->faceName);
        list.push_back(std::move(d));
        if (e.scalable)
            fScalableFontNames.push_back(e.name);
        fFontNames.push_back(e.name);
    }
    auto byName = [](const std::string& a, const std::string& b) { return CompareNoCase(a.c_str(), b.c_str()) < 0; };
    std::sort(fFontNames.begin(), fFontNames.end(), byName);
    std::sort(fScalableFontNames.begin(), fScalableFontNames.end(), byName);
    std::stable_sort(list.begin(), list.end(), FaceBefore);
}

FontDescription* VSystem::FindFontDescription(const char* name, bool create)
{
    if (name == nullptr)
        return nullptr;
    auto& list = FontDescriptionList();
    const std::unique_ptr<FontDescription> probe = NewDescription(name);
    auto it = std::lower_bound(list.begin(), list.end(), probe, FaceBefore);
    if (it != list.end() && CompareNoCase((*it)->faceName, probe->faceName) == 0)
        return it->get();
    if (!create)
        return nullptr;
    auto d = NewDescription(name);
    FontDescription* result = d.get();
    list.insert(it, std::move(d));
    return result;
}

void VSystem::GetFontName(int16_t number, VString& name)
{
    Str255 text;
    TbFontGetName(number, text);
    name.FromPString(text, kCharSetMac);
}

int16_t VSystem::GetFontNumber(const VString& name)
{
    Str255 text;
    name.ToPString(text, 255, kCharSetMac);
    int16_t number = 0;
    TbFontGetNumberByName(text, &number);
    return number;
}

// Other.

bool VSystem::ListSerialPorts(std::vector<int32_t>& numbers, std::vector<std::string>& names)
{
    numbers.clear();
    names.clear();
    for (int32_t n = 1; n <= 99; ++n) {
        const std::string name = SerialPortName(n);
        if (name.empty())
            continue;
        // Opening tells a port that is there from a node without hardware behind it;
        // it must neither block on the modem lines nor become our terminal.
        const int fd = open(name.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        close(fd);
        numbers.push_back(n);
        names.push_back(name);
    }
    return true;
}

void VSystem::SetCurrentLanguage(int32_t language)
{
    // The root switches its current manager and the keyboard layout; the default
    // manager (gIntlMgr) keeps its own language's tables.
    if (gIntlManagerRoot == nullptr)
        StartIntl();
    if (gIntlManagerRoot != nullptr)
        gIntlManagerRoot->SetCurrentLanguage(language);
}

void VSystem::GetCurrentDateTime(DateRecord& date, int32_t& seconds)
{
    SystemDateTime now { };
    GetDateTime(now);
    date.day = now.day;
    date.month = now.month;
    date.year = now.year;
    seconds = now.hour * 3600 + now.minute * 60 + now.second;
}

void VSystem::AddTimeToDateTime(int32_t delta, DateRecord& date, int32_t& seconds, bool subtract)
{
    tm t { };
    t.tm_year = date.year - 1900;
    t.tm_mon = date.month - 1;
    t.tm_mday = date.day;
    t.tm_hour = seconds / 3600;
    t.tm_min = (seconds / 60) % 60;
    t.tm_sec = seconds % 60;
    t.tm_isdst = -1;
    const time_t base = mktime(&t);
    if (base == time_t(-1))
        return;
    const int64_t hours = delta / 3600, minutes = (delta / 60) % 60, secs = delta % 60;
    const int64_t step = hours * 3600 + minutes * 60 + secs;
    const time_t result = time_t(int64_t(base) + (subtract ? -step : step));
    tm out { };
    if (localtime_r(&result, &out) == nullptr || out.tm_year + 1900 > INT16_MAX || out.tm_year + 1900 < 0)
        return;
    date.day = int16_t(out.tm_mday);
    date.month = int16_t(out.tm_mon + 1);
    date.year = int16_t(out.tm_year + 1900);
    seconds = out.tm_hour * 3600 + out.tm_min * 60 + out.tm_sec;
}

// Start-up and shut-down.

void CreateSystem()
{
    if (gSystem != nullptr)
        return;
    gSystem = new VSystem;
    gSystem->FillFormatSettings();
}

void DeleteSystem()
{
    delete gSystem;
    gSystem = nullptr;
}

bool VSystem::IsQuickTimeAvailable() { return GetQuickTimeVersion() != 0; }

void LoadSystemFileTypeMaps()
{
    if (gSystem != nullptr)
        gSystem->LoadFileTypeMaps();
}

void LoadSystemFontLists()
{
    if (gSystem != nullptr)
        gSystem->LoadFontLists();
}
