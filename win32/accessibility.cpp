// The annotation service's identifiers are defined here, once.
#include <initguid.h>

#include "accessibility.h"

#include <objbase.h>
#include <oleacc.h>

#include "wintext.h"

namespace {

// UI Automation's LiveSetting property, as an annotation takes it; MinGW-w64's headers lack it.
DEFINE_GUID(kLiveSetting, 0xc12bcd8e, 0x2a8e, 0x4950, 0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58,
            0xeb);
constexpr LONG kAssertive = 2;

void Annotate(IAccPropServices* service, HWND window, const MSAAPROPID& property,
              const String& text) {
    if (text.empty()) {
        service->ClearHwndProps(window, DWORD(OBJID_CLIENT), CHILDID_SELF, &property, 1);
        return;
    }
    const std::wstring wide = Wide(text);
    service->SetHwndPropStr(window, DWORD(OBJID_CLIENT), CHILDID_SELF, property, wide.c_str());
}

}  // namespace

// A thread that has COM in the other mode already keeps it, and the service is asked in that.
TAnnotations::TAnnotations() {
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    FCom = SUCCEEDED(started);
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&FService))))
        FService = nullptr;
}

TAnnotations::~TAnnotations() {
    if (FService) FService->Release();
    if (FCom) CoUninitialize();
}

void TAnnotations::Set(HWND window, const String& name, const String& description) {
    if (!FService) return;
    Annotate(FService, window, PROPID_ACC_NAME, name);
    Annotate(FService, window, PROPID_ACC_DESCRIPTION, description);
}

void TAnnotations::MarkAssertive(HWND window) {
    if (!FService) return;
    VARIANT live;
    VariantInit(&live);
    live.vt = VT_I4;
    live.lVal = kAssertive;
    FService->SetHwndProp(window, DWORD(OBJID_CLIENT), CHILDID_SELF, kLiveSetting, live);
}

void NotifyNameChanged(HWND window) {
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

void NotifyLiveRegion(HWND window) {
    NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, window, OBJID_CLIENT, CHILDID_SELF);
}
