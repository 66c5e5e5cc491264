#include "platform/forms.h"

namespace zel::ui {

namespace impl {
int ShowMessageBox(const std::string& prompt, int style, const std::string& title);
}

namespace {
MessageBoxHook g_messageBoxHook = nullptr;
}

void SetMessageBoxHook(MessageBoxHook hook) { g_messageBoxHook = hook; }

int MessageBox(const std::string& prompt, int style, const std::string& title) {
  if (g_messageBoxHook) return g_messageBoxHook(prompt, style, title);
  return impl::ShowMessageBox(prompt, style, title);
}

Control& Form::Add(const std::string& name, const std::string& kind, Props props) {
  Control& c = controls_[name];
  c.name = name;
  c.kind = kind;
  c.props = std::move(props);
  return c;
}

Control* Form::Find(const std::string& name) {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : &it->second;
}

bool Form::Has(const std::string& control) const { return controls_.count(control) != 0; }

void Form::Set(const std::string& control, const std::string& prop, const std::string& value) {
  auto it = controls_.find(control);
  if (it == controls_.end()) return;
  auto p = it->second.props.find(prop);
  if (p == it->second.props.end()) return;
  p->second = value;
}

std::string Form::Get(const std::string& control, const std::string& prop) const {
  auto it = controls_.find(control);
  if (it == controls_.end()) return "";
  auto p = it->second.props.find(prop);
  return p == it->second.props.end() ? "" : p->second;
}

bool Form::HasProp(const std::string& control, const std::string& prop) const {
  auto it = controls_.find(control);
  return it != controls_.end() && it->second.props.count(prop) != 0;
}

}  // namespace zel::ui
