// Transactions of processes the running program launched, on a database it opened
// (table "T": long "Id" and long "V", both indexed): a transaction keeps the records
// it changed or deleted locked until it is validated or cancelled; processes running
// transactions side by side over shared records lose no update, and the next run (a
// new process) finds what the validated transactions left; a process that ends inside
// a transaction leaves no owner, no file and no lock behind.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProcessLaunch.h"
#include "engine/records/BTree.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/Transactions.h"

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dbrun;

constexpr int16_t kId = 1;
constexpr int16_t kValue = 2;

int16_t Me() { return CurrentProcessNumber(); }

// Yields until `done`, at most `rounds` times; whether it came.
template <typename F> bool WaitUntil(F done, int rounds = 20000)
{
    for (int i = 0; i < rounds && !done(); ++i)
        YieldProcess();
    return done();
}

int16_t Launch(ProcessProcedure procedure)
{
    static const uint8_t name[] = { 1, 'p' };
    return LaunchProcess(procedure, 1, 1024 * 1024, name, false, kProcessTypeDefault);
}

int32_t FieldOf(int16_t field)
{
    std::vector<uint8_t> bytes;
    int32_t v = INT32_MIN;
    if (TableState(1).image != nullptr && GetRecordFieldBytes(TableState(1).image, field, bytes) && bytes.size() == 4)
        std::memcpy(&v, bytes.data(), 4);
    return v;
}

void SetField(int16_t field, int32_t v)
{
    EXPECT_TRUE(SetRecordFieldBytes(TableState(1).image, field, &v, 4));
    TableState(1).modified = 1;
}

// Loads a record as the current one of T; false when it is not there (deleted, or
// deleted in the process's transaction).
bool Load(int32_t record)
{
    bool loaded = GotoRecord(record, 1) && TableState(1).loaded && !TableState(1).deleted &&
                  TableState(1).currentRecord == record;
    ClearEngineError();
    return loaded;
}

struct Stored {
    int32_t id = 0, value = 0;
    bool operator==(const Stored& o) const { return id == o.id && value == o.value; }
};

// Every stored record of T by number.
std::map<int32_t, Stored> StoredRecords()
{
    std::map<int32_t, Stored> all;
    for (int32_t n = 0; n < gEngineDataFile.RecordSlotCount(1); ++n) {
        if (Load(n))
            all[n] = { FieldOf(kId), FieldOf(kValue) };
        UnloadRecord(1);
    }
    return all;
}

int32_t SaveNew(int32_t id, int32_t value)
{
    EXPECT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
    SetField(kId, id);
    SetField(kValue, value);
    EXPECT_EQ(0, SaveRecord(1, nullptr, false));
    EXPECT_EQ(0, CurrentEngineProcess().pendingError);
    int32_t number = TableState(1).currentRecord;
    UnloadRecord(1);
    return number;
}

// The record the Id index finds for an id (-1 none).
int32_t FindById(int32_t id)
{
    int16_t index = FieldIndexNumber(TableEntryOf(1)->fieldArray, kId);
    if (index < 1 || !EnterIndexAccess(index))
        return -1;
    KeyValue key = NumberKey(kFieldLongValue, id);
    int32_t record = FindIndexKey(key);
    LeaveIndexAccess();
    return record;
}

// Keys in the index of a field (-1 when it has none).
int32_t IndexKeys(int16_t field)
{
    int16_t index = FieldIndexNumber(TableEntryOf(1)->fieldArray, field);
    if (index < 1 || !EnterIndexAccess(index))
        return -1;
    IndexShape shape;
    bool ok = MeasureIndex(shape);
    LeaveIndexAccess();
    return ok ? shape.keys : -1;
}

