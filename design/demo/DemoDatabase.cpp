/*
 * Builds a small ready-to-use database from four text files in the program's share folder.
 * CreateDemoDatabase reads and checks all the texts first, so bad input is refused before anything
 * is written. WriteStructure then fills the structure's resource file while no database is open on
 * it, the database services open the result, and SaveRecords enters the records through the record
 * engine, which needs that open database. A failure once writing has begun removes the files
 * again. The entry in `gDatabaseServices` is how the rest of the program reaches this code.
 */
#include "design/demo/DemoDatabase.h"

#include "app/StartupDatabase.h"
#include "app/ToolboxStart.h"
#include "app/services/DatabaseServices.h"
#include "design/formeditor/FormText.h"
#include "design/formwizard/WizardForms.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "engine/database/DatabasePreferences.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/runtime/FormRef.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Forms and methods are stored under these types with their own numbers as resource ids; the form
// list is fetched as the first resource of its type.
constexpr OSType kFormType = MakeOSType('F', 'O', '7', 'Q');
constexpr OSType kFormListType = MakeOSType('T', 'F', '7', 'Q');
constexpr OSType kMethodType = MakeOSType('C', 'C', '7', 'Q');

// An object method of the demo's forms: the number its object names, its lines as typed.
struct DemoMethod {
    int16_t number = 0;
    std::vector<std::string> lines;
};

// `length` is the most a value may take: ReadRecords accepts a value of exactly this length and
// refuses a longer one, and the same number is given to the structure's field.
struct DemoField {
    const char* name;
    int16_t length;
};
// In the order of the forms' field numbers.
constexpr DemoField kFields[] = { { "Name", 40 }, { "City", 30 }, { "Phone", 24 } };
// Also the number of values each line of the records file must have. The Boolean field follows
// directly as `kFieldCount` + 1, so another entry in `kFields` moves it and the field numbers the
// forms use.
constexpr int kFieldCount = int(sizeof kFields / sizeof kFields[0]);
// Field 4, which the records file leaves out.
constexpr const char* kFavouriteField = "Favourite";

// The output form's list lines: its header band ends at 20, a record's line at 40.
constexpr int16_t kHeaderLine = 20;
// Serves as the detail, end and break line alike in WriteFormList.
constexpr int16_t kDetailLine = 40;

// A length byte followed by the text, cut at 255 characters: "City" gives five bytes, the first
// being 4, and an empty text gives a single zero byte.
std::vector<uint8_t> PascalOf(const std::string& text)
{
    std::vector<uint8_t> p(1 + std::min<size_t>(text.size(), 255));
    p[0] = uint8_t(p.size() - 1);
    std::memcpy(p.data() + 1, text.data(), p[0]);
    return p;
}

bool ReadShareFile(const std::string& name, std::string* text, std::string* error)
{
    const std::string path = ProgramShareFolder() + "/demo/" + name;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    if (in)
        s << in.rdbuf();
    // An empty file passes: inserting no characters sets the fail bit on `s`, not on `in`, and the
    // result is an empty text.
    if (!in || in.bad()) {
        *error = "the demo's file " + path + " cannot be read";
        return false;
    }
    *text = s.str();
    return true;
}

// Lines of tab-separated values, comments ("#") and empty lines left out.
bool ReadRecords(const std::string& text, std::vector<std::vector<std::string>>* records, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    // Skipped lines are counted too, so that a message gives the line's real place in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        // The file is read in binary, so a line ending of CR LF leaves its CR here; kept, it would
        // become part of the last value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> values;
        // Empty values count, including one after a final tab: "Ann", tab, "Paris", tab gives
        // three values, the last empty, and is accepted. Without the final tab there are two, and
        // the line is refused.
        for (size_t from = 0;;) {
            const size_t tab = line.find('\t', from);
            values.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        if (int(values.size()) != kFieldCount) {
            *error = "line " + std::to_string(number) + " of the demo's records has " + std::to_string(values.size()) +
                     " values instead of " + std::to_string(kFieldCount);
            return false;
        }
        for (int f = 0; f < kFieldCount; ++f)
            if (int(values[size_t(f)].size()) > kFields[f].length) {
                *error = "line " + std::to_string(number) + " of the demo's records is longer than its field " +
                         kFields[f].name + " holds";
                return false;
            }
        records->push_back(std::move(values));
    }
    return true;
}

