/*
 * Takes the maintenance commands, asks whether the user may give them, and starts the structure
 * check or repair. Its handler is put in front of the one already in the menu bar's services, and
 * commands it does not take go on to that one. What a check found is shown in a dialog that can
 * repair in place or lead to the operations dialog, from which a check can be started again.
 */
#include "language/code/MaintenanceMenu.h"

#include "app/ApplicationWindowLoop.h"
#include "app/VSecurityManager.h"
#include "app/services/MenuBarServices.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/MaintenanceDialogs.h"
#include "framework/text/IndexedStrings.h"
#include "support/dialogs/AlertDialogs.h"

namespace {

constexpr int16_t kCheckFoundNothing = 15;
constexpr int16_t kCheckFoundDamage = 14;
constexpr int16_t kCheckFoundSmallProblems = 12;

bool (*gDesignCommandBefore)(int32_t) = nullptr;

// "FDProblem" of the front end: its "bRepair" runs the repair, whose report fills the
// report page.
class StructureProblemDial : public AToolsShowDamagesDial {
public:
    StructureProblemDial(MaintenanceSettings* settings, bool atOpen)
        : AToolsShowDamagesDial(settings), fSettings(settings), fAtOpen(atOpen)
    {
    }
    void OnObjectEvent(const std::string& object, int16_t event) override
    {
        // The base handler goes first, and the answer is tested only once it has dealt with the
        // press. After one repair the button is disabled.
        AToolsShowDamagesDial::OnObjectEvent(object, event);
        if (object == "bRepair" && fSettings->answer == 1 && !fAtOpen) {
            RepairStructure(fSettings->collector);
            ShowReportPage(fSettings->collector);
            EnableObject("bRepair", false);
        }
    }

private:
    MaintenanceSettings* fSettings;
    bool fAtOpen;
};

bool RunDesignCommandWithMaintenance(int32_t command)
{
    return RunMaintenanceCommand(command) || (gDesignCommandBefore && gDesignCommandBefore(command));
}

} // namespace

bool MayMaintainStructure()
{
    VSecurityManager* security = TheSecurityManager();
    // Both parts are needed: a designer is refused too while the users have not been checked.
    if (TheDatabaseContext().usersChecked && (security == nullptr || security->IsDesignerOrAdministrator()))
        return true;
    Str255 text = { 0 };
    GetIndexedString(text, kCheckMessages, 4);
    AlertDialog(text);
    return false;
}

void ShowCheckFindings(const StructureCheckOutcome& outcome, bool atOpen)
{
    if (!outcome.ran || outcome.verdictItem == 0)
        return;
    MaintenanceSettings settings;
    // Item 15 gives 0, item 12 gives 1, and item 14 or one not named here gives 2, so an unknown
    // verdict counts as damage.
    settings.structureStatus = outcome.verdictItem == kCheckFoundNothing        ? 0
                               : outcome.verdictItem == kCheckFoundSmallProblems ? 1
                                                                                 : 2;
    // Before the log-in nobody may repair: the dialog says where it is done.
    settings.blockingA = atOpen ? 1 : 0;
    int32_t result = 0;
    {
        // The block destroys this dialog before the operations dialog opens. The settings live
        // outside it because the dialog holds their address and the answer is read afterwards.
        StructureProblemDial dialog(&settings, atOpen);
        result = dialog.DoModal(0, 1);
    }
    if (result == 2 || settings.answer == 2)
        RunMaintenanceOperations(atOpen);
}

void VerifyStructure()
{
    StructureCheckRequest request;
    request.mode = 1;
    const StructureCheckOutcome outcome = StartStructureCheck(request);
    ShowCheckFindings(outcome, false);
}

StructureCheckOutcome RepairStructure(ReportCollector* collector)
{
    StructureCheckRequest request;
    request.mode = 2;
    request.collector = collector;
    // With the report going to a dialog of its own, the run needs no dialog of its own.
    request.withoutDialog = collector != nullptr;
    return StartStructureCheck(request);
}

void RunMaintenanceOperations(bool atOpen)
{
    std::string chosen;
    if (RunMaintenanceOperationsDialog(&chosen) == 0)
        return;
    if (chosen == "bCheck") {
        VerifyStructure();
    } else if (chosen == "bRepair") {
        // The open's check runs before the log-in: the refusal says who may repair.
        if (atOpen || MayMaintainStructure())
            RepairStructure();
    }
}

bool RunMaintenanceCommand(int32_t command)
{
    switch (command) {
    case kMaintenanceOperationsCommand:
        // A refused command still counts as handled, so it is not passed on to the earlier
        // handler.
        if (MayMaintainStructure())
            RunMaintenanceOperations();
        return true;
    case kMaintenanceVerifyCommand:
        if (MayMaintainStructure())
            VerifyStructure();
        return true;
    case kMaintenanceRepairCommand:
        if (MayMaintainStructure())
            RepairStructure();
        return true;
    default:
        // The menu number is in the upper 16 bits: 161 * 65536 + 5 gives 161 here and is answered
        // as not available, while a command of another menu goes back as false.
        if (int16_t(command >> 16) == kMaintenanceMenu) {
            TellCommandNotAvailable(command);
            return true;
        }
        return false;
    }
}

void InstallMaintenanceMenu()
{
    MenuBarServices& menus = TheMenuBarServices();
    // A second install would store this function as its own predecessor, and it would then call
    // itself without end.
    if (menus.runDesignCommand == RunDesignCommandWithMaintenance)
        return;
    gDesignCommandBefore = menus.runDesignCommand;
    menus.runDesignCommand = RunDesignCommandWithMaintenance;
}

void ReleaseMaintenanceMenu()
{
    MenuBarServices& menus = TheMenuBarServices();
    // A handler installed later over this one is left in place.
    if (menus.runDesignCommand == RunDesignCommandWithMaintenance)
        menus.runDesignCommand = gDesignCommandBefore;
    gDesignCommandBefore = nullptr;
}
