// The headless runner: loads a cartridge, runs a number of frames of the
// machine without pacing and without a window, and reports the frame rate.
// A tool for tests, benchmarks and CI.
//
//   runner [options] ROM
//
// Options are listed by --help. Every error box ends the run with its
// message on stderr and exit status 1; a bad command line gives status 2.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/genesis.h"
#include "core/io.h"
#include "core/work_ram.h"
#include "core/z80_glue.h"
#include "frontend/rom_loader.h"
#include "include/config.h"
#include "include/machine.h"
#include "frontend/messages.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/audio.h"
#include "segacd/segacd.h"
#include "sound/sound.h"
#include "video/frame_png.h"
#include "video/vdp.h"

namespace {

// Pad 1 buttons, as bits of a mask (1 = held).
enum RunnerButton : unsigned {
    // This bit order is the runner's own, used in pad_script; RunnerPadWord turns it into the
    // layout the machine reads.
    kButtonUp = 1u << 0,
    kButtonDown = 1u << 1,
    kButtonLeft = 1u << 2,
    kButtonRight = 1u << 3,
    kButtonA = 1u << 4,
    kButtonB = 1u << 5,
    kButtonC = 1u << 6,
    kButtonStart = 1u << 7,
};

// Spans may overlap and come in any order, since RunnerHeld joins every span that covers a frame.
struct RunnerPadSpan {
    long first;      // first frame the buttons are held (0 = the first frame run)
    long last;       // last frame, inclusive
    unsigned buttons;
};

// A frame to keep as a PNG picture: after frame `frame` (0 is the first
// frame run) the frame buffer is written to `path`.
struct RunnerPng {
    long frame;
    std::string path;
};

struct RunnerOptions {
    long frames = 600;
    std::vector<RunnerPadSpan> pad_script;
    std::string dump_ram;
    std::string dump_vram;
    std::string dump_z80_ram;
    // Both --sound and --wav write this, so the later of the two on the command line decides.
    int sound = 0;
    std::string wav;             // --wav: the frames' samples as a WAV file
    std::vector<RunnerPng> pngs;  // --png: frames written as pictures
    int frame_skip = 0;
    bool quiet = false;
    bool segacd = false;         // --segacd: run the Sega CD machine over a BIOS image
    // Also holds the BIOS path when --segacd is given; an empty string means no image has been
    // named yet.
    std::string rom;
};

// The option handlers must reach this without captures, because only a captureless lambda converts
// to the plain function pointer in RunnerOption.
RunnerOptions runner;

// A null problem is the --help case, which prints the usage alone; it ends with status 2 as well.
// Callers rely on this never returning and carry on without a return of their own.
[[noreturn]] void RunnerUsage(const char* problem) {
    if (problem) std::fprintf(stderr, "runner: %s\n", problem);
    std::fprintf(stderr,
                 "usage: runner [options] ROM\n"
                 "  --frames N          frames to run (default 600)\n"
                 "  --pad FIRST[-LAST]:BUTTONS\n"
                 "                      hold pad 1 buttons over frames FIRST..LAST (0 is the\n"
                 "                      first frame); BUTTONS joins Up Down Left Right A B C\n"
                 "                      Start with '+'; may be given several times\n"
                 "  --pad-file FILE     pad spans as above, one a line ('#' starts a comment)\n"
                 "  --dump-ram FILE     write the 64 KB work RAM at the end (68000 byte order)\n"
                 "  --dump-vram FILE    write the 64 KB VRAM at the end (VDP byte order)\n"
                 "  --dump-z80-ram FILE write the 8 KB Z80 RAM at the end\n"
                 "  --sound on|off      sound switch (default off)\n"
                 "  --wav FILE          write each frame's samples as 16-bit stereo WAV\n"
                 "                      (turns sound on)\n"
                 "  --png N:FILE        after frame N (0 is the first) write the picture as a\n"
                 "                      320 x 224 PNG; may be given several times\n"
                 "  --frame-skip N      frames skipped after each drawn frame, 0-20 (default 0)\n"
                 "  --quiet             print nothing on success\n"
                 "  --segacd BIOS       run the Sega CD machine with the 128 KB BIOS image\n"
                 "                      BIOS (in place of ROM)\n");
    std::exit(2);
}

// Accepts a whole decimal number of 0 or more and writes *value only on success. Text with no
// digits leaves end at its start, so the same test rejects both "abc" and "12x".
bool RunnerParseLong(const char* text, long* value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (*end != '\0' || v < 0) return false;
    *value = v;
    return true;
}

// Matches without regard to case. 0 means an unknown name, which is unambiguous because every
// button has a nonzero bit.
unsigned RunnerButtonBit(const std::string& name) {
    static const struct {
        const char* name;
        unsigned bit;
    } kButtons[] = {
        {"up", kButtonUp},   {"down", kButtonDown}, {"left", kButtonLeft}, {"right", kButtonRight},
        {"a", kButtonA},     {"b", kButtonB},       {"c", kButtonC},       {"start", kButtonStart},
    };
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const auto& b : kButtons)
        if (lower == b.name) return b.bit;
    return 0;
}

