// Bringing the object methods of a form that arrived from another resource file into
// the structure: the objects' method code and comments are copied over, an object whose
// number is taken in the structure gets a new one, and the form is saved again when a
// number changed.
#pragma once

#include "design/formeditor/FormResource.h"

#include <cstdint>
#include <functional>
#include <vector>

// Calls `f` for every object of the chain, into groups at any depth, whose method number
// is not 0; stops when `f` answers false (the answer is then false).
bool ForEachObjectWithMethod(LayoutObject* chain, const std::function<bool(LayoutObject*)>& f);

// The state of one import's walk over the pages.
struct FormMethodImportWalk {
    LayoutEditor* editor = nullptr;
    int16_t sourceFile = -1;
    int16_t structureFile = -1;
    bool changed = false;
    // The numbers the copies took in the structure that differ from the source's.
    std::vector<int16_t> renumbered;
};
// Copies the methods of the chain's objects; sets the walk's changed flag on renumbering.
void ImportObjectMethods(FormMethodImportWalk& walk, LayoutObject* chain);

// Imports the methods of the structure's form `formNumber` from `sourceFile`, then makes
// `afterwardsFile` current. A single resource that cannot be copied is skipped; when the
// renumbered form cannot be saved, the copies made under new numbers are removed again.
void ImportFormMethods(int16_t formNumber, int16_t sourceFile, int16_t afterwardsFile);

// What saves the renumbered form (tests make it fail); without one, the editor's save.
using FormMethodImportSave = std::function<bool(LayoutEditor&)>;
FormMethodImportSave& TheFormMethodImportSave();

// The method numbers of the objects of the structure's form resource `formNumber`, into
// groups, in the walk's order (last page first); empty when the form cannot be read.
std::vector<int16_t> FormObjectMethodNumbers(int16_t formNumber);

// Gives the plug-in gateway the two calls above for forms that travel in design-object
// files; the removal puts back a gateway without them.
void InstallFormMethodServices();
void RemoveFormMethodServices();
