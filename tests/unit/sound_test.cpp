// Sound glue and the segment stream over the headless audio backend.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "platform/audio.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "sound/dsound.h"
#include "sound/psg.h"
#include "sound/sound.h"
#include "sound/ym2612.h"

namespace {

// DSoundInit opens no stream for a null window, so the tests need some non-null handle. This one
// points at a static int: its address stays valid, but nothing may use it as a real window.
HostWindow* FakeWindow() {
    static int window_stand_in;
    return reinterpret_cast<HostWindow*>(&window_stand_in);
}

// Resets the sound state around each test but opens no stream; a test that needs one calls
// DSoundInit itself.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostUseBackend(&host_headless);
        HeadlessReset();
        HeadlessAudioReset();
        DSoundRelease();
        dsound.rate = 22050;
        dsound.segments = 12;
        dsound.enabled = 1;
        dsound.write_segment = 0;
        // SoundInit fails while a chip from an earlier set-up exists, so the old one has to go
        // first.
        SoundShutdown();
        ASSERT_EQ(SoundInit(), 0);
        saved_sound = config.sound_enabled;
        config.sound_enabled = 1;
    }
    void TearDown() override {
        config.sound_enabled = saved_sound;
        DSoundRelease();
        SoundShutdown();
    }
    // Plays one video frame: all the lines in order, each adding its span of samples, and then the
    // step that completes the frame.
    void Frame() {
        for (int line = 0; line < kSoundLines; ++line) SoundUpdateLine(line);
        SoundUpdateFrame();
    }
    int32_t saved_sound = 0;
};

// Each span must start where the last one ended, so there is neither a gap nor an overlap. With
// 262 lines, a frame of 367 samples gives 1 or 2 per line, and one of 16 gives 0 or 1, so empty
// spans are normal.
TEST_F(SoundTest, LineSpansCoverTheFrameExactlyOnce) {
    for (int frame : {367, 735, 882, 16}) {
        int next = 0;
        for (int line = 0; line < kSoundLines; ++line) {
            int s = -1, n = -1;
            SoundLineSpan(line, frame, &s, &n);
            EXPECT_EQ(s, next) << frame << " line " << line;
            EXPECT_GE(n, frame / kSoundLines);
            EXPECT_LE(n, frame / kSoundLines + 1);
            next = s + n;
        }
        EXPECT_EQ(next, frame);
        EXPECT_LE(next, kSoundBufferSamples);
    }
    // The first and last valid lines are 0 and 261. Lines outside that range get an empty span,
    // and their start is not checked.
    int s = 0, n = 0;
    SoundLineSpan(0, 367, &s, &n);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(n, 1);
    SoundLineSpan(261, 367, &s, &n);
    EXPECT_EQ(s + n, 367);
    SoundLineSpan(262, 367, &s, &n);
    EXPECT_EQ(n, 0);
    SoundLineSpan(-1, 367, &s, &n);
    EXPECT_EQ(n, 0);
}

