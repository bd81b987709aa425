// Sound glue: the chips are set up once at start; each emulated frame makes
// exactly the samples one stream segment holds, spread over its 262 lines,
// and hands them to the stream.
#include "sound/sound.h"

#include <cstring>

#include "config.h"
#include "platform/host.h"
#include "sound/dsound.h"
#include "sound/psg.h"
#include "sound/ym2612.h"

SoundState sound = {{}, {}, 22050, 367, 0};

namespace {

// Samples per frame: the stream's segment length, kept inside the buffers.
int FrameSamples() {
    uint32_t n = dsound.samples_per_frame;
    if (n == 0) n = sound.rate / 60;
    if (n > kSoundBufferSamples) n = kSoundBufferSamples;
    if (n == 0) n = 1;
    return static_cast<int>(n);
}

}  // namespace

void SoundLineSpan(int line, int frame_samples, int* start, int* count) {
    if (line < 0 || line >= kSoundLines || frame_samples <= 0) {
        *start = 0;
        *count = 0;
        return;
    }
    int s = frame_samples * line / kSoundLines;
    int e = frame_samples * (line + 1) / kSoundLines;
    *start = s;
    *count = e - s;
}

int SoundInit() {
    if (YM2612Init(1, 7600000, sound.rate, nullptr, nullptr) != 0) {
        // A chip left from an earlier set-up still serves.
        sound.fm_ready = ym2612.chips != nullptr;
        HostMessageBox(nullptr, "2612", "Tolvane");
        return 2612;
    }
    sound.fm_ready = 1;
    PSGInit(0, 3579580);
    std::memset(sound.left, 0, sizeof sound.left);
    std::memset(sound.right, 0, sizeof sound.right);
    sound.frame_samples = static_cast<uint32_t>(FrameSamples());
    return 0;
}

void SoundShutdown() {
    YM2612Shutdown();
    sound.fm_ready = 0;
}

void SoundUpdateLine(int line) {
    if (!config.sound_enabled) return;
    const int frame = FrameSamples();
    sound.frame_samples = static_cast<uint32_t>(frame);
    int s = 0;
    int n = 0;
    SoundLineSpan(line, frame, &s, &n);
    if (n <= 0) return;
    int16_t* const span[2] = {sound.left + s, sound.right + s};
    if (sound.fm_ready) {
        // The FM chip stores its samples first ...
        YM2612Update(0, span, n);
    } else {
        std::memset(span[0], 0, sizeof(int16_t) * n);
        std::memset(span[1], 0, sizeof(int16_t) * n);
    }
    // ... and the tone generator adds on top, into both channels.
    PSGUpdateStereo(0, span[0], span[1], n);
}

void SoundUpdateFrame() {
    if (!config.sound_enabled) return;
    DSoundWriteFrame(sound.left, sound.right);
}

void SoundNop() {}
