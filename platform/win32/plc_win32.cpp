// The visualisation runtime's data object, created by its name through
// automation. Where it is not registered there is no object.
#include "platform/plc.h"

#include <oaidl.h>
#include <objbase.h>

#include "platform/win32/win.h"

namespace zel::plc {

namespace {

// Initialises COM for this thread as a single-threaded apartment for one call. It uninitialises
// only after a successful init, and S_FALSE (already initialised) counts as success and must be
// balanced too.
struct ComScope {
  ComScope() : hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  HRESULT hr;
};

// With a length of -1, n counts the terminating NUL, so the result is cut at the first NUL. A
// failed conversion gives an empty string.
std::wstring Wide(const std::string& ansi) {
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? static_cast<size_t>(n) : 1u, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &w[0], n);
  w.resize(wcslen(w.c_str()));
  return w;
}

}  // namespace

// Each call initialises COM, creates the object from its ProgID and finds "ReadData" by name. It
// then invokes it with the address as one BSTR and turns the result into a 32-bit integer. Any
// failed step gives false and leaves value unchanged.
bool ReadData(const std::string& address, int32_t& value) {
  ComScope com;
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(L"HMI.clsLumiq", &clsid))) return false;
  IDispatch* object = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&object))) ||
      !object)
    return false;
  bool ok = false;
  DISPID id;
  OLECHAR* name = const_cast<OLECHAR*>(L"ReadData");
  if (SUCCEEDED(object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) {
    VARIANT arg, result;
    VariantInit(&arg);
    VariantInit(&result);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(Wide(address).c_str());
    // One positional argument and no named ones.
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    if (SUCCEEDED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                 &result, nullptr, nullptr)) &&
        SUCCEEDED(VariantChangeType(&result, &result, 0, VT_I4))) {
      value = result.lVal;
      ok = true;
    }
    // Frees the BSTR and anything the result held, whether or not the call worked.
    VariantClear(&arg);
    VariantClear(&result);
  }
  object->Release();
  return ok;
}

}  // namespace zel::plc
