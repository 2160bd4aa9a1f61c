// Attribute lists of classes, fields, methods and Code attributes as record
// groups. Each attribute is u2 name index, u4 length, then its body; the
// next one is read from its start + 6 + length whatever the body held, so a
// damaged body cannot shift the attributes after it. Entry counts inside a
// body are bound within the file's bytes.
#include <map>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeTables.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/Operators.h"
#include "codemodel/VariableC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "java/BytecodeDecoder.h"
#include "java/BytecodeDecompiler.h"
#include "java/ClassFileParser.h"
#include "java/JavaClassRecords.h"
#include "java/JavaNodes.h"
#include "lang/Number.h"
#include "reflect/ObjectFields.h"
#include "util/Vector.h"

using codemodel::asKind;

namespace {

constexpr int kAttributeHeaderSize = 6;
constexpr int kCountOffset = 6;   // the entry count after the header
constexpr int kEntriesOffset = 8;
constexpr int kExceptionEntrySize = 8;
constexpr int kLocalVariableSize = 10;
constexpr int kOpcodeInvokeDynamic = 186;

bool isConstructorCall(Object* statement) {
    return asKind<ThisCallC>(statement) || asKind<SuperCallC>(statement);
}

// this.field = value
bool isStoreIntoThis(Object* statement) {
    AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(statement);
    ReferenceExpressionC* target = assignment ? asKind<ReferenceExpressionC>(assignment->m_left) : nullptr;
    ConstantIdentifierC* object = target ? asKind<ConstantIdentifierC>(target->m_left) : nullptr;
    return object && object->m_name.isKeyword(KeywordId::kThis);
}

// A local declared without a value (the variable itself stands as the
// statement) computes nothing.
bool isBareDeclaration(Object* statement) {
    return asKind<VariableC>(statement) ||
           (asKind<VariableStatementC>(statement) && !asKind<VariableInitializerC>(statement));
}

// The fields a nested class keeps of its outer object and captured values
// are stored before the base constructor runs; Java lets no statement stand
// before this(...) or super(...), so the call goes first, and those stores
// and the declarations of locals before it follow in their order.
void storeFieldsAfterConstructorCall(VectorObject* statements) {
    int call = 0;
    while (call < statements->size() && (isStoreIntoThis(static_cast<Object*>(statements->get(call))) ||
                                         isBareDeclaration(static_cast<Object*>(statements->get(call)))))
        ++call;
    if (call == 0 || call >= statements->size() || !isConstructorCall(static_cast<Object*>(statements->get(call))))
        return;
    std::vector<SmartObject<Object>> order;
    order.emplace_back(static_cast<Object*>(statements->get(call)));
    for (int i = 0; i < call; ++i) order.emplace_back(static_cast<Object*>(statements->get(i)));
    for (int i = 0; i <= call; ++i) statements->set(i, order[i].get());
}

}  // namespace

int32_t ParserCLASS::appendFieldsAt(ObjectVector* group, ObjectFields* record, uint32_t offset) {
    checkRange(offset, 0);
    SmartObject<VectorObject> nodes = makeObject<VectorObject>();
    int32_t size = ObjectProperties::appendObjectFields(nodes, record, m_pBase + offset, m_swap != 0, m_pBase, m_size);
    group->m_objects.addVector(nodes);
    return size;
}

SmartObject<ObjectVector> ParserCLASS::parseAttributes() {
    const uint16_t count = wordAt(m_pos);
    if (count == 0) {
        advance(2);
        return SmartObject<ObjectVector>();
    }
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(String("Attributes"));
    appendFieldsAt(group, JavaClassRecords::Attributes.get(), m_pos);
    advance(2);
    for (int i = 0; i < count; ++i) {
        const uint32_t start = m_pos;
        const uint32_t length = dwordAt(start + 2);
        addAttribute(group, start);
        m_pos = start;
        advance(kAttributeHeaderSize + uint64_t(length));
    }
    return group;
}