class TransactionLocksRunTest : public DatabaseRunFixture {
protected:
    // Table "T" with the long fields "Id" and "V", made by the program's own creation.
    void MakeTwoFieldStructure()
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        { std::FILE* f = std::fopen(structure.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
        const std::string resources = structure.substr(0, structure.size() - 4) + ".7QR";
        int16_t ref = PseudoCreateResFileByPath(resources.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        ASSERT_TRUE(CreateStructureResources(ref));
        int16_t table = 0, field = 0;
        const uint8_t t[] = { 1, 'T' }, id[] = { 2, 'I', 'd' }, v[] = { 1, 'V' };
        ASSERT_EQ(0, CreateTable(ref, t, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, 1, 0, id, kFieldLongValue, 0, 0, &field));
        ASSERT_EQ(kId, field);
        ASSERT_EQ(0, CreateField(ref, 1, 0, v, kFieldLongValue, 0, 0, &field));
        ASSERT_EQ(kValue, field);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // In the main process: both fields indexed by the program's indexing process.
    static void IndexBothFields()
    {
        QueueIndexBuild(TableEntryOf(1)->fieldArray, kId, 50, true);
        QueueIndexBuild(TableEntryOf(1)->fieldArray, kValue, 50, true);
        EXPECT_TRUE(WaitUntil([] { return Indexing().queue.empty() && Indexing().process == 0; }));
        EXPECT_GE(FieldIndexNumber(TableEntryOf(1)->fieldArray, kId), 1);
        EXPECT_GE(FieldIndexNumber(TableEntryOf(1)->fieldArray, kValue), 1);
    }
};

// ---- a transaction's locks, seen from a second process --------------------------------

struct LockScene {
    bool validate = true;
    int stage = 0;
    int16_t a = 0;
    int32_t changed = -1, deleted = -1, loaded = -1, plain = -1;
    bool aEnded = false, bEnded = false;
};
LockScene gScene;

void TransactionA()
{
    LockScene& s = gScene;
    s.a = Me();
    StartTransaction(false);
    EXPECT_TRUE(Load(s.changed));
    SetField(kValue, 11);
    EXPECT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
    EXPECT_TRUE(DeleteRecord(1, s.deleted, true, true));
    // Only loaded in the transaction: its lock goes with the unload.
    EXPECT_TRUE(Load(s.loaded));
    UnloadRecord(1);
    EXPECT_EQ(0, RecordLocker(1, s.loaded));
    // Releasing the process's locks keeps the transaction's records and the loaded,
    // writable current record; a plain lock of its own goes.
    EXPECT_TRUE(LockRecord(1, s.plain));
    EXPECT_TRUE(Load(s.loaded));
    UnlockProcessRecords(1, Me());
    for (int32_t kept : { s.changed, s.deleted, s.loaded })
        EXPECT_EQ(Me(), RecordLocker(1, kept)) << kept;
    EXPECT_EQ(0, RecordLocker(1, s.plain));
    UnloadRecord(1);
    EXPECT_EQ(2, CountRecordLocks(1, Me(), true));
    s.stage = 1;
    EXPECT_TRUE(WaitUntil([] { return gScene.stage == 2; }));
    if (s.validate)
        EXPECT_EQ(0, ValidateTransaction(false));
    else
        CancelTransaction();
    EXPECT_EQ(0, CountRecordLocks(1, Me(), true)) << "the transaction's locks go with it";
    s.stage = 3;
    WaitUntil([] { return gScene.stage == 4; });
    s.aEnded = true;
}

void OtherProcessB()
{
    LockScene& s = gScene;
    EXPECT_TRUE(WaitUntil([] { return gScene.stage == 1; }));
    // The record A changed and unloaded: read-only here, A named as the locker; a save
    // raises no error, writes nothing and clears the modified flag.
    EXPECT_TRUE(Load(s.changed));
    EXPECT_EQ(1, TableState(1).readOnly);
    EXPECT_EQ(s.a, LastLocker());
    SetField(kValue, 99);
    EXPECT_EQ(0, SaveRecord(1, nullptr, false));
    EXPECT_EQ(0, CurrentEngineProcess().pendingError);
    EXPECT_EQ(0, TableState(1).modified);
    UnloadRecord(1);
    EXPECT_TRUE(Load(s.changed));
    EXPECT_EQ(10, FieldOf(kValue)) << "the stored record is unchanged";
    UnloadRecord(1);
    // The record A deleted: still stored, read-only, and not deleted by B.
    EXPECT_FALSE(DeleteRecord(1, s.deleted, true, true));
    EXPECT_EQ(kDeleteLocked, CurrentEngineProcess().pendingError);
    ClearEngineError();
    EXPECT_TRUE(Load(s.deleted));
    EXPECT_EQ(1, TableState(1).readOnly);
    EXPECT_EQ(2, FieldOf(kId));
    UnloadRecord(1);
    s.stage = 2;
    EXPECT_TRUE(WaitUntil([] { return gScene.stage == 3; }));
    // A's transaction is over: B locks both (what is left of them).
    EXPECT_TRUE(Load(s.changed));
    EXPECT_EQ(0, TableState(1).readOnly);
    EXPECT_EQ(s.validate ? 11 : 10, FieldOf(kValue));
    UnloadRecord(1);
    if (s.validate) {
        EXPECT_FALSE(Load(s.deleted));
    } else {
        EXPECT_TRUE(Load(s.deleted));
        EXPECT_EQ(0, TableState(1).readOnly);
        UnloadRecord(1);
        EXPECT_TRUE(DeleteRecord(1, s.deleted, true, true));
    }
    s.stage = 4;
    s.bEnded = true;
}

TEST_F(TransactionLocksRunTest, ATransactionsRecordsStayLockedUntilItIsValidatedOrCancelled)
{
    MakeTwoFieldStructure();
    struct Case {
        const char* name;
        bool validate;
    };
    const Case cases[] = { { "validated", true }, { "cancelled", false } };
    std::vector<bool> ended;
    Run([&] {
        IndexBothFields();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            gScene = LockScene {};
            gScene.validate = c.validate;
            gScene.changed = SaveNew(1, 10);
            gScene.deleted = SaveNew(2, 20);
            gScene.loaded = SaveNew(3, 30);
            gScene.plain = SaveNew(4, 40);
            EXPECT_GT(Launch(TransactionA), 0);
            EXPECT_GT(Launch(OtherProcessB), 0);
            ended.push_back(WaitUntil([] { return gScene.aEnded && gScene.bEnded; }));
            EXPECT_TRUE(ended.back()) << "stopped at stage " << gScene.stage;
            EXPECT_EQ(0, CountRecordLocks(1, 0, false));
        }
        RequestCacheFlush(false);
    });
    EXPECT_TRUE(gOpenSeen);
    EXPECT_EQ(std::vector<bool>(2, true), ended);
}

// ---- transactions of three processes side by side --------------------------------------

// What the validated transactions left, by id; kept by the test, not the engine.
struct Oracle {
    std::map<int32_t, int32_t> values; // id -> V
    std::map<int32_t, int32_t> numbers; // id -> record number (as last known)
    int32_t nextId = 1000;
    int validated = 0, cancelled = 0, refused = 0;
    int running = 0;
    std::vector<std::string> problems;
};
Oracle gOracle;

struct Effects {
    std::vector<std::pair<int32_t, int32_t>> changes; // id, delta
    std::vector<int32_t> deletions;
    std::vector<std::pair<int32_t, int32_t>> created; // id, V
};

void Problem(const std::string& what) { gOracle.problems.push_back(what); }

// A random live id of the oracle (0 when none).
int32_t PickId(std::mt19937& random)
{
    if (gOracle.values.empty())
        return 0;
    auto it = gOracle.values.begin();
    std::advance(it, random() % gOracle.values.size());
    return it->first;
}

// Loads the record of an id for writing; false when it is gone, taken by another
// number or locked by another transaction.
bool LoadForWriting(int32_t id)
{
    auto n = gOracle.numbers.find(id);
    if (n == gOracle.numbers.end())
        return false;
    const bool found = Load(n->second) && FieldOf(kId) == id;
    if (found && !TableState(1).readOnly)
        return true;
    gOracle.refused += found ? 1 : 0;
    UnloadRecord(1);
    return false;
}

void RunTransactions(uint32_t seed)
{
    std::mt19937 random(seed);
    for (int t = 0; t < 12; ++t) {
        StartTransaction(random() % 4 == 0);
        Effects e;
        const int operations = 2 + int(random() % 4);
        for (int k = 0; k < operations; ++k) {
            const uint32_t kind = random() % 20;
            int32_t id = PickId(random);
            if (kind < 9 && id != 0) {
                // A change reads the record and adds to it: an update lost to another
                // transaction shows in the sum.
                if (LoadForWriting(id)) {
                    const int32_t delta = 1 + int32_t(random() % 50);
                    SetField(kValue, FieldOf(kValue) + delta);
                    EXPECT_EQ(0, SaveRecord(1, nullptr, false));
                    if (CurrentEngineProcess().pendingError == 0)
                        e.changes.push_back({ id, delta });
                    else
                        Problem("change refused " + std::to_string(CurrentEngineProcess().pendingError));
                    UnloadRecord(1);
                }
            } else if (kind < 13 && id != 0) {
                if (LoadForWriting(id)) {
                    const int32_t n = TableState(1).currentRecord;
                    UnloadRecord(1);
                    if (DeleteRecord(1, n, true, true))
                        e.deletions.push_back(id);
                    ClearEngineError();
                }
            } else {
                const int32_t created = gOracle.nextId++;
                const int32_t value = int32_t(random() % 1000);
                if (SaveNew(created, value) >= kTemporaryRecordBase)
                    e.created.push_back({ created, value });
                else
                    Problem("a new record in a transaction without a temporary number");
            }
            YieldProcess();
        }
        if (random() % 3 == 0) {
            CancelTransaction();
            ++gOracle.cancelled;
            continue;
        }
        const int16_t result = ValidateTransaction(false);
        if (result != 0) {
            Problem("validation failed " + std::to_string(result));
            continue;
        }
        ++gOracle.validated;
        for (auto [id, delta] : e.changes)
            gOracle.values[id] += delta;
        for (int32_t id : e.deletions) {
            gOracle.values.erase(id);
            gOracle.numbers.erase(id);
        }
        for (auto [id, value] : e.created) {
            gOracle.values[id] = value;
            const int32_t n = FindById(id);
            if (n < 0 || n >= kTemporaryRecordBase)
                Problem("new record " + std::to_string(id) + " not found by its index: " + std::to_string(n));
            gOracle.numbers[id] = n;
        }
        YieldProcess();
    }
    --gOracle.running;
}

void Transactions1() { RunTransactions(101); }
void Transactions2() { RunTransactions(202); }
void Transactions3() { RunTransactions(303); }

// The stored records of the run, written by a new process: "number id value" lines.
std::string Describe(const std::map<int32_t, Stored>& records)
{
    std::ostringstream out;
    for (const auto& [n, r] : records)
        out << n << ' ' << r.id << ' ' << r.value << '\n';
    return out.str();
}

// What the next run's indexes say: whether they hold, and the number the Id index gives
// for each id.
std::string DescribeIndex(bool hold, const std::map<int32_t, int32_t>& ids)
{
    std::ostringstream out;
    out << (hold ? "indexes hold\n" : "indexes broken\n");
    for (const auto& [id, n] : ids)
        out << "id " << id << " at " << n << '\n';
    return out.str();
}

TEST_F(TransactionLocksRunTest, SideBySideTransactionsLeaveExactlyWhatTheValidatedOnesDid)
{
    MakeTwoFieldStructure();
    // The next run is a new process, forked before this run so that nothing this run
    // keeps in memory reaches it: it waits for the word, runs the program on the same
    // files and writes what it finds.
    const std::string report = (home.path() / "next-run.txt").string();
    int go[2];
    ASSERT_EQ(0, pipe(go));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // However this test ends, the next run gets its word or the end of the pipe.
    struct Reaped {
        pid_t pid;
        int fd;
        ~Reaped()
        {
            if (fd >= 0)
                close(fd);
            if (pid > 0)
                waitpid(pid, nullptr, 0);
        }
    } reaped { child, go[1] };
    if (child == 0) {
        reaped.pid = 0;
        close(go[1]);
        char word = 0;
        if (read(go[0], &word, 1) != 1 || word != 'g')
            _exit(3);
        std::map<int32_t, Stored> found;
        std::map<int32_t, int32_t> ids;
        bool open = false, indexes = false;
        Run([&] {
            open = gDatabaseServices.DatabaseIsOpen();
            found = StoredRecords();
            indexes = CheckIndex(FieldIndexNumber(TableEntryOf(1)->fieldArray, kId)) &&
                      CheckIndex(FieldIndexNumber(TableEntryOf(1)->fieldArray, kValue));
            for (const auto& [n, r] : found)
                ids[r.id] = FindById(r.id);
        });
        std::ofstream(report) << Describe(found) << DescribeIndex(indexes, ids);
        _exit(open && gOpenSeen ? 0 : 4);
    }
    close(go[0]);

    std::map<int32_t, Stored> stored;
    std::map<int32_t, int32_t> idKeys;
    int32_t valueKeys = -2, idKeyCount = -2;
    bool finished = false, indexesHold = false;
    Run([&] {
        gOracle = Oracle {};
        for (int32_t id = 1; id <= 24; ++id) {
            gOracle.values[id] = id * 10;
            gOracle.numbers[id] = SaveNew(id, id * 10);
        }
        IndexBothFields();
        gOracle.running = 3;
        for (ProcessProcedure p : { Transactions1, Transactions2, Transactions3 })
            EXPECT_GT(Launch(p), 0);
        finished = WaitUntil([] { return gOracle.running == 0; }, 200000);
        indexesHold = CheckIndex(FieldIndexNumber(TableEntryOf(1)->fieldArray, kId)) &&
                      CheckIndex(FieldIndexNumber(TableEntryOf(1)->fieldArray, kValue));
        stored = StoredRecords();
        for (const auto& [id, value] : gOracle.values)
            idKeys[id] = FindById(id);
        idKeyCount = IndexKeys(kId);
        valueKeys = IndexKeys(kValue);
        EXPECT_EQ(0, CountRecordLocks(1, 0, false));
        EXPECT_EQ(0, TransactionOwner());
        RequestCacheFlush(false);
    });
    ASSERT_TRUE(gOpenSeen);
    ASSERT_TRUE(finished) << gOracle.running << " processes still running";
    for (const std::string& p : gOracle.problems)
        ADD_FAILURE() << p;
    EXPECT_GT(gOracle.validated, 12);
    EXPECT_GT(gOracle.cancelled, 4);
    EXPECT_GT(gOracle.refused, 0) << "no transaction ever met another's lock: the test proves nothing";
    EXPECT_TRUE(indexesHold);

    // Every id once, at one number, with the sum of the validated changes; nothing
    // of a cancelled transaction.
    std::map<int32_t, int32_t> values;
    std::map<int32_t, int32_t> numberOf;
    for (const auto& [n, r] : stored) {
        EXPECT_TRUE(numberOf.emplace(r.id, n).second) << "id " << r.id << " at " << numberOf[r.id] << " and " << n;
        values[r.id] = r.value;
    }
    EXPECT_EQ(gOracle.values, values);
    for (const auto& [id, n] : idKeys)
        EXPECT_EQ(numberOf.count(id) ? numberOf[id] : -2, n) << "the Id index for " << id;
    EXPECT_EQ(int32_t(stored.size()), idKeyCount);
    EXPECT_EQ(int32_t(stored.size()), valueKeys);

    // The next run, by record number.
    ASSERT_EQ(1, write(go[1], "g", 1));
    close(go[1]);
    reaped.fd = -1;
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    reaped.pid = 0;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    std::ifstream in(report);
    std::stringstream next;
    next << in.rdbuf();
    EXPECT_EQ(Describe(stored) + DescribeIndex(true, numberOf), next.str());
}

// ---- a process that ends inside a transaction -----------------------------------------

struct EndScene {
    bool returns = true; // else it ends through the end hook
    int32_t record = -1;
    int16_t entry = 0;
    std::string file;
    bool inside = false, end = false;
    int16_t validated = -1;
    bool second = false;
};
EndScene gEnd;

void EndsInsideAnExclusiveTransaction()
{
    StartTransaction(true);
    gEnd.entry = Me();
    EXPECT_TRUE(Load(gEnd.record));
    SetField(kValue, 777);
    EXPECT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
    SaveNew(99, 990);
    // What the purge does when memory runs short: the images go to the process's file.
    EXPECT_GT(SpillTransactionImages(1 << 30), 0);
    gEnd.file = TransactionFilePath(Me());
    gEnd.inside = true;
    WaitUntil([] { return gEnd.end; });
    if (!gEnd.returns) {
        TheApplicationHooks().cleanUpEndingProcess();
        EndCurrentProcess();
    }
}

void ValidatesAfterIt()
{
    StartTransaction(true);
    EXPECT_TRUE(Load(gEnd.record));
    SetField(kValue, 555);
    EXPECT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
    gEnd.validated = ValidateTransaction(false);
    gEnd.second = true;
}

TEST_F(TransactionLocksRunTest, AProcessEndingInsideATransactionLeavesNoOwnerNoFileNoLock)
{
    MakeTwoFieldStructure();
    struct Case {
        const char* name;
        bool returns;
    };
    const Case cases[] = { { "its procedure returns", true }, { "it ends through the end hook", false } };
    Run([&] {
        IndexBothFields();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            gEnd = EndScene {};
            gEnd.returns = c.returns;
            gEnd.record = SaveNew(1, 10);
            const size_t before = StoredRecords().size();
            const int16_t ending = Launch(EndsInsideAnExclusiveTransaction);
            ASSERT_GT(ending, 0);
            ASSERT_TRUE(WaitUntil([] { return gEnd.inside; }));
            EXPECT_EQ(gEnd.entry, TransactionOwner());
            ASSERT_FALSE(gEnd.file.empty());
            EXPECT_TRUE(fs::exists(gEnd.file));
            EXPECT_EQ(gEnd.entry, RecordLocker(1, gEnd.record));

            gEnd.end = true;
            EXPECT_TRUE(WaitUntil([ending] { return LiveTaskUser(ending) == nullptr; }));
            EXPECT_EQ(0, TransactionOwner());
            EXPECT_FALSE(fs::exists(gEnd.file));
            EXPECT_EQ(0, RecordLocker(1, gEnd.record));
            EXPECT_FALSE(InTransactionOf(gEnd.entry));
            // No trace of its changes: the record as it was, no new record, no key.
            std::map<int32_t, Stored> left = StoredRecords();
            EXPECT_EQ(before, left.size());
            EXPECT_EQ((Stored { 1, 10 }), left[gEnd.record]);
            EXPECT_EQ(-1, FindById(99));
            EXPECT_EQ(int32_t(before), IndexKeys(kId));

            // Another process, which may well get the same number, starts its own.
            ASSERT_GT(Launch(ValidatesAfterIt), 0);
            EXPECT_TRUE(WaitUntil([] { return gEnd.second; }, 2000)) << "its StartTransaction waits for ever";
            EXPECT_EQ(0, gEnd.validated);
            EXPECT_EQ(0, TransactionOwner());
            EXPECT_EQ((Stored { 1, 555 }), StoredRecords()[gEnd.record]);
            // It ended by returning, outside any transaction.
            EXPECT_TRUE(WaitUntil([] { return gEnd.second && CountRecordLocks(1, 0, false) == 0; }));
        }
        RequestCacheFlush(false);
    });
    EXPECT_TRUE(gOpenSeen);
}

} // namespace
