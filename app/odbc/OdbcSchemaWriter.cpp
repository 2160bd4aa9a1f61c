/*
 * Builds CREATE TABLE statements from field tables or from classes of the source model and runs
 * them on a database. A class with a declaration method is first turned into a field table by
 * reading that method's macro calls; each field then yields at most one column, typed through the
 * data source's native types. The create methods open the test database when none is held, and
 * this must come before the text is built, because the native types, the referenced tables and the
 * quote character come from it. A text that cannot be built comes back empty and is not run.
 */
#include "OdbcSchemaWriter.h"

#include <cctype>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/MethodC.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "reflect/Type.h"

namespace OdbcSchemaWriterLocal {
namespace {

// The declaration methods, in the order they are looked for.
const char* const kDeclarationMethods[] = {"Declare_Data_Object", "Declare_ObjectFields", "getFields"};

// One modifier keyword and its effect on a field's flags: the clear bits are taken away first,
// then the set bits are added.
struct Modifier {
    const char* keyword;
    uint32_t set;
    uint32_t clear;
};

// PRIMARY_KEY drops the not-null flag, so a key column is written with PRIMARY KEY alone; a
// NOT_NULL read after it puts the flag back. DESCENDING sets nothing and only takes the ascending
// flag away.
const Modifier kModifiers[] = {
    {"PRIMARY_KEY", ClassFieldInfo::kPrimaryKey, ClassFieldInfo::kNotNull},
    {"NOT_NULL", ClassFieldInfo::kNotNull, 0},
    {"TRANSIENT", ClassFieldInfo::kTransient, 0},
    {"UNIQUE", ClassFieldInfo::kUnique, 0},
    {"PARENT", ClassFieldInfo::kParent, 0},
    {"INDEX", ClassFieldInfo::kIndex, 0},
    {"DESCENDING", 0, ClassFieldInfo::kAscending},
};

// An unknown keyword changes nothing. The null test matters because readDeclaration passes on the
// result of a lookup by name, which may find no field.
void applyModifier(const String& keyword, ClassFieldInfo* field) {
    if (!field) return;
    for (const Modifier& modifier : kModifiers)
        if (keyword.equals(modifier.keyword)) {
            field->m_flags = (field->m_flags & ~modifier.clear) | modifier.set;
            return;
        }
}

// The outer loop runs over the names, so their order decides and not the order of the methods in
// the class: a Declare_Data_Object at the end wins over a getFields at the start.
MethodC* findDeclarationMethod(ClassC* cls) {
    for (const char* name : kDeclarationMethods)
        for (int i = 0; i < cls->getChildCount(); ++i) {
            Object* child = cls->getChild(i);
            if (child && MethodC::s_class.isKindOf(child) && static_cast<MethodC*>(child)->getName().equals(name))
                return static_cast<MethodC*>(child);
        }
    return nullptr;
}

// The index is not compared with the argument count here, so callers must do that first, as
// numberArgument and readDeclaration do.
String argumentText(CallExpressionC* call, int index) {
    Object* argument = call->m_params.get(index);
    return argument ? argument->toString().trim() : String();
}

// A number argument: decimal digits alone.
bool isNumber(const String& text) {
    // Nine digits at most keep the value within 32 bits: 999999999 fits, while ten digits could
    // pass 2147483647.
    if (text.isEmpty() || text.length() > 9) return false;
    for (int i = 0; i < text.length(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text.charAt(i)))) return false;
    return true;
}

// Zero stands both for an absent argument and for one that is not a plain number, such as a named
// constant or an expression.
int32_t numberArgument(CallExpressionC* call, int index) {
    if (index >= call->m_params.size()) return 0;
    String text = argumentText(call, index);
    return isNumber(text) ? Integer::valueOf(text) : 0;
}

// A field macro: "STRING_FIELD(Class, name, 64)", "OBJECT_FIELD(Class,
// boss, Person)".
void addDeclaredField(ObjectFields* fields, CallExpressionC* call) {
    String macro = call->tokenToString(call->m_name);
    String name = argumentText(call, 1);
    int underscore = macro.indexOf('_');
    // The part of the macro name before its first underscore, in lower case, is the key of the
    // standard type: STRING_FIELD is looked up as "string". A name without an underscore, or
    // starting with one, finds no type.
    const OdbcStandardType* standard =
        underscore > 0 ? findStandardType(macro.substring(0, underscore - 1).toLowerCase()) : nullptr;
    if (standard) {
        SmartObject<OdbcFieldInfo> field = makeObject<OdbcFieldInfo>();
        field->m_name = name;
        // The third and fourth arguments are read only as far as the standard type takes
        // parameters; a number given to a type that takes none is ignored.
        int32_t precision = standard->m_nParams >= 1 ? numberArgument(call, 2) : 0;
        int32_t scale = standard->m_nParams >= 2 ? numberArgument(call, 3) : 0;
        field->setSqlType(static_cast<int16_t>(standard->m_sqlType), precision, static_cast<int16_t>(scale));
        fields->addField(field.get());
        return;
    }
    // An object field needs its class; without one nothing is added.
    if (macro.equals("OBJECT_FIELD") && call->m_params.size() >= 3)
        fields->addObject(name, argumentText(call, 2), 0);
}

// Table names go into the statement without quotes, so only ASCII letters, digits and underscores
// pass, with no digit first: Order_2 passes, 2nd and order-item do not. The 0x80 test holds even
// where the locale counts higher bytes as letters.
bool isPlainIdentifier(const String& name) {
    if (name.isEmpty()) return false;
    if (std::isdigit(static_cast<unsigned char>(name.charAt(0)))) return false;
    for (int i = 0; i < name.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(name.charAt(i));
        if (!(std::isalnum(c) || c == '_') || c >= 0x80) return false;
    }
    return true;
}

void traceLine(const char* head, const String& name, const char* tail) {
    odbcTrace(head);
    odbcTrace(name);
    odbcTrace(tail);
}

}  // namespace
}  // namespace OdbcSchemaWriterLocal

