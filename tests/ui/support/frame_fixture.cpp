// The real frame in a fresh working directory.
#include "ui/support/gui_test.h"

namespace marlowen::testing {

FrameFixture::FrameFixture(const std::function<void()>& prepare)
{
    if (prepare)
        prepare();
    auto* frame = new Application(nullptr, "Marlowen");
    frame_ = frame;
    if (!frame->closed_by_check())
        frame->Show();
    pump(std::chrono::milliseconds(50));
}

FrameFixture::~FrameFixture()
{
    if (frame_ && !frame_->IsBeingDeleted()) // a frame the check closed is gone already
        frame_->Destroy();
    pump(std::chrono::milliseconds(20));
}

} // namespace marlowen::testing
