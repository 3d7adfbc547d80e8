// The stamps of built programs: the version-resource editor and the icon group over
// byte blocks, "info.xml", and the companion resource file's texts, numbers, pictures
// and splash marker read back by the program's own resource reader.
#include "tests/design/builder/BuilderFixture.h"

#include "app/GlobalInit.h"
#include "design/builder/BuildInfo.h"
#include "design/builder/BuildTexts.h"

namespace {

using namespace builder_test;

void Put16(std::vector<uint8_t>& b, size_t at, size_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
size_t Get16(const std::vector<uint8_t>& b, size_t at) { return size_t(b[at] | b[at + 1] << 8); }

// A version block node: header, key, value and children, each aligned to 4 bytes.
std::vector<uint8_t> Node(const std::u16string& key, const std::vector<uint8_t>& value, size_t valueLength, uint16_t type,
                          const std::vector<std::vector<uint8_t>>& children)
{
    std::vector<uint8_t> b(6);
    for (char16_t c : key)
        b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
    b.push_back(0), b.push_back(0);
    b.resize((b.size() + 3) & ~size_t(3));
    b.insert(b.end(), value.begin(), value.end());
    for (const std::vector<uint8_t>& child : children) {
        b.resize((b.size() + 3) & ~size_t(3));
        b.insert(b.end(), child.begin(), child.end());
    }
    Put16(b, 0, b.size());
    Put16(b, 2, valueLength);
    Put16(b, 4, type);
    return b;
}

std::vector<uint8_t> Text(const std::u16string& key, const std::u16string& value)
{
    std::vector<uint8_t> v;
    for (char16_t c : value)
        v.push_back(uint8_t(c)), v.push_back(uint8_t(c >> 8));
    v.push_back(0), v.push_back(0);
    return Node(key, v, value.size() + 1, 1, {});
}

// VS_VERSIONINFO with a fixed-info value, one string table and a VarFileInfo.
std::vector<uint8_t> VersionBlock()
{
    const std::vector<uint8_t> fixed(52, 0xEE);
    const auto table = Node(u"040904b0", {}, 0, 1, { Text(u"CompanyName", u"Old"), Text(u"ProductName", u"Engine") });
    const auto strings = Node(u"StringFileInfo", {}, 0, 1, { table });
    const auto vars = Node(u"VarFileInfo", {}, 0, 1, { Node(u"Translation", { 9, 4, 0xB0, 4 }, 4, 0, {}) });
    return Node(u"VS_VERSION_INFO", fixed, 52, 0, { strings, vars });
}

// The lengths of the root, the string-file-info block and the string table.
struct Lengths {
    size_t root, strings, table;
};
Lengths LengthsOf(const std::vector<uint8_t>& b)
{
    const size_t strings = 92; // 6 + "VS_VERSION_INFO" (32) aligned to 40, then 52 bytes
    return { Get16(b, 0), Get16(b, strings), Get16(b, strings + 36) };
}

TEST(VersionTextEditor, EntriesGrowShrinkAndInsertWithTheirBlocks)
{
    std::vector<uint8_t> block = VersionBlock();
    const Lengths before = LengthsOf(block);
    const size_t size = block.size();

    // "Old" (8 bytes with its end) becomes 18 characters (38 bytes): 32 bytes more.
    ASSERT_TRUE(EditVersionText(block, u"companyname", u"A much longer name"));
    Lengths grown = LengthsOf(block);
    EXPECT_EQ(before.root + 32, grown.root);
    EXPECT_EQ(before.strings + 32, grown.strings);
    EXPECT_EQ(before.table + 32, grown.table);
    EXPECT_EQ(size + 32, block.size());
    std::u16string value;
    ASSERT_TRUE(ReadVersionText(block, u"CompanyName", value));
    EXPECT_EQ(u"A much longer name", value);
    ASSERT_TRUE(ReadVersionText(block, u"ProductName", value));
    EXPECT_EQ(u"Engine", value) << "the entry after it moved whole";

    // "X" takes 36 aligned bytes where "Old" took 40.
    ASSERT_TRUE(EditVersionText(block, u"CompanyName", u"X"));
    EXPECT_EQ(before.table - 4, LengthsOf(block).table);
    EXPECT_EQ(before.root - 4, LengthsOf(block).root);

    // A standard key that is missing comes first in the table; another does not.
    ASSERT_TRUE(EditVersionText(block, u"Comments", u"Hi"));
    ASSERT_TRUE(ReadVersionText(block, u"Comments", value));
    EXPECT_EQ(u"Hi", value);
    ASSERT_TRUE(ReadVersionText(block, u"CompanyName", value));
    EXPECT_EQ(u"X", value);
    const std::vector<uint8_t> kept = block;
    EXPECT_FALSE(EditVersionText(block, u"Nickname", u"Z"));
    EXPECT_EQ(kept, block);

    // An identity's texts land under their keys; the empty ones leave theirs.
    std::vector<uint8_t> stamped = VersionBlock();
    BuildIdentity identity;
    identity.version = "2.1";
    identity.companyName = "Firm";
    EXPECT_EQ(4, StampVersionTexts(stamped, "Shop", identity));
    for (const auto& [key, text] : { std::pair { u"ProductName", u"Shop" }, std::pair { u"FileVersion", u"2.1" },
                                     std::pair { u"ProductVersion", u"2.1" }, std::pair { u"CompanyName", u"Firm" } }) {
        ASSERT_TRUE(ReadVersionText(stamped, key, value)) << std::string(key, key + 4);
        EXPECT_EQ(std::u16string(text), value);
    }
    EXPECT_FALSE(ReadVersionText(stamped, u"Comments", value));

    // A table that claims more than its block holds changes nothing.
    std::vector<uint8_t> damaged = VersionBlock();
    Put16(damaged, 92 + 36, 0xFFF0);
    const std::vector<uint8_t> damagedCopy = damaged;
    EXPECT_FALSE(EditVersionText(damaged, u"CompanyName", u"New"));
    EXPECT_EQ(damagedCopy, damaged);
}

// An ".ico" image: a 40-byte bitmap header of this width and doubled height.
std::vector<uint8_t> Bitmap(uint8_t width, uint8_t fill)
{
    std::vector<uint8_t> b(56, fill);
    std::fill(b.begin(), b.begin() + 40, 0);
    b[0] = 40;
    b[4] = width;
    b[8] = uint8_t(width * 2);
    b[12] = 1;  // planes
    b[14] = 8;  // bits per pixel
    return b;
}

TEST(IconGroupBuilder, TakesAsManyImagesAsTheGroupHoldsWithItsIdentifiers)
{
    std::vector<uint8_t> ico(6 + 16 * 3, 0);
    Put16(ico, 2, 1);
    Put16(ico, 4, 3);
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> image = Bitmap(uint8_t(16 << i), uint8_t(0xA0 + i));
        const size_t e = 6 + 16 * size_t(i);
        Put16(ico, e + 4, 1);
        Put16(ico, e + 6, 8);
        Put16(ico, e + 8, image.size());
        Put16(ico, e + 12, ico.size());
        ico.insert(ico.end(), image.begin(), image.end());
    }
    std::vector<uint8_t> group(6 + 14 * 2, 0);
    Put16(group, 2, 1);
    Put16(group, 4, 2);
    Put16(group, 6 + 12, 7);
    Put16(group, 6 + 14 + 12, 9);

    std::vector<uint8_t> made;
    std::vector<IconImage> images;
    ASSERT_TRUE(BuildIconGroup(ico, group, made, images));
    ASSERT_EQ(6u + 14 * 2, made.size());
    EXPECT_EQ(2u, Get16(made, 4));
    ASSERT_EQ(2u, images.size());
    EXPECT_EQ(7, images[0].id);
    EXPECT_EQ(9, images[1].id);
    EXPECT_EQ(Bitmap(32, 0xA1), images[1].bytes);
    EXPECT_EQ(32, made[6 + 14]);      // width
    EXPECT_EQ(32, made[6 + 14 + 1]);  // half the bitmap's height
    EXPECT_EQ(8, made[6 + 14 + 2]);   // planes x bits
    EXPECT_EQ(9u, Get16(made, 6 + 14 + 12));

    std::vector<uint8_t> notIcon = ico;
    Put16(notIcon, 2, 2);
    EXPECT_FALSE(BuildIconGroup(notIcon, group, made, images));
    std::vector<uint8_t> pastEnd = ico;
    Put16(pastEnd, 6 + 12, 0xFFFF);
    EXPECT_FALSE(BuildIconGroup(pastEnd, group, made, images));
}

class CompanionStampsTest : public BuilderFixture {
protected:
    // A resource of the companion as the program reads it.
    std::vector<uint8_t> Resource(const std::string& companion, uint32_t type, int16_t id)
    {
        const int16_t ref = TbResFileOpenByName(companion, kTbResPermRead);
        EXPECT_NE(kTbResNoFile, ref);
        const int16_t saved = TbResFileGetCurrent();
        TbResFileSetCurrent(ref);
        std::vector<uint8_t> bytes;
        if (Handle h = TbResourceGetFromCurrentFile(type, id))
            bytes.assign(static_cast<uint8_t*>(static_cast<void*>(*h)),
                         static_cast<uint8_t*>(static_cast<void*>(*h)) + TbHandleGetSize(h));
        TbResFileClose(ref);
        TbResFileSetCurrent(saved);
        return bytes;
    }
};

// A server's identity lands in its companion: texts, numbers, the splash marker, a
// renamed extensions folder (and the item the program finds it by), the logo picture;
// a picture file of 512 bytes or less is not taken.
TEST_F(CompanionStampsTest, AServersIdentityIsReadBackFromItsCompanion)
{
    const fs::path tree = home.path() / "Server";
    MakeEngine(tree);
    const std::string program = (tree / "bin" / "7q").string();
    const std::string companion = CompanionOfProgram(program);
    ASSERT_EQ((tree / "share" / "7q" / "Res7Q.RSR").string(), companion);

    std::vector<uint8_t> picture(600);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i);
    testsupport::WriteFileBytes(base / "logo.pict", picture);
    testsupport::WriteFileBytes(base / "small.pict", std::vector<uint8_t>(512, 1));

