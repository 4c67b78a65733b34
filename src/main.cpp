// Start-up: the bridge, the database object, the toolkit, the frame, then the event loop.
#include <cstdio>
#include <exception>
#include <wx/init.h>

#include "platform/screen_reader.h"
#include "store/database.h"
#include "ui/app.h"
#include "ui/application.h"
#include "version.h"

namespace {

// Tears the toolkit down however start-up ends.
struct ToolkitSession {
    ToolkitSession(int& argc, char** argv) : started(wxEntryStart(argc, argv)) {}
    ~ToolkitSession()
    {
        if (started)
            wxEntryCleanup();
    }
    bool started;
};

int run()
{
    marlowen::platform::load_screen_reader();
    marlowen::db.init("db.dat", {{"foreign_keys", "1"}}); // opens nothing yet

    auto* app = new marlowen::App;
    wxApp::SetInstance(app);
    // The program takes no options: the toolkit sees the program name alone.
    static char name[] = "marlowen";
    char* toolkit_argv[] = {name, nullptr};
    int toolkit_argc = 1;
    ToolkitSession toolkit(toolkit_argc, toolkit_argv);
    if (!toolkit.started)
        throw std::runtime_error("the toolkit could not be initialised (is a display available?)");

    auto* gui = new marlowen::Application(nullptr, "Marlowen");
    if (gui->closed_by_check())
        return 0; // the frame is gone; no loop keeps an invisible process alive
    gui->Show();
    app->OnRun();
    app->OnExit();
    return 0;
}

} // namespace

int main()
{
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "marlowen: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "marlowen: unknown error during start-up\n");
    }
    return 1;
}
