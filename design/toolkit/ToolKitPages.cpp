/*
 * Makes the toolbox pages by number and runs the ones for users, groups, help tips and choice
 * lists. Stored data is copied into the form's array variables; a button or field event then
 * reaches OnObjectEvent by object name, which changes the store and fills the arrays again, and
 * OnDesignChange refills them on a notice. Where a page keeps fNumbers, it is filled in the same
 * pass as the arrays, so list line n stands for fNumbers[n - 1]. Anything that changes one without
 * the other makes commands act on the wrong object.
 */
#include "design/toolkit/ToolKitPages.h"
#include "design/toolkit/ToolKitPictLib.h"

#include "app/VSecurityManager.h"
#include "app/services/ExplorerServices.h"
#include "design/explorer/HelpTips.h"
#include "design/explorer/ObjectsLists.h"
#include "design/formeditor/PropertyChoices.h"
#include "design/toolkit/ToolKitStyles.h"
#include "design/toolkit/UsersExchange.h"
#include "framework/text/IndexedStrings.h"
#include "forms/lists/ChoiceLists.h"
#include "storage/ModuleMgr.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr OSType kListType = 0x4C697374; // 'List'
// A user record holds its name 4 bytes in, a group record at its very start. The room of 32 is the
// length byte plus at most 31 characters, which is why typed names are cut to kNameRoom - 1.
constexpr int kUserNameAt = 4, kNameRoom = 32;

// The first byte is the length, so a zeroed buffer gives an empty string; callers clear their
// buffers first where the name may not be filled in.
std::string Str(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Text longer than `most` is cut without notice. `out` needs most + 1 bytes, so the default of 255
// goes with the 256-byte buffers used here.
void ToPascal(const std::string& text, StringPtr out, size_t most = 255)
{
    const size_t n = std::min(text.size(), most);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// Reads a Pascal string inside a record; the handle must be loaded, as it is dereferenced
// unchecked. The length byte is capped at 31, so a larger value in the record cannot carry the
// read past the name's room.
std::string NameAt(Handle h, int at)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h) + at;
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<uint8_t>(p[0], kNameRoom - 1));
}

// A list variable's text as a 1-based line, 0 for none. "3" gives 3; an empty text, "0", "-1" and
// "40000" all give 0, the last because lines must stay below 32768. Callers still compare the
// result with their own count.
int32_t LineOf(const std::string& text)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && v > 0 && v < 32768 ? int32_t(v) : 0;
}

// Null without a security manager, so callers test the result; the lists are then empty and adding
// a name only beeps.
VSecurityProvider_7Q* Provider()
{
    VSecurityManager* m = TheSecurityManager();
    return m ? m->OwnProvider() : nullptr;
}

// Users 1 and 2 are the Designer and the Administrator: a structure without users
// gets their records before its first user, who would else take number 1 and with it
// the Designer's rights.
bool HasBuiltInUsers(VSecurityProvider_7Q& p)
{
    if (!p.First().users.empty())
        return true;
    // AddUser returns the number it gave, and both must come out as the fixed ones. The order
    // matters: the Designer is added first to get the lower number, and when that fails the
    // Administrator is not tried.
    return p.AddUser(0, "Designer", "") == kDesignerUser && p.AddUser(0, "Administrator", "") == kAdministratorUser;
}

// A change of users or groups the provider refused.
void AlertRefused() { TheToolboxHost().alert(351, 35); }

} // namespace

// The choice lists changed: the cached structure lists and the Explorer follow.
void ChoiceListsChangedHere()
{
    TheObjectsLists().ChoiceListsChanged();
    MarkChoiceListsChanged();
    TheExplorerServices().RefreshExplorer();
}

// Without a module manager the state is 0 for any object, which the choice list page reads as
// listed (below 3) and editable (not above 0).
int16_t ToolboxObjectState(OSType type, int16_t id)
{
    ModuleMgr* m = TheModuleMgr();
    return m ? m->GetObjectState(type, id) : int16_t(0);
}

