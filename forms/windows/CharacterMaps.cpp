/*
 * Keeps 256-byte tables that turn one character code into another, and runs the dialog that edits
 * them. CharacterMap picks the table, and EditCharacterMap hands that same memory to the dialog,
 * so typed codes and loaded files change the table at once. A copy taken beforehand is put back
 * unless OK ended the dialog. Map files are read through a local buffer, so a failed load leaves
 * the table alone.
 */
#include "forms/windows/CharacterMaps.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "framework/text/IndexedStrings.h"
#include "host/SafeFile.h"
#include "language/code/InternalDialog.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/RuntimeErrors.h"

#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>

namespace {

using CharacterMapBytes = std::array<uint8_t, kCharacterMapSize>;

CharacterMapBytes Identity()
{
    CharacterMapBytes map {};
    for (int i = 0; i < kCharacterMapSize; ++i)
        map[size_t(i)] = uint8_t(i);
    return map;
}

// Both maps start as the identity, so an entry that gProcessMaps creates on first use is already a
// valid pair.
struct MapPair {
    CharacterMapBytes input = Identity();
    CharacterMapBytes output = Identity();
};

MapPair gDefaults;
// Keyed by process number. Entries of a std::map do not move, so a table pointer handed out stays
// valid while other processes add theirs.
std::map<int16_t, MapPair> gProcessMaps;

std::string ListItem(int16_t list, int16_t item)
{
    Str255 text = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The texts of list 91 the file error alert shows for a file not read or not written.
constexpr int16_t kFileNotReadMessage = 39;
constexpr int16_t kFileNotWrittenMessage = 40;
// A map file missing or short reads as the end of the file; a write that failed as
// an input/output error.
constexpr int16_t kEndOfFileCode = -39;
constexpr int16_t kInputOutputCode = -36;

void TellFileError(int16_t message, int16_t code, const std::string& path)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path counts
    // as the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    uint8_t text[256] = { uint8_t(std::min<size_t>(name.size(), 255)) };
    std::memcpy(text + 1, name.data(), text[0]);
    ShowErrorWithText(message, code, text);
}

// Accepts only a text that is a decimal number from end to end: "65" passes, while "65x", " 65"
// and an empty text fail. A failed call may still have written out ("65x" leaves 65), so test the
// result first.
bool ParseWhole(const std::string& text, int32_t& out)
{
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && p == text.data() + text.size();
}

class ADialCharacterMap : public ADial7Q {
public:
    ADialCharacterMap(bool exportMap, bool defaults, uint8_t* map)
        : ADial7Q(exportMap ? "ExportASCIIMap" : "InputASCIIMap"), fExport(exportMap), fDefaults(defaults), fMap(map)
    {
    }

    void OnBeforeOpen() override
    {
        DialogVariables& v = Variables();
        const int16_t title = fDefaults ? (fExport ? 9 : 10) : (fExport ? 1 : 2);
        const int16_t group = fDefaults ? (fExport ? 11 : 12) : (fExport ? 3 : 4);
        v["tTitle"] = ListItem(kCharacterMapTexts, title);
        v["filter_gb"] = ListItem(kCharacterMapTexts, group);
        v["filter_tab"] = ListItem(kCharacterMapTexts, fDefaults ? 13 : 6);
        // Set before Refresh, which reads the selection to fill in Code.
        v["listeASCII"] = "1";
        Refresh();
    }

    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        DialogVariables& v = Variables();
        const int32_t row = SelectedRow();
        // A value typed for the selected code keeps its low 8 bits.
        int32_t typed = 0;
        // Comparing with fShownCode tells a typed value from the text Refresh put there, so merely
        // choosing another row does not copy the old row's code into it. Row 66 is code 65, hence
        // row - 1; typing 300 stores 44. This comes before the buttons are handled, so bSave
        // writes the typed value too.
        if (row > 0 && v["Code"] != fShownCode && ParseWhole(v["Code"], typed))
            fMap[row - 1] = uint8_t(typed & 0xFF);
        if (object == "bLoad")
            Load();
        else if (object == "bSave")
            Save();
        // Only OK ends it; the file buttons and the list keep it open.
        fAccepted = object == "bOK";
        *ended = fAccepted;
        Refresh();
        return fAccepted ? 1 : 0;
    }

