// Reading class files into the source model with their decompiled method
// bodies, and writing the model as Java text, for the decompiler's tests.
#pragma once

#include <string>
#include <vector>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/JavaFormatter.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "core/Uncounted.h"
#include "io/Stream.h"
#include "java/BytecodeDecompiler.h"
#include "java/ClassFileParser.h"
#include "java/JavaNodes.h"
#include "text/TokenizerCode.h"

namespace decompiler {

inline void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerJavaNodeClasses();
    registerFormaterJavaClasses();
    CodeKeyword::initTables();
}

inline std::string text(const String& value) { return std::string(value.c_str(), static_cast<size_t>(value.length())); }
inline std::string text(const Object* object) { return object ? text(object->toString()) : std::string("<none>"); }

// others: the class files of the classes beside it (the bodies of an
// enum's constants are read from there).
inline SmartObject<ObjectFileC> readModel(const std::vector<uint8_t>& bytes, ParserCLASS::ClassBytes others = {}) {
    registerOnce();
    SmartObject<ParserCLASS> reader = makeObject<ParserCLASS>();
    reader->setClassSource(std::move(others));
    reader->setBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    SmartObject<Object> result = reader->parse(String("Fixture.class"));
    if (!ObjectFileC::s_class.isKindOf(result.get())) return SmartObject<ObjectFileC>();
    return SmartObject<ObjectFileC>(static_cast<ObjectFileC*>(result.get()));
}

// Collects what the formatter writes.
class TextSink : public Uncounted<OutputStream> {
public:
    void close() override {}
    void flush() override {}
    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    void write(int b) override { m_text.push_back(static_cast<char>(b)); }
    void write(const unsigned char* b, int off, int len) override {
        m_text.append(reinterpret_cast<const char*>(b) + off, static_cast<size_t>(len));
    }

    std::string m_text;
};

inline std::string formatJava(Object* object) {
    registerOnce();
    SmartObject<FormaterJava> formater = makeObject<FormaterJava>();
    TextSink sink;
    formater->format(object, &sink);
    formater->getWriter().setOutput(nullptr);
    return sink.m_text + text(formater->getWriter().getLine());
}

// The classes whose members the file's text holds, by their binary simple
// names ("Outer$Inner", "Outer$1"): the bodies of its enums' constants and
// its nested classes. Their class files have no source of their own.
inline std::vector<std::string> bodiesWritten(ObjectFileC* file);

inline ClassC* theClass(ObjectFileC* file) {
    for (int i = 0; file && i < file->getChildCount(); ++i)
        if (ClassC* cls = codemodel::asKind<ClassC>(file->getChild(i))) return cls;
    return nullptr;
}

inline MethodC* methodNamed(ClassC* cls, const std::string& name) {
    for (int i = 0; cls && i < cls->getChildCount(); ++i) {
        MethodC* method = codemodel::asKind<MethodC>(cls->getChild(i));
        if (method && !method->m_declarationOnly && text(method->getName()) == name) return method;
    }
    return nullptr;
}

// A nested class is named by its simple name or, anonymous or local, by
// its binary simple name; an enum constant's body by its class's name.
inline void heldClasses(ClassC* cls, const std::string& binary, int depth, std::vector<std::string>* names) {
    for (int i = 0; cls && depth < 64 && i < cls->getChildCount(); ++i) {
        Object* child = cls->getChild(i);
        if (NewClassExpressionC* constant = codemodel::asKind<NewClassExpressionC>(child)) {
            if (ClassC* body = codemodel::asKind<ClassC>(constant->m_body)) names->push_back(text(body->getName()));
        } else if (ClassC* nested = codemodel::asKind<ClassC>(child)) {
            const std::string name = text(nested->getName());
            const std::string held = name.find('$') != std::string::npos ? name : binary + "$" + name;
            names->push_back(held);
            heldClasses(nested, held, depth + 1, names);
        }
    }
}

inline std::vector<std::string> bodiesWritten(ObjectFileC* file) {
    std::vector<std::string> names;
    ClassC* cls = theClass(file);
    if (cls) heldClasses(cls, text(cls->getName()), 0, &names);
    return names;
}

}  // namespace decompiler
