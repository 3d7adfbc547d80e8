// The SDL window or its headless stand-in, the screen surface, the translation of
// input into host messages, and the self-pipe that carries quit signals to the pump.
#include "host/Display.h"

#include "host/InputState.h"
#include "host/SdlLibrary.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

// Virtual-key codes the translation hands on (the letters and digits are their
// upper-case characters).
enum : uint8_t {
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12,
    kVkPause = 0x13,
    kVkCapital = 0x14,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkPrior = 0x21,
    kVkNext = 0x22,
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkSnapshot = 0x2C,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVkLWin = 0x5B,
    kVkRWin = 0x5C,
    kVkApps = 0x5D,
    // KeyOf counts up from here for the keys that have no name of their own: keypad 7 is 0x60 + 1
    // + 6, or 0x67.
    kVkNumpad0 = 0x60,
    kVkMultiply = 0x6A,
    kVkAdd = 0x6B,
    kVkSubtract = 0x6D,
    kVkDecimal = 0x6E,
    kVkDivide = 0x6F,
    // The start of the run of function keys: F5 is 0x70 + 4, or 0x74. F10 has a name because
    // TranslateKey treats it as a system key.
    kVkF1 = 0x70,
    kVkF10 = 0x79,
    kVkNumLock = 0x90,
    kVkScroll = 0x91,
    kVkOem1 = 0xBA,      // ;
    kVkOemPlus = 0xBB,   // =
    kVkOemComma = 0xBC,
    kVkOemMinus = 0xBD,
    kVkOemPeriod = 0xBE,
    kVkOem2 = 0xBF,      // /
    kVkOem3 = 0xC0,      // `
    kVkOem4 = 0xDB,      // [
    kVkOem5 = 0xDC,      // backslash
    kVkOem6 = 0xDD,      // ]
    kVkOem7 = 0xDE,      // '
};

// The message carries vk while the input state is told the sided key: right Control gives
// kVkControl in the message and kHostKeyRightControl in the state.
struct KeyInfo {
    uint8_t vk = 0;       // 0: a key the program does not know
    uint8_t sided = 0;    // the left or right modifier key, 0 for others
    // Tells apart keys that share a code, such as the keypad's Enter and the main one.
    bool extended = false;
};

// The character the layout gives the key decides first, and its place on the keyboard only when
// that character is not known here.
KeyInfo KeyOf(const SDL_Keysym& keysym)
{
    const SDL_Keycode sym = keysym.sym;
    if (sym >= SDLK_a && sym <= SDLK_z)
        return { uint8_t('A' + (sym - SDLK_a)), 0, false };
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return { uint8_t('0' + (sym - SDLK_0)), 0, false };
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return { uint8_t(kVkF1 + (sym - SDLK_F1)), 0, false };
    // SDL's codes for F13 to F24 do not follow on from F12, so they need a range of their own: F13
    // is 0x70 + 12, or 0x7C.
    if (sym >= SDLK_F13 && sym <= SDLK_F24)
        return { uint8_t(kVkF1 + 12 + (sym - SDLK_F13)), 0, false };
    // SDL numbers the keypad 1 to 9 and then 0, so the 0 has its own case in the switch.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return { uint8_t(kVkNumpad0 + 1 + (sym - SDLK_KP_1)), 0, false };
    switch (sym) {
    case SDLK_BACKSPACE: return { kVkBack, 0, false };
    case SDLK_TAB: return { kVkTab, 0, false };
    case SDLK_RETURN: return { kVkReturn, 0, false };
    case SDLK_KP_ENTER: return { kVkReturn, 0, true };
    case SDLK_ESCAPE: return { kVkEscape, 0, false };
    case SDLK_SPACE: return { kVkSpace, 0, false };
    case SDLK_PAUSE: return { kVkPause, 0, false };
    case SDLK_CAPSLOCK: return { kVkCapital, 0, false };
    case SDLK_PAGEUP: return { kVkPrior, 0, true };
    case SDLK_PAGEDOWN: return { kVkNext, 0, true };
    case SDLK_END: return { kVkEnd, 0, true };
    case SDLK_HOME: return { kVkHome, 0, true };
    case SDLK_LEFT: return { kVkLeft, 0, true };
    case SDLK_UP: return { kVkUp, 0, true };
    case SDLK_RIGHT: return { kVkRight, 0, true };
    case SDLK_DOWN: return { kVkDown, 0, true };
    case SDLK_PRINTSCREEN: return { kVkSnapshot, 0, true };
    case SDLK_INSERT: return { kVkInsert, 0, true };
    case SDLK_DELETE: return { kVkDelete, 0, true };
    case SDLK_LGUI: return { kVkLWin, 0, true };
    case SDLK_RGUI: return { kVkRWin, 0, true };
    case SDLK_APPLICATION: return { kVkApps, 0, true };
    case SDLK_KP_0: return { kVkNumpad0, 0, false };
    case SDLK_KP_MULTIPLY: return { kVkMultiply, 0, false };
    case SDLK_KP_PLUS: return { kVkAdd, 0, false };
    case SDLK_KP_MINUS: return { kVkSubtract, 0, false };
    case SDLK_KP_PERIOD: return { kVkDecimal, 0, false };
    case SDLK_KP_DIVIDE: return { kVkDivide, 0, true };
    case SDLK_NUMLOCKCLEAR: return { kVkNumLock, 0, true };
    case SDLK_SCROLLLOCK: return { kVkScroll, 0, false };
    case SDLK_LSHIFT: return { kVkShift, kHostKeyLeftShift, false };
    case SDLK_RSHIFT: return { kVkShift, kHostKeyRightShift, false };
    case SDLK_LCTRL: return { kVkControl, kHostKeyLeftControl, false };
    case SDLK_RCTRL: return { kVkControl, kHostKeyRightControl, true };
    case SDLK_LALT: return { kVkMenu, kHostKeyLeftAlt, false };
    case SDLK_RALT: return { kVkMenu, kHostKeyRightAlt, true };
    case SDLK_SEMICOLON: return { kVkOem1, 0, false };
    case SDLK_EQUALS: return { kVkOemPlus, 0, false };
    case SDLK_COMMA: return { kVkOemComma, 0, false };
    case SDLK_MINUS: return { kVkOemMinus, 0, false };
    case SDLK_PERIOD: return { kVkOemPeriod, 0, false };
    case SDLK_SLASH: return { kVkOem2, 0, false };
    case SDLK_BACKQUOTE: return { kVkOem3, 0, false };
    case SDLK_LEFTBRACKET: return { kVkOem4, 0, false };
    case SDLK_BACKSLASH: return { kVkOem5, 0, false };
    case SDLK_RIGHTBRACKET: return { kVkOem6, 0, false };
    case SDLK_QUOTE: return { kVkOem7, 0, false };
    default: break;
    }
    // Layouts whose keys give other characters: the key's place decides.
    const SDL_Scancode sc = keysym.scancode;
    // On a Cyrillic layout, say, the key in the place of A sends another letter; it still counts
    // as 'A', which keeps Control chords working.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return { uint8_t('A' + (sc - SDL_SCANCODE_A)), 0, false };
    // The top row is also numbered 1 to 9 and then 0. On a French layout the unshifted first key
    // gives '&' and is taken as '1' here.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return { uint8_t('1' + (sc - SDL_SCANCODE_1)), 0, false };
    if (sc == SDL_SCANCODE_0)
        return { uint8_t('0'), 0, false };
    // The code stays 0, and TranslateKey drops the event.
    return {};
}

