// ODBC export and import beside psql's \copy, in one run against a PostgreSQL server
// the benchmark starts itself on 127.0.0.1 (initdb and pg_ctl in a temporary folder,
// run as the postgres account when run as root). A table of an alpha (20), a real, a
// long and a date field holds the records (saved through the engine's saving code, not
// timed); our engine exports them through the PostgreSQL ODBC driver into an outside
// table, one prepared INSERT executed per record, then imports that table back into a
// second table of the database. psql moves the same rows with `\copy ... FROM` a
// tab-delimited file into a table of the same columns and `\copy ... TO` a file. Each
// side's rate and `ratio export <x>`, `ratio import <x>` (psql's time over ours) are
// printed.
//
//   bench_odbc [records]     (default 100,000)
#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Formats.h"
#include "data/io/IE_Settings.h"
#include "data/io/ODBC_IE.h"
#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/DataFileStart.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "engine/services/EngineServices.h"
#include "host/Extended80.h"
#include "language/runtime/SelectionOperations.h"
#include "net/odbc/OdbcDatabase.h"
#include "net/odbc/OdbcRecordSet.h"
#include "toolbox/Arena.h"

#include "bench/BenchEngine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// 512 << 20 is 536,870,912 bytes; main passes it to StartBenchEngine as the heap size.
constexpr uint32_t kHeapBytes = 512u << 20;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs a program (as postgres when run as root), its output into the log; its status.
int Tool(std::vector<std::string> args, const std::string& folder)
{
    // The prefix goes in before the argv pointers are taken, since inserting into the vector
    // afterwards would move the strings they point at. The program then needs its full path, as
    // execv does not search PATH.
    if (geteuid() == 0)
        args.insert(args.begin(), { "/usr/sbin/runuser", "-u", "postgres", "--" });
    const std::string log = folder + "/tool.log";
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The log is opened before runuser changes the account, so the tool writes through an
        // inherited descriptor and needs no right of its own to the file. O_APPEND keeps the
        // output of the earlier tools.
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // The tool starts in the folder, because the postgres account may have no access to the
        // directory the benchmark was started from.
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        // _exit leaves the child without running the parent's exit handlers or flushing its copied
        // stdio buffers a second time.
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binds a socket to port 0 on the loopback address, so the system picks an unused port, and reads
// the choice back with getsockname. The socket is closed before returning, so the port is free but
// not reserved. Returns 0 when any step fails.
uint16_t FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    uint16_t port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

// The server in the folder; its port, 0 when it could not start.
uint16_t StartServer(const std::string& folder)
{
    // PostgreSQL refuses to run as root, so Tool changes to the postgres account and the folder
    // must belong to that account before initdb creates the data directory in it.
    if (geteuid() == 0) {
        const passwd* pw = getpwnam("postgres");
        if (pw == nullptr || chown(folder.c_str(), pw->pw_uid, pw->pw_gid) != 0)
            return 0;
    }
    const std::string bin = SEVENQ_POSTGRES_BIN;
    if (Tool({ bin + "/initdb", "-D", folder + "/data", "-A", "trust", "-U", "sevenq", "-E", "UTF8", "--locale=C",
               "--no-sync" },
             folder)
        != 0)
        return 0;
    // Another process can take the port between FreePort closing it and the server binding it, so
    // a failed start is tried again with a new port, five times at most.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const uint16_t port = FreePort();
        // The Unix socket goes into the folder in place of the server's default directory. With
        // fsync and synchronous_commit off, neither side's export time includes the server waiting
        // for the disk.
        const std::string options = "-p " + std::to_string(port) + " -k " + folder
            + " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off";
        // With -w, pg_ctl returns once the server accepts connections, or fails after 120 seconds,
        // so a returned port can be used at once.
        if (Tool({ bin + "/pg_ctl", "-D", folder + "/data", "-l", folder + "/server.log", "-w", "-t", "120", "-o",
                   options, "start" },
                 folder)
            == 0)
            return port;
    }
    return 0;
}

void StopServer(const std::string& folder)
{
    Tool({ std::string(SEVENQ_POSTGRES_BIN) + "/pg_ctl", "-D", folder + "/data", "-m", "fast", "-w", "stop" }, folder);
}

