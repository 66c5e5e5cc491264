#include "platform/profile_core.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/errors.h"

namespace zel::profile::core {

namespace {

using View = std::string_view;

const char kCrLf[] = "\r\n";
const View kLineEnd(kCrLf, 2);

// Tab to CR, ^Z and space: what the reader skips around lines, names and
// values.
bool IsBlank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 0x09 && u <= 0x0d) || u == 0x1a || u == 0x20;
}

// Names match without regard to case of the ASCII letters only, as the
// profile functions compare them; "\xc4" and "\xe4" are different names.
struct Folding {
  unsigned char lower[256];
  Folding() {
    for (int i = 0; i < 256; ++i) lower[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; ++c) lower[c] = static_cast<unsigned char>(c + 32);
  }
};

const unsigned char* LowerTable() {
  static const Folding folding;
  return folding.lower;
}

View TrimBlanks(View s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

View SkipLeadingBlanks(View s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return s.substr(b);
}

// Names and values are C strings to the API: they end at a NUL.
View CutAtNul(View s) {
  size_t z = s.find('\0');
  return z == View::npos ? s : s.substr(0, z);
}

bool SameName(View a, View b) {
  if (a.size() != b.size()) return false;
  const unsigned char* lower = LowerTable();
  for (size_t i = 0; i < a.size(); ++i)
    if (lower[static_cast<unsigned char>(a[i])] != lower[static_cast<unsigned char>(b[i])])
      return false;
  return true;
}

std::string LowerName(View s) {
  const unsigned char* lower = LowerTable();
  std::string r(s.size(), '\0');
  for (size_t i = 0; i < s.size(); ++i)
    r[i] = static_cast<char>(lower[static_cast<unsigned char>(s[i])]);
  return r;
}

// One physical line: [begin, contentEnd) is its text, [contentEnd, end) its
// line end (CR LF, LF, CR, or nothing at the end of the file).
struct Line {
  size_t begin = 0;
  size_t contentEnd = 0;
  size_t end = 0;
};

uint64_t linesRead = 0;

class LineReader {
 public:
  explicit LineReader(View data) : data_(data) {}

  bool Next(Line& line) {
    const size_t n = data_.size();
    if (pos_ >= n) return false;
    ++linesRead;
    const char* base = data_.data();
    // The next LF is remembered so that a file without LFs stays linear.
    if (!lfKnown_ || nextLf_ < pos_) {
      lfKnown_ = true;
      const void* lf = std::memchr(base + pos_, '\n', n - pos_);
      nextLf_ = lf ? static_cast<size_t>(static_cast<const char*>(lf) - base) : n;
    }
    size_t stop = nextLf_;
    const void* cr = std::memchr(base + pos_, '\r', stop - pos_);
    if (cr) stop = static_cast<size_t>(static_cast<const char*>(cr) - base);
    line.begin = pos_;
    line.contentEnd = stop;
    if (stop == n)
      line.end = n;
    else if (base[stop] == '\r' && stop + 1 < n && base[stop + 1] == '\n')
      line.end = stop + 2;
    else
      line.end = stop + 1;
    pos_ = line.end;
    return true;
  }

 private:
  View data_;
  size_t pos_ = 0;
  size_t nextLf_ = 0;
  bool lfKnown_ = false;
};

enum class Kind { kBlank, kHeader, kKey };

struct Entry {
  Kind kind = Kind::kBlank;
  View name;           // blanks trimmed; compared up to a NUL
  size_t nameEnd = 0;  // keys: offset in the line just after the name
  bool hasValue = false;
  View value;  // blanks trimmed
};

Entry Classify(View content) {
  Entry e;
  size_t b = 0, end = content.size();
  while (b < end && IsBlank(content[b])) ++b;
  while (end > b && IsBlank(content[end - 1])) --end;
  if (b == end) return e;
  if (content[b] == '[') {
    size_t r = end;
    while (r > b + 1 && content[r - 1] != ']') --r;
    if (r > b + 1) {
      e.kind = Kind::kHeader;
      e.name = TrimBlanks(content.substr(b + 1, r - 1 - (b + 1)));
      return e;
    }
  }
  e.kind = Kind::kKey;
  const void* eqp = std::memchr(content.data() + b, '=', end - b);
  if (eqp) {
    size_t eq = static_cast<size_t>(static_cast<const char*>(eqp) - content.data());
    size_t nameEnd = eq;
    while (nameEnd > b && IsBlank(content[nameEnd - 1])) --nameEnd;
    e.name = content.substr(b, nameEnd - b);
    e.nameEnd = nameEnd;
    size_t v = eq + 1;
    while (v < end && IsBlank(content[v])) ++v;
    e.hasValue = true;
    e.value = content.substr(v, end - v);
  } else {
    e.name = content.substr(b, end - b);
    e.nameEnd = end;
  }
  return e;
}

View ContentOf(View data, const Line& line) {
  return data.substr(line.begin, line.contentEnd - line.begin);
}

// ---------------------------------------------------------------- reading

// A value or default into the buffer: matching quotes around it are dropped,
// then it is cut to size - 1 characters.
uint32_t CopyValue(View v, uint32_t size, std::string& out) {
  v = CutAtNul(v);
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
    v = v.substr(1, v.size() - 2);
  size_t n = std::min<size_t>(v.size(), size - 1);
  out.assign(v.data(), n);
  return static_cast<uint32_t>(n);
}

bool FindValue(View data, View section, View key, Entry& found) {
  LineReader reader(data);
  Line line;
  bool inSection = false;
  while (reader.Next(line)) {
    Entry e = Classify(ContentOf(data, line));
    if (e.kind == Kind::kHeader) {
      if (inSection) return false;  // only the first matching section counts
      inSection = SameName(CutAtNul(e.name), section);
    } else if (inSection && e.kind == Kind::kKey && SameName(CutAtNul(e.name), key)) {
      found = e;
      return true;
    }
  }
  return false;
}

// Key names into a buffer of `size` characters: each name cut to what is
// left but two characters; once fewer than two are left the list stops and
// counts as cut.
class KeyList {
 public:
  KeyList(uint32_t size, std::string& out) : size_(size), left_(size), out_(out) {}

  bool Add(View name) {
    if (left_ <= 2) return false;
    size_t take = std::min<size_t>(name.size(), left_ - 2);
    out_.append(name.data(), take);
    out_.push_back('\0');
    left_ -= take + 1;
    return left_ >= 2;
  }

  uint32_t Finish() {
    out_.push_back('\0');
    if (left_ <= 1) return size_ >= 2 ? size_ - 2 : 0;
    return static_cast<uint32_t>(size_ - left_);
  }

 private:
  uint32_t size_;
  uint64_t left_;
  std::string& out_;
};

uint32_t KeyNames(View data, View section, uint32_t size, std::string& out) {
  KeyList list(size, out);
  LineReader reader(data);
  Line line;
  bool inSection = false;
  bool havePrevious = false, previousEmpty = false;
  while (reader.Next(line)) {
    Entry e = Classify(ContentOf(data, line));
    if (e.kind == Kind::kHeader) {
      if (inSection) break;
      inSection = SameName(CutAtNul(e.name), section);
      continue;
    }
    if (!inSection || e.kind != Kind::kKey) continue;
    View name = CutAtNul(e.name);
    // A line with an empty name right after another one does not count as
    // a key of its own.
    if (e.name.empty() && havePrevious && previousEmpty) continue;
    havePrevious = true;
    previousEmpty = name.empty();
    if (!e.hasValue || (!name.empty() && name[0] == ';')) continue;
    if (!list.Add(name)) break;
  }
  return list.Finish();
}

uint32_t SectionNames(View data, uint32_t size, std::string& out) {
  if (size == 1) {
    out.assign(1, '\0');
    return 0;
  }
  uint64_t left = size - 1;
  LineReader reader(data);
  Line line;
  while (reader.Next(line)) {
    Entry e = Classify(ContentOf(data, line));
    if (e.kind != Kind::kHeader) continue;
    View name = CutAtNul(e.name);
    if (name.empty()) continue;
    if (name.size() + 1 >= left) {
      out.append(name.data(), static_cast<size_t>(left - 1));
      out.append(2, '\0');
      return size - 2;
    }
    out.append(name.data(), name.size());
    out.push_back('\0');
    left -= name.size() + 1;
  }
  out.push_back('\0');
  return static_cast<uint32_t>(out.size() - 1);
}

// ---------------------------------------------------------------- writing

bool DeleteSection(std::string& bytes, View section) {
  View data(bytes);
  LineReader reader(data);
  Line line;
  bool found = false;
  size_t begin = 0, end = data.size();
  while (reader.Next(line)) {
    Entry e = Classify(ContentOf(data, line));
    if (e.kind != Kind::kHeader) continue;
    if (found) {
      end = line.begin;
      break;
    }
    if (SameName(CutAtNul(e.name), section)) {
      found = true;
      begin = line.begin;
    }
  }
  if (!found) return false;
  bytes.erase(begin, end - begin);
  return true;
}

// The key goes from the first section of that name that has it; a later
// section of the same name is searched when an earlier one lacks it.
bool DeleteKey(std::string& bytes, View section, View key) {
  View data(bytes);
  LineReader reader(data);
  Line line;
  bool inSection = false;
  while (reader.Next(line)) {
    Entry e = Classify(ContentOf(data, line));
    if (e.kind == Kind::kHeader) {
      inSection = SameName(CutAtNul(e.name), section);
    } else if (inSection && e.kind == Kind::kKey && SameName(CutAtNul(e.name), key)) {
      bytes.erase(line.begin, line.end - line.begin);
      return true;
    }
  }
  return false;
}

std::string KeyLine(View keyLead, View value) {
  std::string s;
  s.reserve(keyLead.size() + value.size() + 1);
  s.append(keyLead.data(), keyLead.size());
  s.push_back('=');
  s.append(value.data(), value.size());
  return s;
}

std::string HeaderLine(View sectionLead) {
  std::string s("[");
  s.append(sectionLead.data(), sectionLead.size());
  s.push_back(']');
  return s;
}

// The caller's names as the write uses them: trimmed for matching, without
// leading blanks when a new line is made.
struct Names {
  View section, key, sectionLead, keyLead, value;
};

bool SetValue(std::string& bytes, const Names& n) {
  View data(bytes);
  LineReader reader(data);
  Line line, anchor;
  bool found = false;
  while (reader.Next(line)) {
    View content = ContentOf(data, line);
    Entry e = Classify(content);
    if (e.kind == Kind::kHeader) {
      if (found) break;
      if (SameName(CutAtNul(e.name), n.section)) {
        found = true;
        anchor = line;
      }
      continue;
    }
    if (!found || e.kind == Kind::kBlank) continue;
    anchor = line;
    if (SameName(CutAtNul(e.name), n.key)) {
      if (e.hasValue && CutAtNul(e.value) == n.value) return false;  // already so
      std::string replaced(content.substr(0, e.nameEnd));
      replaced.push_back('=');
      replaced.append(n.value.data(), n.value.size());
      bytes.replace(line.begin, line.contentEnd - line.begin, replaced);
      return true;
    }
  }
  if (found) {
    std::string insert;
    if (anchor.end == anchor.contentEnd) insert = kCrLf;  // last line, no line end yet
    insert += KeyLine(n.keyLead, n.value);
    insert += kCrLf;
    bytes.insert(anchor.end, insert);
    return true;
  }
  std::string add;
  if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') add = kCrLf;
  add += HeaderLine(n.sectionLead);
  add += kCrLf;
  add += KeyLine(n.keyLead, n.value);
  add += kCrLf;
  bytes += add;
  return true;
}

Names NamesOf(View section, View key, View value) {
  Names n;
  n.section = TrimBlanks(section);
  n.key = TrimBlanks(key);
  n.sectionLead = SkipLeadingBlanks(section);
  n.keyLead = SkipLeadingBlanks(key);
  n.value = value;
  return n;
}

// ---------------------------------------------------------------- batches

// Key line ids in file order.
class IdQueue {
 public:
  void push_back(int id) { ids_.push_back(id); }
  bool empty() const { return head_ == ids_.size(); }
  int front() const { return ids_[head_]; }
  int back() const { return ids_.back(); }
  void pop_front() { ++head_; }
  void pop_back() { ids_.pop_back(); }

 private:
  std::vector<int> ids_;
  size_t head_ = 0;
};

// The file as a linked list of lines with an index of sections and keys, so
// that each change costs about as much as the lines it touches.
//
// A written key line can read back as a section header ("[a]=b"): it then
// starts a section of its own in the middle of the file. Sections carry a
// label that orders them as the file does: a section made right after the
// content of section P is labelled P's label plus a number that falls as
// sections are made, since the newest goes nearest to P's content.
class Document {
 public:
  explicit Document(View data) {
    LineReader reader(data);
    Line line;
    int section = -1;
    while (reader.Next(line)) {
      View content = ContentOf(data, line);
      Entry e = Classify(content);
      int id = AddNode(content, data.substr(line.contentEnd, line.end - line.contentEnd), e);
      if (e.kind == Kind::kHeader) {
        section = NewSection(id, CutAtNul(e.name), {nextTop_++});
      } else if (section >= 0 && e.kind == Kind::kKey) {
        sections_[section].keys[LowerName(CutAtNul(e.name))].push_back(id);
        sections_[section].lastNonBlank = id;
      }
      nodes_[id].section = section;
      Link(id, tail_);
    }
  }

  bool Apply(const Change& c) {
    View section = CutAtNul(c.section);
    if (!c.key) return DropSection(section);
    View key = CutAtNul(*c.key);
    if (!c.value) return DropKey(section, key);
    return Set(NamesOf(section, key, CutAtNul(*c.value)));
  }

  std::string Text() const {
    size_t total = 0;
    for (int i = head_; i >= 0; i = nodes_[i].next)
      total += nodes_[i].content.size() + nodes_[i].end.size();
    std::string s;
    s.reserve(total);
    for (int i = head_; i >= 0; i = nodes_[i].next) {
      s.append(nodes_[i].content.data(), nodes_[i].content.size());
      s.append(nodes_[i].end.data(), nodes_[i].end.size());
    }
    return s;
  }

 private:
  struct Node {
    View content;
    View end;
    Kind kind = Kind::kBlank;
    size_t nameEnd = 0;
    int section = -1;
    int prev = -1;
    int next = -1;
  };

  using Label = std::vector<int64_t>;

  struct Section {
    int header = -1;
    int lastNonBlank = -1;
    Label label;
    std::unordered_map<std::string, IdQueue> keys;
  };

  // Section ids of one name in file order.
  struct ByLabel {
    const std::vector<Section>* sections;
    bool operator()(int a, int b) const {
      const Label& x = (*sections)[a].label;
      const Label& y = (*sections)[b].label;
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    }
  };
  using SectionSet = std::set<int, ByLabel>;

  int AddNode(View content, View end, const Entry& e) {
    Node node;
    node.content = content;
    node.end = end;
    node.kind = e.kind;
    node.nameEnd = e.nameEnd;
    nodes_.push_back(node);
    return static_cast<int>(nodes_.size() - 1);
  }

  int NewSection(int header, View name, Label label) {
    Section s;
    s.header = header;
    s.lastNonBlank = header;
    s.label = std::move(label);
    sections_.push_back(std::move(s));
    int id = static_cast<int>(sections_.size() - 1);
    std::string lower = LowerName(name);
    auto it = byName_.find(lower);
    if (it == byName_.end())
      it = byName_.emplace(std::move(lower), SectionSet(ByLabel{&sections_})).first;
    it->second.insert(id);
    nodes_[header].section = id;
    return id;
  }

  View Own(std::string text) {
    owned_.push_back(std::move(text));
    return View(owned_.back());
  }

  // Puts node id after `after` (-1: at the front).
  void Link(int id, int after) {
    Node& n = nodes_[id];
    n.prev = after;
    n.next = after >= 0 ? nodes_[after].next : head_;
    if (n.next >= 0)
      nodes_[n.next].prev = id;
    else
      tail_ = id;
    if (after >= 0)
      nodes_[after].next = id;
    else
      head_ = id;
  }

  void Unlink(int id) {
    Node& n = nodes_[id];
    if (n.prev >= 0)
      nodes_[n.prev].next = n.next;
    else
      head_ = n.next;
    if (n.next >= 0)
      nodes_[n.next].prev = n.prev;
    else
      tail_ = n.prev;
  }

  SectionSet* SectionsNamed(View name) {
    auto it = byName_.find(LowerName(name));
    return it == byName_.end() ? nullptr : &it->second;
  }

  int FirstSection(View name) {
    SectionSet* ids = SectionsNamed(name);
    return ids && !ids->empty() ? *ids->begin() : -1;
  }

  // The header line `id` starts a section inside section `parent`: it takes
  // the lines of `parent` that follow it.
  void StartSectionAt(int id, int parent) {
    Label label = sections_[parent].label;
    label.push_back(--nextChild_);
    int section = NewSection(id, CutAtNul(Classify(nodes_[id].content).name), std::move(label));
    Section& s = sections_[section];
    Section& p = sections_[parent];
    // Moved key lines are the last ones of their names in the parent.
    std::vector<std::pair<std::string, int>> moved;
    for (int i = nodes_[id].next; i >= 0 && nodes_[i].section == parent; i = nodes_[i].next) {
      nodes_[i].section = section;
      if (nodes_[i].kind == Kind::kKey)
        moved.emplace_back(LowerName(CutAtNul(Classify(nodes_[i].content).name)), i);
    }
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) p.keys[it->first].pop_back();
    for (const auto& m : moved) s.keys[m.first].push_back(m.second);
    if (!moved.empty()) s.lastNonBlank = moved.back().second;
    // The parent now ends before the new header.
    int last = nodes_[id].prev;
    while (last != p.header && nodes_[last].kind == Kind::kBlank) last = nodes_[last].prev;
    p.lastNonBlank = last;
  }

  void InsertKeyLine(int section, const Names& n) {
    int after = sections_[section].lastNonBlank;
    if (nodes_[after].end.empty()) nodes_[after].end = kLineEnd;
    View content = Own(KeyLine(n.keyLead, n.value));
    Entry e = Classify(content);
    int id = AddNode(content, kLineEnd, e);
    nodes_[id].section = section;
    Link(id, after);
    if (e.kind == Kind::kHeader) {
      StartSectionAt(id, section);
      return;
    }
    // Indexed by the name the line reads back with ("a=b=1" is key "a").
    sections_[section].keys[LowerName(CutAtNul(e.name))].push_back(id);
    sections_[section].lastNonBlank = id;
  }

  bool Set(const Names& n) {
    int section = FirstSection(n.section);
    if (section < 0) {
      if (tail_ >= 0 && nodes_[tail_].end.empty()) nodes_[tail_].end = kLineEnd;
      View content = Own(HeaderLine(n.sectionLead));
      int header = AddNode(content, kLineEnd, Classify(content));
      Link(header, tail_);
      section = NewSection(header, n.section, {nextTop_++});
      InsertKeyLine(section, n);
      return true;
    }
    auto it = sections_[section].keys.find(LowerName(n.key));
    if (it == sections_[section].keys.end() || it->second.empty()) {
      InsertKeyLine(section, n);
      return true;
    }
    int id = it->second.front();
    Node& node = nodes_[id];
    Entry e = Classify(node.content);
    if (e.hasValue && CutAtNul(e.value) == n.value) return false;  // already so
    std::string replaced(node.content.substr(0, node.nameEnd));
    replaced.push_back('=');
    replaced.append(n.value.data(), n.value.size());
    node.content = Own(std::move(replaced));
    Entry now = Classify(node.content);
    if (now.kind == Kind::kHeader) {
      it->second.pop_front();
      node.kind = Kind::kHeader;
      StartSectionAt(id, section);
    } else {
      node.nameEnd = now.nameEnd;
    }
    return true;
  }

  bool DropKey(View section, View key) {
    SectionSet* ids = SectionsNamed(section);
    if (!ids) return false;
    std::string lowerKey = LowerName(key);
    for (int sid : *ids) {
      Section& s = sections_[sid];
      auto it = s.keys.find(lowerKey);
      if (it == s.keys.end() || it->second.empty()) continue;
      int id = it->second.front();
      it->second.pop_front();
      if (s.lastNonBlank == id) {
        int p = nodes_[id].prev;
        while (p != s.header && nodes_[p].kind == Kind::kBlank) p = nodes_[p].prev;
        s.lastNonBlank = p;
      }
      Unlink(id);
      return true;
    }
    return false;
  }

  bool DropSection(View section) {
    SectionSet* ids = SectionsNamed(section);
    if (!ids || ids->empty()) return false;
    int sid = *ids->begin();
    ids->erase(ids->begin());
    int id = sections_[sid].header;
    while (id >= 0 && nodes_[id].section == sid) {
      int next = nodes_[id].next;
      Unlink(id);
      id = next;
    }
    return true;
  }

  std::vector<Node> nodes_;
  std::vector<Section> sections_;
  std::unordered_map<std::string, SectionSet> byName_;
  std::deque<std::string> owned_;
  int head_ = -1;
  int tail_ = -1;
  int64_t nextTop_ = 0;
  int64_t nextChild_ = 0;
};

