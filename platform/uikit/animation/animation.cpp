/*
 * Keeps account of animations and transitions without moving anything itself. animate puts a
 * record on a stack while the changes run, noteChange ties each changed property to the record on
 * top, and a run loop timer later calls finish, which runs the completion. A later animation that
 * takes over a property ends the earlier one early. All of it shares one static State, used on the
 * main thread only.
 */
#include "uikit/animation/animation.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/run_loop.h"

namespace uikit {

namespace {

struct Anim {
    AnimationCompletion completion;
    std::uint64_t timer = 0;
    bool done = false;
};

struct State {
    std::map<std::pair<const void*, animation::Property>, std::shared_ptr<Anim>> owners;
    std::vector<std::shared_ptr<Anim>> stack;
    int pending = 0;
    std::map<std::uint64_t, std::string> transitions;
    std::uint64_t nextTransition = 1;
    bool enabled = true;
};

State& state() {
    static State s;  // main thread only, like every view
    return s;
}

void forget(const std::shared_ptr<Anim>& a) {
    auto& owners = state().owners;
    for (auto it = owners.begin(); it != owners.end();) it = it->second == a ? owners.erase(it) : std::next(it);
}

void finish(const std::shared_ptr<Anim>& a, bool finished) {
    // A record can have two timers: when a nested block takes a property from the outer one, the
    // outer is ended before its own timer is posted. This check lets only the first run the
    // completion.
    if (a->done) return;
    a->done = true;
    // Counted out before the completion runs, so a completion that asks pending() does not find
    // its own animation there.
    --state().pending;
    forget(a);
    if (a->completion) a->completion(finished);
}

}  // namespace

void animate(double duration, const std::function<void()>& changes, AnimationCompletion completion) {
    animate(duration, 0, changes, std::move(completion));
}

void animate(double duration, double delay, const std::function<void()>& changes, AnimationCompletion completion) {
    auto& s = state();
    auto a = std::make_shared<Anim>();
    a->completion = std::move(completion);
    ++s.pending;
    s.stack.push_back(a);
    if (changes) changes();
    s.stack.pop_back();
    // With animations disabled the completion still goes through the run loop, with no delay, and
    // not from inside this call.
    double total = s.enabled ? duration + delay : 0;
    if (total < 0) total = 0;
    a->timer = foundation::RunLoop::main().post([a] { finish(a, true); }, total);
}

namespace animation {

void noteChange(const void* view, Property p) {
    auto& s = state();
    if (s.stack.empty()) return;
    auto& current = s.stack.back();
    auto key = std::make_pair(view, p);
    auto it = s.owners.find(key);
    if (it != s.owners.end() && it->second != current) {
        // The earlier animation loses this property: it ends now, unfinished.
        auto earlier = it->second;
        // Posted rather than run here, since this is inside a view's setter. Losing a second
        // property cancels the first post and makes a new one.
        if (!earlier->done) {
            foundation::RunLoop::main().cancel(earlier->timer);
            earlier->timer = foundation::RunLoop::main().post([earlier] { finish(earlier, false); }, 0);
        }
    }
    s.owners[key] = current;
}

bool inAnimationBlock() { return !state().stack.empty(); }
int pending() { return state().pending; }
TransitionToken beginTransition(std::string what) {
    auto& s = state();
    std::uint64_t id = s.nextTransition++;
    s.transitions.emplace(id, std::move(what));
    // The deleter runs when the last copy of the token goes, even though the pointer is null. For
    // that reason a held token still tests false.
    return TransitionToken(nullptr, [id](void*) { state().transitions.erase(id); });
}

std::vector<std::string> inFlight() {
    auto& s = state();
    std::vector<std::string> out;
    if (s.pending > 0) out.push_back(std::to_string(s.pending) + (s.pending == 1 ? " animation" : " animations"));
    // Ids only rise, so the phrases come in the order the transitions began.
    for (auto& [id, what] : s.transitions) out.push_back(what);
    return out;
}

int anyInFlight() {
    auto& s = state();
    return s.pending + static_cast<int>(s.transitions.size());
}

void setAnimationsEnabled(bool enabled) { state().enabled = enabled; }
bool areAnimationsEnabled() { return state().enabled; }

}  // namespace animation
}  // namespace uikit
