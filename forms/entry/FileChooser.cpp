/*
 * Runs the file, folder and colour choosers as rounds of a form. Each round publishes its state
 * into the form's variables, runs the form once, reads back the button, row and typed text, and
 * then either finishes or changes the state for another round. The file and folder choosers share
 * the listing, the path building and the folder the last choice ended in. A message set in one
 * round is shown in the next and then cleared. Cancelling returns an answer that is not confirmed.
 */
#include "forms/entry/FileChooser.h"

#include "app/DialogArrays.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "toolbox/Ports.h"
#include "language/runtime/LanguageValue.h"
#include "support/dialogs/AlertDialogs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <system_error>

namespace fs = std::filesystem;

std::vector<FileChooserFilter> ParseFileChooserFilters(const std::string& filterText)
{
    std::vector<FileChooserFilter> filters;
    size_t at = 0;
    // The text is a run of pairs, a name and its patterns, each ended by a zero character, and an
    // empty name ends the list. "Text", zero, "*.txt;*.text", zero gives one filter named Text
    // with two patterns. A name without an ending zero is dropped, while patterns without one run
    // to the end of the text.
    while (at < filterText.size() && filterText[at] != '\0') {
        const size_t nameEnd = filterText.find('\0', at);
        if (nameEnd == std::string::npos)
            break;
        const size_t patternsEnd = filterText.find('\0', nameEnd + 1);
        const std::string patterns = filterText.substr(nameEnd + 1, patternsEnd == std::string::npos
                                                                        ? std::string::npos
                                                                        : patternsEnd - nameEnd - 1);
        FileChooserFilter filter;
        filter.name = filterText.substr(at, nameEnd - at);
        for (size_t from = 0; from <= patterns.size();) {
            const size_t semi = std::min(patterns.find(';', from), patterns.size());
            // Empty pieces are skipped, so "*.txt;;*.doc" gives two patterns.
            if (semi > from)
                filter.patterns.push_back(patterns.substr(from, semi - from));
            from = semi + 1;
        }
        filters.push_back(std::move(filter));
        if (patternsEnd == std::string::npos)
            break;
        at = patternsEnd + 1;
    }
    // The result has at least one filter, which `RunFileChooser` relies on when it brings the
    // default entry into range.
    if (filters.empty())
        filters.push_back({ "All files", { "*" } });
    return filters;
}

