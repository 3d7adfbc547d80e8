/*
 * Fills the global table gDataFileDialogs with handlers that put the data file code's messages and
 * questions on screen. Notices go through one alert helper, yes-or-no questions through named
 * forms, and file choices through the host's file dialog. The two form questions first test
 * whether anybody can answer and otherwise take the reply of a default-constructed table; alerts
 * and file dialogs go to the host without that test. These handlers are in place only once
 * StartDataFileDialogs has run.
 */
#include "engine/database/DataFileDialogs.h"

#include "engine/services/DataFileDialogServices.h"
#include "app/ProgramEntry.h"
#include "host/DialogProvider.h"
#include "host/InputState.h"

#include <string>

namespace {

// Nobody answers: the scripted provider holds no step.
bool Unattended() { return &DialogProviderInUse() == &DialogScript() && DialogScript().Pending() == 0; }

// The host's result is dropped, since a single button leaves nothing to decide.
void Alert(int32_t dialogId, const std::string& text)
{
    AlertRequest request;
    request.dialogId = dialogId;
    request.text = text;
    request.buttons = { "OK" };
    request.cancelItem = 1;
    HostRunAlert(request);
}

constexpr int32_t kMessageAlert = 0;

// The Option key of the re-index question: Alt as the dialog ends; headless, the
// command-line switch "--keep-indexes".
bool KeepIndexesAsked()
{
    // Only an exact match counts: "--keep-indexes=1" would not.
    for (const std::string& argument : ProgramEntry().arguments)
        if (argument == kKeepIndexesSwitch)
            return true;
    return false;
}

} // namespace

// The handlers capture nothing: `least` is static, so they can still use it after this function
// returns.
void StartDataFileDialogs()
{
    // The least table's unattended answers.
    static const DataFileDialogServices least;

    gDataFileDialogs.Report = [](int16_t list, int16_t item, const std::string& text) {
        Alert(kMessageAlert, DataFileMessage(list, item, text));
    };
    gDataFileDialogs.ReportFreedSlots = [](int16_t table, int32_t slots) {
        Alert(kMessageAlert, "Converting the data file freed " + std::to_string(slots) +
                                 " unreachable records of table " + std::to_string(table) + ".");
    };
    gDataFileDialogs.ConfirmConversion = [](int16_t version) {
        if (Unattended())
            return least.ConfirmConversion(version);
        DialogVariables variables;
        // Version 0 has a form of its own and gets no message; version 2, for instance, opens
        // "ConvertConfirm" with item 25 of list 1012.
        if (version != 0)
            variables["message"] = DataFileMessage(1012, 25, "");
        return RunFormDialog(version == 0 ? "ConvertDatafile" : "ConvertConfirm", variables).accepted;
    };
    gDataFileDialogs.AskReindex = [](bool mayReindex, bool* optionHeld) {
        *optionHeld = false;
        if (Unattended()) {
            // The switch is read after this call, so it decides optionHeld whatever the default
            // answer stored there.
            const bool accepted = least.AskReindex(mayReindex, optionHeld);
            *optionHeld = KeepIndexesAsked();
            return accepted;
        }
        DialogVariables variables;
        variables["Re-index.enabled"] = mayReindex ? "1" : "0";
        const FormDialogAnswer answer = RunFormDialog("RIndex", variables);
        *optionHeld = variables["option"] == "1" || HostInputIsKeyDown(kHostKeyAlt) ||
                      HostInputIsKeyDown(kHostKeyLeftAlt) || HostInputIsKeyDown(kHostKeyRightAlt);
        // A user who may not re-index cannot accept.
        return answer.accepted && mayReindex;
    };
    // Returns 1 when nothing was chosen, 2 for an existing file and 3 for a new one; *path is
    // written only for 2 and 3.
    gDataFileDialogs.ChooseDataFile = [](std::string* path) -> int16_t {
        FileDialogRequest request;
        request.kind = DialogKind::OpenFile;
        // The explicit length keeps the embedded nulls (9 + 1 + 5 + 2 = 17); without it the string
        // would end after "Data file".
        request.filterText = std::string("Data file\0*.7QD\0\0", 17);
        request.buttonText = "New";
        FileDialogAnswer answer = HostRunFileDialog(request);
        if (answer.buttonPressed) {
            // The copy keeps the filter but drops the "New" button. Cancelling here ends the whole
            // choice with 1 and does not reopen the first dialog.
            FileDialogRequest save = request;
            save.kind = DialogKind::SaveFile;
            save.buttonText.clear();
            answer = HostRunFileDialog(save);
            if (!answer.confirmed || answer.paths.empty())
                return 1;
            *path = answer.paths.front();
            return 3;
        }
        if (!answer.confirmed || answer.paths.empty())
            return 1;
        *path = answer.paths.front();
        return 2;
    };
    // On false, *path keeps its old value.
    gDataFileDialogs.FindMissingSegment = [](const std::string& name, int32_t, std::string* path) {
        Alert(kMessageAlert, DataFileMessage(179, 1, name));
        FileDialogRequest request;
        request.kind = DialogKind::OpenFile;
        request.proposedName = name;
        const FileDialogAnswer answer = HostRunFileDialog(request);
        if (!answer.confirmed || answer.paths.empty())
            return false;
        *path = answer.paths.front();
        return true;
    };
}
