// Curved point-normal triangles. For now only the tables built at start-up and
// freed at shutdown.
#pragma once

bool NPatch_TablesInit();
void NPatch_TablesFree();
