// Hand-assembled functions in the small test image, translated by the two
// passes, with their statements as text.
#pragma once

#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/UnnamedBlockC.h"
#include "x86/translate/Parser_IntelVM.h"
#include "x86/translate/TranslatedCode.h"

// The text of a statement, a group as "name{a; b}", a conditional block as
// its head and "{...}" of its body.
std::string statementText(Object* statement);
std::vector<std::string> statementTexts(const ObjectGroup& statements);

// The C++ writer's text of a function or a block; empty when there is no
// writer.
std::string writeCpp(Object* code);

struct CodeImage : SmallImage {
    MethodPE* caller = nullptr;

    CodeImage() { caller = function(0x1F00, 1); }
    // A function of the bytes at the address, entered by a call so that
    // its stack offsets are known.
    MethodPE* code(uint32_t address, const std::vector<uint8_t>& bytes) {
        std::memcpy(&this->bytes[fileOffset(address)], bytes.data(), bytes.size());
        MethodPE* method = function(address, static_cast<uint32_t>(bytes.size()));
        MethodPE::addLink(caller, method->m_grpCallers);
        return method;
    }
    std::vector<std::string> parsed(MethodPE* method) {
        method->parse(true);
        return method->m_pParsedAsm ? statementTexts(method->m_pParsedAsm->m_objects) : std::vector<std::string>();
    }
    std::vector<std::string> translated(MethodPE* method) {
        method->parse(true);
        return method->m_pCBlock ? statementTexts(method->m_pCBlock->m_objects) : std::vector<std::string>();
    }
};
