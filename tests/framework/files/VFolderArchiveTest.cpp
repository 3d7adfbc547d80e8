// The folder archive: a real folder tree through every filter and back, one damaged
// byte repaired, catalog paths, crafted catalogs whose paths would leave the
// destination, resource parts, refused settings, the raw layout, a catalog that
// ends on a block boundary, and stop requests.
#include "framework/files/VFolderArchive.h"

#include "framework/core/VText.h"
#include "framework/files/VCompressStream.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileStreamCutter.h"
#include "framework/files/VInterlacingStream.h"
#include "framework/files/VRedundancyStream.h"
#include "tests/framework/files/StreamTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/files/VFileError.h"
#include "host/Files.h"

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The same size and seed give the same bytes, so a test can build its expectation again instead of
// keeping it. Noise hardly compresses, which keeps archives large enough to fill segments.
Bytes Random(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& c : b)
        c = uint8_t(rng());
    return b;
}

// Walks a short sentence with a step of 3/2, so the indexes run 0, 1, 3, 4, 6, 7 and the result
// repeats and compresses well. A byte depends on its index alone, so a shorter text is the
// beginning of a longer one; tests give their entries different sizes to tell them apart.
Bytes Text(size_t size)
{
    const std::string words = "restore every file byte for byte; ";
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(words[(i * 3 / 2) % words.size()]);
    return b;
}

VText TextOf(const std::string& utf8)
{
    VText t;
    VPath::SetUtf8(t, utf8);
    return t;
}