// Changes with line ends in names or values (they would make more lines than
// one) are applied one by one instead; the callers of the files layer never
// pass them.
bool NeedsLineByLine(const Change& c) {
  auto hasLineEnd = [](View s) { return s.find_first_of("\r\n") != View::npos; };
  return hasLineEnd(CutAtNul(c.section)) || (c.key && hasLineEnd(CutAtNul(*c.key))) ||
         (c.value && hasLineEnd(CutAtNul(*c.value)));
}

}  // namespace

uint64_t LinesRead() { return linesRead; }

uint32_t Read(Source source, const std::string& bytes, const Text& section, const Text& key,
              const std::string& defaultValue, uint32_t size, std::string& out) {
  out.clear();
  if (size == 0) return 0;
  View data = source == Source::kBytes ? View(bytes) : View();
  View def = CutAtNul(defaultValue);
  if (!section) {
    if (source == Source::kUnreadable) {
      out.assign(1, '\0');
      return 0;
    }
    return SectionNames(data, size, out);
  }
  View sectionName = CutAtNul(*section);
  if (!key) {
    uint32_t n = 0;
    if (source != Source::kUnreadable) n = KeyNames(data, sectionName, size, out);
    if (out.empty() || out[0] == '\0') return CopyValue(def, size, out);
    return n;
  }
  // Trailing blanks of the default do not count (one is kept of a default
  // made of blanks only).
  while (def.size() > 1 && def.back() == ' ') def.remove_suffix(1);
  if (source == Source::kUnreadable) {
    size_t n = std::min<size_t>(def.size(), size - 1);
    out.assign(def.data(), n);
    return static_cast<uint32_t>(n);
  }
  Entry found;
  if (FindValue(data, TrimBlanks(sectionName), TrimBlanks(CutAtNul(*key)), found) && found.hasValue)
    return CopyValue(found.value, size, out);
  return CopyValue(def, size, out);
}

