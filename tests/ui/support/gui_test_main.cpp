// Runs the GUI tests inside the toolkit's live event loop; wx assertions fail the test.
#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "ui/app.h"

namespace {

void fail_on_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
        << msg.utf8_str().data();
}

class TestApp : public marlowen::App {
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        CallAfter([this] {
            result = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }
    int result = 1;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    // No sound card in a test run unless a test asks for SDL's disk driver itself.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    wxSetAssertHandler(fail_on_assert);
    auto* app = new TestApp;
    wxApp::SetInstance(app);
    int wx_argc = 1;
    char* wx_argv[] = {argv[0], nullptr};
    if (!wxEntryStart(wx_argc, wx_argv))
        return 2;
    app->CallOnInit();
    app->OnRun();
    const int result = app->result;
    app->OnExit();
    wxEntryCleanup();
    return result;
}
