// The legacy Ctrl encoding, read both ways: the key each control character decodes to, and
// the control character that Ctrl and a key send, as terminals send them.
#include "platform/terminal/keys/ctrl_encoding.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using ctrl_encoding::CharacterWithCtrl;
using ctrl_encoding::ControlCharacterFor;

// Every control character, and the key that sends it with Ctrl on a US keyboard: the letters
// send 0x01 to 0x1A, [ \ ] ^ _ send 0x1B to 0x1F, Space sends NUL and 8 sends DEL, as xterm
// does. Where several keys send one, the key decoded is the one written here.
TEST(CtrlEncoding, EachControlCharacterIsSentByItsKeyWithCtrl) {
    struct Sent {
        unsigned char control;
        char character;
    };
    const Sent cases[] = {
        {0x00, ' '},  {0x01, 'a'}, {0x02, 'b'}, {0x03, 'c'}, {0x04, 'd'}, {0x05, 'e'}, {0x06, 'f'},
        {0x07, 'g'},  {0x08, 'h'}, {0x09, 'i'}, {0x0A, 'j'}, {0x0B, 'k'}, {0x0C, 'l'}, {0x0D, 'm'},
        {0x0E, 'n'},  {0x0F, 'o'}, {0x10, 'p'}, {0x11, 'q'}, {0x12, 'r'}, {0x13, 's'}, {0x14, 't'},
        {0x15, 'u'},  {0x16, 'v'}, {0x17, 'w'}, {0x18, 'x'}, {0x19, 'y'}, {0x1A, 'z'}, {0x1B, '['},
        {0x1C, '\\'}, {0x1D, ']'}, {0x1E, '^'}, {0x1F, '_'}, {0x7F, '8'},
    };
    for (const Sent& sent : cases) {
        EXPECT_EQ(CharacterWithCtrl(sent.control), sent.character) << int{sent.control};
        EXPECT_EQ(ControlCharacterFor(sent.character), sent.control) << sent.character;
    }
}

TEST(CtrlEncoding, BytesNoCtrlKeySendsAreNone) {
    // 0x20 and 0x7E sit right beside the bytes that do decode, 0x1F and 0x7F; 0x80 and 0xFF have
    // the high bit set.
    for (const int byte : {0x20, 0x61, 0x7E, 0x80, 0xFF}) {
        EXPECT_FALSE(CharacterWithCtrl(static_cast<unsigned char>(byte))) << byte;
    }
}

struct CtrlCase {
    char character;
    std::optional<unsigned char> control;
};

// Several keys may share one control character: '[' and '3' both send 0x1B. Of the digits tried,
// '2' to '8' send one, while '1' and '9' on either side send none.
TEST(CtrlEncoding, WhatCtrlAndAKeySend) {
    const CtrlCase cases[] = {
        {'c', 0x03},
        {'C', 0x03},
        {'@', 0x00},
        {' ', 0x00},
        {'2', 0x00},
        {'[', 0x1B},
        {'3', 0x1B},
        {'\\', 0x1C},
        {'4', 0x1C},
        {']', 0x1D},
        {'5', 0x1D},
        {'^', 0x1E},
        {'6', 0x1E},
        {'~', 0x1E},
        {'_', 0x1F},
        {'7', 0x1F},
        {'/', 0x1F},
        {'8', 0x7F},
        {'?', 0x7F},
        {'z', 0x1A},
        {'1', std::nullopt},
        {'9', std::nullopt},
        {'`', std::nullopt},
        {'.', std::nullopt},
        {'\x7f', std::nullopt},
    };
    for (const CtrlCase& c : cases) {
        EXPECT_EQ(ControlCharacterFor(c.character), c.control) << c.character;
    }
}

}  // namespace
