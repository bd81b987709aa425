// Headless audio backend: a device that always opens (unless a test says
// otherwise), keeps the looping buffer in memory and records every write.
// The play position stands where a test puts it.
#include <cstdio>
#include <cstring>

#include "platform/audio.h"
#include "platform/host.h"

// Shared by the backend functions below and by tests: a test sets the switches and the play
// position here, and reads back the rate, lock count and written samples.
HeadlessAudioState headless_audio;

struct AudioDevice {
    int unused;
};
struct AudioBuffer {
    int unused;
};

namespace {

// One static device and one static buffer serve as handles only; the functions ignore which handle
// they get and work on headless_audio, so a second create replaces the first buffer's contents.
AudioDevice headless_device;
AudioBuffer headless_buffer;

AudioDevice* HeadlessOpen(uint32_t rate) {
    if (!headless_audio.device_present) return nullptr;
    headless_audio.rate = rate;
    return &headless_device;
}

void HeadlessClose(AudioDevice*) { headless_audio.rate = 0; }

// Fills the buffer with zero bytes and moves the play position to the start. The assign may move
// the storage, so a region from an earlier lock must not be used afterwards.
AudioBuffer* HeadlessCreate(AudioDevice*, uint32_t bytes) {
    headless_audio.buffer.assign(bytes, 0);
    headless_audio.play_position = 0;
    return &headless_buffer;
}

void HeadlessRelease(AudioBuffer*) {
    headless_audio.buffer.clear();
    headless_audio.playing = false;
}

bool HeadlessPlay(AudioBuffer*) {
    headless_audio.playing = true;
    return true;
}

bool HeadlessStop(AudioBuffer*) {
    headless_audio.playing = false;
    return true;
}

bool HeadlessLock(AudioBuffer*, uint32_t offset, uint32_t bytes, void** region) {
    *region = nullptr;
    if (headless_audio.lock_fails) return false;
    // Summed in 64 bits so that a large offset cannot wrap: 0xFFFFFFF0 + 0x20 gives 0x100000010
    // and is refused, where 32 bits would give 0x10 and pass.
    const uint64_t end = static_cast<uint64_t>(offset) + bytes;
    if (end > headless_audio.buffer.size()) return false;
    // Counts granted locks only; a refused one returns earlier with a null region.
    ++headless_audio.locks;
    *region = headless_audio.buffer.data() + offset;
    return true;
}

// Recording happens here and not at the lock, because the caller fills the region in between. Only
// the byte count passed here is recorded.
void HeadlessUnlock(AudioBuffer*, void* region, uint32_t bytes) {
    if (region == nullptr) return;
    const auto* p = static_cast<const uint8_t*>(region);
    // Joins little-endian byte pairs: 0x34, 0x12 becomes 0x1234. Testing i + 1 skips an odd last
    // byte and copes with zero bytes.
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        headless_audio.written.push_back(static_cast<int16_t>(p[i] | (p[i + 1] << 8)));
    }
}

uint32_t HeadlessPosition(AudioBuffer*) {
    const size_t size = headless_audio.buffer.size();
    // Wraps like a looping buffer: position 5000 in 4096 bytes reads as 904. The size test avoids
    // a modulo by zero before create or after release.
    return size ? static_cast<uint32_t>(headless_audio.play_position % size) : 0;
}

// Writes byte by byte, low byte first, so the file is the same whatever the host's byte order.
void Put32(FILE* f, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void Put16(FILE* f, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

}  // namespace

const AudioOps audio_headless = {
    "headless",  HeadlessOpen, HeadlessClose, HeadlessCreate,  HeadlessRelease, HeadlessPlay,
    HeadlessStop, HeadlessLock, HeadlessUnlock, HeadlessPosition,
};

const AudioOps* AudioBackend() { return host == &host_desktop ? &audio_desktop : &audio_headless; }

void HeadlessAudioReset() { headless_audio = HeadlessAudioState{}; }

bool AudioWriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    Put32(f, 36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    Put32(f, 16);
    Put16(f, 1);         // PCM
    Put16(f, 2);         // stereo
    Put32(f, rate);
    Put32(f, rate * 4);  // bytes per second
    Put16(f, 4);         // block alignment
    Put16(f, 16);        // bits per sample
    std::fwrite("data", 1, 4, f);
    Put32(f, data_bytes);
    for (int16_t s : samples) Put16(f, static_cast<uint16_t>(s));
    // Checked before the close, which ends the stream's life; the close itself may still fail
    // while flushing, so both must succeed.
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}
