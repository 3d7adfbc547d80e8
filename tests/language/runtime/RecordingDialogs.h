// The scripted dialog provider, keeping the variables every form was shown with.
#pragma once

#include "host/DialogProvider.h"

#include <functional>
#include <string>
#include <vector>

namespace interptest {

class RecordingDialogs : public ScriptedDialogProvider {
public:
    struct Shown {
        std::string form;
        DialogVariables variables;
    };
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& variables) override
    {
        shown.push_back({name, variables});
        if (whileShown)
            whileShown(name);
        return ScriptedDialogProvider::RunForm(name, variables);
    }
    std::vector<Shown> shown;
    // Runs while a form shows (what the program does meanwhile).
    std::function<void(const std::string& form)> whileShown;
};

// Installs itself for the lifetime of the object.
class RecordingDialogsScope {
public:
    RecordingDialogsScope() { fPrevious = DialogProviderInstall(&dialogs); }
    ~RecordingDialogsScope() { DialogProviderInstall(fPrevious); }
    RecordingDialogs dialogs;

private:
    DialogProvider* fPrevious = nullptr;
};

}  // namespace interptest
