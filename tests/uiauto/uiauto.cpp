// uiauto: a small UI-automation tool for the end-to-end tests. It finds a
// window of another program, reads the texts of its controls, clicks buttons
// and types keys, and prints what it found for a shell test to check.
//
//   uiauto wait   <window> [seconds]      waits until it is visible; prints its handle
//   uiauto gone   <window> [seconds]      waits until no such window is visible
//   uiauto list   <window>                one line per control (see PrintControl)
//   uiauto text   <window> <control>      the control's text
//   uiauto until  <window> <control> <text> [seconds]
//                                         waits until the control is visible
//                                         and its text contains <text>
//   uiauto atleast <window> <control> <n> [seconds]
//   uiauto atmost  <window> <control> <n> [seconds]
//                                         waits until the control is visible
//                                         and the first number in its text has
//                                         reached n or passed it (a counter
//                                         that moves on by itself is seen at
//                                         some value, not at each)
//   uiauto click  <window> <control> [--mouse]
//   uiauto key    <window> <keys>         alt+s, enter, escape, tab, space, a letter
//   uiauto rect   <window>                left top width height on the screen
//   uiauto info   <window>                caption, class, styles, parent, owner, topmost
//   uiauto settle <window>                returns once the window's program has
//                                         handled the messages sent to it
//   uiauto host   <caption> [seconds]     a window with a panel for other
//                                         programs to embed into; prints the
//                                         panel's handle, ends when the embedded
//                                         window is gone (exit 0) or after the
//                                         seconds (exit 2)
//
// <window>: "form:<name>" (the forms' "ZelName" marker), "caption:<text>",
// "class:<name>", "handle:<number>", or several joined with "|"; any other
// text is a caption. Embedded windows are found too.
// <control>: a form control's name, "#<id>", or "caption:<text>" (the "&"
// of an access key left out); a bare text that names no control is taken as
// a caption.
// Exit codes: 0 done, 1 not found / time-out / not clickable, 2 usage.
#include <windows.h>
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kMarker[] = "ZelName";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Same(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::string WithoutAmpersands(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += s[++i];
      continue;
    }
    out += s[i];
  }
  return out;
}

std::string ClassOf(HWND h) {
  char buf[256] = "";
  GetClassNameA(h, buf, sizeof buf);
  return buf;
}

// The name behind a window's marker: "<form>" or "<form>.<control>".
std::string MarkerOf(HWND h) {
  HANDLE v = GetPropA(h, kMarker);
  if (!v) return "";
  char buf[256] = "";
  GlobalGetAtomNameA(static_cast<ATOM>(reinterpret_cast<uintptr_t>(v)), buf, sizeof buf);
  return buf;
}

