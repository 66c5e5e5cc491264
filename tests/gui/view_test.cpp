// The native view inside one process, on a real (virtual) display: the
// windows it makes for forms and controls, their styles, places, fonts and
// colours, property changes, and user input delivered as the forms' events.
#include "platform/win32/view_win32.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "startup/conventions.h"
#include "startup/embed.h"

namespace zel::ui {
namespace {

// Fills the four position values as decimal text over any passed in; Visible defaults to "True"
// only when the caller gave none.
Props Place(int left, int top, int width, int height, Props more = {}) {
  more["Left"] = std::to_string(left);
  more["Top"] = std::to_string(top);
  more["Width"] = std::to_string(width);
  more["Height"] = std::to_string(height);
  if (!more.count("Visible")) more["Visible"] = "True";
  return more;
}

// Window text of at most 511 characters; the buffer starts empty, so a failed call yields "".
std::string Text(HWND h) {
  char buf[512] = "";
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

// The view tags each window with a property whose value is a global atom; this returns that atom's
// name, or "" for a window without the tag.
std::string MarkerName(HWND h) {
  HANDLE v = GetPropA(h, win32::kMarkerProp);
  char buf[256] = "";
  if (v) GlobalGetAtomNameA(static_cast<ATOM>(reinterpret_cast<uintptr_t>(v)), buf, sizeof buf);
  return buf;
}

// Place of a window inside its parent's client area, in pixels.
RECT InParent(HWND h) {
  // GetWindowRect gives screen coordinates; mapping both corners (the RECT taken as two POINTs)
  // from the desktop to the parent gives the place in the parent's client area.
  RECT r;
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, GetAncestor(h, GA_PARENT), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Handlers run only while DoEvents dispatches messages; several rounds with short sleeps let
// posted messages, and the ones they cause, get through.
void Pump(int rounds = 5) {
  for (int i = 0; i < rounds; ++i) {
    DoEvents();
    Sleep(5);
  }
}

// Owns every form a test makes; unique_ptr keeps each Form at a fixed address while the vector
// grows, so references from NewForm stay valid until the fixture ends.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override { SetView(nullptr); }
  // A fresh form, loaded (its window exists from the load on).
  Form& NewForm(const std::string& name, const Props& props) {
    forms_.push_back(std::make_unique<Form>(name));
    forms_.back()->AddFormProps(props);
    return *forms_.back();
  }
  // Look up the native windows the view made; C returns nullptr for a control that has no window,
  // such as a Timer.
  HWND W(Form& f) { return win32::FormWindow(f); }
  HWND C(Form& f, const std::string& c) { return win32::ControlWindow(f, c); }
  std::vector<std::unique_ptr<Form>> forms_;
};

// Each case loads a fresh form named "Styled" and checks both style words: every bit in present
// must be set and every bit in absent clear, the same for the extended style.
TEST_F(ViewTest, BorderStylesGiveTheWindowFrames) {
  struct Case {
    const char* border;
    const char* caption;
    const char* controlBox;
    DWORD present, absent, exPresent, exAbsent;
  };
  const Case cases[] = {
      // none: no caption, no frame
      {"0", "Caption", "True", 0, WS_CAPTION | WS_THICKFRAME | WS_BORDER, 0, WS_EX_DLGMODALFRAME},
      // fixed single without control box: caption, thin frame, no buttons
      {"1", "VELMORA", "False", WS_CAPTION, WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, 0},
      // fixed single with control box: the buttons
      {"1", "x", "True", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_THICKFRAME, 0, 0},
      // sizable
      {"2", "x", "True", WS_CAPTION | WS_THICKFRAME, 0, 0, 0},
      // fixed dialog: dialog frame, never minimise or maximise
      {"3", "x", "True", WS_CAPTION | WS_SYSMENU | WS_DLGFRAME, WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
       WS_EX_DLGMODALFRAME, 0},
      // no caption and no control box: no title bar
      {"1", "", "False", WS_BORDER, WS_DLGFRAME, 0, 0},
      // tool window
      {"4", "x", "True", WS_CAPTION, WS_THICKFRAME, WS_EX_TOOLWINDOW, 0},
  };
  for (const Case& c : cases) {
    Form& f = NewForm("Styled", {{"BorderStyle", c.border}, {"Caption", c.caption},
                                 {"ControlBox", c.controlBox}, {"Width", "3000"}, {"Height", "1500"}});
    f.Load();
    HWND h = W(f);
    ASSERT_NE(h, nullptr);
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE));
    std::string what = std::string("BorderStyle ") + c.border + " caption '" + c.caption + "'";
    // A mask of 0 makes the check pass trivially, which is how a case says "nothing required".
    EXPECT_EQ(style & c.present, c.present) << what;
    EXPECT_EQ(style & c.absent, 0u) << what;
    EXPECT_EQ(ex & c.exPresent, c.exPresent) << what;
    EXPECT_EQ(ex & c.exAbsent, 0u) << what;
    // The caption becomes the window text exactly, including the empty caption of the
    // title-bar-less case.
    EXPECT_EQ(Text(h), c.caption);
    EXPECT_EQ(MarkerName(h), "Styled");
  }
}

// A COLORREF keeps red in the low byte, so "&HFF" is red and "&HFF0000" blue; a trailing "&" is
// accepted. "&H8000000F&" and -2147483633 are the same 32-bit value, and the test expects it to
// read as the system button-face colour.
TEST_F(ViewTest, ColoursAreWindowsRgbSystemColoursOrNames) {
  struct Case {
    const char* text;
    bool ok;
    COLORREF expected;
  };
  const Case cases[] = {
      {"&HFF", true, RGB(255, 0, 0)},
      {"&HFF0000", true, RGB(0, 0, 255)},
      {"&HC0C0C0&", true, RGB(192, 192, 192)},
      {"&H8000000F&", true, GetSysColor(COLOR_BTNFACE)},
      {"-2147483633", true, GetSysColor(COLOR_BTNFACE)},
      {"ActiveTitleBar", true, GetSysColor(COLOR_ACTIVECAPTION)},
      {"255", true, RGB(255, 0, 0)},
      {"&H", false, 0},
      {"&HFFZ", false, 0},
      {"purple", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // Seeded with a value no case expects, so a successful parse must overwrite it; for failing
    // cases the value is not checked.
    COLORREF got = 12345;
    EXPECT_EQ(win32::ParseColor(c.text, got), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.expected) << c.text;
    }
  }
}

// The design size is the client area; after the load the form reports the
// outer size, as the program reads it at run time.
TEST_F(ViewTest, DesignSizeIsTheInsideAndTheFormReportsTheOuterSize) {
  // At the test display 15 twips make one pixel: 6645 / 15 = 443 and 3180 / 15 = 212 for the
  // client area, Left 1500 and Top 750 give 100 and 50 pixels.
  Form& f = NewForm("Sized", {{"Caption", "Sized"}, {"BorderStyle", "3"}, {"Width", "6645"},
                              {"Height", "3180"}, {"Left", "1500"}, {"Top", "750"}});
  f.Load();
  RECT client, outer;
  GetClientRect(W(f), &client);
  GetWindowRect(W(f), &outer);
  EXPECT_EQ(client.right, 443);   // 6645 / 15
  EXPECT_EQ(client.bottom, 212);  // 3180 / 15
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 50);
  // After the load Width and Height read the outer pixel size times 15, so Height exceeds the
  // design 3180 by the caption and frame.
  EXPECT_EQ(f.GetNumber("", "Width"), (outer.right - outer.left) * 15.0);
  EXPECT_EQ(f.GetNumber("", "Height"), (outer.bottom - outer.top) * 15.0);
  EXPECT_GT(f.GetNumber("", "Height"), 3180);
  // Set at run time, the size is the outer size again.
  f.SetNumber("", "Width", 4500);
  // A run-time Width of 4500 twips sets the outer width: 4500 / 15 = 300 pixels.
  GetWindowRect(W(f), &outer);
  EXPECT_EQ(outer.right - outer.left, 300);
}

