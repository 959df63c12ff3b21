// Real windows on the X display that can be shown and closed quickly.
#pragma once

#include <windows.h>

namespace ovrin::test {

inline void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// Shown without being activated: Wine hands an activated window to the
// window manager, and when it goes waits two seconds for one to withdraw it,
// which on a bare X display never comes.
inline void ShowUnactivated(HWND window) {
  ShowWindow(window, SW_SHOWNOACTIVATE);
  PumpMessages();
}

}  // namespace ovrin::test
