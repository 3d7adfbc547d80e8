// Every entry of the service tables of the layers' services/ folders, listed from their
// headers at build time (tools/services/service-entries.py), with a check of whether
// the running program still holds the entry's least default.
//
// An entry holds its default when its callable is of the very type the table's own
// declaration gives it (each default lambda has a type of its own) and, for a plain
// function, the very function: whatever a provider assigns is another lambda or
// another function.
#pragma once

#include <functional>
#include <vector>

struct ServiceEntry {
    const char* header;
    const char* table;
    const char* name;
    // Null when the table's instance was not found in the headers.
    bool (*holdsDefault)();
};

const std::vector<ServiceEntry>& AllServiceEntries();

// A table as its declaration makes it.
template <class Table>
const Table& LeastTable()
{
    static const Table table {};
    return table;
}

template <class R, class... A>
bool HoldsLeastDefault(const std::function<R(A...)>& live, const std::function<R(A...)>& least)
{
    if (!live || !least)
        return !live == !least;
    if (live.target_type() != least.target_type())
        return false;
    using Function = R (*)(A...);
    if (const Function* f = live.template target<Function>())
        return *f == *least.template target<Function>();
    return true;
}
