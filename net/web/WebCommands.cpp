#include "net/web/WebCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "net/web/VWebContext.h"
#include "net/web/WebContexts.h"

#include <algorithm>

namespace {

// Rows per page and the most page links of the list page a context shows, and with a
// third value the 'PICT' of the structure that marks each row. Only a context keeps
// them; elsewhere the command does nothing.
void SetWebConnectionValuesBody(CommandCall& call)
{
    if (call.count < 2)
        return;
    const int32_t rows = GetLongParam(call, 1);
    const int32_t links = GetLongParam(call, 2);
    int32_t picture = 0;
    const bool own = GetOptionalLongParam(call, 3, &picture);
    const WebProcess* web = CurrentWebProcess();
    const int32_t index = web ? web->servedContext : 0;
    if (index <= 0 || ContextNumberOf(index) == 0)
        return;
    SetShownPageSize(index, rows);
    SetShownPageLinks(index, links);
    if (own)
        SetShownRowPicture(index, true, int16_t(std::clamp<int32_t>(picture, -32768, 32767)));
}

} // namespace

void RegisterWebCommands() { RegisterCommandBody(kCmdSetWebConnectionValues, SetWebConnectionValuesBody); }

void UnregisterWebCommands()
{
    if (RegisteredCommandBody(kCmdSetWebConnectionValues) == SetWebConnectionValuesBody)
        RegisterCommandBody(kCmdSetWebConnectionValues, nullptr);
}