// Reads four bytes, lowest first, and needs at + 3 to lie inside the buffer. Widening to unsigned
// before the shift keeps a high top byte out of the sign bit of an int.
uint32_t LittleLong(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The files under a folder, by relative path.
std::map<std::string, Bytes> Contents(const fs::path& root)
{
    // Folders are not listed, so two trees that differ in empty folders alone compare equal. A
    // missing root gives an empty map, the same as an empty folder.
    std::map<std::string, Bytes> files;
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = testsupport::ReadFileBytes(entry.path());
    return files;
}

// An archive entry as a test writes it by hand.
struct Crafted {
    // The defaults let a test list entries as short brace lists. Type and creator are not
    // parameters and are set on the finished entry when a test needs them.
    Crafted(std::string p, Bytes d, Bytes r = {}, bool ansi = false)
        : path(std::move(p)), data(std::move(d)), resource(std::move(r)), ansiPath(ansi)
    {
    }
    std::string path;
    Bytes data;
    Bytes resource;
    // Chooses how the path is written to the catalog: through VText, or byte by byte as an 8-bit
    // string.
    bool ansiPath;
    uint32_t creator = 0;
    uint32_t type = 0;
};

// The defaults describe a valid archive without any filter, so a test names just the settings it
// wants to bend.
struct CraftSettings {
    CraftSettings(uint32_t t = kArchiveTag, int32_t v = kArchiveVersion, int32_t n = 0, int32_t a = 0, bool c = false)
        : tag(t), version(v), redundancy(n), interlacing(a), compressed(c)
    {
    }
    uint32_t tag;
    int32_t version;
    int32_t redundancy;
    int32_t interlacing;
    bool compressed;
};

// Writes an archive the way the writer lays it out, with paths the writer would
// never produce.
void CraftArchive(const fs::path& path, const std::vector<Crafted>& entries, const CraftSettings& settings = {})
{
    VFile file(TextOf(path.string()), 0, 0, 1);
    // A limit of 0 keeps the archive in one file under the given name, which is why tests can
    // restore from the very path they passed in.
    VFileStreamCutter series(&file, 0);
    {
        // The catalog has a stream of its own on the series, closed at the end of this block. The
        // data streams below are then built on the same series and go on where the catalog
        // stopped.
        VCompressStream catalog(&series, 0);
        ASSERT_EQ(catalog.OpenWriting(), kFileOK);
        // The order and widths are the format: four bytes each for tag, version, redundancy,
        // interlacing and entry count, and one for the compression flag. That makes 4 + 4 + 1 + 4
        // + 4 + 4 = 21 bytes before the first entry.
        catalog.PutLong(int32_t(settings.tag));
        catalog.PutLong(settings.version);
        catalog.PutByte(settings.compressed ? 1 : 0);
        catalog.PutLong(settings.redundancy);
        catalog.PutLong(settings.interlacing);
        catalog.PutLong(int32_t(entries.size()));
        for (const Crafted& e : entries) {
            if (e.ansiPath) {
                // By hand, so that any byte (a zero too) can stand in the name.
                catalog.PutLong(int32_t(e.path.size()));
                // The long 1 marks the 8-bit form of a string. With the length before it and the
                // zero byte after the text, a path of L characters takes 4 + 4 + L + 1 bytes; the
                // four longs that follow bring the entry to 25 + L.
                catalog.PutLong(1);
                catalog.PutBytes(e.path.data(), int32_t(e.path.size()));
                catalog.PutByte(0);
            } else {
                TextOf(e.path).WriteToStream(&catalog, 0);
            }
            catalog.PutLong(int32_t(e.creator));
            catalog.PutLong(int32_t(e.type));
            // The sizes stand in the catalog alone. The data stream carries no lengths, so a
            // reader finds the start of the next part from these numbers.
            catalog.PutLong(int32_t(e.data.size()));
            catalog.PutLong(int32_t(e.resource.size()));
        }
        ASSERT_EQ(catalog.CloseWriting(true), kFileOK);
    }
    // Declared from the innermost layer outward. Members of this list are destroyed in reverse, so
    // each layer goes before the stream it points to.
    std::unique_ptr<VStream> interlacing, redundancy, compress;
    // Each layer wraps the one below and becomes the new top. Data written to the top is
    // compressed first, then given redundancy, then interlaced, and reaches the segments last; a
    // reader has to undo this in the opposite order.
    VStream* top = &series;
    // Settings the streams refuse only matter to the catalog.
    if (VInterlacingStream::IsValidStep(settings.interlacing) && settings.interlacing != 0) {
        interlacing = std::make_unique<VInterlacingStream>(top, settings.interlacing);
        top = interlacing.get();
    }
    if (VRedundancyStream::IsValidCount(settings.redundancy)) {
        redundancy = std::make_unique<VRedundancyStream>(top, settings.redundancy);
        top = redundancy.get();
    }
    if (settings.compressed) {
        compress = std::make_unique<VCompressStream>(top, 1);
        top = compress.get();
    }
    ASSERT_EQ(top->OpenWriting(), kFileOK);
    for (const Crafted& e : entries) {
        // The tag stands before every data part, even an empty one. A resource part gets a tag of
        // its own, and an entry without one contributes no second tag.
        top->PutLong(int32_t(kArchiveFileTag));
        top->PutBytes(e.data.data(), int32_t(e.data.size()));
        if (!e.resource.empty()) {
            top->PutLong(int32_t(kArchiveFileTag));
            top->PutBytes(e.resource.data(), int32_t(e.resource.size()));
        }
    }
    ASSERT_EQ(top->CloseWriting(true), kFileOK);
}

class ArchiveTest : public WithMemoryMgr {
protected:
    void SetUp() override
    {
        WithMemoryMgr::SetUp();
        // Only the output folder is made here. Tests that do not call MakeTree create the input
        // folder themselves before they write into it.
        fs::create_directories(fOut);
    }

    // A tree with nested folders, empty files and a big file (of several megabytes
    // unless asked otherwise), half text, half noise.
    std::map<std::string, Bytes> MakeTree(size_t bigHalf = 5 << 19)
    {
        // By default each half is 5 * 2^19 = 2621440 bytes. The text half shrinks when compressed
        // but the noise half does not, so a limit of 1000000 bytes is sure to give at least three
        // segments.
        Bytes big = Text(bigHalf);
        const Bytes noise = Random(bigHalf, 7);
        big.insert(big.end(), noise.begin(), noise.end());
        const std::map<std::string, Bytes> files = {
            { "tree/a/b.txt", Text(1234) },
            { "tree/a/empty.txt", {} },
            { "tree/a/deep/c/d.bin", Random(70000, 1) },
            { "tree/a/deep/c/nothing", {} },
            { "tree/big.bin", big },
            { "tree/x/y.txt", Text(32768) },
        };
        for (const auto& [name, bytes] : files) {
            fs::create_directories((fIn / name).parent_path());
            testsupport::WriteFileBytes(fIn / name, bytes);
        }
        // This folder has no file in it and is not in the returned map, so the archive's entry
        // count has to equal the number of files.
        fs::create_directories(fIn / "tree/empty folder");
        return files;
    }

    // ExtractFiles makes no folders: the destination gets the tree's folders first.
    void MakeFolders(const std::map<std::string, Bytes>& files)
    {
        for (const auto& [name, bytes] : files)
            fs::create_directories((fOut / name).parent_path());
    }

    // Runs a whole restore and returns the code of ReadArchive. With an empty destination none is
    // set, and the archive is just checked. A caller that wants to question the reader afterwards
    // passes its own; otherwise a local one is used.
    int16_t Restore(const fs::path& archive, const fs::path& destination, VFileFolderUnStream* reader = nullptr)
    {
        VFileFolderUnStream local;
        VFileFolderUnStream& r = reader != nullptr ? *reader : local;
        EXPECT_EQ(r.SetArchivePath(TextOf(archive.string())), kFileOK);
        if (!destination.empty()) {
            EXPECT_EQ(r.SetDestinationFolder(TextOf(destination.string())), kFileOK);
        }
        return r.ReadArchive();
    }

    // Where byte `offset` of the redundancy stream lies in the segment files of an
    // archive written with interlacing step `step` and segment limit `limit`.
    std::pair<fs::path, size_t> LocateRedundancyByte(const std::string& base, uint32_t limit, int32_t step,
                                                     size_t offset)
    {
        // The logical stream: every segment without its header.
        Bytes logical;
        // Keeps the files in order, so that a position in the joined stream can be turned back
        // into a segment at the end.
        std::vector<fs::path> segments;
        for (int n = 1;; ++n) {
            char name[64];
            std::snprintf(name, sizeof name, "%s.part%03d.bak", base.c_str(), n);
            if (!fs::exists(fIn / name))
                break;
            segments.push_back(fIn / name);
            const Bytes b = testsupport::ReadFileBytes(fIn / name);
            // Each segment opens with 12 bytes of its own that are not part of the stream. They
            // are dropped here and added again in the returned offset.
            logical.insert(logical.end(), b.begin() + 12, b.end());
        }
        // Steps over the catalog block by block. A block has a 48-byte header with the stored
        // length at 8 and the unpacked length at 12; one that unpacks to fewer than 32768 bytes is
        // the last, and the data begins right after it.
        size_t at = 0; // past the catalog's blocks
        for (;;) {
            const uint32_t stored = LittleLong(logical, at + 8);
            const uint32_t raw = LittleLong(logical, at + 12);
            at += 48 + stored;
            if (raw < 32768)
                break;
        }
        // A frame holds 3 * step + 1 pieces of 2048 bytes. With step 2 that is 7 slots.
        const size_t slots = size_t(3 * step + 1);
        const size_t piece = offset / 2048;
        const size_t frame = piece / slots;
        // Neighbouring pieces are spread over the frame. With step 2 and 7 slots, pieces 0 to 6
        // land in slots 0, 2, 4, 6, 1, 3, 5, so a damaged stretch of the file does not hit pieces
        // that follow each other.
        const size_t slot = (piece % slots) * size_t(step) % slots;
        // A frame has 12 bytes of header before its slots. For offset 924352 with step 2: piece
        // 451, frame 64, slot 6, and 704 bytes into the piece, so the byte lies 64 * 14348 + 12 +
        // 12288 + 704 = 931276 after the catalog.
        const size_t logicalAt = at + frame * (12 + 2048 * slots) + 12 + slot * 2048 + offset % 2048;
        const size_t perSegment = limit - 12;
        // The offset must lie within the archive, since the segment index is not checked. Each
        // segment carries limit - 12 bytes of the stream, hence the division and the 12 added
        // back.
        return { segments[logicalAt / perSegment], 12 + logicalAt % perSegment };
    }

    testsupport::TempDir fTemp;
    fs::path fIn = fTemp / "in";
    fs::path fOut = fTemp / "out";
};

TEST_F(ArchiveTest, AFolderTreeThroughEveryFilterRestoresByteForByteAndSurvivesADamagedByte)
{
    const std::map<std::string, Bytes> files = MakeTree();
    const uint32_t limit = 1000000;
    VFileFolderStream writer;
    ASSERT_EQ(writer.SetDestination(TextOf((fIn / "backup.bak").string())), kFileOK);
    writer.SetCompression(1);
    ASSERT_TRUE(writer.SetRedundancy(2));
    ASSERT_TRUE(writer.SetInterlacing(2));
    writer.SetSegmentSize(limit);
    ASSERT_EQ(writer.AddFolder(TextOf((fIn / "tree").string())), kFileOK);
    ASSERT_EQ(writer.WriteArchive(), kFileOK);
    ASSERT_TRUE(fs::exists(fIn / "backup.part001.bak"));
    ASSERT_TRUE(fs::exists(fIn / "backup.part003.bak"));
    // The limit counts the whole file, header included, and a segment that is not the last is
    // filled to the byte. LocateRedundancyByte relies on this.
    EXPECT_EQ(fs::file_size(fIn / "backup.part001.bak"), limit);

    MakeFolders(files);
    VFileFolderUnStream reader;
    ASSERT_EQ(Restore(fIn / "backup.part001.bak", fOut, &reader), kFileOK);
    EXPECT_TRUE(reader.IsCompressed());
    EXPECT_EQ(reader.GetRedundancy(), 2);
    EXPECT_EQ(reader.GetInterlacing(), 2);
    EXPECT_EQ(reader.GetEntryCount(), int32_t(files.size()));
    ASSERT_EQ(Contents(fOut), files);

    // One flipped byte inside a record, in the middle of the archive: repaired.
    const auto [segment, at] = LocateRedundancyByte("backup", limit, 2, 6148 * 150 + 4 + 2048 + 100);
    // With redundancy 2 a group takes 4 + 3 * 2048 = 6148 bytes. The offset chosen above is group
    // 150, past its 4 leading bytes and its first record, 100 bytes into the second record.
    Bytes damaged = testsupport::ReadFileBytes(segment);
    damaged[at] ^= 0x10;
    testsupport::WriteFileBytes(segment, damaged);
    // The tree restored before must go, or its files could satisfy the comparison without the
    // repair having worked.
    fs::remove_all(fOut);
    MakeFolders(files);
    ASSERT_EQ(Restore(fIn / "backup.part001.bak", fOut), kFileOK);
    EXPECT_EQ(Contents(fOut), files);

    // A second record of the same group damaged: detected, not restored as good.
    const auto [segment2, at2] = LocateRedundancyByte("backup", limit, 2, 6148 * 150 + 4 + 100);
    // The byte now hit is in the first record of group 150, while the earlier damage in the second
    // record is still there. One bad record in a group can be rebuilt, two cannot.
    damaged = testsupport::ReadFileBytes(segment2);
    damaged[at2] ^= 0x10;
    testsupport::WriteFileBytes(segment2, damaged);
    // Without a destination the archive is read through and checked, which is enough to see the
    // damage reported.
    EXPECT_EQ(Restore(fIn / "backup.part001.bak", {}), kFileDamaged);
}

TEST_F(ArchiveTest, CatalogAndDataRunOnAcrossSmallSegments)
{
    const std::map<std::string, Bytes> files = MakeTree(20000);
    VFileFolderStream writer;
    ASSERT_EQ(writer.SetDestination(TextOf((fIn / "small.bak").string())), kFileOK);
    ASSERT_TRUE(writer.SetRedundancy(1));
    // With 12 bytes of header, 288 bytes of stream fit in a segment. Catalog blocks and redundancy
    // records are larger than that, so both have to be put together again from several files.
    writer.SetSegmentSize(300); // the catalog alone takes several segments
    ASSERT_EQ(writer.AddFolder(TextOf((fIn / "tree").string())), kFileOK);
    ASSERT_EQ(writer.WriteArchive(), kFileOK);
    ASSERT_TRUE(fs::exists(fIn / "small.part010.bak"));

    MakeFolders(files);
    ASSERT_EQ(Restore(fIn / "small.part001.bak", fOut), kFileOK);
    EXPECT_EQ(Contents(fOut), files);
}

TEST_F(ArchiveTest, CatalogPaths)
{
    fs::create_directories(fIn / "base/a");
    fs::create_directories(fIn / "elsewhere");
    testsupport::WriteFileBytes(fIn / "base/a/b.txt", Text(10));
    testsupport::WriteFileBytes(fIn / "elsewhere/lone.txt", Text(11));
    testsupport::WriteFileBytes(fIn / "elsewhere/mapped.txt", Text(12));
    testsupport::WriteFileBytes(fIn / "elsewhere/named.dat", Text(13));

    VFileFolderStream writer;
    ASSERT_EQ(writer.SetDestination(TextOf((fIn / "arch.bak").string())), kFileOK);
    // Files under this folder keep their path relative to it in the catalog. One from elsewhere
    // goes in under its bare name, as lone.txt shows.
    writer.SetBaseFolder(TextOf((fIn / "base").string()));
    VFile named(TextOf((fIn / "elsewhere/named.dat").string()), 0, 0, 1);
    // The logical name is attached to the catalog path between double colons. It is part of the
    // entry but not of the file name, so the target is plain named.dat.
    const VText logical = TextOf("StructFile");
    ASSERT_EQ(writer.AddFile(&named, nullptr, &logical), kFileOK);
    // The folder is given with a backslash and stored with a forward slash, followed by the file's
    // own name.
    ASSERT_EQ(writer.AddMappedFile(TextOf((fIn / "elsewhere/mapped.txt").string()), TextOf("docs\\sub")), kFileOK);
    ASSERT_EQ(writer.AddFilePath(TextOf((fIn / "base/a/b.txt").string())), kFileOK);
    ASSERT_EQ(writer.AddFilePath(TextOf((fIn / "elsewhere/lone.txt").string())), kFileOK);
    ASSERT_EQ(writer.WriteArchive(), kFileOK);

    // Extraction creates no folders, so those the targets need have to exist first.
    fs::create_directories(fOut / "a");
    fs::create_directories(fOut / "docs/sub");
    VFileFolderUnStream reader;
    ASSERT_EQ(Restore(fIn / "arch.bak", fOut, &reader), kFileOK);
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "./named.dat::StructFile::", (fOut / "named.dat").string() },
        { "./docs/sub/mapped.txt", (fOut / "docs/sub/mapped.txt").string() },
        { "./a/b.txt", (fOut / "a/b.txt").string() },
        { "./lone.txt", (fOut / "lone.txt").string() },
    };
    ASSERT_EQ(reader.GetEntryCount(), int32_t(expected.size()));
    // Entries keep the order in which they were added, so index i can be matched with the expected
    // list directly.
    for (int32_t i = 0; i < reader.GetEntryCount(); ++i) {
        VText path, target;
        reader.GetCatalogPath(i, path);
        reader.GetTargetPath(i, target);
        EXPECT_EQ(VPath::Utf8Of(path), expected[size_t(i)].first);
        EXPECT_EQ(VPath::Utf8Of(target), expected[size_t(i)].second);
        EXPECT_TRUE(fs::exists(expected[size_t(i)].second)) << expected[size_t(i)].second;
    }
    EXPECT_EQ(testsupport::ReadFileBytes(fOut / "a/b.txt"), Text(10));
}

