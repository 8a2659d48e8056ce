// The COM start-up calls the music player uses: per-thread initialisation and object creation.
// The only creatable classes are the DirectMusic loader and performance (dmusici.h).
#pragma once

#include "win32_types.h"

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)

#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0u)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154u)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)

typedef GUID CLSID;
typedef const CLSID& REFCLSID;
struct IUnknown;

// S_OK the first time on a thread, S_FALSE when it is initialised already; each success is
// balanced by one CoUninitialize.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
// CO_E_NOTINITIALIZED on a thread without CoInitialize; REGDB_E_CLASSNOTREG for another class;
// E_NOINTERFACE when the class does not have the interface.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object);
