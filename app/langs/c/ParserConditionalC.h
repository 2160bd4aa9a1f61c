// Heads of the control-flow constructs: the keyword, then the condition,
// the "for" header or the caught variable. The construct is returned
// without its body; the file parser places it and parses the body into it.
#pragma once

#include "langs/c/ParserC.h"

class CatchC;
class ConditionalC;
class ForLoopC;

class ParserConditionalC : public ParserHelperC {
    LARK_DECLARE_CLASS(ParserConditionalC)
public:
    ParserConditionalC() {}
    explicit ParserConditionalC(const ParserC& parent) : ParserHelperC(parent) {}
    ~ParserConditionalC() override {}

    // Reads a control-flow keyword and its head; null when no token is
    // left or the keyword starts no construct (it is then given back).
    SmartObject<ConditionalC> parseConditional();
    void readCondition(ConditionalC* conditional);
    void readForHeader(ForLoopC* loop);
    void readCatchParameter(CatchC* handler);

private:
    SmartObject<ConditionalC> readCaseLabel(const Token& keyword);
    bool hasArrowCases();
    void readResources(ConditionalC* handler);
};
