// Import and export the way a user meets them: the built 7q started three times on a
// structure whose "On Startup" method does the work, every document named bare (so in
// the structure's folder, not the current one). The first run imports an XML file,
// keeping its settings in a BLOB, and exports the records as XML on those settings and
// as text; the second, on a fresh data file, imports the exported XML file; the third, a
// new process on that data file, exports its records as text, imports the first text
// export and exports again. The files are read back here, the XML one also by xmllint.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/xml/XmlLint.h"

#include "language/runtime/TokenisedCode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace startupmethod;

constexpr int16_t kCmdAllRecords = 47, kCmdExportText = 167, kCmdImportText = 168, kCmdDeclareBlob = 604,
                  kCmdImportData = 665, kCmdExportData = 666;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
        std::ofstream out(home.path() / "people.xml", std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<People>\n"
            << " <P><n>Ann</n><p>12.5</p><b>03/05/2004</b><t>short</t></P>\n"
            << " <P><n>O'Brien &amp; &lt;Co&gt;</n><p>-3</p><b>12/31/1999</b><t>" << note << "</t></P>\n"
            << " <P><n>Cy</n><p>0</p><b></b><t></t></P>\n</People>\n";
    }

    // The import writes the settings it used into the BLOB; the export runs on them.
    ASSERT_EQ(0, RunProgram({ Line("", kCmdDeclareBlob, { V("vSettings") }),
                              Line("", kCmdImportData, { S("people.xml"), V("vSettings") }),
                              Line("", kCmdAllRecords, {}), Line("", kCmdExportData, { S("out.xml"), V("vSettings") }),
                              Line("", kCmdExportText, { S("first.txt") }), Line("", kCmdQuit, {}) }))
        << errors;
    const std::string xml = Read(home.path() / "out.xml");
    ASSERT_FALSE(xml.empty()) << errors;
    EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n")) << xml;
    EXPECT_NE(std::string::npos, xml.find("\r\n<T>\r\n\t<T>\r\n\t\t<Name>Ann</Name>\r\n\t\t<Price>12.5</Price>\r\n"))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("\t\t<Name>O&apos;Brien &amp; &lt;Co&gt;</Name>\r\n")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<Note>" + note + "</Note>"));
    const std::string out = xmllint::Quote((home.path() / "out.xml").string());
    EXPECT_EQ("3", xmllint::Run("xmllint --nonet --xpath 'count(/T/T)' " + out + " 2>&1"));
    const std::string exported = Read(home.path() / "first.txt");
    EXPECT_NE(std::string::npos, exported.find("O'Brien & <Co>")) << errors;
    EXPECT_FALSE(fs::exists(home.path() / "elsewhere" / "first.txt"));

    // A fresh data file: the records come from the XML file alone.
    for (const auto& entry : fs::directory_iterator(home.path()))
        if (entry.path().stem() == "Base" && entry.path().extension() != ".7QB" && entry.path().extension() != ".7QR")
            fs::remove_all(entry.path());
    ASSERT_EQ(0, RunProgram({ ImportWithoutSettings("out.xml"), Line("", kCmdQuit, {}) })) << errors;
    // A new process reads what that data file holds, and adds a text import to it.
    ASSERT_EQ(0, RunProgram({ Line("", kCmdAllRecords, {}), Line("", kCmdExportText, { S("final.txt") }),
                              Line("", kCmdImportText, { S("first.txt") }), Line("", kCmdAllRecords, {}),
                              Line("", kCmdExportText, { S("twice.txt") }),
                              // Asking for the dialog, which nobody answers here: cancelled, nothing done.
                              Line("", kCmdImportData, { S("out.xml") }), Line("", kCmdAllRecords, {}),
                              Line("", kCmdExportText, { S("after.txt") }), Line("", kCmdQuit, {}) }))
        << errors;
    EXPECT_EQ(Read(home.path() / "twice.txt"), Read(home.path() / "after.txt")) << errors;
    EXPECT_EQ(exported, Read(home.path() / "final.txt")) << errors;
    EXPECT_EQ(exported + exported, Read(home.path() / "twice.txt"));
}

} // namespace
