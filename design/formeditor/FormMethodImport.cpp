/*
 * Copies the method code and comment resources of a form's objects from a source resource file
 * into the structure file. ImportFormMethods loads the form from the structure and hands its
 * pages, last first, to ImportObjectMethods, which finds the objects through
 * ForEachObjectWithMethod and moves each resource as a detached handle. The resource calls act on
 * the current file, so the order of the PseudoUseResFile calls decides which file is read or
 * written. The walk record carries the new numbers back, so that they can be removed again if the
 * form that names them is not stored.
 */
#include "design/formeditor/FormMethodImport.h"

#include "engine/database/DatabaseOpen.h"
#include "plugins/services/FormMethodServices.h"
#include "storage/PseudoResources.h"
#include "support/resources/CommentRecord.h"
#include "toolbox/Memory.h"

#include <cstdio>
#include <new>

namespace {

// A resource of the current file, detached from it (null when missing).
Handle TakeDetached(ResType type, int16_t id)
{
    Handle h = PseudoGet1Resource(type, id);
    if (!h || !*h)
        return nullptr;
    // Once detached, the handle belongs to the caller, who must add it to a file or dispose of it.
    if (PseudoDetachResource(h) != noErr)
        return nullptr;
    return h;
}

// Adds the handle to the current file under `id` in place of what is there; false when
// the file refuses it (the handle is then freed).
bool Put(Handle h, ResType type, int16_t id)
{
    if (!h)
        return false;
    // A comment can be stored under a number that has no code, so the place may be taken even when
    // the number passed for free.
    if (Handle old = PseudoGet1Resource(type, id))
        PseudoRemoveResource(old);
    if (PseudoAddResource(h, type, id) != noErr) {
        TbHandleDispose(h);
        return false;
    }
    return true;
}

} // namespace

bool ForEachObjectWithMethod(LayoutObject* chain, const std::function<bool(LayoutObject*)>& f)
{
    // An object comes before its children, and children are visited even when their parent has
    // number 0. A false answer travels up through every level of the recursion.
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        if (o->GetMethodNumber() != 0 && !f(o))
            return false;
        if (!ForEachObjectWithMethod(o->GetFirstChild(), f))
            return false;
    }
    return true;
}

FormMethodImportSave& TheFormMethodImportSave()
{
    static FormMethodImportSave save;
    return save;
}

void ImportObjectMethods(FormMethodImportWalk& w, LayoutObject* chain)
{
    // Every path of the callback answers true, so a resource that fails does not stop the walk.
    ForEachObjectWithMethod(chain, [&](LayoutObject* o) {
        const int16_t n = o->GetMethodNumber();
        Handle code = nullptr, comment = nullptr;
        // Both handles are taken while the source is current; the structure must be current again
        // before the number is looked up and the copies are added.
        PseudoUseResFile(w.sourceFile);
        comment = TakeDetached(kMethodCommentType, n);
        code = TakeDetached(kMethodType, n);
        PseudoUseResFile(w.structureFile);
        if (!code && !comment)
            return true;
        int16_t m = n;
        // Only existing code makes a number count as taken. If 5 is taken and 130 is free, the
        // object gets 130, code and comment both go under 130, and 130 is recorded for a later
        // removal.
        if (PseudoGet1Resource(kMethodType, n)) {
            m = PseudoUnique1ID(kMethodType);
            // No free number was found: the detached handles have no other owner, so they are
            // freed here and the object keeps its number.
            if (m == 0) {
                if (code)
                    TbHandleDispose(code);
                if (comment)
                    TbHandleDispose(comment);
                return true;
            }
            o->SetMethodNumber(m);
            w.changed = true;
            w.renumbered.push_back(m);
        }
        if (code && !Put(code, kMethodType, m))
            std::fprintf(stderr, "7q: the method %d of the imported form could not be copied\n", int(n));
        if (comment && !Put(comment, kMethodCommentType, m))
            std::fprintf(stderr, "7q: the comment of method %d of the imported form could not be copied\n", int(n));
        return true;
    });
}

