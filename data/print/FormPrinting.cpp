/*
 * Prints a table's selection, or its current record, page by page through the table's output form.
 * The command bodies and the menu entry end in one function that prepares the printer and the
 * process state, prints the first header and then drives a run object through the records and the
 * closing areas. That object keeps the vertical position and a stack of the forms being printed,
 * the innermost subform last, while a page object opens and closes the ports. The shared abort
 * flag stops a run: each step tests it, and a guard turns it into OK at the end.
 */
#include "data/print/FormPrinting.h"

#include "data/print/BreakAccumulation.h"
#include "data/print/LabelCommand.h"
#include "data/print/PrintJobs.h"
#include "data/print/PrintStart.h"
#include "data/print/PrinterOwnership.h"
#include "data/print/PrintingFormContext.h"

#include "app/ProcessTable.h"
#include "app/ProgramEntry.h"
#include "app/services/MenuBarServices.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/SelectionSort.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/PluginAreas.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/runtime/TextBox.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObject_Control.h"
#include "support/resources/FormResources.h"
#include "forms/services/FormRuntimeServices.h"
#include "framework/formats/NumberTexts.h"
#include "framework/text/TextCompare.h"
#include "language/code/StructureHelpers.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "language/services/MethodCodeServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Print.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// A record can get two of these: the measure event before its height is taken, and the detail
// event before it is drawn.
constexpr int16_t kMeasureEvent = 1, kHeaderEvent = 5, kBreakEvent = 6, kFooterEvent = 7, kDetailEvent = 23;
constexpr int32_t kHeaderPosition = 17000000;
constexpr int16_t kPrintErrorMessage = 45;
constexpr int16_t kDrawingOption = 61;
constexpr int16_t kJobOption = 1002;
// Where a form list entry keeps the page settings saved with the form; all zero bytes there mean
// that none were saved.
constexpr int32_t kStoredPrintRecordOffset = 50;
constexpr int16_t kErrNoTable = 7;
// Marks a sort value that could not be read or is of a type without a comparison; it causes no
// break.
constexpr uint8_t kSortValueNone = 0xFF;
// A text field with this bit in its flags prints in its frame; without it the field
// prints at the height of its text, pushing what lies below down the page.
constexpr uint16_t kFixedFrameFlag = 0x10;

// A text field of the detail printed at its text's height: its place relative to the
// area's top.
struct VariableObject {
    // Both are counted from the top of the detail, and the bottom is cut at the detail's end. When
    // neither flag below is set, the object is a text or picture, and field 0 then means a
    // variable.
    int16_t top = 0, bottom = 0;
    Handle record = nullptr;
    int16_t table = 0, field = 0;
    bool area = false; // a plug-in area that prints itself
    bool subform = false; // a subform printed at its records' height
};

// What a subform object prints: the records of a related table's selection (table
// number > 0, subtable field 0) or the subrecords of a subtable field of the record.
struct SubformTarget {
    int16_t table = 0;
    int16_t field = 0;
    Handle fieldArray = nullptr;
};

// The sign of the object's field word picks the case. -5 means related table 5 with its own
// fields; 3 means field 3 of the enclosing table, which has to be a subtable, and the fields are
// then the subtable's. False means that the subform prints nothing.
bool SubformTargetOf(Handle record, int16_t enclosing, SubformTarget* out)
{
    const int16_t ref = formrec::Word(record, formrec::kSubformFieldOffset);
    const int16_t tables = int16_t(TableEntries().size());
    if (ref < 0) {
        const int16_t related = int16_t(-ref);
        if (related > tables || !TableEntryOf(related)->fieldArray)
            return false;
        *out = { related, 0, TableEntryOf(related)->fieldArray };
        return true;
    }
    if (enclosing < 1 || enclosing > tables)
        return false;
    Handle fields = TableEntryOf(enclosing)->fieldArray;
    if (!fields || ref < 1 || ref > FieldArrayCount(fields) || FieldArrayType(fields, ref) != kFieldSubtable)
        return false;
    Handle sub = FieldArraySubtable(fields, ref);
    if (!sub)
        return false;
    *out = { enclosing, ref, sub };
    return true;
}

bool IsVariableSubform(Handle record)
{
    return formrec::Kind(record) == formrec::kKindSubform &&
           (uint16_t(formrec::Word(record, formrec::kSubformOptionsOffset)) & formrec::kSubformVariableHeight);
}

constexpr int16_t kAreaPrintsItself = 27, kAreaHeightToPrint = 28, kAnswerPrintsItself = 104;

bool IsPluginArea(Handle record)
{
    if (formrec::Kind(record) != formrec::kKindActive)
        return false;
    const uint8_t subtype = formrec::Byte(record, formrec::kActiveSubtypeOffset);
    return subtype == kCtlPluginArea || subtype == kCtlExternalArea;
}

// Sends a printing event to a plug-in area: its answer.
int32_t AskArea(Handle area, int16_t what)
{
    // Event and answer share one global record, so it is cleared before each call; a value left
    // from an earlier event could otherwise pass for an answer. The answer is read from the same
    // record afterwards.
    AreaEvent& event = CurrentAreaEvent();
    event = AreaEvent {};
    event.what = what;
    CallPluginAreaEvent(area, kAreaCallAsSet);
    return CurrentAreaEvent().message;
}

// The result of the last call, started afresh by each one, even by a call that is turned down
// because a form is printing already.
FormPrintOutcome gOutcome;
std::vector<FormPrintTraceStep> gTrace;
bool gTracing = false;
FormPrintTraceHook gHook = nullptr;

// Page arithmetic is done in 32 bits and brought back to the 16-bit coordinates here. A value out
// of range sticks at the limit, so 40000 becomes 32767 instead of wrapping to a place above the
// page.
int16_t Clamp(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

std::vector<Handle> ChainOf(Handle first)
{
    std::vector<Handle> out;
    // Ends the walk when a damaged chain leads back to a record already seen.
    std::set<Handle> seen;
    for (Handle h = first; h && TbHandleIsValid(h) && seen.insert(h).second; h = formrec::Next(h))
        out.push_back(h);
    return out;
}

// The output form a table prints in: the one chosen, else the first made for lists
// (a header or a detail line), else the first of the list. False without any.
bool OutputFormOf(int16_t table, FormRef* out)
{
    FormRef& chosen = TableOutputForm(table);
    Handle list = TheFormResourceServices().TableFormList ? TheFormResourceServices().TableFormList(table) : nullptr;
    const int16_t count = FormListCount(list);
    // The index is tested against the chosen form's own list, since a method may have chosen a
    // form from a list other than the table's.
    if (chosen.FormList() && chosen.GetIndex() > 0 && chosen.GetIndex() <= FormListCount(chosen.FormList())) {
        *out = chosen;
        return true;
    }
    if (count <= 0)
        return false;
    int16_t index = 1;
    for (int16_t i = 1; i <= count; ++i) {
        int16_t lines[4] = {};
        std::memcpy(lines, FormListEntry(list, i) + kFormEntryListBlockOffset, sizeof lines);
        if (lines[1] > 0 || lines[2] > 0) {
            index = i;
            break;
        }
    }
    // The choice is written back to the table, so that the scan of the form's methods and the
    // later test for a changed form see the same form as the run.
    chosen.Init(list);
    chosen.SetByIndex(index, FormListEntry(list, index));
    *out = chosen;
    return true;
}

// The form a subform object names, among its table's forms (a subtable without forms
// of its own: among the enclosing table's); else a related table's output form.
bool SubformFormOf(Handle record, const SubformTarget& target, FormRef* out)
{
    Handle list = target.field > 0 ? gMethodCodeServices.TableFormList(target.fieldArray) : nullptr;
    // A subtable may have no forms of its own, and a related table has none looked up yet; both
    // take the list of the target table.
    if (FormListCount(list) <= 0 && TheFormResourceServices().TableFormList)
        list = TheFormResourceServices().TableFormList(target.table);
    uint8_t name[32] = {};
    formrec::Name(record, formrec::kSubformNameOffset, name);
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        uint8_t entryName[32];
        std::memcpy(entryName, FormListEntry(list, i), 32);
        // The copied length byte is limited to what the 32-byte buffer can hold before the name is
        // compared.
        entryName[0] = std::min<uint8_t>(entryName[0], 31);
        if (name[0] > 0 && CompareObjectNames(name, entryName) == 0) {
            out->Init(list);
            out->SetByIndex(i, FormListEntry(list, i));
            return true;
        }
    }
    // Only a related table falls back to its output form. A subtable whose form is not found by
    // name is not printed.
    return target.field == 0 && OutputFormOf(target.table, out);
}

const uint8_t* OutputFormEntry(const FormRef& ref)
{
    return ref.FormList() && ref.GetIndex() > 0 ? FormListEntry(ref.FormList(), ref.GetIndex()) : nullptr;
}

