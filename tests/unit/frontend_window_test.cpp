// The windows concern of the host layer: the menu of resource 101, file
// patterns, and the headless backend's queue, keys, clock and dialog.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "platform/headless.h"
#include "platform/headless_window.h"
#include "platform/window.h"

namespace {

// Checks the host window layer without opening a real window: the menu table, file patterns,
// surface layout, the choice of backend table, and the headless backend that other front end tests
// rely on. WindowFixture selects that backend and resets it around each test, because queue,
// clock, hook and dialog script live in the one global headless_window. The tests reach the
// operations through HostWindowOpsInUse(), which follows the selected backend, so the selection
// has to come first.
struct WindowFixture : ::testing::Test {
    void SetUp() override {
        HostUseBackend(&host_headless);
        HeadlessReset();
        HeadlessWindowReset();
    }
    void TearDown() override { HeadlessWindowReset(); }
};

struct MenuExpectation {
    int id;
    const char* label;
    bool checked;
    bool greyed;
};

TEST(FrontendMenu, ItemsCarryTheirMnemonicsCheckMarksAndGreyState) {
    const MenuExpectation expected[] = {
        {40001, "&Load Rom", false, false},        {40002, "&Free Rom", false, false},
        {40003, "E&xit", false, false},            {40005, "&Genesis/MegaDrive", true, false},
        {40006, "&SegaCD/MegaCD", false, true},    {40009, "&32x", false, true},
        {40007, "&Master System", false, true},    {40008, "SG-1000", false, true},
        {65535, "&Video", false, true},            {40012, "&Sound", false, false},
        {40013, "&CD-ROM", false, true},           {40017, "&None", false, false},
        {40019, "&Z80 Core", false, false},        {40014, "&About", false, false},
    };
    for (const MenuExpectation& e : expected) {
        // MenuFind also searches nested popups: 40017 lies under Options, Configuration, C&PUs and
        // &Z80. An id that the menu lacks, such as 40004, gives null.
        const MenuItem* item = MenuFind(e.id);
        ASSERT_NE(item, nullptr) << e.id;
        EXPECT_STREQ(item->label, e.label);
        EXPECT_EQ(item->checked, e.checked) << e.label;
        EXPECT_EQ(item->greyed, e.greyed) << e.label;
    }
    EXPECT_EQ(MenuFind(40004), nullptr);
}

TEST(FrontendMenu, TopLevelAndNestedPopupsAreInOrder) {
    ASSERT_EQ(menu_resource_101_count, 3);
    EXPECT_STREQ(menu_resource_101[0].label, "&File");
    EXPECT_STREQ(menu_resource_101[1].label, "Options");
    EXPECT_STREQ(menu_resource_101[2].label, "&Help");
    const MenuItem& file = menu_resource_101[0];
    ASSERT_EQ(file.child_count, 4);
    // A null label marks a separator, so a walk over the children has to test the label before
    // reading it as a string.
    EXPECT_EQ(file.children[2].label, nullptr);  // the separator before Exit
    EXPECT_EQ(file.children[3].id, 40003);
    const MenuItem& options = menu_resource_101[1];
    EXPECT_STREQ(options.children[0].label, "System");
    EXPECT_STREQ(options.children[1].label, "Configuration");
    const MenuItem& cpus = options.children[1].children[3];
    EXPECT_STREQ(cpus.label, "C&PUs");
    EXPECT_STREQ(cpus.children[0].label, "&Z80");
    EXPECT_EQ(cpus.children[0].children[0].id, 40017);
    EXPECT_EQ(cpus.children[0].children[1].id, 40019);
}

TEST(FrontendPatterns, MatchInAnyCaseAgainstEachPatternOfTheList) {
    struct Case {
        const char* patterns;
        const char* name;
        bool match;
    } cases[] = {
        {"*.SMD;*.BIN", "game.smd", true}, {"*.SMD;*.BIN", "GAME.Bin", true},
        {"*.SMD;*.BIN", "game.zip", false}, {"*.SMD;*.BIN", "smd", false},
        {"*.ZIP", "Pack.zip", true},       {"*.*", "README", false},
        {"*.*", "a.b", true},              {"*.SMD;*.BIN", "x.bin.txt", false},
        {"g?me.*", "GAME.x", true},        {"", "a", false},
    };
    // One pattern of the list has to cover the whole name, so x.bin.txt fails at its end. The
    // pattern *.* needs a real dot and refuses README, and an empty list matches nothing.
    for (const Case& c : cases) EXPECT_EQ(HostPatternMatch(c.patterns, c.name), c.match) << c.patterns << " " << c.name;
}

TEST_F(WindowFixture, HeadlessQueueHandsMessagesOutInOrderAndQuitCanBePostedAgain) {
    const HostWindowOps& ops = HostWindowOpsInUse();
    EXPECT_STREQ(ops.name, "headless");
    HeadlessPost(HostMsgKind::kCommand, 40001);
    ops.post_quit();
    HostMsg message;
    ASSERT_TRUE(ops.peek_message(&message));
    EXPECT_EQ(message.kind, HostMsgKind::kCommand);
    EXPECT_EQ(message.value, 40001);
    ASSERT_TRUE(ops.peek_message(&message));
    EXPECT_EQ(message.kind, HostMsgKind::kQuit);
    EXPECT_FALSE(ops.peek_message(&message));
    // The first quit has already been taken from the queue. A second must still arrive, because
    // the run loop takes a quit message and posts it again.
    ops.post_quit();
    EXPECT_EQ(headless_window.quit_posted, 2);
    ASSERT_TRUE(ops.peek_message(&message));
    EXPECT_EQ(message.kind, HostMsgKind::kQuit);
}

TEST_F(WindowFixture, WaitOnAnEmptyQueueNeverBlocksATest) {
    const HostWindowOps& ops = HostWindowOpsInUse();
    int calls = 0;
    // The hook runs when the queue is found empty. In the first wait it posts a character; in the
    // second it adds nothing, so the backend counts an empty wait and supplies a kQuit, which lets
    // a waiting loop end.
    headless_window.on_empty_peek = [&] {
        if (++calls == 1) HeadlessPost(HostMsgKind::kChar, '+');
    };
    ops.wait_message();
    HostMsg message;
    ASSERT_TRUE(ops.peek_message(&message));
    EXPECT_EQ(message.kind, HostMsgKind::kChar);
    ops.wait_message();
    EXPECT_EQ(headless_window.empty_waits, 1);
    ASSERT_TRUE(ops.peek_message(&message));
    EXPECT_EQ(message.kind, HostMsgKind::kQuit);
}

TEST_F(WindowFixture, ClockAdvancesByItsStepAndBySleeps) {
    const HostWindowOps& ops = HostWindowOpsInUse();
    headless_window.clock = 100;
    headless_window.clock_step = 5;
    EXPECT_EQ(ops.clock_ms(), 100u);
    EXPECT_EQ(ops.clock_ms(), 105u);
    ops.sleep_ms(40);
    // A read returns the time and then adds the step: 100, 105, with 110 left. The sleep adds 40,
    // which makes 150, while slept_ms counts the sleep alone.
    EXPECT_EQ(ops.clock_ms(), 150u);
    EXPECT_EQ(headless_window.slept_ms, 40u);
}

TEST_F(WindowFixture, DialogAnswersFromItsScriptAndRefusesANameTooLongForTheBuffer) {
    const HostWindowOps& ops = HostWindowOpsInUse();
    HostFileFilter filters[] = {{"All", "*.*"}};
    char buffer[16];
    // Starts at 99 to show that a cancelled dialog writes 0 and does not leave the value as it
    // was.
    uint32_t error = 99;
    EXPECT_FALSE(ops.open_file(nullptr, "T", filters, 1, buffer, sizeof buffer, &error));
    EXPECT_EQ(error, 0u);  // no answer scripted: cancelled
    headless_window.dialog_script.push_back({true, "/tmp/a.bin", 0});
    // 40 characters do not fit the 16-byte buffer, so this scripted success becomes a failure with
    // 0x3003. The next answer's own 0x3002 is passed on unchanged.
    headless_window.dialog_script.push_back({true, std::string(40, 'x'), 0});
    headless_window.dialog_script.push_back({false, "", 0x3002});
    EXPECT_TRUE(ops.open_file(nullptr, "T", filters, 1, buffer, sizeof buffer, &error));
    EXPECT_STREQ(buffer, "/tmp/a.bin");
    EXPECT_FALSE(ops.open_file(nullptr, "T", filters, 1, buffer, sizeof buffer, &error));
    EXPECT_EQ(error, 0x3003u);
    EXPECT_FALSE(ops.open_file(nullptr, "T", filters, 1, buffer, sizeof buffer, &error));
    EXPECT_EQ(error, 0x3002u);
    ASSERT_EQ(headless_window.dialog_calls.size(), 4u);
    EXPECT_EQ(headless_window.dialog_calls[0].filters[0].second, "*.*");
}

TEST(FrontendSurface, AllocationLaysOutLinesAtTheFormatsPixelSize) {
    struct Case {
        int bits;
        int pitch;
    } cases[] = {{16, 640}, {24, 960}, {32, 1280}, {8, 320}};
    for (const Case& c : cases) {
        HostSurface* surface = HostSurfaceAllocate(320, 240, c.bits, 0, false);
        ASSERT_NE(surface, nullptr);
        // A line is 320 pixels without padding: at 24 bits 320 * 3 = 960 bytes, and 240 such lines
        // take 230400.
        EXPECT_EQ(surface->pitch, c.pitch);
        EXPECT_EQ(surface->memory_size, static_cast<size_t>(c.pitch) * 240);
        HostSurfaceFree(surface);
    }
}

}  // namespace

namespace {

TEST(FrontendWindowBackend, TheDesktopTableServesTheDesktopHost) {
    const HostBackend* saved = host;
    HostUseBackend(&host_desktop);
    EXPECT_EQ(&HostWindowOpsInUse(), &window_desktop);
    HostUseBackend(&host_headless);
    EXPECT_EQ(&HostWindowOpsInUse(), &window_headless);
    // The selected backend is global, so it is put back for later tests. The checks above are
    // EXPECTs, which carry on after a failure and cannot skip this line.
    HostUseBackend(saved);
    // Both tables are complete.
    for (const HostWindowOps* ops : {&window_headless, &window_desktop}) {
        // Reads the table as an array of pointers, which holds as long as each member is
        // pointer-sized, like name and the function entries. A member of another size would break
        // the walk.
        auto* entries = reinterpret_cast<void* const*>(ops);
        for (size_t i = 0; i < sizeof(HostWindowOps) / sizeof(void*); i++) EXPECT_NE(entries[i], nullptr) << ops->name << " " << i;
    }
}

}  // namespace
