// The task tests run in a program of their own: the task server must be
// forked before any thread starts, so main starts it before GoogleTest.
//
// With "--server-app <script> <marker>" the program instead plays an
// application that starts one child through its task server, prints the
// child's process id and waits to be killed.
#include "core/cs/ZUVCSTask.h"
#include "core/cs/ZUVCoreServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// A pipe made before the task server, as the metadata client makes its pipes:
// children started through the server can keep its ends.
int g_pipeBeforeServer[2] = {-1, -1};

static int serverApp(char *script, char *marker)
{
    ZUVCSTask *task = nullptr;
    const char *args[] = {script, marker, nullptr};
    if (zuvCSTaskServer_init() || zuvCSTask_create(&task, "/bin/sh", args) ||
        zuvCSTaskServer_exec(task, nullptr, nullptr))
        return 2;
    printf("%d\n", task->m_pid);
    fflush(stdout);
    for (;;)
        pause();
}

int main(int argc, char **argv)
{
    zuvCS_initXPL();
    if (argc == 4 && strcmp(argv[1], "--server-app") == 0)
        return serverApp(argv[2], argv[3]);
    if (pipe2(g_pipeBeforeServer, O_CLOEXEC) != 0)
        return 1;
    const ZUVErr err = zuvCSTaskServer_init();
    if (err) {
        fprintf(stderr, "zuvCSTaskServer_init failed: %08x\n", err);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
