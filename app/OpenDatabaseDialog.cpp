// The open-database dialog.
#include "app/OpenDatabaseDialog.h"

#include "app/ApplicationStart.h"
#include "app/DialogArrays.h"
#include "app/StartupDatabase.h"
#include "app/services/DatabaseServices.h"
#include "framework/files/VFileDialogs.h"
#include "framework/files/VPath.h"
#include "framework/files/VResourceFile.h"
#include "framework/text/IndexedStrings.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/ResourceData.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Lets the user pick, create or restore a database, and prepares reopening the open one with
// another data file or another database. The dialog keeps its state as text in fVars, which goes
// to the form and comes back changed; its lists are parallel arrays, each joined into one string.
// DoModal shows the form in a loop: FormObjectMethods first settles the paths, then DoubleClick,
// ObjectEvent or Accept acts on the button. The chosen path and create flag leave through
// references given to the constructor, while the data file, run mode and structure option go into
// gRequest. The two reopen functions record the pending database before they raise the
// application's flags.
constexpr ResType kCreationOptionType = 0x62707266; // 'bprf'
constexpr int16_t kRestoreMessages = 3100;

// Outlives the dialog object, so a caller can read the answers through TheOpenDatabaseRequest
// afterwards. RunOpenDatabaseDialog clears its data file and structure option at each start.
OpenDatabaseRequest gRequest;
bool gDialogExists = false;

// An empty path counts as absent. stat follows links, so a dangling link is absent too, while a
// folder counts as existing.
bool FileExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

// Compares byte by byte from the end. The casts to unsigned char matter because toupper is
// undefined for negative values, which the bytes of UTF-8 names can be.
bool EndsWithNoCase(const std::string& text, const std::string& end)
{
    // Without this test the unsigned subtraction below would wrap for a text shorter than the
    // ending.
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[text.size() - end.size() + i]))
            != std::toupper(static_cast<unsigned char>(end[i])))
            return false;
    return true;
}

void ShowIndexedAlert(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    AlertDialog(text);
}

FileDialogAnswer AskFile(DialogKind kind, const std::string& filter, const std::string& proposed,
                         const std::string& folder, const std::string& button = {}, const std::string& title = {},
                         int32_t defaultEntry = 1)
{
    FileDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.filterText = filter;
    request.defaultEntry = defaultEntry;
    request.proposedName = proposed;
    request.initialFolder = folder;
    request.buttonText = button;
    return HostRunFileDialog(request);
}

std::string Filter(const char* name, const char* patterns)
{
    // Each part ends with a zero byte and a further one ends the list: "Backups" with
    // "*.9BK;*.9BL" gives 21 bytes. The text has to travel as a std::string, since a plain C
    // string would stop after the name.
    return std::string(name) + '\0' + patterns + '\0' + '\0';
}

// Both dialogs that open an existing data file add this type, so such files can be picked even
// when the filter resource does not list it.
constexpr OSType kDataFileType = 0x44415435; // 'DAT5'

// A dialog whose file types come from the program's 'FGET' (open) or 'FPUT' (save)
// resource `id`.
// `added`, when not 0, joins the first entry's types.
FileDialogAnswer AskFileOfResource(DialogKind kind, int16_t id, const std::string& proposed,
                                   const std::string& folder, const std::string& button = {}, OSType added = 0)
{
    const bool saving = kind == DialogKind::SaveFile;
    std::unique_ptr<VFileDialogFilter> filter;
    if (saving)
        filter = std::make_unique<VPutFileDialogFilter>(gApplicationResFile, id);
    else
        filter = std::make_unique<VGetFileDialogFilter>(gApplicationResFile, id);
    // Entries count from 1, and a filter without entries gives null here, in which case nothing is
    // added. The search below keeps a type the resource already names from being listed twice.
    if (VFileFilter* first = filter->GetEntry(1); first && added != 0) {
        const std::vector<OSType>& types = first->GetTypes();
        if (std::find(types.begin(), types.end(), added) == types.end())
            first->AddType(added, 0);
        filter->AddAcceptedType(added);
    }
    VStr<255> title;
    filter->GetTitle(title);
    return AskFile(kind, filter->BuildFilterText(saving), proposed, folder, button, VPath::Utf8Of(title),
                   filter->GetDefaultIndex());
}

} // namespace

