// Writing to a terminal that holds output back, over a pseudo-terminal: its slave left
// non-blocking, as another program sharing the terminal may leave it.
#include "platform/terminal/io/terminal_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "support/pty_open.h"

namespace {

using namespace std::chrono_literals;

class HeldOutputTest : public testing::Test {
protected:
    void SetUp() override {
        termios settings{};
        cfmakeraw(&settings);  // bytes pass unchanged, so that they can be compared
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, &settings, nullptr), 0);
        ASSERT_EQ(fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK), 0);
        filler_ = FillUntilItWouldBlock();
        ASSERT_FALSE(filler_.empty());
    }

    void TearDown() override {
        if (master_ >= 0) {
            close(master_);
        }
        close(slave_);
    }

    // Writes to the slave, nobody reading the master, until the terminal takes no more. The
    // kernel moves output on to the master's side a little later, which makes room again:
    // it is full once a while has passed and still nothing more goes in.
    std::string FillUntilItWouldBlock() {
        std::string written;
        const std::string chunk(1024, 'f');
        for (bool tookMore = true; tookMore;) {
            tookMore = false;
            for (ssize_t n; (n = write(slave_, chunk.data(), chunk.size())) > 0;) {
                written.append(chunk, 0, static_cast<std::size_t>(n));
                tookMore = true;
            }
            EXPECT_EQ(errno, EAGAIN);
            std::this_thread::sleep_for(50ms);
        }
        return written;
    }

    // Reads the master until `count` bytes came or nothing comes for a while.
    std::string ReadMaster(std::size_t count) {
        std::string text;
        while (text.size() < count) {
            pollfd fd{master_, POLLIN, 0};
            if (poll(&fd, 1, 5000) <= 0) {
                break;
            }
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    std::future<bool> WriteInBackground(const std::string& bytes) {
        return std::async(std::launch::async, [this, &bytes] {
            return terminal::WriteAll(slave_, bytes.data(), bytes.size());
        });
    }

    int master_ = -1;
    int slave_ = -1;
    std::string filler_;
};

// Bytes that show a byte lost, doubled or moved, in a run several times what the terminal
// holds at once, so that it goes in part by part.
std::string Numbered(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += static_cast<char>('0' + i % 61);
    }
    return bytes;
}

TEST_F(HeldOutputTest, AWriteThatWouldBlockWaitsAndEveryByteArrivesInOrder) {
    const std::string bytes = Numbered(4 * filler_.size() + 1000);
    std::future<bool> writing = WriteInBackground(bytes);
    EXPECT_EQ(writing.wait_for(300ms), std::future_status::timeout)
        << "gave up while the terminal held output back";

    const std::string arrived = ReadMaster(filler_.size() + bytes.size());
    ASSERT_EQ(writing.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(writing.get());
    ASSERT_EQ(arrived.size(), filler_.size() + bytes.size());
    EXPECT_EQ(arrived.substr(0, filler_.size()), filler_);
    EXPECT_TRUE(arrived.substr(filler_.size()) == bytes) << "bytes lost, doubled or reordered";
}

TEST_F(HeldOutputTest, ATerminalThatGoesAwayWhileOutputIsHeldFailsTheWrite) {
    const std::string bytes = Numbered(1000);
    std::future<bool> writing = WriteInBackground(bytes);
    EXPECT_EQ(writing.wait_for(200ms), std::future_status::timeout);
    close(master_);  // hangs the terminal up
    master_ = -1;
    ASSERT_EQ(writing.wait_for(5s), std::future_status::ready) << "still waiting";
    EXPECT_FALSE(writing.get());
}

TEST_F(HeldOutputTest, AWriteToATerminalThatHasGoneFailsAtOnce) {
    close(master_);
    master_ = -1;
    const std::string bytes = "*";
    std::future<bool> writing = WriteInBackground(bytes);
    ASSERT_EQ(writing.wait_for(5s), std::future_status::ready) << "still waiting";
    EXPECT_FALSE(writing.get());
}

}  // namespace
