// Running the methods of one form event in an entry context, in their fixed order,
// then the after-work and the dialog's callback.
#include "forms/entry/saisierec.h"

#include "forms/entry/DialogContext.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/EventEnabling.h"
#include "forms/entry/DialogLists.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/MethodRuns.h"
#include "forms/runtime/VFormObject.h"
#include "forms/services/EntryServices.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "engine/records/EngineProcess.h"
#include "language/code/CodeDescriptors.h"
#include "language/code/FieldReferences.h"
#include "support/resources/FormResources.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The port on the context's window with the clip opened to the whole plane; the
// port's drawing state (its font among it) and the clip come back at the end.
class MethodPortScope {
public:
    explicit MethodPortScope(TbWindow* window)
    {
        // Without a window nothing is changed, and the empty `port_` tells the destructor that
        // there is no clip to put back.
        if (!window)
            return;
        port_ = std::make_unique<PortSetter>(&window->port);
        TbClipGetRegion(savedClip_);
        TbClipSetRect(TbRect { -32768, -32768, 32767, 32767 });
    }
    ~MethodPortScope()
    {
        // The clip is restored in the destructor's body, before the members are destroyed, so the
        // window's port is still the one set when its clip comes back. Letting `port_` go first
        // would put the clip into another port.
        if (port_)
            TbClipSetRegion(savedClip_);
    }
    MethodPortScope(const MethodPortScope&) = delete;
    MethodPortScope& operator=(const MethodPortScope&) = delete;

private:
    std::unique_ptr<PortSetter> port_;
    TbScopedRegion savedClip_;
};

bool EnabledFor(Handle record, int32_t code, uint8_t* out)
{
    *out = uint8_t(code);
    // A code outside one byte is refused, because the event sets are asked with a byte. `out`
    // holds the cut value even then: 300 gives 44, so callers must go by the answer before they
    // use the code.
    if (code < 0 || code > 255)
        return false;
    return IsEventEnabled(record, uint8_t(code), out);
}

void RunProjectMethod(saisierec& context, int16_t number, uint8_t code)
{
    MethodCode method;
    method.lines = LoadComponentResource(number, &method.count, nullptr);
    if (!method.lines)
        return;
    EntryProcessGlobals& process = CurrentEntryProcess();
    // The result of an enclosing method run is set aside and zeroed, so this method starts from 0
    // and its own result does not leak into the run that called it.
    const int32_t savedResult = process.methodResult;
    process.methodResult = 0;
    // The run's one frame is the descriptor's, pushed by RunFormCode.
    RunFormCode(method, context.TableNumber(), number, code, new AProcDesc(number, true), false, nullptr);
    CurrentEntryProcess().methodResult = savedResult;
    DisposeMethodCode(&method);
}

bool NestedEntryInProgress(const saisierec& context)
{
    return context.nestedListEntry_ != 0 || context.nestedWithoutList_ != 0;
}

int16_t WindowStackCount()
{
    return int16_t(ProcessWindowStack(CurrentProcessNumber()).size());
}

} // namespace

