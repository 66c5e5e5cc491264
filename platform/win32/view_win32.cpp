/*
 * Shows the program's forms as Win32 windows: one Native view, reached through TheView, creates a
 * top-level window for each Form and child windows for its controls, keeps them in step with
 * property changes and turns window messages into the forms' events. Ensure makes the windows
 * lazily, on first use, and the registries map Form pointers and HWNDs back to FormWin and CtlWin
 * records. Window procedures only queue Event records and stash exceptions. Pump dispatches
 * messages, then throws a stashed exception again and delivers the queued events to the forms'
 * handlers outside any window procedure. A window's place flows both ways: syncing_ stops the
 * window's own report from being applied back to it. The exported functions at the end parse
 * colours, compute form styles and font heights, and expose the view and the windows of forms and
 * controls.
 */
#include "platform/win32/view_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zel::ui::win32 {

namespace {

// ---- properties ------------------------------------------------------------

bool IsTrueText(const std::string& v) {
  // Case-insensitive "True", or the numbers -1 and 1, count as true; every other text, "0",
  // "False" and "" included, is false.
  return EqualNoCase(v, "True") || v == "-1" || v == "1";
}

// A missing or empty property gives the fallback; any other text goes through IsTrueText, so "yes"
// reads as false.
bool BoolOf(const Props& props, const char* name, bool fallback) {
  auto it = props.find(name);
  return it == props.end() || it->second.empty() ? fallback : IsTrueText(it->second);
}

// std::atof yields 0 for text that does not start with a number, so "abc" reads as 0 rather than
// the fallback; only missing or empty text gives the fallback.
double NumberOf(const Props& props, const char* name, double fallback) {
  auto it = props.find(name);
  if (it == props.end() || it->second.empty()) return fallback;
  return std::atof(it->second.c_str());
}

// Missing and empty properties both give ""; callers that must tell them apart use Has.
std::string TextOf(const Props& props, const char* name) {
  auto it = props.find(name);
  return it == props.end() ? "" : it->second;
}

bool Has(const Props& props, const char* name) { return props.count(name) != 0; }

// Form properties are read through the form; a copy of the few we need.
Props FormProps(const Form& form) {
  // Only names the form reports through HasProp are copied, so absent properties stay absent and
  // the readers above fall back to their defaults; the empty control name addresses the form
  // itself.
  Props p;
  for (const char* name :
       {"Caption", "BorderStyle", "ControlBox", "MinButton", "MaxButton", "ShowInTaskbar",
        "Moveable", "WindowState", "StartUpPosition", "Left", "Top", "Width", "Height",
        "BackColor", "ForeColor", "FontName", "FontSize", "FontBold", "FontItalic",
        "FontUnderline", "Enabled", "ActiveControl"})
    if (form.HasProp("", name)) p[name] = form.Get("", name);
  return p;
}

int Px(double twips) { return TwipsToPixels(twips); }

// ---- colours, brushes, fonts ----------------------------------------------

struct NamedColor {
  const char* name;
  int index;
};
// Names that ParseColor accepts, compared without case, each mapped to its GetSysColor index.
const NamedColor kSystemColors[] = {
    {"ScrollBars", COLOR_SCROLLBAR},       {"Desktop", COLOR_BACKGROUND},
    {"ActiveTitleBar", COLOR_ACTIVECAPTION}, {"InactiveTitleBar", COLOR_INACTIVECAPTION},
    {"MenuBar", COLOR_MENU},               {"WindowBackground", COLOR_WINDOW},
    {"WindowFrame", COLOR_WINDOWFRAME},    {"MenuText", COLOR_MENUTEXT},
    {"WindowText", COLOR_WINDOWTEXT},      {"TitleBarText", COLOR_CAPTIONTEXT},
    {"ActiveBorder", COLOR_ACTIVEBORDER},  {"InactiveBorder", COLOR_INACTIVEBORDER},
    {"ApplicationWorkspace", COLOR_APPWORKSPACE}, {"Highlight", COLOR_HIGHLIGHT},
    {"HighlightText", COLOR_HIGHLIGHTTEXT}, {"ButtonFace", COLOR_BTNFACE},
    {"ButtonShadow", COLOR_BTNSHADOW},     {"GrayText", COLOR_GRAYTEXT},
    {"ButtonText", COLOR_BTNTEXT},         {"InactiveCaptionText", COLOR_INACTIVECAPTIONTEXT},
    {"ButtonHighlight", COLOR_BTNHIGHLIGHT}, {"3DDKShadow", COLOR_3DDKSHADOW},
    {"3DLight", COLOR_3DLIGHT},            {"InfoText", COLOR_INFOTEXT},
    {"InfoBackground", COLOR_INFOBK},
};

// The property is tried first; if it is missing, empty or unparseable, the fallback text is parsed
// instead, and if that also fails the colour stays 0, black.
COLORREF ColorOf(const Props& props, const char* name, const char* fallback) {
  COLORREF c = 0;
  std::string text = TextOf(props, name);
  if (!text.empty() && ParseColor(text, c)) return c;
  ParseColor(fallback, c);
  return c;
}

// Default colour texts in the &H form, read by ParseColor; ApplyLook uses the window pair for text
// and list boxes and the button pair for every other control.
const char* const kButtonFace = "&H8000000F&";
const char* const kButtonText = "&H80000012&";
const char* const kWindowBack = "&H80000005&";
const char* const kWindowText = "&H80000008&";

// Key of the font cache: two requests share one HFONT when height, the three style flags and the
// face name, compared without case, all match.
struct FontKey {
  std::string name;
  int height;
  bool bold, italic, underline;
  // Compared field by field with the face name last and without case, so the map never holds two
  // fonts whose names differ only in case.
  bool operator<(const FontKey& o) const {
    if (height != o.height) return height < o.height;
    if (bold != o.bold) return bold < o.bold;
    if (italic != o.italic) return italic < o.italic;
    if (underline != o.underline) return underline < o.underline;
    return LessNoCase()(name, o.name);
  }
};

// Read once from the screen's device context and cached in a static; 96 is used when there is no
// screen DC or it reports a value that is not positive.
int ScreenDpi() {
  static int dpi = 0;
  if (!dpi) {
    HDC dc = GetDC(nullptr);
    dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    if (dpi <= 0) dpi = 96;
  }
  return dpi;
}

// ---- the windows of a form ------------------------------------------------

struct FormWin;

// Picks a control's window class in CreateControl and decides which notifications become events;
// Other controls are made as plain static windows.
enum class Kind { Label, TextBox, Button, List, Grid, Progress, Box, Frame, Image, Other };

// Compared without case; FileListBox and DirListBox share the list box, and any unknown kind,
// Timer included, is Other.
Kind KindOf(const std::string& kind) {
  if (EqualNoCase(kind, "Label")) return Kind::Label;
  if (EqualNoCase(kind, "TextBox")) return Kind::TextBox;
  if (EqualNoCase(kind, "CommandButton")) return Kind::Button;
  if (EqualNoCase(kind, "ListBox") || EqualNoCase(kind, "FileListBox") ||
      EqualNoCase(kind, "DirListBox"))
    return Kind::List;
  if (EqualNoCase(kind, "MSFlexGrid")) return Kind::Grid;
  if (EqualNoCase(kind, "ProgressBar")) return Kind::Progress;
  if (EqualNoCase(kind, "PictureBox")) return Kind::Box;
  if (EqualNoCase(kind, "Frame")) return Kind::Frame;
  if (EqualNoCase(kind, "Image")) return Kind::Image;
  return Kind::Other;
}

// The window side of one control, owned by its FormWin's controls map and found from an HWND
// through ctlByHwnd_ or boxByHwnd_.
struct CtlWin {
  FormWin* owner = nullptr;
  std::string name;
  Kind kind = Kind::Other;
  HWND hwnd = nullptr;
  WNDPROC baseProc = nullptr;  // the system class's procedure (subclassed controls)
  // Child-window id, given in creation order; WM_COMMAND and DM_GETDEFID carry it.
  int id = 0;
  // Global atom named form.control, attached as the kMarkerProp window property and deleted in
  // Release.
  ATOM atom = 0;
  HFONT font = nullptr;  // from the view's cache
  COLORREF fore = 0, back = 0;
  // True for labels with BackStyle 0: they are drawn with the null brush, and changes to them
  // repaint the parent behind them.
  bool transparent = false;
  HICON icon = nullptr;
  // The items last put into the window; SyncItems and SyncGrid rebuild the window's list only when
  // the control's items differ from these.
  std::vector<std::string> shownItems;
  int progressScale = 1;  // values are divided by it when the range exceeds 16 bits
};

// The window side of one form, owned by forms_; a record whose hwnd is null stands for a form that
// got no window, and Lookup treats it as absent.
struct FormWin {
  Form* form = nullptr;
  std::string name;
  HWND hwnd = nullptr;
  HWND overlayHost = nullptr;  // see SetParent
  // Screen position of the host's client origin at the last FollowHost, so Pump moves the form
  // only after the host has moved.
  POINT hostOrigin = {0, 0};
  ATOM atom = 0;
  HFONT font = nullptr;
  COLORREF back = 0;
  // Read when the window is made; FormProc uses them to refuse caption drags, SC_MOVE, SC_CLOSE
  // and WM_CLOSE.
  bool moveable = true;
  bool controlBox = true;
  // Keyed by control name without case, so lookups by name ignore case.
  std::map<std::string, std::unique_ptr<CtlWin>, LessNoCase> controls;
};

// Window procedures only queue these records; DeliverEvents runs the form's handlers later from
// Pump, so program code never runs inside a window procedure.
enum class EventKind { Click, DblClick, MouseDown, KeyDown, Close };
struct Event {
  Form* form = nullptr;
  std::string control;  // "" for the form
  EventKind kind = EventKind::Click;
  // button is 1, 2 or 4 and shift a ShiftState bit set; key is the virtual-key code of WM_KEYDOWN;
  // x and y are in twips.
  int button = 0, shift = 0, key = 0;
  float x = 0, y = 0;
};

// Wine's ntdll exports wine_get_version; the answer is cached in a static, with -1 meaning not yet
// asked.
bool UnderWine() {
  static int wine = -1;
  if (wine < 0) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    wine = ntdll && GetProcAddress(ntdll, "wine_get_version") ? 1 : 0;
  }
  return wine == 1;
}

