/*
 * Runs an outside program for a language command: it takes the command line and an optional input
 * text, launches through a VProcessLauncher and stores output and error output in parameters 3 and
 * 4. Environment pairs, two of which double as launch options, come from lists kept in the process
 * state and are used up by the launch. Registration ties the body to its command number.
 */
#include "net/xml/LaunchCommand.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VProcessLauncher.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/text/OutsideText.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/ProcessCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kCurrentDirectoryOption = "_7Q_OPTION_CURRENT_DIRECTORY";
constexpr const char* kHideConsoleOption = "_7Q_OPTION_HIDE_CONSOLE";
constexpr int32_t kReadPiece = 1023;

VText TextOf(const std::string& macBytes)
{
    VText text;
    text.FromBytes(macBytes.data(), 0, int32_t(macBytes.size()), kCharSetMac);
    return text;
}

std::string ReadToEnd(VProcessLauncher& launcher, bool error)
{
    std::string all;
    char piece[kReadPiece];
    for (;;) {
        const int32_t n = error ? launcher.ReadErrorOutput(piece, kReadPiece) : launcher.ReadOutput(piece, kReadPiece);
        // A negative count ends the reading. A count of 0 appends nothing and the loop reads
        // again.
        if (n < 0)
            break;
        all.append(piece, size_t(n));
    }
    return all;
}

// A BLOB variable takes the bytes as they came; a text takes them as the system's text.
void StoreOutput(CommandCall& call, int16_t n, const std::string& bytes)
{
    if (GetOutParamKind(call, n) == kLvBlob) {
        // Without memory for the handle the variable keeps its content.
        Handle h = TbHandleNew(int32_t(bytes.size()));
        if (!h)
            return;
        if (!bytes.empty())
            std::memcpy(*h, bytes.data(), bytes.size());
        SetBlobParamHandle(call, n, h);
        return;
    }
    const std::string text =
        SystemTextFromOutsideBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    SetTextOutParamFromBytes(call, n, text.data(), int32_t(text.size()));
}

// 811: the program is never run through a shell; the environment pairs the process
// kept apply to this one launch.
void LaunchExternalProcessBody(CommandCall& call)
{
    // OK starts false, so a pending parameter error or a failed launch leaves it so.
    SetOK(false);
    const std::string commandLine = GetTextParamBytes(call, 1);
    const std::string input = call.count >= 2 ? GetTextParamBytes(call, 2) : std::string();
    if (CommandErrorPending())
        return;
    LanguageProcessState& process = CurrentLanguageProcess();
    std::vector<std::string> names = std::move(process.launchNames), values = std::move(process.launchValues);
    // A moved-from vector has no promised content; clearing makes sure the next launch starts
    // without these pairs.
    process.launchNames.clear();
    process.launchValues.clear();

    VProcessLauncher launcher;
    // Language texts are Mac Roman bytes, while the launcher is given UTF-8.
    launcher.SetCommandLineFromText(TbMacRomanToUtf8(commandLine.data(), commandLine.size()).c_str());
    VArrayString envNames, envValues;
    // Names and values are matched by index, so lists of unequal length are left out as a whole.
    if (names.size() == values.size()) {
        for (size_t i = 0; i < names.size(); ++i) {
            // Both options also go into the environment below like ordinary pairs. The hide option
            // takes effect for the exact value "true"; other values turn it off.
            if (names[i] == kCurrentDirectoryOption)
                launcher.SetWorkingFolder(TextOf(values[i]));
            else if (names[i] == kHideConsoleOption)
                launcher.SetHideWindow(values[i] == "true");
            envNames.AppendString(TextOf(names[i]));
            envValues.AppendString(TextOf(values[i]));
        }
        launcher.SetEnvironment(envNames, envValues);
    }
    const bool feed = !input.empty();
    const bool captureOutput = call.count > 2;
    launcher.SetFeedInput(feed);
    launcher.SetCaptureOutput(captureOutput);

    std::string output, errorOutput;
    if (launcher.Launch() == 0) {
        if (feed) {
            // The length passed on is that of the converted text, which can be longer: an accented
            // letter of one byte in Mac Roman takes two in UTF-8.
            const std::string bytes = TbMacRomanToUtf8(input.data(), input.size());
            launcher.WriteInput(bytes.data(), int32_t(bytes.size()));
        }
        if (captureOutput)
            output = ReadToEnd(launcher, false);
        if (call.count > 3)
            errorOutput = ReadToEnd(launcher, true);
        // OK tells that the program was started; its exit status is not consulted.
        SetOK(true);
    }
    // Also done after a failed launch, with empty strings, so that earlier content of the
    // variables is not mistaken for output.
    if (call.count > 2)
        StoreOutput(call, 3, output);
    if (call.count > 3)
        StoreOutput(call, 4, errorOutput);
}

} // namespace

void RegisterLaunchCommand() { RegisterCommandBody(kCmdLaunchExternalProcess, LaunchExternalProcessBody); }

void UnregisterLaunchCommand()
{
    // The comparison leaves a body that someone else has registered since in place.
    if (RegisteredCommandBody(kCmdLaunchExternalProcess) == LaunchExternalProcessBody)
        RegisterCommandBody(kCmdLaunchExternalProcess, nullptr);
}
