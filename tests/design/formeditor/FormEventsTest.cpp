// The form's events from the property list with nothing selected: one event on and
// off, Option setting or clearing all 64, a form that may not change refusing.
#include "tests/design/formeditor/EditingPage.h"

#include "framework/windows/VCommand.h"
#include "host/InputState.h"

namespace {

using namespace editingpage;

class FormEventsTest : public EditingTest {
protected:
    void TearDown() override
    {
        HostInputSetKey(kHostKeyAlt, false);
        EditingTest::TearDown();
    }
};

bool Apply(LayoutEditor& e, int32_t id, int32_t value)
{
    VCommand command(id);
    command.SetLong(nullptr, value, false);
    bool changed = false;
    return e.ApplyProperty(id, command, &changed);
}

TEST_F(FormEventsTest, AnEventOfTheFormGoesOnAndOffAndOptionSetsThemAll)
{
    Page page;
    LayoutEditor& e = *page.editor;
    page.Add("a", { 0, 0, 10, 10 });
    EXPECT_EQ(e.IsFormPropertyApplicable(370), 1) << "the form's first event can be set";
    e.fProperties.formFlags[0] = e.fProperties.formFlags[1] = 0;
    struct Step {
        int32_t id, value;
        bool option;
        uint32_t low, high;
    } steps[] = {
        { 370, 1, false, 1u, 0u },
        { 404, 1, false, 1u, 1u << 2 }, // event 34, in the high half
        { 370, 0, false, 0u, 1u << 2 },
        { 380, 1, true, 0xFFFFFFFFu, 0xFFFFFFFFu },
        { 371, 0, true, 0u, 0u },
    };
    for (const Step& s : steps) {
        HostInputSetKey(kHostKeyAlt, s.option);
        ASSERT_TRUE(Apply(e, s.id, s.value)) << s.id;
        EXPECT_EQ(e.fProperties.formFlags[0], s.low) << s.id;
        EXPECT_EQ(e.fProperties.formFlags[1], s.high) << s.id;
    }
    HostInputSetKey(kHostKeyAlt, false);
    EXPECT_TRUE(e.modified);
    EXPECT_EQ(page.Chain(), "a") << "the objects are not touched";
    // A form that may not change beeps and keeps its events.
    e.editable = false;
    const int32_t beeps = e.beeps;
    EXPECT_FALSE(Apply(e, 370, 1));
    EXPECT_EQ(e.fProperties.formFlags[0], 0u);
    EXPECT_EQ(e.beeps, beeps + 1);
}

} // namespace
