// Choosing and opening the database at start, and the start-up methods.
#include "app/StartupDatabase.h"

#include "app/ApplicationStart.h"
#include "app/DatabaseSettings.h"
#include "app/FrameWindow.h"
#include "app/OpenDatabaseDialog.h"
#include "app/PasswordLibrary.h"
#include "app/ProgramEntry.h"
#include "app/VSecurityManager.h"
#include "app/services/DatabaseServices.h"
#include "framework/text/IndexedStrings.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "framework/memory/LastError.h"
#include "host/DialogProvider.h"
#include "host/Files.h"
#include "support/resources/ResourceData.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int16_t kEngineMessages = 91;
// String list whose item 10 names the project method that RunStartupMethods runs when
// StartupDatabaseMethod answers a negative number.
constexpr int16_t kStartupNames = 100;

// How often ChooseStartupDatabase has run since the last reset. At 1 the command line and
// handed-over documents are looked at, from 2 on only the pending database; 0 or 1 also means the
// program still counts as starting in AnswerInstanceRequest and the openDocument hook.
int16_t gOpenCount = 0;
// The database to open at the next choice after the first one. An empty path means nothing is
// pending, so gPendingCreate has a meaning only beside a path that is not empty.
std::string gPendingPath;
bool gPendingCreate = false;
std::string gCompanionData;
std::string gDataFileToCreate;
// Paths waiting to be looked at, oldest first. FindStartupDocuments empties the queue whether or
// not a document is taken.
std::deque<std::string> gHandedDocuments;
// Set together with gStructureRef by MakeStructureCurrent and reset together by
// CloseLeastStructure. A reference above 0 is the test for an open structure; -1 stands for none.
std::string gOpenStructurePath;
int16_t gStructureRef = -1;
// The document named on the command line could not be taken: no dialog is shown.
bool gDocumentRefused = false;

// The path's last characters are raised to upper case before comparing, so `extension` must be
// given in upper case. For "base.7qb" and ".7QB" n is 4 and the characters at 4 to 7 are compared,
// which matches.
bool HasExtension(const std::string& path, const char* extension)
{
    const size_t n = std::strlen(extension);
    if (path.size() < n)
        return false;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 of a UTF-8 name would give where char is signed.
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(path[path.size() - n + i])) != extension[i])
            return false;
    return true;
}

// True for a regular file only. stat follows symbolic links, so a link to a file counts, while a
// folder, a dangling link or an empty path does not.
bool FileExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Message 1 of the engine's list with the code.
void ShowOpenStopped(int32_t code)
{
    Str255 text = { 0 };
    GetIndexedString(text, kEngineMessages, 1);
    std::string message(reinterpret_cast<const char*>(text + 1), text[0]);
    message += " (" + std::to_string(code) + ")";
    Str255 out;
    // A Pascal string keeps its length in byte 0, so at most 255 characters fit; a longer message
    // is cut there rather than running past the 256 bytes of `out`.
    out[0] = uint8_t(std::min<size_t>(message.size(), 255));
    std::memcpy(out + 1, message.data(), out[0]);
    AlertDialog(out);
}

// Tells whether somebody is logged in. A structure can be open without a token, which is why
// ChooseStartupDatabase asks this apart from DatabaseIsOpen.
bool MainProcessHasToken() { return CurrentToken() != nullptr; }

std::string FolderOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // The two special cases keep the result usable as a folder: "Base.7QB" gives ".", "/Base.7QB"
    // gives "/" instead of an empty string, and "/data/Base.7QB" gives "/data".
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What stands in the way of opening a file, or "" when it is there to be read. The
// file is named when `what` is given (a companion of the file the line is about).
std::string FileRefusal(const std::string& path, const char* what = nullptr)
{
    // Built before the checks, so that errno is still that of the failing call when strerror reads
    // it further down.
    const std::string head = what ? std::string(what) + " " + path + ": " : std::string();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return head + (errno == ENOENT ? "no such file" : std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return head + "it is a folder, not a file";
    if (!S_ISREG(info.st_mode))
        return head + "it is not a regular file";
    if (::access(path.c_str(), R_OK) != 0)
        return head + std::strerror(errno);
    return {};
}

// The companions of a structure that does not exist yet: its resource file and the
// data file named like it. --new never makes a structure over them.
std::vector<std::string> ExistingCompanions(const std::string& structurePath)
{
    std::vector<std::string> found;
    struct stat info {};
    // lstat does not follow links, so even a dangling link under one of these names counts as
    // existing and blocks the creation.
    for (const std::string& companion : { StructureResourcePath(structurePath), DataFileNameFor(structurePath) })
        if (::lstat(companion.c_str(), &info) == 0)
            found.push_back(companion);
    return found;
}

} // namespace