struct Watch {
    int fd;
    std::function<void()> onReadable;
    short events = POLLIN;
};

// Used without a lock by the thread that pumps. The waker's thread must stay away from it and
// works on its own copy of the descriptors.
struct DisplayState {
    bool started = false;
    bool headless = true;
    HostDisplayOptions options;
    SDL_Window* window = nullptr;
    // Also true for a headless frame, which has no window. Code that calls SDL therefore tests
    // window, and code about the frame tests this.
    bool frame = false;
    bool visible = false;
    HostRect frameRect;
    std::string title;
    // Owned here, with the size of frameRect; ReplaceScreen swaps it when that size changes.
    cairo_surface_t* screen = nullptr;
    uint32_t presents = 0;
    std::deque<HostMessage> queue;
    // Goes up with each message and never down. The pump compares it before and after; the queue's
    // length would mislead when a callback takes messages out.
    uint64_t posted = 0;
    std::vector<Watch> watches;
    // The last button press, for double clicks.
    bool pressValid = false;
    uint8_t pressButton = 0;
    uint32_t pressTime = 0;
    int32_t pressX = 0;
    int32_t pressY = 0;
};

DisplayState& State()
{
    static DisplayState state;
    return state;
}

// The self-pipe: written by the signal handler, read by the pump.
int gPipe[2] = { -1, -1 };
// The handlers found at installation, which HostSignalsRemove puts back.
struct sigaction gOldTerm {};
struct sigaction gOldHup {};
struct sigaction gOldInt {};
// Written by DrainPipe in the pump and not by the signal handler, so a plain bool is enough.
bool gQuitRequested = false;
int gQuitSignal = 0;

// Runs in signal context, where most library calls are forbidden; write is among those allowed.
// All other work waits for DrainPipe.
void OnQuitSignal(int signo)
{
    // The write may change errno under the code that was interrupted, which may be about to read
    // it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    if (gPipe[1] >= 0) {
        // A full pipe already holds a request; nothing is lost by dropping this one.
        [[maybe_unused]] ssize_t n = write(gPipe[1], &byte, 1);
    }
    errno = saved;
}

// The one way into the queue. A message pushed past it would not be counted, and the pump would
// report that nothing came.
void Post(HostMessage message)
{
    DisplayState& s = State();
    s.queue.push_back(std::move(message));
    ++s.posted;
}

// Pointer and modifiers are read at the moment of the call, so a translator has to update the
// input state before it builds its message.
HostMessage MakeMessage(uint32_t number, uint64_t wParam, int64_t lParam, uint32_t time)
{
    HostMessage m;
    m.message = number;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = time;
    HostInputGetPointer(m.x, m.y);
    m.keys = int16_t((HostInputIsKeyDown(kHostKeyShift) ? kHostMsgKeyShift : 0)
                     | (HostInputIsKeyDown(kHostKeyControl) ? kHostMsgKeyControl : 0)
                     | (HostInputIsKeyDown(kHostKeyAlt) ? kHostMsgKeyAlt : 0)
                     | (HostInputIsLockOn(kHostKeyCapsLock) ? kHostMsgKeyCapsLock : 0));
    return m;
}

// Reads the state after the event was recorded: the bits of a press include the button pressed,
// those of a release no longer do.
uint64_t MouseKeyBits()
{
    uint64_t bits = 0;
    if (HostInputIsKeyDown(kHostKeyLeftButton))
        bits |= kHostMkLButton;
    if (HostInputIsKeyDown(kHostKeyRightButton))
        bits |= kHostMkRButton;
    if (HostInputIsKeyDown(kHostKeyMiddleButton))
        bits |= kHostMkMButton;
    if (HostInputIsKeyDown(kHostKeyShift))
        bits |= kHostMkShift;
    if (HostInputIsKeyDown(kHostKeyControl))
        bits |= kHostMkControl;
    return bits;
}