// Expected places are the twips divided by 15, e.g. lblA at Left 240, Top 120, Width 1500, Height
// 255 gives 16, 8, 116, 25; lblIn counts from Frame1's inside, so 120 and 300 give 8 and 20. IDs
// run from 1000 in the order the controls were added.
TEST_F(ViewTest, ControlsAreChildWindowsInDesignPlaceAndOrder) {
  Form& f = NewForm("Demo", {{"Caption", "Demo"}, {"Width", "6000"}, {"Height", "4500"}});
  f.Add("lblA", "Label", Place(240, 120, 1500, 255, {{"Caption", "&Alpha"}}));
  f.Add("Frame1", "Frame", Place(240, 600, 4500, 1500, {{"Caption", "Group"}}));
  f.Add("lblIn", "Label", Place(120, 300, 1500, 255, {{"Container", "Frame1"}, {"Caption", "inside"}}));
  f.Add("txt", "TextBox", Place(240, 2400, 3000, 600, {{"Text", "a\r\nb"}, {"MultiLine", "True"},
                                                      {"Locked", "True"}, {"ScrollBars", "2"}}));
  f.Add("cmd", "CommandButton", Place(240, 3300, 1200, 375, {{"Caption", "&Go"}, {"Default", "True"}}));
  f.Add("lst", "ListBox", Place(3600, 2400, 1800, 900, {{"Visible", "False"}}));
  f.Add("bar", "ProgressBar", Place(1800, 3300, 3000, 300, {{"Max", "200000"}, {"Value", "50000"}}));
  f.Add("Timer1", "Timer", {{"Enabled", "False"}, {"Interval", "100"}});
  f.Load();

  struct Expect {
    const char* name;
    const char* cls;
    int id;
    RECT place;  // in the parent's client area
    const char* text;
    bool visible;
  };
  const Expect expected[] = {
      {"lblA", "Static", 1000, {16, 8, 116, 25}, "&Alpha", true},
      {"Frame1", win32::kBoxClass, 1001, {16, 40, 316, 140}, "Group", true},
      {"lblIn", "Static", 1002, {8, 20, 108, 37}, "inside", true},
      {"txt", "Edit", 1003, {16, 160, 216, 200}, "a\r\nb", true},
      {"cmd", "Button", 1004, {16, 220, 96, 245}, "&Go", true},
      {"lst", "ListBox", 1005, {240, 160, 360, 220}, "", false},
  };
  for (const Expect& e : expected) {
    HWND h = C(f, e.name);
    ASSERT_NE(h, nullptr) << e.name;
    char cls[64];
    GetClassNameA(h, cls, sizeof cls);
    EXPECT_STRCASEEQ(cls, e.cls) << e.name;
    EXPECT_EQ(GetDlgCtrlID(h), e.id) << e.name;
    EXPECT_EQ(MarkerName(h), std::string("Demo.") + e.name);
    RECT r = InParent(h);
    EXPECT_EQ(r.left, e.place.left) << e.name;
    EXPECT_EQ(r.top, e.place.top) << e.name;
    // Right and bottom are skipped for the list box because it trims its height to whole lines.
    if (std::string(e.name) != "lst") {  // list boxes fit their height to whole lines
      EXPECT_EQ(r.right, e.place.right) << e.name;
      EXPECT_EQ(r.bottom, e.place.bottom) << e.name;
    }
    // List boxes carry no window text, so the text check is left out for them.
    if (std::string(e.cls) != "ListBox") {
      char text[64] = "";
      SendMessageA(h, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
      EXPECT_EQ(std::string(text), e.text) << e.name;
    }
    EXPECT_EQ((GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) != 0, e.visible) << e.name;
  }
  EXPECT_EQ(GetAncestor(C(f, "lblIn"), GA_PARENT), C(f, "Frame1"));
  EXPECT_EQ(C(f, "Timer1"), nullptr);
  LONG edit = GetWindowLongA(C(f, "txt"), GWL_STYLE);
  EXPECT_TRUE(edit & ES_MULTILINE);
  EXPECT_TRUE(edit & ES_READONLY);
  EXPECT_TRUE(edit & WS_VSCROLL);
  EXPECT_FALSE(edit & WS_HSCROLL);
  // The low four style bits hold the button type; Default "True" must make it the default push
  // button.
  EXPECT_EQ(GetWindowLongA(C(f, "cmd"), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
  // A range beyond 16 bits is scaled: the bar stands at a quarter.
  HWND bar = C(f, "bar");
  // Max 200000 does not fit a 16-bit range, so the view scales it; Value 50000 is a quarter of
  // Max, so pos * 4 / hi should come out near 1.
  int pos = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
  int hi = static_cast<int>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
  EXPECT_NEAR(pos * 4.0 / hi, 1.0, 0.01);
}

// "inherit" sets only a size and takes Tahoma from the form; "plain" sets nothing and gets Tahoma
// at the default height.
TEST_F(ViewTest, FontsFollowPointSizesAndTheFormsFont) {
  Form& f = NewForm("Fonts", {{"Width", "6000"}, {"Height", "3000"}, {"FontName", "Tahoma"}});
  f.Add("big", "Label", Place(0, 0, 3000, 600, {{"FontName", "Arial"}, {"FontSize", "14.25"},
                                               {"FontBold", "True"}, {"Caption", "x"}}));
  f.Add("inherit", "Label", Place(0, 600, 3000, 300, {{"FontSize", "12"}, {"Caption", "x"}}));
  f.Add("plain", "CommandButton", Place(0, 900, 3000, 300, {{"Caption", "x"}}));
  f.Load();
  struct Case {
    const char* control;
    LONG height;
    LONG weight;
    const char* face;
  };
  const Case cases[] = {{"big", -19, FW_BOLD, "Arial"},
                        {"inherit", -16, FW_NORMAL, "Tahoma"},
                        {"plain", -11, FW_NORMAL, "Tahoma"}};
  for (const Case& c : cases) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(C(f, c.control), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << c.control;
    LOGFONTA lf;
    ASSERT_TRUE(GetObjectA(font, sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, c.height) << c.control;
    EXPECT_EQ(lf.lfWeight, c.weight) << c.control;
    EXPECT_STREQ(lf.lfFaceName, c.face) << c.control;
  }
  // Heights are negative character heights at the given DPI: 8.25 * 96 / 72 = 11, 24 * 96 / 72 =
  // 32, 9.75 * 96 / 72 = 13.
  EXPECT_EQ(win32::FontPixelHeight(8.25, 96), -11);
  EXPECT_EQ(win32::FontPixelHeight(24, 96), -32);
  EXPECT_EQ(win32::FontPixelHeight(9.75, 96), -13);
}

// What a control asks its parent for when it paints: the form's colours.
TEST_F(ViewTest, ControlsPaintInTheirColours) {
  Form& f = NewForm("Colours", {{"Width", "6000"}, {"Height", "3000"}});
  f.Add("red", "Label", Place(0, 0, 3000, 300, {{"BackColor", "&HFF"}, {"ForeColor", "&HFFFFFF"}}));
  f.Add("clear", "Label", Place(0, 300, 3000, 300, {{"BackStyle", "0"}, {"ForeColor", "&HFFFFFF"}}));
  f.Add("box", "PictureBox", Place(0, 600, 3000, 900, {{"BackColor", "&HFF0000"}}));
  f.Add("inBox", "Label", Place(0, 0, 1500, 300, {{"Container", "box"}, {"BackColor", "&H00FF00"}}));
  f.Add("err", "TextBox", Place(0, 1500, 3000, 600, {{"BackColor", "&HFF"}, {"ForeColor", "&HFFFFFF"},
                                                    {"MultiLine", "True"}}));
  f.Add("plain", "Label", Place(0, 2100, 3000, 300, {}));
  f.Load();
  HDC dc = CreateCompatibleDC(nullptr);
  // Sends the control's parent the colour message a control sends while painting, with a memory
  // DC; the parent's answer sets text and background colours on dc and returns a brush, and a null
  // brush is reported as CLR_INVALID, meaning transparent.
  auto ask = [&](const char* control, UINT message, COLORREF& brush) {
    HWND h = C(f, control);
    HBRUSH b = reinterpret_cast<HBRUSH>(SendMessageA(GetAncestor(h, GA_PARENT), message,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(h)));
    LOGBRUSH lb = {};
    GetObjectA(b, sizeof lb, &lb);
    brush = lb.lbStyle == BS_NULL ? CLR_INVALID : lb.lbColor;
  };
  COLORREF brush;
  ask("red", WM_CTLCOLORSTATIC, brush);
  EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 0, 0));
  EXPECT_EQ(brush, RGB(255, 0, 0));
  ask("clear", WM_CTLCOLORSTATIC, brush);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_EQ(brush, CLR_INVALID);
  // Clears the transparent mode the "clear" label left on the shared DC before the next questions.
  SetBkMode(dc, OPAQUE);
  // inBox's parent window is the picture box, so here the picture box answers, not the form.
  ask("inBox", WM_CTLCOLORSTATIC, brush);  // through the picture box
  EXPECT_EQ(brush, RGB(0, 255, 0));
  ask("err", WM_CTLCOLOREDIT, brush);
  EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(brush, RGB(255, 0, 0));
  // A label with no colours set gets the system button-face brush and button-text colour.
  ask("plain", WM_CTLCOLORSTATIC, brush);
  EXPECT_EQ(brush, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_BTNTEXT));
  DeleteDC(dc);
}

// The form is shown first, so each setter below has to reach the live windows at once; Left 1500
// and Width 3000 twips become 100 and 200 pixels.
TEST_F(ViewTest, PropertyChangesShowAtOnce) {
  Form& f = NewForm("Live", {{"Caption", "one"}, {"Width", "6000"}, {"Height", "3000"}});
  f.Add("lbl", "Label", Place(240, 240, 1500, 255, {{"Caption", "a"}, {"Enabled", "True"}}));
  f.Add("auto", "Label", Place(240, 600, 0, 0, {{"Caption", "x"}, {"AutoSize", "True"}}));
  f.Add("txt", "TextBox", Place(240, 900, 1500, 255, {{"Text", ""}}));
  f.Add("bar", "ProgressBar", Place(240, 1200, 3000, 300, {{"Min", "0"}, {"Max", "10"}, {"Value", "0"}}));
  f.Add("lst", "ListBox", Place(240, 1600, 3000, 900, {{"ListCount", "0"}}));
  f.Show();
  f.Set("", "Caption", "two");
  EXPECT_EQ(Text(W(f)), "two");
  f.Set("lbl", "Caption", "changed");
  EXPECT_EQ(Text(C(f, "lbl")), "changed");
  f.SetBool("lbl", "Visible", false);
  EXPECT_FALSE(IsWindowVisible(C(f, "lbl")));
  f.SetBool("lbl", "Enabled", false);
  EXPECT_FALSE(IsWindowEnabled(C(f, "lbl")));
  f.SetNumber("lbl", "Left", 1500);
  f.SetNumber("lbl", "Width", 3000);
  RECT r = InParent(C(f, "lbl"));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right - r.left, 200);
  int narrow = InParent(C(f, "auto")).right - InParent(C(f, "auto")).left;
  // AutoSize resizes the label to its caption, so the long caption must come out more than five
  // times wider than "x".
  f.Set("auto", "Caption", "a much longer caption");
  int wide = InParent(C(f, "auto")).right - InParent(C(f, "auto")).left;
  EXPECT_GT(wide, narrow * 5);
  f.Set("txt", "Text", "typed\r\ntext");
  char text[64] = "";
  SendMessageA(C(f, "txt"), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "typed\r\ntext");
  f.SetNumber("bar", "Value", 7);
  EXPECT_EQ(SendMessageA(C(f, "bar"), PBM_GETPOS, 0, 0), 7);
  f.SetNumber("bar", "Max", 20);
  EXPECT_EQ(SendMessageA(C(f, "bar"), PBM_GETRANGE, FALSE, 0), 20);
  // The items are changed on the control directly; setting ListCount is what pushes them into the
  // list box.
  f.Find("lst")->items = {"one", "two", "three"};
  f.SetNumber("lst", "ListCount", 3);
  EXPECT_EQ(SendMessageA(C(f, "lst"), LB_GETCOUNT, 0, 0), 3);
  f.Hide();
  EXPECT_FALSE(IsWindowVisible(W(f)));
}