// At 22050 Hz a sixtieth of a second is 367.5 samples, cut to 367. With 4 bytes per stereo sample
// and 12 segments the ring takes 367 * 4 * 12 = 17616 bytes.
TEST_F(SoundTest, StreamIsOneSegmentPerFrame) {
    ASSERT_EQ(DSoundInit(FakeWindow()), 0);
    ASSERT_TRUE(DSoundIsReady());
    EXPECT_EQ(dsound.samples_per_frame, 367u);
    EXPECT_EQ(headless_audio.rate, 22050u);
    EXPECT_EQ(headless_audio.buffer.size(), 17616u);
    EXPECT_TRUE(headless_audio.playing);
    // The left channel counts up and the right one down from -1, so every value tells its position
    // and its channel, and a swap or shift shows at once.
    for (int i = 0; i < 882; ++i) {
        sound.left[i] = static_cast<int16_t>(i);
        sound.right[i] = static_cast<int16_t>(-i - 1);
    }
    // The thirteenth frame wraps round to segment 0, which leaves segment 1 as the next. The
    // written list keeps all 13 frames in order, although the ring has by then overwritten the
    // first.
    for (int f = 0; f < 13; ++f) {
        EXPECT_EQ(dsound.write_segment, static_cast<uint32_t>(f % 12));
        EXPECT_EQ(DSoundWriteFrame(sound.left, sound.right), 0);
    }
    EXPECT_EQ(dsound.write_segment, 1u);
    ASSERT_EQ(headless_audio.written.size(), 13u * 367 * 2);
    for (int i = 0; i < 367; ++i) {
        EXPECT_EQ(headless_audio.written[2 * i], i);
        EXPECT_EQ(headless_audio.written[2 * i + 1], -i - 1);
    }
    // Segment 3 holds the frame little-endian, left then right.
    const uint8_t* seg = headless_audio.buffer.data() + 3 * 367 * 4;
    // Sample 300 is 0x012C, so its two bytes differ (0x2C, then 0x01) and a wrong byte order
    // cannot pass.
    EXPECT_EQ(seg[4 * 300], 300 & 0xFF);
    EXPECT_EQ(seg[4 * 300 + 1], 300 >> 8);
    EXPECT_EQ(static_cast<int16_t>(seg[4 * 300 + 2] | (seg[4 * 300 + 3] << 8)), -301);
    // A failed lock skips the frame and keeps the segment.
    headless_audio.lock_fails = true;
    EXPECT_EQ(DSoundWriteFrame(sound.left, sound.right), 1);
    EXPECT_EQ(dsound.write_segment, 1u);
    headless_audio.lock_fails = false;
    DSoundClear();
    for (uint8_t b : headless_audio.buffer) ASSERT_EQ(b, 0);
    DSoundRelease();
    EXPECT_FALSE(DSoundIsReady());
    EXPECT_FALSE(headless_audio.playing);
}

// The poll compares the segment that is playing with the next one to write. It gives 0 if they are
// the same and writing has to wait, 2 if playback is in the segment just after it, and 1 if
// playback is elsewhere.
TEST_F(SoundTest, PollSaysWhetherTheNextSegmentMayBeWritten) {
    EXPECT_EQ(DSoundPollSegment(), 0);  // no stream
    ASSERT_EQ(DSoundInit(FakeWindow()), 0);
    const uint32_t seg = 367 * 4;
    // A segment is 1468 bytes here. Position 1464 is still in segment 0, while 1468 is in segment
    // 1. With write segment 11, play position 0 counts as the segment just after it, because the
    // ring wraps.
    struct {
        uint32_t write_segment;
        uint32_t play;
        int result;
    } const cases[] = {
        {0, 0, 0}, {0, seg - 4, 0}, {0, seg, 2}, {0, 5 * seg, 1}, {11, 0, 2}, {11, 11 * seg + 8, 0}, {4, 9 * seg, 1},
    };
    for (const auto& c : cases) {
        dsound.write_segment = c.write_segment;
        headless_audio.play_position = c.play;
        EXPECT_EQ(DSoundPollSegment(), c.result) << c.write_segment << " at " << c.play;
    }
}

// The samples per frame are the rate divided by 60, held between 16 and 882: 600 Hz would give 10
// and becomes 16, and 96000 Hz would give 1600 and becomes 882. A segment count of 0 becomes 1.
TEST_F(SoundTest, SegmentShapeFollowsRateAndCount) {
    struct {
        uint32_t rate, segments;
        uint32_t samples_per_frame, segments_after;
    } const cases[] = {
        {22050, 12, 367, 12}, {600, 12, 16, 12}, {44100, 4, 735, 4},
        {22050, 0, 367, 1},   {96000, 2, 882, 2},  // a segment never outgrows the frame buffers
    };
    for (const auto& c : cases) {
        DSoundRelease();
        DSoundSetRate(c.rate);
        DSoundSetSegments(c.segments);
        ASSERT_EQ(DSoundInit(FakeWindow()), 0);
        ASSERT_TRUE(DSoundIsReady());
        EXPECT_EQ(dsound.samples_per_frame, c.samples_per_frame) << c.rate;
        EXPECT_EQ(dsound.segments, c.segments_after);
        // For 44100 Hz and 4 segments this is 735 * 4 * 4 = 11760 bytes.
        EXPECT_EQ(headless_audio.buffer.size(), c.samples_per_frame * c.segments_after * 4);
        EXPECT_EQ(headless_audio.rate, c.rate);
        // The frame's spans follow the segment.
        headless_audio.written.clear();
        Frame();
        EXPECT_EQ(sound.frame_samples, c.samples_per_frame);
        EXPECT_EQ(headless_audio.written.size(), 2 * c.samples_per_frame);
    }
    // Going back to the usual settings after the limited ones shows that no limit sticks to the
    // next stream.
    DSoundRelease();
    DSoundSetRate(22050);
    DSoundSetSegments(12);
    ASSERT_EQ(DSoundInit(FakeWindow()), 0);
    EXPECT_EQ(dsound.samples_per_frame, 367u);
}

