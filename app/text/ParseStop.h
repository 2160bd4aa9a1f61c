// Stopping a parse within its file. A parse run for someone who may stop it
// (a ClassView filling on the worker) is run inside a ParseStop over that
// someone's flag. The raw token readers of the thread ask whether a stop is
// due once every kPollEvery tokens, and the parsers read the flag once per
// declaration or statement, so a stop ends the parse at the next one; from
// then on the readers read as if the text ended there, so every parser
// winds down as it does at the end of a short file, its recursion
// unwinding as it returns.
// Whoever ran the parse then asks stopped(): a stopped parse's tree is
// partial and is never given out as the file's model.
//
// A parse that moves to a thread of its own (for a larger stack) takes the
// stop along with a ParseStop::Carry on that thread.
#pragma once

#include <atomic>
#include <functional>

class ParseStop {
public:
    static constexpr int kPollEvery = 4096;

    // This thread's parses poll the flag (not owned; null: nobody stops
    // them) until the object goes; a ParseStop made inside another stands
    // for it meanwhile.
    explicit ParseStop(const std::atomic<bool>* flag);
    ~ParseStop();
    ParseStop(const ParseStop&) = delete;
    ParseStop& operator=(const ParseStop&) = delete;

    // Whether a parse run inside this one met the flag set.
    bool stopped() const { return m_bStopped.load(std::memory_order_relaxed); }
    // How often the token readers polled the flag, one that found it set
    // included.
    int polls() const { return m_nPolls.load(std::memory_order_relaxed); }
    // Called on the parsing thread at each poll of any stop, with the count
    // of that stop's polls so far, after the flag is read: a test's way to
    // act at a known point of a parse. A flag it sets is met by the parse's
    // next check, as a stop pressed between two checks is. Empty: none.
    static void setPollHook(std::function<void(int)> hook);

    // Called by the token readers for each token read: true once the parse
    // is to end. Cheap between polls.
    static bool due() {
        if (--t_nUntilPoll > 0) return false;
        return poll();
    }
    // Called by the parsers once per declaration or statement: true once
    // the parse is to end. Reads the flag at once; counts as no poll.
    static bool dueNow();
    // The stop of this thread's parse, to carry to another thread; null
    // when none.
    static ParseStop* current() { return t_pCurrent; }
    // Whether the parse of this thread met its stop.
    static bool isStopped() { return t_pCurrent && t_pCurrent->stopped(); }

    // Makes another thread's stop this thread's while it lives.
    class Carry {
    public:
        explicit Carry(ParseStop* stop);
        ~Carry();
        Carry(const Carry&) = delete;
        Carry& operator=(const Carry&) = delete;

    private:
        ParseStop* m_pOuter;
    };

private:
    static bool poll();
    // Marks the parse stopped when the flag is set; whether it was.
    bool takeFlag();

    const std::atomic<bool>* m_pFlag;
    std::atomic<bool> m_bStopped{false};
    std::atomic<int> m_nPolls{0};
    ParseStop* m_pOuter;
    static thread_local ParseStop* t_pCurrent;
    static thread_local int t_nUntilPoll;
};
