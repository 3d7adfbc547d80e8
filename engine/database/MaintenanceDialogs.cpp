/*
 * Runs the maintenance dialogs: each class fills its form's variables, reacts to named objects and
 * leaves the outcome where the caller can read it. The damage dialog works directly on the
 * caller's MaintenanceSettings, turning status values into offered choices and clicks into an
 * answer, and ties a report collector to its own lifetime. The preference and stop dialogs
 * likewise write through pointers they were given, so those targets must outlive them. A separate
 * global pointer names the current tool dialog for the hooks at the end.
 */
#include "engine/database/MaintenanceDialogs.h"

#include "framework/text/IndexedStrings.h"

#include <string>

namespace {

// Not owned. It has to be cleared or replaced before the dialog it points to is destroyed, because
// ShowPreviousToolPage calls through it.
VDial7Q* gToolDialog = nullptr;

std::string Item(int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, kMaintenanceTexts, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// One group of choices ("few", "all", "nothing") as the dialog starts it.
void StartGroup(VDial7Q& d, const char* few, const char* all, const char* nothing)
{
    d.SetLong(few, 0);
    d.SetLong(all, 0);
    d.SetLong(nothing, 1);
    d.EnableObject(few, false);
    d.EnableObject(all, false);
}

// Sets the chosen button to 1 and the other two to 0. Names are compared by content, so the name
// from an event works as well as a literal.
void Select(VDial7Q& d, const char* chosen, const char* few, const char* all, const char* nothing)
{
    for (const char* name : { few, all, nothing })
        d.SetLong(name, std::string(name) == chosen ? 1 : 0);
}

} // namespace

// --- "FDProblem" --------------------------------------------------------------------------

AToolsShowDamagesDial::AToolsShowDamagesDial(MaintenanceSettings* settings)
    : VDial7Q(nullptr, "FDProblem"), fSettings(settings)
{
    fSettings->collector = StartReportCollector(this, 3);
}

// The collector points back to this dialog, so it goes with it, and the pointer in the settings is
// cleared so that nobody uses it later.
AToolsShowDamagesDial::~AToolsShowDamagesDial()
{
    FreeReportCollector(fSettings->collector);
    fSettings->collector = nullptr;
}

void AToolsShowDamagesDial::OnPreOpen()
{
    for (const char* text : { "sMessage", "srStatus", "drStatus", "xrStatus" })
        SetText(text, "");
    for (const char* choice : { "srFew", "srAll", "srNothing", "drFew", "drAll", "drNothing", "xrFew", "xrAll", "xrNothing" })
        SetLong(choice, 0);
}

// Turns the three status values into what the user sees and into starting choices. Status 0 hides
// a group, 1 offers both repairs and starts with "few", 2 offers "all" alone. Choices are 0 for
// nothing, 1 for few and 2 for all.
void AToolsShowDamagesDial::OnOpen()
{
    MaintenanceSettings& s = *fSettings;
    // Status 3 of the data or the indexes opens the dialog on its second page.
    GotoPage(s.dataStatus == 3 || s.indexStatus == 3 ? 2 : 1);
    SetText("sMessage", Item(3));
    StartGroup(*this, "srFew", "srAll", "srNothing");
    StartGroup(*this, "drFew", "drAll", "drNothing");
    StartGroup(*this, "xrFew", "xrAll", "xrNothing");

    if (s.structureStatus == 0) {
        SetText("srStatus", Item(3));
        for (const char* o : { "srFew", "srAll", "srNothing", "bSDetails" })
            ShowObject(o, false);
        s.structureChoice = 0;
    } else if (s.structureStatus == 1 || s.structureStatus == 2) {
        SetText("srStatus", Item(2));
        // blockingA wins over blockingB when both are set. With either one the group's buttons
        // stay as StartGroup left them, on "nothing" and disabled.
        SetText("sMessage", Item(s.blockingA ? 4 : s.blockingB ? 5 : 2));
        if (!s.blockingA && !s.blockingB) {
            if (s.structureStatus == 1) {
                EnableObject("srFew", true);
                EnableObject("srAll", true);
                Select(*this, "srFew", "srFew", "srAll", "srNothing");
                s.structureChoice = 1;
            } else {
                EnableObject("srAll", true);
                Select(*this, "srAll", "srFew", "srAll", "srNothing");
                s.structureChoice = 2;
            }
        }
    }

    // Data and indexes, alike.
    struct Group {
        int32_t status;
        int32_t* choice;
        const char *statusText, *few, *all, *nothing, *details;
        int16_t item;
    };
    const Group groups[] = {
        { s.dataStatus, &s.dataChoice, "drStatus", "drFew", "drAll", "drNothing", "bDDetails", 6 },
        { s.indexStatus, &s.indexChoice, "xrStatus", "xrFew", "xrAll", "xrNothing", "bXDetails", 7 },
    };
    for (const Group& g : groups) {
        if (g.status == 0) {
            SetText(g.statusText, Item(3));
            for (const char* o : { g.few, g.all, g.nothing, g.details })
                ShowObject(o, false);
            *g.choice = 0;
        } else if (g.status == 1) {
            SetText(g.statusText, Item(g.item));
            EnableObject(g.few, true);
            EnableObject(g.all, true);
            Select(*this, g.few, g.few, g.all, g.nothing);
            *g.choice = 1;
        } else if (g.status == 2) {
            SetText(g.statusText, Item(g.item));
            EnableObject(g.all, true);
            Select(*this, g.all, g.few, g.all, g.nothing);
            *g.choice = 2;
        } else if (g.status == 3) {
            *g.choice = 3;
        }
    }
    // Has to follow the loop, as it looks at all three choices.
    EnableRepair();
}

// Repair is offered as soon as one of the three groups has a choice other than 0.
void AToolsShowDamagesDial::EnableRepair()
{
    const MaintenanceSettings& s = *fSettings;
    EnableObject("bRepair", s.structureChoice != 0 || s.dataChoice != 0 || s.indexChoice != 0);
}

// Puts a click into the settings and redraws its group. The repair button is worked out again
// after every event, whichever object it came from.
void AToolsShowDamagesDial::OnObjectEvent(const std::string& o, int16_t)
{
    MaintenanceSettings& s = *fSettings;
    if (o == "srFew" || o == "srAll" || o == "srNothing") {
        s.structureChoice = o == "srFew" ? 1 : o == "srAll" ? 2 : 0;
        Select(*this, o.c_str(), "srFew", "srAll", "srNothing");
    } else if (o == "drFew" || o == "drAll") {
        s.dataChoice = o == "drFew" ? 1 : 2;
        Select(*this, o.c_str(), "drFew", "drAll", "drNothing");
    } else if (o == "drNothing") {
        s.dataChoice = 0;
        Select(*this, "drNothing", "drFew", "drAll", "drNothing");
        // Declining the data repair also declines the index repair when both have a status other
        // than 0. It does not work the other way: "xrNothing" leaves the data choice alone.
        if (s.dataStatus != 0 && s.indexStatus != 0) {
            s.indexChoice = 0;
            Select(*this, "xrNothing", "xrFew", "xrAll", "xrNothing");
        }
    } else if (o == "xrFew" || o == "xrAll" || o == "xrNothing") {
        s.indexChoice = o == "xrFew" ? 1 : o == "xrAll" ? 2 : 0;
        Select(*this, o.c_str(), "xrFew", "xrAll", "xrNothing");
    } else if (o == "bQuit") {
        s.quit = true;
        s.answer = 0;
        End(0);
    } else if (o == "bRepair") {
        // The collector is emptied before its page is shown, so the page does not start with lines
        // from an earlier run. The dialog stays open, and with all choices at 0 the EnableRepair
        // call below switches the button off.
        ResetReportCollector(s.collector);
        ShowReportPage(s.collector);
        s.answer = 1;
        s.structureChoice = s.dataChoice = s.indexChoice = 0;
    } else if (o == "bOther") {
        s.answer = 2;
        End(2);
    } else if (o == "bSDetails" || o == "bDDetails" || o == "bXDetails") {
        // The numbers are the mask bits of ADetailsDial: 1 structure, 2 data, 4 indexes.
        ShowDamageDetails(o == "bSDetails" ? 1 : o == "bDDetails" ? 2 : 4, false);
    }
    EnableRepair();
}

// --- "FDDetails" ---------------------------------------------------------------------------

ADetailsDial::ADetailsDial(int16_t mask, bool secondPage)
    : VDial7Q(nullptr, "FDDetails"), fMask(mask), fSecondPage(secondPage)
{
}

void ADetailsDial::OnPreOpen() { SetLongText("vDetails", ""); }

// Builds the text from the bits of the mask, in a fixed order. Mask 5 gives title 23 and then
// title 25, each followed by its line; mask 0 gives an empty text.
void ADetailsDial::OnOpen()
{
    if (fSecondPage)
        GotoPage(2);
    std::string text;
    const std::pair<int16_t, int16_t> kinds[] = { { 1, 23 }, { 2, 24 }, { 4, 25 } };
    for (const auto& [bit, title] : kinds) {
        if ((fMask & bit) == 0)
            continue;
        text += Item(title) + "\r\n";
        text += Item(3) + "\r\n";
    }
    SetLongText("vDetails", text);
}

int32_t ShowDamageDetails(int16_t mask, bool secondPage)
{
    ADetailsDial dialog(mask, secondPage);
    return dialog.DoModal(0, 1);
}

// --- The others ---------------------------------------------------------------------------

AMaintainDial::AMaintainDial() : VDial7Q(nullptr, "FDOtherOps") {}

// Any object ends it: the front end reads which one.
bool AMaintainDial::IsAcceptingObject(const std::string& object) const
{
    fChosen = object;
    return true;
}

// Returns the dialog's result and, if `chosen` is not null, the object that ended it.
int32_t RunMaintenanceOperationsDialog(std::string* chosen)
{
    AMaintainDial dialog;
    ShowMaintenanceDates(dialog);
    const int32_t result = dialog.DoModal(0, 1);
    // A result of 0 gives an empty name, even if the dialog had noted an object before it closed.
    if (chosen != nullptr)
        *chosen = result != 0 ? dialog.ChosenObject() : std::string();
    return result;
}

ATableSelectDial::ATableSelectDial(int32_t first, int32_t second, uint8_t flag)
    : VDial7Q(nullptr, "FDSelectTable"), fFirst(first), fSecond(second), fFlag(flag)
{
}

// Clears the form's variables and both arrays, so that nothing from an earlier use shows.
void ATableSelectDial::OnPreOpen()
{
    SetLong("vAllTables", 0);
    SetLong("vNoTable", 0);
    ClearPictureArray("vTableUse");
    ClearStringArray("vTableName");
}

AIndexSelectDial::AIndexSelectDial() : VDial7Q(nullptr, "FDSelectIndex") {}

ASetPrefDial::ASetPrefDial(CheckPreferences* preferences) : VDial7Q(nullptr, "FDPreferences"), fPreferences(preferences) {}

void ASetPrefDial::OnPreOpen()
{
    SetLong("bNeverStop", 0);
    SetLong("bStopAfter", 0);
    SetLong("vNbErrors", 0);
}

// A limit of 0 means never stop, and the number field is then disabled. The shown text is read
// back after the number is set, so fShownLimit holds exactly what the field displays.
void ASetPrefDial::OnOpen()
{
    const int32_t limit = fPreferences->errorLimit;
    SetLong("bNeverStop", limit == 0 ? 1 : 0);
    SetLong("bStopAfter", limit != 0 ? 1 : 0);
    SetLong("vNbErrors", limit);
    EnableObjects("vNbErrors", limit != 0);
    fShownLimit = GetText("vNbErrors");
}

// Takes the field over only when its text differs from what was last shown. With "20" shown and
// "50" typed, the limit becomes 50 and "50" is the new text to compare with.
void ASetPrefDial::TakeEditedLimit()
{
    if (GetText("vNbErrors") != fShownLimit) {
        fPreferences->errorLimit = GetLong("vNbErrors");
        fShownLimit = GetText("vNbErrors");
    }
}

void ASetPrefDial::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "bNeverStop") {
        EnableObjects("vNbErrors", false);
        // The limit is set to 0 without touching the number in the field. Its text is noted as
        // shown, so it does not count as an edit later.
        fPreferences->errorLimit = 0;
        SetLong("bNeverStop", 1);
        SetLong("bStopAfter", 0);
        fShownLimit = GetText("vNbErrors");
    } else if (object == "bStopAfter") {
        EnableObjects("vNbErrors", true);
        SetLong("bNeverStop", 0);
        SetLong("bStopAfter", 1);
        TakeEditedLimit();
    } else if (object == "vNbErrors") {
        fPreferences->errorLimit = GetLong("vNbErrors");
        fShownLimit = GetText("vNbErrors");
    }
}