// Text through the window's own program (edit controls keep theirs there).
std::string TextOf(HWND h) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
    char buf[1024] = "";
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
  }
  std::vector<char> buf(length + 2, '\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutA(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                      SMTO_ABORTIFHUNG, 5000, &got);
  return std::string(buf.data());
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// ---- finding windows ----

struct Criterion {
  std::string kind, value;  // form, caption, class, handle
};

std::vector<Criterion> ParseWindowPattern(const std::string& pattern) {
  std::vector<Criterion> out;
  size_t start = 0;
  while (start <= pattern.size()) {
    size_t bar = pattern.find('|', start);
    std::string part = pattern.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    size_t colon = part.find(':');
    std::string head = colon == std::string::npos ? "" : Lower(part.substr(0, colon));
    if (head == "form" || head == "caption" || head == "class" || head == "handle")
      out.push_back({head, part.substr(colon + 1)});
    else
      out.push_back({"caption", part});
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

bool Matches(HWND h, const std::vector<Criterion>& pattern) {
  for (const Criterion& c : pattern) {
    if (c.kind == "form") {
      if (!Same(MarkerOf(h), c.value)) return false;
    } else if (c.kind == "class") {
      if (!Same(ClassOf(h), c.value)) return false;
    } else if (c.kind == "handle") {
      if (reinterpret_cast<uintptr_t>(h) != std::strtoul(c.value.c_str(), nullptr, 0)) return false;
    } else {
      char buf[1024] = "";
      GetWindowTextA(h, buf, sizeof buf);
      if (c.value != buf) return false;
    }
  }
  return true;
}

struct Search {
  const std::vector<Criterion>* pattern;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectChild(HWND h, LPARAM l) {
  Search* s = reinterpret_cast<Search*>(l);
  if (Matches(h, *s->pattern)) s->found.push_back(h);
  return TRUE;
}

BOOL CALLBACK CollectTop(HWND h, LPARAM l) {
  CollectChild(h, l);
  EnumChildWindows(h, CollectChild, l);
  return TRUE;
}

// The visible match first; else any.
HWND FindWindowByPattern(const std::string& text, bool visibleOnly) {
  std::vector<Criterion> pattern = ParseWindowPattern(text);
  Search s{&pattern, {}};
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&s));
  for (HWND h : s.found)
    if (IsWindowVisible(h)) return h;
  return visibleOnly || s.found.empty() ? nullptr : s.found.front();
}

// ---- controls of a window ----

struct ChildList {
  std::vector<HWND> all;
};

BOOL CALLBACK CollectAll(HWND h, LPARAM l) {
  reinterpret_cast<ChildList*>(l)->all.push_back(h);
  return TRUE;
}

// The controls of a window: for a form, its own controls (not those of a
// form embedded into it); else every child window.
std::vector<HWND> ControlsOf(HWND window) {
  ChildList list;
  EnumChildWindows(window, CollectAll, reinterpret_cast<LPARAM>(&list));
  std::string form = MarkerOf(window);
  if (form.empty()) return list.all;
  std::vector<HWND> out;
  for (HWND h : list.all) {
    std::string m = MarkerOf(h);
    if (m.size() > form.size() && Same(m.substr(0, form.size() + 1), form + ".")) out.push_back(h);
  }
  return out;
}

std::string ControlName(HWND h) {
  std::string m = MarkerOf(h);
  size_t dot = m.find('.');
  return dot == std::string::npos ? "" : m.substr(dot + 1);
}

HWND FindControl(HWND window, const std::string& pattern) {
  std::vector<HWND> controls = ControlsOf(window);
  if (pattern.size() > 1 && pattern[0] == '#') {
    int id = std::atoi(pattern.c_str() + 1);
    for (HWND h : controls)
      if (GetDlgCtrlID(h) == id) return h;
    return nullptr;
  }
  bool captionOnly = Lower(pattern.substr(0, 8)) == "caption:";
  std::string caption = captionOnly ? pattern.substr(8) : pattern;
  if (!captionOnly)
    for (HWND h : controls)
      if (Same(ControlName(h), pattern)) return h;
  for (HWND h : controls)
    if (IsWindowVisible(h) && WithoutAmpersands(TextOf(h)) == caption) return h;
  for (HWND h : controls)
    if (WithoutAmpersands(TextOf(h)) == caption) return h;
  return nullptr;
}

std::string ControlText(HWND h) {
  std::string cls = Lower(ClassOf(h));
  DWORD_PTR r = 0;
  if (cls == "listbox") {
    std::string out;
    SendMessageTimeoutA(h, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
    int count = static_cast<int>(r);
    // The wide messages: Wine does not convert the ANSI LB_GETTEXT of
    // another process.
    for (int i = 0; i < count; ++i) {
      DWORD_PTR length = 0;
      SendMessageTimeoutW(h, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 5000, &length);
      std::vector<wchar_t> wide(length + 2, L'\0');
      SendMessageTimeoutW(h, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide.data()), SMTO_ABORTIFHUNG,
                          5000, &r);
      char text[1024] = "";
      WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, text, sizeof text, nullptr, nullptr);
      out += std::string(text) + (i + 1 < count ? "\n" : "");
    }
    return out;
  }
  if (cls == "syslistview32") {
    // Rows of a report list view, cells joined by tabs: read through memory
    // in the program's process, as the list view's messages are not
    // marshalled between processes.
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return "";
    const SIZE_T textSize = 512;
    char* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, sizeof(LVITEMA) + textSize, MEM_COMMIT, PAGE_READWRITE));
    std::string out;
    if (remote) {
      HWND header = reinterpret_cast<HWND>(SendMessageA(h, LVM_GETHEADER, 0, 0));
      int columns = header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
      SendMessageTimeoutA(h, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
      int rows = static_cast<int>(r);
      for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
          LVITEMA item = {};
          item.mask = LVIF_TEXT;
          item.iItem = row;
          item.iSubItem = col;
          item.pszText = remote + sizeof(LVITEMA);
          item.cchTextMax = static_cast<int>(textSize);
          SIZE_T n = 0;
          WriteProcessMemory(process, remote, &item, sizeof item, &n);
          SendMessageTimeoutA(h, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote),
                              SMTO_ABORTIFHUNG, 5000, &r);
          char text[512] = "";
          ReadProcessMemory(process, remote + sizeof(LVITEMA), text, sizeof text - 1, &n);
          out += std::string(col ? "\t" : "") + text;
        }
        out += row + 1 < rows ? "\n" : "";
      }
      VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return out;
  }
  if (cls == "msctls_progress32") {
    DWORD_PTR pos = 0, lo = 0, hi = 0;
    SendMessageTimeoutA(h, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &pos);
    SendMessageTimeoutA(h, PBM_GETRANGE, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &lo);
    SendMessageTimeoutA(h, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, 5000, &hi);
    return std::to_string(static_cast<int>(pos)) + " " + std::to_string(static_cast<int>(lo)) + " " +
           std::to_string(static_cast<int>(hi));
  }
  return TextOf(h);
}

