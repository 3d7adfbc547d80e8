/*
 * Runs imports and exports of records for the language commands and the File menu, with or without
 * a dialog. Each run builds its own IE_Settings, fills it from a stored project, a form or the
 * table's fields, hands it to an engine, and reports through the OK and DOCUMENT variables. OK is
 * cleared before any file is touched and is set again just from the engine's result. Projects are
 * handles holding serialized settings; those of the export menu items are kept per process until
 * uninstall. The installer publishes the entry points as function pointers, so callers reach them
 * through the service tables.
 */
#include "data/io/DirectImportExport.h"

#include "data/io/IE.h"
#include "data/io/IE_Dialogs.h"
#include "data/io/ODBC_IE.h"
#include "app/ApplicationWindowLoop.h"
#include "app/ProcessTable.h"
#include "app/services/MenuBarServices.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Formats.h"
#include "data/io/IE_Settings.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormContext.h"
#include "forms/windows/CharacterMaps.h"
#include "framework/files/VFile.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VPath.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/VariableRefs.h"
#include "language/services/InterpreterServices.h"
#include "net/services/ImportExportServices.h"
#include "net/xml/XmlText.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

constexpr int16_t kImportMenu = 173; // File > Import
constexpr int16_t kExportMenu = 174; // File > Export
constexpr int32_t kFieldFormatOffset = 94; // a field object's format text (Pascal)

// A path's text as the program's variables hold it (Mac Roman, at most 255).
void SetDocument(const std::u16string& path)
{
    VText text;
    text.FromUniChars(path.data(), 0, int32_t(path.size()));
    // One length byte and at most 255 characters fill these 256 bytes exactly, so the limit passed
    // below is tied to this size.
    uint8_t p[256] = {};
    text.ToPString(p, 255, kCharSetMac);
    SetDocumentVariable(p);
}

bool CurrentOK() { return CurrentLanguageProcess().okCode != 0; }

// DOCUMENT takes the file's path when the run succeeded; OK is set again after it.
void SetDocumentVariableIfOK(const IE_Settings& settings)
{
    // OK is read first and put back at the end, so that assigning DOCUMENT can't alter the result
    // the caller reports. After a failed or cancelled run DOCUMENT keeps its earlier value.
    const bool ok = CurrentOK();
    if (ok && !settings.filePath.empty())
        SetDocument(settings.filePath);
    SetOK(ok);
}

std::u16string Utf16Of(const std::string& utf8) { return XmlFromUtf8(utf8); }

// The form of the table that a reference names, read as the runtime reads it; null
// when there is none.
Handle ReadCurrentForm(const FormRef& reference)
{
    // Index 0 means the reference names no form, so the list is not consulted for it.
    const int16_t index = reference.GetIndex();
    const uint8_t* entry = index != 0 ? FormListEntry(reference.FormList(), index) : nullptr;
    if (!entry)
        return nullptr;
    int16_t id = 0;
    // Copied bytewise because the entry is a raw byte pointer with no promise of alignment for a
    // 16-bit read.
    std::memcpy(&id, entry + kFormEntryIdOffset, 2);
    OSErr error = 0;
    // An empty Pascal name (length byte 0) is passed on as null. The error code is not reported
    // further: callers judge by the returned handle, which they must release with FreeForm.
    ConstStringPtr name = reference.Name()[0] ? reference.Name() : nullptr;
    return ReadFormRecord(id, name, &error);
}

// Holds copies of what a run needs from an object, so the list outlives the form's handle. A
// non-zero field marks a field object; otherwise field is 0 and variable holds the name.
struct FormObject {
    int16_t table = 0;
    int16_t field = 0;       // a field object
    std::string variable;    // an enterable variable object
    std::string formatText;
};

