#include "app_win32/dark_frame.h"

#include "app_win32/win32_handles.h"

namespace tolvane::win32 {

void RequestDarkFrame(HWND window) {
  // From the system's folder only, never from beside the program.
  const Module dwm(::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (dwm == nullptr) return;
  // Through void*: the exported address has the function's signature.
  RequestDarkFrame(window, reinterpret_cast<SetWindowAttribute>(reinterpret_cast<void*>(
                               ::GetProcAddress(dwm.get(), "DwmSetWindowAttribute"))));
}

void RequestDarkFrame(HWND window, SetWindowAttribute set) {
  if (set == nullptr) return;
  const BOOL dark = TRUE;
  // A system that does not know the newer number refuses it.
  for (const DWORD attribute : {kImmersiveDarkMode, kImmersiveDarkModeBefore2004}) {
    if (SUCCEEDED(set(window, attribute, &dark, sizeof(dark)))) return;
  }
}

}  // namespace tolvane::win32