// Returns the reason the file system already gives against the open, or an empty string when there
// is none. Nothing is changed on disk. An empty answer is no promise that the open succeeds, as
// the engine has its own checks and the files can change in between.
std::string StartupOpenRefusal(const std::string& structurePath, bool create)
{
    if (create) {
        const std::string folder = FolderOfPath(structurePath);
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0)
            return "the folder " + folder + " does not exist";
        if (!S_ISDIR(info.st_mode))
            return folder + " is not a folder";
        // Making a new entry in a folder takes write and search permission together; one of them
        // alone is not enough.
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return "the folder " + folder + ": " + std::strerror(errno);
        if (::lstat(structurePath.c_str(), &info) == 0)
            return structurePath + " already exists and is not a structure file";
        const std::vector<std::string> companions = ExistingCompanions(structurePath);
        if (!companions.empty()) {
            std::string text = "files of another database are already there:";
            for (const std::string& c : companions)
                text += " " + c;
            return text + " (nothing was replaced)";
        }
        return {};
    }
    // Opening needs two readable files. The structure is checked first and without a name, since
    // the message line already carries its path; the resource file is then named in its own
    // refusal.
    if (std::string refusal = FileRefusal(structurePath); !refusal.empty())
        return refusal;
    return FileRefusal(StructureResourcePath(structurePath), "its resource file");
}

// Turns the engine's last error into words for TellNotOpened. Code 0 is possible because the
// caller sets the error to noErr before the open, so an open that ends without recording a reason
// lands there; codes not listed fall to the default text.
std::string OpenErrorReason(int32_t error)
{
    switch (error) {
    case 0: return "the open stopped";
    case -43: return "a file of the database is missing (error -43)";
    case -49: case -47: case -45: return "the database is in use by another copy of the program (error " + std::to_string(error) + ")";
    case -54: case -61: case -44: case -46: return "a file of the database cannot be written (error " + std::to_string(error) + ")";
    case -34: return "the disk is full (error -34)";
    case -108: return "not enough memory (error -108)";
    case -128: return "cancelled";
    case 1: case 3: case 4:
        return "the open was refused (error " + std::to_string(error) + ")";
    default: return "the database is damaged or not of this program (error " + std::to_string(error) + ")";
    }
}

void TellNotOpened(const std::string& structurePath, bool create, const std::string& reason)
{
    std::fprintf(stderr, "7q: %s %s: %s\n", create ? "cannot create" : "cannot open", structurePath.c_str(),
                 reason.c_str());
    std::fflush(stderr);
    // The failure stays in the exit code even if the program runs on. ChooseStartupDatabase puts
    // the earlier value back once a database is open.
    ProgramEntry().exitCode = 1;
}

namespace {

// A structure file, or a data file whose preferences name one (then it becomes the
// companion data file).
bool TakeDocument(const std::string& path, std::string& structure)
{
    if (IsStructureFile(path)) {
        structure = path;
        return true;
    }
    if (IsDataFile(path)) {
        // FindStructureOfDataFile overwrites its argument with the structure's path, so it works
        // on a copy and `path` can still be recorded as the companion data file.
        std::string found = path;
        if (FindStructureOfDataFile(found)) {
            SetCompanionDataFile(path);
            structure = found;
            return true;
        }
    }
    return false;
}

// "--new Base.7QB" on the command line: that structure, made first when it does not
// exist yet (an existing one is opened, never replaced); "--demo Base.7QB" makes the
// demo database there instead (`demo`). A name that is no structure file's is refused
// here (`refused`).
bool NewDatabaseArgument(std::string& structurePath, bool& create, bool& demo, bool& refused)
{
    const std::vector<std::string>& arguments = ProgramEntry().arguments;
    // The first option that has a word after it decides. With "--new" as the last argument the
    // loop ends before reaching it, and the function answers false without a refusal.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != "--new" && arguments[i] != "--demo")
            continue;
        demo = arguments[i] == "--demo";
        structurePath = arguments[i + 1];
        if (!IsStructureFile(structurePath)) {
            TellNotOpened(structurePath, true, "a structure file's name ends in .7QB");
            refused = true;
            return false;
        }
        struct stat info {};
        // An existing database turns both options into a plain open: `create` becomes false, and
        // the demo is made only when `create` and `demo` are both set. A dangling link counts as
        // existing here, and the later stat then reports it as missing.
        create = ::lstat(structurePath.c_str(), &info) != 0;
        return true;
    }
    return false;
}