// The pipe does not block, so reading goes on until it is empty and the loop ends there.
void DrainPipe()
{
    if (gPipe[0] < 0)
        return;
    unsigned char buffer[64];
    bool any = false;
    for (;;) {
        const ssize_t n = read(gPipe[0], buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            // The last byte wins: SIGHUP followed by SIGTERM arrives as 1, 15 and leaves 15.
            gQuitSignal = buffer[n - 1];
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (!any)
        return;
    // One log-off request however many signals came.
    if (!gQuitRequested)
        Post(MakeMessage(kHostMsgQueryEndSession, 0, kHostEndSessionLogOff, HostSdl() ? Sdl().GetTicks() : 0));
    // Stays set until HostClearQuitRequest. Until then further signals update gQuitSignal but post
    // no second message.
    gQuitRequested = true;
}

// SDL cannot wait on descriptors: while the window's wait runs, a thread of its own
// waits on the signal pipe and the watched descriptors, and wakes the wait with an
// event of its own (which nothing translates) when one of them is readable. The pump
// then serves them at once instead of at its time-out.
class DescriptorWaker {
public:
    // Destroying a std::thread that is still joinable ends the process, so it is joined first.
    ~DescriptorWaker() { Stop(); }

    // Before the wait: these descriptors wake it.
    void Arm(std::vector<pollfd> fds)
    {
        // Without the thread the window's wait simply runs to its time-out, and the pump looks at
        // the descriptors after that.
        if (!Start())
            return;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fFds = std::move(fds);
            fArmed = true;
            // Marks the lists that Run is still polling as out of date, so that a late result from
            // an earlier wait cannot wake this one.
            ++fGeneration;
        }
        // The thread is either in poll, which the eventfd ends, or waiting on the condition, which
        // the notify ends. The caller cannot tell which, so both are signalled.
        Kick();
        fChanged.notify_one();
    }
    // After the wait: nothing wakes it any more.
    void Disarm()
    {
        if (!fThread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fArmed = false;
            ++fGeneration;
        }
        // Brings the thread out of poll and back to the condition. A thread already waiting there
        // needs no notify, since it has nothing to do.
        Kick();
    }
    void Stop()
    {
        if (!fThread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fQuit = true;
        }
        Kick();
        fChanged.notify_one();
        // Joined before the descriptor is closed, because the thread polls and reads it. Clearing
        // fKick and fQuit afterwards lets a later Arm start a new thread.
        fThread.join();
        close(fKick);
        fKick = -1;
        fQuit = false;
    }

private:
    bool Start()
    {
        if (fThread.joinable())
            return true;
        // The event number is asked for once and kept across Stop, as SDL has a limited supply and
        // takes none back.
        if (fEventType == 0) {
            const Uint32 type = Sdl().RegisterEvents(1);
            if (type == Uint32(-1))
                return false;
            fEventType = type;
        }
        // Non-blocking, so that Run can try to drain it when a watched descriptor, and not a kick,
        // ended the poll.
        fKick = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fKick < 0)
            return false;
        // Started last: Run uses fKick from its first round on.
        fThread = std::thread([this] { Run(); });
        return true;
    }
    void Kick()
    {
        const uint64_t one = 1;
        if (fKick >= 0 && write(fKick, &one, sizeof one) < 0) {
            // Already kicked: the counter is not 0, and the wait sees it.
        }
    }
    void Run()
    {
        std::unique_lock<std::mutex> lock(fMutex);
        for (;;) {
            fChanged.wait(lock, [&] { return fQuit || fArmed; });
            if (fQuit)
                return;
            const uint64_t generation = fGeneration;
            std::vector<pollfd> list;
            // Always at index 0, so the loop below starts at 1 and counts just the watched
            // descriptors.
            list.push_back({ fKick, POLLIN, 0 });
            list.insert(list.end(), fFds.begin(), fFds.end());
            // The lock is released for the poll; holding it would block Arm and Disarm for as long
            // as nothing is readable.
            lock.unlock();
            int ready = poll(list.data(), nfds_t(list.size()), -1);
            uint64_t drained = 0;
            // A kick left over from Arm while the thread sat at the condition ends the first poll
            // at once. It is drained here and, still armed, the loop polls again.
            if (read(fKick, &drained, sizeof drained) < 0) {
                // Nothing to drain: the wake came from a watched descriptor.
            }
            bool readable = false;
            // Any revents bit counts, so an error or a hang-up on a descriptor wakes the pump as
            // well.
            for (size_t i = 1; ready > 0 && i < list.size(); ++i)
                readable = readable || list[i].revents != 0;
            lock.lock();
            if (readable && fArmed && fGeneration == generation) {
                // One wake for each arming. A descriptor stays readable until the pump serves it,
                // and without this the loop would fill SDL's queue with events.
                fArmed = false;
                SDL_Event event {};
                event.type = fEventType;
                // Pushed while the lock is held: once Disarm has had the lock, no event of that
                // arming can still follow.
                Sdl().PushEvent(&event);
            }
        }
    }

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<pollfd> fFds;
    bool fArmed = false;
    bool fQuit = false;
    uint64_t fGeneration = 0;
    int fKick = -1;
    Uint32 fEventType = 0;
    std::thread fThread;
};

DescriptorWaker& Waker()
{
    static DescriptorWaker waker;
    return waker;
}

