// A child for the tests of the child-process runner.
//
//   child_process_probe echo <out> <err> <code>  reads its input to the end, writes <out> and a
//                                                 line end to its output, <err> and a line end
//                                                 to its error output, exits with <code>
//   child_process_probe args <argument>...        writes each argument as "<argument>" and a
//                                                 line end (UTF-8), exits with 0
//   child_process_probe sleep <seconds>           waits, then exits with 0
//   child_process_probe exit <code>               exits with <code> (any 32-bit value)
//
// Output is binary: a line end is "\n" on every system.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

int Run(const std::vector<std::string>& args) {
  if (args.size() < 2) return 100;
  const std::string& mode = args[1];
  if (mode == "echo" && args.size() == 5) {
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    std::fputs((args[2] + "\n").c_str(), stdout);
    std::fflush(stdout);
    std::fputs((args[3] + "\n").c_str(), stderr);
    std::fflush(stderr);
    return std::atoi(args[4].c_str());
  }
  if (mode == "args") {
    for (size_t i = 2; i < args.size(); ++i) {
      const std::string line = "<" + args[i] + ">\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
  }
  if (mode == "sleep" && args.size() == 3) {
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(args[2].c_str())));
    return 0;
  }
  if (mode == "exit" && args.size() == 3) {
    const auto code = static_cast<unsigned>(std::strtoul(args[2].c_str(), nullptr, 0));
#ifdef _WIN32
    ::ExitProcess(code);
#endif
    return static_cast<int>(code);
  }
  return 100;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(size > 0 ? size : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);  // the terminating zero
    args.push_back(utf8);
  }
  return Run(args);
}
#else
int main(int argc, char** argv) {
  return Run(std::vector<std::string>(argv, argv + argc));
}
#endif