// --- Users -------------------------------------------------------------------------------

void ToolKitUsersWindow::OnPreOpen()
{
    SetLong("bat_users_lock", 0);
    // The entry fields are text variables of the form from the start.
    SetText("bat_user_name", "");
    SetText("bat_user_password", "");
    FillUsers();
}

void ToolKitUsersWindow::OnOpen()
{
    SetLong("bat_Call_From_Language", 0);
    SetCalledFromLanguage(false);
    GotoObject("bat_user_name");
}

void ToolKitUsersWindow::FillUsers()
{
    fNumbers.clear();
    std::vector<std::string> names;
    if (VSecurityProvider_7Q* p = Provider())
        for (int set = 0; set < 2; ++set) {
            const UserSet& s = set == 0 ? p->First() : p->Second();
            for (size_t i = 0; i < s.users.size(); ++i) {
                // The number is made from the position and the set. In the first set positions 0
                // and 1 are users 1 and 2; in the second set they are users -11 and -12, so the
                // sign tells the sets apart.
                const int16_t number = set == 0 ? int16_t(i + 1) : int16_t(-int16_t(i) - 11);
                if (p->IsDeleted(number))
                    continue;
                fNumbers.push_back(number);
                names.push_back(NameAt(s.users[i], kUserNameAt));
            }
        }
    SetTextArray("_bat_users_name", names);
}

void ToolKitUsersWindow::OnObjectEvent(const std::string& object, int16_t event)
{
    if (object == "bCancel") {
        Accept();
        return;
    }
    VSecurityProvider_7Q* p = Provider();
    if (object == "bat_bAddUser") {
        // Cut to 31 characters before the search, so that the name looked up is the same one that
        // would be stored.
        const std::string name = GetText("bat_user_name").substr(0, kNameRoom - 1);
        uint8_t pascal[256];
        ToPascal(name, pascal, kNameRoom - 1);
        int16_t existing = 0;
        if (name.empty() || !p) {
            TheToolboxHost().beep();
        } else if (p->FindUser(pascal, existing)) {
            // The tests run in order and the first that fails ends the attempt: empty name or no
            // provider, name taken, built-in users or the new user refused, then saving. Only
            // after a successful save is the name field emptied; otherwise the typed name stays
            // for another try.
            AlertNameInUse();
        } else if (!HasBuiltInUsers(*p) || p->AddUser(0, name, GetText("bat_user_password")) == 0) {
            AlertRefused();
        } else if (p->Save() != noErr) {
            AlertRefused();
            // The new user was already added to the provider when saving failed, so its data is
            // loaded again before FillUsers lists it below.
            p->Load();
        } else {
            SetText("bat_user_name", "");
        }
        // The password typed does not stay in the dialog's variables.
        SetText("bat_user_password", "");
        // The next name is typed at once.
        GotoObject("bat_user_name");
        FillUsers();
        RedrawDialog();
        return;
    }
    if (object == "bat_bDelUser") {
        const int32_t line = LineOf(GetText("bat_lh_users"));
        if (p && line >= 1 && size_t(line) <= fNumbers.size()) {
            if (p->DeleteUser(fNumbers[size_t(line - 1)]) != noErr)
                AlertRefused();
            FillUsers();
            RedrawDialog();
        }
        return;
    }
    ToolKitWindow::OnObjectEvent(object, event);
}

void ToolKitUsersWindow::OnDesignChange(uint8_t dataKind)
{
    // Notices about other kinds of data are ignored, so the list is not rebuilt for changes it
    // does not show.
    if (dataKind == kToolboxUsersData) {
        FillUsers();
        RedrawDialog();
    }
}

// --- Groups ------------------------------------------------------------------------------

