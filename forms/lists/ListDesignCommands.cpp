// The design bar's way to the editors of this layer, and the bar a new structure starts with.
#include "app/services/DatabaseServices.h"
#include "app/services/MenuBarServices.h"
#include "forms/lists/FlowchartEditor.h"
#include "forms/lists/ListEditor.h"
#include "forms/lists/MenuBarEditor.h"
#include "forms/services/ListDragServices.h"
#include "support/dialogs/AlertDialogs.h"

#include <functional>
#include <string>

namespace {

// What runDesignCommand held before StartListDesignEditors replaced it. RunListDesignCommand
// passes on whatever nothing here takes; null means the command is answered false.
bool (*gDesignCommandBefore)(int32_t) = nullptr;
std::function<bool(const std::string&)> gCreateBefore;
// Kept apart from gCreateBefore because the replaced CreateStructure may itself be empty, so an
// empty function cannot tell whether there is something to put back.
bool gCreateChained = false;

bool CreateStructureWithBar(const std::string& path)
{
    if (!gCreateBefore || !gCreateBefore(path))
        return false;
    // The structure is made; a bar that cannot be added is told, the structure stays.
    if (!MakeFirstMenuBar())
        AlertDialogText("The new database's first menu bar could not be made.");
    return true;
}

bool RunListDesignCommand(int32_t command)
{
    if (command == kDesignChoiceListsCommand) {
        OpenListEditor(0, false);
        return true;
    }
    if (command == kDesignMenuBarsCommand || command == kNewMenuBarCommand) {
        OpenMenuBarEditor(command == kNewMenuBarCommand);
        return true;
    }
    // An open List Editor is asked before the flowchart commands, so it wins a command both would
    // take; each answers false to let the search go on.
    if (ListEditor* editor = OpenedListEditor(); editor && editor->RunCommand(command, false))
        return true;
    if (RunFlowchartCommand(command))
        return true;
    return gDesignCommandBefore ? gDesignCommandBefore(command) : false;
}

} // namespace

void StartListDesignEditors()
{
    MenuBarServices& menus = TheMenuBarServices();
    // A second start must stop here: it would save RunListDesignCommand as its own predecessor,
    // and an unclaimed command would then call itself without end.
    if (menus.runDesignCommand == RunListDesignCommand)
        return;
    gDesignCommandBefore = menus.runDesignCommand;
    menus.runDesignCommand = RunListDesignCommand;
    gCreateBefore = gDatabaseServices.CreateStructure;
    gDatabaseServices.CreateStructure = CreateStructureWithBar;
    gCreateChained = true;
    // The List Editor's lists give their choice lists to the form editors.
    TheListDragServices().DragRowOut = [](const std::string& list, int32_t row) {
        return list == "leslists" && DragListLineOut(row);
    };
    StartFlowchartEditor();
}

void StopListDesignEditors()
{
    StopFlowchartEditor();
    CloseListEditor();
    TheListDragServices().DragRowOut = nullptr;
    MenuBarServices& menus = TheMenuBarServices();
    // Put back only while the slot still holds this handler, so one installed later by other code
    // is not overwritten.
    if (menus.runDesignCommand == RunListDesignCommand)
        menus.runDesignCommand = gDesignCommandBefore;
    gDesignCommandBefore = nullptr;
    if (gCreateChained) {
        gDatabaseServices.CreateStructure = gCreateBefore;
        gCreateBefore = nullptr;
        gCreateChained = false;
    }
}
