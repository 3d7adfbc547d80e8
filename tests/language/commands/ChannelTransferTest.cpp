// The channel's transfers the way methods drive them: typed lines in a process of
// their own. Over a real line (a pseudo-terminal pair, its slave named as port 7 by
// SEVENQ_COM7, the test the device on the master side) every payload travels as two
// characters a byte; to a document the bytes go as they are. Damaged documents and
// lengths from outside change no variable.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/language/commands/TypedMethods.h"

#include "app/ProcessLaunch.h"
#include "host/Files.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace dbrun;
using namespace typedmethods;

const std::vector<UpperLayer> kLanguageLayers = { { StartEngineCore, StopEngineCore },
                                                  { StartLanguageRuntime, ReleaseLanguageGlobals } };

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The characters are taken as unsigned, since a byte such as 0xE9 would otherwise be negative
    // on many platforms and its shifted value would index before the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reads n bytes from the device side; the time is only a backstop.
std::string ReadBytes(int fd, size_t n)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop ends when n bytes are there or after 60 seconds. On a time-out the result is
    // shorter than n and nothing is raised, so callers must check its size or content.
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
        pollfd p { fd, POLLIN, 0 };
        // Waiting in slices of 20 milliseconds lets the loop look at the deadline even when no
        // byte comes.
        if (poll(&p, 1, 20) > 0) {
            char buffer[512];
            // Asks for no more than is still missing, so bytes of a following record stay in the
            // line for the next call.
            const ssize_t got = read(fd, buffer, std::min(sizeof buffer, n - out.size()));
            if (got > 0)
                out.append(buffer, size_t(got));
        }
    }
    return out;
}

std::string FileBytes(const fs::path& path)
{
    // Binary mode keeps carriage returns and zero bytes as they are. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be opened by the program straight away.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The error a method's last command raised (its stop code, or the process's last).
int64_t LastError(int16_t stop) { return stop != 0 ? stop : ProcessLastError(); }

// Gives each test a pseudo-terminal: the program opens the slave side by name as its serial port,
// and the test reads and writes the master side as the device would.
class ChannelTransferTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        termios raw {};
        // Without raw mode the terminal would echo input and translate line ends, and the byte
        // counts and comparisons below would no longer hold.
        cfmakeraw(&raw);
        char name[256] = {};
        // The test keeps its own slave descriptor open. With no slave open at all, reading the
        // master fails on Linux, which could happen before the program has opened the port.
        ASSERT_EQ(openpty(&master, &slave, name, &raw, nullptr), 0);
        env.Set("SEVENQ_COM7", name);
        // Port 96 must have no device, since the first test uses it both for a failed opening and
        // for a port that the list leaves out.
        env.Unset("SEVENQ_COM96");
    }
    void TearDown() override
    {
        close(slave);
        close(master);
        DatabaseRunFixture::TearDown();
    }
    int master = -1, slave = -1;
};

