// Record entry's start and release.
#include "forms/entry/RecordEntryStart.h"
#include "plugins/gateway/PluginApi.h"
#include "framework/services/DialogFormServices.h"
#include "app/GlobalInit.h"
#include "app/SystrayNotify.h"
#include "forms/entry/EntryCommands.h"
#include "forms/entry/ExternalAreaWindows.h"
#include "forms/entry/FormTimerCommand.h"
#include "forms/entry/OrderByEditor.h"
#include "forms/entry/QueryEditor.h"

#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/DialogValueApi.h"
#include "forms/entry/DisplayRecord.h"
#include "forms/entry/DragFrames.h"
#include "forms/entry/EntryControlServices.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/ListEntry.h"
#include "forms/entry/MessageBox.h"
#include "forms/entry/RecordEntry.h"
#include "forms/entry/RelatedRecords.h"
#include "forms/entry/StandardActions.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/entry/saisierec.h"
#include "forms/lists/ProcessMenuBars.h"
#include "app/ApplicationStart.h"
#include "app/FrameWindow.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordNumbers.h"
#include "forms/services/EntryServices.h"
#include "forms/services/FormRuntimeServices.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/SubformContext.h"
#include "forms/runtime/VFormObject_Subform.h"
#include "language/services/DispatcherServices.h"
#include "language/services/LanguageDialogServices.h"
#include "language/runtime/LanguageProcess.h"
#include "support/resources/FormResources.h"

namespace {

// Connects record entry to the rest of the program at start and takes the connections back at
// stop. StartRecordEntry fills shared service tables with functions and small lambdas, through
// which the language, the controls and the plug-ins reach the entry; several of them look up the
// current entry context at each call and do nothing without one. RunTableRecordEntry and
// RunSubrecordEntry check the table and the unattended case before they hand over to
// RunRecordEntry. StopRecordEntry puts default or null services back and ends by resetting the
// current entry process's state.
saisierec* EntryContextOf(VFormContext* context)
{
    // Null comes back both for a null context and for an entry context of another type, so the
    // callers need a single test.
    return context ? dynamic_cast<saisierec*>(context->GetEntryContext()) : nullptr;
}

bool RunTableRecordEntry(int16_t table, bool newRecord)
{
    TableEntry* entry = TableEntryOf(table);
    if (!entry)
        return false;
    // Nobody at the screen: answered Cancel at once, the new record not kept.
    if (EntryAnsweredCancel(newRecord ? int16_t(56) : int16_t(57), table)) {
        // The unattended path still drops the table's loaded record when a new one was asked for,
        // as nothing will be entered into it.
        if (newRecord)
            UnloadRecord(table);
        return false;
    }
    int32_t record = TableState(table).currentRecord;
    // A new record needs a blank image before the form opens. Changing an existing one needs a
    // current record, and a negative number means there is none to show.
    if (newRecord) {
        if (!GotoRecord(kRecordNew, table))
            return false;
        record = kRecordNew;
    } else if (record < 0) {
        return false;
    }
    // The entry is modifiable, is not a subrecord's, has no scroll bars and, with no shared window
    // passed, opens a window of its own.
    return RunRecordEntry(entry->fieldArray, record, table, true, 0, false, false);
}

// A subrecord in the subtable's form of that name (its names compared as object names);
// a name no form of the subtable bears is told as a missing form.
bool RunSubrecordEntry(int16_t command, int16_t table, Handle subtable, ConstStringPtr formName)
{
    if (!TableEntryOf(table) || subtable == nullptr)
        return false;
    if (EntryAnsweredCancel(command, table))
        return false;
    Handle list = SubformFormList(subtable, table);
    // An empty name or an empty list gives 0 without a search. The index is then moved one past
    // the end: with 3 forms an unknown name ends as 4, with none as 1.
    int16_t index = formName[0] != 0 && FormListCount(list) > 0 ? FindFormByName(formName, 0, list) : int16_t(0);
    // Past the list's end: the entry tells that the form is not there.
    if (index <= 0)
        index = int16_t(std::max<int16_t>(FormListCount(list), 0) + 1);
    // The record number is that of the table's current record, which holds the subrecord; the
    // subtable is passed as the structure.
    return RunRecordEntry(subtable, TableState(table).currentRecord, table, true, 0, true, false, nullptr, index);
}

} // namespace