void Print(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

// name id class visible enabled left,top,width,height text
// (position in pixels inside the window's client area)
void PrintControl(HWND window, HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  std::string name = ControlName(h);
  char place[96];
  std::snprintf(place, sizeof place, "%ld,%ld,%ld,%ld", r.left, r.top, r.right - r.left,
                r.bottom - r.top);
  Print((name.empty() ? "-" : name) + "\t" + std::to_string(GetDlgCtrlID(h)) + "\t" + ClassOf(h) +
        "\t" + (IsWindowVisible(h) ? "1" : "0") + "\t" + (IsWindowEnabled(h) ? "1" : "0") + "\t" +
        place + "\t" + Escaped(ControlText(h)) + "\n");
}

// ---- input ----

void BringForward(HWND h) {
  HWND root = GetAncestor(h, GA_ROOT);
  if (root && GetForegroundWindow() != root) SetForegroundWindow(root);
}

bool MouseClick(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  BringForward(h);
  Sleep(100);
  SetCursorPos(x, y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return SendInput(2, in, sizeof(INPUT)) == 2;
}

bool SendKeys(HWND window, const std::string& keys) {
  std::string k = Lower(keys);
  bool alt = false, shift = false;
  if (k.rfind("alt+", 0) == 0) {
    alt = true;
    k = k.substr(4);
  }
  if (k.rfind("shift+", 0) == 0) {
    shift = true;
    k = k.substr(6);
  }
  WORD vk = 0;
  if (k == "down") vk = VK_DOWN;
  else if (k == "up") vk = VK_UP;
  else if (k == "home") vk = VK_HOME;
  else if (k == "clear") vk = VK_CLEAR;  // key code 12
  else if (k.size() >= 2 && k[0] == 'f' && std::atoi(k.c_str() + 1) >= 1 && std::atoi(k.c_str() + 1) <= 12)
    vk = static_cast<WORD>(VK_F1 + std::atoi(k.c_str() + 1) - 1);
  else if (k == "enter") vk = VK_RETURN;
  else if (k == "escape" || k == "esc") vk = VK_ESCAPE;
  else if (k == "tab") vk = VK_TAB;
  else if (k == "space") vk = VK_SPACE;
  else if (k.size() == 1 && std::isalnum(static_cast<unsigned char>(k[0]))) vk = static_cast<WORD>(std::toupper(k[0]));
  else return false;
  BringForward(window);
  Sleep(100);
  std::vector<INPUT> in;
  auto key = [&](WORD code, bool up) {
    INPUT i = {};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = code;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.push_back(i);
  };
  if (alt) key(VK_MENU, false);
  if (shift) key(VK_SHIFT, false);
  key(vk, false);
  key(vk, true);
  if (shift) key(VK_SHIFT, true);
  if (alt) key(VK_MENU, true);
  return SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT)) == in.size();
}

// ---- host window ----

bool g_hadChild = false;

struct OwnedSearch {
  HWND owner;
  bool found;
};

