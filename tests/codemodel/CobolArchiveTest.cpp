// A COBOL program's source model saved to an archive and read back, as the
// action cache keeps parse results: the same nodes, fields, picture types
// and texts.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ArchiveBytes.h"
#include "CodeModelTestSupport.h"
#include "TokenRoundTrip.h"
#include "archive/Archive.h"
#include "codemodel/ModelHelpers.h"
#include "reflect/TypeEx.h"
#include "text/ParserCobol.h"

namespace CobolArchiveTestLocal {

namespace {

// The leading blanks are part of the program: in fixed-format COBOL the comment asterisk stands in
// column 7, headers and paragraph names start in column 8 and statements in column 12.
const char* const kProgram =
    "       IDENTIFICATION DIVISION.\n"
    "       PROGRAM-ID. STORE.\n"
    "      * STOCK AND ITS VALUE.\n"
    "       DATA DIVISION.\n"
    "       WORKING-STORAGE SECTION.\n"
    "       01  STOCK OCCURS 4 TIMES.\n"
    "           05  ITEM-CODE   PIC X(3).\n"
    "           05  ITEM-COUNT  PIC S9(5) BINARY VALUE 0.\n"
    "       77  NEXT-PTR        POINTER.\n"
    "       PROCEDURE DIVISION.\n"
    "       MAIN-PARA.\n"
    "           MOVE SPACES TO ITEM-CODE OF STOCK (1).\n"
    "           IF ITEM-COUNT (1) IS NOT LESS THAN 10 OR ITEM-COUNT (2) = 0\n"
    "               ADD 1 TO ITEM-COUNT (1)\n"
    "           ELSE\n"
    "               CALL 'RESTOCK' USING STOCK\n"
    "           END-IF.\n"
    "           PERFORM COUNT-PARA WITH TEST AFTER UNTIL ITEM-COUNT (1) > 5.\n"
    "           EXEC SQL SELECT 1 END-EXEC.\n"
    "           GOBACK.\n"
    "       COUNT-PARA.\n"
    "           MULTIPLY 2 BY ITEM-COUNT (1).\n";

// Every node's class and text, with a class's fields and their pictures.
void describe(Object* object, int depth, std::vector<std::string>& out) {
    // The depth is also the number of blanks and grows by two per level, so a node that moves to
    // another parent level changes its line even when its text is the same.
    std::string indent(static_cast<size_t>(depth), ' ');
    out.push_back(indent + text(object->getClass()->getClassName()) + ": " + text(object));
    if (ClassC* cls = codemodel::asKind<ClassC>(object)) {
        out.push_back(indent + "  other: " + text(cls->getOtherString()));
        // A class without fields has no table, so the pointer is tested before the count is read.
        for (int i = 0; cls->m_fields && i < cls->m_fields->getFieldCount(); i++) {
            ClassFieldInfo* field = cls->m_fields->getField(i);
            std::string line = indent + "  field " + text(field->m_name);
            // The cast gives null for a field whose type is not a picture, and such a field is
            // listed by name alone.
            if (auto* pic = dynamic_cast<TypePIC*>(field->m_type))
                line += " " + text(pic->m_mask) + "*" + std::to_string(pic->m_repeat) + (pic->m_signed ? " S" : "") +
                        (pic->m_binary ? " B" : "") + (pic->m_baseType ? " of " + text(pic->m_baseType->toString()) : "");
            out.push_back(line);
        }
    }
    // A node that is no collection, or has no children, ends the recursion here.
    ObjectCollection* node = codemodel::asKind<ObjectCollection>(object);
    if (!node || !node->hasChildren()) return;
    SmartObject<VectorObject> children = node->getChildren();
    for (int i = 0; i < children->size(); i++) describe(static_cast<Object*>(children->get(i)), depth + 2, out);
}

// Returns the whole tree as lines, so two models can be compared as plain vectors, including the
// order of their nodes.
std::vector<std::string> describe(Object* root) {
    std::vector<std::string> lines;
    describe(root, 0, lines);
    return lines;
}

SmartObject<ObjectFileC> parseProgram() {
    // The comma expression runs the registrations in order on the first call only. They have to
    // come before the createObjectAs calls below, which look classes up by name.
    static bool s_registered = (registerCodeModelTestClasses(), registerParserFrameworkClasses(),
                                registerTokenizerCobolClasses(), registerParserCobolClass(), true);
    (void)s_registered;
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerCobol"));
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, kProgram);
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserCobol"));
    // Failure gives an empty pointer, as does a root of another class below, and the test stops at
    // its ASSERT_TRUE.
    if (!tokenized || !parser) return SmartObject<ObjectFileC>();
    parser->m_tokenizeObject = tokenized;
    parser->m_name = String("store.cbl");
    SmartObject<Object> root = parser->parse();
    return SmartObject<ObjectFileC>(dynamic_cast<ObjectFileC*>(root.get()));
}

TEST(CobolArchiveTest, TheProgramsModelComesBackFromAnArchive) {
    SmartObject<ObjectFileC> parsed = parseProgram();
    ASSERT_TRUE(parsed);
    std::string bytes;
    {
        // The inner block destroys the writing archive before the reading one is opened on the
        // same bytes, so nothing is read while the writer is still alive.
        Archive ar(new BytesMedium(&bytes), String("store.obj"), 0);
        ar.writeObject(parsed.get());
    }
    Archive ar(new BytesMedium(&bytes), String("store.obj"), Archive::kLoading);
    SmartObject<ObjectFileC> loaded =
        SmartObject<ObjectFileC>::adopt(static_cast<ObjectFileC*>(ar.readObject(&ObjectFileC::s_class)));
    ASSERT_TRUE(loaded);
    std::vector<std::string> before = describe(parsed.get());
    // Guards against an empty success: a parse that yielded almost nothing would match its
    // reloaded copy just as well.
    EXPECT_GT(before.size(), 30u);
    EXPECT_EQ(describe(loaded.get()), before);
}

}  // namespace

}  // namespace CobolArchiveTestLocal
