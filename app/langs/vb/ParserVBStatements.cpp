// The executable statements of Visual Basic mapped onto the C-like
// statement classes of the model: an "If" chain becomes sibling branch
// blocks, "Select Case" a switch whose cases end in break, "For" a for
// loop, "Exit" a return or break, "With" a WithBlockVB. A handler answers
// null to end the current block.
#include "codemodel/CodeTables.h"
#include "langs/vb/ParserVB.h"
#include "langs/vb/TokenizerVB.h"
#include "text/ParseCut.h"

// ---------------------------------------------------------------------------
// If chains

SmartObject<Object> ParserVB::parseIf() {
    SmartObject<IfConditionalC> branch = node<IfConditionalC>();
    // Then is read along with the condition, so that parseIfBody can tell from what follows it
    // whether the body is on the same line.
    branch->setCondition(parseExpressionUntil(keywordToken(VBKeywordId::kThen)));
    return SmartObject<Object>(branch.get());
}

// A condition followed by more on its line is a one-line If: one statement
// is its body, and an "Else" on the same line makes a one-statement else
// branch beside it.
void ParserVB::parseIfBody(IfConditionalC* branch) {
    if (isNextStatementLine()) {
        parseBodyOf(branch);
        return;
    }
    readSingleStatementInto(branch);
    Token next = nextToken();
    // An Else that starts a line belongs to an enclosing If in block form and must go back. Only
    // one on the line of this If is its own.
    if (!isKw(next, VBKeywordId::kElse) || startsLineAt(m_buffer->m_position - 1)) {
        giveBack(next);
        return;
    }
    SmartObject<ElseConditionalC> otherwise = node<ElseConditionalC>();
    // m_block is again the block around the If here, since readSingleStatementInto has popped the
    // branch. That makes the two branches siblings.
    m_block->add(otherwise);
    if (!isNextStatementLine()) readSingleStatementInto(otherwise);
}

void ParserVB::readSingleStatementInto(ObjectBlock* block) {
    // At the depth limit the cut is noted, the block is marked as ended open and its statement
    // stays unread, which stops the recursion through parseObject.
    if (getNestingDepth() >= kMaxBlockDepth) {
        ParseCut::note(kMaxBlockDepth);
        block->m_endState = kEndedOpen;
        return;
    }
    pushBlock(block);
    SmartObject<Object> statement = parseObject();
    if (statement) addObject(statement);
    // In "If a Then Else b" the single statement is the Else itself. parseElse then sets the flag
    // and rewinds, and parseIfBody reads that Else on its own. A flag left set would make the next
    // Else pass for a second visit and open a branch without closing the block before it.
    m_elsePending = false;
    popBlock();
}

// Each Else is visited twice. The first visit happens inside the branch before it: the flag is
// set, the input rewound, and null closes that branch. The second visit, now in the enclosing
// block, clears the flag and opens the new branch. parseElseIf shares the flag and the method.
SmartObject<Object> ParserVB::parseElse() {
    if (!m_elsePending) {
        m_elsePending = true;
        resetToStatementStart();
        return SmartObject<Object>();
    }
    m_elsePending = false;
    return SmartObject<Object>(node<ElseConditionalC>().get());
}

SmartObject<Object> ParserVB::parseElseIf() {
    if (!m_elsePending) {
        m_elsePending = true;
        resetToStatementStart();
        return SmartObject<Object>();
    }
    m_elsePending = false;
    SmartObject<ElseIfConditionalC> branch = node<ElseIfConditionalC>();
    branch->setCondition(parseExpressionUntil(keywordToken(VBKeywordId::kThen)));
    return SmartObject<Object>(branch.get());
}

// ---------------------------------------------------------------------------
// Select Case

SmartObject<Object> ParserVB::parseSelect() {
    SmartObject<SwitchC> choice = node<SwitchC>();
    // Reads the word Case of "Select Case".
    nextToken();
    choice->setCondition(readOperand());
    return SmartObject<Object>(choice.get());
}

SmartObject<Object> ParserVB::parseCase() {
    // The previous case is still open. It gets its break and is closed by null, and the rewound
    // Case is read again with the switch as current block.
    if (SwitchCaseC::s_class.isKindOf(m_block.get())) {
        resetToStatementStart();
        m_block->add(node<BreakStatementC>().get());
        return SmartObject<Object>();
    }
    Token token = nextToken();
    if (isKw(token, VBKeywordId::kElse)) return SmartObject<Object>(node<DefaultCaseC>().get());
    giveBack(token);
    // One case per value; all but the last stay empty.
    for (int values = 0;; values++) {
        SmartObject<SwitchCaseC> value = node<SwitchCaseC>();
        value->setCondition(readOperand());
        Token next = nextToken();
        if (!isOp(next, OperatorId::kComma) || values >= kMaxExpressionDepth) {
            giveBack(next);
            return SmartObject<Object>(value.get());
        }
        if (m_block) m_block->add(value);
    }
}