// A later copy of the program started while this one was starting hands its arguments
// over the single-instance channel; the frame passes their documents to
// AddHandedOverDocument. The requests that arrived so far are served once, without
// waiting, before the documents are looked at.
// A document named on the command line that names no structure: the user is told,
// and the open-database dialog comes only for a data file whose structure was not
// found (the program ends without one when it is cancelled).
void TellDocumentNotTaken(const std::string& document)
{
    std::string reason;
    if (IsStructureFile(document))
        reason = StartupOpenRefusal(document, false);
    else
        reason = FileRefusal(document);
    if (reason.empty())
        reason = IsDataFile(document) ? "its preferences name no structure that exists"
                                      : "it is neither a structure file (.7QB) nor a data file (.7QD)";
    TellNotOpened(document, false, reason);
    // Stays false only for a data file that exists. ChooseStartupDatabase adds this flag to
    // `refused`, and that is what keeps the dialog away.
    gDocumentRefused = !IsDataFile(document) || !FileExists(document);
}

void TakeInstanceRequests()
{
    if (ProgramEntry().frameCreated)
        FramePumpEvents(0);
}

bool OpenOrCreate(const std::string& path, bool create)
{
    return create ? gDatabaseServices.CreateStructure(path) : gDatabaseServices.OpenStructure(path);
}

// Runs a project method by name when it exists; a name that names none is skipped.
void RunNamedStartupMethod(const std::string& name)
{
    if (!name.empty() && gDatabaseServices.MethodExists(name))
        gDatabaseServices.RunProjectMethod(name);
}

} // namespace

// The resource file shares the structure's name up to the extension: "Base.7QB" and "Base.7QC"
// both give "Base.7QR". A name with another ending keeps it, so "Base" gives "Base.7QR" and
// "Base.old" gives "Base.old.7QR".
std::string StructureResourcePath(const std::string& structurePath)
{
    std::string base = structurePath;
    if (HasExtension(base, ".7QB") || HasExtension(base, ".7QC"))
        base.resize(base.size() - 4);
    return base + ".7QR";
}

bool IsStructureFile(const std::string& path) { return HasExtension(path, ".7QB") || HasExtension(path, ".7QC"); }
bool IsDataFile(const std::string& path) { return HasExtension(path, ".7QD"); }

const std::string& CompanionDataFile() { return gCompanionData; }
void SetCompanionDataFile(const std::string& path) { gCompanionData = path; }
void SetDataFileToCreate(const std::string& path) { gDataFileToCreate = path; }
// Reading empties the value, so one request creates at most one data file.
std::string TakeDataFileToCreate() { return std::exchange(gDataFileToCreate, std::string()); }
int16_t OpenCount() { return gOpenCount; }
void AddHandedOverDocument(const std::string& path) { gHandedDocuments.push_back(path); }

void SetPendingDatabase(const std::string& structurePath, bool create)
{
    gPendingPath = structurePath;
    gPendingCreate = create;
}

// Hands out the pending database once and clears it. On false the two arguments are untouched.
bool TakePendingDatabase(std::string& structurePath, bool& create)
{
    if (gPendingPath.empty())
        return false;
    structurePath = gPendingPath;
    create = gPendingCreate;
    gPendingPath.clear();
    gPendingCreate = false;
    return true;
}

// On entry `path` is the data file, on success the structure its preferences name; on failure it
// is unchanged. The stored path must name an existing regular file with a structure extension, so
// a structure that was moved away since is not found.
bool FindStructureOfDataFile(std::string& path)
{
    if (!FileExists(path))
        return false;
    const std::string structure =
        gDatabaseServices.ReadDataFilePreference(path, "/Preferences7Q/PreferencesDatabase/StructurePath");
    if (structure.empty() || !FileExists(structure) || !IsStructureFile(structure))
        return false;
    path = structure;
    return true;
}

