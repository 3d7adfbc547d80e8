// A whole generation with the sample's look: the form made for real and stored as a
// new form of the table, or made as a preview.
#include "design/formwizard/FormGeneration.h"
#include "design/formwizard/WizardForms.h"

#include "app/VSecurityManager.h"
#include "design/formeditor/FormResource.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstring>

namespace {

// Runs the wizard's generation on the sample's own editor, then either stores the result or draws
// it as a picture. Both ways start alike: the form is cleared, a decorator created from the sample
// fills the pages, and page 1 is ensured when no page was made. Saving then writes the editor into
// a handle, fills in the form's list entry, stores the field lines as a method and adds the form
// to its table, removing the method again if that last step fails. A result of 0 means that no
// form was stored.
constexpr int16_t kMethodErrorMessage = 19;

// The field lines as a new object method of the structure; its number, 0 when none
// was made (the error told).
int16_t StoreFieldLines(const std::vector<std::string>& lines, int16_t table)
{
    // Having no lines is a normal case, so 0 comes back without an alert.
    if (lines.empty())
        return 0;
    const TableEntry* entry = TableEntryOf(table);
    MethodCodeBuilder code;
    for (const std::string& text : lines) {
        // A line that can't be tokenised is disposed of here, as the builder has not been given it
        // yet. One bad line gives up the whole method, so none is stored with a line lacking.
        Handle line = NewTokenLine();
        if (!line || !TokeniseBytes(entry ? entry->fieldArray : nullptr, line,
                                    reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true)) {
            if (line)
                TbHandleDispose(line);
            ShowErrorAlert(kMethodErrorMessage, kResErrMemory);
            return 0;
        }
        if (!code.AddLine(line)) {
            ShowErrorAlert(kMethodErrorMessage, kResErrMemory);
            return 0;
        }
    }
    MethodCode taken = code.Take(true);
    Handle stored = StoredMethodCode(taken, false);
    DisposeMethodCode(&taken);
    if (!stored) {
        ShowErrorAlert(kMethodErrorMessage, kResErrMemory);
        return 0;
    }
    // The scope lasts until the return, so the number is looked up and the resource added under
    // the same setting.
    StructureFileScope scope;
    const int16_t n = PseudoUnique1ID(kMethodType);
    const OSErr err = PseudoAddResource(stored, kMethodType, n);
    if (err != noErr) {
        // The add failed, so the handle is still ours to dispose of; after a successful add it
        // must be left alone.
        TbHandleDispose(stored);
        ShowErrorAlert(kMethodErrorMessage, err);
        return 0;
    }
    return n;
}

bool PageHasObjects(const LayoutEditor& e, size_t page)
{
    // A page that does not exist counts as one without objects, so the caller need not check the
    // index first.
    return page < e.fPages.pages.size() && e.fPages.pages[page].first != nullptr;
}

} // namespace

int16_t AFormSample::GenerateAndSave(int16_t value)
{
    if (!fEditor || !StructureDesignWritable())
        return 0;
    // The editor may still hold the objects of an earlier preview, so it is emptied first.
    ClearForm();
    if (std::unique_ptr<AFormDecorator> look = CreateDecorator(this, false))
        Generate(*look);
    if (fPagesMade == 0)
        EnsurePage(1);
    // A form reaching beyond page 1 counts as not empty even if its pages hold nothing.
    const bool empty = fEditor->fPages.lastPage <= 1 && !PageHasObjects(*fEditor, 0) && !PageHasObjects(*fEditor, 1);
    SetupFormProperties(&fEditor->fProperties);
    fEditor->fTable = fTable;
    // Starts at size zero and is filled by Save. The failure returns below must dispose of it.
    Handle data = TbHandleNew(0);
    if (!data)
        return 0;
    if (!fEditor->Save(data)) {
        TbHandleDispose(data);
        return 0;
    }

    // Zeroed so that bytes not set below are stored as 0.
    uint8_t entry[kFormListEntrySize] = {};
    SetPascal(entry, fFormName.empty() ? fSampleName : fFormName, 31);
    const int16_t group = int16_t(TheSecurityManager() ? TheSecurityManager()->CurrentUserAttribute() : 0);
    std::memcpy(entry + kFormEntryAccessOffset, &group, 2);
    // The list block: end (footer), header, detail and break lines.
    const int16_t block[4] = { fMarkers[3], fMarkers[0], fMarkers[1], fMarkers[2] };
    std::memcpy(entry + kFormEntryListBlockOffset, block, sizeof block);
    const int16_t sizes[2] = { 10, 10 };
    std::memcpy(entry + kFormEntrySizesOffset, sizes, sizeof sizes);
    const int16_t settings[4] = { 1, 1, 100, 0 };
    std::memcpy(entry + kFormEntrySettingsOffset, settings, sizeof settings);
    std::memcpy(entry + kFormEntryVersionOffset, &kFormEntryVersionMark, 2);
    const int16_t kind = GetKind(), bar = GetMenuBar();
    std::memcpy(entry + kFormEntryKindOffset, &kind, 2);
    std::memcpy(entry + kFormEntryValueOffset, &value, 2);
    std::memcpy(entry + kFormEntryMenuBarOffset, &bar, 2);
    // The two values differ by 32, a bit set when the form has objects or further pages.
    entry[kFormEntryFormFlagsOffset] = empty ? 135 : 167;
    const int16_t more[4] = { 0, 1, 1, 1 };
    std::memcpy(entry + kFormEntryMoreSettingsOffset, more, sizeof more);
    entry[kFormEntrySetByteOffset] = 1;

    // Done after Save has succeeded, so a failed save leaves no method behind. A result of 0 does
    // not stop the form from being stored.
    const int16_t method = StoreFieldLines(BuildFieldLines(), fTable);
    std::memcpy(entry + kFormEntryMethodOffset, &method, 2);
    int16_t number = 0;
    if (!AddFormToTable(fTable, entry, data, &number)) {
        TbHandleDispose(data);
        // The method is already in the structure but no form uses it, so it is deleted and the
        // file updated.
        if (method != 0) {
            StructureFileScope scope;
            DeleteObjectMethod(method);
            PseudoUpdateResFile(TheDatabaseContext().structureRef);
        }
        return 0;
    }
    // A form of kind 1 or 2 is offered as the table's own where it has none yet; other kinds leave
    // the table's choice alone.
    if (GetKind() == 1)
        SetTableFormWhenNone(fTable, number, true);
    else if (GetKind() == 2)
        SetTableFormWhenNone(fTable, number, false);
    return number;
}

