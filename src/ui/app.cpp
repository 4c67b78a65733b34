// Errors that escape a handler end that handler only; the store's failures are told once.
#include "ui/app.h"

#include <wx/toplevel.h>

#include "store/errors.h"
#include "store/models.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/names.h"

namespace marlowen {

namespace {

// The frame's panel parents every box after start-up; none while no frame stands.
wxWindow* failure_parent()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<Application*>(window); frame && !frame->IsBeingDeleted())
            return frame->panel ? static_cast<wxWindow*>(frame->panel) : frame;
    return nullptr;
}

} // namespace

std::optional<wxString> App::run_handler(const wxApp& app, wxEvtHandler* handler, wxEventFunctor& functor,
                                         wxEvent& event)
{
    try {
        app.wxApp::CallEventHandler(handler, functor, event);
    } catch (const DatabaseError& e) {
        return from_utf8(e.what()); // the engine's own words
    } catch (const NoteDoesNotExist&) {
        // The store's text for a missing row is its query; the user is told what it means.
        return wxString("This note no longer exists.");
    } catch (const CategoryDoesNotExist&) {
        return wxString("This directory no longer exists.");
    } catch (...) {
        // Not the store's: nothing to tell the user; what the handler did stays done.
    }
    return std::nullopt;
}

void App::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const
{
    ++running_handlers_;
    std::optional<wxString> failed = run_handler(*this, handler, functor, event);
    --running_handlers_;
    if (failed && !failure_)
        failure_ = std::move(failed);
    if (running_handlers_ > 0 || !failure_)
        return;
    // The outermost handler has ended: one box for the whole command, after what it did.
    const wxString text = *failure_;
    failure_.reset();
    show_failure(text);
}

void App::show_failure(const wxString& text)
{
    show_message(failure_parent(), text, "Error", wxICON_ERROR | wxCENTER);
}

bool App::OnExceptionInMainLoop()
{
    return true;
}

} // namespace marlowen