// Waits on the pipe and the watched descriptors and serves what is ready.
void ServeDescriptors(uint32_t timeoutMs)
{
    DisplayState& s = State();
    std::vector<pollfd> fds;
    if (gPipe[0] >= 0)
        fds.push_back({ gPipe[0], POLLIN, 0 });
    for (const Watch& w : s.watches)
        fds.push_back({ w.fd, w.events, 0 });
    // poll takes an int, and a negative one means no time limit, so 0xFFFFFFFF becomes INT_MAX and
    // not -1.
    int timeout = timeoutMs > uint32_t(INT_MAX) ? INT_MAX : int(timeoutMs);
    int ready;
    for (;;) {
        // With no descriptors at all this is a plain sleep for the time-out, which is how a
        // headless pump waits.
        ready = poll(fds.empty() ? nullptr : fds.data(), nfds_t(fds.size()), timeout);
        if (ready < 0 && errno == EINTR) {
            // Usually our own signal: its byte is in the pipe now.
            timeout = 0;
            continue;
        }
        break;
    }
    if (ready <= 0)
        return;
    // Gathered first and called afterwards. The pipe is drained in the loop below, so a quit
    // request is queued before any callback runs.
    std::vector<int> readable;
    for (const pollfd& p : fds) {
        if (p.revents == 0)
            continue;
        if (p.fd == gPipe[0])
            DrainPipe();
        else
            readable.push_back(p.fd);
    }
    // A callback may change the watches; look each one up again.
    for (int fd : readable) {
        auto it = std::find_if(s.watches.begin(), s.watches.end(), [fd](const Watch& w) { return w.fd == fd; });
        if (it != s.watches.end()) {
            // Copied because the callback may unwatch its own descriptor, which would destroy the
            // function while it runs.
            std::function<void()> callback = it->onReadable;
            if (callback)
                callback();
        }
    }
}

// On failure the old surface stays in place. HostDisplayCreateFrame, which starts without one,
// recognises a failure by the null it finds.
void ReplaceScreen(int32_t width, int32_t height)
{
    DisplayState& s = State();
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through the surface's status and not with a null pointer; the failed
    // surface is released like any other.
    if (cairo_surface_status(fresh) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(fresh);
        return;
    }
    cairo_t* cr = cairo_create(fresh);
    // White first, then the old picture at the top left. Growing from 800x600 to 1000x700 leaves a
    // white strip 200 wide on the right and 100 high below; shrinking cuts the picture off.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (s.screen) {
        cairo_set_source_surface(cr, s.screen, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(s.screen);
    }
    cairo_destroy(cr);
    s.screen = fresh;
}

void OnSizeChanged(int32_t width, int32_t height, uint32_t time)
{
    DisplayState& s = State();
    if (!s.frame || width <= 0 || height <= 0)
        return;
    // The surface is replaced only for a real change of size, but the size message below goes out
    // either way.
    if (width != s.frameRect.Width() || height != s.frameRect.Height()) {
        s.frameRect.right = s.frameRect.left + width;
        s.frameRect.bottom = s.frameRect.top + height;
        ReplaceScreen(width, height);
    }
    uint64_t kind = kHostSizeRestored;
    // The size event does not say why the size changed, so the window's flags tell maximised from
    // restored.
    if (s.window && (Sdl().GetWindowFlags(s.window) & SDL_WINDOW_MAXIMIZED))
        kind = kHostSizeMaximized;
    Post(MakeMessage(kHostMsgSize, kind, HostMakeLParam(width, height), time));
}

