/*
 * Prints a table's selection as labels and sets OK from the outcome. PrintLabels builds a
 * temporary layout from the output form when no name was given; otherwise it loads a label
 * document into the current layout, or lets the user edit that layout, and prints from it.
 * LoadLabelSettings turns a language path into a native one, tries the extension as a second
 * choice and tells the user about a failed read itself, so its caller only hands the code on.
 * CanPrintTable guards the editor path.
 */
#include "data/print/LabelCommand.h"

#include "data/print/FormPrinting.h"
#include "data/print/LabelEditor.h"
#include "data/print/LabelPrinting.h"
#include "data/print/PrinterOwnership.h"

#include "engine/database/StructureCreation.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/RuntimeErrors.h"
#include "storage/PseudoResources.h"
#include "framework/files/VIFFFile.h"
#include "toolbox/Memory.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr int16_t kLabelOpenMessage = 71;
constexpr int32_t kLabelReadError = -36;
constexpr int32_t kPrefsInvisibleAt = 12;

// The language path's native form after the open call resolved it ("" when it did
// not).
std::string Resolved(const std::string& name, OSType selector, bool* cancelled)
{
    // A Pascal string: the length byte first, then at most 255 bytes. A longer name is refused
    // below instead of cut, since a cut path could name another file.
    uint8_t path[256] = { uint8_t(std::min<size_t>(name.size(), 255)) };
    if (name.size() > 255)
        return {};
    std::memcpy(path + 1, name.data(), path[0]);
    DocumentReply reply;
    const int16_t r = SelectDocumentToOpen(path, selector, false, &reply, nullptr, true);
    if (r == kDocumentCancelled)
        *cancelled = true;
    if (r != noErr || path[0] == 0)
        return {};
    return TbMacRomanToUtf8(path + 1, path[0]);
}