// The field and variable objects of the form's first page, in the page's order.
std::vector<FormObject> FormObjects(Handle form, int16_t runTable)
{
    std::vector<FormObject> out;
    Handle first = GetFormPage(form, 1);
    int guard = 0;
    // The guard ends the walk after 100000 objects, so a chain linked back on itself can't loop
    // for good. Each continue below still advances both the handle and the guard.
    for (Handle h = first; h && guard < 100000; h = formrec::Next(h), ++guard) {
        const uint8_t kind = formrec::Byte(h, formrec::kKindOffset);
        FormObject o;
        if (kind == formrec::kKindField) {
            o.table = formrec::Word(h, formrec::kFieldTableOffset);
            o.field = formrec::Word(h, formrec::kFieldNumberOffset);
            // Table 0 in a field object stands for the table of the run; other numbers are kept,
            // so a form may refer to fields of other tables.
            if (o.table == 0)
                o.table = runTable;
            if (o.field <= 0)
                continue;
            // The record must reach beyond the length byte, so at least 96 bytes, before any text
            // is read; shorter objects leave formatText empty.
            if (TbHandleGetSize(h) > kFieldFormatOffset + 1) {
                const int32_t room = TbHandleGetSize(h) - kFieldFormatOffset;
                const uint8_t* p = reinterpret_cast<const uint8_t*>(*h) + kFieldFormatOffset;
                // The stored length is cut to what the handle really holds. With a handle of 100
                // bytes, room is 6; a length byte of 20 then gives n = 5, the last five bytes of
                // the block.
                const int32_t n = std::min<int32_t>(p[0], room - 1);
                o.formatText.assign(reinterpret_cast<const char*>(p + 1), size_t(n > 0 ? n : 0));
            }
        } else if (kind == formrec::kKindActive) {
            // Only the enterable variable areas carry data.
            if (formrec::Byte(h, formrec::kActiveSubtypeOffset) != 0)
                continue;
            uint8_t name[32] = {};
            formrec::Name(h, formrec::kActiveVariableOffset, name);
            if (name[0] == 0)
                continue;
            o.variable.assign(reinterpret_cast<const char*>(name + 1), name[0]);
        } else {
            continue;
        }
        out.push_back(o);
    }
    return out;
}

// Field numbers count from 1, so the field count itself is still valid. An unknown table or one
// without a field array gives false.
bool FieldExists(int16_t table, int16_t field)
{
    TableEntry* t = TableEntryOf(table);
    return t && t->fieldArray && field >= 1 && field <= FieldArrayCount(t->fieldArray);
}

} // namespace

// The entry points of the editor: the run's settings, the project read before and
// written after, the dialog when it is asked for.
// While an editor dialog is up, the menu bar answers only with the Edit menu's items
// (the bar's Edit menu by its id: the application menu comes first on this bar);
// every entry point enables the nine menus again on its way out, whatever happened.
constexpr int16_t kBarMenus = 9;
constexpr int16_t kDesignEditMenu = 1500;
constexpr int16_t kRuntimeEditMenu = 1701;

// Must be paired with a MenusEnabledOnExit in the calling function, since nothing here enables the
// menus again.
void DimMenusForDialog()
{
    TbMenuHighlight(0);
    for (int16_t i = 1; i <= kBarMenus; ++i) {
        TbMenu* menu = TbMenuAtIndex(i);
        if (!menu)
            break;
        if (menu->id == kDesignEditMenu || menu->id == kRuntimeEditMenu) {
            // Items are enabled one by one here, whereas item 0 in the other branch addresses the
            // whole menu.
            for (int16_t item = 1; item <= 9; ++item)
                TbMenuItemEnable(menu, item);
        } else {
            TbMenuItemDisable(menu, 0);
        }
    }
    TbMenuBarDraw();
}

// Runs on each return path of the function that declares the object. A missing menu is skipped
// rather than ending the loop, and enabling menus that were never dimmed does no harm, so runs
// without a dialog can use it too.
MenusEnabledOnExit::~MenusEnabledOnExit()
{
    for (int16_t i = 1; i <= kBarMenus; ++i)
        if (TbMenu* menu = TbMenuAtIndex(i))
            TbMenuItemEnable(menu, 0);
    TbMenuBarDraw();
}

