/*
 * Keeps forms as plain data, with the form's own properties and its controls in case-insensitive
 * maps, and reports every property change and every step of a form's life to the current view,
 * which is the one passed to SetView or else the platform's. Load puts a form at the end of a
 * global list and Unload or the destructor takes it off again. DoEvents pumps the view's input and
 * then fires the due timers of each form on that list. Show always loads the form first, and a
 * modal Show calls DoEvents every 10 ms until the form is hidden or unloaded.
 */
#include "platform/forms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

namespace zel::ui {

namespace {

MessageBoxHook g_messageBoxHook = nullptr;
View* g_view = nullptr;
// Forms in the order Load added them; Unload and ~Form remove a form, so DoEvents never reaches
// one that is gone.
std::vector<Form*> g_loaded;

// Any case of "True", "-1" or "1" is true; anything else is false, including "" for a missing
// property.
bool IsTrue(const std::string& v) { return EqualNoCase(v, "True") || v == "-1" || v == "1"; }

std::string NumberText(double v) {
  char buf[64];
  if (v == static_cast<double>(static_cast<long long>(v)))
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  else
    std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Asked for every control on every DoEvents: the length first.
bool IsTimer(const Control& c) { return c.kind.size() == 5 && c.kind == "Timer"; }

// A missing Enabled counts as on and a missing Interval as 0, so a timer runs only with a positive
// Interval.
bool TimerRunning(const Control& c) {
  return IsTrue(c.props.count("Enabled") ? c.props.at("Enabled") : "True") &&
         std::atof(c.props.count("Interval") ? c.props.at("Interval").c_str() : "0") > 0;
}

}  // namespace

// The low four bits pick the button set and the default-button bits pick the column. kYesNo |
// kDefaultButton2 (4 | 256) gives set 4, column 1, kIdNo. Sets 6 to 15 fall back to OK only, and
// kDefaultButton3 wins when both default bits are set.
int DefaultAnswer(int style) {
  static const int kButtons[6][3] = {
      {kIdOk, kIdOk, kIdOk},         {kIdOk, kIdCancel, kIdCancel},
      {kIdAbort, kIdRetry, kIdIgnore}, {kIdYes, kIdNo, kIdCancel},
      {kIdYes, kIdNo, kIdNo},        {kIdRetry, kIdCancel, kIdCancel},
  };
  int set = style & 0xF;
  if (set > 5) set = 0;
  int which = (style & kDefaultButton3) ? 2 : (style & kDefaultButton2) ? 1 : 0;
  return kButtons[set][which];
}

void SetMessageBoxHook(MessageBoxHook hook) { g_messageBoxHook = hook; }

int MessageBox(const std::string& prompt, int style, const std::string& title) {
  // A hook, when set, answers instead of the view, so tests need no window.
  if (g_messageBoxHook) return g_messageBoxHook(prompt, style, title);
  return CurrentView().MessageBox(prompt, style, title);
}

View& CurrentView() { return g_view ? *g_view : PlatformView(); }
void SetView(View* view) { g_view = view; }

void DoEvents() {
  CurrentView().Pump();
  uint64_t now = clock::NowMs();
  // A timer handler may unload forms; work on a copy of the list.
  std::vector<Form*> forms = g_loaded;
  // A timer handler of an earlier form may unload or destroy a later one, so each form is checked
  // against the live list before its timers fire.
  for (Form* f : forms)
    if (std::find(g_loaded.begin(), g_loaded.end(), f) != g_loaded.end()) f->FireDueTimers(now);
}

std::vector<Form*> LoadedForms() { return g_loaded; }

// Controls come in name order, case-insensitive, and the first match by name or caption decides.
// With clickable, a match that is hidden or disabled returns nullptr at once instead of looking
// further. A caption of "&OK" matches "ok".
const Control* FindButton(const Form& form, const std::string& text, bool clickable) {
  for (const Control* c : form.Controls()) {
    if (c->kind != "CommandButton") continue;
    std::string caption = c->props.count("Caption") ? c->props.at("Caption") : "";
    caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
    if (!EqualNoCase(c->name, text) && !EqualNoCase(caption, text)) continue;
    auto on = [&](const char* prop) {
      // A button that lacks Visible or Enabled counts as visible or enabled.
      return !form.HasProp(c->name, prop) || form.GetBool(c->name, prop);
    };
    if (clickable && (!on("Visible") || !on("Enabled"))) return nullptr;
    return c;
  }
  return nullptr;
}

Props Place(int left, int top, int width, int height, bool visible) {
  return {{"Left", std::to_string(left)},
          {"Top", std::to_string(top)},
          {"Width", std::to_string(width)},
          {"Height", std::to_string(height)},
          {"Visible", visible ? "True" : "False"}};
}

// Properties of more replace those of p with the same name.
Props With(Props p, const Props& more) {
  for (const auto& entry : more) p[entry.first] = entry.second;
  return p;
}

Props Font(const char* name, const char* size, bool bold) {
  return {{"FontName", name}, {"FontSize", size}, {"FontBold", bold ? "True" : "False"}};
}

// Returns true for a visible, enabled button even when it has no Click handler.
bool ClickButton(Form& form, const std::string& text) {
  const Control* c = FindButton(form, text, true);
  if (!c) return false;
  // FindButton yields a const pointer, so the control is looked up again to reach its Click.
  Control* button = form.Find(c->name);
  if (button->Click) button->Click();
  return true;
}

Form::Form(std::string name) : name_(std::move(name)) {
  // Set skips properties a form lacks, so these are all the form's settable properties until
  // AddFormProps adds more.
  props_ = {{"Caption", ""}, {"Left", "0"},      {"Top", "0"},         {"Width", "0"},
            {"Height", "0"}, {"Visible", "False"}, {"Enabled", "True"}, {"WindowState", "0"},
            {"Tag", ""}};
}

Form::~Form() {
  g_loaded.erase(std::remove(g_loaded.begin(), g_loaded.end(), this), g_loaded.end());
  CurrentView().Destroyed(*this);
}

// Adding an existing name replaces its kind and props but keeps its order, items, handlers and
// timerStart. A new control's order is the map size after insertion, so the first one gets 1.
Control& Form::Add(const std::string& name, const std::string& kind, Props props) {
  bool fresh = controls_.count(name) == 0;
  Control& c = controls_[name];
  if (fresh) c.order = static_cast<int>(controls_.size());
  c.name = name;
  c.kind = kind;
  c.props = std::move(props);
  return c;
}

Control* Form::Find(const std::string& name) {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : &it->second;
}

const Control* Form::Find(const std::string& name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : &it->second;
}

bool Form::Has(const std::string& control) const { return controls_.count(control) != 0; }

std::vector<const Control*> Form::Controls() const {
  std::vector<const Control*> list;
  for (const auto& entry : controls_) list.push_back(&entry.second);
  return list;
}

// An unknown control or property changes nothing and the view hears nothing of it.
void Form::Set(const std::string& control, const std::string& prop, const std::string& value) {
  Props* props = &props_;
  Control* c = nullptr;
  if (!control.empty()) {
    c = Find(control);
    if (!c) return;
    props = &c->props;
  }
  auto p = props->find(prop);
  if (p == props->end()) return;
  // Whether the timer was running must be taken before the write, or switching it on could not be
  // told apart from changing another property.
  bool wasRunning = c && IsTimer(*c) && TimerRunning(*c);
  p->second = value;
  // A timer starts counting its interval when it is switched on or given a
  // new interval.
  if (c && IsTimer(*c) && TimerRunning(*c) &&
      (!wasRunning || EqualNoCase(prop, "Interval")))
    c->timerStart = clock::NowMs();
  // The view hears of every write, even one that stores the same value.
  CurrentView().Changed(*this, control, prop);
}

std::string Form::Get(const std::string& control, const std::string& prop) const {
  const Props* props = &props_;
  if (!control.empty()) {
    const Control* c = Find(control);
    if (!c) return "";
    props = &c->props;
  }
  auto p = props->find(prop);
  return p == props->end() ? "" : p->second;
}

bool Form::HasProp(const std::string& control, const std::string& prop) const {
  if (control.empty()) return props_.count(prop) != 0;
  const Control* c = Find(control);
  return c && c->props.count(prop) != 0;
}

void Form::SetBool(const std::string& control, const std::string& prop, bool value) {
  Set(control, prop, value ? "True" : "False");
}

bool Form::GetBool(const std::string& control, const std::string& prop) const {
  return IsTrue(Get(control, prop));
}

void Form::SetNumber(const std::string& control, const std::string& prop, double value) {
  Set(control, prop, NumberText(value));
}

double Form::GetNumber(const std::string& control, const std::string& prop) const {
  return std::atof(Get(control, prop).c_str());
}

void Form::Load() {
  // loaded_ is set before OnLoad runs, so OnLoad may unload the form, and Show checks for that.
  if (loaded_) return;
  loaded_ = true;
  g_loaded.push_back(this);
  uint64_t now = clock::NowMs();
  for (auto& entry : controls_)
    if (IsTimer(entry.second)) entry.second.timerStart = now;
  CurrentView().Loading(*this);
  if (OnLoad) OnLoad();
}

void Form::Show(bool modal) {
  Load();
  if (!loaded_) return;  // the load event unloaded the form
  if (!visible_) {
    visible_ = true;
    props_["Visible"] = "True";
    CurrentView().Shown(*this);
  }
  if (OnActivate) OnActivate();
  if (modal) {
    CurrentView().BeginModal(*this);
    // EndModal also runs when DoEvents throws, so the other forms get their input back.
    try {
      while (visible_ && loaded_) {
        DoEvents();
        clock::SleepMs(10);
      }
    } catch (...) {
      CurrentView().EndModal(*this);
      throw;
    }
    CurrentView().EndModal(*this);
  }
}

void Form::Hide() {
  if (!visible_) return;
  visible_ = false;
  props_["Visible"] = "False";
  CurrentView().Hidden(*this);
}

void Form::Unload() {
  if (!loaded_) return;
  // OnUnload runs while the form is still loaded and visible.
  if (OnUnload) OnUnload();
  Hide();
  loaded_ = false;
  // Leaving the list stops the timers, since DoEvents only walks loaded forms.
  g_loaded.erase(std::remove(g_loaded.begin(), g_loaded.end(), this), g_loaded.end());
  CurrentView().Unloaded(*this);
}

void Form::Refresh(const std::string& control) { CurrentView().Refresh(*this, control); }
void Form::SetTopmost(bool topmost) { CurrentView().SetTopmost(*this, topmost); }
void Form::BringToTop() { CurrentView().BringToTop(*this); }

void Form::AddFormProps(const Props& props) {
  for (const auto& entry : props) props_[entry.first] = entry.second;
}
void Form::SetParentWindow(int64_t hostWindow) { CurrentView().SetParent(*this, hostWindow); }
void Form::Minimize() {
  props_["WindowState"] = "1";
  CurrentView().Minimize(*this);
}
int64_t Form::Handle() { return CurrentView().Handle(*this); }

void Form::FireDueTimers(uint64_t now) {
  for (auto& entry : controls_) {
    Control& c = entry.second;
    if (!IsTimer(c) || !TimerRunning(c)) continue;
    // The interval is read as a number and truncated to whole milliseconds.
    uint64_t interval = static_cast<uint64_t>(std::atof(c.props["Interval"].c_str()));
    if (now - c.timerStart < interval) continue;
    c.timerStart = now;
    if (c.Timer) c.Timer();
    // A handler that unloaded its own form stops the loop, so no later timer of that form fires.
    if (!loaded_) return;
  }
}

}  // namespace zel::ui