TEST_F(ArchiveTest, CraftedPathsNeverLeaveTheDestination)
{
    fs::create_directories(fIn);
    fs::create_directories(fOut / "sub");
    const fs::path outside = fTemp / "outside";
    fs::create_directories(outside);
    // Two ways out through the file system, not through the path text: a folder link that leads
    // outside, and below it a file link whose target must not be written through.
    fs::create_symlink(outside, fOut / "link");
    testsupport::WriteFileBytes(outside / "kept.txt", Text(5));
    fs::create_symlink(outside / "kept.txt", fOut / "replaced.txt");

    // Bad and good entries alternate, so every refusal is followed by data that still has to be
    // found at the right place. The sizes all differ, which would expose an entry restored with
    // its neighbour's contents. The last but one has a zero byte in its name and is written as raw
    // 8-bit text.
    const std::vector<Crafted> entries = {
        { "./../x", Text(100) },
        { "/abs", Text(101) },
        { "./a//b", Text(102) },
        { "./good.txt", Text(103) },
        { "../y", Text(104) },
        { "./sub/../../z", Text(105) },
        { "", Text(106) },
        { "./", Text(107) },
        { "sub/plain", Text(108) },
        { "./link/escaped", Text(109) },
        { "./sub/./nested.txt", Text(110) },
        { "./replaced.txt", Text(111) },
        { std::string("./zero\0name", 11), Text(112), {}, true },
        { "./last.txt", Text(113) },
    };
    CraftArchive(fIn / "crafted.bak", entries, { kArchiveTag, 2, 2, 1, true });
    VFileFolderUnStream reader;
    // One code stands for the whole run: it reports damage although the good entries are restored.
    EXPECT_EQ(Restore(fIn / "crafted.bak", fOut, &reader), kFileDamaged);

    // This is the verdict on the path alone. "sub/plain" is refused for lacking the leading "./",
    // while "./sub/./nested.txt" passes. "./link/escaped" passes too, because nothing in its text
    // is wrong; the link is met on disk, and the check of the outside folder below shows that the
    // entry was not written through it.
    const std::vector<bool> refused = { true, true, true, false, true, true, true, true, true, false, false, false,
                                        true, false };
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(reader.IsRefused(int32_t(i)), refused[i]) << entries[i].path;
    const std::map<std::string, Bytes> expected = {
        { "good.txt", Text(103) },
        { "sub/nested.txt", Text(110) },
        { "replaced.txt", Text(111) },
        { "last.txt", Text(113) },
    };
    std::map<std::string, Bytes> restored = Contents(fOut);
    restored.erase("link/kept.txt"); // the link's own target, seen through it
    EXPECT_EQ(restored, expected);
    // The status of the name itself is taken, without following links. The old link must have been
    // replaced by a real file, and kept.txt, to which it pointed, must still have its five bytes.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fOut / "replaced.txt")));
    EXPECT_EQ(Contents(outside), (std::map<std::string, Bytes> { { "kept.txt", Text(5) } }));
    EXPECT_FALSE(fs::exists(fTemp / "x"));
    EXPECT_FALSE(fs::exists(fTemp / "z"));
    EXPECT_FALSE(fs::exists("/abs"));
}