// "method N" (1 to 32767) starts a method, the lines after it are its lines (UTF-8, as
// Mac Roman the editor stores: "◊" names an interprocess variable); comments ("#") and
// empty lines left out. A line before the first method, a number used twice or out of
// range is refused with its line number.
bool ReadMethods(const std::string& text, std::vector<DemoMethod>* methods, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = "line " + std::to_string(number) + " of the demo's methods";
        // Any line starting with these seven characters is a header, so a method's own code cannot
        // begin that way in the first column.
        if (line.compare(0, 7, "method ") == 0) {
            char* end = nullptr;
            const long id = std::strtol(line.c_str() + 7, &end, 10);
            // Nothing may follow the digits, not even a space. The first test catches a header
            // with no number, where strtol does not move `end`; a number too large for a long
            // comes back as the limit and fails the range test.
            if (end == line.c_str() + 7 || *end != 0 || id < 1 || id > 32767) {
                *error = where + " does not give a method number from 1 to 32767";
                return false;
            }
            for (const DemoMethod& m : *methods)
                if (m.number == id) {
                    *error = where + " gives method " + std::to_string(id) + " a second time";
                    return false;
                }
            // The narrowing keeps the value, as the range was checked above.
            methods->push_back(DemoMethod { int16_t(id), {} });
        } else if (methods->empty()) {
            *error = where + " is outside a method";
            return false;
        } else {
            methods->back().lines.push_back(MacRomanFromUtf8(line));
        }
    }
    return true;
}

// The table's fields by name for the tokeniser: the structure is not open while it is
// written, so a method names a field without its table, and the field reads as one of
// the table its form runs for.
Handle DemoFieldArray()
{
    std::vector<FieldDesc> fields;
    for (const DemoField& f : kFields)
        fields.push_back(FieldDesc { kFieldAlpha, f.length });
    fields.push_back(FieldDesc { kFieldBooleanValue, 0 });
    // When no array can be made the loop is skipped and null is returned, which WriteStructure
    // takes as a failure.
    Handle array = NewFieldArray(1, fields);
    for (int16_t f = 1; array && f <= FieldArrayCount(array); ++f) {
        const std::vector<uint8_t> name = PascalOf(f <= kFieldCount ? kFields[f - 1].name : kFavouriteField);
        // At most the length byte and 31 characters are copied; "Favourite", the longest name
        // here, takes 10 bytes.
        std::memcpy(FieldDescriptorAt(array, f) + kFdName, name.data(), std::min<size_t>(name.size(), 32));
    }
    return array;
}

// The method's lines tokenised against the program's words and the table's fields, as
// its stored resource.
Handle TokenisedMethod(const DemoMethod& method, Handle fields)
{
    MethodCodeBuilder code;
    for (const std::string& text : method.lines) {
        // Each source line is tokenised into a handle of its own. One line that cannot be
        // tokenised gives up the whole method, and with it the structure.
        Handle line = NewTokenLine();
        if (!line)
            return nullptr;
        if (!TokeniseBytes(fields, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true)) {
            TbHandleDispose(line);
            return nullptr;
        }
        if (!code.AddLine(line))
            return nullptr;
    }
    // The collected code is only a stage: the stored form is made from it, then it is disposed,
    // and the caller receives the stored handle alone.
    MethodCode taken = code.Take(true);
    Handle stored = StoredMethodCode(taken, false);
    DisposeMethodCode(&taken);
    return stored;
}

// A choice list of the demo's structure: its number, name and items.
struct DemoItem {
    std::string text;
    std::vector<std::string> sublist;
};
struct DemoList {
    int16_t number = 0;
    std::string name;
    std::vector<DemoItem> items;
};

