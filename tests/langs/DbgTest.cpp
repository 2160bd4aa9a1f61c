/*
 * Prints how many children the parsed model of the C++ source named by DBG_FILE has, or -1 without
 * a model.
 */
#include "ParserTestSupport.h"
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
TEST(Dbg, X) {
    const char* path = getenv("DBG_FILE");
    std::ifstream in(path, std::ios::binary); std::stringstream t; t << in.rdbuf();
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", t.str());
    printf("children %d\n", p.file ? p.file->getChildCount() : -1);
}
