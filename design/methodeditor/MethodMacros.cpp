/*
 * Reads macros from tagged text files in the settings folder and expands and pastes them into
 * method documents. LoadMacros fills one shared MacroState from the files; TheMacros triggers that
 * load on first use, and the list, the index lookup and RunMethodMacro read through it.
 * RunMethodMacro hands a copy of one macro to ExpandMacro, which replaces the placeholder tags
 * located by FindTag and then may run a METHOD statement through RunMacroCall. That call launches
 * a process, passes it a MacroCall through the global gMacroCall, and yields until the process has
 * gone before it reads the answer. Text is UTF-16 with CR line ends inside this code and Mac
 * character bytes towards files, lists and process variables.
 */
#include "design/methodeditor/MethodMacros.h"

#include "design/methodeditor/MethodClipboards.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "app/ApplicationStart.h"
#include "app/ProcessLaunch.h"
#include "app/Scheduler.h"
#include "design/debugger/RuntimeExplorer.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/VariableRefs.h"
#include "language/services/InterpreterServices.h"
#include "language/services/ListServices.h"
#include "net/xml/WindowCommands.h"
#include "framework/core/VSystem.h"
#include "framework/text/IndexedStrings.h"
#include "host/Folders.h"
#include "language/code/MethodParser.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/process/CurrentUser.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int16_t kDefaultMacrosText = 1000; // 'TEXT'
constexpr const char* kMacroFolder = "Macros";

// Positions in the string list kListMacroNames, from which Item reads the tag and attribute names.
// kItemMethod is the exception: its name is fixed in Item and the list is not asked for it.
enum : int16_t {
    kItemMainFile = 1,
    kItemMacro = 2,
    kItemName = 3,
    kItemTypeAheadKey = 4,
    kItemText = 5,
    kItemSelection = 6,
    kItemCaret = 7,
    kItemUser = 8,
    kItemSystemUser = 9,
    kItemDate = 10,
    kItemTime = 11,
    kItemInMenu = 12,
    kItemTypeAhead = 13,
    kItemMethodName = 14,
    kItemClipboard = 15,
    kItemFormat = 16,
    kItemClipboardNumber = 18,
    kItemMethod = 19,
};

// Mac bytes to UTF-16, one unit per byte. The loop variable must be unsigned: as a signed char, a
// byte from 0x80 up would be negative, pass the ASCII test and miss the table.
std::u16string Wide(const std::string& bytes)
{
    std::u16string out;
    for (unsigned char c : bytes)
        out += c < 0x80 ? char16_t(c) : kMacRomanHighToUnicode[c - 0x80];
    return out;
}

// The reverse of Wide. Each UTF-16 unit gives exactly one byte, so lengths and line positions stay
// the same across the conversion.
std::string Mac(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += char(MacCharacterOf(c));
    return out;
}

// The name of a tag or attribute. The list gives a Pascal string, so byte 0 is the length and the
// characters start at byte 1. The buffer starts zeroed, so if nothing is written to it the result
// is an empty name, which FindTag answers with -1.
std::u16string Item(int16_t item)
{
    if (item == kItemMethod)
        return u"METHOD";
    uint8_t text[256] = {};
    GetIndexedString(text, kListMacroNames, item);
    return Wide(std::string(reinterpret_cast<const char*>(text + 1), text[0]));
}

bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::u16string Trimmed(const std::u16string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && IsSpace(s[a]))
        ++a;
    while (b > a && IsSpace(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// The file's bytes with CR LF and LF made CR.
std::u16string ReadMacroFile(const fs::path& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    if (!ok)
        return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    // A short read counts as a failure, so that half a file is not parsed as if it were whole.
    // When file_size itself fails it returns the largest value of its type, so this comparison
    // rejects that case too.
    if (in.bad() || bytes.size() < fs::file_size(path, ec)) {
        ok = false;
        return {};
    }
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The LF of a CR LF pair is dropped because its CR has already been copied; a lone LF
        // becomes a CR. So "a CR LF b LF c" gives "a CR b CR c".
        if (bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r')
            continue;
        text += bytes[i] == '\n' ? '\r' : bytes[i];
    }
    return Wide(text);
}

// What the files were at the load: each one's name, date and size (a newest date alone
// misses a file written within the clock's tick of another).
struct FileMark {
    std::string path;
    fs::file_time_type date {};
    uintmax_t size = 0;
    bool operator==(const FileMark&) const = default;
};

// The one list of macros and the file marks it was loaded with. An index into `macros` is what
// RunMethodMacro takes, and it holds only until the next load.
struct MacroState {
    std::vector<ME_Macro> macros;
    bool loaded = false;
    std::vector<FileMark> marks;
};

MacroState& State()
{
    static MacroState state;
    return state;
}

// The path of the main macro file, or an empty path when there is no settings folder or no usable
// name. A name with a slash is refused because it would lead out of the folder. MacroFiles and
// MakeMainFile both take the empty path as "nothing to do".
fs::path MainFile()
{
    const std::string folder = HostSettingsFolder();
    const std::string name = Mac(Item(kItemMainFile));
    if (folder.empty() || name.empty() || name.find('/') != std::string::npos)
        return {};
    return fs::path(folder) / name;
}

// The main file and the files of the "Macros" folder (each name with ".xml").
std::vector<fs::path> MacroFiles()
{
    std::vector<fs::path> files;
    const fs::path main = MainFile();
    if (main.empty())
        return files;
    // The main file is listed even when it does not exist. LoadMacros skips it as unreadable,
    // while its mark still changes once the file appears.
    files.push_back(main);
    std::error_code ec;
    std::vector<fs::path> more;
    for (const auto& entry : fs::directory_iterator(main.parent_path() / kMacroFolder, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".xml")
            more.push_back(entry.path());
    // A directory iterator gives no fixed order. Sorting keeps the macros' order, and so their
    // indexes, the same from load to load, and lets the marks be compared entry by entry without a
    // false difference.
    std::sort(more.begin(), more.end());
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

// One mark per file, in the order of `files`. A file that cannot be examined gets the smallest
// date and size 0 instead of an error, so its appearing or vanishing shows up as a difference.
std::vector<FileMark> Marks(const std::vector<fs::path>& files)
{
    std::vector<FileMark> marks;
    for (const fs::path& f : files) {
        std::error_code ec;
        FileMark m { f.string(), fs::last_write_time(f, ec), 0 };
        m.size = fs::file_size(f, ec);
        if (ec)
            m.size = 0;
        marks.push_back(m);
    }
    return marks;
}

// A missing main file is made from the program's default macros, CR as CR LF.
void MakeMainFile(const fs::path& path)
{
    std::error_code ec;
    if (path.empty() || fs::exists(path, ec))
        return;
    Handle h = TbResourceGet("TEXT"_os, kDefaultMacrosText);
    if (!h || !*h)
        return;
    const std::string text(*h, size_t(TbHandleGetSize(h)));
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Only a CR without its LF gets one, so pairs already in the resource are not doubled: "a
        // CR b" becomes "a CR LF b", and "a CR LF b" stays as it is.
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            out += '\n';
    }
    fs::create_directories(path.parent_path(), ec);
    // The text goes to a neighbouring ".part" file first and is renamed only after the write
    // succeeded. The main file is made only when missing, so a half-written one would otherwise be
    // kept by every later start. The inner block closes the stream before the rename.
    const fs::path partial = path.string() + ".part";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(out.data(), std::streamsize(out.size()));
        if (!file)
            return;
    }
    fs::rename(partial, path, ec);
}

// Puts the same text in place of every empty tag of the item. The search resumes behind the
// inserted text, so a replacement that holds the same tag is not expanded again and the loop ends.
void ReplaceAll(std::u16string& text, int16_t item, const std::u16string& with)
{
    int32_t length = 0;
    for (int32_t at = FindTag(text, 0, item, length, kTagEmpty); at >= 0; at = FindTag(text, at, item, length, kTagEmpty)) {
        text.replace(size_t(at), size_t(length), with);
        at += int32_t(with.size());
    }
}

// Every empty tag of the item replaced by what its attributes give.
template <typename Make>
void ReplaceEach(std::u16string& text, int16_t item, Make make)
{
    int32_t length = 0;
    std::u16string attributes;
    for (int32_t at = FindTag(text, 0, item, length, kTagEmpty, &attributes); at >= 0;
         at = FindTag(text, at, item, length, kTagEmpty, &attributes)) {
        // `make` sees the trimmed attributes of this one tag, so two tags of the same item can
        // give different texts, such as two dates in different formats.
        const std::u16string with = make(attributes);
        text.replace(size_t(at), size_t(length), with);
        at += int32_t(with.size());
    }
}

// The account name of the effective user, else the USER environment variable, else empty text.
std::u16string SystemUserName()
{
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return Wide(pw->pw_name);
    if (const char* user = std::getenv("USER"))
        return Wide(user);
    return {};
}

} // namespace

// Finds the next tag of an item at or after `from` and returns its position, or -1 with tagLength
// 0. Three forms exist: a closing tag must match exactly, an empty one ends in "/>", and an open
// one ends in ">". `attributes`, when given, is cleared first and receives the trimmed text
// between name and end. Callers skip the tag by adding tagLength to the result.
int32_t FindTag(const std::u16string& text, int32_t from, int16_t item, int32_t& tagLength, int form,
                std::u16string* attributes)
{
    tagLength = 0;
    if (attributes)
        attributes->clear();
    const std::u16string name = Item(item);
    if (name.empty() || from < 0)
        return -1;
    if (form == kTagClose) {
        const std::u16string tag = u"</" + name + u">";
        const size_t at = text.find(tag, size_t(from));
        if (at == std::u16string::npos)
            return -1;
        tagLength = int32_t(tag.size());
        return int32_t(at);
    }
    const std::u16string open = u"<" + name;
    const std::u16string end = form == kTagEmpty ? u"/>" : u">";
    for (size_t at = text.find(open, size_t(from)); at != std::u16string::npos; at = text.find(open, at + 1)) {
        // For "<tag a/>" at position 5 the name ends at 9 and "/>" stands at 11, so `between` is "
        // a" and the length is 11 + 2 - 5 = 8, the whole tag.
        const size_t afterName = at + open.size();
        const size_t close = text.find(end, afterName);
        if (close == std::u16string::npos)
            return -1;
        const std::u16string between = text.substr(afterName, close - afterName);
        // A longer name (or an empty tag where an open one is looked for).
        if (!between.empty() && !IsSpace(between[0]))
            continue;
        if (form != kTagEmpty && !between.empty() && between.back() == '/')
            continue;
        tagLength = int32_t(close + end.size() - at);
        if (attributes)
            *attributes = Trimmed(between);
        return int32_t(at);
    }
    return -1;
}

// Takes the value between the quotes after the attribute's name. False means that the attribute is
// missing, with `value` left empty; a present but empty attribute gives true.
bool GetAttribute(const std::u16string& attributes, int16_t item, std::u16string& value)
{
    value.clear();
    const std::u16string name = Item(item) + u"=\"";
    for (size_t at = attributes.find(name); at != std::u16string::npos; at = attributes.find(name, at + 1)) {
        // The match must start a word, or a longer attribute name that merely ends in this one
        // would be taken.
        if (at > 0 && !IsSpace(attributes[at - 1]))
            continue;
        const size_t start = at + name.size();
        const size_t end = attributes.find(u'"', start);
        // Without a closing quote the value runs to the end of the attributes.
        value = attributes.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        return true;
    }
    return false;
}

// Reads an optional sign and leading digits and ignores what follows, so "-12x" gives -12. Without
// a digit it returns false and leaves `value` alone, which is why callers set their default before
// the call.
bool GetNumberAttribute(const std::u16string& attributes, int16_t item, int32_t& value)
{
    std::u16string text;
    if (!GetAttribute(attributes, item, text))
        return false;
    int64_t n = 0;
    bool negative = false, digits = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // The limit on n stops after at most nine significant digits, so the result fits in 32 bits:
    // "12345678901" is read as 123456789.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 100000000; ++i, digits = true)
        n = n * 10 + (text[i] - '0');
    if (!digits)
        return false;
    value = int32_t(negative ? -n : n);
    return true;
}

// The default applies only when the attribute is missing. A present one is true for exactly
// "true", "TRUE" or "1"; another spelling, such as "True", is false.
bool GetBooleanAttribute(const std::u16string& attributes, int16_t item, bool defaultValue)
{
    std::u16string text;
    if (!GetAttribute(attributes, item, text))
        return defaultValue;
    return text == u"true" || text == u"TRUE" || text == u"1";
}

// Turns one macro element into an ME_Macro and appends it. `element` is what lies between the
// macro's open and closing tags, `attributes` what the open tag carried. A macro without a
// complete text element, without a name or with an empty body is left out silently, so one
// incomplete entry does not stop the others.
void ParseMacro(const std::u16string& element, const std::u16string& attributes, std::vector<ME_Macro>& out)
{
    ME_Macro m;
    GetAttribute(attributes, kItemName, m.name);
    m.name.erase(std::remove(m.name.begin(), m.name.end(), u'\r'), m.name.end());
    if (!GetAttribute(attributes, kItemTypeAheadKey, m.typeAheadKey))
        m.typeAheadKey = m.name;
    const bool offered = GetBooleanAttribute(attributes, kItemTypeAhead, true);
    m.hidden = !GetBooleanAttribute(attributes, kItemInMenu, true);
    int32_t openLength = 0, closeLength = 0;
    const int32_t open = FindTag(element, 0, kItemText, openLength, kTagOpen);
    if (open < 0)
        return;
    const int32_t close = FindTag(element, open + openLength, kItemText, closeLength, kTagClose);
    if (close < 0)
        return;
    m.body = element.substr(size_t(open + openLength), size_t(close - open - openLength));
    // One CR at each end belongs to the file's layout, where the tags stand on lines of their own.
    // Only one is taken, so "CR CR x CR" keeps an empty first line: "CR x".
    if (!m.body.empty() && m.body.front() == u'\r')
        m.body.erase(0, 1);
    if (!m.body.empty() && m.body.back() == u'\r')
        m.body.pop_back();
    if (m.name.empty() || m.body.empty())
        return;
    int32_t length = 0;
    m.usesSelection = FindTag(m.body, 0, kItemSelection, length, kTagEmpty) >= 0;
    // A macro that works on the selection is not offered, whatever its attribute says.
    m.notOffered = m.usesSelection || !offered;
    out.push_back(std::move(m));
}

// Walks the text from one macro element to the next and gives the macros in file order. Each
// search starts behind the last closing tag, so nothing inside a macro's body is taken for a macro
// of its own.
std::vector<ME_Macro> ParseMacroText(const std::u16string& text)
{
    std::vector<ME_Macro> out;
    int32_t from = 0;
    while (true) {
        int32_t openLength = 0, closeLength = 0;
        std::u16string attributes;
        const int32_t open = FindTag(text, from, kItemMacro, openLength, kTagOpen, &attributes);
        if (open < 0)
            break;
        const int32_t close = FindTag(text, open + openLength, kItemMacro, closeLength, kTagClose);
        if (close < 0)
            break; // the rest is dropped
        ParseMacro(text.substr(size_t(open + openLength), size_t(close - open - openLength)), attributes, out);
        from = close + closeLength;
    }
    return out;
}

// The loaded list, read from the files on the first call. The reference is to the shared state, so
// a later LoadMacros or ForgetMacros invalidates references to its entries.
const std::vector<ME_Macro>& TheMacros()
{
    if (!State().loaded)
        LoadMacros(false);
    return State().macros;
}

// Reads all files anew and replaces the list. The main file is made before the files are listed
// and marked, so a freshly made one is read in the same pass and does not look changed at the next
// ReloadMacrosIfChanged.
void LoadMacros(bool refreshLists)
{
    MacroState& s = State();
    s.macros.clear();
    // Set whatever the reading gives, so that an empty or unreadable set of files is not read
    // again at every TheMacros call.
    s.loaded = true;
    MakeMainFile(MainFile());
    const std::vector<fs::path> files = MacroFiles();
    for (const fs::path& f : files) {
        bool ok = false;
        const std::u16string text = ReadMacroFile(f, ok);
        if (!ok)
            continue; // a file that cannot be read is skipped
        for (ME_Macro& m : ParseMacroText(text))
            s.macros.push_back(std::move(m));
    }
    s.marks = Marks(files);
    if (refreshLists)
        RefreshMethodEditorLists();
}

// Reloads when nothing is loaded yet or when a file was added, removed, renamed or rewritten,
// since each of these alters the marks.
void ReloadMacrosIfChanged()
{
    if (!State().loaded || Marks(MacroFiles()) != State().marks)
        LoadMacros();
}

// Drops macros, marks and the loaded flag together; the next TheMacros reads the files again.
void ForgetMacros() { State() = MacroState {}; }

bool MacrosLoaded() { return State().loaded; }

// Turns the 1-based number of a shown macro into an index in the whole list, skipping hidden ones.
// With A, hidden B and C, number 2 gives index 2 (C). Zero, a negative number or one past the last
// gives -1.
int32_t ShownMacroIndex(int32_t n)
{
    const std::vector<ME_Macro>& all = TheMacros();
    for (size_t i = 0; i < all.size(); ++i)
        if (!all[i].hidden && --n == 0)
            return int32_t(i);
    return -1;
}

// Appends the macros that are not hidden to a hierarchical list and stops at the first item that
// cannot be added.
void FillMacroList(void* list)
{
    if (!list)
        return;
    const std::vector<ME_Macro>& all = TheMacros();
    int16_t counter = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].hidden)
            continue;
        const std::string name = Mac(all[i].name);
        // A Pascal string holds at most 255 bytes, so a longer name is cut.
        uint8_t text[256] = { uint8_t(std::min<size_t>(name.size(), 255)) };
        std::memcpy(text + 1, name.data(), text[0]);
        HierItemFields fields;
        // `number` counts the shown macros, while `ref` is the index in the whole list plus one.
        // With A, hidden B and C, the entry for C gets number 2 and ref 3; taking one for the
        // other would pick the wrong macro as soon as one is hidden.
        fields.number = ++counter;
        fields.ref = int32_t(i) + 1;
        fields.data = kRunMacroCommand;
        if (!gHierListServices.AppendItem(list, nullptr, text, fields))
            return;
    }
}