TEST_F(ChannelTransferTest, EveryRecordKindCrossesTheLineEncodedAndComesBack)
{
    MakeStructure();
    std::vector<std::vector<uint8_t>> counter;
    // Tokenising needs the running language, while the method is stored in the structure file
    // after the run has ended. Hence the lines are carried out of the run in counter.
    Run([&] {
            counter = TokenisedLines(
                { "While (True)", "\xD7vBeats:=\xD7vBeats+1", "DELAY PROCESS(Current process;1)", "End while" });
        },
        kLanguageLayers);
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Counter", counter);
    // The descriptor is copied into the function that runs in the new process, which inherits the
    // open terminal and plays both program and device.
    const int device = master;
    testsupport::ChildOutcome run = RunInNewProcess(
        [device] {
            // A single long is sent first, so its 13 bytes can be compared exactly before the
            // mixed records follow.
            RunTypedLines({ "SET CHANNEL(107;19466)", "DECLARE LONG(vOne)", "vOne:=1", "SEND CHANNEL VARIABLES(vOne)" });
            testsupport::ChildReport("one", Hex(ReadBytes(device, 13)));

            testsupport::ChildReport("sendStop", RunTypedLines({
                "DECLARE REAL(vR)", "vR:=-2.5", "vD:=Current date", "vT:=\"h\xE9llo\"", "DECLARE BOOLEAN(vB)",
                "vB:=(1=1)", "DECLARE LONG(vL)", "vL:=-70000", "vH:=Current time", "DECLARE STRING(20;vS)",
                "vS:=\"abc\"", "DECLARE BLOB(vX)", "INTEGER TO BLOB(258;vX;1)", "vEmpty:=\"\"",
                "SEND CHANNEL VARIABLES(vR;vD;vT;vB;vL;vH;vS;vX;vEmpty)", "vSent:=OK" }));
            testsupport::ChildReport("sent", int64_t(VariableNumber("vSent")));
            // real 25, date 17, text 15, boolean 7, long 13, time 13, string 17, blob 13, empty 5
            const std::string line = ReadBytes(device, 125);
            // A record over the line is a plain code byte, then its length and data in two
            // characters a byte. The text "h\xE9llo" has 5 bytes and a 2-byte length, so it takes
            // 1 + 4 + 10 = 15 characters, and the empty text takes 1 + 4 = 5.
            testsupport::ChildReport("lineSize", int64_t(line.size()));
            // Only the nine code bytes lie outside the two-character alphabet.
            int64_t outside = 0;
            // Each half byte travels as 0x40 plus its value, so encoded characters lie between
            // 0x40 and 0x4F. The cast keeps the comparison right where char is signed.
            for (const char c : line)
                outside += uint8_t(c) < 0x40 || uint8_t(c) > 0x4F;
            testsupport::ChildReport("outside", outside);
            (void)!write(device, line.data(), line.size());
            // The device has just written back the very bytes it received, so the receive reads
            // the program's own records in the order they were sent, now into new variables.
            testsupport::ChildReport("receiveStop", RunTypedLines({
                "RECEIVE CHANNEL VARIABLES(vR2;vD2;vT2;vB2;vL2;vH2;vS2;vX2;vE2)", "vGot:=OK",
                "vSame:=Num((vR2=vR) & (vD2=vD) & (vT2=vT) & (vB2=vB) & (vL2=vL) & (vH2=vH) & (vS2=vS))",
                "vBlob:=BLOB size(vX2)*1000+BLOB to integer(vX2;1)" }));
            testsupport::ChildReport("got", int64_t(VariableNumber("vGot")));
            testsupport::ChildReport("same", int64_t(VariableNumber("vSame")));
            // The number packs two results: the size times 1000 plus the integer read from the
            // blob. Two bytes holding 258 give 2258.
            testsupport::ChildReport("blob", int64_t(VariableNumber("vBlob")));
            testsupport::ChildReport("text", VariableText("vT2"));
            testsupport::ChildReport("empty", VariableText("vE2"));
            // vS2 was not declared, so its type and its capacity of 20 must have come with the
            // record and not from the receiving method.
            const LanguageValueRecord s2 = ReadVariable(kScopeProcess, "vS2");
            testsupport::ChildReport("stringKind", int64_t(s2.type));
            testsupport::ChildReport("stringCapacity", int64_t(s2.FixedCapacity()));

            // Into existing variables: a real rounds into a long; a long does not go
            // into a text, which keeps what it held.
            RunTypedLines({ "vR:=2.6", "SEND CHANNEL VARIABLES(vR;vL)" });
            // The real takes 25 characters and the long 13, as in the first round. Reading both
            // before writing them back keeps the line empty for the next step.
            const std::string back = ReadBytes(device, 25 + 13);
            (void)!write(device, back.data(), back.size());
            // The first variable is already filled when the second one fails, so one call shows
            // both outcomes: 2.6 becomes 3 in the long, and the text raises error 54.
            const int16_t wrong = RunTypedLines(
                { "DECLARE LONG(vLong)", "DECLARE TEXT(vKeep)", "vKeep:=\"keep\"", "RECEIVE CHANNEL VARIABLES(vLong;vKeep)" });
            testsupport::ChildReport("wrong", LastError(wrong));
            testsupport::ChildReport("rounded", int64_t(VariableNumber("vLong")));
            testsupport::ChildReport("kept", VariableText("vKeep"));

            // Nothing comes: the time-out ends the wait, and another process runs meanwhile.
            RunTypedLines({ "\xD7vBeats:=0", "vP:=Launch process(\"Counter\";0;\"beat\")" });
            // The count is read after the launch and subtracted later, so only the steps made from
            // here on are credited to the wait.
            const double beatsBefore = VariableNumber("vBeats", kScopeInterprocess);
            const auto start = std::chrono::steady_clock::now();
            // vNone gets a known value before the receive, which shows that a time-out leaves the
            // variable alone and does not empty it.
            const int16_t timedOut =
                RunTypedLines({ "SET CHANNEL TIMEOUT(1)", "vNone:=\"none\"", "RECEIVE CHANNEL VARIABLES(vNone)" });
            testsupport::ChildReport("timedOut", LastError(timedOut));
            testsupport::ChildReport("waited", int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - start)
                                                           .count()));
            testsupport::ChildReport("none", VariableText("vNone"));
            testsupport::ChildReport("beats", int64_t(VariableNumber("vBeats", kScopeInterprocess) - beatsBefore));
            // A negative time-out is stored as 0, which is read from the process record below, and
            // the serial channel is closed before the ports are listed.
            RunTypedLines({ "SET CHANNEL TIMEOUT(-5)", "SET CHANNEL(11)" });
            testsupport::ChildReport("timeout", int64_t(CurrentTaskUser()->channelTimeout));

            // The ports that open now: port 7 among them, each by number and name.
            RunTypedLines({ "LIST SERIAL PORTS(aNum;aName)", "vListOk:=OK", "vList:=\"\"",
                            "For (vI;1;Size of array(aNum))", "vList:=vList+String(aNum{vI})+\"=\"+aName{vI}+\",\"",
                            "End for" });
            testsupport::ChildReport("listOk", int64_t(VariableNumber("vListOk")));
            testsupport::ChildReport("list", VariableText("vList"));

            // A port whose device does not exist.
            const int16_t missing = RunTypedLines({ "OK:=1", "SET CHANNEL(196;19466)" });
            // The method sets OK to 1 before it tries the port, so the 0 reported next was set by
            // the failed command and is not a leftover.
            testsupport::ChildReport("missing", LastError(missing));
            testsupport::ChildReport("missingOk", int64_t(VariableNumber("OK")));
            // A failed opening must leave no channel reference behind, or later sends would use
            // it.
            testsupport::ChildReport("missingRef", int64_t(CurrentTaskUser()->channelRef));
        },
        kLanguageLayers);
    // The pairs read back as half bytes: 40 41 is 0x01, and 40 40 40 48 is the length 8, which
    // counts the encoded characters and not the four bytes they stand for.
    EXPECT_EQ(run.Text("one"), "07" "40404048" "40404040404040" "41") << "code, length 8, then 00 00 00 01 encoded";
    EXPECT_EQ(run.Int("sendStop"), 0);
    EXPECT_EQ(run.Int("sent"), 1);
    EXPECT_EQ(run.Int("lineSize"), 125);
    EXPECT_EQ(run.Int("outside"), 9);
    EXPECT_EQ(run.Int("receiveStop"), 0);
    EXPECT_EQ(run.Int("got"), 1);
    EXPECT_EQ(run.Int("same"), 1) << "real, date, text, boolean, long, time and string came back equal";
    EXPECT_EQ(run.Int("blob"), 2258) << "two bytes, 258";
    EXPECT_EQ(run.Text("text"), "h\xE9llo");
    EXPECT_EQ(run.Text("empty"), "");
    EXPECT_EQ(run.Int("stringKind"), kLvFixedString);
    EXPECT_EQ(run.Int("stringCapacity"), 20);
    EXPECT_EQ(run.Int("wrong"), 54);
    EXPECT_EQ(run.Int("rounded"), 3);
    EXPECT_EQ(run.Text("kept"), "keep");
    EXPECT_EQ(run.Int("timedOut"), -9990);
    // The time-out is one second; 900 milliseconds leaves room for coarse timing. There is no
    // upper limit, so a slow machine does not fail the check.
    EXPECT_GE(run.Int("waited"), 900);
    EXPECT_EQ(run.Text("none"), "none");
    EXPECT_GT(run.Int("beats"), 0) << "the other process ran while the receive waited";
    EXPECT_EQ(run.Int("timeout"), 0) << "a negative time-out is none";
    EXPECT_EQ(run.Int("listOk"), 1);
    const std::string list = run.Text("list");
    // The comma put in front lets the search match a whole entry even at the start of the list,
    // and keeps a port such as 17 from matching.
    EXPECT_NE(("," + list).find(",7=COM7,"), std::string::npos) << list;
    EXPECT_EQ(list.find("96="), std::string::npos) << "a port without a device is not listed: " << list;
    EXPECT_EQ(run.Int("missing"), -21);
    EXPECT_EQ(run.Int("missingOk"), 0);
    EXPECT_EQ(run.Int("missingRef"), 0);
}