// ---------------------------------------------------------------------------
// End

SmartObject<Object> ParserVB::parseEnd() {
    // At file level the program's "End" and any stray "End X" are kept as
    // their line.
    if (m_block.get() == m_root.get()) {
        resetToStatementStart();
        return SmartObject<Object>(makeUnknown(readLineTokens()).get());
    }
    Token word = nextToken();
    // A word that starts a line is the next statement and not part of this End, so it goes back
    // unread.
    if (!word.isValid() || startsLineAt(m_buffer->m_position - 1)) {
        giveBack(word);
        return SmartObject<Object>();
    }
    // "End Select" has two blocks to close. The first visit ends the open case with a break and
    // rewinds; the second finds the switch as current block and closes it with the null below.
    if (isKw(word, VBKeywordId::kSelect) && SwitchCaseC::s_class.isKindOf(m_block.get())) {
        resetToStatementStart();
        m_block->add(node<BreakStatementC>().get());
        return SmartObject<Object>();
    }
    if (isKw(word, VBKeywordId::kWith)) m_withTarget = Token();
    return SmartObject<Object>();
}

// ---------------------------------------------------------------------------
// Loops

SmartObject<Object> ParserVB::parseFor() {
    SmartObject<ForLoopC> loop = node<ForLoopC>();
    Token token = nextToken();
    if (isKw(token, VBKeywordId::kEach)) {
        Token variable = nextToken();
        // Reads the word In. The loop then holds the collection as its init statement and the
        // variable as its condition, so code that walks the model must not take these for a start
        // value and a test.
        nextToken();
        Token collection = nextToken();
        loop->setInitStatement(parseOperand(collection));
        loop->setCondition(parseOperand(variable));
        return SmartObject<Object>(loop.get());
    }
    Token next = isName(token) ? nextToken() : Token();
    if (isOp(next, OperatorId::kAssign)) {
        // The terminator stops the start value before To, which is then read by the nextToken
        // below.
        pushTerminators(keywordToken(VBKeywordId::kTo));
        loop->setInitStatement(parseAssignment(token));
        popTerminators();
        nextToken();
        pushTerminators(keywordToken(VBKeywordId::kStep));
        // The condition is the bare limit and not a comparison. "For i = 1 To 10 Step 2" gives the
        // init statement i = 1, the condition 10 and the end expression 2. Without a Step the end
        // expression is the constant 1.
        loop->setCondition(parseExpression(Token()));
        popTerminators();
        Token step = nextToken();
        if (isKw(step, VBKeywordId::kStep)) {
            loop->setEndExpression(parseExpression(Token()));
        } else {
            giveBack(step);
            loop->setEndExpression(makeConstant(numberToken("1")));
        }
        return SmartObject<Object>(loop.get());
    }
    loop->setCondition(parseExpression(Token()));
    return SmartObject<Object>(loop.get());
}

SmartObject<Object> ParserVB::parseNext() {
    // The variable behind Next is optional, and the line test keeps the first token of the next
    // statement from being taken for it.
    if (!isNextStatementLine()) nextToken();
    return SmartObject<Object>();
}

SmartObject<Object> ParserVB::parseDo() {
    // A bare Do gets its condition, if it has one, from parseLoop at the end of the block. With a
    // condition on the Do line it becomes a WhileLoopC.
    if (isNextStatementLine()) return SmartObject<Object>(node<DoLoopC>().get());
    nextToken();
    SmartObject<WhileLoopC> loop = node<WhileLoopC>();
    loop->setCondition(parseExpression(Token()));
    return SmartObject<Object>(loop.get());
}

SmartObject<Object> ParserVB::parseWhile() {
    // parseDo drops one token before the condition. Putting While back makes that token the
    // keyword and not the start of the condition.
    pushBackToken(keywordToken(VBKeywordId::kWhile));
    return parseDo();
}

SmartObject<Object> ParserVB::parseLoop() {
    // A while loop has its condition already, so Loop only closes it.
    if (WhileLoopC::s_class.isKindOf(m_block.get())) return SmartObject<Object>();
    auto* loop = dynamic_cast<DoLoopC*>(m_block.get());
    // A Loop outside a Do block answers with the empty statement, because null would close a block
    // that is not a loop.
    if (!loop) return SmartObject<Object>(m_emptyStatement.get());
    if (isNextStatementLine()) return SmartObject<Object>();
    nextToken();
    // The condition is set on the block still open, before null closes it.
    loop->setCondition(parseExpression(Token()));
    return SmartObject<Object>();
}