void TranslateWindowEvent(const SDL_WindowEvent& e)
{
    DisplayState& s = State();
    const uint32_t t = e.timestamp;
    switch (e.event) {
    // SDL reports a resize by the user with a second event as well; that one falls to the default,
    // so a size is not handled twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        OnSizeChanged(e.data1, e.data2, t);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // The message carries the frame's size from before it was minimised, as frameRect is not
        // changed here.
        Post(MakeMessage(kHostMsgSize, kHostSizeMinimized,
                         HostMakeLParam(s.frameRect.Width(), s.frameRect.Height()), t));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        Post(MakeMessage(kHostMsgSize, kHostSizeRestored,
                         HostMakeLParam(s.frameRect.Width(), s.frameRect.Height()), t));
        break;
    case SDL_WINDOWEVENT_MOVED: {
        // Taken before the rectangle is overwritten: an 800x600 frame moved to 40,30 becomes { 40,
        // 30, 840, 630 }.
        const int32_t w = s.frameRect.Width();
        const int32_t h = s.frameRect.Height();
        s.frameRect = { e.data1, e.data2, e.data1 + w, e.data2 + h };
        Post(MakeMessage(kHostMsgMove, 0, HostMakeLParam(e.data1, e.data2), t));
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED: {
        // Several exposures share one paint message; another is posted once the queued one has
        // been taken out.
        const bool queued = std::any_of(s.queue.begin(), s.queue.end(),
                                        [](const HostMessage& m) { return m.message == kHostMsgPaint; });
        if (!queued)
            Post(MakeMessage(kHostMsgPaint, 0, 0, t));
        break;
    }
    // Application, window, focus; the loss of focus below sends the same three in the reverse
    // order.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Post(MakeMessage(kHostMsgActivateApp, 1, 0, t));
        Post(MakeMessage(kHostMsgActivate, 1, 0, t));
        Post(MakeMessage(kHostMsgSetFocus, 0, 0, t));
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Post(MakeMessage(kHostMsgKillFocus, 0, 0, t));
        Post(MakeMessage(kHostMsgActivate, 0, 0, t));
        Post(MakeMessage(kHostMsgActivateApp, 0, 0, t));
        break;
    case SDL_WINDOWEVENT_SHOWN:
        s.visible = true;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        s.visible = false;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Post(MakeMessage(kHostMsgClose, 0, 0, t));
        break;
    default:
        break;
    }
}

void PostChar(uint32_t character, bool sys, uint32_t time)
{
    // The 1 is the repeat count in the low bits of lParam.
    Post(MakeMessage(sys ? kHostMsgSysChar : kHostMsgChar, character, 1, time));
}

void TranslateKey(const SDL_KeyboardEvent& e)
{
    const KeyInfo key = KeyOf(e.keysym);
    if (key.vk == 0)
        return;
    const bool down = e.type == SDL_KEYDOWN;
    // Read before this event is recorded. The press of Alt itself finds it still up, which is why
    // the key's own code is tested as well below.
    const bool altBefore = HostInputIsKeyDown(kHostKeyAlt);
    HostInputSetKey(key.sided ? key.sided : key.vk, down);
    // Taken from SDL's own state and not counted from presses, so a lock switched while another
    // window had the keyboard is put right at the next key.
    HostInputSetLock(kHostKeyCapsLock, (e.keysym.mod & KMOD_CAPS) != 0);
    HostInputSetLock(kHostKeyNumLock, (e.keysym.mod & KMOD_NUM) != 0);
    const bool control = HostInputIsKeyDown(kHostKeyControl);
    // Alt chords (not with Control, which makes them AltGr chords) and F10 are system keys.
    const bool alt = altBefore || key.vk == kVkMenu;
    // Alt+F4 and F10 alone are system keys; Control+Alt+Q is not.
    const bool sys = key.vk == kVkF10 || (alt && !control);

    // A repeat count of 1 in the low 16 bits and SDL's scancode in bits 16 to 23: the A key,
    // scancode 4, gives 0x00040001.
    int64_t lParam = 1 | (int64_t(uint32_t(e.keysym.scancode) & 0xFF) << 16);
    if (key.extended)
        lParam |= kHostKeyExtended;
    // F10 without Alt is a system key too, but does not get this bit.
    if (alt && sys)
        lParam |= kHostKeyAltDown;
    if (!down || e.repeat)
        lParam |= kHostKeyWasDown;
    if (!down)
        lParam |= kHostKeyGoesUp;
    const uint32_t number = down ? (sys ? kHostMsgSysKeyDown : kHostMsgKeyDown) : (sys ? kHostMsgSysKeyUp : kHostMsgKeyUp);
    Post(MakeMessage(number, key.vk, lParam, e.timestamp));
    // Only presses give characters. With Alt held, any character comes from SDL's text event
    // through TranslateText.
    if (!down || alt)
        return;

    // Characters that SDL sends no text for: the control keys and Control chords.
    uint32_t character = 0;
    switch (key.vk) {
    case kVkReturn: character = 13; break;
    case kVkBack: character = 8; break;
    case kVkTab: character = 9; break;
    case kVkEscape: character = 27; break;
    default:
        // Control+C gives 'C' - 'A' + 1, or 3. The brackets and the backslash carry the series on
        // with 27 to 29, so Control+[ equals Escape.
        if (control) {
            if (key.vk >= 'A' && key.vk <= 'Z')
                character = uint32_t(key.vk - 'A' + 1);
            else if (key.vk == kVkOem4)
                character = 27;
            else if (key.vk == kVkOem5)
                character = 28;
            else if (key.vk == kVkOem6)
                character = 29;
        }
        break;
    }
    // A plain letter leaves 0 here: its text event follows, and posting it now as well would type
    // it twice.
    if (character != 0)
        PostChar(character, false, e.timestamp);
}

// The next code point of UTF-8 text, or 0 at its end; a malformed sequence is skipped.
uint32_t NextCodePoint(const unsigned char*& p, const unsigned char* end)
{
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80)
            return c;
        int more;
        uint32_t cp;
        // The lead byte tells how many bytes follow and holds the top bits: C3 A9 gives 3, then 3
        // << 6 | 0x29, which is 0xE9.
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        } else {
            continue;
        }
        // A sequence cut off by the end of the text ends the reading.
        if (end - p < more)
            return 0;
        bool ok = true;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // p still stands just behind the lead byte, so the byte that broke the sequence is read
        // afresh: C3 41 yields 'A'.
        if (!ok)
            continue;
        p += more;
        // The smallest value that needs so many further bytes. Longer spellings are refused: C0 80
        // would come out as 0, which the caller takes for the end of the text.
        static constexpr uint32_t kMinimum[4] = { 0, 0x80, 0x800, 0x10000 };
        if (cp < kMinimum[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            continue;
        return cp;
    }
    return 0;
}

void TranslateText(const SDL_TextInputEvent& e)
{
    // Bounded by the array's size, in case the text fills it without a closing zero.
    const size_t length = strnlen(e.text, sizeof e.text);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text);
    const unsigned char* end = p + length;
    // Just the left Alt: on many layouts the right one is AltGr, which types ordinary characters.
    const bool sys = HostInputIsKeyDown(kHostKeyLeftAlt) && !HostInputIsKeyDown(kHostKeyControl);
    // One message per code point, also for those above 0xFFFF.
    while (uint32_t cp = NextCodePoint(p, end))
        PostChar(cp, sys, e.timestamp);
}

void TranslateButton(const SDL_MouseButtonEvent& e)
{
    DisplayState& s = State();
    uint8_t key;
    uint32_t downMsg;
    switch (e.button) {
    case SDL_BUTTON_LEFT: key = kHostKeyLeftButton; downMsg = kHostMsgLButtonDown; break;
    case SDL_BUTTON_RIGHT: key = kHostKeyRightButton; downMsg = kHostMsgRButtonDown; break;
    case SDL_BUTTON_MIDDLE: key = kHostKeyMiddleButton; downMsg = kHostMsgMButtonDown; break;
    // Other buttons are dropped before they touch the pointer, the key state or the double-click
    // record.
    default: return;
    }
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    HostInputSetPointer(e.x, e.y);
    HostInputSetKey(key, down);
    // The numbers lie side by side for each button: down, up (+1), double click (+2).
    uint32_t number = down ? downMsg : downMsg + 1;
    if (down) {
        // The unsigned difference survives the wrap of the millisecond counter: a press at
        // 0xFFFFFFF0 and one at 0x10 are 32 ms apart.
        const bool second = s.pressValid && s.pressButton == e.button && e.timestamp - s.pressTime <= kHostDoubleClickMs &&
                            std::abs(e.x - s.pressX) <= kHostDoubleClickDistance &&
                            std::abs(e.y - s.pressY) <= kHostDoubleClickDistance;
        if (second) {
            number = downMsg + 2;
            s.pressValid = false; // a third press starts over
        } else {
            // A press too late, too far away or of another button counts as the first of a new
            // pair.
            s.pressValid = true;
            s.pressButton = e.button;
            s.pressTime = e.timestamp;
            s.pressX = e.x;
            s.pressY = e.y;
        }
    }
    Post(MakeMessage(number, MouseKeyBits(), HostMakeLParam(e.x, e.y), e.timestamp));
}