OpenDatabaseRequest& TheOpenDatabaseRequest() { return gRequest; }
bool OpenDatabaseDialogExists() { return gDialogExists; }

// A structure ending is replaced, any other name is only extended: "/db/Sales.7QB" and "/db/Sales"
// both give "/db/Sales.7QD". Only the text is worked on; the disk is not looked at.
std::string DataFileNameFor(const std::string& path)
{
    std::string base = path;
    if (EndsWithNoCase(base, ".7QB") || EndsWithNoCase(base, ".7QC"))
        base.resize(base.size() - 4);
    return base + ".7QD";
}

// Makes a folder named after the file and returns the file's path inside it. "/db/Sales.7QB" gives
// "/db/Sales/Sales.7QB"; if that folder cannot be made, "/db/Sales1/Sales.7QB", and so on up to
// 99. The file keeps its name whatever the number. Empty means that all 100 attempts failed.
std::string MakeDatabaseFolder(const std::string& file)
{
    const fs::path chosen(file);
    const std::string name = chosen.filename().string();
    const std::string stem = chosen.stem().string().empty() ? name : chosen.stem().string();
    for (int n = 0; n < 100; ++n) {
        std::string folderName = stem;
        if (n > 0) {
            const std::string number = std::to_string(n);
            // Keeps the folder name within 255 bytes by shortening the stem, not the number: a
            // stem of 255 bytes with number 12 is cut to 253 before "12" is added.
            if (folderName.size() + number.size() > 255)
                folderName.resize(255 - number.size());
            folderName += number;
        }
        const fs::path folder = chosen.parent_path() / folderName;
        // An existing folder, or one that cannot be made, sends it to the next number.
        if (::mkdir(folder.c_str(), 0777) == 0)
            return (folder / name).string();
    }
    return {};
}

// The limit counts the bytes of the file name alone; the folder part is kept whole and does not
// count.
std::string LimitDatabaseFileName(const std::string& file)
{
    const fs::path chosen(file);
    const std::string name = chosen.filename().string();
    if (name.size() <= kDatabaseNameLimit)
        return file;
    return (chosen.parent_path() / name.substr(0, kDatabaseNameLimit)).string();
}

// An option that cannot be read counts as on, and that default is written back, so a mere read can
// change the stored resources.
bool ReadCreationOption(int16_t id)
{
    uint8_t value = 1;
    if (ReadResourceData(kCreationOptionType, id, &value, 1, false) != noErr) {
        // Set again because a failed read may have touched the byte.
        value = 1;
        WriteResourceData(kCreationOptionType, id, &value, 1, false);
    }
    return value != 0;
}

void WriteCreationOption(int16_t id, bool on)
{
    const uint8_t value = on ? 1 : 0;
    WriteResourceData(kCreationOptionType, id, &value, 1, false);
}

