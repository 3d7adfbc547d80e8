/*
 * Runs the properties form as a loop of rounds: each round ends with the name of a button or
 * field, which is handed to the event handler, cancels, accepts or simply starts another round.
 * The form's values live in one map of strings that the loaders fill at opening, the event handler
 * edits and accepting writes to the settings. The page list and the last selected position are
 * file-level state, so they outlast one dialog object. Opening has to come first, because it sets
 * the list pointer and records the values that accepting compares with and cancelling restores.
 */
#include "app/DatabasePropertiesDialog.h"
#include "app/services/DatabaseServices.h"

#include "app/DatabaseSettings.h"
#include "app/DialogArrays.h"
#include "app/VSecurityManager.h"
#include "app/services/SettingsServices.h"
#include "host/Folders.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/CommentRecord.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Packs four characters into one resource type, the first in the highest byte, so "DOCH" gives
// 0x444F4348. The cast to uint8_t keeps a character above 127 from spreading its sign over the
// other bytes, and the array of five admits just four characters and the terminator.
constexpr ResType Type(const char (&t)[5])
{
    return ResType(uint8_t(t[0])) << 24 | ResType(uint8_t(t[1])) << 16 | ResType(uint8_t(t[2])) << 8 | ResType(uint8_t(t[3]));
}

constexpr int16_t kMessageCompareChanged = 10;
constexpr int16_t kMessageWriteFailed = 11;
// The same limits that SaveStyleEntries applies when it fills its fixed-size fields, so a change
// here needs one there too.
constexpr size_t kStyleNameMax = 29;
constexpr size_t kStyleTextMax = 79;
constexpr uint32_t kMegabyte = 1048576;

// Owns the page list. An open dialog holds a plain pointer to it in fList, so neither a rebuild
// for the other mode nor ForgetPropertiesPageList may run while a dialog still uses it.
std::unique_ptr<PropertiesPageList> gList;
// A position from 1 among the shown entries, not a page number, so its meaning depends on which
// section is expanded. It is checked against the number of shown entries before use, since a
// rebuilt list may be shorter.
int32_t gRemembered = 1;

// The objects of the backup pages that the backups react to.
const std::vector<std::string> kBackupPageObjects = { "b_Choose_Bk", "b_AddFolder", "b_Add", "b_Remove",
    "chk_UseLogFile", "b_Choose_Log", "brd_NeverBackup", "brd_EveryXHoursBackup", "brd_EveryDayBackup",
    "brd_EveryWeekBackup", "brd_EveryMonthBackup", "chk_Monday", "chk_Tuesday", "chk_Wednesday", "chk_Thursday",
    "chk_Friday", "chk_Saturday", "chk_Sunday" };

// An entry shown in the list: its section and page (npos for the section itself).
struct Shown {
    size_t section;
    size_t page;
};

// Flattens the list into the order the form shows, which turns a position of "ftab" into a section
// and a page. With two sections of three and two pages and only the second expanded, the entries
// are section 0, section 1, then its pages 0 and 1, so position 4 is page index 1 of section 1.
std::vector<Shown> ShownEntries(const PropertiesPageList& list)
{
    std::vector<Shown> shown;
    for (size_t s = 0; s < list.sections.size(); ++s) {
        shown.push_back({ s, std::string::npos });
        if (list.sections[s].expanded)
            for (size_t p = 0; p < list.sections[s].pages.size(); ++p)
                shown.push_back({ s, p });
    }
    return shown;
}

void SetIcons(PropertiesSection& section)
{
    for (size_t p = 0; p < section.pages.size(); ++p)
        section.pages[p].icon = p == section.current ? 1320 : 1321;
}

