// The legacy Ctrl encoding, read both ways from one table: each control character decodes to
// a key that, with Ctrl, sends that same character.
#include "platform/terminal/keys/ctrl_encoding.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using ctrl_encoding::CharacterWithCtrl;
using ctrl_encoding::ControlCharacterFor;

TEST(CtrlEncoding, EachControlCharacterIsSentByTheKeyItDecodesTo) {
    for (int control = 0; control < 0x20; ++control) {
        const auto byte = static_cast<unsigned char>(control);
        const std::optional<char> character = CharacterWithCtrl(byte);
        // Stops the test here when there is no key, since the next line dereferences the optional.
        ASSERT_TRUE(character) << control;
        EXPECT_EQ(ControlCharacterFor(*character), byte) << control;
    }
    // DEL lies outside the loop's 0x00 to 0x1F, so its round trip is checked apart: 0x7F gives
    // '8', which gives 0x7F again.
    EXPECT_EQ(ControlCharacterFor(*CharacterWithCtrl(0x7F)), 0x7F);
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

// Where keys share a character, decoding must settle on one: 0x00 gives ' ', though '@' and '2'
// send it too.
TEST(CtrlEncoding, TheKeyOfAControlCharacterIsTheFirstThatSendsIt) {
    EXPECT_EQ(CharacterWithCtrl(0x00), ' ');
    EXPECT_EQ(CharacterWithCtrl(0x01), 'a');
    EXPECT_EQ(CharacterWithCtrl(0x1C), '\\');
    EXPECT_EQ(CharacterWithCtrl(0x1F), '_');
    EXPECT_EQ(CharacterWithCtrl(0x7F), '8');
}

}  // namespace
