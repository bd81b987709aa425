// The sound stream: a looping buffer of `dsound.segments` segments, each one
// frame of 16-bit stereo PCM, written one segment per frame. The host layer's
// audio backend (platform/audio.h) plays it.
#pragma once
#include <cstdint>

struct AudioDevice;
struct AudioBuffer;
struct AudioOps;
struct HostWindow;

struct DSoundState {
    const AudioOps* object;     // the audio backend in use; null while no stream
    AudioDevice* primary;       // the opened output device
    AudioBuffer* secondary;     // the looping segment buffer
    uint32_t rate;              // 22050
    uint32_t segments;          // 12
    uint32_t enabled;           // 1; when 0 DSoundInit creates nothing
    uint32_t samples_per_frame; // stereo frames per segment: rate / 60, at least 16
    uint32_t write_segment;     // the segment written next
};

extern DSoundState dsound;

int DSoundInit(HostWindow* window);
int DSoundClear();
// Writes samples_per_frame stereo frames of left/right into the next segment;
// 1 when the segment could not be locked.
int DSoundWriteFrame(const int16_t* left, const int16_t* right);
int DSoundRelease();
int DSoundStop();
int DSoundPlay();
int DSoundIsReady();
int DSoundSetRate(uint32_t rate);
int DSoundSetSegments(uint32_t count);
// 0 without a stream; otherwise, with p the segment now playing: 2 when the
// segment after write_segment plays, 1 when write_segment differs from p,
// 0 when write_segment itself plays (it must not be written now).
int DSoundPollSegment();
int DSoundReturnArg(int x);