SmartObject<Object> ParserVB::parseWend() { return SmartObject<Object>(); }

SmartObject<Object> ParserVB::parseWith() {
    SmartObject<WithBlockVB> block = node<WithBlockVB>();
    Token target = nextToken();
    // The target is kept twice: as the name of the block, and in m_withTarget until parseEnd
    // clears it at "End With".
    m_withTarget = target;
    block->m_name = target;
    return SmartObject<Object>(block.get());
}

// ---------------------------------------------------------------------------
// Jumps

SmartObject<Object> ParserVB::parseExit() {
    Token word = nextToken();
    if (isKw(word, VBKeywordId::kFunction) || isKw(word, VBKeywordId::kSub) || isKw(word, VBKeywordId::kProperty))
        return SmartObject<Object>(node<ReturnStatementC>().get());
    if (isKw(word, VBKeywordId::kFor) || isKw(word, VBKeywordId::kDo))
        return SmartObject<Object>(node<BreakStatementC>().get());
    return SmartObject<Object>(parseUnknownStatement(keywordToken(VBKeywordId::kExit)).get());
}

SmartObject<Object> ParserVB::parseGoTo() {
    SmartObject<GotoStatementC> jump = node<GotoStatementC>();
    jump->m_label = nextToken();
    return SmartObject<Object>(jump.get());
}

SmartObject<Object> ParserVB::parseResume() {
    // Must be asked before a token is read: a Resume alone on its line would otherwise take the
    // first word of the next line as its label.
    if (isNextStatementLine()) {
        SmartObject<ScopeStatementC> resume = node<ScopeStatementC>();
        resume->m_keyword = keywordToken(VBKeywordId::kResume);
        return SmartObject<Object>(resume.get());
    }
    Token token = nextToken();
    if (token.isIdentifier()) {
        SmartObject<GotoStatementC> jump = node<GotoStatementC>();
        jump->m_label = token;
        return SmartObject<Object>(jump.get());
    }
    if (isKw(token, VBKeywordId::kNext)) {
        // For "Resume Next" the label is the keyword Next itself and does not name a place in the
        // code.
        SmartObject<ContinueLabelStatementC> next = node<ContinueLabelStatementC>();
        next->m_label = token;
        return SmartObject<Object>(next.get());
    }
    resetToStatementStart();
    return SmartObject<Object>(parseUnknownStatement(Token()).get());
}

// Keeps the words of "On Error Resume Next" together as one unknown node, with Local if present.
// In "On Error GoTo Fail" the GoTo is given back, so the node holds only "On Error" and the jump
// is left to be read next.
SmartObject<Object> ParserVB::parseOn() {
    TokenGroup words;
    words.add(keywordToken(VBKeywordId::kOn));
    Token token = nextToken();
    if (token.isValid()) words.add(token);
    if (isKw(token, VBKeywordId::kLocal)) {
        Token after = nextToken();
        if (after.isValid()) words.add(after);
    }
    Token next = nextToken();
    if (isKw(next, VBKeywordId::kResume)) {
        words.add(next);
        Token after = nextToken();
        if (after.isValid()) words.add(after);
    } else {
        giveBack(next);
    }
    return SmartObject<Object>(makeUnknown(words).get());
}

// ---------------------------------------------------------------------------
// Assignments and calls

SmartObject<Object> ParserVB::parseCallOrArrayStatement(const Token& name) {
    SmartObject<ExpressionC> call = parseCallExpression(name);
    Token next = nextToken();
    if (isOp(next, OperatorId::kAssign)) return SmartObject<Object>(makeAssignment(call).get());
    giveBack(next);
    return SmartObject<Object>(call.get());
}

SmartObject<Object> ParserVB::parseCall() { return SmartObject<Object>(makeCall(Token()).get()); }

