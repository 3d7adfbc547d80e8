/*
 * Tests the IFF reader and writer in both their forms: the flat functions that work on an
 * IFFContext over an RTPBStream, and the CIFF_File class over a stream object. Input is either
 * built byte by byte with Chunk and Group or produced by the writer under test, then compared with
 * expected bytes, read back, or listed by a separate Python script. Contexts nest as the groups
 * do: a group is opened from its parent's context and must be ended or left before the parent goes
 * on. Header calls return a positive chunk id, or a negative end mark or error code, and the
 * reading loops here are built on that.
 */
#include "framework/files/VIFFFile.h"

#include "tests/framework/files/StreamTestSupport.h"
#include "tests/support/TestSupport.h"

#include "framework/core/VString.h"
#include "framework/files/PosixFileAccess.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VRecordStream.h"
#include "framework/text/WideString.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable; posix_spawnp needs it to hand the child
// this process's environment, PATH included.
extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

// The array reference of five accepts just a four-character literal plus its terminator, so an id
// of the wrong length does not compile. The first character lands in the top byte.
constexpr OSType Id(const char (&s)[5])
{
    return MakeOSType(s[0], s[1], s[2], s[3]);
}

// Appends a 32-bit value in the given byte order.
void Put32(Bytes& b, uint32_t v, bool big)
{
    uint8_t raw[4];
    if (big)
        TbWriteBE32(raw, v);
    else
        TbWriteLE32(raw, v);
    // Ids go through here as numbers too, which is why a little-endian file starts with "MROF"
    // where a big-endian one starts with "FORM".
    b.insert(b.end(), raw, raw + 4);
}

// A chunk as a file holds it: id, size, data and the pad byte of an odd size.
Bytes Chunk(bool big, OSType id, const Bytes& data, std::optional<int32_t> declaredSize = std::nullopt)
{
    Bytes b;
    Put32(b, id, big);
    // A declared size replaces the number in the header and nothing else: the data and its padding
    // still follow the real length. That is how the damaged files get a header claiming 100 bytes
    // over 4.
    Put32(b, uint32_t(declaredSize.value_or(int32_t(data.size()))), big);
    b.insert(b.end(), data.begin(), data.end());
    // The pad byte is not counted in the chunk's own size, but it does count in the size of the
    // group around it.
    if (data.size() % 2 == 1)
        b.push_back(0);
    return b;
}

// The subtype is part of the group's counted data. A group holding one 3-byte chunk has size 4 +
// (8 + 3 + 1) = 16.
Bytes Group(bool big, OSType id, OSType subtype, const std::vector<Bytes>& chunks)
{
    Bytes data;
    Put32(data, subtype, big);
    for (const Bytes& c : chunks)
        data.insert(data.end(), c.begin(), c.end());
    return Chunk(big, id, data);
}

// Keeps the streams opened over handles so that a test may stop at a failed ASSERT without
// releasing them itself. Streams opened on a file are not recorded here; the test that opens them
// closes them.
class IFF : public WithMemoryMgr {
protected:
    void TearDown() override
    {
        // The streams go before the base class takes down the memory manager, because they work on
        // handles that belong to it.
        for (RTPBStream* s : fOpen)
            RTPBStreamRelease(s);
        WithMemoryMgr::TearDown();
    }

    // A record stream over a handle of the bytes (read) or an empty one (write).
    RTPBStream* StreamOver(const Bytes& bytes)
    {
        Handle h = HandleOf(bytes);
        RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
        fOpen.push_back(s);
        fLastHandle = h;
        return s;
    }
    // The bytes a stream made so far (its end), the slack beyond left out.
    static Bytes Written(RTPBStream* s) { return Bytes(*s->handle, *s->handle + s->end); }