// "list N "Name"" (N 1 to 32767, the name 1 to 31 characters) starts a list, the lines
// after it are its items, a line that begins with a tab an item of the sublist of the
// item before; comments and empty lines left out. A line outside a list, a sublist item
// before any item, a bad header or a number used twice is refused with its line number.
bool ReadLists(const std::string& text, std::vector<DemoList>* lists, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = "line " + std::to_string(number) + " of the demo's lists";
        // A line with this start is read as a header even if the rest is malformed, so an item
        // cannot begin with "list "; a sublist item can, because its tab comes first.
        if (line.compare(0, 5, "list ") != 0) {
            if (lists->empty()) {
                *error = where + " is outside a list";
                return false;
            }
            // One tab is removed; a further one stays in the text, as sublists go no deeper than
            // one level.
            const bool sub = line[0] == '\t';
            const std::string text = sub ? line.substr(1) : line;
            if (text.size() > 255) {
                *error = where + " is longer than an item holds";
                return false;
            }
            std::vector<DemoItem>& items = lists->back().items;
            if (sub && items.empty()) {
                *error = where + " is a sublist item before any item";
                return false;
            }
            if (sub)
                items.back().sublist.push_back(text);
            else
                items.push_back(DemoItem { text, {} });
            continue;
        }
        char* end = nullptr;
        const long id = std::strtol(line.c_str() + 5, &end, 10);
        const std::string rest = end != nullptr ? std::string(end) : std::string();
        // The outermost quotes delimit the name, so it may contain quotes itself. For `list 3
        // "Cities"` the rest is ` "Cities"`, with `open` 1 and `close` 8, and the name is the six
        // characters between.
        const size_t open = rest.find('"'), close = rest.rfind('"');
        const std::string name =
            open != std::string::npos && close > open ? rest.substr(open + 1, close - open - 1) : std::string();
        // The last two tests allow only spaces between the number and the opening quote, and
        // nothing after the closing one. A missing or single quote leaves the name empty and is
        // refused by that.
        if (end == line.c_str() + 5 || id < 1 || id > 32767 || name.empty() || name.size() > 31 ||
            rest.find_first_not_of(' ') != open || close + 1 != rest.size()) {
            *error = where + " does not give a list number from 1 to 32767 and a name in quotes";
            return false;
        }
        for (const DemoList& l : *lists)
            if (l.number == id) {
                *error = where + " gives list " + std::to_string(id) + " a second time";
                return false;
            }
        lists->push_back(DemoList { int16_t(id), name, {} });
    }
    return true;
}

// The table's form list: the input form, then the output form with its list lines.
bool WriteFormList(const std::vector<CompiledForm>& forms)
{
    // The list is not created here: it must already be in the current resource file, so this runs
    // after the table is made.
    Handle list = PseudoGet1IndResource(kFormListType, 1);
    if (!list)
        return false;
    // Shrunk to its head and then zeroed, the list counts no forms before the entries are
    // appended. The size is read back to find out whether the change took effect.
    TbHandleSetSize(list, kFormListHead);
    if (TbHandleGetSize(list) != kFormListHead)
        return false;
    std::memset(*list, 0, size_t(kFormListHead));
    for (size_t i = 0; i < forms.size(); ++i) {
        uint8_t entry[kFormListEntrySize] = {};
        // Cut to 31 characters, the name takes at most 32 bytes of the entry with its length byte.
        const std::vector<uint8_t> name = PascalOf(forms[i].name.substr(0, 31));
        std::memcpy(entry, name.data(), name.size());
        // The position in the form text decides: the second form is the output form, whatever its
        // name. The input form's lines stay zero.
        if (i == 1) {
            const int16_t lines[4] = { kDetailLine, kHeaderLine, kDetailLine, kDetailLine }; // end, header, detail, break
            std::memcpy(entry + kFormEntryListBlockOffset, lines, sizeof lines);
        }
        if (AppendFormListEntry(list, entry, forms[i].id) == 0)
            return false;
    }
    return PseudoChangedResource(list) == noErr;
}

