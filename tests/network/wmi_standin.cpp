/*
 * Replaces WMI's locator for this process while a WmiStandIn lives: a class factory is registered
 * over CLSID_WbemLocator, and each ConnectServer wraps Wine's real services in Services. Services
 * passes most calls through to Wine. It copies query results into Bag objects, serves the
 * Win32_NetworkAdapterConfiguration class with four network methods, and carries those methods out
 * against per-adapter settings kept in the global State. Query results and semisynchronous answers
 * are handed out through BagEnum and CallResult, which record the time-out each caller gave and
 * can be told to run out. State exists only between the WmiStandIn constructor and destructor, and
 * every WmiStandIn method reads it through g_state.
 */
#include "tests/network/wmi_standin.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/text.h"
#include "platform/wmi.h"

namespace zel::test {

namespace {

// Converts UTF-16 to the ANSI code page; a null pointer gives "". With length -1 the count
// WideCharToMultiByte returns includes the terminating zero, which is popped at the end. An
// explicit length counts no terminator, so nothing is popped.
std::string Narrow(const wchar_t* w, int length = -1) {
  if (!w) return "";
  int n = WideCharToMultiByte(CP_ACP, 0, w, length, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w, length, &s[0], n, nullptr, nullptr);
  if (length < 0 && !s.empty()) s.pop_back();
  return s;
}

// Passes the size explicitly, so the result holds no terminating zero; an empty string gives n = 0
// and an empty result.
std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

// The caller owns the returned BSTR and frees it with SysFreeString, as PutSettings and Seed do.
BSTR NewBstr(const std::string& s) { return SysAllocString(Wide(s).c_str()); }

// ---- what the stand-in keeps between calls

using Settings = std::map<std::string, std::vector<std::string>, LessNoCase>;

struct State;
extern State* g_state;

// Everything the fake objects share, created by the WmiStandIn constructor and deleted by its
// destructor. The keys of seed and now are adapter indexes as text, such as "7".
struct State {
  // By adapter index: what DHCP gives (Wine's answer) and the settings now.
  std::map<std::string, Settings> seed, now;
  // Queued by FailNext. Exec takes the first entry whose method matches without case; codes from
  // 0x80000000 up become the call's HRESULT, smaller ones its ReturnValue.
  std::vector<std::pair<std::string, uint32_t>> failures;
  // calls gets one line per method call, in the form "Method(arg={...}) -> result"; lastTypes
  // holds "name:vartype" for the non-null arguments of the latest call only.
  std::vector<std::string> calls, lastTypes;
  std::vector<std::string> timeOuts;  // methods, or "query", whose next wait runs out
  std::vector<long> waits;            // every time-out a caller gave
  std::vector<long> connectFlags;     // of every connection
  HRESULT blanket = S_OK;             // what SetBlanket answers
};

// Takes the next time-out planned for what; false when none is.
State* g_state = nullptr;

// The match ignores case and erases only the first entry, so each TimeOutNext makes exactly one
// later wait of that kind run out. The loop returns right after the erase, so the invalidated
// iterator is never used again.
bool TimesOut(const std::string& what) {
  for (auto it = g_state->timeOuts.begin(); it != g_state->timeOuts.end(); ++it) {
    if (!EqualNoCase(*it, what)) continue;
    g_state->timeOuts.erase(it);
    return true;
  }
  return false;
}

// The six configuration properties FromObject keeps and PutSettings writes back; any other
// property of an adapter is left as Wine gave it.
const char* const kKeys[] = {"DHCPEnabled",      "IPAddress",         "IPSubnet",
                             "DefaultIPGateway", "GatewayCostMetric", "DNSServerSearchOrder"};

// Items of a VARIANT: arrays element by element, numbers and booleans as text.
std::vector<std::string> Items(const VARIANT& v) {
  std::vector<std::string> out;
  // Booleans become "True" or "False", the text FromObject compares against. Every other type goes
  // through VariantChangeType to a BSTR; a value that cannot be converted adds nothing.
  auto scalar = [&](VARIANT& e) {
    if (e.vt == VT_BOOL) {
      out.push_back(e.boolVal != VARIANT_FALSE ? "True" : "False");
      return;
    }
    VARIANT t;
    VariantInit(&t);
    if (SUCCEEDED(VariantChangeType(&t, &e, 0, VT_BSTR))) out.push_back(Narrow(t.bstrVal));
    VariantClear(&t);
  };
  // Null and empty give an empty list, matching PutSettings, which stores an empty list as
  // VT_NULL.
  if (v.vt == VT_NULL || v.vt == VT_EMPTY) return out;
  if (!(v.vt & VT_ARRAY)) {
    // scalar takes a non-const VARIANT, so a scalar is handled on a copy that is cleared
    // afterwards.
    VARIANT copy;
    VariantInit(&copy);
    VariantCopy(&copy, const_cast<VARIANT*>(&v));
    scalar(copy);
    VariantClear(&copy);
    return out;
  }
  // hi starts at -1 so that if the bound queries fail the loop runs zero times. For a vector of
  // three made by SafeArrayCreateVector with lower bound 0, lo is 0 and hi is 2.
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(v.parray, 1, &lo);
  SafeArrayGetUBound(v.parray, 1, &hi);
  for (LONG i = lo; i <= hi; ++i) {
    VARIANT e;
    VariantInit(&e);
    // The element VARIANT takes the array's base type, and SafeArrayGetElement writes into its
    // value union. For a BSTR array the element is a fresh copy, so VariantClear frees it.
    e.vt = static_cast<VARTYPE>(v.vt & VT_TYPEMASK);
    if (SUCCEEDED(SafeArrayGetElement(v.parray, &i, &e.llVal))) scalar(e);
    VariantClear(&e);
  }
  return out;
}

// Every result holds all six keys. A missing or null property gives an empty list.
Settings FromObject(const wmi::Object& o) {
  Settings s;
  for (const char* key : kKeys) {
    auto it = o.props.find(key);
    std::vector<std::string> items;
    if (it != o.props.end() && !it->second.null) items = it->second.items;
    // DHCPEnabled is reduced to exactly one item: "1" only for the text "True", otherwise "0",
    // including when the property is absent.
    if (EqualNoCase(key, "DHCPEnabled")) items = {!items.empty() && items[0] == "True" ? "1" : "0"};
    s[key] = items;
  }
  return s;
}

// ---- a property bag that serves as class, signature, instance and result

class Bag final : public IWbemClassObject {
 public:
  // One property of a Bag. Its VARIANT belongs to the Bag and is cleared by Replace, Put and the
  // destructor.
  struct Prop {
    std::wstring name;
    CIMTYPE type;
    VARIANT value;
  };

