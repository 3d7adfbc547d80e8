// What the SOAP call asks and the tags of a text, through fakes of the web server's
// entries: the result outside a call, the selectors, and OK.
#include "net/xml/WebRequestCommands.h"

#include "language/dispatch/CommandNumbers.h"
#include "net/services/WebTextServices.h"

#include "tests/net/xml/XmlMethodFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fakes for the two web server entries stand behind the commands, and this flag tells the SOAP
// fake whether a call is in progress. Info calls the command body directly with a preset result,
// so an untouched result can be told from a written one; the tag tests run typed method lines and
// look at vOut and OK. SetUp clears the flag, and a test raises it when it wants a call.
bool gInCall = false;

class WebRequestCommandsTest : public xmlmethod::XmlMethodFixture {
protected:
    void SetUp() override
    {
        XmlMethodFixture::SetUp();
        RegisterWebRequestCommands();
        gInCall = false;
        gWebTextServices.SoapRequestText = [](int32_t selector, std::string& out) {
            if (!gInCall)
                return false;
            // Every selector but 3 would get "Get" here, so the empty text for 2 and the kept text
            // for 0 and 4 are the command's own doing.
            out = selector == 3 ? "\"urn:x#Get\"" : "Get";
            return true;
        };
        gWebTextServices.ProcessTags = [](Handle text) -> Handle {
            std::string s(*text ? *text : "", size_t(TbHandleGetSize(text)));
            // Only the first marker is replaced, and a text without one comes back as an equal
            // copy in a new handle; the input handle is left alone.
            const size_t at = s.find("<!--T-->");
            if (at != std::string::npos)
                s.replace(at, 8, "tag");
            Handle h = TbHandleNew(int32_t(s.size()));
            if (!s.empty())
                std::memcpy(*h, s.data(), s.size());
            return h;
        };
    }
    void TearDown() override
    {
        gWebTextServices = WebTextServices {};
        UnregisterWebRequestCommands();
        XmlMethodFixture::TearDown();
    }
    // The kind of the preset matters as well as its text: a fixed string of 5 can take only the
    // first five characters of the answer.
    static std::string Info(int32_t selector, LanguageValueRecord preset)
    {
        cmdtest::CallBuilder b(kCmdSoapRequestInfo);
        b.Long(selector).Result(preset);
        RegisteredCommandBody(kCmdSoapRequestInfo)(b.Call());
        uint8_t s[256] = {};
        GetValueText(*b.Call().result, s);
        // The text is a Pascal string: byte 0 holds the length and the characters start at byte 1,
        // so 256 bytes hold at most 255 characters.
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    }
};

TEST_F(WebRequestCommandsTest, TheSelectorsGiveTheCallsTextsAndOutsideACallNothingChanges)
{
    EXPECT_EQ(Info(1, MakeText("kept", 4)), "kept");
    gInCall = true;
    struct Case {
        int32_t selector;
        const char* text;
    } cases[] = { { 1, "Get" }, { 2, "" }, { 3, "\"urn:x#Get\"" }, { 0, "kept" }, { 4, "kept" } };
    for (const Case& c : cases)
        EXPECT_EQ(Info(c.selector, MakeText("kept", 4)), c.text) << c.selector;
    // A fixed-string result is cut to its length.
    EXPECT_EQ(Info(3, MakeFixedString(5, PString(""))), "\"urn:");
}

TEST_F(WebRequestCommandsTest, TagsAreExpandedAndATextWithoutTagsStaysAsItIs)
{
    // Starting from 0 proves that the command itself sets OK to 1.
    CurrentLanguageProcess().okCode = 0;
    ASSERT_EQ(0, RunText({ "ProcessTagsInText(\"a<!--T-->b\";vOut)" }));
    EXPECT_EQ(TextVar("vOut"), "atagb");
    EXPECT_EQ(Ok(), 1);
    ASSERT_EQ(0, RunText({ "ProcessTagsInText(\"plain text\";vOut)" }));
    EXPECT_EQ(TextVar("vOut"), "plain text");
}

TEST_F(WebRequestCommandsTest, WithoutTheWebServerNoTagIsExpandedAndOkIsZero)
{
    gWebTextServices = WebTextServices {};
    ASSERT_EQ(0, RunText({ "vOut:=\"before\"", "ProcessTagsInText(\"a<!--T-->b\";vOut)" }));
    EXPECT_EQ(TextVar("vOut"), "before");
    EXPECT_EQ(Ok(), 0);
}

} // namespace
