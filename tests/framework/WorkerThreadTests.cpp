#include "WorkerThread.h"

#include "Timing.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr DWORD kExit = 0xE417;

// A worker whose WorkerMain is the test's own body.
class TestWorker : public CWorkerThread {
public:
    using Body = std::function<DWORD(TestWorker&)>;

    explicit TestWorker(Body body) : MainBody(std::move(body)) {}
    // The body lives in this class: the thread must end before it goes.
    ~TestWorker() override { CloseThread(); }

    DWORD WorkerMain() override {
        ++MainRuns;
        return MainBody(*this);
    }

    HANDLE Thread() const { return ThreadHandle.get(); }

    std::atomic<int> MainRuns{0};

private:
    Body MainBody;
};

// Answers every request with its code read as an HRESULT, until kExit.
DWORD EchoUntilExit(TestWorker& worker) {
    for (;;) {
        const DWORD code = worker.WaitRequest();
        if (code == kExit) {
            worker.AnswerRequest(S_OK);
            return 0;
        }
        worker.AnswerRequest(static_cast<HRESULT>(code));
    }
}

DWORD EndAtOnce(TestWorker&) {
    return 7;
}

DWORD ExitCodeAfterEnd(HANDLE thread) {
    EXPECT_EQ(WaitForSingleObject(thread, kHangGuardMs), WAIT_OBJECT_0);
    DWORD exitCode = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
    return exitCode;
}

// Sends from a thread of its own, so that a sender that would wait forever fails the
// test instead of hanging it.
HRESULT SendWithHangGuard(CWorkerThread& worker, DWORD code) {
    std::packaged_task<HRESULT()> send([&worker, code] { return worker.SendRequest(code); });
    std::future<HRESULT> reply = send.get_future();
    std::thread sender(std::move(send));
    if (reply.wait_for(std::chrono::milliseconds(kHangGuardMs)) == std::future_status::timeout) {
        ADD_FAILURE() << "SendRequest(" << code << ") is still waiting";
        worker.AnswerRequest(E_ABORT);  // releases the sender so that the test can end
    }
    sender.join();
    return reply.get();
}

// Handles that are open in the process; the runtime reuses freed values from the bottom.
int OpenHandleCount() {
    int count = 0;
    for (UINT_PTR value = 4; value < 0x4000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

TEST(WorkerThread, ThreadEndedIsTheWin32AbortCode) {
    EXPECT_EQ(CWorkerThread::ThreadEnded, HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED));
}

TEST(WorkerThread, SendRequestWithoutThreadFailsAtOnce) {
    TestWorker worker(EchoUntilExit);
    EXPECT_EQ(worker.SendRequest(1), E_FAIL);
    EXPECT_EQ(worker.MainRuns.load(), 0);
}

TEST(WorkerThread, SendRequestAfterCloseThreadFailsAtOnce) {
    TestWorker worker(EchoUntilExit);
    ASSERT_TRUE(worker.StartThread());
    EXPECT_EQ(worker.SendRequest(5), 5);
    EXPECT_EQ(worker.SendRequest(kExit), S_OK);
    worker.CloseThread();
    EXPECT_EQ(worker.Thread(), nullptr);
    EXPECT_EQ(worker.SendRequest(5), E_FAIL);
    worker.CloseThread();  // nothing recorded: returns at once
}

TEST(WorkerThread, StartThreadTwiceKeepsTheFirstThread) {
    TestWorker worker(EchoUntilExit);
    ASSERT_TRUE(worker.StartThread());
    const HANDLE first = worker.Thread();
    EXPECT_FALSE(worker.StartThread());
    EXPECT_EQ(worker.Thread(), first);
    EXPECT_EQ(worker.SendRequest(kExit), S_OK);
    worker.CloseThread();
    EXPECT_EQ(worker.MainRuns.load(), 1);
}

TEST(WorkerThread, SendRequestReturnsTheAnsweredValue) {
    const HRESULT answers[] = {S_OK, S_FALSE, 0x7FFFFFFF, E_NOTIMPL, E_UNEXPECTED, E_FAIL};
    TestWorker worker(EchoUntilExit);
    ASSERT_TRUE(worker.StartThread());
    for (const HRESULT answer : answers) {
        EXPECT_EQ(worker.SendRequest(static_cast<DWORD>(answer)), answer) << std::hex << answer;
    }
    EXPECT_EQ(worker.SendRequest(kExit), S_OK);
    EXPECT_EQ(ExitCodeAfterEnd(worker.Thread()), 0u);
}

TEST(WorkerThread, PeekRequestWithoutRequestReturnsFalse) {
    TestWorker worker(EchoUntilExit);
    DWORD code = 0xBEEF;
    EXPECT_FALSE(worker.PeekRequest(&code));
    EXPECT_FALSE(worker.PeekRequest(nullptr));
    EXPECT_EQ(code, 0xBEEFu);
}

TEST(WorkerThread, LookingAtARequestLeavesItPendingUntilAnswered) {
    struct Seen {
        DWORD waited = 0;
        BOOL peekedWithoutOut = FALSE;
        BOOL peeked = FALSE;
        DWORD peekedCode = 0;
        DWORD waitedAgain = 0;
        BOOL peekedAfterAnswer = TRUE;
        DWORD untouched = 0xBEEF;
    } seen;
    TestWorker worker([&seen](TestWorker& self) -> DWORD {
        seen.waited = self.WaitRequest();
        seen.peekedWithoutOut = self.PeekRequest(nullptr);
        seen.peeked = self.PeekRequest(&seen.peekedCode);
        seen.waitedAgain = self.WaitRequest();
        self.AnswerRequest(0x1234);
        seen.peekedAfterAnswer = self.PeekRequest(&seen.untouched);
        return 0;
    });
    ASSERT_TRUE(worker.StartThread());
    EXPECT_EQ(worker.SendRequest(42), 0x1234);
    worker.CloseThread();  // the thread has ended: what it saw can be read
    EXPECT_EQ(seen.waited, 42u);
    EXPECT_TRUE(seen.peekedWithoutOut);
    EXPECT_TRUE(seen.peeked);
    EXPECT_EQ(seen.peekedCode, 42u);
    EXPECT_EQ(seen.waitedAgain, 42u);
    EXPECT_FALSE(seen.peekedAfterAnswer);
    EXPECT_EQ(seen.untouched, 0xBEEFu);
}

// What a thread finds when it asks COM about itself. Trying to enter a single-threaded
// apartment fails without changing anything on a thread that is already in the
// multithreaded one.
struct ApartmentProbe {
    HRESULT query = E_FAIL;
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    HRESULT enterSingleThreaded = E_FAIL;

    void Run() {
        query = CoGetApartmentType(&type, &qualifier);
        enterSingleThreaded = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(enterSingleThreaded)) CoUninitialize();
    }
};