void ToolKitGroupsWindow::OnPreOpen()
{
    SetLong("bat_groups_lock", 0);
    SetText("bat_group_name", "");
    SetText("_bat_type_group", "");
    FillGroups();
}

void ToolKitGroupsWindow::OnOpen()
{
    SetLong("bat_Call_From_Language", 0);
    SetCalledFromLanguage(false);
    SetLong("bat_groups_lock", 0);
    VSecurityToken* token = CurrentToken();
    // True for the Administrator only: the Designer passes the first test but not the second.
    // Everyone else, and a session without a token, gets export and import disabled.
    const bool administrator = token && token->IsDesignerOrAdministrator() && !token->IsDesigner();
    if (!administrator) {
        EnableObject("bat_bExport", false);
        EnableObject("bat_bImport", false);
    }
    ShowObject("_bat_type_group", false);
}

void ToolKitGroupsWindow::FillGroups()
{
    std::vector<std::string> names;
    // First-set groups come before second-set ones. Only names are kept, with no numbers beside
    // them, as no command of this page acts on a selected line.
    if (VSecurityProvider_7Q* p = Provider())
        for (const UserSet* s : { &p->First(), &p->Second() })
            for (Handle g : s->groups)
                names.push_back(NameAt(g, 0));
    SetTextArray("_bat_groups_name", names);
}

void ToolKitGroupsWindow::OnObjectEvent(const std::string& object, int16_t event)
{
    if (object == "bCancel") {
        Accept();
    } else if (object == "bat_bExport") {
        // The state set in OnOpen decides here too: an event for a disabled button does nothing,
        // for export as for import below.
        if (IsEnabled(object))
            ExportUsersAndGroups();
    } else if (object == "bat_bImport") {
        // The list is filled again only when the import returned noErr.
        if (IsEnabled(object) && ImportUsersAndGroups() == noErr) {
            FillGroups();
            RedrawDialog();
        }
    } else if (object == "bat_bAddGroup") {
        VSecurityProvider_7Q* p = Provider();
        const std::string name = GetText("bat_group_name").substr(0, kNameRoom - 1);
        // Both sets are searched, so a group may not share its name with one of the other set. The
        // comparison is exact, upper and lower case differing, and is made on the name already cut
        // to 31 characters, the most NameAt returns.
        bool taken = false;
        if (p)
            for (const UserSet* s : { &p->First(), &p->Second() })
                for (Handle g : s->groups)
                    taken = taken || NameAt(g, 0) == name;
        if (name.empty() || !p)
            TheToolboxHost().beep();
        else if (taken)
            AlertNameInUse();
        else if (p->AddGroup(0, name, {}) == 0)
            AlertRefused();
        else if (p->Save() != noErr) {
            AlertRefused();
            p->Load();
        } else
            SetText("bat_group_name", "");
        FillGroups();
        RedrawDialog();
    } else {
        ToolKitWindow::OnObjectEvent(object, event);
    }
}

void ToolKitGroupsWindow::OnDesignChange(uint8_t dataKind)
{
    if (dataKind == kToolboxGroupsData) {
        FillGroups();
        RedrawDialog();
    }
}

// --- Help tips -------------------------------------------------------------------------

namespace {

std::string ListItem(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return Str(text);
}

} // namespace

ToolKitTipsWindow::~ToolKitTipsWindow()
{
    // The design tips manager is opened by this page, in OnOpen or by the first command that finds
    // it closed, and is closed again when the page goes.
    TheDesignTipsManager()->Close();
    ClearAllLocks();
}

void ToolKitTipsWindow::OnPreOpen()
{
    SetLong("bat_tips_lock", 0);
    ClearLongArray("_bat_tips_id");
    ClearStringArray("_bat_tips_name");
    ClearTextArray("_bat_tips_text");
    SetText("bat_tips_name", "");
    SetLongText("bat_tips_text", "");
    FillTips();
}