// A missing stream is not an error: DSoundInit still returns 0, and only DSoundIsReady tells the
// difference. Each cause is tried alone, which is why enabled goes back to 1 before the device is
// taken away.
TEST_F(SoundTest, NoWindowNoDeviceOrDisabledMeansNoStream) {
    EXPECT_EQ(DSoundInit(nullptr), 0);
    EXPECT_FALSE(DSoundIsReady());
    dsound.enabled = 0;
    EXPECT_EQ(DSoundInit(FakeWindow()), 0);
    EXPECT_FALSE(DSoundIsReady());
    dsound.enabled = 1;
    headless_audio.device_present = false;
    EXPECT_EQ(DSoundInit(FakeWindow()), 0);
    EXPECT_FALSE(DSoundIsReady());
    // Every stream operation is then harmless.
    EXPECT_EQ(DSoundWriteFrame(sound.left, sound.right), 0);
    EXPECT_EQ(DSoundClear(), 0);
    EXPECT_EQ(DSoundPollSegment(), 0);
    EXPECT_EQ(DSoundPlay(), 0);
    EXPECT_EQ(DSoundStop(), 0);
    EXPECT_EQ(dsound.write_segment, 0u);
    EXPECT_TRUE(headless_audio.written.empty());
    EXPECT_EQ(DSoundReturnArg(42), 42);
}

TEST_F(SoundTest, SoundOffDoesNothing) {
    // The stream is open and tone 0 is set to full level, so an empty written list can only come
    // from the sound switch. The value 77 marks samples that nothing has touched.
    ASSERT_EQ(DSoundInit(FakeWindow()), 0);
    PSGWrite(0, 0x90);
    for (int i = 0; i < kSoundBufferSamples; ++i) sound.left[i] = sound.right[i] = 77;
    config.sound_enabled = 0;
    Frame();
    for (int i = 0; i < kSoundBufferSamples; ++i) {
        ASSERT_EQ(sound.left[i], 77);
        ASSERT_EQ(sound.right[i], 77);
    }
    EXPECT_TRUE(headless_audio.written.empty());
}

// The first two writes give the tone period in two parts, the low 4 bits 0xE and the upper bits
// 0x0F: 0x0F * 16 + 14 = 254. The third, 0x90, sets attenuation 0, which is full level.
TEST_F(SoundTest, FrameMixesToneGeneratorIntoBothChannels) {
    ASSERT_EQ(DSoundInit(FakeWindow()), 0);
    for (int i = 0; i < kSoundBufferSamples; ++i) sound.left[i] = sound.right[i] = 77;
    // Tone 0 at full level, FM silent.
    PSGWrite(0, 0x80 | 0x0E);
    PSGWrite(0, 0x0F);
    PSGWrite(0, 0x90);
    Frame();
    int high = 0;
    for (int i = 0; i < 367; ++i) {
        EXPECT_EQ(sound.left[i], sound.right[i]);
        EXPECT_GE(sound.left[i], 0);
        EXPECT_LE(sound.left[i], 10922);
        if (sound.left[i] == 10922) ++high;
    }
    // The tone is near 440 Hz, about 50 samples per cycle, so roughly half of the 367 samples are
    // high. The limit of 100 leaves room for the phase at the start.
    EXPECT_GT(high, 100);
    // Samples past the frame are not touched.
    for (int i = 367; i < kSoundBufferSamples; ++i) EXPECT_EQ(sound.left[i], 77);
    ASSERT_EQ(headless_audio.written.size(), 367u * 2);
    for (int i = 0; i < 367; ++i) EXPECT_EQ(headless_audio.written[2 * i], sound.left[i]);
}

