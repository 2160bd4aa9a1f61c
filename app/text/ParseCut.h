// Depth bounds met by a parse. A reader that stops nesting at its bound
// (the deeper text then follows flat in an enclosing block, or stays as
// tokens) notes the bound here, so that whoever ran the parse can tell the
// user the file's tree is cut there rather than let it look complete. A
// parse run inside a ParseCut notes into it; one made inside another
// stands for it meanwhile. A parse that moves to a thread of its own takes
// it along with a ParseCut::Carry on that thread.
#pragma once

class ParseCut {
public:
    ParseCut();
    ~ParseCut();
    ParseCut(const ParseCut&) = delete;
    ParseCut& operator=(const ParseCut&) = delete;

    // The bound of the first cut met; 0 when the parse met none.
    int bound() const { return m_nBound; }

    // Called by a reader at its depth bound; nothing without a ParseCut.
    static void note(int bound);
    static ParseCut* current() { return t_pCurrent; }

    class Carry {
    public:
        explicit Carry(ParseCut* cut);
        ~Carry();
        Carry(const Carry&) = delete;
        Carry& operator=(const Carry&) = delete;

    private:
        ParseCut* m_pOuter;
    };

private:
    int m_nBound = 0;
    ParseCut* m_pOuter;
    static thread_local ParseCut* t_pCurrent;
};
