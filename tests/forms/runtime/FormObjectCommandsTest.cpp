// The commands on the objects of the running form, called as a method calls them: the
// objects named (by name with the star, or by variable) change, the others do not; the
// getters read them back; without a form nothing happens.
#include "tests/forms/runtime/ControlFixture.h"
#include "tests/language/commands/CommandHarness.h"
#include "tests/toolbox/PortTestSupport.h"

#include "forms/runtime/FormObjectCommands.h"
#include "forms/services/FormRuntimeServices.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageProcess.h"

#include <gtest/gtest.h>

using namespace formtest;
using namespace formrec;

namespace {

// Calls the object commands directly and checks their effect on a loaded form with two active
// objects, "name" and "city". A CallBuilder collects the arguments, Run looks up the body
// registered for the command number and calls it, and the body finds its form through the
// CurrentEntryForm service. That service answers with this pointer, so a test takes the form away
// by setting it to null. The objects keep their state between calls, so later cases in a test
// start from what earlier ones left.
VFormContext* gForm = nullptr;

class FormObjectCommandsTest : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        RegisterFormObjectCommands();
        // Kept so that TearDown can put the real service back.
        savedForm_ = TheFormRuntimeServices().CurrentEntryForm;
        // Reads the pointer at each call, so a change to gForm takes effect at once.
        TheFormRuntimeServices().CurrentEntryForm = [] { return gForm; };
        SetText("vName", "Ada");
        SetText("vCity", "Paris");
        // Page 1 holds two variables; page 2 holds nothing.
        AddForm(7, [] {
            // The first, empty list is the background page. The rectangles are top, left, bottom,
            // right, and all 64 event bits of the form are set.
            return MakeForm({ {}, { Active(0, "name", "vName", { 10, 10, 30, 110 }),
                                      Active(0, "city", "vCity", { 40, 10, 60, 110 }) },
                                {} },
                ~uint64_t(0));
        });
        context_ = std::make_unique<VFormContext>(fTable, false);
        // The form has to load before a page can be chosen; on failure the assertion leaves SetUp
        // and gForm stays null.
        ASSERT_TRUE(context_->LoadForm(RefTo(7), false));
        context_->SetCurrentPage(1);
        gForm = context_.get();
    }
    void TearDown() override
    {
        // Cleared before the rest is taken down, so the service cannot hand out a form that is
        // going away.
        gForm = nullptr;
        TheFormRuntimeServices().CurrentEntryForm = savedForm_;
        UnregisterFormObjectCommands();
        ControlFixture::TearDown();
    }
    // Returns nothing because ASSERT_NE needs a void function. A failed assertion ends this call
    // only; the test itself goes on.
    static void Run(cmdtest::CallBuilder& b)
    {
        // The lookup goes by the builder's command number, so RegisterFormObjectCommands must have
        // run.
        CommandBody body = RegisteredCommandBody(b.Call().number);
        ASSERT_NE(body, nullptr) << b.Call().number;
        body(b.Call());
    }
    static bool OK() { return CurrentLanguageProcess().okCode != 0; }
    std::function<VFormContext*()> savedForm_;
};

TEST_F(FormObjectCommandsTest, FontsByNameNumberAndThePasswordName)
{
    struct Case {
        const char* what;
        std::function<void(cmdtest::CallBuilder&)> font;
        int16_t expected;
    } cases[] = {
        { "a number", [](cmdtest::CallBuilder& b) { b.Long(7); }, 7 },
        { "a negative number", [](cmdtest::CallBuilder& b) { b.Long(-3); }, 0 },
        { "the password name", [](cmdtest::CallBuilder& b) { b.Text("\t%password"); }, kObjectPasswordFont },
        { "the password name without its tab is a font name", [](cmdtest::CallBuilder& b) { b.Text("%password"); },
            -1 },
    };
    for (const Case& c : cases) {
        // Sets a known font on the other object, so that a command reaching too far would show.
        Control("city")->SetFont(4);
        cmdtest::CallBuilder b(kCmdSetObjectFont);
        b.Star().Text("name");
        // Adds the third argument, so it has to follow the star and the object's name.
        c.font(b);
        Run(b);
        // An expected -1 means that only the password font is ruled out. That case runs right
        // after the one that sets the password font, so a command that did nothing would fail
        // here.
        if (c.expected >= 0)
            EXPECT_EQ(Control("name")->FontNumber(), c.expected) << c.what;
        else
            EXPECT_NE(Control("name")->FontNumber(), kObjectPasswordFont) << c.what;
        EXPECT_EQ(Control("city")->FontNumber(), 4) << c.what << ": another object is left alone";
    }
    cmdtest::CallBuilder size(kCmdSetObjectFontSize);
    size.Star().Text("city").Long(18);
    Run(size);
    EXPECT_EQ(Control("city")->FontSize(), 18);
    EXPECT_NE(Control("name")->FontSize(), 18);
}

