// A new database is made whole or not at all: "7q --new" started the way main starts
// it, with the disk failing at one write of the creation after another. Every run that
// does not end with the database open leaves none of its files behind, and says so;
// the next run with a sound disk makes it.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramEntry.h"
#include "host/Files.h"

#include <cerrno>
#include <filesystem>

namespace {

using namespace dbrun;

class CreationFaultTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        newDatabase = true;
    }
    void TearDown() override
    {
        HostSetWriteFault({});
        DatabaseRunFixture::TearDown();
    }

    // The files of the database that are there.
    std::vector<std::string> Left() const
    {
        std::vector<std::string> left;
        for (const char* name : { "Base.7QB", "Base.7QR", "Base.7QD" })
            if (fs::exists(home.path() / name))
                left.push_back(name);
        return left;
    }

    void RemoveAll()
    {
        for (const char* name : { "Base.7QB", "Base.7QR", "Base.7QD" })
            fs::remove(home.path() / name);
    }
};

TEST_F(CreationFaultTest, AFullDiskAtAnyWriteOfTheCreationLeavesNoFileBehind)
{
    // The writes of a sound creation, up to the moment the database is open.
    int writes = 0;
    bool counting = true;
    HostSetWriteFault([&](int, int64_t, size_t) {
        if (counting)
            ++writes;
        return 0;
    });
    EXPECT_EQ(Run([&] { counting = false; }), 0);
    ASSERT_TRUE(gOpenSeen);
    ASSERT_GT(writes, 2);
    RemoveAll();

    for (int failing = 1; failing <= writes; ++failing) {
        SCOPED_TRACE("the disk fills at write " + std::to_string(failing) + " of " + std::to_string(writes));
        int seen = 0;
        bool armed = true;
        HostSetWriteFault([&](int, int64_t, size_t) { return armed && ++seen >= failing ? ENOSPC : 0; });
        testing::internal::CaptureStderr();
        const int code = Run([&] { armed = false; });
        const std::string told = testing::internal::GetCapturedStderr();
        HostSetWriteFault({});
        if (gOpenSeen) {
            // The writes that failed came after the creation was whole: the database is
            // there, and the next run opens it. A later first failure fails a subset of
            // these writes.
            EXPECT_EQ(Left().size(), 3u);
            newDatabase = false;
            testing::internal::CaptureStderr();
            EXPECT_EQ(Run([] {}), 0);
            const std::string next = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(gOpenSeen) << next;
            newDatabase = true;
            RemoveAll();
            break;
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_TRUE(Left().empty()) << Left().front();
            EXPECT_NE(told.find("7q: cannot create " + structure), std::string::npos) << told;
        }
        RemoveAll();
    }

    // The disk is sound again: the same name makes the database.
    EXPECT_EQ(Run([] {}), 0);
    EXPECT_TRUE(gOpenSeen);
    EXPECT_EQ(Left().size(), 3u);
}

} // namespace
