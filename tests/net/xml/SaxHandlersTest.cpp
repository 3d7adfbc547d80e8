// The SAX handler stack, the input sources and the parse error text, with the XML
// library's own SAX parser set up as every parser of the program is.
#include "net/xml/SaxHandlers.h"

#include "net/services/XmlFetchServices.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlText.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <xercesc/dom/DOMLSInput.hpp>
#include <xercesc/framework/Wrapper4DOMLSInput.hpp>
#include <xercesc/parsers/SAXParser.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records what the SAX handler stack does as lines of text in gLog, so that a test compares a
// whole parse with one expected list. Each element gets a handler from its parent's ChildHandler,
// which logs the start, and that handler's destructor logs the end. Between the two come its
// attributes, characters and any fatal error. The fixture wires one stack into a parser as both
// document and error handler, and Parse feeds it text from a handle. The log is global and
// outlives each fixture, so SetUp empties it.
std::vector<std::string> gLog;

class Recording : public XML_Handlers {
public:
    explicit Recording(std::string name) : fName(std::move(name)) {}
    ~Recording() override { gLog.push_back("end " + fName); }
    XML_Handlers* ChildHandler(const std::string& name) override
    {
        gLog.push_back("start " + name);
        // Null means no handler for this element: "<skip><d/></skip>" logs "start skip" and then
        // neither a start for d nor an end for skip.
        return name == "skip" ? nullptr : new Recording(name);
    }
    void Attribute(const std::string& name, const std::string& value) override
    {
        gLog.push_back(fName + " " + name + "=" + value);
    }
    void Characters(const XMLCh* chars, XMLSize_t count) override
    {
        // The count bounds the text, since a SAX parser hands over a piece of its buffer with no
        // terminator to rely on.
        const std::string text = XmlToMacRoman(std::u16string(reinterpret_cast<const char16_t*>(chars), count));
        // Text of only spaces and newlines is dropped, so the line breaks a test puts between
        // elements do not shift the entries it expects.
        if (text.find_first_not_of(" \n") != std::string::npos)
            gLog.push_back(fName + " chars " + text);
    }
    void FatalError(const std::string&, int32_t line, int32_t, const std::string&) override
    {
        gLog.push_back(fName + " fatal at line " + std::to_string(line));
    }

private:
    std::string fName;
};

class SaxHandlersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here makes gtest skip the test body but still run TearDown, where
        // resetting the empty parser pointer does nothing.
        ASSERT_TRUE(XmlLibraryReady());
        gLog.clear();
        handlers.SetRootHandler(new Recording("root"));
        // The library is started before its first parser is made.
        fParser = std::make_unique<xercesc::SAXParser>();
        ConfigureClosedParser(parser());
        // The parser keeps plain pointers to the stack and does not own it. The same object takes
        // the errors, which is how a fatal error can reach the handler of the innermost open
        // element.
        parser().setDocumentHandler(&handlers);
        parser().setErrorHandler(&handlers);
    }
    void TearDown() override
    {
        fParser.reset();
        // The fetch hook is global; without this reset the lambda of one test would answer the
        // next one.
        gXmlFetchServices = XmlFetchServices {};
    }
    xercesc::SAXParser& parser() { return *fParser; }
    // Parses the text from a handle, through the blob input source.
    void Parse(const std::string& text)
    {
        // The handle holds exactly the bytes of the text, with no terminating zero, so the input
        // source has to go by the handle's size.
        Handle h = TbHandleNew(int32_t(text.size()));
        std::memcpy(*h, text.data(), text.size());
        xercesc::DOMLSInput* input = MakeBlobInputSource(h);
        ASSERT_NE(input, nullptr);
        EXPECT_NE(TbHandleGetState(h) & kTbHandleLocked, 0) << "locked for the parse";
        {
            // The last argument makes the wrapper own the input. Leaving this block deletes it,
            // which has to happen before the lock can be checked as released.
            xercesc::Wrapper4DOMLSInput source(input, nullptr, true);
            // A parse that throws is not a failure here; the tests judge it by the log and by the
            // handler that is current afterwards.
            try {
                parser().parse(source);
            } catch (...) {
            }
        }
        EXPECT_EQ(TbHandleGetState(h) & kTbHandleLocked, 0) << "unlocked after it";
        TbHandleDispose(h);
    }

    // Declared before the parser and so destroyed after it, which keeps the parser's pointers to
    // the stack valid.
    SAX_Handlers handlers;
    std::unique_ptr<xercesc::SAXParser> fParser;
};

TEST_F(SaxHandlersTest, NestedElementsPushAndPopInnermostFirst)
{
    Parse("<a><b><c>text</c></b><skip><d/></skip></a>");
    EXPECT_EQ(gLog, (std::vector<std::string> { "start a", "start b", "start c", "c chars text", "end c", "end b",
                                                 "start skip", "end a" }));
    ASSERT_NE(handlers.Current(), nullptr);
    EXPECT_EQ(handlers.Current()->parent, nullptr) << "the root is current again";
}

TEST_F(SaxHandlersTest, AttributesComeInDocumentOrderBeforeTheCharacters)
{
    // The names run backwards through the alphabet, so a sorted order could not pass for document
    // order.
    Parse("<a z=\"1\" y=\"2\" x=\"3\">in a</a>");
    EXPECT_EQ(gLog,
              (std::vector<std::string> { "start a", "a z=1", "a y=2", "a x=3", "a chars in a", "end a" }));
}