    // Runs the independent reader on a file; its listing, one line per chunk.
    std::string ReadWithPython(const std::filesystem::path& file)
    {
        const std::filesystem::path script = fDir / "iff_listing.py";
        // The temporary ofstream is destroyed at the end of this statement, so the script is
        // flushed and closed before the child starts.
        std::ofstream(script) << kListingScript;
        const std::filesystem::path output = fDir / "listing.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 1 is the child's standard output; O_TRUNC drops the listing of an earlier
        // run.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The argument array points into these two strings, so they are named locals that live
        // until the spawn has returned.
        const std::string scriptPath = script.string();
        const std::string filePath = file.string();
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(scriptPath.c_str()),
                        const_cast<char*>(filePath.c_str()), nullptr};
        pid_t pid = 0;
        // posix_spawnp looks python3 up in PATH and returns an error number directly instead of
        // setting errno. The file actions can be destroyed straight after, whether or not it
        // worked.
        const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // Failures come back as text in place of the listing, so the caller's comparison fails and
        // shows the reason.
        if (spawned != 0)
            return "spawn failed";
        int status = 0;
        // The listing is complete only once the child has ended. WEXITSTATUS has a meaning only
        // after a normal exit, hence the WIFEXITED test first; the script's SystemExit messages
        // give a non-zero status.
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "reader failed";
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Reads little-endian IFF with the standard library's chunk reader when it is
    // there (it is deprecated), else with struct; either way ids are the 32-bit
    // little-endian values, shown as their four characters.
    static constexpr const char* kListingScript = R"PY(
import io, struct, sys, warnings
warnings.simplefilter('ignore')
try:
    import chunk
except ImportError:
    chunk = None
GROUPS = ('FORM', 'LIST', 'CAT ', 'PROP')
def name(raw):
    return struct.pack('>I', struct.unpack('<I', raw)[0]).decode('latin-1')
def chunks_with_module(f):
    while True:
        try:
            c = chunk.Chunk(f, align=True, bigendian=False)
        except EOFError:
            return
        data = c.read()
        if len(data) != c.getsize():
            raise SystemExit('short chunk')
        c.close()
        yield c.getname(), data
def chunks_with_struct(f):
    data = f.read()
    off = 0
    while off < len(data):
        if len(data) - off < 8:
            raise SystemExit('short header')
        raw, size = data[off:off + 4], struct.unpack('<i', data[off + 4:off + 8])[0]
        if size < 0 or off + 8 + size > len(data):
            raise SystemExit('chunk past its group')
        body = data[off + 8:off + 8 + size]
        off += 8 + size
        if size % 2:
            if off >= len(data) or data[off] != 0:
                raise SystemExit('missing pad byte')
            off += 1
        yield raw, body
def walk(f, depth, out):
    for raw, data in (chunks_with_module(f) if chunk else chunks_with_struct(f)):
        cid = name(raw)
        if cid in GROUPS:
            out.append('%s%s %d %s' % ('  ' * depth, cid, len(data), name(data[:4])))
            walk(io.BytesIO(data[4:]), depth + 1, out)
        else:
            out.append('%s%s %d %s' % ('  ' * depth, cid, len(data), data.hex()))
blob = open(sys.argv[1], 'rb').read()
out = []
walk(io.BytesIO(blob), 0, out)
top = struct.unpack('<i', blob[4:8])[0]
if len(blob) != 8 + top + (top & 1):
    raise SystemExit('file length %d does not match the top chunk' % len(blob))
print('\n'.join(out))
)PY";

    // Each test runs on a new fixture object and so gets its own directory, which lets the helpers
    // use fixed file names.
    testsupport::TempDir fDir;
    std::vector<RTPBStream*> fOpen;
    Handle fLastHandle = nullptr;
};

// The size is not known at the begin, so the end call goes back and writes 5 into the header. The
// pad byte stays out of that number but moves the parent's position: 8 + 5 + 1 = 14. The writer
// takes the raw bytes as they come and does not ask for a subtype in the FORM.
TEST_F(IFF, UnknownSizeIsPatchedAndOddDataPadded)
{
    RTPBStream* s = StreamOver({});
    IFFContext top;
    ASSERT_EQ(IFFOpenWrite(s, &top, kIFFSizeUnknown), 0);
    ASSERT_EQ(IFFBeginChunk(&top, kIFFForm, kIFFSizeUnknown), 0);
    ASSERT_EQ(IFFWriteBytes(&top, "abcde", 5), 0);
    ASSERT_EQ(IFFEndChunk(&top), 0);
    const Bytes expected = {'M', 'R', 'O', 'F', 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0};
    EXPECT_EQ(testsupport::ByteDiff(expected, Written(s)), "");
    EXPECT_EQ(top.position, 14);
}

