// The printers of the system, their settings blocks and the printing dialogs.
#include "host/Printing.h"

#include "host/DialogProvider.h"
#include "host/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace gdi {

namespace {

// Finds printers in the settings store and among the print server's queues, and turns each into a
// description from which settings blocks, page geometry and open printers are made. FindPrinter is
// the gate: opening a printer, choosing one in a dialog and listing the stored ones go through it.
// A settings block starts as the printer's defaults and the wanted fields are laid over it, in
// that order, because the defaults overwrite the whole block. The dialogs turn the caller's block
// into text variables, run a form on them and write the accepted answers back.
constexpr const char* kPrintingKey = "SOFTWARE\\7Q\\Printing";
constexpr const char* kPrintersKey = "SOFTWARE\\7Q\\Printing\\Printers";

// Portrait width and height in 1/100 mm of the Windows paper codes 1 to 68.
constexpr int32_t kPaperForms[68][2] = {
    { 21590, 27940 }, { 21590, 27940 }, { 27940, 43180 }, { 43180, 27940 }, { 21590, 35560 }, // 1-5
    { 13970, 21590 }, { 18415, 26670 }, { 29700, 42000 }, { 21000, 29700 }, { 21000, 29700 }, // 6-10
    { 14800, 21000 }, { 25000, 35400 }, { 18200, 25700 }, { 21590, 33020 }, { 21500, 27500 }, // 11-15
    { 25400, 35560 }, { 27940, 43180 }, { 21590, 27940 }, { 9840, 22540 }, { 10470, 24130 },  // 16-20
    { 11430, 26350 }, { 12060, 27940 }, { 12700, 29210 }, { 0, 0 }, { 0, 0 },                 // 21-25
    { 0, 0 }, { 11000, 22000 }, { 16000, 22900 }, { 32400, 45800 }, { 22900, 32400 },         // 26-30
    { 11400, 16200 }, { 11400, 22900 }, { 25000, 35300 }, { 17600, 25000 }, { 17600, 12500 }, // 31-35
    { 11000, 23000 }, { 9840, 19050 }, { 9200, 16510 }, { 37780, 27940 }, { 21590, 30480 },   // 36-40
    { 21590, 33020 }, { 25000, 35300 }, { 10000, 14800 }, { 22860, 27940 }, { 25400, 27940 }, // 41-45
    { 38100, 27940 }, { 22000, 22000 }, { 0, 0 }, { 0, 0 }, { 23550, 30480 },                 // 46-50
    { 23550, 38100 }, { 29690, 45720 }, { 23540, 32230 }, { 21010, 27940 }, { 21000, 29700 }, // 51-55
    { 23550, 30480 }, { 22700, 35600 }, { 30500, 48700 }, { 21590, 32230 }, { 21000, 33000 }, // 56-60
    { 14800, 21000 }, { 18200, 25700 }, { 32200, 44500 }, { 17400, 23500 }, { 20100, 27600 }, // 61-65
    { 42000, 59400 }, { 29700, 42000 }, { 32200, 44500 },                                     // 66-68
};

// The device name becomes one level of the key path, so a backslash in it would reach a deeper
// key; FindPrinter refuses such names before it comes here.
std::string PrinterKey(const std::string& device) { return std::string(kPrintersKey) + "\\" + device; }

// Any status but Ok gives the fallback, not only a missing value. The stored number is unsigned
// and read back as signed: 0xFFFFFFFF becomes -1, so callers limit what they cannot use.
int32_t SettingOr(SettingsStore& store, const std::string& key, const char* name, int32_t fallback)
{
    uint32_t value = 0;
    return store.GetUint32(key, name, value) == SettingsStatus::Ok ? int32_t(value) : fallback;
}

// Cuts at 31 bytes; the field is cleared first, so the text is zero-ended and no old bytes stay
// behind it in the block.
void CopyName(char (&to)[32], const std::string& from)
{
    std::memset(to, 0, sizeof to);
    std::memcpy(to, from.data(), std::min(from.size(), sizeof to - 1));
}

// The library's destination record, as libcups.so.2 lays it out.
struct CupsDest {
    char* name;
    // Null for the queue itself, set for a named variant of it with its own saved options.
    char* instance;
    int isDefault;
    int optionCount;
    void* options;
};
using CupsGetDests = int (*)(CupsDest**);
using CupsFreeDests = void (*)(int, CupsDest*);

// Null means the real server is asked.
std::vector<std::string> (*gServerQueuesForTesting)() = nullptr;

// A queue name that can be a device name and one argument of the command line: the
// command is split without a shell, so blanks, quotes and backslashes are left out.
bool UsableQueueName(const std::string& name)
{
    // 31 bytes is what dmDeviceName holds beside its terminating zero. The built-in printer's name
    // is kept out so that a queue can't stand in for it.
    if (name.empty() || name.size() > 31 || name == kBuiltInPrinter)
        return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == 0x7F || c == '"' || c == '\'' || c == '\\')
            return false;
    return true;
}

