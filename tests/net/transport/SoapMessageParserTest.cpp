// The SOAP message parser over real messages: versions, results and their types,
// faults of both versions, SOAP-encoded arrays, multi-reference values, what is not
// supported, and the documents it refuses (malformed, DOCTYPE, entities, oversized).
#include "net/transport/SoapMessageParser.h"

#include "net/transport/HttpClient.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opens a SOAP 1.1 envelope and leaves it open, so that a test can put a header before the body;
// Body11 adds the usual body and the closing tag. The 1.2 text below differs in the envelope and
// encoding namespaces, and the expected version follows from them.
const std::string kEnv11 =
    "<?xml version=\"1.0\"?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:E=\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
const std::string kEnv12 =
    "<?xml version=\"1.0\"?><S:Envelope xmlns:S=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:E=\"http://www.w3.org/2003/05/soap-encoding\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";

// Takes ownership of the handlers that the parser allocates. The length is passed along, so an
// empty text is a valid input. A refused document still gives an object, with the reason in
// errorFlag and message, which is why the tests check the pointer and the flag separately.
std::unique_ptr<SOAP_Handlers> Parse(const std::string& text)
{
    return std::unique_ptr<SOAP_Handlers>(ParseSoapMessage(text.data(), int32_t(text.size())));
}

std::string Body11(const std::string& inner) { return kEnv11 + "<S:Body>" + inner + "</S:Body></S:Envelope>"; }
std::string Body12(const std::string& inner) { return kEnv12 + "<S:Body>" + inner + "</S:Body></S:Envelope>"; }

// What one part of a message must hold. Names are expected in lower case, whatever the message
// wrote. An array has its contents in items and an empty value, and its type is the array's
// number: xsd:int is 9 alone and 16 as an array. Type 0 stands where the message declared none.
struct PartCheck {
    const char* name;
    uint8_t type;
    bool isArray;
    const char* value;
    std::vector<std::string> items;
};

