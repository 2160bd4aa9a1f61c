// The classes of a real jar as the class-set tests see them: each class
// file becomes a source file "<dotted name>.java" of an in-memory file set,
// and a "parse" action reads it with the class-file reader into the source
// model (the language parsers' stand-in: a model javac's output decides).
// javap's headers give each class's kind, base and interfaces to compare.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../java/JarClasses.h"
#include "actions/ObjectActions.h"
#include "core/Uncounted.h"
#include "filesets/FileSet.h"
#include "java/ClassFileParser.h"

// javap's reading of one class header.
struct JavapHeader {
    bool isInterface = false;
    std::string base;                     // short name, empty for none
    std::vector<std::string> interfaces;  // short names
};

// The short name of a dotted name without type arguments.
inline std::string shortClassName(std::string name) {
    std::string plain;
    int depth = 0;
    for (char c : name) {
        if (c == '<') ++depth;
        if (depth == 0) plain += c;
        if (c == '>') --depth;
    }
    size_t dot = plain.rfind('.');
    return dot == std::string::npos ? plain : plain.substr(dot + 1);
}

// Splits "a.B<x, y>, c.D" at the commas outside type arguments.
inline std::vector<std::string> splitTypeList(const std::string& list) {
    std::vector<std::string> out;
    std::string current;
    int depth = 0;
    for (char c : list) {
        if (c == '<') ++depth;
        if (c == '>') --depth;
        if (c == ',' && depth == 0) {
            out.push_back(shortClassName(current));
            current.clear();
        } else if (c != ' ' || depth > 0) {
            current += c;
        }
    }
    if (!current.empty()) out.push_back(shortClassName(current));
    return out;
}

// Header lines "... class a.b.C extends D implements E, F {", with the
// class's short name, in javap's order.
typedef std::vector<std::pair<std::string, JavapHeader>> JavapHeaders;
inline JavapHeaders javapHeaders(const std::string& output) {
    JavapHeaders headers;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.back() != '{' || line[0] == ' ') continue;
        line = " " + line.substr(0, line.size() - 1);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        size_t kind = line.find(" class ");
        bool isInterface = kind == std::string::npos;
        if (isInterface) kind = line.find(" interface ");
        if (kind == std::string::npos) continue;
        std::string rest = line.substr(kind + (isInterface ? 11 : 7));
        size_t extends = rest.find(" extends "), implements = rest.find(" implements ");
        JavapHeader header;
        header.isInterface = isInterface;
        std::string name = rest.substr(0, std::min(extends, implements));
        if (extends != std::string::npos) {
            std::vector<std::string> bases = splitTypeList(rest.substr(extends + 9, implements == std::string::npos ? std::string::npos : implements - extends - 9));
            if (isInterface)
                header.interfaces = bases;
            else if (!bases.empty())
                header.base = bases[0];
        }
        if (implements != std::string::npos) header.interfaces = splitTypeList(rest.substr(implements + 12));
        if (!isInterface && header.base.empty()) header.base = "Object";
        headers.emplace_back(shortClassName(name), header);
    }
    return headers;
}

// "parse" of a source file whose bytes are a class file.
class ClassFileParseAction : public Uncounted<IObjectAction> {
public:
    String getName() override { return String("parse"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext* ctx) override {
        return ctx->m_pObject && DataFile::s_class.isKindOf(ctx->m_pObject) ? 1 : 0;
    }
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override {
        ++parses;
        auto found = bytes.find(ctx->m_pObject->toString().c_str());
        if (found == bytes.end()) return;
        SmartObject<ParserCLASS> reader = makeObject<ParserCLASS>();
        reader->setBuffer(found->second->data(), static_cast<uint32_t>(found->second->size()));
        result = reader->parse(ctx->m_pObject->toString());
    }

    std::map<std::string, const std::vector<uint8_t>*> bytes;  // by file name
    int parses = 0;
};

// A jar unpacked into a file set of "<name>.java" files and a dispatcher
// whose "parse" reads them.
struct JarFileSet {
    explicit JarFileSet(const std::string& jar) {
        classes = readJarClasses(jar, dir);
        fileSet = makeObject<FileSet>(String("jar"));
        for (const JarClass& cls : classes) {
            std::string file = cls.name + ".java";
            fileSet->addFile(makeObject<DataFile>(String(file.c_str())).get());
            parse.bytes[file] = &cls.bytes;
        }
        actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
        actions->putAction(&parse);
    }
    JavapHeaders javap() const {
        std::vector<std::string> args{"javap", "-classpath", dir.path()};
        for (const JarClass& cls : classes) args.push_back(cls.name);
        ProgramResult result = runProgram(args);
        return result.ok() ? javapHeaders(result.output) : JavapHeaders();
    }

    TempDir dir;
    std::vector<JarClass> classes;
    SmartObject<FileSet> fileSet;
    ClassFileParseAction parse;
    SmartObject<ObjectActions> actions;
};
