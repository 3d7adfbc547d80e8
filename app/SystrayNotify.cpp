#include "app/SystrayNotify.h"

#include <memory>

namespace {

constexpr uint32_t kFlagMessage = 1, kFlagIcon = 2, kFlagTip = 4, kFlagInfo = 16;
constexpr uint32_t kInfoIcon = 1;

std::unique_ptr<VSystrayNotify> gIcon;

std::string Cut(const std::string& s, size_t n) { return s.substr(0, n); }

} // namespace

SystrayShell& TheSystrayShell()
{
    static SystrayShell shell;
    return shell;
}

VSystrayNotify::VSystrayNotify() = default;

VSystrayNotify::~VSystrayNotify()
{
    KillTimer();
    if (shown_) {
        record_.flags = 0;
        TheSystrayShell().notify(kSystrayDelete, record_);
    }
}

void VSystrayNotify::StartTimer()
{
    TheSystrayShell().startTimer(kSystrayTimerId, timeout_);
    timerRunning_ = true;
}

void VSystrayNotify::KillTimer()
{
    if (!timerRunning_)
        return;
    TheSystrayShell().killTimer(kSystrayTimerId);
    timerRunning_ = false;
}

void VSystrayNotify::Show()
{
    if (shown_)
        return;
    const int32_t version = TheSystrayShell().majorVersion;
    record_ = SystrayRecord {};
    record_.size = version <= 5 ? 88 : version == 6 ? 488 : 504;
    record_.flags = kFlagMessage;
    record_.infoFlags = infoFlags_;
    record_.icon = iconResource_ == -1 && ownIcon_ ? ownIcon_ : 1; // 1: the program's own icon
    record_.flags |= kFlagIcon;
    record_.timeout = timeout_;
    if (!text_.empty()) {
        record_.text = Cut(text_, 255);
        record_.flags |= kFlagMessage;
    }
    if (!title_.empty()) {
        record_.flags |= kFlagInfo;
        record_.infoFlags = kInfoIcon;
        record_.title = Cut(title_, 63);
    }
    record_.flags |= kFlagTip;
    record_.tip = Cut(tip_, version > 5 ? 127 : 63);
    TheSystrayShell().notify(kSystrayAdd, record_);
    shown_ = true;
    if (autoHide_)
        StartTimer();
}

void VSystrayNotify::Hide()
{
    record_.flags = 0;
    TheSystrayShell().notify(kSystrayDelete, record_);
    shown_ = false;
    KillTimer();
}

void VSystrayNotify::SetBalloon(const std::string& title, const std::string& text)
{
    title_ = title;
    text_ = text;
    if (!shown_)
        return;
    record_.flags = kFlagInfo;
    record_.title = Cut(title, 63);
    record_.text = Cut(text, 255);
    record_.infoFlags = title.empty() ? 0 : kInfoIcon;
    record_.timeout = timeout_;
    TheSystrayShell().notify(kSystrayModify, record_);
}

void VSystrayNotify::SetTip(const std::string& text)
{
    tip_ = text;
    if (!shown_)
        return;
    record_.flags = kFlagTip;
    record_.tip = Cut(text, TheSystrayShell().majorVersion > 5 ? 127 : 63);
    TheSystrayShell().notify(kSystrayModify, record_);
}

void VSystrayNotify::SetIcon(intptr_t icon)
{
    if (!icon || !shown_) {
        iconResource_ = -1;
        ownIcon_ = icon;
        return;
    }
    ownIcon_ = icon;
    record_.flags = kFlagIcon;
    record_.icon = icon;
    TheSystrayShell().notify(kSystrayModify, record_);
    iconResource_ = -1;
}

void VSystrayNotify::SetAutoHide(bool on)
{
    autoHide_ = on;
    if (!on)
        KillTimer();
    else if (shown_ && !timerRunning_)
        StartTimer();
}

int32_t VSystrayNotify::HandleMessage(uint32_t message, int32_t code)
{
    if (message == kQueryEndSession)
        return 1;
    const bool balloonEnded = message == kSystrayCallbackMessage &&
                              (code == kSystrayBalloonHidden || code == kSystrayBalloonTimedOut ||
                                  code == kSystrayBalloonClicked);
    if (message == kTimerMessage || balloonEnded) {
        if (autoHide_ && shown_)
            Hide();
        return 0;
    }
    if (message == kSystrayCallbackMessage && uint32_t(code) == kMouseMove)
        SetTip("");
    return 0;
}

VSystrayNotify* TheSystrayIcon() { return gIcon.get(); }

void CreateSystrayIcon()
{
    if (gIcon)
        return;
    gIcon = std::make_unique<VSystrayNotify>();
    gIcon->SetAutoHide(true);
}

void DeleteSystrayIcon() { gIcon.reset(); }
