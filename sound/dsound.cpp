// The sound stream: one looping buffer of `dsound.segments` segments, each a
// frame of 16-bit stereo PCM, played by the host layer's audio backend.
#include "sound/dsound.h"

#include <cstring>

#include "platform/audio.h"
#include "sound/sound.h"

// Keeps one looping stream buffer in `dsound` and fills it a segment at a time. DSoundInit fixes
// the segment size, opens the device and starts playback; the functions that write or poll do
// nothing until DSoundIsReady holds. Per frame, DSoundPollSegment tells whether the write segment
// is the one playing, and DSoundWriteFrame fills that segment and moves on. DSoundSetRate only
// stores its value, which the next DSoundInit uses.
DSoundState dsound = {nullptr, nullptr, nullptr, 22050, 12, 1, 22050 / 60, 0};

namespace {

// The largest buffer the stream asks for.
constexpr uint64_t kMaxStreamBytes = 16u << 20;

// Four bytes hold one left and one right 16-bit sample; 367 stereo frames make 1468 bytes.
uint32_t SegmentBytes() { return dsound.samples_per_frame * 4; }

}  // namespace

int DSoundIsReady() {
    return dsound.object != nullptr && dsound.primary != nullptr && dsound.secondary != nullptr;
}

int DSoundRelease() {
    if (dsound.object != nullptr) {
        // The buffer goes before the device it was created on. Each null test lets this also clear
        // up a stream that was only partly made.
        if (dsound.secondary != nullptr) {
            dsound.object->stop(dsound.secondary);
            dsound.object->release_buffer(dsound.secondary);
        }
        if (dsound.primary != nullptr) dsound.object->close_device(dsound.primary);
    }
    dsound.secondary = nullptr;
    dsound.primary = nullptr;
    dsound.object = nullptr;
    return 0;
}

int DSoundInit(HostWindow* window) {
    if (dsound.enabled == 0 || window == nullptr) return 0;
    if (DSoundIsReady()) return 0;
    if (dsound.segments < 1) dsound.segments = 1;
    // Integer division drops the fraction: 22050 / 60 gives 367.
    uint32_t spf = dsound.rate / 60;
    if (spf < 16) spf = 16;
    // A segment is one frame of the sample buffers, so it never holds more.
    if (spf > static_cast<uint32_t>(kSoundBufferSamples)) spf = kSoundBufferSamples;
    dsound.samples_per_frame = spf;
    dsound.write_segment = 0;
    // The product is formed in 64 bits so that a huge segment count cannot wrap below the limit
    // test. The start values give 367 * 12 * 4 = 17616 bytes.
    const uint64_t bytes = static_cast<uint64_t>(spf) * dsound.segments * 4;
    if (bytes > kMaxStreamBytes) return 0;

    const AudioOps* ops = AudioBackend();
    AudioDevice* device = ops->open_device(dsound.rate);
    if (device == nullptr) return 0;
    // Object and device are stored before the buffer is made, because DSoundRelease finds what to
    // close through them when a later step fails.
    dsound.object = ops;
    dsound.primary = device;
    dsound.secondary = ops->create_buffer(device, static_cast<uint32_t>(bytes));
    if (dsound.secondary == nullptr || !ops->play(dsound.secondary)) {
        DSoundRelease();
        return 0;
    }
    // Success and failure both return 0; DSoundIsReady tells them apart.
    return 0;
}

int DSoundClear() {
    if (!DSoundIsReady()) return 0;
    const uint32_t bytes = dsound.segments * SegmentBytes();
    void* region = nullptr;
    if (dsound.object->lock(dsound.secondary, 0, bytes, &region)) {
        if (region != nullptr) std::memset(region, 0, bytes);
        dsound.object->unlock(dsound.secondary, region, bytes);
    }
    return 0;
}

int DSoundWriteFrame(const int16_t* left, const int16_t* right) {
    if (!DSoundIsReady()) return 0;
    const uint32_t bytes = SegmentBytes();
    void* region = nullptr;
    // Segment 3 of 1468 bytes starts at byte 4404. After a failed lock write_segment stays put, so
    // the same segment is tried again.
    if (!dsound.object->lock(dsound.secondary, dsound.write_segment * bytes, bytes, &region)) return 1;
    if (region != nullptr && left != nullptr && right != nullptr) {
        auto* out = static_cast<uint8_t*>(region);
        for (uint32_t i = 0; i < dsound.samples_per_frame; ++i) {
            const uint16_t l = static_cast<uint16_t>(left[i]);
            const uint16_t r = static_cast<uint16_t>(right[i]);
            // Bytes are stored singly, low byte first and left before right, so the layout does
            // not depend on the host's byte order.
            out[4 * i + 0] = static_cast<uint8_t>(l);
            out[4 * i + 1] = static_cast<uint8_t>(l >> 8);
            out[4 * i + 2] = static_cast<uint8_t>(r);
            out[4 * i + 3] = static_cast<uint8_t>(r >> 8);
        }
    }
    dsound.object->unlock(dsound.secondary, region, bytes);
    // The index wraps with the loop: with 12 segments, 11 is followed by 0.
    dsound.write_segment = (dsound.write_segment + 1) % (dsound.segments ? dsound.segments : 1);
    return 0;
}

int DSoundStop() {
    if (dsound.object != nullptr && dsound.secondary != nullptr) dsound.object->stop(dsound.secondary);
    return 0;
}

int DSoundPlay() {
    if (dsound.object != nullptr && dsound.secondary != nullptr) dsound.object->play(dsound.secondary);
    return 0;
}

int DSoundSetRate(uint32_t rate) {
    dsound.rate = rate;
    return 0;
}

int DSoundSetSegments(uint32_t count) {
    // An open buffer keeps its size while the clear, write and poll functions use the new count at
    // once, so change it only while no stream is open.
    dsound.segments = count;
    return 0;
}

int DSoundPollSegment() {
    if (!DSoundIsReady()) return 0;
    const uint32_t segments = dsound.segments ? dsound.segments : 1;
    const uint32_t p = dsound.object->play_position(dsound.secondary) / SegmentBytes();
    // This case is tested first because it also satisfies the next test. With 12 segments, write
    // segment 11 and playing segment 0 give 2.
    if ((dsound.write_segment + 1) % segments == p) return 2;
    if (dsound.write_segment != p) return 1;
    return 0;
}

int DSoundReturnArg(int x) { return x; }
