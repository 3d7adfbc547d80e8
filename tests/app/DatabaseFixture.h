// A real structure on disk for the users, login and opening tests: a started scheduler,
// the resource manager, a structure made by the program's own creation in a temporary
// folder, and a per-process record for the test's own code.
#pragma once

#include "app/PasswordLibrary.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/StartupDatabase.h"
#include "app/ToolboxStart.h"
#include "app/VSecurityManager.h"
#include "app/services/DatabaseServices.h"
#include "framework/core/VMemoryMgr.h"
#include "host/Library.h"
#include "host/DialogProvider.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/CPseudoResManager.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Resources.h"

#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dbtest {

inline std::vector<unsigned char> Pascal(const std::string& s)
{
    std::vector<unsigned char> p(s.size() + 1);
    p[0] = uint8_t(s.size());
    std::memcpy(p.data() + 1, s.data(), s.size());
    return p;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DatabaseFixture : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        // The program's own texts, as the build compiles them.
        for (const char* file : { "Framework.RSR", "Res7Q.RSR" }) {
            const std::string path = (testsupport::ShareDir() / file).string();
            m_programFiles.push_back(TbResFileOpenByName(path, kTbResPermRead));
            ASSERT_NE(m_programFiles.back(), kTbResNoFile) << path;
            // In host order, as the program's start reads them.
            UseProgramByteOrder(m_programFiles.back());
        }
        CreateMemoryMgr();
        InitPseudoResManager();
        InstallProcessGlobals();
        InstallProcessLaunch();
        InstallSecurityTokens();
        SetSharedResourceFilePath((m_dir / "Prefs.RSR").string());
        // The password library is looked for in a folder of the test's own.
        std::filesystem::create_directories(m_dir / "program");
        SetPasswordLibraryFolder((m_dir / "program").string());
        // It stands for the program's own folder, the one place code is loaded from.
        HostAddLibraryFolder((m_dir / "program").string());
        DialogScript().Reset();
        gDatabaseServices = DatabaseServices {};
        ResetStartupState();
        auto name = Pascal("Test");
        m_self = LaunchProcess(nullptr, 1, 32000, name.data(), true, kProcessTypeMain);
        ASSERT_GT(m_self, 0);
    }

    void TearDown() override
    {
        LeastCloseStructure();
        DeleteSecurityManager();
        ReleaseAllTaskUsers();
        TheProcessLaunchServices() = ProcessLaunchServices {};
        Switched() = SwitchedGlobals {};
        gDatabaseServices = DatabaseServices {};
        ResetStartupState();
        SetPasswordLibraryFolder({});
        HostClearLibraryFolders();
        SetLoginShiftKeyProbe(nullptr);
        DialogScript().Reset();
        DisposePseudoResManager();
        SetSharedResourceFilePath({});
        for (int16_t file : m_programFiles)
            if (file != kTbResNoFile)
                TbResFileClose(file);
        SchedulerFixture::TearDown();
    }

    // A new structure (Designer token for every process), closed again when `keepOpen`
    // is false.
    std::string MakeStructure(const std::string& name = "Base.7QB", bool keepOpen = true)
    {
        const std::string path = (m_dir / name).string();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(LeastCreateStructure(path));
        if (!keepOpen)
            LeastCloseStructure();
        return path;
    }

    VSecurityProvider_7Q& Users()
    {
        VSecurityProvider_7Q* p = TheSecurityManager() ? TheSecurityManager()->OwnProvider() : nullptr;
        EXPECT_NE(p, nullptr);
        return *p;
    }

    // Gives the test's own process the token of `user` (null password: internal).
    void BecomeUser(int16_t user)
    {
        VSecurityToken* t = TheSecurityManager()->GetToken(user, nullptr);
        ASSERT_NE(t, nullptr);
        SetProcessToken(m_self, t);
        t->Release();
    }

    testsupport::TempDir m_dir;
    int16_t m_self = 0;
    std::vector<int16_t> m_programFiles;
};

} // namespace dbtest
