// Desktop audio backend: SDL 2 plays a ring buffer of our own in a loop. The
// device callback copies from the ring at the play position and moves it on;
// writers touch the ring only while holding the device lock.
#include <SDL.h>

#include <cstring>
#include <new>

#include "platform/audio.h"

// Plays one looping ring of PCM bytes through an SDL audio device. SDL calls DesktopCallback on
// its own thread to copy bytes out at position, while the program writes into the ring between
// DesktopLock and DesktopUnlock. The device lock guards position, playing and the device's buffer
// pointer, which both sides use. Functions that receive just a buffer find that lock through
// owner_of_buffer, set in DesktopCreate and cleared in DesktopRelease.
struct AudioBuffer {
    uint8_t* ring;
    uint32_t size;
    uint32_t position;   // byte offset the callback reads next
    bool playing;
};

struct AudioDevice {
    SDL_AudioDeviceID id;
    AudioBuffer* buffer;  // the one looping buffer, or null
};

namespace {

void SDLCALL DesktopCallback(void* user, Uint8* stream, int len) {
    auto* device = static_cast<AudioDevice*>(user);
    AudioBuffer* b = device->buffer;
    // While stopped, position stays where it is, so a later play resumes from the same byte.
    if (b == nullptr || !b->playing || b->size == 0) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    uint32_t left = static_cast<uint32_t>(len);
    while (left > 0) {
        // Copies at most up to the ring's end, then wraps. With size 8, position 6 and len 4, it
        // copies 2 bytes from 6, wraps to 0, copies 2 more and leaves position at 2.
        uint32_t chunk = b->size - b->position;
        if (chunk > left) chunk = left;
        std::memcpy(stream, b->ring + b->position, chunk);
        stream += chunk;
        left -= chunk;
        b->position = (b->position + chunk) % b->size;
    }
}

AudioDevice* DesktopOpen(uint32_t rate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto* device = new (std::nothrow) AudioDevice{0, nullptr};
    if (device == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 512;
    want.callback = DesktopCallback;
    want.userdata = device;
    SDL_AudioSpec have{};
    // Allowing no changes makes SDL convert to the hardware's format itself, so the callback can
    // count on 16-bit stereo.
    device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device->id == 0) {
        delete device;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens devices paused. The callback may run from here on and gives silence until a buffer
    // is attached and playing.
    SDL_PauseAudioDevice(device->id, 0);
    return device;
}

void DesktopClose(AudioDevice* device) {
    if (device == nullptr) return;
    // Closing comes first because the callback still reads device until SDL has shut it down.
    SDL_CloseAudioDevice(device->id);
    delete device;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The device each buffer belongs to (one buffer per device).
AudioDevice* owner_of_buffer = nullptr;

AudioBuffer* DesktopCreate(AudioDevice* device, uint32_t bytes) {
    if (device == nullptr || device->buffer != nullptr || bytes == 0) return nullptr;
    auto* b = new (std::nothrow) AudioBuffer{nullptr, bytes, 0, false};
    if (b == nullptr) return nullptr;
    b->ring = new (std::nothrow) uint8_t[bytes];
    if (b->ring == nullptr) {
        delete b;
        return nullptr;
    }
    std::memset(b->ring, 0, bytes);
    SDL_LockAudioDevice(device->id);
    device->buffer = b;
    SDL_UnlockAudioDevice(device->id);
    owner_of_buffer = device;
    return b;
}

void DesktopRelease(AudioBuffer* b) {
    if (b == nullptr) return;
    if (owner_of_buffer != nullptr && owner_of_buffer->buffer == b) {
        // Once the pointer is cleared under the lock, no callback can still be reading the ring,
        // so it can be freed below.
        SDL_LockAudioDevice(owner_of_buffer->id);
        owner_of_buffer->buffer = nullptr;
        SDL_UnlockAudioDevice(owner_of_buffer->id);
        owner_of_buffer = nullptr;
    }
    delete[] b->ring;
    delete b;
}

bool SetPlaying(AudioBuffer* b, bool playing) {
    if (b == nullptr || owner_of_buffer == nullptr) return false;
    SDL_LockAudioDevice(owner_of_buffer->id);
    b->playing = playing;
    SDL_UnlockAudioDevice(owner_of_buffer->id);
    return true;
}

bool DesktopPlay(AudioBuffer* b) { return SetPlaying(b, true); }
bool DesktopStop(AudioBuffer* b) { return SetPlaying(b, false); }

bool DesktopLock(AudioBuffer* b, uint32_t offset, uint32_t bytes, void** region) {
    *region = nullptr;
    if (b == nullptr || owner_of_buffer == nullptr) return false;
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 bits and
    // pass.
    if (static_cast<uint64_t>(offset) + bytes > b->size) return false;
    // Held until DesktopUnlock, so the callback waits while the caller writes.
    SDL_LockAudioDevice(owner_of_buffer->id);
    *region = b->ring + offset;
    return true;
}

void DesktopUnlock(AudioBuffer*, void* region, uint32_t) {
    // A null region means the lock failed and the device lock is not held.
    if (region != nullptr && owner_of_buffer != nullptr) SDL_UnlockAudioDevice(owner_of_buffer->id);
}

uint32_t DesktopPosition(AudioBuffer* b) {
    if (b == nullptr || owner_of_buffer == nullptr) return 0;
    SDL_LockAudioDevice(owner_of_buffer->id);
    const uint32_t position = b->position;
    SDL_UnlockAudioDevice(owner_of_buffer->id);
    return position;
}

}  // namespace

const AudioOps audio_desktop = {
    "desktop",   DesktopOpen,  DesktopClose,  DesktopCreate,   DesktopRelease, DesktopPlay,
    DesktopStop, DesktopLock, DesktopUnlock, DesktopPosition,
};