Handle AFormSample::MakePreviewPicture(int16_t width, int16_t height, int16_t* left)
{
    const int16_t over = MakePreview();
    // Handed out before the tests below, so the caller gets it even when no picture is made.
    if (left != nullptr)
        *left = over;
    if (fEditor == nullptr || width < 1 || height < 1 || fEditor->fPages.pages.size() < 2)
        return nullptr;
    // The form's extent: what its objects cover from the origin.
    int32_t right = 1, bottom = 1;
    for (size_t page : { size_t(0), size_t(1) })
        for (LayoutObject* o = fEditor->fPages.pages[page].first; o != nullptr; o = o->GetNext()) {
            // Both edges are compared because an object's left may lie beyond its right.
            right = std::max<int32_t>(right, std::max(o->fBounds.left, o->fBounds.right));
            bottom = std::max<int32_t>(bottom, std::max(o->fBounds.top, o->fBounds.bottom));
        }
    // A margin of 8 is added and the bitmap kept to 4000 a side: an extent of 3998 gives 4000, not
    // 4006.
    right = std::min<int32_t>(right + 8, 4000);
    bottom = std::min<int32_t>(bottom + 8, 4000);
    VOffscreenPainter form(right, bottom, 32);
    VOffscreenPainter shown(width, height, 32);
    if (form.GetDC() == nullptr || shown.GetDC() == nullptr)
        return nullptr;
    for (VOffscreenPainter* p : { &form, &shown }) {
        p->SetFillRGB(255, 255, 255);
        p->SetFillPattern(6);
        p->PaintRect(0, 0, p == &form ? right : width, p == &form ? bottom : height);
    }
    // Page 0 is drawn first, so the objects of page 1 come out on top of it.
    for (size_t page : { size_t(0), size_t(1) })
        for (LayoutObject* o = fEditor->fPages.pages[page].first; o != nullptr; o = o->GetNext())
            o->Draw(form, 0, 0);
    // Scaled down to fit, never up.
    const double scale = std::min({ 1.0, double(width) / right, double(height) / bottom });
    // A form of 800 by 600 shown in 200 by 200 gets scale 0.25, so it becomes 200 by 150 and is
    // centred 25 down. The minimum of 1 keeps a very long, thin form from vanishing.
    const int32_t w = std::max(1, int32_t(right * scale)), h = std::max(1, int32_t(bottom * scale));
    shown.CopyBits(form, VRect(0, 0, right, bottom), VRect((width - w) / 2, (height - h) / 2, w, h), 0);
    std::unique_ptr<VPictData> data(shown.MakePict());
    // Detached because the picture data is destroyed on return; the handle then belongs to the
    // caller.
    return data ? data->DetachHandle() : nullptr;
}

int16_t AFormSample::MakePreview()
{
    ClearForm();
    std::unique_ptr<AFormDecorator> look = CreateDecorator(this, true);
    int16_t left = 0;
    if (look) {
        Generate(*look);
        left = look->ButtonsLeftOver();
    }
    if (fPagesMade == 0)
        EnsurePage(1);
    return left;
}
