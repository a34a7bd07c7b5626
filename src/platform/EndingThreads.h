#pragma once
// Threads whose own host callback shut the library down: their owner is gone,
// the thread itself returns into the library's code once the callback ends.
// The owner hands such a thread over here instead of detaching it, and the
// unload joins every one of them before the code goes.
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/Event.h"

namespace pvpad::platform {

// `ended` is a manual-reset event the thread sets as the last step of its
// top; it bounds the unload's wait (the join itself waits for the real end).
void KeepEndingThread(std::thread thread, std::shared_ptr<Event> ended);
// Joins the kept threads, all of them within timeoutMs; one that has not
// ended by then, or the calling thread itself, is detached (it holds its own
// share of what it uses). The number left running.
size_t JoinEndingThreads(uint32_t timeoutMs);
// Makes the registry (the library's load does it, so that it outlives the
// exit handler that joins it).
void PrepareEndingThreads();

}  // namespace pvpad::platform
