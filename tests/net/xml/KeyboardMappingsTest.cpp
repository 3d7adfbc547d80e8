// The keyboard mappings: the items of one "Keyboard" element, the settings file they
// make, read back by an independent Xerces-C parse and in a new process, and the two
// selectors that hand the settings out and write them back.
#include "net/xml/KeyboardMappings.h"

#include "framework/core/VText.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "tests/host/ScopedEnv.h"
#include "tests/net/xml/XmlFixture.h"
#include "tests/support/ProgramRunInChild.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace xc = xercesc;

std::string S(const VString& s)
{
    // VString counts characters from 1. Each one is cut to a single byte, so the result is Latin-1
    // and not UTF-8.
    std::string out;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        out.push_back(char(s.GetUniCharAt(i)));
    return out;
}

VText T(const char* s)
{
    VText t;
    t.FromAnsiCString(s);
    return t;
}

std::string Utf8(const XMLCh* x)
{
    // Xerces allocates the converted string, so it has to be released through XMLString. The
    // conversion goes to the local code page, and the test below that expects the bytes C3 A7
    // needs that page to be UTF-8.
    char* c = xc::XMLString::transcode(x);
    std::string s = c != nullptr ? c : "";
    xc::XMLString::release(&c);
    return s;
}

// The file as another reader sees it: per "Keyboard" element, its children's names
// and texts in order.
using Element = std::vector<std::pair<std::string, std::string>>;
// ok turns true only when the parse had no errors and found a root element; otherwise the other
// members stay empty.
struct Parsed {
    bool ok = false;
    std::string root;
    std::vector<std::string> rootChildren;
    std::vector<Element> keyboards;
};

Parsed ParseWithXerces(const fs::path& file)
{
    Parsed out;
    xc::XMLPlatformUtils::Initialize();
    {
        // The inner block destroys the parser and its document before Terminate, after which no
        // Xerces object may be used. The results are plain strings, so they outlive it.
        xc::XercesDOMParser parser;
        parser.setDoNamespaces(true);
        parser.setLoadExternalDTD(false);
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(file);
        // The source refers to the bytes without copying them, so the vector has to live until the
        // parse is done.
        xc::MemBufInputSource source(bytes.data(), bytes.size(), "keyboards");
        parser.parse(source);
        xc::DOMDocument* doc = parser.getDocument();
        if (parser.getErrorCount() == 0 && doc != nullptr && doc->getDocumentElement() != nullptr) {
            out.ok = true;
            xc::DOMElement* root = doc->getDocumentElement();
            out.root = Utf8(root->getTagName());
            // Walking by element siblings skips the white space between tags, so indented files
            // give the same lists as compact ones.
            for (xc::DOMElement* e = root->getFirstElementChild(); e != nullptr; e = e->getNextElementSibling()) {
                out.rootChildren.push_back(Utf8(e->getTagName()));
                // Other children, such as the two settings, are recorded by name only, so indexes
                // into keyboards count "Keyboard" elements alone.
                if (out.rootChildren.back() != "Keyboard")
                    continue;
                Element items;
                for (xc::DOMElement* i = e->getFirstElementChild(); i != nullptr; i = i->getNextElementSibling())
                    items.emplace_back(Utf8(i->getTagName()), Utf8(i->getTextContent()));
                out.keyboards.push_back(items);
            }
        }
    }
    xc::XMLPlatformUtils::Terminate();
    return out;
}

// Makes one mapping on the heap; the tests hand the pointer to AddLast and don't delete it. In the
// file, number becomes KeyboardID, dialect becomes DialectCode and mode becomes MappingMode.
VKeyboardInfo* Info(const char* keyboard, int32_t number, int32_t dialect, const char* dialectName, int32_t mode)
{
    auto* info = new VKeyboardInfo;
    info->Name().FromAnsiCString(keyboard);
    info->fFirst = number;
    info->fSecond = dialect;
    info->SecondName().FromAnsiCString(dialectName);
    info->fThird = mode;
    return info;
}

class KeyboardMappingsTest : public ::testing::Test {
protected:
    xmltest::ProgramResources resources;
    testsupport::TempDir dir;
};