    InfoBuild info;
    info.structureFolder = base.string() + "/";
    info.server.extensionsFolder = "Shop Extensions";
    info.server.splash = false;
    info.serverOptions.aboutMenu = "About Shop...";
    info.serverOptions.logo = "logo.pict";
    info.serverOptions.aboutPicture = "small.pict";
    EXPECT_EQ(0, ApplyProgramIdentity(program, info, kIdentityServer));
    EXPECT_EQ(0, SetStringResource(companion, 100, "ShopLink"));
    EXPECT_EQ(0, SetVersionNumberResource(companion, 12, 0x01020304));

    EXPECT_EQ((std::vector<uint8_t> { 8, 'S', 'h', 'o', 'p', 'L', 'i', 'n', 'k' }), Resource(companion, Type("STR "), 100));
    EXPECT_EQ((std::vector<uint8_t> { 1, 2, 3, 4 }), Resource(companion, Type("7Q7Q"), 12));
    EXPECT_EQ((std::vector<uint8_t> { 7, 'O', 'E', 'M', 'a', 'k', 'e', 'r' }), Resource(companion, Type("SCSS"), 1));
    const std::vector<uint8_t> pict = Resource(companion, Type("PICT"), 220);
    ASSERT_EQ(600u - 512 + 6, pict.size());
    EXPECT_EQ(uint8_t(513 & 0xFF), pict[0]) << "the first words are swapped";
    EXPECT_EQ(uint8_t(512 & 0xFF), pict[1]);
    EXPECT_EQ(uint8_t(532 & 0xFF), pict[20]) << "past the tenth word the bytes stay";
    EXPECT_TRUE(Resource(companion, Type("PICT"), 4426).empty()) << "a file of 512 bytes is no picture";
    EXPECT_TRUE(fs::is_directory(tree / "share" / "7q" / "Shop Extensions"));
    EXPECT_FALSE(fs::exists(tree / "share" / "7q" / "7Q Extensions"));

