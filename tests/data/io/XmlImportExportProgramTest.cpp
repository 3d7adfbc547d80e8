// Import and export the way a user meets them: the built 7q started three times on a
// structure whose "On Startup" method does the work. The first run imports a text file
// by its bare name, exports the records as XML with settings held in a BLOB and as text;
// the second, on a fresh data file, imports the XML file; the third, a new process on
// that data file, exports its records as text again. The files are read back here, the
// XML one also by xmllint against the DTD it carries.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/xml/XmlLint.h"

#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Settings.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/files/VHandleStream.h"
#include "host/Base64.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace startupmethod;

constexpr int16_t kCmdAllRecords = 47, kCmdExportText = 167, kCmdImportText = 168, kCmdImportData = 665,
                  kCmdExportData = 666, kCmdBase64ToBlob = 896;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The settings of an XML export of the four fields with a DTD inside, as a BLOB holds
// them, in Base64.
std::string XmlExportSettings()
{
    CreateMemoryMgr();
    IE_Settings s;
    s.table = 1;
    s.format = kIEFormatXML;
    s.encoding = "UTF-8";
    s.xmlOptions[2] = 1; // generate a DTD
    s.xmlOptions[3] = 1; // inside the document
    s.SetEngine(std::make_unique<IE>(&s));
    const uint8_t kinds[] = { kIEAlpha, kIEReal, kIEDate, kIEText };
    for (int16_t f = 1; f <= 4; ++f) {
        auto c = std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { 1, f, {} }), s.Engine());
        c->kind = kinds[f - 1];
        s.AppendExportColumn(std::move(c));
    }
    Handle h = nullptr;
    std::string bytes;
    {
        VHandleStream stream(&h);
        EXPECT_EQ(0, stream.OpenWriting());
        EXPECT_TRUE(s.WriteSettings(stream));
        stream.CloseWriting(true);
    }
    if (h) {
        bytes.assign(*h, size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
    }
    std::string text;
    EXPECT_TRUE(HostEncodeBase64(bytes, 0, text));
    return text;
}

// vName := text, in pieces the constants of a line can hold.
std::vector<Handle> AssignText(const std::string& name, const std::string& text)
{
    std::vector<Handle> lines;
    for (size_t at = 0; at < text.size() || at == 0; at += 200) {
        TokenLineBuilder b;
        b.Named(kTokProcessVariable, name).Kind(kTokAssign);
        if (at > 0)
            b.Named(kTokProcessVariable, name).Operator(0);
        b.Alpha(text.substr(at, 200));
        lines.push_back(b.Take());
        if (text.empty())
            break;
    }
    return lines;
}

// IMPORT DATA(name; *; 0): no settings, no dialog.
Handle ImportWithoutSettings(const std::string& name)
{
    TokenLineBuilder b;
    b.Command(kCmdImportData).Kind(kTokOpenParen).Alpha(name).Kind(kTokSeparator).Operator(3);
    b.Kind(kTokSeparator).Long(0).Kind(kTokCloseParen);
    return b.Take();
}

class XmlImportExportProgramTest : public StartupMethodProgramTest {
protected:
    int RunProgram(const std::vector<Handle>& method)
    {
        AddStartupMethod(method);
        programrun::MakeSandbox(home.path());
        programrun::Options options;
        // Bare names lie in the structure's folder, not in the current one.
        options.folder = (home.path() / "elsewhere").string();
        fs::create_directories(options.folder);
        programrun::Program program(home.path(), { structure }, options);
        const int code = program.Finish();
        errors += program.Errors();
        return code;
    }
    std::string errors;
};

TEST_F(XmlImportExportProgramTest, RecordsGoOutAsXmlAndComeBackIntoAFreshDataFile)
{
    MakeStructure({ { "Name", kFieldAlpha, 30, 0 }, { "Price", kFieldRealValue, 0, 0 }, { "Born", kFieldDateValue, 0, 0 },
                    { "Note", kFieldTextValue, 0, 0 } });
    const std::string note(300, 'n');
    {
        std::ofstream out(home.path() / "people.txt", std::ios::binary);
        out << "Ann\t12.5\t03/05/2004\tshort\r"
            << "O'Brien & <Co>\t-3\t12/31/1999\t" << note << "\r"
            << "Cy\t0\t\t\r";
    }

    std::vector<Handle> first = { Line("", kCmdImportText, { S("people.txt") }), Line("", kCmdAllRecords, {}) };
    for (Handle h : AssignText("vSettings", XmlExportSettings()))
        first.push_back(h);
    first.push_back(Line("", kCmdBase64ToBlob, { V("vSettings") }));
    first.push_back(Line("", kCmdExportData, { S("out.xml"), V("vSettings") }));
    first.push_back(Line("", kCmdExportText, { S("first.txt") }));
    first.push_back(Line("", kCmdQuit, {}));
    ASSERT_EQ(0, RunProgram(first)) << errors;

    const std::string xml = Read(home.path() / "out.xml");
    ASSERT_FALSE(xml.empty()) << errors;
    EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << xml;
    EXPECT_NE(std::string::npos, xml.find("\t\t<Name>O&apos;Brien &amp; &lt;Co&gt;</Name>\r\n")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<Note>" + note + "</Note>"));
    int status = -1;
    const std::string lint =
        xmllint::Run("xmllint --valid --nonet --noout " + xmllint::Quote((home.path() / "out.xml").string()) + " 2>&1", &status);
    EXPECT_EQ(0, status) << lint;
    EXPECT_EQ("3", xmllint::Run("xmllint --nonet --xpath 'count(/T/T)' " + xmllint::Quote((home.path() / "out.xml").string())));
    const std::string exported = Read(home.path() / "first.txt");
    ASSERT_FALSE(exported.empty()) << errors;
    EXPECT_FALSE(fs::exists(home.path() / "elsewhere" / "first.txt"));

    // A fresh data file: the records come from the XML file alone.
    for (const auto& entry : fs::directory_iterator(home.path()))
        if (entry.path().stem() == "Base" && entry.path().extension() != ".7QB" && entry.path().extension() != ".7QR")
            fs::remove_all(entry.path());
    ASSERT_EQ(0, RunProgram({ ImportWithoutSettings("out.xml"), Line("", kCmdQuit, {}) }))
        << errors;
    ASSERT_EQ(0, RunProgram({ Line("", kCmdAllRecords, {}), Line("", kCmdExportText, { S("final.txt") }),
                              Line("", kCmdQuit, {}) }))
        << errors;
    EXPECT_EQ(exported, Read(home.path() / "final.txt")) << errors;
    EXPECT_NE(std::string::npos, exported.find("O'Brien & <Co>"));
}

} // namespace
