#include "design/formeditor/FormEditorGlobals.h"

#include "design/formeditor/PropertyChoices.h"
#include "design/formeditor/PropsDialog.h"
#include "design/formobjects/PropertyTables.h"

#include <cstdio>

namespace {
FormEditorGlobals gGlobals;
} // namespace

const FormEditorGlobals& TheFormEditorGlobals() { return gGlobals; }

void InitFormEditorGlobals()
{
    if (gGlobals.done)
        return;
    gGlobals.done = true;
    // Read from the user's settings file now: zeros when missing or short. (The
    // property tables are built at their first use, over the files open then.)
    PropertyListState();
}

bool EndFormEditorGlobals()
{
    if (!gGlobals.done)
        return true;
    const bool open = ThePropsDialog() != nullptr;
    // The window writes its sections' flags as it closes.
    ClosePropsDialog();
    ReleasePropertyChoiceLists();
    ReleasePropertyDomains();
    ReleasePropertyTables();
    std::vector<uint8_t>& state = PropertyListState();
    state[kListOpenByte] = open ? 1 : 0;
    const bool saved = SavePropertyListState();
    if (!saved)
        std::fprintf(stderr, "7Q: the property list's settings were not kept for the next run.\n");
    gGlobals = FormEditorGlobals {};
    // The next run (or the next start in this one) reads the file again.
    ForgetPropertyListState();
    return saved;
}