void ToolKitTipsWindow::OnOpen()
{
    FillTips();
    EnableObject("bat_tips_add", true);
    DesignTipsManager* tips = TheDesignTipsManager();
    if (!tips->IsOpen())
        tips->Open();
    RedrawDialog();
}

void ToolKitTipsWindow::FillTips()
{
    fNumbers.clear();
    std::vector<std::string> ids, names, texts;
    // Design tips come first, then the module's, in one list. Either manager may be missing. The
    // number, id, name and text of a tip are added together, so one line index serves all four.
    for (TipsManager* manager : { static_cast<TipsManager*>(TheDesignTipsManager()),
                                  static_cast<TipsManager*>(TheModuleTipsManager()) }) {
        if (!manager)
            continue;
        std::vector<std::string> n;
        std::vector<int16_t> numbers;
        manager->GetAllTips(n, numbers);
        for (size_t i = 0; i < numbers.size(); ++i) {
            std::string text;
            manager->GetTipText(numbers[i], 0, 0, text, false);
            fNumbers.push_back(numbers[i]);
            ids.push_back(std::to_string(numbers[i]));
            names.push_back(n[i]);
            texts.push_back(text);
        }
    }
    SetTextArray("_bat_tips_id", ids);
    SetTextArray("_bat_tips_name", names);
    SetTextArray("_bat_tips_text", texts);
}

// Makes a tip, selects it and shows it in the form. Returns its number, or -1 when it could not be
// created; fSelected then keeps the earlier tip. Duplicate builds on this and must save what it
// needs from the old selection first.
int16_t ToolKitTipsWindow::AddTip()
{
    DesignTipsManager* tips = TheDesignTipsManager();
    if (!tips->IsOpen())
        tips->Open();
    int16_t number = -1;
    if (!tips->CreateTip(&number, "", "")) {
        SetLong("bat_tips_id", -1);
        return -1;
    }
    fSelected = number;
    SetLong("bat_tips_id", number);
    const std::string base = ListItem(176, 5);
    std::string name;
    for (int n = 1; n < 32767; ++n) {
        name = (base + std::to_string(n)).substr(0, kTipNameMost);
        if (FindNameInArray("_bat_tips_name", name))
            break;
    }
    tips->RenameTip(number, name);
    SetText("bat_tips_name", name);
    // Only the form's variable gets this text; the tip itself was created with an empty one.
    // StoreText later finds the two different and stores what the field then holds.
    SetLongText("bat_tips_text", ListItem(355, 7));
    // The arrays are read again after the rename, so the new tip is listed under its final name.
    FillTips();
    return number;
}

void ToolKitTipsWindow::SelectFromList()
{
    const int32_t line = LineOf(GetText("bat_lh_tips"));
    // Choosing the line already selected changes nothing, so a name or text being typed for that
    // tip is not overwritten by the stored one.
    if (line < 1 || size_t(line) > fNumbers.size() || fNumbers[size_t(line - 1)] == fSelected)
        return;
    fSelected = fNumbers[size_t(line - 1)];
    SetLong("bat_tips_id", fSelected);
    const std::vector<std::string> names = GetTextArray("_bat_tips_name");
    SetText("bat_tips_name", size_t(line) <= names.size() ? names[size_t(line - 1)] : std::string());
    SetLongText("bat_tips_text", GetArrayLongText("_bat_tips_text", line));
}

void ToolKitTipsWindow::DeleteSelected()
{
    DesignTipsManager* tips = TheDesignTipsManager();
    if (!tips->IsOpen())
        tips->Open();
    // -1 means no tip is selected. The selection and the form's id are reset only when the
    // deletion succeeded; no other tip is selected in its place.
    if (fSelected != -1 && tips->DeleteTip(fSelected)) {
        fSelected = -1;
        SetLong("bat_tips_id", -1);
        FillTips();
        RedrawDialog();
    }
}