bool Edit(std::string& bytes, const std::string& section, const Text& key, const Text& value) {
  View sectionName = CutAtNul(section);
  if (!key) return DeleteSection(bytes, sectionName);
  View keyName = CutAtNul(*key);
  if (!value) return DeleteKey(bytes, sectionName, keyName);
  return SetValue(bytes, NamesOf(sectionName, keyName, CutAtNul(*value)));
}

bool EditAll(std::string& bytes, const std::vector<Change>& changes) {
  bool changed = false;
  if (changes.empty()) return false;
  if (std::any_of(changes.begin(), changes.end(), NeedsLineByLine)) {
    for (const Change& c : changes) changed |= Edit(bytes, c.section, c.key, c.value);
    return changed;
  }
  Document doc{View(bytes)};
  for (const Change& c : changes) changed |= doc.Apply(c);
  if (changed) {
    std::string text = doc.Text();
    bytes.swap(text);
  }
  return changed;
}

WriteResult Write(Source source, std::string& bytes, const Text& section, const Text& key,
                  const Text& value) {
  WriteResult r;
  if (!section) {
    // Without a section only the "flush" form (nothing at all) succeeds.
    r.ok = !key && !value;
    if (!r.ok) r.error = kErrFileNotFound;
    return r;
  }
  if (source == Source::kUnreadable) {
    r.error = kErrAccessDenied;
    return r;
  }
  if (source == Source::kMissing) bytes.clear();
  bool changed = Edit(bytes, *section, key, value);
  r.ok = true;
  // A missing file is created even when nothing goes into it.
  r.store = changed || source == Source::kMissing;
  return r;
}

}  // namespace zel::profile::core