bool FileChooserNameMatches(const std::string& name, const std::string& pattern)
{
    // "*.*" is taken to mean all files, including those without a dot, which `fnmatch` would
    // refuse. Other patterns ignore case, so "*.TXT" matches "notes.txt", and a leading dot in a
    // name must be matched by a dot in the pattern.
    if (pattern == "*" || pattern == "*.*")
        return true;
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

namespace {

std::string Lowered(std::string s)
{
    // The character goes to `tolower` as unsigned, because a negative value other than EOF is
    // undefined there, and bytes above 127 can be negative as plain `char`.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool IsFolder(const fs::path& p)
{
    // The error code form does not throw for a path that cannot be examined. It reads as not being
    // a folder.
    std::error_code e;
    return fs::is_directory(p, e);
}

bool Exists(const fs::path& p)
{
    std::error_code e;
    return fs::exists(p, e);
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
}

// The folder the last chooser ended in: the next one starts there.
std::string& LastFolder()
{
    static std::string folder;
    return folder;
}

std::string StartFolder(const std::string& asked)
{
    // The first candidate that is a folder now wins: the one asked for, then the last one used,
    // then the home folder. If none of them holds, the current directory is taken, and "/" if that
    // cannot be read either.
    for (const std::string& candidate : { asked, LastFolder(), HomeFolder() })
        if (!candidate.empty() && IsFolder(candidate))
            return fs::path(candidate).lexically_normal().string();
    std::error_code e;
    const fs::path here = fs::current_path(e);
    return e ? std::string("/") : here.string();
}

std::string ParentOf(const std::string& folder)
{
    fs::path p = fs::path(folder).lexically_normal();
    // A path ending in a slash has no file name, and its parent would be the same folder without
    // the slash. Stripping that first makes "/a/b/" give "/a", as "/a/b" does. The root gives
    // itself.
    if (p.has_filename() == false && p != p.root_path())
        p = p.parent_path();
    const fs::path parent = p.parent_path();
    return parent.empty() ? folder : parent.string();
}

// What the form's variables hold for one folder's round.
struct Round {
    std::string folder;
    // The form's rows count from 1 in this order, so row 3 is `entries[2]`. The list must not
    // change between publishing it and reading the chosen row.
    std::vector<FileChooserEntry> entries;
    bool listed = true;
};

void Publish(DialogVariables& v, const Round& round, const std::string& title, const std::string& name, int32_t row,
             const std::string& type, const std::string& message)
{
    std::vector<std::string> names, kinds;
    for (const FileChooserEntry& entry : round.entries) {
        // The slash is for display. The entry keeps its bare name, and paths are built from that.
        names.push_back(entry.folder ? entry.name + "/" : entry.name);
        kinds.push_back(entry.folder ? "Folder" : "File");
    }
    v["fc_title"] = title;
    v["fc_folder"] = round.folder;
    v["fc_names"] = JoinDialogArray(names);
    v["fc_kinds"] = JoinDialogArray(kinds);
    // A number the list reads as its chosen row ("0": none).
    v["fc_row"] = std::to_string(row);
    v["fc_name"] = name;
    v["fc_type"] = type;
    // A folder that cannot be read takes the message line, ahead of any message from the round
    // before.
    v["fc_message"] = round.listed ? message : "This folder cannot be read.";
    FocusFormObject(v, "vName");
}

std::string TypeLine(const FileChooserFilter& filter)
{
    std::string patterns;
    for (const std::string& p : filter.patterns)
        patterns += (patterns.empty() ? "" : ";") + p;
    if (filter.name.empty())
        return patterns;
    // A name that already has a parenthesis is taken to describe its patterns and is shown as it
    // stands. "Text" with two patterns becomes "Text (*.txt;*.text)".
    return filter.name.find('(') != std::string::npos ? filter.name : filter.name + " (" + patterns + ")";
}

// How a round ended, read from the form.
struct Ending {
    bool cancelled = false;
    std::string button;
    int32_t row = 0;
    std::string name;
};

Ending RunRound(const char* form, DialogVariables& v, const std::vector<std::pair<std::string, std::string>>& titles)
{
    const FormDialogAnswer answer = RunFormWithObjectTitles(form, v, titles, nullptr);
    Ending ending;
    ending.cancelled = !answer.accepted;
    ending.button = answer.button;
    // Text that is not a number gives 0, which the callers treat as no row.
    ending.row = std::atoi(v["fc_row"].c_str());
    ending.name = v["fc_name"];
    return ending;
}

}  // namespace

bool ListFileChooserFolder(const std::string& folder, const FileChooserFilter* filter, bool foldersOnly,
                           std::vector<FileChooserEntry>& entries)
{
    // The list is emptied before the folder is opened, so a failure answers false and leaves no
    // entries of an earlier folder.
    entries.clear();
    std::error_code e;
    fs::directory_iterator it(folder, e);
    if (e)
        return false;
    for (; it != fs::directory_iterator(); it.increment(e)) {
        if (e)
            break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kindError;
        const bool folderEntry = it->is_directory(kindError);
        // Patterns are applied to files alone, so folders stay listed and can be entered whatever
        // the filter. An entry whose kind cannot be read counts as a file.
        if (!folderEntry) {
            if (foldersOnly)
                continue;
            if (filter
                && std::none_of(filter->patterns.begin(), filter->patterns.end(),
                                [&](const std::string& p) { return FileChooserNameMatches(name, p); }))
                continue;
        }
        entries.push_back({ name, folderEntry });
    }
    std::sort(entries.begin(), entries.end(), [](const FileChooserEntry& a, const FileChooserEntry& b) {
        // Folders come first, then names without regard to case. Names that differ in case alone
        // are ordered by their bytes, so "README" comes before "readme" and the order does not
        // vary from round to round.
        if (a.folder != b.folder)
            return a.folder;
        const std::string la = Lowered(a.name), lb = Lowered(b.name);
        return la != lb ? la < lb : a.name < b.name;
    });
    return true;
}

std::string FileChooserPathFor(const std::string& folder, const std::string& typed)
{
    // "~" and "~/" start from the home folder, a leading slash makes the name absolute, and
    // anything else is taken from `folder`. With "/a/b", the name "../c" gives "/a/c".
    fs::path p;
    if (typed == "~")
        p = HomeFolder();
    else if (typed.rfind("~/", 0) == 0)
        p = fs::path(HomeFolder()) / typed.substr(2);
    else if (!typed.empty() && typed[0] == '/')
        p = typed;
    else
        p = fs::path(folder) / typed;
    std::string out = p.lexically_normal().string();
    // The closing slash is removed so that the last part of the path reads as a name. "/" alone is
    // kept.
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

FileDialogAnswer RunFileChooser(const FileDialogRequest& request)
{
    const bool saving = request.kind == DialogKind::SaveFile;
    const std::vector<FileChooserFilter> filters = ParseFileChooserFilters(request.filterText);
    // The default entry counts from 1. With three filters, 0 becomes 1 and 9 becomes 3, so the
    // index below stays in range.
    const size_t entry = size_t(std::clamp<int32_t>(request.defaultEntry, 1, int32_t(filters.size())));
    const FileChooserFilter& filter = filters[entry - 1];
    const std::string title = !request.title.empty() ? request.title : saving ? "Save As" : "Open";
    const char* form = request.buttonText.empty() ? kFileChooserForm : kFileChooserExtraForm;
    const std::vector<std::pair<std::string, std::string>> titles = { { "bOK", saving ? "Save" : "Open" },
                                                                      { "bExtra", request.buttonText } };
    Round round;
    round.folder = StartFolder(request.initialFolder);
    std::string name = request.proposedName, message;
    int32_t chosen = 0;
    FileDialogAnswer answer;
    // A name typed with wildcards ("*.TXT", as a save proposes when no name is given)
    // names the files to list, never a file to take.
    FileChooserFilter typed;
    for (;;) {
        // Once a wildcard name has been typed, its pattern replaces the request's filter for the
        // rest of this chooser, in other folders too.
        round.listed = ListFileChooserFolder(round.folder, typed.patterns.empty() ? &filter : &typed, false,
                                             round.entries);
        DialogVariables v;
        Publish(v, round, title, name, chosen, TypeLine(filter), message);
        message.clear();
        const Ending ending = RunRound(form, v, titles);
        if (ending.cancelled)
            return answer;
        // The extra button ends the chooser at once. The answer says that it was pressed and
        // carries no path.
        if (ending.button == "bExtra") {
            answer.buttonPressed = true;
            return answer;
        }
        // The name published for this round is kept before the form's text replaces it. The test
        // for a second click needs it.
        const std::string previousName = name;
        name = ending.name;
        if (ending.button == "bUp") {
            round.folder = ParentOf(round.folder);
            chosen = 0;
            continue;
        }
        const bool onRow = ending.row >= 1 && size_t(ending.row) <= round.entries.size();
        if (ending.button != "bOK") {
            // A click in the list.
            if (!onRow)
                continue;
            const FileChooserEntry& clicked = round.entries[size_t(ending.row) - 1];
            if (clicked.folder) {
                // `clicked` refers into the round's entries, which the next listing refills. The
                // path is built here, before that happens.
                round.folder = FileChooserPathFor(round.folder, clicked.name);
                chosen = 0;
                continue;
            }
            // A second click on the chosen file takes it.
            const bool again = ending.row == chosen && previousName == clicked.name;
            chosen = ending.row;
            name = clicked.name;
            if (!again)
                continue;
        }
        if (name.empty()) {
            message = saving ? "Type the file's name." : "Choose a file or type its name.";
            continue;
        }
        if (name.find_first_of("*?") != std::string::npos) {
            const fs::path pattern = FileChooserPathFor(round.folder, name);
            if (IsFolder(pattern.parent_path().string()))
                round.folder = pattern.parent_path().string();
            typed = { filter.name, { pattern.filename().string() } };
            chosen = 0;
            message = saving ? "Type the file's name." : "Choose a file or type its name.";
            continue;
        }
        const std::string path = FileChooserPathFor(round.folder, name);
        // Typing a folder's name enters it, for opening and saving alike. The name is cleared so
        // that the next OK does not look for that name inside the folder.
        if (IsFolder(path)) {
            round.folder = path;
            name.clear();
            chosen = 0;
            continue;
        }
        const std::string parent = fs::path(path).parent_path().string();
        if (!saving && !Exists(path)) {
            message = "\"" + name + "\" does not exist.";
            continue;
        }
        // Saving needs the parent folder to exist, as nothing here creates one. Opening has
        // already been checked on the whole path.
        if (saving && !IsFolder(parent)) {
            message = "The folder \"" + parent + "\" does not exist.";
            continue;
        }
        if (saving && Exists(path)) {
            const PStringBuffer ask = PString("\"" + fs::path(path).filename().string() + "\" already exists. Replace it?");
            // A refusal returns to the form with the name still in place, so it can be changed.
            if (!ConfirmDialog(nullptr, ask))
                continue;
        }
        // The folder is remembered just for a confirmed choice, so a cancelled chooser does not
        // move where the next one starts.
        LastFolder() = parent;
        answer.confirmed = true;
        answer.paths = { path };
        answer.selectedEntry = int32_t(entry);
        return answer;
    }
}

FolderDialogAnswer RunFolderChooser(const FolderDialogRequest& request)
{
    const std::string title = request.title.empty() ? "Choose a Folder" : request.title;
    const std::vector<std::pair<std::string, std::string>> titles = { { "bOK", "Choose" } };
    Round round;
    round.folder = StartFolder(request.initialFolder);
    std::string message;
    FolderDialogAnswer answer;
    for (;;) {
        // There is no filter and files are left out, so each row is a folder and a click on one
        // enters it.
        round.listed = ListFileChooserFolder(round.folder, nullptr, true, round.entries);
        DialogVariables v;
        Publish(v, round, title, {}, 0, "Folders", message);
        message.clear();
        const Ending ending = RunRound(kFileChooserForm, v, titles);
        if (ending.cancelled)
            return answer;
        if (ending.button == "bUp") {
            round.folder = ParentOf(round.folder);
            continue;
        }
        const bool onRow = ending.row >= 1 && size_t(ending.row) <= round.entries.size();
        if (ending.button != "bOK") {
            if (onRow)
                round.folder = FileChooserPathFor(round.folder, round.entries[size_t(ending.row) - 1].name);
            continue;
        }
        // OK takes a typed folder, else the one shown.
        const std::string path = ending.name.empty() ? round.folder : FileChooserPathFor(round.folder, ending.name);
        // A typed name must be an existing folder. A shown folder that has been removed meanwhile
        // fails here too.
        if (!IsFolder(path)) {
            message = "\"" + ending.name + "\" is not a folder.";
            continue;
        }
        LastFolder() = path;
        answer.confirmed = true;
        answer.path = path;
        return answer;
    }
}

namespace {

struct NamedColor {
    const char* name;
    uint8_t red, green, blue;
};

constexpr NamedColor kNamedColors[] = {
    { "Black", 0, 0, 0 },         { "White", 255, 255, 255 }, { "Red", 255, 0, 0 },       { "Green", 0, 128, 0 },
    { "Blue", 0, 0, 255 },        { "Yellow", 255, 255, 0 },  { "Cyan", 0, 255, 255 },    { "Magenta", 255, 0, 255 },
    { "Grey", 128, 128, 128 },    { "Silver", 192, 192, 192 }, { "Maroon", 128, 0, 0 },   { "Olive", 128, 128, 0 },
    { "Navy", 0, 0, 128 },        { "Purple", 128, 0, 128 },  { "Teal", 0, 128, 128 },    { "Orange", 255, 165, 0 },
};

// The colour the swatch shows in the round that runs now (0x00BBGGRR).
uint32_t gSwatchColor = 0;

bool ColorPart(const std::string& text, uint8_t* part)
{
    // The length is checked before the conversion, so the number stays small enough for `atoi`. ""
    // and "-1" fail here, "256" fails on its value, and "007" passes as 7.
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return false;
    const int value = std::atoi(text.c_str());
    if (value > 255)
        return false;
    *part = uint8_t(value);
    return true;
}

}  // namespace

ColorDialogAnswer RunColorChooser(const ColorDialogRequest& request)
{
    // The lowest byte is red: 0x0000A5FF gives red 255, green 165 and blue 0.
    uint8_t red = uint8_t(request.color & 0xFF), green = uint8_t((request.color >> 8) & 0xFF),
            blue = uint8_t((request.color >> 16) & 0xFF);
    std::vector<std::string> names;
    for (const NamedColor& c : kNamedColors)
        names.push_back(c.name);
    // The drawing procedure captures nothing, so it gets the colour through `gSwatchColor`. It
    // must be registered before the first round and is removed after the loop, which is left by
    // `break` alone so that the removal is reached.
    SetFormAreaProc(kColorChooserForm, "vSwatch", [](DialogHandle dialog, int32_t message, intptr_t) -> int32_t {
        if (message != kDialogAreaDrawMessage)
            return 0;
        TbRect area {};
        GetDialogObjectRect(dialog, "vSwatch", &area);
        RGBColor saved {};
        TbForeColorGet(&saved);
        // Multiplying by 257 spreads a byte over the full 16 bits: 0 stays 0, 128 becomes 32896
        // and 255 becomes 65535.
        const auto wide = [](uint32_t byte) { return uint16_t(byte * 257); };
        const RGBColor shown { wide(gSwatchColor & 0xFF), wide((gSwatchColor >> 8) & 0xFF),
                               wide((gSwatchColor >> 16) & 0xFF) };
        TbForeColorSet(shown);
        TbRectPaint(area);
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbRectFrame(area);
        // The port's own colour returns after the swatch is drawn, so later drawing in the dialog
        // is not tinted.
        TbForeColorSet(saved);
        return 1;
    });
    std::string message;
    ColorDialogAnswer answer;
    for (;;) {
        // The swatch is set before the form runs, since the drawing happens during that run.
        gSwatchColor = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
        DialogVariables v;
        v["cc_names"] = JoinDialogArray(names);
        v["cc_row"] = "0";
        // Numbers as text: "0" and "1" would come back as switches, which is the same.
        v["cc_red"] = std::to_string(red);
        v["cc_green"] = std::to_string(green);
        v["cc_blue"] = std::to_string(blue);
        v["cc_message"] = message;
        FocusFormObject(v, "vRed");
        message.clear();
        const FormDialogAnswer round = RunFormWithObjectTitles(kColorChooserForm, v, {}, nullptr);
        if (!round.accepted)
            break;
        const int32_t row = std::atoi(v["cc_row"].c_str());
        // A chosen colour name replaces all three parts and shows the form again. With OK the row
        // is ignored and the typed numbers count.
        if (row >= 1 && size_t(row) <= std::size(kNamedColors) && round.button != "bOK") {
            const NamedColor& c = kNamedColors[row - 1];
            red = c.red, green = c.green, blue = c.blue;
            continue;
        }
        // The parts are read into locals first, so one bad number leaves the whole colour as it
        // was. The form then comes back with the last good values and the message.
        uint8_t r = 0, g = 0, b = 0;
        if (!ColorPart(v["cc_red"], &r) || !ColorPart(v["cc_green"], &g) || !ColorPart(v["cc_blue"], &b)) {
            message = "Red, green and blue each go from 0 to 255.";
            continue;
        }
        red = r, green = g, blue = b;
        // An ending other than OK or cancel takes the typed numbers into the swatch and goes on
        // with another round.
        if (round.button != "bOK")
            continue;
        answer.confirmed = true;
        answer.color = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
        // The custom colours are handed back as they came, since this chooser does not edit them.
        answer.customColors = request.customColors;
        break;
    }
    SetFormAreaProc(kColorChooserForm, "vSwatch", nullptr);
    return answer;
}