BOOL CALLBACK FindOwned(HWND h, LPARAM l) {
  OwnedSearch* s = reinterpret_cast<OwnedSearch*>(l);
  if (GetWindow(h, GW_OWNER) == s->owner && IsWindowVisible(h)) s->found = true;
  return !s->found;
}

// A window embedded into the host: its child, or (Wine, see the view) a
// window it owns.
bool HasEmbedded(HWND host) {
  if (GetWindow(host, GW_CHILD)) return true;
  OwnedSearch s{GetAncestor(host, GA_ROOT), false};
  EnumWindows(FindOwned, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(h, m, w, l);
  }
}

int Host(const std::string& caption, int seconds) {
  // The engineering tool: a window with a panel inside, into which the
  // dialogs are embedded (its handle is what the tool passes on).
  HINSTANCE inst = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_APPWORKSPACE);
  wc.lpszClassName = "ZelNameTestTool";
  RegisterClassA(&wc);
  // A colour no form has, so an embedded form shows its edges.
  wc.lpfnWndProc = DefWindowProcA;
  wc.hbrBackground = CreateSolidBrush(RGB(0, 96, 96));
  wc.lpszClassName = "ZelNameTestHost";
  RegisterClassA(&wc);
  HWND tool = CreateWindowExA(0, "ZelNameTestTool", caption.c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 40, 30, 620, 440,
                              nullptr, nullptr, inst, nullptr);
  if (!tool) return 1;
  HWND h = CreateWindowExA(0, "ZelNameTestHost", "", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 16, 16,
                           300, 200, tool, nullptr, inst, nullptr);
  if (!h) return 1;
  Print(std::to_string(reinterpret_cast<uintptr_t>(h)) + "\n");
  DWORD start = GetTickCount(), emptySince = 0;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return 0;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (HasEmbedded(h)) {
      g_hadChild = true;
      emptySince = 0;
    } else if (g_hadChild) {
      if (!emptySince) emptySince = GetTickCount();
      if (GetTickCount() - emptySince > 1000) return 0;
    }
    if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) return 2;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: uiauto wait|gone <window> [seconds] | list|rect|info|settle <window> |\n"
               "       text <window> <control> | until <window> <control> <text> [seconds] |\n"
               "       atleast|atmost <window> <control> <n> [seconds] |\n"
               "       click <window> <control> [--mouse] |\n"
               "       key <window> <keys> | host <caption> [seconds]\n"
               "  (keys: [alt+][shift+]enter|esc|tab|space|down|up|home|clear|f1..f12|<letter>)\n");
  return 2;
}