std::string Item(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    TbStringListGetItem(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// A missing variable and an empty one both give the fallback; text that does not begin with a
// number gives 0 through atoi.
int32_t ToInt(const DialogVariables& v, const std::string& name, int32_t fallback = 0)
{
    const auto it = v.find(name);
    return it == v.end() || it->second.empty() ? fallback : std::atoi(it->second.c_str());
}

bool On(const DialogVariables& v, const std::string& name) { return ToInt(v, name) != 0; }

std::string ReadUserText(int16_t id)
{
    Str255 text = { 0 };
    ReadResourcePString(Type("DOCH"), id, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void WriteUserText(int16_t id, const std::string& value)
{
    Str255 text = { 0 };
    // The length of a Pascal string is one byte, so the value is cut at 255 characters before the
    // cast, and the copy below uses the cut length.
    text[0] = uint8_t(std::min<size_t>(value.size(), 255));
    std::memcpy(text + 1, value.data(), text[0]);
    WriteResourcePString(Type("DOCH"), id, text);
}

} // namespace

std::string CommentTemplateInsertion(const std::string& button)
{
    if (button == "bTplUser")
        return "#N";
    if (button == "bTplDate")
        return "#D";
    if (button == "bTplTime")
        return "#H";
    return {};
}

// Strips markers from the end until one is not recognised. "Pages:8:d" first loses "d", which
// makes it a design-mode item, then "8", which becomes the number, and leaves "Pages". The text
// and number are filled in even when the result is false.
bool ParsePropertiesItem(const std::string& item, bool designMode, std::string& text, bool& hasNumber, int32_t& number)
{
    text = item;
    hasNumber = false;
    number = 0;
    bool designOnly = false, never = false;
    for (size_t colon = text.rfind(':'); colon != std::string::npos; colon = text.rfind(':')) {
        const std::string marker = text.substr(colon + 1);
        // A leading minus is skipped in the search for other characters, so a lone "-" would pass
        // as digits without the last test.
        const bool digits = !marker.empty() && marker.find_first_not_of("0123456789", marker[0] == '-' ? 1 : 0) ==
                                                   std::string::npos && marker != "-";
        // Only one number is taken: in "A:3:4" the 4 is the number, and the 3 then ends the loop,
        // leaving the text "A:3".
        if (digits && !hasNumber) {
            hasNumber = true;
            number = int32_t(std::strtol(marker.c_str(), nullptr, 10));
        } else if (marker == "d") {
            designOnly = true;
        } else if (marker == "m") {
            never = true;
        } else {
            break;
        }
        text.resize(colon);
    }
    return !never && (designMode || !designOnly);
}

// Builds the list once per mode and hands out a reference to the cached object. Calling it with
// the other mode destroys that object, and with it the expanded and current marks the user left
// there.
PropertiesPageList& GetPropertiesPageList(bool designMode)
{
    if (gList && gList->designMode == designMode)
        return *gList;
    gList = std::make_unique<PropertiesPageList>();
    gList->designMode = designMode;
    for (int16_t i = 1; i < 1000; ++i) {
        const std::string item = Item(kPropertiesPageList, i);
        if (item.empty())
            break;
        std::string text;
        bool hasNumber = false;
        int32_t number = 0;
        // A skipped section does not take its pages along: pages that follow it join the last
        // section that was kept, so each of them needs its own marker to be hidden.
        if (!ParsePropertiesItem(item, designMode, text, hasNumber, number))
            continue;
        // The item's text is in Mac Roman, while the form's variables get UTF-8. The markers are
        // already gone at this point.
        const std::string shown = TbMacRomanToUtf8(text.data(), text.size());
        if (!hasNumber || number <= 0) {
            PropertiesSection section;
            section.text = shown;
            section.reference = number;
            // Numbers of sections are zero or negative, so the subtraction counts upward: 0 gives
            // icon 1300 and -3 gives 1303.
            section.icon = int16_t(1300 - number);
            gList->sections.push_back(section);
        } else {
            // A page that comes before any section still needs an owner, so a section without text
            // is made for it; back() on an empty vector would be undefined.
            if (gList->sections.empty())
                gList->sections.push_back(PropertiesSection {});
            gList->sections.back().pages.push_back(PropertiesPage { shown, number, 1321 });
        }
    }
    for (PropertiesSection& s : gList->sections)
        SetIcons(s);
    // The first section starts open; from then on the list keeps what the user opened.
    if (!gList->sections.empty())
        gList->sections.front().expanded = true;
    return *gList;
}

void ForgetPropertiesPageList()
{
    // Both go together, because the remembered position only has meaning for the expanded state
    // kept in the list.
    gList.reset();
    gRemembered = 1;
}

std::string StoredDocumentationFolder(const std::string& folder, const std::string& programFolder)
{
    if (folder.size() >= 256)
        return std::string();
    // The slash belongs to the prefix so that a sibling folder does not match: with the program in
    // "C:/App", "C:/App/Docs" is stored as ".\Docs" while "C:/App2/Docs" stays whole. The program
    // folder itself, with nothing after the slash, also stays whole.
    const std::string prefix = programFolder + "/";
    if (!programFolder.empty() && folder.compare(0, prefix.size(), prefix) == 0 && folder.size() > prefix.size())
        return ".\\" + folder.substr(prefix.size());
    return folder;
}

VPropertiesDialog::VPropertiesDialog(int32_t page, bool designMode, int32_t frontDesignKind)
    : fRequestedPage(page), fDesignMode(designMode), fFrontKind(frontDesignKind)
{
}

void VPropertiesDialog::ShowList()
{
    // Three arrays joined in the same order: one position in them, and in "ftab", names the same
    // entry. They must be rebuilt whenever a section expands or an icon changes.
    std::vector<std::string> texts, icons, refs;
    for (const Shown& e : ShownEntries(*fList)) {
        const PropertiesSection& s = fList->sections[e.section];
        if (e.page == std::string::npos) {
            texts.push_back(s.text);
            icons.push_back(std::to_string(s.icon));
            refs.push_back(std::to_string(s.reference));
        } else {
            texts.push_back(s.pages[e.page].text);
            icons.push_back(std::to_string(s.pages[e.page].icon));
            refs.push_back(std::to_string(s.pages[e.page].page));
        }
    }
    fVars["ftab.items"] = JoinDialogArray(texts);
    fVars["ftab.icons"] = JoinDialogArray(icons);
    fVars["ftab.refs"] = JoinDialogArray(refs);
}

// Finds the first page with this number, makes it its section's current page and points "ftab" at
// it. If no page has the number, nothing changes and ShowSelected falls back on its own rules.
void VPropertiesDialog::SelectPage(int32_t page)
{
    for (size_t s = 0; s < fList->sections.size(); ++s) {
        PropertiesSection& section = fList->sections[s];
        for (size_t p = 0; p < section.pages.size(); ++p) {
            if (section.pages[p].page != page)
                continue;
            // Opening the section closes the others, so the position has to be computed after this
            // step, from the list as it is then shown.
            if (!section.expanded)
                for (PropertiesSection& other : fList->sections)
                    other.expanded = &other == &section;
            section.current = p;
            SetIcons(section);
            const std::vector<Shown> shown = ShownEntries(*fList);
            for (size_t i = 0; i < shown.size(); ++i)
                if (shown[i].section == s && shown[i].page == p)
                    fVars["ftab"] = std::to_string(i + 1);
            return;
        }
    }
}

// The page of the selected entry; a section expands (the others collapse) and shows
// its current page.
void VPropertiesDialog::ShowSelected()
{
    std::vector<Shown> shown = ShownEntries(*fList);
    int32_t at = ToInt(fVars, "ftab", 1);
    // A click below the entries chooses none: the entry shown stays.
    if ((at < 1 || size_t(at) > shown.size()) && gRemembered >= 1 && size_t(gRemembered) <= shown.size())
        at = gRemembered;
    // Last resort when neither the selection nor the remembered position fits the list: the first
    // entry.
    if (at < 1 || size_t(at) > shown.size())
        at = 1;
    fShownPage = 0;
    if (!shown.empty()) {
        // A copy, because shown is computed again further down and a reference into the old vector
        // would dangle.
        const Shown e = shown[size_t(at - 1)];
        PropertiesSection& section = fList->sections[e.section];
        if (e.page == std::string::npos) {
            for (PropertiesSection& other : fList->sections)
                other.expanded = &other == &section;
            // A section without pages shows page 0; the min keeps the index inside the vector.
            if (!section.pages.empty())
                fShownPage = section.pages[std::min(section.current, section.pages.size() - 1)].page;
        } else {
            section.current = e.page;
            fShownPage = section.pages[e.page].page;
        }
        SetIcons(section);
        // Expanding moved the entries: the selection follows its entry.
        shown = ShownEntries(*fList);
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].section == e.section && shown[i].page == e.page)
                at = int32_t(i + 1);
    }
    fVars["ftab"] = std::to_string(at);
    gRemembered = at;
    fVars["_page"] = std::to_string(fShownPage);
    ShowList();
}

void VPropertiesDialog::SetEnabled(const std::string& object, bool on) { fVars[object + ".enabled"] = on ? "1" : "0"; }

// Sets 4 and those above 11 count as user-defined; Open uses this to choose between the two
// buttons and to enable the filter fields.
bool VPropertiesDialog::UserDefinedSet() const
{
    const int32_t set = ToInt(fVars, "WebCharSet");
    return set == 4 || set > 11;
}

void VPropertiesDialog::LoadWorkingTables(int32_t item)
{
    // Only set 5 and the sets above 11 have tables read here; for the others the working tables
    // stay as they are.
    if (item != 5 && item <= 11)
        return;
    // Both tables are read into local buffers and copied only when both reads succeeded, so the
    // working pair never mixes two sets. Their ids follow from the item: 12 gives -30 for the
    // first and -31 for the second.
    uint8_t from[256], to[256];
    if (ReadResourceData(Type("Webf"), int16_t(-(2 * item + 6)), from, 256, true) == noErr &&
        ReadResourceData(Type("Webf"), int16_t(-(2 * item + 7)), to, 256, true) == noErr) {
        std::memcpy(fWorkingFrom, from, 256);
        std::memcpy(fWorkingTo, to, 256);
    }
}

// "NouveauCache": the size (MB) the next open takes, by the automatic rule or as asked;
// the two groups of boxes follow the choice.
void VPropertiesDialog::CacheValues()
{
    const bool automatic = On(fVars, "bCalCacheAuto");
    // The upper limit keeps the product within 32 bits: 4095 times 1048576 is 4293918720, and one
    // megabyte more would wrap to 0. Negative input becomes 0.
    auto bytes = [this](const char* name) { return uint32_t(std::clamp(ToInt(fVars, name), 0, 4095)) * kMegabyte; };
    const uint32_t size = automatic ? gSettingsServices.AdaptiveCacheSize(bytes("cachemem"), bytes("mincachemem"),
                                                                          bytes("memSystemMini"),
                                                                          uint32_t(std::max(0, ToInt(fVars, "pourcentCache"))))
                                    : bytes("wantedCache");
    fVars["NouveauCache"] = std::to_string(size / kMegabyte);
    SetEnabled("manualCache@", !automatic);
    SetEnabled("cacheAuto@", automatic);
}

void VPropertiesDialog::Open()
{
    fList = &GetPropertiesPageList(fDesignMode);
    ShowList();
    // A page asked for by the caller wins, then the kind of the front design window (1 gives page
    // 8, 2 gives page 7). A 0 means neither applies, and the remembered position is used.
    const int32_t page = fRequestedPage != 0 ? fRequestedPage : fFrontKind == 1 ? 8 : fFrontKind == 2 ? 7 : 0;
    if (page != 0) {
        SelectPage(page);
    } else {
        const int32_t count = int32_t(ShownEntries(*fList).size());
        fVars["ftab"] = std::to_string(gRemembered >= 1 && gRemembered <= count ? gRemembered : 1);
    }
    ShowSelected();

    // The values, as the settings keep them.
    fVars["IsWebData"] = "1";
    LoadSettingsVariables(fVars);
    LoadFontPage(fVars);
    LoadMethodEditorPage(fVars, 1);
    LoadFormEditorPage(fVars);
    LoadWebPages(fVars);
    gDatabaseServices.FillCompilerPage(fVars);
    gDatabaseServices.FillBackupPage(fVars);
    // Read from id -1, while the variable "bstrcomp" comes from id -2 of the same type. Accept
    // compares the two, so the confirmation also appears when a choice stored earlier still
    // differs from this one.
    fComparisonInForce = std::to_string(ReadResourceLong(Type("cmps"), -1, 0));
    // Two pairs of tables are kept: the saved pair is what Cancel sets again, the working pair is
    // what the choice of a set changes and Accept stores.
    gSettingsServices.GetWebCharacterTables(fSavedFrom, fSavedTo);
    std::memcpy(fWorkingFrom, fSavedFrom, 256);
    std::memcpy(fWorkingTo, fSavedTo, 256);
    std::vector<std::string> names, texts;
    for (const StyleEntry& e : ReadStyleEntries()) {
        names.push_back(e.name);
        texts.push_back(e.text);
    }
    fVars["HLstyles.items"] = JoinDialogArray(names);
    fVars["HLstyles.texts"] = JoinDialogArray(texts);
    fVars["HLstyles"] = "0";
    fVars["vHTMLDocURL"] = ReadUserText(2);
    fVars["vHTMLDocFolder"] = ReadUserText(3);
    const bool remote = ReadResourceByte(Type("DOCH"), 4, 0) == 1;
    fVars["hUseRemoteHTMLDoc"] = remote ? "1" : "0";
    fVars["hUseLocalHTMLDoc"] = remote ? "0" : "1";
    CommentRecord templ;
    // A template that cannot be read counts as empty, so typing nothing leaves it unwritten.
    fTemplateLoaded = ReadComment(kCommentTemplateType, kCommentTemplateId, templ) ? templ.text : std::string();
    fVars["vCommentTemplate"] = fTemplateLoaded;

    // What may be used at first.
    SetEnabled("WebSevenQPass", On(fVars, "WebDvPass"));
    SetEnabled("BtnBrowse1", false);
    SetEnabled("BtnBrowse2", false);
    SetEnabled("ReuseContext", false);
    SetEnabled("tempbrowse", On(fVars, "u_tempuser"));
    SetEnabled("sortedusers", On(fVars, "blistuser"));
    // Needs "WebCharSet", so it must follow LoadWebPages, which puts that variable in the map.
    const bool user = UserDefinedSet();
    fVars["bXuserSet"] = user ? "1" : "0";
    fVars["bStandardSet"] = user ? "0" : "1";
    for (const char* o : { "EditFilterInText", "WebFIn", "EditFilterOutText", "WebFOut" })
        SetEnabled(o, user);
    SetEnabled("WebCharSet", !user);
    SetEnabled("PubName@", On(fVars, "PubInfOpt"));
    CacheValues();
    fVars["cacheactuel"] = std::to_string(gSettingsServices.CacheInUse() / kMegabyte);
    fVars["memoirePhysique"] = std::to_string(std::min<uint32_t>(gSettingsServices.PhysicalMemory() / kMegabyte, 2000));
    // Only the Designer and the Administrator change who may open and design.
    VSecurityManager* security = TheSecurityManager();
    // Without a security manager there is nobody to restrict, so the fields stay enabled.
    const bool mayGrant = security == nullptr || security->IsDesignerOrAdministrator();
    for (const char* o : { "x7qopen", "xstructpriv", "xusermodepriv", "bstrcomp", "DftDBUser" })
        SetEnabled(o, mayGrant);
}

void VPropertiesDialog::Event(const std::string& object)
{
    // Tested first, so a name in the backup list never reaches the branches below; the service
    // works directly on the form's variables.
    if (std::find(kBackupPageObjects.begin(), kBackupPageObjects.end(), object) != kBackupPageObjects.end()) {
        gDatabaseServices.BackupPageEvent(object, fVars);
        return;
    }
    if (object == "ftab") {
        ShowSelected();
    } else if (object == "xtimeout") {
        bool never = false;
        fVars["timeout"] = std::to_string(SliderToMinutes(ToInt(fVars, "xtimeout", 2), never));
    } else if (object == "WebDvPass") {
        SetEnabled("WebSevenQPass", On(fVars, "WebDvPass"));
        // With the first switch off, the dependent one is cleared as well as disabled, so that no
        // stale "1" is saved.
        if (!On(fVars, "WebDvPass"))
            fVars["WebSevenQPass"] = "0";
    } else if (object == "blistuser") {
        SetEnabled("sortedusers", On(fVars, "blistuser"));
    } else if (object == "PubInfOpt") {
        SetEnabled("PubName@", On(fVars, "PubInfOpt"));
    } else if (object == "WebNoContext" || object == "WebContext") {
        SetEnabled("ReuseContext", object == "WebNoContext");
    } else if (object == "bStandardSet" || object == "bXuserSet") {
        const bool user = object == "bXuserSet";
        // The two buttons are one choice, so both values are written each time; setting just the
        // clicked one could leave both on.
        fVars["bXuserSet"] = user ? "1" : "0";
        fVars["bStandardSet"] = user ? "0" : "1";
        for (const char* o : { "EditFilterInText", "WebFIn", "EditFilterOutText", "WebFOut" })
            SetEnabled(o, user);
        SetEnabled("WebCharSet", !user);
    } else if (object == "WebCharSet") {
        LoadWorkingTables(ToInt(fVars, "WebCharSet"));
    } else if (object == "baddstyles") {
        std::vector<std::string> names = SplitDialogArray(fVars["HLstyles.items"]);
        std::vector<std::string> texts = SplitDialogArray(fVars["HLstyles.texts"]);
        // The names and texts are parallel arrays, so every addition goes to both. With three
        // entries the new one is called "Style4", and position 4 is selected.
        names.push_back("Style" + std::to_string(names.size() + 1));
        texts.push_back("");
        fVars["HLstyles.items"] = JoinDialogArray(names);
        fVars["HLstyles.texts"] = JoinDialogArray(texts);
        fVars["HLstyles"] = std::to_string(names.size());
    } else if (object == "bdelstyles") {
        std::vector<std::string> names = SplitDialogArray(fVars["HLstyles.items"]);
        std::vector<std::string> texts = SplitDialogArray(fVars["HLstyles.texts"]);
        const int32_t at = ToInt(fVars, "HLstyles");
        // Position 0 means that no entry is selected, and then nothing is erased. The texts have a
        // check of their own because they may be fewer than the names.
        if (at >= 1 && size_t(at) <= names.size()) {
            names.erase(names.begin() + (at - 1));
            if (size_t(at) <= texts.size())
                texts.erase(texts.begin() + (at - 1));
        }
        fVars["HLstyles.items"] = JoinDialogArray(names);
        fVars["HLstyles.texts"] = JoinDialogArray(texts);
        fVars["HLstyles"] = "0";
    } else if (object == "u_tempauto" || object == "u_tempuser") {
        // The two buttons are written as a pair. The automatic choice also empties the folder,
        // which SaveSettingsVariables reads as automatic whatever the button says.
        const bool user = object == "u_tempuser";
        fVars["u_tempuser"] = user ? "1" : "0";
        fVars["u_tempauto"] = user ? "0" : "1";
        if (!user)
            fVars["temploc"] = "";
        SetEnabled("tempbrowse", user);
    } else if (object == "tempbrowse" || object == "bBrowseHTMLDocFolder") {
        const FolderDialogAnswer answer = HostRunFolderDialog(FolderDialogRequest {});
        if (answer.confirmed) {
            if (object == "tempbrowse")
                fVars["temploc"] = answer.path;
            else
                fVars["vHTMLDocFolder"] = StoredDocumentationFolder(answer.path, HostProgramFolder());
        }
    } else if (object == "bCalCacheAuto" || object == "cachemem" || object == "mincachemem" ||
               object == "memSystemMini" || object == "pourcentCache" || object == "wantedCache") {
        CacheValues();
    } else if (object == "rweb_anyip" || object == "rweb_oneip") {
        WebAddressChoiceClicked(fVars, object);
    } else if (const std::string mark = CommentTemplateInsertion(object); !mark.empty()) {
        // The template keeps the placeholders: the values go in when a comment is made.
        fVars["vCommentTemplate"] += mark;
    } else if (object == "bInputMap" || object == "bExportMap") {
        // The default maps are the editor's own to keep or restore: its Cancel puts the
        // map back, this dialog's Cancel does not undo an accepted edit.
        if (gSettingsServices.EditDefaultCharacterMap)
            gSettingsServices.EditDefaultCharacterMap(object == "bExportMap");
        else
            AlertDialogText("The character map editor is not available.");
    }
}

bool VPropertiesDialog::Accept()
{
    // The backup pages may refuse (a weekly schedule without a day).
    if (!gDatabaseServices.BackupPageEvent("Apply", fVars))
        return false;
    if (fVars["bstrcomp"] != fComparisonInForce && !ConfirmIndexedDialog(nullptr, kPropertiesMessages,
                                                                         kMessageCompareChanged, {}))
        return false;
    // The counter is taken before the first write, since the test at the end only looks for a
    // difference; a write placed above this line would fail unnoticed.
    const int32_t failuresBefore = ResourceDataWriteFailures();
    // A user-defined set other than 12 is kept as set 4.
    if (On(fVars, "bXuserSet") && ToInt(fVars, "WebCharSet") != 12)
        fVars["WebCharSet"] = "4";
    WriteUserText(2, fVars["vHTMLDocURL"]);
    WriteUserText(3, fVars["vHTMLDocFolder"]);
    WriteResourceByte(Type("DOCH"), 4, On(fVars, "hUseRemoteHTMLDoc") ? 1 : 0);
    std::vector<StyleEntry> styles;
    // Names decide how many entries are saved: a name without a text gets an empty one, and texts
    // beyond the last name are dropped.
    const std::vector<std::string> names = SplitDialogArray(fVars["HLstyles.items"]);
    const std::vector<std::string> texts = SplitDialogArray(fVars["HLstyles.texts"]);
    for (size_t i = 0; i < names.size(); ++i)
        styles.push_back(StyleEntry { names[i].substr(0, kStyleNameMax),
                                      (i < texts.size() ? texts[i] : std::string()).substr(0, kStyleTextMax) });
    SaveStyleEntries(styles);
    SaveSettingsVariables(fVars);
    SaveFontPage(fVars);
    SaveMethodEditorPage(fVars, 1);
    SaveFormEditorPage(fVars);
    SaveWebPages(fVars);
    gDatabaseServices.StoreCompilerPage(fVars, true);
    gDatabaseServices.StoreBackupPage(fVars);
    gSettingsServices.SetWebCharacterTables(fWorkingFrom, fWorkingTo);
    bool templateFailed = false;
    if (const std::string& text = fVars["vCommentTemplate"]; text != fTemplateLoaded) {
        // Emptied, the template goes: new objects then get no comment rather than an
        // empty one. A changed text keeps no style runs, whose offsets named the old.
        if (text.empty()) {
            DeleteResourceData(kCommentTemplateType, kCommentTemplateId, true);
        } else {
            CommentRecord record;
            record.text = text;
            templateFailed = !WriteComment(kCommentTemplateType, kCommentTemplateId, record);
        }
        // After a failed write the old text stays as the reference, so the template still counts
        // as changed on another attempt.
        if (!templateFailed)
            fTemplateLoaded = text;
    }
    // Every setting was tried; the user hears once that some did not reach the disk.
    if (ResourceDataWriteFailures() != failuresBefore || templateFailed) {
        // The failure is reported but does not keep the dialog open: the result is true all the
        // same.
        Str255 text = { 0 };
        TbStringListGetItem(text, kPropertiesMessages, kMessageWriteFailed);
        AlertDialog(text);
    }
    return true;
}

// The variables are simply dropped, but the character tables are set back to the pair read at
// opening and the compiler page is told that its values were not accepted.
void VPropertiesDialog::Cancel()
{
    gSettingsServices.SetWebCharacterTables(fSavedFrom, fSavedTo);
    gDatabaseServices.StoreCompilerPage(fVars, false);
}

bool RunDatabasePropertiesDialog(int32_t page, bool designMode, int32_t frontDesignKind)
{
    VPropertiesDialog dialog(page, designMode, frontDesignKind);
    dialog.Open();
    // The names whose round ends in a call of Event, in addition to the backup names. A new branch
    // in Event stays unreachable until its object is added here.
    static const char* const kObjects[] = { "ftab", "xtimeout", "WebDvPass", "blistuser", "PubInfOpt", "WebNoContext",
                                            "WebContext", "bStandardSet", "bXuserSet", "WebCharSet", "baddstyles",
                                            "bdelstyles", "u_tempauto", "u_tempuser", "tempbrowse",
                                            "bBrowseHTMLDocFolder", "rweb_anyip", "rweb_oneip", "bCalCacheAuto",
                                            "cachemem", "mincachemem", "memSystemMini", "pourcentCache",
                                            "wantedCache", "bInputMap", "bExportMap", "bTplUser", "bTplDate",
                                            "bTplTime" };
    // The same variables are passed to every round, so what the user typed survives each reaction.
    // The loop is left only through Cancel or an Accept that returns true; a refused Accept shows
    // the form again with the values intact.
    for (;;) {
        const FormDialogAnswer answer = RunFormDialog(kPropertiesForm, dialog.Variables());
        if (!answer.accepted || answer.button == "Btncancel") {
            dialog.Cancel();
            return false;
        }
        if (std::find(std::begin(kObjects), std::end(kObjects), answer.button) != std::end(kObjects)
            || std::find(kBackupPageObjects.begin(), kBackupPageObjects.end(), answer.button)
                != kBackupPageObjects.end()) {
            dialog.Event(answer.button);
            continue;
        }
        // A switch or a field that ended the round only changed its value: OK accepts.
        if (answer.button != "bOK")
            continue;
        if (dialog.Accept())
            return true;
    }
}

bool OpenDatabaseProperties(int32_t frontDesignKind)
{
    // Reads the switch from the stored settings rather than from the dialog, so the comparison
    // below sees what was really written and a cancelled dialog reports no change by itself.
    auto integrity = [] {
        DialogVariables v;
        LoadSettingsVariables(v);
        return On(v, "bintegre");
    };
    const bool before = integrity();
    const bool accepted = RunDatabasePropertiesDialog(0, true, frontDesignKind);
    // Both refreshes run after a cancelled dialog too, not only after an accepted one.
    gSettingsServices.RefreshMethodEditors();
    gSettingsServices.RefreshFormEditors();
    const bool after = integrity();
    if (after != before)
        gSettingsServices.RelationIntegrityChanged(after);
    return accepted;
}
