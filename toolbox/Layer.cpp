#include "toolbox/Layer.h"

#include "toolbox/Resources.h"

#include "toolbox/Arena.h"

#include "host/Clock.h"
#include "host/Folders.h"
#include "host/IniFile.h"

#include <sys/stat.h>

namespace {
bool gRunning = false;

// The settings file as the program looks it up: the user's settings folder first,
// then the program's folder.
std::string SettingsFile()
{
    struct stat st {};
    for (const std::string& folder : {HostSettingsFolder(), HostProgramFolder()})
        if (!folder.empty() && stat((folder + "/" + kTbSettingsFile).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return folder + "/" + kTbSettingsFile;
    return std::string();
}
}  // namespace

uint64_t TbLayerMemoryCeiling(const std::string& settingsFile)
{
    if (settingsFile.empty())
        return 0;
    int32_t mb = IniReadInt(settingsFile, "7Q", kTbMemoryCeilingKey, 0);
    return mb > 0 ? uint64_t(mb) << 20 : 0;
}

int16_t TbLayerInit(int32_t)
{
    // The figure is the program's traditional memory budget; the arena's budget comes
    // from the machine (half its memory, at most the settings' ceiling), so the figure
    // caps nothing here.
    TbArenaSetBudgetCeiling(TbLayerMemoryCeiling(SettingsFile()));
    HostClockMarkStart();
    gRunning = true;
    return 0;
}

void TbLayerShutdown()
{
    if (!gRunning)
        return;
    // Open resource files write their pending changes before the layer goes.
    TbResFileCloseAll();
    gRunning = false;
}

bool TbLayerIsRunning() { return gRunning; }

const char* SevenQVersionText() { return "7Q 0.1.0"; }
