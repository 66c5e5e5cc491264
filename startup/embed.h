// Showing a form inside a window of another program (the engineering tool).
#pragma once
#include <cstdint>

namespace zel {
namespace ui {
class Form;
}

// Resizes the host window to the form's size, places the form at 0,0 and
// makes it a child of the host. Errors are ignored.
void EmbedForm(ui::Form& form, int64_t hostWindow);

}  // namespace zel
