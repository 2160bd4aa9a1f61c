// The property lines of the build model's nodes and the option sets of the
// tools. A property is one named line of a node ("CFG", "Output_Dir", ...);
// an option set is a property named after a tool ("CPP", "LINK32", "LIB32",
// "RSC", "MTL") that holds the tool's options in order. An option keeps its
// switch without the leading character ("nologo", "D" with "WIN32"); the
// prefix, separator and quotes are added only when a command line is
// written (SwitchWriter).
//
// Properties and options are interned (DataObject::getUnique): equal ones
// are one object shared by every node that holds them. A shared object is
// never changed in place: a node that changes one of its lines puts a
// fresh interned object in its place (BuildC::changeProperty).
#pragma once

#include "props/ObjectCollection.h"
#include "util/ObjectGroup.h"

class StringBuffer;

// One property line: ADD, SUBTRACT or plain, BASE or not.
class BuildProperty : public ObjectCollection {
    LARK_DECLARE_DATA_OBJECT(BuildProperty)
public:
    // Values of m_add.
    static constexpr int32_t kPlain = 0;
    static constexpr int32_t kAdd = 1;
    static constexpr int32_t kSubtract = -1;

    BuildProperty() : m_add(kPlain), m_base(0) {}
    BuildProperty(const String& name, const String& value) : m_name(name), m_value(value), m_add(kPlain), m_base(0) {}
    BuildProperty(const String& name, const String& value, int32_t add, bool base)
        : m_name(name), m_value(value), m_add(add), m_base(base ? 1 : 0) {}

    // "ADD " or "SUBTRACT ", "BASE ", the name, and " = " with the value
    // when there is one: a BASE ADD line of the compiler reads "ADD BASE CPP".
    String toString() const override;

    void set(const String& name, const String& value, int32_t add, bool base);

    // A copy of its own that no node holds, ready to be changed and interned.
    virtual SmartObject<BuildProperty> copyForChange() const;

    String m_name;
    String m_value;  // empty for option sets
    int32_t m_add;     // kAdd, kSubtract or kPlain
    uint8_t m_base;    // a BASE line when not 0; a byte, as a file may hold any
    bool isBase() const { return m_base != 0; }

protected:
    // The prefix and name part of toString.
    void appendLine(StringBuffer& text) const;
};

// One option of a tool: the switch name as written after the switch
// character, and its argument (possibly empty).
class BuildParam : public DataObject {
    LARK_DECLARE_DATA_OBJECT(BuildParam)
public:
    BuildParam() {}
    explicit BuildParam(const String& name) : m_name(name) {}
    BuildParam(const String& name, const String& value) : m_name(name), m_value(value) {}

    // The name, and " = " with the value when there is one.
    String toString() const override;

    String m_name;
    String m_value;
};

// The same record typed by tool.
class CppParam : public BuildParam {
    LARK_DECLARE_CLASS(CppParam)
public:
    CppParam() {}
    explicit CppParam(const String& name) : BuildParam(name) {}
    CppParam(const String& name, const String& value) : BuildParam(name, value) {}
};

class LinkParam : public BuildParam {
    LARK_DECLARE_CLASS(LinkParam)
public:
    LinkParam() {}
    explicit LinkParam(const String& name) : BuildParam(name) {}
    LinkParam(const String& name, const String& value) : BuildParam(name, value) {}
};

class RcsParam : public BuildParam {
    LARK_DECLARE_CLASS(RcsParam)
public:
    RcsParam() {}
    explicit RcsParam(const String& name) : BuildParam(name) {}
    RcsParam(const String& name, const String& value) : BuildParam(name, value) {}
};

// The option set of one tool.
class BuildParams : public BuildProperty {
    LARK_DECLARE_DATA_OBJECT(BuildParams)
public:
    BuildParams() {}
    explicit BuildParams(const String& name) : BuildProperty(name, String()) {}

    // The property text, and " = " with the option when the set holds
    // exactly one ("ADD CPP = nologo").
    String toString() const override;
    // Of the same class, with equal line fields and equal options in the
    // same order (a held vector alone would compare by identity).
    bool equals(const Object* other) const override;
    bool hasProperties() override { return m_params.hasChildren(); }
    SmartObject<VectorObject> getProperties() override { return m_params.getChildren(); }
    // A loaded set holding anything but options is refused.
    void serialize(Archive& ar) override;
    // With a group of its own, holding the same options.
    SmartObject<BuildProperty> copyForChange() const override;

    void setMode(const String& name, int32_t add, bool base) { set(name, String(), add, base); }

    int size() const { return m_params.size(); }
    BuildParam* getParam(int index) const;
    // The first option at or after start named exactly so; -1 when none.
    int indexOf(const String& name, int start) const;
    BuildParam* findParam(const String& name) const;
    String getParamValue(const String& name) const;

    void add(BuildParam* param) { m_params.add(param); }
    void addAll(const ObjectGroup& group);
    // Replaces the option at index when index is not -1 and mode is -1;
    // otherwise appends.
    virtual void addParam(BuildParam* param, int index, int mode);
    // Appends the interned option of that name and trimmed value.
    virtual BuildParam* addParam(const String& name, const String& value);
    BuildParam* addOption(const String& name) { return addParam(name, String()); }

    // Each option of the other set: replaces the first of its name when
    // the other set is a SUBTRACT line, else is appended.
    void mergeParams(const BuildParams* other);
    // Builds this set as the effective options that the property lines
    // give one tool: ADD lines merged, SUBTRACT lines removed, and the last
    // BASE line only when no other line of the tool is there.
    void applyProperties(const ObjectGroup& properties, const String& toolName);

    ObjectGroup m_params;  // BuildParam objects, one reference each

protected:
    // Loaded sets must hold options only.
    bool keepLoadedParams();
};

class BuildCppParams : public BuildParams {
    LARK_DECLARE_CLASS(BuildCppParams)
public:
    BuildCppParams() {}
    explicit BuildCppParams(const String& name) : BuildParams(name) {}

    // An appended "Yc" without a value takes the value of the set's first
    // "Yu" (the precompiled header that the set's sources use).
    void addParam(BuildParam* param, int index, int mode) override;
    using BuildParams::addParam;
};

class BuildLinkParams : public BuildParams {
    LARK_DECLARE_CLASS(BuildLinkParams)
public:
    BuildLinkParams() {}
    explicit BuildLinkParams(const String& name) : BuildParams(name) {}
};

class BuildRcsParams : public BuildParams {
    LARK_DECLARE_CLASS(BuildRcsParams)
public:
    BuildRcsParams() {}
    explicit BuildRcsParams(const String& name) : BuildParams(name) {}
};

// Writes the options of a set as command-line switches. A toolchain may
// change the characters before writing (a GNU separator, no quotes); a NUL
// separator or quote is left out.
struct SwitchWriter {
    explicit SwitchWriter(const BuildParams* params) : m_prefix('-'), m_separator(' '), m_quote('"'), m_pParams(params) {}

    // An option without a name is its value alone; otherwise the prefix and
    // name, and the separator and quoted value when there is a value.
    void writeParam(int index, StringBuffer& text) const;
    // Every option, one blank between two.
    void writeAll(StringBuffer& text) const;

    char m_prefix;
    char m_separator;
    char m_quote;
    const BuildParams* m_pParams;  // not owned
};

// The interned instance of an option or property, one reference for the
// caller.
SmartObject<BuildParam> internParam(BuildParam* param);
SmartObject<BuildProperty> internProperty(BuildProperty* property);

// Registers the property and option classes with their field tables.
void registerBuildPropertyClasses();