// A folder or an empty path answers false, so LoadLabelSettings goes on to the name with the
// extension.
bool IsFile(const std::string& native)
{
    struct stat info {};
    return !native.empty() && ::stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

LabelSettingsLoad LoadLabelSettings(LabelLayout& layout, const std::string& name)
{
    LabelSettingsLoad out;
    if (name == kNoLabelDocument)
        return out;
    std::string native;
    if (name.empty()) {
        native = Resolved(std::string(), kLabelFileType, &out.cancelled);
        if (out.cancelled)
            return out;
    } else {
        bool ignored = false;
        native = Resolved(name, 0, &ignored);
        if (!IsFile(native)) {
            // The plain name wins when both files exist. When neither does, native keeps the
            // result for the plain name and the error comes from that.
            const std::string withExtension = Resolved(name + kLabelDocumentExtension, 0, &ignored);
            if (IsFile(withExtension))
                native = withExtension;
        }
    }
    const int32_t r = native.empty() ? int32_t(fnfErr) : ReadLabelFileFromPath(native, layout);
    if (r == 0) {
        out.loaded = true;
        return out;
    }
    out.error = r;
    // A file that is there but is no label document the editor can read beeps; one
    // that cannot be opened or read is told with its code.
    if (r == fnfErr || r == kLabelReadError)
        ShowErrorAlert(kLabelOpenMessage, int16_t(r));
    else
        TbBeep(5);
    return out;
}

// The table's invisible byte lies in the preferences resource, one fixed-size entry for each table
// from number 1. A missing or too short resource counts as visible; then one field without the
// invisible flag is enough.
bool CanPrintTable(int16_t table)
{
    const TableEntry* entry = TableEntryOf(table);
    if (!entry || !entry->fieldArray)
        return false;
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    const int32_t at = kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize + kPrefsInvisibleAt;
    if (prefs && TbHandleGetSize(prefs) > at && reinterpret_cast<const uint8_t*>(*prefs)[at] != 0)
        return false;
    const int16_t count = FieldArrayCount(entry->fieldArray);
    for (int16_t f = 1; f <= count; ++f) {
        const uint8_t* d = FieldDescriptorAt(entry->fieldArray, f);
        // The flags are stored high byte first: bytes 0x01 and 0x02 give 0x0102.
        const uint16_t flags = uint16_t(d[kFdFlags] << 8 | d[kFdFlags + 1]);
        if (!(flags & kFieldFlagInvisible))
            return true;
    }
    return false;
}

LabelCommandOutcome PrintLabels(int16_t table, bool noDialogs, bool nameGiven, const std::string& name)
{
    LabelCommandOutcome out;
    const bool keepSettings = table < 0;
    // The sign is read before it is dropped: -3 means table 3 with the current print settings
    // kept.
    table = int16_t(table < 0 ? -table : table);
    LabelLayout* current = CurrentLabelLayout(true);
    if (!current) {
        out.error = memFullErr;
        SetOK(false);
        return out;
    }
    LabelPrintOutcome printed;
    if (!nameGiven) {
        // The output form's detail band is the label, one across, as many down as fit.
        int16_t form = 0, height = 0;
        if (!OutputFormLabelBand(table, &form, &height)) {
            SetOK(false);
            return out;
        }
        std::unique_ptr<LabelLayout> byForm = NewLabelLayout();
        if (!byForm) {
            out.error = memFullErr;
            SetOK(false);
            return out;
        }
        if (keepSettings) {
            byForm->printRecord = current->printRecord;
        } else if (PrintRecord stored {}; !PrintSettingsDone() && OutputFormPrintRecord(table, &stored)) {
            // The form's own page settings, unless a method gave the process its own;
            // the printer checks them before the page is measured.
            if (Handle record = NewPrintRecordFromBytes(stored.bytes)) {
                TbPrintRecordValidate(record);
                std::memcpy(byForm->printRecord.bytes, *record, kPrintRecordSize);
                TbHandleDispose(record);
            }
        }
        // Margins and gaps are cleared before LabelArea is asked, as the label's width and the row
        // count below are derived from the area it returns.
        byForm->top = byForm->left = byForm->bottom = byForm->right = 0;
        byForm->gapH = byForm->gapV = 0;
        const TbRect area = LabelArea(*byForm);
        byForm->columns = 1;
        byForm->labelWidth = int16_t(std::max(1, area.right - area.left));
        byForm->labelHeight = height;
        // Whole labels only: an area 700 high holds 7 labels of 90, and a label taller than the
        // area still gives one row.
        byForm->rows = int16_t(std::max(1, (area.bottom - area.top) / height));
        byForm->outputForm = form;
        byForm->elements.clear();
        printed = PrintLabelsWith(*byForm, table,
                                  noDialogs ? LabelDialogs::None : LabelDialogs::PageSetupAndPrintJob);
    } else {
        const LabelSettingsLoad load = LoadLabelSettings(*current, name);
        // A load that was not cancelled, has no error and yet read nothing comes only from the
        // name that stands for no document; it passes here and reaches the editor below.
        if (!load.loaded && (load.cancelled || load.error != 0)) {
            out.error = int16_t(load.error);
            SetOK(false);
            return out;
        }
        LabelDialogs dialogs = LabelDialogs::None;
        if (name.empty()) {
            // Chosen in the open dialog: the page setup and the print job are asked.
            dialogs = noDialogs ? LabelDialogs::None : LabelDialogs::PageSetupAndPrintJob;
        } else if (!load.loaded) {
            // No document read: the label editor, then the print job dialog.
            if (!CanPrintTable(table)) {
                SetOK(false);
                return out;
            }
            out.editorShown = true;
            const LabelEditorResult edited = RunLabelEditor(table, *current);
            if (!edited.accepted) {
                SetOK(false);
                return out;
            }
            dialogs = LabelDialogs::PrintJob;
        }
        printed = PrintLabelsWith(*current, table, dialogs);
    }
    out.labels = printed.labels;
    out.error = printed.error;
    out.printed = printed.looped && printed.error == 0;
    SetOK(out.printed);
    return out;
}