namespace {

bool ReadProject(IE_Settings& settings, Handle project)
{
    Handle h = project;
    VHandleStream stream(h);
    // The open calls return an error code, so any value but 0 means failure.
    if (stream.OpenReading() != 0)
        return false;
    const bool ok = settings.ReadSettings(stream);
    stream.CloseReading();
    return ok;
}

// The settings, then the file read again as they say and its columns as they were
// bound: the stream's rest holds the import columns.
bool ReadImportProject(IE_Settings& settings, Handle project)
{
    Handle h = project;
    VHandleStream stream(h);
    if (stream.OpenReading() != 0)
        return false;
    // Format and path as they stand from opening the file are saved here, because ReadSettings may
    // replace both with those stored in the project.
    const uint8_t chosen = settings.format;
    const std::u16string path = settings.filePath;
    bool ok = settings.ReadSettings(stream);
    if (ok) {
        // The format is switched just when the project's differs from the one already chosen for
        // the file. The path is then restored, so the project is applied to the file of this run,
        // and the new analysis must come before the columns are read because they are bound to its
        // result.
        if (settings.format != chosen)
            settings.SetImportFormat(settings.format);
        settings.filePath = path;
        settings.ReanalyseImportFile();
        settings.ReadImportColumns(stream);
        settings.loadedFromProject = 1;
    }
    stream.CloseReading();
    return ok;
}

// A stream that can't be opened ends this silently: the run goes on and its OK value is
// unaffected.
void WriteProject(IE_Settings& settings, Handle project)
{
    Handle h = project;
    VHandleStream stream(h);
    if (stream.OpenWriting() != 0)
        return;
    settings.WriteSettings(stream);
    stream.CloseWriting(true);
}

// False is returned just when a non-empty project can't be read. Cancelling the dialog or failing
// to import still returns true, so callers must look at OK for the outcome.
bool RunImportEditorEntry(const std::string& file, Handle project, bool show)
{
    // Declared first and therefore destroyed last, after the settings and on each return below.
    MenusEnabledOnExit menus;
    SetOK(false);
    IE_Settings settings(false);
    if (!file.empty()) {
        const std::string path = DirectDocumentPath(file);
        settings.OpenImportFile(std::make_unique<VFile>(Utf16Of(path).c_str()), false);
    } else if (show) {
        settings.AskImportFile();
    }
    // No engine means no file was opened, for example after a cancelled file dialog; the run then
    // falls through with OK still 0.
    if (settings.Engine()) {
        bool fromProject = false;
        // A null project means nothing is loaded or saved; an empty one means there are no
        // settings to load yet, but it is filled by this run.
        if (project && TbHandleGetSize(project) > 0) {
            if (!ReadImportProject(settings, project)) {
                SetOK(false);
                settings.CloseImportFile();
                return false;
            }
            fromProject = true;
        }
        if (settings.table == 0)
            settings.SetTable(gInterpreterServices.DefaultTable());
        // A project has already bound the columns, and binding them from the table would overwrite
        // that.
        if (!fromProject)
            settings.ImportColumnsFromTable();
        bool run = true;
        if (show) {
            DimMenusForDialog();
            IE_ImportDialog dialog(&settings);
            run = dialog.DoModal() == 1;
            // With a dialog the project is saved on acceptance, before importing, so the choices
            // are kept even if the import fails. A cancelled dialog leaves the project as it was.
            if (run && project)
                WriteProject(settings, project);
        }
        if (run) {
            SetOK(settings.Engine()->Import());
            if (project && !show)
                WriteProject(settings, project);
        }
    }
    SetDocumentVariableIfOK(settings);
    settings.CloseImportFile();
    return true;
}

bool RunExportEditorEntry(const std::string& file, Handle project, bool show)
{
    MenusEnabledOnExit menus;
    SetOK(false);
    IE_Settings settings(false);
    // This first engine serves the settings while columns are being set up; the export itself is
    // done by the writer made further down.
    settings.SetEngine(std::make_unique<IE>(&settings));
    if (project && TbHandleGetSize(project) > 0) {
        ReadProject(settings, project);
        settings.loadedFromProject = 1;
    }
    // The path a BLOB remembers may be the file an import read: without a name the
    // file is asked for, never taken from there.
    settings.filePath.clear();
    if (!file.empty())
        // The export command hands the name over in the native character set.
        settings.SetExportFile(Utf16Of(DirectDocumentPath(file, true)));
    if (settings.table == 0)
        settings.SetTable(gInterpreterServices.DefaultTable());
    if (show) {
        DimMenusForDialog();
        IE_ExportDialog dialog(&settings);
        const bool accepted = dialog.DoModal() == 1;
        if (accepted && project)
            WriteProject(settings, project);
        if (!accepted) {
            // Leaves early with OK at 0 and DOCUMENT untouched, and still returns true.
            settings.ReleaseFile();
            return true;
        }
    } else if (!project || TbHandleGetSize(project) == 0) {
        // An empty project holds no settings: every exportable field goes out.
        settings.ExportColumnsFromTable();
    }
    // Made only now because the project or the dialog may have changed the format. When no engine
    // comes back, the run ends with OK at 0.
    std::unique_ptr<IE> writer = MakeFormatEngine(settings.format, &settings, 0);
    if (writer) {
        // The columns were built against another engine, so each is pointed at the writer before
        // Reset and Export use them.
        for (IE_Field* c : settings.ExportColumns())
            c->engine = writer.get();
        // Reset comes before recordCount is read. With no records the alert appears and the user
        // is not asked for a file.
        writer->Reset();
        if (writer->recordCount == 0) {
            AlertNoRecords();
        } else if (!settings.filePath.empty() || settings.AskExportFile()) {
            SetOK(writer->Export());
        }
    }
    SetDocumentVariableIfOK(settings);
    settings.ReleaseFile();
    return true;
}

// The process's export project: what the last accepted export dialog of the process
// chose, offered again by the next one from the menu.
struct ExportProject {
    Handle file = nullptr;
    Handle odbc = nullptr;
};

// Keyed by process number; looking up an unseen process creates an entry with two null handles.
std::map<int16_t, ExportProject>& ExportProjects()
{
    static std::map<int16_t, ExportProject> projects;
    return projects;
}

void RunImportExportMenuItem(int16_t menu, int16_t item)
{
    if (menu == kImportMenu && item == 1) {
        RunImportEditorEntry({}, nullptr, true);
    } else if (menu == kExportMenu && item == 1) {
        // A reference into the map, so the new handle is stored there and the next run in this
        // process finds it. It starts with size 0, which the editor entry treats as holding no
        // settings, and stays so until a dialog is accepted.
        Handle& project = ExportProjects()[CurrentProcessNumber()].file;
        if (!project)
            project = TbHandleNew(0);
        RunExportEditorEntry({}, project, true);
    } else if (menu == kImportMenu && item == 2) {
        OdbcRunRequest request { {}, nullptr, true, true };
        RunODBCImport(request);
    } else if (menu == kExportMenu && item == 2) {
        // Its own project: a file export's settings are not an ODBC export's.
        Handle& project = ExportProjects()[CurrentProcessNumber()].odbc;
        if (!project)
            project = TbHandleNew(0);
        OdbcRunRequest request { {}, project, true, true };
        RunODBCExport(request);
    } else if ((menu == kImportMenu || menu == kExportMenu) && item == 3) {
        // The running process's own map, which its imports and exports go through.
        EditCharacterMap(menu == kExportMenu, false);
    } else {
        // The menu goes in the high 16 bits and the item in the low ones: menu 174, item 4 gives
        // 11403268. The uint16_t cast keeps a negative item from overwriting the menu half.
        TellCommandNotAvailable(int32_t(menu) << 16 | uint16_t(item));
    }
}

} // namespace