TEST_F(ArchiveTest, ResourcePartsGoToFilesOfTheirOwn)
{
    fs::create_directories(fIn);
    const std::vector<Crafted> entries = {
        { "./base.7qs::StructFile::", Text(20), Random(10, 1) },
        { "./notes.txt", Text(21), Random(12, 2) },
        { "./after.txt", Text(22) },
    };
    CraftArchive(fIn / "res.bak", entries);
    ASSERT_EQ(Restore(fIn / "res.bak", fOut), kFileOK);
    // Two ways to name the resource file: an entry with a logical name has its extension replaced,
    // so base.7qs gives base.RSR, while a plain one has .rsr added, so notes.txt gives
    // notes.txt.rsr.
    const std::map<std::string, Bytes> expected = {
        { "base.7qs", Text(20) }, { "base.RSR", Random(10, 1) },    { "notes.txt", Text(21) },
        { "notes.txt.rsr", Random(12, 2) }, { "after.txt", Text(22) },
    };
    EXPECT_EQ(Contents(fOut), expected);

    fs::remove_all(fOut);
    fs::create_directories(fOut);
    VFileFolderUnStream reader;
    // Resource parts are still in the archive, but no files are made for them, which leaves the
    // three data files.
    reader.SetWriteResourceParts(false);
    ASSERT_EQ(Restore(fIn / "res.bak", fOut, &reader), kFileOK);
    EXPECT_EQ(Contents(fOut).size(), 3u);
}

