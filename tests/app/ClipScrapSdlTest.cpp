// The clipboard scrap on the real SDL clipboard (the offscreen driver): text put with
// a character outside Mac Roman reaches SDL as the same UTF-8, through the bridge.
#include "app/ClipboardBridge.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VText.h"
#include "framework/windows/VScrap.h"
#include "host/Clipboard.h"
#include "host/Display.h"
#include "tests/support/OffscreenDisplay.h"
#include "toolbox/Scrap.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

class ClipScrapOnSdl : public testsupport::OffscreenDisplayTest {};

TEST_F(ClipScrapOnSdl, TextOutsideMacRomanReadsBackAsTheSameUtf8)
{
    ASSERT_EQ(HostDisplayStart(), 0);
    ASSERT_FALSE(HostDisplayIsHeadless());
    ASSERT_TRUE(HostClipboardIsSystem());
    const bool madeMemory = gMemoryMgr == nullptr;
    CreateMemoryMgr();
    StartClipboardBridge();
    {
        VClipScrap scrap;
        const std::u16string written = u"caf\u00E9 \u2713 \u4E2D";
        VText text;
        text.FromUniChars(written.data(), 0, int32_t(written.size()));
        scrap.Clear();
        ASSERT_TRUE(scrap.PutText(text));
        char* got = SDL_GetClipboardText();
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(std::string("caf\xC3\xA9 \xE2\x9C\x93 \xE4\xB8\xAD"), got);
        SDL_free(got);

        // Another program's text comes back through the scrap, 'utxt' first.
        ASSERT_EQ(0, SDL_SetClipboardText("\xCE\xA9 \xE2\x9C\x94"));
        std::unique_ptr<VString> back(scrap.GetText());
        ASSERT_NE(nullptr, back);
        std::u16string units(size_t(back->GetLength()), u'\0');
        back->ToUniChars(units.data(), 0, int32_t(units.size()));
        EXPECT_EQ(u"\u03A9 \u2714", units);
    }
    StopClipboardBridge();
    TbScrapClear();
    HostDisplayStop();
    if (madeMemory)
        DestroyMemoryMgr();
}