  // refs_ starts at 1, so whoever calls new owns the first reference. An empty relpath reads back
  // as a null __RELPATH.
  Bag(std::wstring className, std::wstring relpath)
      : className_(std::move(className)), relpath_(std::move(relpath)) {}

  // Adds a property with its value (the bag takes a copy).
  void Add(const std::wstring& name, CIMTYPE type, const VARIANT* value = nullptr) {
    // Without a value the property is VT_NULL. Duplicates are not checked, and Find returns the
    // first. The VARIANT is copied bitwise into the vector, so ownership moves to the stored
    // element and p is not cleared.
    Prop p{name, type, {}};
    VariantInit(&p.value);
    if (value) VariantCopy(&p.value, const_cast<VARIANT*>(value));
    if (!value) p.value.vt = VT_NULL;
    props_.push_back(p);
  }
  bool Has(const std::wstring& name) const { return Find(name) != nullptr; }
  // Sets a property's value, adding the property when it has none.
  void Replace(const std::wstring& name, CIMTYPE type, const VARIANT* value) {
    // When the property exists it keeps its first CIMTYPE; the type argument matters only when the
    // property is added.
    Prop* p = Find(name);
    if (!p) return Add(name, type, value);
    VariantClear(&p->value);
    VariantCopy(&p->value, const_cast<VARIANT*>(value));
  }
  // The Bag takes over the references in and out and releases them in its destructor. Either may
  // be null, as EnableDHCP's input is.
  void AddMethod(const std::wstring& name, Bag* in, Bag* out) { methods_[name] = {in, out}; }
  const std::vector<Prop>& Props() const { return props_; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWbemClassObject) {
      *out = static_cast<IWbemClassObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  // The destructor is private, so a Bag is only destroyed here when the last reference goes.
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // __RELPATH and __CLASS are computed from the constructor's strings rather than stored, and an
  // empty one reads as VT_NULL. CopyOf and ExecQuery depend on that when they test vt == VT_BSTR.
  // Other names match without case; an unknown name gives WBEM_E_NOT_FOUND, and a found value
  // comes back as a copy the caller must clear.
  HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE* type,
                                LONG* flavor) override {
    if (!name) return WBEM_E_INVALID_PARAMETER;
    if (flavor) *flavor = 0;
    std::wstring n = name;
    if (_wcsicmp(name, L"__RELPATH") == 0 || _wcsicmp(name, L"__CLASS") == 0) {
      const std::wstring& text = _wcsicmp(name, L"__CLASS") == 0 ? className_ : relpath_;
      if (value) {
        VariantInit(value);
        if (text.empty()) {
          value->vt = VT_NULL;
        } else {
          value->vt = VT_BSTR;
          value->bstrVal = SysAllocString(text.c_str());
        }
      }
      if (type) *type = CIM_STRING;
      return WBEM_S_NO_ERROR;
    }
    const Prop* p = Find(name);
    if (!p) return WBEM_E_NOT_FOUND;
    if (value) {
      VariantInit(value);
      VariantCopy(value, const_cast<VARIANT*>(&p->value));
    }
    if (type) *type = p->type;
    return WBEM_S_NO_ERROR;
  }
  // A null value makes the property VT_NULL. The type argument is ignored, so a property keeps the
  // CIMTYPE it was declared with. Callers fill the instances from SpawnInstance this way.
  HRESULT STDMETHODCALLTYPE Put(LPCWSTR name, LONG, VARIANT* value, CIMTYPE type) override {
    if (!name) return WBEM_E_INVALID_PARAMETER;
    Prop* p = Find(name);
    if (!p) return WBEM_E_NOT_FOUND;  // instances take only declared properties
    VariantClear(&p->value);
    if (value)
      VariantCopy(&p->value, value);
    else
      p->value.vt = VT_NULL;
    return WBEM_S_NO_ERROR;
  }
  // The flags are ignored: props_ never holds system properties, so a WBEM_FLAG_NONSYSTEM_ONLY
  // enumeration and a full one give the same result.
  HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override {
    cursor_ = 0;
    return WBEM_S_NO_ERROR;
  }
  // Returns properties in the order they were added. The name and the value copy belong to the
  // caller. WBEM_S_NO_MORE_DATA ends the loops in CopyOf and Exec, which stop on anything but
  // WBEM_S_NO_ERROR.
  HRESULT STDMETHODCALLTYPE Next(LONG, BSTR* name, VARIANT* value, CIMTYPE* type,
                                 LONG* flavor) override {
    if (cursor_ >= props_.size()) return WBEM_S_NO_MORE_DATA;
    const Prop& p = props_[cursor_++];
    if (name) *name = SysAllocString(p.name.c_str());
    if (value) {
      VariantInit(value);
      VariantCopy(value, const_cast<VARIANT*>(&p.value));
    }
    if (type) *type = p.type;
    if (flavor) *flavor = 0;
    return WBEM_S_NO_ERROR;
  }
  HRESULT STDMETHODCALLTYPE EndEnumeration() override { return WBEM_S_NO_ERROR; }
  // Both outputs are nulled first, so a name that is not found leaves them null. A match ignores
  // case, and each signature handed out carries a new reference. EnableDHCP has no input
  // signature, so it succeeds with *in still null.
  HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR name, LONG, IWbemClassObject** in,
                                      IWbemClassObject** out) override {
    if (in) *in = nullptr;
    if (out) *out = nullptr;
    for (auto& [n, sig] : methods_) {
      if (_wcsicmp(n.c_str(), name) != 0) continue;
      if (in && sig.first) {
        sig.first->AddRef();
        *in = sig.first;
      }
      if (out && sig.second) {
        sig.second->AddRef();
        *out = sig.second;
      }
      return WBEM_S_NO_ERROR;
    }
    return WBEM_E_NOT_FOUND;
  }
  // The instance has the same class, no relpath, and the same properties all set to VT_NULL.
  // Methods are not carried over. Spawned from a __PARAMETERS signature, this is the input object
  // a caller fills with Put before ExecMethod.
  HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject** out) override {
    if (!out) return WBEM_E_INVALID_PARAMETER;
    Bag* b = new Bag(className_, L"");
    for (const Prop& p : props_) b->Add(p.name, p.type);
    *out = b;
    return WBEM_S_NO_ERROR;
  }
  // Copies the relpath and every value, but not the methods.
  HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject** out) override {
    if (!out) return WBEM_E_INVALID_PARAMETER;
    Bag* b = new Bag(className_, relpath_);
    for (const Prop& p : props_) b->Add(p.name, p.type, &p.value);
    *out = b;
    return WBEM_S_NO_ERROR;
  }

  // What zelname never calls.
  HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*,
                                      IWbemClassObject*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**,
                                       IWbemClassObject**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }

 private:
  // Clears every value and drops the references to the method signatures taken over by AddMethod.
  ~Bag() {
    for (Prop& p : props_) VariantClear(&p.value);
    for (auto& [n, sig] : methods_) {
      if (sig.first) sig.first->Release();
      if (sig.second) sig.second->Release();
    }
  }
  // Linear, case-insensitive search; the first match wins.
  Prop* Find(const std::wstring& name) {
    for (Prop& p : props_)
      if (_wcsicmp(p.name.c_str(), name.c_str()) == 0) return &p;
    return nullptr;
  }
  const Prop* Find(const std::wstring& name) const { return const_cast<Bag*>(this)->Find(name); }

  LONG refs_ = 1;
  std::wstring className_, relpath_;
  std::vector<Prop> props_;
  // The map orders its keys case-sensitively, but GetMethod walks it and compares without case.
  std::map<std::wstring, std::pair<Bag*, Bag*>> methods_;
  // Index of the property the next call to Next returns; reset by BeginEnumeration.
  size_t cursor_ = 0;
};

