#pragma once

#include <windows.h>

namespace tolvane::win32 {

// The signature of the desktop window manager's DwmSetWindowAttribute.
using SetWindowAttribute = HRESULT(WINAPI*)(HWND window, DWORD attribute, LPCVOID value,
                                            DWORD size);

// The attribute that asks for a dark caption and frame: documented from
// Windows 10 version 2004 on, and the number versions 1809 to 1909 took.
inline constexpr DWORD kImmersiveDarkMode = 20;
inline constexpr DWORD kImmersiveDarkModeBefore2004 = 19;

// Asks the desktop window manager to draw the window's caption and frame
// dark, as the theme draws its inside, through DwmSetWindowAttribute loaded
// at run time from the system's dwmapi.dll: a system without it, or without
// either attribute, keeps its light frame and the program runs on.
void RequestDarkFrame(HWND window);

// The same through `set`; nothing when it is null.
void RequestDarkFrame(HWND window, SetWindowAttribute set);

}  // namespace tolvane::win32
