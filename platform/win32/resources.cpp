// Program resources: there are none on this platform.
#include <win32_sys.h>

HRSRC FindResourceA(HMODULE, LPCSTR, LPCSTR) { return nullptr; }
HGLOBAL LoadResource(HMODULE, HRSRC) { return nullptr; }
DWORD SizeofResource(HMODULE, HRSRC) { return 0; }
LPVOID LockResource(HGLOBAL) { return nullptr; }