// Fills as much as can be learned: a missing structure leaves the defaults, and one whose
// resources cannot be opened gives only its kind.
DatabaseFileInfo ReadDatabaseFileInfo(const std::string& structurePath)
{
    DatabaseFileInfo info;
    if (!FileExists(structurePath))
        return info;
    info.kind = gDatabaseServices.DatabaseKind(structurePath);
    const int16_t ref = PseudoOpenResFileByPath(StructureResourcePath(structurePath).c_str());
    if (ref <= 0)
        return info;
    info.data = gDatabaseServices.ReadStoredDataFilePath(ref);
    // A structure without a stored data path gets the name beside it, except for kind 3, whose
    // data path then stays empty.
    if (info.data.empty() && info.kind != 3)
        info.data = DataFileNameFor(structurePath);
    info.absoluteData = info.data;
    if (!info.data.empty() && (info.data[0] == ':' || info.data[0] == '\\')) {
        // A stored relative path: ':' or '\' separate its parts from the structure's folder.
        std::string relative = info.data.substr(1);
        for (char& c : relative)
            if (c == ':' || c == '\\')
                c = '/';
        // With the structure "/db/Sales.7QB", a stored ":Data:Sales.7QD" becomes
        // "/db/Data/Sales.7QD". The normalising works on the text alone, so the file need not
        // exist.
        info.absoluteData = (fs::path(structurePath).parent_path() / relative).lexically_normal().string();
    }
    // Has to come before the close below, since it reads through the same resource reference.
    info.backup = gDatabaseServices.ReadLastBackupPath(ref);
    PseudoCloseResFile(ref, false);
    return info;
}

// --- The dialog -------------------------------------------------------------------------

VOpenDatabaseDialog::VOpenDatabaseDialog(std::string& resultPath, uint8_t& createFlag, int32_t startPage)
    : fResultPath(resultPath), fCreateFlag(createFlag), fStartPage(startPage)
{
    gDialogExists = true;
}

VOpenDatabaseDialog::~VOpenDatabaseDialog()
{
    if (fDocument) {
        // The list goes to disk only when something changed it, and this must happen before the
        // document is freed on the next step.
        if (fListChanged)
            gDatabaseServices.SaveRecentDatabasesFile(fDocument);
        gDatabaseServices.FreeRecentDatabasesFile(fDocument);
    }
    gDialogExists = false;
}

// Looking up a name that is not there adds it to fVars as an empty string, so even this read can
// change the map.
std::vector<std::string> VOpenDatabaseDialog::Array(const std::string& name)
{
    return SplitDialogArray(fVars[name]);
}

void VOpenDatabaseDialog::SetArray(const std::string& name, const std::vector<std::string>& values)
{
    fVars[name] = JoinDialogArray(values);
}

void VOpenDatabaseDialog::AppendTo(const std::string& name, const std::string& value)
{
    std::vector<std::string> values = Array(name);
    values.push_back(value);
    SetArray(name, values);
}

bool VOpenDatabaseDialog::PreOpen()
{
    if (!fDocument)
        fDocument = gDatabaseServices.OpenRecentDatabasesFile();
    fVars["odb_plateforme"] = "0";
    fVars["nodb_startup_page"] = std::to_string(fStartPage);
    LoadRecentDatabases();
    const bool folder = ReadCreationOption(kCreateFolderOption);
    const bool security = ReadCreationOption(kDefaultBackupPolicyOption);
    fVars["chkFolder"] = folder ? "1" : "0";
    fVars["chkSecurity"] = security ? "1" : "0";
    // "1" only while no database is open.
    fVars["odb_mode_ouverture"] = gDatabaseServices.DatabaseIsOpen() ? "0" : "1";
    FillBackupLists();
    return true;
}

bool VOpenDatabaseDialog::Open()
{
    fVars["odb_plateforme"] = "0";
    // When the create flag is already set, the check boxes keep the values PreOpen gave them.
    if (fCreateFlag == 0) {
        fVars["chkFolder"] = ReadCreationOption(kCreateFolderOption) ? "1" : "0";
        fVars["chkSecurity"] = ReadCreationOption(kDefaultBackupPolicyOption) ? "1" : "0";
    }
    return true;
}

void VOpenDatabaseDialog::LoadRecentDatabases()
{
    // All seven arrays are emptied together, so loading again does not double the rows, and
    // without a document the lists are simply empty.
    for (const char* name : { "_base_nature", "_base_type", "_base_name", "_base_structure", "_base_data",
                              "_base_data2", "_base_backup" })
        fVars[name] = "";
    if (!fDocument)
        return;
    // The rows come from the recent file itself, so false keeps them from being added to it again
    // and from marking the list as changed.
    for (const RecentDatabase& item : gDatabaseServices.ReadRecentItems(fDocument))
        AddDatabaseToDialogList(item.path, item.mark, false);
}

