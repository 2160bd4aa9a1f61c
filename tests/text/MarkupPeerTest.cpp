// The markup parser against Python's parsers on the XML and HTML files of
// Debian packages: expat (no namespace processing) for the start tags and
// attributes of XML files, html.parser for the start-tag sequence of HTML
// pages. A file the peer cannot read is left out. ElementTree judges one
// element of a million children, as read and as the formatter writes it.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "MarkupTestSupport.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace MarkupPeerTestLocal {

namespace {

using markuptest::parseMarkup;

// Upper size limit for a collected file; one of exactly 400000 bytes is still taken.
constexpr size_t kMaxFileBytes = 400000;
// The tests cut the list only after collecting, so the first 40 paths in folder order are kept and
// later folders may add none.
constexpr size_t kMaxFiles = 40;

// Start tags in document order, one a line: the tag, then name=value for
// each attribute, values with white space runs made one blank.
const char* const kXmlPeer = R"(
import sys, xml.parsers.expat, re
def norm(v): return re.sub(r'\s+', ' ', v).strip()
for path in sys.argv[1:]:
    lines = []
    p = xml.parsers.expat.ParserCreate()
    p.ordered_attributes = True
    def start(tag, attrs):
        parts = [tag] + [attrs[i] + '=' + norm(attrs[i + 1]) for i in range(0, len(attrs), 2)]
        lines.append(' '.join(parts))
    p.StartElementHandler = start
    try:
        with open(path, 'rb') as f: p.ParseFile(f)
    except Exception:
        continue
    print('@@ ' + path)
    for line in lines: print(line)
)";

// Both handlers add the tag, so a self-closing tag counts once, like a plain start tag. A page
// that is not valid UTF-8 raises before its "@@ " line is printed and so has no entry in the
// result.
const char* const kHtmlPeer = R"(
import sys, html.parser
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []
    def handle_starttag(self, tag, attrs): self.tags.append(tag)
    def handle_startendtag(self, tag, attrs): self.tags.append(tag)
for path in sys.argv[1:]:
    p = P()
    try:
        with open(path, encoding='utf-8') as f: p.feed(f.read())
        p.close()
    except Exception:
        continue
    print('@@ ' + path)
    for t in p.tags: print(t)
)";

