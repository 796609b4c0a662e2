#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// A child process of the benchmark. The program is looked up in PATH unless it holds a "/".
struct Child
{
    std::vector<std::string> arguments;        // the program first
    std::vector<std::string> environment = {}; // NAME=VALUE; empty: the benchmark's own
    std::string output = "/dev/null";          // where its standard output goes
};

// Starts the child and returns its process id; ends the benchmark with a message when it cannot.
pid_t start(const Child &child);

// Waits for the process to end; ends the benchmark with a message when it did not exit with 0.
void finish(pid_t process, const std::string &what);

// start, then finish.
void run(const Child &child);

// The benchmark's environment with the given variables set (NAME=VALUE) or removed (NAME).
std::vector<std::string> environmentWith(const std::vector<std::string> &changes);

} // namespace bench