// Splits at the first colon, then at the first dash before it. "10-20:Up+A" gives first 10, last
// 20 and buttons 0x01 | 0x10 = 0x11; "5:Start" has no dash, so both ends are 5. On failure the
// span may be partly filled, so callers must drop it.
bool RunnerParsePad(const char* text, RunnerPadSpan* span) {
    std::string s(text);
    size_t colon = s.find(':');
    if (colon == std::string::npos) return false;
    std::string frames = s.substr(0, colon);
    std::string buttons = s.substr(colon + 1);
    size_t dash = frames.find('-');
    std::string first = frames.substr(0, dash);
    std::string last = dash == std::string::npos ? first : frames.substr(dash + 1);
    if (!RunnerParseLong(first.c_str(), &span->first) || !RunnerParseLong(last.c_str(), &span->last))
        return false;
    if (span->last < span->first) return false;
    span->buttons = 0;
    size_t start = 0;
    // The <= lets an empty name through to the lookup, which rejects it: for "Up+" start becomes
    // 3, the string's length, substr gives "" and the span fails. An empty button list fails the
    // same way.
    while (start <= buttons.size()) {
        size_t plus = buttons.find('+', start);
        std::string name = buttons.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        unsigned bit = RunnerButtonBit(name);
        if (bit == 0) return false;
        span->buttons |= bit;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return true;
}

// A pad script file: one FIRST[-LAST]:BUTTONS span a line; blank lines and
// lines starting with '#' are skipped.
bool RunnerReadPadFile(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return false;
    char line[256];
    bool ok = true;
    // Reading stops at the first bad line. Spans already added stay in the script, but the false
    // result makes RunnerParse end the run.
    while (ok && std::fgets(line, sizeof line, f) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        size_t start = text.find_first_not_of(' ');
        // A '#' counts only as the first character after leading spaces; behind a span it becomes
        // part of the button name and the line is rejected.
        if (start == std::string::npos || text[start] == '#') continue;
        RunnerPadSpan span;
        ok = RunnerParsePad(text.c_str() + start, &span);
        if (ok) runner.pad_script.push_back(span);
    }
    std::fclose(f);
    return ok;
}

// The options: each takes one value, except the flags.
struct RunnerOption {
    const char* name;
    bool takes_value;
    // Stores the value in runner and returns false to refuse it, which RunnerParse reports as a
    // bad value. Flags are called with a null value and must not read it.
    bool (*apply)(const char* value);
};

// RunnerParse finds options only through this table; the help text in RunnerUsage is separate and
// has to be kept in step by hand.
const RunnerOption kRunnerOptions[] = {
    {"--frames", true, [](const char* v) { return RunnerParseLong(v, &runner.frames); }},
    {"--pad", true,
     [](const char* v) {
         RunnerPadSpan span;
         if (!RunnerParsePad(v, &span)) return false;
         runner.pad_script.push_back(span);
         return true;
     }},
    {"--pad-file", true, [](const char* v) { return RunnerReadPadFile(v); }},
    {"--dump-ram", true, [](const char* v) { runner.dump_ram = v; return true; }},
    {"--dump-vram", true, [](const char* v) { runner.dump_vram = v; return true; }},
    {"--dump-z80-ram", true, [](const char* v) { runner.dump_z80_ram = v; return true; }},
    {"--sound", true,
     [](const char* v) {
         if (std::strcmp(v, "on") == 0) runner.sound = 1;
         else if (std::strcmp(v, "off") == 0) runner.sound = 0;
         else return false;
         return true;
     }},
    {"--wav", true, [](const char* v) { runner.wav = v; runner.sound = 1; return true; }},
    {"--png", true,
     [](const char* v) {
         // The first colon ends the frame number, so the path may itself contain colons:
         // "30:out.png" is frame 30 and path out.png.
         const char* colon = std::strchr(v, ':');
         if (colon == nullptr || colon[1] == '\0') return false;
         RunnerPng png;
         if (!RunnerParseLong(std::string(v, colon).c_str(), &png.frame)) return false;
         png.path = colon + 1;
         runner.pngs.push_back(png);
         return true;
     }},
    {"--frame-skip", true,
     [](const char* v) {
         long n;
         if (!RunnerParseLong(v, &n) || n > 20) return false;
         runner.frame_skip = static_cast<int>(n);
         return true;
     }},
    {"--quiet", false, [](const char*) { runner.quiet = true; return true; }},
    {"--segacd", true,
     [](const char* v) {
         // The BIOS takes the place of the ROM, so only one of them may be given. With the ROM
         // first this check refuses the option; with the BIOS first the plain argument fails as a
         // second ROM.
         if (!runner.rom.empty() || *v == '\0') return false;
         runner.rom = v;
         runner.segacd = true;
         return true;
     }},
};

void RunnerParse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) RunnerUsage(nullptr);
        // Anything not starting with '-' is the ROM, and so is a lone "-".
        if (arg[0] != '-' || arg[1] == '\0') {
            if (!runner.rom.empty()) RunnerUsage("more than one ROM given");
            runner.rom = arg;
            continue;
        }
        const RunnerOption* option = nullptr;
        for (const auto& o : kRunnerOptions)
            if (std::strcmp(arg, o.name) == 0) option = &o;
        if (option == nullptr) RunnerUsage((std::string("unknown option ") + arg).c_str());
        const char* value = nullptr;
        if (option->takes_value) {
            if (i + 1 >= argc) RunnerUsage((std::string(arg) + " needs a value").c_str());
            // The next argument is taken whatever it looks like, even with a leading '-', and the
            // increment keeps the loop from parsing it again.
            value = argv[++i];
        }
        if (!option->apply(value)) RunnerUsage((std::string("bad value for ") + arg).c_str());
    }
    if (runner.rom.empty()) RunnerUsage("no ROM given");
}

