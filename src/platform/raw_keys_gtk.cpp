// The C key recognised by its place on the keyboard when the layout gives no Latin letter.
#include "platform/raw_keys.h"

#include <gdk/gdk.h>

namespace marlowen::platform {

namespace {

bool is_ascii_letter(guint keyval)
{
    const gunichar c = gdk_keyval_to_unicode(keyval);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The key code of the C key on keyboards that the X server and Wayland number the evdev way
// (the code of <AB03>, the third key of the bottom letter row).
constexpr guint evdev_key_c = 54;

} // namespace

bool is_key_c(long raw_code, unsigned long raw_flags)
{
    const auto keyval = static_cast<guint>(raw_code);
    if (raw_key::letter_c.matches(raw_code))
        return true;
    // A layout that puts another Latin letter here (Dvorak, AZERTY…) means that letter.
    if (is_ascii_letter(keyval))
        return false;
    const auto keycode = static_cast<guint>(raw_flags);
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return keycode == evdev_key_c;
    // With a Latin layout among the configured ones, the key that gives c there is the C key.
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    guint* keyvals = nullptr;
    gint count = 0;
    bool latin_c = false;
    if (gdk_keymap_get_entries_for_keycode(keymap, keycode, nullptr, &keyvals, &count)) {
        for (gint i = 0; i < count; ++i)
            latin_c = latin_c || keyvals[i] == GDK_KEY_c || keyvals[i] == GDK_KEY_C;
        g_free(keyvals);
    }
    if (latin_c)
        return true;
    GdkKeymapKey* keys = nullptr;
    gint found = 0;
    const bool layout_has_c = gdk_keymap_get_entries_for_keyval(keymap, GDK_KEY_c, &keys, &found) && found > 0;
    g_free(keys);
    // A layout without Latin letters at all (Russian alone): the key where C stands.
    return !layout_has_c && keycode == evdev_key_c;
}

} // namespace marlowen::platform