// The shift argument of events adds 1 for Shift, 2 for Ctrl and 4 for Alt, so Ctrl+Shift gives 3;
// GetKeyState is negative while a key is down.
int ShiftState() {
  int s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= 1;
  if (GetKeyState(VK_CONTROL) < 0) s |= 2;
  if (GetKeyState(VK_MENU) < 0) s |= 4;
  return s;
}

// Picture names map to stock icons without case; an empty name gives no icon, and any other
// unknown name gives the application icon.
HICON PictureIcon(const std::string& picture) {
  if (picture.empty()) return nullptr;
  LPCSTR id = IDI_APPLICATION;
  if (EqualNoCase(picture, "question")) id = IDI_QUESTION;
  else if (EqualNoCase(picture, "information")) id = IDI_ASTERISK;
  else if (EqualNoCase(picture, "exclamation") || EqualNoCase(picture, "warning")) id = IDI_EXCLAMATION;
  else if (EqualNoCase(picture, "critical") || EqualNoCase(picture, "error")) id = IDI_HAND;
  else if (EqualNoCase(picture, "runtime")) id = IDI_WINLOGO;
  return LoadIconA(nullptr, id);
}

// Declared ahead because RegisterClasses and CreateControl need their addresses inside Native; the
// definitions after the class forward to TheView().
LRESULT CALLBACK FormProcEntry(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ControlProcEntry(HWND, UINT, WPARAM, LPARAM);

// The one View implementation: every registry, cache and queue lives in it, and the window
// procedures reach it through TheView.
class Native : public View {
 public:
  // The plain form: the Ex form is missing from NT 4.0's first comctl32.
  Native() { InitCommonControls(); }

  // ---- View ----

  // The window exists from the load on, as the load event expects.
  void Loading(Form& form) override { Ensure(form); }

  // The window is made if needed and recorded as shown last for owner lookups, its lists are
  // refreshed, and it is then shown in its WindowState (2 maximized, 1 minimized, else normal)
  // before focus is placed.
  void Shown(Form& form) override {
    FormWin* fw = Ensure(form);
    if (!fw) return;
    NoteShown(form);
    SyncAll(*fw);
    int state = static_cast<int>(form.GetNumber("", "WindowState"));
    ShowWindow(fw->hwnd, state == 2 ? SW_SHOWMAXIMIZED : state == 1 ? SW_SHOWMINIMIZED : SW_SHOW);
    UpdateWindow(fw->hwnd);
    FocusFirst(*fw);
  }

  // Hiding a modal form gives back the forms it disabled, just as EndModal does.
  void Hidden(Form& form) override {
    ReleaseModal(form);
    if (FormWin* fw = Lookup(form)) ShowWindow(fw->hwnd, SW_HIDE);
  }

  // Unload and destroy both drop the window; Release returns early for a form it no longer holds,
  // so a second call only clears the shown order and the modal entry again.
  void Unloaded(Form& form) override { Release(form); }
  void Destroyed(Form& form) override { Release(form); }

  // Every other form window that is visible and enabled is disabled and remembered with the modal
  // form; forms already disabled are not recorded, so ReleaseModal leaves them disabled. A form
  // with no window gives a null modal, and then every visible form is disabled.
  void BeginModal(Form& form) override {
    FormWin* modal = Lookup(form);
    std::vector<HWND> disabled;
    for (auto& entry : forms_) {
      FormWin& fw = *entry.second;
      if (&fw == modal || !fw.hwnd || !IsWindowVisible(fw.hwnd) || !IsWindowEnabled(fw.hwnd))
        continue;
      EnableWindow(fw.hwnd, FALSE);
      disabled.push_back(fw.hwnd);
    }
    modal_.push_back({&form, disabled});
  }

  void EndModal(Form& form) override { ReleaseModal(form); }

  // Hands a model change to FormChanged when the control name is empty, else to ControlChanged;
  // changes to forms or controls without a window are dropped.
  void Changed(Form& form, const std::string& control, const std::string& prop) override {
    if (syncing_) return;  // the view's own report of the window's place
    FormWin* fw = Lookup(form);
    if (!fw) return;
    if (control.empty()) {
      FormChanged(*fw, prop);
      return;
    }
    auto it = fw->controls.find(control);
    if (it == fw->controls.end()) return;
    ControlChanged(*fw, *it->second, prop);
  }

  // Brings list and grid items up to date, then paints at once; for a transparent label, the
  // parent's area behind it is repainted instead.
  void Refresh(Form& form, const std::string& control) override {
    FormWin* fw = Lookup(form);
    if (!fw) return;
    HWND h = fw->hwnd;
    if (!control.empty()) {
      auto it = fw->controls.find(control);
      if (it == fw->controls.end()) return;
      SyncItems(*fw, *it->second);
      h = it->second->hwnd;
      if (it->second->transparent) {
        RepaintBehind(*it->second);
        return;
      }
    }
    // RDW_UPDATENOW paints the areas already invalid at once, children included; nothing new is
    // invalidated.
    RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }

  // One pass of the message loop. IsDialogMessage of the enclosing form window handles the dialog
  // keys, and other messages are dispatched. After each message a stashed exception is thrown
  // again and queued events run, so handlers see the effect of one message before the next is
  // taken. WM_QUIT is removed from the queue and ignored.
  void Pump() override {
    MSG msg;
    // A bounded number: a flood of messages must not keep the caller here.
    for (int budget = 4000; budget > 0 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); --budget) {
      if (msg.message != WM_QUIT) {
        HWND root = DialogRoot(msg.hwnd);
        if (!root || !IsDialogMessageA(root, &msg)) {
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        }
      }
      RethrowPending();
      DeliverEvents();
    }
    // Even when no message came, events queued by direct calls are delivered; overlaid forms then
    // follow a host that has moved.
    RethrowPending();
    DeliverEvents();
    for (auto& entry : forms_)
      if (entry.second->overlayHost) FollowHost(*entry.second, false);
  }

  int MessageBox(const std::string& prompt, int style, const std::string& title) override {
    // Under the unit-test runner nobody could answer the box: it would wait
    // for ever. Say what was asked and take the default button.
    char flag[8];
    // A length of 1 and a '1' mean the variable is exactly "1"; a longer, other or missing value
    // shows the real box.
    if (GetEnvironmentVariableA("ZELNAME_TEST_PREFIX", flag, sizeof flag) == 1 && flag[0] == '1') {
      std::fprintf(stderr, "message box not shown under the test runner: %s: %s\n", title.c_str(),
                   prompt.c_str());
      return DefaultAnswer(style);
    }
    // The box is owned by the active form or the last visible one, so it stays above the program's
    // windows.
    return MessageBoxA(OwnerWindow(nullptr), prompt.c_str(), title.c_str(),
                       static_cast<UINT>(style));
  }

  // SWP_SHOWWINDOW is added only for a visible form, so making a hidden form topmost does not show
  // it.
  void SetTopmost(Form& form, bool on) override {
    FormWin* fw = Ensure(form);
    if (!fw) return;
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED;
    if (form.Visible()) flags |= SWP_SHOWWINDOW;
    SetWindowPos(fw->hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, flags);
  }

  void BringToTop(Form& form) override {
    if (FormWin* fw = Ensure(form))
      SetWindowPos(fw->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }

  void SetParent(Form& form, int64_t host) override {
    FormWin* fw = Ensure(form);
    if (!fw) return;
    HWND h = reinterpret_cast<HWND>(static_cast<intptr_t>(host));
    DWORD process = 0;
    if (h && GetWindowThreadProcessId(h, &process) && process != GetCurrentProcessId() &&
        UnderWine()) {
      // Wine paints no window of one program inside a window of another:
      // there the form stays a window of its own, owned by the host, laid
      // over the host's client area and following it.
      fw->overlayHost = h;
      SetWindowLongPtrA(fw->hwnd, GWLP_HWNDPARENT,
                        reinterpret_cast<LONG_PTR>(GetAncestor(h, GA_ROOT)));
      FollowHost(*fw, true);
      return;
    }
    // Otherwise the form becomes a real child of the host; a zero host gives a null parent, which
    // makes it top-level again.
    fw->overlayHost = nullptr;
    ::SetParent(fw->hwnd, h);
  }

  // Sizes and shows a host window by handle; SWP_NOMOVE keeps its position.
  void ResizeHost(int64_t host, int width, int height) override {
    SetWindowPos(reinterpret_cast<HWND>(static_cast<intptr_t>(host)), nullptr, 0, 0, width, height,
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOMOVE);
  }

  void SetHostCaption(int64_t host, const std::string& caption) override {
    SetWindowTextA(reinterpret_cast<HWND>(static_cast<intptr_t>(host)), caption.c_str());
  }

  void Minimize(Form& form) override {
    if (FormWin* fw = Ensure(form)) ShowWindow(fw->hwnd, SW_MINIMIZE);
  }

  // The window handle as an integer, or 0 when the form got no window; asking makes the window if
  // it does not exist yet.
  int64_t Handle(Form& form) override {
    FormWin* fw = Ensure(form);
    return fw ? static_cast<int64_t>(reinterpret_cast<intptr_t>(fw->hwnd)) : 0;
  }

  int ScreenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }
  int ScreenHeight() override { return GetSystemMetrics(SM_CYSCREEN); }

  // ---- window procedures ----

  LRESULT FormProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Serves both form windows and the box class (picture boxes, frames, images), which share
    // FormProcEntry; owner is the form in both cases, so events from a box go to its form under
    // the box's name.
    auto fit = formByHwnd_.find(h);
    FormWin* fw = fit == formByHwnd_.end() ? nullptr : fit->second;
    auto bit = boxByHwnd_.find(h);
    CtlWin* box = bit == boxByHwnd_.end() ? nullptr : bit->second;
    // Messages that arrive before Ensure or CreateControl registers the handle, or after
    // WM_NCDESTROY has removed it, go to the default procedure.
    if (!fw && !box) return DefWindowProcA(h, m, w, l);
    FormWin& owner = fw ? *fw : *box->owner;
    switch (m) {
      // The background is filled with the form's or the box's back colour from the brush cache;
      // returning 1 tells Windows it was erased.
      case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(h, &r);
        FillRect(reinterpret_cast<HDC>(w), &r, Brush(fw ? fw->back : box->back));
        return 1;
      }
      // Boxes paint their frame line, caption and icon themselves; forms keep the default
      // painting.
      case WM_PAINT:
        if (box) {
          PaintBox(*box);
          return 0;
        }
        break;
      // Child controls ask their parent for colours: the control's own text and back colours are
      // set, and transparent labels get the null brush so the parent shows through.
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX: {
        CtlWin* c = ControlOf(reinterpret_cast<HWND>(l));
        if (!c) break;
        HDC dc = reinterpret_cast<HDC>(w);
        SetTextColor(dc, c->fore);
        if (c->transparent) {
          SetBkMode(dc, TRANSPARENT);
          return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        }
        SetBkColor(dc, c->back);
        return reinterpret_cast<LRESULT>(Brush(c->back));
      }
      case WM_COMMAND: {
        HWND from = reinterpret_cast<HWND>(l);
        int code = HIWORD(w);
        // Only a command with no control window and the id IDCANCEL. Each button whose Cancel
        // property is true gets a Click queued, whether visible or not.
        if (!from && LOWORD(w) == IDCANCEL && fw) {
          // Escape through the dialog manager: the form's cancel button.
          for (auto& entry : fw->controls)
            if (entry.second->kind == Kind::Button &&
                BoolOf(ControlData(*fw, *entry.second)->props, "Cancel", false))
              Queue(*fw, entry.second->name, EventKind::Click);
          return 0;
        }
        CtlWin* c = ControlOf(from);
        // Enter through the dialog manager names the default button by id
        // only, and finds no window for one inside a container.
        if (!c && fw && LOWORD(w) >= kFirstControlId)
          for (auto& entry : fw->controls)
            if (entry.second->id == LOWORD(w)) c = entry.second.get();
        // Commands from windows that are not our controls go on to the default procedure.
        if (!c) break;
        // Buttons click on BN_CLICKED, labels on STN_CLICKED (they carry SS_NOTIFY), lists on a
        // change of selection; double clicks on labels and lists queue DblClick.
        if ((c->kind == Kind::Button && code == BN_CLICKED) ||
            (c->kind == Kind::Label && code == STN_CLICKED) ||
            (c->kind == Kind::List && code == LBN_SELCHANGE))
          Queue(*c->owner, c->name, EventKind::Click);
        else if ((c->kind == Kind::Label && code == STN_DBLCLK) ||
                 (c->kind == Kind::List && code == LBN_DBLCLK))
          Queue(*c->owner, c->name, EventKind::DblClick);
        return 0;
      }
      // Only list views that stand for grids are handled here; other notifications go on to the
      // default procedure.
      case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(l);
        CtlWin* c = n ? ControlOf(n->hwndFrom) : nullptr;
        if (!c || c->kind != Kind::Grid) break;
        if (n->code == LVN_ITEMCHANGED) {
          const NMLISTVIEW* v = reinterpret_cast<const NMLISTVIEW*>(l);
          // Only the item that gains the selection counts, not the one that loses it, so each
          // change writes Row once; list view item 2 becomes Row 3, because Row 1 is the first row
          // below the header.
          if ((v->uNewState & LVIS_SELECTED) && !(v->uOldState & LVIS_SELECTED)) {
            // The current row follows the selection (where a range ends).
            ui::Control* data = const_cast<ui::Control*>(ControlData(*c->owner, *c));
            data->props["Row"] = std::to_string(v->iItem + 1);
            data->props["RowSel"] = std::to_string(v->iItem + 1);
          }
        } else if (n->code == NM_DBLCLK) {
          Queue(*c->owner, c->name, EventKind::DblClick);
        }
        return 0;
      }
      // IsDialogMessage asks which button Enter presses: the first visible, enabled button, in
      // name order, whose Default property is true; 0 means none.
      case DM_GETDEFID:
        if (fw)
          for (auto& entry : fw->controls) {
            CtlWin& c = *entry.second;
            if (c.kind == Kind::Button && IsWindowVisible(c.hwnd) && IsWindowEnabled(c.hwnd) &&
                BoolOf(ControlData(*fw, c)->props, "Default", false))
              return MAKELRESULT(c.id, DC_HASDEFID);
          }
        return 0;
      // Mouse presses on the form or a box queue MouseDown and still go on to the default
      // procedure.
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        QueueMouse(owner, box ? box->name : "", m, l);
        break;
      case WM_LBUTTONDBLCLK:
        if (box) Queue(owner, box->name, EventKind::DblClick);
        break;
      // The model learns the window's place after each move and size, but not while the window is
      // minimized, when its rectangle is not its normal place.
      case WM_SIZE:
      case WM_MOVE:
        if (fw && !IsIconic(h)) ReportPlace(*fw);
        break;
      // Closing only queues Close, which DeliverEvents turns into Unload; without a control box
      // the request is ignored. In both cases the window is not destroyed here.
      case WM_CLOSE:
        if (fw && fw->controlBox) Queue(*fw, "", EventKind::Close);
        return 0;
      // System-menu moves and closes are refused for forms that are not moveable or have no
      // control box; the low four bits of wParam are masked off before comparing.
      case WM_SYSCOMMAND:
        if (fw && (w & 0xFFF0) == SC_MOVE && !fw->moveable) return 0;
        if (fw && (w & 0xFFF0) == SC_CLOSE && !fw->controlBox) return 0;
        break;
      // A press on the caption of a form that is not moveable activates it but starts no drag.
      case WM_NCLBUTTONDOWN:
        if (fw && w == HTCAPTION && !fw->moveable) {
          SetActiveWindow(h);
          return 0;
        }
        break;
      // The handle's registry entries go with the window, so a later window with the same handle
      // cannot find a stale record.
      case WM_NCDESTROY:
        RemovePropA(h, kMarkerProp);
        formByHwnd_.erase(h);
        boxByHwnd_.erase(h);
        break;
      default:
        break;
    }
    return DefWindowProcA(h, m, w, l);
  }

  // Subclass procedure of the system controls: mouse presses and key-downs are queued, and then
  // every message goes on to the class's own procedure.
  LRESULT ControlProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto it = ctlByHwnd_.find(h);
    if (it == ctlByHwnd_.end()) return DefWindowProcA(h, m, w, l);
    CtlWin& c = *it->second;
    WNDPROC base = c.baseProc;
    switch (m) {
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        QueueMouse(*c.owner, c.name, m, l);
        break;
      case WM_KEYDOWN: {
        Event e;
        e.form = c.owner->form;
        e.control = c.name;
        e.kind = EventKind::KeyDown;
        e.key = static_cast<int>(w);
        e.shift = ShiftState();
        events_.push_back(e);
        break;
      }
      case WM_NCDESTROY:
        RemovePropA(h, kMarkerProp);
        // The original procedure is put back and the entry dropped; base was read before the
        // erase, so this last message still reaches the class's procedure.
        SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
        ctlByHwnd_.erase(h);
        break;
      default:
        break;
    }
    return CallWindowProcA(base, h, m, w, l);
  }

  // Only the first exception is kept until Pump throws it again; later ones in the same pass are
  // dropped.
  void Fail(std::exception_ptr e) {
    if (!pending_) pending_ = e;
  }

  // Null for an unknown form or one without a window; the overload finds a control by name without
  // case.
  HWND WindowOf(Form& form) {
    FormWin* fw = Lookup(form);
    return fw ? fw->hwnd : nullptr;
  }
  HWND WindowOf(Form& form, const std::string& control) {
    FormWin* fw = Lookup(form);
    if (!fw) return nullptr;
    auto it = fw->controls.find(control);
    return it == fw->controls.end() ? nullptr : it->second->hwnd;
  }

 private:
  // ---- registry of windows ----

  FormWin* Lookup(Form& form) {
    // Records that exist but have no window count as absent, so callers never get a null hwnd
    // through it.
    auto it = forms_.find(&form);
    return it == forms_.end() || !it->second->hwnd ? nullptr : it->second.get();
  }

  // Subclassed controls are searched first, then box windows; null and foreign handles give null.
  CtlWin* ControlOf(HWND h) {
    if (!h) return nullptr;
    auto it = ctlByHwnd_.find(h);
    if (it != ctlByHwnd_.end()) return it->second;
    auto b = boxByHwnd_.find(h);
    return b == boxByHwnd_.end() ? nullptr : b->second;
  }

  // The model's control of that name, or an empty static Control when the form no longer has one,
  // so callers can read props and items without checking for null.
  const ui::Control* ControlData(FormWin& fw, const CtlWin& c) {
    static const ui::Control kNone;
    const ui::Control* control = fw.form->Find(c.name);
    return control ? control : &kNone;
  }

  static ATOM Marker(const std::string& text) {
    // Atom names are at most 255 characters.
    return GlobalAddAtomA(text.substr(0, 255).c_str());
  }

  // Runs once per process. It registers the form class, the box class (same procedure, no icon)
  // and the owner class; CS_DBLCLKS lets forms and boxes receive WM_LBUTTONDBLCLK.
  void RegisterClasses() {
    if (registered_) return;
    registered_ = true;
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = FormProcEntry;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.lpszClassName = kFormClass;
    RegisterClassA(&wc);
    wc.hIcon = nullptr;
    wc.lpszClassName = kBoxClass;
    RegisterClassA(&wc);
    // Forms outside the task bar are owned by a window nobody sees.
    wc.style = 0;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZelNameOwner";
    RegisterClassA(&wc);
  }

  // Created on first need and kept for the process; a form owned by a window stays off the
  // taskbar, and this owner is never shown.
  HWND HiddenOwner() {
    if (!hiddenOwner_)
      hiddenOwner_ = CreateWindowExA(0, "ZelNameOwner", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
    return hiddenOwner_;
  }

  // The top-level window that owns a new form or a message box: the active
  // window when it is one of ours, else the form shown last that is still
  // visible (an embedded form's host window counts as its top level).
  HWND OwnerWindow(HWND except) {
    HWND active = GetActiveWindow();
    if (active && active != except && OwnsWindow(active)) return active;
    for (auto it = shownOrder_.rbegin(); it != shownOrder_.rend(); ++it) {
      FormWin* fw = Lookup(**it);
      // Forms without a window, the excluded window and hidden forms are skipped; an embedded form
      // yields the top-level window it lives in.
      if (!fw || fw->hwnd == except || !IsWindowVisible(fw->hwnd)) continue;
      HWND root = GetAncestor(fw->hwnd, GA_ROOT);
      return root ? root : fw->hwnd;
    }
    return nullptr;
  }

  // Unlike OwnerWindow, this ignores the active window and returns the form window itself, not its
  // root; Ensure centres StartUpPosition 1 on it.
  HWND LastShownForm() {
    for (auto it = shownOrder_.rbegin(); it != shownOrder_.rend(); ++it) {
      FormWin* fw = Lookup(**it);
      if (fw && IsWindowVisible(fw->hwnd)) return fw->hwnd;
    }
    return nullptr;
  }

  // True when h or any ancestor of it is one of our form windows.
  bool OwnsWindow(HWND h) {
    for (HWND p = h; p; p = GetAncestor(p, GA_PARENT))
      if (formByHwnd_.count(p)) return true;
    return false;
  }

  // Makes the form's window on the first call and returns its record; later calls return the same
  // record, or null if the window could not be made. The record is stored before any window
  // exists, so each form is tried only once. After one CreateWindowExA fails, windowsWork_ stays
  // false and later forms get windowless records at once.
  FormWin* Ensure(Form& form) {
    auto it = forms_.find(&form);
    if (it != forms_.end()) return it->second->hwnd ? it->second.get() : nullptr;
    auto fw = std::make_unique<FormWin>();
    fw->form = &form;
    fw->name = form.Name();
    FormWin* raw = fw.get();
    forms_[&form] = std::move(fw);
    if (!windowsWork_) return nullptr;
    RegisterClasses();

    Props p = FormProps(form);
    WindowStyle ws = FormWindowStyle(form);
    raw->moveable = BoolOf(p, "Moveable", true);
    raw->controlBox = BoolOf(p, "ControlBox", true);
    raw->back = ColorOf(p, "BackColor", kButtonFace);
    raw->font = Font(p, nullptr);
    // The design size is the inside of the window (the client area, as the
    // form was drawn); the window's outer size follows from its frame.
    RECT outer = {0, 0, Px(NumberOf(p, "Width", 0)), Px(NumberOf(p, "Height", 0))};
    bool sized = outer.right > 0 && outer.bottom > 0;
    AdjustWindowRectEx(&outer, ws.style, FALSE, ws.exStyle);
    int width = outer.right - outer.left, height = outer.bottom - outer.top;
    int x = Px(NumberOf(p, "Left", 0)), y = Px(NumberOf(p, "Top", 0));
    int start = static_cast<int>(NumberOf(p, "StartUpPosition", 0));
    // StartUpPosition 1 centres on the form shown last, 2 on the screen, and 3 leaves the place to
    // Windows; any other value uses Left and Top. On a 1024 by 768 screen a 400 by 300 window gets
    // x = (1024 - 400) / 2 = 312 and y = 234, then is kept on the screen, never left of or above
    // 0.
    if (start == 1 || start == 2) {
      // Centred on the form shown last (its owner), else on the screen.
      RECT around = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      RECT screen = around;
      if (HWND last = start == 1 ? LastShownForm() : nullptr) GetWindowRect(last, &around);
      x = (around.left + around.right - width) / 2;
      y = (around.top + around.bottom - height) / 2;
      x = std::max(0, std::min(x, static_cast<int>(screen.right) - width));
      y = std::max(0, std::min(y, static_cast<int>(screen.bottom) - height));
    } else if (start == 3) {
      x = y = CW_USEDEFAULT;
    }
    // A form without a positive design width and height gets the default size from Windows.
    if (!sized) width = height = CW_USEDEFAULT;
    // An owner keeps the new form above it; a form with no owner and ShowInTaskbar false gets the
    // hidden owner, so it stays off the taskbar.
    HWND owner = OwnerWindow(nullptr);
    if (!owner && !BoolOf(p, "ShowInTaskbar", true)) owner = HiddenOwner();
    HWND h = CreateWindowExA(ws.exStyle, kFormClass, TextOf(p, "Caption").c_str(), ws.style, x, y,
                             width, height, owner, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!h) {
      // No display (the unit-test runner): the forms stay data.
      windowsWork_ = false;
      return nullptr;
    }
    raw->hwnd = h;
    // The form's window carries an atom with the form's name as a window property.
    raw->atom = Marker(raw->name);
    SetPropA(h, kMarkerProp, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(raw->atom)));
    formByHwnd_[h] = raw;
    if (!BoolOf(p, "Enabled", true)) EnableWindow(h, FALSE);
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(raw->font), FALSE);
    // Controls are made after the form's font is set, and ReportPlace then writes the window's
    // actual outer place back to the form.
    CreateControls(*raw);
    ReportPlace(*raw);
    return raw;
  }

  // A form laid over another program's window keeps its place on the
  // host's client area when the host moves.
  void FollowHost(FormWin& fw, bool force) {
    // Does nothing once the host window is gone. Left and Top count from the host's client origin;
    // force moves the form even when the host has not moved, as after a change of Left or Top.
    if (!IsWindow(fw.overlayHost)) return;
    POINT origin = {0, 0};
    ClientToScreen(fw.overlayHost, &origin);
    if (!force && origin.x == fw.hostOrigin.x && origin.y == fw.hostOrigin.y) return;
    fw.hostOrigin = origin;
    SetWindowPos(fw.hwnd, nullptr, origin.x + Px(fw.form->GetNumber("", "Left")),
                 origin.y + Px(fw.form->GetNumber("", "Top")), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // From now on the form's Left, Top, Width and Height are the window's
  // outer place and size (in twips), as the program reads them at run time.
  void ReportPlace(FormWin& fw) {
    // Coordinates are screen ones for top-level forms, host-client ones for overlays and
    // parent-client ones for embedded forms. Pixels become twips at 15 each, so a window 400
    // pixels wide reports Width 6000. syncing_ makes Changed ignore these four writes, and it is
    // cleared even when SetNumber throws.
    if (syncing_) return;
    RECT r;
    if (!GetWindowRect(fw.hwnd, &r)) return;
    HWND parent = GetAncestor(fw.hwnd, GA_PARENT);
    if (fw.overlayHost)
      MapWindowPoints(nullptr, fw.overlayHost, reinterpret_cast<POINT*>(&r), 2);
    else if (parent && parent != GetDesktopWindow())
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    syncing_ = true;
    try {
      fw.form->SetNumber("", "Left", r.left * 15.0);
      fw.form->SetNumber("", "Top", r.top * 15.0);
      fw.form->SetNumber("", "Width", (r.right - r.left) * 15.0);
      fw.form->SetNumber("", "Height", (r.bottom - r.top) * 15.0);
    } catch (...) {
      syncing_ = false;
      throw;
    }
    syncing_ = false;
  }

  // Controls are taken in design order, and ids are given in creation order from kFirstControlId.
  // Each round makes the controls whose container already exists and postpones the rest; a
  // container name the form does not have is ignored and the form becomes the parent. Controls
  // still waiting after eight rounds, as in a container cycle, are never made. Timers get no
  // window.
  void CreateControls(FormWin& fw) {
    std::vector<const ui::Control*> list = fw.form->Controls();
    std::stable_sort(list.begin(), list.end(), [](const ui::Control* a, const ui::Control* b) {
      return a->order < b->order;
    });
    int nextId = kFirstControlId;
    // Containers first, so their children find them: repeat until every
    // control whose container exists (or that has none) is made.
    std::vector<const ui::Control*> pending = list;
    for (int round = 0; round < 8 && !pending.empty(); ++round) {
      std::vector<const ui::Control*> later;
      for (const ui::Control* c : pending) {
        if (KindOf(c->kind) == Kind::Other && EqualNoCase(c->kind, "Timer")) continue;
        std::string container = TextOf(c->props, "Container");
        HWND parent = fw.hwnd;
        if (!container.empty() && fw.form->Has(container)) {
          auto it = fw.controls.find(container);
          if (it == fw.controls.end()) {
            later.push_back(c);
            continue;
          }
          parent = it->second->hwnd;
        }
        CreateControl(fw, *c, parent, nextId++);
      }
      pending.swap(later);
    }
    // Stacking comes after every control exists, because overlap is judged from their places.
    StackControls(fw, list);
  }

  // Builds the style from Visible and Enabled, then the class and styles by kind, creates the
  // window at zero size and places it afterwards; if CreateWindowExA fails, the control gets no
  // record and no window.
  void CreateControl(FormWin& fw, const ui::Control& c, HWND parent, int id) {
    auto cw = std::make_unique<CtlWin>();
    cw->owner = &fw;
    cw->name = c.name;
    cw->kind = KindOf(c.kind);
    cw->id = id;
    const Props& p = c.props;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ex = 0;
    if (BoolOf(p, "Visible", true)) style |= WS_VISIBLE;
    if (!BoolOf(p, "Enabled", true)) style |= WS_DISABLED;
    const char* cls = "STATIC";
    std::string text;
    switch (cw->kind) {
      case Kind::Label:
        style |= SS_NOTIFY | LabelAlignment(p);
        if (!BoolOf(p, "UseMnemonic", true)) style |= SS_NOPREFIX;
        if (NumberOf(p, "BorderStyle", 0) == 1) ex |= WS_EX_STATICEDGE;
        text = TextOf(p, "Caption");
        break;
      case Kind::TextBox: {
        cls = "EDIT";
        style |= WS_TABSTOP | EditAlignment(p);
        int bars = static_cast<int>(NumberOf(p, "ScrollBars", 0));
        // ScrollBars is a bit set, with 1 horizontal, 2 vertical and 3 both, used only for
        // multi-line boxes; single-line boxes scroll sideways only.
        if (BoolOf(p, "MultiLine", false)) {
          style |= ES_MULTILINE | ES_AUTOVSCROLL;
          if (bars & 1) style |= WS_HSCROLL | ES_AUTOHSCROLL;
          if (bars & 2) style |= WS_VSCROLL;
        } else {
          style |= ES_AUTOHSCROLL;
        }
        if (BoolOf(p, "Locked", false)) style |= ES_READONLY;
        // Text boxes and picture boxes have a client edge unless BorderStyle is 0; labels get a
        // static edge only at 1, and images a client edge at any non-zero value.
        if (NumberOf(p, "BorderStyle", 1) != 0) ex |= WS_EX_CLIENTEDGE;
        text = TextOf(p, "Text");
        break;
      }
      case Kind::Button:
        cls = "BUTTON";
        style |= WS_TABSTOP | (BoolOf(p, "Default", false) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        text = TextOf(p, "Caption");
        break;
      case Kind::List:
        cls = "LISTBOX";
        style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY;
        if (BoolOf(p, "Sorted", false)) style |= LBS_SORT;
        ex |= WS_EX_CLIENTEDGE;
        break;
      case Kind::Grid:
        // A flex grid as a list view: its fixed row is the header, every
        // further row a line with the grid's columns.
        cls = WC_LISTVIEWA;
        style |= WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
        ex |= WS_EX_CLIENTEDGE;
        break;
      case Kind::Progress:
        cls = PROGRESS_CLASSA;
        if (NumberOf(p, "Scrolling", 0) == 1) style |= PBS_SMOOTH;
        break;
      case Kind::Box:
      case Kind::Frame:
      case Kind::Image:
        cls = kBoxClass;
        ex |= WS_EX_CONTROLPARENT;
        if (cw->kind == Kind::Box && NumberOf(p, "BorderStyle", 1) != 0) ex |= WS_EX_CLIENTEDGE;
        if (cw->kind == Kind::Image && NumberOf(p, "BorderStyle", 0) != 0) ex |= WS_EX_CLIENTEDGE;
        if (cw->kind == Kind::Frame) text = TextOf(p, "Caption");
        break;
      case Kind::Other:
        break;
    }
    HWND h = CreateWindowExA(ex, cls, text.c_str(), style, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                             GetModuleHandleA(nullptr), nullptr);
    if (!h) return;
    cw->hwnd = h;
    cw->atom = Marker(fw.name + "." + c.name);
    SetPropA(h, kMarkerProp, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(cw->atom)));
    CtlWin* raw = cw.get();
    // Box windows run FormProc through their class; the system controls are subclassed, and
    // baseProc keeps the procedure they had so that ControlProc can call it.
    if (cls == kBoxClass) {
      boxByHwnd_[h] = raw;
    } else {
      ctlByHwnd_[h] = raw;
      raw->baseProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProcEntry)));
    }
    fw.controls[c.name] = std::move(cw);
    // Look comes before place, because an auto-size label measures its text with the font that
    // ApplyLook sets.
    ApplyLook(fw, *raw);
    Place(fw, *raw);
    // Extended list view styles need a message of their own; SyncItems then fills in the grid's
    // columns and rows.
    if (raw->kind == Kind::Grid)
      SendMessageA(h, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    SyncItems(fw, *raw);
    SyncProgress(fw, *raw);
  }

  // Later controls of the design lie on top of the earlier ones they
  // overlap; controls that overlap nothing keep the design order, which is
  // also the order of the Tab key.
  void StackControls(FormWin& fw, const std::vector<const ui::Control*>& design) {
    // A trace with A, B and C in design order where only C overlaps A: A gives [A], B overlaps
    // nothing and goes last for [A, B], C goes before A for [C, A, B]. Raising the list from its
    // end puts B, then A, then C on top, so C lies over A.
    std::map<HWND, std::vector<CtlWin*>> byParent;  // top first
    for (const ui::Control* c : design) {
      auto it = fw.controls.find(c->name);
      if (it == fw.controls.end() || !it->second->hwnd) continue;
      CtlWin* cw = it->second.get();
      HWND parent = GetParent(cw->hwnd);
      std::vector<CtlWin*>& z = byParent[parent];
      // A control of no size yet (a strip that grows) still lies where it starts.
      auto area = [](HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        r.right = std::max(r.right, r.left + 1);
        r.bottom = std::max(r.bottom, r.top + 1);
        return r;
      };
      RECT mine = area(cw->hwnd);
      // A control goes just above the first, and so topmost, earlier control it overlaps, or at
      // the bottom when it overlaps none.
      size_t at = z.size();
      for (size_t i = 0; i < z.size(); ++i) {
        RECT other = area(z[i]->hwnd), both;
        if (IntersectRect(&both, &mine, &other)) {
          at = i;
          break;
        }
      }
      z.insert(z.begin() + static_cast<std::ptrdiff_t>(at), cw);
    }
    for (auto& entry : byParent)
      for (auto it = entry.second.rbegin(); it != entry.second.rend(); ++it)
        SetWindowPos((*it)->hwnd, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
  }

  // Alignment 1 is right and 2 centre; any other value is left. EditAlignment follows the same
  // numbers.
  static DWORD LabelAlignment(const Props& p) {
    switch (static_cast<int>(NumberOf(p, "Alignment", 0))) {
      case 1: return SS_RIGHT;
      case 2: return SS_CENTER;
      default: return SS_LEFT;
    }
  }
  static DWORD EditAlignment(const Props& p) {
    switch (static_cast<int>(NumberOf(p, "Alignment", 0))) {
      case 1: return ES_RIGHT;
      case 2: return ES_CENTER;
      default: return ES_LEFT;
    }
  }

  // Each font property comes from the control, else from inherit (the form's), else a default: MS
  // Sans Serif at 8.25 points, not bold, italic or underlined. The HFONT is cached by FontKey and
  // shared by every window that uses it.
  HFONT Font(const Props& p, const Props* inherit) {
    auto pick = [&](const char* name) -> std::string {
      if (Has(p, name)) return TextOf(p, name);
      if (inherit && Has(*inherit, name)) return TextOf(*inherit, name);
      return "";
    };
    FontKey key;
    key.name = pick("FontName");
    if (key.name.empty()) key.name = "MS Sans Serif";
    std::string size = pick("FontSize");
    // At 96 dpi, 8.25 points gives FontPixelHeight -11.
    key.height = FontPixelHeight(size.empty() ? 8.25 : std::atof(size.c_str()), ScreenDpi());
    key.bold = IsTrueText(pick("FontBold"));
    key.italic = IsTrueText(pick("FontItalic"));
    key.underline = IsTrueText(pick("FontUnderline"));
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    HFONT f = CreateFontA(key.height, 0, 0, 0, key.bold ? FW_BOLD : FW_NORMAL, key.italic,
                          key.underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          key.name.c_str());
    fonts_[key] = f;
    return f;
  }

  // One solid brush per colour, kept for the view's life and shared by the WM_CTLCOLOR replies and
  // background fills.
  HBRUSH Brush(COLORREF c) {
    auto it = brushes_.find(c);
    if (it != brushes_.end()) return it->second;
    HBRUSH b = CreateSolidBrush(c);
    brushes_[c] = b;
    return b;
  }

  // Font, colours and picture of a control from its properties.
  void ApplyLook(FormWin& fw, CtlWin& c) {
    // Font properties the control lacks come from the form; WM_SETFONT is sent only when the
    // cached font differs from the one set before.
    const Props& p = ControlData(fw, c)->props;
    Props formProps = FormProps(*fw.form);
    bool window = c.kind == Kind::TextBox || c.kind == Kind::List;
    c.fore = ColorOf(p, "ForeColor", window ? kWindowText : kButtonText);
    c.back = ColorOf(p, "BackColor", window ? kWindowBack : kButtonFace);
    // An image takes the back colour of the box or form it lies on, so its own BackColor is not
    // used.
    if (c.kind == Kind::Image) c.back = ParentBack(c);
    c.transparent = c.kind == Kind::Label && NumberOf(p, "BackStyle", 1) == 0;
    HFONT f = Font(p, &formProps);
    if (f != c.font) {
      c.font = f;
      SendMessageA(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
    }
    c.icon = PictureIcon(TextOf(p, "Picture"));
  }

  COLORREF ParentBack(const CtlWin& c) {
    HWND parent = GetParent(c.hwnd);
    if (CtlWin* box = ControlOf(parent)) return box->back;
    return c.owner->back;
  }

  // Position and size from the design values (twips); auto-size labels
  // take the size of their text.
  void Place(FormWin& fw, CtlWin& c) {
    // Design values in twips become pixels relative to the parent; an auto-size label replaces the
    // width and height with the size of its text.
    const Props& p = ControlData(fw, c)->props;
    int x = Px(NumberOf(p, "Left", 0)), y = Px(NumberOf(p, "Top", 0));
    int w = Px(NumberOf(p, "Width", 0)), h = Px(NumberOf(p, "Height", 0));
    if (c.kind == Kind::Label && BoolOf(p, "AutoSize", false)) TextSize(c, p, w, h);
    SetWindowPos(c.hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    if (c.transparent) RepaintBehind(c);
  }

  // Measures with the control's font through DT_CALCRECT. Without a width, the text is measured on
  // a 4000-pixel line. Word wrap applies only with a known width, and then only the height
  // changes. Empty text gets one line's height and zero width. A static edge adds 2 pixels to each
  // measure.
  void TextSize(CtlWin& c, const Props& p, int& w, int& h) {
    std::string text = TextOf(p, "Caption");
    HDC dc = GetDC(c.hwnd);
    HGDIOBJ old = SelectObject(dc, c.font);
    RECT r = {0, 0, w > 0 ? w : 4000, 0};
    UINT flags = DT_CALCRECT | DT_LEFT;
    if (BoolOf(p, "WordWrap", false) && w > 0) flags |= DT_WORDBREAK;
    if (!BoolOf(p, "UseMnemonic", true)) flags |= DT_NOPREFIX;
    if (text.empty()) {
      TEXTMETRICA tm;
      GetTextMetricsA(dc, &tm);
      r.right = 0;
      r.bottom = tm.tmHeight;
    } else {
      DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    }
    SelectObject(dc, old);
    ReleaseDC(c.hwnd, dc);
    int edge = (GetWindowLongA(c.hwnd, GWL_EXSTYLE) & WS_EX_STATICEDGE) ? 2 : 0;
    if (!(flags & DT_WORDBREAK)) w = r.right + edge;
    h = r.bottom + edge;
  }

  // A transparent label shows what lies behind it: that is painted again.
  void RepaintBehind(CtlWin& c) {
    // The label's rectangle is mapped into its parent's client coordinates, and that part is
    // erased and painted at once with all children, so the label draws over fresh background.
    HWND parent = GetParent(c.hwnd);
    RECT r;
    GetWindowRect(c.hwnd, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    RedrawWindow(parent, &r, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }

  // The grid's cells: items are its rows, cells separated by tabs; the
  // widths are ColWidth<n> in twips; Row is the current row (1 the first
  // below the header).
  void SyncGrid(FormWin& fw, CtlWin& c) {
    const ui::Control* control = ControlData(fw, c);
    const std::vector<std::string>& rows = control->items;
    std::vector<std::string> header = rows.empty() ? std::vector<std::string>() : Split(rows[0], '\t');
    // Cols overrides the header's cell count; columns beyond the header get an empty title.
    int columns = static_cast<int>(NumberOf(control->props, "Cols", static_cast<double>(header.size())));
    HWND h = c.hwnd;
    // Columns and rows are rebuilt only when the items differ from those last shown, with redraw
    // off meanwhile; deleting column 0 repeats until it fails, which removes every column.
    if (rows != c.shownItems) {
      SendMessageA(h, WM_SETREDRAW, FALSE, 0);
      SendMessageA(h, LVM_DELETEALLITEMS, 0, 0);
      while (SendMessageA(h, LVM_DELETECOLUMN, 0, 0)) {
      }
      for (int col = 0; col < columns; ++col) {
        std::string text = col < static_cast<int>(header.size()) ? header[static_cast<size_t>(col)] : "";
        LVCOLUMNA lc = {};
        lc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        lc.pszText = &text[0];
        std::string width = "ColWidth" + std::to_string(col);
        // The properties ColWidth0, ColWidth1 and so on, in twips; a missing one gives 1000.
        lc.cx = ui::TwipsToPixels(NumberOf(control->props, width.c_str(), 1000));
        lc.iSubItem = col;
        SendMessageA(h, LVM_INSERTCOLUMNA, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&lc));
      }
      for (size_t row = 1; row < rows.size(); ++row) {
        std::vector<std::string> cells = Split(rows[row], '\t');
        // Short rows are padded with empty cells and long ones cut to the column count.
        cells.resize(static_cast<size_t>(columns));
        for (int col = 0; col < columns; ++col) {
          LVITEMA item = {};
          item.mask = LVIF_TEXT;
          item.iItem = static_cast<int>(row - 1);
          item.iSubItem = col;
          item.pszText = &cells[static_cast<size_t>(col)][0];
          // Column 0 inserts the row as an item and later columns set its sub-item text; rows[1]
          // becomes item 0, because rows[0] is the header.
          SendMessageA(h, col == 0 ? LVM_INSERTITEMA : LVM_SETITEMTEXTA, col == 0 ? 0 : row - 1,
                       reinterpret_cast<LPARAM>(&item));
        }
      }
      SendMessageA(h, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(h, nullptr, TRUE);
      c.shownItems = rows;
    }
    // Row 3 selects and focuses list view item 2; Row 0 or no Row leaves the selection as it is.
    int current = static_cast<int>(NumberOf(control->props, "Row", 0)) - 1;
    if (current >= 0) {
      LVITEMA item = {};
      item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      item.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageA(h, LVM_SETITEMSTATE, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(&item));
    }
  }

  // Lists are refilled only when their items changed; with LBS_SORT the list box orders them
  // itself. ListIndex, when present, is set on every call, and -1 clears the selection.
  void SyncItems(FormWin& fw, CtlWin& c) {
    if (c.kind == Kind::Grid) {
      SyncGrid(fw, c);
      return;
    }
    if (c.kind != Kind::List) return;
    const ui::Control* control = ControlData(fw, c);
    if (control->items != c.shownItems) {
      SendMessageA(c.hwnd, WM_SETREDRAW, FALSE, 0);
      SendMessageA(c.hwnd, LB_RESETCONTENT, 0, 0);
      for (const std::string& item : control->items)
        SendMessageA(c.hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      SendMessageA(c.hwnd, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(c.hwnd, nullptr, TRUE);
      c.shownItems = control->items;
    }
    if (Has(control->props, "ListIndex"))
      SendMessageA(c.hwnd, LB_SETCURSEL,
                   static_cast<WPARAM>(static_cast<int>(NumberOf(control->props, "ListIndex", -1))), 0);
  }

  void SyncProgress(FormWin& fw, CtlWin& c) {
    if (c.kind != Kind::Progress) return;
    const Props& p = ControlData(fw, c)->props;
    double lo = NumberOf(p, "Min", 0), hi = NumberOf(p, "Max", 100), v = NumberOf(p, "Value", 0);
    // A Max below Min becomes Min, which gives an empty range.
    if (hi < lo) hi = lo;
    // The 16-bit range of the oldest common controls; larger ranges are scaled.
    c.progressScale = 1;
    while ((hi - lo) / c.progressScale > 65535) c.progressScale *= 2;
    // Min 0 and Max 200000 double the scale twice to 4, so the range is 0 to 50000 and Value
    // 100000 sets position 25000.
    int low = static_cast<int>(lo / c.progressScale), high = static_cast<int>(hi / c.progressScale);
    if (low < 0 || high > 65535) {
      high -= low;
      low = 0;
    }
    SendMessageA(c.hwnd, PBM_SETRANGE, 0, MAKELPARAM(low, high));
    // The value is clamped to the range from Min to Max first. With Min -100 and Max 100 the range
    // is shifted to 0 to 200, and Value -50 shows at 50.
    v = std::min(std::max(v, lo), hi);
    SendMessageA(c.hwnd, PBM_SETPOS,
                 static_cast<WPARAM>(static_cast<int>((v - lo) / c.progressScale) + low), 0);
  }

  // Only item lists are refreshed here; other controls take their state at creation and through
  // ControlChanged.
  void SyncAll(FormWin& fw) {
    for (auto& entry : fw.controls) SyncItems(fw, *entry.second);
  }

  // Focus goes to the control named by ActiveControl if it is visible, enabled and a tab stop;
  // else to a usable default button (the last in name order if there are several); else to the
  // usable button with the lowest design order. If none qualifies, focus is not moved.
  void FocusFirst(FormWin& fw) {
    if (GetAncestor(fw.hwnd, GA_ROOT) != fw.hwnd && GetForegroundWindow() != GetAncestor(fw.hwnd, GA_ROOT))
      return;  // embedded into another program's window that is not active
    std::string wanted = fw.form->Get("", "ActiveControl");
    CtlWin* pick = nullptr;
    auto usable = [](CtlWin& c) {
      return c.hwnd && IsWindowVisible(c.hwnd) && IsWindowEnabled(c.hwnd) &&
             (GetWindowLongA(c.hwnd, GWL_STYLE) & WS_TABSTOP);
    };
    if (!wanted.empty()) {
      auto it = fw.controls.find(wanted);
      if (it != fw.controls.end() && usable(*it->second)) pick = it->second.get();
    }
    if (!pick)
      for (auto& entry : fw.controls)
        if (entry.second->kind == Kind::Button && usable(*entry.second) &&
            BoolOf(ControlData(fw, *entry.second)->props, "Default", false))
          pick = entry.second.get();
    if (!pick) {
      int best = 0;
      for (auto& entry : fw.controls) {
        int order = ControlData(fw, *entry.second)->order;
        if (entry.second->kind == Kind::Button && usable(*entry.second) && (!pick || order < best)) {
          pick = entry.second.get();
          best = order;
        }
      }
    }
    if (pick) SetFocus(pick->hwnd);
  }

  // ---- property changes ----

  void FormChanged(FormWin& fw, const std::string& prop) {
    // Moves and sizes convert twips to pixels; Width and Height set the outer size, as ReportPlace
    // reports it. BackColor is read again and the window repainted. WindowState takes effect only
    // while the form is visible, and Shown applies it otherwise. Other properties leave the window
    // unchanged.
    Form& f = *fw.form;
    if (EqualNoCase(prop, "Caption")) {
      SetWindowTextA(fw.hwnd, f.Get("", "Caption").c_str());
    } else if (EqualNoCase(prop, "Left") || EqualNoCase(prop, "Top")) {
      if (fw.overlayHost) {
        FollowHost(fw, true);
        return;
      }
      SetWindowPos(fw.hwnd, nullptr, Px(f.GetNumber("", "Left")), Px(f.GetNumber("", "Top")), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (EqualNoCase(prop, "Width") || EqualNoCase(prop, "Height")) {
      SetWindowPos(fw.hwnd, nullptr, 0, 0, Px(f.GetNumber("", "Width")),
                   Px(f.GetNumber("", "Height")), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (EqualNoCase(prop, "BackColor")) {
      fw.back = ColorOf(FormProps(f), "BackColor", kButtonFace);
      InvalidateRect(fw.hwnd, nullptr, TRUE);
    } else if (EqualNoCase(prop, "Enabled")) {
      EnableWindow(fw.hwnd, f.GetBool("", "Enabled"));
    } else if (EqualNoCase(prop, "WindowState")) {
      if (!f.Visible()) return;
      int state = static_cast<int>(f.GetNumber("", "WindowState"));
      ShowWindow(fw.hwnd, state == 2 ? SW_MAXIMIZE : state == 1 ? SW_MINIMIZE : SW_RESTORE);
    }
  }

  // Dispatches on the property name without case; each branch updates only what that property
  // affects on the window.
  void ControlChanged(FormWin& fw, CtlWin& c, const std::string& prop) {
    if (!c.hwnd) return;
    const Props& p = ControlData(fw, c)->props;
    if (EqualNoCase(prop, "Caption") || EqualNoCase(prop, "Text")) {
      // Text boxes react only to Text, and every other kind only to Caption.
      if ((c.kind == Kind::TextBox) != EqualNoCase(prop, "Text")) return;
      SetWindowTextA(c.hwnd, TextOf(p, prop.c_str()).c_str());
      if (c.kind == Kind::Label && BoolOf(p, "AutoSize", false))
        Place(fw, c);
      else if (c.transparent)
        RepaintBehind(c);
      else if (c.kind == Kind::Frame)
        InvalidateRect(c.hwnd, nullptr, TRUE);
    } else if (EqualNoCase(prop, "Visible")) {
      // SW_SHOWNA shows the control without activating it.
      ShowWindow(c.hwnd, BoolOf(p, "Visible", true) ? SW_SHOWNA : SW_HIDE);
      if (c.transparent) RepaintBehind(c);
    } else if (EqualNoCase(prop, "Enabled")) {
      EnableWindow(c.hwnd, BoolOf(p, "Enabled", true));
    } else if (EqualNoCase(prop, "Left") || EqualNoCase(prop, "Top") ||
               EqualNoCase(prop, "Width") || EqualNoCase(prop, "Height") ||
               EqualNoCase(prop, "AutoSize") || EqualNoCase(prop, "WordWrap")) {
      Place(fw, c);
    } else if (EqualNoCase(prop, "ForeColor") || EqualNoCase(prop, "BackColor") ||
               EqualNoCase(prop, "BackStyle") || EqualNoCase(prop, "Picture") ||
               StartsWithNoCase(prop, "Font")) {
      // Fonts, colours, back style and picture are read again together; a font change also resizes
      // an auto-size label.
      ApplyLook(fw, c);
      if (StartsWithNoCase(prop, "Font") && c.kind == Kind::Label && BoolOf(p, "AutoSize", false))
        Place(fw, c);
      if (c.transparent)
        RepaintBehind(c);
      else
        InvalidateRect(c.hwnd, nullptr, TRUE);
    } else if (EqualNoCase(prop, "Alignment") && (c.kind == Kind::Label || c.kind == Kind::TextBox)) {
      // The alignment bits in the window style are cleared and set again, and the window is
      // repainted with the new style.
      LONG style = GetWindowLongA(c.hwnd, GWL_STYLE);
      if (c.kind == Kind::Label)
        style = (style & ~(SS_LEFT | SS_CENTER | SS_RIGHT)) | LabelAlignment(p);
      else
        style = (style & ~(ES_LEFT | ES_CENTER | ES_RIGHT)) | EditAlignment(p);
      SetWindowLongA(c.hwnd, GWL_STYLE, style);
      InvalidateRect(c.hwnd, nullptr, TRUE);
    } else if (EqualNoCase(prop, "Default") && c.kind == Kind::Button) {
      // BM_SETSTYLE changes the default-button border and, with TRUE, repaints it.
      SendMessageA(c.hwnd, BM_SETSTYLE,
                   BoolOf(p, "Default", false) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    } else if (EqualNoCase(prop, "Container")) {
      // A container not found among the controls makes the form the parent; the control is then
      // placed again, because its design values are relative to the new parent.
      std::string container = TextOf(p, "Container");
      auto it = fw.controls.find(container);
      ::SetParent(c.hwnd, it == fw.controls.end() ? fw.hwnd : it->second->hwnd);
      Place(fw, c);
    } else if (c.kind == Kind::Progress) {
      SyncProgress(fw, c);
    } else if (c.kind == Kind::List || c.kind == Kind::Grid) {
      SyncItems(fw, c);
    }
  }

  // ---- painting of picture boxes, frames and images ----

  void PaintBox(CtlWin& c) {
    // A frame draws an etched rectangle starting at its caption line: a shadow outline, then a
    // light one 1 pixel lower and to the right.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(c.hwnd, &ps);
    RECT r;
    GetClientRect(c.hwnd, &r);
    if (c.kind == Kind::Frame) {
      HGDIOBJ oldFont = SelectObject(dc, c.font);
      TEXTMETRICA tm;
      GetTextMetricsA(dc, &tm);
      // The line runs through the middle of the caption, at half the font's height.
      int top = tm.tmHeight / 2;
      HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
      HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
      HGDIOBJ oldPen = SelectObject(dc, shadow);
      Outline(dc, 0, top, r.right - 2, r.bottom - 2);
      SelectObject(dc, light);
      Outline(dc, 1, top + 1, r.right - 1, r.bottom - 1);
      SelectObject(dc, oldPen);
      DeleteObject(shadow);
      DeleteObject(light);
      char text[512];
      int n = GetWindowTextA(c.hwnd, text, sizeof text);
      // The caption is measured from x 8, widened by 2 pixels on each side and filled with the
      // back colour, which cuts the line, then drawn without a background.
      if (n > 0) {
        RECT t = {8, 0, r.right - 8, tm.tmHeight};
        DrawTextA(dc, text, n, &t, DT_CALCRECT | DT_SINGLELINE);
        t.left -= 2;
        t.right += 2;
        FillRect(dc, &t, Brush(c.back));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, c.fore);
        t.left += 2;
        DrawTextA(dc, text, n, &t, DT_SINGLELINE);
      }
      SelectObject(dc, oldFont);
    }
    // A picture's icon is drawn at the top-left corner of the client area.
    if (c.icon) DrawIcon(dc, 0, 0, c.icon);
    EndPaint(c.hwnd, &ps);
  }

  // A closed rectangle in the current pen, with corners at exactly the given coordinates.
  static void Outline(HDC dc, int left, int top, int right, int bottom) {
    MoveToEx(dc, left, top, nullptr);
    LineTo(dc, right, top);
    LineTo(dc, right, bottom);
    LineTo(dc, left, bottom);
    LineTo(dc, left, top);
  }

  // ---- events ----

  void Queue(FormWin& fw, const std::string& control, EventKind kind) {
    Event e;
    e.form = fw.form;
    e.control = control;
    e.kind = kind;
    events_.push_back(e);
  }

  // Button 1 is left, 2 right and 4 middle. The client coordinates are the signed 16-bit halves of
  // lParam, so a point 10 pixels in becomes 150 twips.
  void QueueMouse(FormWin& fw, const std::string& control, UINT message, LPARAM l) {
    Event e;
    e.form = fw.form;
    e.control = control;
    e.kind = EventKind::MouseDown;
    e.button = message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 4;
    e.shift = ShiftState();
    // Positions in twips, as the forms measure.
    e.x = static_cast<float>(static_cast<short>(LOWORD(l)) * 15);
    e.y = static_cast<float>(static_cast<short>(HIWORD(l)) * 15);
    events_.push_back(e);
  }

  // Events are taken one at a time from the front, so events queued by a handler run in the same
  // loop. Events of released or unloaded forms are dropped. A form's Close unloads it and its
  // MouseDown goes to OnMouseDown. Events of controls no longer on the form are skipped, and empty
  // handlers are not called.
  void DeliverEvents() {
    while (!events_.empty()) {
      Event e = events_.front();
      events_.pop_front();
      if (!forms_.count(e.form) || !e.form->Loaded()) continue;
      Form& f = *e.form;
      if (e.control.empty()) {
        if (e.kind == EventKind::MouseDown && f.OnMouseDown) f.OnMouseDown(e.button, e.shift, e.x, e.y);
        if (e.kind == EventKind::Close) f.Unload();
        continue;
      }
      ui::Control* c = f.Find(e.control);
      if (!c) continue;
      switch (e.kind) {
        case EventKind::Click: {
          // A click queued behind one that disabled or hid the control is void.
          auto on = [&](const char* prop) { return !f.HasProp(c->name, prop) || f.GetBool(c->name, prop); };
          if (c->Click && on("Enabled") && on("Visible")) c->Click();
          break;
        }
        case EventKind::DblClick:
          if (c->DblClick) c->DblClick();
          break;
        case EventKind::MouseDown:
          if (c->MouseDown) c->MouseDown(e.button, e.shift, e.x, e.y);
          break;
        case EventKind::KeyDown:
          if (c->KeyDown) c->KeyDown(e.key, e.shift);
          break;
        case EventKind::Close:
          break;
      }
    }
  }

  // The stash is cleared before throwing, so each exception is thrown only once.
  void RethrowPending() {
    if (!pending_) return;
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    std::rethrow_exception(e);
  }

  // The form window whose dialog keys (Tab, Enter, Escape, access keys)
  // handle a message for hwnd.
  HWND DialogRoot(HWND h) {
    // The nearest ancestor, at most 16 levels up, that is a form window; windows not under our
    // forms get null and are dispatched normally.
    for (int depth = 0; h && depth < 16; ++depth, h = GetAncestor(h, GA_PARENT))
      if (formByHwnd_.count(h)) return h;
    return nullptr;
  }

  // Re-enables those windows disabled by the form's BeginModal that still exist, and forgets the
  // entry; a form that is not modal changes nothing. Only the first entry for the form is handled.
  void ReleaseModal(Form& form) {
    for (auto it = modal_.begin(); it != modal_.end(); ++it) {
      if (it->first != &form) continue;
      for (HWND h : it->second)
        if (IsWindow(h)) EnableWindow(h, TRUE);
      modal_.erase(it);
      return;
    }
  }

  // Gives back the modal forms, removes the form from the shown order and the registry, drops its
  // queued events, destroys the window (WM_NCDESTROY then erases the handle entries) and frees the
  // atoms. The record lives in a local until the end, because the window procedures still reach it
  // during DestroyWindow.
  void Release(Form& form) {
    ReleaseModal(form);
    shownOrder_.erase(std::remove(shownOrder_.begin(), shownOrder_.end(), &form), shownOrder_.end());
    auto it = forms_.find(&form);
    if (it == forms_.end()) return;
    std::unique_ptr<FormWin> fw = std::move(it->second);
    forms_.erase(it);
    events_.erase(std::remove_if(events_.begin(), events_.end(),
                                 [&](const Event& e) { return e.form == &form; }),
                  events_.end());
    if (fw->hwnd) DestroyWindow(fw->hwnd);
    for (auto& entry : fw->controls)
      if (entry.second->atom) GlobalDeleteAtom(entry.second->atom);
    if (fw->atom) GlobalDeleteAtom(fw->atom);
  }

 public:
  // Moves the form to the end of the shown order, with no duplicates.
  void NoteShown(Form& form) {
    shownOrder_.erase(std::remove(shownOrder_.begin(), shownOrder_.end(), &form), shownOrder_.end());
    shownOrder_.push_back(&form);
  }

 private:
  // Owns every FormWin, windowless ones included; the handle maps hold plain pointers into these
  // records and their controls maps.
  std::map<Form*, std::unique_ptr<FormWin>> forms_;
  std::unordered_map<HWND, FormWin*> formByHwnd_;
  std::unordered_map<HWND, CtlWin*> boxByHwnd_;
  std::unordered_map<HWND, CtlWin*> ctlByHwnd_;
  std::map<FontKey, HFONT> fonts_;
  std::map<COLORREF, HBRUSH> brushes_;
  std::deque<Event> events_;
  // For each modal form, the windows its BeginModal disabled; a vector, because modal forms can
  // nest.
  std::vector<std::pair<Form*, std::vector<HWND>>> modal_;
  std::vector<Form*> shownOrder_;
  // The first exception caught in a window procedure, waiting for Pump.
  std::exception_ptr pending_;
  HWND hiddenOwner_ = nullptr;
  bool registered_ = false;
  // Cleared by the first form window that fails; from then on, no window is tried.
  bool windowsWork_ = true;
  // True while ReportPlace writes the model; Changed and ReportPlace return at once while it is
  // set.
  bool syncing_ = false;
};

// The view lives until the process ends: forms destroyed by static
// destructors still report to it.
Native& TheView() {
  static Native* view = new Native;
  return *view;
}

// No exception may leave a window procedure: it is kept and thrown again by
// Pump once DispatchMessage has returned.
LRESULT CALLBACK FormProcEntry(HWND h, UINT m, WPARAM w, LPARAM l) {
  try {
    return TheView().FormProc(h, m, w, l);
  } catch (...) {
    TheView().Fail(std::current_exception());
    return 0;
  }
}

LRESULT CALLBACK ControlProcEntry(HWND h, UINT m, WPARAM w, LPARAM l) {
  try {
    return TheView().ControlProc(h, m, w, l);
  } catch (...) {
    TheView().Fail(std::current_exception());
    return 0;
  }
}

}  // namespace

// Accepts &H hex with one to eight digits and an optional final &, decimal numbers, or a system
// colour name. Values with the top bit set name a system colour by their low byte; other values
// keep their low 24 bits, so &HFF& gives 255, pure red in COLORREF order. On failure, color is
// left unchanged.
bool ParseColor(const std::string& raw, COLORREF& color) {
  std::string text = Trim(raw);
  unsigned long value = 0;
  auto digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
    // "&H" hex digits, at most eight, and an optional closing "&".
    size_t i = 2;
    for (; i < text.size() && i < 10 && digit(text[i]); ++i)
      value = value * 16 + std::strtoul(text.substr(i, 1).c_str(), nullptr, 16);
    if (i == 2) return false;
    // After the digits, only a single closing & may follow; "&H12G" and "&H12&x" are refused.
    if (i < text.size() && !(text[i] == '&' && i + 1 == text.size())) return false;
  } else if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end) return false;
    // Decimal text must be a whole number with nothing after it; its low 32 bits are kept, so
    // negative numbers wrap around.
    value = static_cast<unsigned long>(v & 0xFFFFFFFFLL);
  } else {
    for (const NamedColor& n : kSystemColors)
      if (EqualNoCase(text, n.name)) {
        color = GetSysColor(n.index);
        return true;
      }
    return false;
  }
  if (value & 0x80000000UL) {
    color = GetSysColor(static_cast<int>(value & 0xFF));
    return true;
  }
  color = static_cast<COLORREF>(value & 0xFFFFFF);
  return true;
}

// BorderStyle 0 gives no frame, 1 a thin border, 3 a dialog frame, 4 a thin-bordered tool window,
// 5 a sizing tool window, and 2 (the default) or any unknown value a sizing frame. Minimize and
// maximize boxes exist only for 1 and 2, and only with the control box. Tool windows never get
// WS_EX_APPWINDOW; other forms get it when ShowInTaskbar is true.
WindowStyle FormWindowStyle(const Form& form) {
  Props p = FormProps(form);
  int border = static_cast<int>(NumberOf(p, "BorderStyle", 2));
  bool sizableOrSingle = border == 1 || border == 2;
  bool controlBox = BoolOf(p, "ControlBox", true);
  bool minButton = sizableOrSingle && BoolOf(p, "MinButton", true);
  bool maxButton = sizableOrSingle && BoolOf(p, "MaxButton", true);
  // No caption and no control box (which carries the buttons): no title bar.
  bool title = border != 0 && (!TextOf(p, "Caption").empty() || controlBox);
  // WS_POPUP rather than an overlapped window, so title and frame come only from the bits added
  // below; WS_EX_CONTROLPARENT lets dialog navigation reach into the child boxes.
  DWORD style = WS_POPUP | WS_CLIPSIBLINGS;
  DWORD ex = WS_EX_CONTROLPARENT;
  switch (border) {
    case 0:
      break;
    case 1:
      style |= WS_BORDER;
      break;
    case 3:
      style |= WS_DLGFRAME;
      ex |= WS_EX_DLGMODALFRAME;
      break;
    case 4:
      style |= WS_BORDER;
      ex |= WS_EX_TOOLWINDOW;
      break;
    case 5:
      style |= WS_THICKFRAME;
      ex |= WS_EX_TOOLWINDOW;
      break;
    default:
      style |= WS_THICKFRAME;
      break;
  }
  if (title) {
    style |= WS_CAPTION;
    if (controlBox) style |= WS_SYSMENU;
    if (controlBox && minButton) style |= WS_MINIMIZEBOX;
    if (controlBox && maxButton) style |= WS_MAXIMIZEBOX;
  }
  if (BoolOf(p, "ShowInTaskbar", true) && border != 4 && border != 5) ex |= WS_EX_APPWINDOW;
  return {style, ex};
}

// Negative, so CreateFontA matches the character height rather than the cell height, rounded to
// the nearest pixel: 8.25 points at 96 dpi gives -11, and 12 points at 120 dpi gives -20.
int FontPixelHeight(double points, int dotsPerInch) {
  return -static_cast<int>(std::floor(points * dotsPerInch / 72.0 + 0.5));
}

// Every caller gets the same process-wide view.
View& NativeView() { return TheView(); }

// Null handles when the form or control has no window; neither call creates one.
HWND FormWindow(Form& form) { return TheView().WindowOf(form); }
HWND ControlWindow(Form& form, const std::string& control) {
  return TheView().WindowOf(form, control);
}

}  // namespace zel::ui::win32
