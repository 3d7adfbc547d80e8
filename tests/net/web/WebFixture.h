// A real structure on disk with the program's resource files open (its texts, and the
// international tables with the web server's byte tables), for the web settings and
// text tests. The web settings start from the program's start values.
#pragma once

#include "net/web/WebSettings.h"
#include "net/web/WebTextEncoding.h"

#include "toolbox/Memory.h"

#include "tests/app/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace webtest {

inline std::string Of(Handle h) { return h ? std::string(*h, *h + TbHandleGetSize(h)) : std::string("<null>"); }

inline Handle HandleOf(const std::string& s)
{
    Handle h = TbHandleNew(int32_t(s.size()));
    if (!s.empty())
        std::memcpy(*h, s.data(), s.size());
    return h;
}

// The text of a new handle, which is disposed.
inline std::string Take(Handle h)
{
    std::string s = Of(h);
    if (h)
        TbHandleDispose(h);
    return s;
}

class WebFixture : public dbtest::DatabaseFixture {
protected:
    void SetUp() override
    {
        dbtest::DatabaseFixture::SetUp();
        const std::string intl = (testsupport::ShareDir() / "Intl.RSR").string();
        m_programFiles.push_back(TbResFileOpenByName(intl, kTbResPermRead));
        ASSERT_NE(m_programFiles.back(), kTbResNoFile) << intl;
        ResetWebSettings();
        ClearLeadByteTable();
        m_path = MakeStructure("Site.7QB");
    }
    void TearDown() override
    {
        ResetWebSettings();
        ClearLeadByteTable();
        dbtest::DatabaseFixture::TearDown();
    }

    // The 'xchr' copy the encoder reads: the current process's, or the setting.
    void SetExtendedCharacters(bool on)
    {
        TheWebSettings().extendedCharacters = on;
        if (taskuser* process = CurrentTaskUser())
            process->webSettings[1] = on;
    }

    void Reopen()
    {
        LeastCloseStructure();
        ASSERT_TRUE(LeastOpenStructure(m_path));
    }

    std::string m_path;
};

} // namespace webtest