TEST_F(ArchiveTest, CatalogsThatAreNotAnArchivesAreRefused)
{
    fs::create_directories(fIn);
    const std::vector<Crafted> entries = { { "./f.txt", Text(30) } };
    struct Case {
        const char* what;
        CraftSettings settings;
        int16_t expected;
    };
    // Each bad case changes one setting, and the last has both filters at valid values. It shows
    // that the refusals come from the values and not from the way the archive was built.
    const std::vector<Case> cases = {
        { "version 3", { kArchiveTag, 3 }, kFileDamaged },
        { "another tag", { "VFFX"_os, 2 }, kFileDamaged },
        { "a negative redundancy", { kArchiveTag, 2, -1 }, kFileDamaged },
        { "a negative interlacing step", { kArchiveTag, 2, 0, -2 }, kFileDamaged },
        { "a group beyond the bound", { kArchiveTag, 2, 1 << 20 }, kFileDamaged },
        { "a frame beyond the bound", { kArchiveTag, 2, 0, 1 << 24 }, kFileDamaged },
        { "good settings", { kArchiveTag, 2, 1, 1 }, kFileOK },
    };
    for (const Case& c : cases) {
        CraftArchive(fIn / "bad.bak", entries, c.settings);
        fs::remove_all(fOut);
        fs::create_directories(fOut);
        VFileFolderUnStream reader;
        ASSERT_EQ(reader.SetArchivePath(TextOf((fIn / "bad.bak").string())), kFileOK);
        // Reading the catalog is enough: the settings have to be refused before any data stream is
        // built from them.
        EXPECT_EQ(reader.ReadCatalog(), c.expected) << c.what;
    }
    VFileFolderUnStream missing;
    missing.SetArchivePath(TextOf((fIn / "none.bak").string()));
    EXPECT_EQ(missing.ReadArchive(), kFileMissing);
    // Files can be extracted only after a catalog has been read. Here that failed, so the call is
    // answered with kFileNotOpen.
    EXPECT_EQ(missing.ExtractFiles(), kFileNotOpen);
}

TEST_F(ArchiveTest, WithoutFiltersTheDataFollowsTheCatalogRaw)
{
    fs::create_directories(fIn);
    testsupport::WriteFileBytes(fIn / "raw.txt", Text(40));
    VFileFolderStream writer;
    ASSERT_EQ(writer.SetDestination(TextOf((fIn / "raw.bak").string())), kFileOK);
    writer.SetCompression(0);
    ASSERT_EQ(writer.AddFilePath(TextOf((fIn / "raw.txt").string())), kFileOK);
    ASSERT_EQ(writer.WriteArchive(), kFileOK);

    const Bytes archive = testsupport::ReadFileBytes(fIn / "raw.bak");
    EXPECT_EQ(LittleLong(archive, 12), "Comp"_os);
    // A single file has the 12-byte segment header too, and the catalog is kept in blocks even
    // with compression off. So the data starts after 12 bytes, the 48-byte block header and the
    // block's stored length, which stands 8 bytes into that header.
    const size_t dataAt = 12 + 48 + LittleLong(archive, 12 + 8);
    // After the catalog come the 4-byte tag and the 40 bytes of the file, with no padding or
    // trailer.
    ASSERT_EQ(archive.size(), dataAt + 4 + 40);
    EXPECT_EQ(LittleLong(archive, dataAt), kArchiveFileTag);
    EXPECT_EQ(Bytes(archive.begin() + long(dataAt) + 4, archive.end()), Text(40));
    ASSERT_EQ(Restore(fIn / "raw.bak", fOut), kFileOK);
    EXPECT_EQ(testsupport::ReadFileBytes(fOut / "raw.txt"), Text(40));
}

TEST_F(ArchiveTest, AnEmptyDestinationChecksTheArchiveAndWritesNothing)
{
    const std::map<std::string, Bytes> files = MakeTree(100000);
    VFileFolderStream writer;
    ASSERT_EQ(writer.SetDestination(TextOf((fIn / "check.bak").string())), kFileOK);
    ASSERT_TRUE(writer.SetRedundancy(3));
    ASSERT_EQ(writer.AddFolder(TextOf((fIn / "tree").string())), kFileOK);
    ASSERT_EQ(writer.WriteArchive(), kFileOK);

    VFileFolderUnStream reader;
    // Taken over the whole temporary directory, archive included, so a file written in any place
    // below it would show.
    const auto before = Contents(fTemp.path());
    ASSERT_EQ(Restore(fIn / "check.bak", {}, &reader), kFileOK);
    EXPECT_EQ(reader.GetDone(), reader.GetTotal());
    int64_t total = 0;
    for (const auto& [name, bytes] : files)
        total += int64_t(bytes.size());
    // The total counts the contents of the files and not the tags between them: 2 * 100000 + 1234
    // + 70000 + 32768 = 304002 bytes. A check without writing has to reach it as well.
    EXPECT_EQ(reader.GetTotal(), total);
    EXPECT_EQ(Contents(fTemp.path()), before);
}