// A bare name is placed beside the structure file: "a.txt" with the structure "/db/main" gives
// "/db/a.txt". A name containing either slash is returned as given, even if relative. With no
// structure path the bare name comes back.
std::string DirectDocumentPath(const std::string& file, bool native)
{
    VText name;
    name.FromBytes(file.data(), 0, int32_t(file.size()), native ? kCharSetAnsi : kCharSetMac);
    std::string path = VPath::Utf8Of(name);
    if (path.find('/') != std::string::npos || path.find('\\') != std::string::npos)
        return path;
    const std::string& structure = TheDatabaseContext().structurePath;
    if (!structure.empty()) {
        std::string folder = std::filesystem::path(structure).parent_path().string();
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        return folder + path;
    }
    return path;
}

void IE_Settings::ImportColumnsFromInputForm()
{
    if (!ImportColumnsFromForm(TableInputForm(table)))
        ImportColumnsFromTable();
}

// Binds by position: the first form object goes to the first file column, and so on. Surplus
// objects are ignored and surplus columns are left alone. False means the form couldn't be read
// and nothing was changed, which lets the caller fall back to the table's fields.
bool IE_Settings::ImportColumnsFromForm(const FormRef& reference)
{
    Handle current = ReadCurrentForm(reference);
    if (!current)
        return false;
    formMode = 1;
    form = reference.GetIndex();
    std::vector<IE_Field*> columns = ImportColumns();
    size_t next = 0;
    for (const FormObject& o : FormObjects(current, table)) {
        if (next >= columns.size())
            break;
        IE_Item item = o.field ? IE_Item { o.table, o.field, {} } : IE_Item { 0, 0, o.variable };
        // A field that no longer exists still uses up its column, bound to nothing. Skipping it
        // would shift the later objects one column to the left.
        if (o.field && !FieldExists(o.table, o.field))
            columns[next]->BindItem(nullptr, false);
        else
            columns[next]->BindItem(&item, false);
        ++next;
    }
    formrec::FreeForm(current, nullptr);
    return true;
}

void IE_Settings::ExportColumnsFromOutputForm()
{
    if (!ExportColumnsFromForm(TableOutputForm(table)))
        ExportColumnsFromTable();
}

