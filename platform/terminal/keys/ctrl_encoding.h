// The terminals' legacy encoding of Ctrl: which control character Ctrl and a key send. One
// table read both ways: the key decoder turns a control byte back into its key, and the
// keyboard protocol's driver keys are told by the byte they would have sent.
#pragma once

#include <optional>

namespace ctrl_encoding {

// The control character (0x00 to 0x1F, or DEL) that Ctrl and the key typing `character` send;
// none where Ctrl changes nothing.
std::optional<unsigned char> ControlCharacterFor(char character);

// The character of the key that, with Ctrl, sends `control`: the first in the table where
// several do (Ctrl+Space, not Ctrl+2, for NUL); none for a byte that no Ctrl key sends.
std::optional<char> CharacterWithCtrl(unsigned char control);

}  // namespace ctrl_encoding
