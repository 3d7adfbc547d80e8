// Host shared memory: naming, exclusive creation with user-only permissions, the
// lifetime of names, read-only mappings and the robust mutex, across real processes.
#include "host/SharedMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A name no other run or test uses.
std::string UniqueName(const char* what)
{
    // The process id separates runs and the counter separates calls within one run, as in
    // "HostSharedMemoryTest-812-two-3".
    static int serial = 0;
    return std::string("HostSharedMemoryTest-") + std::to_string(getpid()) + "-" + what + "-" +
           std::to_string(++serial);
}

// Opens without O_CREAT, so asking does not bring the object into being, and closes the descriptor
// at once so that the probe keeps nothing alive.
bool ObjectExists(const std::string& name)
{
    const std::string object = HostSharedObjectName(name);
    const int fd = shm_open(object.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// The permissions of the mapping that holds `address`, as /proc shows them ("rw-s").
std::string MappingPermissions(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    while (std::getline(maps, line)) {
        // A line starts like "7f10000-7f12000 rw-s"; the end address is the first one outside the
        // mapping, hence the strict comparison. The width 7 leaves room for the terminating zero
        // in the 8 characters.
        unsigned long start = 0, end = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &start, &end, perms) == 3 && a >= start && a < end)
            return perms;
    }
    // An address in no mapping gives an empty text, which matches none of the expected
    // permissions.
    return "";
}

