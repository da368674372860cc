// A run's second thread: the calls of the user interface that its pieces of work make reach the person on
// the run's thread, in the order the run finishes the pieces, never those of a dropped piece; a question
// holds the work until answered; the outcome of each piece comes back to the run's thread.
#include "common/log.h"
#include "recording_ui.h"
#include "run/run_worker.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace orvan::testing {
namespace {

using Lines = std::vector<std::string>;

class RunWorkerTest : public ::testing::Test {
  protected:
    static void Line(RunContext& context, const std::string& text) { context.ui.add_history(text); }
    static BoxAnswer Ask(RunContext& context, const std::string& text,
                         BoxButtons buttons = BoxButtons::YesNo) {
        return context.ui.message_box("Pergunta", text, BoxIcon::Question, buttons);
    }

    WorkFolder folder; // orvancom.log
    RecordingUi ui;
    RunOptions options;
    RunContext run{ui, options};
};

TEST_F(RunWorkerTest, APiecesCallsWaitUntilItIsFinishedThenComeOutInOrder) {
    RunWorker worker(run);
    std::promise<void> ended;
    RunWorker::Ticket piece = worker.start([&](RunContext& context) {
        Line(context, "a1");
        context.ui.message_box("Erro", "a falhou", BoxIcon::Stop,
                               BoxButtons::Ok); // OK only: the work goes on
        Line(context, "a2");
        ended.set_value();
    });
    ended.get_future().wait();
    run.ui.add_history("the run's own line");
    EXPECT_EQ(ui.timeline, Lines{"the run's own line"});

    EXPECT_TRUE(worker.finish(piece));
    EXPECT_EQ(ui.timeline, (Lines{"the run's own line", "a1", "box Erro: a falhou", "a2"}));
    // The run's user interface logged the box once, when it was shown.
    const std::string log = ReadBytes(kLogFileName);
    EXPECT_NE(log.find("Erro: a falhou"), std::string::npos);
    EXPECT_EQ(log.find("Erro: a falhou"), log.rfind("Erro: a falhou"));
}

TEST_F(RunWorkerTest, AQuestionHoldsTheWorkUntilAnsweredAndAFinishedPieceWaitsForEachCall) {
    ui.answers = {BoxAnswer::No};
    bool hook_ran = false; // set on the run's thread while the work waits for its line
    ui.on_history = [&](const std::string& line) { hook_ran = line == "depois"; };
    RunWorker worker(run);
    std::atomic<bool> answered{false};
    BoxAnswer answer = BoxAnswer::Ok;
    bool hook_seen = false;
    RunWorker::Ticket piece = worker.start([&](RunContext& context) {
        answer = Ask(context, "Continuar?");
        answered = true;
        Line(context, "depois");
        hook_seen = hook_ran;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(answered) << "a question is answered by the person, not by the relay";
    EXPECT_TRUE(ui.boxes.empty());

    EXPECT_TRUE(worker.finish(piece));
    EXPECT_EQ(answer, BoxAnswer::No);
    EXPECT_TRUE(hook_seen);
    EXPECT_EQ(ui.timeline, (Lines{"box Pergunta: Continuar?", "depois"}));
}

TEST_F(RunWorkerTest, PiecesRunInTheOrderHandedOverAndShowInTheOrderFinished) {
    RunWorker worker(run);
    std::vector<std::string> ran; // on the thread only, read once both are finished
    RunWorker::Ticket first = worker.start([&](RunContext& context) {
        ran.push_back("first");
        Line(context, "first");
    });
    RunWorker::Ticket second = worker.start([&](RunContext& context) {
        ran.push_back("second");
        Line(context, "second");
    });
    EXPECT_TRUE(worker.finish(second));
    EXPECT_EQ(ui.timeline, Lines{"second"});
    EXPECT_TRUE(worker.finish(first));
    EXPECT_EQ(ui.timeline, (Lines{"second", "first"}));
    EXPECT_EQ(ran, (Lines{"first", "second"}));
}

TEST_F(RunWorkerTest, ADroppedPieceShowsNothingItsQuestionIsClosedAndOneNotBegunNeverRuns) {
    for (BoxButtons buttons : {BoxButtons::YesNo, BoxButtons::YesNoCancel}) {
        RunWorker worker(run);
        std::promise<void> asking;
        BoxAnswer answer = BoxAnswer::Yes;
        bool later_ran = false;
        RunWorker::Ticket asked = worker.start([&](RunContext& context) {
            asking.set_value();
            answer = Ask(context, "Continuar?", buttons);
            Line(context, "depois da pergunta");
        });
        RunWorker::Ticket later = worker.start([&](RunContext& context) {
            later_ran = true;
            Line(context, "nunca");
        });
        asking.get_future().wait();
        worker.drop(later); // waits behind the question, and is dropped before it begins
        worker.drop(asked); // closes the question
        EXPECT_FALSE(later_ran);
        EXPECT_EQ(answer, buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Cancel);
    }
    EXPECT_TRUE(ui.timeline.empty()) << ui.timeline[0];
}

TEST_F(RunWorkerTest, AnEarlierPiecesQuestionIsShownWhenALaterPieceIsAwaited) {
    RunWorker worker(run);
    BoxAnswer answer = BoxAnswer::Ok;
    RunWorker::Ticket asking = worker.start([&](RunContext& context) {
        Line(context, "antes");
        answer = Ask(context, "Continuar?");
    });
    RunWorker::Ticket later = worker.start([&](RunContext& context) { Line(context, "depois"); });
    EXPECT_TRUE(worker.finish(later)); // the later piece can only run once the question is answered
    EXPECT_EQ(ui.timeline, (Lines{"antes", "box Pergunta: Continuar?", "depois"}));
    EXPECT_EQ(answer, BoxAnswer::Yes);
    EXPECT_TRUE(worker.finish(asking));
    EXPECT_EQ(ui.timeline.size(), 3u);
}

TEST_F(RunWorkerTest, EachPieceStartsWithFalhaClearAndReportsItsOwn) {
    RunWorker worker(run);
    std::vector<uint8_t> found;
    auto piece = [&](uint8_t set) {
        return worker.start([&found, set](RunContext& context) {
            found.push_back(context.FALHA);
            context.FALHA = set;
        });
    };
    RunWorker::Ticket failing = piece(1), passing = piece(0);
    RunWorker::Ticket throwing = worker.start([](RunContext&) { throw std::runtime_error("sem memória"); });
    EXPECT_FALSE(worker.finish(failing));
    EXPECT_TRUE(worker.finish(passing));
    EXPECT_THROW(worker.finish(throwing), std::runtime_error);
    EXPECT_EQ(found, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(run.FALHA, 0); // the run's own is the run's
}

} // namespace
} // namespace orvan::testing