// Adds one row, meaning one value in each of the seven arrays, so that the same index means the
// same database everywhere. Skipping one of the appends, even for an empty value, would shift the
// later rows against each other. A path already listed, compared as exact text, gets no second row
// but is still handed to the recent file when alsoInFile is set.
void VOpenDatabaseDialog::AddDatabaseToDialogList(const std::string& path, int32_t mark, bool alsoInFile)
{
    const std::vector<std::string> listed = Array("_base_structure");
    if (std::find(listed.begin(), listed.end(), path) == listed.end()) {
        const DatabaseFileInfo info = ReadDatabaseFileInfo(path);
        AppendTo("_base_structure", path);
        AppendTo("_base_data", info.data);
        AppendTo("_base_data2", info.absoluteData);
        AppendTo("_base_backup", info.backup);
        AppendTo("_base_type", std::to_string(mark));
        AppendTo("_base_nature", std::to_string(info.kind));
        AppendTo("_base_name", FileName(path));
    }
    if (alsoInFile && fDocument) {
        gDatabaseServices.AddRecentItem(fDocument, RecentDatabase { path, mark });
        fListChanged = true;
    }
}

void VOpenDatabaseDialog::FillBackupLists()
{
    std::vector<std::string> archives, structures, datas;
    gDatabaseServices.ReadBackupPathLists(archives, structures, datas);
    std::vector<std::string> names, paths, structurePaths, dataPaths, structureNames;
    size_t k = structures.size();
    // Goes from the last archive to the first, leaving out those no longer on disk. Testing before
    // the decrement lets the unsigned index reach 0 without wrapping.
    for (size_t i = archives.size(); i-- > 0;) {
        if (!FileExists(archives[i]))
            continue;
        names.push_back(FileName(archives[i]));
        paths.push_back(archives[i]);
        std::string structure, data;
        if (k > 0) {
            structure = structures[k - 1];
            data = k - 1 < datas.size() ? datas[k - 1] : std::string();
            --k;
        }
        // Pushed even when empty, so that the five lists keep the same length.
        structurePaths.push_back(structure);
        dataPaths.push_back(data);
        structureNames.push_back(structure.empty() ? std::string() : FileName(structure));
    }
    SetArray("_basek_name", structureNames);
    SetArray("_basek_structure", structurePaths);
    SetArray("_basek_data", dataPaths);
    SetArray("_basek_pbackup", paths);
    SetArray("_basek_backup", names);
    // The list was filled backwards, so the front is the last stored archive that still exists;
    // its content is shown at once.
    fVars["9BK_path"] = paths.empty() ? std::string() : paths.front();
    ShowArchiveContent();
}

void VOpenDatabaseDialog::ShowArchiveContent()
{
    const std::string path = fVars["9BK_path"];
    if (path.empty())
        return;
    std::vector<std::string> catalogue;
    // The button for restoring is enabled only after the archive's catalogue could be read.
    if (gDatabaseServices.ReadArchiveCatalogue(path, catalogue)) {
        SetArray("_odb_bckp_content", catalogue);
        fVars["bChooseBackup.enabled"] = "1";
    }
}

// Writes the rows back as the form left them, in their current order. A row without a mark gets 0.
void VOpenDatabaseDialog::SaveRecentDatabases()
{
    const std::vector<std::string> paths = Array("_base_structure");
    const std::vector<std::string> marks = Array("_base_type");
    std::vector<RecentDatabase> items;
    for (size_t i = 0; i < paths.size(); ++i)
        items.push_back(RecentDatabase { paths[i], i < marks.size() ? std::atoi(marks[i].c_str()) : 0 });
    if (fDocument)
        gDatabaseServices.WriteRecentItems(fDocument, items);
    fListChanged = true;
}