// ---------------------------------------------------------------------------
// The database

OdbcSchemaWriter::~OdbcSchemaWriter() {
    if (m_pNativeTypes) m_pNativeTypes->Release();
    if (m_pDatabase) m_pDatabase->Release();
    if (m_pSource) m_pSource->Release();
}

void OdbcSchemaWriter::setDatabase(OdbcDatabase* database) {
    holdReference(m_pDatabase, database);
    // The reference kept here is released by the next setDatabase or by the destructor. The new
    // types are fetched before the old ones are released, so setting the same database twice does
    // not drop them in between.
    OdbcNativeTypes* types = database ? database->getNativeTypes() : nullptr;
    if (m_pNativeTypes) m_pNativeTypes->Release();
    m_pNativeTypes = types;
}

bool OdbcSchemaWriter::openTestDatabase() {
    // A database already held, whether from setDatabase or from an earlier call, is used as it is.
    if (m_pDatabase) return true;
    try {
        // The source is kept when opening fails, so a later call tries again with the same one.
        if (!m_pSource) m_pSource = new OdbcDataSource(kOdbcTestDatabase);
        OdbcDatabase* database = m_pSource->getDatabase();
        if (!database) return false;
        setDatabase(database);
    } catch (OdbcException* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
        return false;
    }
    return true;
}

void OdbcSchemaWriter::createTables(Object* object) {
    if (!object || !openTestDatabase()) return;
    if (ClassC::s_class.isKindOf(object))
        createClassTable(static_cast<ClassC*>(object));
    else if (ObjectFields::s_class.isKindOf(object))
        createTable(static_cast<ObjectFields*>(object));
    else if (ObjectBlock::s_class.isKindOf(object))
        createBlockTables(static_cast<ObjectBlock*>(object));
    else if (IClass* cls = object->getClass())
        if (ObjectFields* fields = cls->getAllFields()) createTable(fields);
}

