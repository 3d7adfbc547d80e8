// The process launcher over host/Process, yielding to the scheduler while it waits.
#include "framework/core/VProcessLauncher.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VString.h"
#include "framework/core/VTask.h"
#include "framework/core/VText.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_set>
#include <utility>

extern char** environ;

namespace {

std::string Utf8Of(const VString& text)
{
    int32_t room = text.GetLength() * 3 + 4;
    std::string bytes(size_t(room), '\0');
    int32_t written = text.ToBytes(bytes.data(), room, kCharSetUtf8);
    bytes.resize(size_t(std::max(written, 0)));
    return bytes;
}

std::string Utf8OfCString(const char* text, int32_t charSet)
{
    VText converted;
    converted.FromCString(text, charSet);
    return Utf8Of(converted);
}

} // namespace

void VProcessLauncher::SetCommandLine(const char* ansiText)
{
    fHasCommandLine = ansiText != nullptr;
    fCommandLine = fHasCommandLine ? Utf8OfCString(ansiText, kCharSetAnsi) : std::string();
}

void VProcessLauncher::SetCommandLineFromText(const char* utf8Text)
{
    fHasCommandLine = utf8Text != nullptr;
    fCommandLine = fHasCommandLine ? Utf8OfCString(utf8Text, kCharSetUtf8) : std::string();
}

void VProcessLauncher::SetWorkingFolder(const VString& folder) { fWorkingFolder = Utf8Of(folder); }

void VProcessLauncher::AddArgument(const VString& argument) { fArguments.push_back(Utf8Of(argument)); }

void VProcessLauncher::SetEnvironment(const VArrayString& names, const VArrayString& values)
{
    fEnvironment.clear();
    int32_t count = names.GetCount();
    if (count == 0 || count != values.GetCount())
        return;
    // The caller's arrays stay as they are: the pairs are sorted in a copy.
    std::vector<std::pair<const VString*, const VString*>> pairs;
    for (int32_t i = 1; i <= count; ++i)
        pairs.emplace_back(names.StringAt(i), values.StringAt(i));
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        if (a.first == nullptr || b.first == nullptr)
            return a.first == nullptr && b.first != nullptr;
        return a.first->CompareWith(*b.first) < 0;
    });
    std::vector<std::string> added;
    std::unordered_set<std::string> givenNames;
    for (const auto& [name, value] : pairs) {
        if (name == nullptr || name->GetLength() == 0)
            continue;
        std::string entry = Utf8Of(*name);
        if (entry.find('=') != std::string::npos || entry.find('\0') != std::string::npos)
            continue;
        givenNames.insert(entry);
        entry += '=';
        if (value != nullptr)
            entry += Utf8Of(*value);
        added.push_back(std::move(entry));
    }
    // A child reads the first entry of a name (getenv), so an inherited entry of a
    // name given here is left out rather than kept before the new one.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        std::string name = equals != nullptr ? std::string(*entry, size_t(equals - *entry)) : std::string(*entry);
        if (givenNames.count(name) == 0)
            fEnvironment.emplace_back(*entry);
    }
    fEnvironment.insert(fEnvironment.end(), std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
}

int32_t VProcessLauncher::Launch()
{
    fFailure.clear();
    if (fProcess != nullptr && fProcess->IsStarted()) {
        fFailure = "already launched";
        return 1;
    }
    HostProcessOptions options;
    if (fHasCommandLine)
        options.arguments = HostSplitCommandLine(fCommandLine);
    options.arguments.insert(options.arguments.end(), fArguments.begin(), fArguments.end());
    options.workingFolder = fWorkingFolder;
    options.replaceEnvironment = !fEnvironment.empty();
    options.environment = fEnvironment;
    options.feedInput = fFeedInput;
    options.captureOutput = fCaptureOutput;
    fProcess = std::make_unique<HostProcess>();
    if (fProcess == nullptr)
        return 1;
    if (options.arguments.empty()) {
        fFailure = "no program";
        fProcess.reset();
        return 1;
    }
    if (fProcess->Start(options, fFailure) != 0) {
        fProcess.reset();
        return 1;
    }
    return 0;
}

template <typename Done>
void VProcessLauncher::PumpUntil(Done done)
{
    auto progress = [this] {
        const HostProcess& p = *fProcess;
        return std::make_tuple(p.OutputAvailable(), p.ErrorOutputAvailable(), p.PendingInput(), p.OutputEnded(),
                               p.ErrorOutputEnded(), p.InputClosed(), p.HasExited());
    };
    int idleRounds = 0;
    while (!done()) {
        auto before = progress();
        // While the child is quiet for a while, each round waits a few milliseconds
        // in the poll, so that a slow child does not keep the processor spinning.
        if (!fProcess->Pump(idleRounds > 50 ? 5 : 0))
            return;
        if (done())
            return;
        idleRounds = progress() == before ? idleRounds + 1 : 0;
        // Let the other processes run; without a scheduler wait in the poll instead.
        if (!EngineYield())
            fProcess->Pump(20);
    }
}

int32_t VProcessLauncher::WriteInput(const void* bytes, int32_t length)
{
    EngineYield();
    if (fProcess == nullptr)
        return -1;
    if (bytes != nullptr && length > 0)
        fProcess->QueueInput(bytes, size_t(length));
    fProcess->CloseInputWhenWritten();
    PumpUntil([this] { return fProcess->InputClosed() || fProcess->HeldByOutput(); });
    return -1;
}

int32_t VProcessLauncher::ReadStream(bool error, void* buffer, int32_t size)
{
    EngineYield();
    if (fProcess == nullptr || buffer == nullptr || size <= 0)
        return -1;
    // Input not handed over by now never will be: the child must see its end.
    fProcess->CloseInputWhenWritten();
    auto available = [this, error] {
        return error ? fProcess->ErrorOutputAvailable() : fProcess->OutputAvailable();
    };
    auto ended = [this, error] { return error ? fProcess->ErrorOutputEnded() : fProcess->OutputEnded(); };
    PumpUntil([&] { return available() > 0 || ended(); });
    size_t got = error ? fProcess->TakeErrorOutput(buffer, size_t(size)) : fProcess->TakeOutput(buffer, size_t(size));
    return got > 0 ? int32_t(got) : -1;
}

int32_t VProcessLauncher::ReadOutput(void* buffer, int32_t size) { return ReadStream(false, buffer, size); }

int32_t VProcessLauncher::ReadErrorOutput(void* buffer, int32_t size) { return ReadStream(true, buffer, size); }

bool VProcessLauncher::Pump(int timeoutMs)
{
    if (fProcess == nullptr)
        return false;
    bool running = fProcess->Pump(timeoutMs);
    return running || fProcess->OutputAvailable() > 0 || fProcess->ErrorOutputAvailable() > 0;
}

int32_t VProcessLauncher::WaitForExit()
{
    if (fProcess == nullptr)
        return -1;
    fProcess->CloseInputWhenWritten();
    PumpUntil([this] { return fProcess->HasExited() || fProcess->HeldByOutput(); });
    return fProcess->HasExited() ? fProcess->ExitCode() : -1;
}

int32_t VProcessLauncher::GetExitCode() const
{
    return fProcess != nullptr && fProcess->HasExited() ? fProcess->ExitCode() : 0;
}