void TellRestoreAnswer(int32_t result)
{
    if (result == 218)
        return;
    // Result 218 has already returned without a message. Item 84 is for a restore that is not
    // available, 80 for result 0, and 83 for every other result.
    ShowIndexedAlert(kRestoreMessages, result == kRestoreNotAvailable ? 84 : result == 0 ? 80 : 83);
}

void VOpenDatabaseDialog::RestoreArchive(const std::string& archive)
{
    // A missing archive is a restore that failed, never one that was done.
    TellRestoreAnswer(FileExists(archive) ? gDatabaseServices.RunRestoreDialog(archive) : int32_t(fnfErr));
}

void VOpenDatabaseDialog::ObjectEvent(const std::string& object, int32_t)
{
    // Looked at on every event, whichever object caused it, and reset after saving so that one
    // change is written once.
    if (fVars["odb_change_favorite"] == "1") {
        SaveRecentDatabases();
        fVars["odb_change_favorite"] = "0";
    }
    ShowArchiveContent();
    if (object == "chkFolder" || object == "chkSecurity") {
        WriteCreationOption(object == "chkFolder" ? kCreateFolderOption : kDefaultBackupPolicyOption,
                            fVars[object] == "1");
    } else if (object == "bOther") {
        const FileDialogAnswer answer = AskFileOfResource(DialogKind::OpenFile, kStructureOpenFilter, {}, {});
        if (answer.confirmed && !answer.paths.empty()) {
            fResultPath = answer.paths.front();
            // Listed and also added to the recent file, which the destructor then saves.
            AddDatabaseToDialogList(fResultPath, 0, true);
            gRequest.runMode = 1;
            // Makes DoModal return true after this event, without going through Accept.
            fEnded = true;
        }
    } else if (object == "chkStruct") {
        gRequest.structureOption = int16_t(std::atoi(fVars["chkStruct"].c_str()));
    } else if (object == "bBrowseBckp") {
        const FileDialogAnswer answer =
            AskFile(DialogKind::OpenFile, Filter("Backups", "*.9BK;*.9BL"), {}, {});
        if (answer.confirmed && !answer.paths.empty() && FileExists(answer.paths.front()))
            RestoreArchive(answer.paths.front());
    } else if (object == "bChooseData") {
        ChooseDataFile();
    } else if (object == "bChooseBackup") {
        RestoreArchive(fVars["9BK_path"]);
    } else if (object == "bOK1" || object == "bOK2") {
        gRequest.runMode = fVars["odb_compile"] == "1" ? 2 : 1;
    }
}

void VOpenDatabaseDialog::ChooseDataFile()
{
    const std::string structure = fVars["base_struct_file"];
    const std::string defaultData = DataFileNameFor(structure);
    const std::string folder = fs::path(structure).parent_path().string();
    Str255 caption = { 0 };
    // The caption of the dialog's extra button. It is a Pascal string: byte 0 holds the length and
    // the text starts at byte 1, hence the conversion in the call below.
    GetIndexedString(caption, 128, 2);
    const FileDialogAnswer open =
        AskFileOfResource(DialogKind::OpenFile, kDataFileOpenFilter, {}, folder,
                          std::string(reinterpret_cast<const char*>(caption + 1), caption[0]), kDataFileType);
    std::string data;
    // The extra button means a new data file, so a save dialog follows, proposing the structure's
    // own name with the data ending. Cancelling either dialog leaves the lists and the request as
    // they were.
    if (open.buttonPressed) {
        const FileDialogAnswer save =
            AskFileOfResource(DialogKind::SaveFile, kDataFileSaveFilter, FileName(defaultData), folder);
        if (!save.confirmed || save.paths.empty())
            return;
        data = save.paths.front();
        gRequest.dataFile = data;
    } else if (open.confirmed && !open.paths.empty()) {
        // A filled dataFile in the request names a new data file, so choosing an existing one has
        // to empty what an earlier choice left there.
        gRequest.dataFile.clear();
        data = open.paths.front();
    } else {
        return;
    }
    std::vector<std::string> structures = Array("_base_structure");
    std::vector<std::string> datas = Array("_base_data");
    // Gives each structure a data entry, so the loop can use one index for both lists.
    datas.resize(structures.size());
    for (size_t i = 0; i < structures.size(); ++i)
        if (structures[i] == structure)
            datas[i] = data;
    SetArray("_base_data", datas);
    fVars["base_data_file"] = data;
    LinkDataFileToStructure(structure, data, true);
}

