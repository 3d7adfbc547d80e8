#include "app/AboutBox.h"

#include "app/HelpMenu.h"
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
    // A method set for the first menu's item runs in place of the box; one the
    // database no longer has leaves the box to show.
    if (command == kAboutCommand && !gAboutMethod.empty() && gDatabaseServices.MethodExists(gAboutMethod)) {
        const std::string method = gAboutMethod;
        gDatabaseServices.RunProjectMethod(method);
        return true;
    }
    ShowAboutDialog();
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
