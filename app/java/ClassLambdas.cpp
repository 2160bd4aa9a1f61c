// Lambdas and method references, once a class's methods are all read.
//
// javac compiles a lambda's body into a method of its class, private,
// synthetic and named lambda$<method>$<n>, whose first parameters take the
// values the lambda captures (after this, for an instance method); a method
// reference names the method it refers to. Each call site says which
// (ClassAttributesAhead.cpp reads it), so each LambdaC the decompiler made
// gets one of its forms:
// - a lambda whose method no other site uses is written with that method's
//   statements, which are then not written as a method of their own;
// - a reference whose interface takes the target's own parameter types is
//   written as one (String::length, this::f, ArrayList::new);
// - any other reference becomes a lambda that calls the target with its
//   parameters cast to the target's (the decompiled text names raw
//   interfaces, whose methods take Object), where its receiver, if bound,
//   is this or a local;
// - anything else stays the call site's call.
// The captured values a lambda's statements read must be locals (or this
// as the receiver): the statements name them in place of the parameters
// that took them. A method whose lambdas nest deeper than kMaxLambdaNesting
// keeps the deeper ones as methods. A captured local the method stores
// more than once is captured through a copy (LambdaCaptures.h).
#include <map>
#include <set>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/VariableC.h"
#include "java/ClassFileParser.h"
#include "java/LambdaCaptures.h"
#include "codemodel/CodeTables.h"

using codemodel::asKind;

namespace ClassLambdasLocal {
namespace {

constexpr int kMaxLambdaNesting = 64;

// A method handle's reference kinds that name methods.
enum ReferenceKind : int {
    kInvokeVirtual = 5,
    kInvokeStatic = 6,
    kInvokeSpecial = 7,
    kNewInvokeSpecial = 8,
    kInvokeInterface = 9,
};

// The parameter descriptors of a method descriptor: "(I[JLa/B;)V" as "I",
// "[J", "La/B;". False for a malformed descriptor.
bool parameterTypes(const std::string& descriptor, std::vector<std::string>* out) {
    out->clear();
    if (descriptor.empty() || descriptor[0] != '(') return false;
    size_t at = 1;
    while (at < descriptor.size() && descriptor[at] != ')') {
        const size_t start = at;
        while (at < descriptor.size() && descriptor[at] == '[') ++at;
        if (at >= descriptor.size()) return false;
        if (descriptor[at] == 'L') {
            at = descriptor.find(';', at);
            if (at == std::string::npos) return false;
        }
        out->push_back(descriptor.substr(start, ++at - start));
    }
    return at < descriptor.size();
}

bool isThis(Object* value) {
    ConstantIdentifierC* self = asKind<ConstantIdentifierC>(value);
    return self && self->m_name.isKeyword(KeywordId::kThis);
}

// A local or parameter of the method that makes the lambda.
bool isLocal(Object* value) {
    FieldIdentifierC* name = asKind<FieldIdentifierC>(value);
    return name && name->m_var && (name->m_var->m_scope == scopeLocal || name->m_var->m_scope == scopeParameter);
}

bool isLambdaMethodName(const String& name) { return name.startsWith("lambda$"); }

// Whether the lambda made in owner is inside target's own statements,
// following each lambda method up to the method that makes it; nesting
// past the limit counts as inside.
bool nestsIn(const MethodC* target, const MethodC* owner, const std::map<const MethodC*, const MethodC*>& ownerOf) {
    for (int depth = 0; depth < kMaxLambdaNesting; ++depth) {
        if (owner == target) return true;
        auto up = ownerOf.find(owner);
        if (up == ownerOf.end()) return false;
        owner = up->second;
    }
    return true;
}

}  // namespace
}  // namespace ClassLambdasLocal

// javac makes the method that reads serialized lambdas again from the
// lambdas of the source; the one read is the compiler's.
void ParserCLASS::shapeLambdas() {
    for (Object* candidate : m_synthetic)
        if (MethodC* method = asKind<MethodC>(candidate); method && method->getName().equals(String("$deserializeLambda$")))
            method->m_compilerMade = 1;
    // The lambdas of a method not written are not written either (a
    // lambda's own method, written within it, is).
    std::set<const MethodC*> unwritten;
    std::map<const MethodC*, int> uses;
    std::map<const MethodC*, const MethodC*> ownerOf;
    for (const LambdaCall& made : m_lambdaCalls) {
        if (made.owner->m_compilerMade) unwritten.insert(made.owner);
        if (unwritten.count(made.owner)) continue;
        ++uses[made.site.target];
        ownerOf[made.site.target] = made.owner;
    }
    for (const LambdaCall& made : m_lambdaCalls) {
        MethodC* target = made.site.target;
        if (unwritten.count(made.owner)) continue;
        if (!ClassLambdasLocal::isLambdaMethodName(target->getName())) {
            takeReference(made.call.get(), made.site);
            continue;
        }
        const bool own = m_declared.count(target) && m_synthetic.count(target) && !target->m_declarationOnly;
        if (own && uses[target] == 1 && !ClassLambdasLocal::nestsIn(target, made.owner, ownerOf) && takeLambdaBody(made.call.get(), made.site))
            target->m_compilerMade = 1;
    }
    std::set<MethodC*> capturing;
    for (const LambdaCall& made : m_lambdaCalls)
        if (!unwritten.count(made.owner) && made.call->m_form != LambdaC::kCall) capturing.insert(made.owner);
    for (MethodC* owner : capturing) LambdaCaptures(m_dictionary).copyCaptures(owner);
    m_lambdaCalls.clear();
}