// The structure's files, closed again: the table, its fields and its forms.
bool WriteStructure(const std::string& structurePath, const std::vector<CompiledForm>& forms,
                    const std::vector<DemoMethod>& methods, const std::vector<DemoList>& lists)
{
    {
        // Creates the structure file empty, or empties one already there. The resources go to a
        // separate path, and the block closes this stream before they are written.
        std::ofstream empty(structurePath, std::ios::binary);
        if (!empty)
            return false;
    }
    // Kept so that the resource file current before the call can be made current again at the end.
    const int16_t previous = PseudoCurResFile();
    const int16_t ref = PseudoCreateResFileByPath(StructureResourcePath(structurePath).c_str(), MakeOSType('B', 'A', 'S', '5'),
                                                  MakeOSType('7', 'Q', '0', '6'));
    if (ref <= 0)
        return false;
    PseudoUseResFile(ref);
    // From here on each step runs only while `ok` holds. There is no early return, so the file is
    // closed and the previous one restored after a failure too.
    bool ok = CreateStructureResources(ref);
    int16_t table = 0;
    const std::vector<uint8_t> tableName = PascalOf("Contacts");
    // The number handed out is checked because the fields and records below are made for table 1
    // without asking again.
    ok = ok && CreateTable(ref, tableName.data(), false, true, 10, 10, &table) == 0 && table == 1;
    for (int f = 0; ok && f < kFieldCount; ++f) {
        const std::vector<uint8_t> name = PascalOf(kFields[f].name);
        int16_t field = 0;
        // The field must get the number the forms and SaveRecords use for it; any other number
        // ends the work.
        ok = CreateField(ref, 1, 0, name.data(), kFieldAlpha, kFields[f].length, 0, &field) == 0 && field == f + 1;
    }
    // A Boolean after the texts, false in every record until its check box is clicked.
    if (ok) {
        const std::vector<uint8_t> name = PascalOf(kFavouriteField);
        int16_t field = 0;
        ok = CreateField(ref, 1, 0, name.data(), kFieldBooleanValue, 0, 0, &field) == 0 && field == kFieldCount + 1;
    }
    for (size_t i = 0; ok && i < forms.size(); ++i) {
        Handle h = TbHandleNew(int32_t(forms[i].bytes.size()));
        ok = h != nullptr;
        if (ok) {
            std::memcpy(*h, forms[i].bytes.data(), forms[i].bytes.size());
            ok = PseudoAddResource(h, kFormType, forms[i].id) == noErr;
        }
    }
    // One array serves all the methods, and it is disposed after the loop whether or not they
    // succeeded.
    Handle fields = ok ? DemoFieldArray() : nullptr;
    ok = ok && fields != nullptr;
    for (size_t i = 0; ok && i < methods.size(); ++i) {
        Handle h = TokenisedMethod(methods[i], fields);
        ok = h != nullptr && PseudoAddResource(h, kMethodType, methods[i].number) == noErr;
        // A handle that did not become a resource still belongs to this code; one that was added
        // is left to the resource file.
        if (h && !ok)
            TbHandleDispose(h);
    }
    if (fields)
        DisposeFieldArray(fields);
    // Each list under its own number, which the forms name.
    for (size_t i = 0; ok && i < lists.size(); ++i) {
        ChoiceList list;
        // References run through items and sublists in one sequence, unique within the list: an
        // item with two sublist items takes 1, they take 2 and 3, and the next item takes 4.
        int32_t ref = 0;
        for (const DemoItem& demo : lists[i].items) {
            ChoiceItem item;
            item.text = demo.text;
            item.ref = ++ref;
            item.hasChildren = !demo.sublist.empty();
            for (const std::string& text : demo.sublist) {
                ChoiceItem child;
                child.text = text;
                child.ref = ++ref;
                item.children.push_back(child);
            }
            list.items.push_back(item);
        }
        // Passed by address, so the call may change it; the comparison afterwards makes sure the
        // list kept the number the forms refer to.
        int16_t number = lists[i].number;
        const std::vector<uint8_t> name = PascalOf(lists[i].name);
        OSErr e = noErr;
        ok = AddChoiceListRecord(list, name.data(), &number, kChoiceListType, &e) > 0 && e == noErr &&
             number == lists[i].number;
    }
    ok = ok && WriteFormList(forms);
    PseudoCloseResFile(ref, ok);
    PseudoUseResFile(previous);
    return ok;
}

