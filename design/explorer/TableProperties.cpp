/*
 * Runs the table dialog in rounds over a map of named string values: FillTableProperties turns the
 * stored properties into strings, RunFormDialog lets the user change them, and
 * ApplyTableProperties checks them and writes them back. The number of the table on show is kept
 * in gShown, and the loop applies nothing while it is 0. An apply starts from a fresh read of the
 * stored properties, so values it does not set stay as they were. Once the structure has taken the
 * change, the field array in memory, an open trigger editor's title and the design windows are
 * brought into line.
 */
#include "design/explorer/TableProperties.h"

#include "app/VSecurityManager.h"
#include "app/services/ExplorerServices.h"
#include "data/backup/DataLog.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/StructureWindow.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/StoredBytes.h"
#include "engine/EngineLowerServices.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "language/compiler/CompilerHost.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/StructureFile.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int16_t kModulesList = 444, kNotModifiable = 6;
// Item 4 of the list is the data log's wait: the owner message is item 7.
constexpr int16_t kWaitsList = 3044, kNotOwner = 7;
constexpr int16_t kTableNames = 550, kNameTaken = 3, kNameEmpty = 5;
constexpr int16_t kTriggerTitle = 2; // of the code titles
// In the order of the stored privileges array: the same index picks the dialog variable and the
// stored number, and kOwner (4) is the last of them.
const char* const kPrivileges[5] = { "loadpriv", "savepriv", "addpriv", "delpriv", "ownerpriv" };
// In the order of the stored trigger bytes, which ApplyTableProperties also copies as a block into
// the open field array.
const char* const kTriggers[4] = { "newtrig", "modiftrig", "deltrig", "loadtrig" };
constexpr int kOwner = 4;

// Stays 0 when the table could not be read or its owner check failed, so Apply and oClose have
// nothing to write to.
int16_t gShown = 0;

std::string Indexed(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// An all-blank text becomes empty, which ApplyTableProperties refuses as a missing name.
std::string Trimmed(std::string text)
{
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text.size() > 31)
        text.resize(31);
    return text;
}

// A missing variable, or a text that does not start with a number, counts as off.
bool On(const DialogVariables& v, const char* name)
{
    const auto it = v.find(name);
    return it != v.end() && std::atoi(it->second.c_str()) != 0;
}

// A missing variable reads as 0, which the callers take as no choice: a privilege stays as stored
// and the colour becomes the default.
int32_t Number(const DialogVariables& v, const char* name)
{
    const auto it = v.find(name);
    return it == v.end() ? 0 : int32_t(std::atol(it->second.c_str()));
}

int16_t StructureFile()
{
    const DatabaseContext& c = TheDatabaseContext();
    return c.open ? c.structureRef : int16_t(0);
}

// The table's entry in the preferences resource starts with the two-byte id of its field list;
// table 3's entry lies two entry sizes after the header. The size is tested before the read, and a
// table below 1 or a resource too short gives 0.
int16_t FieldListId(int16_t table)
{
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    const int32_t at = kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize;
    return prefs && table >= 1 && TbHandleGetSize(prefs) >= at + 2 ? storedbytes::Get<int16_t>(*prefs + at) : int16_t(0);
}

// With no module manager a table that has a field array may be edited; otherwise the manager
// decides by the id of the field list.
bool Editable(int16_t table)
{
    TableEntry* e = TableEntryOf(table);
    if (!e || !e->fieldArray)
        return false;
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectEditable(kFieldArrayResType, FieldListId(table));
}

// The state for no table: values blanked and the controls, Apply among them, disabled. The pop-up
// rows that FillTableProperties sets beforehand are kept.
void Clear(DialogVariables& v)
{
    v["disabletout"] = "1";
    v["filename"] = "";
    v["fileno"] = "0";
    for (const char* box : kTriggers)
        v[box] = "0";
    v["invisible"] = "0";
    v["securedel"] = "0";
    for (const char* object : { "eName", "pLoad", "pSave", "pAdd", "pDelete", "pOwner", "cNew", "cModified",
                                "cDeleted", "cLoaded", "cInvisible", "cSecured", "cDefCol", "pPalette", "Apply" })
        EnableFormObject(v, object, false);
    FocusFormObject(v, "eName");
}

} // namespace