// Gives the text a macro inserts, with its placeholders replaced. The caret's tag is left in for
// RunMethodMacro to place. An empty result means there is nothing to insert, or, with replaceAll
// set, that the whole method becomes empty. With `noCall` a METHOD element stays in the text
// unexecuted.
std::u16string ExpandMacro(const ME_Macro& macro, const std::u16string& selection, const std::u16string& methodName,
                           bool noCall, bool& replaceAll, const std::u16string& methodText, bool* callFailed)
{
    replaceAll = false;
    if (callFailed)
        *callFailed = false;
    std::u16string text = macro.body;
    ReplaceAll(text, kItemSelection, selection);
    // The time is taken once, so all date and time tags of one expansion agree.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    ReplaceEach(text, kItemDate, [&](const std::u16string& a) {
        int32_t format = 0;
        GetNumberAttribute(a, kItemFormat, format);
        char buffer[32];
        // 1: the long form; others the short numeric one.
        std::strftime(buffer, sizeof buffer, format == 1 ? "%A, %B %d, %Y" : "%d/%m/%Y", &local);
        return Wide(buffer);
    });
    ReplaceEach(text, kItemTime, [&](const std::u16string& a) {
        int32_t format = 0;
        GetNumberAttribute(a, kItemFormat, format);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, format == 2 ? "%H:%M" : "%H:%M:%S", &local);
        return Wide(buffer);
    });
    ReplaceEach(text, kItemUser, [](const std::u16string&) {
        uint8_t name[256] = {};
        CurrentUserName(name);
        return Wide(std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    });
    ReplaceAll(text, kItemSystemUser, SystemUserName());
    ReplaceAll(text, kItemMethodName, methodName);
    ReplaceEach(text, kItemClipboard, [](const std::u16string& a) {
        int32_t n = 0;
        GetNumberAttribute(a, kItemClipboardNumber, n);
        // 0 the system clipboard's text, 1 .. 10 the numbered clipboards.
        return n >= 1 && n <= 10 ? MethodNumberedEntry(n - 1) : MethodHistoryEntry(0);
    });
    // The statement runs last, after the other replacements, so it may itself contain the
    // selection, a date or the method's name. Only the first METHOD element is run.
    if (!noCall) {
        int32_t openLength = 0, closeLength = 0;
        const int32_t open = FindTag(text, 0, kItemMethod, openLength, kTagOpen);
        const int32_t close = open >= 0 ? FindTag(text, open + openLength, kItemMethod, closeLength, kTagClose) : -1;
        if (close >= 0) {
            const std::u16string statement = text.substr(size_t(open + openLength), size_t(close - open - openLength));
            std::u16string answer;
            const int32_t action = RunMacroCall(answer, statement, selection, methodText);
            if (action == kMacroCallFailed && callFailed)
                *callFailed = true;
            if (action <= kMacroInsertNothing)
                return {};
            // Actions 1 and 2 insert at the selection, 3 and 4 replace the whole method. In each
            // case the answer takes the place of the METHOD element, and the macro's text around
            // it stays.
            replaceAll = action == 3 || action == 4;
            text.replace(size_t(open), size_t(close + closeLength - open), answer);
        }
    }
    return text;
}

