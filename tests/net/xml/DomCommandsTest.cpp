// The DOM commands as the dispatcher calls them: real files parsed and written back,
// the error codes of each command, outside documents that try to read local files, to
// expand entities without bound or to fetch their DTD from the network, and every
// command on a closed document.
#include "net/xml/DomCommands.h"

#include "app/GlobalInit.h"
#include "host/DialogProvider.h"
#include "language/dispatch/CommandNumbers.h"
#include "net/xml/XMLMgr.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlCommandSupport.h"
#include "net/xml/XmlWriteOptions.h"
#include "toolbox/Memory.h"

#include "tests/language/commands/CommandHarness.h"
#include "tests/net/xml/XmlFixture.h"
#include "tests/net/xml/XmlLint.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cmdtest;

const std::string kZeros = "0000000000000000";

// The five elements the walk goes through.
const char* const kFiveElements = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<library version=\"2\">\n"
                                  "  <book id=\"b1\" lang=\"en\">First</book>\n"
                                  "  <book id=\"b2\">Second</book>\n"
                                  "  <magazine/>\n"
                                  "  <book id=\"b3\"/>\n"
                                  "</library>\n";

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class DomCommandsTest : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        ASSERT_TRUE(XmlLibraryReady());
        // As the program's start leaves it.
        const_cast<GlobalState&>(Globals()).xmlStarted = true;
        MakeNewXmlManager();
        RegisterDomCommands();
        ResetXmlWriteOptions();
        DialogScript().Reset();
        CurrentLanguageProcess().handlerInstalled = true;
    }
    void TearDown() override
    {
        UnregisterDomCommands();
        DestroyXmlManager();
        DialogScript().Reset();
        const_cast<GlobalState&>(Globals()).xmlStarted = false;
        CommandFixture::TearDown();
    }

    int16_t Raised() const { return CurrentLanguageProcess().handlerCode; }
    int16_t Ok() const { return CurrentLanguageProcess().okCode; }

    // Runs the command's body as the dispatcher does; the raised code and OK start
    // afresh (OK 1, as a command finds it).
    void Run(int16_t number, CallBuilder& b)
    {
        CurrentLanguageProcess().handlerCode = 0;
        CurrentLanguageProcess().okCode = 1;
        CommandBody body = SelectCommandBody(number);
        ASSERT_NE(nullptr, body) << number;
        b.Call().number = number;
        body(b.Call());
    }
    // The reference a command yielded.
    std::string RefOf(CallBuilder& b)
    {
        const LanguageValue& r = b.ResultValue();
        return r.type == kLvFixedString ? PStr(r.FixedText()) : TextOf(r);
    }
    std::string Yield(int16_t number, CallBuilder& b)
    {
        Run(number, b);
        return RefOf(b);
    }
    std::string ParseFile(const std::string& path, bool validate = false, const std::string& redirect = std::string())
    {
        CallBuilder b;
        b.Text(path);
        if (validate || !redirect.empty())
            b.Bool(validate);
        if (!redirect.empty())
            b.Text(redirect);
        return Yield(kCmdDomParseFile, b);
    }
    std::string ParseText(const std::string& xml)
    {
        CallBuilder b;
        b.Text(xml);
        return Yield(kCmdDomParseVariable, b);
    }
    // A text variable's content after the command stored into it (the variable's own
    // value, not a copy).
    std::string VarText(const char* name)
    {
        LanguageValueRecord v = Var(name);
        return v.type == kLvText ? TextOf(v) : std::string("<type ") + std::to_string(v.type) + ">";
    }
    void ClearVars(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            SetVar(n, MakeText("", 0));
    }
    std::string Info(const std::string& ref, int32_t selector)
    {
        CallBuilder b;
        b.Text(ref).Long(selector);
        Run(kCmdDomDocumentInfo, b);
        return TextOf(b.ResultValue());
    }
    // The element serialised into a text variable.
    std::string Exported(const std::string& ref)
    {
        SetVar("vOut", MakeText("", 0));
        CallBuilder b;
        b.Text(ref).Variable("vOut");
        Run(kCmdDomExportVariable, b);
        return VarText("vOut");
    }

    testsupport::TempDir dir;
    xmltest::ProgramResources resources; // the XML messages and words
};