TEST_F(KeyboardMappingsTest, ItemsOfAMappingElement)
{
    VXmlKeyboardMapping node;
    EXPECT_EQ("Keyboard", S(node.GetName()));
    EXPECT_EQ(5, node.GetFieldCount());
    const char* const keys[] = { "DialectCode", "DialectName", "MappingMode", "KeyboardID", "KeyboardName" };
    // Items are numbered from 1, and this order is also the order of the elements in the saved
    // file.
    for (int32_t item = 1; item <= 5; ++item) {
        VText name;
        EXPECT_TRUE(node.GetFieldName(item, name));
        EXPECT_EQ(keys[item - 1], S(name));
    }

    // Writing the mode.
    struct Written { int32_t mode; const char* text; };
    // Modes 0 to 2 have names. Any other mode still answers true but replaces the old text with an
    // empty one, so stale text is never left behind.
    for (const Written& w : { Written { 0, "None" }, Written { 1, "By Name" }, Written { 2, "By ID" },
                              Written { 3, "" }, Written { -1, "" } }) {
        node.fMappingMode = w.mode;
        VText text = T("old");
        EXPECT_TRUE(node.GetFieldText(3, text));
        EXPECT_EQ(w.text, S(text)) << "mode " << w.mode;
    }
    // Reading it, and the numbers from their first 15 characters.
    struct Read { int32_t item; const char* text; int32_t mode, dialect, keyboard; };
    // Names match by exact case, and unknown or empty text gives mode 0. Numbers stop at the first
    // character that is no digit, so "67699721x" reads as 67699721. Only 15 characters count:
    // fourteen zeros and then "1234" reads as 1.
    for (const Read& r : { Read { 3, "By Name", 1, 0, 0 }, Read { 3, "By ID", 2, 0, 0 }, Read { 3, "None", 0, 0, 0 },
                           Read { 3, "by name", 0, 0, 0 }, Read { 3, "Sideways", 0, 0, 0 }, Read { 3, "", 0, 0, 0 },
                           Read { 1, "1036", 2, 1036, 0 }, Read { 1, "-2", 2, -2, 0 },
                           Read { 1, "000000000000001234", 2, 1, 0 }, Read { 4, "67699721x", 2, 0, 67699721 } }) {
        VXmlKeyboardMapping m;
        // Starting from mode 2 shows the difference between a reset and no change: bad mode text
        // brings it to 0, while reading a number leaves it at 2.
        m.fMappingMode = 2;
        EXPECT_TRUE(m.SetFieldText(r.item, T(r.text)));
        EXPECT_EQ(r.mode, m.fMappingMode) << r.text;
        EXPECT_EQ(r.dialect, m.fDialectCode) << r.text;
        EXPECT_EQ(r.keyboard, m.fKeyboardNumber) << r.text;
    }
    // Items outside 1 to 5 answer false and change nothing.
    VXmlKeyboardMapping kept;
    kept.SetFieldText(1, T("7"));
    kept.SetFieldText(5, T("Swiss"));
    // The values cover both sides of the range, just outside it and far from it.
    for (int32_t item : { 0, 6, -1, 100 }) {
        VText text = T("untouched");
        EXPECT_FALSE(kept.GetFieldName(item, text));
        EXPECT_FALSE(kept.GetFieldText(item, text));
        EXPECT_EQ("untouched", S(text));
        EXPECT_FALSE(kept.SetFieldText(item, T("9")));
    }
    // The refused writes of "9" above have not reached the values set before the loop.
    EXPECT_EQ(7, kept.fDialectCode);
    EXPECT_EQ("Swiss", S(*kept.fKeyboardName));
    // The caller owns what NewItem returns. It is called on a node that holds 7 and "Swiss", so
    // the zero and the empty name below prove that it makes a blank node and not a copy.
    std::unique_ptr<VXmlComplexNode> fresh(kept.NewItem());
    auto* empty = dynamic_cast<VXmlKeyboardMapping*>(fresh.get());
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, empty->fDialectCode);
    EXPECT_EQ(0, empty->fKeyboardName->GetLength());
}