TEST_F(ArchiveTest, ACatalogEndingOnABlockBoundaryReadsBack)
{
    fs::create_directories(fIn);
    // 21 header bytes, then entries of 25 + L bytes with 8-bit paths of L characters.
    std::vector<Crafted> entries;
    int64_t size = 21;
    // A path of 200 characters makes an entry of 225 bytes. After 145 of them 21 + 32625 = 32646
    // bytes are used and 122 are left, so the last entry gets a path of 122 - 25 = 97 characters
    // and the sum is exactly 32768.
    for (int i = 0; size < 32768; ++i) {
        const int64_t left = 32768 - size;
        std::string name = "./f" + std::to_string(i) + "_";
        int64_t length = 200;
        if (left - (25 + length) < 60)
            length = left - 25; // the last entry closes the block exactly
        while (int64_t(name.size()) < length)
            name += 'n';
        // Data sizes run from 0 to 6, so empty entries stand among the others. The index in the
        // name keeps the targets apart.
        entries.push_back({ name, Text(size_t(i % 7)), {}, true });
        size += 25 + int64_t(name.size());
    }
    ASSERT_EQ(size, 32768);
    // A block that unpacks to fewer than 32768 bytes ends the catalog. Here the first block is
    // full though nothing more follows, and the reader must still find where the data starts.
    CraftArchive(fIn / "edge.bak", entries, { kArchiveTag, 2, 2, 3, true });
    std::map<std::string, Bytes> expected;
    for (const Crafted& e : entries)
        expected[e.path.substr(2)] = e.data;
    ASSERT_EQ(Restore(fIn / "edge.bak", fOut), kFileOK);
    EXPECT_EQ(Contents(fOut), expected);
}

TEST_F(ArchiveTest, EntriesThatCannotBeAddedOrRestored)
{
    fs::create_directories(fIn / "void");
    testsupport::WriteFileBytes(fIn / "f.txt", Text(50));
    testsupport::WriteFileBytes(fIn / "g.txt", Text(51));
    VFileFolderStream writer;
    // A folder that does not exist gives kFileNoMemory. The failed call leaves the writer without
    // a destination, which is what WriteArchive reports further down.
    EXPECT_EQ(writer.SetDestination(TextOf((fTemp / "no/such/folder/a.bak").string())), kFileNoMemory);
    EXPECT_EQ(writer.AddFile(nullptr, nullptr, nullptr), kFileMissing);
    VFile file(TextOf((fIn / "f.txt").string()), 0, 0, 1);
    VFile resource(TextOf((fIn / "g.txt").string()), 0, 0, 1);
    EXPECT_EQ(writer.AddFile(&file, &resource, nullptr), kStreamNotSupported);
    EXPECT_EQ(writer.AddFilePath(TextOf((fIn / "none.txt").string())), kFileMissing);
    EXPECT_EQ(writer.AddMappedFile(TextOf((fIn / "none.txt").string()), TextOf("x")), kFileMissing);
    // A folder without files has nothing to add and is reported as missing.
    EXPECT_EQ(writer.AddFolder(TextOf((fIn / "void").string())), kFileMissing);
    EXPECT_FALSE(writer.SetRedundancy(-1));
    EXPECT_FALSE(writer.SetInterlacing(-1));
    EXPECT_EQ(writer.WriteArchive(), kFileMissing); // no destination

    // A target whose folder is missing gives 100; the other entries are restored.
    const std::vector<Crafted> entries = { { "./missing/f.txt", Text(52) }, { "./g.txt", Text(53) } };
    CraftArchive(fIn / "m.bak", entries, { kArchiveTag, 2, 1, 0, false });
    // The code of the failed entry becomes the code of the run, but reading goes on, so g.txt is
    // restored.
    EXPECT_EQ(Restore(fIn / "m.bak", fOut), kFileNoMemory);
    EXPECT_EQ(Contents(fOut), (std::map<std::string, Bytes> { { "g.txt", Text(53) } }));

    VFileFolderUnStream reader;
    EXPECT_EQ(reader.SetDestinationFolder(TextOf((fTemp / "nowhere").string())), kFileMissing);
    EXPECT_EQ(reader.SetArchiveFile(nullptr), kFileMissing);
}

TEST_F(ArchiveTest, TheProgressHookCanStopBothWays)
{
    const std::map<std::string, Bytes> files = MakeTree(100000);
    VFileFolderStream writer;
    ASSERT_EQ(writer.SetDestination(TextOf((fIn / "p.bak").string())), kFileOK);
    ASSERT_EQ(writer.AddFolder(TextOf((fIn / "tree").string())), kFileOK);
    std::vector<int32_t> phases;
    int64_t lastDone = 0, lastTotal = 0;
    // The hook gets the phase, the bytes done and the bytes in total. Phases begin at 0 and end at
    // 2, and the last call must report everything as done.
    writer.SetProgressHook([&](int32_t phase, int64_t done, int64_t total, bool&) {
        phases.push_back(phase);
        lastDone = done;
        lastTotal = total;
    });
    ASSERT_EQ(writer.WriteArchive(), kFileOK);
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.front(), 0);
    EXPECT_EQ(phases.back(), 2);
    EXPECT_EQ(lastDone, lastTotal);

    MakeFolders(files);
    VFileFolderUnStream reader;
    int chunks = 0;
    reader.SetProgressHook([&](int32_t phase, int64_t, int64_t, bool& stop) {
        // Stops at the third call of phase 1, while data is still being restored, so the bytes
        // done stay below the total.
        if (phase == 1 && ++chunks == 3)
            stop = true;
    });
    EXPECT_EQ(Restore(fIn / "p.bak", fOut, &reader), kFileStopped);
    EXPECT_LT(reader.GetDone(), reader.GetTotal());

    VFileFolderStream stopped;
    ASSERT_EQ(stopped.SetDestination(TextOf((fIn / "s.bak").string())), kFileOK);
    // Asks to stop at the first call. The writer must then leave no archive behind, not even a
    // partial one.
    stopped.SetProgressHook([](int32_t, int64_t, int64_t, bool& stop) { stop = true; });
    EXPECT_EQ(stopped.WriteArchive(), kFileStopped);
    EXPECT_FALSE(fs::exists(fIn / "s.bak"));
}



