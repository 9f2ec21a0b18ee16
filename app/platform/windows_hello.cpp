#include "platform/windows_hello.h"

#ifdef _WIN32
#include <asyncinfo.h>
#include <inspectable.h>
#include <roapi.h>
#include <winstring.h>

// The few WinRT interfaces of Windows.Security.Credentials.UI that are needed, declared here
// because the mingw-w64 headers do not carry them. Layouts and IIDs are those of the Windows SDK.
namespace {

enum UserConsentVerifierAvailability : int { Available = 0 };
enum UserConsentVerificationResult : int { Verified = 0 };

// IAsyncOperation<T> for an enum T: IInspectable, then put_Completed, get_Completed, GetResults.
struct AsyncOperationOfEnum : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(int* result) = 0;
};

struct IUserConsentVerifierStatics : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CheckAvailabilityAsync(AsyncOperationOfEnum** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    RequestVerificationAsync(HSTRING message, AsyncOperationOfEnum** operation) = 0;
};

struct IUserConsentVerifierInterop : public IInspectable {
    virtual HRESULT STDMETHODCALLTYPE RequestVerificationForWindowAsync(HWND appWindow,
                                                                        HSTRING message,
                                                                        REFIID riid,
                                                                        void** operation) = 0;
};

constexpr IID iidStatics = {
    0xaf4f3f91, 0x564c, 0x4ddc, {0xb8, 0xb8, 0x97, 0x34, 0x47, 0x62, 0x7c, 0x0c}};
constexpr IID iidInterop = {
    0x39e050c3, 0x4e74, 0x441a, {0x8d, 0xc0, 0xb8, 0x11, 0x04, 0xdf, 0x94, 0x9c}};
// IAsyncOperation<UserConsentVerificationResult>
constexpr IID iidVerificationOperation = {
    0xfd596ffd, 0x2318, 0x558f, {0x9d, 0xbe, 0xd2, 0x1d, 0xf4, 0x37, 0x64, 0xa5}};
constexpr IID iidAsyncInfo = {
    0x00000036, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

template <typename T> struct Releasing {
    T* p = nullptr;
    ~Releasing() {
        if (p)
            p->Release();
    }
};

struct String {
    HSTRING handle = nullptr;
    explicit String(const wchar_t* text) {
        WindowsCreateString(text, static_cast<UINT32>(wcslen(text)), &handle);
    }
    ~String() {
        if (handle)
            WindowsDeleteString(handle);
    }
};

// COM for this thread, as the multithreaded apartment, for as long as a call runs.
struct Apartment {
    HRESULT result = RoInitialize(RO_INIT_MULTITHREADED);
    ~Apartment() {
        if (SUCCEEDED(result))
            RoUninitialize();
    }
};

// Waits for an operation through its IAsyncInfo (no completion handler object is needed on a
// worker thread), then reads its enum result.
bool resultOf(AsyncOperationOfEnum* operation, int* result) {
    Releasing<IAsyncInfo> info;
    if (FAILED(operation->QueryInterface(iidAsyncInfo, reinterpret_cast<void**>(&info.p))))
        return false;
    AsyncStatus status = Started;
    // The prompt waits for the user; five minutes is far beyond any real answer.
    for (int waited = 0; waited < 5 * 60 * 1000; waited += 20) {
        if (FAILED(info.p->get_Status(&status)) || status != Started)
            break;
        Sleep(20);
    }
    if (status != Completed) {
        info.p->Cancel();
        return false;
    }
    return SUCCEEDED(operation->GetResults(result));
}

template <typename Interface> bool factory(const IID& iid, Interface** out) {
    String name(L"Windows.Security.Credentials.UI.UserConsentVerifier");
    return name.handle &&
           SUCCEEDED(RoGetActivationFactory(name.handle, iid, reinterpret_cast<void**>(out)));
}

} // namespace

namespace keywell::windows_hello {

bool available() {
    Apartment apartment;
    Releasing<IUserConsentVerifierStatics> statics;
    if (!factory(iidStatics, &statics.p))
        return false;
    Releasing<AsyncOperationOfEnum> operation;
    if (FAILED(statics.p->CheckAvailabilityAsync(&operation.p)) || !operation.p)
        return false;
    int availability = -1;
    return resultOf(operation.p, &availability) && availability == Available;
}

bool verify(HWND owner, const wchar_t* message) {
    Apartment apartment;
    String text(message);
    Releasing<AsyncOperationOfEnum> operation;
    // A desktop program gives the prompt its window through the interop interface; the plain
    // call is the way left when that is not offered.
    Releasing<IUserConsentVerifierInterop> interop;
    if (owner && factory(iidInterop, &interop.p))
        interop.p->RequestVerificationForWindowAsync(owner, text.handle, iidVerificationOperation,
                                                     reinterpret_cast<void**>(&operation.p));
    if (!operation.p) {
        Releasing<IUserConsentVerifierStatics> statics;
        if (!factory(iidStatics, &statics.p) ||
            FAILED(statics.p->RequestVerificationAsync(text.handle, &operation.p)) || !operation.p)
            return false;
    }
    int result = -1;
    return resultOf(operation.p, &result) && result == Verified;
}

} // namespace keywell::windows_hello
#endif
