// lxml as the judge of markup we write back: what lxml reads of a document
// is its version, encoding and standalone flag, then the whole tree as
// lxml writes it (the DOCTYPE with the declarations of its internal subset,
// processing instructions, comments, elements, attributes, entity
// references and every character of text). Both files are read with
// lxml's remove_blank_text, which drops only the blanks that lay out
// element-only content: the layout may change there and nowhere else. A
// DTD file is read as a DTD: its elements, attributes and entities.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "PeerCache.h"
#include "RunProgram.h"

namespace lxmlpeer {

inline const char* const kScript = R"(
import sys
from lxml import etree
def dtd(d):
    out = []
    for e in d.iterelements():
        out.append('element %s %s %s' % (e.name, e.type, [(a.name, a.type, a.default, a.default_value) for a in e.iterattributes()]))
    for en in d.iterentities():
        out.append('entity %s %s' % (en.name, en.content))
    return out
def describe(path):
    if path.endswith('.dtd'):
        return dtd(etree.DTD(path))
    parser = etree.XMLParser(remove_blank_text=True, resolve_entities=False, load_dtd=False, no_network=True)
    tree = etree.parse(path, parser)
    info = tree.docinfo
    out = ['version %s encoding %s standalone %s' % (info.xml_version, info.encoding, info.standalone)]
    return out + [repr(line) for line in etree.tostring(tree, encoding='unicode').split('\n')]
print('\n'.join(describe(sys.argv[1])))
)";

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kLxml = "/usr/lib/python3/dist-packages/lxml/__init__.py";

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What lxml reads of a file we wrote.
inline ProgramResult read(const std::string& path) {
    return runProgram({kPython, "-c", kScript, path}, ProgramErrors::merged);
}

// What lxml reads of a file we did not write, made once per build tree for
// these bytes.
inline ProgramResult readFixed(const std::string& path) {
    std::string bytes = readBytes(path);
    std::string name = path.substr(path.rfind('/') + 1);
    std::string folder = sharedPeerOutput(std::string(kScript) + "\n" + name + "\n" + bytes, {kPython, kLxml},
                                          [&](const std::string& out) {
                                              std::ofstream(out + "/" + name, std::ios::binary) << bytes;
                                              ProgramResult read = lxmlpeer::read(out + "/" + name);
                                              std::ofstream(out + "/lxml.txt", std::ios::binary) << read.output;
                                              if (read.ok()) std::ofstream(out + "/ok") << "ok";
                                              return read.ok();
                                          });
    if (readBytes(folder + "/ok") != "ok") return read(path);
    ProgramResult result;
    result.status = 0;
    result.output = readBytes(folder + "/lxml.txt");
    return result;
}

// The first line where lxml reads the written file otherwise than the
// original, or nothing when it reads both alike.
inline std::string difference(const std::string& originalPath, const std::string& writtenPath) {
    ProgramResult original = readFixed(originalPath);
    if (!original.ok()) return originalPath + ": lxml reads no original: " + original.output;
    if (original.output.size() < 20) return originalPath + ": lxml reads almost nothing: " + original.output;
    ProgramResult written = read(writtenPath);
    if (!written.ok())
        return originalPath + ": lxml reads nothing written: " + written.output + "\n" + readBytes(writtenPath).substr(0, 3000);
    std::istringstream before(original.output), after(written.output);
    std::string was, now;
    for (int line = 1; std::getline(before, was); line++) {
        if (!std::getline(after, now)) now = "(nothing)";
        if (now != was)
            return originalPath + " line " + std::to_string(line) + " reads\n" + now + "\nwhere the original reads\n" + was;
    }
    if (std::getline(after, now)) return originalPath + " has more: " + now;
    return std::string();
}

}  // namespace lxmlpeer