TEST(WorkerThread, WorkerMainRunsInTheMultithreadedApartment) {
    ApartmentProbe plainThread;
    std::thread([&plainThread] { plainThread.Run(); }).join();
    EXPECT_EQ(plainThread.enterSingleThreaded, S_OK) << "a thread of its own is not in COM yet";

    ApartmentProbe onWorker;
    TestWorker worker([&onWorker](TestWorker&) -> DWORD {
        onWorker.Run();
        return 0;
    });
    ASSERT_NE(GetModuleHandleA("ole32.dll"), nullptr);
    ASSERT_TRUE(worker.StartThread());
    worker.CloseThread();
    EXPECT_EQ(onWorker.query, S_OK);
    EXPECT_EQ(onWorker.type, APTTYPE_MTA);
    EXPECT_EQ(onWorker.qualifier, APTTYPEQUALIFIER_NONE) << "joined, not implicitly in it";
    EXPECT_EQ(onWorker.enterSingleThreaded, RPC_E_CHANGED_MODE);
}

TEST(WorkerThread, RequestToAnEndedThreadFailsPromptly) {
    TestWorker worker(EndAtOnce);
    ASSERT_TRUE(worker.StartThread());
    // Whether the thread has ended before the request is posted or after, nobody answers.
    EXPECT_EQ(SendWithHangGuard(worker, 1), CWorkerThread::ThreadEnded);
    EXPECT_FALSE(worker.PeekRequest(nullptr)) << "the failed request is withdrawn";
    EXPECT_EQ(SendWithHangGuard(worker, 2), CWorkerThread::ThreadEnded);
    EXPECT_EQ(ExitCodeAfterEnd(worker.Thread()), 7u);

    // The ended thread stays recorded until it is closed.
    EXPECT_FALSE(worker.StartThread());
    worker.CloseThread();
    EXPECT_EQ(worker.SendRequest(3), E_FAIL);
    ASSERT_TRUE(worker.StartThread());
    EXPECT_EQ(SendWithHangGuard(worker, 4), CWorkerThread::ThreadEnded);
    worker.CloseThread();
    EXPECT_EQ(worker.MainRuns.load(), 2);
}

TEST(WorkerThread, AnAnswerGivenJustBeforeTheThreadEndsIsReturned) {
    TestWorker worker([](TestWorker& self) -> DWORD {
        self.WaitRequest();
        self.AnswerRequest(E_ACCESSDENIED);
        return 1;
    });
    ASSERT_TRUE(worker.StartThread());
    EXPECT_EQ(SendWithHangGuard(worker, 0), E_ACCESSDENIED);
    EXPECT_EQ(ExitCodeAfterEnd(worker.Thread()), 1u);
    EXPECT_EQ(SendWithHangGuard(worker, 0), CWorkerThread::ThreadEnded);
}

