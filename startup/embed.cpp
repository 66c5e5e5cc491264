#include "startup/embed.h"

#include "platform/forms.h"
#include "startup/conventions.h"

namespace zel {

void EmbedForm(ui::Form& form, int64_t hostWindow) {
  // The host takes the form's size, not the other way round.
  IgnoreErrors([&] {
    ui::CurrentView().ResizeHost(hostWindow, ui::TwipsToPixels(form.GetNumber("", "Width")),
                                 ui::TwipsToPixels(form.GetNumber("", "Height")));
  });
  IgnoreErrors([&] {
    form.Set("", "Top", "0");
    form.Set("", "Left", "0");
  });
  IgnoreErrors([&] { form.SetParentWindow(hostWindow); });
}

}  // namespace zel