TEST_F(IFF, WriterCalledOutOfOrderGetsClientErrorAndWritesNothing)
{
    struct Case {
        const char* what;
        // The lambda returns the result of the one call that must be refused. Its preparing calls
        // use EXPECT, since ASSERT returns without a value and cannot stand in a function that
        // returns one.
        std::function<int32_t(IFFContext&)> call;
    };
    const Case cases[] = {
        {"a top-level PROP", [](IFFContext& c) { return IFFBeginChunk(&c, kIFFProp, 0); }},
        {"a top-level plain chunk", [](IFFContext& c) { return IFFBeginChunk(&c, Id("DATA"), 0); }},
        {"a second top-level group",
         [](IFFContext& c) {
             EXPECT_EQ(IFFPutChunk(&c, kIFFForm, 4, "TEST"), 0);
             return IFFBeginChunk(&c, kIFFForm, 4);
         }},
        {"an end after too few bytes",
         [](IFFContext& c) {
             // The size 4 is a promise: after 3 bytes the end is refused. The next case breaks it
             // the other way, with 3 bytes offered to a chunk of 2.
             EXPECT_EQ(IFFBeginChunk(&c, kIFFForm, 4), 0);
             EXPECT_EQ(IFFWriteBytes(&c, "abc", 3), 0);
             return IFFEndChunk(&c);
         }},
        {"bytes past the declared size",
         [](IFFContext& c) {
             EXPECT_EQ(IFFBeginChunk(&c, kIFFForm, 2), 0);
             return IFFWriteBytes(&c, "abc", 3);
         }},
        {"bytes without a chunk", [](IFFContext& c) { return IFFWriteBytes(&c, "a", 1); }},
        {"a negative count",
         [](IFFContext& c) {
             EXPECT_EQ(IFFBeginChunk(&c, kIFFForm, kIFFSizeUnknown), 0);
             return IFFWriteBytes(&c, "a", -1);
         }},
        {"an end without a chunk", [](IFFContext& c) { return IFFEndChunk(&c); }},
        {"a second chunk while one is open",
         [](IFFContext& c) {
             EXPECT_EQ(IFFBeginChunk(&c, kIFFForm, kIFFSizeUnknown), 0);
             return IFFBeginChunk(&c, kIFFForm, 0);
         }},
        {"a negative size", [](IFFContext& c) { return IFFBeginChunk(&c, kIFFForm, -5); }},
        {"a put of unknown size", [](IFFContext& c) { return IFFPutChunk(&c, kIFFForm, kIFFSizeUnknown, ""); }},
        {"a group without an open chunk",
         [](IFFContext& c) {
             IFFContext child;
             return IFFOpenGroupWrite(&c, &child);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases leave a chunk open or a group finished, so each one starts on a new stream
        // and context.
        RTPBStream* s = StreamOver({});
        IFFContext top;
        ASSERT_EQ(IFFOpenWrite(s, &top, kIFFSizeUnknown), 0);
        EXPECT_EQ(c.call(top), kIFFClientError);
    }
    // A bound: odd is refused, and a chunk that would pass it is refused unwritten.
    RTPBStream* s = StreamOver({});
    IFFContext top;
    EXPECT_EQ(IFFOpenWrite(s, &top, 11), kIFFClientError);
    // The bound counts headers: 12 leaves room for 8 + 4. A chunk of 6 would need 14 and is
    // refused before its header is written, so the end is still 0 and the same context then
    // accepts a chunk of 4.
    ASSERT_EQ(IFFOpenWrite(s, &top, 12), 0);
    EXPECT_EQ(IFFBeginChunk(&top, kIFFForm, 6), kIFFClientError);
    EXPECT_EQ(s->end, 0);
    EXPECT_EQ(IFFBeginChunk(&top, kIFFForm, 4), 0);
}

// A nested file written with groups, read back by the flat reader.
void WriteNestedWithFlatWriter(RTPBStream* s)
{
    // Every size but the plain chunks' is left open here and filled in as the groups end. SUB
    // comes to 4 + (8 + 4) = 16, and TEST to 4 + (8 + 3 + 1) + (8 + 16) = 40.
    IFFContext top;
    IFFContext form;
    EXPECT_EQ(IFFOpenWrite(s, &top, kIFFSizeUnknown), 0);
    EXPECT_EQ(IFFStartGroup(&top, kIFFForm, kIFFSizeUnknown, Id("TEST"), &form), 0);
    EXPECT_EQ(IFFPutChunk(&form, Id("ODD1"), 3, "xyz"), 0);
    IFFContext inner;
    EXPECT_EQ(IFFStartGroup(&form, kIFFForm, kIFFSizeUnknown, Id("SUB "), &inner), 0);
    EXPECT_EQ(IFFPutChunk(&inner, Id("EVEN"), 4, "1234"), 0);
    // The inner group must end first, since the outer size takes in the inner group's finished
    // length.
    EXPECT_EQ(IFFEndGroup(&inner), 0);
    EXPECT_EQ(IFFEndGroup(&form), 0);
}

TEST_F(IFF, FlatWriterAndReaderAgreeOnANestedFile)
{
    RTPBStream* w = StreamOver({});
    WriteNestedWithFlatWriter(w);
    const Bytes written = Written(w);
    const Bytes expected = Group(false, kIFFForm, Id("TEST"),
                                 {Chunk(false, Id("ODD1"), {'x', 'y', 'z'}),
                                  Group(false, kIFFForm, Id("SUB "), {Chunk(false, Id("EVEN"), {'1', '2', '3', '4'})})});
    ASSERT_EQ(testsupport::ByteDiff(expected, written), "");

    // Read it back: the top FORM's handler walks its chunks and enters the inner one.
    static std::vector<std::string> seen;
    // The handler is a plain function pointer and cannot capture, so it reports through a static.
    // That outlives one run of the test and has to be emptied for a repeated one.
    seen.clear();
    struct Walk {
        static std::string Name(int32_t id)
        {
            const uint32_t v = uint32_t(id);
            return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        }
        // Walks one FORM and calls itself for a FORM inside it, with its own context as the
        // parent. It turns the end mark into 0, so the loop of the caller carries on after an
        // inner group, while a real error passes up and stops every level.
        static int32_t Form(IFFContext* group)
        {
            IFFContext inside;
            int32_t r = IFFEnterGroup(group, &inside);
            seen.push_back("enter " + Name(group->subtype));
            while (r == 0) {
                r = IFFGetFormChunkHeader(&inside);
                // Ids made of ASCII characters are positive as int32_t, which keeps zero and below
                // free for the end mark and the errors.
                if (r <= 0)
                    break;
                if (uint32_t(r) == kIFFForm) {
                    r = Form(&inside);
                    continue;
                }
                // Sixteen bytes are enough because this test's chunks hold 3 and 4; the size read
                // is the chunk's own, with no check against the buffer.
                uint8_t data[16] = {};
                const int32_t size = inside.chunkSize;
                r = IFFReadBytes(&inside, data, size);
                seen.push_back(Name(inside.chunkId) + "=" + std::string(reinterpret_cast<char*>(data), size_t(size)));
            }
            // Reached by every way out of the loop, so the group is left after an error as well.
            IFFLeaveGroup(&inside);
            return r == kIFFEndMark ? 0 : r;
        }
    };
    // The slots are LIST, PROP, FORM and CAT in that order. The file has a FORM on top and no
    // other kind of group, so one handler is enough.
    const IFFClientFrame frame = {nullptr, nullptr, &Walk::Form, nullptr};
    RTPBStream* r = StreamOver(written);
    EXPECT_EQ(IFFParseFile(r, &frame), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"enter TEST", "ODD1=xyz", "enter SUB ", "EVEN=1234"}));
}

