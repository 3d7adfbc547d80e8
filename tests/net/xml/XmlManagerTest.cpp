// The XML manager and what the language's XML commands stand on: element references
// that name live elements only, the handlers given to the library, the SAX writers and
// readers of open document files, the per-process write options over real process
// switches, and the transfers between nodes and a command's parameters.
#include "net/xml/XMLMgr.h"

#include "app/ProcessGlobals.h"
#include "framework/text/IndexedStrings.h"
#include "net/xml/VXmlPrefsFile.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlCommandSupport.h"
#include "net/xml/XmlText.h"
#include "support/data/DataFileIO.h"
#include "toolbox/Files.h"
#include "toolbox/Text.h"

#include "tests/app/SchedulerFixture.h"
#include "tests/language/commands/CommandHarness.h"
#include "tests/net/xml/XmlFixture.h"
#include "tests/support/TestSupport.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace xc = xercesc;
using namespace cmdtest;

// Drives the XML manager with documents built in memory, with parsed text and with real open
// files. Element references are made from a document and a node, read back into two ids and
// resolved through the manager, which must refuse stale ones. SAX writers and readers are looked
// up by file reference number, and a reader's events wait in a queue that the test reads after the
// parse. The node tests move text and attributes to and from command parameters. The last fixture
// runs real processes to show that write options belong to the current process. Errors are read
// from the language process's handler and OK codes, so they are cleared between cases.
std::string Utf8(const XMLCh* s) { return XmlToUtf8(s); }

// A DOM document parsed by a closed parser (the test keeps the parser).
struct Parsed {
    // Owns the document, so releasing the parser ends doc too, and nodes taken from it must not be
    // used after that.
    xc::DOMLSParser* parser = nullptr;
    // Null when the parse threw. It can also be a partial tree after a reported error.
    xc::DOMDocument* doc = nullptr;
};

// Parses text held in memory. A resolver turns on the loading of external DTDs, and without one
// that stays as the closed configuration leaves it. The parser comes back even when the parse
// fails, so the caller has one to release in each case.
Parsed Parse(const std::string& text, xc::DOMErrorHandler* errors = nullptr,
             xc::DOMLSResourceResolver* resolver = nullptr, bool keepEntities = false)
{
    Parsed p;
    auto* ls = static_cast<xc::DOMImplementationLS*>(xc::DOMImplementationRegistry::getDOMImplementation(u"LS"));
    p.parser = ls->createLSParser(xc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
    // Comes before the parameters below, which loosen it for the one case that needs it. Called
    // afterwards it could undo them.
    ConfigureClosedParser(*p.parser);
    xc::DOMConfiguration* c = p.parser->getDomConfig();
    if (errors)
        c->setParameter(xc::XMLUni::fgDOMErrorHandler, errors);
    if (resolver) {
        // The redirect is the one way an external DTD may come in.
        c->setParameter(xc::XMLUni::fgXercesLoadExternalDTD, true);
        c->setParameter(xc::XMLUni::fgDOMResourceResolver, resolver);
    }
    // With true, entity references stay in the tree as nodes; with false their text takes their
    // place.
    c->setParameter(xc::XMLUni::fgDOMEntities, keepEntities);
    xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "test");
    // false means the wrapper does not adopt the source. The source lives on the stack, so the
    // wrapper must not delete it.
    xc::Wrapper4InputSource input(&source, false);
    try {
        p.doc = p.parser->parse(&input);
    } catch (...) {
        // Whatever is thrown counts as no document, which lets tests of broken input go on.
        p.doc = nullptr;
    }
    return p;
}

// Gives each test an empty manager and a language process that records raised codes, so a failed
// call can be checked by its code and by OK.
class XmlManagerTest : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        // The library has to be up before a manager is made or a DOM implementation is asked for.
        ASSERT_TRUE(XmlLibraryReady());
        MakeNewXmlManager();
        // The raised codes are recorded as for an installed error method.
        CurrentLanguageProcess().handlerInstalled = true;
    }
    void TearDown() override
    {
        // The manager goes first, while the process and memory set up by the base fixture still
        // exist.
        DestroyXmlManager();
        CommandFixture::TearDown();
    }
    int16_t Raised() const { return CurrentLanguageProcess().handlerCode; }
    int16_t Ok() const { return CurrentLanguageProcess().okCode; }
    // Both values outlast a call, so without this a code from an earlier case could pass for the
    // present one.
    void ClearRaised()
    {
        CurrentLanguageProcess().handlerCode = 0;
        CurrentLanguageProcess().okCode = 1;
    }
    // A document made as the create command makes it: the manager owns it.
    XML7QDoc* MakeDocument(const char16_t* root, std::initializer_list<const char16_t*> children)
    {
        // No parser stands behind this document; it is built node by node. The children are
        // appended in the order given, so the first name is the root's first child.
        xc::DOMImplementation* core = xc::DOMImplementationRegistry::getDOMImplementation(u"Core");
        xc::DOMDocument* doc = core->createDocument(nullptr, root, nullptr);
        for (const char16_t* c : children)
            doc->getDocumentElement()->appendChild(doc->createElement(c));
        return XmlManager().AddDocument(nullptr, doc, doc->getDocumentElement(), nullptr, true);
    }
    // Uses a fresh call each time with no result type set, so the reference comes back as a fixed
    // string.
    std::string Ref(XML7QDoc* doc, xc::DOMNode* node)
    {
        CallBuilder b;
        FormatElementRef(b.Call(), doc, node);
        return PStr(b.ResultValue().FixedText());
    }
    // As a member it opens the files before SetUp runs and closes them after TearDown, so message
    // texts can be read throughout.
    xmltest::ProgramResources resources; // the XML messages and words
};

