// What the tool needs of Windows where it uses POSIX calls elsewhere:
// running a program with no shell, finding one on PATH, and standard
// streams that pass bytes through. Included only when _WIN32 is defined.
#pragma once

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOGDI
#define NOGDI
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quillet::cli::win32 {

// The C runtime opens the standard streams in text mode, which writes each
// "\n" as "\r\n" and stops reading standard input at a Ctrl-Z byte. rustc
// writes "\n" and the lexer must see every byte: all three pass bytes
// through unchanged.
inline void binary_stdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

inline bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

inline std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// One argument, quoted so that the C runtime's parser of the command line
// (CommandLineToArgvW's rules) gives it back unchanged: backslashes count
// only before a quote.
inline void append_argument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += arg[i];
  }
  line += L'"';
}

inline bool is_file(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool ends_with_exe(const std::wstring& path) {
  if (path.size() < 4) return false;
  std::wstring ext = path.substr(path.size() - 4);
  for (wchar_t& c : ext) c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
  return ext == L".exe";
}

// The program that `name` runs: a path as it is (".exe" added when it has
// none), a bare name searched in PATH's directories only. The current
// directory is never searched, unlike CreateProcess's own search, and only
// an .exe is run: CreateProcess hands a .bat or .cmd to cmd.exe, which
// reads the arguments by other rules than the quoting above.
inline std::optional<std::wstring> find_program(std::string_view name) {
  std::wstring w = widen(name);
  auto with_exe = [](std::wstring p) -> std::optional<std::wstring> {
    if (!ends_with_exe(p)) p += L".exe";
    if (is_file(p)) return p;
    return std::nullopt;
  };
  if (w.find_first_of(L"\\/:") != std::wstring::npos) return with_exe(w);
  DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring path(n, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), n));
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
      if (auto found = with_exe(dir + w)) return found;
    }
    start = end + 1;
  }
  return std::nullopt;
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  void close() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
};

// Runs `argv` with no shell and returns its exit status and standard
// output. `input`, when given, is its standard input (else it reads
// nothing); its standard error is the tool's own, or discarded.
inline std::optional<std::pair<int, std::string>> run(const std::vector<std::string>& argv,
                                                      const std::string* input, bool keep_stderr) {
  if (argv.empty()) return std::nullopt;
  std::optional<std::wstring> program = find_program(argv[0]);
  if (!program) {
    errno = ENOENT;
    return std::nullopt;
  }
  std::wstring line;
  for (const std::string& a : argv) append_argument(line, widen(a));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle out_read, out_write, in_read, in_write, err_null, in_null;
  if (!CreatePipe(&out_read.h, &out_write.h, &inherit, 0)) return std::nullopt;
  SetHandleInformation(out_read.h, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out_write.h;
  if (input) {
    if (!CreatePipe(&in_read.h, &in_write.h, &inherit, 0)) return std::nullopt;
    SetHandleInformation(in_write.h, HANDLE_FLAG_INHERIT, 0);
    si.hStdInput = in_read.h;
  } else {
    in_null.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);
    si.hStdInput = in_null.h;
  }
  if (keep_stderr) {
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  } else {
    err_null.h = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
    si.hStdError = err_null.h;
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    errno = ENOENT;
    return std::nullopt;
  }
  Handle process, thread;
  process.h = pi.hProcess;
  thread.h = pi.hThread;
  // The child holds its ends now: ours would keep the pipes open.
  out_write.close();
  in_read.close();
  // Its input is written while its output is read, so that neither side
  // waits on a full pipe.
  std::thread writer;
  if (input) {
    writer = std::thread([&] {
      std::size_t at = 0;
      while (at < input->size()) {
        DWORD chunk = input->size() - at > 65536 ? 65536 : static_cast<DWORD>(input->size() - at);
        DWORD wrote = 0;
        if (!WriteFile(in_write.h, input->data() + at, chunk, &wrote, nullptr) || wrote == 0) break;
        at += wrote;
      }
      in_write.close();
    });
  }
  std::string out;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(out_read.h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  if (writer.joinable()) writer.join();
  WaitForSingleObject(process.h, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.h, &code);
  return std::make_pair(static_cast<int>(code), std::move(out));
}

}  // namespace quillet::cli::win32

#endif