TEST_F(DomCommandsTest, ParseAndWalkFiveElements)
{
    // Laid out by another program (xmllint): the layout's white space is no element.
    const fs::path source = dir / "source.xml", file = dir / "five.xml";
    testsupport::WriteFileBytes(source, Bytes(kFiveElements));
    ASSERT_EQ(0, xmllint::Format(source, file));
    const std::string root = ParseFile(file.string());
    ASSERT_EQ(16u, root.size());
    ASSERT_NE(kZeros, root);
    EXPECT_EQ(1, Ok());
    const std::string docDigits = root.substr(0, 8);
    EXPECT_EQ("UTF-8", Info(root, 4));
    EXPECT_EQ("1.0", Info(root, 5));
    EXPECT_EQ("", Info(root, 7)) << "another selector";

    // 723, then 724 to the end: the children in order, with their names and texts.
    ClearVars({ "vName", "vText" });
    std::vector<std::string> names, texts, refs;
    CallBuilder first;
    first.Text(root).Variable("vName").Variable("vText");
    std::string at = Yield(kCmdDomFirstChild, first);
    while (Ok() == 1) {
        refs.push_back(at);
        names.push_back(VarText("vName"));
        texts.push_back(VarText("vText"));
        CallBuilder next;
        next.Text(at).Variable("vName").Variable("vText");
        at = Yield(kCmdDomNextSibling, next);
    }
    EXPECT_EQ((std::vector<std::string> { "book", "book", "magazine", "book" }), names);
    EXPECT_EQ((std::vector<std::string> { "First", "Second", "", "" }), texts);
    EXPECT_EQ(docDigits + "00000000", at) << "past the last: the document and 8 zeros";
    EXPECT_EQ(0, Raised()) << "the end of the children is no error";
    for (const std::string& r : refs)
        EXPECT_EQ(docDigits, r.substr(0, 8));
    ASSERT_EQ(4u, refs.size());

    // 725: by name and index.
    struct ChildCase {
        const char* what;
        LanguageValueRecord name, index;
        std::string text; // empty with an error
        int16_t error;
    };
    const ChildCase children[] = {
        { "the second book", MakeText("book", 4), MakeLong(2), "Second", 0 },
        { "names compared as the framework compares", MakeText("BOOK", 4), MakeReal(1), "First", 0 },
        { "index 0", MakeText("book", 4), MakeLong(0), "", kXmlErrChildIndex },
        { "fewer than the index", MakeText("book", 4), MakeLong(4), "", kXmlErrChildIndex },
        { "an index that is no number", MakeText("book", 4), MakeText("2", 1), "", kXmlErrChildIndex },
        { "no child of that name, index 1", MakeText("nothing", 7), MakeLong(1), "", kXmlErrNoChildNamed },
        { "no child of that name, index 0", MakeText("nothing", 7), MakeLong(0), "", kXmlErrChildIndex },
    };
    for (const ChildCase& c : children) {
        SCOPED_TRACE(c.what);
        ClearVars({ "vText" });
        CallBuilder b;
        b.Text(root).Value(c.name).Value(c.index).Variable("vText").Variable("aNames").Variable("aValues");
        const std::string ref = Yield(kCmdDomChildByName, b);
        EXPECT_EQ(c.error, Raised());
        if (c.error != 0) {
            EXPECT_EQ(0, Ok());
            EXPECT_EQ(docDigits + "00000000", ref);
            continue;
        }
        EXPECT_EQ(1, Ok());
        EXPECT_EQ(c.text, VarText("vText"));
        EXPECT_EQ(c.text == "First" ? refs[0] : refs[1], ref);
    }
    {
        // The attributes of the last one found (the first book), in the arrays.
        CallBuilder b;
        b.Variable("aNames").Variable("aValues");
        ASSERT_EQ(2, GetTextArrayParamSize(b.Call(), 1));
        std::vector<std::string> pairs;
        for (int32_t i = 1; i <= 2; ++i) {
            uint8_t s[256];
            GetTextArrayElement(i, s);
            pairs.push_back(PStr(s));
        }
        ASSERT_EQ(2, GetTextArrayParamSize(b.Call(), 2));
        for (int32_t i = 1; i <= 2; ++i) {
            uint8_t s[256];
            GetTextArrayElement(i, s);
            pairs[size_t(i - 1)] += "=" + PStr(s);
        }
        ClearValue(ProcessWorkValue());
        std::sort(pairs.begin(), pairs.end());
        EXPECT_EQ((std::vector<std::string> { "id=b1", "lang=en" }), pairs);
    }

    // 726 and 727.
    struct CountCase {
        int16_t number;
        std::string ref;
        LanguageValueRecord name;
        int32_t count;
    };
    const CountCase counts[] = {
        { kCmdDomCountChildren, root, MakeText("book", 4), 3 },
        { kCmdDomCountChildren, root, MakeText("magazine", 8), 1 },
        { kCmdDomCountChildren, root, MakeLong(3), 0 }, // a name of another kind counts nothing
        { kCmdDomCountAttributes, refs[0], MakeUndefined(), 2 },
        { kCmdDomCountAttributes, refs[2], MakeUndefined(), 0 },
    };
    for (const CountCase& c : counts) {
        CallBuilder b;
        b.Text(c.ref);
        if (c.number == kCmdDomCountChildren)
            b.Value(c.name);
        b.Result(MakeLong(0));
        Run(c.number, b);
        EXPECT_EQ(c.count, b.ResultValue().Get<int32_t>(kLvPayload)) << c.number;
        EXPECT_EQ(1, Ok());
    }

    // 728 and 729.
    ClearVars({ "vA", "vB" });
    CallBuilder byName;
    byName.Text(refs[0]).Text("lang").Variable("vA");
    Run(kCmdDomAttributeByName, byName);
    EXPECT_EQ(1, Ok());
    EXPECT_EQ("en", VarText("vA"));
    CallBuilder missing;
    missing.Text(refs[0]).Text("colour").Variable("vA");
    Run(kCmdDomAttributeByName, missing);
    EXPECT_EQ(kXmlErrNoAttributeNamed, Raised());
    EXPECT_EQ(0, Ok());
    CallBuilder numberName;
    numberName.Text(refs[0]).Long(1).Variable("vA");
    Run(kCmdDomAttributeByName, numberName);
    EXPECT_EQ(0, Raised()) << "a name of another kind: nothing happens";
    EXPECT_EQ(1, Ok());

    struct IndexCase {
        LanguageValueRecord index;
        int16_t error;
        bool nothing;
    };
    const IndexCase indexes[] = {
        { MakeLong(1), 0, false },  { MakeReal(2), 0, false },
        { MakeLong(0), kXmlErrAttributeIndex, false }, { MakeLong(3), kXmlErrAttributeIndex, false },
        { MakeText("1", 1), 0, true },
    };
    std::vector<std::string> attributeNames;
    for (const IndexCase& c : indexes) {
        ClearVars({ "vA", "vB" });
        CallBuilder b;
        b.Text(refs[0]).Value(c.index).Variable("vA").Variable("vB");
        Run(kCmdDomAttributeByIndex, b);
        EXPECT_EQ(c.error, Raised());
        EXPECT_EQ(c.error == 0 ? 1 : 0, Ok());
        if (c.error == 0 && !c.nothing) {
            attributeNames.push_back(VarText("vA"));
            EXPECT_EQ(VarText("vA") == "id" ? "b1" : "en", VarText("vB"));
        }
        if (c.nothing) {
            EXPECT_EQ("", VarText("vA"));
        }
    }
    std::sort(attributeNames.begin(), attributeNames.end());
    EXPECT_EQ((std::vector<std::string> { "id", "lang" }), attributeNames);

    // 730, 731 and 732 on a document parsed without error.
    ClearVars({ "vA", "vB", "vC" });
    CallBuilder name;
    name.Text(refs[2]).Variable("vA");
    Run(kCmdDomElementName, name);
    EXPECT_EQ("magazine", VarText("vA"));
    CallBuilder value;
    value.Text(refs[1]).Variable("vA");
    Run(kCmdDomElementValue, value);
    EXPECT_EQ("Second", VarText("vA"));
    SetVar("vLine", MakeLong(-1));
    SetVar("vColumn", MakeLong(-1));
    CallBuilder error;
    error.Text(root).Variable("vA").Variable("vLine").Variable("vColumn");
    Run(kCmdDomParseError, error);
    EXPECT_EQ(1, Ok());
    EXPECT_EQ("", VarText("vA"));
    LanguageValueRecord line = Var("vLine"), column = Var("vColumn");
    EXPECT_EQ(0, line.Get<int32_t>(kLvPayload));
    EXPECT_EQ(0, column.Get<int32_t>(kLvPayload));
}

