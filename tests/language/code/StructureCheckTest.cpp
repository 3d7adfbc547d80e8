// The structure check and repair on real structure files: what a check finds and
// logs, what a repair keeps, mends and replaces in the copy it writes, the users reset
// with every access word cleared, refusals that change nothing, and the copy opened
// by the program in a new process.
#include "tests/language/code/StructureCheckFixture.h"

#include "app/DialogArrays.h"
#include "engine/database/Maintenance.h"
#include "host/Clock.h"
#include "host/Files.h"
#include "toolbox/Text.h"

#include "tests/app/ProgramRun.h"

#include <cmath>
#include <csignal>
#include <limits>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using namespace checktest;

// Returns the whole file as one string. Binary mode keeps the CR LF pairs that the log assertions
// look for, and a file that cannot be opened gives an empty string, so a later search fails its
// expectation instead of throwing.
std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using StructureCheckTest = StructureCheckFixture;

// Each row prepares a fresh context and compares the derived mode and all twelve operation states
// at once. A requested 2 normally gives mode 1, but with the retokenise switch on it falls back to
// mode 0 and the same states as a plain check.
TEST_F(StructureCheckTest, TheOperationsStartByMode)
{
    struct Case {
        const char* what;
        int16_t requested;
        bool retokenise;
        int16_t mode;
        std::vector<int16_t> states;
    };
    const Case cases[] = {
        { "check", 1, false, 0, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 8, 8 } },
        { "repair", 2, false, 1, { 9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 9, 9 } },
        { "repair asked with the retokenise switch", 2, true, 0, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 8, 8 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The switch is reached by reference and outlives the context, so each row sets it before
        // preparing and the test turns it off after the loop. Left on, it would turn the repairs
        // of later tests into checks.
        RetokeniseSwitch() = c.retokenise;
        StructureCheckContext context;
        context.requestedMode = c.requested;
        PrepareStructureCheck(context);
        EXPECT_EQ(c.mode, context.mode);
        std::vector<int16_t> states;
        for (const CheckOperation& op : context.operations)
            states.push_back(op.state);
        EXPECT_EQ(c.states, states);
    }
    RetokeniseSwitch() = false;

    // In the dialog only the states 0 and 1 toggle: kind 9 does, kinds 10 and 11 not.
    StructureCheckContext context;
    PrepareStructureCheck(context);
    ARepairCheckDial dialog(&context);
    ASSERT_TRUE(dialog.OpenModeless());
    EXPECT_EQ("807", SplitDialogArray(dialog.GetText("tSelectOp.items"))[10]) << "off and locked";
    // Rows count from 1 while the operations count from 0: row 10 is operations[9], which goes
    // from 0 to 1, and rows 11 and 12 are operations[10] and [11], whose 8 has to survive the
    // click.
    for (int row : { 10, 11, 12 }) {
        dialog.SetLong("tSelectOp", row);
        dialog.OnObjectEvent("tSelectOp", 1);
    }
    EXPECT_EQ(1, context.operations[9].state);
    EXPECT_EQ(8, context.operations[10].state);
    EXPECT_EQ(8, context.operations[11].state);
    for (CheckOperation& op : context.operations)
        if (op.state == 1)
            op.state = 0;
    // The states were written straight into the context, so the dialog has to be told to take them
    // over. What is left is 0 and 8, neither of which counts as an operation to run, and the check
    // button goes off.
    dialog.RefreshRows();
    EXPECT_FALSE(dialog.IsEnabled("bCheck")) << "nothing to run";
}