// Pad word 1 from the buttons held, as the run loop builds it from the keys
// (0 bits are pressed buttons).
uint32_t RunnerPadWord(unsigned held) {
    // Inverts the sense: a held button gives 0, a released one 1.
    auto up = [&](unsigned bit) -> uint32_t { return (held & bit) ? 0 : 1; };
    // Bit 6 of the low byte is constantly 1. With nothing held the low byte is 0x7F and the high
    // byte 0x3F, so the word is 0x3F7F; holding Start clears bit 5 of the high byte and gives
    // 0x1F7F. The directions appear in both bytes.
    uint32_t low = 0x40 | up(kButtonC) << 5 | up(kButtonB) << 4 | up(kButtonRight) << 3 |
                   up(kButtonLeft) << 2 | up(kButtonDown) << 1 | up(kButtonUp);
    uint32_t high = up(kButtonStart) << 5 | up(kButtonA) << 4 | up(kButtonRight) << 3 |
                    up(kButtonLeft) << 2 | up(kButtonDown) << 1 | up(kButtonUp);
    return high << 8 | low;
}

unsigned RunnerHeld(long frame) {
    unsigned held = 0;
    for (const auto& span : runner.pad_script)
        if (frame >= span.first && frame <= span.last) held |= span.buttons;
    return held;
}

void RunnerPrintBoxes() {
    for (const auto& box : headless.boxes) {
        std::string text = box.text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::fprintf(stderr, "runner: [%s] %s\n", box.caption.c_str(), text.c_str());
    }
}

// Installed as host_exit_hook and also called directly on write failures. It ends the process from
// wherever it is called, so the shutdown calls at the end of main do not run.
void RunnerExit(int status) {
    RunnerPrintBoxes();
    std::fflush(stdout);
    std::exit(status);
}

