// A stand-in for the MOS gateway's Java program in the tests: it writes its
// process id, working directory, arguments and the process id of a child it
// starts to the file named by ZUV_MOS_STUB_RECORD (one item a line, replaced
// whole once everything is known), then waits with its child to be ended.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    const char *record = std::getenv("ZUV_MOS_STUB_RECORD");
    if (!record) return 2;
    const pid_t child = fork();
    if (child < 0) return 3;
    if (child == 0) {
        for (;;) pause();
    }
    char folder[4096];
    if (!getcwd(folder, sizeof folder)) return 4;
    std::string text = "pid " + std::to_string(getpid()) + "\nchild " + std::to_string(child) + "\ncwd " + folder + "\n";
    for (int i = 0; i < argc; ++i) text += std::string("arg ") + argv[i] + "\n";
    const std::string temporary = std::string(record) + ".partial";
    FILE *file = std::fopen(temporary.c_str(), "w");
    if (!file) return 5;
    std::fputs(text.c_str(), file);
    std::fclose(file);
    std::rename(temporary.c_str(), record);
    for (;;) pause();
}