TEST_F(KeyboardMappingsTest, TheFileIsWhatAnotherReaderAndTheNextRunRead)
{
    // The test doesn't create the "config" directory, so saving has to do it.
    const fs::path file = dir.path() / "config" / "KeyboardMappings.xml";
    {
        VKeyboardSettings settings;
        // These are the values of new settings, which a load keeps when the file doesn't mention
        // them.
        EXPECT_EQ(2, settings.fFirstSetting);
        EXPECT_EQ(1, settings.fSecondSetting);
        // The literal is split because "a" is a hex digit and would otherwise be read as part of
        // the \xE7 escape. The single byte E7 has to come out as C3 A7 in the file.
        settings.Mappings().AddLast(Info("French", 1036, 12, "Fran\xE7" "ais", 1));
        // The ampersand and angle brackets would break the file if they were written unescaped;
        // the parse below has to return them unchanged.
        settings.Mappings().AddLast(Info("US", 1033, 0, "English & <US>", 2));
        // Mode 3 has no name, so this mapping shows what is lost between saving and loading.
        settings.Mappings().AddLast(Info("Odd", 5, 3, "Third", 3));
        ASSERT_TRUE(SaveKeyboardSettings(settings, file.string()));
    }
    const Parsed parsed = ParseWithXerces(file);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ("KeyboardMappings", parsed.root);
    ASSERT_EQ(3u, parsed.keyboards.size());
    // The elements come in item order, not in the order of Info's arguments: the dialect 12 is
    // first and the keyboard number 1036 fourth.
    const Element first = { { "DialectCode", "12" }, { "DialectName", "Fran\xC3\xA7" "ais" }, { "MappingMode", "By Name" },
                            { "KeyboardID", "1036" }, { "KeyboardName", "French" } };
    EXPECT_EQ(first, parsed.keyboards[0]);
    EXPECT_EQ((Element { { "DialectCode", "0" }, { "DialectName", "English & <US>" }, { "MappingMode", "By ID" },
                         { "KeyboardID", "1033" }, { "KeyboardName", "US" } }),
              parsed.keyboards[1]);
    // A mode with no name leaves its item empty.
    ASSERT_EQ(5u, parsed.keyboards[2].size());
    // Index 2 is the third item. The element is still written when its text is empty, so each
    // keyboard keeps five children.
    EXPECT_EQ((std::pair<std::string, std::string>("MappingMode", "")), parsed.keyboards[2][2]);

    // A new process reads the mappings back.
    testsupport::ChildOutcome next = testsupport::RunInChild([&] {
        // The child starts from its own empty settings, so whatever it reports can only come from
        // the file.
        VKeyboardSettings settings;
        testsupport::ChildReport("loaded", LoadKeyboardSettings(settings, file.string()));
        testsupport::ChildReport("count", int64_t(settings.Mappings().GetCount()));
        std::string all;
        for (int32_t i = 1; i <= settings.Mappings().GetCount(); ++i) {
            VKeyboardInfo* info = settings.Mappings().GetItem(i);
            // Each mapping becomes name/number/dialect/mode and a semicolon, so one string
            // compares the content and the order of the whole list.
            all += S(info->Name()) + "/" + std::to_string(info->fFirst) + "/" + std::to_string(info->fSecond) + "/"
                   + std::to_string(info->fThird) + ";";
        }
        testsupport::ChildReport("mappings", all);
    });
    EXPECT_TRUE(next.Bool("loaded"));
    EXPECT_EQ(3, next.Int("count"));
    // "Odd" was saved with mode 3 and comes back with 0, because its empty MappingMode reads as
    // none. The other two return unchanged.
    EXPECT_EQ("French/1036/12/1;US/1033/0/2;Odd/5/3/0;", next.Text("mappings"));
}

TEST_F(KeyboardMappingsTest, HandWrittenAndDamagedFiles)
{
    const fs::path file = dir.path() / "KeyboardMappings.xml";
    // Both keyboards leave out some elements, and there is no SecondSetting, so the load has to
    // match values by element name and not by position.
    const std::string hand = "<?xml version=\"1.0\"?>\n<KeyboardMappings>\n <FirstSetting>4</FirstSetting>\n"
                             " <Keyboard><MappingMode>Diagonal</MappingMode><KeyboardID>42</KeyboardID>"
                             "<KeyboardName>Dvorak</KeyboardName></Keyboard>\n"
                             " <Keyboard><DialectCode>9</DialectCode><MappingMode>By ID</MappingMode></Keyboard>\n"
                             "</KeyboardMappings>\n";
    testsupport::WriteFileBytes(file, std::vector<uint8_t>(hand.begin(), hand.end()));
    VKeyboardSettings settings;
    ASSERT_TRUE(LoadKeyboardSettings(settings, file.string()));
    EXPECT_EQ(4, settings.fFirstSetting);
    EXPECT_EQ(1, settings.fSecondSetting) << "a setting the file lacks keeps its value";
    ASSERT_EQ(2, settings.Mappings().GetCount());
    EXPECT_EQ(0, settings.Mappings().GetItem(1)->fThird) << "an unknown mode loads as none";
    EXPECT_EQ(42, settings.Mappings().GetItem(1)->fFirst);
    EXPECT_EQ("Dvorak", S(settings.Mappings().GetItem(1)->Name()));
    // MappingMode is the second element here but the third item, and it still lands in the mode.
    EXPECT_EQ(2, settings.Mappings().GetItem(2)->fThird);
    EXPECT_EQ(9, settings.Mappings().GetItem(2)->fSecond);

    // Not XML: refused, the mappings as they were.
    const std::string damaged = "<KeyboardMappings><Keyboard>";
    testsupport::WriteFileBytes(file, std::vector<uint8_t>(damaged.begin(), damaged.end()));
    // The file breaks off inside an open Keyboard element, and the load must not leave that
    // half-read mapping in the list. The settings still hold the earlier load: two mappings and a
    // first setting of 4.
    EXPECT_FALSE(LoadKeyboardSettings(settings, file.string()));
    EXPECT_EQ(2, settings.Mappings().GetCount());
    EXPECT_EQ(4, settings.fFirstSetting);
    // No file: nothing changes either, and that is no error.
    EXPECT_TRUE(LoadKeyboardSettings(settings, (dir.path() / "none.xml").string()));
    EXPECT_EQ(2, settings.Mappings().GetCount());
}

