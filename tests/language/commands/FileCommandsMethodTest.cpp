// The file, folder and volume commands from methods typed as text, run by the
// interpreter in a run of the program on real files beside the structure: relative
// paths taken from the structure's folder inside the dispatcher's bracket (and the
// folder before it back after it, also after an error), listings, copies that keep an
// existing target, the properties read back, volume codes, and the length rule.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "language/code/Tokeniser.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Error codes the hook reports while a method runs, in the order raised. RunLines empties it at
// its start, so it holds the codes of one method at a time, and only where the test has installed
// the hook.
std::vector<int16_t> gRaised;

// What one method left behind: result stays empty when vR was never set or holds no text, and
// error is 0 when nothing was raised.
struct Outcome {
    std::string result;
    int16_t error = 0;
};

// The lines run as one method; what vR holds then as text, and the first error.
Outcome RunLines(const std::vector<std::string>& texts)
{
    gRaised.clear();
    MethodCodeBuilder method;
    for (const std::string& text : texts) {
        Handle line = NewTokenLine();
        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        method.AddLine(line);
    }
    MethodCode code = method.Take(true);
    // The cases of a test share one process state, so the stop code is cleared before the call and
    // again after it; a method stopped by an error would otherwise leave its stop to the next one.
    // The handler flag is set only around the call, and handlerCode starts at 0 because it is read
    // below as an error.
    LanguageProcessState& process = CurrentLanguageProcess();
    process.stopCode = 0;
    process.handlerInstalled = true;
    process.handlerCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    process.stopCode = 0;
    process.handlerInstalled = false;
    DisposeMethodCode(&code);
    Outcome out;
    // The first raised code counts, since later ones may only follow from it. handlerCode is the
    // fallback for a run in which the hook recorded nothing.
    out.error = gRaised.empty() ? process.handlerCode : gRaised.front();
    LanguageValueRecord v;
    GetProcessVariable(PString("vR"), v);
    if (v.type == kLvText || v.type == kLvAlpha || v.type == kLvFixedString) {
        // The text comes back with its length in s[0] and its characters from s + 1, so a result
        // compared here holds at most 255 bytes.
        uint8_t s[256] = {};
        GetValueText(v, s);
        out.result.assign(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    // Variables outlive the method that set them. Without this reset, a case that fails before
    // assigning vR would read the result of the case before it instead of "".
    LanguageValueRecord undefined = MakeUndefined();
    SetProcessVariable(PString("vR"), undefined);
    return out;
}

// One method and what it must leave. The text in what is printed when a comparison fails; result
// "" also covers a method that stops before it sets vR.
struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string result;
    int16_t error;
};

// Gives the bytes as they are on the disk. A file that cannot be opened gives "", so compare with
// a text that is not empty, or check that the file exists as well.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces a file that is already there. The parent folder must exist, since opening the stream
// creates none; the bytes are written out when the stream closes on return.
void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The lines that join the array aD into vR, separated by ",".
const std::vector<std::string> kJoin = {
    "SORT ARRAY(aD;>)", "vR:=\"\"", "vI:=1", "While (vI<=Size of array(aD))", "vR:=vR+aD{vI}+\",\"", "vI:=vI+1",
    "End while",
};

// The lines are taken by value, so kJoin can be appended again and again unchanged. It belongs
// after the command that fills aD: one listing line and the seven of kJoin make a method of eight
// lines.
std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// A text of any length as the language writes it: a literal holds at most 80
// characters, so longer ones are joined.
std::string Literal(const std::string& text)
{
    // Pieces of 60 stay below the limit: 256 characters become four literals of 60 and one of 16,
    // joined by "+". Quotes inside the text are not escaped, so it must contain none.
    std::string out;
    for (size_t at = 0; at < text.size(); at += 60)
        out += (out.empty() ? "" : "+") + std::string("\"") + text.substr(at, 60) + "\"";
    // The loop does not run for an empty text, which still needs a literal to be a valid operand.
    return out.empty() ? "\"\"" : out;
}

class FileCommandsMethodTest : public DatabaseRunFixture {
protected:
    // Makes the structure, runs the cases in order inside one run and compares only after that run
    // has ended. Files and variables left by one case are seen by the next, so the order of a
    // table matters. The between callback runs after the last case while the variables still
    // exist.
    void RunCases(const std::vector<Case>& cases, const std::function<void()>& between = nullptr)
    {
        MakeStructure();
        std::vector<Outcome> outcomes;
        Run(
            [&] {
                // Stands in for the usual reporting of errors: the code is only noted, and
                // RunLines picks the first one up.
                TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { gRaised.push_back(code); };
                for (const Case& c : cases)
                    outcomes.push_back(RunLines(c.lines));
                if (between)
                    between();
                // The hook is global, so it goes back to its default before the run ends.
                TheLanguageErrorHook() = LanguageErrorHook {};
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        // The loop below indexes both vectors by the same number, so a run that ended early must
        // stop the test here.
        ASSERT_EQ(outcomes.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(outcomes[i].result, cases[i].result) << cases[i].what;
            EXPECT_EQ(outcomes[i].error, cases[i].error) << cases[i].what;
        }
    }
};

TEST_F(FileCommandsMethodTest, DocumentsAreListedCopiedMovedAndTheirFoldersMadeAndDeleted)
{
    // Makes box and inner in one step. The five bytes of "alpha" written next are the "5" the size
    // case expects.
    fs::create_directories(home.path() / "box" / "inner");
    Write(home.path() / "box" / "a.txt", "alpha");
    Write(home.path() / "box" / "b.txt", "beta");
    Write(home.path() / "box" / "keep.txt", "kept");
    fs::create_directories(home.path() / "files");
    Write(home.path() / "files" / "x.txt", "x");
    // The order carries meaning. The listings come before the copies that would add names; b.txt
    // survives the refused move and is then moved into inner, which is why deleting inner gives
    // -47 later. "01-43" is three answers run together: 0 for the folder, 1 for the document, -43
    // for a name that is not there.
    RunCases({
        {"documents of a relative folder", With({"DOCUMENT LIST(\"box\";aD)"}, kJoin), "a.txt,b.txt,keep.txt,", 0},
        {"folders", With({"FOLDER LIST(\"box\";aD)"}, kJoin), "inner,", 0},
        {"a folder of files only has no folders", With({"FOLDER LIST(\"files\";aD)"}, kJoin), "", 0},
        {"a missing folder", {"DOCUMENT LIST(\"nowhere\";aD)"}, "", -43},
        {"the path kinds",
         {"vR:=String(Test path name(\"box\"))+String(Test path name(\"box/a.txt\"))+String(Test path name(\"no\"))"},
         "01-43", 0},
        {"a copy onto a document is refused without *", {"COPY DOCUMENT(\"box/a.txt\";\"box/keep.txt\")"}, "", -43},
        {"and made with *", {"COPY DOCUMENT(\"box/a.txt\";\"box/copy.txt\";*)", "vR:=String(OK)"}, "1", 0},
        {"a move onto a document is refused", {"MOVE DOCUMENT(\"box/b.txt\";\"box/keep.txt\")"}, "", -43},
        {"a move", {"MOVE DOCUMENT(\"box/b.txt\";\"box/inner/b2.txt\")", "vR:=String(OK)"}, "1", 0},
        {"a folder made and deleted",
         {"CREATE FOLDER(\"box/new\")", "vR:=String(Test path name(\"box/new\"))", "DELETE FOLDER(\"box/new\")",
          "vR:=vR+String(Test path name(\"box/new\"))"},
         "0-43", 0},
        {"a folder made twice", {"CREATE FOLDER(\"box/inner\")"}, "", -48},
        {"a folder that is not there is not deleted", {"DELETE FOLDER(\"box/none\")"}, "", -43},
        {"a folder that is not empty stays", {"DELETE FOLDER(\"box/inner\")"}, "", -47},
        {"the size of a path", {"vR:=String(Get document size(\"box/a.txt\"))"}, "5", 0},
    });
    // The cases see only codes and OK; these checks look at the disk itself, where inner must
    // remain because it now holds b2.txt.
    const fs::path box = home.path() / "box";
    EXPECT_EQ(Read(box / "keep.txt"), "kept") << "the refused copy and move left the target alone";
    EXPECT_EQ(Read(box / "copy.txt"), "alpha");
    EXPECT_EQ(Read(box / "inner" / "b2.txt"), "beta");
    EXPECT_FALSE(fs::exists(box / "b.txt"));
    EXPECT_TRUE(fs::exists(box / "inner"));
    EXPECT_FALSE(fs::exists(box / "new"));
}

TEST_F(FileCommandsMethodTest, PropertiesAreSetAndReadBack)
{
    Write(home.path() / "p.txt", "p");
    // The second case needs the lock set by the first. "202166" is year 2021, month 6 and day 6
    // without separators, and both dates read the same whether the day or the month comes first.
    // "ABCD||" is the extension in capitals, then two empty answers.
    RunCases({
        {"modified and locked",
         {"SET DOCUMENT PROPERTIES(\"p.txt\";True;False;Date(\"3/3/2020\");Time(\"10:20:30\");Date(\"6/6/2021\");"
          "Time(\"07:08:09\"))",
          "GET DOCUMENT PROPERTIES(\"p.txt\";vL;vH;vCD;vCT;vMD;vMT)",
          "vR:=String(Year of(vMD))+String(Month of(vMD))+String(Day of(vMD))", "If (vL)", "vR:=vR+\" locked\"",
          "End if", "If (vH)", "vR:=vR+\" hidden\"", "End if", "If (vMT=Time(\"07:08:09\"))", "vR:=vR+\" at 7:08:09\"",
          "End if"},
         "202166 locked at 7:08:09", 0},
        {"unlocked first, then the rest", {"SET DOCUMENT PROPERTIES(\"p.txt\";False)",
                                          "GET DOCUMENT PROPERTIES(\"p.txt\";vL;vH;vCD;vCT;vMD;vMT)",
                                          "vR:=\"unlocked\"", "If (vL)", "vR:=\"locked\"", "End if"},
         "unlocked", 0},
        {"a missing document", {"GET DOCUMENT PROPERTIES(\"none.txt\";vL;vH;vCD;vCT;vMD;vMT)"}, "", -43},
        {"types by extension", {"vR:=Document type(\"p.abcd\")+\"|\"+Document type(\"p\")+\"|\"+Document creator(\"p.txt\")"},
         "ABCD||", 0},
    });
    // The mask leaves only the owner's write bit, so the other permissions of the file do not
    // matter.
    EXPECT_EQ(fs::status(home.path() / "p.txt").permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

TEST_F(FileCommandsMethodTest, TheBracketGivesTheStructuresFolderAndPutsTheOldOneBack)
{
    fs::create_directories(home.path() / "rel");
    Write(home.path() / "rel" / "here.txt", "h");
    std::string after;
    std::vector<Outcome> outcomes;
    MakeStructure();
    Run(
        [&] {
            TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { gRaised.push_back(code); };
            // The listing of "rel" can succeed only if the command looks in the structure's folder
            // and not in this one. RunCases does not fit here, because the default folder has to
            // be read between the two methods.
            SetDefaultFolder("/elsewhere");
            outcomes.push_back(RunLines(With({"DOCUMENT LIST(\"rel\";aD)"}, kJoin)));
            after = DefaultFolder();
            outcomes.push_back(RunLines({"DOCUMENT LIST(\"missing\";aD)"}));
            // Read again after the method that ends in -43, so the joined text shows the folder
            // after a success and after an error.
            after += "|" + DefaultFolder();
            SetDefaultFolder("");
            TheLanguageErrorHook() = LanguageErrorHook {};
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].result, "here.txt,");
    EXPECT_EQ(outcomes[0].error, 0);
    EXPECT_EQ(outcomes[1].error, -43);
    EXPECT_EQ(after, "/elsewhere|/elsewhere") << "the folder before the command is back, after an error too";
}

TEST_F(FileCommandsMethodTest, APathLongerThan255BytesIsRefusedNeverCut)
{
    // The first 255 bytes name a folder that exists: a cut path would list it.
    const std::string name(200, 'd');
    fs::create_directories(home.path() / name);
    Write(home.path() / name / "f.txt", "f");
    const std::string fits = home.path().string() + "/" + name;
    // Needs a home path of at most 53 bytes: 53, the slash and 200 make 254. A longer one would
    // spoil the setup below, so the test stops.
    ASSERT_LT(fits.size(), 255u);
    // Separators run together: the first 255 bytes still name the folder.
    std::string longPath = fits + "/";
    // Pads with slashes to exactly 256 bytes, one more than the longest path accepted. Repeated
    // slashes count as one, so the path still leads to the same folder.
    while (longPath.size() < 256)
        longPath += "/";
    ASSERT_EQ(longPath.size(), 256u);
    // The first and second cases differ by a single slash. In the first, "listed" would show up in
    // vR if the method went on after -37. The third names a real file, so only its length can stop
    // the copy.
    RunCases({
        {"256 bytes", {"vP:=" + Literal(longPath), "DOCUMENT LIST(vP;aD)", "vR:=\"listed\""}, "", -37},
        {"255 bytes", With({"vP:=" + Literal(longPath.substr(0, 255)), "DOCUMENT LIST(vP;aD)"}, kJoin), "f.txt,", 0},
        {"256 bytes to copy", {"vP:=" + Literal(longPath + "f.txt"), "COPY DOCUMENT(vP;\"c.txt\")"}, "", -37},
    });
    EXPECT_FALSE(fs::exists(home.path() / "c.txt"));
}

TEST_F(FileCommandsMethodTest, VolumesAndTheFoldersOfTheProgramAndTheDatabase)
{
    // The icons' frames (host-order words after the size word) and their trailers.
    std::vector<int16_t> frames;
    bool trailers = true;
    // Passed to RunCases as its callback, because the pictures live in variables that must be read
    // before the run ends.
    auto readIcons = [&] {
        for (const char* name : {"vPic", "vFolder"}) {
            LanguageValueRecord v;
            GetProcessVariable(PString(name), v);
            Handle h = v.type == kLvPicture ? v.DataHandle() : nullptr;
            // 16 bytes are the least that can be checked: 2 for the size word, 8 for the frame and
            // 6 for the trailer. The -1 makes the comparison at the end fail without reading a
            // missing or short picture.
            if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 16) {
                frames.push_back(-1);
                continue;
            }
            int16_t frame[4];
            std::memcpy(frame, *h + 2, sizeof frame);
            // Third word minus first and fourth minus second give the two side lengths, so a frame
            // 0, 0, 16, 16 adds 16 and 16.
            frames.push_back(int16_t(frame[2] - frame[0]));
            frames.push_back(int16_t(frame[3] - frame[1]));
            const int32_t size = TbHandleGetSize(h);
            for (int i = 1; i <= 6; ++i)
                trailers = trailers && (*h)[size - i] == 0;
        }
    };
    // With -35 the method stops, so vR stays empty; a missing document's icon raises nothing and
    // only sets OK to 0. The lone "|" results mean that both calls around it gave an empty text.
    RunCases({
        {"the root's space", {"VOLUME ATTRIBUTES(\"/\";vS;vU;vF)", "vR:=String(OK)", "If ((vS>0)&(vS=(vU+vF)))", "vR:=vR+\" sized\"", "End if"},
         "1 sized", 0},
        {"no such volume", {"VOLUME ATTRIBUTES(\"/no/such/volume\";vS;vU;vF)", "vR:=String(OK)+String(vS)"}, "", -35},
        {"the root is a volume", {"VOLUME LIST(aD)", "If (Find in array(aD;\"/\")>0)", "vR:=\"listed\"", "End if"}, "listed", 0},
        {"the structure file", {"vR:=Structure file"}, home.path().string() + "/Base.7QB", 0},
        {"data file 0 and past the last", {"vR:=Data file(0)+\"|\"+Data file(2)"}, "|", 0},
        {"the first segment", {"vR:=Data file"}, home.path().string() + "/Base.7QD", 0},
        {"system folder 6", {"vR:=System folder(6)+\"|\"+SevenQ folder(3)"}, "|", 0},
        {"the temporary folder ends with /", {"vR:=Substring(Temporary folder;Length(Temporary folder);1)"}, "/", 0},
        {"a document's icon", {"GET DOCUMENT ICON(\"Base.7QB\";vPic;16)", "vR:=String(OK)"}, "1", 0},
        {"a folder's icon", {"GET DOCUMENT ICON(\"/\";vFolder)", "vR:=String(OK)"}, "1", 0},
        {"no icon for nothing", {"GET DOCUMENT ICON(\"none.txt\";vNone)", "vR:=String(OK)"}, "0", 0},
    }, readIcons);
    EXPECT_EQ(frames, (std::vector<int16_t>{16, 16, 32, 32})) << "the asked size, 32 by default";
    EXPECT_TRUE(trailers);
}

TEST_F(FileCommandsMethodTest, TheFolderDialogAndTheDatabasesOwnFolders)
{
    fs::create_directories(home.path() / "picked");
    DialogScript().Reset();
    // The steps are queued in the order of the two Select folder cases: first a choice, then a
    // cancel. Swapping the cases means swapping these too.
    DialogScript().Push(DialogScriptStep::Folder((home.path() / "picked").string()));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Folder));
    // OK is joined behind the path, so "picked/1" is the folder with its closing slash and OK 1,
    // while a cancel leaves an empty path and "0".
    RunCases({
        {"a folder chosen", {"vR:=Select folder(\"Where?\")+String(OK)"}, (home.path() / "picked").string() + "/1", 0},
        {"cancelled", {"vR:=Select folder+String(OK)"}, "0", 0},
        {"the segments", {"DATA SEGMENT LIST(aD)", "vR:=String(Size of array(aD))+aD{1}"},
         "1" + home.path().string() + "/Base.7QD", 0},
        {"the settings folder ends with /", {"vR:=SevenQ folder", "vR:=Substring(vR;Length(vR);1)+String(OK)"}, "/1", 0},
        {"no current record: no lock", {"RECORD LOCK OWNER([T];vP;vU;vM;vN)", "vR:=String(vP)+vU+vM+vN"}, "0", 0},
    });
    DialogScript().Reset();
}

TEST_F(FileCommandsMethodTest, ShowOnDiskStartsTheDesktopsOpenerOnTheFolder)
{
    // A stand-in opener first on the path writes what it was given.
    const fs::path bin = home.path() / "bin", said = home.path() / "opened.txt";
    fs::create_directories(bin);
    {
        // The inner block closes the stream before the script is run; a script still open for
        // writing may be incomplete or refused by the system.
        std::ofstream script(bin / "xdg-open");
        // Prints a "|" after each argument, so two arguments would show as "a|b|". Writing to a
        // .part file and renaming it means the loop below cannot find a half-written answer.
        script << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << said.string() << ".part' && mv '" << said.string()
               << ".part' '" << said.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    env.Set("PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    fs::create_directories(home.path() / "box");
    Write(home.path() / "box" / "-n.txt", "x");
    RunCases({
        {"a document shows its folder", {"SHOW ON DISK(\"box/-n.txt\")", "vR:=String(OK)"}, "1", 0},
        {"nothing to show", {"SHOW ON DISK(\"box/none.txt\")", "vR:=String(OK)"}, "0", 0},
    });
    // The opener may still be at work when the run has ended, so the test polls for its file.
    // After 60 seconds it gives up, Read returns "" and the comparison fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(said) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Read(said), (home.path() / "box").string() + "|") << "one argument: the folder's absolute path";
}

}  // namespace
