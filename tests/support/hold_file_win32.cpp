// hold_file PATH MILLISECONDS EVENT: opens PATH for reading as a virus
// scanner or the search indexer does, sharing reading and writing but not
// deletion, sets the named event EVENT, keeps the file open for MILLISECONDS
// and exits with 0. When PATH cannot be opened it sets EVENT and exits with 1.

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
  if (ready != nullptr) ::SetEvent(ready);
  if (file == INVALID_HANDLE_VALUE) return 1;
  ::Sleep(static_cast<DWORD>(std::stoul(argv[2])));
  ::CloseHandle(file);
  return 0;
}