TEST_F(SaxHandlersTest, ABrokenParseLeavesItsHandlersUntilTheNextParseStarts)
{
    // The end tag of b arrives while c is open, on the second line. No end events follow, so the
    // handlers of a, b and c stay on the stack.
    Parse("<a><b>\n<c></b>");
    ASSERT_GE(gLog.size(), 4u);
    EXPECT_EQ(gLog[3], "c fatal at line 2") << "the error reaches the element being parsed";
    EXPECT_NE(handlers.Current()->parent, nullptr) << "the parse stopped inside its elements";
    gLog.clear();
    Parse("<e/>");
    // The three ends belong to the broken parse: they appear only once the second parse starts,
    // innermost first and ahead of its own first element.
    EXPECT_EQ(gLog, (std::vector<std::string> { "end c", "end b", "end a", "start e", "end e" }));
    EXPECT_EQ(handlers.Current()->parent, nullptr);
}

TEST_F(SaxHandlersTest, OnlyHttpAndHttpsAtTheStartAreUrls)
{
    const std::pair<const char*, bool> cases[] = {
        { "http://127.0.0.1/a.xml", true }, { "HTTPS://host/a.xml", true }, { "Http://x", true },
        { "/data/http://x.xml", false },    { "ftp://host/a.xml", false },  { "http:/x", false },
        { "", false },                      { "C:\\http\\a.xml", false },
    };
    for (const auto& [text, url] : cases)
        EXPECT_EQ(IsUrlText(text), url) << text;
}

TEST_F(SaxHandlersTest, AUrlIsFetchedIntoMemoryAndAPathIsAFile)
{
    // Static, so that the lambda below can write it without a capture.
    static std::string gAsked;
    gXmlFetchServices.FetchUrl = [](const std::string& url, std::string& body) {
        gAsked = url;
        body = "<fetched/>";
        return true;
    };
    for (const std::string& text : { std::string("http://127.0.0.1:1/doc.xml") }) {
        xercesc::DOMLSInput* input = MakePathInputSource(text);
        ASSERT_NE(input, nullptr);
        xercesc::Wrapper4DOMLSInput source(input, nullptr, true);
        parser().parse(source);
    }
    EXPECT_EQ(gAsked, "http://127.0.0.1:1/doc.xml");
    EXPECT_EQ(gLog, (std::vector<std::string> { "start fetched", "end fetched" }));

    // A fetch that reports failure gives no input source at all, so callers have to test for null
    // before wrapping it.
    gXmlFetchServices.FetchUrl = [](const std::string&, std::string&) { return false; };
    EXPECT_EQ(MakePathInputSource("https://127.0.0.1:1/none.xml"), nullptr);

    testsupport::TempDir dir;
    // The space in the name checks that a plain path reaches the file without being escaped.
    const std::string file = (dir.path() / "local file.xml").string();
    const std::string xml = "<local/>";
    testsupport::WriteFileBytes(file, std::vector<uint8_t>(xml.begin(), xml.end()));
    gLog.clear();
    xercesc::DOMLSInput* input = MakePathInputSource(file);
    ASSERT_NE(input, nullptr);
    xercesc::Wrapper4DOMLSInput source(input, nullptr, true);
    parser().parse(source);
    EXPECT_EQ(gLog, (std::vector<std::string> { "start local", "end local" }));
}

TEST_F(SaxHandlersTest, TheRedirectReadsEveryEntityFromItsFile)
{
    SaxDTDRedirectHandlers redirect;
    redirect.path = "/tmp/the.dtd";
    const XMLCh other[] = { u'x', 0 };
    // Both identifiers are "x" and neither shows in the result: the source names the redirect's
    // path whatever was asked for.
    xercesc::InputSource* source = redirect.resolveEntity(other, other);
    ASSERT_NE(source, nullptr);
    const std::string id = XmlToUtf8(reinterpret_cast<const char16_t*>(source->getSystemId()));
    // Only the last 12 characters, the length of "/tmp/the.dtd", are compared, so a prefix before
    // the path is allowed.
    EXPECT_EQ(id.substr(id.size() - 12), "/tmp/the.dtd") << id;
    delete source;
}

TEST_F(SaxHandlersTest, TheErrorTextNamesLineAndColumnInShortWords)
{
    const int16_t ref =
        TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
    ASSERT_GE(ref, 0) << "Framework.RSR is shipped";
    const std::u16string message = u"unexpected end";
    std::string out;
    FormatXmlErrorText(out, nullptr, 3, 17, reinterpret_cast<const XMLCh*>(message.c_str()));
    EXPECT_EQ(out, "unexpected end : line 3, column 17.");
    // Line and column are 16-bit numbers; the text never passes 255 characters.
    const std::u16string longMessage(300, u'm');
    // A message of 300 characters fills the whole text, and the cut at 255 leaves no room for the
    // line and column.
    FormatXmlErrorText(out, nullptr, 70000, 1, reinterpret_cast<const XMLCh*>(longMessage.c_str()));
    EXPECT_EQ(out.size(), 255u);
    FormatXmlErrorText(out, nullptr, 70000, 1, reinterpret_cast<const XMLCh*>(message.c_str()));
    // 70000 - 65536 = 4464: the line number wraps at 16 bits.
    EXPECT_EQ(out, "unexpected end : line 4464, column 1.");
    TbResFileClose(ref);
}

} // namespace