// The length test has to come first: with a shorter name the subtraction would wrap to a huge
// position and compare would throw. For "a.xml" and ".xml" the comparison starts at 5 - 4 = 1.
bool hasSuffix(const std::string& name, const char* suffix) {
    size_t n = std::strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

// Appends to out, depth first, the regular files below folder whose names end in one of the
// suffixes. The starting folder is depth 0 and folders down to depth 3 are read. A folder that
// cannot be opened adds nothing.
void collect(const std::string& folder, const std::vector<const char*>& suffixes, std::vector<std::string>& out,
             int depth = 0) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
    // readdir promises no order; sorting keeps the later cut to kMaxFiles on the same files from
    // run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Following these two entries would walk the same folder or its parent again.
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        struct stat info;
        // stat follows symbolic links, so linked folders are entered too, and the depth limit is
        // what ends a cycle of links. A dangling link fails here and is skipped.
        if (stat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (depth < 3) collect(path, suffixes, out, depth + 1);
            continue;
        }
        if (!S_ISREG(info.st_mode) || info.st_size == 0 || static_cast<size_t>(info.st_size) > kMaxFileBytes) continue;
        for (const char* suffix : suffixes)
            if (hasSuffix(name, suffix)) out.push_back(path);
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs the script over all files in one process and splits its output at the "@@ " lines, keyed by
// path. A file the script skipped has no key, while one that was read but has no tags has an empty
// list.
std::map<std::string, std::vector<std::string>> runPeer(const char* script, const std::vector<std::string>& files) {
    std::vector<std::string> arguments{"python3", "-c", script};
    arguments.insert(arguments.end(), files.begin(), files.end());
    ProgramResult result = runProgram(arguments, ProgramErrors::discarded);
    std::map<std::string, std::vector<std::string>> byFile;
    std::istringstream lines(result.output);
    std::string line;
    // Points into the map, which is sound because inserting into a std::map does not move its
    // existing entries.
    std::vector<std::string>* current = nullptr;
    while (std::getline(lines, line)) {
        // Indexing creates the entry even when no tag line follows. Lines ahead of the first
        // marker belong to no file and are dropped.
        if (line.rfind("@@ ", 0) == 0) current = &byFile[line.substr(3)];
        else if (current) current->push_back(line);
    }
    return byFile;
}

// Counterpart of norm() in kXmlPeer: a blank is only remembered, then written when another
// character follows, so none ends up at the end. "  a \n b " becomes "a b".
std::string collapse(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // While nothing has been written yet no blank is remembered, which drops leading white
            // space.
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The predefined and numeric references, as an XML reader replaces them.
std::string unescape(const std::string& text) {
    static const std::map<std::string, std::string> s_named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // An ampersand with no semicolon anywhere after it is copied as an ordinary character.
        size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (end == std::string::npos) {
            out += text[i];
            continue;
        }
        std::string name = text.substr(i + 1, end - i - 1);
        auto named = s_named.find(name);
        if (named != s_named.end()) {
            out += named->second;
        } else if (name.size() > 1 && name[0] == '#') {
            // The offset skips "#x" or "#": "#x41" is read as hexadecimal 41 and "#65" as decimal
            // 65, both giving "A".
            long code = name[1] == 'x' ? std::strtol(name.c_str() + 2, nullptr, 16) : std::strtol(name.c_str() + 1, nullptr, 10);
            // Codes below 0x80 are a single byte in UTF-8; other numeric references stay as
            // written.
            if (code < 0x80) out += static_cast<char>(code);
            else out += "&" + name + ";";
        } else {
            out += "&" + name + ";";
        }
        // Continues after the semicolon, so replaced text is not read again: "&amp;lt;" gives
        // "&lt;" and not "<".
        i = end;
    }
    return out;
}

std::string attributeText(XmlAttribute* attribute) {
    std::string name = attribute->tokenToString(attribute->m_name).c_str();
    std::string value = attribute->tokenToString(attribute->m_value).c_str();
    // The size check keeps a value that is a single quote character from being taken as both its
    // opening and closing quote.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    // References are replaced before white space is collapsed, because the peer's norm() also
    // works on values whose references are already replaced.
    return name + "=" + collapse(unescape(value));
}

// Writes an element's line before visiting its children, which gives the document order the peer
// reports in.
void startTags(Object* node, bool withAttributes, bool lowerCase, std::vector<std::string>& out) {
    if (auto* element = dynamic_cast<XmlElement*>(node)) {
        if (element->m_type == XmlElement::kElement || element->m_type == XmlElement::kEmptyElement) {
            std::string line = element->tokenToString(element->m_tag).c_str();
            // Runs before the attributes are appended, so only the tag changes case.
            if (lowerCase) std::transform(line.begin(), line.end(), line.begin(), ::tolower);
            for (int i = 0; withAttributes && i < element->m_props.size(); i++) {
                if (auto* attribute = dynamic_cast<XmlAttribute*>(element->m_props.get(i)))
                    line += " " + attributeText(attribute);
            }
            out.push_back(line);
        }
    }
    // Tested separately from the element case, so an element that is also a block has its children
    // visited, and blocks that are no start tag are still searched.
    if (auto* block = dynamic_cast<ObjectBlock*>(node)) {
        for (int i = 0; i < block->getChildCount(); i++) startTags(block->getChild(i), withAttributes, lowerCase, out);
    }
}

void compareWithPeer(const char* script, const std::vector<std::string>& files, bool withAttributes,
                     bool lowerCase) {
    ASSERT_FALSE(files.empty()) << "the set-up installs the packages whose files are read";
    std::map<std::string, std::vector<std::string>> expected = runPeer(script, files);
    ASSERT_FALSE(expected.empty()) << "the peer read no file";
    int compared = 0;
    // Walks the peer's result and not the file list, so files the peer skipped are not parsed
    // here.
    for (const auto& [path, tags] : expected) {
        SmartObject<HtmlDocument> root = parseMarkup(readFile(path), path.c_str());
        std::vector<std::string> actual;
        startTags(root.get(), withAttributes, lowerCase, actual);
        EXPECT_EQ(actual, tags) << path;
        compared++;
    }
    EXPECT_GT(compared, 0);
    std::printf("%d files compared with the peer\n", compared);
}

TEST(MarkupPeer, XmlFilesMatchExpat) {
    std::vector<std::string> files;
    for (const char* folder : {"/etc/fonts", "/usr/share/dbus-1", "/usr/share/xml", "/usr/share/polkit-1",
                               "/usr/share/mime/packages", "/usr/share/glib-2.0/schemas"})
        collect(folder, {".xml", ".conf", ".policy"}, files);
    if (files.size() > kMaxFiles) files.resize(kMaxFiles);
    // XML names are case-sensitive, so the tags are compared as written.
    compareWithPeer(kXmlPeer, files, true, false);
}

TEST(MarkupPeer, HtmlPagesMatchHtmlParser) {
    std::vector<std::string> files;
    collect("/usr/share/doc", {".html", ".htm"}, files);
    if (files.size() > kMaxFiles) files.resize(kMaxFiles);
    // html.parser reports tag names in lower case, so ours are lowered to match.
    compareWithPeer(kHtmlPeer, files, false, true);
}

// The root element, its child count, then its first and last child: the
// tag, name=value of each attribute, and the text.
const char* const kElementTreePeer = R"(
import sys, gc, xml.etree.ElementTree as ET
gc.disable()
for path in sys.argv[1:]:
    root = ET.parse(path).getroot()
    print('@@ ' + path)
    print(root.tag + ' ' + str(len(root)))
    for e in (root[0], root[-1]):
        print(' '.join([e.tag] + [k + '=' + v for k, v in e.attrib.items()] + [e.text or '']))
)";