// Needs the structure open. Each round makes a new record, fills fields 1 to 3, then saves and
// unloads it; the Boolean is not assigned.
bool SaveRecords(const std::vector<std::vector<std::string>>& records)
{
    for (const std::vector<std::string>& values : records) {
        if (!GotoRecord(kRecordNew, 1))
            return false;
        for (int f = 0; f < kFieldCount; ++f) {
            const std::vector<uint8_t> text = PascalOf(values[size_t(f)]);
            if (AssignFieldOperand(FieldOperand { 1, int16_t(f + 1) }, MakeAlpha(text.data())) != 0)
                return false;
        }
        SaveRecord(1, nullptr, false);
        UnloadRecord(1);
        // Failures in saving are looked for in the process's pending error, after each record, so
        // the first one stops the run.
        if (CurrentEngineProcess().pendingError != 0)
            return false;
    }
    return true;
}

// Removes the structure, its resource file and the data file, named by extension: "Base.7QB" leads
// to "Base.7QD". Files that do not exist yet are no error, so it can be called at any stage.
void RemoveDemoFiles(const std::string& structurePath)
{
    std::error_code ignored;
    fs::path data = structurePath;
    data.replace_extension(".7QD");
    for (const std::string& path : { structurePath, StructureResourcePath(structurePath), data.string() })
        fs::remove(path, ignored);
}

} // namespace

std::string CreateDemoDatabase(const std::string& structurePath)
{
    std::string formText, recordText, methodText, listText, error;
    // The texts are read in turn, and the first that fails leaves its message in `error`.
    if (!ReadShareFile("Contacts.forms.txt", &formText, &error) || !ReadShareFile("Contacts.txt", &recordText, &error) ||
        !ReadShareFile("Contacts.methods.txt", &methodText, &error) ||
        !ReadShareFile("Contacts.lists.txt", &listText, &error))
        return error;
    std::vector<DemoMethod> methods;
    if (!ReadMethods(methodText, &methods, &error))
        return error;
    std::vector<DemoList> lists;
    if (!ReadLists(listText, &lists, &error))
        return error;
    std::vector<CompiledForm> forms;
    if (!CompileFormText(formText, "demo/Contacts.forms.txt", &forms, &error))
        return error;
    // WriteFormList relies on exactly this pair, in this order.
    if (forms.size() != 2)
        return "the demo's form file must hold the input form and the output form";
    std::vector<std::vector<std::string>> records;
    if (!ReadRecords(recordText, &records, &error))
        return error;
    if (!WriteStructure(structurePath, forms, methods, lists)) {
        RemoveDemoFiles(structurePath);
        return "its structure could not be written";
    }
    if (!gDatabaseServices.OpenStructure(structurePath) || !gDatabaseServices.DatabaseIsOpen()) {
        RemoveDemoFiles(structurePath);
        return "the demo's structure was made but does not open";
    }
    if (!SaveRecords(records)) {
        // The database is closed before its files are removed, since the open engine still works
        // on them.
        gDatabaseServices.CloseStructure();
        RemoveDemoFiles(structurePath);
        return "its records could not be saved";
    }
    // On success the database stays open for the caller.
    return {};
}

void StartDemoDatabase() { gDatabaseServices.CreateDemoDatabase = CreateDemoDatabase; }

// Puts back the entry a freshly made DatabaseServices has, not whatever was set before the start.
void StopDemoDatabase() { gDatabaseServices.CreateDemoDatabase = DatabaseServices {}.CreateDemoDatabase; }