TEST_F(ChannelTransferTest, DocumentsTakeRawRecordsAndDamagedOnesChangeNothing)
{
    MakeStructure();
    const fs::path dir = home.path();
    // The record announces 16 bytes of text but only 2 follow. The explicit size of 5 keeps the
    // zero byte, which would otherwise end the string.
    WriteBytes(dir / "short.bin", std::string("\x04\x00\x10" "ab", 5));
    // The announced length is close to the largest 32-bit value, so a receive that reserved memory
    // by it before looking at the document would be in trouble.
    WriteBytes(dir / "huge.bin", std::string("\x10\x7F\xFF\xFF\xFF" "xy", 7));
    // 40000 bytes without a carriage return are more than one text receive takes, which the limits
    // below depend on.
    WriteBytes(dir / "big.txt", std::string(40000, 'a'));
    WriteBytes(dir / "old.txt", "0123456789");
    const std::string out = (dir / "out.txt").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [dir, out] {
            // No channel has been set in this process yet, so the send has nowhere to go and
            // reports -28.
            testsupport::ChildReport("noChannel", LastError(RunTypedLines({ "SEND CHANNEL TEXT(\"x\")" })));
            testsupport::ChildReport("badCode", LastError(RunTypedLines({ "SET CHANNEL(5)" })));
            // The variable record and the plain text go into one document, so the file shows the
            // difference: the first has a code and a length in front, the second only its
            // characters.
            testsupport::ChildReport("writeStop", RunTypedLines({
                "SET CHANNEL(12;\"" + out + "\")", "vOpened:=OK", "vT:=\"abc\"", "SEND CHANNEL VARIABLES(vT)",
                "SEND CHANNEL TEXT(\"line1\r\")", "SET CHANNEL(11)" }));
            testsupport::ChildReport("opened", int64_t(VariableNumber("vOpened")));
            // The receives follow the order of the writes. The second text receive starts at the
            // end of the document, finds no terminator and sets OK to 0 without stopping the
            // method, so the channel is still closed by the last line.
            testsupport::ChildReport("readStop", RunTypedLines({
                "SET CHANNEL(10;\"" + out + "\")", "RECEIVE CHANNEL VARIABLES(vT2)", "RECEIVE CHANNEL TEXT(vLine;\"\r\")",
                "vOk1:=OK", "RECEIVE CHANNEL TEXT(vMore;\"\r\")", "vOk2:=OK", "SET CHANNEL(11)" }));
            testsupport::ChildReport("t2", VariableText("vT2"));
            testsupport::ChildReport("line", VariableText("vLine"));
            testsupport::ChildReport("ok1", int64_t(VariableNumber("vOk1")));
            testsupport::ChildReport("ok2", int64_t(VariableNumber("vOk2")));
            // An existing document is written over from its start, not cut.
            RunTypedLines({ "SET CHANNEL(10;\"" + (dir / "old.txt").string() + "\")", "SEND CHANNEL TEXT(\"AB\")",
                            "SET CHANNEL(11)" });

            // Both damaged documents must end alike: stop code 0, OK 0 and vKeep unchanged. As the
            // method is not stopped, the lines after the receive still run and close the document.
            for (const char* name : { "short.bin", "huge.bin" }) {
                const int16_t stop = RunTypedLines({ "vKeep:=\"old\"", "SET CHANNEL(10;\"" + (dir / name).string() + "\")",
                                                     "RECEIVE CHANNEL VARIABLES(vKeep)", "vOk:=OK", "SET CHANNEL(11)" });
                testsupport::ChildReport(std::string(name) + ".stop", stop);
                testsupport::ChildReport(std::string(name) + ".ok", int64_t(VariableNumber("vOk")));
                testsupport::ChildReport(std::string(name) + ".kept", VariableText("vKeep"));
            }
            // No terminator turns up within the limit, so the command reports -108, yet the
            // variable holds the 32000 characters read up to then.
            const int16_t tooLong = RunTypedLines(
                { "SET CHANNEL(10;\"" + (dir / "big.txt").string() + "\")", "RECEIVE CHANNEL TEXT(vBig;\"\r\")" });
            testsupport::ChildReport("tooLong", LastError(tooLong));
            testsupport::ChildReport("bigSize", int64_t(VariableText("vBig").size()));
            // The failing method had no closing line of its own, so the document is closed here
            // before it is opened again.
            RunTypedLines({ "SET CHANNEL(11)" });
            // A negative count reads nothing, leaves vNeg alone and sets OK to 0. The receive of 4
            // characters after it shows that the channel still works.
            RunTypedLines({ "SET CHANNEL(10;\"" + (dir / "big.txt").string() + "\")", "vNeg:=\"neg\"",
                            "RECEIVE CHANNEL TEXT(vNeg;-3)", "vNegOk:=OK", "RECEIVE CHANNEL TEXT(vFour;4)",
                            "vFourOk:=OK", "SET CHANNEL(11)" });
            // This method leaves the channel open on purpose: the next one goes on reading from
            // where the capped receive ended.
            testsupport::ChildReport("capped", LastError(RunTypedLines(
                { "SET CHANNEL(10;\"" + (dir / "big.txt").string() + "\")", "RECEIVE CHANNEL TEXT(vAll;40000)" })));
            // Of the 40000 bytes 32000 are gone, so a request for 9000 gets the remaining 8000 and
            // still sets OK to 1. Only the receive that finds nothing at all sets it to 0.
            RunTypedLines({ "RECEIVE CHANNEL TEXT(vRest;9000)", "vRestOk:=OK", "RECEIVE CHANNEL TEXT(vEnd;10)",
                            "vEndOk:=OK", "SET CHANNEL(11)" });
            testsupport::ChildReport("all", int64_t(VariableText("vAll").size()));
            testsupport::ChildReport("rest", int64_t(VariableText("vRest").size()));
            testsupport::ChildReport("restOk", int64_t(VariableNumber("vRestOk")));
            testsupport::ChildReport("endOk", int64_t(VariableNumber("vEndOk")));
            testsupport::ChildReport("neg", VariableText("vNeg"));
            testsupport::ChildReport("negOk", int64_t(VariableNumber("vNegOk")));
            testsupport::ChildReport("four", VariableText("vFour"));
            testsupport::ChildReport("fourOk", int64_t(VariableNumber("vFourOk")));
        },
        kLanguageLayers);
    EXPECT_EQ(run.Int("noChannel"), -28);
    EXPECT_EQ(run.Int("badCode"), 29);
    EXPECT_EQ(run.Int("writeStop"), 0);
    EXPECT_EQ(run.Int("opened"), 1);
    // A document record has its length as two plain bytes, high byte first: 3 bytes of head, 3 of
    // "abc" and 6 of text with its carriage return make 12.
    EXPECT_EQ(FileBytes(dir / "out.txt"), std::string("\x04\x00\x03" "abc" "line1\r", 12)) << "raw bytes, no encoding";
    uint32_t type = 0, creator = 0;
    // A document made by the channel also gets a file type, kept beside its data, so it is read
    // with the host function and not from the bytes.
    ASSERT_EQ(HostReadAfpInfo((dir / "out.txt").string(), type, creator), 0);
    EXPECT_EQ(type, "TEXT"_os);
    EXPECT_EQ(run.Int("readStop"), 0);
    EXPECT_EQ(run.Text("t2"), "abc");
    EXPECT_EQ(run.Text("line"), "line1") << "the terminator is removed";
    EXPECT_EQ(run.Int("ok1"), 1);
    EXPECT_EQ(run.Int("ok2"), 0) << "the document ended before a terminator";
    EXPECT_EQ(FileBytes(dir / "old.txt"), "AB23456789");
    for (const char* name : { "short.bin", "huge.bin" }) {
        EXPECT_EQ(run.Int(std::string(name) + ".stop"), 0) << name;
        EXPECT_EQ(run.Int(std::string(name) + ".ok"), 0) << name;
        EXPECT_EQ(run.Text(std::string(name) + ".kept"), "old") << name;
    }
    EXPECT_EQ(run.Int("tooLong"), -108);
    EXPECT_EQ(run.Int("bigSize"), 32000);
    EXPECT_EQ(run.Text("neg"), "neg");
    EXPECT_EQ(run.Int("negOk"), 0);
    EXPECT_EQ(run.Text("four"), "aaaa");
    EXPECT_EQ(run.Int("fourOk"), 1);
    EXPECT_EQ(run.Int("capped"), -108);
    EXPECT_EQ(run.Int("all"), 32000) << "a count above 31,999 is capped";
    EXPECT_EQ(run.Int("rest"), 8000) << "a document gives what remains";
    EXPECT_EQ(run.Int("restOk"), 1);
    EXPECT_EQ(run.Int("endOk"), 0) << "nothing left at the end of the document";
}

