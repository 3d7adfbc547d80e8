#include "design/formeditor/FormEditorGlobals.h"

#include "design/explorer/HelpTips.h"
#include "design/formeditor/PropertyChoices.h"
#include "design/formeditor/PropsDialog.h"
#include "design/formobjects/PropertyTables.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Text.h"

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
    // Read from the user's settings file now: zeros when missing or short.
    PropertyListState();
    EnsurePropertyTables();
    uint8_t text[256] = { 0 };
    GetIndexedString(text, kEmptyChoiceList, kEmptyChoiceItem);
    gGlobals.emptyChoice = TbMacRomanToUtf8(text + 1, text[0]);
    gGlobals.emptyText.clear();
}

bool EndFormEditorGlobals()
{
    if (!gGlobals.done)
        return true;
    const bool open = ThePropsDialog() != nullptr;
    // The window writes its sections' flags as it closes.
    ClosePropsDialog();
    CloseTipsAccess();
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

bool PropertyListFollowsSelection()
{
    return PropertyListState()[kListFollowsByte] != 0;
}

void OpenTipsAccess()
{
    if (gGlobals.tipsOpen)
        return;
    if (DesignTipsManager* tips = TheDesignTipsManager()) {
        // Somebody else's access stays theirs to end.
        gGlobals.tipsOpen = tips->Open();
    }
}

void CloseTipsAccess()
{
    if (!gGlobals.tipsOpen)
        return;
    gGlobals.tipsOpen = false;
    if (DesignTipsManager* tips = TheDesignTipsManager())
        tips->Close();
}