    // The program reading its resources from that companion finds the new folder.
    const int16_t ref = TbResFileOpenByName(companion, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, ref);
    EXPECT_EQ("Shop Extensions", ExtensionsFolderName());
    TbResFileClose(ref);
    EXPECT_EQ(kExtensionsFolderName, ExtensionsFolderName()) << "the shipped item is the folder's own name";

    EXPECT_EQ(kBuildNoCompanion, SetStringResource((home.path() / "none.RSR").string(), 100, "x"));
}

// "info.xml" holds its keys in their order, the port only with an address, and reads
// back with its defaults.
TEST_F(CompanionStampsTest, BuildInformationRoundTrips)
{
    InfoBuild info;
    info.name = "Shop";
    info.linkName = "ShopLink";
    info.serverAddress = "db.example.internal";
    info.serverPort = "19813";
    info.client.comment = "Note";
    info.client.splash = false;
    info.currentVersion = 5;
    info.oldestVersion = 3;
    info.newestVersion = 5;
    const std::string path = WriteBuildInfo(base.string() + "/", info);
    ASSERT_EQ((base / "info.xml").string(), path);
    const std::string text = FileText(path);
    const char* const order[] = { "BuildName", "BuildIPAdress", "BuildIPPort", "BuildDoSplash", "BuildComment",
                                  "BuildHardLink", "BuildExtentionFolder", "BuildRangeVersMin", "BuildRangeVersMax",
                                  "BuildCurrentVers" };
    size_t last = 0;
    for (const char* key : order) {
        const size_t at = text.find(std::string("<") + key);
        ASSERT_NE(std::string::npos, at) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_EQ(std::string::npos, text.find("BuildCopyright")) << "an empty text is not written";

    VXmlPrefsFile file(path, u"");
    ASSERT_TRUE(file.Load());
    InfoBuild back;
    ReadBuildInfo(file, back);
    EXPECT_EQ("db.example.internal", back.serverAddress) << "a host name keeps its whole text";
    EXPECT_EQ("19813", back.serverPort);
    EXPECT_FALSE(back.client.splash);
    EXPECT_EQ(3, back.oldestVersion);
    EXPECT_EQ("ShopLink", back.linkName);
}

} // namespace
