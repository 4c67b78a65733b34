// Errors that escape a handler end that handler only.
#include "ui/app.h"

namespace marlowen {

void App::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const
{
    try {
        wxApp::CallEventHandler(handler, functor, event);
    } catch (...) {
        // The user is shown nothing and nothing is logged; what the handler did stays done.
    }
}

bool App::OnExceptionInMainLoop()
{
    return true;
}

} // namespace marlowen
