// Forms are data: named controls with properties, driven by the logic. A
// view makes them real (native windows, or a terminal). Logic that sets a
// control or property the form lacks is skipped silently.
#pragma once
#include <map>
#include <memory>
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
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// Shows a message box and waits for the answer.
int MessageBox(const std::string& prompt, int style, const std::string& title);

// Replaces the message box by a function (tests); nullptr restores it.
using MessageBoxHook = int (*)(const std::string& prompt, int style, const std::string& title);
void SetMessageBoxHook(MessageBoxHook hook);

// Processes pending window messages (timers, clicks) and returns.
void DoEvents();

using Props = std::map<std::string, std::string, LessNoCase>;

struct Control {
  std::string name;
  std::string kind;  // Label, TextBox, CommandButton, ListBox, ProgressBar, ...
  Props props;       // only the properties the control has
  std::vector<std::string> items;  // list controls
};

class Form {
 public:
  explicit Form(std::string name) : name_(std::move(name)) {}
  virtual ~Form() = default;

  const std::string& Name() const { return name_; }
  Control& Add(const std::string& name, const std::string& kind, Props props);
  Control* Find(const std::string& name);
  bool Has(const std::string& control) const;

  // Property access by name; a missing control or property is skipped
  // (Set) or reads as empty (Get).
  void Set(const std::string& control, const std::string& prop, const std::string& value);
  std::string Get(const std::string& control, const std::string& prop) const;
  bool HasProp(const std::string& control, const std::string& prop) const;

 private:
  std::string name_;
  std::map<std::string, Control, LessNoCase> controls_;
};

}  // namespace zel::ui