// Only asks whether the path exists; what the file contains is not examined.
bool VOpenDatabaseDialog::ValidateStructurePath(const std::string& path) { return FileExists(path); }

// The order matters, because each step works on the name the one before it made. "/db/Sales"
// becomes "/db/Sales.7QB", then "/db/Sales/Sales.7QB" with the folder option on, is then cut to
// the name limit, and last gives the data file "/db/Sales/Sales.7QD". The structure and data files
// are not created here, only the folder.
bool VOpenDatabaseDialog::CreateNewDatabaseFile()
{
    const FileDialogAnswer answer = AskFileOfResource(DialogKind::SaveFile, kStructureSaveFilter, {}, {});
    if (!answer.confirmed || answer.paths.empty())
        return false;
    std::string file = answer.paths.front();
    if (!EndsWithNoCase(file, ".7QB"))
        file += ".7QB";
    if (ReadCreationOption(kCreateFolderOption)) {
        file = MakeDatabaseFolder(file);
        if (file.empty())
            return false;
    }
    // Set only after the last step that can fail, so a cancelled creation leaves the flag and the
    // result path alone.
    fCreateFlag = 1;
    file = LimitDatabaseFileName(file);
    fResultPath = file;
    // The new data file goes next to the new structure under the same name.
    gRequest.dataFile = DataFileNameFor(file);
    return true;
}

bool VOpenDatabaseDialog::Accept()
{
    // An empty variable reads as 0, so opening an existing structure is the default. Returning
    // false keeps the dialog up.
    const int choice = std::atoi(fVars["bNewDatabase"].c_str());
    switch (choice) {
    case 0: {
        const std::string path = fVars["base_struct_file"];
        if (path.empty() || !ValidateStructurePath(path))
            return false;
        fCreateFlag = 0;
        fResultPath = path;
        return true;
    }
    case 1:
        return CreateNewDatabaseFile();
    case 2:
        // The path shown is taken without a check; FormObjectMethods chooses this case for
        // archives, after making sure the path is not empty.
        fResultPath = fVars["dbw_path"];
        fCreateFlag = 0;
        return true;
    default:
        return false;
    }
}

void VOpenDatabaseDialog::DoubleClick(const std::string&, int32_t)
{
    if (fVars["odb_double_clic"] != "" && fVars["odb_double_clic"] != "0") {
        // Reset before acting, so that one double click is not handled again on the next round.
        fVars["odb_double_clic"] = "0";
        const std::string path = fVars["base_struct_file"];
        if (!path.empty() && ValidateStructurePath(path)) {
            fCreateFlag = 0;
            fResultPath = path;
            fEnded = true;
        }
    } else if (fVars["odb_double_clic_9BK_"] != "" && fVars["odb_double_clic_9BK_"] != "0") {
        fVars["odb_double_clic_9BK_"] = "0";
        if (!fVars["9BK_path"].empty())
            RestoreArchive(fVars["9BK_path"]);
    }
}

