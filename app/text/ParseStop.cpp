/*
 * Keeps a per-thread chain of stops and a countdown that lets due() read the flag only now and
 * then. Both poll and dueNow go through takeFlag, which latches the stop: clearing the caller's
 * flag later does not revive the parse.
 */
#include "text/ParseStop.h"

thread_local ParseStop* ParseStop::t_pCurrent = nullptr;
thread_local int ParseStop::t_nUntilPoll = 0;

ParseStop::ParseStop(const std::atomic<bool>* flag) : m_pFlag(flag), m_pOuter(t_pCurrent) {
    t_pCurrent = this;
    // Zero makes the next due() poll at once, whatever count an earlier parse left.
    t_nUntilPoll = 0;
}

ParseStop::~ParseStop() {
    t_pCurrent = m_pOuter;
    t_nUntilPoll = 0;
}

namespace {

std::function<void(int)>& pollHook() {
    static std::function<void(int)> s_hook;
    return s_hook;
}

}  // namespace

void ParseStop::setPollHook(std::function<void(int)> hook) { pollHook() = std::move(hook); }

// Once stopped, every read polls, and finds the stop at once.
bool ParseStop::poll() {
    ParseStop* stop = t_pCurrent;
    if (stop && !stop->stopped()) {
        int polls = ++stop->m_nPolls;
        stop->takeFlag();
        if (pollHook()) pollHook()(polls);
    }
    bool due = stop && stop->stopped();
    // From 4096, 4095 calls of due() pass before the next poll; from 1, the very next call polls.
    t_nUntilPoll = due ? 1 : kPollEvery;
    return due;
}

bool ParseStop::dueNow() {
    ParseStop* stop = t_pCurrent;
    if (!stop) return false;
    // The next token read then polls without finishing its countdown.
    if (!stop->stopped() && stop->takeFlag()) t_nUntilPoll = 1;
    return stop->stopped();
}

bool ParseStop::takeFlag() {
    if (!m_pFlag || !m_pFlag->load(std::memory_order_relaxed)) return false;
    m_bStopped.store(true, std::memory_order_relaxed);
    return true;
}

ParseStop::Carry::Carry(ParseStop* stop) : m_pOuter(t_pCurrent) {
    t_pCurrent = stop;
    t_nUntilPoll = 0;
}

ParseStop::Carry::~Carry() {
    t_pCurrent = m_pOuter;
    t_nUntilPoll = 0;
}