    bool Accepted() const { return fAccepted; }

private:
    // Gives 0 when the list variable holds no valid row number, otherwise 1 to 256; callers test
    // for 0 before indexing with row - 1.
    int32_t SelectedRow()
    {
        int32_t row = 0;
        return ParseWhole(Variables()["listeASCII"], row) && row >= 1 && row <= kCharacterMapSize ? row : 0;
    }

    void Refresh()
    {
        DialogVariables& v = Variables();
        std::string rows;
        for (int c = 0; c < kCharacterMapSize; ++c) {
            const int m = fMap[c];
            // Codes below 32 and 127 show as a blank. A raw 13 or 9 would break the list text,
            // where a return separates rows and a tab separates columns.
            auto glyph = [](int code) { return code >= 32 && code != 127 ? std::string(1, char(code)) : std::string(" "); };
            rows += (c ? "\r" : "") + glyph(c) + ": " + std::to_string(c) + "\t" + glyph(m) + ": " + std::to_string(m);
        }
        v["tASCII"] = rows;
        const int32_t row = SelectedRow();
        fShownCode = row > 0 ? std::to_string(fMap[row - 1]) : std::string();
        v["Code"] = fShownCode;
    }

    void Load()
    {
        uint8_t path[256] = {};
        DocumentReply reply;
        if (SelectDocumentToOpen(path, "FILT"_os, false, &reply, nullptr, false) != 0 || path[0] == 0)
            return;
        const std::string file(reinterpret_cast<const char*>(path + 1), path[0]);
        if (!LoadCharacterMapFile(file, fMap))
            TellFileError(kFileNotReadMessage, kEndOfFileCode, file);
    }

    void Save()
    {
        uint8_t path[256] = {};
        Str255 name = {};
        GetIndexedString(name, 71, 15);
        OSErr error = 0;
        if (SelectDocumentToCreate(path, name, true, "FILT"_os, false, nullptr, false, &error) != 0 || path[0] == 0)
            return;
        const std::string file(reinterpret_cast<const char*>(path + 1), path[0]);
        if (!SaveCharacterMapFile(file, fMap))
            TellFileError(kFileNotWrittenMessage, kInputOutputCode, file);
    }

    bool fExport, fDefaults;
    uint8_t* fMap;
    std::string fShownCode;
    bool fAccepted = false;
};

} // namespace

uint8_t* CharacterMap(bool exportMap, bool defaults)
{
    // The process's maps are those of its process record, which the channel commands
    // and LOAD CHARACTER MAP use (received text through the first, sent text through
    // the second); a caller without a process record edits a pair of its own.
    if (!defaults)
        if (taskuser* self = CurrentTaskUser())
            return exportMap ? self->charTable2 : self->charTable1;
    MapPair& pair = defaults ? gDefaults : gProcessMaps[CurrentProcessNumber()];
    return exportMap ? pair.output.data() : pair.input.data();
}

void ResetCharacterMaps()
{
    // The default pair is overwritten in place, so pointers to it stay valid; clearing
    // gProcessMaps frees its entries, and pointers into those must not be used afterwards.
    gDefaults = MapPair {};
    gProcessMaps.clear();
}

bool LoadCharacterMapFile(const std::string& path, uint8_t* map)
{
    std::ifstream in(path, std::ios::binary);
    CharacterMapBytes bytes {};
    // A longer file is accepted too: its first 256 bytes are the map and the rest is ignored.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), kCharacterMapSize))
        return false;
    std::memcpy(map, bytes.data(), kCharacterMapSize);
    return true;
}

bool SaveCharacterMapFile(const std::string& path, const uint8_t* map)
{
    return ReplaceFileSafely(path, map, size_t(kCharacterMapSize)) == 0;
}

bool EditCharacterMap(bool exportMap, bool defaults)
{
    uint8_t* map = CharacterMap(exportMap, defaults);
    CharacterMapBytes saved {};
    std::memcpy(saved.data(), map, kCharacterMapSize);
    ADialCharacterMap dialog(exportMap, defaults, map);
    dialog.Run();
    if (dialog.Accepted())
        return true;
    std::memcpy(map, saved.data(), kCharacterMapSize);
    return false;
}