void ParserCLASS::addAttribute(ObjectVector* group, uint32_t start) {
    const String name = getUtf8Text(wordAt(start));
    if (name.equals(String("ConstantValue"))) {
        // Only a constant: a model object of the pool would hold the class
        // that holds this list.
        Object* value = getConstant(wordAt(start + kCountOffset));
        if (Number::s_class.isKindOf(value) || ObjectString::s_class.isKindOf(value)) group->addObject(value);
    } else if (name.equals(String("Code"))) {
        parseCode(group, start);
    } else if (name.equals(String("SourceFile"))) {
        appendFieldsAt(group, JavaClassRecords::SourceFile_attribute.get(), start);
        Object* file = getConstant(wordAt(start + kCountOffset));
        if (ObjectString::s_class.isKindOf(file)) group->addObject(file);
    } else if (name.equals(String("Exceptions"))) {
        appendFieldsAt(group, JavaClassRecords::Exceptions_attribute.get(), start);
        const uint16_t count = wordAt(start + kCountOffset);
        // Each class by its name: the class itself would close a cycle of
        // references when a method of a class throws that class.
        // The method declares them: a caller of it must handle them.
        for (uint32_t k = 0; k < count; ++k)
            if (ClassC* cls = asKind<ClassC>(getConstant(wordAt(start + kEntriesOffset + 2 * k)))) {
                group->addObject(makeObject<ObjectString>(cls->getName()).get());
                if (m_method) m_method->m_exceptions.add(cls->m_name);
            }
    } else if (name.equals(String("LineNumberTable"))) {
        SmartObject<ObjectVector> table = makeObject<ObjectVector>(name);
        addCountedEntries(table, start, JavaClassRecords::LineNumberTable_attribute.get(),
                          JavaClassRecords::Code_LineNumber.get(), 4);
        group->addObject(table.get());
    } else if (name.equals(String("LocalVariableTable"))) {
        addLocalVariables(group, start);
    } else if (name.equals(String("Deprecated")) || name.equals(String("Synthetic"))) {
        group->addString(name);
        appendFieldsAt(group, JavaClassRecords::AttributeInfo.get(), start);
    } else {
        SmartObject<ObjectVector> other = makeObject<ObjectVector>(name);
        appendFieldsAt(other, JavaClassRecords::AttributeInfo.get(), start);
        group->addObject(other.get());
    }
}

void ParserCLASS::addCountedEntries(ObjectVector* group, uint32_t start, ObjectFields* header, ObjectFields* entry,
                                    int size) {
    appendFieldsAt(group, header, start);
    const uint16_t count = wordAt(start + kCountOffset);
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t at = uint64_t(start) + kEntriesOffset + uint64_t(size) * k;
        checkRange(at, size);
        appendFieldsAt(group, entry, static_cast<uint32_t>(at));
    }
}

// Each entry's name and descriptor go to the list itself, ahead of the table.
void ParserCLASS::addLocalVariables(ObjectVector* group, uint32_t start) {
    SmartObject<ObjectVector> table = makeObject<ObjectVector>(String("LocalVariableTable"));
    addCountedEntries(table, start, JavaClassRecords::LocalVariableTable_attribute.get(),
                      JavaClassRecords::Code_LocalVariable.get(), kLocalVariableSize);
    const uint16_t count = wordAt(start + kCountOffset);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t entry = start + kEntriesOffset + kLocalVariableSize * k;
        group->addString(getUtf8Text(wordAt(entry + 4)));
        group->addString(getUtf8Text(wordAt(entry + 6)));
    }
    group->addObject(table.get());
}

// The code is decoded and listed; the statements of the method body come
// from the decompiler. A Code attribute outside a method is listed only.
void ParserCLASS::parseCode(ObjectVector* group, uint32_t attribute) {
    SmartObject<ObjectVector> code = makeObject<ObjectVector>(String("Code"));
    group->addObject(code.get());
    m_pos = attribute;
    appendFieldsAt(code, JavaClassRecords::Code_attribute.get(), m_pos);
    const uint32_t codeLength = dwordAt(attribute + 10);
    checkRange(uint64_t(attribute) + 14, 0);
    advance(14);
    const uint32_t codeStart = m_pos;
    const uint32_t available = m_size - codeStart < codeLength ? m_size - codeStart : codeLength;
    addBinaryBlock(code, String("ByteCode"), codeLength > INT32_MAX ? INT32_MAX : static_cast<int>(codeLength));

    BytecodeDecoder decoder(m_poolObjects);
    SmartObject<VectorObject> instructions = decoder.decodeAll(m_pBase + codeStart, static_cast<int32_t>(available));
    nameCallSites(instructions);
    SmartObject<JavaAsmBlockC> listing = makeObject<JavaAsmBlockC>();
    listing->setDictionary(m_dictionary);
    listing->initObjects(instructions);
    group->addObject(listing.get());
    if (m_method) decompileMethod(instructions, decoder.getTargets(), codeStart, codeLength);

    checkRange(uint64_t(codeStart) + codeLength, 2);
    m_pos = codeStart + codeLength;
    readExceptionTable(code);
    if (SmartObject<ObjectVector> attributes = parseAttributes()) code->addObject(attributes.get());
}

// A call site's pool entry resolves to nothing of its own; its line in the
// listing names the method of its name-and-type entry, as javap does.
void ParserCLASS::nameCallSites(VectorObject* instructions) {
    for (int i = 0; i < instructions->size(); ++i) {
        ObjectInst* instruction = asKind<ObjectInst>(static_cast<Object*>(instructions->get(i)));
        if (instruction && instruction->getOpcode() == kOpcodeInvokeDynamic && !instruction->m_poolEntry)
            instruction->m_poolEntry = getDynamicCallSite(instruction->m_short);
    }
}

