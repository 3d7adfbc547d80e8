// The administrator's event log: the system log (syslog) under the application's name.
// An event identifier keeps the message-compiler layout: the two top bits are the
// severity (0 success, 1 information, 2 warning, 3 error), the low 16 bits the
// message number, whose text is item n of 'STR#' 1099 with "%1", "%2"... standing for
// the arguments. Severities go to the priorities LOG_INFO (success, information),
// LOG_WARNING and LOG_ERR. The messages are Mac Roman resources, the arguments UTF-8
// (the language's texts are converted by LogLanguageEvent); every text is logged as
// data ("%s"), never as a format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int16_t kEventMessagesList = 1099;

enum : uint32_t {
    kEventTransactionProblem = 0x80000001, // a 16-bit number
    kEventDatabaseOpened = 2,              // the database name
    kEventWebServerStarted = 3,
    kEventWebServerStopped = 4,
    kEventLanguageWarning = 0x80000006,    // the language's text
    kEventLanguageError = 0xC0000007,
    kEventLanguageInformation = 0x40000008,
};

// One argument of an event: a number written in decimal, or a text.
struct EventArgument {
    bool isNumber = false;
    int32_t number = 0;
    std::string text; // UTF-8
    static EventArgument Number(int32_t n) { return EventArgument { true, n, {} }; }
    static EventArgument Text(std::string t) { return EventArgument { false, 0, std::move(t) }; }
};

// Where the entries go: syslog by default; tests put their own.
using EventLogSink = std::function<void(const std::string& ident, int priority, const std::string& text)>;
EventLogSink SetEventLogSink(EventLogSink sink);

// Creates the logger under `source` (the application name); 0, or -1 when it cannot
// be opened. A second start replaces the first.
int16_t StartEventLog(const std::string& source, const std::string& messageFile);
void StopEventLog();
bool EventLogStarted();

// The syslog priority of an identifier's severity.
int EventPriority(uint32_t identifier);
// The entry's text: the message with its arguments put in (the arguments alone,
// separated by blanks, when the message has no text).
std::string EventText(uint32_t identifier, const std::vector<EventArgument>& arguments);
// 0 without a logger (nothing written) and when written; -1 when the logger is not open.
int16_t LogEvent(uint32_t identifier, const std::vector<EventArgument>& arguments);
// The language's event-log command (its text in Mac Roman): type 1 a warning, 2 an
// error, any other information.
int16_t LogLanguageEvent(int32_t type, const std::string& text);

// Fills the global initialisation's event-log step.
void InstallEventLog();