// Creates the data file with two tables of identical fields: table 1 is the source of the export,
// table 2 the target of the import. False means the file or its table count could not be set.
bool OpenTables(const std::string& path)
{
    StartDataFile();
    DataFileCreation creation;
    creation.mainPath = path;
    if (CreateDataFile(creation) != noErr || SetDataFileTableCount(2) != noErr)
        return false;
    gEngineDataFile.ReadAt = ReadDataAt;
    gEngineDataFile.WriteAt = WriteDataAt;
    TableEntries().clear();
    const char* names[] = { "name", "price", "count", "born" };
    for (int16_t t = 1; t <= 2; ++t) {
        Handle fa = NewFieldArray(t, { { kFieldAlpha, 20 }, { kFieldRealValue }, { kFieldLongValue }, { kFieldDateValue } });
        for (int16_t f = 1; f <= 4; ++f) {
            // The name is stored in the descriptor as a length byte followed by the characters,
            // with no terminating zero: "price" becomes 5 and five letters. The four names match
            // the columns of the outside tables that main creates.
            uint8_t* d = FieldDescriptorAt(fa, f) + kFdName;
            d[0] = uint8_t(std::strlen(names[f - 1]));
            std::memcpy(d + 1, names[f - 1], d[0]);
        }
        // Table t lands at entry t - 1, which is why SaveRecords takes the field array of table 1
        // from entry 0.
        TableEntries().push_back(TableEntry { fa, nullptr, 0 });
    }
    return true;
}

// Saves the records into table 1 and writes the same values to the tab-delimited file that psql
// reads, so both sides move equal rows. For i = 1 the line holds name0000000000007919, 0.25, 7919
// and 1951-02-02.
bool SaveRecords(int32_t count, const std::string& tabFile)
{
    std::ofstream tab(tabFile, std::ios::binary);
    Handle fa = TableEntries()[0].fieldArray;
    for (int32_t i = 0; i < count; ++i) {
        ProcessTableState& s = TableState(1);
        if (s.image == nullptr)
            s.image = NewRecordImage(fa);
        s.currentRecord = kRecordNew;
        s.loaded = 1;
        s.modified = 1;
        char name[32];
        // The product is taken in 64 bits, as i * 7919 passes the 32-bit range from i = 271,182.
        // "name" and 16 digits make exactly the 20 characters of the field.
        std::snprintf(name, sizeof name, "name%016d", int32_t((int64_t(i) * 7919) % 100000000));
        uint8_t alpha[21];
        alpha[0] = 20;
        std::memcpy(alpha + 1, name, 20);
        SetRecordFieldBytes(s.image, 1, alpha, 21);
        uint8_t ext[kExtended80Size];
        HostDoubleToExtended80(i * 0.25, ext, Extended80Order::LittleEndian);
        SetRecordFieldBytes(s.image, 2, ext, kExtended80Size);
        int32_t value = int32_t((int64_t(i) * 7919) % count);
        SetRecordFieldBytes(s.image, 3, &value, 4);
        // Day, month and year, in that order. Days stop at 28, so every combination is a real date
        // in any month.
        int16_t date[3] = { int16_t(1 + i % 28), int16_t(1 + i % 12), int16_t(1950 + i % 70) };
        SetRecordFieldBytes(s.image, 4, date, 6);
        for (int16_t f = 1; f <= 4; ++f)
            MarkFieldChanged(s.image, f);
        SaveNewRecord(1, -1);
        // The save's outcome is read from the engine's state: a pending error of the process, or a
        // negative current record, ends the run as failed.
        if (CurrentEngineProcess().pendingError != 0 || TableState(1).currentRecord < 0)
            return false;
        UnloadRecord(1);
        char line[96];
        std::snprintf(line, sizeof line, "%.20s\t%.2f\t%d\t%04d-%02d-%02d\n", name, i * 0.25, value, date[2], date[1],
                      date[0]);
        tab << line;
    }
    // Without the flush, records could still be in the cache; its result is read from CacheFlush
    // afterwards.
    VCacheManager manager;
    FlushCache(&manager);
    return CacheFlush().flushError == 0;
}

// Runs one statement that returns no rows. The length passed to Prepare counts the terminating
// zero. The first step that fails makes the result false.
bool Sql(CODBCDatabase& db, const std::string& sql)
{
    CODBCRecordSet rs(db);
    return rs.Prepare(sql.c_str(), sql.size() + 1) == 0 && rs.Execute() == 0 && rs.Close() == 0;
}

bool OurExport()
{
    ODBC_IE_Settings s;
    s.table = 1;
    if (s.PrepareExport(false) != 0 || !s.SetExportTable("records"))
        return false;
    s.ExportColumnsFromTable();
    // The selection is filled here because the export is given no list of records of its own.
    SelectAllRecords(1);
    return s.Engine()->Export();
}

// Imports the outside table into table 2 and returns how many records its selection then holds, or
// -1 on failure. The flush is inside the function, so the measured time includes writing the
// records out.
int32_t OurImport()
{
    ODBC_IE_Settings s;
    s.table = 2;
    if (s.PrepareImport(false) != 0 || !s.SetImportTable("records"))
        return -1;
    s.Engine()->Analyse();
    int16_t field = 1;
    for (IE_Field* c : s.ImportColumns()) {
        // Columns are paired with fields by position: the first column goes to field 1, the fourth
        // to field 4. The outside columns must therefore stay in the order of the fields.
        IE_Item item { 2, field++, {} };
        c->BindItem(&item, true);
    }
    if (!s.Engine()->Import())
        return -1;
    int32_t n = int32_t(SelectionRecords(2).size());
    VCacheManager manager;
    FlushCache(&manager);
    return CacheFlush().flushError == 0 ? n : -1;
}

