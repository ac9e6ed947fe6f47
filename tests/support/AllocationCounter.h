#pragma once

// Counts the program's operator new calls between start and stop: a test of a hot path (refills,
// timer ticks) that must allocate nothing. The program links AllocationCounter.cpp, which
// replaces the global operator new and delete.
//
//   startCountingAllocations();
//   ... the work that must not allocate ...
//   EXPECT_EQ(stopCountingAllocations(), 0);
void startCountingAllocations();
// The calls since startCountingAllocations.
int stopCountingAllocations();