// Expands macro `index` of the whole list and pastes it over the selection. Returns true only when
// the document was given new text or emptied.
bool RunMethodMacro(ME_Document& document, int32_t index)
{
    const std::vector<ME_Macro>& all = TheMacros();
    if (index < 0 || index >= int32_t(all.size()))
        return false;
    if (!document.IsEditable()) {
        VSystem::Beep();
        return false;
    }
    bool replaceAll = false, failed = false;
    const std::u16string selection = WithoutMarkers(document.SelectionWideText());
    // The macro may change the list while its statement runs: a copy is expanded.
    const ME_Macro macro = all[size_t(index)];
    std::u16string text =
        ExpandMacro(macro, selection, document.Name(), false, replaceAll, WithoutMarkers(document.Text()), &failed);
    if (failed) {
        uint8_t message[256] = {};
        GetIndexedString(message, kListMethodEditorPrompts, 2);
        AlertDialog(message);
        return false;
    }
    // With everything selected, the paste or deletion below replaces the whole method, and the
    // caret is then counted from position 0.
    if (replaceAll)
        document.SetSelection(0, int32_t(document.Text().size()));
    if (text.empty()) {
        // An empty answer for the whole method empties it.
        if (!replaceAll || !document.IsEditable())
            return false;
        document.EndTypingRun();
        document.DeleteSelection();
        return true;
    }
    // The caret's placeholder is taken out; the caret goes where it was.
    int32_t caretLength = 0;
    const int32_t caret = FindTag(text, 0, kItemCaret, caretLength, kTagEmpty);
    std::u16string after;
    if (caret >= 0) {
        // The erase cuts the tag and all that follows it, leaving in `text` just what precedes the
        // caret; `after` keeps the rest, and the paste joins the two again.
        after = text.substr(size_t(caret + caretLength));
        text.erase(size_t(caret));
    }
    // Where the caret goes: the line (counted in lines, which the rendering keeps) and
    // the characters before it on that line.
    const int32_t start = std::min(document.Selection().start, document.Selection().end);
    const int32_t firstLine = document.LineOfOffset(start);
    int32_t firstLs = 0, firstLe = 0;
    document.LineRange(firstLine, &firstLs, &firstLe);
    int32_t startColumn = 0;
    for (int32_t p = firstLs; p < start && document.NextPosition(p);)
        ++startColumn;
    const std::u16string before = WithoutMarkers(text);
    const int32_t lines = int32_t(std::count(before.begin(), before.end(), u'\r'));
    const size_t lastCR = before.rfind(u'\r');
    // The characters after the last CR. For "ab CR cde" that is 6 - 2 - 1 = 3, on the line one
    // below the first.
    int32_t column = int32_t(lastCR == std::u16string::npos ? before.size() : before.size() - lastCR - 1);
    // Without a CR the caret stays on the line where the paste began, so the characters already
    // before the selection count as well: 4 there and "abc" pasted give column 7.
    if (lines == 0)
        column += startColumn;
    document.EndTypingRun();
    document.PasteText(text + after);
    if (caret >= 0 && firstLine + lines < document.LineCount()) {
        int32_t ls = 0, le = 0;
        document.LineRange(firstLine + lines, &ls, &le);
        int32_t at = ls;
        // Steps by NextPosition, as the count of startColumn did, and stops at the line's end if
        // the pasted line turned out shorter than counted.
        for (int32_t k = 0; k < column && at < le && document.NextPosition(at); ++k) {
        }
        document.SetSelection(at, at);
    }
    document.EndTypingRun();
    return true;
}

