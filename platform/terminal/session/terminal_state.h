// The terminal's state as its owner keeps it, and each transition as a pure function: the state
// after an event, and what the terminal must be sent for it. No I/O: the owner applies it.
#pragma once

namespace terminal {

enum class Owner : unsigned char {
    User,      // before star takes it, and while an interpreter has it: the user's settings
    Star,      // star's keys: at once, without echo; the protocol's flag pushed if spoken
    Pause,     // star's keys, without the protocol: the pause's one key
    Stopped,   // a stop (Ctrl+Z, SIGTTIN, SIGTTOU): the user's settings until taken back
    GivenBack  // for good: the process is ending
};

// Aligned as a word, so that an atomic one is a plain load and store for every compiler.
struct alignas(4) TerminalState {
    Owner owner = Owner::User;
    bool pushed = false;  // the protocol's flag is on the terminal
    // While stopped: what the terminal was, to be taken back so.
    Owner stoppedFrom = Owner::User;
    bool stoppedPushed = false;
    friend constexpr bool operator==(const TerminalState&, const TerminalState&) = default;
};

enum class Event : unsigned char {
    TakeForStar,        // star's keys, with the protocol's flag as the terminal speaks it
    TakeForStarSpoken,  // the same, the terminal having said that it speaks the protocol
    TakeForPause,       // the pause's key
    LendToInterpreter,  // the user's settings for a program that star runs
    Stop,               // a stop of the job
    TakeBack,           // gone on after a stop (or a stop that never happened)
    GiveBack,           // the process is ending
};

enum class Settings : unsigned char { Unchanged, User, Star };

// What the terminal is sent, in this order: the settings, then the flag.
struct Sent {
    Settings settings = Settings::Unchanged;
    bool pop = false;
    bool push = false;
    friend constexpr bool operator==(const Sent&, const Sent&) = default;
};

struct Transition {
    TerminalState next;
    Sent sent;
};

constexpr bool OursAreOn(Owner owner) { return owner == Owner::Star || owner == Owner::Pause; }

// What takes the terminal from `was` to `next`: the settings first, so that a terminal that
// takes no output holds up nothing but the flag.
constexpr Sent Between(const TerminalState& was, const TerminalState& next) {
    Sent sent;
    if (OursAreOn(was.owner) && !OursAreOn(next.owner)) {
        sent.settings = Settings::User;
    } else if (!OursAreOn(was.owner) && OursAreOn(next.owner)) {
        sent.settings = Settings::Star;
    }
    sent.pop = was.pushed && !next.pushed;
    sent.push = !was.pushed && next.pushed;
    return sent;
}

constexpr Transition Step(const TerminalState& was, Event event) {
    if (was.owner == Owner::GivenBack) {
        return {was, {}};  // for good
    }
    TerminalState next = was;
    switch (event) {
        case Event::TakeForStar:
        case Event::TakeForStarSpoken:
            next = {Owner::Star, event == Event::TakeForStarSpoken};
            break;
        case Event::TakeForPause:
            next = {Owner::Pause, false};
            break;
        case Event::LendToInterpreter:
            next = {Owner::User, false};
            break;
        case Event::Stop:
            if (OursAreOn(was.owner)) {
                next = {Owner::Stopped, false, was.owner, was.pushed};
            }
            break;
        case Event::TakeBack:
            if (was.owner == Owner::Stopped) {
                next = {was.stoppedFrom, was.stoppedPushed};
            } else if (OursAreOn(was.owner)) {
                // After SIGSTOP, which no program can catch, the shell may have put its own
                // settings; the flag it cannot have touched.
                return {was, {Settings::Star}};
            }
            break;
        case Event::GiveBack:
            next = {Owner::GivenBack, false};
            break;
    }
    return {next, Between(was, next)};
}

}  // namespace terminal
