// What `javap -v -p` says of one class: the header counts, the constant
// pool's entries, and per field and method (in the file's order) its
// descriptor, access flags, the types of its exception table ("any" for a
// catch-all) and the rows of its local variable table.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

struct JavapMember {
    std::string declaration;  // "public static final long BIG;"
    std::string descriptor;
    unsigned flags = 0;
    std::vector<std::string> exceptionTypes;
    int localVariables = 0;
    bool isMethod() const { return !descriptor.empty() && descriptor[0] == '('; }
};

// "#1 = Methodref #2.#3 // java/lang/Object."<init>":()V": the index, the
// tag and the text after "// ".
struct JavapPoolEntry {
    int index = 0;
    std::string tag;
    std::string comment;
};

struct JavapClass {
    std::string thisClass;   // "demo/pkg/Sample"
    std::string superClass;  // empty for none
    int interfaces = -1, fields = -1, methods = -1;
    bool innerClasses = false;
    std::string sourceFile;
    std::vector<JavapMember> members;
    std::vector<JavapPoolEntry> pool;
};

namespace javapv {

inline bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

inline std::string commentName(const std::string& line) {
    size_t at = line.find("// ");
    return at == std::string::npos ? std::string() : line.substr(at + 3);
}

inline int countAfter(const std::string& line, const std::string& key) {
    size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size());
}

inline size_t indentOf(const std::string& line) { return line.find_first_not_of(' '); }

enum class Section { none, exceptions, locals };

inline void readMemberLine(const std::string& line, JavapMember& member, Section& section) {
    const std::string body = line.substr(indentOf(line));
    if (startsWith(line, "    descriptor: ")) member.descriptor = body.substr(12);
    else if (startsWith(line, "    flags: (0x")) member.flags = std::strtoul(line.c_str() + 14, nullptr, 16);
    else if (body == "Exception table:") section = Section::exceptions;
    else if (body == "LocalVariableTable:") section = Section::locals;
    else if (body.empty() || !(body[0] >= '0' && body[0] <= '9')) {
        if (body.find(':') != std::string::npos && !startsWith(body, "Start") && !startsWith(body, "from"))
            section = Section::none;
    } else if (section == Section::exceptions) {
        size_t classAt = body.find("Class ");
        member.exceptionTypes.push_back(classAt == std::string::npos ? "any" : body.substr(classAt + 6));
    } else if (section == Section::locals) {
        ++member.localVariables;
    }
}

inline JavapClass parse(const std::string& output) {
    JavapClass cls;
    std::istringstream in(output);
    std::string line;
    bool inBody = false, pastPool = false;
    Section section = Section::none;
    while (std::getline(in, line)) {
        if (!inBody) {
            const size_t hash = line.find_first_not_of(' ');
            if (!pastPool && hash != std::string::npos && hash > 0 && line[hash] == '#' &&
                line.find(" = ") != std::string::npos) {
                JavapPoolEntry entry;
                entry.index = std::atoi(line.c_str() + hash + 1);
                std::istringstream fields(line.substr(line.find(" = ") + 3));
                fields >> entry.tag;
                entry.comment = commentName(line);
                cls.pool.push_back(entry);
            } else if (startsWith(line, "  this_class: ")) cls.thisClass = commentName(line);
            else if (startsWith(line, "  super_class: ")) cls.superClass = commentName(line);
            else if (startsWith(line, "  interfaces: ")) {
                cls.interfaces = countAfter(line, "interfaces: ");
                cls.fields = countAfter(line, "fields: ");
                cls.methods = countAfter(line, "methods: ");
            } else if (line == "{") {
                inBody = true;
                pastPool = true;  // the InnerClasses lines after the body are no pool entries
            }
            continue;
        }
        if (line == "}") {
            inBody = false;
            continue;
        }
        if (indentOf(line) == 2 && !line.empty() && line.back() == ';') {
            cls.members.push_back(JavapMember{line.substr(2), "", 0, {}, 0});
            section = Section::none;
        } else if (!cls.members.empty() && indentOf(line) != std::string::npos && indentOf(line) > 2) {
            readMemberLine(line, cls.members.back(), section);
        }
    }
    cls.innerClasses = output.find("\nInnerClasses:") != std::string::npos;
    size_t source = output.find("\nSourceFile: \"");
    if (source != std::string::npos) {
        size_t start = source + 14;
        cls.sourceFile = output.substr(start, output.find('"', start) - start);
    }
    return cls;
}

// What a Methodref, InterfaceMethodref or Fieldref comment names
// (`java/lang/Object."<init>":()V`: owner, name, descriptor), or a
// NameAndType's (`"<init>":()V`: no owner). javap quotes what is no plain
// name: "<init>", an array class.
struct PoolMember {
    std::string owner, name, descriptor;
};

inline std::string quotedOrUpTo(const std::string& text, size_t& at, char end) {
    size_t stop = text[at] == '"' ? text.find('"', at + 1) + 1 : text.find(end, at);
    if (stop == std::string::npos || stop == 0) stop = text.size();
    std::string part = text.substr(at, stop - at);
    if (part.size() >= 2 && part.front() == '"' && part.back() == '"') part = part.substr(1, part.size() - 2);
    at = stop + 1;  // past the separator
    return part;
}

inline PoolMember poolMember(const std::string& comment, bool hasOwner) {
    PoolMember member;
    size_t at = 0;
    if (hasOwner && !comment.empty()) member.owner = quotedOrUpTo(comment, at, '.');
    if (at < comment.size()) member.name = quotedOrUpTo(comment, at, ':');
    if (at < comment.size()) member.descriptor = comment.substr(at);
    return member;
}

// The class names an "L...;" form names in a descriptor.
inline std::vector<std::string> objectTypes(const std::string& descriptor) {
    std::vector<std::string> names;
    for (size_t at = 0; at < descriptor.size(); ++at) {
        if (descriptor[at] != 'L') continue;
        size_t end = descriptor.find(';', at);
        if (end == std::string::npos) break;
        names.push_back(descriptor.substr(at + 1, end - at - 1));
        at = end;
    }
    return names;
}

}  // namespace javapv
