// Sound glue: sets the two chips up, fills the per-frame sample buffers line
// by line and hands each frame's samples to the stream.
#pragma once
#include <cstdint>

constexpr int kSoundBufferSamples = 882;
constexpr int kSoundLines = 262;

struct SoundState {
    int16_t left[kSoundBufferSamples];
    int16_t right[kSoundBufferSamples];
    uint32_t rate;            // 22050
    uint32_t frame_samples;   // samples made per frame (the stream's segment length)
    int fm_ready;             // 1 once the FM chip exists
};

extern SoundState sound;

// 0, or 2612 when the FM chip cannot be set up.
int SoundInit();
void SoundShutdown();
// Renders line's share (0-261) of the frame's samples while sound is on.
void SoundUpdateLine(int line);
// Sends the frame's samples to the stream while sound is on.
void SoundUpdateFrame();
// First sample and length of a line's span of a frame of frame_samples samples.
void SoundLineSpan(int line, int frame_samples, int* start, int* count);
void SoundNop();
