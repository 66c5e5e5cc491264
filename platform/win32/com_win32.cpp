// COM for the program's thread: the process's security and the message
// filter of its outgoing calls.
#include "platform/win32/com_win32.h"

#include <utility>

#include "platform/com_calls.h"
#include "platform/forms.h"
// clang-format off
#include <objbase.h>
// clang-format on

namespace zel {

namespace win32 {

HRESULT SetUpComSecurity() {
  HRESULT hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  // Once per process: set up before (by this program or COM itself) is fine.
  return hr == RPC_E_TOO_LATE ? S_OK : hr;
}

}  // namespace win32

namespace com {

namespace {

// A call to a busy server is retried until its time is up, then given up
// with the server-busy text; a call that takes long tells the user who acts
// on a window meanwhile, once per call.
class Filter final : public IMessageFilter {
 public:
  explicit Filter(CallFilter texts) : f_(std::move(texts)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMessageFilter) {
      *out = static_cast<IMessageFilter*>(this);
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

  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
    return SERVERCALL_ISHANDLED;
  }
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsedMs, DWORD rejectType) override {
    const DWORD giveUp = static_cast<DWORD>(-1);
    if (rejectType != SERVERCALL_RETRYLATER) return giveUp;  // refused for good
    if (elapsedMs < f_.serverBusyTimeoutMs) return 100;      // again in 100 ms
    ui::MessageBox(f_.serverBusyText, ui::kOkOnly | ui::kExclamation, f_.title);
    return giveUp;  // the call fails, and its caller reports it
  }
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD elapsedMs, DWORD) override {
    if (elapsedMs < f_.requestPendingTimeoutMs) {
      told_ = false;  // a new call
    } else if (!told_) {
      told_ = true;
      ui::MessageBox(f_.requestPendingText, ui::kOkOnly | ui::kExclamation, f_.title);
    }
    return PENDINGMSG_WAITDEFPROCESS;
  }

 private:
  ~Filter() = default;
  LONG refs_ = 1;
  CallFilter f_;
  bool told_ = false;
};

bool FailHr(HRESULT hr) {
  SetLastErrorCode(static_cast<uint32_t>(hr));
  return false;
}

}  // namespace

bool SetUpOutgoingCalls(const CallFilter& filter) {
  // COM stays set up for the rest of the program: the filter lives with it.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return FailHr(hr);  // in another model the filter cannot be set
  hr = win32::SetUpComSecurity();
  if (FAILED(hr)) return FailHr(hr);
  Filter* ours = new Filter(filter);
  IMessageFilter* previous = nullptr;
  hr = CoRegisterMessageFilter(ours, &previous);
  ours->Release();  // COM keeps its own reference
  if (previous) previous->Release();
  if (FAILED(hr)) return FailHr(hr);
  return true;
}

}  // namespace com

}  // namespace zel