// Drives the check through its dialog by three scripted steps taken in order: tick the verbose
// box, press the check button, close with OK. The run starts at the second step, so the verbose
// setting has to be in place before it.
TEST_F(StructureCheckTest, TheDialogRunsTheCheckOnceItIsStarted)
{
    MakeStructure();
    Open(false);
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Form("FDCheckStruct", { { "vVerbose", "1" } }, "vVerbose"));
    DialogScript().Push(DialogScriptStep::Form("FDCheckStruct", {}, "bCheck"));
    DialogScript().Push(DialogScriptStep::Form("FDCheckStruct", {}, "OK"));
    StructureCheckRequest request;
    request.withoutDialog = false;
    const StructureCheckOutcome o = StartStructureCheck(request);
    // No step left over means that the dialog really asked for all three answers; a dialog that
    // closed early would leave some pending.
    EXPECT_EQ(0u, DialogScript().Pending());
    EXPECT_TRUE(o.ran);
    EXPECT_EQ(CheckText(kCheckMessages, 15), o.verdict);
    const DialogVariables& shown = DialogScript().LastFormVariables();
    EXPECT_NE(std::string::npos, shown.at("vStats").find(o.verdict)) << "the report in the dialog";
    EXPECT_EQ("0", shown.at("bCheck.enabled")) << "a run starts once";
    EXPECT_TRUE(Logged(o, CheckText(kCheckCountLines, 21) + " 0")) << "verbose: even no unused list is told";
    DialogScript().Reset();
}

// The manual clock moves only by AdvanceTicks, so the bar's time limit is tested without waiting.
// The dialog is attached to the context by hand because CheckProgress finds the bar and the quit
// button through it.
TEST_F(StructureCheckTest, TheBarMovesAtMostEveryTwelveTicksAndQuitCancels)
{
    HostManualClock clock(1000000000);
    StructureCheckContext context;
    ARepairCheckDial dialog(&context);
    context.dialog = &dialog;
    CheckProgress(context, 0, 100);
    EXPECT_EQ(0, dialog.GetLong("vTherm"));
    clock.AdvanceTicks(5);
    // This would be 40 percent, but 5 ticks are too few since the bar was last drawn, so it stays
    // at 0. The wait counts from the last drawn value and not from this call: 5 + 7 = 12 ticks
    // then let 60 through.
    CheckProgress(context, 40, 100);
    EXPECT_EQ(0, dialog.GetLong("vTherm")) << "5 ticks later";
    clock.AdvanceTicks(7);
    CheckProgress(context, 60, 100);
    EXPECT_EQ(60, dialog.GetLong("vTherm")) << "12 ticks later";
    // No tick has passed since 60 was drawn. Reaching the total bypasses the wait, as otherwise a
    // fast last step would leave the bar short of its end.
    CheckProgress(context, 100, 100);
    EXPECT_EQ(100, dialog.GetLong("vTherm")) << "the end is always shown";
    // A total of 0 must not be divided by; the bar goes back to 0, again without any tick passing.
    CheckProgress(context, 1, 0);
    EXPECT_EQ(0, dialog.GetLong("vTherm")) << "no total";
    EXPECT_EQ(0, context.error);
    // The click is only queued here. The next CheckProgress picks it up and turns it into the
    // context's error, so a long operation can be cancelled just as often as it reports progress.
    dialog.PostClick("bQuit");
    CheckProgress(context, 2, 10);
    EXPECT_EQ(kCheckCancelled, context.error);
}

