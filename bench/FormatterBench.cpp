// Formatting speed: a class of 10,000 methods, each with two parameters and
// a body of an if with two statements, a loop and a return, written as C++
// and as Java into a stream that only counts the bytes. The MB/s counter is
// output bytes (10^6) per second.
#include <benchmark/benchmark.h>

#include "codemodel/Calls.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/JavaFormatter.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "core/Module.h"
#include "text/TokenizerCode.h"

namespace {

// Builds one large class in the code model, then formats it over and over into a stream that only
// adds up lengths, so the timed loop neither builds the model nor stores output. benchModel
// registers the classes, creates the dictionary and lets ModelMaker put the tree together;
// formatModel creates the formater by name and takes the byte total from the stream. The C++ and
// Java benchmarks differ only in the two class names they pass.
constexpr int kMethods = 10000;

// Lives on the stack in formatModel, so no reference count may ever delete it.
class CountingStream : public OutputStream {
public:
    // Each request is refused, with the out pointer nulled as COM requires on failure.
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Constants instead of a count: Release must not reach zero and free a local variable.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    void close() override {}
    void flush() override {}
    void write(const unsigned char*, int len) override { m_bytes += len; }
    void write(int) override { ++m_bytes; }
    void write(const unsigned char*, int, int len) override { m_bytes += len; }

    // Grows over all iterations of one benchmark run; formatModel divides it where it needs the
    // size of one pass.
    int64_t m_bytes = 0;
};

class ModelMaker {
public:
    explicit ModelMaker(TokenDictionary* dictionary) : m_d(dictionary) {}

    template <class T>
    SmartObject<T> node() const {
        SmartObject<T> result = makeObject<T>();
        result->setDictionary(m_d);
        return result;
    }
    SmartObject<DataTypeC> type(const char* name) const {
        SmartObject<DataTypeC> result = makeObject<DataTypeC>();
        result->setDictionary(m_d);
        result->m_type = m_d->getToken(String(name));
        return result;
    }
    SmartObject<ExpressionC> id(const char* name) const {
        SmartObject<IdentifierExpressionC> result = node<IdentifierExpressionC>();
        result->m_name = m_d->getToken(String(name));
        return result;
    }
    // T chooses the kind of expression and op its token, so
    // binary<ArithmeticExpressionC>(id("count"), "-", id("limit")) makes count - limit. The
    // operands may be temporaries: they live until the caller's full expression ends, which is
    // after this returns.
    template <class T>
    SmartObject<ExpressionC> binary(ExpressionC* left, const char* op, ExpressionC* right) const {
        SmartObject<T> result = node<T>();
        result->setLeft(left);
        result->m_operator = m_d->getToken(String(op));
        result->setRight(right);
        return result;
    }
    SmartObject<VariableC> variable(const char* typeName, const char* name) const {
        SmartObject<VariableC> result = makeObject<VariableC>();
        result->m_name = String(name);
        result->setType(type(typeName));
        return result;
    }

    // The body comes out as: if count > limit, then count = count - limit and total += count;
    // while count < limit, count = count * factor; return count + total. Nodes are joined in
    // source order, since add decides the order of the statements.
    SmartObject<MethodC> method(int index) const {
        char name[32];
        formatC(name, sizeof name, "compute%d", index);
        SmartObject<MethodC> result = node<MethodC>();
        result->m_name = m_d->getToken(String(name));
        result->setReturnType(type("int"));
        // Cycles through 1, 2 and 3 so that the scopes are mixed: index 0 gives 1, index 2 gives
        // 3, index 3 gives 1 again.
        result->m_scope = 1 + index % 3;
        result->m_declarationOnly = 0;
        result->addParameter(variable("int", "count"));
        result->addParameter(variable("long", "limit"));
        SmartObject<IfConditionalC> branch = node<IfConditionalC>();
        branch->setCondition(binary<LogicalExpressionC>(id("count"), ">", id("limit")));
        branch->add(binary<AssignmentExpressionC>(id("count"), "=",
                                                  binary<ArithmeticExpressionC>(id("count"), "-", id("limit"))));
        branch->add(binary<AssignmentExpressionC>(id("total"), "+=", id("count")));
        result->add(branch);
        SmartObject<WhileLoopC> loop = node<WhileLoopC>();
        loop->setCondition(binary<LogicalExpressionC>(id("count"), "<", id("limit")));
        loop->add(binary<AssignmentExpressionC>(id("count"), "=",
                                                binary<ArithmeticExpressionC>(id("count"), "*", id("factor"))));
        result->add(loop);
        SmartObject<ReturnStatementC> done = node<ReturnStatementC>();
        done->setExpression(binary<ArithmeticExpressionC>(id("count"), "+", id("total")));
        result->add(done);
        return result;
    }

    SmartObject<ClassC> model() const {
        SmartObject<ClassC> cls = node<ClassC>();
        cls->m_name = m_d->getToken(String("Calculator"));
        cls->m_declarationOnly = 0;
        // The two fields that the method bodies refer to by name.
        cls->add(variable("int", "total"));
        cls->add(variable("int", "factor"));
        for (int i = 0; i < kMethods; ++i) cls->add(method(i));
        return cls;
    }

private:
    // Not owned: benchModel's smart pointer keeps the dictionary alive while the model is built.
    TokenDictionary* m_d;
};

SmartObject<ClassC> benchModel(const char* dictionaryClass) {
    // A static initialiser runs once per process, though benchModel is called again for each
    // benchmark and each trial run. It must come before the dictionary is created by its class
    // name.
    static const bool s_registered = [] {
        registerTokenizerCodeClasses();
        registerTokenObjectClasses();
        registerCodeModelClasses();
        registerFormaterCppClasses();
        registerFormaterJavaClasses();
        return true;
    }();
    (void)s_registered;
    SmartObject<TokenDictionary> dictionary = createObjectAs<TokenDictionary>(String(dictionaryClass));
    return ModelMaker(dictionary).model();
}

void formatModel(benchmark::State& state, const char* formaterClass, const char* dictionaryClass) {
    SmartObject<ClassC> model = benchModel(dictionaryClass);
    SmartObject<Object> object = globalRuntime()->createObject(String(formaterClass));
    // The cast is unchecked, so formaterClass must name a class derived from FormaterCode.
    FormaterCode* formater = static_cast<FormaterCode*>(object.get());
    CountingStream out;
    for (auto _ : state) formater->format(model, &out);
    // out is declared after object and so is destroyed before it; the writer must let go of the
    // stream first.
    formater->getWriter().setOutput(nullptr);
    state.SetBytesProcessed(out.m_bytes);
    // kIsRate divides by the measured time, so the value given is the total of all iterations, not
    // of one.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(out.m_bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(out.m_bytes) / static_cast<double>(state.iterations());
}

void BM_FormatCpp(benchmark::State& state) { formatModel(state, "FormaterCpp", "TokenDictionaryCpp"); }
void BM_FormatJava(benchmark::State& state) { formatModel(state, "FormaterJava", "TokenDictionaryJava"); }

BENCHMARK(BM_FormatCpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatJava)->Unit(benchmark::kMillisecond);

}  // namespace
