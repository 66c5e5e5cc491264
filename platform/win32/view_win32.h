// The native Windows view: every form a top-level window, every control a
// child window (plain Win32 and the common controls' progress bar).
//
// How other programs find the windows (the tests' UI automation):
// - every window the view makes carries the window property "ZelName"; its
//   value is a global atom whose name is the form's name for a form window
//   and "<form>.<control>" for a control window (GetPropA, then
//   GlobalGetAtomNameA, work from any process);
// - control ids are unique within a form, in design order from 1000;
// - labels, buttons and frames have their caption as window text (with the
//   "&" of an access key), text boxes their text (WM_GETTEXT), list boxes
//   their items (LB_GETTEXT), progress bars their value (PBM_GETPOS);
// - the window classes are "ZelNameForm" (forms) and "ZelNameBox" (picture
//   boxes, frames and images); the other controls keep the system classes.
//
// A form's design Width and Height are its inside (client area); from the
// load on, Left, Top, Width and Height report the window's outer place and
// size, as the program reads them at run time.
//
// EmbedForm into a window of another program makes the form that window's
// child. Wine paints no child window of another program, so under Wine the
// form instead stays a window of its own, owned by the host's top window and
// kept on the host's client area.
//
// Property changes show at once; Refresh paints at once. User input reaches
// the forms' events from Pump, between two window messages and never inside
// a window procedure, so an event handler may end the program (ProgramEnd)
// or run a modal loop. Timers stay with the portable runtime.
#pragma once
#include <string>

#include "platform/forms.h"
#include "platform/win32/win.h"

namespace zel::ui::win32 {

constexpr const char* kMarkerProp = "ZelName";
constexpr const char* kFormClass = "ZelNameForm";
constexpr const char* kBoxClass = "ZelNameBox";
constexpr int kFirstControlId = 1000;

// The view of the Windows build.
View& NativeView();

// A colour property: "&HBBGGRR&" (Windows RGB), "&H800000nn&" (system colour
// nn), a decimal value, or a system colour's name ("ButtonFace",
// "ActiveTitleBar", ...). False when the text is none of these.
bool ParseColor(const std::string& text, COLORREF& color);

// Window styles of a form from its BorderStyle, Caption, ControlBox,
// MinButton, MaxButton and ShowInTaskbar properties.
struct WindowStyle {
  DWORD style;
  DWORD exStyle;
};
WindowStyle FormWindowStyle(const Form& form);

// Font height in pixels (negative: character height) for a point size.
int FontPixelHeight(double points, int dotsPerInch);

// The windows of a form and of one of its controls; nullptr when the form
// has none (not shown yet, or no display).
HWND FormWindow(Form& form);
HWND ControlWindow(Form& form, const std::string& control);

}  // namespace zel::ui::win32