// Runs `body` in a child process and answers its exit code (-1 when it died).
template <typename Body>
int InChild(Body body)
{
    // The child leaves through _exit with the result of the body, so the objects it inherited from
    // the parent are not destroyed there and release nothing. Objects made inside the body are
    // destroyed normally when it returns.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostSharedMemoryTest, NamesAreCheckedNeverCut)
{
    struct Case {
        std::string name;
        bool valid;
    };
    // A file name on Linux has at most 255 bytes. For user 1000 the prefix "7q-1000-" takes 8, so
    // 252 letters come to 260 and are refused, while 200 leave ample room. The name with the zero
    // byte passes its length, since the literal would otherwise end at "nul".
    const std::vector<Case> cases = {
        {"block", true},
        {"caf\xC3\xA9 7Q", true},
        {"..", true}, // one component under the user's prefix
        {"", false},
        {"a/b", false},
        {"/block", false},
        {"a\\b", false},
        {"tab\there", false},
        {std::string("nul\0x", 5), false},
        {"del\x7F", false},
        {std::string(200, 'n'), true},
        {std::string(252, 'n'), false}, // fits 252 but not NAME_MAX with the prefix
        {std::string(253, 'n'), false},
    };
    // The check, the object name and the two ways to open must agree on what is valid. Valid names
    // are not created here, so nothing is left to remove.
    for (const Case& c : cases) {
        EXPECT_EQ(HostSharedNameIsValid(c.name), c.valid) << c.name;
        EXPECT_EQ(HostSharedObjectName(c.name).empty(), !c.valid) << c.name;
        HostSharedMemory block;
        if (!c.valid) {
            EXPECT_EQ(block.Create(c.name, 16), HostSharedStatus::BadName) << c.name;
            EXPECT_EQ(block.Open(c.name, 0), HostSharedStatus::BadName) << c.name;
        }
    }
    // For user 1000 this is "/7q-1000-block": the user id keeps the blocks of different users
    // apart, and the leading slash is the portable form for shm_open.
    EXPECT_EQ(HostSharedObjectName("block"), "/7q-" + std::to_string(getuid()) + "-block");
}

TEST(HostSharedMemoryTest, CreationIsExclusiveAndUserOnly)
{
    const std::string name = UniqueName("exclusive");
    HostSharedMemory first;
    ASSERT_EQ(first.Create(name, 64), HostSharedStatus::Ok);
    EXPECT_TRUE(first.IsWritable());
    EXPECT_EQ(first.Size(), 64u);
    // A mark to recognise the block by, should the refused creation below clear it.
    first.Address()[0] = 42;

    struct stat info;
    // Linux shows shared memory objects as files in /dev/shm, and the object name brings its own
    // slash. The mutex lives in a second object with "_mx" added, which needs the same
    // permissions.
    ASSERT_EQ(stat(("/dev/shm" + HostSharedObjectName(name)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(("/dev/shm" + HostSharedObjectName(name) + "_mx").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    HostSharedMemory second;
    // Asks for 128 bytes where the block has 64; the name alone decides, and the size is not
    // adjusted.
    EXPECT_EQ(second.Create(name, 128), HostSharedStatus::Exists);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(first.Address()[0], 42) << "the live block is untouched";
    EXPECT_EQ(first.Size(), 64u);
}

TEST(HostSharedMemoryTest, TheLastHolderRemovesTheNames)
{
    const std::string name = UniqueName("lifetime");
    HostSharedMemory opener;
    // A failed open leaves the object usable, as it is opened again below.
    EXPECT_EQ(opener.Open(name, 0), HostSharedStatus::NotFound);
    {
        HostSharedMemory creator;
        ASSERT_EQ(creator.Create(name, 32), HostSharedStatus::Ok);
        creator.Address()[5] = 9;
        // The size passed is the least the opener accepts; it asks for 8 and gets to see the full
        // 32.
        ASSERT_EQ(opener.Open(name, 8), HostSharedStatus::Ok);
        EXPECT_FALSE(opener.IsWritable());
        EXPECT_EQ(opener.Size(), 32u);
        EXPECT_EQ(opener.Address()[5], 9);
    }
    // The opener still holds the block, so its name stays.
    EXPECT_TRUE(ObjectExists(name));
    // The block can still be joined after its creator has gone. This holder leaves first, so the
    // opener is the last one and takes both names with it.
    HostSharedMemory late;
    EXPECT_EQ(late.Open(name, 8), HostSharedStatus::Ok);
    late.Close();
    opener.Close();
    EXPECT_FALSE(ObjectExists(name));
    EXPECT_FALSE(ObjectExists(name + "_mx"));
}

TEST(HostSharedMemoryTest, OpenersMapReadOnlyUntilUpgraded)
{
    const std::string name = UniqueName("readonly");
    HostSharedMemory creator;
    ASSERT_EQ(creator.Create(name, 4096), HostSharedStatus::Ok);
    EXPECT_EQ(MappingPermissions(creator.Address()), "rw-s");

    HostSharedMemory opener;
    ASSERT_EQ(opener.Open(name, 0), HostSharedStatus::Ok);
    // The final s marks a shared mapping. A write through this one would end the process with a
    // fault, so the upgrade has to come before the store to byte 100.
    EXPECT_EQ(MappingPermissions(opener.Address()), "r--s");
    ASSERT_TRUE(opener.MakeWritable());
    EXPECT_TRUE(opener.IsWritable());
    EXPECT_EQ(MappingPermissions(opener.Address()), "rw-s");
    opener.Address()[100] = 7;
    EXPECT_EQ(creator.Address()[100], 7);
}

TEST(HostSharedMemoryTest, ObjectsTooSmallOrWithoutMutexAreDamaged)
{
    const std::string name = UniqueName("damaged");
    const std::string object = HostSharedObjectName(name);
    // A foreign object of 4 bytes, held so that it is not taken for abandoned.
    const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4), 0);
    // Without this shared lock the object would look like the remains of a dead instance.
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    HostSharedMemory opener;
    // Asking for 8 bytes fails on the size, as there are 4. The next call asks for 4, which fits,
    // and fails because no mutex object exists.
    EXPECT_EQ(opener.Open(name, 8), HostSharedStatus::Damaged);
    EXPECT_EQ(opener.Open(name, 4), HostSharedStatus::Damaged) << "no mutex";
    EXPECT_FALSE(opener.IsOpen());
    // No HostSharedMemory ever held this object, so the test removes the name itself.
    close(fd);
    shm_unlink(object.c_str());
}

TEST(HostSharedMemoryTest, TwoProcessesShareTheBytes)
{
    const std::string name = UniqueName("two");
    HostSharedMemory creator;
    ASSERT_EQ(creator.Create(name, 256), HostSharedStatus::Ok);
    // Eleven letters and the terminating zero make 12, so the text can be compared as a whole.
    std::memcpy(creator.Address(), "from parent", 12);

    // The codes 10, 11 and 12 tell which step failed in the child, where a GoogleTest check would
    // go unnoticed.
    const int code = InChild([&] {
        HostSharedMemory opener;
        if (opener.Open(name, 256) != HostSharedStatus::Ok)
            return 10;
        if (std::memcmp(opener.Address(), "from parent", 12) != 0)
            return 11;
        if (!opener.MakeWritable() || !opener.Lock(5000))
            return 12;
        // Offset 100 lies beyond the parent's text, and 11 bytes include the zero that the string
        // comparison below relies on.
        std::memcpy(opener.Address() + 100, "from child", 11);
        opener.Unlock();
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(creator.Address() + 100), "from child");
}

TEST(HostSharedMemoryTest, TheMutexExcludesOtherProcessesAndIsNotRecursive)
{
    const std::string name = UniqueName("mutex");
    HostSharedMemory creator;
    ASSERT_EQ(creator.Create(name, 16), HostSharedStatus::Ok);
    // Answers 1 when the child got the mutex, 2 when it was refused and 10 when it could not open
    // the block. The child's object goes away as the body returns, so a mutex it got is free again
    // afterwards.
    auto childLocks = [&] {
        return InChild([&] {
            HostSharedMemory opener;
            if (opener.Open(name, 16) != HostSharedStatus::Ok)
                return 10;
            return opener.Lock(0) ? 1 : 2;
        });
    };
    ASSERT_TRUE(creator.Lock(5000));
    EXPECT_FALSE(creator.Lock(0)) << "already held by this object";
    EXPECT_TRUE(creator.IsLocked());
    EXPECT_EQ(childLocks(), 2);
    creator.Unlock();
    EXPECT_EQ(childLocks(), 1);
    // Closing while holding it lets it go.
    ASSERT_TRUE(creator.Lock(0));
    // Opened before the creator closes; otherwise the creator would be the last holder and the
    // block would vanish along with its mutex.
    HostSharedMemory opener;
    ASSERT_EQ(opener.Open(name, 16), HostSharedStatus::Ok);
    creator.Close();
    EXPECT_TRUE(opener.Lock(0));
}

TEST(HostSharedMemoryTest, AMutexWhoseOwnerDiedCountsAsAcquired)
{
    const std::string name = UniqueName("ownerdied");
    HostSharedMemory creator;
    ASSERT_EQ(creator.Create(name, 16), HostSharedStatus::Ok);
    const int code = InChild([&] {
        HostSharedMemory opener;
        if (opener.Open(name, 16) != HostSharedStatus::Ok || !opener.Lock(5000))
            return 10;
        _exit(0); // dies holding the mutex, its mapping still in place
    });
    ASSERT_EQ(code, 0);
    // The death of the owner must neither block the next one nor count as a failure.
    EXPECT_TRUE(creator.Lock(5000));
    creator.Unlock();
    // A robust mutex that is unlocked without being marked consistent becomes unusable for good,
    // so it takes this second lock to show that the first one repaired it.
    EXPECT_TRUE(creator.Lock(0)) << "consistent again";
    creator.Unlock();
}

TEST(HostSharedMemoryTest, ABlockLeftByADeadInstanceIsReplaced)
{
    const std::string name = UniqueName("abandoned");
    const int code = InChild([&] {
        HostSharedMemory creator;
        if (creator.Create(name, 16) != HostSharedStatus::Ok)
            return 10;
        _exit(0); // dies without closing: the names stay behind
    });
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(ObjectExists(name));
    HostSharedMemory again;
    // The size of 32 proves a new block, as the abandoned one had 16 bytes.
    EXPECT_EQ(again.Create(name, 32), HostSharedStatus::Ok);
    EXPECT_EQ(again.Size(), 32u);
    again.Close();

    // Leaves a second abandoned block, this time for Open to find. The comma expression only gives
    // the branch a type; _exit does not return.
    ASSERT_EQ(InChild([&] {
                  HostSharedMemory creator;
                  return creator.Create(name, 16) == HostSharedStatus::Ok ? (_exit(0), 0) : 10;
              }),
              0);
    HostSharedMemory opener;
    // Opening treats the abandoned block as absent and also clears its name away.
    EXPECT_EQ(opener.Open(name, 0), HostSharedStatus::NotFound) << "nobody holds it any more";
    EXPECT_FALSE(ObjectExists(name));
}

} // namespace