// Three sources in falling priority: the command line, the documents handed over, the
// application's own structure. The command line ends the search even when its document is not
// taken, so a mistyped name never opens some other database instead.
bool FindStartupDocuments(std::string& structurePath)
{
    structurePath.clear();
    TakeInstanceRequests();
    bool found = false;
    // The document named on the command line: the first argument that is no option
    // (nor the name given to --new).
    const std::vector<std::string>& arguments = ProgramEntry().arguments;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A word that belongs to an option must not be mistaken for a document, and IsOptionValue
        // tells these apart by position.
        if (argument.empty() || argument[0] == '-' || IsOptionValue(arguments, i))
            continue;
        found = TakeDocument(argument, structurePath);
        gHandedDocuments.clear();
        if (!found)
            TellDocumentNotTaken(argument);
        return found;
    }
    // The documents the shell handed over, in order; a later one overrides.
    while (!gHandedDocuments.empty()) {
        // Copied before the pop, because pop_front destroys the element that front refers to.
        const std::string document = gHandedDocuments.front();
        gHandedDocuments.pop_front();
        std::string structure;
        // A document that leads to no structure is passed over without a message and leaves an
        // earlier find in place: of a good, a good and a bad document, the second is opened.
        if (TakeDocument(document, structure)) {
            structurePath = structure;
            found = true;
        }
    }
    // A built application opens its own structure, "../Database/<program name>.7QC"
    // from the program's folder, in place of the open-database dialog.
    if (!found) {
        const ProgramEntryState& entry = ProgramEntry();
        if (!entry.programFolder.empty() && !entry.programFileName.empty()) {
            // With the program folder "/opt/sales/bin" and the program name "Sales" this is
            // "/opt/sales/bin/../Database/Sales.7QC". If there is no such regular file, nothing is
            // found and the caller goes on to the dialog.
            const std::string own =
                entry.programFolder + "/../Database/" + entry.programFileName + ".7QC";
            struct stat info {};
            if (::stat(own.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                structurePath = own;
                found = true;
            }
        }
    }
    return found;
}

// Returns true when a database is open and the program may go on with it. False means that none is
// open, or that an existing one was opened and the main process has no token. A database that was
// named but could not be opened does not lead to the dialog; only the lack of a name does.
bool ChooseStartupDatabase()
{
    ++gOpenCount;
    bool result = true;
    std::string path;
    bool create = false;
    bool demo = false;
    bool refused = false;
    // A document that was told as not opened, and a database chosen in the dialog
    // after it: the program did not give up.
    const int exitBefore = ProgramEntry().exitCode;
    gDocumentRefused = false;
    const bool fromCommandLine = gOpenCount == 1;
    // A refused --new or --demo name must not fall through to the document search, hence the test
    // of `refused` between the two calls. From the second choice on the command line is ignored,
    // otherwise it would open the same database over and over.
    const bool given = fromCommandLine ? NewDatabaseArgument(path, create, demo, refused) || (!refused && FindStartupDocuments(path))
                                       : TakePendingDatabase(path, create);
    refused = refused || gDocumentRefused;
    if (given) {
        // What the file system already says is told before the engine tries.
        const std::string refusal = StartupOpenRefusal(path, create);
        if (!refusal.empty()) {
            TellNotOpened(path, create, refusal);
        } else {
            // Cleared so that LastError afterwards speaks of this open and not of something
            // earlier.
            SetLastError(noErr);
            // Compared after the open: if the count has moved, dialogs were echoed meanwhile and
            // the message points to the lines above it for the reason.
            const int32_t told = DialogEchoCount();
            if (create && demo) {
                const std::string why = gDatabaseServices.CreateDemoDatabase(path);
                if (!why.empty())
                    TellNotOpened(path, create, why);
            } else {
                OpenOrCreate(path, create);
                if (!gDatabaseServices.DatabaseIsOpen())
                    TellNotOpened(path, create,
                                  OpenErrorReason(LastError()) + (DialogEchoCount() != told ? "; the lines above say why" : ""));
                else if (!create && !MainProcessHasToken())
                    result = false;
            }
        }
    } else if (!refused) {
        if (TheApplicationHooks().clearCurrentDateTime)
            TheApplicationHooks().clearCurrentDateTime();
        // Runs until a database is open or the dialog is cancelled. A choice that does not end in
        // an open database brings the dialog back.
        for (;;) {
            uint8_t createFlag = 0;
            if (!ChooseDatabaseToOpen(path, createFlag, 0))
                break;
            bool opened = false;
            if (createFlag) {
                gDatabaseServices.CreateStructure(path);
            } else if (HasExtension(path, ".9BK")) {
                TellRestoreAnswer(gDatabaseServices.RunRestoreDialog(path));
            } else {
                gDatabaseServices.OpenStructure(path);
                // Only a plain open is followed by the token test; after a creation or a restore
                // an open database is enough.
                opened = true;
            }
            if (gDatabaseServices.DatabaseIsOpen()) {
                if (opened && !MainProcessHasToken())
                    result = false;
                break;
            }
        }
    }
    gDatabaseServices.ClearMainProcessMenuFlag();
    if (!gDatabaseServices.DatabaseIsOpen())
        return false;
    // Reached only with a database open. The early return above keeps the exit code of 1 when a
    // document was refused and nothing was opened afterwards.
    ProgramEntry().exitCode = exitBefore;
    ApplyDatabaseSettings();
    gDatabaseServices.UpdateBackupScheduler();
    return result;
}

