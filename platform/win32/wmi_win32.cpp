// WMI through COM: IWbemLocator on root\cimv2, ExecQuery for the queries,
// and ExecMethod with in-parameters made from the method's own signature,
// so each argument gets the type the method declares. Every call is
// semisynchronous: no wait for WMI's answer lasts longer than
// kCallTimeoutMs, and a wait that runs out fails the call like any error
// (a hung WMI service must not hang a panel at boot).
#include <cstdio>
#include <vector>

#include "platform/errors.h"
#include "platform/win32/com_win32.h"
#include "platform/wmi.h"
// clang-format off
#include "platform/win32/win.h"
#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>
// clang-format on

namespace zel::wmi {

namespace {

// COM for the calling thread, for as long as one call lasts, with the
// process's security (the scripting moniker's impersonation).
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {
    if (FAILED(Result())) return;
    security_ = win32::SetUpComSecurity();
  }
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  // Already set up in another model is fine: COM is there.
  HRESULT Result() const {
    HRESULT com = hr_ == RPC_E_CHANGED_MODE ? S_OK : hr_;
    return FAILED(com) ? com : security_;
  }

 private:
  HRESULT hr_;
  HRESULT security_ = S_OK;
};

template <class T>
class Ptr {
 public:
  Ptr() = default;
  ~Ptr() { Reset(); }
  Ptr(const Ptr&) = delete;
  Ptr& operator=(const Ptr&) = delete;
  T** Out() {
    Reset();
    return &p_;
  }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(const std::string& ansi) {
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    b_ = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (b_ && n > 0)
      MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), b_, n);
  }
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return b_; }

 private:
  BSTR b_ = nullptr;
};

