// The break marks of a method document follow the break manager: a break point added
// or removed for the document's method reaches its break lines through the change
// message, and a document of another method sees none.
#include "design/methodeditor/MethodDocument.h"

#include "tests/design/debugger/DebuggerFixture.h"

#include <gtest/gtest.h>

namespace {

class MethodBreakLinesTest : public debugtest::DebuggerFixture {};

TEST_F(MethodBreakLinesTest, BreakPointsReachTheDocumentOfTheirMethod)
{
    AddMethod("Marked", {TokenLineBuilder().Long(1).Take(), TokenLineBuilder().Long(2).Take(),
                         TokenLineBuilder().Long(3).Take()});
    const int16_t code = fMethods.back().resource;
    ME_Document doc, other;
    doc.SetMethodId(code);
    other.SetMethodId(int16_t(code + 1));
    debugtest::ProjectSource source(code);
    const int32_t id = Manager().AddBreak(source, 2, true);
    ASSERT_GT(id, 0);
    Manager().Notify();
    EXPECT_EQ(doc.BreakIdAt(0), 0);
    EXPECT_EQ(doc.BreakIdAt(1), id) << "line 2 carries the break";
    EXPECT_EQ(doc.BreakIdAt(2), 0);
    EXPECT_EQ(doc.BreakIdAt(40), 0) << "past the end: none";
    EXPECT_EQ(other.BreakIdAt(1), 0);
    Manager().RemoveBreakById(id);
    Manager().Notify();
    EXPECT_EQ(doc.BreakIdAt(1), 0);
}

} // namespace