// Damages the resource file in two ways, then checks it twice, once inside this process and once
// by the program at its start. Both have to give the same verdict, and the first run must leave
// the resource file byte for byte as it was.
TEST_F(StructureCheckTest, ACheckFindsTheDamageLogsItAndChangesNoResource)
{
    MakeStructure();
    // The damage is done through the resource layer before the engine opens the structure. The
    // fixture's ref has to be closed and set back to 0 before Open, so that the file is not held
    // twice.
    ref = PseudoOpenResFileByPath(resources.c_str());
    PseudoUseResFile(ref);
    // The picture goes but the picture list still names it, which makes it a missing resource and
    // not just an absent one.
    PseudoRemoveResourceByID(T("PICT"), kPictureId, true);
    // Items start at byte 24, so these 24 bytes are a menu header alone, while the count at byte 0
    // claims five items after it.
    std::vector<uint8_t> menu(24, 0); // five items, none there
    Put16(menu, 0, 5);
    PutName(menu, 2, "File");
    Write(T("MEN4"), kMenuId, menu);
    ASSERT_EQ(noErr, PseudoUpdateResFile(ref));
    PseudoCloseResFile(ref, true);
    ref = 0;
    // Taken after the damage is stored, so the later comparison is against the damaged file and
    // would also notice a check that quietly mended it.
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(resources);

    // Opened with nobody logged in: a check runs without a user, whereas a repair is refused in
    // that state.
    Open(false);
    const StructureCheckOutcome o = Run(1);
    Close();
    EXPECT_EQ(0, o.error);
    EXPECT_TRUE(o.problemsFound);
    EXPECT_EQ(CheckText(kCheckMessages, 14), o.verdict);
    EXPECT_TRUE(Logged(o, CheckText(kCheckMessages, kProblemMissing) + " Logo PICT 200"));
    EXPECT_TRUE(Logged(o, CheckText(kCheckMessages, kProblemDamaged) + " File MEN4 10"));
    EXPECT_TRUE(Logged(o, CheckText(kCheckCountLines, 51) + " 1 0 1")) << "pictures: all, sound, missing";
    EXPECT_TRUE(before == testsupport::ReadFileBytes(resources)) << "a check writes nothing into the structure";

    // The log beside the structure: plain text of the native set, CR LF, the run's head.
    const std::string log = FileText(dir / "Structure check.txt");
    EXPECT_NE(std::string::npos, log.find("Check of Base.7QB at ")) << log;
    EXPECT_NE(std::string::npos, log.find("Missing: Logo PICT 200\r\n"));
    EXPECT_EQ(std::string::npos, log.find("\n\n")) << "every line ends in CR LF";

    // The program asked to check it at its start says the same on its error stream.
    fs::remove(dir / "Structure check.txt");
    const fs::path sandbox = dir / "sandbox";
    programrun::MakeSandbox(sandbox);
    programrun::Program program(sandbox, { "--check-structure", structure });
    // The share held on the data file is the sign that the program got through its open. The
    // result is kept and tested later, so that the program is ended and its errors are collected
    // even when the wait fails.
    const bool open = programrun::WaitFor([&] { return HostShareIsHeld((dir / "Base.7QD").string()); });
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    EXPECT_TRUE(open) << program.Errors();
    EXPECT_NE(std::string::npos, program.Errors().find(CheckText(kCheckMessages, 14))) << program.Errors();
    // The log of the first run was deleted before the program started, so this line can only come
    // from the program's own check.
    EXPECT_NE(std::string::npos, FileText(dir / "Structure check.txt").find("Missing: Logo PICT 200\r\n"));
}

// Removes the picture list together with the picture. With no list nothing refers to the picture
// any more, so the counts are 0 0 0 and the absent list itself is logged as sound.
TEST_F(StructureCheckTest, AStructureWithoutPicturesIsSoundForThem)
{
    MakeStructure();
    ref = PseudoOpenResFileByPath(resources.c_str());
    PseudoUseResFile(ref);
    PseudoRemoveResourceByID(T("PIC#"), 128, true);
    PseudoRemoveResourceByID(T("PICT"), kPictureId, true);
    PseudoUpdateResFile(ref);
    PseudoCloseResFile(ref, true);
    ref = 0;
    Open(false);
    const StructureCheckOutcome o = Run(1);
    EXPECT_TRUE(Logged(o, CheckText(kCheckMessages, kProblemSound) + " " + CheckText(kCheckCountLines, 50) + " PIC# 128"));
    EXPECT_TRUE(Logged(o, CheckText(kCheckCountLines, 51) + " 0 0 0"));
    std::string log;
    for (const std::string& line : o.log)
        log += line + "\n";
    EXPECT_EQ(CheckText(kCheckMessages, 15), o.verdict) << "no problem at all:\n" << log;
}

