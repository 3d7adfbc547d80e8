// What the tests of the looks share: the framework's look handlers made (their
// numbered colours), the shipped resources open ('STR#' 145, 104, 803), and helpers.
#pragma once

#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/VIObj.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/services/AppearanceServices.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace formtest {

// Brings up what the appearance code needs, in the order memory manager, look handlers, resource
// file, and takes it down in reverse. Only what SetUp made itself is released, so a test can also
// run where these already exist. The helpers turn Pascal strings into C++ ones and back and
// compare colours.
inline std::string P(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// A Pascal string of a C text.
struct PStr {
    // The length is one byte, so of 300 characters the first 255 are kept.
    explicit PStr(const std::string& s)
    {
        bytes[0] = uint8_t(std::min<size_t>(s.size(), 255));
        std::memcpy(bytes + 1, s.data(), bytes[0]);
    }
    // Points into the object, so the pointer is good only as long as the PStr lives.
    operator const uint8_t*() const { return bytes; }
    uint8_t bytes[256] { 0 };
};

inline bool SameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class AppearanceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be asked before the next call, after which the pointer tells nothing about who made
        // it.
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        madeLooks_ = !LookHandlersAreMade();
        InitLookHandlers();
        const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
        resources_ = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_GT(resources_, 0) << path << " is not built";
        savedServices_ = TheAppearanceServices();
        appearance::RefreshSystemColors();
    }
    void TearDown() override
    {
        TheAppearanceServices() = savedServices_;
        // SetUp can stop at its assertion without an open file; TearDown runs all the same.
        if (resources_ > 0)
            TbResFileClose(resources_);
        if (madeLooks_)
            ReleaseLookHandlers();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    void SetPrinting(bool on)
    {
        // `on` is captured by value, as the hook is called after this method has returned.
        TheAppearanceServices().IsPrintingPort = [on] { return on; };
    }

    bool madeMemory_ = false, madeLooks_ = false;
    int16_t resources_ = 0;
    AppearanceServices savedServices_;
};

} // namespace formtest
