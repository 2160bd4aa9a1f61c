// Units of generated source that tests and the parser scale bench repeat
// to make files of any size: the i-th unit names its own declarations
// after i, so units never clash however many are joined.
#pragma once

#include <string>

namespace units {

// A procedure of a Visual Basic module: declarations, arithmetic, a branch,
// a loop and calls with one and two arguments, each line ended by lineEnd
// (Visual Basic itself writes CR LF).
inline std::string vbProcedure(int i, const std::string& lineEnd) {
    std::string n = std::to_string(i);
    std::string text = "Public Function Compute" + n + "(ByVal a As Integer, ByRef b As String) As Long\n"
                       "    Dim total As Long, k As Integer\n"
                       "    total = a * 2 + Len(b)\n"
                       "    If total > 10 And a < 5 Then\n"
                       "        b = \"big \" & CStr(total)\n"
                       "    ElseIf total = 0 Then\n"
                       "        MsgBox \"none\", vbOKOnly\n"
                       "    End If\n"
                       "    For k = 1 To a\n"
                       "        total = total + Compute" + std::to_string(i > 0 ? i - 1 : 0) + "(k, b)\n"
                       "    Next k\n"
                       "    Compute" + n + " = total\n"
                       "End Function\n\n";
    if (lineEnd == "\n") return text;
    std::string ended;
    ended.reserve(text.size() * 2);
    for (char c : text) {
        if (c == '\n')
            ended += lineEnd;
        else
            ended += c;
    }
    return ended;
}

// A record description of object definitions: an enumeration and a class
// with a counted array, padding, a bit-field word and an enumerated field.
inline std::string tavrelRecord(int i) {
    std::string n = std::to_string(i);
    return "enum Kind" + n + " { first = " + n + "; second = first + 1; third }\n"
           "class Record" + n + " {\n"
           "    int count;\n"
           "    byte[count] data;\n"
           "    padding [4] gap;\n"
           "    dword flags;\n"
           "    bitfield dword bits { (1) shown; (3) level; }\n"
           "    int kind [enum Kind" + n + "];\n"
           "}\n\n";
}

// One line of a long class body: a method returning a field through a
// local, so that each line declares a name and uses two (Java and C#
// alike).
inline std::string oneLineMethod(int i) {
    std::string n = std::to_string(i);
    return "    int get" + n + "() { int v" + n + " = field + " + n + "; return v" + n + "; }\n";
}

// A class of count one-line methods and the field they read, as the
// language writes it ("java" or "cs").
inline std::string longClass(int count, const std::string& language) {
    std::string text = language == "cs" ? "namespace Scale {\npublic class Long {\n    int field;\n"
                                        : "package scale;\npublic class Long {\n    int field;\n";
    for (int i = 0; i < count; i++) text += oneLineMethod(i);
    text += language == "cs" ? "}\n}\n" : "}\n";
    return text;
}

// The units 0 to count - 1 of unit, one after another.
template <typename Unit>
std::string joined(int count, Unit unit) {
    std::string text;
    for (int i = 0; i < count; i++) text += unit(i);
    return text;
}

}  // namespace units
