/*
 * Builds a stored menu bar as an HTML page of links and turns a chosen link back into a menu item.
 * Both directions read the bar afresh through ReadBar and judge the item with Choosable, so a
 * choice is accepted only when the page would link it at that moment. The numbers in a link are
 * 1-based positions in the vectors ReadBar fills, which is why an unreadable menu fails the whole
 * bar instead of being skipped. WriteMenuBarPage sends the page through the output buffer of the
 * current web process and needs that process to have a context.
 */
#include "net/web/WebMenuBar.h"

#include "app/VSecurityManager.h"
#include "forms/lists/ProcessMenuBars.h"
#include "net/web/VHTTPHeader.h"
#include "net/transport/NetCallBlock.h"
#include "net/web/VWebContext.h"
#include "net/web/WebContexts.h"
#include "net/web/WebMethods.h"
#include "net/web/WebResponses.h"
#include "net/web/WebSettings.h"
#include "net/web/WebTextConversions.h"
#include "storage/PseudoResources.h"
#include "support/text/TextBuffer.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

constexpr ResType kMenuBarPictureType = 0x4D455049; // 'MEPI'
// Added to the bar number to find its picture: bar 3 uses resource 503.
constexpr int16_t kMenuBarPictureBase = 500;
constexpr int kMenusPerRow = 5;
constexpr int16_t kNoSuchMenuBarPage = 49;

// The first byte is the length, so p must not be null.
std::string PText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string Html(const std::string& text)
{
    Handle h = EncodeHTML(text.data(), int32_t(text.size()));
    std::string out = HandleBytes(h);
    if (h)
        TbHandleDispose(h);
    return out;
}

struct BarMenu {
    std::string title;
    std::vector<StoredMenuItem> items;
};

// The stored menus of bar n; false when the bar is missing or damaged.
bool ReadBar(int16_t bar, std::vector<BarMenu>& menus)
{
    if (bar < 1 || bar > StructureMenuBarCount())
        return false;
    const int16_t resource = StructureMenuBarResource(bar);
    Handle stored = resource == -1 ? nullptr : PseudoGetResource(kMenuBarType, resource, true);
    if (!IsSoundStoredBar(stored))
        return false;
    const int16_t count = StoredBarMenuCount(stored);
    // Menus already read stay in the vector when a later one fails; callers use it only after
    // true.
    for (int16_t k = 1; k <= count; ++k) {
        Handle menu = PseudoGetResource(kStoredMenuType, StoredBarMenuNumber(stored, k), true);
        if (!IsSoundStoredMenu(menu))
            return false;
        BarMenu m;
        Str255 title = {};
        StoredMenuTitle(menu, title);
        m.title = PText(title);
        const int16_t items = StoredMenuItemCount(menu);
        for (int16_t i = 1; i <= items; ++i) {
            StoredMenuItem item;
            if (!ReadStoredMenuItem(menu, i, &item))
                return false;
            m.items.push_back(item);
        }
        menus.push_back(std::move(m));
    }
    return true;
}

// Group 0 admits everyone. Other groups are tested against the token in force now, so the answer
// can change with the user.
bool GroupAdmits(int16_t group) { return group == 0 || UserInGroup(group, CurrentToken()); }

// Whether the page links the item: enabled, its group and its method's admit the user.
bool Choosable(const StoredMenuItem& item)
{
    const std::string method = PText(item.method);
    return (item.flags & kStoredItemEnabled) != 0 && GroupAdmits(item.access) && !method.empty() &&
           WebUserMayRunMethod(method);
}

// The last column takes what the division leaves: three columns give 33, 33 and 34. The column
// count must not be 0, which the row loop of MenuBarPageText ensures.
std::string WidthOf(int column, int columns)
{
    const int share = 100 / columns;
    const int width = column == columns - 1 ? 100 - share * (columns - 1) : share;
    return width > 5 ? "WIDTH=\"" + std::to_string(width) + "%\"" : std::string();
}

} // namespace

