#pragma once

// A small Java program for the debugger tests: line 12 runs after k was
// set; bar is called from line 8.
inline const char* const kFooSource =
    "public class Foo {\n"
    "    int x = 5;\n"
    "    String s = \"hi there\";\n"
    "    public static void main(String[] args) {\n"
    "        Foo f = new Foo();\n"
    "        System.out.println(\"start\");\n"
    "        int unused = 0;\n"
    "        f.bar(3);\n"
    "    }\n"
    "    void bar(int n) {\n"
    "        int k = 7;\n"
    "        int m = k + n;\n"
    "        System.out.println(m);\n"
    "    }\n"
    "}\n";
