#include "java/JavaNodes.h"

#include "codemodel/BlockC.h"

#include <charconv>
#include <cmath>
#include <string>

#include "archive/Archive.h"
#include "codemodel/BlockC.h"
#include "codemodel/ModelHelpers.h"
#include "java/Instruction.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "props/ObjectValue.h"

namespace JavaNodesLocal {
namespace {

constexpr int kTextCapacity = 128;
constexpr int kIndexWidth = 5;
const char kBlanks[] = "     ";

}  // namespace
}  // namespace JavaNodesLocal

LARK_IMPLEMENT_CLASS(ObjectPropIndex, ObjectAggregate)

ObjectPropIndex::~ObjectPropIndex() {
    if (m_entry) m_entry->Release();
}

// An index without an entry object shows the index alone.
String ObjectPropIndex::toString() const {
    StringBuffer text(JavaNodesLocal::kTextCapacity);
    String index = String::valueOf(m_index);
    text.append(index);
    if (index.length() < JavaNodesLocal::kIndexWidth) text.append(JavaNodesLocal::kBlanks, 0, JavaNodesLocal::kIndexWidth - index.length());
    if (m_entry) text.append(m_entry->toString());
    return text.toString();
}

LARK_IMPLEMENT_CLASS(JavaExpressionC, ExpressionC)

JavaExpressionC::~JavaExpressionC() {
    if (m_object) m_object->Release();
}

namespace JavaNodesLocal {
namespace {

// Java's escapes; other control characters and the bytes above 0x7E as
// octal escapes of the same code (the text holds Latin-1 bytes).
String javaStringLiteral(const String& value) {
    StringBuffer text(value.length() + 2);
    text.append('"');
    const char* chars = value.c_str();
    for (int i = 0; i < value.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(chars[i]);
        switch (c) {
        case '"': text.append("\\\""); break;
        case '\\': text.append("\\\\"); break;
        case '\n': text.append("\\n"); break;
        case '\r': text.append("\\r"); break;
        case '\t': text.append("\\t"); break;
        case '\b': text.append("\\b"); break;
        case '\f': text.append("\\f"); break;
        default:
            if (c < 0x20 || c > 0x7E) {
                // Octal, three digits: a \u escape would be read before the
                // literal is (a \u000a ends the line).
                text.append('\\').append(static_cast<char>('0' + (c >> 6))).append(static_cast<char>('0' + ((c >> 3) & 7)));
                text.append(static_cast<char>('0' + (c & 7)));
            } else {
                text.append(static_cast<char>(c));
            }
        }
    }
    text.append('"');
    return text.toString();
}

// The shortest digits that read back as the same value, with a point or
// an exponent so that Java takes them as a floating literal.
template <class T>
String floatingLiteral(T value, const char* type, const char* suffix) {
    StringBuffer text(32);
    if (std::isnan(value)) return text.append(type).append(".NaN").toString();
    if (std::isinf(value)) return text.append(type).append(value > 0 ? ".POSITIVE_INFINITY" : ".NEGATIVE_INFINITY").toString();
    char digits[48];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const std::string written(digits, end);
    text.append(written.c_str());
    if (written.find_first_of(".e") == std::string::npos) text.append(".0");
    return text.append(suffix).toString();
}

}  // namespace
}  // namespace JavaNodesLocal

// A constant of the class file as a Java literal of its own type.
String JavaExpressionC::toString() const {
    if (!m_object) return String("null");
    if (ObjectStringLiteral* literal = codemodel::asKind<ObjectStringLiteral>(m_object)) return JavaNodesLocal::javaStringLiteral(literal->m_string);
    if (Long* number = codemodel::asKind<Long>(m_object)) return StringBuffer(24).append(number->toString()).append('L').toString();
    if (Float* number = codemodel::asKind<Float>(m_object)) return JavaNodesLocal::floatingLiteral(static_cast<float>(*number), "Float", "F");
    if (Double* number = codemodel::asKind<Double>(m_object)) return JavaNodesLocal::floatingLiteral(static_cast<double>(*number), "Double", "");
    return m_object->toString();
}

void JavaExpressionC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    // The object is written when the schema the class record announces
    // holds it, and read when the schema stored with the record does.
    const uint32_t schema = ar.IsStoring() ? (s_class.getSchema() & ~kSchemaAcceptOlder) : ar.getObjectSchema();
    const bool withObject = schema != Archive::kNoSchema && schema >= kSchemaWithObject;
    DataObject::serialize(ar, getClass());
    if (withObject) {
        if (ar.IsStoring()) {
            ar.writeObject(m_object);
        } else {
            setObject(nullptr);
            m_object = ar.readObject();
        }
    }
    refuseStrayMembers(ar);
    pass.finish();
}

bool JavaExpressionC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_object, {&Number::s_class, &ObjectStringLiteral::s_class, &Instruction::s_class,
                                            &ObjectVector::s_class});
    return kept;
}

LARK_IMPLEMENT_CLASS(JavaConditionalC, ConditionalC)

// The keyword goes before the conditional's own members.
JavaConditionalC::~JavaConditionalC() {
    if (m_keyword) m_keyword->Release();
    m_keyword = nullptr;
}

String JavaConditionalC::getKeyword() const { return m_keyword ? m_keyword->toString() : String("null"); }

LARK_IMPLEMENT_CLASS(JavaAsmBlockC, AsmBlockC)

String JavaAsmBlockC::toString() const { return String("Java asm"); }

void registerJavaNodeClasses() {
    static bool s_bRegistered = false;
    if (s_bRegistered) return;
    s_bRegistered = true;
    ObjectPropIndex::registerClass();
    JavaExpressionC::registerClass();
    JavaExpressionC::s_class.setSchema(JavaExpressionC::kSchemaWithObject | kSchemaAcceptOlder);
    JavaConditionalC::registerClass();
    JavaAsmBlockC::registerClass();
    // Only the class-file reader makes enums.
    EnumClassC::registerClass();
}
