// The console's input queue: a bounded run of input records, oldest first.
//
// The console shows at most kCapacity records. Records beyond those are kept in order behind
// them, up to a bound of their own, so that the terminal is read on behind a backlog and a key
// that only we can act on (Ctrl+C in the keyboard protocol's form) is seen at once.
//
// It never fills with records that only a later key press could take out. When the records
// the console shows are kCapacity, records among them that no key operation can ever report
// (key releases, window sizes, key presses without a code) make way, oldest first; when all
// the records it keeps are at their bound, so do those behind. A key press with a code is
// never dropped, and what stays keeps its order.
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
    // The records the console shows, as many as its own queue would.
    static constexpr std::size_t kCapacity = 512;
    // The records kept behind those: what a terminal's own input buffer (4 KiB on Linux) can
    // take, at its worst one key per byte, each a press and a release. Once the terminal is
    // read to its end, the key typed last is decoded whatever the backlog before it.
    static constexpr std::size_t kBacklogCapacity = std::size_t{2} * 4096;

    // Adds `record` at the end. False only when all kCapacity + kBacklogCapacity records are
    // reportable and `record` is reportable too: it must wait. A record that is not
    // reportable and finds no room is dropped, and counts as added.
    bool Push(const INPUT_RECORD& record);

    // Copies up to `count` of the oldest records that the console shows; with `take`, removes
    // them, and as many of those behind move up.
    std::size_t Copy(INPUT_RECORD* records, std::size_t count, bool take);

    // Removes the records up to and including the first that answers a pause; false,
    // removing nothing, when there is none.
    bool TakePauseAnswer();

    // The code of the oldest reportable record; 0 when there is none.
    WORD NextKeyCode() const;

    // What the console shows: never more than kCapacity.
    std::size_t Size() const { return size_ < kCapacity ? size_ : kCapacity; }
    // Whether every record it can keep is in use.
    bool Full() const { return size_ == records_.size(); }

private:
    INPUT_RECORD& At(std::size_t index) { return records_[(head_ + index) % records_.size()]; }
    const INPUT_RECORD& At(std::size_t index) const {
        return records_[(head_ + index) % records_.size()];
    }
    // Removes the oldest `count` records.
    void Remove(std::size_t count);
    // Drops every record among the first `end` that is not reportable; false when there was
    // none.
    bool DropUnreportable(std::size_t end);

    // Left as it comes: only the records from head_ on are ever read, each written first, and
    // a store this size cleared up front costs the program's start a page fault a page.
    std::array<INPUT_RECORD, kCapacity + kBacklogCapacity> records_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;  // all the records kept, those the console shows and those behind
    std::size_t reportableFront_ = 0;  // the oldest records, known to be all reportable
};

}  // namespace terminal
