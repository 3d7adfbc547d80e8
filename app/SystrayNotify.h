// The program's icon in the desktop's notification area and its balloon messages: one
// object for the program, made at start-up with auto-hide on. The desktop has no such
// area here, so what the icon shows is kept (and read back by tests) and the calls
// that would reach the shell go through SystrayShell, which does nothing unless a
// test records it.
//
// Shown and hidden: Show adds the icon (once), Hide removes it. With auto-hide on, a
// shown icon goes away when timer 666 fires or when the balloon ends (codes 1027
// hidden, 1028 timed out, 1029 clicked). Texts are cut as the shell's record holds
// them: title 63, balloon text 255, tip 127 (63 for a shell of version 5 or older).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

inline constexpr int32_t kSystrayTimerId = 666;
inline constexpr uint32_t kSystrayCallbackMessage = 0x8064;
inline constexpr int32_t kSystrayBalloonHidden = 1027, kSystrayBalloonTimedOut = 1028,
                         kSystrayBalloonClicked = 1029;
inline constexpr const char* kSystrayWindowClass = "__TRAYNOTIFYHWND__";
inline constexpr const char* kSystrayWindowProperty = "notihwnd";

// What the icon record holds when it is handed to the shell.
struct SystrayRecord {
    uint32_t flags = 0;        // 1 message, 2 icon, 4 tip, 16 information
    uint32_t infoFlags = 0;    // 1 the information icon
    uint32_t timeout = 0;
    uint32_t size = 0;         // 88, 488 or 504 by the shell's version
    std::string tip, title, text;
    intptr_t icon = 0;
};

// The shell's side (no-ops here); tests record the calls.
struct SystrayShell {
    int32_t majorVersion = 6;
    std::function<void(int32_t action, const SystrayRecord& record)> notify = [](int32_t, const SystrayRecord&) {};
    std::function<void(int32_t id, uint32_t milliseconds)> startTimer = [](int32_t, uint32_t) {};
    std::function<void(int32_t id)> killTimer = [](int32_t) {};
};
enum : int32_t { kSystrayAdd = 0, kSystrayModify = 1, kSystrayDelete = 2 };
SystrayShell& TheSystrayShell();

class VSystrayNotify {
public:
    VSystrayNotify();
    ~VSystrayNotify();
    VSystrayNotify(const VSystrayNotify&) = delete;
    VSystrayNotify& operator=(const VSystrayNotify&) = delete;

    void Show();
    void Hide();
    void SetBalloon(const std::string& title, const std::string& text);
    void SetTip(const std::string& text);
    // A null icon, or one set while hidden, is used at the next Show.
    void SetIcon(intptr_t icon);
    void SetAutoHide(bool on);
    void SetBalloonTimeout(uint32_t milliseconds) { timeout_ = milliseconds; }

    // The hidden window's messages: the timer and the callback message with its code.
    int32_t HandleMessage(uint32_t message, int32_t code);
    static constexpr uint32_t kTimerMessage = 0x0113, kQueryEndSession = 0x0011, kMouseMove = 0x0200;

    bool IsShown() const { return shown_; }
    bool TimerRunning() const { return timerRunning_; }
    bool AutoHide() const { return autoHide_; }
    uint32_t BalloonTimeout() const { return timeout_; }
    // What the shell was last given.
    const SystrayRecord& Record() const { return record_; }

private:
    void StartTimer();
    void KillTimer();

    std::string title_, text_, tip_;
    uint32_t infoFlags_ = 0;
    SystrayRecord record_;
    int32_t iconResource_ = -1;
    intptr_t ownIcon_ = 0;
    bool shown_ = false;
    uint32_t timeout_ = 10000;
    bool autoHide_ = false;
    bool timerRunning_ = false;
};

// The program's icon (null before start-up made it and after its release).
VSystrayNotify* TheSystrayIcon();
void CreateSystrayIcon();
void DeleteSystrayIcon();
