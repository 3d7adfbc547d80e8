// The design bar's way to the editors of this layer.
#include "app/services/MenuBarServices.h"
#include "forms/lists/FlowchartEditor.h"
#include "forms/lists/ListEditor.h"
#include "forms/lists/MenuBarEditor.h"

namespace {

bool (*gDesignCommandBefore)(int32_t) = nullptr;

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
    if (menus.runDesignCommand == RunListDesignCommand)
        return;
    gDesignCommandBefore = menus.runDesignCommand;
    menus.runDesignCommand = RunListDesignCommand;
    StartFlowchartEditor();
}

void StopListDesignEditors()
{
    StopFlowchartEditor();
    CloseListEditor();
    MenuBarServices& menus = TheMenuBarServices();
    if (menus.runDesignCommand == RunListDesignCommand)
        menus.runDesignCommand = gDesignCommandBefore;
    gDesignCommandBefore = nullptr;
}
