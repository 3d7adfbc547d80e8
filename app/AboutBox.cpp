#include "app/AboutBox.h"

#include "app/HelpMenu.h"
#include "app/ProcessTable.h"
#include "app/StandardMenuBars.h"
#include "app/services/DatabaseServices.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Menus.h"
#include "framework/windows/VDial7Q.h"
#include "toolbox/Layer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kAboutCommand = (1 << 16) | 1;

bool gShowing = false;
std::string gAboutMethod;

constexpr int16_t kMenuTextsList = 13;
constexpr size_t kMethodNameLimit = 29;

void SetFirstItemText(ConstStringPtr text)
{
    TbMenu* first = StandardMenu(1);
    if (first != nullptr && TbMenuItemCount(first) >= 1)
        TbMenuItemSetText(first, 1, text);
}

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

namespace {

bool ShowAbout(bool methodAllowed)
{
    if (gShowing)
        return false;
    gShowing = true;
    // A method set for the first menu's item runs in place of the box, under the same
    // guard; one the database no longer has leaves the box to show.
    if (methodAllowed && !gAboutMethod.empty() && gDatabaseServices.MethodExists(gAboutMethod)) {
        const std::string method = gAboutMethod;
        gDatabaseServices.RunProjectMethod(method);
    } else {
        VAboutDialog about;
        about.DoModal();
    }
    gShowing = false;
    return true;
}

} // namespace

bool ShowAboutDialog() { return ShowAbout(true); }

AboutHooks& TheAboutHooks()
{
    static AboutHooks hooks;
    return hooks;
}

bool HandleAboutOrHelpMenu(int32_t command)
{
    if (command == kAboutCommand)
        return ShowAboutDialog();
    const int16_t menu = int16_t(command >> 16);
    if (menu != kHelpMenuId && menu != -kHelpMenuId)
        return false;
    if (!HandleAboutCommand(command))
        HandleHelpMenuCommand(command);
    return true;
}

bool HandleAboutApplicationEvent(uint32_t code, int32_t value)
{
    if (code == 0x48454C50) { // 'HELP'
        HandleAboutOrHelpMenu(int32_t((uint32_t(uint16_t(-kHelpMenuId)) << 16) | uint16_t(value)));
        return true;
    }
    if (code == 0x43485442) { // 'CHTB'
        if (CurrentProcessNumber() == 1 && TheAboutHooks().toolBarRequest)
            TheAboutHooks().toolBarRequest(value);
        return true;
    }
    return false;
}

bool HandleAboutCommand(int32_t command)
{
    const int16_t menu = int16_t(command >> 16), item = int16_t(command & 0xFFFF);
    // The Help menu's About item is its last, after the help files listed above it.
    const int32_t helpAbout = HelpMenuFirstItem() + int32_t(HelpMenuTable().size()) + 1;
    if (command != kAboutCommand && !((menu == kHelpMenuId || menu == -kHelpMenuId) && item == helpAbout))
        return false;
    // The Help menu's item shows the box itself, never the first item's method. A
    // second About while one shows opens nothing, and is still the About command.
    ShowAbout(command == kAboutCommand);
    return true;
}

void SetAboutItem(ConstStringPtr text, ConstStringPtr method)
{
    Str255 item = {};
    size_t length = text != nullptr ? text[0] : 0;
    if (length >= 3 && std::memcmp(text + 1 + length - 3, ";(-", 3) == 0)
        length -= 3;
    if (length == 0) {
        GetIndexedString(item, kMenuTextsList, 1);
    } else {
        item[0] = uint8_t(length);
        std::memcpy(item + 1, text + 1, length);
    }
    SetFirstItemText(item);
    const size_t name = method != nullptr ? std::min<size_t>(method[0], kMethodNameLimit) : 0;
    gAboutMethod.assign(reinterpret_cast<const char*>(method != nullptr ? method + 1 : item), name);
}

const std::string& AboutItemMethod() { return gAboutMethod; }

void ResetAboutItem()
{
    gAboutMethod.clear();
    Str255 text = {};
    GetIndexedString(text, kMenuTextsList, 1);
    if (text[0])
        SetFirstItemText(text);
}
