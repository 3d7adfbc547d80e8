/*
 * Implements the language's printing commands: page breaks, settings, margins, print options,
 * printer choice, quick reports and print markers. InstallPrintCommands registers each body from
 * kRows under its command number, along with two plug-in services for the printer name. The bodies
 * read their parameters from the CommandCall and mostly report through the OK variable, which many
 * set to false first so that an early return means failure. They share the current print record,
 * the job state of ThePrintJob and the PrintSettingsDone flag. Option commands go through List and
 * Set, which work on the current print record.
 */
#include "data/print/PrintCommands.h"

#include "app/ProcessTable.h"
#include "data/print/BreakAccumulation.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "data/print/FormPrinting.h"
#include "data/print/PrintJobs.h"
#include "data/print/PrinterOwnership.h"
#include "data/print/PrintingFormContext.h"
#include "data/report/QRDialog.h"
#include "data/report/QRDocument.h"
#include "forms/runtime/FormProcess.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/RecordCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Print.h"
#include "toolbox/PrintOptions.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Rounds to the nearest tenth of a millimetre: 72 points give 254 and 595 points give 2099.
int32_t PointsToTenths(double points) { return int32_t(std::lround(points * 3.5277777777777777)); }
// Cuts toward zero instead of rounding: 2100 is 595.28 points and gives 595.
int32_t TenthsToPoints(int32_t tenths) { return int32_t(tenths * 0.28346456692913385); }