void OdbcSchemaWriter::createTable(ObjectFields* fields) {
    if (!fields || !openTestDatabase()) return;
    String sql = createTableText(fields);
    if (!sql.isEmpty()) execute(sql);
}

void OdbcSchemaWriter::createClassTable(ClassC* cls) {
    if (!cls || !openTestDatabase()) return;
    String sql = classTableText(cls);
    if (!sql.isEmpty()) execute(sql);
}

// Goes through the direct children only, in their order, and leaves out classes whose lowest flag
// bit is set. Each table is a statement of its own, so a database error in one, shown by execute,
// does not keep the next from being tried.
void OdbcSchemaWriter::createBlockTables(ObjectBlock* block) {
    if (!block) return;
    for (int i = 0; i < block->getChildCount(); ++i) {
        Object* child = block->getChild(i);
        if (child && ClassC::s_class.isKindOf(child) && !(static_cast<ClassC*>(child)->NamespaceC::m_flags & 1))
            createClassTable(static_cast<ClassC*>(child));
    }
}

// The exception is caught by pointer and must be deleted here after it is shown. Nothing is
// returned, so callers cannot tell a failed statement from a successful one.
void OdbcSchemaWriter::execute(const String& sql) {
    if (!m_pDatabase) return;
    try {
        m_pDatabase->executeSQL(sql);
    } catch (OdbcException* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
    }
}

// ---------------------------------------------------------------------------
// Statement texts

bool OdbcSchemaWriter::isTableName(const String& name) { return OdbcSchemaWriterLocal::isPlainIdentifier(name); }

// Column names are written between quotes without escaping, so a quote character inside would end
// the name early. Both kinds are refused because the one in use depends on the data source; spaces
// pass.
bool OdbcSchemaWriter::isColumnName(const String& name) {
    if (name.isEmpty()) return false;
    for (int i = 0; i < name.length(); ++i)
        if (name.charAt(i) == '"' || name.charAt(i) == '`' || name.charAt(i) == '\0') return false;
    return true;
}

String OdbcSchemaWriter::createTableText(ObjectFields* fields) {
    return fields ? tableText(fields, fields->m_name) : String();
}

String OdbcSchemaWriter::tableText(ObjectFields* fields, const String& table) {
    if (!isTableName(table)) {
        OdbcSchemaWriterLocal::traceLine("Error: not a table name: ", table, "\n");
        return String();
    }
    StringBuffer text;
    text.append("CREATE TABLE ");
    text.append(table);
    text.append(" (\n");
    for (int i = 0; i < fields->getFieldCount(); ++i) {
        ClassFieldInfo* field = fields->getField(i);
        if (!field || field->hasFlag(ClassFieldInfo::kTransient)) continue;
        // Collections are skipped silently, like transient fields, without the warning given for a
        // missing column type.
        if (field->m_type && isTypeOf(TypeCollection::s_class, field->m_type)) continue;
        // A column is built in its own buffer and joined only when complete, so a field that is
        // left out adds nothing to the statement.
        StringBuffer column;
        switch (columnDefinition(fields, table, field, column)) {
        // One bad name gives up the whole table, while a field without a column type loses only
        // its own column.
        case Column::badName:
            return String();
        case Column::noType:
            OdbcSchemaWriterLocal::traceLine("Warning: no column type for the field ", field->m_name, "; it is left out.\n");
            continue;
        case Column::written:
            text.append(column.toString());
            text.append(",\n");
        }
    }
    String body = text.toString();
    // Each column ends in a comma and a newline, and SQL allows no comma before the closing
    // parenthesis, so the last one is cut and the newline put back.
    if (body.length() >= 2 && body.charAt(body.length() - 2) == ',') body = body.substring(0, body.length() - 3) + "\n";
    return body + ")";
}