TEST_F(FormObjectCommandsTest, AlignmentCodesBothWaysAndAnUnknownCodeChangesNothing)
{
    // Code asked for, value stored in the object, code read back. The order matters: 4 stores 9,
    // and the unknown codes 5 and 0 after it must leave that 9, which reads back as 4.
    struct Case {
        int32_t code;
        int16_t stored;
        int32_t readBack;
    } cases[] = { { 1, 0, 1 }, { 2, 8, 2 }, { 3, 11, 3 }, { 4, 9, 4 }, { 5, 9, 4 }, { 0, 9, 4 } };
    for (const Case& c : cases) {
        cmdtest::CallBuilder set(kCmdSetObjectAlignment);
        set.Star().Text("name").Long(c.code);
        Run(set);
        EXPECT_EQ(Control("name")->GetAlignment(), c.stored) << c.code;
        cmdtest::CallBuilder get(kCmdGetObjectAlignment);
        // The result starts at -1, which no case expects, so an untouched result is noticed.
        get.Result(MakeLong(-1)).Star().Text("name");
        Run(get);
        EXPECT_EQ(get.ResultValue().Long(), c.readBack) << c.code;
        EXPECT_TRUE(OK());
    }
    cmdtest::CallBuilder none(kCmdGetObjectAlignment);
    // No object has this name: the result becomes 0 and OK is cleared, unlike a getter that finds
    // its object.
    none.Result(MakeLong(-1)).Star().Text("nothing");
    Run(none);
    EXPECT_EQ(none.ResultValue().Long(), 0);
    EXPECT_FALSE(OK()) << "no object matched";
}

TEST_F(FormObjectCommandsTest, ColoursVisibilityEnterableAndFormat)
{
    cmdtest::CallBuilder rgb(kCmdSetObjectRgbColors);
    // "n@" matches names that begin with n, so "name" takes the colours and "city" does not. The
    // foreground comes first, then the background.
    rgb.Star().Text("n@").Long(0xFF0000).Long(0x00FF00);
    Run(rgb);
    EXPECT_EQ(Long(Control("name")->Record(), kActiveControl.fore), 0xFF0000u) << "the wildcard matches";
    EXPECT_EQ(Long(Control("name")->Record(), kActiveControl.back), 0x00FF00u);
    // Still the 0 of the zeroed record.
    EXPECT_EQ(Long(Control("city")->Record(), kActiveControl.fore), 0u);

    cmdtest::CallBuilder hide(kCmdSetObjectVisible);
    hide.Star().Text("city").Bool(false);
    Run(hide);
    EXPECT_TRUE(Control("city")->IsHidden());
    // Shown again after hiding, which proves both directions on the same object.
    cmdtest::CallBuilder show(kCmdSetObjectVisible);
    show.Star().Text("city").Bool(true);
    Run(show);
    EXPECT_FALSE(Control("city")->IsHidden());

    cmdtest::CallBuilder lock(kCmdSetObjectEnterable);
    lock.Star().Text("name").Bool(false);
    Run(lock);
    EXPECT_FALSE(Control("name")->GetEntryFlag());
    // The other object stays enterable, as the call named just one.
    EXPECT_TRUE(Control("city")->GetEntryFlag());

    cmdtest::CallBuilder format(kCmdSetObjectFormat);
    format.Star().Text("city").Text("###.##");
    Run(format);
    cmdtest::CallBuilder get(kCmdGetObjectFormat);
    get.Result(MakeText("", 0)).Star().Text("city");
    Run(get);
    // Length byte first, then the characters, hence text + 1 and text[0] below.
    Str255 text = {};
    ASSERT_TRUE(GetValueText(get.ResultValue(), text));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "###.##");
}