// Writes `bytes` bytes; `swap` turns host-ordered words into 68000 order.
void RunnerDump(const std::string& path, const uint8_t* data, size_t bytes, bool swap) {
    // An empty path means the dump was not asked for, so main can call this for every memory
    // without checking.
    if (path.empty()) return;
    if (data == nullptr) {
        std::fprintf(stderr, "runner: nothing to dump into %s\n", path.c_str());
        RunnerExit(1);
    }
    // The swap works on a copy, leaving the machine's memory as it was. Bytes 34 12 of a host word
    // 0x1234 come out as 12 34.
    std::vector<uint8_t> out(data, data + bytes);
    if (swap)
        for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(out[i], out[i + 1]);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, bytes, f) != bytes) {
        std::fprintf(stderr, "runner: cannot write %s\n", path.c_str());
        if (f) std::fclose(f);
        RunnerExit(1);
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    RunnerParse(argc, argv);

    HostUseBackend(&host_headless);
    HeadlessReset();
    // Installed before the set-up and load calls below, so the hook is already in place if one of
    // them fails.
    host_exit_hook = RunnerExit;

    ConfigSetDefaults();
    SoundInit();
    // The command line's values go in after ConfigSetDefaults and SoundInit, so neither call can
    // overwrite them.
    config.sound_enabled = runner.sound;
    config.frame_skip = runner.frame_skip;
    // Starting at 0 makes the countdown reload right after the first frame. With a frame skip of 2
    // the count during successive frames is 0, 2, 1, 0, 2, 1.
    config.frame_skip_count = 0;

    if (runner.segacd) config.system = 2;   // the image is then the CD BIOS
    RomLoad(runner.rom.c_str());
    const MachineDescriptor* machine = nullptr;
    if (config.system == 1) machine = &genesis_machine;
    if (config.system == 2) machine = &segacd_machine;
    if (machine == nullptr) MsgInternalError("Unknown system type (config.system = %d)\n", config.system);

    machine->init();
    std::vector<int16_t> wav_samples;
    // Loading and init are left out of the measured time, but everything in the loop counts,
    // including PNG writing and the gathering of WAV samples.
    const auto start = std::chrono::steady_clock::now();
    for (long frame = 0; frame < runner.frames; ++frame) {
        pad_state[0] = RunnerPadWord(RunnerHeld(frame));
        // All bits 1 means no button held, so pad 2 stays idle.
        pad_state[1] = 0xFFFF;
        machine->frame();
        for (const auto& png : runner.pngs) {
            // Checked after the frame has run, so 0 names the first one. A number at or beyond
            // --frames never matches and writes no picture.
            if (png.frame == frame && !FramePngWrite(png.path.c_str())) {
                std::fprintf(stderr, "runner: cannot write %s\n", png.path.c_str());
                RunnerExit(1);
            }
        }
        SoundUpdateFrame();
        if (!runner.wav.empty()) {
            // Left and right samples alternate in one vector. They are copied each frame, after
            // SoundUpdateFrame, and the file is written once the loop is over.
            for (uint32_t i = 0; i < sound.frame_samples; ++i) {
                wav_samples.push_back(sound.left[i]);
                wav_samples.push_back(sound.right[i]);
            }
        }
        // The run loop's frame-skip countdown.
        if (--config.frame_skip_count < 0) config.frame_skip_count = config.frame_skip;
    }
    const auto stop = std::chrono::steady_clock::now();

    // The dumps and the WAV file read the machine's and the sound unit's state, so they must come
    // before the shutdown calls. Work RAM and VRAM are held as host-ordered words and get swapped;
    // Z80 RAM is plain bytes.
    RunnerDump(runner.dump_ram, work_ram, kWorkRamSize, true);
    RunnerDump(runner.dump_vram, reinterpret_cast<const uint8_t*>(vdp.vram), kVramSize, true);
    RunnerDump(runner.dump_z80_ram, z80.ram, kZ80RamSize, false);
    if (!runner.wav.empty() && !AudioWriteWav(runner.wav, wav_samples, sound.rate)) {
        std::fprintf(stderr, "runner: cannot write %s\n", runner.wav.c_str());
        RunnerExit(1);
    }

    machine->shutdown();
    RomFree();
    SoundShutdown();

    const double seconds = std::chrono::duration<double>(stop - start).count();
    if (!runner.quiet) {
        std::printf("frames: %ld\n", runner.frames);
        std::printf("seconds: %.3f\n", seconds);
        // Guards against dividing by a zero time; 600 frames in 2.5 seconds print 240.0.
        std::printf("fps: %.1f\n", seconds > 0 ? runner.frames / seconds : 0.0);
    }
    // Boxes recorded during a run that still reached its end also give status 1, so a caller can't
    // take such a run for a clean one.
    if (!headless.boxes.empty()) {
        RunnerPrintBoxes();
        return 1;
    }
    return 0;
}
