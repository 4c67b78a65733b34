// The toolkit's application object.
#pragma once

#include <optional>
#include <wx/app.h>
#include <wx/string.h>

namespace marlowen {

class App : public wxApp {
public:
    // An error that escapes a window command ends that command; the window goes on with the
    // next event. A store failure is told to the user in one "Error" box once the command has
    // ended, however deep inside it the failing handler ran. Caught around each handler, so
    // the toolkit counts the event as handled: otherwise a failed menu command reached by its
    // accelerator is offered to the next window up and runs again.
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    // Whatever still escapes (outside a handler) is dropped here likewise.
    bool OnExceptionInMainLoop() override;

private:
    // Runs one handler, returning the text to tell the user when it failed in the store.
    static std::optional<wxString> run_handler(const wxApp& app, wxEvtHandler* handler, wxEventFunctor& functor,
                                               wxEvent& event);
    static void show_failure(const wxString& text);

    // How many handlers are running, one inside another: a command can raise further events
    // (selecting a tree item refills the list) whose handlers run before it ends.
    mutable int running_handlers_ = 0;
    // The first store failure of the command now running, kept until that command has ended.
    mutable std::optional<wxString> failure_;
};

} // namespace marlowen