// Runs in turn the project method, the object's method, the enclosing form's table and form
// methods, then this form's table method, its subforms on an outside call, and its form method.
// The answer comes from the object's method alone and stays 0 when that does not run. Events can
// nest: `eventDepth_` counts the levels, and the cleanup of printer and windows waits for the
// outermost one.
int32_t saisierec::ExecuteEvent(int32_t code, int16_t projectMethod, VFormObject* object, VFormContext* enclosing,
                                bool afterWork)
{
    int32_t result = 0;
    uint8_t formCode = 0, enclosingCode = 0, objectCode = 0;
    // The three tests are made before any method runs, so a method that changes which events are
    // enabled does not alter who gets this one. Each test yields its own code, since a form or an
    // object may see the event under another code than `code`.
    const bool formEnabled = EnabledFor(Form(), code, &formCode);
    const bool enclosingEnabled = enclosing && EnabledFor(enclosing->Form(), code, &enclosingCode);
    bool objectEnabled = false;
    if (object && code >= 0 && code < 256)
        objectEnabled = object->IsEventEnabled(int16_t(code), &objectCode);

    if (formEnabled || enclosingEnabled || objectEnabled || projectMethod != 0) {
        MethodPortScope port(EntryWindow());
        EntryProcessGlobals& process = CurrentEntryProcess();
        // These fields carry what the methods of this event decide, so leftovers of an earlier
        // event are cleared before the first method runs.
        process.lastEvent = 0;
        refusal_ = 0;
        designatedTable_ = 0;
        designatedField_ = 0;
        if (afterWork)
            objectAtEvent_ = CurrentEntryObject();
        ++eventDepth_;

        if (projectMethod != 0)
            RunProjectMethod(*this, projectMethod, uint8_t(code));
        if (objectEnabled)
            object->RunMethod(int16_t(code), &result);
        if (enclosingEnabled) {
            // Table methods are skipped while this context is in list mode. The test is on this
            // context even for the enclosing form.
            if (!ListMode())
                enclosing->RunTableMethod(enclosingCode, -1, 0);
            enclosing->RunFormMethod(enclosingCode, -1, 0);
        }
        if (formEnabled) {
            if (!ListMode())
                RunTableMethod(formCode, -1, 0);
            if (formCode == kFormEventOutsideCall) {
                for (VFormObject* o : Objects()) {
                    // An outside call is passed on to the subforms on the current page, and they
                    // get it before this form's own method does.
                    if (!o || o->Kind() != formrec::kKindSubform || !o->IsOnCurrentPage())
                        continue;
                    if (VFormContext* subform = TheEntryHandlers().SubformContextOf(o))
                        subform->RunFormMethod(kFormEventOutsideCall, -1, 0);
                }
            }
            RunFormMethod(formCode, -1, 0);
        }

        // A `lastEvent` of -1000 is turned into 0 here, so code that reads it after the methods
        // does not meet that value.
        if (CurrentEntryProcess().lastEvent == -1000)
            CurrentEntryProcess().lastEvent = 0;
        EntryServices& services = TheEntryServices();
        services.FlushLanguageWork();
        // This is read before the depth goes down. Events raised by the cleanup below therefore
        // still count as nested and do not start the same cleanup again.
        const bool outermost = eventDepth_ == 1;
        if (outermost) {
            if (!ownsPrinter_)
                services.ReleasePrinterIfOwner();
            // With `windowLevel_` 2 and four windows on the process's stack, the service is called
            // with 3. A stack no higher than the level is left alone.
            if (WindowStackCount() > windowLevel_)
                services.CloseWindowsDownTo(int16_t(windowLevel_ + 1));
        }
        --eventDepth_;
        if (afterWork) {
            // A suspended context finishes its postponed work here at any depth. Otherwise the
            // update waits for the outermost event with no nested entry open. The display is
            // refreshed in each of these cases.
            if (suspended_) {
                FinishNestedAfterWork();
            } else if (outermost && !NestedEntryInProgress(*this)) {
                RefreshMenuBarAndArea();
                UpdateAfterEvent(false);
            }
            TheEntryHandlers().RefreshDisplay(*this);
        }
    }

    // The dialog part runs whether methods ran or not.
    EntryProcessGlobals& process = CurrentEntryProcess();
    // The pending action is taken and cleared even when there is no dialog, so it serves one event
    // and cannot reach a later one.
    const int32_t action = process.pendingActionCode;
    process.pendingActionCode = 0;
    if (dialog_) {
        uint8_t savedName[32];
        // The name is saved because the callback is to see the name of the event's object, while
        // most codes must leave the earlier name in place afterwards.
        std::memcpy(savedName, currentObjectName_, 32);
        bool isControl = false;
        bool listChoice = false;
        if (object && object->Kind() == formrec::kKindActive) {
            formrec::Name(object->Record(), formrec::kNameOffset, currentObjectName_);
            // An active object counts as a control when its subtype is not 0 or when it is an
            // action object.
            isControl = formrec::Byte(object->Record(), formrec::kActiveSubtypeOffset) != 0 || object->IsActionObject();
        } else if (object && object->Kind() == formrec::kKindListBox
                   && static_cast<DialogRecord*>(dialog_)->listsEndLoop) {
            DialogRecord& record = *static_cast<DialogRecord*>(dialog_);
            auto* grid = dynamic_cast<VFormGrid*>(object);
            const std::string column = grid && code != 31 ? DialogListColumnName(object, grid->EventColumn()) : std::string();
            // A list box passes for a choice on codes 13 and 31. Code 4 needs more: the column
            // must have a name and be listed in `clickColumns`. For code 31 `column` stays empty,
            // as the column is not looked up.
            if (code == 13 || code == 31 || (code == 4 && !column.empty() && record.clickColumns.count(column))) {
                formrec::Name(object->Record(), formrec::kNameOffset, currentObjectName_);
                listChoice = true;
                // The choice a click made follows the click: the click's column stays.
                if (code != 31) {
                    record.clickedColumn = column;
                    record.doubleClicked = code == 13;
                }
            }
        }
        dialogAction_ = action;
        if (dialogCallback_ && callbackRecord_)
            callbackRecord_->actionCode = action;
        if (dialogCallback_) {
            MethodPortScope port(EntryWindow());
            ++eventDepth_;
            EntryCallbackRecord temporary {};
            EntryCallbackRecord* record = callbackRecord_;
            // Without a record of its own the context lends the callback a zeroed one from this
            // stack frame. The member must be set back to null afterwards, or it would point into
            // a frame that is gone.
            if (!record)
                callbackRecord_ = &temporary;
            dialogCallback_(dialog_, callbackRecord_, currentObjectName_, code, isControl);
            if (!record)
                callbackRecord_ = nullptr;
            --eventDepth_;
        }
        // A drop on an active object ends the round there too: the caller reads what
        // was dropped from where (the drop record).
        const bool dropped = code == kFormEventDrop && object && object->Kind() == formrec::kKindActive;
        if (dropped)
            static_cast<DialogRecord*>(dialog_)->dropEnded = true;
        // For the other codes the name from before the event returns: code 1 on an active object
        // shows its name to the callback and then drops it, while code 4 leaves it for the caller
        // to read.
        const bool keepsName = listChoice || dropped || code == 4 || code == 13 || code == 19 || code == 20
                               || code == 38 || code == 39;
        if (!keepsName)
            std::memcpy(currentObjectName_, savedName, 32);
    }
    return result;
}

