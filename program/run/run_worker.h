// A second thread for a run: it does the pieces of work the run hands it, one at a time and in the order
// handed over, on a run context of its own, while the run's thread goes on with other work. Whatever the
// two threads do meanwhile, the person sees what a run in one thread shows: each piece's history lines and
// boxes come out where the run's thread asks for them (finish), in the order of the run's steps.
//
// The front end belongs to the run's thread (a window's event loop, a terminal), so a piece's calls of the
// user interface are carried to that thread and made there:
//
//  - Until the run's thread finishes the piece, its calls are held, in order. A history line, an action, a
//    box detail is noted and the work goes on; so does a box with only OK, which has no other answer. A
//    question (a box with more than one button), the configuration window and the end of the program wait
//    until they are made, as they would in one thread. Progress and event pumping are left out: nobody
//    watches the piece yet, and only the run's thread paints.
//  - While the run's thread finishes the piece (finish), it makes the held calls, then every new call as it
//    comes, and the work waits for each, as it would in one thread: a box holds the work until answered, a
//    test's hook on a history line runs before the work's next step. Progress is shown as it comes.
//  - A piece the run must never show (the run stopped before the step would have begun) is dropped: its
//    calls are never made, the work is not begun if it has not been, and a question it asks meanwhile gets
//    the answer of closing the box (Cancel, or No where there is no Cancel).
//
// One case cannot keep the order: a piece that asks a question while the run's thread waits for a later
// piece. The later piece cannot begin before the question is answered, so the run's thread then finishes
// the earlier piece first.
//
// Boxes reach orvancom.log when they are made, through the run's user interface (logged_ui.h), so the log
// keeps the order too; work given to the second thread must not write the log itself.
//
// A piece starts with FALHA clear in the thread's context and its outcome is FALHA as the piece leaves it.
// The run's thread must not touch what the pieces work on (the local tables, the database) until the last
// piece handed over has been finished or dropped.
#pragma once

#include "run/run_context.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvan {

class RunWorker {
  public:
    using Work = std::function<void(RunContext&)>;
    using Ticket = uint64_t; // a piece of work handed over, numbered from 1

    // Starts the thread, with a context made from `run` (RunContext's second constructor) whose user
    // interface carries its calls to run.ui. Call it on the run's thread, which alone calls what follows.
    explicit RunWorker(RunContext& run);
    // Drops every piece not yet finished, waits for the one under way to end, and ends the thread.
    ~RunWorker();
    RunWorker(const RunWorker&) = delete;
    RunWorker& operator=(const RunWorker&) = delete;

    // Hands a piece of work to the thread and returns at once.
    Ticket start(Work work);

    // Makes the piece's calls of the user interface, held ones first and then each as it comes, until the
    // work has returned; meanwhile the run's user interface gets its chance to process events. True when
    // the piece left FALHA clear. An exception that left the work is thrown here.
    bool finish(Ticket ticket);

    // Hands a piece over and finishes it: every call it makes is made as it comes, the work waiting for
    // each, whatever piece the thread does first.
    bool run(Work work);

    // Waits for the piece to end, if it was begun, without making any of its calls.
    void drop(Ticket ticket);

  private:
    struct Call;
    struct Piece;
    class Relay;

    // Queues a piece, shown from the start or held.
    Ticket hand_over(Work work, bool shown);
    // The thread's loop: takes up the pieces in order until the destructor asks it to end.
    void serve();
    // With mutex_ held: the piece of a ticket not yet finished or dropped (null for none), and its removal.
    std::shared_ptr<Piece> find(Ticket ticket);
    void forget(const std::shared_ptr<Piece>& piece);
    // With mutex_ held: makes the piece's calls until its work has returned.
    void show(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Piece>& piece);
    // With mutex_ held, waiting for `piece`: shows an earlier piece that asks a question meanwhile, or waits
    // for news a short while, letting the run's user interface process events when none comes.
    void wait_a_moment(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Piece>& piece);

    UserInterface& front_; // the run's user interface, called on the run's thread only
    std::unique_ptr<Relay> relay_;
    std::unique_ptr<RunContext> context_; // the thread's context

    std::mutex mutex_; // guards everything below, the pieces and their calls
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Piece>> pieces_; // handed over and not yet finished or dropped, in order
    std::shared_ptr<Piece> running_;            // the piece the thread works on, null between pieces
    Ticket last_ticket_ = 0;
    bool ending_ = false; // the destructor asks the thread to end

    std::thread thread_; // last: started once everything above is ready
};

} // namespace orvan