// ---- A macro's statement, run in a process of its own

namespace {

constexpr int16_t kMacroCallStackKind = 3;
constexpr int32_t kMacroCallProcessType = 3;
constexpr size_t kLongestTextVariable = 31999;

// What the launching editor hands the process and what it answers.
struct MacroCall {
    std::u16string statement, selection, method;
    int32_t action = kMacroInsertNothing;
    std::u16string answer;
    bool ran = false;
};
// Set by RunMacroCall just before the launch and taken by the new process at its start. It points
// to a local of RunMacroCall, which stays valid because that function does not return while the
// process exists.
MacroCall* gMacroCall = nullptr;

void SetVariable(const char* name, LanguageValueRecord value) { SetProcessVariable(PString(name), value); }

// A BLOB value with its own copy of the bytes. When the memory cannot be had, the value is
// returned as a BLOB without size or data set.
LanguageValueRecord Blob(const std::string& bytes)
{
    LanguageValueRecord r = MakeUndefined();
    r.type = kLvBlob;
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h == nullptr && !bytes.empty())
        return r;
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    r.Set<int32_t>(kLvDataSize, int32_t(bytes.size()));
    r.SetHandle(kLvDataHandle, h);
    return r;
}

// The selection or the method: its length, its text (undefined past 31999 bytes) and
// the same bytes as a BLOB.
void HandOver(const std::string& bytes, const char* length, const char* text, const char* blob)
{
    // For 40000 bytes the length variable holds 40000, the text variable is undefined and the BLOB
    // has everything, so a statement can see from the length which of the two to read.
    SetVariable(length, MakeLong(int32_t(bytes.size())));
    SetVariable(text, bytes.size() > kLongestTextVariable ? MakeUndefined()
                                                           : MakeText(bytes.data(), int32_t(bytes.size())));
    SetVariable(blob, Blob(bytes));
}