void TranslateWheel(const SDL_MouseWheelEvent& e)
{
    int32_t notches = e.y;
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    // 273 * 120 is 32760 and fits a signed 16-bit number; 274 * 120 would be 32880 and turn
    // negative.
    notches = std::clamp(notches, -273, 273); // stays within the 16-bit delta
    // Purely sideways scrolling ends up here and posts nothing.
    if (notches == 0)
        return;
    // One notch down is -120, stored as 0xFF88 in the upper half of the low 32 bits; read back as
    // a signed 16-bit value it is -120 again.
    const uint16_t delta = uint16_t(int16_t(notches * 120));
    int32_t x, y;
    // The x and y of a wheel event are amounts scrolled, so the position comes from the input
    // state.
    HostInputGetPointer(x, y);
    Post(MakeMessage(kHostMsgMouseWheel, (uint64_t(delta) << 16) | MouseKeyBits(), HostMakeLParam(x, y), e.timestamp));
}

bool HasDisplayToOpen()
{
    // A variable that is set but empty counts as not set.
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

int HostDisplayStart(const HostDisplayOptions& options)
{
    DisplayState& s = State();
    // A second start succeeds without effect; its options are ignored until the display has been
    // stopped.
    if (s.started)
        return 0;
    if (options.headlessWidth <= 0 || options.headlessHeight <= 0)
        return EINVAL;
    // Kept for a real window as well: HostDisplayWorkArea falls back on the headless size when no
    // display can be read.
    s.options = options;
    const char* env = std::getenv("SEVENQ_HEADLESS");
    s.headless = options.headless || (env && std::strcmp(env, "1") == 0) || !HasDisplayToOpen();
    std::string why;
    // Reached only when a window is wanted, so a headless run does not open the SDL library here.
    if (!s.headless && HostOpenSdl(&why) == nullptr) {
        std::fprintf(stderr, "7q: the display could not be opened (%s); running without a window\n", why.c_str());
        s.headless = true;
    }
    // Both hints go before InitSubSystem, since SDL decides about its signal handlers while it
    // starts up.
    if (!s.headless) {
        // SIGTERM, SIGHUP and SIGINT are ours (the self-pipe); SDL must not turn them into quits.
        Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The screen is drawn on the CPU; a plain framebuffer shows it without
        // loading a GL driver.
        Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
            // A display was asked for: say why none came rather than run on unseen.
            std::fprintf(stderr, "7q: the display could not be opened (%s); running without a window\n", Sdl().GetError());
            s.headless = true;
        }
    }
    // Falling back to headless still counts as a start; a caller who needs to know asks
    // HostDisplayIsHeadless.
    s.started = true;
    return 0;
}

// The watches, the signal pipe and a pending quit request outlive the stop.
void HostDisplayStop()
{
    DisplayState& s = State();
    if (!s.started)
        return;
    HostDisplayDestroyFrame();
    s.queue.clear();
    s.pressValid = false;
    // Before SDL's video is shut down, because the waker's thread pushes events into SDL.
    Waker().Stop();
    if (!s.headless)
        Sdl().QuitSubSystem(SDL_INIT_VIDEO);
    s.started = false;
    s.headless = true;
}

bool HostDisplayIsStarted() { return State().started; }
bool HostDisplayIsHeadless() { return State().headless; }

HostRect HostDisplayWorkArea(const HostRect& near)
{
    DisplayState& s = State();
    const HostRect headless { 0, 0, s.options.headlessWidth, s.options.headlessHeight };
    if (!s.started || s.headless)
        return headless;
    const int count = Sdl().GetNumVideoDisplays();
    HostRect best = headless;
    bool found = false;
    int64_t bestScore = 0;
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (Sdl().GetDisplayUsableBounds(i, &r) != 0)
            continue;
        const HostRect area { r.x, r.y, r.x + r.w, r.y + r.h };
        // With no rectangle to go by, the first display whose bounds can be read is taken.
        if (near.IsEmpty()) {
            if (!found)
                best = area;
            found = true;
            break;
        }
        // The largest overlap wins; without any, the nearest centre (negative distance).
        const int64_t w = std::min(near.right, area.right) - std::max(near.left, area.left);
        const int64_t h = std::min(near.bottom, area.bottom) - std::max(near.top, area.top);
        // Example: for { 1900, 0, 2100, 100 }, a display ending at x 1920 scores 20 * 100 = 2000
        // and its right-hand neighbour 180 * 100 = 18000, so the neighbour wins.
        int64_t score;
        if (w > 0 && h > 0) {
            score = w * h;
        } else {
            const int64_t dx = (int64_t(near.left) + near.right - area.left - area.right) / 2;
            const int64_t dy = (int64_t(near.top) + near.bottom - area.top - area.bottom) / 2;
            // The extra -1 keeps the score below 0 even for equal centres, so any overlap beats
            // it. Centres 300 and 400 apart score -250001.
            score = -(dx * dx + dy * dy) - 1;
        }
        // On equal scores the display listed first stays.
        if (!found || score > bestScore) {
            best = area;
            bestScore = score;
            found = true;
        }
    }
    return best;
}

