#pragma once

namespace vzor {

// Points std::cerr and std::clog at standard error through writes that a
// thread cancellation cannot interrupt. Idempotent; any thread.
//
// RtAudio's JACK back end learns of a server's death on libjack's
// notification thread, starts a thread of its own that closes the client,
// and then prints its notice to std::cerr. Closing the client cancels the
// notification thread; a cancel that lands in the stream's flush (inside a
// destructor, which may not throw) ends the whole process with
// std::terminate. With this, the notice is written whole and the cancel is
// taken at libjack's own next cancellation point.
void MakeStandardErrorUncancellable();

}  // namespace vzor
