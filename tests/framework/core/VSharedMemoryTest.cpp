// Blocks shared between instances: creation, access rules, bounds, the settings
// values that announce them, and two real processes sharing one block.
#include "framework/core/VSharedMemory.h"

#include "framework/core/VMemoryMgr.h"
#include "host/Settings.h"
#include "tests/framework/files/StreamTestSupport.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string TextOf(const VString& s)
{
    // The characters are copied by length while locked, so the result stays good after the unlock.
    std::string text(static_cast<const char*>(s.LockChars()), size_t(s.GetLength()));
    s.UnlockChars();
    return text;
}

// Gives each test an empty settings directory of its own, so the announced names hold only what
// that test created. Blocks themselves are visible to the whole system, which is why their names
// come from Unique.
class VSharedMemoryTest : public WithMemoryMgr {
protected:
    void SetUp() override
    {
        WithMemoryMgr::SetUp();
        fEnv.Set("XDG_CONFIG_HOME", fConfig.path().string());
    }

    // A name no other run or test uses.
    static std::string Unique(const char* what)
    {
        // The process id separates runs that overlap, and the serial separates calls within one
        // run, so two calls with the same text still give different names.
        static int serial = 0;
        return std::string("VSharedMemoryTest-") + std::to_string(getpid()) + "-" + what + "-" +
               std::to_string(++serial);
    }