// The lambda's parameters are the interface method's; the target's first
// parameters take the captured values, which must be locals.
bool ParserCLASS::takeLambdaBody(LambdaC* lambda, const LambdaSite& site) {
    MethodC* target = site.target;
    std::vector<std::string> function, parameters;
    if (!ClassLambdasLocal::parameterTypes(site.function, &function) || !ClassLambdasLocal::parameterTypes(site.targetDescriptor, &parameters)) return false;
    const int receiver = target->m_static ? 0 : 1;
    const int captured = lambda->m_params.size() - receiver;
    if (captured < 0 || (receiver && !ClassLambdasLocal::isThis(lambda->m_params.get(0)))) return false;
    if (static_cast<size_t>(captured) + function.size() != parameters.size() ||
        target->getParameterCount() != static_cast<int>(parameters.size()))
        return false;
    for (int i = receiver; i < lambda->m_params.size(); ++i)
        if (!ClassLambdasLocal::isLocal(lambda->m_params.get(i))) return false;
    lambda->m_narrowed.clear();
    for (size_t j = 0; j < function.size(); ++j) lambda->m_narrowed.push_back(function[j] != parameters[captured + j]);
    lambda->setFunction(createMethod(String(site.function.c_str()), target->getName()).get());
    lambda->m_target = target;
    lambda->m_captured = captured;
    lambda->m_markers = markerNames(site);
    lambda->m_form = LambdaC::kBody;
    return true;
}

// A static method, a constructor, or a method on a receiver that the
// interface method's first parameter gives (unbound) or that the site
// captured (bound). A lambda reads a bound receiver when it runs, not when
// it is made: only this or a local, which javac lets a lambda read only
// when it never changes, may be read so; any other receiver is written
// as a reference only.
bool ParserCLASS::takeReference(LambdaC* lambda, const LambdaSite& site) {
    std::vector<std::string> function, instantiated, parameters;
    if (!ClassLambdasLocal::parameterTypes(site.function, &function) || !ClassLambdasLocal::parameterTypes(site.instantiated, &instantiated) ||
        !ClassLambdasLocal::parameterTypes(site.targetDescriptor, &parameters) ||
        site.target->getParameterCount() != static_cast<int>(parameters.size()))
        return false;
    const bool creates = site.kind == ClassLambdasLocal::kNewInvokeSpecial;
    const bool onReceiver = site.kind == ClassLambdasLocal::kInvokeVirtual || site.kind == ClassLambdasLocal::kInvokeInterface || site.kind == ClassLambdasLocal::kInvokeSpecial;
    if (!creates && !onReceiver && site.kind != ClassLambdasLocal::kInvokeStatic) return false;
    const int captured = lambda->m_params.size();
    const bool bound = onReceiver && captured == 1;
    const bool unbound = onReceiver && captured == 0;
    if (captured > (onReceiver ? 1 : 0)) return false;
    if (function.size() != parameters.size() + (unbound ? 1 : 0) || instantiated.size() != function.size()) return false;
    const bool exact = function == instantiated;
    if (!exact && bound && !ClassLambdasLocal::isThis(lambda->m_params.get(0)) && !ClassLambdasLocal::isLocal(lambda->m_params.get(0))) return false;
    lambda->m_narrowed.clear();
    for (size_t j = 0; j < function.size(); ++j) {
        const std::string own = unbound ? (j == 0 ? "L" + site.owner + ";" : parameters[j - 1]) : parameters[j];
        lambda->m_narrowed.push_back(function[j] != own);
    }
    if (!bound) lambda->m_qualifier = writtenClassName(String(site.owner.c_str()));
    lambda->setFunction(createMethod(String(site.function.c_str()), site.target->getName()).get());
    lambda->m_target = site.target;
    lambda->m_creates = creates;
    lambda->m_unbound = unbound;
    lambda->m_markers = markerNames(site);
    lambda->m_form = exact ? LambdaC::kReference : LambdaC::kAdapted;
    return true;
}

std::vector<String> ParserCLASS::markerNames(const LambdaSite& site) {
    std::vector<String> names;
    for (const std::string& marker : site.markers) names.push_back(writtenClassName(String(marker.c_str())));
    return names;
}
