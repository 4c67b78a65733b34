// The raw key codes that the tree's and the note list's handlers compare, per platform.
#pragma once

namespace marlowen::platform {

// A key with up to two codes (its main and its keypad form); 0 is no code.
struct RawKey {
    long code;
    long other = 0;
    constexpr bool matches(long raw) const { return raw == code || (other != 0 && raw == other); }
};

namespace raw_key {
#ifdef _WIN32
// Windows virtual-key numbers.
inline constexpr RawKey del{46};
inline constexpr RawKey f2{113};
inline constexpr RawKey down{40};
inline constexpr RawKey up{38};
inline constexpr RawKey home{36};
inline constexpr RawKey end{35};
inline constexpr RawKey letter_c{67};
#else
// GDK key values. The keypad forms count too: Windows does not tell them apart either.
// GDK reports a letter as typed, so Shift turns c (99) into C (67).
inline constexpr RawKey del{65535, 65439};
inline constexpr RawKey f2{65471};
inline constexpr RawKey down{65364, 65433};
inline constexpr RawKey up{65362, 65431};
inline constexpr RawKey home{65360, 65429};
inline constexpr RawKey end{65367, 65436};
inline constexpr RawKey letter_c{99, 67};
#endif
} // namespace raw_key

// Whether a key event came from the key that gives C on a US keyboard, whatever the layout.
// Windows reports that key as 67 under a Cyrillic layout too, so Ctrl+C copies there; GTK
// reports the letter the layout gives. `raw_code` is what GetRawKeyCode() gives, `raw_flags`
// what GetRawKeyFlags() gives (on GTK, the hardware key code).
bool is_key_c(long raw_code, unsigned long raw_flags);

} // namespace marlowen::platform