// Each target that cannot be written, followed by a good entry: that entry alone
// fails, with its own system error, and the next one restores.
TEST_F(ArchiveTest, ATargetThatCannotBeWrittenCostsOnlyItsEntry)
{
    struct Case {
        const char* what;
        std::string path;
        // Puts the obstacle into a fresh output folder before the restore, so each case fails for
        // its own reason.
        std::function<void(const fs::path& out)> prepare;
        int error;
    };
    const std::vector<Case> cases = {
        { "a folder in its place", "./t", [](const fs::path& out) { fs::create_directories(out / "t"); }, EISDIR },
        { "a FIFO in its place", "./t", [](const fs::path& out) { ASSERT_EQ(::mkfifo((out / "t").c_str(), 0600), 0); },
          EINVAL },
        { "a socket in its place", "./t",
          [](const fs::path& out) {
              // Binding creates the socket's entry in the file system, and that entry stays after
              // the descriptor is closed. The address has a small fixed buffer, so the length is
              // checked before the path is copied.
              const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
              sockaddr_un address {};
              address.sun_family = AF_UNIX;
              const std::string where = (out / "t").string();
              ASSERT_LT(where.size(), sizeof address.sun_path);
              std::strcpy(address.sun_path, where.c_str());
              ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
              ::close(s);
          },
          EINVAL },
        { "a name over 255 bytes", "./" + std::string(300, 'n'), [](const fs::path&) {}, ENAMETOOLONG },
        { "a folder that cannot be written", "./ro/t",
          [](const fs::path& out) {
              fs::create_directories(out / "ro");
              fs::permissions(out / "ro", fs::perms::owner_read | fs::perms::owner_exec);
          },
          EACCES },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.error == EACCES && ::geteuid() == 0)
            continue; // the superuser writes anywhere
        testsupport::TempDir temp;
        const fs::path out = temp / "out";
        fs::create_directories(out);
        c.prepare(out);
        // The first entry holds 70000 bytes, more than two blocks of 32768. They all have to be
        // read past although they cannot be written, or the good entry would start at the wrong
        // place.
        CraftArchive(temp / "a.bak", { { c.path, Text(70000) }, { "./good.txt", Text(53) } });
        VFileFolderUnStream reader;
        ASSERT_EQ(reader.SetArchivePath(TextOf((temp / "a.bak").string())), kFileOK);
        ASSERT_EQ(reader.SetDestinationFolder(TextOf(out.string())), kFileOK);
        VFileErrorStack scratch;
        // The expected code comes from the framework's own mapping of errno, so each case names
        // the system error and not the code it turns into.
        const int16_t expected = MapSystemError(c.error, scratch);
        EXPECT_EQ(reader.ReadArchive(), expected);
        EXPECT_EQ(reader.GetEntryResult(0), expected);
        EXPECT_EQ(reader.GetEntryResult(1), kFileOK);
        EXPECT_EQ(testsupport::ReadFileBytes(out / "good.txt"), Text(53));
        if (fs::exists(out / "ro"))
            fs::permissions(out / "ro", fs::perms::owner_all);
    }
}

TEST_F(ArchiveTest, ArchiveFoldersThatWouldLeaveTheDestinationAreRefused)
{
    fs::create_directories(fIn);
    testsupport::WriteFileBytes(fIn / "f.txt", Text(50));
    const std::string file = (fIn / "f.txt").string();
    struct Case {
        const char* folder;
        int16_t expected;
    };
    // A backslash separates folders just as a slash does, so both spellings of a rooted path, of
    // ".." and of an empty component are refused. An empty folder, a leading "./" and a trailing
    // slash are allowed.
    const std::vector<Case> cases = {
        { "/etc", kFileBadName },       { "\\etc", kFileBadName },    { "a/../../b", kFileBadName },
        { "..", kFileBadName },         { "a\\..\\b", kFileBadName }, { "a//b", kFileBadName },
        { "a\\\\b", kFileBadName },     { "docs\\sub", kFileOK },     { "", kFileOK },
        { "./x/", kFileOK },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        VFileFolderStream writer;
        // No destination is set: the folder is judged when the file is added, before there is
        // anything to write.
        EXPECT_EQ(writer.AddMappedFile(TextOf(file), TextOf(c.folder)), c.expected);
    }
    // A path outside the base folder's tree is never written either.
    VFileFolderStream writer;
    ASSERT_EQ(writer.SetDestination(TextOf((fIn / "up.bak").string())), kFileOK);
    fs::create_directories(fIn / "base");
    writer.SetBaseFolder(TextOf((fIn / "base").string()));
    ASSERT_EQ(writer.AddFilePath(TextOf((fIn / "base/../f.txt").string())), kFileOK);
    // The path begins with the base folder's text but leads out of it. Two outcomes are accepted:
    // an archive whose entry the reader does not refuse, or kFileBadName with no file left on
    // disk. An archive that its own reader would refuse is not.
    const int16_t written = writer.WriteArchive();
    if (written == kFileOK) {
        // The file's path was taken as written: its catalog path must read back.
        VFileFolderUnStream reader;
        ASSERT_EQ(reader.SetArchivePath(TextOf((fIn / "up.bak").string())), kFileOK);
        ASSERT_EQ(reader.ReadCatalog(), kFileOK);
        EXPECT_FALSE(reader.IsRefused(0));
    } else {
        EXPECT_EQ(written, kFileBadName);
        EXPECT_FALSE(fs::exists(fIn / "up.bak"));
    }
}

