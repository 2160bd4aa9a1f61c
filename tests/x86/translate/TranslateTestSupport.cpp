/*
 * Turns translated code objects into plain strings that tests can compare. statementText walks a
 * statement and its nested bodies recursively, and statementTexts applies it to a group in order.
 * writeCpp takes another route: it creates the C++ formatter by class name and lets it print into
 * a capturing stream.
 */
#include "TranslateTestSupport.h"

#include "codemodel/CaptureStream.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/ModelHelpers.h"
#include "core/Class.h"

using codemodel::asKind;

std::string statementText(Object* statement) {
    if (!statement) return "<none>";
    // The kinds are tried in this order, and an object that fits several takes the first form that
    // matches.
    if (AsmCodeVector* group = asKind<AsmCodeVector>(statement)) {
        std::string text = str(group->m_name) + "{";
        for (int i = 0; i < group->size(); ++i) text += (i ? "; " : "") + statementText(group->getObject(i));
        return text + "}";
    }
    if (ConditionalC* block = asKind<ConditionalC>(statement)) {
        std::string text = str(block->toString()) + " {";
        for (int i = 0; i < block->getChildCount(); ++i)
            text += (i ? "; " : "") + statementText(block->getChild(i));
        return text + "}";
    }
    if (BlockC* block = asKind<BlockC>(statement)) {
        std::string text = "{";
        for (int i = 0; i < block->getChildCount(); ++i)
            text += (i ? "; " : "") + statementText(block->getChild(i));
        return text + "}";
    }
    return str(statement->toString());
}

std::vector<std::string> statementTexts(const ObjectGroup& statements) {
    std::vector<std::string> texts;
    for (int i = 0; i < statements.size(); ++i) texts.push_back(statementText(statements.get(i)));
    return texts;
}

std::string writeCpp(Object* code) {
    // The static's initialiser runs the registration once per process, before the lookup by name
    // below.
    static const bool s_registered = (registerFormaterCppClasses(), true);
    (void)s_registered;
    SmartObject<Object> made = globalRuntime()->createObject(String("FormaterCpp"));
    FormaterCode* formater = dynamic_cast<FormaterCode*>(made.get());
    if (!formater) return std::string();
    CaptureStream out;
    formater->format(code, &out);
    // The stream is local, so the writer must let go of it before this function returns.
    formater->getWriter().setOutput(nullptr);
    return out.take();
}