// Later controls lie on top of earlier ones they overlap; the others keep
// the design order (the order of the Tab key).
TEST_F(ViewTest, LaterOverlappingControlsLieOnTop) {
  Form& f = NewForm("Stack", {{"Width", "6000"}, {"Height", "3000"}});
  f.Add("frameStrip", "Label", Place(240, 240, 3000, 375, {{"BorderStyle", "1"}}));
  f.Add("strip", "Label", Place(285, 285, 1500, 285, {{"BackColor", "&HFF0000"}}));
  f.Add("first", "CommandButton", Place(240, 1200, 1200, 375, {{"Caption", "1"}}));
  f.Add("second", "CommandButton", Place(1800, 1200, 1200, 375, {{"Caption", "2"}}));
  f.Load();
  // Walks from lower towards the top of the z-order; finding upper on the way means it lies above
  // lower.
  auto above = [&](const char* upper, const char* lower) {
    for (HWND h = GetWindow(C(f, lower), GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV))
      if (h == C(f, upper)) return true;
    return false;
  };
  EXPECT_TRUE(above("strip", "frameStrip"));
  // The two buttons do not overlap, so they keep design order: the first stays above, which is
  // also the Tab order.
  EXPECT_TRUE(above("first", "second"));
}

// One shown form per test whose handlers count into these fields; the two flags let a test make
// the click disable the button or end the program. form is set only after Show.
class EventsTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    Form& f = NewForm("Events", {{"Caption", "Events"}, {"Width", "6000"}, {"Height", "3000"},
                                 {"ControlBox", "True"}});
    f.Add("cmd", "CommandButton", Place(240, 240, 1200, 375, {{"Caption", "&Go"}, {"Enabled", "True"}}))
        .Click = [this] {
      clicks++;
      if (disableOnClick) form->SetBool("cmd", "Enabled", false);
      if (endOnClick) EndProgram();
    };
    f.Add("lbl", "Label", Place(240, 900, 1500, 255, {{"Caption", "label"}})).DblClick = [this] {
      doubleClicks++;
    };
    // Records button, shift and the position truncated to whole numbers as one space-separated
    // line.
    f.OnMouseDown = [this](int button, int shift, float x, float y) {
      mouse = std::to_string(button) + " " + std::to_string(shift) + " " +
              std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
    };
    f.Show();
    form = &f;
  }
  Form* form = nullptr;
  int clicks = 0, doubleClicks = 0;
  bool disableOnClick = false, endOnClick = false;
  std::string mouse;
};

