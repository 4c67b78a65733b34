// Errors that escape a handler end that handler only.
#include "ui/app.h"

namespace marlowen {

bool App::OnExceptionInMainLoop()
{
    // The user is shown nothing and nothing is logged: returning true keeps the loop going.
    return true;
}

} // namespace marlowen
