#include "design/builder/BuildDialog.h"

#include "app/ProcessWindows.h"
#include "app/ToolboxStart.h"
#include "app/VersionMarks.h"
#include "app/services/DatabaseServices.h"
#include "design/builder/BuildAssembly.h"
#include "design/builder/BuildLog.h"
#include "design/builder/BuildTexts.h"
#include "forms/entry/DialogRun.h"
#include "host/DialogProvider.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlText.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Resources.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;
namespace xc = xercesc;

namespace {

bool gOpen = false;

// A resource file opened for one check and closed after it, the current file kept.
class ResourceFileUse {
public:
    explicit ResourceFileUse(const std::string& path)
    {
        const int16_t saved = TbResFileGetCurrent();
        std::error_code ec;
        if (fs::is_regular_file(path, ec))
            fRef = TbResFileOpenByName(path, kTbResPermRead);
        TbResFileSetCurrent(saved);
    }
    ~ResourceFileUse()
    {
        if (fRef != kTbResNoFile) {
            const int16_t saved = TbResFileGetCurrent();
            TbResFileClose(fRef);
            if (saved != fRef)
                TbResFileSetCurrent(saved);
        }
    }
    ResourceFileUse(const ResourceFileUse&) = delete;
    ResourceFileUse& operator=(const ResourceFileUse&) = delete;
    bool Open() const { return fRef != kTbResNoFile; }
    int16_t Ref() const { return fRef; }

private:
    int16_t fRef = kTbResNoFile;
};

std::string CompanionOf(const std::string& engineFolder)
{
    return (fs::path(engineFolder) / "share" / "7q" / "Res7Q.RSR").string();
}

// The program and its companion of an engine folder: 0, `noProgram` or -50.
int16_t CheckProgramAndCompanion(const std::string& folder, int16_t noProgram)
{
    if (folder.empty() || EngineProgram(folder).empty())
        return noProgram;
    return ResourceFileUse(CompanionOf(folder)).Open() ? int16_t(0) : int16_t(-50);
}

class FatalErrors : public xc::DOMErrorHandler {
public:
    bool handleError(const xc::DOMError& error) override
    {
        if (error.getSeverity() != xc::DOMError::DOM_SEVERITY_WARNING)
            fFailed = true;
        return false;
    }
    bool fFailed = false;
};

std::string NameOf(const xc::DOMNode* node)
{
    return XmlToUtf8(std::u16string(reinterpret_cast<const char16_t*>(node->getNodeName())));
}

std::string TextOf(const xc::DOMNode* node)
{
    const XMLCh* text = node->getTextContent();
    return text ? XmlToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text))) : std::string();
}

// "CFBundleIdentifier" of a property list: the text of the element after its key in
// the top dictionary. False when the file is no such document.
bool ReadBundleIdentifier(const std::string& plist, std::string& identifier)
{
    std::ifstream in(plist, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return false;
    if (!XmlLibraryReady())
        return false;
    xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "Info.plist", false);
    FatalErrors errors;
    ClosedDocument document;
    const xc::DOMDocument* doc = document.Parse(source, errors);
    if (doc == nullptr || errors.fFailed || doc->getDocumentElement() == nullptr)
        return false;
    for (xc::DOMNode* dict = doc->getDocumentElement()->getFirstChild(); dict; dict = dict->getNextSibling()) {
        if (dict->getNodeType() != xc::DOMNode::ELEMENT_NODE || NameOf(dict) != "dict")
            continue;
        bool afterKey = false;
        for (xc::DOMNode* n = dict->getFirstChild(); n; n = n->getNextSibling()) {
            if (n->getNodeType() != xc::DOMNode::ELEMENT_NODE)
                continue;
            const std::string name = NameOf(n);
            if (afterKey) {
                if (name != "string")
                    return false;
                identifier = TextOf(n);
                return true;
            }
            afterKey = name == "key" && TextOf(n) == "CFBundleIdentifier";
        }
    }
    return false;
}