std::vector<std::string> AskPrintServer()
{
    // Loaded when first asked; a machine without the library has no queues.
    static void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return {};
    // The library is never unloaded, so the entry points stay valid; a failed load isn't tried
    // again, since the static keeps its null.
    auto getDests = reinterpret_cast<CupsGetDests>(dlsym(library, "cupsGetDests"));
    auto freeDests = reinterpret_cast<CupsFreeDests>(dlsym(library, "cupsFreeDests"));
    if (!getDests || !freeDests)
        return {};
    CupsDest* dests = nullptr;
    const int count = getDests(&dests);
    std::vector<std::string> names;
    // Variants of a queue are passed over, as they would repeat its name. The names are copied
    // into strings here because the records go back to the library below.
    for (int i = 0; i < count && dests; ++i)
        if (dests[i].name && !dests[i].instance)
            names.emplace_back(dests[i].name);
    if (dests)
        freeDests(count, dests);
    return names;
}

// Asks the server anew at each call, which can be slow; FindPrinter therefore comes here only for
// a name the settings don't describe.
bool IsServerQueue(const std::string& device)
{
    const std::vector<std::string> queues = ListServerQueues();
    return std::find(queues.begin(), queues.end(), device) != queues.end();
}

// The length is bounded by the field, since a block handed in by a caller may fill all 32 bytes
// without a terminating zero.
std::string NameOf(const char (&name)[32]) { return std::string(name, strnlen(name, sizeof name)); }

} // namespace

// Fields whose bit is clear in `in` keep the value `out` had, so `out` must be filled before the
// call. The repairs at the end look at `out` whatever bits were set: a scale of 0 taken from `in`
// ends as 100, and a paper code of -1 as 9.
void MergeDevModeFields(DEVMODEA& out, const DEVMODEA& in)
{
    const uint32_t f = in.dmFields;
    // Copies one field and marks it as set; the types are left open because the fields are a mix
    // of 16-bit and 32-bit numbers.
    auto take = [&](uint32_t bit, auto& to, const auto& from) {
        if (f & bit) {
            to = from;
            out.dmFields |= bit;
        }
    };
    take(DM_ORIENTATION, out.dmOrientation, in.dmOrientation);
    take(DM_PAPERSIZE, out.dmPaperSize, in.dmPaperSize);
    take(DM_PAPERLENGTH, out.dmPaperLength, in.dmPaperLength);
    take(DM_PAPERWIDTH, out.dmPaperWidth, in.dmPaperWidth);
    take(DM_SCALE, out.dmScale, in.dmScale);
    take(DM_COPIES, out.dmCopies, in.dmCopies);
    take(DM_DEFAULTSOURCE, out.dmDefaultSource, in.dmDefaultSource);
    take(DM_PRINTQUALITY, out.dmPrintQuality, in.dmPrintQuality);
    take(DM_COLOR, out.dmColor, in.dmColor);
    take(DM_DUPLEX, out.dmDuplex, in.dmDuplex);
    take(DM_YRESOLUTION, out.dmYResolution, in.dmYResolution);
    take(DM_TTOPTION, out.dmTTOption, in.dmTTOption);
    take(DM_COLLATE, out.dmCollate, in.dmCollate);
    if (f & DM_FORMNAME) {
        std::memcpy(out.dmFormName, in.dmFormName, sizeof out.dmFormName);
        // The incoming name may lack its terminating zero, so the last byte is forced.
        out.dmFormName[31] = 0;
        out.dmFields |= DM_FORMNAME;
    }
    take(DM_ICMMETHOD, out.dmICMMethod, in.dmICMMethod);
    take(DM_ICMINTENT, out.dmICMIntent, in.dmICMIntent);
    take(DM_MEDIATYPE, out.dmMediaType, in.dmMediaType);
    take(DM_DITHERTYPE, out.dmDitherType, in.dmDitherType);
    // The driver keeps what it can print: a scale and copies of at least 1, a known
    // orientation, and a custom paper of some size.
    if (out.dmScale <= 0)
        out.dmScale = 100;
    if (out.dmCopies <= 0)
        out.dmCopies = 1;
    // Everything that isn't landscape counts as portrait, including 0 and unknown values.
    if (out.dmOrientation != DMORIENT_LANDSCAPE)
        out.dmOrientation = DMORIENT_PORTRAIT;
    if (out.dmPaperSize < 0)
        out.dmPaperSize = 9;
}

