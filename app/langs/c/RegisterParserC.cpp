/*
 * Registers the code model's classes and then the C parsers' own, first giving every parser class
 * in the list an element count of zero per block.
 */
#include "codemodel/CodeKeyword.h"
#include "langs/c/ParserConditionalC.h"
#include "langs/c/ParserDataTypeC.h"
#include "langs/c/ParserExpressionC.h"
#include "langs/c/ParserMainC.h"
#include "langs/c/ParserMethodC.h"
#include "langs/c/ParserPre.h"

void registerParserCClasses() {
    registerCodeModelClasses();
    // Parsers are made one at a time, on the stack or singly: no pool block.
    ClassHelper* classes[] = {&ParserC::s_class,         &ParserHelperC::s_class, &ParserExpressionC::s_class,
                              &ParserDataTypeC::s_class, &ParserPre::s_class,     &ParserConditionalC::s_class, &ParserVariableC::s_class,
                              &ParserMethodC::s_class,   &ParserClassC::s_class,  &ParserAsmC::s_class,
                              &ParserMainC::s_class};
    // The whole list is set before the first registerClass call, so each class is registered with
    // its count already in place; a parser added to the list also needs its own call below.
    for (ClassHelper* cls : classes) cls->setElementsPerBlock(0);
    // The base comes first: ParserPre and ParserAsmC derive from ParserC.
    ParserC::registerClass();
    ParserHelperC::registerClass();
    ParserExpressionC::registerClass();
    ParserDataTypeC::registerClass();
    ParserPre::registerClass();
    ParserConditionalC::registerClass();
    ParserVariableC::registerClass();
    ParserMethodC::registerClass();
    ParserClassC::registerClass();
    ParserAsmC::registerClass();
    ParserMainC::registerClass();
}