TEST(WorkerThread, ConcurrentSendersEachGetTheirOwnAnswer) {
    constexpr DWORD kSenders = 4;
    constexpr DWORD kRequestsEach = 50;
    TestWorker worker(EchoUntilExit);
    ASSERT_TRUE(worker.StartThread());
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> senders;
    for (DWORD sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            for (DWORD n = 0; n < kRequestsEach; ++n) {
                const DWORD code = sender * 1000 + n;
                if (worker.SendRequest(code) != static_cast<HRESULT>(code)) ++wrongAnswers;
            }
        });
    }
    for (std::thread& sender : senders) sender.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_EQ(worker.SendRequest(kExit), S_OK);
}

TEST(WorkerThread, StartAndCloseCyclesLeaveNoHandleBehind) {
    TestWorker worker(EchoUntilExit);
    const auto cycle = [&worker] {
        ASSERT_TRUE(worker.StartThread());
        EXPECT_EQ(worker.SendRequest(kExit), S_OK);
        worker.CloseThread();
    };
    cycle();  // the runtime's first-thread work is done before counting
    const int before = OpenHandleCount();
    for (int n = 0; n < 20; ++n) cycle();
    EXPECT_LE(OpenHandleCount(), before);
    EXPECT_EQ(worker.MainRuns.load(), 21);
}

// A worker loop in the shape of a delivery loop: after a start request it works in
// steps and looks for a request between two steps. A stop leaves the loop unanswered;
// the idle wait then finds it at once and answers it with the number of steps so far.
constexpr DWORD kStart = 1;
constexpr DWORD kPing = 2;
constexpr DWORD kStop = 3;
constexpr int kStepsPerSignal = 1000;

struct LoopStory {
    std::vector<DWORD> seen;  // written by the worker, read after it has ended
    int steps = 0;
    CWaitEvent progressed{FALSE};

    DWORD Run(TestWorker& worker) {
        for (;;) {
            const DWORD code = worker.WaitRequest();
            seen.push_back(code);
            if (code == kExit) {
                worker.AnswerRequest(S_OK);
                return 0;
            }
            if (code == kStop) {
                worker.AnswerRequest(static_cast<HRESULT>(steps));
                continue;
            }
            if (code != kStart) {
                worker.AnswerRequest(E_NOTIMPL);
                continue;
            }
            worker.AnswerRequest(S_OK);
            RunSteps(worker);
        }
    }

    void RunSteps(TestWorker& worker) {
        for (;;) {
            DWORD pending = 0;
            while (!worker.PeekRequest(&pending)) {
                if (++steps % kStepsPerSignal == 0) SetEvent(progressed.Handle());
            }
            seen.push_back(pending);
            if (pending == kStop) return;
            worker.AnswerRequest(S_FALSE);
        }
    }

    void AwaitProgress() {
        EXPECT_EQ(WaitForSingleObject(progressed.Handle(), kHangGuardMs), WAIT_OBJECT_0);
    }
};

TEST(WorkerThread, StoryOfAWorkerLoop) {
    LoopStory story;
    TestWorker worker([&story](TestWorker& self) { return story.Run(self); });
    ASSERT_TRUE(worker.StartThread());

    EXPECT_EQ(worker.SendRequest(kPing), E_NOTIMPL) << "idle";
    EXPECT_EQ(worker.SendRequest(kStart), S_OK);
    story.AwaitProgress();
    EXPECT_EQ(worker.SendRequest(kPing), S_FALSE) << "answered between two steps";
    story.AwaitProgress();
    const HRESULT firstSteps = worker.SendRequest(kStop);
    EXPECT_GE(firstSteps, 2 * kStepsPerSignal);

    // Idle now: no step is made, so nothing signals progress until the next start.
    ResetEvent(story.progressed.Handle());
    EXPECT_EQ(worker.SendRequest(kStop), firstSteps) << "a second stop finds no steps";
    EXPECT_EQ(worker.SendRequest(kStart), S_OK);
    story.AwaitProgress();
    EXPECT_GT(worker.SendRequest(kStop), firstSteps);
    EXPECT_EQ(worker.SendRequest(kExit), S_OK);
    EXPECT_EQ(ExitCodeAfterEnd(worker.Thread()), 0u);
    worker.CloseThread();

    const std::vector<DWORD> expected = {kPing, kStart, kPing, kStop, kStop, kStop,
                                         kStart, kStop, kStop, kExit};
    EXPECT_EQ(story.seen, expected);
}

}  // namespace