// Hands out the Bags one query produced. It takes over one reference per item and releases them
// all in its destructor. Whether its waits run out is fixed at construction.
class BagEnum final : public IEnumWbemClassObject {
 public:
  BagEnum(std::vector<Bag*> items, bool timesOut) : items_(std::move(items)), timesOut_(timesOut) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumWbemClassObject) {
      *out = static_cast<IEnumWbemClassObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    pos_ = 0;
    return WBEM_S_NO_ERROR;
  }
  // The time-out is recorded before anything else, so a wait that runs out still shows up in
  // Waits. When set to time out, every call gives WBEM_S_TIMEDOUT with no object. Otherwise, with
  // two items and count 1, the first two calls give one object each with WBEM_S_NO_ERROR, and the
  // third gives none with WBEM_S_FALSE.
  HRESULT STDMETHODCALLTYPE Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                                 ULONG* returned) override {
    if (g_state) g_state->waits.push_back(timeout);
    if (timesOut_) {
      if (returned) *returned = 0;
      return WBEM_S_TIMEDOUT;
    }
    ULONG n = 0;
    while (n < count && pos_ < items_.size()) {
      items_[pos_]->AddRef();
      objects[n++] = items_[pos_++];
    }
    if (returned) *returned = n;
    return n == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return E_NOTIMPL; }
  // Clamps to the end of the list; no wait is recorded.
  HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG count) override {
    pos_ = std::min(items_.size(), pos_ + static_cast<size_t>(count));
    return WBEM_S_NO_ERROR;
  }

 private:
  ~BagEnum() {
    for (Bag* b : items_) b->Release();
  }
  LONG refs_ = 1;
  std::vector<Bag*> items_;
  size_t pos_ = 0;
  bool timesOut_;
};