TEST_F(EventsTest, InputBecomesTheFormsEventsBetweenMessages) {
  HWND cmd = C(*form, "cmd");
  // Posting only queues the click: nothing runs until Pump dispatches it.
  PostMessageA(cmd, BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 0);  // nothing happens before the program lets messages through
  Pump();
  EXPECT_EQ(clicks, 1);
  SendMessageA(W(*form), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(C(*form, "lbl")), STN_DBLCLK),
               reinterpret_cast<LPARAM>(C(*form, "lbl")));
  Pump();
  EXPECT_EQ(doubleClicks, 1);
  // Right button down at pixel (10, 20); the event reports button 2 and 150, 300 twips (times 15).
  PostMessageA(W(*form), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 20));
  Pump();
  EXPECT_EQ(mouse, "2 0 150 300");  // right button, positions in twips
}

// The first click is sent and handled at once and disables the button; the second, posted, arrives
// when it is disabled and must not run the handler, so clicks stays 1.
TEST_F(EventsTest, AClickQueuedBehindOneThatDisabledTheButtonIsVoid) {
  disableOnClick = true;
  HWND cmd = C(*form, "cmd");
  // Two clicks reach the window before the first is handled.
  SendMessageA(W(*form), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(cmd), BN_CLICKED), reinterpret_cast<LPARAM>(cmd));
  PostMessageA(W(*form), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(cmd), BN_CLICKED), reinterpret_cast<LPARAM>(cmd));
  Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(IsWindowEnabled(cmd));
}

