// The program's own resource files, open as the program's start opens them, for the
// XML tests that read texts of them (the time separator, the XML messages and words).
#pragma once

#include "app/ToolboxStart.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xmltest {

class ProgramResources {
public:
    ProgramResources()
    {
        CreateMemoryMgr();
        for (const char* name : { "Intl.RSR", "Framework.RSR", "Res7Q.RSR" }) {
            const std::string path = (testsupport::ShareDir() / name).string();
            const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
            EXPECT_NE(ref, kTbResNoFile) << path;
            if (ref == kTbResNoFile)
                continue;
            if (std::string(name) != "Intl.RSR")
                UseProgramByteOrder(ref);
            fFiles.push_back(ref);
        }
    }
    ~ProgramResources()
    {
        for (int16_t ref : fFiles)
            TbResFileClose(ref);
    }
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

private:
    std::vector<int16_t> fFiles;
};

} // namespace xmltest