void ImportFormMethods(int16_t formNumber, int16_t sourceFile, int16_t afterwardsFile)
{
    const DatabaseContext& context = TheDatabaseContext();
    // Without an open database the file current at the call is the target, so this is read before
    // any switch of files.
    const int16_t structure = context.open && context.structureRef > 0 ? context.structureRef : PseudoCurResFile();
    if (structure == sourceFile) {
        PseudoUseResFile(afterwardsFile);
        return;
    }
    LayoutEditor* editor = new (std::nothrow) LayoutEditor(formNumber, uint16_t(formNumber), structure);
    if (!editor) {
        PseudoUseResFile(afterwardsFile);
        return;
    }
    PseudoUseResFile(structure);
    if (editor->LoadForm()) {
        FormMethodImportWalk walk;
        walk.editor = editor;
        walk.sourceFile = sourceFile;
        walk.structureFile = structure;
        // The index runs from the size down to 1, because an unsigned counter could not drop below
        // 0 to end the loop.
        for (size_t i = editor->fPages.pages.size(); i > 0; --i)
            ImportObjectMethods(walk, editor->fPages.pages[i - 1].first);
        PseudoUseResFile(structure);
        // The copies are written before the form that refers to them. Without a renumbering the
        // stored form already names the right methods and is not saved.
        bool kept = PseudoUpdateResFile(structure) == noErr;
        if (kept && walk.changed) {
            editor->SetModified(true);
            const FormMethodImportSave& save = TheFormMethodImportSave();
            kept = save ? save(*editor) : editor->SaveForm();
        }
        if (!kept && !walk.renumbered.empty()) {
            // The stored form still names the source's numbers: copies under new numbers
            // would only be methods nobody calls, or worse, taken for others later.
            PseudoUseResFile(structure);
            // A number may hold code, a comment or both, so both types are tried and a missing one
            // is passed over.
            for (int16_t m : walk.renumbered)
                for (ResType type : { kMethodType, kMethodCommentType })
                    if (Handle h = PseudoGet1Resource(type, m))
                        PseudoRemoveResource(h);
            PseudoUpdateResFile(structure);
            std::fprintf(stderr, "7q: the object methods of form %d were not imported: the form could not be saved\n",
                         int(formNumber));
        }
    } else {
        std::fprintf(stderr, "7q: the form %d could not be read to import its object methods\n", int(formNumber));
    }
    delete editor;
    PseudoUseResFile(afterwardsFile);
}

std::vector<int16_t> FormObjectMethodNumbers(int16_t formNumber)
{
    std::vector<int16_t> numbers;
    const DatabaseContext& context = TheDatabaseContext();
    const int16_t structure = context.open && context.structureRef > 0 ? context.structureRef : PseudoCurResFile();
    const int16_t current = PseudoCurResFile();
    LayoutEditor* editor = new (std::nothrow) LayoutEditor(formNumber, uint16_t(formNumber), structure);
    // The current file has not been switched yet, so this return has nothing to restore.
    if (!editor)
        return numbers;
    PseudoUseResFile(structure);
    if (editor->LoadForm())
        for (size_t i = editor->fPages.pages.size(); i > 0; --i)
            ForEachObjectWithMethod(editor->fPages.pages[i - 1].first, [&](LayoutObject* o) {
                // A number shared by several objects is listed once for each of them.
                numbers.push_back(o->GetMethodNumber());
                return true;
            });
    delete editor;
    PseudoUseResFile(current);
    return numbers;
}

void InstallFormMethodServices()
{
    FormMethodServices& s = TheFormMethodServices();
    s.ObjectMethodNumbers = FormObjectMethodNumbers;
    s.ImportFormMethods = ImportFormMethods;
}

// The whole table is replaced by a default-made one, not just the two entries set above.
void RemoveFormMethodServices() { TheFormMethodServices() = FormMethodServices {}; }