TEST_F(IFF, FileWrittenBySystemReadsInAnIndependentReader)
{
    // The class form over a real file: chunks of odd size, strings, a nested group.
    const std::filesystem::path path = fDir / "written.iff";
    testsupport::WriteFileBytes(path, {});
    PosixFileAccess access(path.string());
    {
        // The block ends the writing objects before the file's bytes are read back.
        VFileStream stream(&access);
        ASSERT_EQ(stream.OpenWriting(), 0);
        CIFF_File file(&stream);
        IFFContext top;
        IFFContext form;
        IFFContext sub;
        // The contexts belong to the caller and must live as long as their groups are open. The
        // later calls name none: the class works on the innermost, so after StartGroup the chunks
        // go into the new group.
        ASSERT_EQ(file.OpenWrite(&top, kIFFSizeUnknown), 0);
        ASSERT_EQ(file.StartGroup(kIFFForm, kIFFSizeUnknown, Id("TST1"), &form), 0);
        ASSERT_EQ(file.PutChunk(Id("HEAD"), 5, "\x01\x02\x03\x04\x05"), 0);
        ASSERT_EQ(file.BeginChunk(Id("NUMS"), kIFFSizeUnknown), 0);
        ASSERT_EQ(file.WriteByte(0x7F), 0);
        ASSERT_EQ(file.WriteWord(0x0102), 0);
        ASSERT_EQ(file.WriteLong(0x0A0B0C0D), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        VMacStr<31> mac;
        // A Pascal string: the length byte 4, then the characters. 0x8E is e acute in Mac Roman,
        // and the reader below expects it back as U+00E9.
        const uint8_t cafe[] = {4, 'C', 'a', 'f', 0x8E};
        mac.FromMacPString(cafe);
        ASSERT_EQ(file.BeginChunk(Id("NAME"), kIFFSizeUnknown), 0);
        ASSERT_EQ(file.WriteString(mac), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.BeginChunk(Id("WIDE"), kIFFSizeUnknown), 0);
        ASSERT_EQ(file.WriteWideString(CWideString(u"h\u00e9")), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.StartGroup(kIFFForm, kIFFSizeUnknown, Id("SUB "), &sub), 0);
        ASSERT_EQ(file.PutChunk(Id("DATA"), 3, "xyz"), 0);
        // The first call ends SUB and the second TST1. The top level is still open after that, and
        // CloseGroupWrite is what makes IsOpen false.
        ASSERT_EQ(file.EndGroup(), 0);
        ASSERT_EQ(file.EndGroup(), 0);
        ASSERT_EQ(file.CloseGroupWrite(), 0);
        EXPECT_FALSE(file.IsOpen());
        ASSERT_EQ(stream.CloseWriting(true), 0);
    }
    const Bytes bytes = testsupport::ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MROF");
    // The Mac Roman string keeps its set (kind 0) and its byte; the wide one is
    // UTF-16 in host order.
    EXPECT_EQ(ReadWithPython(path),
              "FORM 98 TST1\n"
              "  HEAD 5 0102030405\n"
              "  NUMS 7 7f02010d0c0b0a\n"
              "  NAME 12 04000000000000004361668e\n"
              "  WIDE 12 04000000020000006800e900\n"
              "  FORM 16 SUB \n"
              "    DATA 3 78797a\n");

    // And the class reader takes the same file back.
    struct Reader : CIFF_File {
        using CIFF_File::CIFF_File;
        // ParseFile calls this for the top FORM. The argument can be ignored because EnterGroup
        // works on the context the class already holds.
        int32_t OnForm(IFFContext*) override
        {
            IFFContext inside;
            int32_t r = EnterGroup(&inside);
            while (r == 0) {
                r = GetFormChunkHeader();
                if (uint32_t(r) == Id("NAME")) {
                    r = ReadString(name);
                } else if (uint32_t(r) == Id("WIDE")) {
                    r = ReadWideString(wide);
                } else if (uint32_t(r) == Id("NUMS")) {
                    uint8_t b = 0;
                    // Reads follow the order of writing, 1 + 2 + 4 bytes. The counts are in bytes
                    // for words and longs too, so one word is 2.
                    r = ReadBytes(&b, 1);
                    if (r == 0)
                        r = ReadWords(&word, 2);
                    if (r == 0)
                        r = ReadLongs(&longValue, 4);
                } else if (r > 0) {
                    // The id must be cleared or the loop would end here. The data is left unread;
                    // the next header call skips it. A negative result matches no branch and ends
                    // the loop.
                    r = 0;
                    ++others;
                }
            }
            LeaveGroup();
            return r == kIFFEndMark ? 0 : r;
        }
        VStr<31> name;
        CWideString wide;
        int16_t word = 0;
        int32_t longValue = 0;
        int others = 0;
    };
    VFileStream in(&access);
    ASSERT_EQ(in.OpenReading(), 0);
    Reader reader(&in);
    EXPECT_EQ(reader.ParseFile(), 0);
    EXPECT_EQ(reader.name.GetCharSet(), kCharSetUni) << "a VStr holds UTF-16";
    // Characters are numbered from 1, so 4 is the last of the four.
    EXPECT_EQ(reader.name.GetUniCharAt(4), u'\u00e9');
    EXPECT_EQ(reader.name.GetLength(), 4);
    EXPECT_EQ(CWideString::Compare(reader.wide, u"h\u00e9"), 0);
    EXPECT_EQ(reader.word, 0x0102);
    EXPECT_EQ(reader.longValue, 0x0A0B0C0D);
    EXPECT_EQ(reader.others, 2) << "HEAD and the inner FORM are skipped";
    in.CloseReading();
}

TEST_F(IFF, BigEndianFileIsReadWithHeadersWordsAndLongsSwapped)
{
    // Made here byte by byte, as software of the other byte order writes it.
    Bytes words = {0x01, 0x02, 0x03, 0x04};
    // The same four bytes as the words above: read as words they must give 0x0102 and 0x0304, read
    // as a long 0x01020304. Swapping with the wrong width would show.
    Bytes longs = {0x01, 0x02, 0x03, 0x04};
    Bytes name;
    // The string's fields are big-endian as well: a length of 4 bytes, then kind 2, then two
    // UTF-16 units with the high byte first.
    Put32(name, 4, true);
    Put32(name, 2, true);
    name.insert(name.end(), {0x00, 'h', 0x00, 0xE9});
    const Bytes file = Group(true, kIFFForm, Id("BIGE"),
                             {Chunk(true, Id("WRDS"), words), Chunk(true, Id("LNGS"), longs),
                              Chunk(true, Id("BYTS"), {'a', 'b', 'c'}), Chunk(true, Id("NAME"), name)});
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");

    RTPBStream* s = StreamOver(file);
    IFFContext top;
    ASSERT_EQ(IFFOpenRead(s, &top, nullptr), 0);
    ASSERT_EQ(IFFGetChunkHeader(&top), int32_t(kIFFForm));
    // The byte order is found from the top id and kept in the context. Entering the group hands it
    // on, as the swapped sizes and values read through the inner context show.
    EXPECT_EQ(top.swap, 1);
    EXPECT_EQ(uint32_t(top.subtype), Id("BIGE"));
    EXPECT_EQ(top.chunkSize, int32_t(file.size()) - 8);
    IFFContext form;
    ASSERT_EQ(IFFEnterGroup(&top, &form), 0);
    ASSERT_EQ(IFFGetChunkHeader(&form), int32_t(Id("WRDS")));
    EXPECT_EQ(form.chunkSize, 4);
    uint16_t w[2] = {};
    ASSERT_EQ(IFFReadWords(&form, w, 4), 0);
    EXPECT_EQ(w[0], 0x0102);
    EXPECT_EQ(w[1], 0x0304);
    ASSERT_EQ(IFFGetChunkHeader(&form), int32_t(Id("LNGS")));
    uint32_t l = 0;
    ASSERT_EQ(IFFReadLongs(&form, &l, 4), 0);
    EXPECT_EQ(l, 0x01020304u);
    ASSERT_EQ(IFFGetChunkHeader(&form), int32_t(Id("BYTS")));
    char b[3] = {};
    // Plain bytes have no order, so they come back as stored although the file is swapped.
    ASSERT_EQ(IFFReadBytes(&form, b, 3), 0);
    EXPECT_EQ(std::string(b, 3), "abc");
    ASSERT_EQ(IFFGetChunkHeader(&form), int32_t(Id("NAME")));
    // NAME is not read at all, and the header call steps over its 12 bytes to the group's end. The
    // top context then reports its own end once the group is left.
    EXPECT_EQ(IFFGetChunkHeader(&form), kIFFEndMark);
    IFFLeaveGroup(&form);
    EXPECT_EQ(IFFGetChunkHeader(&top), kIFFEndMark);

    // The class form swaps a string chunk's fields and characters too.
    const std::filesystem::path path = fDir / "big.iff";
    testsupport::WriteFileBytes(path, file);
    PosixFileAccess access(path.string());
    VFileStream in(&access);
    ASSERT_EQ(in.OpenReading(), 0);
    CIFF_File reader(&in);
    IFFContext ctop;
    IFFContext cform;
    ASSERT_EQ(reader.OpenRead(&ctop), 0);
    ASSERT_EQ(reader.GetChunkHeader(), int32_t(kIFFForm));
    ASSERT_EQ(reader.EnterGroup(&cform), 0);
    int32_t id = 0;
    // Goes past the other chunks by their headers alone, and stops at the end mark or an error
    // too, so a lacking NAME fails the next ASSERT instead of looping.
    while ((id = reader.GetChunkHeader()) > 0 && uint32_t(id) != Id("NAME")) { }
    ASSERT_EQ(uint32_t(id), Id("NAME"));
    CWideString wide;
    EXPECT_EQ(reader.ReadWideString(wide), 0);
    EXPECT_EQ(CWideString::Compare(wide, u"h\u00e9"), 0);
    EXPECT_EQ(reader.LeaveGroup(), 0);
    // Two contexts were opened, so two calls are needed: the first leaves the FORM, the second the
    // top level, which closes the file.
    EXPECT_EQ(reader.LeaveGroup(), 0);
    EXPECT_FALSE(reader.IsOpen());
    in.CloseReading();
}

TEST_F(IFF, DamagedFilesAreRefusedWithTheirCodes)
{
    struct Case {
        const char* what;
        Bytes file;
        int32_t expected;
    };
    Bytes shortChunk;
    Put32(shortChunk, 2, false);
    const Case cases[] = {
        {"seven bytes", {'M', 'R', 'O', 'F', 0, 0, 0}, kIFFNotIFF},
        {"not an IFF id", Chunk(false, Id("JUNK"), {1, 2, 3, 4}), kIFFNotIFF},
        {"a top chunk past the file", Chunk(false, kIFFForm, {'T', 'E', 'S', 'T'}, 100), kIFFBadFile},
        {"a negative size", Chunk(false, kIFFForm, {'T', 'E', 'S', 'T'}, -4), kIFFBadFile},
        {"a group too short for its subtype", Chunk(false, kIFFForm, {'T', 'E'}), kIFFShortChunk},
        {"an inner chunk past its group",
         Group(false, kIFFForm, Id("TEST"), {Chunk(false, Id("DATA"), {1, 2}, 40)}), kIFFBadFile},
        {"an inner header cut short",
         [] {
             Bytes f = Group(false, kIFFForm, Id("TEST"), {Chunk(false, Id("DATA"), {1, 2})});
             Bytes cut = f;
             // The whole file is 22 bytes. Cut to 16 it ends after the inner id, in the middle of
             // the 8-byte header. The next line sets the low byte of the outer size to 8 so that
             // it agrees with the shorter file; otherwise the top chunk would be refused and the
             // inner header never reached.
             cut.resize(cut.size() - 6);
             cut[4] = uint8_t(cut.size() - 8);
             return cut;
         }(),
         kIFFBadFile},
        {"a PROP inside a FORM", Group(false, kIFFForm, Id("TEST"), {Group(false, kIFFProp, Id("TEST"), {})}),
         kIFFBadFile},
    };
    // The reader every case runs: the top header, then the FORM's chunks, each read
    // whole into a buffer of the declared size.
    struct Walk {
        static int32_t Form(IFFContext* group)
        {
            IFFContext inside;
            int32_t r = IFFEnterGroup(group, &inside);
            while (r == 0) {
                r = IFFGetFormChunkHeader(&inside);
                if (r > 0) {
                    // Allocating the declared size relies on the header call: it returns a
                    // positive id only for a chunk it accepted, and a size that is negative or
                    // runs past the group ends in an error before this line.
                    std::vector<uint8_t> data(size_t(inside.chunkSize));
                    r = IFFReadBytes(&inside, data.data(), inside.chunkSize);
                }
            }
            IFFLeaveGroup(&inside);
            return r == kIFFEndMark ? 0 : r;
        }
    };
    // The other slots take a handler that accepts the group, so a refusal has to come from the
    // parser or from the FORM walk.
    const IFFClientFrame frame = {&IFFAcceptGroup, &IFFAcceptGroup, &Walk::Form, &IFFAcceptGroup};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IFFParseFile(StreamOver(c.file), &frame), c.expected);
    }

    // A read of 4 bytes with 2 left in the chunk reads nothing.
    Bytes file = Group(false, kIFFForm, Id("TEST"), {Chunk(false, Id("DATA"), {1, 2, 3, 4, 5, 6})});
    RTPBStream* s = StreamOver(file);
    IFFContext top;
    IFFContext form;
    ASSERT_EQ(IFFOpenRead(s, &top, nullptr), 0);
    ASSERT_EQ(IFFGetChunkHeader(&top), int32_t(kIFFForm));
    ASSERT_EQ(IFFEnterGroup(&top, &form), 0);
    ASSERT_EQ(IFFGetChunkHeader(&form), int32_t(Id("DATA")));
    uint8_t four[4] = {9, 9, 9, 9};
    ASSERT_EQ(IFFReadBytes(&form, four, 4), 0);
    // Two bytes are left and four are wanted, so the read is refused whole. bytesDone stays at 4,
    // and the first byte is still the 1 of the earlier read; a partial read would have put 5
    // there.
    EXPECT_EQ(IFFReadBytes(&form, four, 4), kIFFShortChunk);
    EXPECT_EQ(form.bytesDone, 4);
    EXPECT_EQ(four[0], 1);
    EXPECT_EQ(IFFReadBytes(&form, four, -1), kIFFClientError);
    EXPECT_EQ(IFFGetChunkHeader(&form), kIFFEndMark) << "the unread rest is skipped";

    // The class form opens the same way: too short for a header, or empty.
    for (const auto& [bytes, expected] : {std::pair{Bytes(7, 0), kIFFNotIFF}, std::pair{Bytes{}, kIFFStreamError}}) {
        Handle h = HandleOf(bytes);
        VHandleStream stream(h);
        ASSERT_EQ(stream.OpenReading(), 0);
        CIFF_File reader(&stream);
        IFFContext context;
        EXPECT_EQ(reader.OpenRead(&context), expected);
        EXPECT_FALSE(reader.IsOpen());
        stream.CloseReading();
    }
}