// Catches a number that was typed without an event for the field having come in. A disabled field
// is not read, so "never stop" keeps its 0.
void ASetPrefDial::OnAccept()
{
    if (IsEnabled("vNbErrors"))
        TakeEditedLimit();
    End(1);
}

// The answer starts at 0, the same value as "bContinue", so a dialog that ends without a button
// press means going on.
ACancelOpDial::ACancelOpDial(int32_t* answer, bool singleStop)
    : VDial7Q(nullptr, "FDStop"), fAnswer(answer), fSingleStop(singleStop)
{
    *fAnswer = 0;
}

void ACancelOpDial::OnPreOpen()
{
    SetLong("bStopAll", 0);
    SetLong("bStop", 0);
    SetLong("bContinue", 0);
}

void ACancelOpDial::OnOpen()
{
    if (fSingleStop)
        EnableObject("bStop", false);
}

// Answers 2 for "bStopAll", 1 for "bStop" and 0 for "bContinue", and ends the dialog with the same
// number. Other objects leave it open.
void ACancelOpDial::OnObjectEvent(const std::string& object, int16_t)
{
    if (object == "bStopAll")
        *fAnswer = 2;
    else if (object == "bStop" && IsEnabled("bStop"))
        *fAnswer = 1;
    else if (object == "bContinue")
        *fAnswer = 0;
    else
        return;
    End(*fAnswer);
}

// --- Dialog-loop hooks ----------------------------------------------------------------------

void SetCurrentToolDialog(VDial7Q* dialog) { gToolDialog = dialog; }
VDial7Q* CurrentToolDialog() { return gToolDialog; }
// True while no tool dialog is set.
bool ToolDialogEventFilter() { return gToolDialog == nullptr; }
void ForgetToolDialog() { gToolDialog = nullptr; }

// Goes back one page, from 3 to 2 for example. On page 1, or without a tool dialog, nothing
// happens.
void ShowPreviousToolPage()
{
    if (gToolDialog != nullptr && gToolDialog->CurrentPage() > 1)
        gToolDialog->GotoPage(int16_t(gToolDialog->CurrentPage() - 1));
}
