/*
 * Connects the XML subsystem to the program and disconnects it again. InstallXml registers the
 * commands and fills the hooks through which other layers create and close the XML manager;
 * ReleaseXml destroys the manager first and then takes these entries back. The structure-closing
 * hook is chained: the handler found there is kept and called after the manager is gone.
 */
#include "net/xml/XmlStart.h"

#include "app/GlobalInit.h"
#include "app/services/DatabaseServices.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/services/ClosingServices.h"
#include "net/xml/DomCommands.h"
#include "net/xml/KeyboardMappings.h"
#include "net/xml/LaunchCommand.h"
#include "net/xml/OtherCommands.h"
#include "net/xml/SaxCommands.h"
#include "net/xml/ValueCommands.h"
#include "net/xml/WebRequestCommands.h"
#include "net/xml/WindowCommands.h"
#include "net/xml/VXmlPrefsFile.h"
#include "net/xml/XMLMgr.h"
#include "net/xml/XmlWriteOptions.h"
#include "net/xml/XsltCommands.h"

#include <functional>

namespace {

std::function<void()> gClosingBeforeXml;

// Every document, writer and reader still open goes with the structure.
void ClosingWithXml()
{
    DestroyXmlManager();
    if (gClosingBeforeXml)
        gClosingBeforeXml();
}

bool ClosingIsOurs()
{
    // A std::function cannot be compared with a function, so the plain function pointer inside it
    // is fetched; target gives null when it holds something else.
    auto* closing = gDatabaseServices.StructureClosing.target<void (*)()>();
    return closing != nullptr && *closing == ClosingWithXml;
}

} // namespace

void InstallXml()
{
    InstallXmlPrefs();
    InstallKeyboardMappings();
    InstallXmlWriteOptions();
    RegisterDomCommands();
    RegisterSaxCommands();
    RegisterXsltCommands();
    RegisterValueCommands();
    RegisterWebRequestCommands();
    RegisterWindowCommands();
    RegisterLaunchCommand();
    RegisterOtherXmlCommands();
    GlobalInitHooksInUse().createXmlManager = MakeXmlManagerIfNone;
    TheDatabaseOpenServices().CreateXmlManager = MakeNewXmlManager;
    TheClosingServices().CloseXmlManager = DestroyXmlManager;
    // A second InstallXml must not save ClosingWithXml as its own predecessor, since closing would
    // then call itself without end.
    if (!ClosingIsOurs()) {
        gClosingBeforeXml = gDatabaseServices.StructureClosing;
        gDatabaseServices.StructureClosing = ClosingWithXml;
    }
}

void ReleaseXml()
{
    DestroyXmlManager();
    UnregisterDomCommands();
    UnregisterSaxCommands();
    UnregisterXsltCommands();
    UnregisterValueCommands();
    UnregisterWebRequestCommands();
    UnregisterWindowCommands();
    UnregisterLaunchCommand();
    UnregisterOtherXmlCommands();
    GlobalInitHooksInUse().createXmlManager = nullptr;
    // A fresh object supplies the hook's default value.
    TheDatabaseOpenServices().CreateXmlManager = DatabaseOpenServices {}.CreateXmlManager;
    TheClosingServices().CloseXmlManager = nullptr;
    // If another handler has since taken the hook, it stays, and the saved predecessor is kept for
    // a ClosingWithXml that may still be called through it.
    if (ClosingIsOurs()) {
        gDatabaseServices.StructureClosing = gClosingBeforeXml;
        gClosingBeforeXml = nullptr;
    }
    // Brings back the default services, whose Load and Save answer false.
    TheXmlServices() = XmlServices {};
}