// The answer of a semisynchronous call: an object or a failure, or a wait
// that runs out.
class CallResult final : public IWbemCallResult {
 public:
  // Takes over the object's reference, which may be null, and releases it in the destructor.
  CallResult(IWbemClassObject* object, HRESULT hr, bool timesOut)
      : object_(object), hr_(hr), timesOut_(timesOut) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWbemCallResult) {
      *out = static_cast<IWbemCallResult*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  // Checks in this order: time-out, then failure, then object. A failed Exec behind ExecMethod
  // reaches the caller here, as hr_ with *out null. Only FAILED codes count as failures, so
  // success codes are returned as WBEM_S_NO_ERROR with the object.
  HRESULT STDMETHODCALLTYPE GetResultObject(LONG timeout, IWbemClassObject** out) override {
    if (g_state) g_state->waits.push_back(timeout);
    if (!out) return WBEM_E_INVALID_PARAMETER;
    *out = nullptr;
    if (timesOut_) return WBEM_S_TIMEDOUT;
    if (FAILED(hr_)) return hr_;
    if (object_) object_->AddRef();
    *out = object_;
    return WBEM_S_NO_ERROR;
  }
  HRESULT STDMETHODCALLTYPE GetResultString(LONG, BSTR*) override { return WBEM_E_FAILED; }
  HRESULT STDMETHODCALLTYPE GetResultServices(LONG, IWbemServices**) override {
    return WBEM_E_FAILED;
  }
  // The call itself succeeds and hands hr_ over through status; the wait is recorded just as in
  // GetResultObject.
  HRESULT STDMETHODCALLTYPE GetCallStatus(LONG timeout, LONG* status) override {
    if (g_state) g_state->waits.push_back(timeout);
    if (timesOut_) return WBEM_S_TIMEDOUT;
    if (status) *status = hr_;
    return WBEM_S_NO_ERROR;
  }

 private:
  ~CallResult() {
    if (object_) object_->Release();
  }
  LONG refs_ = 1;
  IWbemClassObject* object_;
  HRESULT hr_;
  bool timesOut_;
};

// A provider with its own proxy security: SetBlanket answers what the test
// asks for.
class ClientSecurity final : public IClientSecurity {
 public:
  // IClientSecurity is the only interface besides IUnknown, and no count is kept because the
  // single instance is the global g_security.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClientSecurity) {
      *out = static_cast<IClientSecurity*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // one for the process
  // Never deletes: g_security is a static object.
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*,
                                         RPC_AUTH_IDENTITY_HANDLE*, DWORD*) override {
    return E_NOTIMPL;
  }
  // The authentication arguments are ignored. The answer is whatever AnswerBlanketWith set, or
  // S_OK when no WmiStandIn exists. With E_ACCESSDENIED, wmi::Query fails and reports that code.
  HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD, DWORD,
                                       RPC_AUTH_IDENTITY_HANDLE, DWORD) override {
    return g_state ? g_state->blanket : S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyProxy(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
};
// Shared by every Services object, whose QueryInterface hands it out for IClientSecurity.
ClientSecurity g_security;

// An adapter's settings as WMI gives them in a configuration object.
void PutSettings(Bag& bag, const Settings& settings) {
  // DHCPEnabled becomes a VT_BOOL that is true only for "1". Every other key becomes an array, or
  // null when its list is empty.
  for (const auto& [key, items] : settings) {
    VARIANT v;
    VariantInit(&v);
    std::wstring name = Wide(key);
    if (EqualNoCase(key, "DHCPEnabled")) {
      v.vt = VT_BOOL;
      v.boolVal = !items.empty() && items[0] == "1" ? VARIANT_TRUE : VARIANT_FALSE;
      bag.Replace(name, CIM_BOOLEAN, &v);
      continue;
    }
    // GatewayCostMetric is stored as a VT_I4 array under the type CIM_UINT16 array, so {"20"}
    // becomes [20]; the other keys become BSTR arrays.
    const bool metric = EqualNoCase(key, "GatewayCostMetric");
    if (items.empty()) {
      v.vt = VT_NULL;  // WMI gives empty lists as null
    } else {
      SAFEARRAY* a =
          SafeArrayCreateVector(metric ? VT_I4 : VT_BSTR, 0, static_cast<ULONG>(items.size()));
      for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
        if (metric) {
          // Text that is not a number gives 0.
          LONG n = std::atol(items[static_cast<size_t>(i)].c_str());
          SafeArrayPutElement(a, &i, &n);
        } else {
          BSTR b = NewBstr(items[static_cast<size_t>(i)]);
          // SafeArrayPutElement stores its own copy of the BSTR, so the temporary is freed at
          // once.
          SafeArrayPutElement(a, &i, b);
          SysFreeString(b);
        }
      }
      v.vt = static_cast<VARTYPE>(VT_ARRAY | (metric ? VT_I4 : VT_BSTR));
      v.parray = a;
    }
    // Replace copies the VARIANT, so the local one is cleared afterwards; the type applies only if
    // the property is new.
    bag.Replace(name, (metric ? CIM_UINT16 : CIM_STRING) | CIM_FLAG_ARRAY, &v);
    VariantClear(&v);
  }
}

