/*
 * Drives a task list with scripted tasks and checks order, results and messages. add() links a
 * TestTask into the list, xplTaskList_process calls hook for the enabled tasks, and hook logs each
 * message, runs the optional onRun action and returns the task's scripted answer. The tests then
 * read the shared log or the fields of the list.
 */
#include "core/xpl/xplTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <string>
#include <vector>

namespace {

// A task that logs its messages and answers run messages from a script.
struct TestTask {
    // Has to stay the first member, because hook casts the xplTask pointer straight back to
    // TestTask.
    xplTask task{};
    std::string name;
    std::vector<std::string> *log = nullptr;
    int32_t answer = 1;
    std::function<void()> onRun;
};

int32_t hook(int32_t message, xplTask *task)
{
    auto *t = reinterpret_cast<TestTask *>(task);
    t->log->push_back(t->name + ":" + std::to_string(message));
    if (message == XPL_TASK_MSG_RUN && t->onRun)
        t->onRun();
    return t->answer;
}

struct xplTaskListTest : ::testing::Test {
    xplTaskList list{};
    std::vector<std::string> log;
    // The list links to the tasks by address, so each one is allocated on its own; growing the
    // vector moves only the pointers.
    std::vector<std::unique_ptr<TestTask>> tasks;

    void SetUp() override { xplTaskList_init(&list); }

    TestTask &add(const std::string &name, int32_t priority, int32_t answer = 1)
    {
        tasks.push_back(std::make_unique<TestTask>());
        TestTask &t = *tasks.back();
        t.name = name;
        t.log = &log;
        t.answer = answer;
        // Name, log and priority must be set before xplTask_init, which places the task by its
        // priority and already calls the hook with the attach message.
        xplTask_setSpec(&t.task, priority, XPL_TASK_ENABLED, hook);
        xplTask_init(&list, &t.task);
        return t;
    }

    std::string runOrder()
    {
        // Drops the messages left from attaching, so the names come only from this pass.
        log.clear();
        xplTaskList_process(&list);
        std::string order;
        for (const auto &entry : log)
            order += entry.substr(0, entry.find(':')) + " ";
        return order;
    }
};

} // namespace

TEST_F(xplTaskListTest, TasksRunByPriority)
{
    add("5", 5);
    add("10", 10);
    add("0", 0);
    add("7", 7);
    EXPECT_EQ(runOrder(), "10 7 5 0 ");
    // A new task goes in front of those with the same priority.
    add("7b", 7);
    EXPECT_EQ(runOrder(), "10 7b 7 5 0 ");
    add("first", XPL_TASK_PRIORITY_FIRST);
    add("-3", -3); // below the last task's priority: appended
    EXPECT_EQ(runOrder(), "first 10 7b 7 5 0 -3 ");
    EXPECT_EQ(list.m_tasks.m_count, 7u);
    EXPECT_EQ(xplTaskList_getTask(&list, 1), &tasks[1]->task);
    EXPECT_EQ(xplTaskList_getTask(&list, 7), nullptr);
}

TEST_F(xplTaskListTest, AHookAnsweringZeroIsDisabledAndEndsThePass)
{
    add("a", 3);
    TestTask &b = add("b", 2, 0);
    add("c", 1);
    EXPECT_EQ(runOrder(), "a b ");
    EXPECT_EQ(list.m_stopped, &b.task);
    // The answer 0 has cleared the enabled flag and left only the mark that the task ran, so the
    // next pass skips b and reaches c.
    EXPECT_EQ(b.task.m_flags, (uint32_t)XPL_TASK_HAS_RUN);
    EXPECT_EQ(runOrder(), "a c ");
    EXPECT_EQ(list.m_stopped, nullptr);
    EXPECT_EQ(list.m_current, &tasks[2]->task);
    EXPECT_EQ(list.m_processing, 0);
}

TEST_F(xplTaskListTest, ThePassAnswersTheLastOtherResult)
{
    add("a", 3, 4);
    add("b", 2, 1);
    add("c", 1, 6);
    EXPECT_EQ(xplTaskList_process(&list), 6);
    for (auto &t : tasks)
        t->task.m_flags &= ~(uint32_t)XPL_TASK_ENABLED;
    log.clear();
    // With no task enabled the pass calls no hook and answers 1.
    EXPECT_EQ(xplTaskList_process(&list), 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(xplTaskListTest, APriorityChangeMovesTheTask)
{
    add("a", 3);
    TestTask &b = add("b", 2);
    add("c", 1);
    log.clear();
    xplTask_setPriority(&b.task, 2);
    EXPECT_TRUE(log.empty());
    xplTask_setPriority(&b.task, 9);
    EXPECT_TRUE(log.empty()); // moving sends no message
    EXPECT_EQ(runOrder(), "b a c ");
}

TEST_F(xplTaskListTest, HooksHearAttachAndDetach)
{
    TestTask &a = add("a", 3);
    TestTask &b = add("b", 2);
    EXPECT_EQ(log, (std::vector<std::string>{"a:0", "b:0"}));
    log.clear();
    xplTask_switchHook(&a.task, hook);
    xplTask_free(&b.task);
    EXPECT_EQ(b.task.m_link.m_list, nullptr);
    EXPECT_EQ(list.m_tasks.m_count, 1u);
    add("c", 1);
    // Only the messages of xplTaskList_free are wanted below. b was freed earlier and hears
    // nothing more.
    log.clear();
    xplTaskList_free(&list);
    EXPECT_EQ(log, (std::vector<std::string>{"a:2", "c:2"}));
    EXPECT_EQ(list.m_tasks.m_count, 0u);
    EXPECT_EQ(a.task.m_link.m_list, nullptr);
}

TEST_F(xplTaskListTest, AHookThatRemovesItsOwnTaskEndsThePass)
{
    TestTask &a = add("a", 3);
    add("b", 2);
    // Unlinks the element in the middle of the pass. b is not reached in that pass and runs alone
    // in the next one.
    a.onRun = [&] { xplLinkElem_unlink(&a.task.m_link); };
    EXPECT_EQ(runOrder(), "a ");
    EXPECT_EQ(runOrder(), "b ");
}
