// The annotation service's identifiers are defined here, once.
#include <initguid.h>

#include "accessibility.h"

#include <objbase.h>
#include <oleacc.h>

#include "wintext.h"

namespace {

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

void NotifyNameChanged(HWND window) {
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

void NotifyLiveRegion(HWND window) {
    NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, window, OBJID_CLIENT, CHILDID_SELF);
}