TEST_F(DomCommandsTest, AParseErrorGivesTheNullReferenceAndTellsWhere)
{
    const fs::path file = dir / "bad.xml";
    testsupport::WriteFileBytes(file, Bytes("<?xml version=\"1.0\"?>\n<a>\n  <b></c>\n</a>\n"));
    // Told as the user is told (no error method installed).
    CurrentLanguageProcess().handlerInstalled = false;
    const std::string ref = ParseFile(file.string());
    EXPECT_EQ(kZeros, ref);
    EXPECT_EQ(0, Ok());
    const DialogVariables& told = DialogScript().LastFormVariables();
    ASSERT_TRUE(told.count("Mess1"));
    const std::string text = told.at("Mess1");
    EXPECT_NE(std::string::npos, text.find(" : ")) << text;
    EXPECT_NE(std::string::npos, text.find("line 3,")) << text;
    EXPECT_NE(std::string::npos, text.find("column ")) << text;
    EXPECT_EQ(0u, XmlManager().DocumentCount());

    // The same through the variable form, and a missing file: no document either.
    CurrentLanguageProcess().handlerInstalled = true;
    struct Case {
        const char* what;
        std::function<std::string()> parse;
    };
    const Case cases[] = {
        { "a text with a mismatched tag", [&] { return ParseText("<a><b></a>"); } },
        { "a missing file", [&] { return ParseFile((dir / "missing.xml").string()); } },
        { "an empty text", [&] { return ParseText(""); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kZeros, c.parse());
        EXPECT_EQ(kXmlErrParseWarning, Raised());
        EXPECT_EQ(0, Ok());
    }
    EXPECT_EQ(0u, XmlManager().DocumentCount());
}

TEST_F(DomCommandsTest, OutsideDocumentsReadNothingOutsideThemselves)
{
    const fs::path secret = dir / "secret.txt";
    testsupport::WriteFileBytes(secret, Bytes("the secret"));
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);

    // A port on which nobody should ever knock.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
    socklen_t length = sizeof a;
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length));
    ASSERT_EQ(0, listen(listener, 4));
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/lib.dtd";

    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 10; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string s;
            for (int k = 0; k < 10; ++k)
                s += "&l" + std::to_string(i - 1) + ";";
            return s;
        }() + "\">";
    laughs += "]><lol>&l10;</lol>";

    struct Case {
        const char* what;
        std::string xml;
        bool validate;
    };
    const Case cases[] = {
        { "an external entity naming a local file",
          "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY s SYSTEM \"" + secret.string() + "\">]><r>&s;</r>", false },
        { "the same as a file: URL",
          "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret.string() + "\">]><r>&s;</r>", false },
        { "nested entity expansions", laughs, false },
        { "a DTD named by an http URL, validating without a redirect",
          "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"" + url + "\"><r/>", true },
        { "an external entity of the network, validating",
          "<?xml version=\"1.0\"?><!DOCTYPE r [<!ELEMENT r (#PCDATA)><!ENTITY s SYSTEM \"" + url + "\">]><r>&s;</r>", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "outside.xml";
        testsupport::WriteFileBytes(file, Bytes(c.xml));
        const std::string ref = ParseFile(file.string(), c.validate);
        EXPECT_EQ(kZeros, ref);
        EXPECT_EQ(kXmlErrParseWarning, Raised());
        EXPECT_EQ(0, Ok());
        char events[4096];
        EXPECT_EQ(-1, read(watch, events, sizeof events)) << "the local file was opened";
        sockaddr_in peer {};
        socklen_t peerLength = sizeof peer;
        const int knocked = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        EXPECT_EQ(-1, knocked) << "a socket was opened";
        if (knocked >= 0)
            close(knocked);
    }
    // A path that reads as a URL is a local file all the same.
    const std::string asUrl = ParseFile(url);
    EXPECT_EQ(kZeros, asUrl);
    EXPECT_EQ(kXmlErrParseWarning, Raised());
    sockaddr_in peer {};
    socklen_t peerLength = sizeof peer;
    EXPECT_EQ(-1, accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength)) << "a socket was opened";
    EXPECT_EQ(0u, XmlManager().DocumentCount());
    close(listener);
    close(watch);
}

