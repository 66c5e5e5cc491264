// The Linux platform's view: the terminal view on the process's own
// terminal (see terminal_view.h).
#include "platform/forms.h"
#include "platform/posix/terminal_view.h"

namespace zel::ui {

View& PlatformView() {
  static posix::TerminalView view(posix::ProcessTerminal());
  return view;
}

}  // namespace zel::ui
