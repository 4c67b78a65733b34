// Modal dialogs shared by the window's commands.
#include "ui/dialogs.h"

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

namespace marlowen {

int show_message(wxWindow* parent, const wxString& message, const wxString& caption, long style)
{
    wxMessageDialog dialog(parent, message, caption, style);
    return dialog.ShowModal();
}

std::optional<wxString> ask_text(wxWindow* parent, const wxString& message, const wxString& caption,
                                 const wxString& default_value)
{
    wxTextEntryDialog dialog(parent, message, caption, default_value);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.GetValue();
}

bool ask_discard(wxWindow* parent)
{
    return show_message(parent, "Are you sure you want to discarde this note?", "Discarde", wxYES | wxNO) == wxID_YES;
}

} // namespace marlowen