TEST_F(DomCommandsTest, ValidationTakesTheRedirectOrALocalFile)
{
    const std::string dtd = "<!ELEMENT r (k)*><!ELEMENT k (#PCDATA)><!ATTLIST k n CDATA #REQUIRED>";
    testsupport::WriteFileBytes(dir / "r.dtd", Bytes(dtd));
    const std::string valid = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"r.dtd\"><r><k n=\"1\">x</k></r>";
    const std::string invalid = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"r.dtd\"><r><k>x</k></r>";
    const std::string elsewhere = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"http://192.0.2.1/r.dtd\"><r><k n=\"1\">x</k></r>";
    const std::string xsd = "<?xml version=\"1.0\"?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                            "<xs:element name=\"s\"><xs:complexType><xs:sequence>"
                            "<xs:element name=\"n\" type=\"xs:integer\" maxOccurs=\"unbounded\"/>"
                            "</xs:sequence></xs:complexType></xs:element></xs:schema>";
    testsupport::WriteFileBytes(dir / "s.xsd", Bytes(xsd));
    const std::string schemaHead = "<?xml version=\"1.0\"?><s xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                   "xsi:noNamespaceSchemaLocation=\"s.xsd\">";
    const std::string schemaValid = schemaHead + "<n>1</n><n>2</n></s>";
    const std::string schemaInvalid = schemaHead + "<n>one</n></s>";
    struct Case {
        const char* what;
        const std::string& xml;
        std::string redirect;
        bool parses;
    };
    const Case cases[] = {
        { "the DTD beside the document", valid, "", true },
        { "a document the DTD refuses", invalid, "", false },
        { "the DTD in the redirect text", elsewhere, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + dtd, true },
        { "the DTD at the redirect path", elsewhere, (dir / "r.dtd").string(), true },
        { "the redirect refuses the document", invalid, (dir / "r.dtd").string(), false },
        { "a schema beside the document", schemaValid, "", true },
        { "a document the schema refuses", schemaInvalid, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "doc.xml";
        testsupport::WriteFileBytes(file, Bytes(c.xml));
        const std::string ref = ParseFile(file.string(), true, c.redirect);
        EXPECT_EQ(c.parses, ref != kZeros) << ref;
        EXPECT_EQ(c.parses ? 1 : 0, Ok());
        EXPECT_EQ(c.parses ? 0 : kXmlErrParseWarning, Raised());
        if (c.parses) {
            EXPECT_EQ(c.xml == schemaValid ? "" : "r", Info(ref, 3)) << "the doctype name";
            CallBuilder close;
            close.Text(ref);
            Run(kCmdDomCloseDocument, close);
        }
    }
}

TEST_F(DomCommandsTest, BuildAndExportAFileThatOthersRead)
{
    CallBuilder digit;
    digit.Text("1st");
    EXPECT_EQ(kZeros, Yield(kCmdDomCreateDocument, digit));
    EXPECT_EQ(kXmlErrInvalidName, Raised());
    EXPECT_EQ(0, Ok());

    CallBuilder qualified;
    qualified.Text("p:doc").Text("urn:example");
    const std::string inNamespace = Yield(kCmdDomCreateDocument, qualified);
    ASSERT_NE(kZeros, inNamespace);
    CallBuilder child;
    child.Text(inNamespace).Text("doc/p:part");
    Yield(kCmdDomCreateElement, child);
    const std::string withNamespace = Exported(inNamespace);
    EXPECT_NE(std::string::npos, withNamespace.find("<p:doc xmlns:p=\"urn:example\">")) << withNamespace;
    EXPECT_NE(std::string::npos, withNamespace.find("<p:part/>")) << withNamespace;
    CallBuilder refusedPrefix;
    refusedPrefix.Text("p:doc");
    EXPECT_EQ(kZeros, Yield(kCmdDomCreateDocument, refusedPrefix)) << "a prefix without its namespace";
    EXPECT_EQ(kXmlErrInvalidName, Raised());

    CallBuilder create;
    create.Text("a").Text("").Text("kind").Text("test");
    const std::string a = Yield(kCmdDomCreateDocument, create);
    ASSERT_NE(kZeros, a);
    EXPECT_EQ(1, Ok());
    EXPECT_EQ("UTF-8", Info(a, 4)) << "the process's XML encoding";
    CallBuilder made;
    made.Text(a).Text("a/b[2]");
    const std::string b = Yield(kCmdDomCreateElement, made);
    ASSERT_EQ(a.substr(0, 8), b.substr(0, 8));
    ASSERT_NE(a.substr(0, 8) + "00000000", b);
    CallBuilder again;
    again.Text(a).Text("a/b[1]");
    EXPECT_EQ(b, Yield(kCmdDomCreateElement, again)) << "an occurrence that exists is found";
    CallBuilder value;
    value.Text(b).Text("x");
    Run(kCmdDomSetElementValue, value);
    EXPECT_EQ(1, Ok());

    const fs::path out = dir / "out.xml";
    testsupport::WriteFileBytes(out, Bytes("an older and longer file that the export replaces whole"));
    CallBuilder exportFile;
    exportFile.Text(a).Text(out.string());
    Run(kCmdDomExportFile, exportFile);
    EXPECT_EQ(1, Ok());
    const std::string bytes = Text(testsupport::ReadFileBytes(out));
    EXPECT_EQ(0u, bytes.rfind("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"", 0)) << bytes;
    EXPECT_NE(std::string::npos, bytes.find("\r\n"));
    for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
        EXPECT_EQ('\r', bytes[i - 1]) << "CR LF only, at " << i;
    EXPECT_NE(std::string::npos, bytes.find("<b>x</b>")) << bytes;
    EXPECT_NE(std::string::npos, bytes.find("kind=\"test\"")) << bytes;
    int status = -1;
    xmllint::Run("xmllint --noout --nonet " + xmllint::Quote(out.string()) + " 2>&1", &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ("x", xmllint::XPath(out, "string(/a/b)"));

    // A subtree alone, and the file read back by the parse command.
    CallBuilder subtree;
    subtree.Text(b).Text((dir / "b.xml").string());
    Run(kCmdDomExportFile, subtree);
    const std::string alone = Exported(b);
    EXPECT_NE(std::string::npos, alone.find("<b>x</b>")) << alone;
    EXPECT_EQ(std::string::npos, alone.find("<?xml")) << "a subtree has no declaration";
    const std::string back = ParseFile(out.string());
    ASSERT_NE(kZeros, back);
    ClearVars({ "vText" });
    CallBuilder find;
    find.Text(back).Text("a/b").Variable("vText");
    EXPECT_NE(kZeros, Yield(kCmdDomFindElement, find));
    EXPECT_EQ("x", VarText("vText"));

    // A file that cannot be written: 45 with the path, and the old file stays.
    const fs::path link = dir / "link.xml";
    fs::create_symlink(out, link);
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(out);
    CurrentLanguageProcess().handlerInstalled = false;
    CallBuilder refused;
    refused.Text(a).Text(link.string());
    Run(kCmdDomExportFile, refused);
    EXPECT_EQ(0, Ok());
    EXPECT_NE(std::string::npos, DialogScript().LastFormVariables().at("Mess1").find("link.xml"));
    EXPECT_EQ(before, testsupport::ReadFileBytes(out));
    CallBuilder noFolder;
    noFolder.Text(a).Text((dir / "none" / "x.xml").string());
    CurrentLanguageProcess().handlerInstalled = true;
    Run(kCmdDomExportFile, noFolder);
    EXPECT_EQ(kXmlErrExportFile, Raised());
    EXPECT_EQ(0, Ok());
}

TEST_F(DomCommandsTest, EmptyPathsAskTheUser)
{
    const fs::path in = dir / "chosen.xml";
    testsupport::WriteFileBytes(in, Bytes("<chosen/>"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::OpenFile));
    EXPECT_EQ(kZeros, ParseFile(""));
    EXPECT_EQ(0, Ok());
    EXPECT_EQ(kDomImportDialogTitle, DialogScript().LastFileRequest().title);

    DialogScript().Push(DialogScriptStep::Open({ in.string() }));
    const std::string ref = ParseFile("");
    ASSERT_NE(kZeros, ref);
    EXPECT_EQ(1, Ok());

    const fs::path out = dir / "saved.xml";
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::SaveFile));
    CallBuilder cancelled;
    cancelled.Text(ref).Text("");
    Run(kCmdDomExportFile, cancelled);
    EXPECT_EQ(kDomExportDialogTitle, DialogScript().LastFileRequest().title);
    EXPECT_EQ(0, Ok()) << "nothing was written";
    EXPECT_FALSE(fs::exists(out));
    DialogScript().Push(DialogScriptStep::Save(out.string()));
    CallBuilder saved;
    saved.Text(ref).Text("");
    Run(kCmdDomExportFile, saved);
    EXPECT_EQ(1, Ok());
    EXPECT_EQ("", xmllint::XPath(out, "string(/chosen)"));
    LanguageValueRecord document;
    ASSERT_TRUE(GetProcessVariable(PString("DOCUMENT"), document));
    EXPECT_EQ(out.string(), TextOf(document).empty() ? PStr(document.FixedText()) : TextOf(document));
    ClearValue(document);
}

TEST_F(DomCommandsTest, ExportIntoVariablesKeepsTheDocumentsEncoding)
{
    const std::string ref = ParseText("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\x8E</r>");
    ASSERT_NE(kZeros, ref);
    EXPECT_EQ("ISO-8859-1", Info(ref, 4));
    const std::string text = Exported(ref);
    EXPECT_NE(std::string::npos, text.find("encoding=\"ISO-8859-1\"")) << text;
    EXPECT_NE(std::string::npos, text.find("<r>caf\x8E</r>")) << "Mac Roman in the language's text";
    EXPECT_EQ(std::string::npos, text.find("UTF-16"));
    EXPECT_EQ("ISO-8859-1", Info(ref, 4));

    // A BLOB gets the serialised bytes in the document's encoding, the mark first.
    SetVar("vBlob", MakeText("", 0));
    LanguageValueRecord blob = MakeUndefined();
    blob.type = kLvBlob;
    SetVar("vBlob", blob);
    CallBuilder b;
    b.Text(ref).Variable("vBlob");
    Run(kCmdDomExportVariable, b);
    EXPECT_EQ(1, Ok());
    LanguageValueRecord v = Var("vBlob");
    ASSERT_EQ(kLvBlob, v.type);
    ASSERT_NE(nullptr, v.DataHandle());
    const std::string bytes(*v.DataHandle(), size_t(TbHandleGetSize(v.DataHandle())));
    EXPECT_NE(std::string::npos, bytes.find("encoding=\"ISO-8859-1\"")) << bytes;
    EXPECT_NE(std::string::npos, bytes.find("caf\xE9")) << bytes;
    // It is the document again when parsed from the BLOB.
    LanguageValueRecord copy = MakeUndefined();
    copy.type = kLvBlob;
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    copy.Set<int32_t>(kLvDataSize, int32_t(bytes.size()));
    copy.SetHandle(kLvDataHandle, h);
    CallBuilder fromBlob;
    fromBlob.Value(copy);
    const std::string again = Yield(kCmdDomParseVariable, fromBlob);
    ASSERT_NE(kZeros, again);
    ClearVars({ "vText" });
    CallBuilder value;
    value.Text(again).Variable("vText");
    Run(kCmdDomElementValue, value);
    EXPECT_EQ("caf\x8E", VarText("vText"));

    // The options: another encoding for the export, the layout without line breaks.
    CallBuilder unknown;
    unknown.Text(ref).Text("NO-SUCH-ENCODING");
    Run(kCmdDomSetOptions, unknown);
    EXPECT_EQ(kXmlErrEncoding, Raised());
    EXPECT_EQ(0, Ok());
    CallBuilder options;
    options.Text(ref).Text("UTF-8").Bool(true).Bool(false);
    Run(kCmdDomSetOptions, options);
    EXPECT_EQ(1, Ok());
    EXPECT_EQ("UTF-8", Info(ref, 4));
    const std::string plain = Exported(ref);
    EXPECT_NE(std::string::npos, plain.find("encoding=\"UTF-8\" standalone=\"yes\"")) << plain;
    EXPECT_EQ(std::string::npos, plain.find("<r>caf\x8E</r>\r\n")) << plain;
    EXPECT_EQ(std::string::npos, plain.find("\n<r>")) << plain;
}

TEST_F(DomCommandsTest, ValuesAttributesNamesAndRemoval)
{
    const std::string r =
        ParseText("<r a=\"1\">t1<k>keep</k>t2<!--note--><![CDATA[raw <data>]]><gone><below/></gone></r>");
    ASSERT_NE(kZeros, r);
    CallBuilder flat;
    flat.Text(r).Text("UTF-8").Bool(false).Bool(false);
    Run(kCmdDomSetOptions, flat);
    // The document without its declaration and without line breaks.
    auto body = [&] {
        const std::string all = Exported(r);
        const size_t end = all.find("?>");
        std::string rest = end == std::string::npos ? all : all.substr(end + 2);
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
            rest.pop_back();
        return rest;
    };
    ClearVars({ "vText", "vCdata" });
    CallBuilder read;
    read.Text(r).Variable("vText").Variable("vCdata");
    Run(kCmdDomElementValue, read);
    EXPECT_EQ("t1t2", VarText("vText"));
    EXPECT_EQ("raw <data>", VarText("vCdata"));

    // An empty value removes the text only.
    CallBuilder empty;
    empty.Text(r).Text("");
    Run(kCmdDomSetElementValue, empty);
    EXPECT_EQ(1, Ok());
    EXPECT_EQ("<r a=\"1\"><k>keep</k><!--note--><![CDATA[raw <data>]]><gone><below/></gone></r>", body());
    // A value at a path: found, or made.
    struct PathCase {
        std::string path;
        LanguageValueRecord value;
        std::string shows;
    };
    const PathCase paths[] = {
        { "r/k", MakeText("new", 3), "<k>new</k>" },
        { "r/made/deep", MakeLong(42), "<made><deep>42</deep></made>" },
        { "r/made/deep", MakeBoolean(true), "<made><deep>True</deep></made>" },
    };
    for (const PathCase& c : paths) {
        CallBuilder b;
        b.Text(r).Text(c.path).Value(c.value);
        Run(kCmdDomSetElementValue, b);
        EXPECT_EQ(1, Ok()) << c.path;
        EXPECT_NE(std::string::npos, body().find(c.shows)) << c.path << " " << body();
    }
    CallBuilder badPath;
    badPath.Text(r).Text("r/1k").Text("v");
    Run(kCmdDomSetElementValue, badPath);
    EXPECT_EQ(kXmlErrInvalidName, Raised());

    // Attributes and names.
    CallBuilder set;
    set.Text(r).Text("a").Text("2").Text("b").Long(7);
    Run(kCmdDomSetAttributes, set);
    EXPECT_EQ(1, Ok());
    CallBuilder rename;
    rename.Text(r).Text("root");
    Run(kCmdDomRenameElement, rename);
    EXPECT_EQ(1, Ok());
    CallBuilder badName;
    badName.Text(r).Text("two words");
    Run(kCmdDomRenameElement, badName);
    EXPECT_EQ(kXmlErrInvalidName, Raised());
    EXPECT_EQ(0, Ok());
    EXPECT_EQ(0u, body().rfind("<root a=\"2\" b=\"7\">", 0)) << body();

    // Removing an element retires its reference and those below it.
    CallBuilder findGone;
    findGone.Text(r).Text("root/gone");
    const std::string gone = Yield(kCmdDomFindElement, findGone);
    CallBuilder findBelow;
    findBelow.Text(r).Text("root/gone/below");
    const std::string below = Yield(kCmdDomFindElement, findBelow);
    ASSERT_NE(kZeros, below);
    CallBuilder remove;
    remove.Text(gone);
    Run(kCmdDomRemoveElement, remove);
    EXPECT_EQ(1, Ok());
    EXPECT_EQ(std::string::npos, body().find("gone"));
    for (const std::string& stale : { gone, below }) {
        CallBuilder b;
        b.Text(stale).Variable("vText");
        Run(kCmdDomElementName, b);
        EXPECT_EQ(kXmlErrNoElement, Raised());
        EXPECT_EQ(0, Ok());
    }
    CallBuilder notFound;
    notFound.Text(r).Text("root/gone");
    EXPECT_EQ(kZeros, Yield(kCmdDomFindElement, notFound));
    EXPECT_EQ(0, Ok());
    CallBuilder badFind;
    badFind.Text(r).Text("root/[1]");
    EXPECT_EQ(kZeros, Yield(kCmdDomFindElement, badFind));
    EXPECT_EQ(kXmlErrInvalidName, Raised());
}

TEST_F(DomCommandsTest, EveryCommandOnAClosedDocument)
{
    const std::string r = ParseText("<r><k/></r>");
    CallBuilder firstChild;
    firstChild.Text(r);
    const std::string k = Yield(kCmdDomFirstChild, firstChild);
    CallBuilder close;
    close.Text(r);
    Run(kCmdDomCloseDocument, close);
    EXPECT_EQ(1, Ok());
    EXPECT_EQ(0u, XmlManager().DocumentCount());
    SetVar("vOut", MakeText("", 0));

    struct Case {
        int16_t number;
        int16_t error;
        bool yieldsElement;
    };
    const Case cases[] = {
        { kCmdDomDocumentInfo, kXmlErrNoDocument, false },   { kCmdDomCloseDocument, kXmlErrNoDocument, false },
        { kCmdDomFirstChild, kXmlErrNoDocument, true },      { kCmdDomNextSibling, kXmlErrNoDocument, true },
        { kCmdDomChildByName, kXmlErrNoDocument, true },     { kCmdDomCountChildren, kXmlErrNoDocument, false },
        { kCmdDomCountAttributes, kXmlErrNoDocument, false }, { kCmdDomAttributeByName, kXmlErrNoDocument, false },
        { kCmdDomAttributeByIndex, kXmlErrNoDocument, false }, { kCmdDomElementName, kXmlErrNoDocument, false },
        { kCmdDomElementValue, kXmlErrNoDocument, false },   { kCmdDomParseError, kXmlErrNoDocument, false },
        { kCmdDomSetOptions, kXmlErrNoDocumentToExport, false }, { kCmdDomExportFile, kXmlErrNoDocumentToExport, false },
        { kCmdDomExportVariable, kXmlErrNoDocumentToExport, false }, { kCmdDomFindElement, kXmlErrNoDocument, true },
        { kCmdDomCreateElement, kXmlErrNoDocumentToExport, true }, { kCmdDomSetAttributes, kXmlErrNoDocument, false },
        { kCmdDomRenameElement, kXmlErrNoDocument, false },  { kCmdDomSetElementValue, kXmlErrNoDocument, false },
        { kCmdDomRemoveElement, kXmlErrNoDocument, false },
    };
    for (const std::string& ref : { r, k }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.number);
            CallBuilder b;
            b.Text(ref);
            switch (c.number) {
            case kCmdDomExportVariable: b.Variable("vOut"); break;
            case kCmdDomExportFile: b.Text((dir / "never.xml").string()); break;
            case kCmdDomSetOptions: b.Text("UTF-8"); break;
            case kCmdDomChildByName: b.Text("k").Long(1); break;
            case kCmdDomAttributeByIndex: b.Long(1); break;
            case kCmdDomFindElement:
            case kCmdDomCreateElement: b.Text("r/k"); break;
            case kCmdDomDocumentInfo: b.Long(4); break;
            default: b.Text("k"); break;
            }
            const std::string result = Yield(c.number, b);
            EXPECT_EQ(c.error, Raised());
            EXPECT_EQ(0, Ok());
            if (c.yieldsElement) {
                EXPECT_EQ(kZeros, result);
            }
        }
    }
    EXPECT_FALSE(fs::exists(dir / "never.xml"));

    // Without XML support nothing runs.
    const_cast<GlobalState&>(Globals()).xmlStarted = false;
    CallBuilder create;
    create.Text("a");
    EXPECT_EQ(kZeros, Yield(kCmdDomCreateDocument, create));
    EXPECT_EQ(kXmlErrNotAvailable, Raised());
    EXPECT_EQ(0, Ok());
    EXPECT_EQ(0u, XmlManager().DocumentCount());
}

} // namespace