// Returns 0 or an errno value. One frame can exist at a time, and a failed call leaves none
// behind.
int HostDisplayCreateFrame(const HostRect& frame, const std::string& titleUtf8, bool show)
{
    DisplayState& s = State();
    if (!s.started)
        return EINVAL;
    if (s.frame)
        return EEXIST;
    if (frame.IsEmpty())
        return EINVAL;
    if (!s.headless) {
        const uint32_t flags = SDL_WINDOW_RESIZABLE | (show ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
        s.window = Sdl().CreateWindow(titleUtf8.c_str(), frame.left, frame.top, frame.Width(), frame.Height(), flags);
        if (!s.window)
            return EIO;
    }
    s.frame = true;
    s.visible = show;
    s.frameRect = frame;
    if (s.window) {
        // The window manager may place or size the window otherwise.
        int x = frame.left, y = frame.top, w = frame.Width(), h = frame.Height();
        Sdl().GetWindowPosition(s.window, &x, &y);
        Sdl().GetWindowSize(s.window, &w, &h);
        if (w > 0 && h > 0)
            s.frameRect = { x, y, x + w, y + h };
    }
    s.title = titleUtf8;
    // Made after the window's real size is known, so that surface and window agree.
    ReplaceScreen(s.frameRect.Width(), s.frameRect.Height());
    if (!s.screen) {
        // Undoes the window and the fields set above, so a later attempt does not meet EEXIST.
        HostDisplayDestroyFrame();
        return ENOMEM;
    }
    return 0;
}

// Copes with a frame that is missing or half made, as HostDisplayStop and a failed creation rely
// on. Messages already queued stay.
void HostDisplayDestroyFrame()
{
    DisplayState& s = State();
    if (s.window) {
        Sdl().DestroyWindow(s.window);
        s.window = nullptr;
    }
    if (s.screen) {
        cairo_surface_destroy(s.screen);
        s.screen = nullptr;
    }
    s.frame = false;
    s.visible = false;
    s.frameRect = {};
    s.title.clear();
}

bool HostDisplayHasFrame() { return State().frame; }
HostRect HostDisplayFrameRect() { return State().frameRect; }

void HostDisplaySetTitle(const std::string& titleUtf8)
{
    DisplayState& s = State();
    s.title = titleUtf8;
    if (s.window)
        Sdl().SetWindowTitle(s.window, titleUtf8.c_str());
}

std::string HostDisplayTitle() { return State().title; }

void HostDisplayShowFrame(bool show)
{
    DisplayState& s = State();
    if (!s.frame)
        return;
    // Set at once, which is all a headless frame has; with a window, SDL's shown and hidden events
    // keep it current afterwards.
    s.visible = show;
    if (s.window) {
        if (show)
            Sdl().ShowWindow(s.window);
        else
            Sdl().HideWindow(s.window);
    }
}

bool HostDisplayFrameVisible() { return State().visible; }

void HostDisplayRaiseFrame()
{
    DisplayState& s = State();
    if (!s.window)
        return;
    // Restored first, so that the raised window is one the user can see.
    if (Sdl().GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED)
        Sdl().RestoreWindow(s.window);
    Sdl().RaiseWindow(s.window);
}

// Null without a frame. The pointer holds only until the next change of size or the end of the
// frame, so fetch it anew and do not keep or destroy it.
cairo_surface_t* HostDisplayScreenSurface() { return State().screen; }

namespace {

std::function<void()>& PresentHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void HostDisplaySetPresentHook(std::function<void()> hook) { PresentHook() = std::move(hook); }

static HostRect& TextInputRect()
{
    static HostRect rect;
    return rect;
}

void HostDisplaySetTextInputRect(const HostRect& rect)
{
    // Kept in headless runs too, where HostDisplayTextInputRect can still read it. SDL uses the
    // rectangle to place an input method's window.
    TextInputRect() = rect;
    DisplayState& s = State();
    if (!s.started || s.headless || !s.window)
        return;
    SDL_Rect r { rect.left, rect.top, rect.Width(), rect.Height() };
    Sdl().SetTextInputRect(&r);
}

HostRect HostDisplayTextInputRect() { return TextInputRect(); }

void HostDisplayPresent()
{
    DisplayState& s = State();
    // Count and hook come before the test for a window, so both work headless, and what the hook
    // draws on the screen surface still gets shown.
    ++s.presents;
    if (PresentHook())
        PresentHook()();
    if (!s.window || !s.screen)
        return;
    // Cairo may hold drawing back; its pixels are read directly below, so it has to be finished
    // first.
    cairo_surface_flush(s.screen);
    // Asked for each time, because a resize makes SDL's earlier window surface invalid.
    SDL_Surface* target = Sdl().GetWindowSurface(s.window);
    if (!target)
        return;
    // Wraps cairo's pixels without copying them, so it is freed below before anything can replace
    // the screen. Both formats are 32-bit words with alpha on top.
    SDL_Surface* source = Sdl().CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(s.screen), cairo_image_surface_get_width(s.screen),
        cairo_image_surface_get_height(s.screen), 32, cairo_image_surface_get_stride(s.screen),
        SDL_PIXELFORMAT_ARGB8888);
    if (!source)
        return;
    // SDL blends a surface that has alpha by default, which would mix in what the window already
    // shows; this copies the pixels as they are.
    Sdl().SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    Sdl().UpperBlit(source, nullptr, target, nullptr);
    Sdl().FreeSurface(source);
    Sdl().UpdateWindowSurface(s.window);
}

uint32_t HostDisplayPresentCount() { return State().presents; }

// Turns one SDL event into host messages and changes to the input state. The dropped text stays
// the caller's to free.
void InjectEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key);
        break;
    case SDL_TEXTINPUT:
        TranslateText(event.text);
        break;
    case SDL_MOUSEMOTION:
        // Moved before the message is built, so that its x and y agree with its lParam.
        HostInputSetPointer(event.motion.x, event.motion.y);
        Post(MakeMessage(kHostMsgMouseMove, MouseKeyBits(), HostMakeLParam(event.motion.x, event.motion.y),
                         event.motion.timestamp));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateButton(event.button);
        break;
    case SDL_MOUSEWHEEL:
        TranslateWheel(event.wheel);
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window);
        break;
    case SDL_DROPFILE:
        if (event.drop.file) {
            HostMessage m = MakeMessage(kHostMsgDropFiles, 0, 0, event.drop.timestamp);
            // Copies the name, as the pump frees SDL's string after this call.
            m.texts.emplace_back(event.drop.file);
            Post(std::move(m));
        }
        break;
    default:
        // SDL_QUIT follows the window's close, which is already a message.
        break;
    }
}