HWND Need(const std::string& pattern) {
  HWND h = FindWindowByPattern(pattern, false);
  if (!h) std::fprintf(stderr, "uiauto: no window %s\n", pattern.c_str());
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc < 3) return Usage();
  std::string cmd = argv[1], window = argv[2];
  int seconds = argc > 3 ? std::atoi(argv[3]) : 30;

  if (cmd == "host") return Host(window, argc > 3 ? seconds : 300);

  if (cmd == "wait" || cmd == "gone") {
    DWORD start = GetTickCount();
    for (;;) {
      HWND h = FindWindowByPattern(window, true);
      if (cmd == "wait" && h) {
        Print(std::to_string(reinterpret_cast<uintptr_t>(h)) + "\n");
        return 0;
      }
      if (cmd == "gone" && !h) return 0;
      if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) {
        std::fprintf(stderr, "uiauto: time-out waiting for %s %s\n",
                     cmd == "wait" ? "window" : "the end of window", window.c_str());
        return 1;
      }
      Sleep(100);
    }
  }

  if (cmd == "atleast" || cmd == "atmost") {
    if (argc < 5) return Usage();
    int limit = argc > 5 ? std::atoi(argv[5]) : 30;
    long want = std::atol(argv[4]);
    DWORD start = GetTickCount();
    std::string last;
    for (;;) {
      if (HWND w = FindWindowByPattern(window, true))
        if (HWND c = FindControl(w, argv[3])) {
          last = ControlText(c);
          size_t digit = last.find_first_of("0123456789");
          if (IsWindowVisible(c) && digit != std::string::npos) {
            long n = std::atol(last.c_str() + digit);
            if (cmd == "atleast" ? n >= want : n <= want) {
              Print(last + "\n");
              return 0;
            }
          }
        }
      if (GetTickCount() - start > static_cast<DWORD>(limit) * 1000) {
        std::fprintf(stderr, "uiauto: time-out waiting for a number %s %ld in %s of %s (last text '%s')\n",
                     cmd == "atleast" ? "of at least" : "of at most", want, argv[3], window.c_str(),
                     last.c_str());
        return 1;
      }
      Sleep(100);
    }
  }

  if (cmd == "until") {
    if (argc < 5) return Usage();
    int limit = argc > 5 ? std::atoi(argv[5]) : 30;
    DWORD start = GetTickCount();
    std::string last;
    for (;;) {
      if (HWND w = FindWindowByPattern(window, true))
        if (HWND c = FindControl(w, argv[3])) {
          last = ControlText(c);
          if (IsWindowVisible(c) && last.find(argv[4]) != std::string::npos) {
            Print(last + "\n");
            return 0;
          }
        }
      if (GetTickCount() - start > static_cast<DWORD>(limit) * 1000) {
        std::fprintf(stderr, "uiauto: time-out waiting for '%s' in %s of %s (last text '%s')\n",
                     argv[4], argv[3], window.c_str(), last.c_str());
        return 1;
      }
      Sleep(100);
    }
  }

  HWND w = Need(window);
  if (!w) return 1;

  if (cmd == "list") {
    for (HWND h : ControlsOf(w)) PrintControl(w, h);
    return 0;
  }
  if (cmd == "rect") {
    RECT r;
    GetWindowRect(w, &r);
    Print(std::to_string(r.left) + " " + std::to_string(r.top) + " " +
          std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + "\n");
    return 0;
  }
  if (cmd == "info") {
    char buf[1024] = "";
    GetWindowTextA(w, buf, sizeof buf);
    LONG style = GetWindowLongA(w, GWL_STYLE), ex = GetWindowLongA(w, GWL_EXSTYLE);
    RECT client;
    GetClientRect(w, &client);
    MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&client), 2);
    char line[640];
    std::snprintf(line, sizeof line,
                  "caption=%s\nclass=%s\nstyle=0x%08lx\nexstyle=0x%08lx\nparent=%lu\nowner=%lu\n"
                  "topmost=%d\nvisible=%d\nenabled=%d\nzoomed=%d\niconic=%d\n"
                  "client=%ld %ld %ld %ld\nroot=%lu\n",
                  buf, ClassOf(w).c_str(), static_cast<unsigned long>(style),
                  static_cast<unsigned long>(ex),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetAncestor(w, GA_PARENT) == GetDesktopWindow() ? nullptr : GetAncestor(w, GA_PARENT))),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetWindow(w, GW_OWNER))),
                  (ex & WS_EX_TOPMOST) ? 1 : 0, IsWindowVisible(w) ? 1 : 0,
                  IsWindowEnabled(w) ? 1 : 0, IsZoomed(w) ? 1 : 0, IsIconic(w) ? 1 : 0,
                  client.left, client.top, client.right - client.left, client.bottom - client.top,
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetAncestor(w, GA_ROOT))));
    Print(line);
    return 0;
  }
  if (cmd == "settle") {
    DWORD_PTR r = 0;
    for (int i = 0; i < 3; ++i) {
      SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
      Sleep(100);
    }
    return 0;
  }
  if (cmd == "key") {
    if (argc < 4) return Usage();
    return SendKeys(w, argv[3]) ? 0 : 1;
  }
  if (argc < 4) return Usage();
  HWND c = FindControl(w, argv[3]);
  if (!c) {
    std::fprintf(stderr, "uiauto: no control %s in %s\n", argv[3], window.c_str());
    return 1;
  }
  if (cmd == "text") {
    Print(ControlText(c) + "\n");
    return 0;
  }
  if (cmd == "click") {
    if (!IsWindowVisible(c) || !IsWindowEnabled(c)) {
      std::fprintf(stderr, "uiauto: %s is %s\n", argv[3], IsWindowVisible(c) ? "disabled" : "hidden");
      return 1;
    }
    if (argc > 4 && std::string(argv[4]) == "--mouse") return MouseClick(c) ? 0 : 1;
    BringForward(c);
    return PostMessageA(c, BM_CLICK, 0, 0) ? 0 : 1;
  }
  return Usage();
}
