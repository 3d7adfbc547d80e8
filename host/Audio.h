// Sound output through SDL's audio. One device, opened at the first sound in the
// sound's own format and kept until the next sound of another format, a stop or the
// program's end. Playing never blocks: the samples are queued and the device plays
// them on its own thread; a caller that waits for the end asks HostAudioBusy between
// its yields. Without the library or a device a sound stays silent (false, `why`
// telling the reason).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// 8-bit unsigned mono samples at `rate` samples per second.
bool HostAudioPlaySamples(const uint8_t* samples, size_t count, int32_t rate, std::string* why = nullptr);
// A WAV file, played in its own format.
bool HostAudioPlayWavFile(const std::string& path, std::string* why = nullptr);
// Samples are still queued for the device.
bool HostAudioBusy();
// What is queued goes; the device stays open.
void HostAudioStop();
// The device closes (what it holds is played out first when `drain`).
void HostAudioClose(bool drain = false);