// Rows are compared, not group numbers. If the stored group sits on row 3, row 3 returns it
// untouched, while row 5 returns the group at position 5.
int16_t ChosenPrivilege(int16_t stored, int32_t row)
{
    // A number the list has no row for opens on the first row; it stays unless another
    // row is chosen, so a stale group never opens the table to everybody unasked.
    return row == UserOrGroupPosition(stored) ? stored : UserOrGroupAtPosition(int16_t(row));
}

int16_t TableShownInDialog() { return gShown; }

void FillTableProperties(DialogVariables& v, int16_t table)
{
    v.clear();
    // Reset before the checks, so that both early returns leave no table to apply to.
    gShown = 0;
    const std::vector<std::string> choices = FillGroupPopup();
    std::string items;
    for (size_t i = 0; i < choices.size(); ++i)
        items += (i ? "\r" : "") + choices[i];
    for (const char* p : kPrivileges) {
        v[std::string(p) + ".items"] = items;
        v[p] = "1";
    }
    v["vPalette2.items"] = "Default\rBlack\rRed\rGreen\rBlue\rYellow\rCyan\rMagenta\rGrey";
    v["vPalette2"] = "0";
    v["defcol"] = "0";
    v["maj"] = "1";
    TableProperties p;
    if (table <= 0 || !ReadTableProperties(StructureFile(), table, &p)) {
        Clear(v);
        return;
    }
    // The owner group's members only.
    if (!UserInGroup(p.privileges[kOwner], CurrentToken())) {
        AlertDialogText(Indexed(kWaitsList, kNotOwner));
        Clear(v);
        return;
    }
    gShown = table;
    v["disabletout"] = "0";
    v["filename"] = std::string(reinterpret_cast<const char*>(p.name + 1), p.name[0]);
    for (int i = 0; i < 5; ++i)
        v[kPrivileges[i]] = std::to_string(UserOrGroupPosition(p.privileges[i]));
    for (int i = 0; i < 4; ++i)
        v[kTriggers[i]] = p.triggers[i] ? "1" : "0";
    v["invisible"] = p.invisible ? "1" : "0";
    // The stored value is the reverse of the box: 0 means secured. ApplyTableProperties turns it
    // back the same way.
    v["securedel"] = p.deletion == 0 ? "1" : "0";
    v["fileno"] = std::to_string(table);
    v["defcol"] = p.colour == 0 ? "1" : "0";
    // A stored 0 is the default; other colours are shown less 255, so 256 gives 1 and 258 gives 3.
    // ApplyTableProperties adds the 255 again.
    v["vPalette2"] = std::to_string(p.colour == 0 ? 0 : p.colour - 255);
    FocusFormObject(v, "eName");
}

