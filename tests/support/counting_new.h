// A global operator new that counts the allocations made while gCounting is true, for the
// programs that check a steady frame allocates nothing. Link counting_new.cpp into exactly one
// program; it replaces the program's allocator.
#pragma once

#include <atomic>

extern std::atomic<bool> gCounting;
extern std::atomic<long> gAllocations;