// Mixes sound, damaged, missing and unknown resources in one file and follows each into the copy.
// The expected bytes are read through the open structure before the run, then compared with what
// the copy holds after everything is closed.
TEST_F(StructureCheckTest, ARepairKeepsWhatIsSoundMendsAndReplacesTheRest)
{
    MakeStructure();
    ref = PseudoOpenResFileByPath(resources.c_str());
    PseudoUseResFile(ref);
    PseudoRemoveResourceByID(T("PICT"), kPictureId, true);
    // The size bytes 0 0 9 9 read as 9 * 256 + 9 = 2313, while just two bytes follow them.
    Write(T("FO7Q"), kFormId, { 'F', 'O', 'R', 'M', 0, 0, 9, 9, 'L', 'A' }); // a size past its end
    Write(T("CC7Q"), kStartupCode, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 40, 0, 0 }); // a line past its end
    Write(T("XTRA"), 1, { 1, 2, 3 }); // a resource no operation knows
    PseudoUpdateResFile(ref);
    PseudoCloseResFile(ref, true);
    ref = 0;
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(resources);
    const std::string target = (dir / "Fixed.7QB").string();

    Open();
    const std::vector<uint8_t> list = Read(T("List"), kListId);
    const std::vector<uint8_t> tip = Read(T("HE7Q"), kTipId);
    const std::vector<uint8_t> users = Read(T("PA7Q"), 0);
    const StructureCheckOutcome o = Run(2, target);
    Close();
    ASSERT_EQ(0, o.error) << o.report;
    EXPECT_EQ(CheckText(kCheckMessages, 13), o.verdict);
    EXPECT_TRUE(before == testsupport::ReadFileBytes(resources)) << "the structure itself is not changed";
    // A finished repair may leave nothing behind under the name with "repairing" in it.
    EXPECT_FALSE(fs::exists(dir / "Fixed.repairing.7QB"));

    const int16_t copy = PseudoOpenResFileByPath((dir / "Fixed.7QR").string().c_str());
    ASSERT_GT(copy, 0);
    // Makes the copy the current file, the one that Read and LoadMethodCode look in from here on.
    // Without it the comparisons below would not be about the copy.
    PseudoUseResFile(copy);
    EXPECT_EQ(list, Read(T("List"), kListId)) << "sound, copied as it was";
    EXPECT_EQ(tip, Read(T("HE7Q"), kTipId));
    EXPECT_EQ(users, Read(T("PA7Q"), 0)) << "sound users, unchanged";
    EXPECT_EQ((std::vector<uint8_t> { 1, 2, 3 }), Read(T("XTRA"), 1)) << "what no operation knows is copied";
    EXPECT_FALSE(Read(T("PICT"), kPictureId).empty()) << "the missing picture has a default";
    const std::vector<uint8_t> form = Read(T("FO7Q"), kFormId);
    ASSERT_GE(form.size(), 12u);
    // The size 4 covers the type LAYO alone, so the form that replaces the damaged one has no
    // content at all.
    EXPECT_EQ(0, std::memcmp(form.data(), "FORM\0\0\0\4LAYO", 12)) << "the safe form";
    // The damaged code is the default method's; the sound one is mended.
    MethodCode code;
    ASSERT_EQ(noErr, LoadMethodCode(kStartupCode, &code));
    ASSERT_EQ(1, MethodLineCount(code));
    EXPECT_EQ(kTokComment, FirstTokenKind(MethodLine(code, 0)));
    DisposeMethodCode(&code);
    ASSERT_EQ(noErr, LoadMethodCode(kMainCode, &code));
    ASSERT_EQ(3, MethodLineCount(code));
    // Both pointers go straight into the lines of the loaded method, past the line header. They
    // are good only until DisposeMethodCode, so the words are copied out before that call.
    const uint8_t* t206 = reinterpret_cast<uint8_t*>(*MethodLine(code, 0)) + kLineHeaderSize;
    const uint8_t* t205 = reinterpret_cast<uint8_t*>(*MethodLine(code, 1)) + kLineHeaderSize;
    // The words are copied with memcpy because a token may start at any address. The plug-in
    // number is at byte 4 of the token and the routine number at byte 6; the first line comes out
    // as plug-in 13000, routine 1, and the second keeps 12256 and 205.
    int16_t plugin = 0, routine = 0;
    std::memcpy(&plugin, t206 + 4, 2);
    std::memcpy(&routine, t206 + 6, 2);
    EXPECT_EQ(13000, plugin);
    EXPECT_EQ(1, routine);
    std::memcpy(&plugin, t205 + 4, 2);
    std::memcpy(&routine, t205 + 6, 2);
    EXPECT_EQ(12256, plugin) << "routine 205 stays with its plug-in";
    EXPECT_EQ(205, routine);
    DisposeMethodCode(&code);
    PseudoCloseResFile(copy, false);

    // The program opens the copy, and its own check at the open finds it sound.
    const fs::path sandbox = dir / "sandbox";
    programrun::MakeSandbox(sandbox);
    programrun::Program program(sandbox, { "--check-structure", target });
    const bool open = programrun::WaitFor([&] { return HostShareIsHeld((dir / "Fixed.7QD").string()); });
    kill(program.Pid(), SIGTERM);
    // The program has to have ended before its error stream is judged, as the verdict of its check
    // is looked for in the complete text.
    const int status = program.Finish();
    EXPECT_TRUE(open) << program.Errors();
    EXPECT_EQ(0, status) << program.Errors();
    EXPECT_NE(std::string::npos, program.Errors().find(CheckText(kCheckMessages, 15))) << program.Errors()
                                                                                     << FileText(dir / "Structure check.txt");
}