// The timer counts 1024 steps at 7.6 MHz / 144, about 19.4 ms, which is 428 samples at 22050 Hz.
// The first frame ends at sample 367, before the overflow, and the second at 734, after it.
TEST_F(SoundTest, FmTimerRunsAtTheStreamRate) {
    // Timer A with ta = 0 lasts 428 samples: two frames of 367, not one.
    YM2612Write(0, 0, 0x24);
    YM2612Write(0, 1, 0);
    YM2612Write(0, 0, 0x25);
    YM2612Write(0, 1, 0);
    // Register 0x27 with value 0x05 starts timer A (bit 0) and lets it raise its status flag (bit
    // 2), which is bit 0 of the value read back.
    YM2612Write(0, 0, 0x27);
    YM2612Write(0, 1, 0x05);
    Frame();
    EXPECT_EQ(YM2612Read(0, 0), 0);
    Frame();
    EXPECT_EQ(YM2612Read(0, 0), 1);
}

TEST_F(SoundTest, FailedFmSetUpShowsBoxAndStaysHarmless) {
    // A second set-up finds the chip there and fails like an allocation.
    EXPECT_EQ(SoundInit(), 2612);
    ASSERT_EQ(headless.boxes.size(), 1u);
    EXPECT_EQ(headless.boxes[0].text, "2612");
    EXPECT_EQ(headless.boxes[0].caption, "Tolvane");
    EXPECT_EQ(headless.boxes[0].owner, nullptr);
    SoundShutdown();
    EXPECT_EQ(ym2612.chips, nullptr);
    // No chip: writes are dropped and frames still carry the tone generator.
    EXPECT_EQ(YM2612Write(0, 0, 0x28), 0);
    EXPECT_EQ(YM2612Write(0, 1, 0xF0), 0);
    // The value 500 shows that the mix really overwrites the buffers. With no FM chip and a silent
    // tone generator the result is exactly 0, even though no stream is open.
    for (int i = 0; i < kSoundBufferSamples; ++i) sound.left[i] = sound.right[i] = 500;
    Frame();
    for (int i = 0; i < 367; ++i) {
        ASSERT_EQ(sound.left[i], 0);
        ASSERT_EQ(sound.right[i], 0);
    }
}

}  // namespace

namespace {

// The desktop backend over SDL's silent "dummy" output: the ring plays in a
// loop and its play position moves on by itself.
TEST(DesktopAudio, RingPlaysLoopedAndPositionAdvances) {
    // SDL picks its driver when audio starts, so the variable must be set before the device is
    // opened.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioDevice* device = audio_desktop.open_device(22050);
    if (device == nullptr) GTEST_SKIP() << "no SDL audio driver available";
    const uint32_t bytes = 12 * 367 * 4;
    AudioBuffer* buffer = audio_desktop.create_buffer(device, bytes);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(audio_desktop.create_buffer(device, bytes), nullptr);  // one buffer per device
    void* region = nullptr;
    // The range starts 4 bytes before the end and asks for 8. A refused lock must also leave
    // region null.
    EXPECT_FALSE(audio_desktop.lock(buffer, bytes - 4, 8, &region));  // past the end
    EXPECT_EQ(region, nullptr);
    ASSERT_TRUE(audio_desktop.lock(buffer, 367 * 4, 367 * 4, &region));
    std::memset(region, 0x11, 367 * 4);
    audio_desktop.unlock(buffer, region, 367 * 4);
    EXPECT_EQ(audio_desktop.play_position(buffer), 0u);
    ASSERT_TRUE(audio_desktop.play(buffer));
    uint32_t position = 0;
    // The position moves on SDL's own time, so the test polls for up to 400 * 5 ms = 2 seconds
    // instead of trusting one fixed delay.
    for (int i = 0; i < 400 && position == 0; ++i) {
        SDL_Delay(5);
        position = audio_desktop.play_position(buffer);
    }
    EXPECT_GT(position, 0u);
    EXPECT_LT(position, bytes);
    // The position stays on whole stereo samples of 4 bytes.
    EXPECT_EQ(position % 4, 0u);
    ASSERT_TRUE(audio_desktop.stop(buffer));
    SDL_Delay(30);
    // Two readings 30 ms apart must agree; a ring still playing would have moved by about 660
    // samples.
    const uint32_t stopped = audio_desktop.play_position(buffer);
    SDL_Delay(30);
    EXPECT_EQ(audio_desktop.play_position(buffer), stopped);
    audio_desktop.release_buffer(buffer);
    audio_desktop.close_device(device);
}

}  // namespace

