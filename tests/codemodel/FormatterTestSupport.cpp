/*
 * Creates formatters by class name, captures what they write as a string, and fills in class,
 * method, field and comment models for the tests. Text requests go from the name to the registry,
 * then to a cast formatter and a captured stream. A format call that returns false is recorded as
 * a test failure, yet the text is still returned.
 */
#include "FormatterTestSupport.h"

#include "CaptureStream.h"

// The formatter classes are registered once, as the program's start-up does.
SmartObject<Object> createFormaterObject(const char* className) {
    // The comma operator runs both registrations before the first createObject call, and the
    // static local keeps later calls from repeating them.
    static const bool s_registered = (registerFormaterCppClasses(), registerFormaterJavaClasses(), true);
    (void)s_registered;
    return globalRuntime()->createObject(String(className));
}

SmartObject<FormaterCode> createFormater(const char* className) {
    SmartObject<Object> object = createFormaterObject(className);
    // The cast is unchecked, so className must name a class derived from FormaterCode.
    return SmartObject<FormaterCode>(static_cast<FormaterCode*>(object.get()));
}

std::string formatText(FormaterCode* formater, Object* object) {
    CaptureStream out;
    EXPECT_TRUE(formater->format(object, &out));
    // The stream is a local, while the caller's formatter may live on, so the writer must let go
    // of it before this function returns.
    formater->getWriter().setOutput(nullptr);
    // A line the object left unfinished is shown as it stands.
    return out.take() + text(formater->getWriter().getLine());
}

std::string formatText(const char* className, Object* object) {
    SmartObject<FormaterCode> formater = createFormater(className);
    return formatText(formater.get(), object);
}

SmartObject<ClassC> FormatModel::defineClass(const char* name) const {
    SmartObject<ClassC> result = named<ClassC>(name);
    result->m_declarationOnly = 0;
    return result;
}

SmartObject<MethodC> FormatModel::defineMethod(const char* name, DataTypeC* returnType, int scope,
                                               std::initializer_list<Object*> statements) const {
    SmartObject<MethodC> result = method(name, returnType);
    result->m_scope = scope;
    result->m_declarationOnly = 0;
    // Statements are added in list order, which is the order they are written in.
    for (Object* statement : statements) result->add(statement);
    return result;
}

SmartObject<VariableC> FormatModel::field(const char* typeName, const char* name, int scope) const {
    SmartObject<VariableC> result = variable(type(typeName), name);
    result->m_scope = scope;
    return result;
}

SmartObject<VariableC> FormatModel::parameter(const char* typeName, const char* name) const {
    return variable(type(typeName), name);
}

SmartObject<ObjectComment> FormatModel::comment(std::initializer_list<std::pair<const char*, uint8_t>> lines) const {
    SmartObject<ObjectComment> result = node<ObjectComment>();
    for (const auto& line : lines) result->m_comments.add(dictionary()->getCommentToken(String(line.first), line.second));
    return result;
}