bool EndsWithApp(const std::string& folder)
{
    std::string name = folder;
    while (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.pop_back();
    return name.size() >= 4 && (name.compare(name.size() - 4, 4, ".app") == 0 || name.compare(name.size() - 4, 4, ".APP") == 0);
}

const char* Flag(bool on) { return on ? "1" : "0"; }
bool On(const DialogVariables& v, const char* name)
{
    const auto it = v.find(name);
    return it != v.end() && std::strtol(it->second.c_str(), nullptr, 10) != 0;
}
std::string Text(const DialogVariables& v, const char* name)
{
    const auto it = v.find(name);
    return it == v.end() ? std::string() : it->second;
}

std::string Joined(const std::vector<std::string>& rows)
{
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i)
        out += (i ? "\r" : "") + rows[i];
    return out;
}

// The dialog's form variables for one round.
DialogVariables VariablesOf(const BuildDialogState& s, bool engineOk, bool buildAppEnabled)
{
    DialogVariables v;
    v["fAppName"] = s.fAppName;
    v["fDestFolder"] = s.fDestFolder.shown;
    v["fEngineFolder"] = s.fEngineFolder.shown;
    v["fServerFolder"] = s.fServerFolder.shown;
    v["fWinClientFolder"] = s.fWinClientFolder.shown;
    v["fMacClientFolder"] = s.fMacClientFolder.shown;
    v["cbBuildCompiled"] = Flag(s.cbBuildCompiled);
    v["cbApplication"] = Flag(s.cbApplication);
    v["cbBuildApp"] = Flag(s.cbBuildApp);
    v["cbDBClientServer"] = Flag(s.cbDBClientServer);
    v["cbMAJClient"] = Flag(s.cbMAJClient);
    v["cbServer"] = Flag(s.cbServer);
    v["cbClientWin"] = Flag(s.cbClientWin);
    v["cbClientMac"] = Flag(s.cbClientMac);
    v["vCurrentVers"] = std::to_string(s.vCurrentVers);
    v["vIsPathEngineOK"] = Flag(engineOk);
    // Its outcome is seen in the enabling of "cbBuildApp", not as a number.
    ShowFormObject(v, "vIsPathEngineOK", false);
    std::vector<std::string> names, included, ids;
    for (const BuildDialogState::PluginRow& row : s.plugins) {
        names.push_back(row.fPluginText);
        included.push_back(row.fPluginBool ? "Yes" : "No");
        ids.push_back(std::to_string(row.fPluginID));
    }
    v["fPluginText"] = Joined(names);
    v["fPluginBool"] = Joined(included);
    v["fPluginID"] = Joined(ids);
    v["lbPlugins"] = "0";
    for (const auto& [object, enabled] : BuildDialogEnabling(s, buildAppEnabled))
        EnableFormObject(v, object, enabled);
    return v;
}

// What the person changed in a round back into the state.
void ReadBack(BuildDialogState& s, const DialogVariables& v)
{
    s.fAppName = Text(v, "fAppName");
    s.cbBuildCompiled = On(v, "cbBuildCompiled");
    s.cbApplication = On(v, "cbApplication");
    s.cbBuildApp = On(v, "cbBuildApp");
    s.cbDBClientServer = On(v, "cbDBClientServer");
    s.cbMAJClient = On(v, "cbMAJClient");
    s.cbServer = On(v, "cbServer");
    s.cbClientWin = On(v, "cbClientWin");
    s.cbClientMac = On(v, "cbClientMac");
    const std::string version = Text(v, "vCurrentVers");
    char* end = nullptr;
    const long n = std::strtol(version.c_str(), &end, 10);
    if (!version.empty() && end != nullptr && *end == '\0' && n >= 0 && n <= INT32_MAX)
        s.vCurrentVers = int32_t(n);
}

// Brings the open dialog's window to the front, when it has one.
void SelectOpenBuildDialog()
{
    for (DialogHandle d = FirstOpenDialog(); d != nullptr; d = d->nextDialog) {
        const std::string name(reinterpret_cast<const char*>(d->formName + 1), d->formName[0]);
        if (name == kBuildDialogForm && d->context != nullptr) {
            if (TbWindow* window = d->context->EntryWindow())
                SelectProcessWindow(window);
            return;
        }
    }
}

void AlertCode(int16_t code) { AlertDialogText(BuilderText(MessageIndexOf(code))); }