// Waits up to the time given, then translates all that has arrived. True means that at least one
// message was posted, even if a callback has already taken it.
bool HostDisplayPump(uint32_t timeoutMs)
{
    DisplayState& s = State();
    const uint64_t before = s.posted;
    if (s.started && !s.headless) {
        SDL_Event event;
        const int wait = timeoutMs > uint32_t(INT_MAX) ? INT_MAX : int(timeoutMs);
        int got = 0;
        if (wait > 0) {
            std::vector<pollfd> fds;
            if (gPipe[0] >= 0)
                fds.push_back({ gPipe[0], POLLIN, 0 });
            for (const Watch& w : s.watches)
                fds.push_back({ w.fd, w.events, 0 });
            // Armed around this one wait only. A wake event left in SDL's queue does no harm: the
            // loop below takes it out and nothing translates it.
            Waker().Arm(std::move(fds));
            got = Sdl().WaitEventTimeout(&event, wait);
            Waker().Disarm();
        } else {
            got = Sdl().PollEvent(&event);
        }
        while (got) {
            InjectEvent(event);
            // SDL leaves the dropped string to the receiver, and it has to go back through SDL's
            // own free. Dropped text posts no message but is freed all the same.
            if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
                Sdl().free(event.drop.file);
            got = Sdl().PollEvent(&event);
        }
        // SDL cannot wait on the pipe: look at it after every wait.
        ServeDescriptors(0);
    } else {
        // No SDL here: poll itself does the waiting, and a signal or a watched descriptor ends it
        // early.
        ServeDescriptors(timeoutMs);
    }
    return s.posted != before;
}

size_t HostDisplayMessageCount() { return State().queue.size(); }

bool HostDisplayPeekMessage(HostMessage& message)
{
    DisplayState& s = State();
    if (s.queue.empty())
        return false;
    // A copy; the message stays at the front until HostDisplayGetMessage takes it.
    message = s.queue.front();
    return true;
}

bool HostDisplayGetMessage(HostMessage& message)
{
    DisplayState& s = State();
    if (s.queue.empty())
        return false;
    message = std::move(s.queue.front());
    s.queue.pop_front();
    return true;
}

void HostDisplayPostMessage(HostMessage message) { Post(std::move(message)); }

void HostDisplayFlushMessages() { State().queue.clear(); }

void HostDisplayWatchFd(int fd, std::function<void()> onReadable, bool forWriting)
{
    DisplayState& s = State();
    const short events = forWriting ? POLLOUT : POLLIN;
    // One watch per descriptor: a second call replaces both callback and direction, so a
    // descriptor is watched for reading or for writing, not both.
    for (Watch& w : s.watches) {
        if (w.fd == fd) {
            w.onReadable = std::move(onReadable);
            w.events = events;
            return;
        }
    }
    s.watches.push_back({ fd, std::move(onReadable), events });
}

// An unknown descriptor is ignored. The descriptor itself stays open, as it belongs to the caller.
void HostDisplayUnwatchFd(int fd)
{
    auto& watches = State().watches;
    watches.erase(std::remove_if(watches.begin(), watches.end(), [fd](const Watch& w) { return w.fd == fd; }),
                  watches.end());
}

int HostSignalsInstall()
{
    if (gPipe[0] >= 0)
        return 0;
    // Made before the handlers, so the first signal finds it ready. Non-blocking, since a full
    // pipe must not hang the handler and DrainPipe reads until nothing is left.
    if (pipe2(gPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return errno;
    }
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes elsewhere are restarted. poll is not, whatever this flag says,
    // so a signal still ends the wait in ServeDescriptors.
    action.sa_flags = SA_RESTART;
    // SIGINT (Ctrl-C in the terminal) quits the same way as the other two.
    if (sigaction(SIGTERM, &action, &gOldTerm) != 0 || sigaction(SIGHUP, &action, &gOldHup) != 0 ||
        sigaction(SIGINT, &action, &gOldInt) != 0) {
        // Kept at once, as the calls that clean up may change errno.
        const int err = errno;
        sigaction(SIGTERM, &gOldTerm, nullptr);
        sigaction(SIGHUP, &gOldHup, nullptr);
        close(gPipe[0]);
        close(gPipe[1]);
        gPipe[0] = gPipe[1] = -1;
        return err;
    }
    return 0;
}

void HostSignalsRemove()
{
    if (gPipe[0] < 0)
        return;
    // The handlers go back before the pipe is closed; in the other order a signal could write to a
    // closed descriptor, or to one opened since under the same number.
    sigaction(SIGTERM, &gOldTerm, nullptr);
    sigaction(SIGHUP, &gOldHup, nullptr);
    sigaction(SIGINT, &gOldInt, nullptr);
    close(gPipe[0]);
    close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

bool HostQuitRequested() { return gQuitRequested; }
int HostQuitSignal() { return gQuitSignal; }

// Call this when the program decides to run on; the next signal then posts a new request.
void HostClearQuitRequest()
{
    gQuitRequested = false;
    gQuitSignal = 0;
}