OdbcSchemaWriter::Column OdbcSchemaWriter::columnDefinition(ObjectFields* fields, const String& table,
                                                           ClassFieldInfo* field, StringBuffer& text) {
    if (!isColumnName(field->m_name)) {
        OdbcSchemaWriterLocal::traceLine("Error: not a column name: ", field->m_name, "\n");
        return Column::badName;
    }
    // Object fields branch off first, since their column takes its type from the column they refer
    // to.
    if (field->m_type && isTypeOf(TypeObject::s_class, field->m_type))
        return referenceDefinition(fields, table, field, text);
    const OdbcStandardType* standard = getFieldStandardType(field);
    // The field's standard type gives an SQL type, which is then looked up among the native types.
    // Without a database there are none, and the result is noType.
    OdbcNativeTypeDef* native = (standard && m_pNativeTypes) ? m_pNativeTypes->get(standard->m_sqlType) : nullptr;
    if (!native) return Column::noType;
    columnText(text, field->m_name, native, field->m_type);
    appendConstraints(text, field);
    return Column::written;
}

// Writes a foreign key column. A field boss of class Person becomes "boss" with the native type of
// Person's primary key, followed by REFERENCES Person; a column name in parentheses follows only
// when the field names one.
OdbcSchemaWriter::Column OdbcSchemaWriter::referenceDefinition(ObjectFields* fields, const String& table,
                                                              ClassFieldInfo* field, StringBuffer& text) {
    String className = field->m_type->m_name;
    // The class name doubles as the name of the referenced table and is written unquoted, so it
    // must pass the same test as the table's own name.
    if (!isTableName(className)) {
        OdbcSchemaWriterLocal::traceLine("Error: not a table name: ", className, "\n");
        return Column::badName;
    }
    String referencedColumn;
    ClassFieldInfo* referenced = nullptr;
    SmartObject<ObjectFields> definition;
    // A table that refers to itself is still being created, so its key is taken from the fields at
    // hand. The column name stays empty, and SQL reads REFERENCES without a column as the primary
    // key.
    if (className.equals(table)) {
        referenced = fields->getPrimaryKey();
    } else if (m_pDatabase) {
        definition.attach(m_pDatabase->getTableDefinition(className));
        referencedColumn = OdbcColumnInfo::getReferencedColumn(field);
        referenced = referencedColumn.isEmpty() ? definition->getPrimaryKey() : definition->getField(referencedColumn);
    }
    if (!referencedColumn.isEmpty() && !isColumnName(referencedColumn)) return Column::badName;
    const OdbcStandardType* standard = getFieldStandardType(referenced);
    OdbcNativeTypeDef* native = (standard && m_pNativeTypes) ? m_pNativeTypes->get(standard->m_sqlType) : nullptr;
    if (native) {
        columnText(text, field->m_name, native, referenced->m_type);
        text.append(" REFERENCES ");
        text.append(className);
        if (!referencedColumn.isEmpty()) {
            text.append("(");
            appendColumnName(text, referencedColumn);
            text.append(")");
        }
        return Column::written;
    }
    // When no native type is found for the referenced column, the field becomes a plain integer
    // column without REFERENCES.
    OdbcNativeTypeDef* integer = m_pNativeTypes ? m_pNativeTypes->get(SQL_INTEGER) : nullptr;
    if (!integer) return Column::noType;
    columnText(text, field->m_name, integer, field->m_type);
    appendConstraints(text, field);
    return Column::written;
}

// A primary key is unique already, so UNIQUE is written only for other columns.
void OdbcSchemaWriter::appendConstraints(StringBuffer& text, ClassFieldInfo* field) {
    if (field->hasFlag(ClassFieldInfo::kNotNull)) text.append(" NOT NULL");
    if (field->hasFlag(ClassFieldInfo::kPrimaryKey))
        text.append(" PRIMARY KEY");
    else if (field->hasFlag(ClassFieldInfo::kUnique))
        text.append(" UNIQUE");
}

