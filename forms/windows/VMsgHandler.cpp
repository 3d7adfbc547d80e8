/*
 * Supplies the default hooks; PostMessage calls the virtual HandleMessage, so a class overriding
 * only HandleMessage receives posted messages as well.
 */
#include "forms/windows/VMsgHandler.h"

bool VMsgHandler::Query(int32_t, intptr_t, intptr_t, intptr_t) { return false; }

bool VMsgHandler::PostMessage(VMsgHandler* sender, int32_t code, intptr_t data, intptr_t extra)
{
    return HandleMessage(sender, code, data, extra);
}

bool VMsgHandler::HandleMessage(VMsgHandler*, int32_t, intptr_t, intptr_t) { return false; }

bool VMsgHandler::HandleCommand(int32_t, int32_t) { return false; }
