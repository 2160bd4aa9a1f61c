// String literals made by the writer, read back by the real compilers: the
// compiled program prints the character codes of the literal, which must
// be the codes of the original text.
#include <gtest/gtest.h>

#include <string>

#include "CompilerRun.h"
#include "codemodel/CodeWriter.h"

namespace LiteralCompileTestLocal {

namespace {

// Every 7-bit character but zero, and the sequences a compiler might read
// as something else: a Unicode escape for Java, a trigraph, a comment.
std::string awkwardText() {
    std::string text;
    for (int c = 1; c < 128; ++c) text.push_back(static_cast<char>(c));
    text += "\\u0041 ?\?= /* */ // \"\\\"";
    return text;
}

std::string codesOf(const std::string& text) {
    std::string codes;
    for (unsigned char c : text) codes += std::to_string(c) + " ";
    return codes;
}

String quoted(const std::string& text) {
    StringLiteralBuffer buffer;
    return buffer.quote(String(text.data(), static_cast<int>(text.size())));
}

TEST(LiteralCompileTest, CppReadsTheLiteralBack) {
    TempDir dir;
    const std::string text = awkwardText();
    std::string source = "#include <cstdio>\nstatic const char s[] = ";
    source += quoted(text).c_str();
    source += ";\nint main() { for (unsigned i = 0; i + 1 < sizeof s; ++i) std::printf(\"%d \", (unsigned char)s[i]); }\n";
    TempDir::write(dir / "literal.cpp", source);
    CommandResult built = runCommand({"g++", "-std=c++17", "-o", dir / "literal", dir / "literal.cpp"});
    ASSERT_TRUE(built.ok()) << built.output;
    CommandResult ran = runCommand({dir / "literal"});
    EXPECT_EQ(ran.output, codesOf(text));
}

TEST(LiteralCompileTest, JavaReadsTheLiteralBack) {
    TempDir dir;
    const std::string text = awkwardText();
    std::string source = "public class Literal {\n  public static void main(String[] a) {\n    String s = ";
    source += quoted(text).c_str();
    source += ";\n    for (char c : s.toCharArray()) System.out.print((int) c + \" \");\n  }\n}\n";
    CommandResult built = compileJava(dir, "Literal.java", source);
    ASSERT_TRUE(built.ok()) << built.output;
    CommandResult ran = runCommand({"java", "-cp", dir.path(), "Literal"});
    EXPECT_EQ(ran.output, codesOf(text));
}

}  // namespace

}  // namespace LiteralCompileTestLocal
