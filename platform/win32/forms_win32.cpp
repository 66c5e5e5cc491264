#include "platform/forms.h"

#include "platform/win32/view_win32.h"

namespace zel::ui {

// Forms become real windows (platform/win32/view_win32.cpp).
View& PlatformView() { return win32::NativeView(); }

}  // namespace zel::ui
