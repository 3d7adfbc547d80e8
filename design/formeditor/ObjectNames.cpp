// Unique object names of a form.
#include "design/formeditor/FormResource.h"

#include "design/formobjects/LayoutFrame.h"

#include <cstring>
#include <string>

// Changes the name in place and replaces digits at its end: Field with 1 gives Field1, that with 2
// gives Field2, and Item7 with 1 gives Item1.
void AppendNumberToName(StringPtr name, int32_t n)
{
    int length = name[0];
    while (length > 0 && name[length] >= '0' && name[length] <= '9')
        --length;
    const std::string digits = std::to_string(n);
    const int d = int(digits.size());
    // The stem is shortened to keep 31 characters: 30 letters and the number 12 leave 29 letters.
    if (length + d >= 32)
        length = 31 - d;
    if (length < 0)
        length = 0;
    std::memcpy(name + 1 + length, digits.data(), size_t(d));
    name[0] = uint8_t(length + d);
}

namespace {

bool SameName(const LayoutObject* o, ConstStringPtr name)
{
    uint8_t other[32];
    o->GetName(other);
    // The length byte is compared too, so a longer name with the same start differs. Upper and
    // lower case differ as well.
    return std::memcmp(other, name, size_t(name[0]) + 1) == 0;
}

bool ChainHasName(LayoutObject* first, const LayoutObject* except, ConstStringPtr name)
{
    for (LayoutObjectIterator it(first, false, true, true); LayoutObject* o = it.Current(); it.Advance())
        if (o != except && SameName(o, name))
            return true;
    return false;
}

} // namespace

void LayoutEditor::MakeUniqueObjectName(ConstStringPtr proposed, LayoutObject* object)
{
    if (!object)
        return;
    // At most 31 characters of the proposal, and of those the printable ones.
    uint8_t name[32] = { 0 };
    const int take = proposed ? (proposed[0] < 31 ? proposed[0] : 31) : 0;
    for (int i = 1; i <= take; ++i)
        if (proposed[i] >= 32 && proposed[i] != 127)
            name[++name[0]] = proposed[i];

    int32_t counter = 0;
    for (;;) {
        bool clash = false;
        // All pages are searched, then the objects apart from them. The object itself is left out,
        // as it may already be in a chain.
        for (int page = int(fPages.pages.size()) - 1; page >= 0 && !clash; --page)
            clash = ChainHasName(fPages.pages[size_t(page)].first, object, name);
        if (!clash)
            clash = ChainHasName(fApartObjects, object, name);
        if (!clash)
            break;
        // Each round tries the next number, and the new name is checked from the start.
        AppendNumberToName(name, ++counter);
    }
    object->SetName(name);
}
