// The numbered-entry table: a flat array over the whole 16-bit trap space keeps a
// lookup one load, which matters for the event calls that go through it at every poll.
#include "toolbox/Traps.h"

#include <array>
#include <memory>

namespace {

using EntryTable = std::array<TbEntryRoutine, 65536>;

EntryTable& Table()
{
    static std::unique_ptr<EntryTable> table = std::make_unique<EntryTable>();
    return *table;
}

} // namespace

TbEntryRoutine TbEntryGetAddress(uint16_t trap)
{
    return Table()[trap];
}

TbEntryRoutine TbEntryPatch(uint16_t trap, TbEntryRoutine routine)
{
    TbEntryRoutine old = Table()[trap];
    Table()[trap] = routine;
    return old;
}

void TbEntryResetAll()
{
    Table().fill(nullptr);
}
