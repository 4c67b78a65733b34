// The toolkit's application object.
#pragma once

#include <wx/app.h>

namespace marlowen {

class App : public wxApp {
public:
    // An error that escapes a window command ends that command, silently; the window goes
    // on with the next event.
    bool OnExceptionInMainLoop() override;
};

} // namespace marlowen