// All checks of the name come before the first change to the properties read here, and memory and
// windows are touched only after SetTableProperties has succeeded.
bool ApplyTableProperties(DialogVariables& v, int16_t table)
{
    TableProperties p;
    if (table <= 0 || !ReadTableProperties(StructureFile(), table, &p))
        return false;
    const std::string name = Trimmed(v["filename"]);
    // The trimmed name goes back into the dialog, so a refused round shows the name that was
    // really tested.
    v["filename"] = name;
    Str255 pascal = { uint8_t(name.size()) };
    std::memcpy(pascal + 1, name.data(), name.size());
    // A visible table's name, as the international comparison finds it, is taken.
    for (int16_t t = 1; !name.empty() && t <= int16_t(TableEntries().size()); ++t) {
        Str255 other = { 0 };
        EngineTableName(t, other);
        // The table's own entry is passed over, or an unchanged name would be refused as taken.
        if (t != table && !TableInvisible(t) && ComparePStringsIntl(pascal, other, kCompareOrder) == 0) {
            AlertDialogText(Indexed(kTableNames, kNameTaken));
            return false;
        }
    }
    // Then the characters; only visible tables' names count here too.
    StructureCreationServices& creation = TheStructureCreationServices();
    // The services are shared, so their test is replaced only for this validation. It is put back,
    // like the current resource file, before the returns below.
    const auto marked = creation.tableMarked;
    creation.tableMarked = [](int16_t t) { return TableInvisible(t); };
    const int16_t previous = PseudoCurResFile();
    PseudoUseResFile(StructureFile());
    const bool valid = !name.empty() && ValidateTableName(pascal, table);
    PseudoUseResFile(previous);
    creation.tableMarked = marked;
    if (name.empty())
        AlertDialogText(Indexed(kTableNames, kNameEmpty));
    if (!valid)
        return false;
    // Cleared first, so that a shorter name leaves no bytes of the old one behind it.
    std::memset(p.name, 0, sizeof p.name);
    std::memcpy(p.name, pascal, 1 + size_t(pascal[0]));
    // Rows are counted afresh; a choice outside 1 to this count leaves the stored privilege alone.
    const size_t rows = FillGroupPopup().size();
    for (int i = 0; i < 5; ++i) {
        const int32_t item = Number(v, kPrivileges[i]);
        if (item >= 1 && size_t(item) <= rows)
            p.privileges[i] = ChosenPrivilege(p.privileges[i], item);
    }
    p.invisible = On(v, "invisible") ? 1 : 0;
    p.deletion = On(v, "securedel") ? 0 : 1;
    for (int i = 0; i < 4; ++i)
        p.triggers[i] = On(v, kTriggers[i]) ? 1 : 0;
    const int32_t palette = Number(v, "vPalette2");
    // The default colour box wins over the palette, whatever row is chosen there.
    p.colour = On(v, "defcol") || palette <= 0 ? int16_t(0) : int16_t(palette + 255);
    if (const int16_t e = SetTableProperties(StructureFile(), table, p); e != noErr) {
        AlertDialogText("The table could not be changed in the structure (error " + std::to_string(e) + ").");
        return false;
    }
    // The open table takes the header's triggers and colour.
    if (TableEntry* e = TableEntryOf(table); e && e->fieldArray && TbHandleGetSize(e->fieldArray) >= kFieldArrayHeader) {
        // The four trigger bytes lie at offset 24 of the header, whose presence the size test
        // above has made sure of.
        std::memcpy(*e->fieldArray + 24, p.triggers, 4);
        storedbytes::Put<int16_t>(*e->fieldArray + kFaColour, p.colour);
    }
    // Printing from the table needs the structure's print settings; the volumes take
    // the change at once.
    if (const OSErr e = EnsurePrintSettings(); e != noErr)
        AlertDialogText("The print settings could not be written to the structure (error " + std::to_string(e) + ").");
    FlushOpenVolumes();
    // The table's trigger open in an editor takes the new name in its title.
    if (const int16_t trigger = storedbytes::Get<int16_t>(*TableEntryOf(table)->fieldArray + kFaTrigger); trigger > 0)
        if (MethodEditor* editor = FindMethodEditor(trigger)) {
            std::u16string title;
            for (const char c : Indexed(kCodeTitleList, kTriggerTitle) + name) {
                // Bytes below 0x80 are the same in Unicode; the others go through the table, so
                // 0x8A takes its entry 10.
                const uint8_t b = static_cast<uint8_t>(c);
                title += b < 0x80 ? char16_t(b) : kMacRomanHighToUnicode[b - 0x80];
            }
            editor->Renamed(title);
        }
    WriteLogTableMap(false);
    ExplorerServices& explorer = TheExplorerServices();
    explorer.RefreshDesignWindows();
    explorer.TablesRefreshed();
    if (explorer.ExplorerWindowOpen())
        explorer.RefreshExplorer();
    LayoutAllTables();
    if (TbWindow* w = StructureWindow())
        RefreshStructureView(w);
    MarkCacheDirty();
    TouchStructureStamp();
    return true;
}

// Table 0 skips the test and opens the dialog with its controls disabled.
bool OpenTableProperties(int16_t table)
{
    if (table > 0 && !Editable(table)) {
        AlertDialogText(Indexed(kModulesList, kNotModifiable));
        return false;
    }
    DialogVariables v;
    FillTableProperties(v, table);
    for (;;) {
        KeepFormOpenOnSwitches(v);
        const FormDialogAnswer answer = RunFormDialog("File Properties", v);
        if (!answer.accepted)
            break;
        // Another button only starts a new round, with the values typed so far still in the map.
        if (answer.button != "Apply" && answer.button != "oClose")
            continue;
        // After a refusal the map is not filled again, so the user can correct the name without
        // losing the other changes.
        if (gShown == 0 || !ApplyTableProperties(v, gShown))
            continue;
        if (answer.button == "oClose")
            break;
        // Apply keeps the dialog open and shows what was really stored. The number is passed by
        // value, so the reset of gShown inside the call does not lose it.
        FillTableProperties(v, gShown);
    }
    gShown = 0;
    if (TbWindow* w = StructureWindow())
        RefreshStructureView(w);
    return true;
}
