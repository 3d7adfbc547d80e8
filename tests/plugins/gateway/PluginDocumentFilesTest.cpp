// A plug-in's document files beside the database, through the gateway the program
// installs: found by name (127), written whole (101), names that would leave the
// database's folders refused.
#include "tests/language/commands/StructureFixture.h"

#include "framework/core/VEngine.h"
#include "host/NativePath.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginDocumentFiles.h"
#include "plugins/gateway/PluginStructure.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// One table with one long field is all this needs: the tests are about the folder the structure
// file lies in, not about its records.
const std::vector<structtest::TableDesc> kTables = { { "T", true, { { "F", kFieldLongValue } } } };

// What the installed ProgramFolder hook answers. The hook reads it at each call, so a test moves
// the program's folder by assigning here, without installing the hook again.
std::string gProgramFolder;

class PluginDocumentFilesTest : public structtest::StructureFixture {
protected:
    void SetUp() override
    {
        structtest::StructureFixture::SetUp();
        TheGatewayServices().ProgramFolder = [] { return gProgramFolder; };
    }
    void TearDown() override
    {
        // A freshly built GatewayServices supplies the default hook. Without this, later tests in
        // the same process would go on getting this file's folder.
        TheGatewayServices().ProgramFolder = GatewayServices {}.ProgramFolder;
        structtest::StructureFixture::TearDown();
    }
};

// The answer is the error left in the block; the dispatcher's own return value is dropped.
int16_t Serve(int16_t selector, PluginParamBlock& b)
{
    GatewayDispatch(selector, b);
    return b.GetError();
}

// Builds a length byte followed by the name's bytes. The buffer takes 255 bytes after the length,
// so a caller must not pass a longer name.
void PutName(PluginParamBlock& b, const std::string& name)
{
    uint8_t text[256] = { uint8_t(name.size()) };
    std::memcpy(text + 1, name.data(), name.size());
    b.SetPString(kPbText, text, 247);
}

std::string TextAt(const PluginParamBlock& b)
{
    return std::string(reinterpret_cast<const char*>(b.bytes + kPbText + 1), b.bytes[kPbText]);
}

// Read in binary so zero bytes survive. A missing file gives an empty string just as an empty file
// does, which is why the empty file below is also checked for existence.
std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// 101 with the bytes in a new host handle and their count, or the count given.
int16_t Save(const std::string& name, const std::string& bytes, std::optional<int32_t> length = std::nullopt)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    PluginParamBlock b;
    PutName(b, name);
    b.SetHandle(kPbHandle, h);
    b.SetInt32(kPbArg2, length.value_or(int32_t(bytes.size())));
    const int16_t error = Serve(kApiDocumentSaved, b);
    // The handle goes before the caller reads the file back, so the bytes compared later can come
    // from the disk alone.
    TbHandleDispose(h);
    return error;
}