namespace {

// The plug-in selectors of the current form context: 80 answers its page (1 without
// one), 81 the control object of its current object (0 without one).
constexpr int16_t kApiGetCurrentPage = 80;
constexpr int16_t kApiGetCurrentControl = 81;

void ServeCurrentPage(PluginParamBlock& block)
{
    const VFormContext* context = CurrentEntryContext(nullptr);
    // The answer is at least 1: a context whose page is still 0 is treated like no context at all.
    block.SetInt32(kPbArg1, context != nullptr && context->CurrentPage() > 0 ? context->CurrentPage() : 1);
}

void ServeCurrentControl(PluginParamBlock& block)
{
    const VFormContext* context = CurrentEntryContext(nullptr);
    Handle object = context != nullptr ? context->CurrentObjectRecord() : nullptr;
    // The block's field is 32 bits wide, so the handle is converted instead of being stored as a
    // pointer, which may be wider. 0 stands for no current object.
    block.Set<uint32_t>(kPbHandle, object != nullptr ? TbHandleTo32(object) : 0);
}

} // namespace

// Runs once the services it fills exist. The lambdas capture nothing and find their context when
// they are called, so they remain usable from one entry to the next.
void StartRecordEntry()
{
    RegisterApiService(kApiGetCurrentPage, ServeCurrentPage);
    RegisterApiService(kApiGetCurrentControl, ServeCurrentControl);
    RegisterEntryProcessSlot();
    // A table's forms are the 'TF7Q' list the open read from the structure.
    TheFormResourceServices().TableFormList = [](int16_t table) -> Handle {
        // The lists are looked up at each call, so the answer follows the database context as it
        // is then. Tables count from 1 and the vector from 0: table 3 reads element 2, while table
        // 0 or one past the end gives null.
        const std::vector<Handle>& lists = TheDatabaseContext().formLists;
        return table >= 1 && size_t(table) <= lists.size() ? lists[size_t(table - 1)] : nullptr;
    };
    StartEntryControlServices();
    StartObjectDrags();
    TheFormRuntimeServices().CurrentEntryForm = []() -> VFormContext* { return CurrentEntryContext(nullptr); };
    ControlServices& controls = TheControlServices();
    controls.RunAutomaticAction = [](VFormObject_Control& object, uint8_t action) {
        saisierec* context = EntryContextOf(object.Context());
        // For a control outside an entry the answer is true and no action is performed.
        return context ? PerformStandardAction(action, object.Record(), *context) : true;
    };
    controls.Leaving = [](VFormContext* context) {
        saisierec* entry = EntryContextOf(context);
        // Answers false when the context belongs to no entry, as there is then nothing to leave.
        return entry && entry->leaveRequested_;
    };
    gDispatcherServices.RunRecordEntry = RunTableRecordEntry;
    gDispatcherServices.RunSubrecordEntry = RunSubrecordEntry;
    gDispatcherServices.ShowProcessMenuBar = InstallProcessMenuBar;
    gDispatcherServices.DisplayRecord = [](int16_t table) { DisplayTableRecord(table); };
    TheEntryServices().AutomaticTransactions = AutomaticTransactionsOn;
    // A dialog's loop in the design environment hands the activation of the program's
    // own windows to the frame window.
    TheEntryServices().ProgramWindowEvent = [](const TbEventRecord& event, int16_t) {
        return ServeFrameworkWindowEvent(event);
    };
    TheEntryServices().QuitApplicationNow = [] {
        // When the dispatcher has its own way to end the session it does the whole job, and the
        // steps below are skipped.
        if (gDispatcherServices.EndSessionAndQuit) {
            gDispatcherServices.EndSessionAndQuit();
            return;
        }
        // The session ends first, then the windows of each process are closed, and quitting comes
        // last. Process numbers start at 1, so the loop includes ProcessCount itself.
        EndApplicationSession(1);
        for (int16_t n = 1; n <= ProcessCount(); ++n)
            CloseProcessWindows(n);
        QuitApplication();
    };
    gDispatcherServices.CurrentFormContext = []() -> FormContextWords* {
        saisierec* context = CurrentEntryContext(nullptr);
        if (!context)
            return nullptr;
        // The page is copied in at each request, so an earlier pointer does not follow a later
        // page change. The words lie inside the context and are gone when it is destroyed.
        context->dispatcherWords_.currentPage = int16_t(context->CurrentPage());
        return &context->dispatcherWords_;
    };
    gDispatcherServices.RefreshEntryContext = [] {
        if (saisierec* context = CurrentEntryContext(nullptr))
            TheEntryHandlers().RefreshDisplay(*context);
    };
    gDispatcherServices.RedrawFieldObjects = [](int16_t table, int16_t field) {
        saisierec* context = CurrentEntryContext(nullptr);
        // A context tied to another table is left alone; one with table number 0 is still
        // searched, since its objects may show fields of any table.
        if (!context || (context->TableNumber() != 0 && context->TableNumber() != table))
            return;
        for (VFormObject* object : context->Objects()) {
            int16_t t = 0, f = 0;
            // A subform is matched by its field number alone, other objects by table and field.
            // For table 2, field 5, an object showing field 5 of table 3 is not redrawn.
            const bool shows = dynamic_cast<VFormObject_Subform*>(object) != nullptr
                                   ? formrec::Word(object->Record(), formrec::kSubformFieldOffset) == field
                                   : object->GetFieldSource(&t, &f, nullptr) && t == table && f == field;
            if (shows)
                object->InvalidateBounds(true);
        }
    };
    StartListEntry();
    StartRelatedRecords();
    TheEntryHandlers().SubformContextOf = [](VFormObject* object) -> VFormContext* {
        // The cast gives null for any object that is not a subform, and the caller then gets no
        // context.
        auto* subform = dynamic_cast<VFormObject_Subform*>(object);
        return subform ? subform->SubformContext() : nullptr;
    };
    StartUserEnvironment();
    // Internal forms by name run here from now on.
    InstallFormDialogProvider();
    RegisterDialogApiServices();
    RegisterDialogValueApi();
    // The alert, confirm and request commands open their forms here.
    gLanguageDialogServices.RunDialog = [](LanguageDialogRequest& request) {
        // The form finds its texts by these names. The entry variable is added only when the
        // request has one, so alert and confirm forms carry just the message.
        DialogVariables variables { { "mess0", request.message } };
        if (request.hasEntry)
            variables["Ent0"] = request.entry;
        // The last argument lets the running form ask whether the language process was told to
        // abort, so that it need not wait for a user's answer.
        const FormDialogAnswer answer = RunFormWithTitles(request.form, variables, request.acceptTitle,
                                                          request.cancelTitle,
                                                          [] { return CurrentLanguageProcess().abortRequested; });
        // The typed value goes back only on acceptance; after a cancel request.entry keeps what
        // the caller put there.
        if (answer.accepted && request.hasEntry)
            request.entry = variables["Ent0"];
        return answer.accepted;
    };
    gLanguageDialogServices.ShowMessageBox = ShowLanguageMessageBox;
    gLanguageDialogServices.MessageWindowSize = ProcessMessageWindowSize;
    gLanguageDialogServices.MessageMetrics = MessageFontMetrics;
    gLanguageDialogServices.MeasureMessageText = MeasureMessagePiece;
    gLanguageDialogServices.DrawMessagePiece = DrawProcessMessagePiece;
    gLanguageDialogServices.DrawMessageFrame = DrawProcessMessageFrame;
    gLanguageDialogServices.ScrollMessageWindow = ScrollProcessMessageWindow;
    InstallQueryEditor();
    InstallOrderByDialog();
    RegisterFormTimerCommand();
    RegisterEntryCommands();
    GlobalInitHooksInUse().createTrayIcon = CreateSystrayIcon;
    InstallExternalAreaCalls();
}