void ToolKitTipsWindow::Duplicate()
{
    DesignTipsManager* tips = TheDesignTipsManager();
    std::string name, text;
    if (fSelected == -1 || !tips->NameOf(fSelected, name))
        return;
    // The text and the copy's name are taken before AddTip, which moves fSelected to the new tip
    // and overwrites the form's name and text.
    tips->GetTipText(fSelected, 0, 0, text, false);
    const std::string copy = MakeCopyName(name, "_bat_tips_name").substr(0, kTipNameMost);
    const int16_t number = AddTip();
    if (number == -1)
        return;
    tips->RenameTip(number, copy);
    tips->BeginEdit(number);
    tips->SetTipText(number, text);
    tips->EndEdit(number);
    SetText("bat_tips_name", copy);
    SetLongText("bat_tips_text", text);
    // AddTip listed the tip under its provisional name and without text; this second fill shows
    // the copied ones.
    FillTips();
}

void ToolKitTipsWindow::StoreText()
{
    DesignTipsManager* tips = TheDesignTipsManager();
    if (fSelected == -1)
        return;
    std::string text = GetText("bat_tips_text");
    std::string stored;
    tips->GetTipText(fSelected, 0, 0, stored, false);
    // The field's event can come without a change; leaving here avoids an edit, the unlocking and
    // a refill for nothing.
    if (text == stored)
        return;
    // Text over the limit is cut rather than refused, and the beep tells the user so.
    if (text.size() > size_t(kTipTextMost)) {
        text.resize(size_t(kTipTextMost));
        TheToolboxHost().beep();
    }
    tips->BeginEdit(fSelected);
    tips->SetTipText(fSelected, text);
    tips->EndEdit(fSelected);
    ClearAllLocks();
    FillTips();
}

void ToolKitTipsWindow::Rename()
{
    DesignTipsManager* tips = TheDesignTipsManager();
    std::string name;
    if (fSelected == -1 || !tips->NameOf(fSelected, name))
        return;
    // Cut before the comparison, so the name is judged in the form in which it would be stored.
    const std::string wanted = GetText("bat_tips_name").substr(0, kTipNameMost);
    if (wanted == name)
        return;
    tips->BeginEdit(fSelected);
    if (!wanted.empty() && FindNameInArray("_bat_tips_name", wanted))
        tips->RenameTip(fSelected, wanted);
    else {
        // A refused name, empty ones included, is replaced in the field by the stored one, so the
        // form does not show a name the tip lacks.
        SetText("bat_tips_name", name);
        AlertNameInUse();
    }
    tips->EndEdit(fSelected);
    FillTips();
    RedrawDialog();
}

void ToolKitTipsWindow::OnObjectEvent(const std::string& object, int16_t event)
{
    // The selection is taken first and the event then goes on through the tests below, because a
    // list event can also carry a delete, duplicate or add request, which must act on the line
    // just chosen.
    if (object == "bat_lh_tips")
        SelectFromList();
    if (object == "bCancel") {
        Accept();
    } else if (object == "bat_bNew") {
        if (AddTip() != -1)
            RedrawDialog();
    } else if (object == "bat_bDel") {
        if (GetLong("bat_tips_del") != 0)
            DeleteSelected();
        SetLong("bat_tips_del", 0);
    } else if (object == "bat_tips_text") {
        StoreText();
    } else if (object == "bat_tips_name" || object == "bat_lh_tips") {
        // The requests arrive as form variables that are not 0. One is handled per event, delete
        // before duplicate before add, and its variable is set back to 0; left set, it would run
        // again at the next name or list event. A name event renames only when none is set.
        if (GetLong("bat_tips_del") != 0) {
            DeleteSelected();
            SetLong("bat_tips_del", 0);
            RedrawDialog();
        } else if (GetLong("bat_tips_duplicate") != 0) {
            Duplicate();
            SetLong("bat_tips_duplicate", 0);
            RedrawDialog();
        } else if (GetLong("bat_tips_add") != 0) {
            SetLong("bat_tips_add", 0);
            AddTip();
            RedrawDialog();
        } else if (object == "bat_tips_name") {
            Rename();
        }
    } else {
        ToolKitWindow::OnObjectEvent(object, event);
    }
}

