/*
 * Keeps input records in a ring where head_ marks the oldest and indices wrap. Push makes room by
 * compacting before it writes, while Copy and TakePauseAnswer take from the front through Remove.
 * Both ways of removing must adjust head_, size_ and reportableFront_ together.
 */
#include "platform/terminal/keys/input_queue.h"

#include <algorithm>

namespace terminal {

bool IsReportable(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown == 1 &&
           record.Event.KeyEvent.wVirtualKeyCode != 0;
}

bool InputQueue::Push(const INPUT_RECORD& record) {
    if (size_ >= kCapacity) {
        DropUnreportable(kCapacity);
    }
    if (Full() && !DropUnreportable(size_)) {
        // Nothing could make way: a key press is refused, anything else is discarded but reported
        // as added.
        return !IsReportable(record);
    }
    At(size_) = record;
    ++size_;
    return true;
}

std::size_t InputQueue::Copy(INPUT_RECORD* records, std::size_t count, bool take) {
    const std::size_t copied = std::min(count, Size());
    for (std::size_t i = 0; i < copied; ++i) {
        records[i] = At(i);
    }
    if (take) {
        Remove(copied);
    }
    return copied;
}

bool AnswersPause(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown;
}

bool InputQueue::TakePauseAnswer() {
    // Searches the backlog too, beyond what Copy can reach.
    for (std::size_t i = 0; i < size_; ++i) {
        if (AnswersPause(At(i))) {
            Remove(i + 1);
            return true;
        }
    }
    return false;
}

WORD InputQueue::NextKeyCode() const {
    for (std::size_t i = 0; i < size_; ++i) {
        if (IsReportable(At(i))) {
            return At(i).Event.KeyEvent.wVirtualKeyCode;
        }
    }
    return 0;
}

void InputQueue::Remove(std::size_t count) {
    head_ = (head_ + count) % records_.size();
    size_ -= count;
    // With 5 records known reportable, removing 3 leaves 2 and removing 8 leaves 0.
    reportableFront_ -= std::min(count, reportableFront_);
}

bool InputQueue::DropUnreportable(std::size_t end) {
    // Behind a backlog the front is all keys: looked at once, not at every push.
    while (reportableFront_ < end && IsReportable(At(reportableFront_))) {
        ++reportableFront_;
    }
    if (reportableFront_ >= end) {
        return false;
    }
    // What stays gathers at the back of the first `end`, so that those after them stay put.
    std::size_t free = end;
    // Going backwards, the write slot is never below i, so no unread record is overwritten. Key,
    // release, key, release leaves the keys in slots 2 and 3, and head_ advances by 2.
    for (std::size_t i = end; i-- > 0;) {
        if (IsReportable(At(i))) {
            At(--free) = At(i);
        }
    }
    head_ = (head_ + free) % records_.size();
    size_ -= free;
    reportableFront_ = end - free;
    return true;
}

}  // namespace terminal
