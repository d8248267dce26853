/*
 * Opens documents with the desktop's opener, finds the running executable, restarts the game with
 * its saved arguments and percent-encodes text. ShellOpen forks a watcher child, and the watcher
 * forks the opener and polls it for a grace period. The watcher reports one verdict byte over a
 * pipe, which the caller reads before reaping the watcher. A hook set through SetShellOpenHook
 * replaces all of that. SetProgramArguments must run before RestartGame for a restart to keep the
 * original arguments.
 */
#include "engine/Shell.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "engine/Folders.h"
#include "engine/Log.h"
#include "platform/Window.h"

const char* const kManualFile = "ZTK Manual.pdf";

namespace {
ShellOpenHook g_shellHook = nullptr;
int g_graceMs = kShellOpenGraceMs;
std::vector<std::string> g_arguments;

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  // The "<=" gives a trailing ":" an empty last entry: "/usr/bin:" checks /usr/bin, then the
  // current directory.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}
}  // namespace

std::string GetExePath() {
  char buffer[4096];
  // readlink writes no terminator, so one byte is kept free for it; the result is empty on
  // failure.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  buffer[n] = 0;
  return buffer;
}

std::string GetExeFolder() {
  const std::string exe = NormalizeSlashes(GetExePath());
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return exe;
  return exe.substr(0, slash);
}

void SetShellOpenHook(ShellOpenHook hook) { g_shellHook = hook; }

// A zero or negative value restores the default grace.
void SetShellOpenGraceMs(int ms) { g_graceMs = ms > 0 ? ms : kShellOpenGraceMs; }

bool ShellOpen(const std::string& target) {
  if (g_shellHook) return g_shellHook(target);
  if (!OnPath("xdg-open")) {
    DebugLogF("Cannot open %s: xdg-open is not installed", target.c_str());
    return false;
  }
  // The opener fails a little after it starts when the desktop has no program for the
  // document; the child that watches it says through this pipe whether it did.
  int verdictPipe[2];
  // Close-on-exec keeps the pipe's write end out of the opener, so the read below sees end of file
  // if the watcher dies without writing.
  if (::pipe2(verdictPipe, O_CLOEXEC) != 0) {
    DebugLogF("Cannot open %s: %s", target.c_str(), std::strerror(errno));
    return false;
  }
  const int graceMs = g_graceMs;
  const pid_t child = ::fork();
  if (child < 0) {
    DebugLogF("Cannot open %s: %s", target.c_str(), std::strerror(errno));
    ::close(verdictPipe[0]);
    ::close(verdictPipe[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on. A grandchild runs the opener so the
    // game never waits for the program it starts or keeps a zombie.
    ::close(verdictPipe[0]);
    char verdict = 0;
    const pid_t opener = ::fork();
    if (opener == 0) {
      ::execlp("xdg-open", "xdg-open", target.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (opener > 0) {
      verdict = 1;  // still running at the end of the grace: it shows the document itself
      const struct timespec step = {0, 20 * 1000 * 1000};
      // The opener is polled every 20 ms, so a 1000 ms grace means at most 50 checks.
      for (int waited = 0; waited < graceMs; waited += 20) {
        int status = 0;
        if (::waitpid(opener, &status, WNOHANG) == opener) {
          // Exit code 127 from a failed exec, any other non-zero exit, or death by a signal gives
          // verdict 2.
          verdict = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 2;
          break;
        }
        ::nanosleep(&step, nullptr);
      }
    }
    while (::write(verdictPipe[1], &verdict, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(verdictPipe[1]);
  char verdict = 0;
  ssize_t got = 0;
  do {
    got = ::read(verdictPipe[0], &verdict, 1);
  } while (got < 0 && errno == EINTR);
  ::close(verdictPipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Verdict 0 means the watcher could not fork the opener; a missing byte means the watcher ended
  // without writing.
  if (got != 1 || verdict == 0) {
    DebugLogF("Cannot open %s: the opener could not be started", target.c_str());
    return false;
  }
  if (verdict == 2) {
    DebugLogF("Cannot open %s: no program on this desktop opens it", target.c_str());
    return false;
  }
  return true;
}

std::string ManualPath() {
  std::error_code error;
  // The name is resolved against the current working directory; on failure the bare file name is
  // returned.
  const std::filesystem::path full = std::filesystem::absolute(kManualFile, error);
  return error ? std::string(kManualFile) : full.lexically_normal().string();
}

bool OpenManual() {
  if (ShellOpen(kManualFile)) return true;
  DebugLog("Failed to open the manual ZTK Manual.pdf");
  return false;
}

std::string PercentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Bytes are read unsigned so that those above 127 pick the right hex digits: a space becomes
  // "%20", and byte 0xC3 becomes "%C3".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool CheckWindowsVersion() { return true; }

void SetProgramArguments(int argc, char** argv) {
  g_arguments.clear();
  for (int i = 0; i < argc; ++i)
    if (argv[i]) g_arguments.emplace_back(argv[i]);
}

bool RestartGame() {
  std::vector<char*> args;
  std::string exe = GetExePath();
  // With no saved arguments, the executable path becomes argv[0].
  if (g_arguments.empty()) g_arguments.push_back(exe);
  for (std::string& a : g_arguments) args.push_back(a.data());
  args.push_back(nullptr);
  ::execv("/proc/self/exe", args.data());
  DebugLogF("Restart failed: %s", std::strerror(errno));
  return false;
}

void FatalWindowsError(const char* operation) {
  // An unset errno still yields code 1, so a non-zero code is passed to the exit.
  const int code = errno ? errno : 1;
  const std::string text = std::strerror(code);
  DebugLog(operation ? operation : "");
  platform::ShowMessageBox("WindowsError", text, 1);
  platform::ExitProcess(code);
}