// A text, string or BLOB variable's bytes; false for any other value.
bool AnswerBytes(const char* name, std::string& out)
{
    LanguageValueRecord v = MakeUndefined();
    if (!GetProcessVariable(PString(name), v))
        return false;
    switch (v.type) {
    case kLvText:
        if (v.TextHandle() && *v.TextHandle())
            out.assign(*v.TextHandle(), size_t(std::max<int16_t>(0, v.TextCount())));
        return true;
    case kLvAlpha: out.assign(reinterpret_cast<const char*>(v.Alpha() + 1), v.Alpha()[0]); return true;
    case kLvFixedString:
        out.assign(reinterpret_cast<const char*>(v.FixedText() + 1), v.FixedText()[0]);
        return true;
    case kLvBlob:
        if (v.DataHandle() && *v.DataHandle())
            out.assign(*v.DataHandle(), size_t(std::max<int32_t>(0, v.DataSize())));
        return true;
    default: return false;
    }
}

// Among other processes (the main one and at least one more), what the call shows goes
// to a window of its own: the process's stored size, at least
// 350 x 200, inside the screen.
void OpenMacroCallWindow()
{
    if (CountUserProcesses() <= 1)
        return;
    const taskuser* me = CurrentTaskUser();
    // A stored size of 0xFFFF stands for none and counts as 0 here, so the minimum width applies.
    const int16_t width = int16_t(std::max<int32_t>(kMacroCallWindowWidth,
                                                    me && me->storedWindowWidth != 0xFFFF ? me->storedWindowWidth : 0));
    const int16_t height = int16_t(std::max<int32_t>(kMacroCallWindowHeight,
                                                     me && me->storedWindowHeight != 0xFFFF ? me->storedWindowHeight : 0));
    const TbRect screen = TbDesktopRect();
    const int16_t w = int16_t(std::min<int32_t>(width, screen.right - screen.left));
    const int16_t h = int16_t(std::min<int32_t>(height, screen.bottom - screen.top - 40));
    const int16_t left = int16_t(std::max<int32_t>(screen.left, screen.left + (screen.right - screen.left - w) / 2));
    // The window is centred but kept 40 below the screen's top. On a screen 800 high a window cut
    // to 760 would be centred at 20; it goes to 40 and so ends exactly at 800.
    const int16_t top = int16_t(std::max<int32_t>(screen.top + 40, screen.top + (screen.bottom - screen.top - h) / 2));
    const TbRect rect { top, left, int16_t(top + h), int16_t(left + w) };
    const PStringBuffer title = PString(kMacroCallProcess);
    OpenWindowForProcess(rect, ProcessWindowTypeOf(1), title, nullptr);
}