namespace {

TEST(AudioWav, WritesACanonicalStereoFile) {
    const std::string path = ::testing::TempDir() + "/tolvane_sound_test.wav";
    // Three stereo pairs, with both 16-bit extremes among them, make 12 bytes of data.
    const std::vector<int16_t> samples = {0, -1, 32767, -32768, 1234, -4321};
    ASSERT_TRUE(AudioWriteWav(path, samples, 22050));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The buffer is larger than the 56 bytes expected, so a file that is too long fails the size
    // check instead of being cut to fit.
    std::vector<uint8_t> bytes(100);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    std::remove(path.c_str());
    ASSERT_EQ(bytes.size(), 44u + 12u);
    auto u32 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24; };
    auto u16 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out its own 8-byte header: 56 - 8 = 48.
    EXPECT_EQ(u32(4), 36u + 12u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);           // PCM
    EXPECT_EQ(u16(22), 2);           // channels
    EXPECT_EQ(u32(24), 22050u);      // rate
    EXPECT_EQ(u32(28), 22050u * 4);  // bytes per second
    // One stereo sample takes 2 channels * 2 bytes, and the byte rate above is that times the
    // sample rate.
    EXPECT_EQ(u16(32), 4);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(u32(40), 12u);
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(static_cast<int16_t>(u16(44 + 2 * i)), samples[i]);
    EXPECT_FALSE(AudioWriteWav("/nonexistent-folder/x.wav", samples, 22050));
}

}  // namespace

namespace {

// The sound test cartridges run through the headless runner; the WAV it
// writes is checked for pitch (crossings of the mean) and level.
struct Recording {
    std::vector<int16_t> left, right;
};

// On failure this records a test failure and returns an empty Recording, since a fatal assertion
// cannot be used in a function that returns a value. Callers therefore check the length before
// they use the samples.
Recording RunCartridge(const std::string& name, int frames) {
    const std::string wav = ::testing::TempDir() + "/tolvane_" + name + ".wav";
    // A machine that never finishes its frames fails the test instead of hanging it.
    const std::string command = std::string("timeout 120 '") + TOLVANE_RUNNER + "' --quiet --frames " + std::to_string(frames) +
                                " --wav '" + wav + "' '" + TOLVANE_ROM_DIR + "/" + name + ".bin'";
    Recording rec;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "runner failed: " << command;
        return rec;
    }
    FILE* f = std::fopen(wav.c_str(), "rb");
    if (f == nullptr) {
        ADD_FAILURE() << "no WAV written";
        return rec;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    std::remove(wav.c_str());
    // Skips the 44-byte header and takes 4 bytes at a time, left then right. An incomplete group
    // at the end is dropped.
    for (size_t i = 44; i + 3 < bytes.size(); i += 4) {
        rec.left.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
        rec.right.push_back(static_cast<int16_t>(bytes[i + 2] | bytes[i + 3] << 8));
    }
    return rec;
}

double Mean(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += v;
    return s.empty() ? 0 : sum / s.size();
}

// A cycle crosses the mean twice, so the pitch is half the crossings divided by the length in
// seconds: 880 crossings in one second give 440 Hz. The mean stands in for zero because the tone
// generator's output never goes negative. The signal must not be empty.
double Pitch(const std::vector<int16_t>& s, double rate) {
    const double mean = Mean(s);
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if ((s[i - 1] < mean) != (s[i] < mean)) ++crossings;
    }
    return crossings / 2.0 / (s.size() / rate);
}

