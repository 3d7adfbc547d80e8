// The numbered-entry table: a flat array over the whole 16-bit trap space keeps a
// lookup one load, which matters for the event calls that go through it at every poll.
#include "toolbox/Traps.h"

#include "toolbox/ZeroPages.h"

#include <cstdio>
#include <cstdlib>

namespace {

// In zeroed pages: only the pages of the entries ever set are the program's.
ZeroPagedTable<TbEntryRoutine>& Table()
{
    static ZeroPagedTable<TbEntryRoutine> table;
    static const bool made = table.Make(65536);
    if (!made) [[unlikely]] {
        std::fputs("7Q: no room for the entry table\n", stderr);
        std::abort();
    }
    return table;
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
    if (!Table().Make(65536))
        std::abort();
}
