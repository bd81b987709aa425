// Host layer, sound stream concern: an output device playing one looping
// buffer of 16-bit stereo PCM, written in place between lock and unlock.
// Two backends: the headless one records every write (tests, WAV output);
// the desktop one plays the buffer through SDL 2 audio.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AudioDevice;
struct AudioBuffer;

struct AudioOps {
    const char* name;
    // Opens the output device at rate Hz, 16-bit stereo; null when there is none.
    AudioDevice* (*open_device)(uint32_t rate);
    void (*close_device)(AudioDevice* device);
    // Creates the looping buffer of bytes bytes (silent, not yet playing).
    AudioBuffer* (*create_buffer)(AudioDevice* device, uint32_t bytes);
    void (*release_buffer)(AudioBuffer* buffer);
    bool (*play)(AudioBuffer* buffer);
    bool (*stop)(AudioBuffer* buffer);
    // Gives the bytes at offset..offset+bytes for writing; false when the
    // range does not lie inside the buffer. Every successful lock is
    // followed by unlock.
    bool (*lock)(AudioBuffer* buffer, uint32_t offset, uint32_t bytes, void** region);
    void (*unlock)(AudioBuffer* buffer, void* region, uint32_t bytes);
    // Byte offset of the play position.
    uint32_t (*play_position)(AudioBuffer* buffer);
};

extern const AudioOps audio_headless;
extern const AudioOps audio_desktop;

// The backend matching the host backend in force.
const AudioOps* AudioBackend();

// Headless recordings.
struct HeadlessAudioState {
    bool device_present = true;        // false: open_device fails
    bool lock_fails = false;           // true: every lock fails
    uint32_t rate = 0;                 // rate of the open device
    uint32_t play_position = 0;        // the play position reported (set by tests)
    bool playing = false;
    std::vector<uint8_t> buffer;       // the looping buffer's bytes
    std::vector<int16_t> written;      // every locked region's samples, in write order (L, R, ...)
    int locks = 0;
};

extern HeadlessAudioState headless_audio;
void HeadlessAudioReset();

// Writes interleaved 16-bit stereo samples as a WAV file; false on failure.
bool AudioWriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate);
