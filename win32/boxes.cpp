/*
 * Shows a caption and text in a Windows message box with only an OK button, plain or with the
 * error icon.
 */
#include "boxes.h"

#include <windows.h>

#include "win32peers.h"
#include "wintext.h"

namespace {

void Box(const String& caption, const String& text, UINT kind) {
    // MessageBoxW blocks until the box is dismissed; its owner is whatever window ActiveForm
    // returns.
    MessageBoxW(ActiveForm(), Wide(text).c_str(), Wide(caption).c_str(), MB_OK | kind);
}

}  // namespace

void TWin32Boxes::Message(const String& caption, const String& text) {
    Box(caption, text, 0);
}

void TWin32Boxes::Error(const String& caption, const String& text) {
    Box(caption, text, MB_ICONERROR);
}