TEST_F(EventsTest, TheEndOfTheProgramLeavesThroughTheEventLoop) {
  endOnClick = true;
  PostMessageA(C(*form, "cmd"), BM_CLICK, 0, 0);
  // ProgramEnd propagates out of DoEvents through Pump; the view must still deliver the next click
  // afterwards.
  EXPECT_THROW(Pump(), ProgramEnd);
  EXPECT_EQ(clicks, 1);
  // The view goes on working afterwards.
  endOnClick = false;
  PostMessageA(C(*form, "cmd"), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(clicks, 2);
}

TEST_F(EventsTest, EnterClicksTheDefaultButtonAndEscapeTheCancelButton) {
  form->Add("ok", "CommandButton", Place(2400, 240, 1200, 375, {{"Caption", "OK"}, {"Default", "True"}}));
  form->Add("no", "CommandButton", Place(3600, 240, 1200, 375, {{"Caption", "No"}, {"Cancel", "True"}}));
  std::string trail;
  // The form is unloaded and shown again so its windows include the two buttons added after the
  // first show; the handlers are attached before that show.
  form->Unload();
  form->Find("ok")->Click = [&] { trail += "ok,"; };
  form->Find("no")->Click = [&] { trail += "no,"; };
  form->Show();
  // What the dialog manager sends for the two keys.
  EXPECT_EQ(LOWORD(SendMessageA(W(*form), DM_GETDEFID, 0, 0)), GetDlgCtrlID(C(*form, "ok")));
  SendMessageA(W(*form), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(C(*form, "ok")), BN_CLICKED), 0);
  SendMessageA(W(*form), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  Pump();
  EXPECT_EQ(trail, "ok,no,");
}

TEST_F(EventsTest, TheCloseBoxUnloadsOnlyFormsThatHaveOne) {
  HWND h = W(*form);
  // With a control box, WM_CLOSE unloads the form and destroys its window; the box-less form below
  // ignores the same message and stays loaded and visible.
  PostMessageA(h, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_FALSE(form->Loaded());
  EXPECT_FALSE(IsWindow(h));

  Form& boxless = NewForm("Boxless", {{"Caption", "x"}, {"ControlBox", "False"}, {"Width", "3000"},
                                      {"Height", "1500"}});
  boxless.Show();
  PostMessageA(W(boxless), WM_CLOSE, 0, 0);
  Pump();
  EXPECT_TRUE(boxless.Loaded());
  EXPECT_TRUE(IsWindowVisible(W(boxless)));
}

TEST_F(EventsTest, AModalFormDisablesTheOthersWhileItIsShown) {
  Form& modal = NewForm("Modal", {{"Caption", "Modal"}, {"Width", "3000"}, {"Height", "1500"},
                                  {"BorderStyle", "3"}, {"StartUpPosition", "1"}});
  bool othersEnabled = true;
  // The timer runs inside the modal form's own loop, records whether the other form is enabled,
  // then unloads the modal form, which ends Show(true); afterwards the other form must be enabled
  // again.
  modal.Add("Timer1", "Timer", {{"Enabled", "True"}, {"Interval", "20"}}).Timer = [&] {
    othersEnabled = IsWindowEnabled(W(*form)) != 0;
    modal.Unload();
  };
  modal.Show(true);
  EXPECT_FALSE(othersEnabled);
  EXPECT_TRUE(IsWindowEnabled(W(*form)));
}

TEST_F(ViewTest, UnloadOrDestructionTakesTheWindowsAway) {
  auto f = std::make_unique<Form>("Gone");
  f->AddFormProps({{"Width", "3000"}, {"Height", "1500"}});
  f->Add("lbl", "Label", Place(0, 0, 1500, 255, {{"Caption", "x"}}));
  f->Show();
  HWND first = W(*f), label = C(*f, "lbl");
  // Unloading destroys the form's window and its controls' windows; showing again loads anew with
  // new windows, and destroying the Form object destroys those.
  f->Unload();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(IsWindow(label));
  f->Show();  // loaded again: new windows
  HWND second = W(*f);
  EXPECT_TRUE(IsWindowVisible(second));
  f.reset();
  EXPECT_FALSE(IsWindow(second));
}

TEST_F(ViewTest, EmbedFormMakesTheFormAChildOfTheResizedHost) {
  // A visible 50 by 50 popup stands in as the host window; EmbedForm must resize it to the form's
  // outer size.
  HWND host = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 200, 100, 50, 50, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(host, nullptr);
  Form& f = NewForm("Embedded", {{"Caption", " "}, {"BorderStyle", "1"}, {"ControlBox", "False"},
                                 {"Width", "5115"}, {"Height", "3210"}, {"Left", "3000"}, {"Top", "3000"}});
  f.Load();
  EmbedForm(f, static_cast<int64_t>(reinterpret_cast<intptr_t>(host)));
  f.Show();
  EXPECT_EQ(GetAncestor(W(f), GA_PARENT), host);
  RECT form, hostRect;
  GetWindowRect(W(f), &form);
  GetWindowRect(host, &hostRect);
  // The host takes the form's outer size; the form sits at its top left.
  EXPECT_EQ(hostRect.right - hostRect.left, form.right - form.left);
  EXPECT_EQ(hostRect.bottom - hostRect.top, form.bottom - form.top);
  // The form sits at the host's top left, whatever its own Left and Top of 3000 twips say.
  EXPECT_EQ(form.left, hostRect.left);
  EXPECT_EQ(form.top, hostRect.top);
  // Unloaded before the host is destroyed, so the child window goes first.
  f.Unload();
  DestroyWindow(host);
}

TEST_F(ViewTest, TopmostAndMinimise) {
  Form& f = NewForm("Top", {{"Caption", "Top"}, {"Width", "3000"}, {"Height", "1500"}});
  f.Show();
  f.SetTopmost(true);
  EXPECT_TRUE(GetWindowLongA(W(f), GWL_EXSTYLE) & WS_EX_TOPMOST);
  f.SetTopmost(false);
  EXPECT_FALSE(GetWindowLongA(W(f), GWL_EXSTYLE) & WS_EX_TOPMOST);
  f.Minimize();
  EXPECT_TRUE(IsIconic(W(f)));
  // Handle must give the form's window handle as a 64-bit integer.
  EXPECT_EQ(f.Handle(), static_cast<int64_t>(reinterpret_cast<intptr_t>(W(f))));
}

// The box is found and answered from a timer that runs in the box's own
// message loop.
struct BoxSeen {
  // Filled by the enumeration callback; a global because neither the timer callback nor the
  // enumeration (lParam 0) carries a context.
  std::string prompt;
  bool yes = false, no = false, icon = false;
};
BoxSeen g_box;

// Buttons match with or without the accelerator ampersand; a static with the SS_ICON type means
// the box shows an icon. Returning TRUE keeps the enumeration going over every child.
BOOL CALLBACK LookAtBoxChild(HWND h, LPARAM) {
  char cls[32], text[256];
  GetClassNameA(h, cls, sizeof cls);
  GetWindowTextA(h, text, sizeof text);
  std::string t = text;
  if (!lstrcmpiA(cls, "Button") && (t == "&Yes" || t == "Yes")) g_box.yes = true;
  if (!lstrcmpiA(cls, "Button") && (t == "&No" || t == "No")) g_box.no = true;
  if (!lstrcmpiA(cls, "Static") && t == "Restart now?") g_box.prompt = t;
  if (!lstrcmpiA(cls, "Static") && (GetWindowLongA(h, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) g_box.icon = true;
  return TRUE;
}

// Fires inside the message box's modal loop; it returns until the dialog with that caption exists,
// then kills itself so it acts only once, inspects the children and posts IDNO, which closes the
// box with No.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindWindowA("#32770", "VELMORA RT Installation");
  if (!box) return;
  KillTimer(nullptr, id);
  EnumChildWindows(box, LookAtBoxChild, 0);
  PostMessageA(box, WM_COMMAND, IDNO, 0);
}

TEST_F(ViewTest, MessageBoxesAreTheSystemsWithCaptionIconAndButtons) {
  g_box = BoxSeen();
  // A timer with no window and id 0 gets a fresh id, which the callback receives and kills.
  SetTimer(nullptr, 0, 50, AnswerBox);
  // Blocks until AnswerBox closes the box, so the return must be kIdNo.
  int answer = MessageBox("Restart now?", kYesNo | kExclamation, "VELMORA RT Installation");
  EXPECT_EQ(answer, kIdNo);
  EXPECT_EQ(g_box.prompt, "Restart now?");
  EXPECT_TRUE(g_box.yes);
  EXPECT_TRUE(g_box.no);
  EXPECT_TRUE(g_box.icon);
}

}  // namespace
}  // namespace zel::ui