// Turns the form's answer into the variables the other methods read. False tells DoModal to show
// the form again without acting on the button.
bool VOpenDatabaseDialog::FormObjectMethods(FormDialogAnswer& answer)
{
    // A row of the recent list chosen: its structure becomes the path to open.
    const int32_t row = std::atoi(fVars["odb_recent"].c_str());
    const std::vector<std::string> structures = Array("_base_structure");
    // Rows count from 1, so row 3 takes structures[2]. Only a row different from the last one seen
    // fills in the paths; otherwise each answer would overwrite a path typed after the choice.
    if (row >= 1 && size_t(row) <= structures.size() && row != fShownRow) {
        const std::vector<std::string> datas = Array("_base_data");
        fVars["dbw_path"] = fVars["base_struct_file"] = structures[size_t(row) - 1];
        fVars["base_data_file"] = size_t(row) <= datas.size() ? datas[size_t(row) - 1] : std::string();
    }
    fShownRow = row;
    if (answer.button == "lRecent" || answer.button == "odb_recent")
        return false;
    if (answer.button == "bNew") {
        fVars["bNewDatabase"] = "1";
    } else if (answer.button == "bOpen") {
        // The path shown, chosen or typed: an archive is restored, a structure opened.
        const std::string path = fVars["dbw_path"];
        if (path.empty())
            return false;
        if (EndsWithNoCase(path, ".9BK") || EndsWithNoCase(path, ".9BL")) {
            fVars["bNewDatabase"] = "2";
            return true;
        }
        fVars["bNewDatabase"] = "0";
        fVars["base_struct_file"] = path;
        if (!ValidateStructurePath(path)) {
            const std::string text = "The structure file \"" + path + "\" does not exist.";
            AlertDialogText(text);
            return false;
        }
    } else if (answer.button == "bChooseData" && fVars["base_struct_file"].empty()) {
        // Choosing a data file needs a structure to attach it to, so the path shown serves when no
        // structure was set yet.
        fVars["base_struct_file"] = fVars["dbw_path"];
    }
    return true;
}

bool VOpenDatabaseDialog::DoModal()
{
    if (!PreOpen() || !Open())
        return false;
    static const char* const kObjects[] = { "chkFolder", "chkSecurity", "bOther", "chkStruct", "bBrowseBckp",
                                            "bChooseData", "bChooseBackup", "bOK1", "bOK2" };
    // The variables the shipped form shows and gives back.
    for (const char* name : { "dbw_path", "base_struct_file", "base_data_file", "bNewDatabase" })
        fVars.emplace(name, "");
    // emplace leaves a value that is already there alone, so these are only defaults.
    fVars.emplace("odb_recent", "0");
    FocusFormObject(fVars, "vPath");
    for (;;) {
        FormDialogAnswer answer = RunFormDialog(kOpenDatabaseForm, fVars);
        if (!answer.accepted)
            return false;
        if (!FormObjectMethods(answer))
            continue;
        if (answer.button == "odb_double_clic" || answer.button == "odb_double_clic_9BK_") {
            // The answer may name the double click without its variable being set; DoubleClick
            // tests the variable, so it is set here.
            if (fVars[answer.button].empty() || fVars[answer.button] == "0")
                fVars[answer.button] = "1";
            DoubleClick(answer.button, 0);
        } else if (std::find(std::begin(kObjects), std::end(kObjects), answer.button) != std::end(kObjects)) {
            ObjectEvent(answer.button, 0);
        } else if (Accept()) {
            return true;
        }
        // Set by an event or a double click that has already stored the result path.
        if (fEnded)
            return true;
    }
}

// Returns 1 when nothing was chosen, 2 to open the path and 3 to create it.
int16_t RunOpenDatabaseDialog(int32_t startPage, std::string& structurePath, uint8_t& createFlag)
{
    gRequest.dataFile.clear();
    gRequest.structureOption = 0;
    structurePath.clear();
    gDatabaseServices.MigrateRecentDatabases();

    // A path already held answers the dialog without showing it.
    PendingPathRoute route = DialogSetPendingPathRoute({});
    // Swapping in an empty route is how the current one is read, so it has to be put back before
    // it is used. A route that declines or gives an empty path leads on to the dialog.
    DialogSetPendingPathRoute(route);
    std::string pending;
    if (route && route(DialogKind::OpenFile, pending) && !pending.empty()) {
        structurePath = pending;
        createFlag = 0;
        return 2;
    }

    std::string result;
    {
        // The inner block destroys the dialog before the result is used, so the recent list is
        // saved and freed by then.
        VOpenDatabaseDialog dialog(result, createFlag, startPage);
        if (!dialog.DoModal())
            result.clear();
    }
    if (result.empty())
        return 1;
    structurePath = result;
    return createFlag ? 3 : 2;
}