// A copy of one of Wine's objects, with the NetConnectionID Wine lacks.
Bag* CopyOf(IWbemClassObject* o) {
  VARIANT cls, rel;
  VariantInit(&cls);
  VariantInit(&rel);
  // __CLASS and __RELPATH are read on their own because the NONSYSTEM enumeration below skips
  // system properties.
  o->Get(L"__CLASS", 0, &cls, nullptr, nullptr);
  o->Get(L"__RELPATH", 0, &rel, nullptr, nullptr);
  std::wstring className = cls.vt == VT_BSTR ? cls.bstrVal : L"";
  Bag* bag = new Bag(className, rel.vt == VT_BSTR ? rel.bstrVal : L"");
  VariantClear(&cls);
  VariantClear(&rel);
  o->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY);
  BSTR name = nullptr;
  VARIANT value;
  VariantInit(&value);
  CIMTYPE type = 0;
  // Stops at the first result other than WBEM_S_NO_ERROR, which ends the list.
  while (o->Next(0, &name, &value, &type, nullptr) == WBEM_S_NO_ERROR) {
    bag->Add(name, type, &value);
    SysFreeString(name);
    VariantClear(&value);
  }
  o->EndEnumeration();
  // The adapter's Name is copied into NetConnectionID only when the property is absent, so code
  // that matches adapters by NetConnectionID finds the Name there. The returned Bag holds one
  // reference, owned by the caller.
  if (_wcsicmp(className.c_str(), L"Win32_NetworkAdapter") == 0 && !bag->Has(L"NetConnectionID")) {
    VARIANT id;
    VariantInit(&id);
    o->Get(L"Name", 0, &id, nullptr, nullptr);
    bag->Add(L"NetConnectionID", CIM_STRING, &id);
    VariantClear(&id);
  }
  return bag;
}

// A __PARAMETERS bag whose declared properties are all null; SpawnInstance on it yields an empty
// input object.
Bag* Signature(std::initializer_list<std::pair<const wchar_t*, CIMTYPE>> params) {
  Bag* b = new Bag(L"__PARAMETERS", L"");
  for (const auto& p : params) b->Add(p.first, p.second);
  return b;
}

// The configuration class with the four methods Wine lacks.
Bag* ConfigurationClass() {
  Bag* c = new Bag(L"Win32_NetworkAdapterConfiguration", L"");
  // The class has no properties, only methods, and an empty relpath, so __RELPATH reads as null.
  const CIMTYPE strings = CIM_STRING | CIM_FLAG_ARRAY;
  // Each method gets its own ReturnValue bag because AddMethod takes over each reference; one
  // shared bag would be released once per method.
  auto out = [] { return Signature({{L"ReturnValue", CIM_UINT32}}); };
  c->AddMethod(L"EnableDHCP", nullptr, out());
  c->AddMethod(L"SetDNSServerSearchOrder", Signature({{L"DNSServerSearchOrder", strings}}), out());
  c->AddMethod(L"EnableStatic", Signature({{L"IPAddress", strings}, {L"SubnetMask", strings}}),
               out());
  // The metric is declared as a uint16 array; PutSettings and the callers carry it as 32-bit
  // integers.
  c->AddMethod(L"SetGateways",
               Signature({{L"DefaultIPGateway", strings},
                          {L"GatewayCostMetric", CIM_UINT16 | CIM_FLAG_ARRAY}}),
               out());
  return c;
}

// For example {"a","b"} gives "{a,b}", and an empty list gives "{}".
std::string Show(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : ",") + i;
  return "{" + s + "}";
}

