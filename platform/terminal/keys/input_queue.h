// The console's input queue: a bounded run of input records, oldest first.
//
// It never fills with records that only a later key press could take out. When it is full,
// records that no key operation can ever report (key releases, window sizes, key presses
// without a code) make way, oldest first; a key press with a code is never dropped, and what
// stays keeps its order.
#pragma once

#include <array>
#include <cstddef>

#include "platform/layer/console_api.h"

namespace terminal {

// A record that a key operation can report: a key press that has a code.
bool IsReportable(const INPUT_RECORD& record);

// A record that answers a pause: a key press, with a code or without (é, say).
bool AnswersPause(const INPUT_RECORD& record);

class InputQueue {
public:
    static constexpr std::size_t kCapacity = 512;

    // Adds `record` at the end. False only when the queue is full of reportable records and
    // `record` is reportable too: it must wait. A record that is not reportable and finds no
    // room is dropped, and counts as added.
    bool Push(const INPUT_RECORD& record);

    // Copies up to `count` of the oldest records; with `take`, removes them.
    std::size_t Copy(INPUT_RECORD* records, std::size_t count, bool take);

    // Removes the records up to and including the first that answers a pause; false,
    // removing nothing, when there is none.
    bool TakePauseAnswer();

    std::size_t Size() const { return size_; }
    WORD NextKeyCode() const {
        for (std::size_t i = 0; i < size_; ++i) {
            const INPUT_RECORD& r = records_[(head_ + i) % records_.size()];
            if (IsReportable(r)) {
                return r.Event.KeyEvent.wVirtualKeyCode;
            }
        }
        return 0;
    }
    bool Full() const { return size_ == records_.size(); }

private:
    INPUT_RECORD& At(std::size_t index) { return records_[(head_ + index) % records_.size()]; }
    // Drops every record that is not reportable; false when there was none.
    bool DropUnreportable();

    std::array<INPUT_RECORD, kCapacity> records_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace terminal