// Every element keeps its start tag and its quoted value as ranges of the
// file's tokens; a million of them fit in the program's fresh process, and
// what the formatter writes from them reads the same to ElementTree.
TEST(MarkupPeer, MillionSiblingsMatchElementTree) {
    constexpr int kCount = 1000000;
    std::string text = "<?xml version=\"1.0\"?>\n<list>\n";
    for (int i = 0; i < kCount; ++i) text += "<e n=\"" + std::to_string(i) + "\">v</e>\n";
    text += "</list>\n";
    TempDir dir;
    TempDir::write(dir / "siblings.xml", text);
    text = std::string();
    // Must run before the peer, which reads formatted.xml as well as the input.
    ProgramResult read = runProgram({MARKUP_SIBLINGS_PROGRAM, dir / "siblings.xml", dir / "formatted.xml"});
    ASSERT_TRUE(read.ok()) << read.output;
    std::vector<std::string> ours;
    std::istringstream lines(read.output);
    for (std::string line; std::getline(lines, line);) ours.push_back(line);
    std::map<std::string, std::vector<std::string>> peer =
        runPeer(kElementTreePeer, {dir / "siblings.xml", dir / "formatted.xml"});
    // kElementTreePeer catches no exception, so a file it cannot parse ends the script and leaves
    // fewer than two entries.
    ASSERT_EQ(peer.size(), 2u) << "ElementTree read " << peer.size() << " of the two files";
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours[0], "list 1000000");
    // The program's one description has to match both files: "list 1000000", then "e n=0 v" and "e
    // n=999999 v".
    for (const auto& [path, described] : peer) EXPECT_EQ(ours, described) << path;
}

}  // namespace

}  // namespace MarkupPeerTestLocal
