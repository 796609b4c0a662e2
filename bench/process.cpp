/*
 * Starts and waits for the benchmark's child processes with posix_spawnp, sending each child's
 * standard output to a file. start copies the argument and environment strings so it can hand
 * mutable char pointer arrays to posix_spawnp; finish waits and ends the benchmark on anything but
 * a normal exit with 0; run is start then finish. environmentWith builds a full environment list
 * for Child::environment from the current process's environ.
 */
#include "process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

namespace {

// The pointers point into strings, which must outlive the result and stay unchanged; the trailing
// null pointer ends the list as argv and envp need.
std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> result;
    for (std::string &s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

pid_t start(const Child &child)
{
    // Local copies, since the pointers handed to posix_spawnp must be non-const.
    std::vector<std::string> arguments = child.arguments;
    std::vector<std::string> environment = child.environment;
    std::vector<char *> argv = pointers(arguments);
    std::vector<char *> envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the file before running the program, creating or truncating it on every
    // start.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, child.output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t process = 0;
    const int failed = posix_spawnp(&process, argv[0], &actions, nullptr, argv.data(),
                                    environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    return process;
}

void finish(pid_t process, const std::string &what)
{
    int status = 0;
    // A child killed by a signal also fails, since WIFEXITED is then false.
    if (waitpid(process, &status, 0) != process || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", what.c_str());
        std::exit(1);
    }
}

void run(const Child &child)
{
    finish(start(child), child.arguments.front());
}

std::vector<std::string> environmentWith(const std::vector<std::string> &changes)
{
    std::vector<std::string> result;
    for (char **entry = environ; *entry != nullptr; ++entry)
        result.emplace_back(*entry);
    for (const std::string &change : changes) {
        // A change without "=" is a name alone and only removes the variable. Example: "LANG=C"
        // removes every "LANG=" entry and then adds "LANG=C".
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(result, [&name](const std::string &entry) {
            // Matching the name followed by "=" keeps "LANG" from removing "LANGUAGE=" entries.
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos)
            result.push_back(change);
    }
    return result;
}

} // namespace bench
