/*
 * Answers language commands with texts taken from, or converted by, the web server. Each body
 * reads its parameters, gets or changes a text through the web text services or the server's
 * tables, and stores it as the command's result or in an output parameter. Handles made on the way
 * are disposed here after the store, and a body that cannot get its text returns without storing
 * one.
 */
#include "net/xml/WebRequestCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageValue.h"
#include "net/services/WebTextServices.h"
#include "net/web/WebTextEncoding.h"
#include "net/xml/XmlCommandSupport.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// An empty text gives a handle of size 0; null means that no handle could be made. The caller
// disposes it.
Handle HandleOf(const std::string& text)
{
    Handle h = TbHandleNew(int32_t(text.size()));
    if (h && !text.empty())
        std::memcpy(*h, text.data(), text.size());
    return h;
}

void SoapRequestInfoBody(CommandCall& call)
{
    if (!CheckXmlSupport())
        return;
    const int32_t selector = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    std::string text;
    if (!gWebTextServices.SoapRequestText(1, text))
        return; // outside a SOAP call the result stays as it was
    // Text 1 is fetched first for every selector, because that call also tells whether a SOAP call
    // is being served. Selector 1 keeps it, 2 answers an empty text, 3 replaces it, and another
    // selector leaves the result untouched.
    if (selector == 2)
        text.clear();
    else if (selector != 1 && selector != 3)
        return;
    else if (selector == 3 && !gWebTextServices.SoapRequestText(3, text))
        return;
    if (call.result && call.result->type == kLvFixedString) {
        // The text is cut to what the result can hold, 255 at most, so that its size fits the
        // length byte.
        const size_t capacity = std::min<size_t>(call.result->FixedCapacity(), 255);
        text.resize(std::min(text.size(), capacity));
        Str255 s = { uint8_t(text.size()) };
        std::memcpy(s + 1, text.data(), text.size());
        SetStringResult(call, s);
        return;
    }
    Handle h = HandleOf(text);
    if (h) {
        SetTextResultFromHandle(call, h);
        TbHandleDispose(h);
    }
}

void ProcessTagsInTextBody(CommandCall& call)
{
    // Cleared first so that each early return leaves OK false; it is set only once the processed
    // text is stored without an error.
    SetOK(false);
    Handle text = GetTextParamHandle(call, 1);
    if (!text)
        return;
    Handle processed = gWebTextServices.ProcessTags(text);
    TbHandleDispose(text);
    if (!processed)
        return;
    SetTextOutParamFromHandle(call, 2, processed);
    TbHandleDispose(processed);
    if (!CommandErrorPending())
        SetOK(true);
}

// 519 (table 0) and 520 (table 1): the text through the web server's 'ISO ' table, the
// two bytes of a character of a two-byte script left as they are.
void IsoConversionBody(CommandCall& call, int16_t table)
{
    std::string text = GetTextParamBytes(call, 1);
    if (CommandErrorPending())
        return;
    const uint8_t* map = WebIsoTable(table);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = uint8_t(text[i]);
        // The second byte is skipped too, as it could otherwise be mapped like a single character.
        // A lead byte at the very end has no partner and goes through the table.
        if (IsWebLeadByte(c) && i + 1 < text.size()) {
            ++i;
            continue;
        }
        text[i] = char(map[c]);
    }
    Handle h = HandleOf(text);
    if (h) {
        SetTextResultFromHandle(call, h);
        TbHandleDispose(h);
    }
}

void MacToIsoBody(CommandCall& call) { IsoConversionBody(call, 0); }
void IsoToMacBody(CommandCall& call) { IsoConversionBody(call, 1); }

} // namespace

void RegisterWebRequestCommands()
{
    RegisterCommandBody(kCmdMacToIso, MacToIsoBody);
    RegisterCommandBody(kCmdIsoToMac, IsoToMacBody);
    RegisterCommandBody(kCmdSoapRequestInfo, SoapRequestInfoBody);
    RegisterCommandBody(kCmdProcessTagsInText, ProcessTagsInTextBody);
}

// Empties a slot only while it still holds the body registered here.
void UnregisterWebRequestCommands()
{
    if (RegisteredCommandBody(kCmdSoapRequestInfo) == SoapRequestInfoBody)
        RegisterCommandBody(kCmdSoapRequestInfo, nullptr);
    if (RegisteredCommandBody(kCmdProcessTagsInText) == ProcessTagsInTextBody)
        RegisterCommandBody(kCmdProcessTagsInText, nullptr);
    if (RegisteredCommandBody(kCmdMacToIso) == MacToIsoBody)
        RegisterCommandBody(kCmdMacToIso, nullptr);
    if (RegisteredCommandBody(kCmdIsoToMac) == IsoToMacBody)
        RegisterCommandBody(kCmdIsoToMac, nullptr);
}