TEST_F(XmlManagerTest, ElementReferencesAreSixteenHexDigitsOfTwoIds)
{
    XML7QDoc* doc = MakeDocument(u"Root", { u"A", u"B" });
    ASSERT_NE(nullptr, doc);
    xc::DOMNode* a = doc->Document()->getDocumentElement()->getFirstChild();
    xc::DOMNode* b = a->getNextSibling();

    // No result type is given here, and the reference then arrives as a fixed string.
    CallBuilder undefinedResult;
    FormatElementRef(undefinedResult.Call(), doc, a);
    ASSERT_EQ(kLvFixedString, undefinedResult.ResultValue().type);
    const std::string refA = PStr(undefinedResult.ResultValue().FixedText());
    ASSERT_EQ(16u, refA.size());
    EXPECT_EQ(std::string::npos, refA.find_first_not_of("0123456789ABCDEF")) << refA;
    // Eight digits and the closing null. The first half of a reference is the document's id in
    // uppercase hex, padded with zeros.
    char docDigits[9];
    std::snprintf(docDigits, sizeof docDigits, "%08X", unsigned(doc->Id()));
    EXPECT_EQ(docDigits, refA.substr(0, 8));
    const std::string refB = Ref(doc, b);
    EXPECT_EQ(refA.substr(0, 8), refB.substr(0, 8)) << "one document";
    EXPECT_NE(refA.substr(8), refB.substr(8));
    EXPECT_EQ(refA, Ref(doc, a)) << "the same element, the same reference";

    // A text result that holds a reference already takes the new one as a text.
    CallBuilder textResult;
    // Starts with the other element's reference, so a result left unwritten would be noticed, and
    // the type must stay text.
    textResult.Result(MakeText(refB.data(), 16));
    FormatElementRef(textResult.Call(), doc, a);
    ASSERT_EQ(kLvText, textResult.ResultValue().type);
    EXPECT_EQ(refA, TextOf(textResult.ResultValue()));

    // A null document gives zeros in both halves, and a document without an element gives zeros in
    // the second half alone.
    EXPECT_EQ("0000000000000000", Ref(nullptr, nullptr));
    EXPECT_EQ(std::string(docDigits) + "00000000", Ref(doc, nullptr));

    struct Case {
        std::string text;
        uint32_t document, element;
    };
    uint32_t d = 0, e = 0;
    // Learns the element's id from the reference itself, to serve as the expected value in the
    // first row below.
    ParseElementRefText(refA, d, e);
    const uint32_t elementA = e;
    // The first eight characters belong to the document and the next eight to the element, and
    // characters that do not count still take up their place. In "1-2-3-4-00000005" the first
    // eight hold 1, 2, 3 and 4, giving 0x1234, and the rest gives 5. In the second row the b is
    // dropped, leaving 0x2.
    const Case cases[] = {
        { refA, doc->Id(), elementA },
        { "0000001A0000002b", 0x1A, 0x2 },        // lowercase digits are skipped
        { "12", 0x12, 0 },                         // as far as it goes
        { "1-2-3-4-00000005", 0x1234, 0x5 },       // other characters skipped, not shifted
        { "", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParseElementRefText(c.text, d, e);
        EXPECT_EQ(c.document, d);
        EXPECT_EQ(c.element, e);
    }
    // A long is not read as a reference: both ids come back 0 and the 5 is ignored.
    LanguageValueRecord number = MakeLong(5);
    ParseElementRef(number, d, e);
    EXPECT_EQ(0u, d + e) << "a reference of another kind";
}

TEST_F(XmlManagerTest, AReferenceNamesOnlyALiveElementOfAnOpenDocument)
{
    XML7QDoc* one = MakeDocument(u"One", { u"A", u"B" });
    XML7QDoc* two = MakeDocument(u"Two", { u"C" });
    xc::DOMNode* a = one->Document()->getDocumentElement()->getFirstChild();
    xc::DOMNode* c = two->Document()->getDocumentElement()->getFirstChild();
    const std::string refA = Ref(one, a), refC = Ref(two, c);

    // Clears the codes first, then passes the reference as parameter 1, so each answer comes with
    // its own code.
    auto resolve = [&](const std::string& ref, bool needElement, bool exportKind, ResolvedRef& out) {
        ClearRaised();
        CallBuilder b;
        b.Text(ref);
        return ResolveElementRef(b.Call(), 1, needElement, exportKind, out);
    };
    ResolvedRef r;
    ASSERT_TRUE(resolve(refA, true, false, r));
    EXPECT_EQ(one, r.document);
    EXPECT_EQ(a, r.element);

    struct Case {
        const char* what;
        std::string ref;
        bool exportKind;
        int16_t code;
    };
    // In the first row both halves name something live, but the element belongs to the other
    // document, so the pair is refused. The last two rows differ only in exportKind, which selects
    // another code for the same missing document.
    const Case cases[] = {
        { "another document's element", refA.substr(0, 8) + refC.substr(8), false, kXmlErrNoElement },
        { "no element half", refA.substr(0, 8) + "00000000", false, kXmlErrNoElement },
        { "an id never given", refA.substr(0, 8) + "0FFFFFFF", false, kXmlErrNoElement },
        { "no document", "0000000000000000", false, kXmlErrNoDocument },
        { "no document, export", "0000000000000000", true, kXmlErrNoDocumentToExport },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(resolve(k.ref, true, k.exportKind, r));
        EXPECT_EQ(k.code, Raised());
        EXPECT_EQ(0, Ok());
    }

    // A removed element's id is retired: its reference names nothing, even once its
    // memory is used again.
    one->RetireSubtree(a);
    // The ids are retired before this line, while the subtree still exists. After release the
    // node's memory may go to a new node, which an id still in use would then wrongly name.
    one->Document()->getDocumentElement()->removeChild(a)->release();
    EXPECT_FALSE(resolve(refA, true, false, r));
    EXPECT_EQ(kXmlErrNoElement, Raised());
    // With A removed, the root's first child is now B.
    const std::string refB = Ref(one, one->Document()->getDocumentElement()->getFirstChild());
    EXPECT_NE(refA, refB);

    // Closing twice: the second close finds no document.
    XmlManager().RemoveDocument(one->Id());
    // Each round does what a close does, resolving and then removing, with id 0 when no document
    // was found. Neither round may disturb the other document.
    for (int close = 0; close < 2; ++close) {
        EXPECT_FALSE(resolve(refB, false, false, r));
        EXPECT_EQ(kXmlErrNoDocument, Raised());
        EXPECT_EQ(0, Ok());
        XmlManager().RemoveDocument(r.document != nullptr ? r.document->Id() : 0);
    }
    EXPECT_TRUE(resolve(refC, true, false, r)) << "the other document stays";
    EXPECT_EQ(1u, XmlManager().DocumentCount());
    // A new manager (a structure opened) starts empty; an old reference names nothing.
    MakeNewXmlManager();
    // refC resolved a moment ago, so it is the change of manager that makes it fail.
    EXPECT_FALSE(resolve(refC, false, false, r));
    EXPECT_EQ(kXmlErrNoDocument, Raised());
}

TEST_F(XmlManagerTest, ParseErrorsAreKeptAndRaisedAndEntitiesComeOnlyThroughTheRedirect)
{
    // Keeps the message and its place, and also raises a code in the current process; both effects
    // are checked.
    DOM7QImplErrorHandler errors;
    ClearRaised();
    Parsed bad = Parse("<r>\n  <open></r>", &errors);
    EXPECT_TRUE(errors.ErrorSeen());
    EXPECT_EQ(2, errors.Line());
    EXPECT_GT(errors.Column(), 0);
    EXPECT_FALSE(errors.Message().empty());
    EXPECT_EQ(kXmlErrParseWarning, Raised());
    EXPECT_EQ(0, Ok());
    bad.parser->release();

    testsupport::TempDir dir;
    const fs::path file = dir / "e.dtd";
    const std::string fileDtd = "<!ENTITY e 'from the file'>";
    testsupport::WriteFileBytes(file, std::vector<uint8_t>(fileDtd.begin(), fileDtd.end()));
    // The entity is defined only in the external DTD, so the element's text tells which source was
    // read. The document's own address is not one that either successful case takes its text from.
    const std::string doc = "<!DOCTYPE r SYSTEM \"http://192.0.2.1/never.dtd\"><r>&e;</r>";
    struct Case {
        const char* what;
        std::u16string redirect;
        const char* text; // null: the parse fails
    };
    // The redirect text is either the DTD itself or the path of a file that holds it, and the
    // content decides which. An empty redirect must give neither.
    const Case cases[] = {
        { "a DTD in the redirect text", u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><!ENTITY e 'in memory'>", "in memory" },
        { "a path in the redirect text", XmlFromUtf8(file.string()), "from the file" },
        { "no redirect: nothing outside is read", u"", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The resolver is passed in the empty case too. Parse then allows external DTDs, so in
        // that case it is the resolver that has to keep them out.
        DTDRedirectHandlers redirect(c.redirect);
        DOM7QImplErrorHandler quiet;
        Parsed p = Parse(doc, &quiet, &redirect);
        if (c.text != nullptr) {
            ASSERT_NE(nullptr, p.doc);
            EXPECT_FALSE(quiet.ErrorSeen()) << XmlToUtf8(quiet.Message());
            EXPECT_EQ(c.text, Utf8(p.doc->getDocumentElement()->getTextContent()));
        } else {
            // A failed parse may show as no document or as a partial one with an error recorded,
            // and either is accepted.
            EXPECT_TRUE(p.doc == nullptr || quiet.ErrorSeen());
        }
        p.parser->release();
    }
}

TEST_F(XmlManagerTest, SaxWritersAndReadersOfOpenDocumentFiles)
{
    testsupport::TempDir dir;
    const fs::path out = dir / "out.xml";
    // The empty file is made first so that the open by name below finds it.
    testsupport::WriteFileBytes(out, {});
    int16_t ref = 0;
    ASSERT_EQ(0, TbFileOpenByName(out.c_str(), kTbPermReadWrite, &ref));
    struct Case {
        XmlWriteOptions options;
        std::string declaration;
    };
    // The default options have an indent of 1, and a line break follows the declaration. With
    // indent 0 there is none, and standalone 1 adds the standalone word.
    const Case cases[] = {
        { XmlWriteOptions {}, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" },
        { XmlWriteOptions { "ISO-8859-1", 0, 1 }, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>" },
    };
    for (const Case& c : cases) {
        // Empties the file and goes back to its start, so the bytes read later are this round's
        // declaration alone.
        ASSERT_EQ(0, TbFileSetSize(ref, 0));
        ASSERT_EQ(0, TbFileSetPosition(ref, kTbFromStart, 0));
        // Set before the writer is asked for, because the declaration is written from the options
        // current at that time.
        CurrentXmlWriteOptions() = c.options;
        CallBuilder b;
        b.Long(ref);
        int16_t error = 0;
        XML7QSaxWriter* w = XmlManager().GetSaxWriter(b.Call(), error);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(c.options.indent, w->Indent());
        int16_t again = 0;
        EXPECT_EQ(w, XmlManager().GetSaxWriter(b.Call(), again)) << "one writer per file, its declaration once";
        // Dropped before the file is read back, and so that the next round gets a new writer with
        // the new options instead of this one.
        XmlManager().RemoveSaxWriter(ref);
        int32_t size = 0;
        ASSERT_EQ(0, TbFileGetSize(ref, &size));
        std::string bytes(size_t(size), '\0');
        // The writer left the position at the end of its text, so it is moved back before reading.
        ASSERT_EQ(0, TbFileSetPosition(ref, kTbFromStart, 0));
        ASSERT_EQ(0, ReadFileRaw(bytes.data(), size, ref));
        EXPECT_EQ(c.declaration, bytes);
    }
    // The options belong to the process and not to the file, so they are put back to the defaults
    // here.
    ResetXmlWriteOptions();
    TbFileClose(ref);
    CallBuilder closed;
    // The number is still known but its file is closed. Asking for a writer then reports a file
    // that is not open, while looking for an existing writer reports that there is no SAX
    // document.
    closed.Long(ref);
    int16_t error = 0;
    EXPECT_EQ(nullptr, XmlManager().GetSaxWriter(closed.Call(), error));
    EXPECT_EQ(kXmlErrFileNotOpen, error);
    EXPECT_EQ(nullptr, XmlManager().FindSaxWriter(ref, error));
    EXPECT_EQ(kXmlErrNoSaxDocument, error);

    const fs::path in = dir / "in.xml";
    const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!--c--><r a=\"1\" b=\"2\">t&amp;u<![CDATA[x]]><e c=\"3\"/></r>";
    testsupport::WriteFileBytes(in, std::vector<uint8_t>(doc.begin(), doc.end()));
    ASSERT_EQ(0, TbFileOpenByName(in.c_str(), kTbPermRead, &ref));
    CallBuilder b;
    b.Long(ref);
    XML7QSaxReader* reader = XmlManager().GetSaxReader(b.Call());
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(reader, XmlManager().GetSaxReader(b.Call()));
    // The reader owns the token, and the token carries the place between parseFirst and the
    // parseNext calls, so the two must belong to the same parse.
    reader->ScanToken().reset(new xc::XMLPScanToken);
    bool more = reader->Parser()->parseFirst(*reader->Source(), *reader->ScanToken());
    // Runs to the end without taking any event out, so the queue has to keep them all apart.
    while (more)
        more = reader->Parser()->parseNext(*reader->ScanToken());
    std::vector<int32_t> kinds;
    for (size_t i = 0; i < reader->Events().size(); ++i)
        kinds.push_back(reader->Events()[i].kind);
    // In order: declaration 1, comment 2, start of r 4, characters 6, CDATA 7, start of e 4, end
    // of e 5, end of r 5, end of document 9. The indexes used below follow from this list.
    EXPECT_EQ((std::vector<int32_t> { 1, 2, 4, 6, 7, 4, 5, 5, 9 }), kinds);
    const SaxEventQueue& events = reader->Events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(u"UTF-8", events.Value(events[0], 0));
    // Every element's attributes are its own while the events wait together.
    const auto attributes = [&](size_t i) {
        // Names and values are copied into strings here, joined as name=value, so one comparison
        // covers both as well as their order.
        std::vector<std::u16string> pairs;
        for (uint32_t j = 0; j < events[i].attributeCount; ++j)
            pairs.push_back(std::u16string(events.AttributeName(events[i], j)) + u"=" +
                            std::u16string(events.AttributeValue(events[i], j)));
        return pairs;
    };
    EXPECT_EQ((std::vector<std::u16string> { u"a=1", u"b=2" }), attributes(2));
    EXPECT_EQ((std::vector<std::u16string> { u"c=3" }), attributes(5));
    EXPECT_EQ(u"x", events.Value(events[4], 0));
    EXPECT_EQ(u"e", events.Value(events[6], 0)) << "the end of the empty element";
    EXPECT_EQ(u"t&u", events.Value(events[3], 0)) << "characters of one run joined";
    // The source spells the run with seven characters, but the entity counts as the one character
    // it stands for.
    EXPECT_EQ(3, events[3].characterCount);
    // Closing the reader closes the file.
    XmlManager().CloseSaxReader(ref);
    EXPECT_EQ(nullptr, XmlManager().FindSaxReader(ref));
    int32_t position = 0;
    // The position can no longer be asked for, which shows that the file went together with its
    // reader.
    EXPECT_NE(0, TbFileGetPosition(ref, &position));
}

TEST_F(XmlManagerTest, NodesIntoParametersAndAttributesFromThem)
{
    // The entities are kept as nodes here, so collecting the text has to go into the reference to
    // find its words.
    Parsed p = Parse("<!DOCTYPE r [<!ENTITY e \"ent\">]><r x=\"1\" y=\"&#233;\">a<![CDATA[c1]]>&e;<k>no</k><![CDATA[]]>b</r>",
                     nullptr, nullptr, true);
    ASSERT_NE(nullptr, p.doc);
    xc::DOMElement* r = p.doc->getDocumentElement();
    std::u16string text, cdata;
    // The element's own text is a, then ent from the entity, then b. The text of the child k is
    // left out. CDATA is collected apart, and the empty section leaves c1 as it was.
    ASSERT_TRUE(CollectElementText(r, text, &cdata));
    EXPECT_EQ(u"aentb", text);
    EXPECT_EQ(u"c1", cdata);

    // The text into variables of every kind.
    struct Case {
        LanguageValueRecord start;
        std::u16string text;
        uint8_t type;
        double number;
    };
    // A time becomes seconds: 01:02:03 is 3600 + 120 + 3 = 3723. The second boolean starts as
    // true, so the change to false can be seen.
    const Case cases[] = {
        { MakeLong(0), u"42", kLvLong, 42 },
        { MakeReal(0), u"2.5", kLvReal, 2.5 },
        { MakeBoolean(false), u"True", kLvBoolean, 1 },
        { MakeBoolean(true), u"no", kLvBoolean, 0 },
        { MakeTime(0), u"01:02:03", kLvTime, 3723 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(XmlToUtf8(c.text));
        SetVar("vOut", c.start);
        CallBuilder b;
        b.Variable("vOut");
        StoreTextInParam(c.text, b.Call(), 1);
        LanguageValueRecord v = Var("vOut");
        EXPECT_EQ(c.type, v.type);
        // Each type keeps its number differently, so the record is read according to its type
        // before comparing.
        const double got = v.type == kLvReal ? v.Real() : v.type == kLvBoolean ? v.Boolean() : v.Get<int32_t>(kLvPayload);
        EXPECT_EQ(c.number, got);
        ClearValue(v);
    }
    SetVar("vDate", MakeDate(0, 0, 0));
    SetVar("vText", MakeText("", 0));
    {
        CallBuilder b;
        b.Variable("vDate").Variable("vText");
        StoreTextInParam(u"2024-03-05", b.Call(), 1);
        StoreTextInParam(u"h\u00e9", b.Call(), 2);
    }
    LanguageValueRecord date = Var("vDate"), t = Var("vText");
    // The day is at the start of the payload and the year four bytes further on.
    EXPECT_EQ(5, date.Get<int16_t>(kLvPayload));
    EXPECT_EQ(2024, date.Get<int16_t>(kLvPayload + 4));
    // The e acute becomes the single byte 0x8E, so the text is two bytes long.
    EXPECT_EQ("h\x8E", TextOf(t)) << "Mac Roman";
    ClearValue(t);

    // The text itself into the text kinds: a fixed string keeps its length, a variable
    // not yet made becomes a text, an array's element takes it and the array stays.
    SetVar("vFixed", MakeFixedString(5, PString("")));
    {
        CallBuilder b;
        b.Variable("aT");
        // Comes before the elements are set: SetTextArrayElement takes no call, so it works on the
        // array this one leaves current. StoreArrayParam then puts that array into the variable.
        // Elements count from 1.
        ResizeTextArrayParam(b.Call(), 1, 3);
        const char* items[] = { "one", "two", "three" };
        for (int32_t i = 0; i < 3; ++i)
            SetTextArrayElement(i + 1, PString(items[i]));
        StoreArrayParam(b.Call(), 1);
    }
    {
        CallBuilder b;
        // The third parameter is element 2 of the array, not the whole array.
        b.Variable("vFixed").Variable("vNew").Variable("aT", 2);
        StoreTextInParam(u"abcdefg", b.Call(), 1);
        StoreTextInParam(u"fresh", b.Call(), 2);
        StoreTextInParam(u"deux", b.Call(), 3);
    }
    LanguageValueRecord fixed = Var("vFixed"), fresh = Var("vNew");
    ASSERT_EQ(kLvFixedString, fixed.type);
    // The fixed string holds five characters, so the last two of the seven are cut off.
    EXPECT_EQ("abcde", PStr(fixed.FixedText()));
    ASSERT_EQ(kLvText, fresh.type);
    EXPECT_EQ("fresh", TextOf(fresh));
    ClearValue(fresh);
    {
        CallBuilder b;
        b.Variable("aT");
        std::vector<std::string> items;
        // Also makes this array the current one for GetTextArrayElement, so it has to come before
        // the loop.
        const int32_t n = GetTextArrayParamSize(b.Call(), 1);
        for (int32_t i = 1; i <= n; ++i) {
            uint8_t e[256] = {};
            GetTextArrayElement(i, e);
            items.push_back(PStr(e));
        }
        EXPECT_EQ((std::vector<std::string> { "one", "deux", "three" }), items);
    }

    // Attributes into two arrays; names without their values array are refused.
    std::vector<std::u16string> names, values;
    // The two lists run in parallel, in the order the attributes come in this element, and the
    // character reference in y is already resolved.
    CollectAttributes(r, names, values);
    EXPECT_EQ((std::vector<std::u16string> { u"x", u"y" }), names);
    EXPECT_EQ((std::vector<std::u16string> { u"1", u"\u00e9" }), values);
    {
        CallBuilder b;
        b.Variable("aNames").Variable("aValues");
        StoreAttributeArrays(1, names, values, b.Call());
        EXPECT_EQ(2, GetTextArrayParamSize(b.Call(), 1));
        // Called for its effect and not its answer: the next element read then comes from the
        // values array.
        GetTextArrayParamSize(b.Call(), 2);
        uint8_t s[256];
        GetTextArrayElement(2, s);
        EXPECT_EQ("\x8E", PStr(s));
        // The array last read is still held in the process's work value, so it is released here.
        ClearValue(ProcessWorkValue());
    }
    ClearRaised();
    {
        CallBuilder b;
        // There is a place for the names but none for the values, so the store raises a code and
        // clears OK.
        b.Variable("aNames");
        StoreAttributeArrays(1, names, values, b.Call());
        EXPECT_EQ(kXmlErrAttributeWithoutValue, Raised());
        EXPECT_EQ(0, Ok());
    }

    // Attributes from (name, value) pairs.
    xc::DOMElement* k = static_cast<xc::DOMElement*>(r->getElementsByTagName(u"k")->item(0));
    ClearRaised();
    {
        CallBuilder b;
        // The pairs start at parameter 2: a with 1, then 5 with "skipped", then an empty name with
        // x, then b with 3. The number 5 is no name, so its whole pair is passed over and the
        // value is not taken for a name. The empty name raises the code, yet b is still set.
        b.Text("ref").Text("a").Text("1").Long(5).Text("skipped").Text("").Text("x").Fixed(10, "b").Long(3);
        EXPECT_FALSE(SetAttributesFromPairs(b.Call(), k, 2));
        EXPECT_EQ(kXmlErrEmptyAttributeName, Raised()) << "the other pairs still apply";
    }
    EXPECT_EQ("1", Utf8(k->getAttribute(u"a")));
    EXPECT_EQ("3", Utf8(k->getAttribute(u"b")));
    EXPECT_FALSE(k->hasAttribute(u"skipped"));
    ClearRaised();
    {
        CallBuilder b;
        // An odd count: c with 3 is a full pair and is applied, while d has no value and raises
        // the code.
        b.Text("ref").Text("c").Text("3").Text("d");
        EXPECT_FALSE(SetAttributesFromPairs(b.Call(), k, 2));
        EXPECT_EQ(kXmlErrAttributeWithoutValue, Raised());
    }
    EXPECT_EQ("3", Utf8(k->getAttribute(u"c")));
    // Comes last because r and k are nodes of the parser's document.
    p.parser->release();
}

TEST_F(XmlManagerTest, MessagesEncodingsAndPaths)
{
    // One shipped message per code (items by XmlErrorMessage) and the two words.
    for (int16_t code : { 45, 9915, 9916, 9917, 9918, 9919, 9920, 9921, 9922, 9923, 9924, 9925, 9926, 9927, 9928, 9929,
                          9930, 9931, 9932, 9933, 9934, 9935 }) {
        // Starts as zeros, so a missing message leaves the length byte at 0 and fails the check.
        uint8_t s[256] = {};
        GetIndexedString(s, kXmlMessageList, XmlErrorMessage(int16_t(code)));
        EXPECT_GT(s[0], 0) << code;
    }
    EXPECT_EQ("Bad : line 3, column 7.", FormatXmlParseError("Bad", 3, 7));

    // The name is matched without regard to case, as the second entry shows.
    for (const char16_t* e : { u"UTF-8", u"utf-8", u"ISO-8859-1", u"UTF-16", u"US-ASCII" })
        EXPECT_TRUE(isSupportedEncoding(e)) << XmlToUtf8(e);
    for (const char16_t* e : { u"", u"NO-SUCH-ENCODING" })
        EXPECT_FALSE(isSupportedEncoding(e)) << XmlToUtf8(e);

    testsupport::TempDir dir;
    // Declared after dir, so it is destroyed before it and the default folder is dealt with while
    // the temporary one still exists.
    DefaultFolderGuard keep;
    SetDefaultFolder(dir.path().string());
    testsupport::WriteFileBytes(dir / "there.xml", { '<', 'r', '/', '>' });
    struct Case {
        std::string path;
        std::string native;
        bool exists;
    };
    // A relative path is joined to the default folder, with a backslash turned into the native
    // separator, whether or not the file exists. A full path comes back unchanged, and so does a
    // web address, which never counts as an existing file.
    const Case cases[] = {
        { "there.xml", (dir / "there.xml").string(), true },
        { "sub\\missing.xml", (dir / "sub" / "missing.xml").string(), false },
        { (dir / "there.xml").string(), (dir / "there.xml").string(), true },
        { "http://host/doc.xml", "http://host/doc.xml", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string native;
        // Starts as the opposite of the expected answer, so the call has to write it.
        bool exists = !c.exists;
        ASSERT_TRUE(XmlNativePath(c.path, native, &exists));
        EXPECT_EQ(c.native, native);
        EXPECT_EQ(c.exists, exists);
    }
    std::string unused;
    EXPECT_FALSE(XmlNativePath("", unused));
}

// Texts of every length up to a few blocks of eight, with one character of each sort at
// every place: each comes out as that character alone would, whatever was in the
// output before (a longer text, a shorter one).
TEST(XmlTextTest, MacRomanOfEveryLengthWithAnyCharacterAnywhere)
{
    // The plain rule that the converter is compared with, one character at a time. Below 0x80 a
    // character is itself; otherwise its index in the table is added to 0x80, and one not found
    // becomes a question mark. For example U+00E9 is at index 14 and gives 0x8E.
    auto one = [](char16_t c) {
        if (c < 0x80)
            return char(c);
        for (int k = 0; k < 128; ++k)
            if (kMacRomanHighToUnicode[k] == c)
                return char(0x80 + k);
        return '?';
    };
    // In Mac Roman (e acute, trade mark), not in it (U+0080, a CJK letter), ASCII's last,
    // and two whose low byte is an ASCII letter.
    const char16_t specials[] = { u'\u00E9', u'\u2122', u'\u0080', u'\u4E00', u'\u007F', u'\uFF41', u'\u0141' };
    // Longer than any text below and never emptied in between, so leftovers of an earlier result
    // would show.
    std::string out = std::string(40, '#');
    // 27 is three blocks of eight and three more, so both full blocks and each shorter remainder
    // are met.
    for (size_t length = 0; length <= 27; ++length) {
        for (char16_t special : specials) {
            // The last round, with at equal to length, puts in no special character and leaves the
            // text plain ASCII.
            for (size_t at = 0; at <= length; ++at) {
                std::u16string text;
                for (size_t i = 0; i < length; ++i)
                    text += char16_t(u'a' + i % 26);
                if (at < length)
                    text[at] = special;
                std::string expected;
                for (char16_t c : text)
                    expected += one(c);
                // Writes into the same string each time, while the form below returns a new one;
                // both must agree with the rule.
                XmlToMacRomanInto(text, out);
                ASSERT_EQ(expected, out) << "length " << length << ", " << int(special) << " at " << at;
                EXPECT_EQ(expected, XmlToMacRoman(text));
            }
        }
    }
}

// The write options over real process switches.
class XmlWriteOptionsTest : public schedtest::SchedulerFixture {
protected:
    // The process globals are installed before the write options, which are kept separately for
    // each process.
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        InstallProcessGlobals();
        InstallXmlWriteOptions();
    }
    void TearDown() override
    {
        // Clears the slots before the scheduler fixture is taken down.
        ClearProcessGlobalSlots();
        SchedulerFixture::TearDown();
    }
};

// Shared by the processes, which have no other way to hand their lines to the test. The order of
// the entries is the order in which the processes ran.
std::vector<std::string>& Seen()
{
    static std::vector<std::string> seen;
    return seen;
}

// Puts the current process's options on one line as name, encoding, indent and standalone, so the
// defaults read "main UTF-8 1 0". Whichever process calls it gets its own.
std::string Describe(const char* who)
{
    const XmlWriteOptions& o = CurrentXmlWriteOptions();
    return std::string(who) + " " + o.encoding + " " + std::to_string(o.indent) + " " + std::to_string(o.standalone);
}

TEST_F(XmlWriteOptionsTest, EachProcessHasItsOwnFromItsStart)
{
    Seen().clear();
    // Static because the entry functions given to NewProcess capture nothing and can reach the
    // bodies only this way.
    static std::function<void()> first, second;
    first = [] {
        Seen().push_back(Describe("first"));
        ASSERT_TRUE(SetXmlWriteEncoding("ISO-8859-1"));
        CurrentXmlWriteOptions().indent = 0;
        CurrentXmlWriteOptions().standalone = 1;
        // The body never returns: after each yield it records its options again, and it ends when
        // the process is killed.
        for (;;) {
            YieldProcess();
            Seen().push_back(Describe("first"));
        }
    };
    second = [] {
        Seen().push_back(Describe("second"));
        // Changes the encoding alone, so its later lines must still show the default indent 1 and
        // standalone 0.
        SetXmlWriteEncoding("UTF-16");
        for (;;) {
            YieldProcess();
            Seen().push_back(Describe("second"));
        }
    };
    const int16_t a = NewProcess([] { first(); }, 1, 0, true);
    ASSERT_GT(a, 0);
    // The next process starts right after the first one's options changed.
    const int16_t b = NewProcess([] { second(); }, 1, 0, true);
    ASSERT_GT(b, 0);
    // Lets both processes run again after their changes, which gives the entries from index 2 on.
    Rounds(2);
    EXPECT_EQ("main UTF-8 1 0", Describe("main"));
    ASSERT_GE(Seen().size(), 4u);
    EXPECT_EQ("first UTF-8 1 0", Seen()[0]);
    EXPECT_EQ("second UTF-8 1 0", Seen()[1]) << "a new process starts with the defaults";
    // The order of these later entries is not fixed, so the name at the start of each one decides
    // what it must say.
    for (size_t i = 2; i < Seen().size(); ++i) {
        const bool isFirst = Seen()[i].rfind("first", 0) == 0;
        EXPECT_EQ(isFirst ? "first ISO-8859-1 0 1" : "second UTF-16 1 0", Seen()[i]);
    }
    // A name of 100 characters and an empty one are both refused.
    EXPECT_FALSE(SetXmlWriteEncoding(std::string(100, 'x')));
    EXPECT_FALSE(SetXmlWriteEncoding(""));
    // A process that ends takes its options along: the next one in its place starts anew.
    KillProcessEntry(a);
    // Gives the scheduler time to finish the kill. The body in first is replaced below only after
    // that, since the ended process was running it.
    Rounds(2);
    Seen().clear();
    first = [] {
        Seen().push_back(Describe("next"));
        for (;;)
            YieldProcess();
    };
    ASSERT_GT(NewProcess([] { first(); }, 1, 0, true), 0);
    // Nothing was scheduled in between, so the new process has already run up to its first yield
    // when NewProcess returns.
    ASSERT_FALSE(Seen().empty());
    EXPECT_EQ("next UTF-8 1 0", Seen()[0]);
    KillProcessEntry(b);
    Rounds(2);
}

} // namespace