bool Psql(uint16_t port, const std::string& command, const std::string& folder)
{
    const std::string bin = SEVENQ_POSTGRES_BIN;
    // \copy is carried out by psql itself, so the file is read or written by the client's account
    // and its rows travel over the connection. ON_ERROR_STOP turns a failing command into a
    // nonzero status.
    return Tool({ bin + "/psql", "-h", "127.0.0.1", "-p", std::to_string(port), "-U", "sevenq", "-d", "postgres", "-q",
                  "-v", "ON_ERROR_STOP=1", "-c", command },
                folder)
        == 0;
}

// Above 1 means ours was faster: 2 s for ours against 3 s for psql prints 1.500.
void Report(const char* measure, double ours, double peer) { std::printf("ratio %s %.3f\n", measure, peer / ours); }

} // namespace

int main(int argc, char** argv)
{
    TbArenaReserve();
    // A count that is not a number becomes 0 through atoi and is then raised to 1,000.
    int32_t records = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (records < 1000)
        records = 1000;
    char made[] = "/tmp/bench_odbc-XXXXXX";
    if (mkdtemp(made) == nullptr)
        return 1;
    const std::string folder = made;
    // mkdtemp makes the folder for its owner alone; this lets other accounts enter and read it.
    chmod(folder.c_str(), 0755);
    const uint16_t port = StartServer(folder);
    if (port == 0) {
        std::fprintf(stderr, "bench_odbc: the PostgreSQL server did not start (see %s)\n", made);
        return 1;
    }
    {
        // The driver manager finds the driver and the data source through these two files and two
        // variables, which must be in place before the first connection.
        std::ofstream(folder + "/odbcinst.ini") << "[PostgreSQL]\nDriver=" SEVENQ_POSTGRES_ODBC_DRIVER "\n";
        std::ofstream(folder + "/odbc.ini") << "[Bench]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=" << port
                                            << "\nDatabase=postgres\nUsername=sevenq\n";
        setenv("ODBCSYSINI", folder.c_str(), 1);
        setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    }
    // Answers the login request in code, so a run needs nobody at the screen. The data source name
    // must match the section written to odbc.ini, and the user the one given to initdb.
    TheOdbcLoginPrompt() = [](const std::vector<std::string>&, OdbcLoginAnswer& a) {
        a.dsn = "Bench";
        a.user = "sevenq";
        return true;
    };
    int status = 1;
    if (StartBenchEngine("bench_odbc", kHeapBytes)) {
        Sched().noYield = true;
        const std::string tabFile = folder + "/records.tab";
        CODBCDatabase admin;
        // The chain stops at the first failure, so no outside table is created unless the records
        // were saved.
        const bool ready = OpenTables(folder + "/bench.7QD") && SaveRecords(records, tabFile)
            && admin.Connect("Bench", "sevenq", "") == 0
            && Sql(admin, "CREATE TABLE records (name VARCHAR(20), price DOUBLE PRECISION, count INTEGER, born DATE)")
            && Sql(admin, "CREATE TABLE peer (name VARCHAR(20), price DOUBLE PRECISION, count INTEGER, born DATE)");
        if (ready) {
            // The order matters: our import reads the table our export has just filled, and \copy
            // TO reads the rows \copy FROM has just put into peer.
            auto t0 = Clock::now();
            const bool exported = OurExport();
            const double ourExport = Since(t0);
            t0 = Clock::now();
            const int32_t imported = OurImport();
            const double ourImport = Since(t0);
            t0 = Clock::now();
            const bool peerIn = Psql(port, "\\copy peer FROM '" + tabFile + "'", folder);
            const double peerImport = Since(t0);
            t0 = Clock::now();
            const bool peerOut = Psql(port, "\\copy peer TO '" + folder + "/peer.tab'", folder);
            const double peerExport = Since(t0);
            std::printf("export: %d records, ours %.0f/s%s, psql \\copy %.0f/s%s\n", records, records / ourExport,
                        exported ? "" : " (failed)", records / peerImport, peerIn ? "" : " (failed)");
            std::printf("import: %d records, ours %.0f/s%s, psql \\copy %.0f/s%s\n", records, records / ourImport,
                        imported == records ? "" : " (failed)", records / peerExport, peerOut ? "" : " (failed)");
            // Our export puts rows into the server as \copy FROM does; our import takes
            // them out as \copy TO does.
            Report("export", ourExport, peerImport);
            Report("import", ourImport, peerExport);
            status = 0;
        } else {
            std::fprintf(stderr, "bench_odbc: cannot make the records or the outside tables in %s\n", made);
        }
    }
    // The server must be down before its data directory is removed.
    StopServer(folder);
    // After a failure the folder stays, with the logs of the tools and the server in it.
    if (status == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return status;
}