struct OpenFlag {
    OpenFlag() { gOpen = true; }
    ~OpenFlag() { gOpen = false; }
};

} // namespace

bool BuildDialogIsOpen() { return gOpen; }

int16_t CompareEngineVersion(int16_t ownFile, int16_t otherFile)
{
    uint16_t ownSignature = 0, ownVersion = 0, otherSignature = 0, otherVersion = 0;
    const OSErr own = GetVersionMarks(ownFile, ownSignature, ownVersion);
    const OSErr other = GetVersionMarks(otherFile, otherSignature, otherVersion);
    // The engine of the same build carries the program's own marks (or, like it, none);
    // the comparison of two products would call that the same signature.
    if (own == noErr && other == noErr && ownSignature == otherSignature && ownVersion == otherVersion)
        return 0;
    if (own == kVersionMarkMissing && other == kVersionMarkMissing)
        return 0;
    return CompareVersionMarks(ownFile, otherFile);
}

int16_t CheckStandaloneEngine(const std::string& folder)
{
    if (folder.empty() || EngineProgram(folder).empty())
        return kBuildNoEngine;
    ResourceFileUse engine(CompanionOf(folder));
    if (!engine.Open())
        return kBuildNoEngine;
    ResourceFileUse own(ProgramResourceFilePath());
    if (!own.Open() || CompareEngineVersion(own.Ref(), engine.Ref()) != 0)
        return 26;
    return 0;
}

int16_t CheckServerEngine(const std::string& folder) { return CheckProgramAndCompanion(folder, kBuildNoServerEngine); }

int16_t CheckWinClientEngine(const std::string& folder)
{
    return CheckProgramAndCompanion(folder, kBuildNoClientDestination);
}

int16_t CheckMacClientEngine(const std::string& folder)
{
    if (folder.empty())
        return 66;
    if (!EndsWithApp(folder))
        return 0;
    std::error_code ec;
    const fs::path contents = fs::path(folder) / "Contents";
    if (!fs::is_directory(contents, ec))
        return 64;
    const fs::path plist = contents / "Info.plist";
    if (!fs::is_regular_file(plist, ec))
        return -43;
    std::string identifier;
    if (!ReadBundleIdentifier(plist.string(), identifier) || identifier != kMacClientBundleIdentifier)
        return 64;
    return 0;
}

BuildDialogState::Folder StoredFolderOf(const std::string& structureFolder, const std::string& chosen)
{
    BuildDialogState::Folder folder;
    folder.shown = chosen;
    if (!folder.shown.empty() && folder.shown.back() != '/')
        folder.shown += '/';
    const std::string& p = folder.shown;
    if (p.size() < structureFolder.size() || p.compare(0, structureFolder.size(), structureFolder) != 0 ||
        structureFolder.empty()) {
        folder.relative = false;
        folder.stored = p;
        return folder;
    }
    // The remainder after the structure folder's separator: one that began with "/"
    // would read back as an absolute path.
    folder.relative = true;
    folder.stored = p.substr(structureFolder.size());
    return folder;
}

std::string UsableFolder(const BuildDialogState::Folder& folder)
{
    const std::string& text = folder.shown;
    std::error_code ec;
    if (text.empty() || text[0] == '<' || !fs::is_directory(text, ec))
        return {};
    return text;
}

std::map<std::string, bool> BuildDialogEnabling(const BuildDialogState& s, bool buildAppEnabled)
{
    std::map<std::string, bool> on;
    on["cbBuildApp"] = buildAppEnabled;
    on["bFindEngineFolder"] = s.cbApplication;
    for (const char* object : { "cbMAJClient", "cbServer", "cbClientWin", "bFindServerFolder", "bFindWinClientFolder" })
        on[object] = s.cbDBClientServer;
    on["cbClientMac"] = on["bFindMacClientFolder"] = s.cbDBClientServer && s.cbMAJClient;
    on["bCompile"] = s.cbBuildCompiled || (on["cbBuildApp"] && s.cbBuildApp) || s.cbDBClientServer;
    return on;
}

int16_t OpenBuildDialog() { return OpenBuildDialog(BuildContext {}); }

