// The language's DOM commands: parse a file or a variable into a document, make a new
// document, walk, read and change its elements, and export it to a file or a variable.
// Documents live in the XML manager (XMLMgr.h) and are named by element references.
//
// Outside documents are read safely: entity expansion is bounded, and without
// validation nothing outside the document is read; with validation a DTD or schema
// comes from the redirect (parameter 3) or a local file, never from the network.
#pragma once

#include <cstdint>

enum : int16_t {
    kCmdDomParseFile = 719,
    kCmdDomParseVariable = 720,
    kCmdDomDocumentInfo = 721,
    kCmdDomCloseDocument = 722,
    kCmdDomFirstChild = 723,
    kCmdDomNextSibling = 724,
    kCmdDomChildByName = 725,
    kCmdDomCountChildren = 726,
    kCmdDomCountAttributes = 727,
    kCmdDomAttributeByName = 728,
    kCmdDomAttributeByIndex = 729,
    kCmdDomElementName = 730,
    kCmdDomElementValue = 731,
    kCmdDomParseError = 732,
    kCmdDomSetOptions = 859,
    kCmdDomCreateDocument = 861,
    kCmdDomExportFile = 862,
    kCmdDomExportVariable = 863,
    kCmdDomFindElement = 864,
    kCmdDomCreateElement = 865,
    kCmdDomSetAttributes = 866,
    kCmdDomRenameElement = 867,
    kCmdDomSetElementValue = 868,
    kCmdDomRemoveElement = 869,
};

// The titles of the file dialogs of an empty path.
inline constexpr const char* kDomImportDialogTitle = "Import data XML";
inline constexpr const char* kDomExportDialogTitle = "WriteXML";

// Registers (and removes) the bodies with the command dispatcher.
void RegisterDomCommands();
void UnregisterDomCommands();