// Appends one column per form object, passing over missing fields since no file position depends
// on them here. An engine must already be set, because the columns receive its pointer. A date
// column whose format text is the single byte 4 gets dateFormat 4; an empty or longer text gives
// 0.
bool IE_Settings::ExportColumnsFromForm(const FormRef& reference)
{
    Handle current = ReadCurrentForm(reference);
    if (!current)
        return false;
    formMode = 1;
    form = reference.GetIndex();
    for (const FormObject& o : FormObjects(current, table)) {
        std::unique_ptr<IE_Field> column;
        if (o.field) {
            if (!FieldExists(o.table, o.field))
                continue;
            column = std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { o.table, o.field, {} }),
                                                    engine.get());
        } else {
            column = std::make_unique<IE_VarField>(std::make_unique<IE_Item>(IE_Item { 0, 0, o.variable }),
                                                   engine.get());
            // Variables are exported as text, so the format branch below always gives them
            // formatText.
            column->kind = kIEAlpha;
        }
        // Dates and times keep the display format's number, the others its text.
        if (column->kind == kIEDate || column->kind == kIETime)
            column->dateFormat = o.formatText.size() == 1 ? int16_t(uint8_t(o.formatText[0])) : int16_t(0);
        else
            column->formatText = o.formatText;
        AppendExportColumn(std::move(column));
    }
    formrec::FreeForm(current, nullptr);
    return true;
}

bool RunExportByFormat(const std::string& file, int16_t table, int16_t format)
{
    IE_Settings settings(true);
    SetOK(false);
    settings.SetEngine(std::make_unique<IE>(&settings));
    if (!file.empty())
        settings.SetExportFile(Utf16Of(DirectDocumentPath(file)));
    settings.SetTable(table);
    // Needs the table and the engine set above: the form is looked up by table, and the new
    // columns take the engine's pointer.
    settings.ExportColumnsFromOutputForm();
    settings.format = uint8_t(format);
    settings.allRecords = 0;
    // Here the file is asked for before the records are counted, the reverse of the editor's
    // order. Cancelling skips the export and leaves OK at 0.
    if (!settings.filePath.empty() || settings.AskExportFile()) {
        std::unique_ptr<IE> writer = MakeFormatEngine(uint8_t(format), &settings, 0);
        if (writer) {
            for (IE_Field* c : settings.ExportColumns())
                c->engine = writer.get();
            writer->Reset();
            if (writer->recordCount == 0)
                AlertNoRecords();
            else
                SetOK(writer->Export());
        }
    }
    SetDocumentVariableIfOK(settings);
    settings.ReleaseFile();
    return CurrentOK();
}

bool RunImportByFormat(const std::string& file, int16_t table, int16_t format)
{
    IE_Settings settings(true);
    SetOK(false);
    if (!file.empty()) {
        // The file type follows from the requested format and is given to the VFile together with
        // the creator.
        OSType type = ExportFileType(uint8_t(format));
        auto f = std::make_unique<VFile>(Utf16Of(DirectDocumentPath(file)).c_str(), type, kIECreator);
        settings.OpenImportFile(std::move(f), false);
    } else {
        settings.AskImportFile();
    }
    if (settings.Engine()) {
        settings.SetTable(table);
        settings.ImportColumnsFromInputForm();
        // Set after opening the file, so the caller's format replaces whatever opening left in the
        // settings before Import runs.
        settings.format = uint8_t(format);
        SetOK(settings.Engine()->Import());
    }
    SetDocumentVariableIfOK(settings);
    settings.CloseImportFile();
    return CurrentOK();
}

// Until this has run, the service tables do not lead to the functions here.
void InstallDirectImportExport()
{
    gImportExportServices.RunExportByFormat = RunExportByFormat;
    gImportExportServices.RunImportByFormat = RunImportByFormat;
    gImportExportServices.RunImportEditor = RunImportEditorEntry;
    gImportExportServices.RunExportEditor = RunExportEditorEntry;
    TheMenuBarServices().runImportExport = RunImportExportMenuItem;
}

void UninstallDirectImportExport()
{
    gImportExportServices = ImportExportServices {};
    // The menu hook is cleared just if it is still ours, so a handler installed later by other
    // code survives.
    if (TheMenuBarServices().runImportExport == RunImportExportMenuItem)
        TheMenuBarServices().runImportExport = nullptr;
    for (auto& [process, project] : ExportProjects())
        for (Handle h : { project.file, project.odbc })
            if (h)
                TbHandleDispose(h);
    // Clearing the map after disposal drops the stale handles, so a later install starts with
    // fresh projects and a second uninstall frees nothing twice.
    ExportProjects().clear();
}