// Runs a repair over damage in either of the two user resources. Id 0 holds the users and id 1 the
// groups: damage in id 0 loses the Designer and a new one is made, while damage in id 1 keeps the
// Designer with name and password.
TEST_F(StructureCheckTest, DamagedUsersAreResetAndEveryAccessWordCleared)
{
    struct Case {
        const char* what;
        bool designerKept;
    };
    const Case cases[] = { { "the users themselves damaged", false }, { "the groups damaged", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second case writes to the same target, so the copy made by the first has to go.
        fs::remove_all(dir / "Fixed.7QB");
        fs::remove_all(dir / "Fixed.7QR");
        MakeStructure("secret");
        ref = PseudoOpenResFileByPath(resources.c_str());
        PseudoUseResFile(ref);
        // The groups end before the block does; the users say five records and hold none.
        std::vector<uint8_t> damaged = Read(T("PA7Q"), c.designerKept ? 1 : 0);
        ObfuscateUsers(damaged.data(), damaged.size());
        if (c.designerKept)
            damaged.resize(damaged.size() + 3, 0);
        else
            damaged = { 0xA0, 0xA0, 5, 0, 0, 0 };
        ObfuscateUsers(damaged.data(), damaged.size());
        Write(T("PA7Q"), c.designerKept ? 1 : 0, damaged);
        PseudoUpdateResFile(ref);
        PseudoCloseResFile(ref, true);
        ref = 0;
        Open();
        const StructureCheckOutcome o = Run(2, (dir / "Fixed.7QB").string());
        Close();
        ASSERT_EQ(0, o.error) << o.report;
        EXPECT_TRUE(Logged(o, CheckText(kCheckCountLines, 16)));

        const int16_t copy = PseudoOpenResFileByPath((dir / "Fixed.7QR").string().c_str());
        ASSERT_GT(copy, 0);
        PseudoUseResFile(copy);
        const std::vector<uint8_t> users = Read(T("PA7Q"), 0), groups = Read(T("PA7Q"), 1);
        UserSet first, second;
        ASSERT_EQ(noErr, DecodeUserSet(users.data(), users.size(), true, 15, first));
        ASSERT_EQ(noErr, DecodeUserSet(groups.data(), groups.size(), true, 15, second));
        ASSERT_EQ(1u, first.users.size()) << "the Designer alone";
        EXPECT_TRUE(first.groups.empty());
        EXPECT_TRUE(second.users.empty() && second.groups.empty());
        // The name in a user record is a counted string: its length is at byte 4 and its
        // characters start at byte 5, with no terminator to rely on.
        const std::string name(*first.users[0] + 5, size_t(uint8_t((*first.users[0])[4])));
        std::vector<PasswordHash> hashes;
        const std::vector<uint8_t> stored = Read(kPasswordHashType, 0);
        ASSERT_TRUE(DecodePasswordHashes(stored.data(), stored.size(), hashes));
        // Hashes stand in the order of the users, so a Designer alone means exactly one hash, and
        // hashes[0] belongs to users[0].
        ASSERT_EQ(1u, hashes.size());
        if (c.designerKept) {
            EXPECT_EQ("Ann", name);
            EXPECT_TRUE(PasswordMatches(hashes[0], "secret")) << "the kept Designer keeps the password";
            EXPECT_TRUE(Read(T("PWnw"), 0).empty());
        } else {
            EXPECT_EQ(CheckText(133, 1), name);
            EXPECT_FALSE(PasswordMatches(hashes[0], "")) << "no working empty password";
            // The new Designer gets a hash kind that matches no password, not even the empty one.
            // The PWnw resource stored with it is what makes the first open ask for a new
            // password.
            EXPECT_EQ(kUnusablePassword, hashes[0].kind);
            EXPECT_FALSE(Read(T("PWnw"), 0).empty()) << "a new password is asked at the first open";
        }
        first.Clear();
        second.Clear();

        // Every access word of menu items, project methods, tables and forms is 0.
        const std::vector<uint8_t> menu = Read(T("MEN4"), kMenuId);
        // The first menu item starts at byte 24, so its two access words are at 94 and 96.
        EXPECT_EQ(0, Get16(menu, 24 + 70));
        EXPECT_EQ(0, Get16(menu, 24 + 72));
        const std::vector<uint8_t> methods = Read(T("TP7Q"), 0);
        EXPECT_EQ(0, Get16(methods, 38));
        EXPECT_EQ(0, Get16(methods, 40));
        const std::vector<uint8_t> header = Read(T("PR7Q"), 0);
        for (int w = 0; w < 5; ++w)
            EXPECT_EQ(0, Get16(header, 80 + 2 * size_t(w)));
        // Follows the ids from resource to resource: the word at 78 of the header names the first
        // table's fields, and the word at 4 of those names its list of forms. The first form entry
        // there starts at byte 6.
        const std::vector<uint8_t> fields = Read(T("FI7Q"), Get16(header, 78));
        const std::vector<uint8_t> forms = Read(T("TF7Q"), Get16(fields, 4));
        EXPECT_EQ(0, Get16(forms, 6 + 44));
        EXPECT_EQ(0, Get16(forms, 6 + 46));
        PseudoCloseResFile(copy, false);
    }
}

// A repair may not write over the structure it reads, by either of its names, nor run without a
// user. Each case expects some error without fixing which, an unchanged source, no copy, and no
// half-made file in the folder.
TEST_F(StructureCheckTest, ARefusedRepairChangesNothing)
{
    MakeStructure();
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(resources);
    struct Case {
        const char* what;
        bool loggedIn;
        std::string target;
    };
    const Case cases[] = {
        { "the structure itself as the target", true, structure },
        { "its resource file's name as the target", true, (dir / "Base").string() },
        { "nobody logged in", false, (dir / "Fixed.7QB").string() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.loggedIn);
        const StructureCheckOutcome o = Run(2, c.target);
        Close();
        EXPECT_NE(0, o.error);
        EXPECT_TRUE(before == testsupport::ReadFileBytes(resources));
        EXPECT_FALSE(fs::exists(dir / "Fixed.7QR"));
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_EQ(std::string::npos, entry.path().filename().string().find("repairing")) << entry.path();
    }
}

// Stores six lines in Main and asks for a repair with the retokenise switch on. The run then
// reports the lines whose tokens would differ after rendering and parsing, and stores nothing.
TEST_F(StructureCheckTest, RetokenisingNamesTheLinesItWouldChangeAndKeepsThem)
{
    MakeStructure();
    ref = PseudoOpenResFileByPath(resources.c_str());
    PseudoUseResFile(ref);
    MethodCodeBuilder code;
    // A negative real token renders as a minus and a number: the same value, but other
    // tokens when parsed again. Minus infinity ("-1e+999") and not-a-number
    // ("(1e+999-1e+999)") come back as other tokens too, but only as their own
    // renderings do: those lines are no change.
    const double inf = std::numeric_limits<double>::infinity();
    const double reals[] = { 2.5, -2.5, -inf, std::numeric_limits<double>::quiet_NaN(), inf };
    for (double value : reals) {
        TokenLineBuilder line;
        line.Named(kTokProcessVariable, "vX").Kind(kTokAssign).Real(value);
        Line(code, line);
    }
    // Both in one line, among other tokens.
    TokenLineBuilder both;
    both.Named(kTokProcessVariable, "vX").Kind(kTokAssign).Kind(kTokOpenParen).Real(-inf).Operator(2)
        .Real(std::numeric_limits<double>::quiet_NaN()).Kind(kTokCloseParen).Operator(0).Real(1);
    Line(code, both);
    SaveCode(kMainCode, code);
    PseudoUpdateResFile(ref);
    PseudoCloseResFile(ref, true);
    ref = 0;
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(resources);
    Open();
    RetokeniseSwitch() = true;
    const StructureCheckOutcome o = Run(2, (dir / "Fixed.7QB").string());
    RetokeniseSwitch() = false;
    Close();
    EXPECT_EQ(0, o.error);
    EXPECT_FALSE(fs::exists(dir / "Fixed.7QR")) << "the switch makes it a check";
    for (int line = 1; line <= int(std::size(reals)) + 1; ++line)
        EXPECT_EQ(line == 2, Logged(o, CheckText(kCheckMessages, 30) + " Main " + std::to_string(line)))
            << "line " << line;
    EXPECT_TRUE(before == testsupport::ReadFileBytes(resources)) << "the stored tokens stay";
}

TEST_F(StructureCheckTest, AnIndexedFieldIsNamedWithItsTableAndSubtables)
{
    MakeStructure();
    Open(false);
    Write(T("WN7Q"), 0, [] {
        std::vector<uint8_t> names(32, 0);
        PutName(names, 0, "T");
        return names;
    }());
    // The first word is the number of field levels and the second the table, followed by one word
    // for each level. One level gives [T]F; with two, the name passes through the subtable field
    // and gives [T]Sub'G.
    const int16_t field[] = { 1, 1, 0 };
    EXPECT_EQ("[T]F", FieldFullName(field));
    const int16_t inner[] = { 2, 1, 1, 1 };
    EXPECT_EQ("[T]Sub'G", FieldFullName(inner));
}

// Asks for 1200 absent ids, 1000 to 2199, each of which adds an entry to the table. The first and
// the last are then looked up, to show that entries made early are still found after the table has
// grown.
TEST_F(StructureCheckTest, TheResourceTableGrowsForEveryAbsentResource)
{
    MakeStructure();
    Open(false);
    StructureCheckContext c;
    c.sourceFile = ref;
    ASSERT_TRUE(BuildResourceTable(c));
    std::vector<uint8_t> bytes;
    for (int16_t id = 1000; id < 2200; ++id)
        EXPECT_FALSE(FetchReferencedResource(c, T("HE7Q"), id, "tip", T("LiHe"), 0, &bytes, nullptr));
    for (int16_t id : { 1000, 2199 }) {
        const CheckResourceEntry& e = FindCheckResource(c, T("HE7Q"), id);
        EXPECT_EQ(1, e.state) << id;
        EXPECT_EQ(1, e.referenced);
    }
    // A resource that does exist must still be found after all that growth, and the absent ones
    // must not have raised the context's error.
    EXPECT_TRUE(FetchReferencedResource(c, T("HE7Q"), kTipId, "tip", T("LiHe"), 0, &bytes, nullptr));
    EXPECT_EQ(0, c.error);
}

// Randomly damaged structures: the check and the repair run over them under the
// sanitizers without a crash, and the source stays as it was.
TEST_F(StructureCheckTest, RandomlyDamagedStructuresAreCheckedWithoutACrash)
{
    MakeStructure();
    const std::vector<uint8_t> pristine = testsupport::ReadFileBytes(resources);
    // The seed is fixed and the generator's sequence is laid down by the standard, so a failing
    // round gets the same damage when the test is run again.
    std::mt19937 random(20240517);
    const ResType types[] = { T("PA7Q"), T("LE7Q"), T("LIBA"), T("BA7Q"), T("MEN4"), T("DBPR"), T("TP7Q"),
                              T("PIC#"), T("LiHe"), T("PR7Q"), T("WN7Q"), T("FI7Q"), T("TF7Q"), T("FO7Q"), T("CC7Q") };
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        testsupport::WriteFileBytes(resources, pristine);
        ref = PseudoOpenResFileByPath(resources.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        for (int damage = 0; damage < 3; ++damage) {
            const ResType type = types[random() % std::size(types)];
            const int16_t n = PseudoCount1Resources(type, true);
            // The structure may have no resource of the chosen type, and the remainder below needs
            // a count above 0.
            if (n == 0)
                continue;
            Handle h = PseudoGet1IndResource(type, int16_t(1 + random() % uint32_t(n)));
            int16_t id = 0;
            ResType got = 0;
            if (h == nullptr || PseudoGetResInfo(h, &id, &got) != noErr)
                continue;
            std::vector<uint8_t> bytes = Read(type, id);
            // Three sorts of damage: cut short to a random smaller size, up to four bytes
            // overwritten, or 1 to 64 bytes added at the end. The same resource may be hit more
            // than once in a round.
            switch (random() % 3) {
            case 0:
                bytes.resize(bytes.empty() ? 0 : random() % bytes.size());
                break;
            case 1:
                for (int k = 0; k < 4 && !bytes.empty(); ++k)
                    bytes[random() % bytes.size()] = uint8_t(random());
                break;
            default:
                bytes.resize(bytes.size() + 1 + random() % 64, uint8_t(random()));
                break;
            }
            Write(type, id, bytes);
        }
        PseudoUpdateResFile(ref);
        PseudoCloseResFile(ref, true);
        ref = 0;
        // Now and then bytes of the file itself: a file that no longer opens is refused
        // by the resource layer before any check.
        if (round % 5 == 4) {
            // Flips bytes from 4160 on and leaves those before it alone. The mask runs from 1 to
            // 255 and is never 0, so each flip really changes its byte.
            std::vector<uint8_t> file = testsupport::ReadFileBytes(resources);
            for (int k = 0; k < 6; ++k)
                file[4160 + random() % (file.size() - 4160)] ^= uint8_t(1 + random() % 255);
            testsupport::WriteFileBytes(resources, file);
        }
        // What opening and closing alone make of it (the resource layer sets right the
        // bits of its own areas) is what must be there after the run.
        ref = PseudoOpenResFileByPath(resources.c_str());
        // A refused file ends the round. The fixture's ref is set back to 0 because it does not
        // stand for an open file here.
        if (ref <= 0) {
            ref = 0;
            continue;
        }
        PseudoCloseResFile(ref, true);
        ref = 0;
        const std::vector<uint8_t> damaged = testsupport::ReadFileBytes(resources);
        Open(true);
        // Every fourth round, starting with round 0, repairs; the others check. The outcome is not
        // looked at, since random damage may rightly end either way. The target files are removed
        // so that the next repair finds its name free.
        if (round % 4 == 0) {
            Run(2, (dir / "Fixed.7QB").string());
            fs::remove(dir / "Fixed.7QB");
            fs::remove(dir / "Fixed.7QR");
        } else {
            Run(1);
        }
        Close();
        EXPECT_TRUE(damaged == testsupport::ReadFileBytes(resources));
    }
}

} // namespace