TEST(SoapMessageParser, MessagesAndWhatTheyHold)
{
    // Items beyond the declared count are dropped, so three items under string[2] leave one and
    // two; a count of 4294967295 with a single item leaves that one. In the multi-reference case
    // the href #ID1 finds the element with id1, so case does not matter, and the loose text before
    // its items is not kept.
    struct Case {
        const char* what;
        std::string text;
        int16_t version;
        int16_t error;
        const char* method;
        const char* methodNamespace;
        int16_t faultKind;
        const char* faultString;
        std::vector<PartCheck> parts;
    } cases[] = {
        { "typed result 1.1",
          Body11("<m:AddResponse xmlns:m=\"urn:calc\"><Result xsi:type=\"xsd:int\">42</Result>"
                 "<Note xsi:type=\"xsd:string\">a &amp; b</Note><Plain>p</Plain></m:AddResponse>"),
          0, 0, "addresponse", "urn:calc", 0, "",
          { { "result", 9, false, "42", {} }, { "note", 2, false, "a & b", {} }, { "plain", 0, false, "p", {} } } },
        { "types by name 1.2",
          Body12("<m:r xmlns:m=\"urn:x\"><a xsi:type=\"xsd:boolean\">1</a><b xsi:type=\"xsd:double\">1.5</b>"
                 "<c xsi:type=\"xsd:date\">2020-01-02</c><d xsi:type=\"xsd:base64Binary\">AAE=</d>"
                 "<e xsi:type=\"xsd:anyURI\">u</e></m:r>"),
          1, 0, "r", "urn:x", 0, "",
          { { "a", 6, false, "1", {} }, { "b", 1, false, "1.5", {} }, { "c", 4, false, "2020-01-02", {} },
            { "d", 30, false, "AAE=", {} }, { "e", 2, false, "u", {} } } },
        { "array 1.1",
          Body11("<m:r xmlns:m=\"urn:x\"><list E:arrayType=\"xsd:string[2]\"><item>one</item><item>two</item>"
                 "<item>ignored</item></list></m:r>"),
          0, 0, "r", "urn:x", 0, "", { { "list", 18, true, "", { "one", "two" } } } },
        { "array 1.2",
          Body12("<m:r xmlns:m=\"urn:x\"><n E:itemType=\"xsd:int\" E:arraySize=\"3\"><item>1</item><item>2</item>"
                 "<item>3</item></n></m:r>"),
          1, 0, "r", "urn:x", 0, "", { { "n", 16, true, "", { "1", "2", "3" } } } },
        { "array by xsi:type with no count keeps no items",
          Body11("<m:r xmlns:m=\"urn:x\"><l xsi:type=\"E:Array\"><item>1</item></l></m:r>"), 0, 0, "r", "urn:x", 0,
          "", { { "l", 0, true, "", {} } } },
        { "a huge declared count allocates nothing up front",
          Body11("<m:r xmlns:m=\"urn:x\"><l E:arrayType=\"xsd:int[4294967295]\"><item>7</item></l></m:r>"), 0, 0,
          "r", "urn:x", 0, "", { { "l", 16, true, "", { "7" } } } },
        { "multi-reference",
          Body11("<m:r xmlns:m=\"urn:x\"><ret href=\"#ID1\"/></m:r>"
                 "<E:Array id=\"id1\" E:arrayType=\"xsd:int[2]\">dropped<item>5</item><item>6</item></E:Array>"),
          0, 0, "r", "urn:x", 0, "", { { "ret", 16, true, "", { "5", "6" } } } },
        { "fault 1.1",
          Body11("<S:Fault><faultcode>S:Client</faultcode><faultstring>Bad input</faultstring></S:Fault>"), 0, 0, "",
          "", 3, "Bad input", {} },
        { "fault 1.2",
          Body12("<S:Fault><S:Code><S:Value>S:Receiver</S:Value></S:Code><S:Reason><S:Text xml:lang=\"en\">Down"
                 "</S:Text></S:Reason></S:Fault>"),
          1, 0, "", "", 4, "Down", {} },
        { "fault of another code",
          Body11("<S:Fault><faultcode>S:Other</faultcode><faultstring>x</faultstring></S:Fault>"), 0, 0, "", "", 0,
          "x", {} },
        { "must understand",
          Body11("<S:Fault><faultcode>S:MustUnderstand</faultcode><faultstring>h</faultstring></S:Fault>"), 0, 0, "",
          "", 2, "h", {} },
        { "unknown envelope namespace",
          "<S:Envelope xmlns:S=\"urn:other\"><S:Body><m:r xmlns:m=\"urn:x\"><a>1</a></m:r></S:Body></S:Envelope>", 0,
          0, "", "", 0, "", {} },
        { "header skipped",
          kEnv11 + "<S:Header><h:t xmlns:h=\"urn:h\"><v>1</v></h:t></S:Header><S:Body><m:r xmlns:m=\"urn:x\">"
                   "<a>2</a></m:r></S:Body></S:Envelope>",
          0, 0, "r", "urn:x", 0, "", { { "a", 0, false, "2", {} } } },
        { "struct", Body11("<m:r xmlns:m=\"urn:x\"><s><x><y>1</y></x></s></m:r>"), 0, 2, "r", "urn:x", 0, "", {} },
        { "complex value", Body11("<m:r xmlns:m=\"urn:x\"><s><x>1</x></s></m:r>"), 0, 2, "r", "urn:x", 0, "", {} },
    };
    for (const Case& c : cases) {
        auto h = Parse(c.text);
        ASSERT_TRUE(h) << c.what;
        EXPECT_EQ(h->version, c.version) << c.what;
        EXPECT_EQ(h->errorFlag, c.error) << c.what << ": " << h->message;
        EXPECT_EQ(h->methodName, c.method) << c.what;
        EXPECT_EQ(h->methodNamespace, c.methodNamespace) << c.what;
        EXPECT_EQ(h->faultKind, c.faultKind) << c.what;
        EXPECT_EQ(h->faultString, c.faultString) << c.what;
        // For an unsupported construct the flag, the method and its namespace are compared, but
        // not the parts, which the case leaves open.
        if (c.error != 0)
            continue;
        // Stops the test if the counts differ, because the loop below indexes both lists by the
        // expected one.
        ASSERT_EQ(h->partCount, int32_t(c.parts.size())) << c.what;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            const SoapPart& p = h->parts[i];
            EXPECT_EQ(p.name, c.parts[i].name) << c.what;
            EXPECT_EQ(p.type, c.parts[i].type) << c.what << " " << p.name;
            EXPECT_EQ(p.isArray, c.parts[i].isArray) << c.what << " " << p.name;
            EXPECT_EQ(p.value, c.parts[i].value) << c.what << " " << p.name;
            EXPECT_EQ(p.items, c.parts[i].items) << c.what << " " << p.name;
        }
    }
}

