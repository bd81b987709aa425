/*
 * Checks that ConfigSetDefaults() gives a zeroed global config the drive letter 'Y' and the Z80
 * flag, resets system to 0, and leaves a sound_enabled that is already 1 alone.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "config.h"

TEST(Config, DefaultsAfterStart) {
    config = Config{};
    ConfigSetDefaults();
    EXPECT_EQ(config.sound_enabled, 0);
    EXPECT_EQ(config.cd_drive, 'Y');
    EXPECT_EQ(config.z80_enabled, 1);
    Config expected{};
    expected.cd_drive = 'Y';
    expected.z80_enabled = 1;
    EXPECT_EQ(0, memcmp(&expected, &config, sizeof(Config)));
}

TEST(Config, DefaultsLeaveSoundSwitchAlone) {
    config = Config{};
    config.sound_enabled = 1;
    config.system = 2;
    ConfigSetDefaults();
    EXPECT_EQ(config.sound_enabled, 1);
    EXPECT_EQ(config.system, 0);
}
