// Screen sizes named from the program's shipped 'SCD#' 852, and the print abort.
#include "language/code/CodeHelpers.h"

#include "language/services/PrintServices.h"
#include "tests/language/runtime/InterpreterFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string S(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

using CodeHelpersTest = interptest::InterpreterFixture;

TEST_F(CodeHelpersTest, ScreenSizesMatchWithinFive)
{
    struct Case {
        int16_t width, height;
        const char* name;
    } cases[] = {{1024, 768, "XGA"}, {1029, 763, "XGA"}, {1019, 773, "XGA"}, {1030, 768, "Other size"},
                 {1024, 774, "Other size"}, {1920, 1080, "Full HD"}, {0, 0, "Other size"}};
    uint8_t out[256];
    for (const Case& c : cases) {
        FindScreenName(c.width, c.height, out, 255);
        EXPECT_EQ(c.name, S(out)) << c.width << " x " << c.height;
    }
    FindScreenName(1920, 1080, out, 4);
    EXPECT_EQ("Full", S(out)) << "cut to the maximum";
}

TEST_F(CodeHelpersTest, PrintingIsAbortedUnlessBusy)
{
    const PrintServices saved = ThePrintServices();
    int aborted = 0;
    bool busy = true;
    ThePrintServices().AbortPrintJob = [&] { ++aborted; };
    ThePrintServices().PrintingBusy = [&] { return busy; };
    AbortPrintingUnlessBusy();
    EXPECT_EQ(0, aborted);
    busy = false;
    AbortPrintingUnlessBusy();
    EXPECT_EQ(1, aborted);
    ThePrintServices() = saved;
}

} // namespace