namespace {

constexpr int16_t kErrPrinter = 46;
constexpr int16_t kErrOutsideContext = -4;
constexpr int16_t kErrNumericExpected = 7;
constexpr int16_t kErrTextExpected = 8;
constexpr int16_t kUserCancel = -128;

// Owner 0 means that no process holds the printer. The sign is ignored here, but PrintSettingsBody
// looks at it separately.
bool OwnsPrinter() { return PrinterOwner() != 0 && std::abs(PrinterOwner()) == CurrentProcessNumber(); }

bool IsMarker(CommandCall& call, int16_t n, uint8_t code)
{
    // n counts from 1 while params counts from 0. The count and null tests must come before Param,
    // since the marker may be left out.
    return n <= call.count && call.params[n - 1] && IsOperatorOperand(call.Param(n), code);
}

// The printer's error after a page or a job ended: a cancel is no error; another
// raises 46 with its code unless an error is pending, and the job is aborted.
void ReportPrintError(bool interrupted)
{
    int16_t error = TbPrintErrorGet();
    // A cancel clears both the printer's error and the stop request, so that later printing does
    // not start out as cancelled.
    if (interrupted) {
        error = kUserCancel;
        TbPrintErrorSet(0);
        CurrentPrintProcess().stopRequest = 0;
        return;
    }
    if (error == 0)
        return;
    // An error already pending is kept, but the job is aborted in either case.
    if (!CommandErrorPending())
        RaiseLanguageError(kErrPrinter, error);
    AbortPrintJob();
}

void PageBreakBody(CommandCall& call)
{
    // Without the printer the command does nothing.
    if (!OwnsPrinter())
        return;
    const bool star = IsMarker(call, 1, kOperatorStar);
    const bool greater = IsMarker(call, 1, kOperatorGreater);
    PrintJobState& job = ThePrintJob();
    // A record the job puts in place during the call gives way to this one again.
    Handle saved = CurrentPrintRecord();
    std::vector<uint8_t> savedBytes(kPrintRecordSize, 0);
    // The bytes are copied before the job runs, because a replaced handle could no longer supply
    // them.
    CopyPrintRecordTo(saved, savedBytes.data());
    // The star cancels the job. The stop request and error are set while AbortPrintJob runs, and
    // ReportPrintError(true) then clears them. The page position is left as it was.
    if (star) {
        CurrentPrintProcess().stopRequest = 1;
        TbPrintErrorSet(128);
        AbortPrintJob();
        ReportPrintError(true);
        return;
    }
    // The current page ends in each remaining case. After that, the greater-than marker closes the
    // port and opens a new page in the same job, a form being printed simply goes on to its next
    // page, and otherwise the whole job is finished and closed.
    EndPrintJob(&job.port);
    if (greater) {
        ClosePrintPort(&job.port);
        BeginPrintJob(&job.port);
    } else if (CurrentFormPrint().printing) {
        BeginPrintJob(&job.port);
    } else {
        ClosePrintPort(&job.port);
        FinishPrinting();
        ClosePrinting();
    }
    ReportPrintError(false);
    // Compares handles, so the saved bytes go back when another record was put in place, not when
    // the same one was edited. This comes before the measuring below, which reads the current
    // record.
    if (CurrentPrintRecord() != saved)
        SetCurrentPrintRecord(savedBytes.data());
    TbRect page {};
    GetPrintablePageRect(CurrentPrintRecord(), &page);
    // The position becomes the full printable height: a page from 0 to 750 gives 750.
    job.pagePosition = int16_t(page.bottom - page.top);
}

void PrintSettingsBody(CommandCall&)
{
    SetOK(false);
    // A job held under a positive owner number is finished before the dialogs open; a negative
    // owner's job is left running.
    if (OwnsPrinter() && PrinterOwner() > 0) {
        PrintJobState& job = ThePrintJob();
        EndPrintJob(&job.port);
        ClosePrintPort(&job.port);
        FinishPrinting();
        ClosePrinting();
    }
    // ClosePrinting follows a failed open too, so each OpenPrinting here has its matching close.
    if (OpenPrinting() != 0) {
        ClosePrinting();
        return;
    }
    Handle record = CurrentPrintRecord();
    // The dialogs are given the current print record itself. Cancelling the page setup skips the
    // print job dialog and leaves OK at 0.
    const bool accepted = RunPageSetupDialog(record) && RunPrintJobDialog(record, true);
    ClosePrinting();
    if (accepted) {
        PrintSettingsDone() = true;
        SetOK(true);
    }
}

void PrintingPageBody(CommandCall& call)
{
    // The page number has a meaning just while a form prints; elsewhere the command raises an
    // error and sets no result.
    if (!CurrentFormPrint().printing) {
        ThrowCommandError(kErrOutsideContext);
        return;
    }
    SetLongResult(call, ThePrintJob().pageNumber);
}

void PrintPositionBody(CommandCall& call)
{
    if (!OwnsPrinter()) {
        SetOK(false);
        SetLongResult(call, 0);
        return;
    }
    SetOK(true);
    // A negative position is reported as 0, while OK tells a real 0 from the case without the
    // printer.
    SetLongResult(call, std::max<int32_t>(ThePrintJob().pagePosition, 0));
}

void PrintableAreaBody(CommandCall& call)
{
    TbRect page {};
    GetPrintablePageRect(CurrentPrintRecord(), &page);
    // Parameter 1 receives the width and parameter 2 the height, in points, both optional.
    if (call.count >= 1)
        SetLongOutParam(call, 1, page.right - page.left);
    if (call.count >= 2)
        SetLongOutParam(call, 2, page.bottom - page.top);
}

void SetMarginsBody(CommandCall& call)
{
    SetOK(false);
    int32_t values[4] = { -1, -1, -1, -1 }; // left, top, right, bottom
    for (int16_t n = 1; n <= 4; ++n)
        values[n - 1] = GetLongParam(call, n);
    if (CommandErrorPending())
        return;
    // The four values are checked before one is applied, so a single value below -1 or above 32767
    // leaves the margins as they were.
    for (int32_t v : values)
        if (v < -1 || v > 32767)
            return;
    // The command's order is left, top, right, bottom, while SetPrintMargins takes top, left,
    // bottom, right, hence the crossed indexes.
    SetPrintMargins(int16_t(values[1]), int16_t(values[0]), int16_t(values[3]), int16_t(values[2]));
    SetOK(true);
}

void GetMarginsBody(CommandCall& call)
{
    const uint8_t* r = CurrentPrintRecord() ? reinterpret_cast<const uint8_t*>(*CurrentPrintRecord()) : nullptr;
    // Without a print record the parameters stay untouched.
    if (!r)
        return;
    const TbRect page = PrintRecordGetRect(r, kPrintPageRect);
    const TbRect paper = PrintRecordGetRect(r, kPrintPaperRect);
    // Margins are the distances from the paper's edge to the page's edge. With paper from -18 to
    // 594 and page from 0 to 576, left and right are both 18.
    const int32_t values[4] = { page.left - paper.left, page.top - paper.top, paper.right - page.right,
        paper.bottom - page.bottom };
    for (int16_t n = 1; n <= std::min<int16_t>(call.count, 4); ++n)
        SetLongOutParam(call, n, values[n - 1]);
}

// --- Print options ------------------------------------------------------------------------------

std::string NativeText(ConstStringPtr s)
{
    // Takes the length from the Pascal length byte, then converts the copy in place, so the
    // caller's string is not changed.
    std::string out(reinterpret_cast<const char*>(s + 1), s[0]);
    if (!out.empty())
        TbTextToNative(out.data(), int32_t(out.size()));
    return out;
}

void ProgramText(const std::string& native, StringPtr out)
{
    // Cut to 255 bytes, the most that a Pascal length byte can express, before the conversion in
    // place.
    out[0] = uint8_t(std::min<size_t>(native.size(), 255));
    std::memcpy(out + 1, native.data(), out[0]);
    if (out[0])
        TbTextFromNative(out + 1, out[0]);
}

// The text of option 12, kept by the program (not the printer's).
std::string& OptionTwelveText()
{
    // One text for the whole program, created on first use and empty until option 12 is set. It
    // holds the bytes as the command passed them, so neither setting nor getting converts them.
    static std::string text;
    return text;
}

std::string EntryName(const TbPrintOptionList& list, int32_t i)
{
    const char* e = reinterpret_cast<const char*>(list.Entry(i));
    // A name may fill its entry without a closing zero, so the search for the end stops at
    // entrySize.
    return std::string(e, strnlen(e, size_t(list.entrySize)));
}

int32_t EntryWord(const TbPrintOptionList& list, int32_t i)
{
    uint16_t v = 0;
    // Copied byte by byte because an entry need not be aligned; the value is unsigned, from 0 to
    // 65535.
    std::memcpy(&v, list.Entry(i), 2);
    return v;
}

int32_t EntryLong(const TbPrintOptionList& list, int32_t i, int32_t which)
{
    int32_t v = 0;
    // which picks the long within an entry. In the size list, 0 is the height and 1 the width.
    std::memcpy(&v, list.Entry(i) + 4 * which, 4);
    return v;
}

bool List(int32_t option, TbPrintOptionList* list)
{
    return TbPrintOptionGetList(CurrentPrintRecord(), option, list);
}

bool Set(int32_t option, int32_t first, int32_t second = 0, const std::string& text = {})
{
    TbPrintOptionValue v;
    v.first = first;
    v.second = second;
    v.text = text;
    return TbPrintOptionSet(CurrentPrintRecord(), option, v);
}

bool IsTextParam(CommandCall& call, int16_t n)
{
    const uint8_t t = call.Param(n).type;
    return t == kLvText || t == kLvAlpha || t == kLvFixedString;
}

// Sets the paper from its name. Lists 1 and -3 run in parallel, so the name's index also finds the
// size, which is then matched to an id in list -2. An unknown name, or one without a size, answers
// false and sets nothing.
bool SetPaperByName(ConstStringPtr name)
{
    TbPrintOptionList names, sizes, ids;
    if (!List(1, &names) || !List(-3, &sizes))
        return false;
    const std::string wanted = NativeText(name);
    int32_t index = -1;
    for (int32_t i = 0; i < names.count && index < 0; ++i)
        if (EntryName(names, i) == wanted)
            index = i;
    if (index < 0 || index >= sizes.count)
        return false;
    const int32_t height = EntryLong(sizes, index, 0), width = EntryLong(sizes, index, 1);
    int32_t found = -1;
    // Finds the first paper whose sides are both within one tenth of the named one. 2101 by 2970
    // matches 2100 by 2970, so an earlier entry of nearly the same size may supply the id. The
    // named entry itself matches, so the search succeeds at the latest there.
    for (int32_t i = 0; i < sizes.count && found < 0; ++i)
        if (std::abs(EntryLong(sizes, i, 1) - width) < 2 && std::abs(EntryLong(sizes, i, 0) - height) < 2)
            found = i;
    // With an id of 1 or more, the id goes in first and second stays 0. Otherwise width and height
    // are stored, and GetPrintOptionBody tells the two forms apart by a second value other than 0.
    if (found >= 0 && List(-2, &ids) && found < ids.count && EntryWord(ids, found) >= 1)
        return Set(1, EntryWord(ids, found), 0);
    return Set(1, width, height);
}

void SetPrintOptionBody(CommandCall& call)
{
    SetOK(false);
    const int32_t option = GetLongParam(call, 1);
    if (CommandErrorPending() || call.count < 2)
        return;
    bool ok = false;
    switch (option) {
    case 1:
        // Two numbers are a width and height in points; with fewer parameters, or a text in the
        // second, it is read as a paper name.
        if (call.count >= 3 && !IsTextParam(call, 2)) {
            const double w = GetRealParam(call, 2), h = GetRealParam(call, 3);
            ok = !CommandErrorPending() && Set(1, PointsToTenths(w), PointsToTenths(h));
        } else {
            Str255 name = {};
            GetStringParam(call, 2, name);
            ok = !CommandErrorPending() && SetPaperByName(name);
        }
        break;
    case 5: {
        TbPrintOptionList ids;
        if (!List(-6, &ids))
            break;
        int32_t index = -1;
        if (IsTextParam(call, 2)) {
            Str255 name = {};
            GetStringParam(call, 2, name);
            TbPrintOptionList names;
            if (List(5, &names))
                for (int32_t i = 0; i < names.count && index < 0; ++i)
                    if (EntryName(names, i) == NativeText(name))
                        index = i;
        } else {
            // The program counts sources from 1, so 1 means index 0, and 0 becomes -1 and is
            // refused below like an unknown name.
            index = GetLongParam(call, 2) - 1;
        }
        ok = index >= 0 && index < ids.count && Set(5, EntryWord(ids, index));
        break;
    }
    case 2: case 3: case 4: case 6: case 7: case 8:
        ok = Set(option, GetLongParam(call, 2));
        break;
    case 9: {
        const int32_t n = GetLongParam(call, 2);
        Str255 text = {};
        if (call.count >= 3)
            GetStringParam(call, 3, text);
        // Any first value but 1 or 2 is refused. The text is optional and stays empty when left
        // out.
        ok = (n == 1 || n == 2) && Set(9, n, 0, NativeText(text));
        break;
    }
    case 11: {
        const int32_t second = GetLongParam(call, 2);
        int32_t value = 0;
        if (second == 0) {
            value = 1;
        } else if (call.count >= 3) {
            const int32_t third = GetLongParam(call, 3);
            // A second parameter of 0 stores 1. Otherwise the third decides: 0 stores 2, 1 stores
            // 3, and another value or a missing third is refused. So 5 and 1 store the pair 3 and
            // 5.
            value = third == 0 ? 2 : third == 1 ? 3 : 0;
        }
        ok = value != 0 && Set(11, value, second);
        break;
    }
    case 12: {
        Str255 text = {};
        GetStringParam(call, 2, text);
        OptionTwelveText().assign(reinterpret_cast<const char*>(text + 1), text[0]);
        ok = true;
        break;
    }
    default:
        break;
    }
    // OK is still 0 from the start, so a parameter error needs no further step.
    if (CommandErrorPending())
        return;
    // A successful change counts as settings made, as if the dialogs had been accepted.
    if (ok)
        PrintSettingsDone() = true;
    SetOK(ok);
}

bool NumericKind(uint8_t k)
{
    // An undefined variable passes both this test and TextKind, so a program may hand over a
    // variable that has no type yet.
    return k == kLvReal || k == kLvInteger || k == kLvLong || k == kLvLong8 || k == 27 || k == 28 || k == kLvUndefined;
}
bool TextKind(uint8_t k) { return k == kLvAlpha || k == kLvText || k == kLvFixedString || k == kLvUndefined; }

// Raises the fitting type error itself, so callers just return on false. They call it before
// asking the printer, so a wrong variable stops the command before a value is stored.
bool CheckKind(CommandCall& call, int16_t n, bool text)
{
    const uint8_t k = GetOutParamKind(call, n);
    if (text ? TextKind(k) : NumericKind(k))
        return true;
    ThrowCommandError(text ? kErrTextExpected : kErrNumericExpected);
    return false;
}

void StoreNumber(CommandCall& call, int16_t n, int32_t v)
{
    // A real variable keeps its type; other kinds receive a long.
    if (GetOutParamKind(call, n) == kLvReal)
        SetRealOutParam(call, n, v);
    else
        SetLongOutParam(call, n, v);
}

void StoreText(CommandCall& call, int16_t n, const std::string& native)
{
    Str255 s = {};
    ProgramText(native, s);
    SetStringOutParam(call, n, s);
}

void GetPrintOptionBody(CommandCall& call)
{
    SetOK(false);
    const int32_t option = GetLongParam(call, 1);
    if (CommandErrorPending() || call.count < 2)
        return;
    TbPrintOptionValue v;
    switch (option) {
    case 1: {
        // Two parameters ask for the paper's name, three or more for its width and height, and the
        // receiving variables are checked to match.
        const bool byName = call.count == 2;
        if (!CheckKind(call, 2, byName) || (!byName && !CheckKind(call, 3, false)))
            return;
        if (!TbPrintOptionGet(CurrentPrintRecord(), 1, &v))
            return;
        TbPrintOptionList ids, sizes, names;
        int32_t index = -1;
        // A second value other than 0 means the record holds width and height, and the paper is
        // looked for by exact size. Otherwise first is an id, looked for in list -2.
        if (v.second != 0 && List(-3, &sizes)) {
            for (int32_t i = 0; i < sizes.count && index < 0; ++i)
                if (EntryLong(sizes, i, 0) == v.second && EntryLong(sizes, i, 1) == v.first)
                    index = i;
        } else if (List(-2, &ids)) {
            for (int32_t i = 0; i < ids.count && index < 0; ++i)
                if (EntryWord(ids, i) == v.first)
                    index = i;
        }
        if (byName) {
            // A paper that is in no list has no name, so OK stays 0.
            if (index < 0 || !List(1, &names) || index >= names.count)
                return;
            StoreText(call, 2, EntryName(names, index));
        } else {
            int32_t width = v.first, height = v.second;
            // The listed size is preferred over the stored pair. A paper of 2100 by 2970 tenths is
            // returned as 595 by 841 points.
            if (index >= 0 && List(-3, &sizes) && index < sizes.count) {
                height = EntryLong(sizes, index, 0);
                width = EntryLong(sizes, index, 1);
            }
            StoreNumber(call, 2, TenthsToPoints(width));
            StoreNumber(call, 3, TenthsToPoints(height));
        }
        SetOK(true);
        return;
    }
    case 5: {
        if (!CheckKind(call, 2, false) || !TbPrintOptionGet(CurrentPrintRecord(), 5, &v))
            return;
        TbPrintOptionList ids;
        if (!List(-6, &ids))
            return;
        auto find = [&ids](int32_t id) {
            for (int32_t i = 0; i < ids.count; ++i)
                if (EntryWord(ids, i) == id)
                    return i;
            return int32_t(-1);
        };
        int32_t index = find(v.first);
        // A source that is no longer listed is reported as the form source's place; when that is
        // missing too, OK stays 0.
        if (index < 0)
            index = find(kTbPrintFormSource);
        if (index < 0)
            return;
        // Counted from 1, so the number can be passed back to SetPrintOptionBody, which subtracts
        // 1 again.
        StoreNumber(call, 2, index + 1);
        SetOK(true);
        return;
    }
    case 2: case 3: case 4: case 6: case 7: case 8:
        if (!CheckKind(call, 2, false) || !TbPrintOptionGet(CurrentPrintRecord(), option, &v))
            return;
        StoreNumber(call, 2, v.first);
        SetOK(true);
        return;
    case 9:
        if (!CheckKind(call, 2, false) || (call.count >= 3 && !CheckKind(call, 3, true)))
            return;
        if (!TbPrintOptionGet(CurrentPrintRecord(), 9, &v))
            return;
        StoreNumber(call, 2, v.first);
        if (call.count >= 3)
            StoreText(call, 3, v.text);
        SetOK(true);
        return;
    case 11:
        // More than three parameters are refused with OK at 0; the third is checked and filled
        // just when it is present.
        if (call.count > 3 || !CheckKind(call, 2, false) || (call.count == 3 && !CheckKind(call, 3, false)))
            return;
        if (!TbPrintOptionGet(CurrentPrintRecord(), 11, &v))
            return;
        StoreNumber(call, 2, v.first);
        if (call.count == 3)
            StoreNumber(call, 3, v.second);
        SetOK(true);
        return;
    case 12: {
        if (!CheckKind(call, 2, true))
            return;
        Str255 s = {};
        // Returned without conversion, since OptionTwelveText holds the program's own bytes.
        s[0] = uint8_t(std::min<size_t>(OptionTwelveText().size(), 255));
        std::memcpy(s + 1, OptionTwelveText().data(), s[0]);
        SetStringOutParam(call, 2, s);
        SetOK(true);
        return;
    }
    default:
        return;
    }
}

// The variable's array with the values appended after its elements (a new array of
// the kind when it holds another kind).
bool AppendNumbers(CommandCall& call, int16_t n, const std::vector<int32_t>& values)
{
    const CommandOperand& op = call.Param(n);
    if (!IsVariableOperand(op)) {
        ThrowCommandError(kErrNotAVariable);
        return false;
    }
    const VariableRef& ref = OperandVariable(op);
    std::vector<LanguageValueRecord> kept;
    LanguageValueRecord current = MakeUndefined();
    uint8_t element = kLvLong;
    // Long, real and integer arrays keep their elements and type; a variable of another kind, or
    // none, starts as an empty long array.
    if (GetVariable(ref.scope, ref.name, current, ref.callFrame) &&
        (current.type == kLvLongArray || current.type == kLvRealArray || current.type == kLvIntegerArray)) {
        element = current.type == kLvRealArray ? kLvReal : current.type == kLvIntegerArray ? kLvInteger : kLvLong;
        for (int32_t i = 1; i <= current.ArrayCount(); ++i) {
            LanguageValueRecord e = MakeUndefined();
            GetArrayElement(current, i, -1, false, e);
            kept.push_back(e);
        }
    }
    ClearValue(current);
    LanguageValueRecord array = MakeUndefined();
    // The new array is built apart from the variable. Longs 7 and 8 with the values 595 and 612
    // make four elements, the old ones first.
    bool ok = DeclareArray(array, element, int32_t(kept.size() + values.size()), true, 0, false);
    int32_t i = 1;
    for (LanguageValueRecord& e : kept) {
        // ok is tested first, so after a failure no more elements are stored, while the loop still
        // runs on to clear each kept value.
        ok = ok && SetArrayElementAt(array, i++, -1, e);
        ClearValue(e);
    }
    for (int32_t v : values) {
        LanguageValueRecord e = element == kLvReal ? MakeReal(v) : element == kLvInteger ? MakeInteger(int16_t(v)) : MakeLong(v);
        ok = ok && SetArrayElementAt(array, i++, -1, e);
    }
    // The variable changes once the array is complete. After a failure the new array is cleared
    // and the variable keeps its old contents.
    if (ok)
        SetVariableFromOperand(op, array);
    else
        ClearValue(array);
    return ok && !CommandErrorPending();
}

bool AppendNames(CommandCall& call, int16_t n, const TbPrintOptionList& list)
{
    // A negative size means there is no text array yet, so one of size 0 is made; an existing
    // array keeps its elements and the names go after them.
    if (GetTextArrayParamSize(call, n) < 0)
        ResizeTextArrayParam(call, n, 0);
    if (CommandErrorPending())
        return false;
    for (int32_t i = 0; i < list.count; ++i) {
        Str255 s = {};
        ProgramText(EntryName(list, i), s);
        // This call names no parameter, so keep the order of size check, appends and
        // StoreArrayParam, which writes the result back.
        AppendTextArrayElement(s);
    }
    StoreArrayParam(call, n);
    return !CommandErrorPending();
}

void OptionValuesBody(CommandCall& call)
{
    SetOK(false);
    const int32_t option = GetLongParam(call, 1);
    if (CommandErrorPending() || call.count < 2 || (option != 1 && option != 5))
        return;
    TbPrintOptionList names;
    if (!List(option, &names) || !AppendNames(call, 2, names))
        return;
    SetOK(true);
    if (option == 1) {
        TbPrintOptionList sizes;
        if (call.count >= 3 && List(-3, &sizes)) {
            std::vector<int32_t> widths, heights;
            for (int32_t i = 0; i < sizes.count; ++i) {
                // An entry holds the height before the width, but the command returns widths in
                // parameter 3 and heights in parameter 4.
                heights.push_back(TenthsToPoints(EntryLong(sizes, i, 0)));
                widths.push_back(TenthsToPoints(EntryLong(sizes, i, 1)));
            }
            AppendNumbers(call, 3, widths);
            if (call.count >= 4)
                AppendNumbers(call, 4, heights);
        }
    } else if (call.count >= 3) {
        TbPrintOptionList ids;
        if (List(-6, &ids)) {
            std::vector<int32_t> values;
            // The raw ids are returned in list order, so each stands at the same place as its name
            // in parameter 2, provided that array began empty.
            for (int32_t i = 0; i < ids.count; ++i)
                values.push_back(EntryWord(ids, i));
            AppendNumbers(call, 3, values);
        }
    }
}

void SetCurrentPrinterBody(CommandCall& call)
{
    SetOK(false);
    Str255 name = {};
    GetStringParam(call, 1, name);
    if (CommandErrorPending())
        return;
    // Option 100 carries the printer's name as text, and its two numbers stay 0.
    const bool ok = Set(100, 0, 0, NativeText(name));
    if (ok)
        PrintSettingsDone() = true;
    SetOK(ok);
}

void GetCurrentPrinterBody(CommandCall& call)
{
    SetOK(false);
    TbPrintOptionValue v;
    // Stays empty when the printer cannot be read, so the command returns an empty text with OK at
    // 0.
    Str255 s = {};
    if (TbPrintOptionGet(CurrentPrintRecord(), 100, &v)) {
        ProgramText(v.text, s);
        SetOK(true);
    }
    SetStringResult(call, s);
}

void ServeGetPrinterOption(PluginParamBlock& block)
{
    TbPrintOptionValue v;
    Str255 s = {};
    if (TbPrintOptionGet(CurrentPrintRecord(), 100, &v))
        ProgramText(v.text, s);
    // The last argument is the room between the text's length byte and the next field of the
    // block, so a long name cannot run into kPbHandle.
    block.SetPString(kPbText, s, kPbHandle - kPbText - 1);
}

void ServeSetPrinterOption(PluginParamBlock& block)
{
    Str255 name = {};
    name[0] = std::min<uint8_t>(block.GetByte(kPbText), 255);
    // The block's text starts with its length byte, so the characters are copied from one byte
    // further on.
    std::memcpy(name + 1, block.bytes + kPbText + 1, name[0]);
    if (!Set(100, 0, 0, NativeText(name))) {
        block.SetInt16(kPbError, kApiErrNotServed);
        return;
    }
    PrintSettingsDone() = true;
}

void PrintersListBody(CommandCall& call)
{
    SetOK(true);
    for (int16_t n = 1; n <= std::min<int16_t>(call.count, 3); ++n) {
        TbPrintOptionList list;
        // Parameters 1 to 3 take lists 100 to 102. A list that fails sets OK to 0 but the later
        // ones are still filled; a pending error ends the command.
        if (!List(99 + n, &list) || !AppendNames(call, n, list))
            SetOK(false);
        if (CommandErrorPending())
            return;
    }
}

// --- Quick Report ------------------------------------------------------------------------------

constexpr int16_t kErrSelectionNotEmpty = 51;

void QuickReportCheckBody(CommandCall& call)
{
    int16_t table = 0;
    // An operand without a table, like a missing one, leaves 0 and so falls back to the default
    // table.
    if (call.count >= 1 && call.params[0] && IsFieldOperand(call.Param(1)))
        table = OperandTable(call.Param(1));
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    const TableSelection* selection = table > 0 ? SelectionOf(table) : nullptr;
    // Raises error 51 when the table's selection holds a record; an empty or missing selection
    // passes silently.
    if (selection && selection->count > 0)
        ThrowCommandError(kErrSelectionNotEmpty);
}

// 197: a stored report run on the table, or the editor on it. The document's own
// table gives way to the command's.
struct QuietReportOwner : CQR_DocumentOwner {
    // The notices do nothing because a report run straight from the command has no editor to keep
    // up to date.
    void DocumentChanged(CQR_Document&) override {}
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
};

void QuickReportBody(CommandCall& call)
{
    const bool tableGiven = call.count >= 1 && call.params[0] && IsFieldOperand(call.Param(1));
    int16_t table = tableGiven ? OperandTable(call.Param(1)) : int16_t(0);
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    // Checked before OK is changed and before a document is built, since the default table may be
    // missing too.
    if (table < 1 || table > int16_t(TableEntries().size())) {
        ThrowCommandError(kErrNoTable);
        return;
    }
    // The name and the options after it move up one place when the table is left out.
    const int16_t nameAt = tableGiven ? 2 : 1;
    const bool star = call.count >= nameAt && call.params[nameAt - 1] &&
                      IsOperatorOperand(call.Param(nameAt), kOperatorStar);
    std::string name;
    if (!star && call.count >= nameAt && call.params[nameAt - 1]) {
        name = GetTextParamBytes(call, nameAt);
        if (CommandErrorPending())
            return;
    }
    SetOK(false);
    if (!star) {
        // An empty name asks for the document; a cancel leaves OK at 0.
        QuietReportOwner owner;
        // Declared after the owner it points to, so it is destroyed first.
        CQR_Document document(&owner, table);
        const int32_t opened = document.Open(name);
        if (opened == 0) {
            document.SetTable(table);
            document.Run();
            return;
        }
        // Reached when the document did not open. With an empty name the command ends; a given
        // name that fails goes on to the editor, as the star does.
        if (name.empty())
            return;
    }
    // The editor's four options, each on unless a boolean says otherwise.
    uint8_t options[4] = { 1, 1, 1, 1 };
    for (int16_t k = 0; k < 4; ++k) {
        // With a table given the options are parameters 3 to 6, without one 2 to 5. An omitted one
        // keeps its 1.
        const int16_t n = int16_t(nameAt + 1 + k);
        if (n <= call.count && call.params[n - 1])
            options[k] = GetBooleanParam(call, n) ? 1 : 0;
    }
    if (CommandErrorPending())
        return;
    uint8_t accepted = 0;
    RunQuickReportDialog(table, false, &accepted, options[0], options[1], options[2], options[3]);
    SetOK(accepted != 0);
}

// --- Print markers ------------------------------------------------------------------------------

constexpr int16_t kErrNotPrintingEvent = 71;
// The lowest position for the last marker, which has no other marker below it to stop at.
constexpr int16_t kLastMarkerLimit = 32000;

// The printing context while one of its printing events runs (header, break, footer,
// detail); otherwise error 71, with the form's name when a form prints, and OK 0.
VPrintingFormContext* MarkerContext()
{
    VPrintingFormContext* context = CurrentPrintingFormContext();
    const int16_t event = CurrentFormProcess().currentEvent;
    if (context && (event == 5 || event == 6 || event == 7 || event == 23))
        return context;
    ConstStringPtr name = context ? context->FormName() : nullptr;
    if (name && name[0])
        ThrowCommandErrorWithText(kErrNotPrintingEvent, std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    else
        ThrowCommandError(kErrNotPrintingEvent);
    SetOK(false);
    return nullptr;
}

void GetPrintMarkerBody(CommandCall& call)
{
    VPrintingFormContext* context = MarkerContext();
    const int16_t slot = context ? context->MarkerSlot(GetLongParam(call, 1)) : int16_t(-1);
    // Without a context MarkerContext has already raised the error and set OK to 0. An unknown
    // marker number is no error: it gives OK 0 and the result -1.
    if (context)
        SetOK(slot >= 0);
    const int16_t position = slot >= 0 ? context->MarkerPosition(slot) : int16_t(-1);
    SetLongResult(call, position < 0 ? -1 : position);
}

void SetPrintMarkerBody(CommandCall& call)
{
    VPrintingFormContext* context = MarkerContext();
    if (!context)
        return;
    const int16_t slot = context->MarkerSlot(GetLongParam(call, 1));
    const int32_t wanted = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    if (slot < 0) {
        SetOK(false);
        return;
    }
    const std::vector<int16_t> order = context->MarkerOrder();
    // Finds the marker's place in the order, because its neighbours there, and not the slot
    // numbers beside it, limit its movement.
    const size_t at = size_t(std::find(order.begin(), order.end(), slot) - order.begin());
    const int32_t above = at > 0 ? context->MarkerPosition(order[at - 1]) : 0;
    // A marker cannot rise above the one before it, and the first cannot rise above 0.
    const int32_t position = std::max(wanted, above);
    if (call.count < 3) {
        const int32_t below = at + 1 < order.size() ? context->MarkerPosition(order[at + 1]) : kLastMarkerLimit;
        // Two parameters move this marker alone, between its neighbours. With neighbours at 100
        // and 300, a wanted 350 becomes 300 and a wanted 50 becomes 100.
        context->SetMarkerPosition(slot, int16_t(std::clamp<int32_t>(std::min(position, below), -32768, 32767)));
    } else {
        // Read before the loop, which moves this marker too. With a third parameter present, the
        // later markers move by the same distance: from 200 to 250 also takes a marker at 300 to
        // 350, so no limit from below is needed.
        const int16_t old = context->MarkerPosition(slot);
        const int32_t distance = position - old;
        for (size_t i = at; i < order.size(); ++i)
            context->SetMarkerPosition(
                order[i], int16_t(std::clamp<int32_t>(context->MarkerPosition(order[i]) + distance, -32768, 32767)));
        context->ShiftFormObjects(old, int16_t(std::clamp<int32_t>(distance, -32768, 32767)), true);
    }
    SetOK(true);
}

// Pairs a command number with its body.
struct Row {
    int16_t number;
    CommandBody body;
};
// Read by both InstallPrintCommands and RemovePrintCommands, so a command added here is registered
// and removed without further changes.
const Row kRows[] = {
    { kCmdPageBreak, PageBreakBody },
    { kCmdPrintSettings, PrintSettingsBody },
    { kCmdPrintingPage, PrintingPageBody },
    { kCmdPrintPosition, PrintPositionBody },
    { kCmdGetPrintableArea, PrintableAreaBody },
    { kCmdSetPrintMargins, SetMarginsBody },
    { kCmdGetPrintMargins, GetMarginsBody },
    { kCmdSetPrintOption, SetPrintOptionBody },
    { kCmdGetPrintOption, GetPrintOptionBody },
    { kCmdPrintOptionValues, OptionValuesBody },
    { kCmdSetCurrentPrinter, SetCurrentPrinterBody },
    { kCmdGetCurrentPrinter, GetCurrentPrinterBody },
    { kCmdPrintersList, PrintersListBody },
    { kCmdQuickReportCheck, QuickReportCheckBody },
    { kCmdQuickReport, QuickReportBody },
    { kCmdGetPrintMarker, GetPrintMarkerBody },
    { kCmdSetPrintMarker, SetPrintMarkerBody },
};

} // namespace

void InstallPrintCommands()
{
    for (const Row& row : kRows)
        RegisterCommandBody(row.number, row.body);
    RegisterApiService(kApiGetPrinterOption, ServeGetPrinterOption);
    RegisterApiService(kApiSetPrinterOption, ServeSetPrinterOption);
}

void RemovePrintCommands()
{
    for (const Row& row : kRows)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
    RegisterApiService(kApiGetPrinterOption, nullptr);
    RegisterApiService(kApiSetPrinterOption, nullptr);
}
