// The frame's construction, the database check at start, compaction and quitting.
#include "ui/application.h"

#include "store/check.h"
#include "ui/dialogs.h"
#include "ui/editor_text.h"

namespace marlowen {

namespace {

// The check's questions as message boxes on the frame (no control exists yet).
class FrameCheckQuestions : public CheckQuestions {
public:
    explicit FrameCheckQuestions(wxFrame& frame) : frame_(frame) {}

    void warn_not_writable() override
    {
        show_message(&frame_, permission_message, permission_caption, wxICON_ERROR | wxCENTER);
    }
    bool ask_recreate() override
    {
        // Only Yes means recreate; closing the box counts as No.
        return show_message(&frame_, corrupt_message, corrupt_caption, wxYES | wxNO | wxCENTER) == wxID_YES;
    }
    void report_recreate_failure(const std::string& message) override
    {
        show_message(&frame_, wxString::FromUTF8(message), error_caption, wxICON_ERROR | wxCENTER);
    }
    // A forced close cannot be vetoed, so on_close_window does not ask about unsaved text.
    void close_forced() override { frame_.Close(true); }

private:
    wxFrame& frame_;
};

} // namespace

Application::Application(wxWindow* parent, const wxString& title)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxSize(720, 480))
{
    // note and notelistpos are set before the check, since a closed check returns before
    // main_window.
    note.reset();
    notelistpos = 0;
    init_db();
    // After a close the check forced, no controls are built on the closing frame.
    if (closed_by_check_)
        return;
    main_window();
}

void Application::init_db()
{
    FrameCheckQuestions questions(*this);
    closed_by_check_ = check_database(db, questions) == CheckOutcome::closed;
}

void Application::on_dbcleanup(wxCommandEvent&)
{
    const CleanupResult result = compact_database(db);
    if (result.ok)
        show_message(panel, wxString::FromUTF8(result.message), cleanup_success_caption, wxOK | wxCENTER);
    else
        show_message(panel, wxString::FromUTF8(result.message), error_caption, wxICON_ERROR | wxCENTER);
}

// false lets on_close_window veto the close.
void Application::on_close(wxCommandEvent&) { Close(false); }

bool Application::has_unsaved_text() const
{
    // With no editor shown or no note loaded, there is nothing to lose.
    if (!notefield || !notefield->IsShown() || !note)
        return false;
    // A note whose content is NULL counts as unchanged while the editor is empty.
    return editor_text(notefield) != note->content.value_or(std::string());
}

void Application::on_close_window(wxCloseEvent& event)
{
    // Quitting must not drop typed text unasked; a forced close (the check's) cannot ask.
    if (event.CanVeto() && has_unsaved_text() && !ask_discard(panel)) {
        event.Veto();
        return;
    }
    // Skip passes the event on to the default handling, which destroys the frame.
    event.Skip();
}

} // namespace marlowen
