// In-process GUI test helpers.
#include "ui/support/gui_test.h"

#include <gdk/gdkkeysyms.h>
#include <thread>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>

namespace marlowen::testing {

// `done` is checked before the deadline. So a condition that already holds returns true without
// running the loop, and one that comes true on the last pass still counts.
bool yield_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->Yield(true); // SafeYield would disable every window and drop the focus
        // Pending events (CallAfter calls among them) and idle handlers run here too. The toolkit
        // deletes closed frames at idle time, which FrameFixture::gone() depends on.
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        // The short sleep stops the loop from spinning the processor between passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void pump(std::chrono::milliseconds duration)
{
    // The condition never holds, so this always runs for the whole duration.
    yield_until([] { return false; }, duration);
}

// Both codes are set, along with the character, so handlers that read either GetRawKeyCode() or
// GetKeyCode() see a consistent key.
bool send_key_down(wxWindow* window, const KeyPress& key)
{
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    event.m_keyCode = key.key_code;
    event.m_rawCode = static_cast<wxUint32>(key.raw_code);
    event.m_controlDown = key.control;
    event.m_shiftDown = key.shift;
    event.m_altDown = key.alt;
    event.m_uniChar = key.key_code;
    const bool handled = window->GetEventHandler()->SafelyProcessEvent(event);
    // True means the key would go on to the toolkit's default handling, either because a handler
    // skipped it or because none took it.
    return !handled || event.GetSkipped();
}

namespace keys {
KeyPress del() { return {GDK_KEY_Delete, WXK_DELETE}; }
KeyPress f2() { return {GDK_KEY_F2, WXK_F2}; }
KeyPress down() { return {GDK_KEY_Down, WXK_DOWN}; }
KeyPress up() { return {GDK_KEY_Up, WXK_UP}; }
KeyPress home() { return {GDK_KEY_Home, WXK_HOME}; }
KeyPress end() { return {GDK_KEY_End, WXK_END}; }
KeyPress escape() { return {GDK_KEY_Escape, WXK_ESCAPE}; }
KeyPress enter() { return {GDK_KEY_Return, WXK_RETURN}; }
// For example, letter('c', true) gives raw code 'c', key code 'C' and control down; with shift as
// well, the raw code becomes 'C'.
KeyPress letter(char c, bool control, bool shift)
{
    // The char is converted to unsigned char first, since tolower and toupper are undefined for
    // negative values other than EOF.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // GDK reports the letter as typed; wx reports the upper-case character code.
    return {shift ? upper : lower, upper, control, shift};
}
} // namespace keys

void press_for_real(int key, int modifiers, std::chrono::milliseconds settle)
{
    // The simulator types into whatever window has the focus, not into a chosen window.
    wxUIActionSimulator().Char(key, modifiers);
    pump(settle);
}

void click_for_real(const wxPoint& where)
{
    wxUIActionSimulator simulator;
    simulator.MouseMove(where);
    // The pause lets GTK see the pointer arrive before the click.
    pump(std::chrono::milliseconds(50));
    simulator.MouseClick();
}

void send_menu(wxFrame* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    // The event goes straight to the frame's handler, and whether it was handled is not returned.
    frame->GetEventHandler()->SafelyProcessEvent(event);
}

} // namespace marlowen::testing