TEST(SoapMessageParser, UnsupportedConstructsSayWhy)
{
    // Two children of s are themselves nested, yet the message appears a single time. The
    // comparison is with the whole text, so a repeat would fail it.
    auto s = Parse(Body11("<m:r xmlns:m=\"urn:x\"><s><x><y>1</y></x><x><y>2</y></x></s></m:r>"));
    EXPECT_EQ(s->errorFlag, kSoapNotSupported);
    EXPECT_EQ(s->message, std::string(kSoapStructMessage) + "\r\n"); // once
    // One level less than above: x holds a plain value here and no further element, which is
    // reported with the message for complex values.
    auto c = Parse(Body11("<m:r xmlns:m=\"urn:x\"><s><x>1</x></s></m:r>"));
    EXPECT_EQ(c->message, std::string(kSoapComplexMessage) + "\r\n");
}

TEST(SoapMessageParser, RefusedDocuments)
{
    // The doctype case cuts 21 characters from the ready envelope, which is exactly the length of
    // its XML declaration, so that the DOCTYPE can stand between the declaration and the root
    // element.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        { "truncated", Body11("<m:r xmlns:m=\"urn:x\"><a>1</a>").substr(0, 200) },
        { "doctype", "<?xml version=\"1.0\"?><!DOCTYPE S:Envelope [<!ENTITY x \"boom\">]>" +
                         Body11("<m:r xmlns:m=\"urn:x\"><a>&x;</a></m:r>").substr(21) },
        { "external entity", "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                             "<d>&e;</d>" },
        { "undeclared entity", Body11("<m:r xmlns:m=\"urn:x\"><a>&nope;</a></m:r>") },
        { "nested past the bound", [] {
             std::string deep = "<?xml version=\"1.0\"?>";
             // A hundred thousand open tags with no end, far past the limit of 1000 levels. The
             // message checked after the loop must name that limit and not the missing end tags.
             for (int i = 0; i < 100000; ++i)
                 deep += "<d>";
             return deep;
         }() },
        { "not XML", "HTTP/1.1 500 it broke" },
        { "empty", "" },
    };
    for (const Case& c : cases) {
        auto h = Parse(c.text);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->errorFlag, kSoapNotWellFormed) << c.what;
        EXPECT_EQ(h->message.rfind("error at line ", 0), 0u) << c.what << ": " << h->message;
        EXPECT_NE(h->message.find(", column "), std::string::npos) << c.what;
        EXPECT_EQ(h->message.substr(h->message.size() - 2), "\r\n") << c.what;
        // The file named by the external entity usually begins with an entry for root, so this
        // text in a value would mean that the entity had been read.
        for (const SoapPart& p : h->parts)
            EXPECT_EQ(p.value.find("root:"), std::string::npos) << c.what;
    }
    // Deep nesting is refused at the bound, before its parse costs time.
    EXPECT_NE(Parse(cases[4].text)->message.find("more than 1000 levels deep"), std::string::npos);

    // A document type is refused where it starts, before its entities are read.
    auto doctype = Parse("<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><d>&e;</d>");
    EXPECT_EQ(doctype->message.rfind("error at line 2, column ", 0), 0u) << doctype->message;
    EXPECT_NE(doctype->message.find("document type declaration is not allowed"), std::string::npos);

    // What was read before the error stays.
    auto cut = Parse(Body11("<m:r xmlns:m=\"urn:x\"><a>1</a><b>2</b></m:r>").substr(0, kEnv11.size() + 45));
    EXPECT_EQ(cut->errorFlag, kSoapNotWellFormed);
    EXPECT_EQ(cut->methodName, "r");
    // The cut leaves 45 characters after the opening envelope: 8 for the body tag, 21 for the
    // method's and 8 each for a and b. It falls just after the end tag of b, so the error comes
    // after complete parts.
    EXPECT_GE(cut->partCount, 1);

    // Larger than the body cap: refused whole.
    const uint32_t cap = TheProxySettings().bodyCap;
    // The cap is shared by the whole program, so it is put back right after the parse and before
    // the checks. The envelope's opening tag alone is longer than 100 bytes.
    TheProxySettings().bodyCap = 100;
    auto big = Parse(Body11("<m:r xmlns:m=\"urn:x\"><a>1</a></m:r>"));
    TheProxySettings().bodyCap = cap;
    EXPECT_EQ(big->errorFlag, kSoapNotWellFormed);
    // The empty method name shows that nothing was read from the message, unlike the cut one
    // above, which kept what came before the error.
    EXPECT_EQ(big->methodName, "");
}