TEST(SoundCartridges, FmToneHasItsPitchAndLevel) {
    const int frames = 130;
    Recording rec = RunCartridge("snd_fm", frames);
    // Besides checking the length, this keeps the slice below valid, because it skips the first 10
    // * 367 samples.
    ASSERT_EQ(rec.left.size(), static_cast<size_t>(frames) * 367);
    EXPECT_EQ(rec.left, rec.right);
    // Leave the first frames to the start-up code.
    std::vector<int16_t> tone(rec.left.begin() + 10 * 367, rec.left.end());
    // F-number 653, block 4, multiple 1: 653 * 2^3 * (7.6 MHz / 144) / 2^20 Hz.
    EXPECT_NEAR(Pitch(tone, 22050), 653 * 8 * (7600000 / 144.0) / 1048576.0, 1.5);
    // The formula above gives about 262.9 Hz. The 120 frames left last about 2 seconds, so one
    // crossing more or less shifts the result by only 0.25 Hz, well inside the tolerance of 1.5.
    const auto [lo, hi] = std::minmax_element(tone.begin(), tone.end());
    EXPECT_GE(*hi, 16000);  // one operator at full level: about 2^26 / 2^12
    EXPECT_LE(*hi, 16384);
    EXPECT_LE(*lo, -16000);
    EXPECT_NEAR(Mean(tone), 0, 200);
}

// The expected pitch is 3579580 / 8128, about 440.4 Hz. The wave spends equal time at 0 and 10922,
// which puts its mean at 5461.
TEST(SoundCartridges, ToneGeneratorSquareHasItsPitchAndLevel) {
    const int frames = 130;
    Recording rec = RunCartridge("snd_psg", frames);
    ASSERT_EQ(rec.left.size(), static_cast<size_t>(frames) * 367);
    EXPECT_EQ(rec.left, rec.right);
    std::vector<int16_t> tone(rec.left.begin() + 10 * 367, rec.left.end());
    // Period 254: clock / (32 * 254).
    EXPECT_NEAR(Pitch(tone, 22050), 3579580 / (32.0 * 254), 1.5);
    const auto [lo, hi] = std::minmax_element(tone.begin(), tone.end());
    EXPECT_EQ(*hi, 10922);  // attenuation 0, unipolar
    EXPECT_EQ(*lo, 0);
    EXPECT_NEAR(Mean(tone), 10922 / 2.0, 150);
}

}  // namespace

namespace {

// Exit code 1 has to come from the runner itself; a run stopped by timeout would give 124 instead.
TEST(SoundCartridges, UnwritableWavFailsTheRun) {
    const std::string command = std::string("timeout 120 '") + TOLVANE_RUNNER +
                                "' --quiet --frames 2 --wav /nonexistent-folder/out.wav '" + TOLVANE_ROM_DIR +
                                "/snd_psg.bin' 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace

namespace {

// The whole stream on the desktop backend over SDL's silent driver: frames go
// into the ring in turn and the poll follows the play position as it moves.
TEST(DesktopAudio, StreamPacesToThePlayPosition) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The backend choice is process-wide, so both the skip path and the normal end put the
    // headless one back for later tests.
    HostUseBackend(&host_desktop);
    DSoundRelease();
    dsound.rate = 22050;
    dsound.segments = 12;
    dsound.enabled = 1;
    DSoundInit(FakeWindow());
    const bool ready = DSoundIsReady();
    if (!ready) {
        HostUseBackend(&host_headless);
        GTEST_SKIP() << "no SDL audio driver available";
    }
    EXPECT_EQ(dsound.object, &audio_desktop);
    std::vector<int16_t> left(882, 1000), right(882, -1000);
    // Write as a paced run loop does: never the segment that plays.
    int written = 0;
    // A segment lasts about 16.6 ms, so 14 writes need roughly a quarter of a second. The limit of
    // 4000 turns ends the loop if the position never moves.
    for (int i = 0; i < 4000 && written < 14; ++i) {
        if (DSoundPollSegment() != 0) {
            ASSERT_EQ(DSoundWriteFrame(left.data(), right.data()), 0);
            ++written;
        } else {
            SDL_Delay(1);
        }
    }
    EXPECT_EQ(written, 14);
    // The 14 writes go once round the 12 segments and two further: 14 - 12 = 2.
    EXPECT_EQ(dsound.write_segment, 2u);
    DSoundRelease();
    EXPECT_FALSE(DSoundIsReady());
    HostUseBackend(&host_headless);
}

}  // namespace