TEST_F(ChannelTransferTest, DocumentsOpenAppendCreateCloseDeleteAndMapCharacters)
{
    MakeStructure();
    const fs::path dir = home.path();
    std::string map;
    // The counter is an int because a char could not reach 256. The map leaves each byte as it is
    // except for a, which becomes z, so one changed letter shows whether a map was applied.
    for (int i = 0; i < 256; ++i)
        map += char(i == 'a' ? 'z' : i);
    WriteBytes(dir / "upper.map", map);
    WriteBytes(dir / "short.map", "abc");
    WriteBytes(dir / "busy.txt", "busy");
    const std::string doc = (dir / "doc.txt").string();
    const std::string mapped = (dir / "mapped.txt").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [dir, doc, mapped] {
            // Each command gets the document's reference as its first argument, so SET CHANNEL is
            // not needed. The append adds to the 5 bytes already there, and the last open, for
            // reading, takes the first 5 back.
            testsupport::ChildReport("create", RunTypedLines({
                "vDoc:=Create document(\"" + doc + "\")", "vOk:=OK", "SEND CHANNEL TEXT(vDoc;\"hello\")",
                "CLOSE DOCUMENT(vDoc)", "vDoc:=Append document(\"" + doc + "\")",
                "SEND CHANNEL TEXT(vDoc;\" world\")", "CLOSE DOCUMENT(vDoc)",
                "vDoc:=Open document(\"" + doc + "\";1)", "RECEIVE CHANNEL TEXT(vDoc;vIn;5)", "CLOSE DOCUMENT(vDoc)" }));
            testsupport::ChildReport("createOk", int64_t(VariableNumber("vOk")));
            testsupport::ChildReport("in", VariableText("vIn"));
            testsupport::ChildReport("channel", int64_t(CurrentTaskUser()->channelRef)) ;

            // A read-only open refuses writes: message 42 with the file system's error.
            testsupport::ChildReport("readOnly", LastError(RunTypedLines({
                "vDoc:=Open document(\"" + doc + "\";1)", "SEND CHANNEL TEXT(vDoc;\"x\")" })));
            // The refused write leaves the document open, so it is closed separately here.
            RunTypedLines({ "CLOSE DOCUMENT(vDoc)" });

            testsupport::ChildReport("missing", LastError(RunTypedLines({
                "DELETE DOCUMENT(\"" + (dir / "missing.txt").string() + "\")" })));
            // The document is held open while the deletion is tried, which must fail with -47.
            // After CLOSE DOCUMENT the same deletion succeeds, so the open reference was the only
            // obstacle.
            RunTypedLines({ "vHeld:=Open document(\"" + (dir / "busy.txt").string() + "\";3)" });
            testsupport::ChildReport("busy", LastError(RunTypedLines({
                "DELETE DOCUMENT(\"" + (dir / "busy.txt").string() + "\")" })));
            RunTypedLines({ "CLOSE DOCUMENT(vHeld)", "DELETE DOCUMENT(\"" + (dir / "busy.txt").string() + "\")",
                            "vDeleted:=OK" });
            testsupport::ChildReport("deleted", int64_t(VariableNumber("vDeleted")));

            // A type must have four characters and an extension one to three. Three characters for
            // the type give 65; an extension of none or of four gives 66.
            testsupport::ChildReport("type3", LastError(RunTypedLines({ "MAP FILE TYPE(\"ABC\";\"abc\")" })));
            testsupport::ChildReport("ext0", LastError(RunTypedLines({ "MAP FILE TYPE(\"QQQQ\";\"\")" })));
            testsupport::ChildReport("ext4", LastError(RunTypedLines({ "MAP FILE TYPE(\"QQQQ\";\"qqqq\")" })));
            // The same type is mapped twice with different extensions, and the lookup below must
            // still find the first pair.
            RunTypedLines({ "MAP FILE TYPE(\"QQQQ\";\"qqq\";\"Queue documents\")",
                            "MAP FILE TYPE(\"QQQQ\";\"rrr\";\"Other\")" });
            // Both buffers receive Pascal strings with the length in byte 0, so 256 bytes hold the
            // longest possible one.
            uint8_t ext[256] = {}, description[256] = {};
            testsupport::ChildReport("mapped", FileTypeExtension("QQQQ"_os, ext, description));
            testsupport::ChildReport("ext", std::string(reinterpret_cast<char*>(ext + 1), ext[0]));
            testsupport::ChildReport("description", std::string(reinterpret_cast<char*>(description + 1), description[0]));

            // The output map turns a into z on the way out; the star with direction 1
            // puts back the input map only.
            testsupport::ChildReport("mapStop", RunTypedLines({
                "LOAD CHARACTER MAP(\"" + (dir / "upper.map").string() + "\";0)", "vMapOk:=OK",
                "LOAD CHARACTER MAP(\"" + (dir / "upper.map").string() + "\";1)",
                "LOAD CHARACTER MAP(*;1)", "vStarOk:=OK",
                "SET CHANNEL(12;\"" + mapped + "\")", "SEND CHANNEL TEXT(\"banana\")", "SET CHANNEL(11)" }));
            testsupport::ChildReport("mapOk", int64_t(VariableNumber("vMapOk")));
            testsupport::ChildReport("starOk", int64_t(VariableNumber("vStarOk")));
            // This is the input table. The star restored it, so a stands for itself again, while
            // the output map still turned "banana" into "bznznz" in the document.
            testsupport::ChildReport("inMap", int64_t(CurrentTaskUser()->charTable1[uint8_t('a')]));
            // The file has 3 bytes where a map needs 256. The table is read again afterwards to
            // show that a short file is not partly taken over.
            testsupport::ChildReport("shortMap", LastError(RunTypedLines({
                "LOAD CHARACTER MAP(\"" + (dir / "short.map").string() + "\";1)" })));
            testsupport::ChildReport("inMapAfter", int64_t(CurrentTaskUser()->charTable1[uint8_t('a')]));
        },
        kLanguageLayers);
    EXPECT_EQ(run.Int("create"), 0);
    EXPECT_EQ(run.Int("createOk"), 1);
    EXPECT_EQ(FileBytes(dir / "doc.txt"), "hello world") << "appended at the end";
    EXPECT_EQ(run.Text("in"), "hello");
    EXPECT_EQ(run.Int("channel"), 0) << "the reference served those calls alone";
    EXPECT_EQ(run.Int("readOnly"), kTbWritePermissionErr);
    EXPECT_EQ(FileBytes(dir / "doc.txt"), "hello world");
    EXPECT_EQ(run.Int("missing"), -43);
    EXPECT_EQ(run.Int("busy"), -47);
    EXPECT_EQ(run.Int("deleted"), 1);
    EXPECT_FALSE(fs::exists(dir / "busy.txt"));
    EXPECT_EQ(run.Int("type3"), 65);
    EXPECT_EQ(run.Int("ext0"), 66);
    EXPECT_EQ(run.Int("ext4"), 66);
    EXPECT_TRUE(run.Bool("mapped"));
    EXPECT_EQ(run.Text("ext"), "qqq") << "a type already in the table keeps its row";
    EXPECT_EQ(run.Text("description"), "Queue documents");
    EXPECT_EQ(run.Int("mapStop"), 0);
    EXPECT_EQ(run.Int("mapOk"), 1);
    EXPECT_EQ(run.Int("starOk"), 1);
    EXPECT_EQ(FileBytes(dir / "mapped.txt"), "bznznz");
    EXPECT_EQ(run.Int("inMap"), 'a');
    EXPECT_EQ(run.Int("shortMap"), -39) << "a map of fewer than 256 bytes";
    EXPECT_EQ(run.Int("inMapAfter"), 'a') << "a failed load leaves the map";
}

