/*
 * Plays the network's part for one pipe. The pipe's callbacks for opening, closing and changed
 * ranges are passed on as replies through the world; connect draws the outcome from the source's
 * luck, and review takes up work or asks the module for more. In a step, transfer turns the
 * granted amount into bytes and alternates move_data with review until the budget or the work runs
 * out. A call into the module may close or reopen the pipe, so what is to follow it is wrapped by
 * while_current beforehand.
 */
#include "host/simulation/connection.h"

#include "host/simulation/download.h"

namespace rangeherd::host {

connection::connection(world& its_world, download& its_download, source& its_source, pipe& its_pipe)
    : _world(its_world), _download(its_download), _source(its_source), _pipe(&its_pipe),
      _watch(_world.duties, _world.now()) {
    // The callbacks hold a bare `this`, so the destructor has to clear them for a pipe that
    // outlives the connection.
    _pipe->on_open = [this](pipe&) { on_open(); };
    _pipe->on_close = [this](pipe&) { on_close(); };
    _pipe->on_change_ranges = [this](pipe&) { on_change_ranges(); };
}

connection::~connection() { _pipe->on_open = _pipe->on_close = _pipe->on_change_ranges = nullptr; }

// The action holds a shared pointer, so the connection must already be owned by one. Comparing
// attempts catches what is_open alone would miss: made at attempt 3, an action is dropped after a
// close (4) and a new open (5), though the pipe is open again.
world::action connection::while_current(std::function<void()> step) {
    return [self = shared_from_this(), attempt = _attempt, step = std::move(step)] {
        if (self->_attempt == attempt && self->_pipe->is_open()) step();
    };
}

void connection::on_open() {
    ++_attempt;
    ++_source.opens;
    _watch.begin_stage(_world.now());
    _download.note_open();
    _world.in_reply(while_current([this] {
        // Made before the event is raised, because the module may close the pipe in its handler;
        // go_on then does nothing.
        const world::action go_on = while_current([this] { connect(); });
        _world.in_module([this] { _pipe->raise(&IDataPipeEvents::notify_open); });
        go_on();
    }));
}

void connection::on_close() {
    ++_attempt;
    // while_current would drop this, as the pipe is no longer open. Holding `self` keeps the
    // connection alive until the module has been told.
    _world.in_reply([self = shared_from_this()] {
        self->_world.in_module([&] { self->_pipe->raise(&IDataPipeEvents::notify_close); });
    });
}

void connection::on_change_ranges() {
    // An open end asks for whatever the source has.
    _pipe->assigned = _pipe->assigned.common_with(_source.face.holds);
    // A new assignment answers the last request, so the pipe may ask again on running low or dry.
    if (!_pipe->assigned.empty()) _asked_for = hunger::none;
    _world.in_reply(while_current([this] { review(); }));
}

void connection::connect() {
    _work.reset();
    _asked_for = hunger::none;
    _pipe->expected_pos = _pipe->supports_ranges ? pipe::no_position : 0;

    // The outcome is drawn before the wait. A dead source refuses without a draw, and a hang is
    // drawn only for a connect that was not refused.
    const bool is_refused = _source.is_dead(_world.now()) || _source.luck.chance(_source.setup.fails);
    const bool hangs = !is_refused && _source.luck.chance(_source.setup.hangs);
    const world::action conclude = while_current([this, is_refused, hangs] {
        if (is_refused) return fail();
        if (hangs) return accept_only();
        _watch.hear(_world.now());
        _pipe->status_begin_tick = _world.objects.timers.tick();
        _world.in_module([this] { _pipe->finish_connect(); });
        review();
    });
    _watch.begin_stage(_world.now());
    _world.in_module([this] { _pipe->begin_connect(); });

    // The hardest case for the module: the pipe has failed before Open returns.
    if (is_refused && _world.is_reentrant) return conclude();
    _world.at(_world.now() + _source.setup.connect_ms, conclude);
}

// The source takes the connection and never answers the handshake.
void connection::accept_only() {
    _world.in_module([this] { _pipe->accept_connect(); });
    // The stage starts over, so the wait for the handshake is not charged with the time that the
    // connect took.
    _watch.begin_stage(_world.now());
}

void connection::reconnect() {
    _pipe->state = pipe::phase::connecting;
    const world::action go_on = while_current([this] { connect(); });
    _world.in_module([this] { _pipe->raise(&IDataPipeEvents::notify_reconnect); });
    go_on();
}

void connection::fail() {
    // Drops the actions still pending from this attempt before the module hears of the failure.
    ++_attempt;
    ++_source.failures;
    _world.in_module([this] { _pipe->fail(); });
}

void connection::try_its_luck(u64 step_ms) {
    // `drops` is a chance per second, scaled to the step: 0.02 over 100 ms gives 0.002.
    const bool breaks =
        _pipe->state == pipe::phase::connected &&
        (_source.is_dead(_world.now()) || _source.luck.chance(_source.setup.drops * to_seconds(step_ms)));
    if (breaks || _watch.gives_up(*_pipe, _world.now())) fail();
}

std::optional<range> connection::find_work() {
    const u64 size = _download.setup().size;
    if (_source.face.owner.file_size != 0) _pipe->assigned.remove(range{size});

    if (!_pipe->supports_ranges) {
        // Such a source can only send onwards, so work ahead comes first. Standing at 500 with
        // 100-200 and 800-900 assigned, the pipe reads on to 800; the earlier range is left for
        // later and costs a reconnect.
        if (const auto ahead = _pipe->assigned.first_within(range::between(_pipe->expected_pos, size))) return ahead;
    }
    const auto listed = _pipe->next_work();
    if (!listed || listed->pos >= size) return std::nullopt;
    return range::between(listed->pos, std::min(listed->end(), size));
}

bool connection::must_reconnect_for(range work) const {
    const u64 at = _pipe->expected_pos;
    if (!_pipe->supports_ranges) return work.pos < at;
    // Without keep-alive a connection serves one run of bytes. Having got to 1000, it can go on at
    // 1000 but not at 3000; before its first byte it can start anywhere.
    return !_pipe->keep_alive && at != pipe::no_position && work.pos != at;
}

void connection::take_up_work() {
    if (_pipe->state != pipe::phase::connected) return;
    const bool was_dry = !_work;
    _work = find_work();
    _pipe->fetching.clear();
    if (!_work) return;
    if (must_reconnect_for(*_work)) return reconnect();

    _pipe->fetching.add({_work->pos, std::min<u64>(_work->length, _pipe->base_length)});
    const u32 request_ms = _pipe->speaks == protocol::server ? 0 : _source.setup.connect_ms / 2;
    // Only a pipe that had no work waits for its request to travel. Work that follows on other
    // work flows without a gap. A peer with a connect_ms of 80 waits 40 ms.
    if (was_dry) _data_from = _world.now() + request_ms;
}

connection::hunger connection::feel_hunger() const {
    if (_pipe->state != pipe::phase::connected) return hunger::none;
    if (!_work) return hunger::dry;
    const bool is_low = _pipe->speaks != protocol::server && _pipe->assigned.length() < _pipe->min_expected_length;
    return is_low ? hunger::low : hunger::none;
}

// A pipe asks once on running low and once on running dry. If that brings nothing, it waits for the module.
void connection::review() {
    take_up_work();
    const hunger felt = feel_hunger();
    // Relies on the order none, low, dry: having asked on running low, a pipe still asks once more
    // on running dry.
    if (felt <= _asked_for || _download.is_complete()) return;

    // Without data in between, request and answer could chase each other for ever.
    const bool may_ask = _has_new_data || (felt == hunger::dry && _asked_at != _world.now());
    if (!may_ask) return;
    // Noted before the module is called, because an answer given within the call resets
    // `_asked_for` in on_change_ranges, and setting it afterwards would undo that.
    _asked_for = felt;
    _asked_at = _world.now();
    _has_new_data = false;
    _world.in_module([this] { _pipe->ask_for_ranges(); });
    take_up_work();
}

bool connection::is_flowing() const {
    return _pipe->state == pipe::phase::connected && _work && _data_from <= _world.now() &&
           _source.sends(_world.now()) && !_download.is_complete();
}

u64 connection::demand(u64 step_ms) const {
    // Data that began to arrive within the step counts from that moment: 30 ms ago in a step of
    // 100 ms gives 30 ms of the speed.
    return is_flowing() ? _source.speed * std::min(step_ms, _world.now() - _data_from) : 0;
}

void connection::transfer(u64 granted, u64 step_ms) {
    // Thousandths of a byte per millisecond are bytes per second: 5,000,000 granted over 100 ms is
    // 5,000 bytes, at 50,000 a second.
    _pipe->download_speed = static_cast<u32>(granted / step_ms);
    _source.top_speed_seen = std::max(_source.top_speed_seen, _pipe->download_speed);
    _credit += granted;
    u64 budget = _credit / ms_per_second;
    // Keeps the fraction for the next step, so slow sources lose nothing to rounding: a credit of
    // 1,500 moves 1 byte and leaves 500. Whole bytes that find no work below are not carried over.
    _credit %= ms_per_second;

    review();
    while (budget > 0 && is_flowing()) {
        budget -= move_data(budget);
        review();
    }
}

u64 connection::move_data(u64 most_bytes) {
    // A server without ranges sends all that lies before the work, too.
    const bool reads_through = !_pipe->supports_ranges && _pipe->expected_pos < _work->pos;
    range bytes = reads_through ? range::between(_pipe->expected_pos, _work->pos) : *_work;
    bytes.length = std::min(bytes.length, most_bytes);

    // A peer runs low, and asks, before it runs dry: even one so fast that a single step would drain it.
    const u32 minimum = _pipe->min_expected_length;
    if (_pipe->speaks != protocol::server && bytes.length >= minimum && bytes.length == _pipe->assigned.length())
        bytes.length -= minimum / 2;

    _source.sent_bytes += bytes.length;
    _has_new_data = true;
    _watch.hear(_world.now());
    if (reads_through) {
        // These bytes count as sent but never reach the file, so the report has them as waste.
        _world.in_module([&] { _pipe->discard(bytes); });
    } else {
        _download.receive(_source, *_pipe, bytes);
    }
    return bytes.length;
}

} // namespace rangeherd::host
