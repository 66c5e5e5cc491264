// Forms are data: named controls with properties and events, driven by the
// logic. A view makes them real (native windows, a terminal, or nothing).
// Logic that sets a control or property the form lacks is skipped silently.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/text.h"

namespace zel::ui {

// Message box styles and answers (the Windows values).
enum : int {
  kOkOnly = 0,
  kOkCancel = 1,
  kAbortRetryIgnore = 2,
  kYesNoCancel = 3,
  kYesNo = 4,
  kRetryCancel = 5,
  kCritical = 16,
  kQuestion = 32,
  kExclamation = 48,
  kInformation = 64,
  kDefaultButton2 = 256,
  kDefaultButton3 = 512,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// Shows a message box through the view and waits for the answer.
int MessageBox(const std::string& prompt, int style, const std::string& title);
// The answer a box takes when nobody answers it (its default button).
int DefaultAnswer(int style);
// Replaces the message box by a function (tests); nullptr restores it.
using MessageBoxHook = int (*)(const std::string& prompt, int style, const std::string& title);
void SetMessageBoxHook(MessageBoxHook hook);

// Processes pending window messages: the view's input, then due timers.
void DoEvents();

using Props = std::map<std::string, std::string, LessNoCase>;

struct Control {
  std::string name;
  std::string kind;  // Label, TextBox, CommandButton, ListBox, ProgressBar, Timer, ...
  Props props;       // only the properties the control has
  std::vector<std::string> items;  // list controls
  std::function<void()> Click;
  std::function<void()> DblClick;
  std::function<void(int button, int shift, float x, float y)> MouseDown;
  std::function<void(int& keyCode, int shift)> KeyDown;
  std::function<void()> Timer;
  uint64_t timerStart = 0;  // when the running interval began
  int order = 0;            // place in the design; later controls lie on top
};

class Form;

// Makes forms real. Every hook has a do-nothing default.
class View {
 public:
  virtual ~View() = default;
  // The form is being loaded, before its load event: a view that makes
  // windows makes the form's window now, so the event can use it.
  virtual void Loading(Form&) {}
  virtual void Shown(Form&) {}
  virtual void Hidden(Form&) {}
  virtual void Unloaded(Form&) {}
  // The form object goes away (loaded or not); the view drops what it holds.
  virtual void Destroyed(Form&) {}
  // A modal show begins or ends: the other forms take no input meanwhile.
  virtual void BeginModal(Form&) {}
  virtual void EndModal(Form&) {}
  // A property changed; the view may show it at once or at the next Refresh.
  virtual void Changed(Form&, const std::string& control, const std::string& prop) {}
  virtual void Refresh(Form&, const std::string& control) {}
  // Delivers pending user input as events of the forms.
  virtual void Pump() {}
  virtual int MessageBox(const std::string& prompt, int style, const std::string& title) {
    return DefaultAnswer(style);
  }
  virtual void SetTopmost(Form&, bool) {}
  virtual void BringToTop(Form&) {}
  virtual void SetParent(Form&, int64_t hostWindow) {}
  virtual void ResizeHost(int64_t hostWindow, int width, int height) {}
  // The caption of another program's window (SetWindowText).
  virtual void SetHostCaption(int64_t hostWindow, const std::string& caption) {}
  virtual void Minimize(Form&) {}
  virtual int64_t Handle(Form&) { return 0; }
  virtual int ScreenWidth() { return 1024; }
  virtual int ScreenHeight() { return 768; }
};

// The view of the program; the platform's own by default.
View& CurrentView();
void SetView(View* view);  // nullptr restores the platform's view
// The platform's default view (terminal on Linux, windows on Windows).
View& PlatformView();

class Form {
 public:
  explicit Form(std::string name);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& Name() const { return name_; }
  Control& Add(const std::string& name, const std::string& kind, Props props);
  // Gives the form itself further properties (design values).
  void AddFormProps(const Props& props);
  Control* Find(const std::string& name);
  const Control* Find(const std::string& name) const;
  bool Has(const std::string& control) const;
  std::vector<const Control*> Controls() const;

  // Property access by name; "" is the form itself. A missing control or
  // property is skipped (Set) or reads as empty (Get).
  void Set(const std::string& control, const std::string& prop, const std::string& value);
  std::string Get(const std::string& control, const std::string& prop) const;
  bool HasProp(const std::string& control, const std::string& prop) const;
  // Typed helpers over the same properties.
  void SetBool(const std::string& control, const std::string& prop, bool value);
  bool GetBool(const std::string& control, const std::string& prop) const;
  void SetNumber(const std::string& control, const std::string& prop, double value);
  double GetNumber(const std::string& control, const std::string& prop) const;

  // Life of the form.
  void Load();                   // fires Load once
  void Show(bool modal = false);  // loads, shows, fires Activate; modal waits until hidden
  void Hide();
  void Unload();                 // fires Unload, hides, stops the timers
  void Refresh(const std::string& control = "");
  void SetTopmost(bool topmost);
  void BringToTop();
  void SetParentWindow(int64_t hostWindow);
  void Minimize();
  int64_t Handle();
  bool Loaded() const { return loaded_; }
  bool Visible() const { return visible_; }

  std::function<void()> OnLoad;
  std::function<void()> OnActivate;
  std::function<void()> OnUnload;
  // Mouse button pressed on the form itself (not on a control).
  std::function<void(int button, int shift, float x, float y)> OnMouseDown;

  // Fires the timers that are due at the clock's time (the event loop).
  void FireDueTimers(uint64_t now);

 private:
  std::string name_;
  Props props_;
  std::map<std::string, Control, LessNoCase> controls_;
  bool loaded_ = false;
  bool visible_ = false;
};

// Clicks the command button whose name or caption (without "&") is text,
// when it is visible and enabled; false when there is none.
bool ClickButton(Form& form, const std::string& text);
// The command button with that name or caption; with clickable, only when it
// is visible and enabled.
const Control* FindButton(const Form& form, const std::string& text, bool clickable);

// Forms that are loaded, in the order of loading (the event loop's list).
std::vector<Form*> LoadedForms();

// Design values of a control: its place in twips and its visibility.
Props Place(int left, int top, int width, int height, bool visible = true);
// p with the properties of more added or replaced.
Props With(Props p, const Props& more);
Props Font(const char* name, const char* size, bool bold);

// Twips to pixels at the program's fixed factor.
inline int TwipsToPixels(double twips) { return static_cast<int>(twips / 15.0 + 0.5); }

}  // namespace zel::ui
