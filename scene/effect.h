// Effects. Stand-in until the effect issue: the effect object's releases at shutdown.
#pragma once

struct EFFECT {
  // Frees every effect data record and empties the table.
  void DataReleaseAll();
  // Releases and removes every instance.
  void InstanceDeleteAll();
};

extern EFFECT Effect;
