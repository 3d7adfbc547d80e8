/*
 * Turns numbered events into lines of the system log. LogEvent takes the priority from the
 * identifier's top bits, builds the text from the message resource and the arguments, and hands
 * both to a replaceable sink, which is syslog at the start. StartEventLog must have run first,
 * since without a logger an event is dropped and still answers 0. The logger and the sink are
 * shared by the whole program, and replacing one leaves the other alone.
 */
#include "app/EventLog.h"

#include "app/GlobalInit.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <memory>
#include <syslog.h>

namespace {

struct Logger {
    std::string ident; // syslog keeps the pointer: it lives as long as the logger
    bool open = false;
};

std::unique_ptr<Logger> gLogger;

void SystemLog(const std::string& ident, int priority, const std::string& text)
{
    (void)ident; // given to openlog when the logger started
    syslog(priority, "%s", text.c_str());
}

EventLogSink gSink = SystemLog;

std::string Utf8(const std::string& mac) { return TbMacRomanToUtf8(mac.data(), mac.size()); }

std::string Message(uint32_t identifier)
{
    const uint32_t number = identifier & 0xFFFF;
    // Items count from 1, and a number above 0x7FFF would turn negative in the 16-bit item
    // argument. 0xC0000007 asks for item 7.
    if (number == 0 || number > 0x7FFF)
        return std::string();
    Str255 text = { 0 };
    TbStringListGetItem(text, kEventMessagesList, int16_t(number));
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace

EventLogSink SetEventLogSink(EventLogSink sink)
{
    EventLogSink old = gSink;
    // An empty sink brings syslog back, so gSink can always be called.
    gSink = sink ? std::move(sink) : EventLogSink(SystemLog);
    return old;
}

int16_t StartEventLog(const std::string& source, const std::string& messageFile)
{
    (void)messageFile; // the messages are the program's own resources
    // The old log is closed before its name is freed.
    StopEventLog();
    gLogger = std::make_unique<Logger>();
    gLogger->ident = source.empty() ? std::string("7Q") : Utf8(source);
    openlog(gLogger->ident.c_str(), LOG_PID, LOG_USER);
    gLogger->open = true;
    return 0;
}

void StopEventLog()
{
    if (!gLogger)
        return;
    if (gLogger->open)
        closelog();
    // Freed only after closelog, because syslog may use the name until then.
    gLogger.reset();
}

bool EventLogStarted() { return gLogger != nullptr; }

int EventPriority(uint32_t identifier)
{
    // 0xC0000007 gives 3, an error; 0x80000006 gives 2, a warning.
    switch (identifier >> 30) {
    case 2: return LOG_WARNING;
    case 3: return LOG_ERR;
    default: return LOG_INFO;
    }
}

std::string EventText(uint32_t identifier, const std::vector<EventArgument>& arguments)
{
    std::vector<std::string> texts;
    for (const EventArgument& a : arguments)
        texts.push_back(a.isNumber ? std::to_string(a.number) : a.text);
    const std::string message = Utf8(Message(identifier));
    if (message.empty()) {
        std::string joined;
        for (const std::string& t : texts)
            joined += (joined.empty() ? "" : " ") + t;
        return joined;
    }
    // One pass: an argument's own "%1" is never replaced again.
    std::string out;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '%' && i + 1 < message.size() && message[i + 1] >= '1' && message[i + 1] <= '9') {
            const size_t n = size_t(message[i + 1] - '1');
            // A placeholder without an argument vanishes from the text. Only one digit is read, so
            // "%10" is argument 1 followed by "0", and a "%" before anything but 1 to 9 is copied
            // as it stands.
            if (n < texts.size())
                out += texts[n];
            ++i;
        } else {
            out += message[i];
        }
    }
    return out;
}

int16_t LogEvent(uint32_t identifier, const std::vector<EventArgument>& arguments)
{
    if (!gLogger)
        return 0;
    if (!gLogger->open)
        return -1;
    gSink(gLogger->ident, EventPriority(identifier), EventText(identifier, arguments));
    return 0;
}

int16_t LogLanguageEvent(int32_t type, const std::string& text)
{
    const uint32_t id = type == 1 ? kEventLanguageWarning : type == 2 ? kEventLanguageError : kEventLanguageInformation;
    // Converted here because EventText joins arguments to a message already in UTF-8.
    return LogEvent(id, { EventArgument::Text(Utf8(text)) });
}

void InstallEventLog()
{
    GlobalInitHooksInUse().startEventLog = [](const std::string& source, const std::string& file) {
        StartEventLog(source, file);
    };
}