void ToolKitTipsWindow::OnDesignChange(uint8_t dataKind)
{
    if (dataKind == kToolboxTipsData) {
        FillTips();
        RedrawDialog();
    }
}

// --- Choice lists ------------------------------------------------------------------------

void ToolKitEnumsWindow::OnPreOpen()
{
    ClearLongArray("_bat_enums_id");
    ClearStringArray("_bat_enums_name");
    SetLong("bat_enums_lock", 0);
    SetText("bat_enum_name", "");
    SetText("bat_enum_item", "");
}

void ToolKitEnumsWindow::OnOpen()
{
    FillChoiceLists();
    // 0 means no list is selected. The first one is then taken, and the number, the form's id and
    // the list's line (as the text LineOf reads) are set together so they agree.
    if (fSelected == 0 && !fNumbers.empty()) {
        fSelected = fNumbers.front();
        SetLong("bat_enum_id", fSelected);
        SetText("bat_lh_enums", "1");
    }
    FillItems();
    RedrawDialog();
    EnableChoiceListControls(int16_t(GetLong("bat_enum_id")));
}

void ToolKitEnumsWindow::FillChoiceLists()
{
    fNumbers.clear();
    std::vector<std::string> ids, names;
    // Positions run from 1 to the count, while a list's number is its lasting id. The `true`
    // passed to ChoiceListName below asks by position; without it, as in FillItems, the name is
    // asked by number.
    for (int16_t i = 1; i <= ChoiceListCount(); ++i) {
        const int16_t number = ChoiceListNumberAt(i);
        // Lists in state 3 or above are left out, so a line may be lower than the list's position;
        // fNumbers holds the match.
        if (ToolboxObjectState(kListType, number) >= 3)
            continue;
        uint8_t name[256];
        ChoiceListName(i, name, true);
        fNumbers.push_back(number);
        ids.push_back(std::to_string(number));
        names.push_back(Str(name));
    }
    SetTextArray("_bat_enums_id", ids);
    SetTextArray("_bat_enums_name", names);
}

void ToolKitEnumsWindow::FillItems()
{
    std::vector<std::string> items;
    ChoiceList list;
    // With no selection, or when reading fails, the items array is still written, empty, which
    // clears the items of the list shown before.
    if (fSelected != 0 && ReadChoiceList(fSelected, list) == noErr)
        for (const ChoiceItem& item : list.items)
            items.push_back(item.text);
    SetTextArray("_bat_enum_items", items);
    uint8_t name[256] = {};
    if (fSelected != 0)
        ChoiceListName(fSelected, name);
    SetText("bat_enum_name", Str(name));
}

// Sets fEditable, which the event handlers test before changing a list, as well as the buttons.
// The two differ: a readable list has its item controls enabled even when its state is above 0,
// and the attempt is then refused by the handler.
void ToolKitEnumsWindow::EnableChoiceListControls(int16_t number)
{
    fEditable = ToolboxObjectState(kListType, number) <= 0;
    ModuleMgr* m = TheModuleMgr();
    const bool readable = number != 0 && (!m || m->IsObjectReadable(kListType, number));
    const bool editable = number != 0 && (!m || m->IsObjectEditable(kListType, number));
    for (const char* object : { "bat_enum_bnew", "bat_enum_bDel", "bat_RefID", "bat_bc_Enterable", "_bat_Icon_from",
                                "_bat_enum_pict", "bat_bc_Bold", "bat_bc_Italic", "bat_bc_Underline", "bat_enum_height",
                                "bat_enum_editable", "bat_enum_item" })
        EnableObject(object, readable);
    EnableObject("bat_bDel", editable);
    EndUpdate();
}

