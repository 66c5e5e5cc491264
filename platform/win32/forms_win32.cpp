#include "platform/forms.h"

#include <cstdio>

#include "platform/win32/win.h"

namespace zel::ui {

namespace {

// The Windows view. Forms get no native windows yet; message boxes, the
// message loop and the screen size are real.
class WindowsView : public View {
 public:
  void Pump() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  int MessageBox(const std::string& prompt, int style, const std::string& title) override {
    // Under the unit-test runner nobody could answer the box: it would wait
    // for ever. Say what was asked and take the default button.
    char flag[8];
    if (GetEnvironmentVariableA("ZELNAME_TEST_PREFIX", flag, sizeof flag) == 1 && flag[0] == '1') {
      std::fprintf(stderr, "message box not shown under the test runner: %s: %s\n", title.c_str(),
                   prompt.c_str());
      return DefaultAnswer(style);
    }
    // Owned by the active window of the program, as a message box of a form.
    return MessageBoxA(GetActiveWindow(), prompt.c_str(), title.c_str(),
                       static_cast<UINT>(style));
  }

  int ScreenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }
  int ScreenHeight() override { return GetSystemMetrics(SM_CYSCREEN); }
};

}  // namespace

View& PlatformView() {
  static WindowsView view;
  return view;
}

}  // namespace zel::ui
