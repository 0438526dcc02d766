#include "platform/terminal/keys/input_queue.h"

#include <algorithm>

namespace terminal {

bool IsReportable(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown == 1 &&
           record.Event.KeyEvent.wVirtualKeyCode != 0;
}

bool InputQueue::Push(const INPUT_RECORD& record) {
    if (Full() && !DropUnreportable()) {
        return !IsReportable(record);
    }
    At(size_) = record;
    ++size_;
    return true;
}

std::size_t InputQueue::Copy(INPUT_RECORD* records, std::size_t count, bool take) {
    const std::size_t copied = std::min(count, size_);
    for (std::size_t i = 0; i < copied; ++i) {
        records[i] = At(i);
    }
    if (take) {
        head_ = (head_ + copied) % records_.size();
        size_ -= copied;
    }
    return copied;
}

bool AnswersPause(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown;
}

bool InputQueue::TakePauseAnswer() {
    for (std::size_t i = 0; i < size_; ++i) {
        if (AnswersPause(At(i))) {
            head_ = (head_ + i + 1) % records_.size();
            size_ -= i + 1;
            return true;
        }
    }
    return false;
}

bool InputQueue::DropUnreportable() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
        if (IsReportable(At(i))) {
            At(kept++) = At(i);
        }
    }
    const bool dropped = kept < size_;
    size_ = kept;
    return dropped;
}

}  // namespace terminal
