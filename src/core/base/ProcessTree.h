#pragma once

class QProcess;

// No tool outlives the application: a tool's process (yt-dlp, and the ffmpeg it starts) prepared
// here ends, with everything it started, however the application ends.
//
// What is guaranteed, once a process prepared by prepare() has started:
// - Linux: the process leads its own process group, so terminate() reaches the helpers it starts.
//   A small watcher process joins the group; it ends the whole group with SIGKILL when the
//   application ends in any way (SIGKILL and crashes included) and when the tool itself ends.
//   A tool that cannot be watched does not start (it exits with code 127).
// - Other Unix systems: the process leads its own process group; nothing watches it.
// - Windows: the process joins a job object that the system closes, ending everything in it, when
//   the application ends in any way.
// In all of them, a process still running when the application is about to quit
// (QCoreApplication::aboutToQuit) is ended by terminateAll().
namespace ProcessTree {

// Prepares a tool's process as above. Call before start().
void prepare(QProcess &process);

// Sends the default termination signal to a running process and everything it started (Windows:
// ends its tree). A process that has already ended is left alone.
void terminate(QProcess &process);

// Does the same for every process prepared by prepare() that is still running, from any thread.
// Called on QCoreApplication::aboutToQuit.
void terminateAll();

} // namespace ProcessTree