class Variant {
 public:
  Variant() { VariantInit(&v_); }
  ~Variant() { VariantClear(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT* Out() {
    VariantClear(&v_);
    return &v_;
  }
  const VARIANT& Get() const { return v_; }

 private:
  VARIANT v_;
};

std::string Ansi(const wchar_t* w, int length = -1) {
  if (!w) return "";
  int n = WideCharToMultiByte(CP_ACP, 0, w, length, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w, length, &s[0], n, nullptr, nullptr);
  if (length < 0 && !s.empty()) s.pop_back();  // the terminating NUL
  return s;
}

bool FailHr(HRESULT hr) {
  SetLastErrorCode(static_cast<uint32_t>(hr));
  return false;
}

const LCID kInvariant = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

// A string up to its first NUL (Wine's strings may be longer than their
// text).
std::string BstrText(BSTR b) {
  if (!b) return "";
  UINT n = SysStringLen(b), i = 0;
  while (i < n && b[i] != 0) ++i;
  return Ansi(b, static_cast<int>(i));
}

// One scalar VARIANT as text.
std::string ScalarText(const VARIANT& v) {
  if (v.vt == VT_BOOL) return v.boolVal != VARIANT_FALSE ? "True" : "False";
  if (v.vt == VT_BSTR) return BstrText(v.bstrVal);
  VARIANT text;
  VariantInit(&text);
  std::string s;
  if (SUCCEEDED(VariantChangeTypeEx(&text, const_cast<VARIANT*>(&v), kInvariant, 0, VT_BSTR)))
    s = BstrText(text.bstrVal);
  VariantClear(&text);
  return s;
}

Value ToValue(const VARIANT& v) {
  if (v.vt == VT_NULL || v.vt == VT_EMPTY) return Value::Null();
  if (!(v.vt & VT_ARRAY)) return Value::Scalar(ScalarText(v));
  Value out = Value::Array({});
  SAFEARRAY* a = (v.vt & VT_BYREF) ? *v.pparray : v.parray;
  LONG lo = 0, hi = -1;
  if (!a || SafeArrayGetDim(a) != 1 || FAILED(SafeArrayGetLBound(a, 1, &lo)) ||
      FAILED(SafeArrayGetUBound(a, 1, &hi)))
    return out;
  VARTYPE type = static_cast<VARTYPE>(v.vt & VT_TYPEMASK);
  for (LONG i = lo; i <= hi; ++i) {
    VARIANT element;
    VariantInit(&element);
    if (type == VT_VARIANT) {
      SafeArrayGetElement(a, &i, &element);
    } else {
      element.vt = type;
      // The element lands in the VARIANT's value field, whatever its type.
      if (FAILED(SafeArrayGetElement(a, &i, &element.llVal))) element.vt = VT_EMPTY;
    }
    out.items.push_back(ScalarText(element));
    VariantClear(&element);
  }
  return out;
}

// The automation type WMI uses for a CIM type.
VARTYPE AutomationType(CIMTYPE cim) {
  switch (cim & ~CIM_FLAG_ARRAY) {
    case CIM_BOOLEAN:
      return VT_BOOL;
    case CIM_UINT8:
      return VT_UI1;
    case CIM_SINT8:
    case CIM_SINT16:
      return VT_I2;
    case CIM_UINT16:
    case CIM_SINT32:
    case CIM_UINT32:
      return VT_I4;
    case CIM_REAL32:
      return VT_R4;
    case CIM_REAL64:
      return VT_R8;
    default:
      return VT_BSTR;  // strings, 64-bit numbers, dates, references
  }
}

// text as a VARIANT of type vt.
HRESULT FromText(const std::string& text, VARTYPE vt, VARIANT& out) {
  VariantInit(&out);
  if (vt == VT_BOOL) {
    out.vt = VT_BOOL;
    bool on = text == "1" || text == "-1" || _stricmp(text.c_str(), "true") == 0;
    out.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  Bstr b(text);
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = b.Get();  // still b's: the conversion copies
  return VariantChangeTypeEx(&out, &source, kInvariant, 0, vt);
}

// The argument as the method declares it (cim), into out.
HRESULT ToVariant(const Value& value, CIMTYPE cim, VARIANT& out) {
  VariantInit(&out);
  if (value.null) {
    out.vt = VT_NULL;
    return S_OK;
  }
  VARTYPE vt = AutomationType(cim);
  if (!(cim & CIM_FLAG_ARRAY)) {
    if (value.items.empty()) return WBEM_E_TYPE_MISMATCH;
    return FromText(value.items[0], vt, out);
  }
  SAFEARRAY* a = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(value.items.size()));
  if (!a) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(value.items.size()); ++i) {
    VARIANT element;
    HRESULT hr = FromText(value.items[static_cast<size_t>(i)], vt, element);
    if (SUCCEEDED(hr))
      hr = SafeArrayPutElement(
          a, &i,
          vt == VT_BSTR ? static_cast<void*>(element.bstrVal) : static_cast<void*>(&element.llVal));
    VariantClear(&element);
    if (FAILED(hr)) {
      SafeArrayDestroy(a);
      return hr;
    }
  }
  out.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  out.parray = a;
  return S_OK;
}

HRESULT Connect(Ptr<IWbemServices>& services) {
  Ptr<IWbemLocator> locator;
  HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.Out()));
  if (FAILED(hr)) return hr;
  Bstr space("root\\cimv2");
  // The connection too gives up after two minutes at the most.
  hr = locator->ConnectServer(space.Get(), nullptr, nullptr, nullptr,
                              WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr, services.Out());
  if (FAILED(hr)) return hr;
  // The scripting moniker's impersonation; an in-process service has no
  // proxy to set it on (it has no IClientSecurity).
  hr = CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                         RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(hr) && hr != E_NOINTERFACE) return hr;
  return S_OK;
}

// The object of a semisynchronous call, waited for at most kCallTimeoutMs.
// A provider that answered at once leaves no call result but the object.
HRESULT Await(HRESULT hr, Ptr<IWbemCallResult>& call, Ptr<IWbemClassObject>& object) {
  if (FAILED(hr)) return hr;
  if (!call) return object ? S_OK : static_cast<HRESULT>(WBEM_E_FAILED);
  object.Reset();
  hr = call->GetResultObject(static_cast<LONG>(kCallTimeoutMs), object.Out());
  if (hr == static_cast<HRESULT>(WBEM_S_TIMEDOUT)) return static_cast<HRESULT>(kCallTimedOut);
  if (FAILED(hr)) return hr;
  return object ? S_OK : static_cast<HRESULT>(WBEM_E_FAILED);
}

Object ToObject(IWbemClassObject* o) {
  Object out;
  Variant path;
  if (SUCCEEDED(o->Get(L"__RELPATH", 0, path.Out(), nullptr, nullptr)) && path.Get().vt == VT_BSTR)
    out.path = ScalarText(path.Get());
  if (FAILED(o->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY))) return out;
  for (;;) {
    BSTR name = nullptr;
    Variant value;
    if (o->Next(0, &name, value.Out(), nullptr, nullptr) != WBEM_S_NO_ERROR) break;
    out.props[Ansi(name)] = ToValue(value.Get());
    SysFreeString(name);
  }
  o->EndEnumeration();
  return out;
}

