// A pseudo-terminal standing in as standard input for the length of a test, in key mode's
// settings (reads return at once), with the test typing at its master side.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "pty_open.h"

class PtyStdinTest : public testing::Test {
protected:
    void SetUp() override {
        if (fcntl(STDIN_FILENO, F_GETFD) == -1) {
            open("/dev/null", O_RDONLY);  // keeps the pty off descriptor 0
        }
        termios settings{};
        cfmakeraw(&settings);
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, &settings, nullptr), 0);
        savedInput_ = dup(STDIN_FILENO);
        dup2(slave_, STDIN_FILENO);
    }

    void TearDown() override {
        dup2(savedInput_, STDIN_FILENO);
        close(savedInput_);
        if (master_ >= 0) {
            close(master_);
        }
        close(slave_);
    }

    void Type(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The terminal window closes.
    void HangUp() {
        close(master_);
        master_ = -1;
    }

    int master_ = -1;
    int slave_ = -1;
    int savedInput_ = -1;
};