TEST_F(ArchiveTest, ACutLastSegmentIsDamagedWithoutAskingForAnother)
{
    const std::map<std::string, Bytes> files = MakeTree(20000);
    struct Case {
        const char* what;
        uint32_t segment;
        std::string last;
    };
    // An empty name means that the last file is not known beforehand and has to be found by
    // counting the segments.
    const std::vector<Case> cases = {
        { "one file", 0, "one.bak" },
        { "a series", 4096, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(fIn / "series");
        fs::create_directories(fIn / "series");
        VFileFolderStream writer;
        ASSERT_EQ(writer.SetDestination(TextOf((fIn / "series/one.bak").string())), kFileOK);
        writer.SetSegmentSize(c.segment);
        ASSERT_EQ(writer.AddFolder(TextOf((fIn / "tree").string())), kFileOK);
        ASSERT_EQ(writer.WriteArchive(), kFileOK);
        fs::path last = fIn / "series" / c.last;
        std::string first = "one.bak";
        if (c.last.empty()) {
            first = "one.part001.bak";
            int n = 1;
            // Moves on as long as a next segment exists, so n ends as the number of the last one.
            // The zeros before it bring the number to three digits, as in part009 and part010.
            while (fs::exists(fIn / "series" / ("one.part" + std::string(n + 1 < 10 ? "00" : n + 1 < 100 ? "0" : "")
                                                 + std::to_string(n + 1) + ".bak")))
                ++n;
            ASSERT_GT(n, 2);
            last = fIn / "series" / ("one.part" + std::string(n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n)
                                     + ".bak");
        }
        // The end of the last file is missing. The reader must report this as damage and not as a
        // segment that is still to come.
        fs::resize_file(last, fs::file_size(last) - 100);
        fs::remove_all(fOut);
        fs::create_directories(fOut);
        MakeFolders(files);
        EXPECT_EQ(Restore(fIn / "series" / first, fOut), kFileDamaged);
    }
}

TEST_F(ArchiveTest, TheTypeAndCreatorRecordIsKeptWhenEitherIsSet)
{
    struct Case {
        uint32_t type, creator;
    };
    // Type alone, creator alone, and both: a record has to be kept even when one of the two is 0.
    const std::vector<Case> cases = { { "TEXT"_os, 0 }, { 0, "7Q06"_os }, { "TEXT"_os, "7Q06"_os } };
    fs::create_directories(fIn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ^ c.creator);
        Crafted entry("./typed.txt", Text(40));
        entry.type = c.type;
        entry.creator = c.creator;
        CraftArchive(fIn / "typed.bak", { entry });
        // Removes the file of the previous round, so that the record read below can only come from
        // this restore.
        fs::remove(fOut / "typed.txt");
        ASSERT_EQ(Restore(fIn / "typed.bak", fOut), kFileOK);
        // Both start at 1, a value that no case uses, so an expected 0 has to come from the record
        // itself.
        uint32_t type = 1, creator = 1;
        ASSERT_EQ(HostReadAfpInfo((fOut / "typed.txt").string(), type, creator), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(creator, c.creator);
    }
}

TEST_F(ArchiveTest, StaleSegmentsOfAnOlderSeriesAreRemoved)
{
    const std::map<std::string, Bytes> files = MakeTree(20000);
    auto write = [&](const std::string& name, uint32_t segment, const std::string& folder) {
        VFileFolderStream writer;
        EXPECT_EQ(writer.SetDestination(TextOf((fIn / name).string())), kFileOK);
        writer.SetSegmentSize(segment);
        EXPECT_EQ(writer.AddFolder(TextOf((fIn / folder).string())), kFileOK);
        EXPECT_EQ(writer.WriteArchive(), kFileOK);
    };
    // Counts the names that begin with "old.part"; searching backwards from position 0 can match
    // at the start alone.
    auto parts = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(fIn))
            n += entry.path().filename().string().rfind("old.part", 0) == 0 ? 1 : 0;
        return n;
    };
    write("old.bak", 2048, "tree");
    const int many = parts();
    ASSERT_GT(many, 5);
    fs::create_directories(fIn / "small");
    // Noise, so the catalog and the file still take two segments compressed.
    testsupport::WriteFileBytes(fIn / "small/s.txt", Random(3000, 5));
    // A segment of 2048 bytes carries 2036 bytes of the stream. The 3000 bytes of noise do not fit
    // in one but do fit in two together with the catalog. Segments from the third on belong to the
    // older series and must be gone.
    write("old.bak", 2048, "small");
    EXPECT_EQ(parts(), 2) << "the shorter series leaves only its own segments";
    write("old.bak", 0, "small");
    // Without a limit the archive is old.bak itself, so both remaining segments are stale. Left in
    // place, they could be taken for an archive that no longer matches.
    EXPECT_EQ(parts(), 0) << "a single file leaves no segment";
    fs::create_directories(fOut / "small");
    ASSERT_EQ(Restore(fIn / "old.bak", fOut), kFileOK);
    EXPECT_EQ(testsupport::ReadFileBytes(fOut / "small/s.txt"), Random(3000, 5));
}

} // namespace
