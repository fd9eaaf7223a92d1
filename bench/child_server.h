#pragma once
// The shortstud-server binary as a child process of a load generator: one server thread (unless
// asked for more), a fresh
// data folder of its own (removed afterwards), its log in that folder, the port it bound read from
// its port file. A separate process, so that the generator's threads and descriptors do not count
// in the server's memory and both fit under the descriptor limit.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

// User plus system CPU time of a process of ours so far, from /proc/PID/stat; 0 when it is gone.
inline double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    return (std::stod(fields.at(11)) + std::stod(fields.at(12))) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

class ChildServer {
  public:
    // name: part of the data folder's name; environment: "KEY=value" entries added to ours;
    // binary: another build of the server to compare with (empty: this build's); threads: the
    // server's threads.
    explicit ChildServer(const std::string& name, std::vector<std::string> environment = {},
                         std::string binary = {}, int threads = 1) {
        _data = std::filesystem::temp_directory_path() /
                ("shortstud-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(_data);
        std::filesystem::create_directories(_data);
        auto portFile = (_data / "port").string();
        std::vector<std::string> args = {binary.empty() ? SHORTSTUD_SERVER_BINARY : binary,
                                         "--listen",
                                         "127.0.0.1:0",
                                         "--data",
                                         _data.string(),
                                         "--threads",
                                         std::to_string(threads),
                                         "--port-file",
                                         portFile};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        for (auto& e : environment) env.push_back(std::move(e));
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server's log goes to a file, as it would to the journal.
        auto log = (_data / "server.log").string();
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int spawned = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) throw std::runtime_error("cannot start the server");
        for (int i = 0; i < 1000 && _port == 0; ++i) {
            std::ifstream in(portFile);
            int port = 0;
            if (in >> port)
                _port = static_cast<unsigned short>(port);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (_port == 0) throw std::runtime_error("the server did not say its port");
    }
    ~ChildServer() {
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        std::filesystem::remove_all(_data);
    }
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    unsigned short Port() const { return _port; }
    pid_t Pid() const { return _pid; }
    // Resident memory in KiB (VmRSS), -1 when it cannot be read.
    long ResidentKiB() const {
        std::ifstream status("/proc/" + std::to_string(_pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
        return -1;
    }
    // User plus system CPU time of the whole process so far.
    double CpuSeconds() const { return ProcessCpuSeconds(_pid); }

  private:
    std::filesystem::path _data;
    pid_t _pid = -1;
    unsigned short _port = 0;
};

}  // namespace bench