// Column names were checked to hold no quote character of either kind.
void OdbcSchemaWriter::appendColumnName(StringBuffer& text, const String& name) const {
    char quote = quoteChar();
    text.append(quote);
    text.append(name);
    text.append(quote);
}

// The data source's identifier quote when it is a backquote; otherwise the
// standard double quote.
char OdbcSchemaWriter::quoteChar() const {
    return (m_pDatabase && m_pDatabase->getQuoteChar() == '`') ? '`' : '"';
}

void OdbcSchemaWriter::columnText(StringBuffer& text, const String& name, OdbcNativeTypeDef* native,
                                  const TypeBase* type) {
    appendColumnName(text, name);
    text.append(' ');
    text.append(native->m_strTypeName);
    if (native->m_strCreateParam1.isEmpty()) return;
    // The unsigned cast turns a negative precision into a huge one, which the next test replaces.
    // With a native column size of 255, a precision of 64 gives (64), while 0, 4000 and -1 all
    // give (255).
    uint32_t size = static_cast<uint32_t>(getTypePrecision(type));
    if (size == 0 || size > static_cast<uint32_t>(native->m_nColumnSize)) size = static_cast<uint32_t>(native->m_nColumnSize);
    text.append("(");
    // Widening to 64 bits keeps a size above 2147483647 from being printed as negative.
    text.append(Long::toString(static_cast<int64_t>(size)));
    if (!native->m_strCreateParam2.isEmpty()) {
        text.append(", ");
        text.append(getTypeScale(type));
    }
    text.append(")");
}

// ---------------------------------------------------------------------------
// Classes of the source model

SmartObject<ObjectFields> OdbcSchemaWriter::readDeclaration(ClassC* cls) {
    MethodC* method = cls ? OdbcSchemaWriterLocal::findDeclarationMethod(cls) : nullptr;
    // A null result means that the class has no declaration method, which classTableText tells
    // apart from a declaration without fields.
    if (!method) return SmartObject<ObjectFields>();
    SmartObject<ObjectFields> fields = makeObject<ObjectFields>();
    fields->m_name = cls->getName();
    for (int i = 0; i < method->getChildCount(); ++i) {
        Object* statement = method->getChild(i);
        if (!statement) continue;
        if (CallExpressionC::s_class.isKindOf(statement)) {
            CallExpressionC* call = static_cast<CallExpressionC*>(statement);
            // The argument count tells the macros apart: two or more declare a field, as in
            // STRING_FIELD(Class, name, 64), and a single one is a modifier naming its field, as
            // in INDEX(name).
            if (call->m_params.size() >= 2)
                OdbcSchemaWriterLocal::addDeclaredField(fields, call);
            else if (call->m_params.size() == 1)
                OdbcSchemaWriterLocal::applyModifier(call->tokenToString(call->m_name), fields->getField(OdbcSchemaWriterLocal::argumentText(call, 0)));
        } else if (IdentifierExpressionC::s_class.isKindOf(statement)) {
            // A bare modifier such as NOT_NULL applies to the field added last, so the order of
            // the statements matters; before the first field it is ignored.
            int count = fields->getFieldCount();
            if (count > 0) OdbcSchemaWriterLocal::applyModifier(static_cast<IdentifierExpressionC*>(statement)->getName(),
                                         fields->getField(count - 1));
        }
    }
    return fields;
}

String OdbcSchemaWriter::classTableText(ClassC* cls) {
    if (!cls) return String();
    // A declaration method takes precedence over the class's own field table, even when its text
    // comes out empty.
    SmartObject<ObjectFields> declared = readDeclaration(cls);
    if (!declared.isNull()) return createTableText(declared);
    // The class's own field table; its table is named after the class.
    if (cls->m_fields) return tableText(cls->m_fields, cls->getName());
    return String();
}
