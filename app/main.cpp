#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/system.h"
#include "startup/conventions.h"
#include "main/main.h"

int main(int argc, char** argv) {
  zel::sys::SetProgramArguments(argc, argv);
  try {
    zel::Main(zel::sys::CommandLine());
    // The program lives as long as one of its forms is loaded.
    while (!zel::ui::LoadedForms().empty()) {
      zel::ui::DoEvents();
      zel::clock::SleepMs(10);
    }
  } catch (const zel::ProgramEnd&) {
  }
  // The window goes while the form list and the view it leaves still exist
  // (statics of other files are destroyed in no set order).
  zel::ResetInstaller();
  return zel::ExitCode();
}
