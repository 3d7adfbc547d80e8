// The numbering of the built-in commands and functions: the main table (1 to 922)
// and the services table (2049 to 2065), which numbers run nothing, which share a
// body, which run inside the default-folder guard or after a yield, which the
// dispatcher computes itself, and the family of every body.
//
// The bodies are registered by the subsystem that owns them (tests register fakes);
// a number without a registered body raises the "not available" error, but for the
// numbers that run nothing and the guard alone.
#pragma once

#include "language/dispatch/CommandDispatcher.h"

#include <cstdint>

enum : int16_t {
    kFirstCommand = 1,
    kLastCommand = 922,
    kFirstService = 2049,
    kLastService = 2065,
    kUnusedService = 2063,
    // The default-folder guard with no body inside it.
    kDefaultFolderAlone = 531,
};

// Body families by number.
enum class CommandFamily : uint8_t {
    None,
    Toolbox,
    Dialog,
    System,
    Glue,
    Xml,
    ArrayDeclaration,
    SoapClient,
    Odbc,
    Serial,
    LargeParameters,
    ValueRuntime,
    Conversions,
    Processes,
    Transactions,
    Crypto,
    CriticalSections,
    Other,
    Services,
    Dispatcher,
};

bool CommandRunsNothing(int16_t number);
bool CommandInFolderGuard(int16_t number);
bool CommandYieldsFirst(int16_t number);
bool CommandComputedByDispatcher(int16_t number);
CommandFamily CommandFamilyOf(int16_t number);
// The first number of the group whose body the number shares (itself when alone).
int16_t SharedBodyOf(int16_t number);
// The element type an array-declaration number declares (kLvUndefined otherwise).
uint8_t DeclaredElementType(int16_t number);

// Registers the body of a number; a shared body is registered for every number of
// its group. Null removes it.
void RegisterCommandBody(int16_t number, CommandBody body);
CommandBody RegisteredCommandBody(int16_t number);
void ClearCommandBodies();

// The body the dispatcher runs for a number (null: nothing runs).
CommandBody SelectCommandBody(int16_t number);