// Owns one reference to Wine's real services, released in the destructor.
class Services final : public IWbemServices {
 public:
  explicit Services(IWbemServices* real) : real_(real) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWbemServices) {
      *out = static_cast<IWbemServices*>(this);
      AddRef();
      return S_OK;
    }
    // The security object is handed out without a count, so blanket calls on these services reach
    // g_security.
    if (riid == IID_IClientSecurity) {
      *out = static_cast<IClientSecurity*>(&g_security);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // The query runs on Wine and every object is copied at once with an infinite wait. The caller's
  // own waits therefore happen only on the BagEnum, where they are recorded and can be made to run
  // out.
  HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR language, const BSTR query, LONG flags,
                                      IWbemContext* ctx, IEnumWbemClassObject** out) override {
    IEnumWbemClassObject* results = nullptr;
    HRESULT hr = real_->ExecQuery(language, query, flags, ctx, &results);
    if (FAILED(hr)) return hr;
    std::vector<Bag*> copies;
    for (;;) {
      IWbemClassObject* o = nullptr;
      ULONG got = 0;
      hr = results->Next(WBEM_INFINITE, 1, &o, &got);
      // Ends at a failure or when no object comes; WBEM_S_FALSE with nothing returned is the
      // normal end.
      if (FAILED(hr) || got == 0) break;
      copies.push_back(CopyOf(o));
      o->Release();
    }
    results->Release();
    // On a failed enumeration the copies made so far are released and the failure is returned.
    if (FAILED(hr)) {
      for (Bag* b : copies) b->Release();
      return hr;
    }
    // An adapter the methods have changed is answered as they left it.
    for (Bag* b : copies) {
      VARIANT cls, index;
      VariantInit(&cls);
      VariantInit(&index);
      b->Get(L"__CLASS", 0, &cls, nullptr, nullptr);
      b->Get(L"Index", 0, &index, nullptr, nullptr);
      // The Index as text, for example "7", which is the key of now.
      std::vector<std::string> key = Items(index);
      if (cls.vt == VT_BSTR && _wcsicmp(cls.bstrVal, L"Win32_NetworkAdapterConfiguration") == 0 &&
          !key.empty() && g_state->now.count(key[0]))
        PutSettings(*b, g_state->now[key[0]]);
      VariantClear(&cls);
      VariantClear(&index);
    }
    *out = new BagEnum(std::move(copies), TimesOut("query"));
    return WBEM_S_NO_ERROR;
  }

  HRESULT STDMETHODCALLTYPE GetObject(const BSTR path, LONG flags, IWbemContext* ctx,
                                      IWbemClassObject** out, IWbemCallResult** result) override {
    // Only the bare class name, in any case, is served here. An object path with a key, such as
    // Win32_NetworkAdapterConfiguration.Index=7, goes to Wine.
    if (path && _wcsicmp(path, L"Win32_NetworkAdapterConfiguration") == 0) {
      if (out) *out = nullptr;
      if (result) {
        // Semisynchronous: the class comes through the call result.
        *result = new CallResult(ConfigurationClass(), WBEM_S_NO_ERROR, TimesOut("GetObject"));
        return WBEM_S_NO_ERROR;
      }
      if (!out) return WBEM_E_INVALID_PARAMETER;
      *out = ConfigurationClass();
      return WBEM_S_NO_ERROR;
    }
    return real_->GetObject(path, flags, ctx, out, result);
  }

  HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR path, const BSTR method, LONG flags,
                                       IWbemContext* ctx, IWbemClassObject* in,
                                       IWbemClassObject** out, IWbemCallResult** result) override {
    if (out) *out = nullptr;
    // Without a call result the method runs at once, and no planned time-out is used up.
    if (!result) return Exec(path, method, in, out);
    // Semisynchronous: the answer (or the failure) comes through the call
    // result, and its wait may run out as a busy WMI's would.
    (void)flags;
    (void)ctx;
    *result = nullptr;
    // Exec runs even when the wait is set to run out, so the settings change as if WMI had acted;
    // only the answer is withheld from the caller.
    const bool timesOut = TimesOut(Narrow(method));
    IWbemClassObject* answer = nullptr;
    HRESULT hr = Exec(path, method, in, &answer);
    *result = new CallResult(answer, hr, timesOut);
    return WBEM_S_NO_ERROR;
  }

  // The text after the prefix is the adapter's key, so "Win32_NetworkAdapterConfiguration.Index=7"
  // gives "7". Any other path gives WBEM_E_NOT_FOUND.
  HRESULT Exec(const BSTR path, const BSTR method, IWbemClassObject* in, IWbemClassObject** out) {
    std::string p = Narrow(path), m = Narrow(method);
    const std::string prefix = "Win32_NetworkAdapterConfiguration.Index=";
    if (!StartsWithNoCase(p, prefix)) return WBEM_E_NOT_FOUND;
    std::string index = p.substr(prefix.size());

    // The arguments given, in the order of their names.
    std::map<std::string, std::vector<std::string>, LessNoCase> args;
    // Both maps ignore case, so lastTypes comes out sorted by argument name. Null arguments are
    // left out of both.
    std::map<std::string, VARTYPE, LessNoCase> types;
    if (in) {
      in->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY);
      BSTR name = nullptr;
      VARIANT v;
      VariantInit(&v);
      while (in->Next(0, &name, &v, nullptr, nullptr) == WBEM_S_NO_ERROR) {
        if (v.vt != VT_NULL && v.vt != VT_EMPTY) {
          args[Narrow(name)] = Items(v);
          types[Narrow(name)] = v.vt;
        }
        SysFreeString(name);
        VariantClear(&v);
      }
      in->EndEnumeration();
    }
    State& s = *g_state;
    // Replaced on every call, even one that then fails.
    s.lastTypes.clear();
    for (const auto& [name, vt] : types) s.lastTypes.push_back(name + ":" + std::to_string(vt));
    std::string call = m + "(";
    bool firstArg = true;
    for (const auto& [name, items] : args) {
      call += (firstArg ? "" : ", ") + name + "=" + Show(items);
      firstArg = false;
    }
    call += ") -> ";

    // The first call on an adapter takes its settings from Wine; if that fails, the method fails
    // with the same code.
    if (!s.now.count(index)) {
      HRESULT hr = Seed(index);
      if (FAILED(hr)) return hr;
    }
    long value = 0;
    // Planned failures are checked before any setting changes. A smaller code, for example
    // FailNext("EnableStatic", 66), answers ReturnValue 66 and leaves the settings as they were.
    for (auto it = s.failures.begin(); it != s.failures.end(); ++it) {
      if (!EqualNoCase(it->first, m)) continue;
      uint32_t code = it->second;
      s.failures.erase(it);
      if (code >= 0x80000000u) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(code));
        s.calls.push_back(call + "error " + hex);
        return static_cast<HRESULT>(code);
      }
      value = static_cast<long>(code);
      return Answer(call, value, out);
    }
    // The live settings that later queries report through PutSettings.
    Settings& a = s.now[index];
    if (EqualNoCase(m, "EnableDHCP")) {
      // EnableDHCP goes back to the values Wine first reported but keeps the current DNS list.
      Settings dns{{"DNSServerSearchOrder", a["DNSServerSearchOrder"]}};
      a = s.seed[index];
      a["DHCPEnabled"] = {"1"};
      a["DNSServerSearchOrder"] = dns["DNSServerSearchOrder"];
    } else if (EqualNoCase(m, "SetDNSServerSearchOrder")) {
      // A missing argument gives an empty list through operator[].
      a["DNSServerSearchOrder"] = args["DNSServerSearchOrder"];
    } else if (EqualNoCase(m, "EnableStatic")) {
      a["DHCPEnabled"] = {"0"};
      a["IPAddress"] = args["IPAddress"];
      a["IPSubnet"] = args["SubnetMask"];
    } else if (EqualNoCase(m, "SetGateways")) {
      a["DefaultIPGateway"] = args["DefaultIPGateway"];
      // Without a gateway the metric list is emptied too.
      a["GatewayCostMetric"] =
          args["DefaultIPGateway"].empty() ? std::vector<std::string>() : args["GatewayCostMetric"];
    } else {
      // Any other method name is logged with an error and refused as an invalid method.
      s.calls.push_back(call + "error 0x8004102e");
      return WBEM_E_INVALID_METHOD;
    }
    return Answer(call, value, out);
  }

  // The rest passes on to Wine.
  HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR a, LONG b, IWbemContext* c, IWbemServices** d,
                                          IWbemCallResult** e) override {
    return real_->OpenNamespace(a, b, c, d, e);
  }
  HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink* a) override {
    return real_->CancelAsyncCall(a);
  }
  HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG a, IWbemObjectSink** b) override {
    return real_->QueryObjectSink(a, b);
  }
  HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR a, LONG b, IWbemContext* c,
                                           IWbemObjectSink* d) override {
    return real_->GetObjectAsync(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject* a, LONG b, IWbemContext* c,
                                     IWbemCallResult** d) override {
    return real_->PutClass(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject* a, LONG b, IWbemContext* c,
                                          IWbemObjectSink* d) override {
    return real_->PutClassAsync(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR a, LONG b, IWbemContext* c,
                                        IWbemCallResult** d) override {
    return real_->DeleteClass(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR a, LONG b, IWbemContext* c,
                                             IWbemObjectSink* d) override {
    return real_->DeleteClassAsync(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR a, LONG b, IWbemContext* c,
                                            IEnumWbemClassObject** d) override {
    return real_->CreateClassEnum(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR a, LONG b, IWbemContext* c,
                                                 IWbemObjectSink* d) override {
    return real_->CreateClassEnumAsync(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject* a, LONG b, IWbemContext* c,
                                        IWbemCallResult** d) override {
    return real_->PutInstance(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject* a, LONG b, IWbemContext* c,
                                             IWbemObjectSink* d) override {
    return real_->PutInstanceAsync(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR a, LONG b, IWbemContext* c,
                                           IWbemCallResult** d) override {
    return real_->DeleteInstance(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR a, LONG b, IWbemContext* c,
                                                IWbemObjectSink* d) override {
    return real_->DeleteInstanceAsync(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR a, LONG b, IWbemContext* c,
                                               IEnumWbemClassObject** d) override {
    return real_->CreateInstanceEnum(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR a, LONG b, IWbemContext* c,
                                                    IWbemObjectSink* d) override {
    return real_->CreateInstanceEnumAsync(a, b, c, d);
  }
  HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR a, const BSTR b, LONG c, IWbemContext* d,
                                           IWbemObjectSink* e) override {
    return real_->ExecQueryAsync(a, b, c, d, e);
  }
  HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR a, const BSTR b, LONG c,
                                                  IWbemContext* d,
                                                  IEnumWbemClassObject** e) override {
    return real_->ExecNotificationQuery(a, b, c, d, e);
  }
  HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(const BSTR a, const BSTR b, LONG c,
                                                       IWbemContext* d,
                                                       IWbemObjectSink* e) override {
    return real_->ExecNotificationQueryAsync(a, b, c, d, e);
  }
  // Only the synchronous and semisynchronous forms of ExecMethod are served.
  HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                            IWbemClassObject*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }

 private:
  ~Services() { real_->Release(); }

  // The adapter's settings as Wine reports them.
  HRESULT Seed(const std::string& index) {
    // Asks Wine directly, not through ExecQuery, so overrides in now do not apply and the wait is
    // not recorded.
    BSTR language = SysAllocString(L"WQL");
    BSTR query = NewBstr("SELECT * FROM Win32_NetworkAdapterConfiguration WHERE Index = " + index);
    IEnumWbemClassObject* results = nullptr;
    HRESULT hr = real_->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY, nullptr, &results);
    SysFreeString(language);
    SysFreeString(query);
    if (FAILED(hr)) return hr;
    IWbemClassObject* o = nullptr;
    ULONG got = 0;
    results->Next(WBEM_INFINITE, 1, &o, &got);
    results->Release();
    // An index with no configuration gives WBEM_E_NOT_FOUND, which Exec returns.
    if (got == 0 || !o) return WBEM_E_NOT_FOUND;
    wmi::Object copy;
    o->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY);
    BSTR name = nullptr;
    VARIANT v;
    VariantInit(&v);
    while (o->Next(0, &name, &v, nullptr, nullptr) == WBEM_S_NO_ERROR) {
      if (v.vt != VT_NULL && v.vt != VT_EMPTY)
        copy.props[Narrow(name)] = wmi::Value::Array(Items(v));
      SysFreeString(name);
      VariantClear(&v);
    }
    o->EndEnumeration();
    o->Release();
    // seed and now both start as Wine's values; EnableDHCP later restores seed.
    g_state->seed[index] = g_state->now[index] = FromObject(copy);
    return S_OK;
  }

  // Logs the call with its value and, when asked, answers a ReturnValue carried as VT_I4 under
  // CIM_UINT32.
  HRESULT Answer(const std::string& call, long value, IWbemClassObject** out) {
    g_state->calls.push_back(call + std::to_string(value));
    if (out) {
      Bag* b = new Bag(L"__PARAMETERS", L"");
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_I4;
      v.lVal = value;
      b->Add(L"ReturnValue", CIM_UINT32, &v);
      *out = b;
    }
    return WBEM_S_NO_ERROR;
  }

  LONG refs_ = 1;
  IWbemServices* real_;
};

// Wine's own locator, from its DLL, whatever is registered over its class.
HRESULT RealLocator(IWbemLocator** out) {
  // The DLL's DllGetClassObject is called directly because CoCreateInstance of CLSID_WbemLocator
  // would reach g_factory and so this Locator again.
  HMODULE dll = LoadLibraryA("wbemprox.dll");
  if (!dll) return HRESULT_FROM_WIN32(GetLastError());
  using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
  if (!get) return HRESULT_FROM_WIN32(GetLastError());
  IClassFactory* factory = nullptr;
  HRESULT hr = get(CLSID_WbemLocator, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, IID_IWbemLocator, reinterpret_cast<void**>(out));
  factory->Release();
  return hr;
}

class Locator final : public IWbemLocator {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWbemLocator) {
      *out = static_cast<IWbemLocator*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR resource, const BSTR user, const BSTR password,
                                          const BSTR locale, LONG flags, const BSTR authority,
                                          IWbemContext* ctx, IWbemServices** out) override {
    // The flags are recorded before connecting, so even a failed connection shows in ConnectFlags.
    // Each connection fetches a fresh real locator.
    if (g_state) g_state->connectFlags.push_back(flags);
    IWbemLocator* real = nullptr;
    HRESULT hr = RealLocator(&real);
    if (FAILED(hr)) return hr;
    IWbemServices* services = nullptr;
    hr = real->ConnectServer(resource, user, password, locale, flags, authority, ctx, &services);
    real->Release();
    if (FAILED(hr)) return hr;
    *out = new Services(services);
    return WBEM_S_NO_ERROR;
  }

 private:
  LONG refs_ = 1;
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as the test
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // The Locator starts with one reference, QueryInterface adds the caller's, and Release drops the
  // first. The caller ends up with the only reference, or with nothing when the interface is
  // refused, and then the Locator is deleted.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    Locator* l = new Locator;
    HRESULT hr = l->QueryInterface(riid, out);
    l->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

WmiStandIn::WmiStandIn() {
  // A second initialization on this thread gives S_FALSE, which also counts as success, so each
  // success is balanced by CoUninitialize in the destructor.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  comStarted_ = SUCCEEDED(hr);
  // State exists before the factory is registered, so every object the factory creates finds it.
  g_state = new State;
  DWORD cookie = 0;
  // Registered in-process for multiple use, so every locator created in this process comes from
  // g_factory until the destructor revokes it. On failure, why_ holds the HRESULT and cookie_ is
  // not set.
  hr = CoRegisterClassObject(CLSID_WbemLocator, &g_factory, CLSCTX_INPROC_SERVER,
                             REGCLS_MULTIPLEUSE, &cookie);
  if (FAILED(hr)) {
    char text[64];
    std::snprintf(text, sizeof text, "CoRegisterClassObject failed: 0x%08lx",
                  static_cast<unsigned long>(hr));
    why_ = text;
    return;
  }
  cookie_ = cookie;
}

WmiStandIn::~WmiStandIn() {
  // The registration is revoked before State is deleted, so no new connection reaches the fakes
  // once the state is gone.
  if (cookie_) CoRevokeClassObject(cookie_);
  delete g_state;
  g_state = nullptr;
  if (comStarted_) CoUninitialize();
}

std::string WmiStandIn::Setting(const std::string& index, const std::string& key) {
  if (!g_state->now.count(index)) {
    // Wine's answer, through the stand-in as zelname would ask.
    std::vector<wmi::Object> found;
    if (!wmi::Query("SELECT * FROM Win32_NetworkAdapterConfiguration WHERE Index = " + index,
                    found) ||
        found.empty())
      return "<no adapter>";
    g_state->seed[index] = g_state->now[index] = FromObject(found[0]);
  }
  std::string joined;
  for (const std::string& item : g_state->now[index][key])
    joined += (joined.empty() ? "" : " ") + item;
  return joined;
}

// Each call queues one failure, used up by the first matching method call.
void WmiStandIn::FailNext(const std::string& method, uint32_t code) {
  g_state->failures.emplace_back(method, code);
}

void WmiStandIn::StartFrom(const std::string& index,
                           const std::map<std::string, std::string>& settings) {
  Setting(index, "DHCPEnabled");  // Wine's answer first: what DHCP gives
  Settings& now = g_state->now[index];
  // Each value is split by SplitBlanks into a list; keys not given keep Wine's values.
  for (const auto& [key, value] : settings) now[key] = SplitBlanks(value);
}

// what is a method name, "GetObject" or "query", matched without case.
void WmiStandIn::TimeOutNext(const std::string& what) { g_state->timeOuts.push_back(what); }

std::vector<long> WmiStandIn::Waits() const { return g_state->waits; }

std::vector<long> WmiStandIn::ConnectFlags() const { return g_state->connectFlags; }

// Set back to S_OK to let later connections through again.
void WmiStandIn::AnswerBlanketWith(long hr) { g_state->blanket = static_cast<HRESULT>(hr); }

std::vector<std::string> WmiStandIn::Calls() const { return g_state->calls; }

std::vector<std::string> WmiStandIn::LastArgumentTypes() const { return g_state->lastTypes; }

}  // namespace zel::test
