// A fixture with a resource file holding the application palette.
#pragma once

#include "support/drawing/ObjectColors.h"
#include "support/services/DrawingHelperServices.h"
#include "support/services/ListServices.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A resource file holding 'pltt' 1010 with the given colours, current while the
// fixture lives.
class AppPalette : public ::testing::Test {
protected:
    // storedCount goes into the header as given, high byte first, apart from the number of colours
    // really stored, so a test can claim more entries than the data holds.
    void OpenPalette(const std::vector<int32_t>& colors, int16_t storedCount)
    {
        std::string path = (fDir / "palette.rsrc").string();
        TbResFileCreateByName(path);
        fRef = TbResFileOpenByName(path);
        ASSERT_GT(fRef, 0);
        Handle h = TbHandleNewZeroed(int32_t(16 + 16 * colors.size()));
        uint8_t* p = reinterpret_cast<uint8_t*>(*h);
        p[0] = uint8_t(storedCount >> 8);
        p[1] = uint8_t(storedCount);
        for (size_t i = 0; i < colors.size(); ++i) {
            uint8_t* e = p + 16 + 16 * i;
            // Each 8-bit part fills both bytes of a 16-bit one, so 0x112233 is stored as 0x1111,
            // 0x2222, 0x3333.
            e[0] = e[1] = uint8_t(colors[i] >> 16);
            e[2] = e[3] = uint8_t(colors[i] >> 8);
            e[4] = e[5] = uint8_t(colors[i]);
        }
        TbResourceAdd(h, "pltt"_os, kAppPaletteId, nullptr);
        // A palette found earlier is forgotten here, so that the next lookup reads the resource
        // just added.
        ForgetAppPalette();
    }
    void TearDown() override
    {
        ForgetAppPalette();
        if (fRef > 0)
            TbResFileClose(fRef);
        // The service tables are global; fresh ones keep a test's replacements, such as
        // ColorPaletteMode, from reaching the next test.
        TheDrawingHelperServices() = DrawingHelperServices {};
        TheListServices() = ListServices {};
    }
    testsupport::TempDir fDir;
    int16_t fRef = -1;
};