bool ToolKitEnumsWindow::DeleteChoiceList(int16_t number)
{
    // The leading :: reaches the library's function; without it the name would mean this method,
    // which would call itself.
    if (number == 0 || ::DeleteChoiceList(number) != noErr)
        return false;
    // The selection is dropped before the lists are filled and the notices sent, so nothing reads
    // the deleted list through it. The items shown are left to the caller, which calls FillItems.
    if (fSelected == number)
        fSelected = 0;
    FillChoiceLists();
    ChoiceListsChangedHere();
    return true;
}

void ToolKitEnumsWindow::SelectFromList()
{
    const int32_t line = LineOf(GetText("bat_lh_enums"));
    if (line >= 1 && size_t(line) <= fNumbers.size() && fNumbers[size_t(line - 1)] != fSelected) {
        fSelected = fNumbers[size_t(line - 1)];
        SetLong("bat_enum_id", fSelected);
        FillItems();
    }
}

void ToolKitEnumsWindow::Rename()
{
    uint8_t stored[256] = {};
    ChoiceListName(fSelected, stored);
    const std::string wanted = GetText("bat_enum_name");
    // The stored name again also resets the alternating alert, so the next refused name is
    // announced.
    if (wanted == Str(stored)) {
        fNameAlert = false;
        return;
    }
    if (!fEditable) {
        AlertCannotModify();
        RedrawDialog();
        return;
    }
    uint8_t name[256];
    ToPascal(wanted, name, 31);
    const int16_t at = FindChoiceListByName(name);
    // FindChoiceListByName gives a position, 0 for none, so it is turned into a number before the
    // comparison. Finding the selected list itself does not count as taken.
    if (wanted.empty() || (at != 0 && ChoiceListNumberAt(at) != fSelected)) {
        SetText("bat_enum_name", Str(stored));
        FillChoiceLists();
        // The alert alternates: shown, then not for the next attempt, then shown again.
        if (!fNameAlert)
            AlertNameInUse();
        // Three refusals in a row: the flag is false and the alert shows, then true and it does
        // not, then false and it shows again.
        fNameAlert = !fNameAlert;
        return;
    }
    RenameChoiceList(name, fSelected);
    FillChoiceLists();
    ChoiceListsChangedHere();
    RedrawDialog();
}