int16_t OpenBuildDialog(const BuildContext& given)
{
    if (gOpen) {
        SelectOpenBuildDialog();
        return kBuildCancelled;
    }
    BuildContext context = given;
    context.interactive = true;
    if (context.structurePath.empty())
        context.structurePath = gDatabaseServices.OpenStructurePath();
    if (context.structurePath.empty())
        return kBuildCancelled;
    const std::string structureFolder = fs::path(context.structurePath).parent_path().string() + "/";
    const std::string settingsPath = BuildSettingsPath(structureFolder);
    const std::vector<BuildPlugin> plugins = BuildPluginSource() ? BuildPluginSource()() : LoadedBuildPlugins();
    BuildDialogState s;
    if (!LoadBuildSettingsIntoDialog(s, settingsPath, context.structurePath, plugins)) {
        AlertDialogText(BuilderTextWithPath(kTextSettingsUnreadable, settingsPath));
        return kBuildCancelled;
    }
    OpenFlag open;
    bool engineOk = CheckStandaloneEngine(UsableFolder(s.fEngineFolder)) == 0;
    bool buildAppEnabled = s.cbApplication;

    auto choose = [&](BuildDialogState::Folder& folder) {
        FolderDialogRequest request;
        request.initialFolder = UsableFolder(folder);
        const FolderDialogAnswer answer = HostRunFolderDialog(request);
        if (!answer.confirmed || answer.path.empty())
            return false;
        folder = StoredFolderOf(structureFolder, answer.path);
        return true;
    };

    for (;;) {
        DialogVariables v = VariablesOf(s, engineOk, buildAppEnabled);
        const FormDialogAnswer answer = RunFormDialog(kBuildDialogForm, v);
        if (!answer.accepted || answer.button == "bCancel")
            return kBuildCancelled;
        ReadBack(s, v);
        const std::string& b = answer.button;
        if (b == "cbApplication") {
            buildAppEnabled = s.cbApplication;
        } else if (b == "lbPlugins") {
            const long row = std::strtol(Text(v, "lbPlugins").c_str(), nullptr, 10);
            if (row >= 1 && size_t(row) <= s.plugins.size())
                s.plugins[size_t(row - 1)].fPluginBool = !s.plugins[size_t(row - 1)].fPluginBool;
        } else if (b == "bApply") {
            if (!SaveBuildSettingsFromDialog(s, settingsPath))
                AlertDialogText(BuilderTextWithPath(kTextSettingsUnwritten, settingsPath));
        } else if (b == "bFindDestFolder") {
            choose(s.fDestFolder);
        } else if (b == "bFindEngineFolder") {
            if (choose(s.fEngineFolder)) {
                engineOk = CheckStandaloneEngine(UsableFolder(s.fEngineFolder)) == 0;
                buildAppEnabled = s.cbApplication && engineOk;
            }
        } else if (b == "bFindServerFolder") {
            if (choose(s.fServerFolder))
                (void)CheckServerEngine(UsableFolder(s.fServerFolder));
        } else if (b == "bFindWinClientFolder") {
            if (choose(s.fWinClientFolder))
                (void)CheckWinClientEngine(UsableFolder(s.fWinClientFolder));
        } else if (b == "bFindMacClientFolder") {
            if (choose(s.fMacClientFolder))
                (void)CheckMacClientEngine(UsableFolder(s.fMacClientFolder));
        } else if (b == "bCompile") {
            // A click the enabling refuses (a script may press anything) builds nothing.
            if (!BuildDialogEnabling(s, buildAppEnabled)["bCompile"])
                continue;
            if (s.fAppName.empty() || s.fAppName[0] == ':') {
                AlertCode(-43);
                continue;
            }
            if (s.cbApplication && s.cbBuildApp) {
                const int16_t check = CheckStandaloneEngine(UsableFolder(s.fEngineFolder));
                if (check != 0) {
                    AlertCode(check);
                    continue;
                }
            }
            if (!SaveBuildSettingsFromDialog(s, settingsPath)) {
                AlertDialogText(BuilderTextWithPath(kTextSettingsUnwritten, settingsPath));
                continue;
            }
            break;
        }
    }
    // The dialog is closed before the build runs.
    gOpen = false;
    return BuildApplicationFromSettings(settingsPath, context);
}