TEST_F(KeyboardMappingsTest, SelectorsHandTheSettingsOutAndWriteThemBack)
{
    ScopedEnv env;
    // The settings path is built from this variable, so it has to be set before the path is asked
    // for. It also keeps the test away from the user's own settings file.
    env.Set("XDG_CONFIG_HOME", (dir.path() / "config").string());
    InstallPluginGateway();
    InstallKeyboardMappings();
    const fs::path file = fs::path(KeyboardMappingsPath());
    ASSERT_EQ(dir.path() / "config" / "7Q" / "KeyboardMappings.xml", file);
    {
        VKeyboardSettings settings;
        settings.Mappings().AddLast(Info("German", 1031, 7, "Deutsch", 1));
        // The file has to exist before the first selector is called, since that call loads the
        // settings it hands out from it.
        ASSERT_TRUE(SaveKeyboardSettings(settings, file.string()));
    }
    PluginParamBlock block;
    EXPECT_EQ(0, GatewayDispatch(kApiNewKeyboardSettings, block));
    EXPECT_EQ(1, block.GetInt32(kPbArg1)) << "the count of mappings";
    const uint32_t id = block.Get<uint32_t>(kPbHandle);
    // The block carries a number, not a pointer; the id table turns it back into the object.
    void* object = GatewayIds().Lookup(GatewayIdKind(kSqAddressData), id);
    // The table gives an untyped pointer, so IsLive has to confirm that it is a settings object
    // before the cast.
    ASSERT_TRUE(VKeyboardSettings::IsLive(object));
    auto* settings = static_cast<VKeyboardSettings*>(object);
    ASSERT_EQ(1, settings->Mappings().GetCount());
    EXPECT_EQ(1031, settings->Mappings().GetItem(1)->fFirst);

    // Changed and passed back, the file holds the change.
    settings->Mappings().AddLast(Info("Greek", 1032, 8, "Ellinika", 2));
    PluginParamBlock pass;
    pass.Set<uint32_t>(kPbHandle, id);
    // The selector is negated here and positive in the loop below; the dispatcher takes both
    // forms.
    EXPECT_EQ(0, GatewayDispatch(-kApiPassKeyboardSettings, pass));
    const Parsed parsed = ParseWithXerces(file);
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(2u, parsed.keyboards.size());
    // The second keyboard's fifth item is its name, so the added mapping was written after the old
    // one.
    EXPECT_EQ((std::pair<std::string, std::string>("KeyboardName", "Greek")), parsed.keyboards[1][4]);

    // Anything else at 266 writes nothing.
    const auto before = testsupport::ReadFileBytes(file);
    int32_t plain = 0;
    // An int registered under the same kind has a valid id but is no settings object, so it gets
    // as far as the object check and fails there with a parameter error. The ids 0 and 99999 name
    // nothing and fail earlier, with a handle error.
    const uint32_t other = GatewayIds().Register(GatewayIdKind(kSqAddressData), &plain);
    struct Bad { uint32_t id; int16_t error; };
    for (const Bad& b : { Bad { other, kApiErrBadParameter }, Bad { 0, kApiErrBadHandle }, Bad { 99999, kApiErrBadHandle } }) {
        PluginParamBlock bad;
        bad.Set<uint32_t>(kPbHandle, b.id);
        EXPECT_EQ(b.error, GatewayDispatch(kApiPassKeyboardSettings, bad)) << b.id;
    }
    // The id points at a local variable, so it is retired before that variable goes out of scope.
    GatewayIds().Retire(other);
    // Comparing the bytes also catches a rewrite that would parse to the same mappings with a
    // different layout.
    EXPECT_EQ(before, testsupport::ReadFileBytes(file));
    // Both selectors lose their service before the gateway is released, so that later tests in
    // this process don't start with them registered.
    RegisterApiService(kApiNewKeyboardSettings, nullptr);
    RegisterApiService(kApiPassKeyboardSettings, nullptr);
    ReleasePluginGateway();
}

} // namespace