// Undoes the registrations piece by piece. Where a service structure has defaults they are copied
// from a freshly built one, so a later caller meets the initial behaviour and not a function of
// the ended entry.
void StopRecordEntry()
{
    // Registering null under the same selector takes the place of the function set at start.
    RegisterApiService(kApiGetCurrentPage, nullptr);
    RegisterApiService(kApiGetCurrentControl, nullptr);
    TheFormRuntimeServices().CurrentEntryForm = FormRuntimeServices {}.CurrentEntryForm;
    TheControlServices().BeginDrag = nullptr;
    TheDragServices().AskArea = DragServices {}.AskArea;
    TheDragServices().AnswersAsArea = DragServices {}.AnswersAsArea;
    TheFormResourceServices().TableFormList = FormResourceServices {}.TableFormList;
    RemoveFormDialogProvider();
    // This table is reset as a whole, unlike the others, where single members are put back.
    gDialogFormServices = DialogFormServices {};
    gLanguageDialogServices.RunDialog = LanguageDialogServices {}.RunDialog;
    gLanguageDialogServices.ShowMessageBox = LanguageDialogServices {}.ShowMessageBox;
    gLanguageDialogServices.MessageWindowSize = LanguageDialogServices {}.MessageWindowSize;
    gLanguageDialogServices.MessageMetrics = LanguageDialogServices {}.MessageMetrics;
    gLanguageDialogServices.MeasureMessageText = LanguageDialogServices {}.MeasureMessageText;
    gLanguageDialogServices.DrawMessageFrame = LanguageDialogServices {}.DrawMessageFrame;
    gLanguageDialogServices.DrawMessagePiece = LanguageDialogServices {}.DrawMessagePiece;
    gLanguageDialogServices.ScrollMessageWindow = LanguageDialogServices {}.ScrollMessageWindow;
    // Disposed after the message services are back to their defaults, so no call through them can
    // reach the window any more.
    DisposeLanguageMessageWindow();
    RemoveQueryEditor();
    RemoveOrderByDialog();
    UnregisterFormTimerCommand();
    UnregisterEntryCommands();
    // The hook is cleared before the icon is deleted, so the icon cannot be made again through it.
    GlobalInitHooksInUse().createTrayIcon = nullptr;
    DeleteSystrayIcon();
    RemoveExternalAreaCalls();
    // One default object serves the seven dispatcher members set at start. The other members are
    // not touched, because they may have been filled elsewhere.
    const DispatcherServices defaults;
    gDispatcherServices.CurrentFormContext = defaults.CurrentFormContext;
    gDispatcherServices.RefreshEntryContext = defaults.RefreshEntryContext;
    gDispatcherServices.RedrawFieldObjects = defaults.RedrawFieldObjects;
    gDispatcherServices.RunRecordEntry = defaults.RunRecordEntry;
    gDispatcherServices.RunSubrecordEntry = defaults.RunSubrecordEntry;
    gDispatcherServices.ShowProcessMenuBar = defaults.ShowProcessMenuBar;
    gDispatcherServices.DisplayRecord = defaults.DisplayRecord;
    TheEntryServices().AutomaticTransactions = EntryServices {}.AutomaticTransactions;
    TheEntryServices().QuitApplicationNow = EntryServices {}.QuitApplicationNow;
    const ControlServices controlDefaults;
    TheControlServices().RunAutomaticAction = controlDefaults.RunAutomaticAction;
    TheControlServices().Leaving = controlDefaults.Leaving;
    StopUserEnvironment();
    StopListEntry();
    StopRelatedRecords();
    ResetEntryHandlers();
    StopEntryControlServices();
    // Comes last, so that the stop calls above still find the entry state of the process as it
    // was.
    CurrentEntryProcess() = EntryProcessGlobals {};
}