std::string TableName(int16_t table)
{
    Str255 name = {};
    EngineTableName(table, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// ---- Sort values of the break test

BreakValueSlot SortValueOf(int16_t printed, const SortCriterion& c)
{
    // The slot starts out as not comparable, so that each early return below gives a value that
    // causes no break.
    BreakValueSlot slot;
    slot.set = true;
    slot.type = kSortValueNone;
    LanguageValueRecord value;
    bool have = false;
    if (c.isField) {
        // A criterion without a table means a field of the table being printed.
        const int16_t table = c.table == 0 ? printed : c.table;
        if (table >= 1 && table <= int16_t(TableEntries().size())) {
            const ProcessTableState& state = TableState(table);
            have = state.image && state.currentRecord != -1 && GetFieldAsValue(table, state.image, c.field, value, true) == 0;
        }
    } else {
        // For a formula the criterion's field number is an index from 1 into the table's sort
        // formulas. The formula is run for the current record, so language code may execute during
        // a break test.
        const std::vector<Handle>& formulas = TableSortFormulas(printed);
        if (c.field >= 1 && size_t(c.field) <= formulas.size() && formulas[size_t(c.field - 1)]) {
            have = ExecuteTokensInOwnStack(nullptr, printed, formulas[size_t(c.field - 1)], value) == 0;
            TheFormRuntimeServices().CloseProcessDebugWindow();
        }
    }
    if (!have) {
        ClearValue(value);
        return slot;
    }
    slot.type = value.type;
    switch (value.type) {
    case kLvAlpha:
    case kLvText:
    case kLvFixedString: {
        uint8_t text[256] = {};
        GetValueText(value, text);
        // The three text types are stored as one, otherwise the same text in another type would
        // count as a change.
        slot.type = kLvAlpha;
        // Only the first 80 characters are kept, so two texts that differ later than that belong
        // to one group.
        slot.text.assign(reinterpret_cast<const char*>(text + 1), std::min<uint8_t>(text[0], 80));
        break;
    }
    case kLvReal: slot.real = value.Get<double>(kLvPayload); break;
    case kLvDate:
        // The three parts of a date are packed into one number for the comparison: 15, 3 and 1999
        // become 19990315.
        slot.integer = int64_t(value.Get<int16_t>(kLvPayload)) + 100 * int64_t(value.Get<int16_t>(kLvPayload + 2)) +
                       10000 * int64_t(value.Get<int16_t>(kLvPayload + 4));
        break;
    case kLvBoolean: slot.integer = value.payload[0]; break;
    case kLvInteger: slot.integer = value.Get<int16_t>(kLvPayload); break;
    case kLvLong:
    case kLvTime: slot.integer = value.Get<int32_t>(kLvPayload); break;
    case kLvLong8: slot.integer = value.Get<int64_t>(kLvPayload); break;
    default: slot.type = kSortValueNone; break;
    }
    ClearValue(value);
    return slot;
}

bool SortValuesDiffer(const BreakValueSlot& kept, const BreakValueSlot& now)
{
    // A value of a type that is not compared never differs.
    if (!kept.set || kept.type == kSortValueNone || now.type == kSortValueNone)
        return false;
    if (kept.type != now.type)
        return true;
    switch (now.type) {
    case kLvAlpha:
        return CompareTextIntl(reinterpret_cast<const uint8_t*>(kept.text.data()), int32_t(kept.text.size()),
                               reinterpret_cast<const uint8_t*>(now.text.data()), int32_t(now.text.size()), 1) != 0;
    // Values from a formula may differ in their last digits from one record to the next; such
    // noise must not start a new group.
    case kLvReal: return !RealsNearlyEqual(kept.real, now.real);
    default: return kept.integer != now.integer;
    }
}

// ---- The pages of a run

class FormPages {
public:
    explicit FormPages(Handle record) : record_(record)
    {
        // The first page is held at 1 or more, while a last page of 0 or less means no limit.
        first_ = std::max<int16_t>(1, PrintRecordGet16(*record, kPrintFirstPage));
        last_ = PrintRecordGet16(*record, kPrintLastPage);
    }
    // The next page: before the record's first page it is laid out where nothing
    // shows, so that the pages printed are those of the whole run.
    bool Open()
    {
        // Counts every page laid out, shown or not. If printing starts at page 3, pages 1 and 2 go
        // to an offscreen port, and page 3 is the first to count as printed.
        ++number_;
        if (number_ < first_) {
            TbRect page { 0, 0, 0, 0 };
            // The offscreen page takes the size of the real one, in preview as on the printer.
            // With another size the breaks would fall elsewhere and the first page shown would
            // begin with the wrong record.
            if (CurrentPrintProcess().preview)
                GetPrintablePageRect(record_, &page);
            else
                page = PrintRecordGetRect(*record_, kPrintPageRect);
            if (TbOffscreenNew(&offscreen_, 32, page, 0) != noErr || !offscreen_) {
                offscreen_ = nullptr;
                return false;
            }
            // Close needs the earlier port and device to switch back before the offscreen one is
            // disposed of.
            TbOffscreenGetCurrent(&savedPort_, &savedDevice_);
            TbOffscreenSetCurrent(offscreen_, nullptr);
            port_ = offscreen_;
            page_ = offscreen_->portRect;
            return true;
        }
        BeginPrintJob(&port_);
        // Kept apart from the page's port, which is reset at each Close, because Finish still
        // needs it to close the document.
        if (port_)
            document_ = port_;
        if (!port_ || CurrentPrintProcess().stopRequest)
            return false;
        // Counted only once the printer has a page open, so a run that got no page reports no
        // document made.
        ++printed_;
        page_ = port_->portRect;
        return true;
    }
    void Close()
    {
        if (offscreen_) {
            // The earlier port is made current first; otherwise the current port would be one that
            // no longer exists.
            TbOffscreenSetCurrent(savedPort_, savedDevice_);
            TbOffscreenDispose(offscreen_);
            offscreen_ = nullptr;
            port_ = nullptr;
            return;
        }
        if (port_)
            EndPrintJob(&port_);
        port_ = nullptr;
    }
    // The document ends, and the job's window closes.
    void Finish()
    {
        // The page has to end before its document, and the document before the job. Close does
        // nothing when no page is open, so Finish can follow a failed Open.
        Close();
        ClosePrintPort(&document_);
        FinishPrinting();
    }
    // True while the last page asked for is open, so the caller can stop before opening another.
    bool AtLastPage() const { return last_ > 0 && number_ >= last_; }
    bool Offscreen() const { return offscreen_ != nullptr; }
    TbPort* Port() const { return port_; }
    const TbRect& Page() const { return page_; }
    int32_t Number() const { return number_; }
    int32_t Printed() const { return printed_; }
    bool DocumentMade() const { return printed_ > 0; }

private:
    Handle record_;
    int32_t first_ = 1, last_ = 0, number_ = 0, printed_ = 0;
    TbPort* port_ = nullptr;
    TbPort* document_ = nullptr;
    TbPort* offscreen_ = nullptr;
    TbPort* savedPort_ = nullptr;
    void* savedDevice_ = nullptr;
    TbRect page_ { 0, 0, 0, 0 };
};

// The flag belongs to the print job and not to this run; the run tests it after each call that may
// set it.
bool Aborted() { return ThePrintJob().abort; }

// ---- One run

class FormPrintRun {
public:
    FormPrintRun(int16_t table, bool currentOnly, FormPages& pages)
        : table_(table), currentOnly_(currentOnly), pages_(pages), process_(CurrentFormPrint())
    {
    }
    ~FormPrintRun()
    {
        // The clip region is made only when the first band is drawn, so a run that drew nothing
        // has none to dispose of.
        if (savedClip_)
            TbRegionDispose(savedClip_);
    }

    FormPrintState state;
    // Owns the main form. The first entry of `state.entries` and the current printing context
    // point to it without owning it, so both have to follow when it is replaced.
    std::unique_ptr<VPrintingFormContext> context;
    FormRef formRef;

    void SetPosition(int32_t y)
    {
        // Position and job are changed together; setting `position_` alone would leave the print
        // job with an old page position.
        position_ = Clamp(y);
        ThePrintJob().pagePosition = position_;
    }
    int16_t Position() const { return position_; }
    OutputFormMarkers Markers() const { return MarkersOf(*context); }

    // Works out how much of the page's bottom the records leave free: the footer, and without
    // subtotals also the first break area, because PageBreak then prints that area on each page. A
    // footer of 30 and a break area of 20 reserve 50, or 30 with subtotals. It runs again after
    // the first header, whose method may have moved the markers.
    void ComputeHeights()
    {
        const OutputFormMarkers m = Markers();
        state.footerHeight = int16_t(m.FooterBottom() - m.FooterTop());
        state.bottomReserve = state.footerHeight;
        if (process_.subtotals.empty())
            state.bottomReserve = int16_t(state.bottomReserve + m.BreakBottom(1) - m.BreakTop(1));
        if (!state.entries.empty()) {
            state.entries[0].headerHeight = m.HeaderBottom();
            state.entries[0].bottomReserve = state.bottomReserve;
        }
    }

    void Trace(char what, int16_t level, int16_t top, int16_t bottom)
    {
        // Steps are recorded only on request, each with the page, position and record at that
        // moment.
        if (!gTracing)
            return;
        gTrace.push_back({ what, level, top, bottom, pages_.Number(), position_, TableState(table_).currentRecord });
        if (gHook)
            gHook(gTrace.back());
    }

    // The objects' methods for `event` over (top, bottom), then the form method when
    // the form has the event; a language error stops the run. True when the form
    // method ran (it may have moved the markers).
    bool RunEvent(VPrintingFormContext& ctx, int16_t event, int16_t top, int16_t bottom)
    {
        LanguageProcessState& process = CurrentLanguageProcess();
        // The code of the language process is set aside, so that an error in an event method is
        // seen by itself and a stop pending before the call is still there afterwards.
        const int16_t saved = process.stopCode;
        process.stopCode = 0;
        // The band's bottom belongs to the next area, hence one less.
        ctx.RunObjectMethodsInBand(event, top, int16_t(bottom - 1));
        uint8_t eventByte = 0;
        bool ran = false;
        // An error in an object's method keeps the form method from running.
        if (process.stopCode == 0 && ctx.Form() &&
            IsEventInSet(formrec::Events(ctx.Form(), formrec::kFormEventsOffset), event, &eventByte)) {
            ctx.RunFormMethod(eventByte, -1, 0);
            ran = true;
        }
        const bool failed = process.stopCode != 0;
        process.stopCode = saved;
        TheFormRuntimeServices().CloseProcessDebugWindow();
        // Methods can draw or switch ports, so the page's port is made current again before
        // anything more is printed.
        if (pages_.Port())
            TbPortSetCurrent(pages_.Port());
        // The stop code was restored above; the abort flag carries the failure on from here.
        if (failed)
            ThePrintJob().abort = true;
        return ran;
    }

    void CheckFormPrintError()
    {
        // A preview or a page laid out offscreen sends nothing to the printer, so a printer error
        // is not asked for there.
        const bool preview = CurrentPrintProcess().preview != 0 || pages_.Offscreen();
        const int16_t error = preview ? int16_t(0) : GetPrintError();
        PrintLastError() = error;
        if (error != 0 && !Aborted() && !preview) {
            ThePrintJob().abort = true;
            // Several steps can meet the same error while the run winds down; the user is told
            // once.
            if (!alerted_)
                ShowErrorAlert(kPrintErrorMessage, error);
            alerted_ = true;
        }
    }

    // The objects of the context that meet the band (port coordinates), drawn with
    // the context's print offset; with "ClipPrintLayout" each is cut at the band (with
    // `cut` always). The fields and variables that print at their own height are left
    // to their turn (`skip`); fixed subforms print their records in their frames.
    void PrintBandObjects(VPrintingFormContext& ctx, const TbRect& band, bool subforms = false,
                          const std::set<Handle>* skip = nullptr, bool cut = false)
    {
        TbPort* port = TbPortCurrent();
        if (!port || band.bottom <= band.top || !ctx.CurrentPageChain())
            return;
        // The clip found at the first band is kept for the whole run and limits each later band.
        if (!savedClip_) {
            savedClip_ = TbRegionNew();
            TbClipGetRegion(savedClip_);
        }
        TbScopedRegion region;
        TbRegionSetRect(region, band);
        TbRegionIntersect(region, savedClip_, region);
        TbLayerOption(kTbOptionObjectPrinting, true, 1);
        const bool clip = cut || ProgramEntry().clipPrintLayout;
        TbScopedRegion before;
        TbClipGetRegion(before);
        if (clip)
            TbClipSetRegion(region);
        int16_t h = 0, v = 0;
        ctx.GetPrintOffset(&h, &v);
        // The same band in the form's own coordinates, which is what the object rectangles are
        // given in. With a vertical offset of 200, the page band 250 to 300 is 50 to 100 on the
        // form.
        const TbRect formBand { Clamp(band.top - v), Clamp(band.left - h), Clamp(band.bottom - v), Clamp(band.right - h) };
        TbPenReset();
        // Subforms in frames wait until the other objects are drawn. Each of them calls this
        // method again with its own context, so it has to start with the clip and the printing
        // option put back.
        std::vector<Handle> fixedSubforms;
        for (Handle record : ChainOf(ctx.CurrentPageChain())) {
            if ((uint16_t(formrec::Word(record, formrec::kFlagsOffset)) & formrec::kHiddenFlag) ||
                (skip && skip->count(record)))
                continue;
            const uint8_t kind = formrec::Kind(record);
            if (kind == formrec::kKindSubform) {
                const TbRect r = formrec::Rect(record);
                // Only the band that holds the subform's top prints it. A tall detail is drawn in
                // several bands, and the subform would otherwise be printed in each of them.
                if (subforms && !IsVariableSubform(record) && r.top >= formBand.top && r.top < formBand.bottom)
                    fixedSubforms.push_back(record);
                continue;
            }
            VFormObject* object = RuntimeObjectOf(record);
            if (!object)
                continue;
            const bool drawn = kind == formrec::kKindField || kind == formrec::kKindActive || (kind >= 2 && kind <= 6) ||
                               kind == 10 || (kind >= 18 && kind <= 21);
            if (!drawn)
                continue;
            TbRect r = formrec::Rect(record);
            // A horizontal line has no height, and the overlap test below would drop it at the top
            // of a band: a line at 40 in a band from 40 to 60 counts as ending before it. One unit
            // of height keeps it, and the width is treated alike.
            if (r.bottom == r.top)
                ++r.bottom;
            if (r.right == r.left)
                ++r.right;
            if (r.top >= formBand.bottom || r.bottom <= formBand.top)
                continue;
            object->DrawWithPainter(nullptr, 1);
        }
        TbLayerOption(kTbOptionObjectPrinting, true, 0);
        if (clip)
            TbClipSetRegion(before);
        // Drawing leaves the last object's font in the port; the next step starts from a fixed
        // one.
        port->textFont = 1;
        port->textSize = 12;
        port->textFace = 0;
        CheckFormPrintError();
        for (Handle record : fixedSubforms)
            if (!Aborted())
                PrintSubformArea(ctx, record);
    }

    // The part (top, bottom) of the form at page position y.
    void DrawBand(VPrintingFormContext& ctx, int16_t top, int16_t bottom, int32_t y, const std::set<Handle>* skip = nullptr,
                  bool subforms = false)
    {
        const TbRect& page = pages_.Page();
        const int32_t from = int32_t(page.top) + y;
        // The offset puts the form's line `top` at the wanted place. On a page starting at 0, a
        // detail from 40 to 60 printed at 300 gets the offset 260 and the band 300 to 320.
        ctx.SetPrintOffset(Clamp(page.left + left_), Clamp(from - top));
        // Both ends are held inside the page, so a band that starts below it becomes empty and
        // draws nothing.
        const TbRect band { Clamp(std::clamp<int32_t>(from, page.top, page.bottom)), page.left,
                            Clamp(std::clamp<int32_t>(from + bottom - top, page.top, page.bottom)),
                            Clamp(std::min<int32_t>(int32_t(page.left) + 30000, page.right)) };
        PrintBandObjects(ctx, band, subforms, skip);
    }

    // An area of the output form at the position, after its event; with the test, a
    // page break first when it does not fit above the footer.
    void PrintArea(char what, int16_t level, int16_t top, int16_t bottom, int16_t event, bool pageBreakTest)
    {
        if (Aborted())
            return;
        const int16_t height = int16_t(std::max(0, bottom - top));
        // The area must end above the footer. With a usable bottom of 800, a footer of 30 and the
        // position at 760, an area of 20 would reach 780, which is beyond 770, and goes to the
        // next page.
        if (pageBreakTest && state.usableBottom - state.footerHeight < position_ + height)
            PageBreak();
        if (Aborted())
            return;
        Trace(what, level, top, bottom);
        // The event comes before the drawing, so that its methods can still set what the area
        // shows.
        RunEvent(*context, event, top, bottom);
        if (Aborted())
            return;
        DrawBand(*context, top, bottom, position_);
        // Moves on by the height taken before the event, the same height that was tested against
        // the page.
        SetPosition(position_ + height);
        UpdatePrintProgress();
    }

    void PrintFooter()
    {
        const OutputFormMarkers m = Markers();
        // The footer has a fixed place at the bottom of the usable page, however far up the
        // records ended.
        SetPosition(state.usableBottom - state.footerHeight);
        Trace('f', process_.currentBreakLevel, m.FooterTop(), m.FooterBottom());
        RunEvent(*context, kFooterEvent, m.FooterTop(), m.FooterBottom());
        if (Aborted())
            return;
        // Set only around the drawing; the footer's event has run by then.
        process_.footerPrinting = true;
        DrawBand(*context, m.FooterTop(), m.FooterBottom(), position_);
        process_.footerPrinting = false;
        SetPosition(position_ + state.footerHeight);
        UpdatePrintProgress();
    }

    void PrintPageHeader()
    {
        if (Aborted())
            return;
        // The height is read before the event here, unlike on the first page, where the run reads
        // the markers again after it.
        const int16_t header = Markers().HeaderBottom();
        Trace('h', 0, 0, header);
        RunEvent(*context, kHeaderEvent, 0, header);
        if (Aborted())
            return;
        DrawBand(*context, 0, header, position_);
        SetPosition(position_ + header);
        UpdatePrintProgress();
    }

    // The page ends (its first break area below the records, unless subtotals print
    // theirs, and the footer at its bottom) and the next opens with its header; the
    // footer sees the statistics without the record that did not fit.
    void PageBreak()
    {
        // PageBreak is mostly called while a record waits to be printed whose values are already
        // in the statistics. With this flag the aggregate functions read the copy made before that
        // record was added.
        process_.readSnapshot = true;
        // With subtotals the break areas belong to the groups and are printed by PrintBreakAreas;
        // only without them does the first area close each page.
        if (process_.subtotals.empty()) {
            const OutputFormMarkers m = Markers();
            Trace('a', 1, m.BreakTop(1), m.BreakBottom(1));
            RunEvent(*context, kBreakEvent, m.BreakTop(1), m.BreakBottom(1));
            if (!Aborted()) {
                DrawBand(*context, m.BreakTop(1), m.BreakBottom(1), position_);
                SetPosition(position_ + m.BreakBottom(1) - m.BreakTop(1));
            }
        }
        if (!Aborted() && state.footerHeight > 0)
            PrintFooter();
        UpdatePrintProgress();
        Trace('p', 0, 0, 0);
        pages_.Close();
        const bool last = pages_.AtLastPage();
        // After the last page asked for, the run ends through the abort flag, and the steps that
        // follow do nothing.
        if (last)
            ThePrintJob().abort = true;
        CheckFormPrintError();
        // Set before the new page's header, which prints at the position.
        SetPosition(0);
        if (!last && !Aborted()) {
            if (!pages_.Open())
                ThePrintJob().abort = true;
            CheckFormPrintError();
        }
        if (!Aborted())
            PrintPageHeader();
        // The headers of the subforms whose records run on, below the page header.
        for (size_t i = 1; i < state.entries.size() && !Aborted(); ++i) {
            // Entry 0 is the main form, whose header was just printed. Subforms in frames are not
            // in `expanded_` and are passed over; they do not run on across a page break.
            const auto it = expanded_.find(state.entries[i].context);
            if (it == expanded_.end())
                continue;
            const int16_t savedLeft = left_;
            left_ = it->second;
            const int16_t header = MarkersOf(*it->first).HeaderBottom();
            DrawBand(*state.entries[i].context, 0, header, position_);
            // After this loop the position equals the innermost entry's `headerHeight`, the value
            // the callers compare with to see that a page is still empty.
            SetPosition(position_ + header);
            left_ = savedLeft;
        }
        // Back on the new page, functions called by the waiting record have to count that record
        // again.
        process_.readSnapshot = false;
    }

    // A part of a record runs onto the next page (no header or footer between).
    void NewPageInRecord()
    {
        Trace('p', 0, 0, 0);
        pages_.Close();
        if (pages_.AtLastPage()) {
            ThePrintJob().abort = true;
            return;
        }
        if (!pages_.Open())
            ThePrintJob().abort = true;
        CheckFormPrintError();
        // Without a header the rest of the record starts at the very top of the page.
        SetPosition(0);
    }

    // The table a context of the run prints (the innermost entry that holds it).
    int16_t TableOf(const VPrintingFormContext& ctx) const
    {
        // Searched from the innermost entry outwards; a context not on the stack is taken to print
        // the main table.
        for (auto it = state.entries.rbegin(); it != state.entries.rend(); ++it)
            if (it->context == &ctx)
                return it->table;
        return table_;
    }
    // The reference is lost when a subform pushes an entry. Callers that measure in between keep a
    // copy instead.
    FormPrintEntry& Entry() { return state.entries.back(); }

    // A variable of an active object that holds a text or a picture now.
    static bool VariableHoldsTextOrPicture(Handle record)
    {
        VFormObject* object = RuntimeObjectOf(record);
        LanguageValueRecord value;
        // The type is that of the value at this moment, so the answer can change once the detail
        // event has set the variable.
        const bool found = object && object->GetValue(value, nullptr, false);
        const bool kept = found && (value.type == kLvText || value.type == kLvAlpha || value.type == kLvFixedString ||
                                    value.type == kLvPicture);
        ClearValue(value);
        return kept;
    }

    // The detail's objects that print at their own height, in their order down the
    // area (one beside another prints in its frame): text and picture fields and
    // variables without a fixed frame, plug-in areas that print themselves, and
    // subforms printed at their records' height.
    std::vector<VariableObject> CollectVariableObjects(VPrintingFormContext& ctx, int16_t table, int16_t areaTop,
                                                       int16_t areaBottom)
    {
        std::vector<VariableObject> out;
        const std::set<Handle>& itself = printsItself_[&ctx];
        for (Handle record : ChainOf(ctx.CurrentPageChain())) {
            const TbRect r = formrec::Rect(record);
            const uint16_t flags = uint16_t(formrec::Word(record, formrec::kFlagsOffset));
            // An object belongs to the area that holds its top edge, even if it reaches out of it.
            if (r.top < areaTop || r.top >= areaBottom || r.bottom <= r.top || (flags & formrec::kHiddenFlag))
                continue;
            VariableObject v;
            v.top = int16_t(r.top - areaTop);
            v.bottom = int16_t(std::min(r.bottom, areaBottom) - areaTop);
            v.record = record;
            v.table = table;
            const uint8_t kind = formrec::Kind(record);
            // The areas that print themselves are tested first; they would otherwise be taken for
            // ordinary active objects and left out.
            if (itself.count(record)) {
                v.area = true;
            } else if (kind == formrec::kKindSubform) {
                SubformTarget target;
                if (!IsVariableSubform(record) || !SubformTargetOf(record, table, &target))
                    continue;
                v.subform = true;
            } else if (kind == formrec::kKindActive) {
                const uint8_t subtype = formrec::Byte(record, formrec::kActiveSubtypeOffset);
                if ((flags & kFixedFrameFlag) || (subtype != kCtlEnterable && subtype != kCtlNonEnterable) ||
                    !VariableHoldsTextOrPicture(record))
                    continue;
                v.field = 0;
            } else if (kind == formrec::kKindField) {
                if (flags & kFixedFrameFlag)
                    continue;
                v.table = formrec::Word(record, formrec::kFieldTableOffset);
                if (v.table == 0)
                    v.table = table;
                v.field = formrec::Word(record, formrec::kFieldNumberOffset);
                const TableEntry* entry =
                    v.table >= 1 && v.table <= int16_t(TableEntries().size()) ? TableEntryOf(v.table) : nullptr;
                Handle fields = entry ? entry->fieldArray : nullptr;
                // The subform's table number is that of the enclosing table, so the field number
                // has to be looked up in the context's own field list.
                if (v.table == table && ctx.Table())
                    fields = ctx.Table(); // a subform's fields are its subtable's
                if (!fields || v.field < 1 || v.field > FieldArrayCount(fields) ||
                    (FieldArrayType(fields, v.field) != kFieldTextValue && FieldArrayType(fields, v.field) != kFieldPicture))
                    continue;
            } else {
                continue;
            }
            out.push_back(v);
        }
        std::stable_sort(out.begin(), out.end(), [](const VariableObject& a, const VariableObject& b) { return a.top < b.top; });
        std::vector<VariableObject> kept;
        // An object is kept when it starts below the last one kept. Of three at 10 to 40, 30 to 60
        // and 50 to 70, the second overlaps the first and prints in its frame, while the third is
        // kept.
        for (const VariableObject& v : out)
            if (kept.empty() || v.top >= kept.back().bottom)
                kept.push_back(v);
        return kept;
    }

    // The height of a text field's or variable's value wrapped into its width in its
    // font (the slice height becomes its line height), or of a picture at its own size
    // (slices of 16).
    int16_t MeasureVariableObject(const VariableObject& v)
    {
        // Gives the height and, as a side effect, sets `state.sliceHeight`, which the printing of
        // the object relies on. An object without a control, a value or any text has the height 0
        // and leaves the slice height unchanged.
        auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(v.record));
        if (!control)
            return 0;
        LanguageValueRecord value;
        if (!control->GetValue(value, nullptr, false)) {
            ClearValue(value);
            return 0;
        }
        if (value.type == kLvPicture) {
            // A picture has no lines, so it is cut in steps of 16.
            state.sliceHeight = 16;
            int16_t height = 0;
            if (value.DataHandle() && *value.DataHandle()) {
                const TbRect frame = PictureFrameOf(value.DataHandle());
                height = int16_t(std::max(0, frame.bottom - frame.top));
            }
            ClearValue(value);
            return height;
        }
        std::string text;
        if (value.type == kLvText && value.TextHandle()) {
            Handle h = value.TextHandle();
            // The stated length is limited to the bytes the handle really has.
            text.assign(*h, size_t(std::clamp<int32_t>(value.TextCount(), 0, TbHandleGetSize(h))));
        } else if (value.type == kLvAlpha || value.type == kLvFixedString) {
            uint8_t shown[256] = {};
            GetValueText(value, shown);
            text.assign(reinterpret_cast<const char*>(shown + 1), shown[0]);
        }
        ClearValue(value);
        if (text.empty())
            return 0;
        TbPort* port = TbPortCurrent();
        if (!port)
            return 0;
        // Measuring happens between drawing steps, so the port's font, size and style are put back
        // below.
        const int16_t font = port->textFont, size = port->textSize;
        const uint8_t face = port->textFace;
        TbTextSetFont(control->FontNumber());
        TbTextSetSize(control->FontSize());
        TbTextSetStyle(uint8_t(control->FontStyle() & 0x7F));
        const TbRect r = formrec::Rect(v.record);
        int16_t widest = 0, height = 0;
        // Wraps at the width of the object's frame, the width it is printed in.
        MeasureTextBox(text.data(), int32_t(text.size()), &widest, &height, r.right - r.left);
        // The slice height is divided by later on and must not be 0.
        state.sliceHeight = std::max<int16_t>(1, TextBoxLineHeight());
        TbTextSetFont(font);
        TbTextSetSize(size);
        TbTextSetStyle(face);
        return height;
    }

    // The fixed objects behind `g` units of an object printed at its own height from
    // the position, `done` of it already printed: drawn in slices of the slice height
    // cut to the object's columns, the first showing the top of its frame, the last
    // its bottom and those between the frame below the first slice, so that a box
    // behind the object grows with it.
    void DrawBehindInSlices(VPrintingFormContext& ctx, const VariableObject& v, int32_t done, int32_t g, int32_t full,
                            const std::set<Handle>& skip)
    {
        const TbRect frame = formrec::Rect(v.record);
        const int32_t frameHeight = frame.bottom - frame.top;
        const int32_t slice = std::max<int16_t>(1, state.sliceHeight);
        // The slices in between repeat the frame from just below the first slice. This needs a
        // frame at least 4 units taller than a slice; a smaller one repeats from its top.
        const int32_t overlap = frameHeight >= slice + 4 ? slice : 0;
        const TbRect& page = pages_.Page();
        // Example with a frame from 100 to 140, slices of 12 and a height of 60: the first slice
        // shows the form from 100, the next three from 112, and the last, which ends at 60, from
        // 128, so that a box's lower edge closes under the text.
        for (int32_t at = 0; at < g && !Aborted();) {
            const int32_t s = std::min(slice, g - at);
            const int32_t part = done + at;
            int32_t source = frame.top;
            if (part + s >= full && part > 0)
                source = frame.bottom - s;
            else if (part > 0)
                source = frame.top + overlap;
            // Keeps the source inside the frame; if the frame is lower than a slice, its top is
            // used.
            source = std::clamp<int32_t>(source, frame.top, std::max<int32_t>(frame.top, frame.bottom - s));
            const int32_t y = int32_t(page.top) + position_ + at;
            const int32_t x = int32_t(page.left) + left_;
            // Shifts the form so that its line `source` falls on the slice's place on the page.
            ctx.SetPrintOffset(Clamp(x), Clamp(y - source));
            const TbRect band { Clamp(y), Clamp(x + frame.left), Clamp(std::min<int32_t>(y + s, page.bottom)),
                                Clamp(std::min<int32_t>(x + frame.right, page.right)) };
            if (band.bottom > band.top)
                PrintBandObjects(ctx, band, false, &skip, true);
            at += s;
        }
    }

    // The objects that the fixed parts and the slices must leave out, since each prints itself in
    // its turn.
    std::set<Handle> Skipped(const std::vector<VariableObject>& list)
    {
        std::set<Handle> out;
        for (const VariableObject& v : list)
            out.insert(v.record);
        return out;
    }

    // A text or picture at its full height from the position: what does not fit
    // above the bottom reserve is cut at a whole number of lines (16-unit slices of a
    // picture) and goes on below the next page's headers.
    void PrintVariableField(VPrintingFormContext& ctx, const VariableObject& v, const std::set<Handle>& skip)
    {
        const int32_t full = MeasureVariableObject(v);
        int32_t left = full;
        // Read only after the measuring, which has just set it for this object.
        const int16_t slice = state.sliceHeight;
        VFormObject* object = RuntimeObjectOf(v.record);
        const TbRect frame = formrec::Rect(v.record);
        int32_t done = 0;
        while (left > 0 && object && !Aborted()) {
            const FormPrintEntry& entry = Entry();
            const int32_t limit = state.usableBottom - entry.bottomReserve;
            int32_t g = left;
            // Cuts at a whole line. With the limit at 700, the position at 650 and lines of 12,
            // 100 units of text are cut to 48, and the other 52 go to the next page.
            if (position_ + left > limit)
                g = slice * ((limit - position_) / slice);
            if (g <= 0) {
                // Something besides the headers is on this page, so a new page gives more room,
                // and the piece is worked out again there. On an empty page a further break would
                // gain nothing and the loop would not end.
                if (position_ > entry.headerHeight) {
                    PageBreak();
                    continue;
                }
                g = left; // not a line fits on an empty page: the page cuts it
            }
            // What lies behind has to be drawn first, or it would cover the text.
            DrawBehindInSlices(ctx, v, done, g, full, skip);
            if (Aborted())
                break;
            const TbRect& page = pages_.Page();
            TbRect r = frame;
            // The frame is stretched to reach the end of this piece, because the control draws its
            // text only into its rectangle.
            r.bottom = Clamp(frame.top + done + g);
            // The rectangle is changed in the form record itself and is put back after drawing;
            // the next record and the slices behind read it there.
            std::memcpy(*v.record + formrec::kRectOffset, &r, sizeof r);
            // Moves the text up by what is already printed. After 48 units the piece starts 48
            // below the frame's top, and that line falls on the position; the clip hides the lines
            // above it.
            ctx.SetPrintOffset(Clamp(page.left + left_), Clamp(int32_t(page.top) + position_ - frame.top - done));
            const TbRect band { Clamp(int32_t(page.top) + position_), page.left,
                                Clamp(std::min<int32_t>(int32_t(page.top) + position_ + g, page.bottom)), page.right };
            // A piece that lies wholly below the page gives an empty band and is not drawn, though
            // it still counts as printed.
            if (band.bottom > band.top) {
                TbScopedRegion before, region;
                TbClipGetRegion(before);
                TbRegionSetRect(region, band);
                TbRegionIntersect(region, before, region);
                TbClipSetRegion(region);
                TbLayerOption(kTbOptionObjectPrinting, true, 1);
                object->DrawWithPainter(nullptr, 1);
                TbLayerOption(kTbOptionObjectPrinting, true, 0);
                TbClipSetRegion(before);
                CheckFormPrintError();
            }
            std::memcpy(*v.record + formrec::kRectOffset, &frame, sizeof frame);
            UpdatePrintProgress();
            SetPosition(position_ + g);
            done += g;
            left -= g;
            // A new page only while text is left, so the next object goes on right below the last
            // line.
            if (left > 0 && !Aborted())
                PageBreak();
        }
    }

    // A plug-in area that prints itself: asked for the height left to print, it is
    // given the part that fits above the bottom reserve, page after page, over the
    // fixed objects behind it.
    void PrintPluginArea(VPrintingFormContext& ctx, const VariableObject& v, const std::set<Handle>& skip)
    {
        state.sliceHeight = 16;
        const TbRect frame = formrec::Rect(v.record);
        int32_t done = 0;
        // The area itself says how much is left. The limit ends the loop for an area whose answer
        // does not shrink.
        for (int guard = 0; guard < 10000 && !Aborted(); ++guard) {
            const FormPrintEntry& entry = Entry();
            const int32_t g = AskArea(v.record, kAreaHeightToPrint);
            if (g <= 0)
                break;
            int32_t h = std::min<int32_t>(g, state.usableBottom - entry.bottomReserve - position_);
            if (h <= 0) {
                // As with texts, a new page is worth trying only when this one holds more than its
                // headers.
                if (position_ > entry.headerHeight) {
                    PageBreak();
                    continue;
                }
                h = g; // nothing fits on an empty page: the page cuts it
            }
            // The whole height is what is done plus what the area still asks for, so the last
            // slice can be told from those between.
            DrawBehindInSlices(ctx, v, done, h, done + g, skip);
            if (Aborted())
                break;
            const TbRect& page = pages_.Page();
            const TbRect band { Clamp(int32_t(page.top) + position_), Clamp(int32_t(page.left) + left_ + frame.left),
                                Clamp(std::min<int32_t>(int32_t(page.top) + position_ + h, page.bottom)),
                                Clamp(int32_t(page.left) + left_ + frame.right) };
            SetAreaPrintingRect(band);
            AskArea(v.record, kSqAreaPrint);
            CheckFormPrintError();
            UpdatePrintProgress();
            SetPosition(position_ + h);
            done += h;
            // The area got all it asked for; one more page break would leave an empty page.
            if (h >= g)
                break;
            PageBreak();
        }
    }

    // ---- Subforms

    // A subform's context over its table with its form, and the entry it prints in.
    struct SubformRun {
        SubformTarget target;
        std::unique_ptr<VPrintingFormContext> context;
        OutputFormMarkers markers;
        std::map<const VPrintingFormContext*, std::set<Handle>>* areas = nullptr;
        // The set is keyed by the context's address. It goes together with the context, because a
        // later context could get the same address and find the old areas in it.
        ~SubformRun()
        {
            if (areas && context)
                areas->erase(context.get());
        }
    };
    // Subforms inside subforms stop here (a form that holds itself ends).
    static constexpr size_t kMaxSubformDepth = 8;

    // Finds the target and the form and loads it. On false nothing is pushed or changed in the
    // run, and the caller simply prints no subform.
    bool OpenSubform(Handle record, int16_t enclosing, SubformRun* run)
    {
        FormRef ref;
        // The stack counts the main form too, so with 8 entries no further subform opens.
        if (state.entries.size() >= kMaxSubformDepth || !SubformTargetOf(record, enclosing, &run->target) ||
            !SubformFormOf(record, run->target, &ref))
            return false;
        // A related table that is printing already (the subform of its own form, or of
        // a form that prints it) would walk the selection its printer is walking.
        if (run->target.field == 0 && ((process_.tablesPrinted >> (run->target.table & 31)) & 1))
            return false;
        run->context = std::make_unique<VPrintingFormContext>(run->target.fieldArray, true);
        if (!run->context->LoadForm(ref, true)) {
            run->context.reset();
            return false;
        }
        run->markers = MarkersOf(*run->context);
        run->areas = &printsItself_;
        return true;
    }

    void PushSubformEntry(SubformRun& run, const TbRect& band)
    {
        // Both sums are taken from the outer entry before the push, as growing the vector can move
        // the entry this refers to.
        const FormPrintEntry& outer = Entry();
        FormPrintEntry entry;
        entry.context = run.context.get();
        entry.table = run.target.table;
        entry.page = band;
        // Headers add up through the levels: under an outer header of 60, a subform header of 15
        // gives 75, the position of an empty page on which both have been printed again.
        entry.headerHeight = Clamp(run.markers.HeaderBottom() + outer.headerHeight);
        // The subform's bottom part follows its last record and needs room above what the outer
        // form reserves.
        entry.bottomReserve = Clamp(run.markers.BreakBottom(1) - run.markers.BreakTop(1) + outer.bottomReserve);
        state.entries.push_back(entry);
    }

    // Each record of the subform in turn made current (false from `each` stops); the
    // parent's current subrecord, or the related table's loaded record, is put back.
    template <typename Each> void ForEachSubformRecord(const SubformTarget& target, int32_t from, Each each)
    {
        if (target.field > 0) {
            // Subrecords are part of the parent's record, so without a loaded parent there are
            // none.
            Handle buffer = TableState(target.table).image;
            if (!buffer)
                return;
            Handle saved = GetCurrentSubrecord(buffer, target.field);
            int32_t n = 0;
            // The chain can only be walked from its start; records before `from` are counted and
            // passed over without being made current.
            for (Handle sub = FirstSubrecord(buffer, target.field); sub && !Aborted(); sub = NextSubrecord(sub), ++n) {
                if (n < from)
                    continue;
                SetCurrentSubrecord(buffer, target.field, sub);
                if (!each(n))
                    break;
            }
            // Put back on every way out of the loop, so that the parent form sees the subrecord it
            // had.
            SetCurrentSubrecord(buffer, target.field, saved);
            return;
        }
        // The related table is walked by its current selection, which is left unchanged; only the
        // loaded record moves.
        TableSelection* selection = SelectionOf(target.table);
        const int32_t count = selection ? selection->count : 0;
        // Kept so that the enclosing form, which may show fields of this table, finds the same
        // record again.
        const int32_t kept = TableState(target.table).currentRecord;
        for (int32_t p = std::max(from, 0); p < count && !Aborted(); ++p) {
            UnloadRecord(target.table);
            const int32_t number = SelectedRecordNumber(p, target.table);
            if (number < 0 || !GotoRecord(number, target.table))
                continue; // a record that does not read is skipped
            const bool more = each(p);
            UnloadRecord(target.table);
            if (!more)
                break;
        }
        if (kept >= 0)
            GotoRecord(kept, target.table);
    }

    // The height a subform printed at its records' height takes: its header and
    // bottom part and each record, while the sum stays on a page.
    int32_t MeasureSubform(VPrintingFormContext& ctx, Handle record, int32_t sum)
    {
        SubformRun run;
        if (!OpenSubform(record, TableOf(ctx), &run))
            return 0;
        // The entry is pushed while measuring too, so that the depth limit and the table lookup
        // hold for subforms inside this one.
        PushSubformEntry(run, Entry().page);
        int32_t height = run.markers.HeaderBottom() + (run.markers.BreakBottom(1) - run.markers.BreakTop(1));
        ForEachSubformRecord(run.target, 0, [&](int32_t) {
            height += MeasureRecordArea(*run.context, run.target.table);
            // Measuring stops once the page is full, since the caller then knows that the record
            // does not fit. The height of a long subform is therefore a lower bound and not its
            // full length.
            return sum + height < state.usableBottom;
        });
        state.entries.pop_back();
        return height;
    }

    // A subform printed at its records' height at the position: its form's header,
    // each record (measured, a page break before one that does not fit), and its
    // bottom part; the enclosing form's objects beside it print with each part.
    void PrintExpandedSubform(VPrintingFormContext& ctx, const VariableObject& v, int16_t areaTop, const std::set<Handle>& skip)
    {
        // The subform flows down the page and takes part in its breaks. While it prints it is the
        // top entry of the stack, the current printing context and an entry of `expanded_`; all
        // three are undone at the end.
        SubformRun run;
        if (!OpenSubform(v.record, TableOf(ctx), &run))
            return;
        // The enclosing form's objects beside the subform.
        DrawBand(ctx, Clamp(areaTop + v.top), Clamp(areaTop + v.bottom), position_, &skip);
        PushSubformEntry(run, Entry().page);
        const int16_t savedLeft = left_;
        // Offsets add up, so a subform inside another lands at the right place across the page.
        left_ = Clamp(left_ + formrec::Rect(v.record).left);
        // With this PageBreak can print the subform's header again at the same column on each new
        // page.
        expanded_[run.context.get()] = left_;
        SetCurrentPrintingFormContext(run.context.get());
        const OutputFormMarkers& m = run.markers;
        DrawBand(*run.context, 0, m.HeaderBottom(), position_);
        SetPosition(position_ + m.HeaderBottom());
        ForEachSubformRecord(run.target, 0, [&](int32_t) {
            const FormPrintEntry entry = Entry(); // measuring a subform pushes entries
            const int16_t h = MeasureRecordArea(*run.context, run.target.table);
            // A record moves to a new page only if this one holds more than headers; one taller
            // than an empty page starts here and is split by PrintRecordArea.
            if (h > state.usableBottom - entry.bottomReserve - position_ && position_ > entry.headerHeight)
                PageBreak();
            if (!Aborted())
                PrintRecordArea(*run.context, run.target.table, true, false);
            return !Aborted();
        });
        if (!Aborted()) {
            // The bottom part follows the last record directly, in contrast to a subform in a
            // frame.
            DrawBand(*run.context, m.BreakTop(1), m.BreakBottom(1), position_);
            SetPosition(position_ + m.BreakBottom(1) - m.BreakTop(1));
        }
        left_ = savedLeft;
        // Has to go before the method returns, because the context it points to is destroyed with
        // `run`.
        expanded_.erase(run.context.get());
        state.entries.pop_back();
        // Called after the pop, so Entry is the enclosing form again.
        SetCurrentPrintingFormContext(Entry().context);
    }

    // A subform printed in its frame: its header at the frame's top, the records that
    // fit above its bottom part, the bottom part at the frame's bottom. With continue
    // where stopped, a record that did not fit starts the next page's subform.
    void PrintSubformArea(VPrintingFormContext& ctx, Handle record)
    {
        if (state.entries.empty())
            return;
        SubformRun run;
        if (!OpenSubform(record, TableOf(ctx), &run))
            return;
        // The enclosing form's offset is still the one of the band that was just drawn, which
        // gives the frame's place on the page.
        int16_t h = 0, vOffset = 0;
        ctx.GetPrintOffset(&h, &vOffset);
        const TbRect r = formrec::Rect(record);
        const TbRect frame { Clamp(r.top + vOffset), Clamp(r.left + h), Clamp(r.bottom + vOffset), Clamp(r.right + h) };
        // A framed subform does not push anything down, so the position is put back at the end and
        // the enclosing form goes on as if it had not moved.
        const int16_t savedPosition = position_, savedLeft = left_;
        const TbRect& page = pages_.Page();
        left_ = Clamp(frame.left - page.left);
        PushSubformEntry(run, frame);
        SetCurrentPrintingFormContext(run.context.get());
        const OutputFormMarkers& m = run.markers;
        const int16_t bottomPart = int16_t(m.BreakBottom(1) - m.BreakTop(1));
        SetPosition(frame.top - page.top);
        DrawBand(*run.context, 0, m.HeaderBottom(), position_);
        SetPosition(position_ + m.HeaderBottom());
        const bool resume = uint16_t(formrec::Word(record, formrec::kSubformOptionsOffset)) & formrec::kSubformContinue;
        uint8_t name[32] = {};
        formrec::Name(record, formrec::kNameOffset, name);
        // The place to resume is kept by object name for the whole run, since the form is read
        // again for each record and its handles change.
        int32_t& from = subformResume_[std::string(reinterpret_cast<const char*>(name + 1), name[0])];
        const int32_t start = resume ? from : 0;
        int32_t next = -1;
        ForEachSubformRecord(run.target, start, [&](int32_t n) {
            const int16_t height = MeasureRecordArea(*run.context, run.target.table);
            // Each record is measured before printing, because a frame has no page break: a record
            // that would reach the bottom part ends the list.
            if (position_ + height > frame.bottom - page.top - bottomPart) {
                next = n;
                return false;
            }
            PrintRecordArea(*run.context, run.target.table, true, false);
            return !Aborted();
        });
        // A list that came to its end starts over next time, as does one without the continue
        // option.
        from = resume && next >= 0 ? next : 0;
        if (!Aborted()) {
            // The bottom part sits at the frame's lower edge, with blank space above it when few
            // records were printed.
            SetPosition(frame.bottom - page.top - bottomPart);
            DrawBand(*run.context, m.BreakTop(1), m.BreakBottom(1), position_);
        }
        state.entries.pop_back();
        SetCurrentPrintingFormContext(Entry().context);
        SetPosition(savedPosition);
        left_ = savedLeft;
    }

    int16_t MeasureRecordArea(VPrintingFormContext& ctx, int16_t table)
    {
        // Remembers whether an outer call had already marked the table, so that only the call that
        // set the mark clears it. The mark keeps a subform from opening on a table that is being
        // printed.
        const bool marked = (process_.tablesPrinted >> (table & 31)) & 1;
        process_.tablesPrinted |= 1u << (table & 31);
        OutputFormMarkers m = MarkersOf(ctx);
        RunEvent(ctx, kMeasureEvent, m.DetailTop(), m.DetailBottom());
        // The event's methods may have moved the markers, so they are read again.
        m = MarkersOf(ctx);
        int32_t sum = 0, below = 0;
        for (const VariableObject& v : CollectVariableObjects(ctx, table, m.DetailTop(), m.DetailBottom())) {
            // Adds the fixed stretch above each object and then the object's real height in place
            // of its frame. In a detail of 100 with a text framed from 20 to 40 that needs 70, the
            // sum is 20 + 70 + 60 = 150.
            sum += v.top - below;
            if (v.area)
                sum += std::max(0, AskArea(v.record, kAreaHeightToPrint));
            else if (v.subform)
                sum += MeasureSubform(ctx, v.record, sum);
            else
                sum += MeasureVariableObject(v);
            below = v.bottom;
        }
        // The fixed stretch below the last object; with no such object it is the whole detail.
        sum += m.DetailBottom() - m.DetailTop() - below;
        if (!marked)
            process_.tablesPrinted &= ~(1u << (table & 31));
        // A form left without objects after its event cannot be printed, and the run stops.
        if (ctx.Objects().empty()) {
            ThePrintJob().abort = true;
            return 0;
        }
        return Clamp(sum);
    }

    // The fixed part of the detail from `from` to `to` (relative to the area's top),
    // in bands that end at the usable page bottom.
    void DrawFixedPart(VPrintingFormContext& ctx, int16_t areaTop, int32_t from, int32_t to, const std::set<Handle>& skip)
    {
        int32_t printed = from;
        while (printed < to && !Aborted()) {
            UpdatePrintProgress();
            // Counted to the usable bottom and not to the bottom reserve, so a fixed part can fill
            // the page where a record is split.
            const int32_t room = state.usableBottom - position_;
            if (room <= 0) {
                NewPageInRecord();
                continue;
            }
            const int32_t g = std::min(to - printed, room);
            // Framed subforms are asked for here; the bands of headers, footers and break areas do
            // not print them.
            DrawBand(ctx, Clamp(areaTop + printed), Clamp(areaTop + printed + g), position_, &skip, true);
            SetPosition(position_ + g);
            printed += g;
            // The test for more to print keeps a part that ends exactly at the bottom from opening
            // a new page.
            if (printed < to && position_ >= state.usableBottom)
                NewPageInRecord();
        }
    }

    // The detail of the context's current record at the position: its fixed parts in
    // bands that end at the usable page bottom, its variable objects at their own
    // height; true when it is taller than a page. A subform's records come here
    // nested (no fit check), in the entry their subform pushed.
    bool PrintRecordArea(VPrintingFormContext& ctx, int16_t table, bool nested, bool fitCheck)
    {
        const bool marked = (process_.tablesPrinted >> (table & 31)) & 1;
        process_.tablesPrinted |= 1u << (table & 31);
        bool taller = false;
        // The form is read again for each record; the shifts made so far apply again.
        if (ctx.Form() && !ctx.ReloadForm())
            ThePrintJob().abort = true;
        // The plug-in areas begin their printing and say whether they print themselves.
        std::set<Handle>& itself = printsItself_[&ctx];
        // The form has just been read again, so handles from the previous record no longer mean
        // anything.
        itself.clear();
        for (Handle record : ChainOf(ctx.CurrentPageChain())) {
            if (Aborted() || !IsPluginArea(record))
                continue;
            CurrentAreaEvent() = AreaEvent {};
            CurrentAreaEvent().what = kSqAreaInit;
            InitPluginAreaObject(record, 0, 0, 0, 0);
            // The answers are gathered before measuring, because both the measuring and the
            // drawing treat these areas as objects of variable height.
            if (AskArea(record, kAreaPrintsItself) == kAnswerPrintsItself)
                itself.insert(record);
        }
        const FormPrintEntry entry = Entry(); // measuring a subform pushes entries
        if (!nested && fitCheck && !Aborted()) {
            // Runs the measure event as well, so the methods of a record can be called once for
            // measuring and once for printing.
            const int16_t h = MeasureRecordArea(ctx, table);
            if (h > state.usableBottom - entry.bottomReserve - position_) {
                // At the top of a page the break is left out, otherwise a record taller than a
                // page would give an empty page.
                if (position_ > entry.headerHeight)
                    PageBreak();
                // Compared with an empty page: a usable height of 800 with headers of 60 and a
                // reserve of 50 has room for 690. Anything taller is split, and the caller is
                // told.
                if (h > state.usableBottom - Entry().headerHeight - Entry().bottomReserve)
                    taller = true;
            }
        }
        if (!Aborted()) {
            OutputFormMarkers m = MarkersOf(ctx);
            CurrentLanguageProcess().stopCode = 0;
            Trace(nested ? 's' : 'd', process_.currentBreakLevel, m.DetailTop(), m.DetailBottom());
            // Only after this event are the values final, so markers and variable objects are both
            // read after it.
            RunEvent(ctx, kDetailEvent, m.DetailTop(), m.DetailBottom());
            m = MarkersOf(ctx);
            const int16_t top = m.DetailTop();
            const int32_t height = m.DetailBottom() - top;
            int32_t printed = 0;
            const std::vector<VariableObject> list = CollectVariableObjects(ctx, table, top, m.DetailBottom());
            const std::set<Handle> skip = Skipped(list);
            for (const VariableObject& v : list) {
                if (Aborted())
                    break;
                // Alternates between the fixed part down to the object's top and the object
                // itself, which may end on another page; the next fixed part continues from the
                // position it leaves.
                DrawFixedPart(ctx, top, printed, v.top, skip);
                if (Aborted())
                    break;
                if (v.area)
                    PrintPluginArea(ctx, v, skip);
                else if (v.subform)
                    PrintExpandedSubform(ctx, v, top, skip);
                else
                    PrintVariableField(ctx, v, skip);
                // Continues on the form below the object's frame, however tall it came out on the
                // page.
                printed = std::max<int32_t>(printed, v.bottom);
            }
            DrawFixedPart(ctx, top, printed, height, skip);
        }
        if (!marked)
            process_.tablesPrinted &= ~(1u << (table & 31));
        return taller;
    }
    void PrintBreakAreas(int16_t lowest)
    {
        // From the innermost level outwards, so that a city's total stands above its country's.
        for (int16_t i = process_.breakLevels; i >= lowest && !Aborted(); --i) {
            // Tells the subtotal function which of the sums to give while this area's methods run.
            process_.currentBreakLevel = i;
            process_.readSnapshot = false;
            const OutputFormMarkers m = Markers();
            // Break areas are numbered from the detail downwards, levels from the outside inwards.
            // With three areas, level 2 prints area 1, level 1 area 2 and level 0 area 3; deeper
            // levels share area 1.
            const int16_t k = int16_t(std::max(m.areas - i, 1));
            PrintArea('a', i, m.BreakTop(k), m.BreakBottom(k), kBreakEvent, true);
        }
    }

    void PrintBreakHeaders(int16_t lowest)
    {
        // From the outside inwards, the reverse of the break areas. Level 0 is the whole selection
        // and has no header of its own.
        for (int16_t c = std::max<int16_t>(lowest, 1); c <= process_.breakLevels && !Aborted(); ++c) {
            process_.currentBreakLevel = c;
            process_.readSnapshot = false;
            const OutputFormMarkers m = Markers();
            if (c > m.BreakHeaderLevels())
                continue;
            CurrentLanguageProcess().stopCode = 0;
            PrintArea('b', c, m.BreakHeaderTop(c), m.BreakHeaderBottom(c), kHeaderEvent, true);
        }
    }

    // The level of the first sort criterion whose value changed, L + 1 for none.
    int16_t BreakTest()
    {
        const std::vector<SortCriterion>& criteria = TableSortCriteria(table_);
        // The outermost change is enough, since a new outer group also ends all groups inside it.
        // With two levels, a change in the first criterion gives 1 even if the second stays the
        // same, and no change gives 3.
        for (int16_t i = 1; i <= process_.breakLevels && size_t(i) <= criteria.size(); ++i) {
            const BreakValueSlot now = SortValueOf(table_, criteria[size_t(i - 1)]);
            if (size_t(i) < process_.breakValues.size() && SortValuesDiffer(process_.breakValues[size_t(i)], now))
                return i;
        }
        return int16_t(process_.breakLevels + 1);
    }

    // Reads the values from the record still loaded, so it has to run before the next record is
    // fetched. Each level's value goes into the slot of that level.
    void StoreBreakValues()
    {
        const std::vector<SortCriterion>& criteria = TableSortCriteria(table_);
        for (int16_t i = 1; i <= process_.breakLevels && size_t(i) <= criteria.size(); ++i)
            if (size_t(i) < process_.breakValues.size())
                process_.breakValues[size_t(i)] = SortValueOf(table_, criteria[size_t(i - 1)]);
    }

    // The table's output form was changed by a method: the record prints again in
    // the new one.
    bool OutputFormChanged() const
    {
        const FormRef& now = TableOutputForm(table_);
        return now.FormList() != formRef.FormList() || now.GetIndex() != formRef.GetIndex();
    }

    void PrintDetailWithFormChanges(bool* taller)
    {
        *taller = PrintRecordArea(*context, table_, false, true);
        // A method could switch forms each time its record prints; the limit keeps this from going
        // on for ever.
        for (int guard = 0; guard < 16 && OutputFormChanged() && !Aborted(); ++guard) {
            FormRef next;
            if (!OutputFormOf(table_, &next))
                break;
            formRef = next;
            // The new form is loaded into a separate context first, so that a form that fails to
            // load leaves the run with the old one.
            auto replacement = std::make_unique<VPrintingFormContext>(TableEntryOf(table_)->fieldArray, true);
            if (!replacement->LoadForm(formRef, true))
                break;
            context = std::move(replacement);
            // The old context is gone with the move above; the first entry and the current
            // printing context still point to it until these two lines.
            state.entries.front().context = context.get();
            SetCurrentPrintingFormContext(context.get());
            *taller = PrintRecordArea(*context, table_, false, true) || *taller;
        }
    }

    // For each record it first closes the groups that ended, then opens the new ones, prints the
    // record and only then adds it to the subtotals. The order matters: break areas must be
    // printed before AccumulateSubtotals clears the sums they show.
    void Records(TableSelection* selection)
    {
        const int32_t count = currentOnly_ ? 1 : (selection ? selection->count : 0);
        int32_t previous = -1;
        for (int32_t p = 0; p < count && !Aborted(); ++p) {
            UpdatePrintProgress();
            int32_t record = TableState(table_).currentRecord;
            if (!currentOnly_) {
                record = SelectedRecordNumber(p, table_);
                if (record < 0 || !GotoRecord(record, table_))
                    continue;
            }
            if (TableState(table_).currentRecord == -1 || !TableState(table_).image)
                continue;
            // One more than the number of levels means that no group ended.
            int16_t b = int16_t(process_.breakLevels + 1);
            // The first record has nothing stored to be compared with, so the test waits until
            // subtotals have been accumulated once.
            if (!process_.subtotals.empty() && !process_.firstRecordMark)
                b = BreakTest();
            if (b <= process_.breakLevels && !currentOnly_ && previous >= 0) {
                // The break areas show the group that just ended.
                GotoRecord(previous, table_);
                // Printed with the group's last record loaded, so that fields in a break area show
                // the group that ended and not the next.
                PrintBreakAreas(b);
                // With a page-break level of 1, a change in the first criterion starts a new page,
                // while a change in the second goes on below.
                if (b <= process_.pageBreakLevel && !Aborted())
                    PageBreak();
                GotoRecord(record, table_);
            }
            if (selection && !currentOnly_)
                selection->position = p;
            CurrentLanguageProcess().stopCode = 0;
            // The first record opens all levels, later ones only the level that changed and those
            // inside it.
            if (b <= process_.breakLevels || process_.firstRecordMark)
                PrintBreakHeaders(process_.firstRecordMark ? int16_t(1) : b);
            if (Aborted())
                break;
            // The copy leaves out this record. If the record does not fit, the footer of the page
            // before it shows the totals up to the previous one.
            process_.snapshot = process_.statistics;
            AccumulateStatistics();
            bool taller = false;
            PrintDetailWithFormChanges(&taller);
            if (taller)
                gOutcome.tallerThanPage = true;
            // After a split record the next one starts on a new page; after the last record that
            // page would be empty.
            if (taller && !Aborted() && !currentOnly_ && p != count - 1)
                PageBreak();
            process_.snapshot.clear();
            if (!process_.subtotals.empty() && !currentOnly_) {
                // Clears the sums of the ended groups, from level `b` inwards, and starts them
                // again with this record.
                AccumulateSubtotals(b);
                StoreBreakValues();
            }
            previous = record;
        }
        if (!currentOnly_) {
            if (previous >= 0 && !Aborted() && !process_.subtotals.empty()) {
                GotoRecord(previous, table_);
                // The end of the selection ends every group: all areas are printed down to level
                // 0, which shows the total of the whole run.
                PrintBreakAreas(0);
            }
            UnloadRecord(table_);
        }
    }

    // Prints what comes after the last record. Without subtotals this is the form's last break
    // area, as with them the level 0 area has already been printed; then comes the footer of the
    // last page.
    void Closing(TableSelection* selection)
    {
        // A position past the last record lets methods tell the closing areas from those of a
        // record.
        if (selection)
            selection->position = selection->count;
        if (process_.subtotals.empty() && !Aborted()) {
            process_.currentBreakLevel = 0;
            const OutputFormMarkers m = Markers();
            PrintArea('a', 0, m.BreakTop(m.areas), m.BreakBottom(m.areas), kBreakEvent, true);
        }
        if (state.footerHeight > 0 && !Aborted()) {
            process_.currentBreakLevel = 0;
            PrintFooter();
        }
    }

private:
    int16_t table_;
    bool currentOnly_;
    FormPages& pages_;
    // A reference into the table of processes; it holds as long as that table is not cleared
    // during the run.
    FormPrintProcess& process_;
    int16_t position_ = 0;
    TbRgnHandle savedClip_ = nullptr;
    bool alerted_ = false;
    std::map<const VPrintingFormContext*, std::set<Handle>> printsItself_;
    // Where a subform printed in its frame with continue where stopped resumes.
    std::map<std::string, int32_t> subformResume_;
    // The horizontal place of the form being drawn on the page (a subform's frame).
    int16_t left_ = 0;
    // The subforms printing at their records' height, with their forms' places.
    std::map<const VPrintingFormContext*, int16_t> expanded_;
};

// Whatever way the run ends: the flags of the run are cleared and OK is set.
struct RunEnd {
    FormPrintProcess& process;
    bool* failed;
    ~RunEnd()
    {
        process.currentBreakLevel = 0;
        // Worked out before the abort flag is cleared below. A cancelled dialog, a language error
        // and a form that cannot be read all give OK 0.
        const bool ok = !ThePrintJob().abort && !*failed;
        CurrentLanguageProcess().okCode = ok ? 1 : 0;
        CurrentPrintProcess().ok = ok ? 1 : 0;
        SetOKVariable();
        process.printing = false;
        process.footerPrinting = false;
        // Levels given by command count for one run; the next run scans the form again unless the
        // command is repeated.
        process.breakCommandGiven = false;
        process.readSnapshot = false;
        ThePrintJob().abort = false;
        SetCurrentPrintingFormContext(nullptr);
    }
};

// Tells whether a form was ever given page settings: an untouched block is all zeros.
bool AllZero(const uint8_t* bytes, int32_t size)
{
    for (int32_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Every return after the guard is made leaves through it. A table without an output form or an
// empty selection prints nothing and gives OK 1, while a cancelled dialog or a printer that does
// not open gives OK 0.
void RunFormPrinting(int16_t table, bool noDialogs, bool keepSettings, bool currentOnly, bool jobDialogOnly)
{
    gOutcome = FormPrintOutcome {};
    if (gTracing)
        gTrace.clear();
    FormPrintProcess& process = CurrentFormPrint();
    // A method run by the form may ask to print again. That call is turned down with OK 0 and
    // leaves the state of the running one alone.
    if (process.printing) {
        CurrentLanguageProcess().okCode = 0;
        SetOKVariable();
        return;
    }
    bool failed = false;
    // A page-break level left from an earlier run must not act on this one.
    if (!process.breakCommandGiven)
        process.pageBreakLevel = 0;
    process.printing = true;
    ThePrintJob().abort = false;
    // Declared before the other objects, so it is destroyed after them, when pages and printer are
    // already closed.
    RunEnd end { process, &failed };
    {
        const std::string name = TableName(table);
        Str255 title = {};
        title[0] = uint8_t(std::min<size_t>(name.size(), 255));
        std::memcpy(title + 1, name.data(), title[0]);
        SetPrintDocumentName(title);
    }
    FormRef ref;
    const TableEntry* entry = table >= 1 && table <= int16_t(TableEntries().size()) ? TableEntryOf(table) : nullptr;
    if (!entry || !OutputFormOf(table, &ref))
        return; // no output form: nothing printed, OK 1
    const int16_t me = CurrentProcessNumber();
    // A page this process still has open from earlier printing is ended and its document closed
    // before a new one starts.
    if (!ThePrintJob().noPageOpen && PrinterOwner() == me) {
        TbPort* left = ThePrintJob().port;
        EndPrintJob(&left);
        ClosePrintPort(&left);
        ClosePrinting();
    }
    auto context = std::make_unique<VPrintingFormContext>(entry->fieldArray, true);
    if (!context->LoadForm(ref, true)) {
        // A form that is listed but cannot be read is a failure, not an empty run.
        failed = true;
        return;
    }
    SetCurrentPrintingFormContext(context.get());
    if (OpenPrinting() != 0) {
        ClosePrinting();
        failed = true;
        return;
    }
    Handle record = CurrentPrintRecord();
    if (!keepSettings) {
        const uint8_t* stored = OutputFormEntry(ref);
        // A form never given page settings keeps the current ones.
        if (stored && !AllZero(stored + kStoredPrintRecordOffset, kPrintRecordSize))
            SetCurrentPrintRecord(stored + kStoredPrintRecordOffset);
        // Fetched again after the settings were replaced, so the checks, the dialogs and the pages
        // work on the current record.
        record = CurrentPrintRecord();
        if (noDialogs)
            TbPrintRecordValidate(record);
    }
    // The option's former value is kept, and the guard below puts it back.
    const intptr_t drawingOption = TbLayerOption(kDrawingOption, true, 0);
    struct Release {
        intptr_t option;
        ~Release()
        {
            TbLayerOption(kDrawingOption, true, option);
            TbLayerOption(kJobOption, true, 0);
            ClosePrinting();
        }
    } release { drawingOption };
    // Tested after the printer is open; the guard above closes it again on this return.
    TableSelection* selection = SelectionOf(table);
    const int32_t count = selection ? selection->count : 0;
    if (!currentOnly && count <= 0)
        return;
    if (!noDialogs) {
        ResetPrintJobPages(record);
        // The menu's way leaves out the page setup dialog. A refusal in either dialog ends the
        // call as an abort.
        const bool confirmed = (jobDialogOnly || RunPageSetupDialog(record)) && RunPrintJobDialog(record, true);
        if (!confirmed) {
            ThePrintJob().abort = true;
            return;
        }
    }
    FormPages pages(record);
    FormPrintRun run(table, currentOnly, pages);
    run.context = std::move(context);
    run.formRef = ref;
    if (!pages.Open()) {
        ThePrintJob().abort = true;
        pages.Finish();
        gOutcome.documentMade = pages.DocumentMade();
        return;
    }
    run.CheckFormPrintError();
    if (ThePrintJob().abort) {
        pages.Finish();
        return;
    }
    // Heights count from the page's top, so the usable bottom is the page's height less the
    // vertical offset of the settings.
    run.state.usableBottom =
        Clamp(int32_t(pages.Page().bottom) - pages.Page().top - ThePrintApplicationSettings().verticalOffset);
    // The main form is the lowest entry; its two heights are filled in by ComputeHeights, which
    // needs the entry to exist.
    run.state.entries.push_back({ run.context.get(), table, pages.Page(), 0, 0 });
    run.ComputeHeights();
    run.SetPosition(0);
    // The page header, with the position of the header.
    if (selection)
        selection->position = kHeaderPosition;
    {
        const int16_t header = run.Markers().HeaderBottom();
        run.Trace('h', 0, 0, header);
        // If the form method ran, the markers may have moved, and the heights taken before are
        // worked out again.
        if (run.RunEvent(*run.context, kHeaderEvent, 0, header))
            run.ComputeHeights();
        if (!ThePrintJob().abort) {
            // Read once more after the event, so the header is drawn at the height its method has
            // set.
            const int16_t h = run.Markers().HeaderBottom();
            run.DrawBand(*run.context, 0, h, run.Position());
            run.SetPosition(run.Position() + h);
            UpdatePrintProgress();
        }
    }
    process.printedTable = table;
    process.printedCount = count;
    const int32_t criteria = int32_t(TableSortCriteria(table).size());
    if (process.breakCommandGiven) {
        // There cannot be more levels than sort criteria: 3 levels asked for with 2 criteria
        // become 2. The break values are then sized to match.
        process.breakLevels = int16_t(std::min<int32_t>(process.breakLevels, criteria));
        process.breakValues.assign(size_t(std::max<int16_t>(process.breakLevels, 0) + 1), BreakValueSlot {});
    } else {
        // Deeper criteria than an entry has sums for give no breaks.
        process.breakLevels = int16_t(std::min<int32_t>(criteria - 1, kMaxBreakLevel));
        // The levels were set just above, and the reset sizes the break values from them. It also
        // has to come before the scans, as it empties the lists they fill.
        ResetStatistics();
        ResetSubtotals();
        RegisterFormStatistics(table);
        RegisterFormSubtotals(table);
    }
    // The walk starts with no record loaded; for a single record the current one has to stay.
    if (!currentOnly)
        UnloadRecord(table);
    run.Records(selection);
    run.Closing(selection);
    // The entries belong to this run; the next one registers its own.
    ResetStatistics();
    ResetSubtotals();
    pages.Finish();
    gOutcome.documentMade = pages.DocumentMade();
    gOutcome.pagesPrinted = pages.Printed();
    // Taken after the document is finished, so an error at its end is reported as well.
    gOutcome.error = TbPrintErrorGet();
    gOutcome.reason = TbPrintErrorText();
}

// The language's table parameter: the table given, else the default table.
int16_t TableParam(CommandCall& call)
{
    int16_t table = 0;
    if (call.count >= 1 && call.params[0] && IsFieldOperand(call.Param(1)))
        table = OperandTable(call.Param(1));
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    return table;
}

// The markers after the table: the star (no dialogs) and the greater-than sign (no
// dialogs, the settings as they are).
struct PrintMarkers {
    bool star = false, greater = false;
};
// Looks for the markers in all parameters, whatever their place, and passes over those left out.
PrintMarkers MarkersOfCall(CommandCall& call)
{
    PrintMarkers m;
    for (int16_t n = 1; n <= call.count; ++n) {
        if (!call.params[n - 1])
            continue;
        m.star = m.star || IsOperatorOperand(call.Param(n), kOperatorStar);
        m.greater = m.greater || IsOperatorOperand(call.Param(n), kOperatorGreater);
    }
    return m;
}

// Settings confirmed beforehand are used for one call and then forgotten, while the greater-than
// sign keeps them for the calls that follow. Either marker suppresses the dialogs, but the star
// alone still takes the form's stored settings.
void PrintSelectionBody(CommandCall& call)
{
    const int16_t table = TableParam(call);
    if (table < 1 || table > int16_t(TableEntries().size())) {
        ThrowCommandError(kErrNoTable);
        return;
    }
    const PrintMarkers markers = MarkersOfCall(call);
    PrintFormSelection(table, markers.star || markers.greater, markers.greater || PrintSettingsDone(), false);
    if (!markers.greater)
        PrintSettingsDone() = false;
}

void PrintRecordBody(CommandCall& call)
{
    const int16_t table = TableParam(call);
    if (table < 1 || table > int16_t(TableEntries().size())) {
        ThrowCommandError(kErrNoTable);
        return;
    }
    // Without a loaded record there is nothing to print, and OK 0 says so.
    if (TableState(table).currentRecord == -1 || !TableState(table).image) {
        SetOK(false);
        return;
    }
    TableSelection* selection = SelectionOf(table);
    // The run moves the selection's position for the header and the closing areas. Printing one
    // record must not change it, so it is put back below.
    const int32_t position = selection ? selection->position : 0;
    const PrintMarkers markers = MarkersOfCall(call);
    PrintFormSelection(table, markers.star || markers.greater, markers.greater || PrintSettingsDone(), true);
    if (!markers.greater)
        PrintSettingsDone() = false;
    if (selection)
        selection->position = position;
}

// 39: labels of the table's selection: of the document named (read from its file),
// else through the label editor; the star prints with the settings as they are.
void PrintLabelBody(CommandCall& call)
{
    const int16_t table = TableParam(call);
    if (table < 1 || table > int16_t(TableEntries().size())) {
        ThrowCommandError(kErrNoTable);
        return;
    }
    // The table may be left out, and the document's name is then the first parameter.
    const int16_t nameParam = call.count >= 1 && call.params[0] && IsFieldOperand(call.Param(1)) ? 2 : 1;
    bool nameGiven = false;
    std::string name;
    if (call.count >= nameParam && call.params[nameParam - 1] && !IsOperatorOperand(call.Param(nameParam), kOperatorStar) &&
        !IsOperatorOperand(call.Param(nameParam), kOperatorGreater)) {
        name = GetTextParamBytes(call, nameParam);
        nameGiven = true;
        // If the name could not be read, an error has been raised and no labels are printed.
        if (CommandErrorPending())
            return;
    }
    const PrintMarkers markers = MarkersOfCall(call);
    const bool quiet = markers.star || markers.greater;
    // The quiet call is passed on as a negative table number, together with the flag.
    PrintLabels(quiet ? int16_t(-table) : table, quiet, nameGiven, nameGiven ? name : std::string(kNoLabelDocument));
}

// File > Print: the listed selection in the table's output form, after the print-job
// dialog (the menu has its own Page Setup); where the document went is told.
void PrintListedSelection(int16_t table)
{
    RunFormPrinting(table, false, false, false, true);
    // The user cancelled, so there is no document to tell about.
    if (gOutcome.error == kTbPrintAbort)
        return;
    TellPrintedDocument(gOutcome.documentMade, gOutcome.error, gOutcome.reason);
}

} // namespace

int16_t OutputFormMarkers::DetailTop() const
{
    int16_t top = HeaderBottom();
    const int16_t levels = BreakHeaderLevels();
    // Break headers lie between header and detail, so the detail starts where the last of them
    // ends. With a header down to 30, two levels and that marker at 55, it starts at 55.
    if (levels > 0)
        top = std::clamp(m[13 + levels], top, DetailBottom());
    return top;
}

int16_t OutputFormMarkers::BreakBottom(int16_t k) const
{
    const int16_t n = std::clamp<int16_t>(areas, 1, 10);
    k = std::clamp<int16_t>(k, 1, n);
    // Each bottom is the largest marker so far, so markers that were moved out of order give an
    // empty area and not one of negative height. With a detail down to 100 and markers at 120 and
    // 110, both areas end at 120.
    int16_t bottom = DetailBottom();
    for (int16_t i = 1; i <= k; ++i)
        bottom = std::max(m[3 + i], bottom);
    return bottom;
}

int16_t OutputFormMarkers::BreakHeaderTop(int16_t c) const
{
    if (c <= 1)
        return HeaderBottom();
    // The marker that ends the level before: for level 2 this is m[14], which BreakHeaderBottom
    // uses for level 1.
    return std::max(m[12 + c], HeaderBottom());
}

int16_t OutputFormMarkers::BreakHeaderBottom(int16_t c) const
{
    // Held at or below the top, so a level's header can be empty but not negative.
    return std::max(m[13 + std::clamp<int16_t>(c, 1, 10)], BreakHeaderTop(c));
}

OutputFormMarkers MarkersOf(const VPrintingFormContext& context)
{
    OutputFormMarkers markers;
    context.GetOutputMarkers(&markers.areas, markers.m);
    // A count out of range is taken as one area, which keeps the marker indexes inside the array.
    markers.areas = markers.areas >= 1 && markers.areas <= 10 ? markers.areas : int16_t(1);
    return markers;
}

void PrintFormSelection(int16_t table, bool noDialogs, bool keepSettings, bool currentOnly)
{
    RunFormPrinting(table, noDialogs, keepSettings, currentOnly, false);
}

// Draws a form once into the current port, without records, events or page breaks. Everything that
// can fail is tested before any port or context state is changed.
bool PrintFormInRect(int16_t table, int16_t formIndex, const TbRect& rect)
{
    const TableEntry* entry = table >= 1 && table <= int16_t(TableEntries().size()) ? TableEntryOf(table) : nullptr;
    Handle list = TheFormResourceServices().TableFormList ? TheFormResourceServices().TableFormList(table) : nullptr;
    if (!entry || formIndex < 1 || formIndex > FormListCount(list) || !TbPortCurrent())
        return false;
    FormRef ref;
    ref.Init(list);
    ref.SetByIndex(formIndex, FormListEntry(list, formIndex));
    VPrintingFormContext context(entry->fieldArray, true);
    if (!context.LoadForm(ref, true) || !context.CurrentPageChain())
        return false;
    // Remembered because a form may be printing at the time; it becomes the current one again at
    // the end.
    VPrintingFormContext* outer = CurrentPrintingFormContext();
    SetCurrentPrintingFormContext(&context);
    // The form's corner goes to the rectangle's; what lies outside it is cut.
    context.SetPrintOffset(rect.left, rect.top);
    TbScopedRegion before;
    TbClipGetRegion(before);
    TbScopedRegion inside;
    TbRegionSetRect(inside, rect);
    // Cut with the clip found, so that the form does not draw where the caller had already
    // excluded it.
    TbRegionIntersect(inside, before, inside);
    TbClipSetRegion(inside);
    TbLayerOption(kTbOptionObjectPrinting, true, 1);
    TbPenReset();
    for (Handle record : ChainOf(context.CurrentPageChain())) {
        if (uint16_t(formrec::Word(record, formrec::kFlagsOffset)) & formrec::kHiddenFlag)
            continue;
        const uint8_t kind = formrec::Kind(record);
        const bool drawn = kind == formrec::kKindField || kind == formrec::kKindActive || (kind >= 2 && kind <= 6) ||
                           kind == 10 || (kind >= 18 && kind <= 21);
        if (VFormObject* object = drawn ? RuntimeObjectOf(record) : nullptr)
            object->DrawWithPainter(nullptr, 1);
    }
    TbLayerOption(kTbOptionObjectPrinting, true, 0);
    TbClipSetRegion(before);
    SetCurrentPrintingFormContext(outer);
    return true;
}

// Gives the form used for labels and the height of one label. A form that does not load still
// gives true, with a height of 1.
bool OutputFormLabelBand(int16_t table, int16_t* formIndex, int16_t* detailHeight)
{
    const TableEntry* entry = TableEntryOf(table);
    FormRef ref;
    if (!entry || !OutputFormOf(table, &ref))
        return false;
    *formIndex = ref.GetIndex();
    *detailHeight = 1;
    VPrintingFormContext context(entry->fieldArray, true);
    if (context.LoadForm(ref, true)) {
        const OutputFormMarkers markers = MarkersOf(context);
        // The height of the detail between its markers, for example 40 for a detail from 30 to 70;
        // it is at least 1 in the result, so that callers can divide by it.
        int32_t height = markers.DetailBottom() - markers.DetailTop();
        // A form without a detail band is one label as a whole.
        if (height <= 0) {
            int32_t width = 0;
            context.ComputeExtent(&width, &height);
        }
        *detailHeight = int16_t(std::clamp<int32_t>(height, 1, 32767));
    }
    return true;
}

// Copies the page settings stored with the table's output form. Without any it returns false and
// leaves the caller's record as it was.
bool OutputFormPrintRecord(int16_t table, PrintRecord* out)
{
    FormRef ref;
    if (!TableEntryOf(table) || !OutputFormOf(table, &ref))
        return false;
    const uint8_t* stored = OutputFormEntry(ref);
    if (!stored || AllZero(stored + kStoredPrintRecordOffset, kPrintRecordSize))
        return false;
    std::memcpy(out->bytes, stored + kStoredPrintRecordOffset, kPrintRecordSize);
    return true;
}

const FormPrintOutcome& LastFormPrintOutcome() { return gOutcome; }

// One flag for the whole program, not one per process; the print commands use it and clear it.
bool& PrintSettingsDone()
{
    static bool done = false;
    return done;
}
std::vector<FormPrintTraceStep>& FormPrintTrace() { return gTrace; }
bool& FormPrintTracing() { return gTracing; }
FormPrintTraceHook& FormPrintHook() { return gHook; }

namespace {
// The form the commands on form objects act on: while a form prints, the printed one.
std::function<VFormContext*()> gEntryForm;
} // namespace

void InstallFormPrinting()
{
    InstallBreakCommands();
    // The service is wrapped once. A second call would store the wrapper as the earlier service,
    // which would then call itself without end.
    if (!gEntryForm) {
        gEntryForm = TheFormRuntimeServices().CurrentEntryForm;
        TheFormRuntimeServices().CurrentEntryForm = []() -> VFormContext* {
            // While a form prints, commands on form objects reach the printed form; at other times
            // the earlier service answers.
            if (VPrintingFormContext* printing = CurrentPrintingFormContext())
                return printing;
            return gEntryForm ? gEntryForm() : nullptr;
        };
    }
    RegisterCommandBody(60, PrintSelectionBody);
    RegisterCommandBody(71, PrintRecordBody);
    RegisterCommandBody(kCmdPrintLabel, PrintLabelBody);
    TheMenuBarServices().printListedSelection = PrintListedSelection;
}

void RemoveFormPrinting()
{
    if (gEntryForm) {
        // The earlier service goes back in place before the saved copy is emptied, which also lets
        // a later install wrap it again.
        TheFormRuntimeServices().CurrentEntryForm = gEntryForm;
        gEntryForm = nullptr;
    }
    RegisterCommandBody(60, nullptr);
    RegisterCommandBody(71, nullptr);
    RegisterCommandBody(kCmdPrintLabel, nullptr);
    // Taken out only if it is still this one, so a handler set by others stays.
    if (TheMenuBarServices().printListedSelection == PrintListedSelection)
        TheMenuBarServices().printListedSelection = nullptr;
    RemoveBreakCommands();
}
