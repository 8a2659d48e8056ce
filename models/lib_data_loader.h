// The model loader thread: queued model loads, read one after the other on a background thread,
// and the collection of released models (lib_data_loader.cpp). The loads queued on it, the waits
// for them and its drain before a clean-up are declared in models/model3.h.
#pragma once

#include <windows.h>

#include "core/loader_record.h"

void LibDataLoader_Create(LIB_DATA_LOADER* loader);
void LibDataLoader_Start(LIB_DATA_LOADER* loader);
bool LibDataLoader_Request(LIB_DATA_LOADER* loader, int id, const char* folder, const char* file);
int LibDataLoader_Count(LIB_DATA_LOADER* loader);
void LibDataLoader_Run(LIB_DATA_LOADER* loader);
void LibDataLoader_FreeMarked(LIB_DATA_LOADER* loader);
void LibDataLoader_Stop(LIB_DATA_LOADER* loader);
void LibDataLoader_Destroy(LIB_DATA_LOADER* loader);
// A pause between requests (the load in progress finishes first). Return the pause count before
// the call, like the thread calls they stand for; (DWORD)-1 without a thread.
DWORD LibDataLoader_Suspend(LIB_DATA_LOADER* loader);
DWORD LibDataLoader_Resume(LIB_DATA_LOADER* loader);
// The same pause, returning once the load in progress (if any) is done: until the resume the
// thread makes nothing. Not to be called with Model3Lock held (the load may need it).
DWORD LibDataLoader_SuspendIdle(LIB_DATA_LOADER* loader);
