// Expectations for wxTEST_DIALOG that also check each dialog's text, caption, style and parent,
// and a guard for the dialogs that none of them expects.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textdlg.h>

namespace marlowen::testing {

// A message box with exactly this message, caption and style, answered with `answer`.
// `parent`, when given, must be the box's parent.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    ExpectMessage(const wxString& message, const wxString& caption, long style, int answer = wxID_OK,
                  const wxWindow* parent = nullptr)
        : message_(message), caption_(caption), style_(style), answer_(answer), parent_(parent)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage().utf8_string(), message_.utf8_string());
        EXPECT_EQ(dialog->GetCaption().utf8_string(), caption_.utf8_string());
        EXPECT_EQ(dialog->GetMessageDialogStyle() & ~wxOK & ~wxCANCEL, style_ & ~wxOK & ~wxCANCEL)
            << "style of \"" << message_.utf8_string() << "\"";
        if (style_ & wxOK) {
            EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxOK);
        }
        // wx gives a message box the top-level window of the parent passed to it, so the
        // panel and the frame both read back as the frame here.
        if (parent_) {
            EXPECT_EQ(dialog->GetParent(), wxGetTopLevelParent(const_cast<wxWindow*>(parent_)))
                << "parent of \"" << message_.utf8_string() << "\"";
        }
        return answer_;
    }

private:
    wxString message_, caption_;
    long style_;
    int answer_;
    const wxWindow* parent_;
};

// The message of a text-entry dialog, read from its static texts.
inline wxString dialog_message(const wxDialog* dialog)
{
    wxString message;
    for (const wxWindow* child : dialog->GetChildren())
        if (auto text = dynamic_cast<const wxStaticText*>(child))
            message += text->GetLabelText();
    return message;
}

// A text-entry dialog with this caption (and message, and initial value); types `value` and
// answers `answer` (wxID_OK or wxID_CANCEL).
class ExpectTextEntry : public wxExpectModalBase<wxTextEntryDialog, ExpectTextEntry> {
public:
    ExpectTextEntry(const wxString& caption, const wxString& message, const wxString& initial, const wxString& value,
                    int answer = wxID_OK, const wxWindow* parent = nullptr)
        : caption_(caption), message_(message), initial_(initial), value_(value), answer_(answer), parent_(parent)
    {
    }

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle().utf8_string(), caption_.utf8_string());
        EXPECT_EQ(dialog_message(dialog).utf8_string(), message_.utf8_string());
        EXPECT_EQ(dialog->GetValue().utf8_string(), initial_.utf8_string()) << "initial text";
        if (parent_) {
            EXPECT_EQ(wxGetTopLevelParent(dialog->GetParent()), wxGetTopLevelParent(const_cast<wxWindow*>(parent_)));
        }
        dialog->SetValue(value_);
        return answer_;
    }

private:
    wxString caption_, message_, initial_, value_;
    int answer_;
    const wxWindow* parent_;
};

// Installed for a whole test, beneath every wxTEST_DIALOG (whose hooks, registered later, are
// asked first): a dialog that no expectation takes fails the test and is answered Cancel at
// once (No to a question), so a wrong question cannot hang the run.
class FailOnUnexpectedDialog : public wxModalDialogHook {
public:
    FailOnUnexpectedDialog() { Register(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        std::string message;
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            message = box->GetMessage().utf8_string();
        else
            message = dialog_message(dialog).utf8_string();
        ADD_FAILURE() << "unexpected dialog \"" << dialog->GetTitle().utf8_string() << "\": " << message;
        return wxID_CANCEL;
    }
};

} // namespace marlowen::testing