// The database's own start-up method comes first, then the method set for the user. The result is
// 2 when a user other than the Designer has a start-up method name and 1 otherwise; with 2 the
// pending menu bar is not applied.
int16_t RunStartupMethods()
{
    const int32_t method = gDatabaseServices.StartupDatabaseMethod();
    // Number 0 is a valid method; only a negative answer means there is none.
    if (method >= 0) {
        gDatabaseServices.RunDatabaseMethod(method);
    } else {
        Str255 name = { 0 };
        GetIndexedString(name, kStartupNames, 10);
        RunNamedStartupMethod(std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    }
    VSecurityManager* m = TheSecurityManager();
    // Without a security manager everyone counts as the Designer. This is also what makes the use
    // of `m` in the branch below valid, as it cannot be null there.
    const bool designer = !m || m->IsDesigner();
    if (!designer) {
        if (!PasswordLibraryActive()) {
            const std::string name = gDatabaseServices.UserStartupMethod(m->CurrentUserNumber());
            if (!name.empty()) {
                // The result is 2 even when the name matches no method: RunNamedStartupMethod
                // skips it, but the window is still placed. The Designer's branch below does
                // neither in that case.
                RunNamedStartupMethod(name);
                gDatabaseServices.PlaceApplicationWindow();
                return 2;
            }
        }
    } else if (!PasswordLibraryActive() && m && m->OwnProvider() && !m->OwnProvider()->First().users.empty()) {
        const std::string name = gDatabaseServices.UserStartupMethod(kDesignerUser);
        if (!name.empty() && gDatabaseServices.MethodExists(name)) {
            gDatabaseServices.RunProjectMethod(name);
            gDatabaseServices.PlaceApplicationWindow();
        }
    }
    gDatabaseServices.ApplyPendingMenuBar();
    return 1;
}

// With `store` the data file's path is written into the structure's resource file and returned.
// Without it the stored path is returned, or the name derived from the structure when none is
// stored. An empty result means the resource file could not be opened.
std::string LinkDataFileToStructure(const std::string& structurePath, const std::string& dataPath, bool store)
{
    // The open structure is worked on through its existing reference and is not closed at the end;
    // any other one is opened here and closed again.
    const bool current = structurePath == gOpenStructurePath && gStructureRef > 0;
    const int16_t previous = PseudoCurResFile();
    const int16_t ref = current ? gStructureRef : PseudoOpenResFileByPath(StructureResourcePath(structurePath).c_str());
    if (ref <= 0)
        return {};
    PseudoUseResFile(ref);
    std::string data = dataPath;
    if (store) {
        gDatabaseServices.WriteStoredDataFilePath(ref, dataPath);
    } else {
        data = gDatabaseServices.ReadStoredDataFilePath(ref);
        if (data.empty())
            data = DataFileNameFor(structurePath);
    }
    PseudoUpdateResFile(ref);
    // The caller's current resource file is put back, since later resource calls without a
    // reference depend on it. A value of 0 or less means there was none to restore.
    if (previous > 0)
        PseudoUseResFile(previous);
    if (!current)
        PseudoCloseResFile(ref, true);
    return data;
}

// --- The least opening of a structure ---------------------------------------------------

namespace {

// Nothing is recorded unless the resource manager knows the reference, so a failure leaves the
// state at "no structure open". The caller still owns `ref` then and has to close it.
bool MakeStructureCurrent(int16_t ref, const std::string& path)
{
    CPseudoResManager* manager = PseudoResManager();
    CPseudoResFile* file = manager ? manager->FindFileByRefNum(ref) : nullptr;
    if (!file)
        return false;
    PseudoSetStructureResFile(file);
    gStructureRef = ref;
    gOpenStructurePath = path;
    return true;
}

} // namespace

// Expects the structure's resource file to be current already. On failure the user has been told
// and the structure is closed, so the caller only has to stop.
bool CreateStructureSecurity(bool newStructure)
{
    CreateSecurityManager();
    VSecurityManager* m = TheSecurityManager();
    const int16_t code = m->CreateProvider(newStructure);
    if (code == 0)
        return true;
    // The missing password library has a code of its own for display; other codes are shown as
    // they are.
    const int32_t shown = code == kPasswordLibraryMissing ? kPasswordLibraryMissingCode : code;
    ShowOpenStopped(shown);
    // Nothing the failed open changed (a conversion's users among it) is written.
    LeastCloseStructureUnsaved();
    return false;
}

namespace {

constexpr ResType kNewPasswordMark = 0x50576E77; // 'PWnw'
constexpr int16_t kMaintenanceTexts = 8012;
constexpr int16_t kNoDesignerPassword = 26;

// A repaired copy whose users were reset without a password the Designer could keep
// carries the mark 'PWnw' 0: no password opens it until the Designer has chosen one
// ("NewDesignerPassword": "password" and "confirm", equal and not empty).
void AskNewDesignerPassword(VSecurityManager* m)
{
    Handle mark = PseudoGetResource(kNewPasswordMark, 0, true);
    VSecurityProvider_7Q* own = m->OwnProvider();
    if (mark == nullptr || own == nullptr)
        return;
    DialogVariables vars;
    vars["password"] = "";
    vars["confirm"] = "";
    const FormDialogAnswer answer = RunFormDialog("NewDesignerPassword", vars);
    std::string password = vars["password"], confirm = vars["confirm"];
    WipeSecret(vars["password"]);
    WipeSecret(vars["confirm"]);
    // The order matters: StorePassword is reached only when the form was accepted and the two
    // entries are equal, not empty and within the length limit. The limit counts bytes, so
    // accented letters in UTF-8 take more than one.
    const bool chosen = answer.accepted && !password.empty() && password == confirm &&
                        password.size() <= size_t(kMaxPasswordLength) && own->StorePassword(kDesignerUser, password);
    WipeSecret(password);
    WipeSecret(confirm);
    // The mark goes only after the new password has been saved. If the save fails the mark stays,
    // and the question comes again at the next open.
    if (chosen && own->Save() == noErr) {
        if (Handle again = PseudoGetResource(kNewPasswordMark, 0, true)) {
            PseudoRemoveResource(again);
            PseudoUpdateResFile(PseudoCurResFile());
        }
        return;
    }
    Str255 text = { 0 };
    GetIndexedString(text, kMaintenanceTexts, kNoDesignerPassword);
    AlertDialog(text);
}

} // namespace

// Runs after CreateStructureSecurity, because the manager's provider is used without a test.
// Nothing is returned: after a login that was not completed the structure is still open, just
// without a token.
void LogInStructureUser(bool newStructure)
{
    VSecurityManager* m = TheSecurityManager();
    if (m == nullptr)
        return;
    if (!newStructure)
        AskNewDesignerPassword(m);
    if (newStructure || m->Provider()->HasNoPasswords()) {
        // No passwords: every process acts as the Designer, without a login.
        if (VSecurityToken* t = m->GetToken(kDesignerUser, nullptr)) {
            m->SetCurrentToken(t, true);
            // Gives back the reference GetToken returned, once the manager has been handed the
            // token.
            t->Release();
        }
        return;
    }
    Login(true);
}

// Last step of opening or creating a structure. On failure it shows the reason and closes the
// structure, so false means nothing is left open.
bool LoadStructureModules()
{
    constexpr int16_t kModuleMessages = 444;
    PseudoUseResFile(gStructureRef);
    auto* manager = new ModuleMgr;
    // Registered before loading, which also settles ownership: CloseLeastStructure deletes the
    // registered manager, on the failure path below as well as at a normal close.
    SetModuleMgr(manager);
    const int16_t code = manager->LoadModules(false);
    if (code == kModulesLoaded)
        return true;
    // Message 4 is for a module number that is too low, 5 for one too high, and 3 for any other
    // failure.
    const int16_t item = code == kModuleNumberTooLow ? 4 : code == kModuleNumberTooHigh ? 5 : 3;
    Str255 text = { 0 };
    GetIndexedString(text, kModuleMessages, item);
    AlertDialog(text);
    LeastCloseStructure();
    return false;
}

bool LeastDatabaseIsOpen() { return gStructureRef > 0; }
std::string LeastOpenStructurePath() { return gOpenStructurePath; }

namespace {

// Takes things down in the order of their dependence: the closing hook runs while the file is
// still open, then security and the modules go, and the resource file is closed last. With nothing
// open the hook and the file steps are skipped, so calling it twice does no harm.
void CloseLeastStructure(bool writeChanges)
{
    if (gStructureRef > 0 && gDatabaseServices.StructureClosing)
        gDatabaseServices.StructureClosing();
    if (VSecurityManager* m = TheSecurityManager())
        m->Shutdown();
    if (ModuleMgr* modules = TheModuleMgr()) {
        // Unregistered before the delete, so that code running in the destructor cannot reach a
        // half-destroyed manager through TheModuleMgr.
        SetModuleMgr(nullptr);
        delete modules;
    }
    if (gStructureRef > 0) {
        PseudoSetStructureResFile(nullptr);
        PseudoCloseResFile(gStructureRef, writeChanges);
    }
    gStructureRef = -1;
    gOpenStructurePath.clear();
}

} // namespace

void LeastCloseStructure() { CloseLeastStructure(true); }
void LeastCloseStructureUnsaved() { CloseLeastStructure(false); }

// Closes the current structure first, even if the new one then fails to open. Returns noErr or a
// negative code: -48 when a file is already there, -120 when the folder is missing, -43 when one
// of the two files to open is missing. Security, login and modules are left to the caller.
int16_t OpenStructureFile(const std::string& structurePath, bool create)
{
    LeastCloseStructure();
    const std::string resources = StructureResourcePath(structurePath);
    int16_t ref = 0;
    if (create) {
        // Nothing of another database is replaced: not the structure, nor a resource or
        // data file left beside it.
        struct stat info {};
        if (::lstat(structurePath.c_str(), &info) == 0 || !ExistingCompanions(structurePath).empty())
            return -48;
        // The structure file itself, then its resource file.
        const int fd = ::open(structurePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              kDatabaseFileMode);
        if (fd < 0)
            return errno == EEXIST ? int16_t(-48) : errno == ENOENT || errno == ENOTDIR ? int16_t(-120) : int16_t(-36);
        ::close(fd);
        // The structure file itself stays empty here; the reference kept from now on is that of
        // the resource file beside it.
        ref = PseudoCreateResFileByPath(resources.c_str(), 0x42415335 /* 'BAS5' */, 0x37513036 /* '7Q06' */);
        if (ref <= 0) {
            // Made here a moment ago: nothing of it stays.
            ::unlink(structurePath.c_str());
            ::unlink(resources.c_str());
        }
    } else {
        if (!FileExists(structurePath) || !FileExists(resources))
            return -43;
        ref = PseudoOpenResFileByPath(resources.c_str());
    }
    if (ref <= 0 || !MakeStructureCurrent(ref, structurePath)) {
        // Read before the close below, which could set a result of its own.
        const OSErr error = PseudoResError();
        if (ref > 0)
            PseudoCloseResFile(ref, false);
        // A failure must never come back as noErr, so -1 stands in when the resource manager has
        // recorded no error.
        return error != noErr ? error : int16_t(-1);
    }
    return noErr;
}

// Like OpenStructureFile without creation, but the resource file goes through
// PseudoOpenOldResFile, which takes a file specification instead of a path. A path that cannot be
// turned into one is answered with -43, like a missing file.
int16_t OpenOlderStructureFile(const std::string& structurePath)
{
    LeastCloseStructure();
    const std::string resources = StructureResourcePath(structurePath);
    TbFileSpec spec {};
    if (!FileExists(structurePath) || !FileExists(resources) || TbFileSpecFromPath(resources.c_str(), &spec) != noErr)
        return -43;
    const int16_t ref = PseudoOpenOldResFile(spec);
    if (ref <= 0 || !MakeStructureCurrent(ref, structurePath)) {
        const OSErr error = PseudoResError();
        if (ref > 0)
            PseudoCloseResFile(ref, false);
        return error != noErr ? error : int16_t(-1);
    }
    return noErr;
}

// The steps build on each other: the file holds the users, the users are needed for the login, and
// the modules come last. CreateStructureSecurity and LoadStructureModules close the structure
// themselves when they fail.
bool LeastOpenStructure(const std::string& structurePath)
{
    if (OpenStructureFile(structurePath, false) != noErr)
        return false;
    if (!CreateStructureSecurity(false))
        return false;
    LogInStructureUser(false);
    return LoadStructureModules();
}

bool LeastCreateStructure(const std::string& structurePath)
{
    if (OpenStructureFile(structurePath, true) != noErr)
        return false;
    if (!CreateStructureSecurity(true))
        return false;
    LogInStructureUser(true);
    return LoadStructureModules();
}

// Answers a later copy of the program: `text` is what it is told, and false means its request was
// turned down. Nothing is opened here; a document itself arrives through the openDocument hook.
bool AnswerInstanceRequest(const std::vector<std::string>& arguments, std::string& text)
{
    std::string document;
    bool makes = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--new" || arguments[i] == "--demo") {
            makes = true;
            // With no name after the option `document` stays empty, and the request is answered
            // like one without arguments: the running copy comes to the front and the result is
            // true.
            if (i + 1 < arguments.size())
                document = arguments[i + 1];
            break;
        }
        if (!arguments[i].empty() && arguments[i][0] != '-' && !IsOptionValue(arguments, i)) {
            document = arguments[i];
            break;
        }
    }
    const bool open = gDatabaseServices.DatabaseIsOpen();
    const std::string current = open ? gDatabaseServices.OpenStructurePath() : std::string();
    if (document.empty()) {
        text = "the running copy came to the front" + (open ? "; " + current + " is open" : std::string());
        return true;
    }
    if (makes) {
        text = "the running copy makes no database of another copy's; " +
               (open ? current + " is open" : std::string("end it first"));
        return false;
    }
    if (open) {
        struct stat a {}, b {};
        // Compares device and inode instead of the text of the paths, so the same file reached
        // through a link or another spelling counts as the open one.
        if (::stat(document.c_str(), &a) == 0 && ::stat(current.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino) {
            text = current + " is open in the running copy";
            return true;
        }
        text = "another database is open there (" + current + "); " + document + " was not opened";
        return false;
    }
    // Starting: a database named on its own command line comes first.
    std::string own;
    const std::vector<std::string>& mine = ProgramEntry().arguments;
    // Finds what this copy was itself started with: the first document, or the name after --new or
    // --demo. For "--new Base.7QB" it is "Base.7QB"; other options are passed over.
    for (size_t i = 0; i < mine.size() && own.empty(); ++i)
        if (!mine[i].empty() && !IsOptionValue(mine, i) &&
            (mine[i][0] != '-' || ((mine[i] == "--new" || mine[i] == "--demo") && i + 1 < mine.size())))
            own = mine[i][0] == '-' ? mine[i + 1] : mine[i];
    if (OpenCount() <= 1 && !own.empty()) {
        text = "the running copy opens " + own + "; " + document + " was not opened";
        return false;
    }
    // The same condition as in the openDocument hook, a first choice not yet past and no database
    // open, so the promise made here fits what the hook accepts.
    if (OpenCount() <= 1) {
        text = document + " goes to the running copy, which opens it";
        return true;
    }
    text = "the running copy is choosing a database; " + document + " was not opened";
    return false;
}