void ToolKitEnumsWindow::OnObjectEvent(const std::string& object, int16_t event)
{
    if (object == "bat_lh_enums")
        SelectFromList();
    // The form's id is used only while the page has no selection of its own. The controls and
    // fEditable are then brought up to date before any command below relies on them.
    fSelected = fSelected != 0 ? fSelected : int16_t(GetLong("bat_enum_id"));
    EnableChoiceListControls(fSelected);
    if (object == "bCancel") {
        Accept();
        return;
    }
    if (object == "bat_enum_id") {
        FillChoiceLists();
        RedrawDialog();
        return;
    }
    if (object == "bat_bDel") {
        if (fEditable && GetLong("bat_enums_del") != 0 && DeleteChoiceList(fSelected))
            RedrawDialog();
        else if (!fEditable)
            AlertCannotDelete();
        SetLong("bat_enums_del", 0);
        FillItems();
        return;
    }
    if (object == "bat_bNew" || object == "bat_enum_name" || object == "bat_lh_enums") {
        if (object == "bat_bNew" || GetLong("bat_enums_add") != 0) {
            SetLong("bat_enums_add", 0);
            // A new empty list named after the first free "List" + n.
            std::string name;
            uint8_t pascal[256];
            for (int n = 1; n < 32767; ++n) {
                name = "List" + std::to_string(n);
                ToPascal(name, pascal);
                if (FindChoiceListByName(pascal) == 0)
                    break;
            }
            int16_t number = 0;
            // `pascal` still holds the name the loop stopped at. On failure 0 comes back and the
            // earlier selection stays, which the code below then shows again.
            if (AddChoiceListRecord(ChoiceList {}, pascal, &number) != 0) {
                fSelected = number;
                SetLong("bat_enum_id", number);
                ChoiceListsChangedHere();
            }
            FillChoiceLists();
            const auto at = std::find(fNumbers.begin(), fNumbers.end(), fSelected);
            // The line is found by number after the refill, since the new list need not be last.
            // For the third entry this writes "3"; when the number is not listed it writes "0",
            // which LineOf takes as no line.
            SetText("bat_lh_enums", std::to_string(at == fNumbers.end() ? 0 : at - fNumbers.begin() + 1));
            FillItems();
            EnableChoiceListControls(fSelected);
            // The new list's first item is typed at once.
            GotoObject("bat_enum_item");
            RedrawDialog();
            return;
        }
        if (GetLong("bat_enums_del") != 0) {
            if (!fEditable)
                AlertCannotDelete();
            else
                DeleteChoiceList(fSelected);
            SetLong("bat_enums_del", 0);
            FillItems();
            RedrawDialog();
            return;
        }
        if (GetLong("bat_enums_duplicate") != 0) {
            SetLong("bat_enums_duplicate", 0);
            RedrawDialog();
            return;
        }
        if (fSelected != 0 && object == "bat_enum_name")
            Rename();
        EnableChoiceListControls(fSelected);
        return;
    }
    if (object == "bat_enum_bnew" || object == "bat_enum_bDel") {
        ChoiceList list;
        // Adding and removing an item both work on a fresh copy of the whole list, which is
        // changed here and written back below; a list that cannot be edited or read only beeps.
        if (fSelected == 0 || !fEditable || ReadChoiceList(fSelected, list) != noErr) {
            TheToolboxHost().beep();
            return;
        }
        if (object == "bat_enum_bnew") {
            const std::string text = GetText("bat_enum_item").substr(0, 255);
            if (text.empty()) {
                TheToolboxHost().beep();
                return;
            }
            ChoiceItem item;
            item.text = text;
            list.items.push_back(item);
            SetText("bat_enum_item", "");
        } else {
            const int32_t line = LineOf(GetText("bat_lh_enum"));
            if (line < 1 || size_t(line) > list.items.size())
                return;
            list.items.erase(list.items.begin() + (line - 1));
        }
        WriteChoiceList(fSelected, list);
        // Written first, then refreshed, then announced, so that whoever reads the list on the
        // notice finds the new items.
        RefreshChoiceLists(fSelected);
        ChoiceListsChangedHere();
        GotoObject("bat_enum_item");
        FillItems();
        RedrawDialog();
        return;
    }
    ToolKitWindow::OnObjectEvent(object, event);
}

// Any kind of change refills this page, unlike the others here, which test the kind first.
void ToolKitEnumsWindow::OnDesignChange(uint8_t)
{
    FillChoiceLists();
    FillItems();
    RedrawDialog();
}

// --- The pages ---------------------------------------------------------------------------

std::unique_ptr<ToolKitWindow> MakeToolboxPage(int16_t page, int16_t newWindow)
{
    switch (page) {
    case 1: return std::make_unique<ToolKitUsersWindow>(newWindow);
    case 2: return std::make_unique<ToolKitGroupsWindow>(newWindow);
    case 4: return std::make_unique<ToolKitPictLibWindow>(newWindow);
    case 5: return std::make_unique<ToolKitTipsWindow>(newWindow);
    case 6: return std::make_unique<ToolKitEnumsWindow>(newWindow);
    case 7: return std::make_unique<ToolKitStylesWindow>(newWindow);
    case 8: return std::make_unique<ToolKitFiltersWindow>(newWindow);
    // Page 3 and numbers outside 1 to 8 have no window here, so callers must be ready for null.
    default: return nullptr;
    }
}
