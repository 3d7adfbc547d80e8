#include "app/AboutBox.h"

#include "app/HelpMenu.h"
#include "framework/windows/VDial7Q.h"
#include "toolbox/Layer.h"

#include <string>

namespace {

constexpr int32_t kAboutCommand = (1 << 16) | 1;

bool gShowing = false;

class VAboutDialog : public VDial7Q {
public:
    VAboutDialog()
        : VDial7Q(nullptr, "About")
    {
    }
    void OnPreOpen() override { SetText("vVersion", std::string("Version ") + VersionNumber()); }

private:
    static const char* VersionNumber()
    {
        // "7Q 0.1.0": the number after the name.
        const char* text = SevenQVersionText();
        for (const char* p = text; *p; ++p)
            if (*p == ' ')
                return p + 1;
        return text;
    }
};

} // namespace

bool ShowAboutDialog()
{
    if (gShowing)
        return false;
    gShowing = true;
    {
        VAboutDialog about;
        about.DoModal();
    }
    gShowing = false;
    return true;
}

bool HandleAboutCommand(int32_t command)
{
    const int16_t menu = int16_t(command >> 16), item = int16_t(command & 0xFFFF);
    // The Help menu's About item is its last, after the help files listed above it.
    const int32_t helpAbout = HelpMenuFirstItem() + int32_t(HelpMenuTable().size()) + 1;
    if (command != kAboutCommand && !((menu == kHelpMenuId || menu == -kHelpMenuId) && item == helpAbout))
        return false;
    ShowAboutDialog();
    return true;
}