// Resets the choice of a database only. The open structure's path and reference are left alone,
// because they belong to a file that CloseLeastStructure has to close.
void ResetStartupState()
{
    gOpenCount = 0;
    gDocumentRefused = false;
    gPendingPath.clear();
    gPendingCreate = false;
    gCompanionData.clear();
    gDataFileToCreate.clear();
    gHandedDocuments.clear();
}

void InstallDatabaseOpening()
{
    ResetStartupState();
    ApplicationHooks& app = TheApplicationHooks();
    app.createSecurityManager = CreateSecurityManager;
    app.deleteSecurityManager = [] {
        // The structure is closed while the security manager still exists, since closing shuts
        // that manager down.
        gDatabaseServices.CloseStructure();
        DeleteSecurityManager();
    };
    app.chooseStartupDatabase = ChooseStartupDatabase;
    // Documents dropped on the frame or handed over by a later copy before the first
    // open step are start documents.
    TheFrameServices().openDocument = [](const std::string& path) {
        // Later documents are dropped without a message; the queue is read only during the first
        // choice.
        if (OpenCount() <= 1 && !gDatabaseServices.DatabaseIsOpen())
            AddHandedOverDocument(path);
    };
    app.runStartupMethods = RunStartupMethods;
    gProgramEntryHooks.AnswerInstanceRequest = AnswerInstanceRequest;
    InstallSecurityTokens();
}