bool ChooseDatabaseToOpen(std::string& structurePath, uint8_t& createFlag, int32_t startPage)
{
    gDatabaseServices.DestroySplashWindow();
    // Cleared before the dialog runs, because its methods read the flag through their reference as
    // well as set it.
    createFlag = 0;
    const int16_t answer = RunOpenDatabaseDialog(startPage, structurePath, createFlag);
    if (answer == 1) {
        structurePath.clear();
        return false;
    }
    createFlag = answer == 3 ? 1 : 0;
    return true;
}

// True when the first four bytes are FE FF FF FF or FF FF FF FE, the same value in either byte
// order. A file that cannot be opened or holds fewer than four bytes gives false.
bool HoldsDataFileMarker(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint8_t head[4] = {};
    const bool read = ::read(fd, head, 4) == 4;
    ::close(fd);
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit
    // a signed int.
    const uint32_t marker = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    return read && (marker == 0xFEFFFFFFu || marker == 0xFFFFFFFEu);
}

// Keeps the open structure and changes only its data file. Each return of false comes before the
// first change, so a cancelled or refused choice leaves the session as it was.
bool AskDataFileToReopen(bool create)
{
    if (!gDatabaseServices.DatabaseIsOpen())
        return false;
    const std::string structure = gDatabaseServices.OpenStructurePath();
    if (structure.empty())
        return false;
    const std::string folder = fs::path(structure).parent_path().string();
    const FileDialogAnswer answer =
        create ? AskFileOfResource(DialogKind::SaveFile, kDataFileSaveFilter, FileName(DataFileNameFor(structure)), folder)
               : AskFileOfResource(DialogKind::OpenFile, kDataFileOpenFilter, {}, folder, {}, kDataFileType);
    if (!answer.confirmed || answer.paths.empty() || answer.paths.front().empty())
        return false;
    std::string data = answer.paths.front();
    if (create) {
        // Added before the existence test, so that the test sees the final name: "Sales" is
        // checked as "Sales.7QD".
        if (!EndsWithNoCase(data, ".7QD"))
            data += ".7QD";
        // A new data file never replaces a file: the records of one in use would go.
        if (FileExists(data)) {
            AlertDialogText("\"" + FileName(data) + "\" exists already. A new data file needs a name of its own.");
            return false;
        }
    } else if (!HoldsDataFileMarker(data)) {
        AlertDialogText("\"" + FileName(data) + "\" is not a data file.");
        return false;
    }
    // The structure keeps the file as its data file: the next runs open it too (a new
    // one once it is made).
    if (!create)
        LinkDataFileToStructure(structure, data, true);
    SetCompanionDataFile(std::string());
    // An existing file passes an empty name here, which clears a creation asked for earlier.
    SetDataFileToCreate(create ? data : std::string());
    SetPendingDatabase(structure, false);
    AppFlags().reopen = 1;
    AppFlags().stopRounds = 1;
    return true;
}

bool AskDatabaseToReopen(int32_t startPage)
{
    if (!gDatabaseServices.DatabaseIsOpen())
        return false;
    std::string path;
    uint8_t create = 0;
    if (!ChooseDatabaseToOpen(path, create, startPage))
        return false;
    // The path and the create flag are recorded before the flags below are raised, and a cancelled
    // dialog has already returned by then.
    SetPendingDatabase(path, create != 0);
    AppFlags().reopen = 1;
    AppFlags().stopRounds = 1;
    return true;
}