TEST_F(IFF, ListsTakePropsFirstAndCatsNone)
{
    // Collects one letter per PROP and two per FORM, the second being the first letter of its
    // subtype, so the string shows both which handlers ran and in what order. It is static because
    // the handlers cannot capture.
    static std::string calls;
    struct Frame {
        static int32_t Form(IFFContext* c)
        {
            calls += "F";
            calls += char(uint32_t(c->subtype) >> 24);
            return 0;
        }
        static int32_t Prop(IFFContext*)
        {
            calls += "P";
            return 0;
        }
        // Passing the context's own frame on sends the groups inside the LIST to these same
        // handlers. With the CAT handler doing likewise, a LIST in a CAT gives "PFB".
        static int32_t List(IFFContext* c) { return IFFReadList(c, c->frame); }
        static int32_t Cat(IFFContext* c) { return IFFReadCat(c); }
    };
    const IFFClientFrame frame = {&Frame::List, &Frame::Prop, &Frame::Form, &Frame::Cat};
    const Bytes prop = Group(false, kIFFProp, Id("ANY "), {});
    const Bytes formA = Group(false, kIFFForm, Id("ABCD"), {});
    const Bytes formB = Group(false, kIFFForm, Id("BCDE"), {});
    struct Case {
        const char* what;
        Bytes file;
        int32_t result;
        const char* calls;
    };
    // The calls are compared as well as the result, because groups before the bad one have already
    // been handled: a PROP after a FORM fails, but leaves "FA" behind.
    const Case cases[] = {
        {"a LIST with its PROP first", Group(false, kIFFList, Id("ABCD"), {prop, formA, formB}), 0, "PFAFB"},
        {"a PROP after a FORM", Group(false, kIFFList, Id("ABCD"), {formA, prop}), kIFFBadFile, "FA"},
        {"a CAT of FORMs", Group(false, kIFFCat, Id("    "), {formA, formB}), 0, "FAFB"},
        {"a PROP in a CAT", Group(false, kIFFCat, Id("    "), {prop, formA}), kIFFBadFile, ""},
        {"a plain chunk in a LIST", Group(false, kIFFList, Id("ABCD"), {Chunk(false, Id("DATA"), {1, 2})}),
         kIFFBadFile, ""},
        {"a LIST nested in a CAT",
         Group(false, kIFFCat, Id("    "), {Group(false, kIFFList, Id("ABCD"), {prop, formB})}), 0, "PFB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        EXPECT_EQ(IFFParseFile(StreamOver(c.file), &frame), c.result);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(IFF, StringChunkLengthsAreCheckedBeforeReading)
{
    // Marks the case in which the kind field is not written at all, leaving a 4-byte chunk where
    // the two fields need 8. The negative kind -3 is a value that does get written.
    constexpr int32_t kNoKindField = INT32_MIN;
    struct Case {
        const char* what;
        int32_t length;
        int32_t kind;
        Bytes chars;
        int32_t expected;
    };
    const Case cases[] = {
        {"a length past the chunk", 1000, 1, {'a', 'b'}, kIFFShortChunk},
        {"a negative length", -2, 1, {'a', 'b'}, kIFFShortChunk},
        {"fields cut short", 2, kNoKindField, {}, kIFFShortChunk},
        {"a fitting ANSI text", 2, 1, {'o', 'k'}, 0},
        {"an unknown kind empties the string", 2, 7, {'o', 'k'}, 0},
        {"a negative kind empties it too", 2, -3, {'o', 'k'}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data;
        Put32(data, uint32_t(c.length), false);
        if (c.kind != kNoKindField)
            Put32(data, uint32_t(c.kind), false);
        data.insert(data.end(), c.chars.begin(), c.chars.end());
        // The chunk and group sizes are right in every case, so the headers pass and what is
        // refused is the string's own length field.
        const Bytes file = Group(false, kIFFForm, Id("TEST"), {Chunk(false, Id("NAME"), data)});
        Handle h = HandleOf(file);
        VHandleStream stream(h);
        ASSERT_EQ(stream.OpenReading(), 0);
        CIFF_File reader(&stream);
        IFFContext top;
        IFFContext form;
        ASSERT_EQ(reader.OpenRead(&top), 0);
        ASSERT_EQ(reader.GetChunkHeader(), int32_t(kIFFForm));
        ASSERT_EQ(reader.EnterGroup(&form), 0);
        ASSERT_EQ(reader.GetChunkHeader(), int32_t(Id("NAME")));
        VStr<31> text;
        // An old text is put in first, so that an unknown kind can be seen to empty the string and
        // not merely to leave it as it was.
        text.FromAnsiCString("old");
        EXPECT_EQ(reader.ReadString(text), c.expected);
        if (c.expected == 0) {
            CWideString expected(c.kind == 1 ? u"ok" : u"");
            // The lengths are asserted before the loop so that it does not index past a shorter
            // text. The two classes count differently: the CWideString from 0, the VStr from 1.
            ASSERT_EQ(text.GetLength(), expected.GetLength());
            for (int32_t i = 0; i < expected.GetLength(); ++i)
                EXPECT_EQ(text.GetUniCharAt(i + 1), expected[i]);
        }
        stream.CloseReading();
    }
}

TEST_F(IFF, FlatFormRunsOverAToolboxFile)
{
    const std::filesystem::path path = fDir / "flat.iff";
    testsupport::WriteFileBytes(path, {});
    int16_t ref = 0;
    ASSERT_EQ(TbFileOpenByName(path.c_str(), kTbPermReadWrite, &ref), 0);
    RTPBStream* s = RTPBStreamOpenOnFile(ref);
    ASSERT_NE(s, nullptr);
    WriteNestedWithFlatWriter(s);
    // The file must be closed before the Python reader opens it by name. The error is then asked
    // for without a stream, so it can still be read after the close.
    EXPECT_EQ(RTPBStreamClose(s), 0);
    EXPECT_EQ(RTPBStreamGetError(), 0);
    EXPECT_EQ(ReadWithPython(path),
              "FORM 40 TEST\n"
              "  ODD1 3 78797a\n"
              "  FORM 16 SUB \n"
              "    EVEN 4 31323334\n");

    ASSERT_EQ(TbFileOpenByName(path.c_str(), kTbPermRead, &ref), 0);
    s = RTPBStreamOpenOnFile(ref);
    IFFContext top;
    ASSERT_EQ(IFFOpenRead(s, &top, nullptr), 0);
    EXPECT_EQ(IFFGetChunkHeader(&top), int32_t(kIFFForm));
    EXPECT_EQ(uint32_t(top.subtype), Id("TEST"));
    // The FORM is not entered here, so asking for the next header steps over all its 40 bytes and
    // finds the end of the file.
    EXPECT_EQ(IFFGetChunkHeader(&top), kIFFEndMark);
    EXPECT_EQ(RTPBStreamClose(s), 0);
}

} // namespace