namespace {

// Reads a form variable leniently: a missing, empty, malformed or too large text gives the
// fallback instead of an error. "250" gives 250, while "12x" leaves `end` on the x and gives the
// fallback.
int32_t Number(const DialogVariables& v, const char* name, int32_t fallback)
{
    auto it = v.find(name);
    if (it == v.end() || it->second.empty())
        return fallback;
    char* end = nullptr;
    const long n = std::strtol(it->second.c_str(), &end, 10);
    return end && *end == 0 && n >= INT32_MIN && n <= INT32_MAX ? int32_t(n) : fallback;
}

// Limits instead of cutting off high bits: 70000 becomes 32767, where a bare cast would give 4464.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

std::string Trimmed(const std::string& text)
{
    const size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    // A character other than a blank was found above, so the search from the end finds one too and
    // the length is at least 1.
    return text.substr(a, text.find_last_not_of(" \t") - a + 1);
}

// A decimal text that is a whole number and nothing else.
bool StrictNumber(const std::string& text, int32_t* out)
{
    // Nine digits at most keep the value within 32 bits (999999999), so the conversion can't
    // overflow. Signs and blanks are refused as well, and `out` is written only on success, which
    // lets callers preset a default.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = int32_t(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

// What the dialog's choice cannot print is told; the dialog then answers as cancelled.
void TellRefused(const std::string& text)
{
    AlertRequest alert;
    alert.text = text;
    alert.buttons = { "OK" };
    HostRunAlert(alert);
}

// The printer the dialog's "printer" variable names, when it changed: its driver
// settings replace the block's, its names the names block's. False for a name no
// printer has (the dialog's choice is then refused).
bool TakePrinterChoice(const DialogVariables& v, DEVMODEA* mode, std::vector<uint8_t>* names)
{
    // A missing or empty variable, or the name already in the block, means no change: the block
    // keeps its settings instead of falling back to the driver's defaults.
    auto it = v.find("printer");
    if (it == v.end() || it->second.empty() || it->second == NameOf(mode->dmDeviceName))
        return true;
    PrinterDescription printer;
    if (!FindPrinter(it->second, &printer))
        return false;
    // Overwrites the whole block, so the dialogs call this before they write the paper, the
    // orientation or the copies the user chose.
    DefaultDevMode(printer, mode);
    if (names)
        *names = MakeDevNames(kPrinterDriver, printer.device, "FILE:");
    return true;
}

// The dialog's answer. Without a display to ask on (the scripted provider in use with
// no step waiting), the dialog takes what it shows, the settings' defaults, as
// accepted, and the log says so.
bool AnswerForm(const char* form, DialogVariables& v)
{
    // The provider is recognised by its address: only the scripted one with no step left takes
    // this way, and `v` stays exactly as the dialog filled it.
    if (&DialogProviderInUse() == &DialogScript() && DialogScript().Pending() == 0) {
        DialogLog(std::string("form \"") + form + "\" taken with its defaults: no display to ask on");
        return true;
    }
    KeepFormOpenOnSwitches(v);
    const bool accepted = RunFormDialog(form, v).accepted;
    // The switch mark is meant for the form, so it is taken out again before the caller reads the
    // answers.
    v.erase(kFormSwitchesKeepItOpen);
    return accepted;
}

} // namespace

// Holds a copy of the description made when the printer was opened, so an open handle doesn't
// follow later changes of the settings. The handle's holder owns it until ClosePrinter.
struct PrinterObject {
    PrinterDescription printer;
};

void PaperFormSize(int32_t code, int32_t* width, int32_t* height)
{
    // Code 1 is row 0 of the table. Codes inside the range but without a form have a row of zeros,
    // so callers must test the size and not just the range.
    const bool known = code >= 1 && code <= 68;
    if (width)
        *width = known ? kPaperForms[code - 1][0] : 0;
    if (height)
        *height = known ? kPaperForms[code - 1][1] : 0;
}

void SetServerQueuesForTesting(std::vector<std::string> (*queues)()) { gServerQueuesForTesting = queues; }

std::vector<std::string> ListServerQueues()
{
    std::vector<std::string> names;
    // Both sources pass the same filter, so queues given by a test obey the rules of real ones. A
    // name that comes twice is kept once, at its first place.
    for (std::string& name : gServerQueuesForTesting ? gServerQueuesForTesting() : AskPrintServer())
        if (UsableQueueName(name) && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    return names;
}

std::vector<std::string> ListPrinters()
{
    std::vector<std::string> names { kBuiltInPrinter };
    SettingsStore store(SettingsStore::UserFilePath());
    std::vector<std::string> keys;
    // Stored keys that can't be device names, such as one longer than 31 bytes, are dropped
    // because FindPrinter refuses them. If the keys can't be listed, the built-in printer and the
    // queues still are.
    if (store.ListSubkeys(kPrintersKey, keys) == SettingsStatus::Ok)
        for (const std::string& name : keys)
            if (name != kBuiltInPrinter && FindPrinter(name, nullptr))
                names.push_back(name);
    // Settings win over the server: a queue that also has a key is already in the list and isn't
    // added again.
    for (const std::string& queue : ListServerQueues())
        if (std::find(names.begin(), names.end(), queue) == names.end())
            names.push_back(queue);
    return names;
}

// `out` may be null when only the existence matters, and it is written only on success.
bool FindPrinter(const std::string& device, PrinterDescription* out)
{
    if (device.empty() || device.size() > 31 || device.find('\\') != std::string::npos)
        return false;
    SettingsStore store(SettingsStore::UserFilePath());
    const std::string key = PrinterKey(device);
    std::vector<std::string> names;
    // The key alone makes a printer, as its values are optional; the built-in one needs no key at
    // all. The server is asked only when both tests fail.
    const bool described = device == kBuiltInPrinter || store.ListValues(key, names) == SettingsStatus::Ok;
    if (!described && !IsServerQueue(device))
        return false;
    PrinterDescription p;
    p.device = device;
    p.paperCode = Clamp16(SettingOr(store, key, "PaperSize", 9));
    p.paperWidth = Clamp16(SettingOr(store, key, "PaperWidth", 0));
    p.paperLength = Clamp16(SettingOr(store, key, "PaperLength", 0));
    // Only a stored 2 means landscape; any other number is portrait.
    p.orientation = SettingOr(store, key, "Orientation", 1) == 2 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // A negative border would enlarge the printable area, so it becomes 0.
    p.marginLeft = std::max(0, SettingOr(store, key, "MarginLeft", 0));
    p.marginTop = std::max(0, SettingOr(store, key, "MarginTop", 0));
    p.marginRight = std::max(0, SettingOr(store, key, "MarginRight", 0));
    p.marginBottom = std::max(0, SettingOr(store, key, "MarginBottom", 0));
    // The name can be put into the command as it is, because a queue that gets here has passed
    // UsableQueueName and holds no blank, quote or backslash that would split it.
    if (!described)
        p.command = "lp -d " + device;
    else if (store.GetString(key, "Command", p.command) != SettingsStatus::Ok)
        p.command.clear();
    if (out)
        *out = p;
    return true;
}

std::string GetDefaultPrinterProfile()
{
    SettingsStore store(SettingsStore::UserFilePath());
    std::string profile;
    // Only a failed read gives the built-in printer; a stored empty text is returned as empty and
    // keeps its meaning of no default printer.
    if (store.GetString(kPrintingKey, "device", profile) != SettingsStatus::Ok)
        profile = std::string(kBuiltInPrinter) + "," + kPrinterDriver + ",FILE:";
    return profile;
}

// Replaces everything in `mode`, including bits and fields set earlier, so merge or change
// settings after this call.
void DefaultDevMode(const PrinterDescription& printer, DEVMODEA* mode)
{
    if (!mode)
        return;
    *mode = DEVMODEA {};
    CopyName(mode->dmDeviceName, printer.device);
    mode->dmSpecVersion = 0x0401;
    mode->dmDriverVersion = 0x0100;
    mode->dmSize = sizeof(DEVMODEA);
    mode->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY
        | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE | DM_FORMNAME;
    mode->dmOrientation = printer.orientation;
    mode->dmPaperSize = printer.paperCode;
    // Without a form in the table the size comes from the settings, and its two bits are set so
    // that readers such as PageGeometryOf take it from the block.
    if (printer.paperCode == 0 || printer.paperCode > 68) {
        mode->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        mode->dmPaperWidth = printer.paperWidth;
        mode->dmPaperLength = printer.paperLength;
    } else {
        int32_t w, h;
        PaperFormSize(printer.paperCode, &w, &h);
        // The table is in 1/100 mm and the block in tenths: A4 goes from 21000 x 29700 to 2100 x
        // 2970. The size bits stay clear here, as the paper code decides.
        mode->dmPaperWidth = int16_t(w / 10);
        mode->dmPaperLength = int16_t(h / 10);
    }
    mode->dmScale = 100;
    mode->dmCopies = 1;
    mode->dmDefaultSource = DMBIN_AUTO;
    mode->dmPrintQuality = int16_t(kPrinterDpi);
    mode->dmColor = DMCOLOR_COLOR;
    mode->dmDuplex = DMDUP_SIMPLEX;
    mode->dmYResolution = int16_t(kPrinterDpi);
    mode->dmTTOption = 1;
    mode->dmCollate = 1;
    CopyName(mode->dmFormName, "PDF");
}

// The order matters: the portrait size is found first, then turned with its borders, then the
// borders are limited against the turned page, and the scale comes last. Each value comes from the
// block when its bit is set and from the printer otherwise.
PageGeometry PageGeometryOf(const PrinterDescription& printer, const DEVMODEA& mode)
{
    PageGeometry g;
    int32_t w = 0, h = 0;
    const int16_t code = (mode.dmFields & DM_PAPERSIZE) ? mode.dmPaperSize : printer.paperCode;
    if (code >= 1 && code <= 68)
        PaperFormSize(code, &w, &h);
    // Reached by code 0, codes beyond the table and codes with a row of zeros. These sizes are in
    // tenths of a millimetre, hence the factor: 1000 x 1500 becomes 10000 x 15000.
    if (w <= 0 || h <= 0) {
        w = ((mode.dmFields & DM_PAPERWIDTH) ? mode.dmPaperWidth : printer.paperWidth) * 10;
        h = ((mode.dmFields & DM_PAPERLENGTH) ? mode.dmPaperLength : printer.paperLength) * 10;
    }
    if (w <= 0 || h <= 0) // a custom size of nothing prints on A4
        PaperFormSize(9, &w, &h);
    int32_t l = printer.marginLeft, t = printer.marginTop, r = printer.marginRight, b = printer.marginBottom;
    g.landscape = ((mode.dmFields & DM_ORIENTATION) ? mode.dmOrientation : printer.orientation) == DMORIENT_LANDSCAPE;
    if (g.landscape) {
        std::swap(w, h);
        // The borders trade places along with the sides, left with top and right with bottom, so a
        // border of 500 on the left in portrait is the top border in landscape.
        std::swap(l, t);
        std::swap(r, b);
    }
    // A border that leaves nothing to print on is the printer's mistake: half the page at most.
    l = std::min(l, w / 4);
    // A quarter for each side leaves at least half of the width. On A4 portrait the limit is 21000
    // / 4 = 5250, so a border of 8000 is cut to 5250.
    r = std::min(r, w / 4);
    t = std::min(t, h / 4);
    b = std::min(b, h / 4);
    g.scale = (mode.dmFields & DM_SCALE) && mode.dmScale > 0 ? std::min<int32_t>(mode.dmScale, 1000) : 100;
    // A larger scale gives a smaller logical page: A4 at 200 percent is 21000 * 100 / 200 = 10500
    // wide, so content laid out on it fills the sheet at double size. The scale is at least 1
    // here, so the division is defined.
    auto scaled = [&](int32_t v) { return int32_t(int64_t(v) * 100 / g.scale); };
    g.paperWidth = scaled(w);
    g.paperHeight = scaled(h);
    g.left = scaled(l);
    g.top = scaled(t);
    g.right = scaled(r);
    g.bottom = scaled(b);
    return g;
}

// The third argument is ignored. On failure `*printer` keeps its old value; on success the new
// object must be given to ClosePrinter once.
bool OpenPrinterA(const char* device, HANDLE* printer, const void*)
{
    if (!device || !printer)
        return false;
    PrinterDescription p;
    if (!FindPrinter(device, &p))
        return false;
    *printer = new PrinterObject { p };
    return true;
}

bool ClosePrinter(HANDLE printer)
{
    if (!printer)
        return false;
    // The handle is the object's address, so it must not be used or closed again after this.
    delete printer;
    return true;
}

// Works from the description held by the handle; the owner window and the device name are ignored.
// Mode 0 is tested before the output buffer, so a size query needs no buffer.
int32_t DocumentPropertiesA(intptr_t, HANDLE printer, const char*, DEVMODEA* out, const DEVMODEA* in, uint32_t mode)
{
    if (!printer)
        return -1;
    if (mode == 0)
        return int32_t(sizeof(DEVMODEA));
    if (!(mode & DM_OUT_BUFFER) || !out)
        return -1;
    // The result is built in a local block and copied at the end, so `in` and `out` may be the
    // same block: its settings are read before they are overwritten.
    DEVMODEA merged;
    DefaultDevMode(printer->printer, &merged);
    if ((mode & DM_IN_BUFFER) && in)
        MergeDevModeFields(merged, *in);
    *out = merged;
    return IDOK;
}

// Each name is appended after the eight header bytes and its start is written into the header.
// With the driver "winspool" (9 bytes with its zero) and a device name of six bytes, the offsets
// are 8, 17 and 24. The fourth header word, the default flag, stays 0.
std::vector<uint8_t> MakeDevNames(const std::string& driver, const std::string& device, const std::string& output)
{
    std::vector<uint8_t> b(8, 0);
    auto put = [&](int at, const std::string& text) {
        const uint16_t offset = uint16_t(b.size());
        // The address is taken anew for each name, since the appending below may move the buffer.
        std::memcpy(b.data() + at, &offset, 2);
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
    };
    put(0, driver);
    put(2, device);
    put(4, output);
    return b;
}

namespace {

// `at` is the byte position of an offset in the header: 0 for the driver, 2 for the device. The
// block may come from a caller, so nothing in it is relied on before it is checked.
std::string DevNamesAt(const std::vector<uint8_t>& names, int at)
{
    if (names.size() < 8)
        return {};
    uint16_t offset;
    std::memcpy(&offset, names.data() + at, 2);
    // An offset below 8 would point into the header itself, and one at or past the end outside the
    // block.
    if (offset < 8 || offset >= names.size())
        return {};
    const auto begin = names.begin() + offset;
    const auto end = std::find(begin, names.end(), uint8_t(0));
    // A name that runs to the end of the block without a zero counts as absent, not as a shortened
    // name.
    return end == names.end() ? std::string() : std::string(begin, end);
}

} // namespace

std::string DevNamesDriver(const std::vector<uint8_t>& names) { return DevNamesAt(names, 0); }
std::string DevNamesDevice(const std::vector<uint8_t>& names) { return DevNamesAt(names, 2); }

// Needs a settings block; the names block is optional. False covers a cancelled form, an unknown
// printer and a paper without a size.
bool PageSetupDlgA(PAGESETUPDLG* d)
{
    if (!d || !d->devMode)
        return false;
    DEVMODEA& mode = *d->devMode;
    DialogVariables v;
    v["printer"] = NameOf(mode.dmDeviceName);
    v["paperCode"] = std::to_string(mode.dmPaperSize);
    v["paperWidth"] = std::to_string(d->ptPaperSize.x);
    v["paperHeight"] = std::to_string(d->ptPaperSize.y);
    v["orientation"] = std::to_string(mode.dmOrientation == DMORIENT_LANDSCAPE ? 2 : 1);
    v["marginLeft"] = std::to_string(d->rtMargin.left);
    v["marginTop"] = std::to_string(d->rtMargin.top);
    v["marginRight"] = std::to_string(d->rtMargin.right);
    v["marginBottom"] = std::to_string(d->rtMargin.bottom);
    v["scale"] = std::to_string(mode.dmScale > 0 ? mode.dmScale : 100);
    // The form's radio buttons for the papers and orientations it offers (a group
    // shares its first letter); a choice made there wins over the numbers, which a
    // form without them sets directly.
    static const std::pair<const char*, int16_t> kPapers[] = { { "paperA4", 9 }, { "paperLetter", 1 }, { "paperLegal", 5 } };
    for (const auto& [name, paper] : kPapers)
        v[name] = mode.dmPaperSize == paper ? "1" : "0";
    v["orientPortrait"] = mode.dmOrientation == DMORIENT_LANDSCAPE ? "0" : "1";
    v["orientLandscape"] = mode.dmOrientation == DMORIENT_LANDSCAPE ? "1" : "0";
    // Kept from before the form runs, so that a button the user turned on can be told from one
    // that was on already.
    const DialogVariables shown = v;
    if (!AnswerForm(kPageSetupForm, v) || !TakePrinterChoice(v, &mode, d->devNames))
        return false;
    // With A4 shown, turning on Letter takes paperLetter from "0" to "1" and the code becomes 1.
    // If only paperCode is edited, paperA4 is still "1" but hasn't changed, so the edited number
    // stands.
    auto changedOn = [&](const char* name) { return v[name] == "1" && shown.at(name) != "1"; };
    for (const auto& [name, paper] : kPapers)
        if (changedOn(name))
            v["paperCode"] = std::to_string(paper);
    if (changedOn("orientLandscape"))
        v["orientation"] = "2";
    else if (changedOn("orientPortrait"))
        v["orientation"] = "1";
    // The variables still carry what the form showed, so after a change of printer the shown paper
    // and orientation go onto the new printer's block unless the user changed them.
    const int32_t code = Number(v, "paperCode", mode.dmPaperSize);
    int32_t w = Number(v, "paperWidth", d->ptPaperSize.x), h = Number(v, "paperHeight", d->ptPaperSize.y);
    const bool landscape = Number(v, "orientation", 1) == 2;
    // A code of the table overrides the typed size and is turned for landscape. For other codes
    // the typed size is already the physical page and is not turned.
    if (code >= 1 && code <= 68) {
        PaperFormSize(code, &w, &h);
        if (landscape)
            std::swap(w, h);
    }
    // Codes of the table without a form, such as 24, end here too, since their size is 0 x 0.
    if (code < 0 || w <= 0 || h <= 0)
        return false;
    mode.dmPaperSize = Clamp16(code);
    mode.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode.dmScale = Clamp16(std::clamp(Number(v, "scale", mode.dmScale), 1, 1000));
    mode.dmFields |= DM_PAPERSIZE | DM_ORIENTATION | DM_SCALE;
    d->ptPaperSize = POINT { w, h };
    RECT m { std::max(0, Number(v, "marginLeft", d->rtMargin.left)), std::max(0, Number(v, "marginTop", d->rtMargin.top)),
        std::max(0, Number(v, "marginRight", d->rtMargin.right)),
        std::max(0, Number(v, "marginBottom", d->rtMargin.bottom)) };
    d->rtMargin = m;
    return true;
}

// Checks the page range and the count of copies as strict texts before it writes flags, pages or
// copies to `d`. The device context is made last, from the finished block.
bool PrintDlgA(PRINTDLG* d)
{
    if (!d || !d->devMode)
        return false;
    DEVMODEA& mode = *d->devMode;
    const bool pageNumbers = (d->flags & PD_PAGENUMS) != 0;
    DialogVariables v;
    v["printer"] = NameOf(mode.dmDeviceName);
    v["allPages"] = pageNumbers ? "0" : "1";
    // Empty page fields print every page.
    v["fromPage"] = pageNumbers ? std::to_string(d->nFromPage) : std::string();
    v["toPage"] = pageNumbers ? std::to_string(d->nToPage) : std::string();
    v["minPage"] = std::to_string(d->nMinPage);
    v["maxPage"] = std::to_string(d->nMaxPage);
    v["copies"] = std::to_string(d->nCopies);
    v["printToFile"] = (d->flags & PD_PRINTTOFILE) ? "1" : "0";
    if (d->preview)
        v["preview"] = *d->preview ? "1" : "0";
    if (!AnswerForm(kPrintForm, v) || !TakePrinterChoice(v, &mode, d->devNames))
        return false;
    const std::string fromText = Trimmed(v["fromPage"]), toText = Trimmed(v["toPage"]);
    // "allPages" counts only when a range was shown. Otherwise it is "1" from the start, and a
    // user who just fills in page numbers would have them ignored.
    const bool everyPageAsked = pageNumbers && v["allPages"] == "1";
    const bool range = !everyPageAsked && (!fromText.empty() || !toText.empty());
    // These defaults stand for fields left empty, because StrictNumber isn't called for them. With
    // nMaxPage 10, "3" and an empty last page print 3 to 10, and an empty first page with "4"
    // prints 1 to 4.
    int32_t from = 1, to = d->nMaxPage, copies = 1;
    // The upper limit of 0xFFFF is what the 16-bit page fields hold. A first page beyond nMaxPage
    // with no last page is refused too, since `to` is then the smaller one.
    if (range && !((fromText.empty() || StrictNumber(fromText, &from)) && (toText.empty() || StrictNumber(toText, &to))
                   && from >= 1 && to >= from && to <= 0xFFFF)) {
        TellRefused("The pages to print must be numbers from 1 on, the first no later than the last.");
        return false;
    }
    const std::string copiesText = Trimmed(v["copies"]);
    // An empty count means one copy. The limit of 9999 also fits the signed 16-bit dmCopies
    // written below.
    if (!copiesText.empty() && !(StrictNumber(copiesText, &copies) && copies >= 1 && copies <= 9999)) {
        TellRefused("The number of copies must be a number from 1 to 9999.");
        return false;
    }
    // Both bits are cleared and set again from the answers; the caller's other flags, such as
    // PD_RETURNDC, pass through.
    d->flags = (d->flags & ~uint32_t(PD_PAGENUMS | PD_PRINTTOFILE)) | (range ? uint32_t(PD_PAGENUMS) : 0u)
        | (Number(v, "printToFile", 0) == 1 ? uint32_t(PD_PRINTTOFILE) : 0u);
    // Without a range the two page fields keep the caller's values, so they mean something only
    // while PD_PAGENUMS is set.
    if (range) {
        d->nFromPage = uint16_t(from);
        d->nToPage = uint16_t(to);
    }
    d->nCopies = uint16_t(copies);
    mode.dmCopies = int16_t(d->nCopies);
    mode.dmFields |= DM_COPIES;
    if (d->preview)
        *d->preview = Number(v, "preview", *d->preview ? 1 : 0) == 1;
    // Comes after the copies are in the block, because the device context is created from it. A
    // missing or unreadable names block gives the standard driver name.
    if (d->flags & PD_RETURNDC) {
        const std::string driver = d->devNames ? DevNamesDriver(*d->devNames) : std::string();
        d->hDC = CreateDCA(driver.empty() ? kPrinterDriver : driver.c_str(), mode.dmDeviceName, nullptr, &mode);
        if (!d->hDC)
            return false;
    }
    return true;
}

} // namespace gdi
