// The scripted dialog provider, keeping the variables every form was shown with.
#pragma once

#include "host/DialogProvider.h"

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
        return ScriptedDialogProvider::RunForm(name, variables);
    }
    std::vector<Shown> shown;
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