// The class of a relative or full object path ("Class.Key=1").
std::string ClassOf(const std::string& path) {
  size_t colon = path.rfind(':');
  std::string rest = colon == std::string::npos ? path : path.substr(colon + 1);
  size_t dot = rest.find('.');
  return dot == std::string::npos ? rest : rest.substr(0, dot);
}

bool ReadReturnValue(IWbemClassObject* out, long& result) {
  if (!out) return FailHr(WBEM_E_FAILED);
  Variant value;
  HRESULT hr = out->Get(L"ReturnValue", 0, value.Out(), nullptr, nullptr);
  if (FAILED(hr)) return FailHr(hr);
  Variant number;
  hr = VariantChangeType(number.Out(), const_cast<VARIANT*>(&value.Get()), 0, VT_I4);
  if (FAILED(hr)) return FailHr(WBEM_E_FAILED);
  result = number.Get().lVal;
  return true;
}

}  // namespace

bool Query(const std::string& wql, std::vector<Object>& objects) {
  objects.clear();
  ComScope com;
  if (FAILED(com.Result())) return FailHr(com.Result());
  Ptr<IWbemServices> services;
  HRESULT hr = Connect(services);
  if (FAILED(hr)) return FailHr(hr);
  Ptr<IEnumWbemClassObject> results;
  Bstr language("WQL"), query(wql);
  hr = services->ExecQuery(language.Get(), query.Get(),
                           WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                           results.Out());
  if (FAILED(hr)) return FailHr(hr);
  for (;;) {
    Ptr<IWbemClassObject> o;
    ULONG got = 0;
    hr = results->Next(static_cast<LONG>(kCallTimeoutMs), 1, o.Out(), &got);
    if (hr == static_cast<HRESULT>(WBEM_S_TIMEDOUT)) hr = static_cast<HRESULT>(kCallTimedOut);
    if (FAILED(hr)) {
      objects.clear();
      return FailHr(hr);
    }
    if (got == 0 || !o) break;
    objects.push_back(ToObject(o.Get()));
  }
  SetLastErrorCode(0);
  return true;
}

bool CallMethod(const std::string& objectPath, const std::string& method, const Values& args,
                long& result) {
  result = 0;
  ComScope com;
  if (FAILED(com.Result())) return FailHr(com.Result());
  Ptr<IWbemServices> services;
  HRESULT hr = Connect(services);
  if (FAILED(hr)) return FailHr(hr);

  Bstr className(ClassOf(objectPath)), methodName(method);
  Ptr<IWbemClassObject> definition, signature, in;
  Ptr<IWbemCallResult> classCall;
  hr = Await(services->GetObject(className.Get(), WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                 definition.Out(), classCall.Out()),
             classCall, definition);
  if (FAILED(hr)) return FailHr(hr);
  hr = definition->GetMethod(methodName.Get(), 0, signature.Out(), nullptr);
  if (FAILED(hr))
    return FailHr(hr == static_cast<HRESULT>(WBEM_E_NOT_FOUND)
                      ? static_cast<HRESULT>(WBEM_E_INVALID_METHOD)
                      : hr);
  if (signature) {
    hr = signature->SpawnInstance(0, in.Out());
    if (FAILED(hr)) return FailHr(hr);
  }
  for (const auto& [name, value] : args) {
    Bstr argName(name);
    CIMTYPE cim = CIM_EMPTY;
    if (!in || FAILED(signature->Get(argName.Get(), 0, nullptr, &cim, nullptr)))
      return FailHr(WBEM_E_INVALID_METHOD_PARAMETERS);
    VARIANT v;
    hr = ToVariant(value, cim, v);
    if (SUCCEEDED(hr)) hr = in->Put(argName.Get(), 0, &v, 0);
    VariantClear(&v);
    if (FAILED(hr)) return FailHr(hr);
  }

  Bstr path(objectPath);
  Ptr<IWbemClassObject> out;
  Ptr<IWbemCallResult> call;
  hr = Await(services->ExecMethod(path.Get(), methodName.Get(), WBEM_FLAG_RETURN_IMMEDIATELY,
                                  nullptr, in.Get(), out.Out(), call.Out()),
             call, out);
  if (FAILED(hr)) return FailHr(hr);
  if (!ReadReturnValue(out.Get(), result)) return false;
  SetLastErrorCode(0);
  return true;
}

}  // namespace zel::wmi
