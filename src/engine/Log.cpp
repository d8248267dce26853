/*
 * Keeps debug.txt open for the whole run and appends each error to errors.txt by opening and
 * closing it per message, with every access under LogMutex. State holds the open file and the user
 * folder the logs go under. Public functions take the lock and then call the Locked helpers, which
 * expect it to be held already; since the mutex is not recursive, the helpers must never call the
 * public functions. DebugLog writes nothing until OpenDebugFile has run, while LogError works from
 * the start by falling back to the platform's user folder root.
 */
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/Folders.h"
#include "engine/Singletons.h"
#include "platform/Files.h"
#include "platform/Window.h"

namespace {

struct DebugLogState {
  FILE* debugFile = nullptr;
  std::string userFolder;
};

DebugLogState& State() {
  static DebugLogState state;
  // The reset is registered once, on the first call to State. It takes LogMutex itself, so it must
  // not run while a caller already holds the lock.
  static bool registered = (RegisterSingletonReset([] {
                              std::lock_guard<std::mutex> lock(LogMutex());
                              if (state.debugFile) std::fclose(state.debugFile);
                              state.debugFile = nullptr;
                              state.userFolder.clear();
                            }),
                            true);
  (void)registered;
  return state;
}

std::string FolderLocked() {
  const DebugLogState& s = State();
  // An empty folder means OpenDebugFile has not run or a reset cleared it, so errors still go
  // under the platform root.
  return s.userFolder.empty() ? platform::UserFolderRoot() : s.userFolder;
}

void DebugLogLocked(const char* text) {
  DebugLogState& s = State();
  // Before OpenDebugFile, or after CloseDebugFiles, the line is dropped entirely, and the debugger
  // output gets nothing either.
  if (!s.debugFile) return;
  std::fputs(text, s.debugFile);
  std::fputc('\n', s.debugFile);
  std::fflush(s.debugFile);
  DebuggerOutput(text);
}

}  // namespace

std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

void DebuggerOutput(const char* text) {
  // The environment is read once, on the first call, so setting the variable later has no effect.
  static const bool enabled = std::getenv("ZENTRAK_DEBUG_OUTPUT") != nullptr;
  if (enabled) std::fprintf(stderr, "%s\n", text);
}

void OpenDebugFile(const std::string& userFolder) {
  std::lock_guard<std::mutex> lock(LogMutex());
  DebugLogState& s = State();
  s.userFolder = userFolder;
  const std::string folder = userFolder + "/debug";
  // The result is not checked here: if the folder cannot be made, the open below fails and the
  // game runs without a debug log.
  TryEnsureDirectoryExists(folder);
  if (s.debugFile) std::fclose(s.debugFile);
  // Never through a link planted in the user folder.
  s.debugFile = platform::OpenFileForWriting(folder + "/debug.txt", false);
  if (!s.debugFile) return;  // the game goes on without a debug log
  DebugLogLocked("----DEBUG FILE----");
  const std::string os = platform::OperatingSystemName() + " detected";
  DebugLogLocked(os.c_str());
}

void DebugLog(const char* text) {
  if (!text) return;
  std::lock_guard<std::mutex> lock(LogMutex());
  DebugLogLocked(text);
}

void DebugLog(const std::string& text) { DebugLog(text.c_str()); }

void DebugLogF(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  DebugLog(buffer);
}

std::string FormatErrorLine(int day, int month, int year, int hour, int minute, const std::string& text) {
  char line[512];
  // Every field in full, so stamps line up and sort.
  std::snprintf(line, sizeof line, "%02d/%02d/%04d - %02d::%02d - %s", day, month, year, hour, minute,
                text.c_str());
  return line;
}

void LogError(const char* text) { LogErrorAt(static_cast<long long>(std::time(nullptr)), text); }

void LogError(const std::string& text) { LogError(text.c_str()); }

void LogErrorAt(long long secondsSince1970, const char* text) {
  if (!text) text = "";
  std::lock_guard<std::mutex> lock(LogMutex());
  const std::string folder = FolderLocked() + "/debug";
  TryEnsureDirectoryExists(folder);
  FILE* f = platform::OpenFileForWriting(folder + "/errors.txt", true);
  if (!f) return;  // the message is dropped; logging never fails its caller
  const std::time_t when = static_cast<std::time_t>(secondsSince1970);
  std::tm utc{};
  // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900 below. For example, 0
  // seconds becomes "01/01/1970 - 00::00 - text".
  gmtime_r(&when, &utc);
  const std::string line =
      FormatErrorLine(utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900, utc.tm_hour, utc.tm_min, text);
  std::fputs(line.c_str(), f);
  std::fputc('\n', f);
  std::fflush(f);
  // The debugger gets the bare text, without the time stamp.
  DebuggerOutput(text);
  std::fclose(f);
}

void LogErrorF(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  LogError(buffer);
}

void CloseDebugFiles() {
  std::lock_guard<std::mutex> lock(LogMutex());
  DebugLogState& s = State();
  // Returning here when nothing is open is what makes a second call write nothing.
  if (!s.debugFile) return;
  std::fputs("END DEBUG---\n", s.debugFile);
  std::fclose(s.debugFile);
  s.debugFile = nullptr;
}

bool IsDebugFileOpen() {
  std::lock_guard<std::mutex> lock(LogMutex());
  return State().debugFile != nullptr;
}

std::string GetLogUserFolder() {
  std::lock_guard<std::mutex> lock(LogMutex());
  return FolderLocked();
}

std::string GetLogFolder() { return GetLogUserFolder() + "/debug"; }