SmartObject<Object> ParserVB::parseSet() {
    SmartObject<AssignmentExpressionC> assignment = node<AssignmentExpressionC>();
    assignment->m_operator = operatorToken(OperatorId::kAssign);
    Token target = nextToken();
    Token op = nextToken();
    if (isOp(op, OperatorId::kOpenParen)) {
        SmartObject<ArrayIdentifierC> element = node<ArrayIdentifierC>();
        element->m_name = target;
        element->addIndex(parseExpressionUntil(operatorToken(OperatorId::kCloseParen)));
        // The index expression has consumed the closing parenthesis, so this reads the equals
        // sign. In the other branch op was that sign, and both arrive at the value.
        nextToken();
        assignment->setLeft(element);
    } else {
        assignment->setLeft(parseOperand(target));
    }
    Token value = nextToken();
    if (isKw(value, VBKeywordId::kNew)) {
        SmartObject<NewExpressionC> creation = node<NewExpressionC>();
        SmartObject<TypeBase> type = makeDataType(nextToken(), 0);
        holdReference(creation->m_dataType, type.get());
        assignment->setRight(creation);
    } else {
        assignment->setRight(parseExpression(value));
    }
    return SmartObject<Object>(assignment.get());
}

SmartObject<Object> ParserVB::parseReDim() {
    Token array = nextToken();
    // Preserve is read away and leaves no trace in the resulting call.
    if (isKw(array, VBKeywordId::kPreserve)) array = nextToken();
    nextToken();
    TokenGroup set;
    set.add(keywordToken(VBKeywordId::kTo));
    set.add(operatorToken(OperatorId::kCloseParen));
    pushTerminators(set);
    SmartObject<ExpressionC> first = parseExpression(Token());
    popTerminators();
    SmartObject<ExpressionC> lower;
    SmartObject<ExpressionC> upper;
    // With a single bound this token is the closing parenthesis. With To, the second expression
    // reads up to and through it.
    Token op = nextToken();
    if (isKw(op, VBKeywordId::kTo)) {
        lower = first;
        upper = parseExpressionUntil(operatorToken(OperatorId::kCloseParen));
    } else {
        // One bound is the upper one and the lower is set to 0: "ReDim a(5)" becomes a.ReDim(0,
        // 5), and "ReDim a(1 To 5)" becomes a.ReDim(1, 5).
        lower = makeConstant(numberToken("0"));
        upper = first;
    }
    SmartObject<ObjectCallC> call = node<ObjectCallC>();
    call->m_name = keywordToken(VBKeywordId::kReDim);
    call->m_operator = operatorToken(OperatorId::kDot);
    SmartObject<ExpressionC> object = makeIdentifier(array);
    holdReference(call->m_object, object.get());
    if (object) object->setParent(call, m_dictionary);
    if (lower) call->m_params.add(lower.get());
    if (upper) call->m_params.add(upper.get());
    return SmartObject<Object>(call.get());
}

// ---------------------------------------------------------------------------
// File statements

SmartObject<Object> ParserVB::parseOpen() {
    SmartObject<CallExpressionC> call = node<CallExpressionC>();
    call->m_name = keywordToken(VBKeywordId::kOpen);
    // An expression that could not be read yields null and is left out, so m_params holds no empty
    // entries.
    auto addArgument = [&call](const SmartObject<ExpressionC>& argument) {
        if (argument) call->m_params.add(argument.get());
    };
    addArgument(parseExpression(Token()));
    // Reads the word For; the token after it is the mode, such as Input.
    nextToken();
    addArgument(makeConstant(nextToken()));
    Token token = nextToken();
    if (isKw(token, VBKeywordId::kAccess)) {
        addArgument(makeConstant(nextToken()));
        nextToken();
    } else {
        // Without an Access clause token is already As, and Shared fills the place of the access
        // word. The file number then follows at the same position in both cases.
        addArgument(makeConstant(keywordToken(VBKeywordId::kShared)));
    }
    token = nextToken();
    if (isOp(token, OperatorId::kHash)) token = nextToken();
    if (token.isIdentifier() || isName(token)) addArgument(makeIdentifier(token));
    if (!isNextStatementLine()) {
        token = nextToken();
        if (isKw(token, VBKeywordId::kLen)) {
            Token length = nextToken();
            if (isName(length)) addArgument(makeIdentifier(length));
        }
    }
    return SmartObject<Object>(call.get());
}

SmartObject<Object> ParserVB::parseLine() {
    // Two tokens are dropped, the Input and the # of "Line Input #", before the arguments are read
    // as those of a call named by the keyword.
    nextToken();
    nextToken();
    return SmartObject<Object>(makeCall(keywordToken(VBKeywordId::kLine)).get());
}

SmartObject<Object> ParserVB::parsePrint() {
    nextToken();
    return SmartObject<Object>(makeCall(keywordToken(VBKeywordId::kPrint)).get());
}

SmartObject<Object> ParserVB::parseClose() {
    Token next = nextToken();
    // The # is optional for Close, so another token goes back and is read as the first argument.
    if (!isOp(next, OperatorId::kHash)) giveBack(next);
    return SmartObject<Object>(makeCall(keywordToken(VBKeywordId::kClose)).get());
}
