// A fresh process for each test: the simulated system and the library's own state as they are
// when a process starts.
#ifndef CON32_TEST_FRESH_PROCESS_H
#define CON32_TEST_FRESH_PROCESS_H

void StartFreshProcess();

#endif
