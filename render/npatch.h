// Curved point-normal triangles. Stand-in until their issue: the tables built at start-up and
// freed at shutdown.
#pragma once

bool NPatch_TablesInit();
void NPatch_TablesFree();