bool MenuBarPageText(int16_t bar, const std::string& marker, std::string& page)
{
    std::vector<BarMenu> menus;
    if (!ReadBar(bar, menus))
        return false;
    // As the pages the context serves: the context goes into the links unless it says not.
    const WebProcess* web = CurrentWebProcess();
    const bool relative = web && web->relativeLinks;
    std::string p;
    auto line = [&p](const std::string& s) { p += s + "\r\n"; };
    line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">");
    line("<HTML>");
    line("<HEAD>");
    line("<META NAME=\"GENERATOR\" CONTENT=\"Sevquor - 7Q\">");
    line("<TITLE>Menu Bar " + std::to_string(bar) + "</TITLE>");
    line("</HEAD>");
    line("<BODY BGCOLOR=\"#EEEEEE\">");
    // Twelve menus make rows of five, five and two, each in a table of its own.
    for (size_t first = 0; first < menus.size(); first += kMenusPerRow) {
        const int columns = int(std::min<size_t>(kMenusPerRow, menus.size() - first));
        line("<TABLE WIDTH=\"100%\" BORDER=\"0\" CELLPADDING=\"0\" CELLSPACING=\"1\" BGCOLOR=\"#CCCCCC\">");
        line("<TR>");
        line("<TD VALIGN=\"TOP\">");
        line("<TABLE WIDTH=\"100%\" BORDER=\"0\" CELLPADDING=\"0\" CELLSPACING=\"1\">");
        line("<TR>");
        for (int c = 0; c < columns; ++c) {
            const BarMenu& m = menus[first + size_t(c)];
            line("<TD NOWRAP " + WidthOf(c, columns) +
                 " HEIGHT=\"20\" VALIGN=\"MIDDLE\" BGCOLOR=\"#000000\"><FONT COLOR=\"#FFFFFF\"><B>&nbsp;" +
                 Html(m.title) + "&nbsp;&nbsp;&nbsp;</B></FONT></TD>");
        }
        line("</TR>");
        line("<TR>");
        for (int c = 0; c < columns; ++c) {
            // Counted over the whole bar, not the row: the first menu of the second row has index
            // 5 and is numbered 6 in its links.
            const size_t menuIndex = first + size_t(c);
            const BarMenu& m = menus[menuIndex];
            std::string cell = "<TD NOWRAP " + WidthOf(c, columns) + " VALIGN=\"TOP\" BGCOLOR=\"#FFFFFF\">";
            for (size_t i = 0; i < m.items.size(); ++i) {
                const StoredMenuItem& item = m.items[i];
                const std::string title = Html(PText(item.text));
                if (Choosable(item)) {
                    const bool newProcess = (item.flags & kStoredItemNewProcess) != 0;
                    std::string href;
                    // Such an item is linked by its method name and opens in another browser
                    // window; it carries neither the bar position nor the context marker.
                    if (newProcess) {
                        href = "/7QMETHOD/" + Html(PText(item.method));
                    } else {
                        // The third item of the first menu of bar 2 becomes "/7Qmenu/2-1-3".
                        href = std::string(relative ? "7Qmenu/" : "/7Qmenu/") + std::to_string(bar) + "-" +
                               std::to_string(menuIndex + 1) + "-" + std::to_string(i + 1);
                        // "%23" is an escaped "#"; a bare one would start a fragment, which
                        // browsers do not send. ChooseMenuItem stops reading at the slash before
                        // it.
                        if (!relative && !marker.empty())
                            href += "/%23%23" + marker;
                    }
                    cell += "<BR><B>&nbsp;</B><A Href=\"" + href + "\"" +
                            (newProcess ? " Target=\"_blank\"" : "") + ">" + title + "</A>&nbsp;&nbsp;&nbsp;";
                } else {
                    cell += "<BR><FONT COLOR=\"#777777\"><B>&nbsp;</B>" + title + "   </FONT>";
                }
            }
            line(cell + "<BR>&nbsp;</TD>");
        }
        line("</TR>");
        line("</TABLE>");
        line("</TD>");
        line("</TR>");
        line("</TABLE>");
        line("<BR>");
    }
    if (PseudoGetResource(kMenuBarPictureType, int16_t(bar + kMenuBarPictureBase), true)) {
        line("<BR><BR>");
        line("<CENTER>");
        line("<IMG SRC=\"/7Qimg/7Qmbarpict/" + std::to_string(bar + kMenuBarPictureBase) + "\">");
        line("</CENTER>");
    }
    line("</BODY>");
    line("</HTML>");
    line("");
    // The caller's string is replaced only here, so a false return leaves it as it was.
    page = std::move(p);
    return true;
}

int32_t WriteMenuBarPage(int16_t bar, bool* missing)
{
    if (missing)
        *missing = false;
    WebProcess* web = CurrentWebProcess();
    if (web == nullptr || web->context == nullptr)
        return kNetErrConnectionLost;
    std::string page;
    if (!MenuBarPageText(bar, ContextMarkerText(), page)) {
        if (missing)
            *missing = true;
        return SendErrorPage(kNoSuchMenuBarPage);
    }
    TextBuffer& out = web->output;
    // Whatever the buffer held is dropped, because the head must come first. The page is built
    // before the head, which states its size.
    out.length = 0;
    WriteNoCacheHead(&out, int32_t(page.size()));
    if (TextBufferAppend(&out, page.data(), int32_t(page.size())) != noErr)
        return -108;
    return SendResponseBuffer();
}

// The numbers come from the browser and may name any item, so each is checked again here. The
// output is written only after every check has passed.
bool ChooseMenuItem(const std::string& path, ChosenMenuItem& out)
{
    // "/7Qmenu/bar-menu-item", and what follows (the context marker) ignored.
    const std::string prefix = "/7qmenu/";
    if (path.size() <= prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[i])) != prefix[i])
            return false;
    const char* at = path.c_str() + prefix.size();
    char* end = nullptr;
    long numbers[3] = {};
    for (int k = 0; k < 3; ++k) {
        // strtol alone would also take leading blanks or a sign; demanding a digit first rules
        // both out.
        if (!std::isdigit(static_cast<unsigned char>(*at)))
            return false;
        numbers[k] = std::strtol(at, &end, 10);
        // The upper limit keeps the later casts to int16_t exact, and also refuses the capped
        // value strtol gives for an overflowing number.
        if (numbers[k] < 1 || numbers[k] > 32767 || (k < 2 && *end != '-'))
            return false;
        at = end + (k < 2 ? 1 : 0);
    }
    // The third number must end the path or be followed by a slash: "2-1-3/x" is accepted,
    // "2-1-3x" is not.
    if (*end != '\0' && *end != '/')
        return false;
    std::vector<BarMenu> menus;
    // The order matters: the menu number is checked before it is used to index the vector for the
    // item count.
    if (!ReadBar(int16_t(numbers[0]), menus) || size_t(numbers[1]) > menus.size() ||
        size_t(numbers[2]) > menus[size_t(numbers[1] - 1)].items.size())
        return false;
    const StoredMenuItem& item = menus[size_t(numbers[1] - 1)].items[size_t(numbers[2] - 1)];
    if (!Choosable(item))
        return false;
    out.bar = int16_t(numbers[0]);
    out.menu = int16_t(numbers[1]);
    out.item = int16_t(numbers[2]);
    out.method = PText(item.method);
    out.newProcess = (item.flags & kStoredItemNewProcess) != 0;
    return true;
}