    static std::vector<std::string> Announced()
    {
        std::vector<std::string> names;
        int32_t count = -1;
        // The array comes from new[] and belongs to the caller. With no names the pointer is null,
        // which delete[] accepts.
        VAnsiText* texts = ListSharedNames(count);
        for (int32_t i = 0; i < count; ++i)
            names.push_back(TextOf(texts[i]));
        delete[] texts;
        if (count == 0) {
            EXPECT_EQ(texts, nullptr);
        }
        return names;
    }
    static bool IsAnnounced(const std::string& name)
    {
        const std::vector<std::string> names = Announced();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // Runs `body` in a child process and answers its exit code (-1 when it died).
    template <typename Body>
    static int InChild(Body body)
    {
        const pid_t pid = fork();
        // The child leaves by _exit, so it neither unwinds into the parent's test nor runs exit
        // handlers or flushes output buffers it inherited. Objects of the parent's frames, such as
        // its creator block, are therefore not destroyed in the child and cannot close the block
        // there.
        if (pid == 0)
            _exit(body());
        int status = 0;
        // Waiting for the child to end means the parent reads the block only after the child's
        // last write.
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Members are destroyed in reverse order, so fEnv goes before the directory that its variable
    // points at.
    testsupport::TempDir fConfig;
    ScopedEnv fEnv;
};

TEST_F(VSharedMemoryTest, CreatingAnExistingNameFailsAndLeavesTheBlock)
{
    const std::string name = Unique("exists");
    VSharedMemory block;
    // The last argument is the access for others: with 0 an opener may write, with 1 it may only
    // read. The creator may write in both cases.
    ASSERT_TRUE(block.Create(name.c_str(), 20, 0));
    EXPECT_TRUE(block.IsCreator());
    EXPECT_EQ(TextOf(block), name);
    EXPECT_EQ(block.GetSize(), 20);
    EXPECT_EQ(block.Write("kept", 4, 0), 4);

    // Starts as true so that the false below must come from the constructor.
    bool ok = true;
    // A failed constructor leaves a closed object of size 0. The size of 100 asked for here must
    // not resize the existing block of 20.
    VSharedMemory second(name.c_str(), 100, 0, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.GetSize(), 0);
    char bytes[4] = {};
    EXPECT_EQ(block.Read(bytes, 4, 0), 4);
    EXPECT_EQ(std::string(bytes, 4), "kept");
    EXPECT_EQ(block.GetSize(), 20);
}

TEST_F(VSharedMemoryTest, TheCreatorAnnouncesTheBlockAndClosingItWithdrawsIt)
{
    const std::string name = Unique("announced");
    EXPECT_TRUE(Announced().empty());
    VSharedMemory creator;
    ASSERT_TRUE(creator.Create(name.c_str(), 8, 0));
    EXPECT_EQ(Announced(), std::vector<std::string>{name});
    std::string value = "x";
    SettingsStore store(SettingsStore::UserFilePath());
    EXPECT_EQ(store.GetString(kSharedMemoryKey, name, value), SettingsStatus::Ok);
    EXPECT_EQ(value, "");
    {
        // The inner scope closes the opener through its destructor while the creator is still
        // open. Only the creator's Close takes the name out of the settings.
        VSharedMemory opener;
        ASSERT_TRUE(opener.Open(name.c_str()));
        EXPECT_FALSE(opener.IsCreator());
    }
    EXPECT_TRUE(IsAnnounced(name)) << "closing an opener keeps the value";
    creator.Close();
    EXPECT_FALSE(creator.IsOpen());
    EXPECT_FALSE(IsAnnounced(name));
}

TEST_F(VSharedMemoryTest, OpeningAMissingBlockWithdrawsItsStaleValue)
{
    const std::string name = Unique("stale");
    VSharedMemory none;
    // The first Open has no value to withdraw and must not create a settings file as a side
    // effect, hence the check for an empty directory.
    EXPECT_FALSE(none.Open(name.c_str()));
    EXPECT_TRUE(std::filesystem::is_empty(fConfig.path())) << "nothing to withdraw: the store is not touched";

    SettingsStore store(SettingsStore::UserFilePath());
    // Plants a name that no block stands behind. The failed Open removes exactly this one, and the
    // second name shows that other entries are kept.
    ASSERT_EQ(store.SetString(kSharedMemoryKey, name, ""), SettingsStatus::Ok);
    ASSERT_EQ(store.SetString(kSharedMemoryKey, "other", ""), SettingsStatus::Ok);
    VSharedMemory block;
    EXPECT_FALSE(block.Open(name.c_str()));
    EXPECT_EQ(Announced(), std::vector<std::string>{"other"});
}

TEST_F(VSharedMemoryTest, NamesWithSeparatorsOrTooLongAreRefused)
{
    const std::vector<std::string> names = {"a/b", "/abs", "a\\b", "", std::string(253, 'n')};
    // Create and Open must apply the same rule. If Create alone refused, an opener could still
    // look for a name that cannot exist.
    for (const std::string& name : names) {
        VSharedMemory block;
        EXPECT_FALSE(block.Create(name.c_str(), 8, 0)) << name;
        EXPECT_FALSE(block.Open(name.c_str())) << name;
    }
    VSharedMemory block;
    EXPECT_FALSE(block.Create(nullptr, 8, 0));
    // The name is good here, so the negative size alone causes the refusal.
    EXPECT_FALSE(block.Create(Unique("negative").c_str(), -1, 0));
    // A refused Create must leave no announcement behind, or other instances would be offered a
    // block that was not made.
    EXPECT_TRUE(Announced().empty());
}

TEST_F(VSharedMemoryTest, AnsiNamesBecomeUtf8AndComeBackAsAnsi)
{
    // Unique ends in its serial number, so the accented letter is the last byte. That is why the
    // expected value can drop one byte and add two.
    const std::string ansi = Unique("caf") + "\xE9"; // e acute in the ANSI set
    VSharedMemory block;
    ASSERT_TRUE(block.Create(ansi.c_str(), 4, 0));
    SettingsStore store(SettingsStore::UserFilePath());
    std::vector<std::string> values;
    ASSERT_EQ(store.ListValues(kSharedMemoryKey, values), SettingsStatus::Ok);
    // The settings hold UTF-8: the single byte E9 is stored as C3 A9. ListSharedNames turns it
    // back into one byte, so callers see the name they created.
    EXPECT_EQ(values, std::vector<std::string>{ansi.substr(0, ansi.size() - 1) + "\xC3\xA9"});
    EXPECT_EQ(Announced(), std::vector<std::string>{ansi});
    VSharedMemory opener;
    EXPECT_TRUE(opener.Open(ansi.c_str()));
}

TEST_F(VSharedMemoryTest, ReadsAndWritesStayInsideTheData)
{
    VSharedMemory block;
    ASSERT_TRUE(block.Create(Unique("bounds").c_str(), 10, 0));
    // Fifteen characters and the closing zero fill the array, so the row that asks for 16 bytes
    // does not read past the source.
    const char source[16] = "0123456789ABCDE";
    struct Case {
        int32_t length, offset, expected;
    };
    // The count is cut to the room behind the offset: 4 bytes at 8 in a block of 10 leave 2.
    // Negative offsets and lengths move nothing. The INT32_MAX row would overflow if offset and
    // length were added in 32 bits.
    const std::vector<Case> cases = {
        {10, 0, 10}, {16, 0, 10}, {4, 8, 2}, {4, 10, 0}, {4, 11, 0}, {4, -1, 0}, {0, 0, 0}, {-3, 0, 0},
        {4, INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(block.Write(source, c.length, c.offset), c.expected) << c.length << "@" << c.offset;
        char target[16] = {};
        EXPECT_EQ(block.Read(target, c.length, c.offset), c.expected) << c.length << "@" << c.offset;
    }
    char all[10];
    ASSERT_EQ(block.Read(all, 10, 0), 10);
    // The first two rows fill the block with 0 to 9, then the row at offset 8 puts the first two
    // source characters over the 8 and 9.
    EXPECT_EQ(std::string(all, 10), "0123456701");
}

TEST_F(VSharedMemoryTest, LongsAreAlignedAndWhollyInside)
{
    VSharedMemory block;
    ASSERT_TRUE(block.Create(Unique("longs").c_str(), 10, 0));
    struct Case {
        int32_t offset;
        bool inside;
    };
    // 10 bytes hold longs at 0 and 4 only; offsets round up to them.
    const std::vector<Case> cases = {{0, true}, {1, true}, {4, true}, {5, false}, {8, false}, {-4, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(block.SetLong(1000 + c.offset, c.offset), 0) << c.offset;
        EXPECT_EQ(block.GetLong(c.offset), c.inside ? 1000 + c.offset : 0) << c.offset;
        // SetLong answers the previous value, and offsets 1 and 4 are the same long. Without this
        // reset the row for 4 would get 1001 back instead of 0.
        block.SetLong(0, c.offset);
    }
    EXPECT_EQ(block.SetLong(5, 4), 0);
    // AddToLong answers the value before the addition, so 5 comes back and 5 + 3 = 8 is stored.
    EXPECT_EQ(block.AddToLong(3, 2), 5) << "offset 2 is the long at 4";
    EXPECT_EQ(block.GetLong(4), 8);
    EXPECT_EQ(block.SetLong(INT32_MAX, 0), 0);
    EXPECT_EQ(block.AddToLong(1, 0), INT32_MAX);
    EXPECT_EQ(block.GetLong(0), INT32_MIN) << "wraps";
}

TEST_F(VSharedMemoryTest, AReadOnlyBlockIsReadButNeverWrittenByOpeners)
{
    const std::string name = Unique("access1");
    VSharedMemory creator;
    ASSERT_TRUE(creator.Create(name.c_str(), 16, 1));
    ASSERT_EQ(creator.Write("creator", 7, 0), 7);
    // The long at 8 lies behind the 7 text bytes, so the two checks do not disturb each other.
    creator.SetLong(77, 8);
    EXPECT_TRUE(creator.MayWrite());

    VSharedMemory opener;
    ASSERT_TRUE(opener.Open(name.c_str()));
    // The refusal shows in two places: the access flag and the mapping itself. Writes on such an
    // opener are turned down with 0 or the unchanged value, and are not left to fault on the
    // read-only page.
    EXPECT_FALSE(opener.MayWrite());
    EXPECT_FALSE(opener.IsMappedWritable());
    char bytes[7] = {};
    EXPECT_EQ(opener.Read(bytes, 7, 0), 7);
    EXPECT_EQ(std::string(bytes, 7), "creator");
    EXPECT_EQ(opener.Write("opener", 6, 0), 0);
    EXPECT_EQ(opener.SetLong(5, 8), 77) << "answers the value it did not change";
    EXPECT_EQ(opener.AddToLong(5, 8), 77);
    EXPECT_EQ(creator.GetLong(8), 77);
    EXPECT_EQ(creator.Read(bytes, 7, 0), 7);
    EXPECT_EQ(std::string(bytes, 7), "creator");
}

TEST_F(VSharedMemoryTest, TwoProcessesShareOneBlock)
{
    const std::string name = Unique("processes");
    VSharedMemory creator;
    ASSERT_TRUE(creator.Create(name.c_str(), 64, 0));
    // The text takes bytes 0 to 16, the child's answer 20 to 35 and the counter 40 to 43, so the
    // three areas do not overlap within the 64.
    ASSERT_EQ(creator.Write("parent wrote this", 17, 0), 17);
    creator.SetLong(100, 40);

    // The child opens the block by name and does not use the creator object it inherited. A failed
    // expectation in the child would not reach the parent's test result, so each step reports
    // through its own exit code.
    const int code = InChild([&] {
        VSharedMemory opener;
        if (!opener.Open(name.c_str()) || opener.GetSize() != 64 || !opener.IsMappedWritable())
            return 10;
        char bytes[17];
        if (opener.Read(bytes, 17, 0) != 17 || std::memcmp(bytes, "parent wrote this", 17) != 0)
            return 11;
        if (opener.Write("child wrote this", 16, 20) != 16)
            return 12;
        // 50 steps on top of the parent's 100 give the 150 checked below.
        for (int i = 0; i < 50; ++i)
            opener.AddToLong(1, 40);
        return 0;
    });
    EXPECT_EQ(code, 0);
    char bytes[16];
    ASSERT_EQ(creator.Read(bytes, 16, 20), 16);
    EXPECT_EQ(std::string(bytes, 16), "child wrote this");
    EXPECT_EQ(creator.GetLong(40), 150);
}

TEST_F(VSharedMemoryTest, AnotherProcessMapsAReadOnlyBlockReadOnly)
{
    const std::string name = Unique("processes1");
    VSharedMemory creator;
    ASSERT_TRUE(creator.Create(name.c_str(), 16, 1));
    ASSERT_EQ(creator.Write("ro", 2, 0), 2);
    const int code = InChild([&] {
        VSharedMemory opener;
        if (!opener.Open(name.c_str()))
            return 10;
        char bytes[2];
        if (opener.Read(bytes, 2, 0) != 2 || bytes[0] != 'r')
            return 11;
        // The mapping must be read-only for another process too, not just for a second object in
        // the creator's process.
        if (opener.IsMappedWritable())
            return 12;
        // 0 needs both a refused write and a false MayWrite; if either differs the code is 13.
        return opener.Write("xx", 2, 0) == 0 && !opener.MayWrite() ? 0 : 13;
    });
    EXPECT_EQ(code, 0);
    char bytes[2];
    ASSERT_EQ(creator.Read(bytes, 2, 0), 2);
    EXPECT_EQ(std::string(bytes, 2), "ro");
}

TEST_F(VSharedMemoryTest, CreateFromHandleAndHandleFromShared)
{
    const std::string name = Unique("handle");
    Handle data = HandleOf({1, 2, 3, 4, 5});
    VSharedMemory block;
    // The size is taken from the handle, so the block has exactly its 5 bytes.
    ASSERT_TRUE(block.CreateFromHandle(name.c_str(), data, 1));
    EXPECT_EQ(block.GetSize(), 5);

    // The answer is a new handle with its own bytes, which the caller has to release. It is
    // checked for null before it is tracked, and it comes back unlocked.
    Handle copy = gMemoryMgr->HandleFromShared(name.c_str());
    ASSERT_NE(copy, nullptr);
    Track(copy);
    EXPECT_EQ(gMemoryMgr->GetLastError(), 0);
    EXPECT_EQ(BytesOf(copy), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(gMemoryMgr->IsHandleLocked(copy));

    // A valid name without a block and a name that is refused outright end the same way, with null
    // and error 100, so a caller cannot tell them apart by the code.
    for (const std::string& missing : {Unique("missing"), std::string("a/b")}) {
        EXPECT_EQ(gMemoryMgr->HandleFromShared(missing.c_str()), nullptr) << missing;
        EXPECT_EQ(gMemoryMgr->GetLastError(), 100) << missing;
    }
    VSharedMemory other;
    EXPECT_FALSE(other.CreateFromHandle(Unique("null").c_str(), nullptr, 0));
}

} // namespace
