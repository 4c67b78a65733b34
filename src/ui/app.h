// The toolkit's application object.
#pragma once

#include <wx/app.h>

namespace marlowen {

class App : public wxApp {
public:
    // An error that escapes a window command ends that command, silently; the window goes
    // on with the next event. Caught around each handler, so the toolkit counts the event as
    // handled: otherwise a failed menu command reached by its accelerator is offered to the
    // next window up and runs again.
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    // Whatever still escapes (outside a handler) is dropped here likewise.
    bool OnExceptionInMainLoop() override;
};

} // namespace marlowen