TEST(SoapMessageParser, AtMostOneHundredPartsAndReferences)
{
    // Builds 130 parts, each with its own reference, to pass both limits at once. No element has a
    // matching id, so each part keeps its own text.
    std::string inner = "<m:r xmlns:m=\"urn:x\">";
    for (int i = 0; i < 130; ++i)
        inner += "<p" + std::to_string(i) + " href=\"#r" + std::to_string(i) + "\">" + std::to_string(i) + "</p" +
                 std::to_string(i) + ">";
    inner += "</m:r>";
    auto h = Parse(Body11(inner));
    // Too many parts are not an error: the message counts as read, overflow is set and the rest is
    // left out. The first hundred stay in order, so index 99 holds p99.
    EXPECT_EQ(h->errorFlag, 0);
    EXPECT_TRUE(h->overflow);
    EXPECT_EQ(h->partCount, kSoapMaxParts);
    EXPECT_EQ(h->parts[99].name, "p99");
    EXPECT_EQ(h->parts[99].value, "99");
    EXPECT_EQ(int32_t(h->references.size()), kSoapMaxReferences);
}

TEST(SoapMessageParser, TypeNames)
{
    // The same name gives two numbers, one for a single value and one for an array of them. An
    // unlisted type such as anyType counts as text, and a further prefix in front, as in
    // ns:xsd:int, does not change the result.
    struct Case {
        const char* name;
        uint8_t single, array;
    } cases[] = {
        { "xsd:boolean", 6, 22 }, { "xsd:int", 9, 16 },     { "xsd:unsignedInt", 9, 16 }, { "xsd:time", 11, 16 },
        { "xsd:float", 1, 14 },   { "xsd:double", 1, 14 },  { "xsd:date", 4, 17 },        { "xsd:string", 2, 18 },
        { "xsd:base64Binary", 30, 2 }, { "xsd:anyType", 2, 2 }, { "ns:xsd:int", 9, 16 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XsdTypeFromName(c.name, false), c.single) << c.name;
        EXPECT_EQ(XsdTypeFromName(c.name, true), c.array) << c.name;
    }
}

TEST(SoapMessageParser, ReplyFaultOfTheServerSide)
{
    SOAP_Handlers h;
    // Without a text the fault is not taken: the kind stays 0 although 4 was passed.
    h.SetReplyFault(4, nullptr);
    EXPECT_EQ(h.GetReplyFaultKind(), 0);
    Handle text = TbHandleNew(3);
    std::memcpy(*text, "bad", 3);
    h.SetReplyFault(3, text);
    // The caller's handle is disposed of before the text is read back, so the checks below hold
    // because the handlers keep a copy of their own.
    TbHandleDispose(text);
    EXPECT_EQ(h.GetReplyFaultKind(), 3);
    ASSERT_NE(h.GetReplyFaultText(), nullptr);
    // The length is given because the bytes in the handle have no terminating zero.
    EXPECT_EQ(std::string(*h.GetReplyFaultText(), 3), "bad");
}

} // namespace