void saisierec::UpdateAfterEvent(bool closeWindows)
{
    // The methods may have moved the table to another record, so the context takes the table's
    // current record again.
    if (CodeTableCount() > 0 && Table() && TableNumber() > 0)
        recordNumber_ = TableState(TableNumber()).currentRecord;
    // `ExecuteEvent` passes false because it has done this cleanup itself. True is for callers
    // that have not, and it does the same flush, printer release and window closing.
    if (closeWindows) {
        EntryServices& services = TheEntryServices();
        if (!NestedEntryInProgress(*this))
            RefreshMenuBarAndArea();
        services.FlushLanguageWork();
        if (!ownsPrinter_)
            services.ReleasePrinterIfOwner();
        if (WindowStackCount() > windowLevel_)
            services.CloseWindowsDownTo(int16_t(windowLevel_ + 1));
    }
    MarkActionStatesStale();
    TheEntryHandlers().HandleWindowResize(*this, 0, 0);
}

void saisierec::FinishNestedAfterWork()
{
    if (!suspended_)
        return;
    ClearVisitedObjects(0);
    RefreshMenuBarAndArea();
    UpdateAfterEvent(false);
    // The flag is cleared last, so it stays set while the steps above run.
    suspended_ = 0;
}

void saisierec::RefreshMenuBarAndArea()
{
    TbWindow* window = EntryWindow();
    // The menu bar belongs to the front window, so a context behind it leaves the bar alone. The
    // sign of `menuBar_` is dropped: -3 installs bar 3.
    if (window && window == FrontDocumentWindow())
        TheEntryServices().InstallMenuBar(int16_t(std::abs(menuBar_)));
    // The current plug-in area is not called while a focus event runs.
    if (!focusEventRunning_ && currentObject_ && IsPluginAreaObject(currentObject_))
        TheEventEnablingServices().CallPluginAreaEvent(currentObject_, 40);
}
