// A bare frame of the program's size and title: the floor of a whole process's start-up.
#include <wx/app.h>
#include <wx/frame.h>

class BareApp : public wxApp {
public:
    bool OnInit() override
    {
        (new wxFrame(nullptr, wxID_ANY, "Marlowen", wxDefaultPosition, wxSize(720, 480)))->Show();
        return true;
    }
};

wxIMPLEMENT_APP(BareApp);