// The decompiler needs each call site's method to take the call's
// arguments off the stack. Its lambdas are given their forms once the
// class's methods are all read.
void ParserCLASS::decompileMethod(VectorObject* instructions, const std::vector<int32_t>& targets, uint32_t codeStart,
                                  uint32_t codeLength) {
    std::map<int32_t, MethodC*> dynamicCalls;
    std::map<int32_t, ConcatRecipe> concatenations;
    std::map<int32_t, LambdaSite> lambdas;
    for (int i = 0; i < instructions->size(); ++i) {
        Instruction* instruction = static_cast<Instruction*>(instructions->get(i));
        if (instruction->getOpcode() != kOpcodeInvokeDynamic) continue;
        const int entry = wordAt(codeStart + instruction->m_pc + 1);
        MethodC* site = getDynamicCallSite(entry);
        if (!site) continue;
        dynamicCalls[static_cast<int32_t>(instruction->m_pc)] = site;
        ConcatRecipe recipe;
        LambdaSite lambda;
        if (concatRecipe(entry, site->getParameterCount(), &recipe))
            concatenations[static_cast<int32_t>(instruction->m_pc)] = std::move(recipe);
        else if (lambdaSite(entry, &lambda))
            lambdas[static_cast<int32_t>(instruction->m_pc)] = std::move(lambda);
    }
    std::set<int32_t> lambdaPcs;
    for (const auto& [pc, lambda] : lambdas) lambdaPcs.insert(pc);
    BytecodeDecompiler decompiler;
    decompiler.setDynamicCalls(&dynamicCalls);
    decompiler.setConcatenations(&concatenations);
    decompiler.setLambdaSites(&lambdaPcs);
    decompiler.setDictionary(m_dictionary);
    decompiler.setFile(m_file);
    decompiler.setInstructions(instructions);
    if (!targets.empty()) decompiler.setLabels(&targets);
    decompiler.setMethod(m_method);
    decompiler.setTypeCache(&m_classTypes);
    const std::vector<HandlerRange> ranges = handlerRanges(codeStart + codeLength);
    std::map<int32_t, Object*> handlers;
    for (const HandlerRange& range : ranges) handlers.emplace(range.handler, range.caught);
    decompiler.setHandlers(&handlers);
    decompiler.setHandlerRanges(&ranges);
    decompiler.setOwnClass(getConstant(m_thisClass));
    SmartObject<VectorObject> statements = decompiler.decompile();
    if (m_method->m_constructor && statements) storeFieldsAfterConstructorCall(statements);
    m_method->initObjects(statements);
    for (auto& [pc, call] : decompiler.m_lambdas) m_lambdaCalls.push_back({call, m_method, lambdas[pc]});
}

// The entries of the exception table at the offset, each with the pool's
// class of the exceptions it catches (none: any). The entries read are
// those the file holds whole: the table is read again, checked, after the
// code.
std::vector<HandlerRange> ParserCLASS::handlerRanges(uint32_t table) const {
    std::vector<HandlerRange> handlers;
    if (uint64_t(table) + 2 > m_size) return handlers;
    const uint16_t length = wordAt(table);
    for (uint32_t k = 0; k < length; ++k) {
        const uint32_t entry = table + 2 + kExceptionEntrySize * k;
        if (uint64_t(entry) + kExceptionEntrySize > m_size) break;
        const uint16_t catchType = wordAt(entry + 6);
        Object* caught = catchType >= 1 && catchType <= m_poolObjects->size()
                             ? static_cast<Object*>(m_poolObjects->get(catchType - 1)) : nullptr;
        handlers.push_back(HandlerRange{static_cast<int32_t>(wordAt(entry)), static_cast<int32_t>(wordAt(entry + 2)),
                                        static_cast<int32_t>(wordAt(entry + 4)), caught});
    }
    return handlers;
}

void ParserCLASS::readExceptionTable(ObjectVector* code) {
    const uint32_t table = m_pos;
    const uint16_t length = wordAt(table);
    advance(2);
    if (length == 0) return;
    SmartObject<ObjectVector> exceptions = makeObject<ObjectVector>(String("Exceptions"));
    appendFieldsAt(exceptions, JavaClassRecords::Code_ExceptionTable.get(), table);
    for (uint32_t k = 0; k < length; ++k) {
        const uint32_t entry = table + 2 + kExceptionEntrySize * k;
        checkRange(entry, kExceptionEntrySize);
        advance(kExceptionEntrySize);
        const uint16_t catchType = wordAt(entry + 6);
        SmartObject<ObjectVector> handler =
            makeObject<ObjectVector>(catchType == 0 ? String("Exception") : getClassNameText(catchType));
        appendFieldsAt(handler, JavaClassRecords::JavaCode_Exception.get(), entry);
        exceptions->addObject(handler.get());
    }
    code->addObject(exceptions.get());
}