// The built program: "On Startup" sends a long and a text over the line, receives
// them back from the device and writes what it received to a document; the test is
// the device, and reads the document once the program has quit.
TEST_F(ChannelTransferTest, TheProgramSendsReceivesAndWritesWhatCameBack)
{
    MakeStructure();
    std::vector<std::vector<uint8_t>> startup;
    // As with the counter method, the lines are tokenised in a run of their own and stored once it
    // has ended, so the built program finds them in its structure.
    Run([&] {
            startup = TokenisedLines({ "SET CHANNEL(107;19466)", "DECLARE LONG(vL)", "vL:=42", "vT:=\"over the line\"",
                                       "SEND CHANNEL VARIABLES(vL;vT)", "RECEIVE CHANNEL VARIABLES(vL2;vT2)",
                                       "vOk:=OK", "SET CHANNEL(12;\"back.txt\")", "SEND CHANNEL VARIABLES(vL2;vT2)",
                                       "SEND CHANNEL TEXT(String(vOk))", "SET CHANNEL(11)", "QUIT 7Q" });
        },
        kLanguageLayers);
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "On Startup", startup);
    const fs::path sandbox = home.path() / "sandbox";
    programrun::MakeSandbox(sandbox);
    programrun::Options options;
    // The program is a separate process with its own environment, so the name of the slave
    // terminal set by the fixture must be handed on to it.
    options.env["SEVENQ_COM7"] = std::getenv("SEVENQ_COM7");
    programrun::Program program(sandbox, { structure }, options);
    // The long takes 13 characters. The text has 13 bytes, so it takes 1 + 4 + 26 = 31.
    const std::string line = ReadBytes(master, 13 + 31);
    // 42 is 0x2A, whose half bytes 2 and 10 travel as 42 and 4a in hexadecimal, after six
    // characters for the three zero bytes.
    EXPECT_EQ(Hex(line.substr(0, 13)), "07" "40404048" "40404040404042" "4a") << "42 as four encoded bytes";
    // The program waits in its receive until these bytes arrive, so they must be written before
    // Finish, which waits for the program to end.
    ASSERT_EQ(write(master, line.data(), line.size()), ssize_t(line.size()));
    EXPECT_EQ(program.Finish(), 0) << program.Errors();
    // The document holds the same values without encoding: 7 bytes for the long, 16 for the text
    // and one character for the value of OK after the receive, 24 in all.
    EXPECT_EQ(FileBytes(home.path() / "back.txt"),
              std::string("\x07\x00\x04\x00\x00\x00\x2A" "\x04\x00\x0D" "over the line" "1", 24))
        << program.Errors();
}

} // namespace