TEST_F(FormObjectCommandsTest, WithoutAFormNothingChangesAndTheGettersAnswerNothing)
{
    // Set while the form is still there; the command below asks for 9, so a 3 at the end means it
    // changed nothing.
    Control("name")->SetFont(3);
    gForm = nullptr;
    cmdtest::CallBuilder font(kCmdSetObjectFont);
    font.Star().Text("name").Long(9);
    Run(font);
    cmdtest::CallBuilder get(kCmdGetObjectAlignment);
    get.Result(MakeLong(-1)).Star().Text("name");
    Run(get);
    cmdtest::CallBuilder format(kCmdGetObjectFormat);
    format.Result(MakeText("", 0)).Star().Text("name");
    Run(format);
    // The form is put back before the checks.
    gForm = context_.get();
    EXPECT_EQ(Control("name")->FontNumber(), 3);
    EXPECT_EQ(get.ResultValue().Long(), 0);
    // Starts as a one-character text, so the length 0 checked below has to come from the getter's
    // empty answer.
    Str255 text = { 1, 'x' };
    GetValueText(format.ResultValue(), text);
    EXPECT_EQ(text[0], 0);
}

TEST_F(FormObjectCommandsTest, TheObjectsListOfTheFormAndOfAnEmptyPage)
{
    cmdtest::CallBuilder all(kCmdFormObjectsList);
    // Three arrays in the order names, variables, pages, filled in step with one entry for each
    // object.
    all.Variable("aNames").Variable("aVars").Variable("aPages");
    Run(all);
    EXPECT_TRUE(OK());
    LanguageValueRecord names = Var(kScopeProcess, "aNames");
    // Both objects are on page 1; the background page and page 2 add nothing.
    ASSERT_EQ(names.ArrayCount(), 2);
    LanguageValueRecord pages = Var(kScopeProcess, "aPages");
    ASSERT_EQ(pages.ArrayCount(), 2);

    // Without the star the list covers the whole form. With it, the current page alone counts, so
    // the empty page 2 gives 0 although the form still has two objects.
    context_->SetCurrentPage(2);
    cmdtest::CallBuilder empty(kCmdFormObjectsList);
    empty.Variable("aNames").Variable("aVars").Variable("aPages").Star();
    Run(empty);
    EXPECT_TRUE(OK()) << "an empty page gives empty arrays";
    // The first call left two elements, so 0 shows that the arrays were emptied and not just
    // skipped.
    EXPECT_EQ(Var(kScopeProcess, "aNames").ArrayCount(), 0);
    EXPECT_EQ(Var(kScopeProcess, "aPages").ArrayCount(), 0);
}

TEST_F(FormObjectCommandsTest, TheHighlightToggleInvertsTheTextObjectsAndLeavesButtonsAlone)
{
    // Gives the drawing a 200 by 100 pixel target whose pixels can be read back.
    porttest::ScopedPort port(200, 100);
    VFormObject_Control* name = Control("name");
    // A blank corner of the object: white before, inverted after, white again after a
    // second toggle.
    auto corner = [&] {
        // Reads two pixels in from the bottom right: a right edge of 110 and a bottom of 30 give
        // pixel 108, 28. The mask keeps the 24 colour bits, and each call draws the object anew
        // first.
        const TbRect r = name->GetRectInWindow();
        name->DrawWithPainter(nullptr, 1);
        return port.at(r.right - 2, r.bottom - 2) & 0xFFFFFFu;
    };
    // Has to be taken before the first toggle, as both later pixels are compared with it.
    const uint32_t before = corner();
    cmdtest::CallBuilder toggle(kCmdToggleObjectHighlight);
    toggle.Star().Text("name");
    Run(toggle);
    EXPECT_TRUE(name->IsHighlighted());
    EXPECT_FALSE(Control("city")->IsHighlighted()) << "only the named object";
    // The complement is taken before the mask, so white 0xFFFFFF becomes 0.
    EXPECT_EQ(corner(), ~before & 0xFFFFFFu) << "drawn inverted";
    cmdtest::CallBuilder again(kCmdToggleObjectHighlight);
    again.Star().Text("name");
    Run(again);
    EXPECT_FALSE(name->IsHighlighted());
    EXPECT_EQ(corner(), before);

    // Turns the text object into a button, so the same command on the same object now has to leave
    // the flag alone.
    Control("city")->SetSubtype(kCtlButton);
    cmdtest::CallBuilder button(kCmdToggleObjectHighlight);
    button.Star().Text("city");
    Run(button);
    EXPECT_FALSE(Control("city")->IsHighlighted()) << "a button keeps its own highlighting";
}

} // namespace