// The body of the launched process: hands over the variables, tokenises and executes the
// statement, then reads the answer variables into the MacroCall. An early return after `ran` is
// set leaves the action at kMacroInsertNothing.
void RunMacroCallProcess()
{
    MacroCall* call = gMacroCall;
    gMacroCall = nullptr;
    if (call == nullptr)
        return;
    call->ran = true;
    OpenMacroCallWindow();
    const std::string statement = Mac(call->statement);
    Handle line = NewTokenLine();
    if (line == nullptr)
        return;
    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(statement.data()), int32_t(statement.size()), false);
    // The answer variables start undefined and _action starts at 0, so a statement that sets none
    // of them gives action 0 and no answer.
    SetVariable("_textReplace", MakeUndefined());
    SetVariable("_blobReplace", MakeUndefined());
    HandOver(Mac(call->selection), "_selLen", "_textSel", "_blobSel");
    HandOver(Mac(call->method), "_methodLen", "_textMethod", "_blobMethod");
    SetVariable("_action", MakeLong(0));
    LanguageValueRecord unused = MakeUndefined();
    ExecuteTokens(nullptr, 0, line, kStatementMode, unused, gInterpreterServices.DefaultTable(), 0, 0, 0, nullptr,
                  nullptr);
    ClearValue(unused);
    TbHandleDispose(line);
    LanguageValueRecord action = MakeUndefined();
    int32_t code = 0;
    if (GetProcessVariable(PString("_action"), action)) {
        if (action.type == kLvReal)
            code = int32_t(std::clamp(action.Real(), -2147483648.0, 2147483647.0));
        else if (action.type == kLvLong)
            code = action.Long();
        else if (action.type == kLvInteger)
            code = action.Integer();
    }
    call->action = code;
    std::string answer;
    // Odd codes answer through the text variable, even ones through the BLOB. When that variable
    // holds another type the answer stays empty but the code still counts, so code 3 then empties
    // the METHOD element's place.
    if ((code == 1 || code == 3) && AnswerBytes("_textReplace", answer))
        call->answer = Wide(answer);
    else if ((code == 2 || code == 4) && AnswerBytes("_blobReplace", answer))
        call->answer = Wide(answer);
    // The answer is method text: its line ends are CRs.
    std::replace(call->answer.begin(), call->answer.end(), u'\n', u'\r');
}

} // namespace

// Runs a statement in a new process and waits for it. Returns its action code with the text in
// `result`, or kMacroCallFailed with `result` empty when the process could not be launched or
// ended before its body took the call.
int32_t RunMacroCall(std::u16string& result, const std::u16string& statement, const std::u16string& selection,
                     const std::u16string& methodText)
{
    result.clear();
    MacroCall call;
    call.statement = statement;
    call.selection = selection;
    call.method = methodText;
    gMacroCall = &call;
    const PStringBuffer name = PString(kMacroCallProcess);
    const int16_t process =
        LaunchProcess(RunMacroCallProcess, 1, GetProcessStackSize(kMacroCallStackKind), name, false,
                      kMacroCallProcessType);
    if (process == 0) {
        // `call` is about to go out of scope, so the global must not keep pointing to it.
        gMacroCall = nullptr;
        return kMacroCallFailed;
    }
    SetProcessType(process, kMacroCallProcessType);
    // The editor's process waits for the statement's end.
    while (FindProcessByName(name) != 0)
        YieldProcess();
    gMacroCall = nullptr;
    if (!call.ran)
        return kMacroCallFailed;
    result = call.answer;
    return call.action;
}