TEST_F(PluginDocumentFilesTest, TheHostFindsAndKeepsDocumentFilesBesideTheDatabase)
{
    MakeTables(kTables);
    const fs::path folder = fs::path(structure).parent_path();
    Run(
        [&] {
            // Bit 26 of 56 says whether the database lives in the program's folder.
            for (const bool inProgramFolder : { false, true }) {
                SCOPED_TRACE(inProgramFolder);
                // In the first round the program's folder is a subfolder, so the flag must be
                // clear; in the second it is the database's own folder. That second setting stays
                // for the searches and saves that follow.
                gProgramFolder = inProgramFolder ? folder.string() : (folder / "elsewhere").string();
                fs::create_directories(folder / "elsewhere");
                PluginParamBlock info;
                ASSERT_EQ(0, Serve(kApiGetDatabaseInfo, info));
                EXPECT_EQ(inProgramFolder, (uint32_t(info.GetInt32(kPbArg1)) & kApiDatabaseInProgramFolderFlag) != 0);
                EXPECT_NE(0u, uint32_t(info.GetInt32(kPbArg1)) & (1u << 25));
            }
            ASSERT_FALSE(DocumentFileFolders().empty());
            EXPECT_EQ(fs::path(DocumentFileFolders().front()), folder);

            { std::ofstream(folder / "Kept.9CT", std::ios::binary) << "old"; }
            { std::ofstream(folder / "Caf\xC3\xA9.9CT", std::ios::binary) << "accented"; }
            fs::create_directory(folder / "Folder.9CT");
            const struct {
                const char* name;
                int16_t error;
                bool found;
            } searches[] = {
                { "Kept.9CT", 0, true },
                { "Caf\x8E.9CT", 0, true },          // the Mac set's e acute names the UTF-8 file
                { "Missing.9CT", 0, false },
                { "Folder.9CT", 0, false },          // a folder is no document
                { "", kPathTooLongErr, false },
                { "..", kPathTooLongErr, false },
                { ".", kPathTooLongErr, false },
                { "../Kept.9CT", kPathTooLongErr, false },
                { "sub/Kept.9CT", kPathTooLongErr, false },
                { "sub\\Kept.9CT", kPathTooLongErr, false },
                { "disk:Kept.9CT", kPathTooLongErr, false },
            };
            for (const auto& c : searches) {
                SCOPED_TRACE(c.name);
                PluginParamBlock b;
                PutName(b, c.name);
                // The 7 is neither answer, so a 0 or 1 read back was written by the service, on
                // refusals too.
                b.SetInt32(kPbArg1, 7);
                EXPECT_EQ(c.error, Serve(kApiFindDocumentFile, b));
                EXPECT_EQ(c.found ? 1 : 0, b.GetInt32(kPbArg1));
                if (c.found) {
                    // The path comes back in the Mac set: the accented name ends in the byte 0x8E
                    // it was asked with, not in the two UTF-8 bytes it has on disk.
                    EXPECT_EQ(TextAt(b), std::string(c.name) == "Caf\x8E.9CT" ? (folder.string() + "/Caf\x8E.9CT")
                                                                              : (folder / c.name).string());
                }
            }

            // A new file, then the same name replaced; what is read back is the file's.
            EXPECT_EQ(0, Save("New.9CT", std::string("first\0bytes", 11)));
            // The count of 11 is given (5 letters, a zero, 5 letters) because a string built
            // without it would stop at the zero. It shows the save goes by length.
            EXPECT_EQ(FileBytes(folder / "New.9CT"), std::string("first\0bytes", 11));
            EXPECT_EQ(0, Save("Kept.9CT", "replaced"));
            EXPECT_EQ(FileBytes(folder / "Kept.9CT"), "replaced");
            EXPECT_EQ(0, Save("Empty.9CT", ""));
            EXPECT_TRUE(fs::exists(folder / "Empty.9CT"));
            EXPECT_EQ(fs::file_size(folder / "Empty.9CT"), 0u);

            // Refusals leave every file as it was and make none.
            const struct {
                const char* what;
                std::string name;
                int32_t length;
                int16_t error;
            } refusals[] = {
                { "more bytes than the handle holds", "Kept.9CT", 100, kApiErrBadParameter },
                { "a negative count", "Kept.9CT", -5, kApiErrBadParameter },
                { "a name leaving the folder", "../Outside.9CT", 8, kPathTooLongErr },
                { "a name with a folder", "sub/Inside.9CT", 8, kPathTooLongErr },
            };
            for (const auto& c : refusals) {
                SCOPED_TRACE(c.what);
                // "badbytes" has 8 bytes. The counts 100 and -5 are therefore wrong by themselves,
                // while the two rows with 8 have a right count and can be refused for their names
                // alone.
                EXPECT_EQ(c.error, Save(c.name, "badbytes", c.length));
                EXPECT_EQ(FileBytes(folder / "Kept.9CT"), "replaced");
            }
            EXPECT_FALSE(fs::exists(folder.parent_path() / "Outside.9CT"));
            EXPECT_FALSE(fs::exists(folder / "sub"));
            PluginParamBlock noHandle;
            PutName(noHandle, "Kept.9CT");
            // A number put in the handle's place without any handle having been made for it. The
            // block carries no count either, and the file must keep its text.
            noHandle.SetInt32(kPbHandle, 0x1234);
            EXPECT_EQ(kApiErrBadHandle, Serve(kApiDocumentSaved, noHandle));
            EXPECT_EQ(FileBytes(folder / "Kept.9CT"), "replaced");
            // This removes the folder because it is still empty; the scan after it then goes over
            // what the saves and searches left.
            fs::remove(folder / "elsewhere");
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_EQ(entry.path().string().find(".7q-saving"), std::string::npos) << "no half-written file is left";
        },
        structtest::kGatewayLayers);

    // The next run finds what this one kept.
    const testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            PluginParamBlock b;
            PutName(b, "New.9CT");
            testsupport::ChildReport("error", int64_t(Serve(kApiFindDocumentFile, b)));
            testsupport::ChildReport("found", int64_t(b.GetInt32(kPbArg1)));
            // The file is opened through the path the service answered, so the count of 11 also
            // shows that this path leads to the right file. When nothing is found, 0 is reported
            // instead.
            testsupport::ChildReport("bytes", int64_t(b.GetInt32(kPbArg1) != 0 ? FileBytes(TextAt(b)).size() : 0));
        },
        structtest::kGatewayLayers);
    EXPECT_EQ(0, next.Int("error"));
    EXPECT_EQ(1, next.Int("found"));
    EXPECT_EQ(11, next.Int("bytes"));
}

} // namespace
