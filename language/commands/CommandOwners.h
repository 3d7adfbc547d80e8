// Which group of command bodies owns each command number: the group's code registers
// the body (RegisterCommandBody, CommandNumbers.h); until it does, the number runs
// the dispatcher's default branch. Every number has one owner; a number that two
// groups describe is served by one body, kept by the first group. Numbers owned
// elsewhere (the import and export commands, the interpreter's own numbers) answer
// CommandOwner::Elsewhere.
#pragma once

#include <cstdint>
#include <vector>

enum class CommandOwner : uint8_t {
    Elsewhere,
    Variables,
    MethodContext,
    Functions,
    Queries,
    CurrentRecord,
    Alerts,
    Subrecords,
    Sets,
    Printing,
    PrintOptions,
    FormObjects,
    Menus,
    WindowsAndEntry,
    StringsAndDates,
    IndexesAndLogs,
    Channels,
    VariablesDocuments,
    Documents,
    Processes,
    HierarchicalLists,
    UsersAndPlugins,
    WebServer,
    Operators,
    MenusAndClipboard,
    ScreenFontsAndTime,
    Relations,
    FilesAndFolders,
    Events,
    Resources,
    Pictures,
    Blobs,
    BlobCompression,
    QuickReport,
    SystemInformation,
    Passwords,
    SoapClient,
    Graphs,
    SelectDocument,
};

CommandOwner CommandOwnerOf(int16_t number);
// Numbers owned by a group here that have no registered body yet.
std::vector<int16_t> CommandsAtDefaultBranch();
