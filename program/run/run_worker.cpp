// The second thread of a run, and the relay that carries its calls of the user interface to the run's
// thread.
#include "run/run_worker.h"

#include <chrono>
#include <string>
#include <utility>

namespace orvan {

namespace {

// How often the run's thread lets its user interface process events while it waits for the second one.
constexpr std::chrono::milliseconds kPumpInterval{50};

// The answer of a box closed without a choice.
BoxAnswer ClosingAnswer(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::Ok: return BoxAnswer::Ok;
    case BoxButtons::YesNo: return BoxAnswer::No;
    case BoxButtons::OkCancel:
    case BoxButtons::YesNoCancel: return BoxAnswer::Cancel;
    }
    return BoxAnswer::Cancel;
}

} // namespace

// One call of the user interface that a piece made, waiting to be made on the run's thread.
struct RunWorker::Call {
    std::function<BoxAnswer(UserInterface&)> make; // makes it on the run's user interface
    bool waits;                                    // the work waits for it even while its piece is held
    BoxAnswer closing;                             // its answer when the piece is dropped
    bool made = false;                             // made on the run's thread; `answer` is its answer
    BoxAnswer answer = BoxAnswer::Ok;
};

// A piece of work handed to the thread. It moves from begun to done on the thread; shown and dropped are
// the run's thread's (finish, drop), and a piece is never both.
struct RunWorker::Piece {
    Ticket ticket = 0;
    Work work;
    std::deque<std::shared_ptr<Call>> calls; // made by the work and not yet on the run's thread, in order
    bool begun = false;                      // taken up by the thread (or dropped before it was)
    bool done = false;                       // the work returned (or will never run)
    bool shown = false;                      // the run's thread makes its calls as they come
    bool dropped = false;                    // its calls are never made
    bool asking = false;                     // the work waits for a call while the piece is held
    bool pump = false;                       // the work let events be processed while shown
    bool has_progress = false;               // `progress` is news for the run's thread
    struct {
        uint64_t done, total;
        ProgressUnit unit;
    } progress{};
    uint8_t FALHA = 0;        // the thread's FALHA as the work left it
    std::exception_ptr error; // what left the work, for finish to throw
};

// The user interface of the thread's context: every call goes to the piece under way (running_).
class RunWorker::Relay : public UserInterface {
  public:
    explicit Relay(RunWorker& worker) : worker_(worker) {}

    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override {
        return carry([caption = std::string(caption), text = std::string(text), icon,
                      buttons](UserInterface& ui) { return ui.message_box(caption, text, icon, buttons); },
                     buttons != BoxButtons::Ok, ClosingAnswer(buttons));
    }
    void box_detail(std::string_view text) override {
        carry_plain([text = std::string(text)](UserInterface& ui) { ui.box_detail(text); });
    }
    void set_action(std::string_view text) override {
        carry_plain([text = std::string(text)](UserInterface& ui) { ui.set_action(text); });
    }
    void add_history(std::string_view line) override {
        carry_plain([line = std::string(line)](UserInterface& ui) { ui.add_history(line); });
    }
    void set_busy(bool busy) override {
        carry_plain([busy](UserInterface& ui) { ui.set_busy(busy); });
    }
    void show_wait_window(std::string_view title, std::string_view line1, std::string_view line2) override {
        carry_plain([title = std::string(title), line1 = std::string(line1), line2 = std::string(line2)](
                        UserInterface& ui) { ui.show_wait_window(title, line1, line2); });
    }
    void hide_wait_window() override {
        carry_plain([](UserInterface& ui) { ui.hide_wait_window(); });
    }
    void beep() override {
        carry_plain([](UserInterface& ui) { ui.beep(); });
    }
    void set_progress_caption(std::string_view caption) override {
        carry_plain(
            [caption = std::string(caption)](UserInterface& ui) { ui.set_progress_caption(caption); });
    }
    void config_window() override {
        carry(
            [](UserInterface& ui) {
                ui.config_window();
                return BoxAnswer::Ok;
            },
            true);
    }
    // In one thread the program would end here; the work waits, so that it ends with nothing under way.
    void end_program() override {
        carry(
            [](UserInterface& ui) {
                ui.end_program();
                return BoxAnswer::Ok;
            },
            true);
    }
    void end_program_with_text(std::string_view final_text) override {
        carry(
            [final_text = std::string(final_text)](UserInterface& ui) {
                ui.end_program_with_text(final_text);
                return BoxAnswer::Ok;
            },
            true);
    }

    void process_events() override {
        std::lock_guard lock(worker_.mutex_);
        Piece& piece = *worker_.running_;
        if (!piece.shown) return;
        piece.pump = true;
        worker_.changed_.notify_all();
    }
    void show_progress(uint64_t done, uint64_t total, ProgressUnit unit) override {
        std::lock_guard lock(worker_.mutex_);
        Piece& piece = *worker_.running_;
        if (!piece.shown) return;
        piece.progress = {done, total, unit};
        piece.has_progress = true;
        worker_.changed_.notify_all();
    }

