// The real frame in a fresh working directory.
#include "ui/support/gui_test.h"

namespace marlowen::testing {

FrameFixture::FrameFixture(const std::function<void()>& prepare)
{
    if (prepare)
        prepare();
    frame_ = new Application(nullptr, "Marlowen");
    if (!frame_->closed_by_check())
        frame_->Show();
    pump(std::chrono::milliseconds(50));
}

FrameFixture::~FrameFixture()
{
    if (frame_ && !frame_->IsBeingDeleted())
        frame_->Destroy();
    pump(std::chrono::milliseconds(20));
}

} // namespace marlowen::testing
