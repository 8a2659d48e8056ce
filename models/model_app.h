// What the model store asks of the application: whether it is active, so that a wait for a load
// takes window messages without blocking (models/lib_data_loader.cpp). Declared here for the
// model store, defined by the application (app/).
#pragma once

// 1 while the application is not paused (App_Pause, app/main_loop.h).
int App_IsActive();