  private:
    // Hands the call to the run's thread; returns its answer once made, or at once (OK) when the piece is
    // held and the call need not wait.
    BoxAnswer carry(std::function<BoxAnswer(UserInterface&)> make, bool waits = false,
                    BoxAnswer closing = BoxAnswer::Ok) {
        std::unique_lock lock(worker_.mutex_);
        Piece& piece = *worker_.running_;
        if (piece.dropped) return closing;
        auto call = std::make_shared<Call>(Call{std::move(make), waits, closing});
        piece.calls.push_back(call);
        worker_.changed_.notify_all();
        if (!piece.shown && !waits) return BoxAnswer::Ok;
        piece.asking = !piece.shown;
        worker_.changed_.wait(lock, [&] { return call->made || piece.dropped; });
        piece.asking = false;
        return call->made ? call->answer : closing;
    }
    template <typename F> void carry_plain(F make) {
        carry([make = std::move(make)](UserInterface& ui) {
            make(ui);
            return BoxAnswer::Ok;
        });
    }

    RunWorker& worker_;
};

RunWorker::RunWorker(RunContext& run)
    : front_(run.ui), relay_(std::make_unique<Relay>(*this)),
      context_(std::make_unique<RunContext>(run, *relay_)), thread_([this] { serve(); }) {}

RunWorker::~RunWorker() {
    {
        std::lock_guard lock(mutex_);
        for (const std::shared_ptr<Piece>& piece : pieces_)
            if (!piece->shown) piece->dropped = true;
        ending_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

RunWorker::Ticket RunWorker::start(Work work) { return hand_over(std::move(work), false); }

RunWorker::Ticket RunWorker::hand_over(Work work, bool shown) {
    std::lock_guard lock(mutex_);
    auto piece = std::make_shared<Piece>();
    piece->ticket = ++last_ticket_;
    piece->work = std::move(work);
    piece->shown = shown; // before the thread can take it up: no call of it is held
    pieces_.push_back(piece);
    changed_.notify_all();
    return piece->ticket;
}

void RunWorker::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::shared_ptr<Piece> piece;
        changed_.wait(lock, [&] {
            for (const std::shared_ptr<Piece>& waiting : pieces_)
                if (!waiting->begun) {
                    piece = waiting;
                    return true;
                }
            return ending_;
        });
        if (!piece) return;
        piece->begun = true;
        if (!piece->dropped) {
            running_ = piece;
            lock.unlock();
            context_->FALHA = 0;
            std::exception_ptr error;
            try {
                piece->work(*context_);
            } catch (...) {
                error = std::current_exception();
            }
            const uint8_t falha = context_->FALHA;
            lock.lock();
            piece->FALHA = falha;
            piece->error = error;
            running_.reset();
        }
        piece->done = true;
        changed_.notify_all();
    }
}

std::shared_ptr<RunWorker::Piece> RunWorker::find(Ticket ticket) {
    for (const std::shared_ptr<Piece>& piece : pieces_)
        if (piece->ticket == ticket) return piece;
    return nullptr;
}

void RunWorker::forget(const std::shared_ptr<Piece>& piece) {
    for (auto at = pieces_.begin(); at != pieces_.end(); ++at)
        if (*at == piece) {
            pieces_.erase(at);
            return;
        }
}

bool RunWorker::finish(Ticket ticket) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<Piece> piece = find(ticket);
    if (!piece) return true; // finished or dropped before
    show(lock, piece);
    forget(piece);
    if (piece->error) std::rethrow_exception(piece->error);
    return piece->FALHA == 0;
}

bool RunWorker::run(Work work) { return finish(hand_over(std::move(work), true)); }

void RunWorker::drop(Ticket ticket) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<Piece> piece = find(ticket);
    if (!piece) return;
    if (!piece->shown) piece->dropped = true;
    if (!piece->begun) piece->begun = piece->done = true;
    changed_.notify_all(); // a call the work waits for gets its closing answer
    while (!piece->done) wait_a_moment(lock, piece);
    forget(piece);
}

void RunWorker::show(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Piece>& piece) {
    piece->shown = true;
    changed_.notify_all();
    for (;;) {
        if (!piece->calls.empty()) {
            std::shared_ptr<Call> call = piece->calls.front();
            piece->calls.pop_front();
            lock.unlock();
            const BoxAnswer answer = call->make(front_);
            lock.lock();
            call->answer = answer;
            call->made = true;
            changed_.notify_all();
        } else if (piece->has_progress) {
            const auto progress = piece->progress;
            piece->has_progress = false;
            lock.unlock();
            front_.show_progress(progress.done, progress.total, progress.unit);
            lock.lock();
        } else if (piece->pump) {
            piece->pump = false;
            lock.unlock();
            front_.process_events();
            lock.lock();
        } else if (piece->done) {
            return;
        } else {
            wait_a_moment(lock, piece);
        }
    }
}

void RunWorker::wait_a_moment(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Piece>& piece) {
    // An earlier piece, held, waits for an answer: `piece` cannot begin before it is given.
    if (running_ && running_ != piece && running_->asking) {
        std::shared_ptr<Piece> earlier = running_;
        show(lock, earlier);
        return;
    }
    if (changed_.wait_for(lock, kPumpInterval) == std::cv_status::timeout) {
        lock.unlock();
        front_.process_events();
        lock.lock();
    }
}

} // namespace orvan
