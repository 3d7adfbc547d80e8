#include "design/formeditor/FormEditorStart.h"

#include <cstdio>

#include "design/formwizard/DefaultForms.h"
#include "design/formeditor/DragIn.h"
#include "design/formeditor/EditorDialogs.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormEditorGlobals.h"
#include "design/formeditor/FormMethodImport.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/ObjectCreation.h"
#include "design/formeditor/ObjectKnobs.h"
#include "design/formeditor/UserFormCommands.h"
#include "design/formobjects/ObjectTemplates.h"
#include "design/formobjects/PropertyTables.h"
#include "forms/services/FormRuntimeServices.h"
#include "forms/services/ListDragServices.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "support/services/FormEditorServices.h"

void StartFormEditor()
{
    RegisterLayoutObjectKinds();
    InstallDefaultFormsService();
    // The property tables are built on first use, once the resource files are open.
    ReleasePropertyTables();
    // The templates are read on first use, once the resource files are open.
    ClearObjectTemplates();
    StartObjectKnobs();
    InstallFormEditorOptions();
    InstallFormEditorWindows();
    RegisterUserFormCommands();
    InstallFormMethodServices();
    TheFormRuntimeServices().ChooseAnotherSize = ChooseFontSize;
    // A choice list dragged out of the List Editor becomes a button (Shift: a picture
    // button) of the form editor it is let go over.
    TheListDragServices().DragChoiceListToForms = [](int16_t number, bool exists) {
        FormDrag drag;
        drag.source.window = FormDropSource::kListsWindow;
        drag.source.list = "leslists";
        drag.source.hasCurrentLine = true;
        drag.source.itemExists = exists;
        drag.choiceList = number;
        return TrackFormDragIn(drag);
    };
    FormEditorServices& s = TheFormEditorServices();
    s.ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
        int32_t r = 0;
        Handle read = ReadFormForRuntime(resource, TheFormResourceServices().InternalDialogMode(), &r);
        if (form)
            *form = read;
        if (!read)
            return OSErr(r != 0 ? r : kBadFormResource);
        return noErr;
    };
    s.ReadFormFromOldStream = [](Handle resource, Handle* form) -> OSErr {
        int32_t r = 0;
        Handle read = ReadOldFormForRuntime(resource, &r);
        if (form)
            *form = read;
        if (!read)
            return OSErr(r != 0 ? r : kBadFormResource);
        return noErr;
    };
    s.FormNumberByName = [](int16_t formId, ConstStringPtr name) -> int16_t {
        if (!name || name[0] == 0)
            return 0;
        // The form asked for keeps its number when it has that name: another form of
        // the same name found first never stands in for it.
        Str255 own = {};
        if (formId != 0 && PseudoGetResName(kFormType, formId, own) == noErr && PseudoSameResName(own, name))
            return formId;
        const int16_t number = PseudoGetIDByName(kFormType, name, true);
        return PseudoResError() == noErr ? number : int16_t(0);
    };
}

void StopFormEditor()
{
    // (Nothing when the closing of the program did it already.)
    EndFormEditorGlobals();
    StopFormEditorWindows();
    UnregisterUserFormCommands();
    RemoveFormMethodServices();
    StopObjectKnobs();
    RemoveFormEditorOptions();
    if (ObjectTemplatesChanged() && !SaveObjectTemplates())
        std::fprintf(stderr, "7Q: the object templates could not be saved.\n");
    ClearObjectTemplates();
    ReleasePropertyTables();
    TheFormEditorServices() = FormEditorServices {};
    TheFormRuntimeServices().ChooseAnotherSize = FormRuntimeServices {}.ChooseAnotherSize;
    TheListDragServices().DragChoiceListToForms = nullptr;
}
