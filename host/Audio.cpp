/*
 * Plays one sound at a time by pushing whole sample buffers into SDL's audio queue. Both play
 * functions end in Queue, which gets a matching device from OpenFor, drops what was still queued
 * and starts playback. They share the single gDevice, whose id of 0 means that no device is open.
 */
#include "host/Audio.h"

#include "host/SdlLibrary.h"

#include <chrono>
#include <thread>

namespace {

struct Device {
    SDL_AudioDeviceID id = 0;
    SDL_AudioSpec spec {};
};

Device gDevice;

// Only rate, sample format and channel count decide whether the open device is reused; buffer size
// and the other fields are ignored.
bool SameFormat(const SDL_AudioSpec& a, const SDL_AudioSpec& b)
{
    return a.freq == b.freq && a.format == b.format && a.channels == b.channels;
}

// The device for this format, opened (or reopened) as needed.
bool OpenFor(const SDL_AudioSpec& wanted, std::string* why)
{
    const SdlLibrary* sdl = HostOpenSdl(why);
    if (sdl == nullptr)
        return false;
    if (gDevice.id != 0 && SameFormat(gDevice.spec, wanted))
        return true;
    // An open device of another format is closed without draining, so the rest of its sound is cut
    // off.
    HostAudioClose(false);
    if (sdl->WasInit(SDL_INIT_AUDIO) == 0 && sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why != nullptr)
            *why = sdl->GetError();
        return false;
    }
    SDL_AudioSpec want = wanted;
    want.samples = 1024;
    // SDL accepts queued audio only on a device opened without a callback.
    want.callback = nullptr;
    SDL_AudioSpec have {};
    // No change allowed: SDL converts to what the hardware takes.
    const SDL_AudioDeviceID id = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        if (why != nullptr)
            *why = sdl->GetError();
        return false;
    }
    gDevice.id = id;
    // Keeps the requested format, which the next call compares with its own.
    gDevice.spec = wanted;
    return true;
}

bool Queue(const SDL_AudioSpec& spec, const uint8_t* bytes, size_t count, std::string* why)
{
    // An empty sound succeeds without touching the device, so a sound already playing goes on.
    if (count == 0)
        return true;
    if (!OpenFor(spec, why))
        return false;
    const SdlLibrary& sdl = *HostSdl();
    sdl.ClearQueuedAudio(gDevice.id);
    if (sdl.QueueAudio(gDevice.id, bytes, uint32_t(count)) != 0) {
        if (why != nullptr)
            *why = sdl.GetError();
        return false;
    }
    // SDL opens devices paused; on a device that is already playing this changes nothing.
    sdl.PauseAudioDevice(gDevice.id, 0);
    return true;
}

} // namespace

bool HostAudioPlaySamples(const uint8_t* samples, size_t count, int32_t rate, std::string* why)
{
    if (rate <= 0) {
        if (why != nullptr)
            *why = "no sample rate";
        return false;
    }
    SDL_AudioSpec spec {};
    spec.freq = rate;
    spec.format = AUDIO_U8;
    spec.channels = 1;
    return Queue(spec, samples, count, why);
}

bool HostAudioPlayWavFile(const std::string& path, std::string* why)
{
    const SdlLibrary* sdl = HostOpenSdl(why);
    if (sdl == nullptr)
        return false;
    SDL_RWops* file = sdl->RWFromFile(path.c_str(), "rb");
    if (file == nullptr) {
        if (why != nullptr)
            *why = sdl->GetError();
        return false;
    }
    SDL_AudioSpec spec {};
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    // The file is closed by the load (its last argument).
    if (sdl->LoadWAV_RW(file, 1, &spec, &bytes, &length) == nullptr) {
        if (why != nullptr)
            *why = sdl->GetError();
        return false;
    }
    const bool ok = Queue(spec, bytes, length, why);
    // SDL copies the samples when it queues them, so the buffer can go whether or not queueing
    // worked.
    sdl->FreeWAV(bytes);
    return ok;
}

bool HostAudioBusy()
{
    const SdlLibrary* sdl = HostSdl();
    return gDevice.id != 0 && sdl != nullptr && sdl->GetQueuedAudioSize(gDevice.id) > 0;
}

void HostAudioStop()
{
    if (gDevice.id != 0 && HostSdl() != nullptr)
        HostSdl()->ClearQueuedAudio(gDevice.id);
}

void HostAudioClose(bool drain)
{
    const SdlLibrary* sdl = HostSdl();
    if (gDevice.id == 0 || sdl == nullptr)
        return;
    // At most 3000 waits of 5 ms, about 15 seconds, before the device closes regardless.
    if (drain) {
        // Bounded: a device that stopped taking samples never holds the end up.
        for (int i = 0; i < 3000 && sdl->GetQueuedAudioSize(gDevice.id) > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sdl->CloseAudioDevice(gDevice.id);
    gDevice = Device {};
}
